#include "model/runner_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner_detection_pass.h"
#include "model/runner.h"
#include "model/team.h"
#include "model/team_sort.h"
#include "services/globals.h"
#include "testkit/testkit.h"

namespace {

CChrono RunnerSortAt(int h, int m, int s = 0) {
  CChrono time;
  time.SetTime(h, m, s, 0);
  return time;
}

class RunnerSortTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetOriDescs(); }
  void TearDown() override {
    g_bHaveDetectorPoints = false;
    ResetOriDescs();
  }
  CCourse& AddRace(const char* name) {
    m_doc.GetCourseList().push_back(std::make_unique<CCourse>());
    CCourse& race = *m_doc.GetCourseList().back();
    race.m_strName = name;
    race.m_startTime = RunnerSortAt(9, 0);
    return race;
  }
  CRunner& AddRunner(CCourse& race, const std::string& last, int32_t bib, uint16_t sex = 0,
                     uint16_t category = 7) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& runner = *m_doc.GetRunnerList().back();
    runner.m_pCourse = &race;
    runner.m_strLastName = last;
    runner.m_strFirstName = "X";
    runner.m_nBib = bib;
    runner.m_wSex = sex;
    runner.m_wCategory = category;
    return runner;
  }
  std::vector<int32_t> Bibs() const {
    std::vector<int32_t> bibs;
    for (const auto& runner : m_doc.GetRunnerList()) bibs.push_back(runner->m_nBib);
    return bibs;
  }

  testkit::DataRoot m_root;
  CRimboDoc m_doc;
};

}  // namespace

// 5,000 runners in five races, with shared times, every sex, six categories, disqualified,
// stopped and unfinished runners: the ranks written by kinds 3, 6 and 2 must be those of a
// plain count over each race.
TEST_F(RunnerSortTest, ReRankingAgreesWithAPlainCount) {
  std::mt19937 random(20240602);
  CCourse* races[5];
  for (int i = 0; i < 5; ++i) races[i] = &AddRace(("Race " + std::to_string(i)).c_str());
  for (int bib = 1; bib <= 5000; ++bib) {
    char name[16];
    std::snprintf(name, sizeof name, "N%05u", static_cast<unsigned>(random() % 100000));
    CRunner& runner =
        AddRunner(*races[random() % 5], name, bib, static_cast<uint16_t>(random() % 3),
                  static_cast<uint16_t>(random() % 6));
    runner.m_wBirthYear = static_cast<uint16_t>(1950 + bib % 50);
    const unsigned roll = random() % 100;
    // Whole seconds over 40 minutes: many runners share a time.
    if (roll >= 8)
      runner.SetOfficialTime(RunnerSortAt(9, 30) +
                             RunnerSortAt(0, 0, static_cast<int>(random() % 2400)));
    if (roll >= 90 && roll < 94) runner.m_bDisqualified = 1;
    if (roll >= 94) runner.m_bStopped = 1;
  }

  m_doc.RecomputeRunnerRanks();

  // Expected ranks: count the classified runners of the same race (and sex, and category)
  // that go before, by time, then names and birth date.
  const auto before = [](const CRunner* a, const CRunner* b) {
    if (a->GetOfficialTime() != b->GetOfficialTime())
      return a->GetOfficialTime() < b->GetOfficialTime();
    return CompareRunnerNames(nullptr, *a, *b) < 0;
  };
  std::map<const CCourse*, std::vector<const CRunner*>> byRace;
  for (const auto& runner : m_doc.GetRunnerList()) {
    if (runner->IsClassified()) byRace[runner->m_pCourse].push_back(runner.get());
  }
  int checked = 0;
  for (auto& [race, list] : byRace) {
    std::sort(list.begin(), list.end(), before);
    std::map<int, int> sexCount, categoryCount;
    std::map<int, const CRunner*> sexLeader, categoryLeader;
    for (size_t i = 0; i < list.size(); ++i) {
      const CRunner& r = *list[i];
      const int sexKey = r.m_wSex;
      const int categoryKey = r.m_wSex * 100 + r.m_wCategory;
      if (!sexLeader.count(sexKey)) sexLeader[sexKey] = &r;
      if (!categoryLeader.count(categoryKey)) categoryLeader[categoryKey] = &r;
      SCOPED_TRACE("bib " + std::to_string(r.m_nBib));
      ASSERT_EQ(r.m_wGeneralRank, i + 1);
      ASSERT_EQ(r.m_wSexRank, ++sexCount[sexKey]);
      ASSERT_EQ(r.m_wCategoryRank, ++categoryCount[categoryKey]);
      ASSERT_EQ(r.m_rankingResults[0], list[0]->m_nBib);
      ASSERT_EQ(r.m_rankingResults[1], sexLeader[sexKey]->m_nBib);
      ASSERT_EQ(r.m_rankingResults[2], categoryLeader[categoryKey]->m_nBib);
      const CChrono official = r.GetOfficialTime();
      ASSERT_EQ(r.m_gapToFirst, i == 0 ? CChrono() : official - list[0]->GetOfficialTime());
      ASSERT_EQ(r.m_gapToPrevious, i == 0 ? CChrono() : official - list[i - 1]->GetOfficialTime());
      ASSERT_EQ(r.m_gapToFirstOfSex, sexLeader[sexKey] == &r
                                         ? CChrono()
                                         : official - sexLeader[sexKey]->GetOfficialTime());
      ASSERT_EQ(r.m_gapToFirstOfCategory,
                categoryLeader[categoryKey] == &r
                    ? CChrono()
                    : official - categoryLeader[categoryKey]->GetOfficialTime());
      ++checked;
    }
  }
  EXPECT_GT(checked, 4000);

  // The list ends in general order; runners without a time (marked) keep their order at the
  // end; every one of them, disqualified and stopped runners too, has no rank.
  const CRunnerList& runners = m_doc.GetRunnerList();
  ASSERT_EQ(runners.size(), 5000u);
  size_t firstUntimed = runners.size();
  for (size_t i = 0; i < runners.size(); ++i) {
    const CRunner& r = *runners[i];
    EXPECT_EQ(r.m_bRankingMark, 0);
    if (!r.HasOfficialTime()) {
      if (firstUntimed == runners.size()) firstUntimed = i;
      if (i > firstUntimed) {
        EXPECT_LT(runners[i - 1]->m_nBib, r.m_nBib);
      }
    } else {
      EXPECT_EQ(firstUntimed, runners.size()) << "a timed runner after an untimed one";
      if (i > 0) {
        EXPECT_LE(CompareGeneral(nullptr, *runners[i - 1], r), 0);
      }
    }
    if (!r.IsClassified()) {
      EXPECT_EQ(r.m_wGeneralRank + r.m_wSexRank + r.m_wCategoryRank, 0) << r.m_nBib;
    }
  }
}

