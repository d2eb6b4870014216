/*
 * Works out a runner's laps from passings. SelectRacePassings yields the sorted list and the
 * first-detection flag that ComputeLapStatistics needs; the latter drops the passings EndsNoLap
 * names and gathers best, average and count in one pass.
 */
#include "model/lap_statistics.h"

#include <algorithm>

#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"

CChrono GetPassingElapsedTime(const CRunner& runner, const CIntermChrono& passing) {
  const CDozDetector* detector =
      runner.m_pCourse != nullptr ? runner.m_pCourse->FindDetector(passing.m_strDetector) : nullptr;
  return detector != nullptr ? passing.m_time - detector->m_referenceTime : passing.m_time;
}

std::vector<CIntermChrono> SelectRacePassings(const CRunner& runner,
                                              const std::vector<CIntermChrono>& passings,
                                              bool& firstReference) {
  firstReference = false;
  std::vector<CIntermChrono> selected;
  // A runner without a race has no laps: the list is empty and the flag false.
  if (runner.m_pCourse == nullptr) return selected;
  for (const CIntermChrono& passing : passings) {
    const CDozDetector* detector = runner.m_pCourse->FindDetector(passing.m_strDetector);
    if (detector == nullptr) continue;
    selected.push_back(passing);
    if (detector->m_bUseFirstPassingAsStart != 0) firstReference = true;
  }
  // Unset times last, as the passing lists are ordered.
  std::stable_sort(
      selected.begin(), selected.end(),
      [](const CIntermChrono& a, const CIntermChrono& b) { return a.m_time < b.m_time; });
  return selected;
}

bool EndsNoLap(const CRunner& runner, const CIntermChrono& passing, bool firstReference) {
  return !firstReference && GetPassingElapsedTime(runner, passing).IsNegative();
}

LapStatistics ComputeLapStatistics(const CRunner& runner,
                                   const std::vector<CIntermChrono>& passings,
                                   bool firstReference) {
  LapStatistics stats;
  CChrono sum;
  CChrono reference;
  bool opened = false;
  for (size_t i = 0; i < passings.size(); ++i) {
    const CIntermChrono& passing = passings[i];
    // Skipped before anything is opened, so an early passing never becomes the reference of the
    // next lap.
    if (EndsNoLap(runner, passing, firstReference)) continue;
    CChrono lap;
    if (!opened) {
      opened = true;
      reference = passing.m_time;
      // With a first-detection reference the first passing starts the first lap.
      if (firstReference) continue;
      // With a reference time of 10:00:00 and a handicap of 1 minute, a first passing at 10:05:00
      // gives a lap of 4 minutes; the next, at 10:09:30, gives 4:30.
      lap = GetPassingElapsedTime(runner, passing) - runner.GetHandicap();
    } else {
      lap = passing.m_time - reference;
      reference = passing.m_time;
    }
    // The strict comparison keeps the earliest of equal laps.
    if (!stats.best.IsSet() || lap < stats.best) {
      stats.best = lap;
      // Counts positions in the list as given, skipped passings included.
      stats.nBestPosition = static_cast<int32_t>(i) + 1;
    }
    sum = sum + lap;
    ++stats.nLapCount;
  }
  // Without a lap the average stays unset, and no division by zero takes place.
  if (stats.nLapCount > 0) stats.average = sum / stats.nLapCount;
  return stats;
}
