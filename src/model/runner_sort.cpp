#include "model/runner_sort.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/course.h"
#include "model/rank_key.h"
#include "model/runner.h"
#include "model/runner_detection_pass.h"
#include "model/team.h"
#include "model/team_sort.h"
#include "services/globals.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

int32_t Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// Earlier first, an unset time after a set one.
int32_t CompareTime(const CChrono& a, const CChrono& b) {
  if (a < b) return -1;
  if (b < a) return 1;
  return 0;
}

template <typename T>
int32_t MoreFirst(T a, T b) {
  return a == b ? 0 : (a > b ? -1 : 1);
}

template <typename T>
int32_t LessFirst(T a, T b) {
  return a == b ? 0 : (a < b ? -1 : 1);
}

// Sex codes: mixed, then female, then male.
int32_t CompareSex(const CRunner& a, const CRunner& b) { return MoreFirst(a.m_wSex, b.m_wSex); }

int32_t CompareCategory(const CRunner& a, const CRunner& b) {
  return LessFirst(a.GetCategory(), b.GetCategory());
}

std::string_view DetectorOf(const CSortContext* context) {
  return context != nullptr ? context->GetDetectorId() : std::string_view();
}

const CRunnerDetectionPass* FirstPass(const CRunner& runner) {
  if (runner.Details().m_workList1.empty()) return nullptr;
  return static_cast<const CRunnerDetectionPass*>(runner.Details().m_workList1.front());
}

CChrono FirstSplitTime(const CRunner& runner) {
  const CRunnerDetectionPass* pass = FirstPass(runner);
  return pass != nullptr && pass->m_nKind == 1 ? pass->m_time : CChrono();
}

std::string TrimmedUserField(const CRunner& runner, int index) {
  std::string text = runner.GetUserFieldText(index, false);
  TrimBlanks(text);
  return text;
}

// The time of the runner's pass at the detector (1 the first); unset without one.
CChrono PassTimeAt(const CRunner& runner, std::string_view id, int32_t pass) {
  int32_t number = 0;
  CChrono time;
  static_cast<void>(runner.GetDetectorPassTime(id, pass, time, number, true));
  return time;
}

// A tie of the comparison broken by the runners' names.
int32_t OrByNames(int32_t r, const CSortContext* c, const CRunner& a, const CRunner& b) {
  return r != 0 ? r : CompareRunnerNames(c, a, b);
}

int32_t ReadIntOrMinusOne(const std::string& text) {
  if (text.empty()) return 0;
  int32_t value = 0;
  return ParseDigitsToInt(text, value) ? value : -1;
}

}  // namespace

std::string_view CSortContext::GetDetectorId() const {
  if (m_nKind != kDetector || m_pParameter == nullptr) return {};
  return static_cast<const char*>(m_pParameter);
}

int32_t CSortContext::GetUserFieldIndex() const {
  if (m_nKind != kUserField || m_pParameter == nullptr) return -1;
  return *static_cast<const int32_t*>(m_pParameter);
}

// --- Comparisons ----------------------------------------------------------------------------

int32_t CompareStartedFirst(const CSortContext*, const CRunner& a, const CRunner& b) {
  return MoreFirst(a.m_bStarted != 0, b.m_bStarted != 0);
}

int32_t CompareNotDisqualifiedFirst(const CSortContext*, const CRunner& a, const CRunner& b) {
  return LessFirst(a.m_bDisqualified != 0, b.m_bDisqualified != 0);
}

int32_t CompareNotAbandonedFirst(const CSortContext*, const CRunner& a, const CRunner& b) {
  return LessFirst(a.m_bStopped != 0, b.m_bStopped != 0);
}

int32_t CompareRunnerStatus(const CSortContext* c, const CRunner& a, const CRunner& b) {
  if (!a.GetOfficialTime().IsSet() && !b.GetOfficialTime().IsSet()) {
    if (const int32_t r = CompareStartedFirst(c, a, b)) return r;
  }
  if (const int32_t r = CompareNotDisqualifiedFirst(c, a, b)) return r;
  return CompareNotAbandonedFirst(c, a, b);
}

namespace {

// Runners, or their names kept apart: the same fields, the same order.
template <typename Named>
int32_t CompareNameFields(const Named& a, const Named& b) {
  if (const int32_t r = CompareNoCaseNoAccent(a.m_strLastName, b.m_strLastName)) return r;
  if (const int32_t r = CompareNoCaseNoAccent(a.m_strFirstName, b.m_strFirstName)) return r;
  if (const int32_t r = LessFirst(a.m_wBirthYear, b.m_wBirthYear)) return r;
  if (const int32_t r = LessFirst(a.m_wBirthMonth, b.m_wBirthMonth)) return r;
  return LessFirst(a.m_wBirthDay, b.m_wBirthDay);
}

}  // namespace

int32_t CompareRunnerNames(const CSortContext*, const CRunner& a, const CRunner& b) {
  return CompareNameFields(a, b);
}

RunnerNames::RunnerNames(const CRunner& runner)
    : m_strLastName(runner.m_strLastName),
      m_strFirstName(runner.m_strFirstName),
      m_wBirthYear(runner.m_wBirthYear),
      m_wBirthMonth(runner.m_wBirthMonth),
      m_wBirthDay(runner.m_wBirthDay) {}

int32_t CompareRunnerNames(const RunnerNames& a, const RunnerNames& b) {
  return CompareNameFields(a, b);
}

int32_t CompareBibs(const CSortContext* c, const CRunner& a, const CRunner& b) {
  return OrByNames(LessFirst(a.m_nBib, b.m_nBib), c, a, b);
}

int32_t CompareLapCount(const CSortContext*, const CRunner& a, const CRunner& b) {
  return MoreFirst(a.m_nLapCount, b.m_nLapCount);
}

int32_t CompareDetectionPoints(const CSortContext*, const CRunner& a, const CRunner& b) {
  return MoreFirst(a.GetDetectionPoints("", true), b.GetDetectionPoints("", true));
}

int32_t ComparePassingCounts(const CSortContext*, const CRunner& a, const CRunner& b) {
  return MoreFirst(a.CountPassings(-1), b.CountPassings(-1));
}

int32_t CompareTimes(const CSortContext* c, const CRunner& a, const CRunner& b) {
  if (const int32_t r = CompareRunnerStatus(c, a, b)) return r;
  if (!DetectorOf(c).empty()) return ComparePassingCountAtDetector(c, a, b);
  const bool lastLap = c != nullptr && (c->m_nOptions & CSortContext::kLastLapTime) != 0;
  const int32_t r = lastLap ? CompareTime(a.GetLastLapTime(""), b.GetLastLapTime(""))
                            : CompareTime(a.GetOfficialTime(), b.GetOfficialTime());
  return OrByNames(r, c, a, b);
}

int32_t CompareGeneral(const CSortContext* c, const CRunner& a, const CRunner& b) {
  if (const int32_t r = CompareRunnerStatus(c, a, b)) return r;
  const int32_t r =
      g_bHaveDetectorPoints ? CompareDetectionPoints(c, a, b) : CompareLapCount(c, a, b);
  return r != 0 ? r : CompareTimes(c, a, b);
}

