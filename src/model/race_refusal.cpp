#include "model/race_refusal.h"

#include "model/chrono.h"
#include "model/course.h"
#include "platform/clock.h"

std::optional<std::chrono::system_clock::time_point> ScheduledRefusalMoment(
    const std::string& text, std::chrono::system_clock::time_point since) {
  CChrono time;
  if (text.empty() || !time.ParseHundredths(text) || time.IsNegative() ||
      time.GetDayCount() != 0) {
    return std::nullopt;
  }
  const int64_t ms = time.GetSignedMilliseconds();
  if (ms >= int64_t{24} * 3600 * 1000) return std::nullopt;
  // The scheduled time on the anchor's local day; a day later when that is not after it. The
  // time is the one the day's clocks show, so on the day summer time begins or ends it is not
  // an hour away from the time since midnight.
  platform::LocalTime day = platform::ToLocalTime(since);
  const auto seconds = static_cast<int>(ms / 1000);
  day.hour = seconds / 3600;
  day.minute = seconds / 60 % 60;
  day.second = seconds % 60;
  day.millisecond = 0;
  for (int extra = 0; extra < 2; ++extra) {
    platform::LocalTime candidate = day;
    candidate.day += extra;
    const auto at = std::chrono::system_clock::time_point(
                        std::chrono::seconds(platform::FromLocalTime(candidate))) +
                    std::chrono::milliseconds(ms % 1000);
    if (at > since) return at;
  }
  return std::nullopt;
}

std::optional<std::chrono::system_clock::time_point> RefusalAnchor(const CCourse& race) {
  if (race.HasStartTime()) {
    return std::chrono::system_clock::time_point(
        std::chrono::milliseconds(race.m_startTime.GetSignedMilliseconds()));
  }
  return race.m_refusalSetAt;
}

bool IsRefusalDue(const CCourse& race, std::chrono::system_clock::time_point now) {
  if (race.m_strRefusalTime.empty() || race.m_bIgnoreAllDetections != 0) return false;
  const auto anchor = RefusalAnchor(race);
  if (!anchor) return false;
  const auto due = ScheduledRefusalMoment(race.m_strRefusalTime, *anchor);
  return due && now > *due;
}
