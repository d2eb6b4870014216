#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/chrono.h"
#include "model/interm_desc.h"
#include "model/runner_list.h"

class CCourse;
class CRimboDoc;
class CRunner;

/// The lap-time sums of the passings that carry one number (a relay member's passings within
/// its relay team's, for instance), as the printed lists show them.
class CDetectionDetail {
 public:
  CDetectionDetail() = default;
  CDetectionDetail(const CDetectionDetail&) = default;
  CDetectionDetail& operator=(const CDetectionDetail&) = default;
  virtual ~CDetectionDetail() = default;

  /// Laps of the passings up to the position limit.
  CChrono m_firstSum;
  /// Laps of every passing of the number.
  CChrono m_secondSum;
  int32_t m_nFirstCount = 0;
  int32_t m_nSecondCount = 0;
  /// The number whose passings were summed.
  int32_t m_nNumber = 0;
};

/// A section whose ends are named by detector identifiers ("MID:1", ":0" for the race start),
/// resolved into detector indexes for one race at a time.
class CRelativeIntermDesc : public CIntermDesc {
 public:
  /// Reads both passing descriptors; false when either does not read.
  [[nodiscard]] bool Parse(std::string_view from, std::string_view to);
  /// Sets the detector indexes for `race`; false when either name is not one of its detectors.
  [[nodiscard]] bool Resolve(const CCourse* race);

  std::string m_strFromName;
  std::string m_strToName;
};

/// One rule of a penalty description file.
class CPenaltyRule {
 public:
  static constexpr std::string_view kOvertime = "OVERTIME";
  static constexpr std::string_view kConstant = "CONSTANT";

  CRelativeIntermDesc m_section;
  /// A runner slower than this on the section is penalised.
  CChrono m_minTime;
  /// The penalty of a constant rule.
  CChrono m_penalty;
  /// "OVERTIME" (the penalty is the excess over the minimum) or "CONSTANT".
  std::string m_strKind;
  /// The line, trimmed, tabs turned into blanks.
  std::string m_strLine;
  /// Whether the rule resolves in the race at hand.
  bool m_bApplicable = false;

  bool IsOvertime() const { return m_strKind == kOvertime; }
};

/// How many penalties a penalty file gave, and to how many runners.
struct PenaltyCounts {
  int32_t m_nPenalties = 0;
  int32_t m_nRunners = 0;
};

/// ":%d" (no name: the race start) or "name:%d"; false for an empty text or another form.
[[nodiscard]] bool ParsePassingDescriptor(std::string_view text, std::string& name, int32_t& pass);
/// -2 without race or detectors, -1 for the empty name (the race start), else the index of the
/// first detector whose identifier is exactly the name, or -2.
int32_t ResolveDetectorName(std::string_view name, const CCourse* race);

/// Reads the rules of a penalty description file's text. Comments (";" or "#") and blank
/// lines are skipped; every malformed line is skipped with a warning naming its line number.
std::vector<CPenaltyRule> ParsePenaltyRules(std::string_view text,
                                            std::vector<std::string>& warnings);
/// Sets the automatic penalty of every runner of every started race from the rules; rules
/// that do not resolve in a race are skipped there, with `reports` told why.
PenaltyCounts ApplyPenaltyRules(CRimboDoc& doc, std::vector<CPenaltyRule>& rules,
                                std::vector<std::string>& reports);

/// Takes the manual and automatic penalties out of the official times (runners with both a
/// penalty and an official time); RestorePenaltiesToTimes puts them back.
void RemovePenaltiesFromTimes(const CRunnerList& runners);
void RestorePenaltiesToTimes(const CRunnerList& runners);
void RemovePenaltiesFromTimes(const std::vector<CRunner*>& runners);
void RestorePenaltiesToTimes(const std::vector<CRunner*>& runners);

/// The lap sums of the runner's passings that carry `number`: the first sum up to position
/// `limit` (counted from 0; -1: none), the second over all.
void ComputeRunnerPassageDetail(const CRunner& runner, int32_t number, int32_t limit,
                                CDetectionDetail& detail);