int32_t CompareCumulated(const CSortContext* c, const CRunner& a, const CRunner& b) {
  if (const int32_t r = CompareRunnerStatus(c, a, b)) return r;
  if (!DetectorOf(c).empty()) return ComparePassingCountAtDetector(c, a, b);
  if (const int32_t r = MoreFirst(a.m_wholeCumulation.m_nStages, b.m_wholeCumulation.m_nStages))
    return r;
  return OrByNames(CompareTime(a.m_wholeCumulation.m_time, b.m_wholeCumulation.m_time), c, a, b);
}

int32_t ComparePassingTime(const CSortContext* c, const CRunner& a, const CRunner& b) {
  if (const int32_t r = CompareRunnerStatus(c, a, b)) return r;
  const std::string_view id = DetectorOf(c);
  return OrByNames(CompareTime(PassTimeAt(a, id, 1), PassTimeAt(b, id, 1)), c, a, b);
}

int32_t ComparePassingCountAtDetector(const CSortContext* c, const CRunner& a, const CRunner& b) {
  if (const int32_t r = CompareRunnerStatus(c, a, b)) return r;
  const std::string_view id = DetectorOf(c);
  const int32_t countA = a.CountDetections(id, true);
  const int32_t countB = b.CountDetections(id, true);
  if (const int32_t r = MoreFirst(countA, countB)) return r;
  // Both have as many passes: the one that made the last of them first.
  return OrByNames(CompareTime(PassTimeAt(a, id, countA), PassTimeAt(b, id, countA)), c, a, b);
}

int32_t CompareBestLap(const CSortContext* c, const CRunner& a, const CRunner& b) {
  if (const int32_t r = CompareRunnerStatus(c, a, b)) return r;
  const std::string_view id = DetectorOf(c);
  const bool hasA = a.CountDetections(id, true) != 0;
  const bool hasB = b.CountDetections(id, true) != 0;
  if (hasA != hasB) return hasA ? -1 : 1;
  if (!hasA) return CompareRunnerNames(c, a, b);
  CChrono bestA, bestB, average;
  static_cast<void>(a.GetBestLap(id, bestA, average));
  static_cast<void>(b.GetBestLap(id, bestB, average));
  return OrByNames(CompareTime(bestA, bestB), c, a, b);
}

int32_t ComparePoints(const CSortContext* c, const CRunner& a, const CRunner& b) {
  if (const int32_t r = CompareRunnerStatus(c, a, b)) return r;
  return OrByNames(MoreFirst(a.GetPassingScore(), b.GetPassingScore()), c, a, b);
}

int32_t CompareFirstSplit(const CSortContext* c, const CRunner& a, const CRunner& b) {
  return OrByNames(CompareTime(FirstSplitTime(a), FirstSplitTime(b)), c, a, b);
}

namespace {

int32_t CompareByTeam(const CSortContext* c, const CRunner& a, const CRunner& b, const CTeam* ta,
                      const CTeam* tb) {
  if ((ta == nullptr) != (tb == nullptr)) return ta != nullptr ? -1 : 1;
  if (ta == tb) return CompareGeneral(c, a, b);
  return CompareTeamNames(c, *ta, *tb);
}

}  // namespace

int32_t CompareTeams(const CSortContext* c, const CRunner& a, const CRunner& b) {
  return CompareByTeam(c, a, b, a.m_pTeam, b.m_pTeam);
}

int32_t CompareMarkers(const CSortContext* c, const CRunner& a, const CRunner& b) {
  return CompareByTeam(c, a, b, a.m_pMarker, b.m_pMarker);
}

int32_t CompareFreeText(const CSortContext* c, const CRunner& a, const CRunner& b) {
  return OrByNames(Sign(a.Details().m_freeTexts[0].compare(b.Details().m_freeTexts[0])), c, a, b);
}

int32_t CompareRaceNames(const CSortContext* c, const CRunner& a, const CRunner& b) {
  // A runner without a race sorts as a race without a name.
  static const std::string kNone;
  const std::string& ra = a.m_pCourse != nullptr ? a.m_pCourse->m_strName : kNone;
  const std::string& rb = b.m_pCourse != nullptr ? b.m_pCourse->m_strName : kNone;
  if (const int32_t r = Sign(ra.compare(rb))) return r;
  return CompareGeneral(c, a, b);
}

namespace {

// The groups of a grouped ranking: sex, or sex then category, or category then sex, before the
// ranking's own order.
template <RunnerComparison Then>
int32_t BySexThen(const CSortContext* c, const CRunner& a, const CRunner& b) {
  if (const int32_t r = CompareSex(a, b)) return r;
  return Then(c, a, b);
}

template <RunnerComparison Then>
int32_t BySexCategoryThen(const CSortContext* c, const CRunner& a, const CRunner& b) {
  if (const int32_t r = CompareSex(a, b)) return r;
  if (const int32_t r = CompareCategory(a, b)) return r;
  return Then(c, a, b);
}

}  // namespace

int32_t CompareSexGeneral(const CSortContext* c, const CRunner& a, const CRunner& b) {
  return BySexThen<CompareGeneral>(c, a, b);
}

int32_t CompareSexCategoryGeneral(const CSortContext* c, const CRunner& a, const CRunner& b) {
  return BySexCategoryThen<CompareGeneral>(c, a, b);
}

int32_t CompareCategorySexGeneral(const CSortContext* c, const CRunner& a, const CRunner& b) {
  if (const int32_t r = CompareCategory(a, b)) return r;
  return BySexThen<CompareGeneral>(c, a, b);
}

int32_t CompareSexCumulated(const CSortContext* c, const CRunner& a, const CRunner& b) {
  return BySexThen<CompareCumulated>(c, a, b);
}

int32_t CompareSexCategoryCumulated(const CSortContext* c, const CRunner& a, const CRunner& b) {
  return BySexCategoryThen<CompareCumulated>(c, a, b);
}

int32_t CompareSexSplit(const CSortContext* c, const CRunner& a, const CRunner& b) {
  return BySexThen<CompareFirstSplit>(c, a, b);
}

int32_t CompareSexCategorySplit(const CSortContext* c, const CRunner& a, const CRunner& b) {
  return BySexCategoryThen<CompareFirstSplit>(c, a, b);
}

int32_t CompareSexTeam(const CSortContext* c, const CRunner& a, const CRunner& b) {
  return BySexThen<CompareTeams>(c, a, b);
}

int32_t CompareUserField(const CSortContext* c, const CRunner& a, const CRunner& b) {
  const int32_t index = c != nullptr ? c->GetUserFieldIndex() : -1;
  if (index < 0 || index >= CRunner::kUserFieldCount) return 0;
  const std::string ta = TrimmedUserField(a, index);
  const std::string tb = TrimmedUserField(b, index);
  if (IsAllDigits(ta) && IsAllDigits(tb))
    return LessFirst(ReadIntOrMinusOne(ta), ReadIntOrMinusOne(tb));
  CChrono ca, cb;
  if (ca.ParseHundredths(ta) && cb.ParseHundredths(tb)) return CompareTime(ca, cb);
  return CompareNoCaseNoAccent(ta, tb);
}

