#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/chrono.h"
#include "model/runner_list.h"

class CRunner;

// The timekeeper's check of the detectors: for every detector of every started race, the
// runner seen there last.

constexpr int32_t ID_LOCATE_LAST_DETECTED = 33945;  ///< Ctrl+Alt+L, no menu item

/// The time of the runner's last passing (in the order of its passings) at the detector of
/// exactly that identifier, letter case included; unset when there is none.
CChrono GetLastPassingAtDetector(const CRunner& runner, std::string_view detectorId);

/// The lines of the check, in French or English: a line per race, and for a started race a
/// line per detector naming the runner with the latest passing there (the first met in the
/// list on equal times). The caller holds the competition lock.
std::vector<std::string> BuildLastDetectedLines(const CCourseList& races,
                                                const CRunnerList& runners, bool french);
