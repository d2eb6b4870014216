#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "model/chrono.h"
#include "model/full_ranges.h"

/// One pass of a runner at a detector, as the detection exports build and rank them.
class CRunnerDetectionPass {
 public:
  CRunnerDetectionPass() = default;
  /// A pass known by its label only (kind 0).
  explicit CRunnerDetectionPass(std::string label) : m_strLabel(std::move(label)) {}
  /// A pass with its time and number (kind 1).
  CRunnerDetectionPass(const CChrono& time, int32_t number, std::string label)
      : m_nKind(1), m_time(time), m_nNumber(number), m_strLabel(std::move(label)) {}
  CRunnerDetectionPass(const CRunnerDetectionPass&) = default;
  CRunnerDetectionPass& operator=(const CRunnerDetectionPass&) = default;
  virtual ~CRunnerDetectionPass() = default;

  /// The label up to and including its first "|"; empty when it has none.
  std::string GetLabelPrefix() const {
    const size_t bar = m_strLabel.find('|');
    return bar == std::string::npos ? std::string() : m_strLabel.substr(0, bar + 1);
  }

  /// 1 for a pass that carries a time, 0 for one built from a label only.
  int32_t m_nKind = 0;
  /// Time since the race start.
  CChrono m_time;
  CFullRanges m_ranges;
  int32_t m_nNumber = 0;
  /// The detector's name, "|" and the pass number.
  std::string m_strLabel;
};