// --- The sort -------------------------------------------------------------------------------

namespace {

RunnerComparison ComparisonOfKind(int32_t kind) {
  static constexpr RunnerComparison kTable[] = {
      CompareRunnerNames,
      CompareBibs,
      CompareGeneral,
      CompareSexCategoryGeneral,
      CompareTeams,
      CompareFreeText,
      CompareSexGeneral,
      CompareSexTeam,
      ComparePassingTime,
      ComparePassingCountAtDetector,
      CompareCumulated,
      CompareSexCumulated,
      CompareSexCategoryCumulated,
      CompareBestLap,
      CompareMarkers,
      ComparePoints,
      CompareCategorySexGeneral,
      CompareFirstSplit,
      CompareSexSplit,
      CompareSexCategorySplit,
      CompareRaceNames,
  };
  if (kind < 0 || kind >= static_cast<int32_t>(std::size(kTable))) return nullptr;
  return kTable[kind];
}

// The sort's work record for one race: counters and leaders of the ranks being written. The
// ranks are written into runners, or into their stand-ins of the fused general sorts.
template <typename R>
struct TmpCourse {
  explicit TmpCourse(const CCourse* race) : m_pRace(race) {}

  int32_t m_nGeneral = 1;
  int32_t m_nSex = 1;
  int32_t m_nCategory = 1;
  int32_t m_nPassing = 1;
  CChrono m_leaderTime;
  CChrono m_sexLeaderTime;
  CChrono m_categoryLeaderTime;
  int32_t m_nLeaderLaps = 0;
  int32_t m_nSexLeaderLaps = 0;
  int32_t m_nCategoryLeaderLaps = 0;
  int32_t m_nLeaderBib = 0;
  int32_t m_nSexLeaderBib = 0;
  int32_t m_nCategoryLeaderBib = 0;
  const CCourse* m_pRace;
  const R* m_pLast = nullptr;
  /// Official time of the last ranked runner, as this sort read it.
  CChrono m_lastOfficial;
};
using CTmpCourse = TmpCourse<CRunner>;

bool UsesGeneralKeys(int32_t kind, const CSortContext* context) {
  if (kind != RunnerSortByTime && kind != RunnerSortByCategory && kind != RunnerSortBySex &&
      kind != RunnerSortByCategoryAndSex) {
    return false;
  }
  // A detector context turns the times into passings at that detector: the plain comparison.
  return DetectorOf(context).empty();
}

void ShowSortMemoryError(const char* number) {
  ui::MessageBox(std::string("Error #") + number + "\nCan't allocate memory for sorting", "",
                 ui::MB_OK);
}

// One group (sex, or sex and category) of the grouped ranks: the first runner of a group
// opens it at rank 1.
template <typename Leader>
int32_t GroupRank(bool opens, int32_t& counter, Leader&& lead) {
  if (opens) {
    counter = 2;
    lead();
    return 1;
  }
  return counter++;
}

template <typename R>
void WriteGeneralRank(R& runner, TmpCourse<R>* target, bool classified, const CChrono& official) {
  runner.m_wGeneralRank = 0;
  runner.m_gapToFirst.Clear();
  runner.m_nLapsBehindFirst = 0;
  runner.m_gapToPrevious.Clear();
  runner.m_nLapsBehindPrevious = 0;
  runner.m_rankingResults[0] = 0;
  if (target == nullptr || !classified) return;
  TmpCourse<R>& record = *target;
  const int32_t rank = record.m_nGeneral++;
  runner.m_wGeneralRank = static_cast<uint16_t>(rank);
  if (rank == 1) {
    record.m_leaderTime = official;
    record.m_nLeaderLaps = runner.m_nLapCount;
    record.m_nLeaderBib = runner.m_nBib;
    runner.m_rankingResults[0] = runner.m_nBib;
  } else {
    runner.m_gapToFirst = official - record.m_leaderTime;
    runner.m_nLapsBehindFirst = runner.m_nLapCount - record.m_nLeaderLaps;
    runner.m_rankingResults[0] = record.m_nLeaderBib;
    if (record.m_pLast != nullptr) {
      runner.m_gapToPrevious = official - record.m_lastOfficial;
      runner.m_nLapsBehindPrevious = runner.m_nLapsBehindFirst - record.m_pLast->m_nLapsBehindFirst;
    }
  }
  record.m_pLast = &runner;
  record.m_lastOfficial = official;
}

template <typename R>
void WriteCategoryRank(R& runner, TmpCourse<R>* target, bool classified, const CChrono& official) {
  runner.m_wCategoryRank = 0;
  runner.m_gapToFirstOfCategory.Clear();
  runner.m_nLapsBehindFirstOfCategory = 0;
  runner.m_rankingResults[2] = 0;
  if (target == nullptr || !classified) return;
  TmpCourse<R>& record = *target;
  const R* last = record.m_pLast;
  const bool opens = last == nullptr || last->m_wSex != runner.m_wSex ||
                     last->GetCategory() != runner.GetCategory();
  runner.m_wCategoryRank = static_cast<uint16_t>(GroupRank(opens, record.m_nCategory, [&] {
    record.m_categoryLeaderTime = official;
    record.m_nCategoryLeaderLaps = runner.m_nLapCount;
    record.m_nCategoryLeaderBib = runner.m_nBib;
  }));
  if (!opens) {
    runner.m_gapToFirstOfCategory = official - record.m_categoryLeaderTime;
    runner.m_nLapsBehindFirstOfCategory = runner.m_nLapCount - record.m_nCategoryLeaderLaps;
  }
  runner.m_rankingResults[2] = record.m_nCategoryLeaderBib;
  record.m_pLast = &runner;
}

template <typename R>
void WriteSexRank(R& runner, TmpCourse<R>* target, bool classified, const CChrono& official) {
  runner.m_wSexRank = 0;
  runner.m_gapToFirstOfSex.Clear();
  runner.m_nLapsBehindFirstOfSex = 0;
  runner.m_rankingResults[1] = 0;
  if (target == nullptr || !classified) return;
  TmpCourse<R>& record = *target;
  const R* last = record.m_pLast;
  const bool opens = last == nullptr || last->m_wSex != runner.m_wSex;
  runner.m_wSexRank = static_cast<uint16_t>(GroupRank(opens, record.m_nSex, [&] {
    record.m_sexLeaderTime = official;
    record.m_nSexLeaderLaps = runner.m_nLapCount;
    record.m_nSexLeaderBib = runner.m_nBib;
  }));
  if (!opens) {
    runner.m_gapToFirstOfSex = official - record.m_sexLeaderTime;
    runner.m_nLapsBehindFirstOfSex = runner.m_nLapCount - record.m_nSexLeaderLaps;
  }
  runner.m_rankingResults[1] = record.m_nSexLeaderBib;
  record.m_pLast = &runner;
}

// Overall, sex or sex-and-category rank into one of the three ranks of a result.
void WriteTripleRank(int32_t level, CRunner& runner, CTmpCourse& record, int32_t& general,
                     int32_t& sex, int32_t& category) {
  const CRunner* last = record.m_pLast;
  if (level == 0) {
    general = record.m_nGeneral++;
    return;
  }
  if (level == 1) {
    const bool opens = last == nullptr || last->m_wSex != runner.m_wSex;
    sex = GroupRank(opens, record.m_nSex, [] {});
  } else {
    const bool opens = last == nullptr || last->m_wSex != runner.m_wSex ||
                       last->GetCategory() != runner.GetCategory();
    category = GroupRank(opens, record.m_nCategory, [] {});
  }
  record.m_pLast = &runner;
}

void WriteRanks(int32_t kind, CRunner& runner, CTmpCourse* record, std::string_view detector,
                bool classified, const CChrono& official) {
  switch (kind) {
    // Without a work record (no race, or a race outside the list) ranks are only cleared.
    case RunnerSortByTime:
      WriteGeneralRank(runner, record, classified, official);
      return;
    case RunnerSortByCategory:
      WriteCategoryRank(runner, record, classified, official);
      return;
    case RunnerSortBySex:
      WriteSexRank(runner, record, classified, official);
      return;
    case RunnerSortByPassingCount:
      runner.m_wRankingResult = 0;
      if (record != nullptr && runner.CountDetections(detector, true) != 0) {
        runner.m_wRankingResult = static_cast<uint16_t>(record->m_nPassing++);
      }
      return;
    case RunnerSortByCumulatedTime:
    case RunnerSortByCumulatedTimeSex:
    case RunnerSortByCumulatedTimeCategory: {
      CFullChrono& whole = runner.m_wholeCumulation;
      const int32_t level = kind - RunnerSortByCumulatedTime;
      int32_t* ranks[] = {&whole.m_nRank, &whole.m_nSexRank, &whole.m_nCategoryRank};
      *ranks[level] = 0;
      if (record != nullptr && whole.m_time.IsSet()) {
        WriteTripleRank(level, runner, *record, whole.m_nRank, whole.m_nSexRank,
                        whole.m_nCategoryRank);
      }
      return;
    }
    case RunnerSortBySplit:
    case RunnerSortBySplitSex:
    case RunnerSortBySplitCategory: {
      if (runner.Details().m_workList1.empty()) return;
      auto* pass = static_cast<CRunnerDetectionPass*>(runner.Details().m_workList1.front());
      const int32_t level = kind - RunnerSortBySplit;
      CFullRanges& r = pass->m_ranges;
      int32_t* ranks[] = {&r.m_nGeneral, &r.m_nSex, &r.m_nCategory};
      *ranks[level] = 0;
      if (record != nullptr && pass->m_nKind != 0 && pass->m_time.IsSet()) {
        WriteTripleRank(level, runner, *record, r.m_nGeneral, r.m_nSex, r.m_nCategory);
      }
      return;
    }
    default:
      return;
  }
}

std::recursive_mutex& SortLock() {
  // Created on first use; the user-interface and the detection threads never rank at once.
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace

namespace {

// The list owns the same runners in the new order: the sorted ones, then the marked ones. The
// sort read the first `known` runners of the list; those added after them since (by another
// thread, while the sort let the list go) follow the sorted ones, ahead of the marked ones.
int32_t SetListOrder(CRunnerList& runners, const std::vector<CRunner*>& sorted,
                     const std::vector<CRunner*>& marked, size_t known) {
  const size_t count = runners.size();
  for (size_t i = 0; i < known; ++i) static_cast<void>(runners[i].release());
  size_t at = 0;
  for (CRunner* runner : sorted) runners[at++].reset(runner);
  for (CRunner* runner : marked) runners[at++].reset(runner);
  std::rotate(runners.begin() + static_cast<std::ptrdiff_t>(sorted.size()),
              runners.begin() + static_cast<std::ptrdiff_t>(known), runners.end());
  return static_cast<int32_t>(count);
}

int32_t SetListOrder(CRunnerList& runners, const std::vector<CRunner*>& sorted,
                     const std::vector<CRunner*>& marked) {
  return SetListOrder(runners, sorted, marked, runners.size());
}

int32_t SortByGeneralKinds(const CCourseList& races, CRunnerList& runners,
                           std::span<const int32_t> kinds, bool lastLap,
                           const std::function<void(CRunner&)>& visit,
                           const CSortHolds* holds = nullptr);

}  // namespace

int32_t ZelSortRunners(const CCourseList& races, CRunnerList& runners, int32_t kind,
                       const CSortContext* context) {
  if (runners.empty()) return 0;
  if (UsesGeneralKeys(kind, context)) {
    // The general order reads its keys once and sorts them.
    const bool lastLap =
        context != nullptr && (context->m_nOptions & CSortContext::kLastLapTime) != 0;
    const int32_t kinds[] = {kind};
    return SortByGeneralKinds(races, runners, kinds, lastLap, {});
  }
  std::scoped_lock lock(SortLock());
  const std::string_view detector = DetectorOf(context);

  std::vector<CRunner*> sorted;
  std::vector<CRunner*> marked;
  std::vector<CTmpCourse> records;
  std::unordered_map<const CCourse*, size_t> recordOf;
  try {
    // However many races the list holds, each gets its record: none is written past a table.
    records.reserve(races.size());
    for (const auto& race : races) {
      records.emplace_back(race.get());
      recordOf.try_emplace(race.get(), records.size() - 1);
    }
    sorted.reserve(runners.size());
  } catch (const std::bad_alloc&) {
    ShowSortMemoryError("817.1");
    return 0;
  }
  try {
    marked.reserve(runners.size());
  } catch (const std::bad_alloc&) {
    ShowSortMemoryError("817.2");
    return 0;
  }

  for (const auto& runner : runners) {
    if (runner->m_bRankingMark != 0)
      marked.push_back(runner.get());
    else
      sorted.push_back(runner.get());
  }

  // A merge sort: runners that compare equal still end in no order the caller may rely on, and
  // a comparison that is not a strict order (laps without times) can never run out of bounds.
  const auto recordOfRunner = [&](const CRunner& runner) -> CTmpCourse* {
    const auto it = recordOf.find(runner.m_pCourse);
    return it != recordOf.end() ? &records[it->second] : nullptr;
  };
  if (const RunnerComparison compare = ComparisonOfKind(kind)) {
    std::stable_sort(sorted.begin(), sorted.end(),
                     [compare, context](const CRunner* a, const CRunner* b) {
                       return compare(context, *a, *b) < 0;
                     });
  }
  for (CRunner* runner : sorted) {
    WriteRanks(kind, *runner, recordOfRunner(*runner), detector, runner->IsClassified(),
               runner->GetOfficialTime());
  }

  return SetListOrder(runners, sorted, marked);
}

// The general order as one 110-bit number, smaller first: disqualified (1 bit), stopped
// (1 bit), laps or detection points inverted (32 bits: more first), time unset (1 bit), day
// count (32 bits, biased), signed whole milliseconds (43 bits, biased).
GeneralRankKey MakeGeneralRankKey(const CRunner& runner, const CChrono& time) {
  const int32_t primary =
      g_bHaveDetectorPoints ? runner.GetDetectionPoints("", true) : runner.m_nLapCount;
  const uint64_t more = ~(static_cast<uint32_t>(primary) ^ 0x80000000u) & 0xFFFFFFFFu;
  const uint64_t days = static_cast<uint32_t>(time.GetDayCount()) ^ 0x80000000u;
  const uint64_t ms = static_cast<uint64_t>(time.GetSignedMilliseconds() + (int64_t{1} << 42));
  const uint64_t unset = time.IsSet() ? 0 : 1;
  const uint64_t stopped = runner.m_bStopped != 0 ? 1 : 0;
  const uint64_t disqualified = runner.m_bDisqualified != 0 ? 1 : 0;
  // Bits 0 to 63 of the number, then bits 64 to 109.
  GeneralRankKey key;
  key.m_nLow = ms | (days << 43);
  key.m_nHigh =
      (days >> 21) | (unset << 11) | (more << 12) | (stopped << 44) | (disqualified << 45);
  return key;
}

namespace {

// What the rank writing reads of one runner, in gathering order, and what it writes: each rank
// with the runner its gap is taken from. The gaps themselves are computed as the ranks are
// copied into the runners, in one pass in list order, from the same times as a sort of the
// runners would take them.
struct RankScratch {
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  CRunner* m_pRunner;
  CChrono m_official;
  /// The race's work record; -1 without one.
  int32_t m_nRace;
  int32_t m_nBib;
  int32_t m_nLapCount;
  uint16_t m_wSex;
  uint16_t m_wCategory;
  bool m_bClassified;
  uint16_t m_wGeneralRank;
  uint16_t m_wCategoryRank;
  uint16_t m_wSexRank;
  /// The race's first; the runner ranked just before (from rank 2 on).
  uint32_t m_nLeader;
  uint32_t m_nPrevious;
  /// The first of the runner's sex, of its sex and category (the runner itself when first).
  uint32_t m_nSexLeader;
  uint32_t m_nCategoryLeader;
};

// A runner as the general sorts compare it, packed so that the sort moves the records
// themselves and each comparison reads two neighbouring records, not two runners. The keys in
// order: the kind's sex and category group; the general order fused into two words (below);
// the names, read from the runner only when everything else is equal; the position before this
// sort, so that equal runners keep the order the previous sort left them in.
struct RankRecord {
  uint64_t m_nHigh;
  uint64_t m_nLow;
  /// The runner's place in the gathering order: its scratch record.
  uint32_t m_nIndex;
  uint32_t m_nPosition;
  uint16_t m_wSex;
  uint16_t m_wCategory;
  bool m_bHasTime;
  bool m_bStarted;
};

template <int32_t Kind>
uint32_t GroupOf(const RankRecord& r) {
  // Sex: higher code first; category: lower index first.
  const uint32_t sex = 0xFFFFu - r.m_wSex;
  if constexpr (Kind == RunnerSortByCategory) return (sex << 16) | r.m_wCategory;
  if constexpr (Kind == RunnerSortBySex) return sex;
  if constexpr (Kind == RunnerSortByCategoryAndSex) return (uint32_t{r.m_wCategory} << 16) | sex;
  return 0;
}

// The order of one kind, chosen once per sort. With StartedFirst, two runners without an
// official time go started first before any other key: that order is not a strict weak order
// (laps against times can go round in a circle), so it is only ever given to a merge sort.
template <int32_t Kind, bool StartedFirst>
struct RecordLess {
  const RankScratch* m_pScratch;

  bool operator()(const RankRecord& a, const RankRecord& b) const {
    if constexpr (Kind != RunnerSortByTime) {
      const uint32_t ga = GroupOf<Kind>(a);
      const uint32_t gb = GroupOf<Kind>(b);
      if (ga != gb) return ga < gb;
    }
    if constexpr (StartedFirst) {
      if (!a.m_bHasTime && !b.m_bHasTime && a.m_bStarted != b.m_bStarted) return a.m_bStarted;
    }
    if (a.m_nHigh != b.m_nHigh) return a.m_nHigh < b.m_nHigh;
    if (a.m_nLow != b.m_nLow) return a.m_nLow < b.m_nLow;
    const CRunner& ra = *m_pScratch[a.m_nIndex].m_pRunner;
    const CRunner& rb = *m_pScratch[b.m_nIndex].m_pRunner;
    if (const int32_t r = CompareRunnerNames(nullptr, ra, rb)) return r < 0;
    return a.m_nPosition < b.m_nPosition;
  }
};

template <int32_t Kind>
void SortRecords(std::vector<RankRecord>& records, const RankScratch* scratch, bool startedFirst) {
  for (size_t i = 0; i < records.size(); ++i) records[i].m_nPosition = static_cast<uint32_t>(i);
  if (startedFirst) {
    std::stable_sort(records.begin(), records.end(), RecordLess<Kind, true>{scratch});
    return;
  }
  // A strict order to the last key: the quick sort gives what a stable sort would.
  std::sort(records.begin(), records.end(), RecordLess<Kind, false>{scratch});
}

void SortRecordsByKind(int32_t kind, std::vector<RankRecord>& records, const RankScratch* scratch,
                       bool startedFirst) {
  switch (kind) {
    case RunnerSortByTime:
      return SortRecords<RunnerSortByTime>(records, scratch, startedFirst);
    case RunnerSortByCategory:
      return SortRecords<RunnerSortByCategory>(records, scratch, startedFirst);
    case RunnerSortBySex:
      return SortRecords<RunnerSortBySex>(records, scratch, startedFirst);
    case RunnerSortByCategoryAndSex:
      return SortRecords<RunnerSortByCategoryAndSex>(records, scratch, startedFirst);
    default:
      return;
  }
}

// A race's counters and leaders while one kind writes its ranks, as scratch indexes.
struct RaceRanking {
  int32_t m_nGeneral = 1;
  int32_t m_nGroup = 1;
  uint32_t m_nLeader = RankScratch::kNone;
  uint32_t m_nGroupLeader = RankScratch::kNone;
  uint32_t m_nLast = RankScratch::kNone;
};

// Kind 2, as WriteGeneralRank does it.
void RankGeneral(std::vector<RankScratch>& scratch, uint32_t at, RaceRanking* race) {
  RankScratch& s = scratch[at];
  s.m_wGeneralRank = 0;
  if (race == nullptr || !s.m_bClassified) return;
  const int32_t rank = race->m_nGeneral++;
  s.m_wGeneralRank = static_cast<uint16_t>(rank);
  if (rank == 1) race->m_nLeader = at;
  s.m_nLeader = race->m_nLeader;
  s.m_nPrevious = race->m_nLast;
  race->m_nLast = at;
}

// Kinds 3 and 6, as WriteCategoryRank and WriteSexRank do them: the first runner of a group
// (the sex, or the sex and category, changes from the race's last ranked runner) opens it.
template <bool ByCategory>
void RankGroup(std::vector<RankScratch>& scratch, uint32_t at, RaceRanking* race) {
  RankScratch& s = scratch[at];
  uint16_t& rank = ByCategory ? s.m_wCategoryRank : s.m_wSexRank;
  rank = 0;
  if (race == nullptr || !s.m_bClassified) return;
  const RankScratch* last = race->m_nLast != RankScratch::kNone ? &scratch[race->m_nLast] : nullptr;
  const bool opens = last == nullptr || last->m_wSex != s.m_wSex ||
                     (ByCategory && last->m_wCategory != s.m_wCategory);
  if (opens) {
    race->m_nGroup = 2;
    race->m_nGroupLeader = at;
    rank = 1;
  } else {
    rank = static_cast<uint16_t>(race->m_nGroup++);
  }
  (ByCategory ? s.m_nCategoryLeader : s.m_nSexLeader) = race->m_nGroupLeader;
  race->m_nLast = at;
}

// The re-ranking sorts by category, by sex, then by time (kinds 3, 6, 2). Each order is strict,
// so each sort gives what a stable sort of its comparison gives over the order the previous one
// left. Runners that the general order cannot tell apart (laps, time, names, birth date) thus end
// by sex (higher code first), by category, then in the order of the list before the sorts: one
// sort by the general order with those keys last gives the list of the three. Within a race, the
// runners of one sex (of one sex and category) follow each other in the sort by sex (by
// category) in the order of that list, so the three kinds' ranks and leaders are counted in one
// pass over it: a counter per race, per race and sex, and per race, sex and category.
bool IsReRanking(std::span<const int32_t> kinds) {
  return kinds.size() == 3 && kinds[0] == RunnerSortByCategory && kinds[1] == RunnerSortBySex &&
         kinds[2] == RunnerSortByTime;
}

struct ReRankingLess {
  const RankScratch* m_pScratch;

  bool operator()(const RankRecord& a, const RankRecord& b) const {
    if (a.m_nHigh != b.m_nHigh) return a.m_nHigh < b.m_nHigh;
    if (a.m_nLow != b.m_nLow) return a.m_nLow < b.m_nLow;
    const CRunner& ra = *m_pScratch[a.m_nIndex].m_pRunner;
    const CRunner& rb = *m_pScratch[b.m_nIndex].m_pRunner;
    if (const int32_t r = CompareRunnerNames(nullptr, ra, rb)) return r < 0;
    const uint32_t ga = GroupOf<RunnerSortByCategory>(a);
    const uint32_t gb = GroupOf<RunnerSortByCategory>(b);
    if (ga != gb) return ga < gb;
    return a.m_nIndex < b.m_nIndex;
  }
};

// A group's counter and first runner while the re-ranking counts: no runner yet at 0.
struct GroupRanking {
  uint32_t m_nNext = 0;
  uint32_t m_nLeader = 0;
};

// What the counters of the one pass take: the race, sex and category codes as table indexes.
struct ReRankingGroups {
  size_t m_nRaces = 0;
  size_t m_nSexes = 0;
  size_t m_nCategories = 0;

  size_t Size() const { return m_nRaces * m_nSexes * (1 + m_nCategories); }
  size_t SexAt(size_t race, uint16_t sex) const { return race * m_nSexes + sex; }
  size_t CategoryAt(size_t race, uint16_t sex, uint16_t category) const {
    return m_nRaces * m_nSexes + (race * m_nSexes + sex) * m_nCategories + category;
  }
};

uint16_t OpenOrCount(GroupRanking& group, uint32_t at, uint32_t& leader) {
  if (group.m_nNext == 0) {
    group.m_nNext = 1;
    group.m_nLeader = at;
  }
  leader = group.m_nLeader;
  return static_cast<uint16_t>(group.m_nNext++);
}

// Kinds 2, 3 and 6 at once over the records in their final order, as RankGeneral and
// RankGroup do them one kind after the other.
void RankReRanking(const std::vector<RankRecord>& records, std::vector<RankScratch>& scratch,
                   std::vector<RaceRanking>& work, std::vector<GroupRanking>& groups,
                   const ReRankingGroups& shape) {
  constexpr size_t kAhead = 8;
  for (size_t j = 0; j < records.size(); ++j) {
    if (j + kAhead < records.size()) __builtin_prefetch(&scratch[records[j + kAhead].m_nIndex], 1);
    const uint32_t at = records[j].m_nIndex;
    RankScratch& s = scratch[at];
    // A runner with a work record has a race.
    if (s.m_nRace < 0 || !s.m_bClassified) continue;
    const size_t raceAt = static_cast<size_t>(s.m_nRace);
    RaceRanking& race = work[raceAt];
    const int32_t rank = race.m_nGeneral++;
    s.m_wGeneralRank = static_cast<uint16_t>(rank);
    if (rank == 1) race.m_nLeader = at;
    s.m_nLeader = race.m_nLeader;
    s.m_nPrevious = race.m_nLast;
    race.m_nLast = at;
    s.m_wSexRank = OpenOrCount(groups[shape.SexAt(raceAt, s.m_wSex)], at, s.m_nSexLeader);
    s.m_wCategoryRank = OpenOrCount(groups[shape.CategoryAt(raceAt, s.m_wSex, s.m_wCategory)],
                                    at, s.m_nCategoryLeader);
  }
}

// A rank field of a runner takes its new value only when it changes: after a detection most
// runners keep their ranks, and a runner that is only read leaves its memory clean, with
// nothing to write back.
template <typename T>
void StoreChanged(T& field, const T& value) {
  if (!(field == value)) field = value;
}

void CopyGeneralRank(const std::vector<RankScratch>& scratch, const RankScratch& from,
                     CRunner& to) {
  CChrono gapToFirst;
  CChrono gapToPrevious;
  int32_t lapsBehindFirst = 0;
  int32_t lapsBehindPrevious = 0;
  int32_t leaderBib = 0;
  if (from.m_wGeneralRank != 0) {
    const RankScratch& leader = scratch[from.m_nLeader];
    leaderBib = leader.m_nBib;
    if (from.m_wGeneralRank != 1) {
      const RankScratch& previous = scratch[from.m_nPrevious];
      gapToFirst = from.m_official - leader.m_official;
      lapsBehindFirst = from.m_nLapCount - leader.m_nLapCount;
      gapToPrevious = from.m_official - previous.m_official;
      // Own laps behind the leader less the previous runner's, who has the same leader.
      lapsBehindPrevious = from.m_nLapCount - previous.m_nLapCount;
    }
  }
  StoreChanged(to.m_wGeneralRank, from.m_wGeneralRank);
  StoreChanged(to.m_gapToFirst, gapToFirst);
  StoreChanged(to.m_gapToPrevious, gapToPrevious);
  StoreChanged(to.m_nLapsBehindFirst, lapsBehindFirst);
  StoreChanged(to.m_nLapsBehindPrevious, lapsBehindPrevious);
  StoreChanged(to.m_rankingResults[0], leaderBib);
}

void CopyGroupRank(const std::vector<RankScratch>& scratch, const RankScratch& from,
                   uint16_t rank, uint32_t leaderAt, uint16_t& toRank, CChrono& toGap,
                   int32_t& toLaps, int32_t& toLeaderBib) {
  CChrono gap;
  int32_t laps = 0;
  int32_t leaderBib = 0;
  if (rank != 0) {
    const RankScratch& leader = scratch[leaderAt];
    leaderBib = leader.m_nBib;
    if (rank != 1) {
      gap = from.m_official - leader.m_official;
      laps = from.m_nLapCount - leader.m_nLapCount;
    }
  }
  StoreChanged(toRank, rank);
  StoreChanged(toGap, gap);
  StoreChanged(toLaps, laps);
  StoreChanged(toLeaderBib, leaderBib);
}

// The work record of each race: the first of the list's records for that race.
class RaceIndex {
 public:
  explicit RaceIndex(const CCourseList& races) {
    m_races.reserve(races.size());
    for (size_t i = 0; i < races.size(); ++i)
      m_races.emplace_back(races[i].get(), static_cast<int32_t>(i));
    std::sort(m_races.begin(), m_races.end(), Before);
  }
  int32_t Find(const CCourse* race) {
    if (race == m_pLastRace) return m_nLastIndex;
    const auto it = std::lower_bound(m_races.begin(), m_races.end(), Entry(race, -1), Before);
    m_pLastRace = race;
    m_nLastIndex = it != m_races.end() && it->first == race ? it->second : -1;
    return m_nLastIndex;
  }

 private:
  using Entry = std::pair<const CCourse*, int32_t>;
  static bool Before(const Entry& a, const Entry& b) {
    if (a.first != b.first) return std::less<const CCourse*>()(a.first, b.first);
    return a.second < b.second;
  }

  std::vector<Entry> m_races;
  const CCourse* m_pLastRace = nullptr;
  int32_t m_nLastIndex = -1;
};

// How far ahead of a pass over runners their memory is asked for: each runner is a fetch from
// memory of its own, and enough of them must be on their way at once to keep the pass busy.
constexpr size_t kRunnersAhead = 16;

// Asks for the memory of the runner's fields from `first` up to `end`, a cache line at a time.
void PrefetchFields(const void* first, const void* end) {
  constexpr uintptr_t kLine = 64;
  const uintptr_t last = reinterpret_cast<uintptr_t>(end) - 1;
  for (uintptr_t at = reinterpret_cast<uintptr_t>(first) & ~(kLine - 1); at <= last; at += kLine)
    __builtin_prefetch(reinterpret_cast<const void*>(at), 0);
}

// The work arrays of the general sorts, kept from one ranking to the next under the sort lock:
// the re-ranking follows every burst of detections, and arrays taken afresh for 60,000 runners
// cost the system about as much in page faults as the sorts cost in comparisons.
struct GeneralSortArrays {
  /// Empties the arrays and keeps their memory for the next sort.
  void Release() {
    m_records.clear();
    m_scratch.clear();
    m_marked.clear();
    m_sorted.clear();
    m_groups.clear();
    m_read.clear();
    m_bInUse = false;
  }

  std::vector<RankRecord> m_records;
  std::vector<RankScratch> m_scratch;
  std::vector<CRunner*> m_marked;
  std::vector<CRunner*> m_sorted;
  std::vector<GroupRanking> m_groups;
  /// The list as the re-ranking read it, when it lets the runners go while its keys sort.
  std::vector<CRunner*> m_read;
  bool m_bInUse = false;
};

GeneralSortArrays& KeptSortArrays() {
  static GeneralSortArrays arrays;
  return arrays;
}

// The re-ranking's order without the names: the records of runners that the keys cannot tell
// apart stay in gathering order, for SortTiesByNames to finish with the runners held.
struct KeyThenIndexLess {
  bool operator()(const RankRecord& a, const RankRecord& b) const {
    if (a.m_nHigh != b.m_nHigh) return a.m_nHigh < b.m_nHigh;
    if (a.m_nLow != b.m_nLow) return a.m_nLow < b.m_nLow;
    return a.m_nIndex < b.m_nIndex;
  }
};

// Each run of records with equal keys in the re-ranking's full order. Few runners share a time
// to the millisecond: most runs are one record long.
void SortTiesByNames(std::vector<RankRecord>& records, const RankScratch* scratch) {
  const auto sameKey = [](const RankRecord& a, const RankRecord& b) {
    return a.m_nHigh == b.m_nHigh && a.m_nLow == b.m_nLow;
  };
  for (auto first = records.begin(); first != records.end();) {
    auto last = first + 1;
    while (last != records.end() && sameKey(*first, *last)) ++last;
    if (last - first > 1) std::sort(first, last, ReRankingLess{scratch});
    first = last;
  }
}

// Whether the list still starts with the runners the sort read, in the order it read them.
bool StartsWith(const CRunnerList& runners, const std::vector<CRunner*>& read) {
  return runners.size() >= read.size() &&
         std::equal(read.begin(), read.end(), runners.begin(),
                    [](const CRunner* a, const std::unique_ptr<CRunner>& b) { return a == b.get(); });
}

int32_t SortByGeneralKinds(const CCourseList& races, CRunnerList& runners,
                           std::span<const int32_t> kinds, bool lastLap,
                           const std::function<void(CRunner&)>& visit,
                           const CSortHolds* holds) {
  // Let go, with the competition, while the keys sort: the competition's lock comes first, and
  // a thread holding it may rank copies meanwhile.
  std::unique_lock lock(SortLock());

  // A sort started from within a visit (none does today) gets arrays of its own, and so does
  // one that comes while a re-ranking has let the runners go.
  GeneralSortArrays own;
  GeneralSortArrays& arrays = KeptSortArrays().m_bInUse ? own : KeptSortArrays();
  arrays.m_bInUse = true;
  const auto release = [&lock](GeneralSortArrays* a) {
    if (!lock.owns_lock()) lock.lock();
    a->Release();
  };
  const std::unique_ptr<GeneralSortArrays, decltype(release)> releaseOnReturn(&arrays, release);
  std::vector<RankRecord>& records = arrays.m_records;
  std::vector<RankScratch>& scratch = arrays.m_scratch;
  std::vector<CRunner*>& marked = arrays.m_marked;
  std::vector<CRunner*>& sorted = arrays.m_sorted;
  std::vector<RaceRanking> work;
  std::optional<RaceIndex> raceIndex;
  // Everything is allocated before the first runner is read or visited.
  try {
    // However many races the list holds, each gets its record: none is written past a table.
    work.reserve(races.size());
    raceIndex.emplace(races);
    sorted.reserve(runners.size());
  } catch (const std::bad_alloc&) {
    ShowSortMemoryError("817.1");
    return 0;
  }
  try {
    marked.reserve(runners.size());
    records.reserve(runners.size());
    scratch.reserve(runners.size());
  } catch (const std::bad_alloc&) {
    ShowSortMemoryError("817.2");
    return 0;
  }

  // The one reading pass, in list order.
  bool anyUntimed = false;
  bool anyStarted = false;
  bool anyNotStarted = false;
  uint16_t largestSex = 0;
  uint16_t largestCategory = 0;
  for (size_t i = 0; i < runners.size(); ++i) {
    if (i + kRunnersAhead < runners.size()) {
      // The fields the ranking reads, together at the head of the runner.
      const CRunner* next = runners[i + kRunnersAhead].get();
      PrefetchFields(&next->m_pCourse, &next->m_autoPenalty);
    }
    CRunner* runner = runners[i].get();
    if (visit) visit(*runner);
    if (runner->m_bRankingMark != 0) {
      marked.push_back(runner);
      continue;
    }
    const CChrono official = runner->GetOfficialTime();
    const bool disqualified = runner->m_bDisqualified != 0;
    const bool stopped = runner->m_bStopped != 0;
    RankRecord record;
    record.m_nIndex = static_cast<uint32_t>(scratch.size());
    record.m_nPosition = record.m_nIndex;
    record.m_wSex = runner->m_wSex;
    record.m_wCategory = runner->GetCategory();
    record.m_bHasTime = official.IsSet();
    record.m_bStarted = runner->m_bStarted != 0;
    const GeneralRankKey key =
        MakeGeneralRankKey(*runner, lastLap ? runner->GetLastLapTime("") : official);
    record.m_nHigh = key.m_nHigh;
    record.m_nLow = key.m_nLow;
    if (!record.m_bHasTime) anyUntimed = true;
    (record.m_bStarted ? anyStarted : anyNotStarted) = true;
    largestSex = std::max(largestSex, record.m_wSex);
    largestCategory = std::max(largestCategory, record.m_wCategory);
    records.push_back(record);

    RankScratch& s = scratch.emplace_back();
    s.m_pRunner = runner;
    s.m_wGeneralRank = s.m_wCategoryRank = s.m_wSexRank = 0;
    s.m_nRace = raceIndex->Find(runner->m_pCourse);
    s.m_bClassified = record.m_bHasTime && !disqualified && !stopped;
    s.m_wSex = record.m_wSex;
    s.m_wCategory = record.m_wCategory;
    s.m_nBib = runner->m_nBib;
    s.m_nLapCount = runner->m_nLapCount;
    s.m_official = official;
  }
  // Started runners go first only between two runners without a time.
  const bool startedFirst = anyUntimed && anyStarted && anyNotStarted;

  // The re-ranking in one sort and one counting pass, when its order is strict and its counters
  // take no more room than the runners do.
  ReRankingGroups shape{races.size(), size_t{largestSex} + 1, size_t{largestCategory} + 1};
  bool fused = !startedFirst && IsReRanking(kinds) && shape.Size() <= records.size() + 65536;
  if (fused) {
    try {
      arrays.m_groups.assign(shape.Size(), GroupRanking());
    } catch (const std::bad_alloc&) {
      fused = false;  // the three sorts need no more memory
    }
  }
  // The runners as read, to tell after the holds whether the list is still theirs.
  std::vector<CRunner*>& read = arrays.m_read;
  bool letGo = fused && holds != nullptr;
  if (letGo) {
    try {
      read.reserve(runners.size());
      for (const auto& runner : runners) read.push_back(runner.get());
    } catch (const std::bad_alloc&) {
      letGo = false;  // sorted in the one hold, which needs no more memory
    }
  }
  if (letGo) {
    work.assign(races.size(), RaceRanking());
    lock.unlock();
    holds->release();
    std::sort(records.begin(), records.end(), KeyThenIndexLess{});
    holds->retake();
    lock.lock();
    if (!StartsWith(runners, read)) return kRunnerListChangedMeanwhile;
    SortTiesByNames(records, scratch.data());
    RankReRanking(records, scratch, work, arrays.m_groups, shape);
  } else if (fused) {
    std::sort(records.begin(), records.end(), ReRankingLess{scratch.data()});
    work.assign(races.size(), RaceRanking());
    RankReRanking(records, scratch, work, arrays.m_groups, shape);
  }

  // Each kind sorts the order the previous one left, as successive sorts of the list would.
  bool general = fused;
  bool category = fused;
  bool sex = fused;
  for (const int32_t kind : fused ? std::span<const int32_t>() : kinds) {
    SortRecordsByKind(kind, records, scratch.data(), startedFirst);
    work.assign(races.size(), RaceRanking());
    const auto rank = kind == RunnerSortByTime       ? &RankGeneral
                      : kind == RunnerSortByCategory ? &RankGroup<true>
                      : kind == RunnerSortBySex      ? &RankGroup<false>
                                                     : nullptr;
    if (rank == nullptr) continue;  // ordered, no rank of its own
    general = general || kind == RunnerSortByTime;
    category = category || kind == RunnerSortByCategory;
    sex = sex || kind == RunnerSortBySex;
    constexpr size_t kAhead = 8;
    for (size_t j = 0; j < records.size(); ++j) {
      if (j + kAhead < records.size())
        __builtin_prefetch(&scratch[records[j + kAhead].m_nIndex], 1);
      const uint32_t at = records[j].m_nIndex;
      // A runner with a work record has a race.
      const int32_t race = scratch[at].m_nRace;
      rank(scratch, at, race >= 0 ? &work[static_cast<size_t>(race)] : nullptr);
    }
  }

  // The one writing pass, in list order.
  for (size_t i = 0; i < scratch.size(); ++i) {
    if (i + kRunnersAhead < scratch.size()) {
      // Read first: a rank is written only when it changes.
      const CRunner* next = scratch[i + kRunnersAhead].m_pRunner;
      PrefetchFields(&next->m_wGeneralRank, &next->m_strLastName);
    }
    const RankScratch& s = scratch[i];
    CRunner& runner = *s.m_pRunner;
    if (general) CopyGeneralRank(scratch, s, runner);
    if (category) {
      CopyGroupRank(scratch, s, s.m_wCategoryRank, s.m_nCategoryLeader, runner.m_wCategoryRank,
                    runner.m_gapToFirstOfCategory, runner.m_nLapsBehindFirstOfCategory,
                    runner.m_rankingResults[2]);
    }
    if (sex) {
      CopyGroupRank(scratch, s, s.m_wSexRank, s.m_nSexLeader, runner.m_wSexRank,
                    runner.m_gapToFirstOfSex, runner.m_nLapsBehindFirstOfSex,
                    runner.m_rankingResults[1]);
    }
  }
  for (const RankRecord& record : records) sorted.push_back(scratch[record.m_nIndex].m_pRunner);

  return SetListOrder(runners, sorted, marked, letGo ? read.size() : runners.size());
}

}  // namespace

int32_t ZelSortRunnersGeneral(const CCourseList& races, CRunnerList& runners,
                              std::span<const int32_t> kinds,
                              const std::function<void(CRunner&)>& visit) {
  if (runners.empty()) return 0;
  for (const int32_t kind : kinds) {
    if (!UsesGeneralKeys(kind, nullptr)) return 0;
  }
  return SortByGeneralKinds(races, runners, kinds, false, visit);
}

int32_t ZelSortRunnersGeneral(const CCourseList& races, CRunnerList& runners,
                              std::span<const int32_t> kinds,
                              const std::function<void(CRunner&)>& visit, const CSortHolds& holds) {
  if (runners.empty()) return 0;
  for (const int32_t kind : kinds) {
    if (!UsesGeneralKeys(kind, nullptr)) return 0;
  }
  return SortByGeneralKinds(races, runners, kinds, false, visit, &holds);
}
