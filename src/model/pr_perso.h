#pragma once

#include <cstdint>
#include <string>

/// One user-defined print of the competition: which runners it prints, in which order and
/// section, and its own print columns.
class CPrPerso {
 public:
  // Filter bits of the runners' state that a print needs one of.
  static constexpr int32_t kFilterStarters = 0x8000;
  static constexpr int32_t kFilterNonStarters = 0x10000;
  // Further runner bits, each the check box of that label.
  static constexpr int32_t kMen = 0x1;
  static constexpr int32_t kWomen = 0x2;
  static constexpr int32_t kMixed = 0x20000;
  static constexpr int32_t kStarting = kFilterStarters;
  static constexpr int32_t kNonStarting = kFilterNonStarters;
  /// Nineteen runner bits, 0x80000, the sort by its second choice and the second print type.
  static constexpr int32_t kDefaultFilter = 0x202FFFFF;

  CPrPerso() = default;
  CPrPerso(const CPrPerso&) = default;
  CPrPerso& operator=(const CPrPerso&) = default;
  virtual ~CPrPerso() = default;

  std::string m_strTitle = "<Nouvelle Impression>";
  int32_t m_nFilter = kDefaultFilter;
  std::string m_strMarkerFilter;
  std::string m_strSponsorFilter;
  std::string m_strFromDetector;
  int32_t m_nFromPass = 1;
  std::string m_strToDetector;
  int32_t m_nToPass = 1;
  /// Relay races: 0 the relay's name, 8559 the detected runner, else the runner of that index.
  int32_t m_nRelayRunner = 0;
  /// At most that many runners; 0 for all.
  int32_t m_nRunnerLimit = 0;
  std::string m_strTimeAdjustment;
  /// The print uses its own column layout.
  int32_t m_bHasLayoutText = 0;
  std::string m_strLayoutText;
  int32_t m_bLandscape = 0;
};
