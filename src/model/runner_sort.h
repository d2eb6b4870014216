#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "model/runner_list.h"

/// The optional context handed to every sort comparison: a detector identifier (kind 0, a
/// null-terminated text), a user-field index (kind 1, a signed 32-bit number) or a team
/// ranking (kind 2, with its tie-break code in the options). The caller owns it and what the
/// parameter points to.
class CSortContext {
 public:
  static constexpr int32_t kDetector = 0;
  static constexpr int32_t kUserField = 1;
  static constexpr int32_t kTeamRanking = 2;
  /// Option bit 0: times compare by the last lap instead of the official time.
  static constexpr int32_t kLastLapTime = 1;

  CSortContext(const void* parameter, int32_t kind, int32_t options)
      : m_pParameter(parameter), m_nOptions(options), m_nKind(kind) {}
  virtual ~CSortContext() = default;

  /// The detector identifier of a detector context; empty otherwise.
  std::string_view GetDetectorId() const;
  /// The user-field index of a user-field context; -1 otherwise.
  int32_t GetUserFieldIndex() const;

  const void* m_pParameter;
  int32_t m_nOptions;
  int32_t m_nKind;
};

/// The 21 orders of a runner list; twelve of them write ranks.
enum RunnerSortType : int32_t {
  RunnerSortByName = 0,
  RunnerSortByBib = 1,
  RunnerSortByTime = 2,
  RunnerSortByCategory = 3,
  RunnerSortByTeam = 4,
  RunnerSortByText = 5,
  RunnerSortBySex = 6,
  RunnerSortBySexTeam = 7,
  RunnerSortByPassingTime = 8,
  RunnerSortByPassingCount = 9,
  RunnerSortByCumulatedTime = 10,
  RunnerSortByCumulatedTimeSex = 11,
  RunnerSortByCumulatedTimeCategory = 12,
  RunnerSortByLapTime = 13,
  RunnerSortByMarker = 14,
  RunnerSortByPoints = 15,
  RunnerSortByCategoryAndSex = 16,
  RunnerSortBySplit = 17,
  RunnerSortBySplitSex = 18,
  RunnerSortBySplitCategory = 19,
  RunnerSortByRace = 20,
};

/// Reorders the runner list in place by the kind and writes that kind's ranks, race by race.
/// Runners with the ranking mark go to the end, unsorted and unranked. Returns the number of
/// runners, 0 for an empty list or when memory fails (the list is then untouched).
int32_t ZelSortRunners(const CCourseList& races, CRunnerList& runners, int32_t kind,
                       const CSortContext* context);
/// The same as ZelSortRunners called for each of the kinds in turn, without context, for the
/// kinds of the general order (by time, by category, by sex, by category and sex): ends with
/// the same list and the same ranks, but reads each runner once and writes it once. Returns 0
/// for another kind, an empty list or when memory fails (the list is then untouched).
/// `visit`, when given, is called for each runner as it is read, before its ranking mark is
/// tested: a caller that must visit every runner anyway saves a pass over memory.
int32_t ZelSortRunnersGeneral(const CCourseList& races, CRunnerList& runners,
                              std::span<const int32_t> kinds,
                              const std::function<void(CRunner&)>& visit = {});

/// What the re-ranking (by category, by sex, then by time) calls around the sort of its keys,
/// which reads no runner: the caller lets other threads at the runners meanwhile and takes them
/// back. `release` comes after every runner was read, `retake` before the first is written.
struct CSortHolds {
  std::function<void()> release;
  std::function<void()> retake;
};
/// Returned by ZelSortRunnersGeneral when, between the holds, the list lost runners or changed
/// order: nothing was written, and the caller ranks again in one hold. Runners added at the end
/// meanwhile are no change: they follow the ranked runners, ahead of the marked ones.
inline constexpr int32_t kRunnerListChangedMeanwhile = -1;
/// ZelSortRunnersGeneral for the re-ranking, letting the runners go while the keys sort. Other
/// kinds, and an order that is not strict (runners without a time told apart by whether they
/// started), sort in one hold as ZelSortRunnersGeneral does.
int32_t ZelSortRunnersGeneral(const CCourseList& races, CRunnerList& runners,
                              std::span<const int32_t> kinds,
                              const std::function<void(CRunner&)>& visit, const CSortHolds& holds);

// Runner comparisons: negative when the first goes first. The context may be null.
using RunnerComparison = int32_t (*)(const CSortContext*, const CRunner&, const CRunner&);
int32_t CompareStartedFirst(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareNotDisqualifiedFirst(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareNotAbandonedFirst(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareRunnerStatus(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareRunnerNames(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareBibs(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareLapCount(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareDetectionPoints(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t ComparePassingCounts(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareTimes(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareGeneral(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareCumulated(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t ComparePassingTime(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t ComparePassingCountAtDetector(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareBestLap(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t ComparePoints(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareFirstSplit(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareTeams(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareMarkers(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareFreeText(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareRaceNames(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareSexGeneral(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareSexCategoryGeneral(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareCategorySexGeneral(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareSexCumulated(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareSexCategoryCumulated(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareSexSplit(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareSexCategorySplit(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareSexTeam(const CSortContext* c, const CRunner& a, const CRunner& b);
int32_t CompareUserField(const CSortContext* c, const CRunner& a, const CRunner& b);
