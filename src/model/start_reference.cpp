#include "model/start_reference.h"

#include <chrono>
#include <cstdlib>

#include "model/course.h"
#include "model/doz_detector.h"
#include "platform/clock.h"

namespace {

platform::LocalTime LocalAt(int64_t reading) {
  return platform::ToLocalTime(
      std::chrono::system_clock::time_point(std::chrono::seconds(reading)));
}

// The local date's midnight as a count of seconds on a clock without zone changes.
int64_t WallMidnight(const platform::LocalTime& date) {
  const std::chrono::sys_days days{std::chrono::year{date.year} /
                                   static_cast<unsigned>(date.month) /
                                   static_cast<unsigned>(date.day)};
  return int64_t{days.time_since_epoch().count()} * 86400;
}

// A reading as the local clocks show it, on a clock without zone changes.
int64_t WallSeconds(int64_t reading) {
  const platform::LocalTime t = LocalAt(reading);
  return WallMidnight(t) + t.hour * 3600 + t.minute * 60 + t.second;
}

int64_t LocalMidnight(const platform::LocalTime& date) {
  platform::LocalTime midnight;
  midnight.year = date.year;
  midnight.month = date.month;
  midnight.day = date.day;
  return platform::FromLocalTime(midnight);
}

CChrono FromWholeSeconds(int64_t seconds) {
  CChrono value;
  value.SetFromSeconds(static_cast<double>(seconds));
  return value;
}

int64_t FloorSeconds(const CChrono& time) {
  const int64_t ms = time.GetSignedMilliseconds();
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

constexpr int64_t kDayMs = int64_t{86400} * 1000;

// The local date `days` days after `date`'s (before it when negative).
platform::LocalTime DateDaysAfter(const platform::LocalTime& date, int days) {
  const std::chrono::year_month_day moved{
      std::chrono::sys_days{std::chrono::year{date.year} / static_cast<unsigned>(date.month) /
                            static_cast<unsigned>(date.day)} +
      std::chrono::days{days}};
  platform::LocalTime result;
  result.year = static_cast<int>(moved.year());
  result.month = static_cast<int>(static_cast<unsigned>(moved.month()));
  result.day = static_cast<int>(static_cast<unsigned>(moved.day()));
  return result;
}

// The reading of the local date at the time of day, as that date's clocks show it: the date's
// midnight plus the time, then moved by the hour the clocks gained or lost between midnight and
// the time; the fraction and the day count stay as the sum gives them.
CChrono ReadingOnDate(const platform::LocalTime& date, const CChrono& timeOfDay) {
  const int64_t midnight = LocalMidnight(date);
  const int64_t seconds = FloorSeconds(timeOfDay);
  platform::LocalTime at;
  at.year = date.year;
  at.month = date.month;
  at.day = date.day;
  at.hour = static_cast<int>(seconds / 3600);
  at.minute = static_cast<int>(seconds / 60 % 60);
  at.second = static_cast<int>(seconds % 60);
  const int64_t shift = platform::FromLocalTime(at) - (midnight + seconds);
  return FromWholeSeconds(midnight) + timeOfDay + FromWholeSeconds(shift);
}

// The reading at the time in the day of `time` (its day count kept apart, as the sum keeps it)
// on the local date `days` days after now's.
CChrono ReadingDaysAfter(const CClockReading& now, int days, const CTimeOfDay& time) {
  const int64_t ms = time.Get().GetSignedMilliseconds();
  const int64_t inDay = (ms % kDayMs + kDayMs) % kDayMs;
  CChrono wrapped;
  wrapped.SetTime(0, 0, static_cast<int32_t>(inDay / 1000), static_cast<int32_t>(inDay % 1000));
  wrapped.SetDayCount(time.Get().GetDayCount());
  return ReadingOnDate(DateDaysAfter(LocalAt(now.Get().GetSecondsField()), days), wrapped);
}

}  // namespace

CClockReading CClockReading::Now() {
  CChrono now;
  now.SetToCurrentTimestamp();
  return CClockReading(now);
}

CClockReading ClockReadingAtTimeOfDay(const CClockReading& day, const CTimeOfDay& time) {
  return CClockReading(ReadingOnDate(LocalAt(day.Get().GetSecondsField()), time.Get()));
}

CClockReading NearestClockReading(const CClockReading& now, const CTimeOfDay& time) {
  const int64_t nowMs = now.Get().GetSignedMilliseconds();
  CChrono nearest;
  int64_t nearestGap = 0;
  for (const int days : {-1, 0, 1}) {
    const CChrono reading = ReadingDaysAfter(now, days, time);
    const int64_t gap = std::abs(reading.GetSignedMilliseconds() - nowMs);
    if (days == -1 || gap < nearestGap) {
      nearest = reading;
      nearestGap = gap;
    }
  }
  return CClockReading(nearest);
}

CClockReading PastClockReading(const CClockReading& now, const CTimeOfDay& time) {
  // A timing clock left on summer time runs an hour and its drift ahead on the morning the
  // clocks go back; three hours leave room for a clock set an hour or two off, and still put
  // an evening's time read the next morning on the evening before.
  constexpr int64_t kClockAheadMs = int64_t{3} * 3600 * 1000;
  const int64_t latestMs = now.Get().GetSignedMilliseconds() + kClockAheadMs;
  for (const int days : {1, 0}) {
    const CChrono reading = ReadingDaysAfter(now, days, time);
    if (reading.GetSignedMilliseconds() <= latestMs) return CClockReading(reading);
  }
  return CClockReading(ReadingDaysAfter(now, -1, time));
}

CClockReading FileClockReading(int64_t modified, const CClockReading& now) {
  if (modified <= 0 || modified > int64_t{now.Get().GetSecondsField()}) return now;
  return CClockReading(FromWholeSeconds(modified));
}

CTimeOfDay TimeOfDayFromMidnightOf(const CClockReading& reading, const CClockReading& day) {
  const platform::LocalTime date = LocalAt(day.Get().GetSecondsField());
  const int64_t midnight = LocalMidnight(date);
  const int64_t seconds = reading.Get().GetSecondsField();
  const int64_t shift = (WallSeconds(seconds) - WallMidnight(date)) - (seconds - midnight);
  return CTimeOfDay(reading.Get() - FromWholeSeconds(midnight) + FromWholeSeconds(shift));
}

CChrono GetStartReference(const CChrono& start) {
  // A start without a date is already a plain time: read through the local zone it would move
  // by the zone's offset from UTC in 1970.
  if (start.HasNoDate()) return start;
  // The start's time of day as its own day's clocks showed it. The detectors' times are read
  // from such a clock: on the day summer time begins or ends, the time since midnight is an
  // hour away from it.
  const auto at =
      std::chrono::system_clock::time_point(std::chrono::seconds(start.GetSecondsField()));
  const platform::LocalTime day = platform::ToLocalTime(at);
  CChrono reference;
  reference.SetTime(day.hour, day.minute, day.second, start.GetMilliseconds());
  return reference;
}

int32_t FillUnsetReferences(CCourse& race) {
  if (!race.HasStartTime()) return 0;
  const CChrono reference = GetStartReference(race.m_startTime);
  if (!reference.IsSet()) return 0;
  int32_t filled = 0;
  for (int32_t i = 0; i < race.GetDetectorCount(); ++i) {
    CDozDetector& detector = race.GetDetector(i);
    if (detector.m_referenceTime.IsSet() || (detector.m_wRole & CDozDetector::kRoleStartMark) != 0)
      continue;
    detector.m_referenceTime = reference;
    ++filled;
  }
  return filled;
}
