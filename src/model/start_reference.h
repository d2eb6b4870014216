#pragma once

// The reference time a race's start gives its detectors: a passing's race time is its time of
// day less its detector's reference.

#include <cstdint>

#include "model/chrono.h"

class CCourse;

/// The start's local time of day on its own day, as the clocks showed it also on the day summer
/// time begins or ends (a race started before midnight and re-aligned after it keeps a reference
/// of the evening, not one of minus a few minutes). A start without a date is a plain time
/// already: it is its own reference, in every time zone.
CChrono GetStartReference(const CChrono& start);
/// A moment as the computer's clock reads it: a date and a time, in seconds since 1970 (a race's
/// start, now). Kept apart from a time of day, so that the one is never passed for the other.
class CClockReading {
 public:
  explicit CClockReading(const CChrono& reading) : m_value(reading) {}
  /// The installed clock's reading of now, with its milliseconds.
  static CClockReading Now();
  const CChrono& Get() const { return m_value; }

 private:
  CChrono m_value;
};

/// A time of day: the time since a local midnight as that day's clocks show it (a start typed
/// or sent by the link, a detection's time, a detector's reference); 24 h and more is a time of
/// the following days, as a timing program running past midnight counts on.
class CTimeOfDay {
 public:
  explicit CTimeOfDay(const CChrono& time) : m_value(time) {}
  const CChrono& Get() const { return m_value; }

 private:
  CChrono m_value;
};

/// The clock reading of `day`'s local date at `time`, as that date's clocks show it also on
/// the day summer time begins or ends. A time of 24 h and more falls on the following days; a
/// time the clocks skip (02:30 on the day summer time begins) is read as mktime reads it. The
/// time's milliseconds and day count are kept. On a day without a change it is the date's
/// midnight plus the time.
CClockReading ClockReadingAtTimeOfDay(const CClockReading& day, const CTimeOfDay& time);
/// The clock reading nearest to `now` at which the clocks show `time`: a time of day that names
/// a moment just past or just ahead (a start sent a few minutes after midnight for a race
/// started before it, a start typed for the coming hour) falls on the day before, the day of or
/// the day after now, within 12 h of it (the earlier one at exactly 12 h). A time of 24 h and
/// more counts as its time in the day. The milliseconds and day count are kept.
CClockReading NearestClockReading(const CClockReading& now, const CTimeOfDay& time);
/// The latest clock reading at which the clocks show `time`, no later than three hours after
/// `now`: a time of day that names a moment past (a detection, a heat's start) read when it is
/// handled, on the same day or the day after, however long after (the three hours leave room for
/// a timing program's clock ahead of this computer's: one left on summer time with some drift on
/// the morning the clocks go back, one set an hour or two off). A time of 24 h and more counts as
/// its time in the day. The milliseconds and day count are kept.
CClockReading PastClockReading(const CClockReading& now, const CTimeOfDay& time);
/// The moment that stands for now when the times of day of a file are read: the file's last
/// change (`modified`, seconds since 1970), no later than `now`. A file is written after the
/// passings it holds, so that read the next day its times still fall on their own day; a file
/// whose change time is not known (0 or less), or is ahead of this computer's clock (a file
/// written on a computer set ahead), is read as of `now`.
CClockReading FileClockReading(int64_t modified, const CClockReading& now);
/// The time of day of the clock reading `reading` as the clocks show it, counted from the local
/// midnight of `day`'s date: a reading of the evening before is below zero, one of the next day
/// 24 h and more. The reading's milliseconds and day count are kept. On a day without a change it
/// is the reading less the date's midnight.
CTimeOfDay TimeOfDayFromMidnightOf(const CClockReading& reading, const CClockReading& day);
/// In a started race, gives the start's reference to every detector in use whose reference is
/// unset (a detector added after the start); a reference that is set is kept. Returns how many
/// detectors got one.
int32_t FillUnsetReferences(CCourse& race);
