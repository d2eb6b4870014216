#pragma once

#include <compare>
#include <cstdint>
#include <string>

class CChrono;
class CRunner;

/// The general order of a runner as one number, smaller first: disqualified, stopped, laps or
/// detection points (more first), time unset, then the time itself. The sorts by time, by
/// category and by sex compare it after their group, before the names.
struct GeneralRankKey {
  uint64_t m_nHigh = 0;
  uint64_t m_nLow = 0;

  auto operator<=>(const GeneralRankKey&) const = default;
};

/// The key of `runner` ranked on `time` (its official time, or its last lap).
GeneralRankKey MakeGeneralRankKey(const CRunner& runner, const CChrono& time);

/// What the sorts compare two runners by when everything else is equal, kept apart from the
/// runner: names without case or accents, then the birth date.
struct RunnerNames {
  RunnerNames() = default;
  explicit RunnerNames(const CRunner& runner);

  std::string m_strLastName;
  std::string m_strFirstName;
  uint16_t m_wBirthYear = 0;
  uint16_t m_wBirthMonth = 0;
  uint16_t m_wBirthDay = 0;
};

/// Negative when `a` goes first, as the runner comparison by names.
int32_t CompareRunnerNames(const RunnerNames& a, const RunnerNames& b);
