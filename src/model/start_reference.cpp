#include "model/start_reference.h"

#include <chrono>

#include "model/course.h"
#include "model/doz_detector.h"
#include "platform/clock.h"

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
