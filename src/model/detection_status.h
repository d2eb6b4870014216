#pragma once

#include <cstdint>

// Status codes of a detection on its way into the competition: what the runner's passing list
// did with it, or why it was refused. Replies to detection clients carry them.
constexpr int32_t IR_RUNNER_NEW_TIME = 3;
constexpr int32_t IR_RUNNER_TIME_CORRECTED = 1;
constexpr int32_t IR_RUNNER_TIME_UNCHANGED = 0;
constexpr int32_t IR_RUNNER_START_MARK = 4;
constexpr int32_t IR_RUNNER_COURSE_NULL = -1;
constexpr int32_t IR_DAGID_NOT_FOUND = -2;
constexpr int32_t IR_RUNNER_TABLE_FULL = -3;
constexpr int32_t IR_RUNNER_TIME_SKIPPED = -4;
constexpr int32_t IR_RUNNER_NOT_FOUND = -5;
constexpr int32_t IR_RUNNER_MAX_PASS = -6;
constexpr int32_t IR_RUNNER_DOES_NOT_ACCEPT = -7;
constexpr int32_t IR_CONTROL_LINE = -8;
constexpr int32_t IR_START_DETECTION_REJECTED = -10;
constexpr int32_t IR_BIB_NUMBER_REJECTED = -11;
constexpr int32_t IR_UNKNOWN_CODE = -98;
constexpr int32_t IR_GAL_ERROR = 101;
constexpr int32_t IR_GAL_EMPTY_DOCUMENT = 102;
constexpr int32_t IR_GAL_UNKNOWN_CMD = 103;
constexpr int32_t IR_GAL_INVALID_CMD = 104;
constexpr int32_t IR_GAL_RESULT = 105;
constexpr int32_t IR_GAL_NORESULT = 106;
constexpr int32_t IR_DET_UNKNOWN_DETECTOR = 201;
constexpr int32_t IR_DET_UNKNOWN_RUNNER = 202;

/// CRunner::CheckDetections beyond its codes 0 to 3: a passing held as earlier than the
/// started race's start (a race over midnight timed without the after-midnight setting).
constexpr int32_t kCheckBeforeRaceStart = 4;
