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
/// The clock reading of `day`'s local date at `timeOfDay`, as that date's clocks show it also on
/// the day summer time begins or ends. A time of 24 h and more falls on the following days (a
/// timing program running past midnight counts on); a time the clocks skip (02:30 on the day
/// summer time begins) is read as mktime reads it. The time's milliseconds and day count are
/// kept. On a day without a change it is the date's midnight plus the time.
CChrono ClockReadingAtTimeOfDay(const CChrono& day, const CChrono& timeOfDay);
/// The time of day of the clock reading `reading` as the clocks show it, counted from the local
/// midnight of `day`'s date: a reading of the evening before is below zero, one of the next day
/// 24 h and more. The reading's milliseconds and day count are kept. On a day without a change it
/// is the reading less the date's midnight.
CChrono TimeOfDayFromMidnightOf(const CChrono& reading, const CChrono& day);
/// In a started race, gives the start's reference to every detector in use whose reference is
/// unset (a detector added after the start); a reference that is set is kept. Returns how many
/// detectors got one.
int32_t FillUnsetReferences(CCourse& race);
