#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/runner_bib_index.h"
#include "model/runner_list.h"

class CChrono;
class CRunner;

// What the detection push shares with the runner lookup, the live ranking and their tests.

/// Answers of the runner lookup beside the acceptance codes: a runner receives the detection;
/// no runner was found or created.
constexpr int32_t kRunnerFound = -99;
constexpr int32_t kNoRunnerForDetection = -13;

/// The reply line of the detection link for a runner: its record with the detector, the race
/// time (whole seconds with "BRoundTimes"), `code` as status and `passings`; nothing is sent
/// to result monitors.
void BuildRunnerReply(const CRunner& runner, std::string_view detector, const CChrono& raceTime,
                      int32_t passings, int32_t code, std::string& reply);
/// The same for a number that no runner has: a runner "?Dossard" "#number" made for the line.
void BuildNoRunnerReply(int32_t number, std::string_view detector, int32_t code,
                        std::string& reply);
