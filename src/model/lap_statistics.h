#pragma once

#include <cstdint>
#include <vector>

#include "model/chrono.h"
#include "model/interm_chrono.h"

class CRunner;

/// The laps of a runner's passings in time order.
struct LapStatistics {
  /// Unset when there is no lap.
  CChrono average;
  CChrono best;
  /// 1-based position of the passing that ends the best lap; 0 when none.
  int32_t nBestPosition = 0;
  int32_t nLapCount = 0;
};

/// The passing's time on the race clock less the race start: its detector's reference time
/// taken off (the time itself when the runner's race has no such detector).
CChrono GetPassingElapsedTime(const CRunner& runner, const CIntermChrono& passing);

/// The passings of `passings` that fall on a detector of the runner's race, copied and sorted by
/// time (equal times keep their order); `firstReference` tells whether one of those detectors
/// takes its first detection as the reference.
std::vector<CIntermChrono> SelectRacePassings(const CRunner& runner,
                                              const std::vector<CIntermChrono>& passings,
                                              bool& firstReference);

/// Without `firstReference` the laps run from the race start: a passing before it ends no lap
/// and opens none (the next lap still runs from the start).
bool EndsNoLap(const CRunner& runner, const CIntermChrono& passing, bool firstReference);

/// The laps of `passings` (in time order), those that end no lap left out: with
/// `firstReference` the first passing only opens the first lap; without it the first lap is the
/// first passing's race time less the runner's handicap. Each later lap is the time since the
/// previous passing. Of equal laps the earliest is the best.
LapStatistics ComputeLapStatistics(const CRunner& runner,
                                   const std::vector<CIntermChrono>& passings, bool firstReference);
