#include "model/start_reference.h"

#include <chrono>

#include "model/course.h"
#include "model/doz_detector.h"
#include "platform/clock.h"

CChrono GetStartReference(const CChrono& start) {
  const auto at =
      std::chrono::system_clock::time_point(std::chrono::seconds(start.GetSecondsField()));
  platform::LocalTime day = platform::ToLocalTime(at);
  day.hour = 0;
  day.minute = 0;
  day.second = 0;
  day.millisecond = 0;
  CChrono midnight;
  midnight.SetTime(0, 0, static_cast<int32_t>(platform::FromLocalTime(day)), 0);
  return start - midnight;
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
