#include "model/start_reference.h"

#include <chrono>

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

}  // namespace

CChrono ClockReadingAtTimeOfDay(const CChrono& day, const CChrono& timeOfDay) {
  const platform::LocalTime date = LocalAt(day.GetSecondsField());
  const int64_t midnight = LocalMidnight(date);
  // The date's midnight plus the time, then moved by the hour the clocks gained or lost
  // between midnight and the time: the fraction and the day count stay as the sum gives them.
  const int64_t seconds = FloorSeconds(timeOfDay);
  platform::LocalTime at = date;
  at.hour = static_cast<int>(seconds / 3600);
  at.minute = static_cast<int>(seconds / 60 % 60);
  at.second = static_cast<int>(seconds % 60);
  at.millisecond = 0;
  const int64_t shift = platform::FromLocalTime(at) - (midnight + seconds);
  return FromWholeSeconds(midnight) + timeOfDay + FromWholeSeconds(shift);
}

CChrono TimeOfDayFromMidnightOf(const CChrono& reading, const CChrono& day) {
  const platform::LocalTime date = LocalAt(day.GetSecondsField());
  const int64_t midnight = LocalMidnight(date);
  const int64_t seconds = reading.GetSecondsField();
  const int64_t shift = (WallSeconds(seconds) - WallMidnight(date)) - (seconds - midnight);
  return reading - FromWholeSeconds(midnight) + FromWholeSeconds(shift);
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
