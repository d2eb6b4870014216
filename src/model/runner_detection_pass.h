#pragma once

#include <cstdint>
#include <string>

#include "model/chrono.h"
#include "model/full_ranges.h"

/// One pass of a runner at a detector, as the detection exports build and rank them.
class CRunnerDetectionPass {
 public:
  CRunnerDetectionPass() = default;
  CRunnerDetectionPass(const CRunnerDetectionPass&) = default;
  CRunnerDetectionPass& operator=(const CRunnerDetectionPass&) = default;
  virtual ~CRunnerDetectionPass() = default;

  /// 1 for a pass that carries a time, 0 for one built from a label only.
  int32_t m_nKind = 0;
  /// Time since the race start.
  CChrono m_time;
  CFullRanges m_ranges;
  int32_t m_nNumber = 0;
  /// The detector's name, "|" and the pass number.
  std::string m_strLabel;
};