TEST_F(RunnerSortTest, EqualTimesGetConsecutiveRanksByName) {
  CCourse& race = AddRace("10 km");
  CRunner& b = AddRunner(race, "Bravo", 2);
  CRunner& a = AddRunner(race, "Alpha", 1);
  CRunner& dsq = AddRunner(race, "Charlie", 3);
  CRunner& marked = AddRunner(race, "Aaron", 4);
  CRunner& untimed = AddRunner(race, "Delta", 5);
  a.SetOfficialTime(RunnerSortAt(9, 40));
  b.SetOfficialTime(RunnerSortAt(9, 40));
  dsq.SetOfficialTime(RunnerSortAt(9, 30));
  dsq.m_bDisqualified = 1;
  marked.SetOfficialTime(RunnerSortAt(9, 20));
  marked.m_bRankingMark = 1;
  marked.m_wGeneralRank = 77;

  EXPECT_EQ(m_doc.SortRunners(RunnerSortByTime, nullptr),
            5);
  // Disqualification goes before the time: the runner without a time comes first.
  EXPECT_EQ(Bibs(), (std::vector<int32_t>{1, 2, 5, 3, 4}));
  EXPECT_EQ(a.m_wGeneralRank, 1);
  EXPECT_EQ(b.m_wGeneralRank, 2);
  EXPECT_EQ(b.m_gapToFirst.GetSecondsField(), 0);
  EXPECT_EQ(b.m_gapToFirst.GetMilliseconds(), 0);
  EXPECT_EQ(b.m_gapToFirst.GetDayCount(), 0);
  EXPECT_EQ(b.m_rankingResults[0], 1);
  EXPECT_EQ(dsq.m_wGeneralRank, 0) << "a better time does not rank a disqualified runner";
  EXPECT_EQ(untimed.m_wGeneralRank, 0);
  EXPECT_EQ(marked.m_wGeneralRank, 77) << "a marked runner is not touched";

  // By bib and by name (the other kinds have their own table below); an unknown kind only
  // moves the marked runners.
  marked.m_bRankingMark = 0;
  m_doc.SortRunners(RunnerSortByBib, nullptr);
  EXPECT_EQ(Bibs(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  m_doc.SortRunners(RunnerSortByName, nullptr);
  EXPECT_EQ(Bibs(), (std::vector<int32_t>{4, 1, 2, 3, 5}));
  a.m_bRankingMark = 1;
  m_doc.SortRunners(21, nullptr);
  EXPECT_EQ(Bibs(), (std::vector<int32_t>{4, 2, 3, 5, 1})) << "the name order stays";
  CRunnerList empty;
  EXPECT_EQ(ZelSortRunners(m_doc.GetCourseList(), empty, RunnerSortByTime, nullptr), 0);
}

TEST_F(RunnerSortTest, GroupsLapsPointsAndDetectorContext) {
  CCourse& race = AddRace("6 h");
  CDozDetector& lap = race.GetDetector(0);
  lap.m_strId = "L";
  lap.m_nMaxPassings = 99;
  lap.m_bUseLastPassingAsArrival = 1;
  lap.m_nPoints = 10;
  race.m_wDetectorCount = 1;
  CRunner& fast = AddRunner(race, "Fast", 1, 1);
  CRunner& far = AddRunner(race, "Far", 2, 0);
  CRunner& mixed = AddRunner(race, "Mixed", 3, 2);
  fast.SetOfficialTime(RunnerSortAt(10, 0));
  fast.m_nLapCount = 3;
  far.SetOfficialTime(RunnerSortAt(11, 0));
  far.m_nLapCount = 5;
  mixed.SetOfficialTime(RunnerSortAt(10, 30));
  mixed.m_nLapCount = 4;
  for (int i = 1; i <= 2; ++i)
    fast.m_passings.push_back(std::make_unique<CIntermChrono>(RunnerSortAt(0, 10 * i), "L", 1));
  far.m_passings.push_back(std::make_unique<CIntermChrono>(RunnerSortAt(0, 9), "L", 2));

  // More laps first; sexes mixed, female, male; the groups rank apart.
  m_doc.SortRunners(RunnerSortByTime, nullptr);
  EXPECT_EQ(Bibs(), (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(fast.m_nLapsBehindFirst, -2);
  EXPECT_EQ(fast.m_nLapsBehindPrevious, -1);
  m_doc.SortRunners(RunnerSortBySex, nullptr);
  EXPECT_EQ(Bibs(), (std::vector<int32_t>{3, 1, 2}));
  EXPECT_EQ(fast.m_wSexRank + far.m_wSexRank + mixed.m_wSexRank, 3);

  // Detection points before laps with the setting on.
  g_bHaveDetectorPoints = true;
  m_doc.SortRunners(RunnerSortByTime, nullptr);
  EXPECT_EQ(Bibs(), (std::vector<int32_t>{1, 2, 3}));
  g_bHaveDetectorPoints = false;

  // With equal lap counts, a detector context ranks by passings at that detector; kind 9
  // writes the passing rank.
  for (CRunner* r : {&fast, &far, &mixed}) r->m_nLapCount = 0;
  const char* id = "L";
  const CSortContext context(id, CSortContext::kDetector, 0);
  m_doc.SortRunners(RunnerSortByTime, &context);
  EXPECT_EQ(Bibs(), (std::vector<int32_t>{1, 2, 3}));
  m_doc.SortRunners(RunnerSortByPassingCount, &context);
  EXPECT_EQ(fast.m_wRankingResult, 1);
  EXPECT_EQ(far.m_wRankingResult, 2);
  EXPECT_EQ(mixed.m_wRankingResult, 0);

  // A runner whose race is not in the list is sorted but not ranked.
  CCourseList noRaces;
  fast.m_wGeneralRank = 9;
  CRunnerList runners;
  m_doc.SwapRunnerList(runners);
  ZelSortRunners(noRaces, runners, RunnerSortByTime, nullptr);
  m_doc.SwapRunnerList(runners);
  EXPECT_EQ(fast.m_wGeneralRank, 0);
}

TEST_F(RunnerSortTest, UserFieldOrderReadsNumbersTimesThenTexts) {
  CCourse& race = AddRace("R");
  const char* values[] = {"10", "9", "", "x"};
  for (int i = 0; i < 4; ++i)
    AddRunner(race, "N" + std::to_string(i), i + 1).SetUserField(2, values[i]);
  const int32_t index = 2;
  const CSortContext context(&index, CSortContext::kUserField, 0);
  const auto& r = m_doc.GetRunnerList();
  EXPECT_GT(CompareUserField(&context, *r[0], *r[1]), 0) << "10 after 9 as numbers";
  EXPECT_LT(CompareUserField(&context, *r[2], *r[1]), 0) << "empty counts as 0";
  r[0]->SetUserField(2, "00:10:00");
  r[1]->SetUserField(2, "00:09:59");
  EXPECT_GT(CompareUserField(&context, *r[0], *r[1]), 0);
  EXPECT_EQ(CompareUserField(nullptr, *r[0], *r[1]), 0);
}

TEST_F(RunnerSortTest, TeamSortsWithTieBreakCodes) {
  CTeamList& teams = m_doc.GetTeamList();
  for (const char* name : {"Zeta", "Alpha", "Mid", "Beta"}) {
    teams.push_back(std::make_unique<CTeam>());
    teams.back()->m_strName = name;
  }
  CTeam& zeta = *teams[0];
  CTeam& alpha = *teams[1];
  CTeam& mid = *teams[2];
  CTeam& beta = *teams[3];
  // Group 2 ranks: Zeta and Alpha share rank 3, Mid is 1, Beta unranked.
  zeta.m_groupRanks[1] = 3;
  alpha.m_groupRanks[1] = 3;
  mid.m_groupRanks[1] = 1;
  zeta.m_tieBreakTimes[1 * 3 + 1] = RunnerSortAt(0, 50);  // row 2, group 2
  alpha.m_tieBreakTimes[1 * 3 + 1] = RunnerSortAt(0, 55);
  zeta.m_groupTimes[1] = RunnerSortAt(2, 0);
  alpha.m_groupTimes[1] = RunnerSortAt(1, 0);
  const auto names = [&] {
    std::string text;
    for (const auto& t : teams) text += t->m_strName + " ";
    return text;
  };
  struct Case {
    const char* why;
    int32_t kind;
    int32_t contextKind;
    int32_t code;
    const char* order;
  };
  const Case cases[] = {
      {"code 0x200: tie-break row 2 of the group", 8, CSortContext::kTeamRanking, 0x200,
       "Mid Zeta Alpha Beta "},
      {"any other code: the group's team time", 8, CSortContext::kTeamRanking, 0x123,
       "Mid Alpha Zeta Beta "},
      {"a context of another kind gives code 0", 8, CSortContext::kDetector, 0x200,
       "Mid Alpha Zeta Beta "},
      {"names", 0, CSortContext::kTeamRanking, 0, "Alpha Beta Mid Zeta "},
      {"team time of group 2: unset last", 5, CSortContext::kTeamRanking, 0,
       "Alpha Zeta Beta Mid "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const CSortContext context(nullptr, c.contextKind, c.code);
    EXPECT_EQ(SortTeams(m_doc.GetRunnerList(), teams, c.kind, &context), 4);
    EXPECT_EQ(names(), c.order);
  }

  // Members are recounted by every kind; started members only by CountTeamMembers.
  CCourse& race = AddRace("R");
  CRunner& r1 = AddRunner(race, "A", 1);
  r1.m_pTeam = &beta;
  r1.SetOfficialTime(RunnerSortAt(9, 30));
  AddRunner(race, "B", 2).m_pTeam = &beta;
  beta.m_wStartedMembers = 9;
  SortTeams(m_doc.GetRunnerList(), teams, 3, nullptr);
  EXPECT_EQ(teams[0].get(), &beta);
  EXPECT_EQ(beta.m_wMembers, 2);
  EXPECT_EQ(beta.m_wClassifiedMembers, 1);
  EXPECT_EQ(beta.m_wStartedMembers, 9);
  CountTeamMembers(m_doc.GetRunnerList(), teams);
  EXPECT_EQ(beta.m_wStartedMembers, 2);

  CTeamList none;
  EXPECT_EQ(SortTeams(m_doc.GetRunnerList(), none, 0, nullptr), 0);
}

TEST_F(RunnerSortTest, RaceAndTimeListSorts) {
  CCourse& ten = AddRace("Ten");
  ten.m_dDistance = 10;
  CCourse& five = AddRace("Five");
  five.m_dDistance = 5;
  five.m_startTime.Clear();
  CCourseList& races = m_doc.GetCourseList();
  EXPECT_EQ(SortRaces(races, 1, nullptr), 2);
  EXPECT_EQ(races[0].get(), &five);
  EXPECT_EQ(SortRaces(races, 2, nullptr), 2);
  EXPECT_EQ(races[0].get(), &ten) << "a race that has not started goes last";
  SortRaces(races, 0, nullptr);
  EXPECT_EQ(races[0].get(), &five);
  CCourseList noRaces;
  EXPECT_EQ(SortRaces(noRaces, 0, nullptr), 0);

  std::vector<CChrono> times{RunnerSortAt(1, 0), CChrono(), RunnerSortAt(0, 30)};
  EXPECT_EQ(SortChronoList(times), 3);
  EXPECT_EQ(times, (std::vector<CChrono>{RunnerSortAt(0, 30), RunnerSortAt(1, 0), CChrono()}));
  std::vector<CChrono> noTimes;
  EXPECT_EQ(SortChronoList(noTimes), 0);
}

namespace {

// A finish time that ties often: whole seconds within `seconds` of 09:30, or a negative time,
// or a time on another day, or none.
CChrono RandomRawTime(std::mt19937& random, unsigned seconds) {
  const unsigned roll = random() % 100;
  CChrono raw;
  if (roll < 80) {
    raw = RunnerSortAt(9, 30) + RunnerSortAt(0, 0, static_cast<int>(random() % seconds));
  } else if (roll < 85) {
    raw.SetFromSeconds(-0.5 - static_cast<double>(random() % 3));
  } else if (roll < 90) {
    raw.SetFromSeconds(0.25);
    raw.SetDayCount(static_cast<int32_t>(random() % 2));
  }
  return raw;
}

// Fills a document with runners that tie in every way the general order knows: same laps and
// times, same names and birth dates, no time, negative and sub-second times, another day, no
// race, a race that is not in the list.
void FillForGeneralOrder(CRimboDoc& doc, CCourse& stray, uint32_t seed) {
  std::mt19937 random(seed);
  for (int i = 0; i < 4; ++i) {
    doc.GetCourseList().push_back(std::make_unique<CCourse>());
    doc.GetCourseList().back()->m_strName = "Race " + std::to_string(i);
  }
  for (int bib = 1; bib <= 3000; ++bib) {
    doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& r = *doc.GetRunnerList().back();
    const unsigned where = random() % 50;
    r.m_pCourse = where == 0   ? nullptr
                  : where == 1 ? &stray
                               : doc.GetCourseList()[random() % 4].get();
    r.m_nBib = bib;
    r.m_strLastName = "N" + std::to_string(random() % 40);
    r.m_strFirstName = "P" + std::to_string(random() % 3);
    r.m_wBirthYear = static_cast<uint16_t>(1980 + random() % 2);
    r.m_wSex = static_cast<uint16_t>(random() % 3);
    r.m_wCategory = static_cast<uint16_t>(random() % 4);
    r.m_nLapCount = static_cast<int32_t>(random() % 3);
    r.SetRawTime(RandomRawTime(random, 60));
    if (random() % 20 == 0) r.m_bDisqualified = 1;
    if (random() % 20 == 0) r.m_bStopped = 1;
    if (random() % 10 == 0) r.m_bStarted = 0;
  }
}

// The same runners (by bib) in the same order, with the same ranks, gaps and leaders.
void ExpectSameListAndRanks(const CRunnerList& a, const CRunnerList& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("position " + std::to_string(i));
    const CRunner& x = *a[i];
    const CRunner& y = *b[i];
    ASSERT_EQ(x.m_nBib, y.m_nBib);
    EXPECT_EQ(x.m_wGeneralRank, y.m_wGeneralRank);
    EXPECT_EQ(x.m_wSexRank, y.m_wSexRank);
    EXPECT_EQ(x.m_wCategoryRank, y.m_wCategoryRank);
    EXPECT_EQ(x.m_gapToFirst, y.m_gapToFirst);
    EXPECT_EQ(x.m_gapToFirstOfSex, y.m_gapToFirstOfSex);
    EXPECT_EQ(x.m_gapToFirstOfCategory, y.m_gapToFirstOfCategory);
    EXPECT_EQ(x.m_gapToPrevious, y.m_gapToPrevious);
    EXPECT_EQ(x.m_nLapsBehindFirst, y.m_nLapsBehindFirst);
    EXPECT_EQ(x.m_nLapsBehindFirstOfSex, y.m_nLapsBehindFirstOfSex);
    EXPECT_EQ(x.m_nLapsBehindFirstOfCategory, y.m_nLapsBehindFirstOfCategory);
    EXPECT_EQ(x.m_nLapsBehindPrevious, y.m_nLapsBehindPrevious);
    EXPECT_EQ(x.m_rankingResults, y.m_rankingResults);
    EXPECT_EQ(x.m_bRankingMark, y.m_bRankingMark);
  }
}

}  // namespace

// The re-ranking runs the three sorts as one: the list and every rank, gap and leader must be
// exactly those of the three sorts run one after the other.
TEST_F(RunnerSortTest, FusedGeneralSortsEqualThreeSorts) {
  CCourse stray;
  CRimboDoc separate;
  CRimboDoc fused;
  FillForGeneralOrder(separate, stray, 7);
  FillForGeneralOrder(fused, stray, 7);

  for (const auto& runner : separate.GetRunnerList()) {
    runner->ClearRanks();
    runner->m_bRankingMark = runner->HasOfficialTime() ? 0 : 1;
  }
  for (const int32_t kind : {RunnerSortByCategory, RunnerSortBySex, RunnerSortByTime})
    ASSERT_EQ(separate.SortRunners(kind, nullptr),
              3000);
  for (const auto& runner : separate.GetRunnerList()) runner->m_bRankingMark = 0;
  fused.RecomputeRunnerRanks();
  for (const auto& runner : fused.GetRunnerList()) EXPECT_EQ(runner->m_bRankingMark, 0);

  const auto& a = separate.GetRunnerList();
  const auto& b = fused.GetRunnerList();
  ExpectSameListAndRanks(a, b);
  int ranked = 0;
  for (const auto& runner : b) ranked += runner->m_wGeneralRank != 0;
  EXPECT_GT(ranked, 1000) << "the fixture ranks most runners";

  // A kind outside the general order is refused, the list untouched.
  const int32_t byBib[] = {RunnerSortByBib};
  CRunnerList runners;
  fused.SwapRunnerList(runners);
  EXPECT_EQ(ZelSortRunnersGeneral(fused.GetCourseList(), runners, byBib), 0);
  fused.SwapRunnerList(runners);
  EXPECT_EQ(fused.GetRunnerList().front()->m_nBib, b.front()->m_nBib);
}

namespace {

// The re-ranking's preparation, as the competition makes it: the runners without a time marked
// and their ranks cleared.
void MarkUntimed(CRunnerList& runners) {
  for (const auto& runner : runners) {
    runner->ClearRanks();
    runner->m_bRankingMark = runner->HasOfficialTime() ? 0 : 1;
  }
}

constexpr int32_t kReRanking[] = {RunnerSortByCategory, RunnerSortBySex, RunnerSortByTime};

// Two competitions of the same runners, their lists taken out and prepared for the re-ranking,
// the first list ranked in one hold. The lists go back to their competitions at the end.
struct HeldAndLetGo {
  explicit HeldAndLetGo(uint32_t seed) {
    FillForGeneralOrder(held, stray, seed);
    FillForGeneralOrder(letGo, stray, seed);
    held.SwapRunnerList(a);
    letGo.SwapRunnerList(b);
    MarkUntimed(a);
    MarkUntimed(b);
    rankedInOneHold = ZelSortRunnersGeneral(held.GetCourseList(), a, kReRanking);
  }
  ~HeldAndLetGo() {
    held.SwapRunnerList(a);
    letGo.SwapRunnerList(b);
  }

  CCourse stray;
  CRimboDoc held;
  CRimboDoc letGo;
  CRunnerList a;
  CRunnerList b;
  int32_t rankedInOneHold = 0;
};

}  // namespace

// The runners let go while the keys sort: with nothing changed meanwhile, the list and every
// rank, gap and leader are those of the ranking in one hold, ties by name included.
TEST_F(RunnerSortTest, ReRankingLettingGoEqualsTheOneHold) {
  HeldAndLetGo lists(11);
  ASSERT_EQ(lists.rankedInOneHold, 3000);
  int released = 0;
  int retaken = 0;
  const CSortHolds holds{[&] { ++released; }, [&] { ++retaken; }};
  ASSERT_EQ(ZelSortRunnersGeneral(lists.letGo.GetCourseList(), lists.b, kReRanking, {}, holds),
            3000);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(retaken, 1);
  ExpectSameListAndRanks(lists.a, lists.b);
}

// While the keys sort, another thread adds runners at the end of the list and gives a ranked
// runner a new time: the added runners keep their place after the ranked ones, ahead of the
// runners without a time, and the others are ranked as they were read.
TEST_F(RunnerSortTest, RunnersAddedWhileTheKeysSortFollowTheRanked) {
  HeldAndLetGo lists(12);
  ASSERT_EQ(lists.rankedInOneHold, 3000);
  CRunnerList& b = lists.b;
  const CCourseList& races = lists.letGo.GetCourseList();
  CRunner* changed = nullptr;
  for (const auto& runner : b) {
    if (runner->m_bRankingMark == 0 && runner->m_pCourse == races[0].get()) {
      changed = runner.get();
      break;
    }
  }
  ASSERT_NE(changed, nullptr);
  const CChrono readRaw = changed->GetRawTime();
  const auto release = [&] {
    for (const int32_t bib : {5001, 5002}) {
      auto added = std::make_unique<CRunner>(true);
      added->m_nBib = bib;
      added->m_pCourse = races[1].get();
      if (bib == 5001) added->SetRawTime(RunnerSortAt(9, 31));
      b.push_back(std::move(added));
    }
    changed->SetRawTime(RunnerSortAt(23, 0));
  };
  const CSortHolds holds{release, [] {}};
  ASSERT_EQ(ZelSortRunnersGeneral(races, b, kReRanking, {}, holds), 3002);

  ASSERT_EQ(b.size(), 3002u);
  size_t ranked = 0;
  while (ranked < b.size() && b[ranked]->m_bRankingMark == 0 && b[ranked]->m_nBib < 5000)
    ++ranked;
  ASSERT_LT(ranked + 1, b.size());
  EXPECT_EQ(b[ranked]->m_nBib, 5001);
  EXPECT_EQ(b[ranked + 1]->m_nBib, 5002);
  for (size_t i = ranked + 2; i < b.size(); ++i)
    EXPECT_NE(b[i]->m_bRankingMark, 0) << "only the runners without a time follow the added ones";
  EXPECT_EQ(b[ranked]->m_wGeneralRank, 0) << "an added runner waits for the next ranking";

  // Everyone else as in the one hold: the changed runner ranked by the time that was read,
  // its gaps too.
  CRunnerList others;
  for (auto& runner : b)
    if (runner->m_nBib < 5000) others.push_back(std::move(runner));
  b = std::move(others);
  changed->SetRawTime(readRaw);
  ExpectSameListAndRanks(lists.a, b);
}

// While the keys sort, a runner leaves the list, or the list is sorted in another order: no
// rank is written and the list is left as it was made meanwhile; the caller ranks again.
TEST_F(RunnerSortTest, ListChangedWhileTheKeysSortIsLeftUnwritten) {
  struct Case {
    const char* what;
    void (*change)(CRunnerList&);
  };
  const Case cases[] = {
      {"a runner removed", [](CRunnerList& list) { list.erase(list.begin() + 10); }},
      {"the last runner removed", [](CRunnerList& list) { list.pop_back(); }},
      {"two runners swapped", [](CRunnerList& list) { std::swap(list[3], list[2000]); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCourse stray;
    CRimboDoc doc;
    FillForGeneralOrder(doc, stray, 13);
    CRunnerList list;
    doc.SwapRunnerList(list);
    MarkUntimed(list);
    std::vector<int32_t> meanwhile;
    const CSortHolds holds{[&] {
                             c.change(list);
                             for (const auto& runner : list) meanwhile.push_back(runner->m_nBib);
                           },
                           [] {}};
    EXPECT_EQ(ZelSortRunnersGeneral(doc.GetCourseList(), list, kReRanking, {}, holds),
              kRunnerListChangedMeanwhile);
    std::vector<int32_t> after;
    for (const auto& runner : list) {
      after.push_back(runner->m_nBib);
      EXPECT_EQ(runner->m_wGeneralRank, 0);
      EXPECT_EQ(runner->m_wCategoryRank, 0);
    }
    EXPECT_EQ(after, meanwhile);
    doc.SwapRunnerList(list);
  }
}

// One row per kind that the tests above leave out: five runners with ties in time, split time,
// cumulation, passings, free text and team, two races, and the ranks each ranking kind writes.
TEST_F(RunnerSortTest, EveryKindOrdersAndRanksWithTies) {
  CCourse& race = AddRace("R");
  CCourse& other = AddRace("Alpha race");
  CDozDetector& lap = race.GetDetector(0);
  lap.m_strId = "L";
  lap.m_wRole = CDozDetector::kRoleIntermediate;
  lap.m_nMaxPassings = 99;
  lap.m_referenceTime = RunnerSortAt(9, 0);
  race.m_wDetectorCount = 1;
  CTeamList& teams = m_doc.GetTeamList();
  for (const char* name : {"Beta club", "Alpha club", "Marker"}) {
    teams.push_back(std::make_unique<CTeam>());
    teams.back()->m_strName = name;
  }
  CTeam* beta = teams[0].get();
  CTeam* alpha = teams[1].get();
  CTeam* marker = teams[2].get();

  struct Runner {
    const char* name;
    uint16_t sex;
    uint16_t category;
    CTeam* team;
    CTeam* marker;
    const char* freeText;
    CChrono official;
    int32_t stages;
    CChrono cumulated;
    std::vector<CChrono> passings;  // at L
    double points;
    int32_t passKind;
    CChrono passTime;
  };
  // Bibs 1 to 5; runner 4 runs the other race.
  const Runner fixture[] = {
      {"Alpha", 0, 0, beta, marker, "b", RunnerSortAt(10, 0), 2, RunnerSortAt(2, 0), {RunnerSortAt(9, 10), RunnerSortAt(9, 20)}, 0, 1,
       RunnerSortAt(0, 30)},
      {"Bravo", 1, 1, alpha, nullptr, "a", RunnerSortAt(10, 0), 2, RunnerSortAt(2, 0), {RunnerSortAt(9, 10), RunnerSortAt(9, 20)}, 0, 1,
       RunnerSortAt(0, 30)},
      {"Charlie", 0, 0, alpha, marker, "a", RunnerSortAt(9, 50), 3, RunnerSortAt(3, 0), {RunnerSortAt(9, 5)}, 0, 1, RunnerSortAt(0, 20)},
      {"Delta", 1, 0, nullptr, nullptr, "", RunnerSortAt(10, 10), 2, RunnerSortAt(1, 50), {}, 25.0, 0, CChrono()},
      {"Echo", 2, 1, beta, marker, "c", RunnerSortAt(10, 0), 0, CChrono(), {RunnerSortAt(9, 15), RunnerSortAt(9, 25), RunnerSortAt(9, 35)},
       0, 1, RunnerSortAt(0, 40)},
  };
  std::vector<std::unique_ptr<CRunnerDetectionPass>> passes;
  std::vector<CRunner*> byBib;
  for (int i = 0; i < 5; ++i) {
    const Runner& f = fixture[i];
    CRunner& r = AddRunner(i == 3 ? other : race, f.name, i + 1, f.sex, f.category);
    r.m_pTeam = f.team;
    r.m_pMarker = f.marker;
    r.EditDetails().m_freeTexts[0] = f.freeText;
    r.SetOfficialTime(f.official);
    r.m_wholeCumulation.m_nStages = f.stages;
    r.m_wholeCumulation.m_time = f.cumulated;
    for (const CChrono& t : f.passings)
      r.m_passings.push_back(std::make_unique<CIntermChrono>(t, "L", i + 1));
    r.m_dPointsValue = f.points;
    passes.push_back(std::make_unique<CRunnerDetectionPass>());
    passes.back()->m_nKind = f.passKind;
    passes.back()->m_time = f.passTime;
    r.EditDetails().m_workList1.push_back(passes.back().get());
    byBib.push_back(&r);
  }

  // Which of the rank fields a kind writes, read for bibs 1 to 5.
  enum Ranks { kNone, kCumulated, kSplit };
  struct Case {
    int32_t kind;
    bool atLap;
    std::vector<int32_t> order;
    Ranks ranks;
    std::vector<int32_t> expected;
    const char* why;
  };
  const Case cases[] = {
      {RunnerSortByTeam, false, {3, 2, 1, 5, 4}, kNone, {},
       "teams by name, members in general order (1 and 5 tie: names), no team last"},
      {RunnerSortByText, false, {4, 2, 3, 1, 5}, kNone, {},
       "first free text byte by byte, empty first; 2 and 3 tie: names"},
      {RunnerSortBySexTeam, false, {5, 2, 4, 3, 1}, kNone, {}, "sex, then teams"},
      {RunnerSortByPassingTime, true, {3, 1, 2, 5, 4}, kNone, {},
       "first passing at L; 1 and 2 tie: names; none last"},
      {RunnerSortByCumulatedTime, false, {3, 4, 1, 2, 5}, kCumulated, {2, 3, 1, 1, 0},
       "more stages, then the shorter cumulation; 1 and 2 tie: names; ranked race by race"},
      {RunnerSortByCumulatedTimeSex, false, {5, 4, 2, 3, 1}, kCumulated, {2, 1, 1, 1, 0},
       "sex, then cumulation; no cumulated time, no rank"},
      {RunnerSortByCumulatedTimeCategory, false, {5, 4, 2, 3, 1}, kCumulated, {2, 1, 1, 1, 0},
       "sex and category, then cumulation"},
      {RunnerSortByLapTime, true, {3, 1, 2, 5, 4}, kNone, {},
       "best lap at L; 1, 2 and 5 tie at ten minutes: names; no lap last"},
      {RunnerSortByMarker, false, {3, 1, 5, 2, 4}, kNone, {},
       "marker first, general order within; without marker after"},
      {RunnerSortByPoints, false, {5, 4, 1, 2, 3}, kNone, {},
       "10 a passing plus the points value, more first; 1 and 2 tie: names"},
      {RunnerSortByCategoryAndSex, false, {4, 3, 1, 5, 2}, kNone, {},
       "category, then sex, then general order"},
      {RunnerSortBySplit, false, {3, 1, 2, 5, 4}, kSplit, {2, 3, 1, 0, 4},
       "first split time; 1 and 2 tie: names; a pass without time unranked"},
      {RunnerSortBySplitSex, false, {5, 2, 4, 3, 1}, kSplit, {2, 1, 1, 0, 1},
       "sex, then split time"},
      {RunnerSortBySplitCategory, false, {5, 4, 2, 3, 1}, kSplit, {2, 1, 1, 0, 1},
       "sex and category, then split time"},
      {RunnerSortByRace, false, {4, 3, 1, 2, 5}, kNone, {},
       "race names byte by byte, then general order (1, 2, 5 tie: names)"},
  };
  const char* lapId = "L";
  const CSortContext atLap(lapId, CSortContext::kDetector, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(m_doc.SortRunners(c.kind,
                             c.atLap ? &atLap : nullptr),
              5);
    EXPECT_EQ(Bibs(), c.order);
    if (c.ranks == kNone) continue;
    std::vector<int32_t> ranks;
    for (const CRunner* r : byBib) {
      const int32_t level = c.ranks == kCumulated ? c.kind - RunnerSortByCumulatedTime
                                                  : c.kind - RunnerSortBySplit;
      if (c.ranks == kCumulated) {
        const CFullChrono& whole = r->m_wholeCumulation;
        ranks.push_back(level == 0 ? whole.m_nRank
                                   : level == 1 ? whole.m_nSexRank : whole.m_nCategoryRank);
      } else {
        const CFullRanges& split =
            static_cast<const CRunnerDetectionPass*>(r->Details().m_workList1.front())->m_ranges;
        ranks.push_back(level == 0 ? split.m_nGeneral
                                   : level == 1 ? split.m_nSex : split.m_nCategory);
      }
    }
    EXPECT_EQ(ranks, c.expected);
  }
}

// Runners without a time, some started and some not, among runners with more laps: the general
// order is then no strict order, and the sort must still end, keep every runner, and give the
// list a stable sort by the general comparison gives.
TEST_F(RunnerSortTest, GeneralOrderWithoutStrictOrderMatchesTheComparison) {
  CCourse& race = AddRace("R");
  std::mt19937 random(99);
  for (int bib = 1; bib <= 400; ++bib) {
    CRunner& r = AddRunner(race, "N" + std::to_string(random() % 20), bib,
                           static_cast<uint16_t>(random() % 3), static_cast<uint16_t>(random() % 3));
    r.m_nLapCount = static_cast<int32_t>(random() % 3);
    r.m_bStarted = static_cast<int32_t>(random() % 2);
    if (random() % 2 == 0)
      r.SetOfficialTime(RunnerSortAt(9, 30) + RunnerSortAt(0, 0, static_cast<int>(random() % 30)));
    if (random() % 15 == 0) r.m_bDisqualified = 1;
  }
  for (const int32_t kind : {RunnerSortByTime, RunnerSortBySex, RunnerSortByCategory,
                             RunnerSortByCategoryAndSex}) {
    SCOPED_TRACE(kind);
    std::vector<const CRunner*> expected;
    for (const auto& r : m_doc.GetRunnerList()) expected.push_back(r.get());
    const RunnerComparison compare = kind == RunnerSortByTime      ? CompareGeneral
                                     : kind == RunnerSortBySex     ? CompareSexGeneral
                                     : kind == RunnerSortByCategory ? CompareSexCategoryGeneral
                                                                    : CompareCategorySexGeneral;
    std::stable_sort(expected.begin(), expected.end(), [&](const CRunner* a, const CRunner* b) {
      return compare(nullptr, *a, *b) < 0;
    });
    ASSERT_EQ(m_doc.SortRunners(kind, nullptr), 400);
    std::vector<const CRunner*> got;
    for (const auto& r : m_doc.GetRunnerList()) got.push_back(r.get());
    EXPECT_EQ(got, expected);
  }
}

namespace {

// A small competition drawn at random, tied in every way the general order knows: whole
// seconds from a short span, negative times and times on another day, few names that differ
// only by case and accents, equal birth dates, laps and detection points, passings at a lap
// detector, disqualified, stopped and not started runners, runners without a time, without a
// race or in a race outside the list, sex and category codes beyond the usual ones.
void FillRandomCompetition(CRimboDoc& doc, CCourse& stray, uint32_t seed, int count) {
  std::mt19937 random(seed);
  for (int i = 0; i < 3; ++i) {
    doc.GetCourseList().push_back(std::make_unique<CCourse>());
    CCourse& race = *doc.GetCourseList().back();
    race.m_strName = "Race " + std::to_string(i);
    race.m_startTime = RunnerSortAt(9, 0);
    CDozDetector& lap = race.GetDetector(0);
    lap.m_strId = "L";
    lap.m_wRole = CDozDetector::kRoleIntermediate;
    lap.m_nMaxPassings = 99;
    lap.m_nPoints = 10;
    lap.m_referenceTime = RunnerSortAt(9, 0);
    race.m_wDetectorCount = 1;
  }
  const char* lastNames[] = {"Dupont", "DUPONT", "Dupônt", "Émile",
                             "EMILE",  "Martin-Luc", "Martin", ""};
  const char* firstNames[] = {"a", "A", "b", ""};
  // Now and then the largest category code there is.
  const uint32_t largeCategory = seed % 5 == 0 ? 65535 : 300;
  for (int bib = 1; bib <= count; ++bib) {
    doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& r = *doc.GetRunnerList().back();
    const unsigned where = random() % 40;
    r.m_pCourse = where == 0   ? nullptr
                  : where == 1 ? &stray
                               : doc.GetCourseList()[random() % 3].get();
    r.m_nBib = bib;
    r.m_strLastName = lastNames[random() % 8];
    r.m_strFirstName = firstNames[random() % 4];
    r.m_wBirthYear = static_cast<uint16_t>(1980 + random() % 2);
    r.m_wBirthMonth = static_cast<uint16_t>(1 + random() % 2);
    r.m_wBirthDay = static_cast<uint16_t>(1 + random() % 2);
    r.m_wSex = static_cast<uint16_t>(random() % 12 == 0 ? 7 : random() % 3);
    r.m_wCategory = static_cast<uint16_t>(random() % 10 == 0 ? largeCategory : random() % 4);
    r.m_nLapCount = static_cast<int32_t>(random() % 3);
    r.m_bStarted = random() % 4 != 0 ? 1 : 0;
    const unsigned passings = random() % 3;
    for (unsigned p = 0; p < passings; ++p) {
      r.m_passings.push_back(std::make_unique<CIntermChrono>(
          RunnerSortAt(9, static_cast<int>(10 * (p + 1)), static_cast<int>(random() % 3)), "L",
          bib));
    }
    r.SetRawTime(RandomRawTime(random, 20));
    if (random() % 15 == 0) r.m_bDisqualified = 1;
    if (random() % 15 == 0) r.m_bStopped = 1;
  }
}

// One kind of the general order as the ranking describes it, with nothing of the sort's own:
// the unmarked runners in a plain stable sort by the kind's comparison, the marked ones after
// them in their order; then the kind's ranks counted over that order, race by race for the
// races of the list, a group of the sorts by sex and by category opening whenever the race's
// last ranked runner differs in sex (or in sex and category).
void SortAndRankPlainly(CRimboDoc& doc, int32_t kind, const CSortContext* context) {
  const RunnerComparison compare = kind == RunnerSortByTime       ? CompareGeneral
                                   : kind == RunnerSortBySex      ? CompareSexGeneral
                                   : kind == RunnerSortByCategory ? CompareSexCategoryGeneral
                                                                  : CompareCategorySexGeneral;
  // Sorted aside, then given back whole.
  CRunnerList runners;
  doc.SwapRunnerList(runners);
  const auto sorted = std::stable_partition(runners.begin(), runners.end(),
                                            [](const auto& r) { return r->m_bRankingMark == 0; });
  std::stable_sort(runners.begin(), sorted, [&](const auto& a, const auto& b) {
    return compare(context, *a, *b) < 0;
  });

  struct Race {
    int32_t m_nCounter = 1;
    const CRunner* m_pLeader = nullptr;
    const CRunner* m_pLast = nullptr;
  };
  std::map<const CCourse*, Race> races;
  for (const auto& race : doc.GetCourseList()) races.try_emplace(race.get());
  for (auto it = runners.begin(); it != sorted; ++it) {
    CRunner& r = **it;
    const bool general = kind == RunnerSortByTime;
    const bool byCategory = kind == RunnerSortByCategory;
    if (kind == RunnerSortByCategoryAndSex) continue;  // no ranks of its own
    uint16_t& rank = general ? r.m_wGeneralRank : byCategory ? r.m_wCategoryRank : r.m_wSexRank;
    CChrono& gap = general      ? r.m_gapToFirst
                   : byCategory ? r.m_gapToFirstOfCategory
                                : r.m_gapToFirstOfSex;
    int32_t& laps = general      ? r.m_nLapsBehindFirst
                    : byCategory ? r.m_nLapsBehindFirstOfCategory
                                 : r.m_nLapsBehindFirstOfSex;
    int32_t& leaderBib = r.m_rankingResults[general ? 0 : byCategory ? 2 : 1];
    rank = 0;
    gap.Clear();
    laps = 0;
    leaderBib = 0;
    if (general) {
      r.m_gapToPrevious.Clear();
      r.m_nLapsBehindPrevious = 0;
    }
    const auto race = races.find(r.m_pCourse);
    if (race == races.end() || !r.IsClassified()) continue;
    Race& w = race->second;
    const bool opens = general ? w.m_pLeader == nullptr
                               : w.m_pLast == nullptr || w.m_pLast->m_wSex != r.m_wSex ||
                                     (byCategory && w.m_pLast->GetCategory() != r.GetCategory());
    if (opens) {
      w.m_nCounter = 1;
      w.m_pLeader = &r;
    }
    rank = static_cast<uint16_t>(w.m_nCounter++);
    leaderBib = w.m_pLeader->m_nBib;
    if (!opens) {
      gap = r.GetOfficialTime() - w.m_pLeader->GetOfficialTime();
      laps = r.m_nLapCount - w.m_pLeader->m_nLapCount;
      if (general) {
        r.m_gapToPrevious = r.GetOfficialTime() - w.m_pLast->GetOfficialTime();
        r.m_nLapsBehindPrevious = r.m_nLapsBehindFirst - w.m_pLast->m_nLapsBehindFirst;
      }
    }
    w.m_pLast = &r;
  }
  doc.SwapRunnerList(runners);
}

}  // namespace

// Random competitions, ranked by the program and by plain stable sorts of the comparisons: the
// re-ranking (by category, by sex, then by time) and each kind of the general order alone, with
// and without the last lap, must give the same list and the same ranks, gaps and leaders.
TEST_F(RunnerSortTest, RankingsEqualPlainStableSortsOfTheComparisons) {
  const CSortContext lastLap(nullptr, CSortContext::kDetector, CSortContext::kLastLapTime);
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    g_bHaveDetectorPoints = seed % 4 == 0;
    CCourse stray;
    CRimboDoc ranked;
    CRimboDoc plain;
    FillRandomCompetition(ranked, stray, seed, 150 + static_cast<int>(seed % 7) * 20);
    FillRandomCompetition(plain, stray, seed, 150 + static_cast<int>(seed % 7) * 20);

    ranked.RecomputeRunnerRanks();
    for (const auto& r : plain.GetRunnerList()) {
      r->m_bRankingMark = r->HasOfficialTime() ? 0 : 1;
      if (r->m_bRankingMark != 0) r->ClearRanks();
    }
    for (const int32_t kind : {RunnerSortByCategory, RunnerSortBySex, RunnerSortByTime})
      SortAndRankPlainly(plain, kind, nullptr);
    for (const auto& r : plain.GetRunnerList()) r->m_bRankingMark = 0;
    ExpectSameListAndRanks(ranked.GetRunnerList(), plain.GetRunnerList());
    if (HasFailure()) return;

    // Alone, every runner sorted: those without a time too, started or not.
    for (const int32_t kind : {RunnerSortByTime, RunnerSortBySex, RunnerSortByCategory,
                               RunnerSortByCategoryAndSex}) {
      for (const CSortContext* context : {static_cast<const CSortContext*>(nullptr), &lastLap}) {
        SCOPED_TRACE("kind " + std::to_string(kind) + (context != nullptr ? ", last lap" : ""));
        ASSERT_EQ(ranked.SortRunners(kind, context),
                  static_cast<int32_t>(plain.GetRunnerList().size()));
        SortAndRankPlainly(plain, kind, context);
        ExpectSameListAndRanks(ranked.GetRunnerList(), plain.GetRunnerList());
        if (HasFailure()) return;
      }
    }
  }
}
