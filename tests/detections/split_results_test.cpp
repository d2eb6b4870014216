/*
 * Checks how a document times and ranks runners over sections of a race, recomputes races from
 * detector passings, applies penalty rules and sums the laps of one number. Most tests share a
 * race of four runners with another race's runner placed among them in the list, so times, ranks
 * and list order can be worked out by hand. A split computation recomputes the runners on each
 * split's section, stores time and ranks by entry number, then has to leave the race and its
 * runners as they were, also after an exception. Fake windows and dialogs record the calls and
 * give answers set beforehand. The remaining tests build small inputs of their own for sorting,
 * formatting and parsing.
 */
#include "detections/split_results.h"

#include <gtest/gtest.h>

#include <functional>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "detections/doz_recompute.h"
#include "controls/message_box_dialog.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/delta_chronos.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// A duration, as passings and penalties hold it. Minutes above 59 go in as they are: Minutes(90)
// plus 47 minutes reads back as 137.
CChrono Minutes(int32_t minutes, int32_t seconds = 0) {
  CChrono time;
  time.SetTime(0, minutes, seconds, 0);
  return time;
}

// A time of day in the hour the races start. Official times are of this kind: started at 9:00, a
// runner who takes 48 minutes has ClockAt(48).
CChrono ClockAt(int32_t minutes) {
  CChrono time;
  time.SetTime(9, minutes, 0, 0);
  return time;
}

// A document whose recomputation can be made to fail part-way.
class FailingDoc : public CRimboDoc {
 public:
  using CRimboDoc::RecomputeRaceResults;
  // The using declaration keeps the base's overloads of this name visible, which the override
  // would hide.
  void RecomputeRaceResults(CCourse& race, const CRunnerList* runners) override {
    // Calls are counted from the moment failAt is set. The test is for equality, so the calls
    // after the failing one go through again and a clean-up that recomputes can succeed.
    if (failAt > 0 && ++calls == failAt) throw std::runtime_error("recomputation failed");
    CRimboDoc::RecomputeRaceResults(race, runners);
  }
  // Which recomputation throws, the first being 1; zero lets them through uncounted.
  int failAt = 0;
  int calls = 0;
};

// Counts the refreshes and keeps the status texts in order; with `selected` left null, no race is
// selected.
class SplitResultsWindows : public IDocumentWindows {
 public:
  bool HasRaceSelector() const override { return true; }
  CCourse* GetSelectedRace() const override { return selected; }
  bool HasMainView() const override { return true; }
  void RefreshView(bool /*noRecompute*/) override { ++refreshes; }
  void SetStatusText(const std::string& text) override { statuses.push_back(text); }
  CCourse* selected = nullptr;
  int refreshes = 0;
  std::vector<std::string> statuses;
};

class RaceDialogs : public IObjectDialogs {
 public:
  // Notes the races offered and the one proposed before `choice` is overwritten with the answer.
  bool SelectRace(CRimboDoc& /*doc*/, const std::vector<CCourse*>& races,
                  RaceChoice& choice) override {
    ++chooserShown;
    offered = races;
    proposed = choice.chosen;
    if (!answer) return false;
    choice.chosen = *answer;
    return true;
  }
  // Takes its notes before whileOpen runs, so they show the lock and the section as the dialog
  // found them, whatever the callback then does to the document.
  std::optional<CIntermDesc> EditTimedSection(CRimboDoc& /*doc*/, const CCourse& race) override {
    // The cast is there for comparing with the tests' CCourse pointers; nothing is written through
    // it.
    edited = const_cast<CCourse*>(&race);
    lockedInDialog = GetDocLockHolder().has_value();
    sectionInDialog = race.m_timedSection;
    if (whileOpen) whileOpen();
    return sectionAnswer;
  }
  int chooserShown = 0;
  std::vector<CCourse*> offered;
  CCourse* proposed = nullptr;
  // Empty stands for Cancel in the race chooser, as an empty sectionAnswer does in the section
  // dialog.
  std::optional<CCourse*> answer;
  CCourse* edited = nullptr;
  std::optional<CIntermDesc> sectionAnswer;
  bool lockedInDialog = false;
  CIntermDesc sectionInDialog;
  // Optional: what happens to the competition while the section dialog is open.
  std::function<void()> whileOpen;
};

// The 10K, started at 9:00, with a start detector, a mid-race point and the finish:
//   bib  sex  MID    ARR    penalty   official
//   1    M    20:00  45:00  -         45:00
//   2    F    18:00  47:00  -         47:00
//   3    M    22:00  44:00  4:00      48:00
//   4    F    25:00  -      -         none
// and bib 9 of another race between them, whose place and ranks nothing may touch.
class SplitResultsTest : public ::testing::Test {
 protected:
  SplitResultsTest() {
    m_doc.SetWindows(&m_windows);
    m_doc.SetObjectDialogs(&m_dialogs);
    m_race = &AddRace("10K", {"DEP", "MID", "ARR"});
    m_other = &AddRace("5K", {});
    CTriClassement& mid = m_race->m_splits[0];
    mid.Reset("Mid");
    // From detector, from passing, to detector, to passing. A first value of -1 is the start, so
    // this runs from the start to the first passing at index 1, MID.
    mid.m_section = CIntermDesc(-1, 1, 1, 1);
    m_race->m_splits[1].Reset("-");
    m_race->m_splits[1].m_section = CIntermDesc(-1, 1, 1, 1);
    CTriClassement& second = m_race->m_splits[2];
    second.Reset("Second");
    // From the first passing at MID to the finish: -1 in the third place is the finish.
    second.m_section = CIntermDesc(1, 1, -1, 1);
    // With the other slots free, entries 0 and 2 are the splits that get times; entry 75 holds the
    // whole race.
    for (size_t i = 3; i < m_race->m_splits.size(); ++i) m_race->m_splits[i].Reset("-");

    AddRunner(1, 0, 20, 45, 0);
    AddRunner(2, 1, 18, 47, 0);
    auto other = std::make_unique<CRunner>(true);
    other->m_nBib = 9;
    other->m_pCourse = m_other;
    // A rank no computation here would give, so a change to this runner shows.
    other->m_wGeneralRank = 77;
    m_doc.AddRunner(std::move(other));
    AddRunner(3, 0, 22, 44, 4);
    AddRunner(4, 1, 25, 0, 0);
    // Gives the runners their whole-race official times and ranks, the state that the split
    // computations must bring back.
    m_race->RecomputeRunnerResults(m_doc.GetRunnerList());
  }

  // The first identifier becomes the start, the last the arrival and those between intermediate
  // points. An empty list makes a race without detectors, as the 5K.
  CCourse& AddRace(const char* name, const std::vector<std::string>& detectors) {
    auto race = std::make_unique<CCourse>();
    race->m_strName = name;
    race->m_startTime = ClockAt(0);
    race->m_wDetectorCount = static_cast<uint16_t>(detectors.size());
    for (size_t i = 0; i < detectors.size(); ++i) {
      CDozDetector& detector = race->GetDetector(static_cast<int>(i));
      detector.m_strId = detectors[i];
      // The start is tested first, so a single detector would be a start and not an arrival.
      detector.m_wRole = i == 0 ? CDozDetector::kRoleStart
                                : (i + 1 == detectors.size() ? CDozDetector::kRoleArrival
                                                             : CDozDetector::kRoleIntermediate);
      detector.m_referenceTime.Clear();
    }
    m_doc.GetRaceList().push_back(std::move(race));
    // Stays valid when more races are added: the list holds pointers, and growing it does not move
    // the races themselves.
    return *m_doc.GetRaceList().back();
  }

  // Times are minutes since the start. An arrival of 0 adds no finish passing, and a penalty of 0
  // leaves the manual penalty unset.
  void AddRunner(int32_t bib, uint16_t sex, int32_t mid, int32_t arrival, int32_t penalty) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_nBib = bib;
    runner->m_wSex = sex;
    runner->m_pCourse = m_race;
    runner->m_passings.push_back(std::make_unique<CIntermChrono>(Minutes(mid), "MID", bib));
    if (arrival != 0)
      runner->m_passings.push_back(std::make_unique<CIntermChrono>(Minutes(arrival), "ARR", bib));
    if (penalty != 0) runner->m_manualPenalty = Minutes(penalty);
    m_doc.AddRunner(std::move(runner));
  }

  // The bib must be in the document's list, since the search result is dereferenced directly.
  // While that list is swapped out, no bib can be looked up.
  CRunner& Bib(int32_t bib) { return *m_doc.FindRunnerWithBib(bib); }

  // Entry `index` of a runner: its time in minutes and its general and sex ranks.
  struct Entry {
    int32_t minutes;
    int32_t rank;
    int32_t sexRank;
  };
  // Whole minutes, with -1 for an unset time, so that a missing result differs from a time of
  // zero.
  Entry EntryOf(int32_t bib, size_t index) {
    // The const reference selects const access to the results, so that looking at an entry cannot
    // alter them.
    const CTriChrono& e = static_cast<const CRunner&>(Bib(bib)).m_splitResults[index];
    return {e.m_time.IsSet() ? e.m_time.GetSecondsField() / 60 : -1, e.m_nRank, e.m_nSexRank};
  }
  void ExpectEntry(int32_t bib, size_t index, Entry expected) {
    SCOPED_TRACE("bib " + std::to_string(bib) + " entry " + std::to_string(index));
    const Entry e = EntryOf(bib, index);
    EXPECT_EQ(e.minutes, expected.minutes);
    EXPECT_EQ(e.rank, expected.rank);
    EXPECT_EQ(e.sexRank, expected.sexRank);
  }
  std::vector<int32_t> Bibs() const {
    std::vector<int32_t> bibs;
    for (const auto& runner : m_doc.GetRunnerList()) bibs.push_back(runner->m_nBib);
    return bibs;
  }

  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2026, 5, 1, 12, 0, 0};
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  // Declared before m_doc, which is given the addresses of both: members are destroyed in reverse
  // order, so the document goes first.
  SplitResultsWindows m_windows;
  RaceDialogs m_dialogs;
  FailingDoc m_doc;
  CCourse* m_race = nullptr;
  CCourse* m_other = nullptr;
};

TEST_F(SplitResultsTest, RanksEveryDefinedSplitAndTheWholeRace) {
  // A null list stands for the document's own runners; the last argument asks for ranks in the
  // splits.
  m_doc.ComputeRaceSplitTimes(m_race, nullptr, true);

  // Mid: 18, 20, 22 (the penalty is left out), 25.
  ExpectEntry(2, 0, {18, 1, 1});
  // Ranks count over everybody, sex ranks among the same sex: second overall behind bib 2, a
  // woman, but first of the men.
  ExpectEntry(1, 0, {20, 2, 1});
  ExpectEntry(3, 0, {22, 3, 2});
  ExpectEntry(4, 0, {25, 4, 2});
  // The free slot "-" gets nothing, though its section would give times.
  for (int32_t bib : {1, 2, 3, 4}) ExpectEntry(bib, 1, {-1, 0, 0});
  // MID to the finish: 25, 29, 22 without the penalty; no finish, no entry.
  ExpectEntry(3, 2, {22, 1, 1});
  // Arrival minus MID: 45 - 20 = 25. In the same way bib 2 has 47 - 18 = 29 and bib 3 has 44 - 22
  // = 22.
  ExpectEntry(1, 2, {25, 2, 2});
  ExpectEntry(2, 2, {29, 3, 1});
  ExpectEntry(4, 2, {-1, 0, 0});
  // The whole race counts the penalty: 45, 47, 48.
  ExpectEntry(1, 75, {45, 1, 1});
  ExpectEntry(2, 75, {47, 2, 1});
  ExpectEntry(3, 75, {48, 3, 2});
  ExpectEntry(4, 75, {-1, 0, 0});

  // The runners keep their whole-race results, and the race its section.
  EXPECT_EQ(m_race->m_timedSection, CIntermDesc());
  // The 9:00 start plus 44 minutes and the penalty of 4, although Mid and Second were timed
  // without it.
  EXPECT_EQ(Bib(3).GetOfficialTime(), ClockAt(48));
  EXPECT_EQ(Bib(1).m_wGeneralRank, 1);
  EXPECT_EQ(Bib(3).m_wGeneralRank, 3);
  // The ranking mark is working state of the computation and has to be back at its earlier value,
  // 0 here.
  for (const auto& runner : m_doc.GetRunnerList()) EXPECT_EQ(runner->m_bRankingMark, 0);
  // The other race's runner kept its place in the list and its rank.
  EXPECT_EQ(Bibs()[2], 9);
  EXPECT_EQ(Bib(9).m_wGeneralRank, 77);
  // The last status text is empty, so no progress message stays in the window.
  EXPECT_EQ(m_windows.statuses.back(), "");
}

TEST_F(SplitResultsTest, SplitsThatIncludePenaltiesRankWithThem) {
  m_race->m_splits[2].m_bIncludePenalties = 1;
  m_doc.ComputeRaceSplitTimes(m_race, nullptr, true);
  // MID to the finish with the 4 minutes: 25, 26, 29.
  ExpectEntry(1, 2, {25, 1, 1});
  // 44 + 4 - 22 = 26, which drops bib 3 from first place to between 25 and 29.
  ExpectEntry(3, 2, {26, 2, 2});
  ExpectEntry(2, 2, {29, 3, 1});
}

TEST_F(SplitResultsTest, WithoutRanksOnlyTheWholeRaceIsRanked) {
  // The splits still get their times, with 0 for both ranks.
  m_doc.ComputeRaceSplitTimes(m_race, nullptr, false);
  ExpectEntry(2, 0, {18, 0, 0});
  ExpectEntry(3, 2, {22, 0, 0});
  ExpectEntry(1, 75, {45, 1, 1});
}

TEST_F(SplitResultsTest, TheListEndsInTheOrderOfTheRankingOption) {
  struct Case {
    int32_t separateSexes;
    std::vector<int32_t> order;
    const char* why;
  };
  // The 10K runners are sorted into the places they already hold, around bib 9 at index 2. In the
  // second row bib 4 is a woman without a finish and still comes after bib 3: having a time counts
  // before sex.
  const Case cases[] = {
      {0, {1, 2, 9, 3, 4}, "by time, the other race's runner in its place"},
      {1, {2, 1, 9, 3, 4}, "by sex (women first), each by time, the unranked last"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_doc.m_bSeparateSexes = c.separateSexes;
    m_doc.ComputeRaceSplitTimes(m_race, nullptr, true);
    EXPECT_EQ(Bibs(), c.order);
  }
}

TEST_F(SplitResultsTest, AFailureHalfWayPutsTheRaceAndTheRunnersBack) {
  // Differs from the default section, so putting back a default one instead of the race's own
  // would show.
  const CIntermDesc chosen(-1, 1, 2, 1);
  m_race->m_timedSection = chosen;
  m_race->RecomputeRunnerResults(m_doc.GetRunnerList());
  const CChrono official = Bib(3).GetOfficialTime();
  // Set on one runner and left at 0 on another: the marks must be put back one by one, not just
  // cleared.
  Bib(4).m_bRankingMark = 1;
  // The first recomputation is Mid's; the second, for the "Second" split, fails.
  m_doc.failAt = 2;
  EXPECT_THROW(m_doc.ComputeRaceSplitTimes(m_race, nullptr, true), std::runtime_error);
  EXPECT_EQ(m_race->m_timedSection, chosen);
  // Mid was timed without penalties before the failure, so bib 3's time has to be made again with
  // its 4 minutes.
  EXPECT_EQ(Bib(3).GetOfficialTime(), official) << "penalty back in the time";
  EXPECT_EQ(Bib(4).m_bRankingMark, 1);
  EXPECT_EQ(Bib(1).m_bRankingMark, 0);
}

TEST_F(SplitResultsTest, NothingForAMissingRaceAnEmptyListOrARaceWithoutDetectors) {
  CRunnerList empty;
  m_doc.ComputeRaceSplitTimes(nullptr, nullptr, true);
  // An empty list given on purpose is taken as it is; it does not fall back to the document's
  // runners as null does.
  m_doc.ComputeRaceSplitTimes(m_race, &empty, true);
  m_doc.ComputeRaceSplitTimes(m_other, nullptr, true);
  for (const auto& runner : m_doc.GetRunnerList()) EXPECT_TRUE(runner->m_splitResults.IsEmpty());
}

TEST_F(SplitResultsTest, DozRecomputeFillsEveryRace) {
  // Takes no race: it goes through those of the document and ranks both splits and whole race.
  EXPECT_EQ(m_doc.DozRecompute(), 1);
  ExpectEntry(2, 0, {18, 1, 1});
  ExpectEntry(1, 75, {45, 1, 1});
}

// The open recomputes with the window answering between the races: the results are those of a
// recomputation in one go, and the window has its turn before each race with detectors.
TEST_F(SplitResultsTest, DozRecomputeLetsTheWindowAnswerBeforeEachRaceWithTheSameResults) {
  // Has detectors but no runners: it adds a turn for the window and leaves the 10K's results
  // alone.
  AddRace("Trail", {"DEP", "ARR"});
  int turns = 0;
  EXPECT_EQ(m_doc.DozRecompute([&] { ++turns; }), 1);
  EXPECT_GE(turns, 2) << "one turn before each of the two races with detectors";
  ExpectEntry(2, 0, {18, 1, 1});
  ExpectEntry(3, 2, {22, 1, 1});
  ExpectEntry(1, 75, {45, 1, 1});
  ExpectEntry(3, 75, {48, 3, 2});
  const std::vector<int32_t> answered = Bibs();
  // The same work without the callback, to compare both list order and results with those of the
  // run that let the window answer.
  EXPECT_EQ(m_doc.DozRecompute(), 1);
  EXPECT_EQ(Bibs(), answered);
  ExpectEntry(3, 75, {48, 3, 2});
}

TEST_F(SplitResultsTest, DozRecomputeTimesAndRanksARaceWithoutSplitsAmongAnother) {
  // A trail with detectors and no split times, its runners among the 10K's, their arrivals
  // received since the last recomputation: 21 (M) in 50 minutes, 22 (F) in 40.
  CCourse& trail = AddRace("Trail", {"DEP", "ARR"});
  // Leaves entry 75 as the one result to expect for the trail's runners.
  for (CTriClassement& split : trail.m_splits) split.Reset("-");
  // Put in their places in the list aside, then the list given back whole.
  CRunnerList list;
  m_doc.SwapRunnerList(list);
  // list.size() + 1 is worked out before the loop, with five runners in the list, so it is 6. Bib
  // 21 goes in at index 2, which makes the list six long, and index 6 is then its end: 1, 2, 21,
  // 9, 3, 4, 22.
  for (const auto& [bib, sex, arrival, at] :
       {std::tuple{21, 0, 50, size_t{2}}, std::tuple{22, 1, 40, list.size() + 1}}) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_nBib = bib;
    runner->m_wSex = static_cast<uint16_t>(sex);
    runner->m_pCourse = &trail;
    runner->m_passings.push_back(std::make_unique<CIntermChrono>(Minutes(arrival), "ARR", bib));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(runner));
  }
  m_doc.SwapRunnerList(list);
  m_doc.m_bSeparateSexes = 0;
  // The arrivals are in the passings but not yet in a result, so the recomputation has to time
  // these runners before it ranks them.
  ASSERT_FALSE(Bib(21).HasOfficialTime());

  EXPECT_EQ(m_doc.DozRecompute(), 1);
  // Each race ranked in its own places; the other race's runner untouched.
  EXPECT_EQ(Bibs(), (std::vector<int32_t>{1, 2, 22, 9, 3, 4, 21}));
  EXPECT_EQ(Bib(9).m_wGeneralRank, 77);
  ExpectEntry(22, 75, {40, 1, 1});
  ExpectEntry(21, 75, {50, 2, 1});
  // The 10K as computed on its own.
  ExpectEntry(2, 0, {18, 1, 1});
  ExpectEntry(3, 2, {22, 1, 1});
  ExpectEntry(1, 75, {45, 1, 1});
  ExpectEntry(3, 75, {48, 3, 2});
  ExpectEntry(4, 75, {-1, 0, 0});
}

TEST_F(SplitResultsTest, CumulatedSplitsAddTheEarlierStages) {
  // Bib 1 ran one earlier stage in 50:00 (30:00 at Mid), bib 2 two in 90:00.
  Bib(1).m_stageResults[0].m_time = Minutes(30);
  // Entry numbers are those of the split results: 0 is Mid, 75 the whole race.
  Bib(1).m_stageResults[0].m_nStages = 1;
  Bib(1).m_stageResults[75].m_time = Minutes(50);
  Bib(1).m_stageResults[75].m_nStages = 1;
  Bib(2).m_stageResults[75].m_time = Minutes(90);
  Bib(2).m_stageResults[75].m_nStages = 2;
  // One number for each entry, 0 to 75: the most stages a ranked runner has there, this race
  // included.
  std::array<int32_t, 76> maxStages{};
  CRunnerList runners;
  // Empties the document's list into `runners`, so the computation works from the list it is
  // given. The second swap has to come before the checks, because Bib() searches the document.
  m_doc.SwapRunnerList(runners);
  m_doc.ComputeCumulatedSplitTimes(m_race, &m_doc.GetRaceList(), &runners, maxStages);
  m_doc.SwapRunnerList(runners);
  // Mid: 1 has 30 + 20, 2 has 18, 3 has 22: more stages first.
  ExpectEntry(1, 0, {50, 1, 0});
  ExpectEntry(2, 0, {18, 2, 0});
  EXPECT_EQ(maxStages[0], 2);
  EXPECT_EQ(maxStages[1], 0) << "a free slot is in no ranking";
  // Whole race: 2 has three stages (137:00), 1 two (95:00), 3 one (48:00).
  ExpectEntry(2, 75, {137, 1, 1});
  ExpectEntry(1, 75, {95, 2, 1});
  ExpectEntry(3, 75, {48, 3, 2});
  EXPECT_EQ(maxStages[75], 3);
  EXPECT_EQ(m_race->m_timedSection, CIntermDesc());
}

// --- Detection recomputation ---------------------------------------------------------------------

TEST_F(SplitResultsTest, RankAtDetectorLeavesTheRaceOnItsOwnSection) {
  const CIntermDesc chosen(-1, 1, 1, 1);
  m_race->m_timedSection = chosen;
  m_race->RecomputeRunnerResults(m_doc.GetRunnerList());
  // Ranking at ARR takes another section than the chosen one, which ends at MID, so the race is
  // changed during the call and has to be put back.
  EXPECT_EQ(m_doc.RankAtDetector(*m_race, "ARR"), 1);
  EXPECT_EQ(m_race->m_timedSection, chosen);
  EXPECT_EQ(Bib(2).GetOfficialTime(), ClockAt(18)) << "the Mid time, as before";

  EXPECT_EQ(m_doc.RankAtDetector(*m_race, "NONE"), 0);
  EXPECT_EQ(m_doc.RankAtDetector(*m_other, "ARR"), 0) << "no detectors";
  // Takes the start role from the one detector that had it; the identifier ARR still exists, so
  // the missing start alone makes the result 0.
  m_race->GetDetector(0).m_wRole = CDozDetector::kRoleIntermediate;
  EXPECT_EQ(m_doc.RankAtDetector(*m_race, "ARR"), 0) << "no start detector";
}

// Unlike RankAtDetector, this one does not keep the race's section: it leaves the default, the
// whole course, and results computed on it.
TEST_F(SplitResultsTest, RecomputeDetectorRacesPutsTheRacesBackOnTheWholeCourse) {
  m_race->m_timedSection = CIntermDesc(-1, 1, 1, 1);
  m_race->RecomputeRunnerResults(m_doc.GetRunnerList());
  EXPECT_TRUE(m_doc.RecomputeDetectorRaces());
  EXPECT_EQ(m_race->m_timedSection, CIntermDesc());
  EXPECT_EQ(Bib(1).GetOfficialTime(), ClockAt(45));
  EXPECT_EQ(Bib(1).m_wGeneralRank, 1);

  // Without detectors anywhere nothing is ranked.
  m_race->m_wDetectorCount = 0;
  // Neither 0 nor the rank bib 1 would get, so finding it again shows that no ranking ran.
  Bib(1).m_wGeneralRank = 5;
  EXPECT_FALSE(m_doc.RecomputeDetectorRaces());
  EXPECT_EQ(Bib(1).m_wGeneralRank, 5);
}

TEST_F(SplitResultsTest, ChooseRaceWithDetectorsAsksOnlyAmongSeveral) {
  EXPECT_EQ(m_doc.ChooseRaceWithDetectors(), m_race) << "the only race with detectors";
  EXPECT_EQ(m_dialogs.chooserShown, 0);

  CCourse& trail = AddRace("Trail", {"DEP", "ARR"});
  // With several candidates the chooser opens on the race selected in the window.
  m_windows.selected = &trail;
  m_dialogs.answer = m_race;
  EXPECT_EQ(m_doc.ChooseRaceWithDetectors(), m_race);
  EXPECT_EQ(m_dialogs.offered, (std::vector<CCourse*>{m_race, &trail}));
  EXPECT_EQ(m_dialogs.proposed, &trail);
  // Without an answer the fake chooser returns false, as on Cancel.
  m_dialogs.answer.reset();
  EXPECT_EQ(m_doc.ChooseRaceWithDetectors(), nullptr) << "Cancel";
}

TEST_F(SplitResultsTest, SelectDagtimeAsksTheRaceFirstAndCancelChangesNothing) {
  AddRace("Trail", {"DEP", "ARR"});
  EXPECT_TRUE(m_doc.OnUpdateSelectDagtime());
  // No race selected, two with detectors: the chooser first; Cancel there stops.
  m_doc.OnSelectDagtime();
  EXPECT_EQ(m_dialogs.chooserShown, 1);
  EXPECT_EQ(m_dialogs.edited, nullptr);

  // The selected race's section is edited; OK recomputes and refreshes.
  m_windows.selected = m_race;
  m_dialogs.sectionAnswer = CIntermDesc(-1, 1, 1, 1);
  m_doc.OnSelectDagtime();
  EXPECT_EQ(m_dialogs.chooserShown, 1);
  EXPECT_EQ(m_dialogs.edited, m_race);
  // The section now ends at MID, which bib 2 passed first, after 18 minutes.
  EXPECT_EQ(Bib(2).GetOfficialTime(), ClockAt(18));
  EXPECT_EQ(Bib(2).m_wGeneralRank, 1);
  EXPECT_EQ(m_windows.refreshes, 1);

  // A selected race without detectors: nothing.
  m_windows.selected = m_other;
  // It still points to the 10K from the edit above and would hide whether the dialog opened again.
  m_dialogs.edited = nullptr;
  m_doc.OnSelectDagtime();
  EXPECT_EQ(m_dialogs.edited, nullptr);
}

// The dialog gives the section back; the command writes it with the competition held, then
// ranks again. A pass no runner made gives no time, whatever its number.
TEST_F(SplitResultsTest, SelectDagtimeWritesTheReturnedSectionWithTheCompetitionHeld) {
  m_windows.selected = m_race;
  const CIntermDesc before = m_race->m_timedSection;
  m_dialogs.sectionAnswer = CIntermDesc(-1, 1, 1, 1);
  m_doc.OnSelectDagtime();
  EXPECT_FALSE(m_dialogs.lockedInDialog) << "no dialog under the competition lock";
  EXPECT_EQ(m_dialogs.sectionInDialog, before) << "the dialog itself writes nothing";
  EXPECT_EQ(m_race->m_timedSection, CIntermDesc(-1, 1, 1, 1));
  // Bib 4 has no finish; it gets an official time here because the section now ends at MID.
  EXPECT_EQ(Bib(4).GetOfficialTime(), ClockAt(25));

  struct Case {
    int32_t pass;
    const char* why;
  };
  const Case cases[] = {{2, "a second passing nobody made"},
                        {10000, "beyond the spin's range, stored as typed"},
                        {0, "no passing number at all"},
                        {-7, "a negative number is no index"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // From the given passing at MID to the first at ARR. With passing 1 both runners would have a
    // time, so the number alone takes it away.
    m_dialogs.sectionAnswer = CIntermDesc(1, c.pass, 2, 1);
    m_doc.OnSelectDagtime();
    // Stored unchanged, neither clamped nor refused.
    EXPECT_EQ(m_race->m_timedSection.m_nFromPass, c.pass);
    EXPECT_FALSE(Bib(1).HasOfficialTime());
    EXPECT_FALSE(Bib(2).HasOfficialTime());
  }

  // A race taken out of the competition while the dialog was open gets nothing written.
  m_dialogs.sectionAnswer = CIntermDesc(-1, 1, -1, 1);
  // Keeps the race alive after it left the list, so that m_race can still be read below.
  std::unique_ptr<CCourse> out;
  m_dialogs.whileOpen = [this, &out] {
    auto& races = m_doc.GetRaceList();
    const auto it = std::find_if(races.begin(), races.end(),
                                 [this](const auto& race) { return race.get() == m_race; });
    // Moved out before the erase, which would otherwise destroy the race.
    out = std::move(*it);
    races.erase(it);
  };
  const int refreshes = m_windows.refreshes;
  m_doc.OnSelectDagtime();
  ASSERT_TRUE(out);
  EXPECT_EQ(m_windows.refreshes, refreshes);
  // Still the end detector of the last case above, not the -1 the dialog answered.
  EXPECT_EQ(m_race->m_timedSection.m_nToDetector, 2);
  // The runners still point to this race through m_pCourse. Left in `out`, it would be destroyed
  // at the end of the test, before the document.
  m_doc.GetRaceList().push_back(std::move(out));
}

TEST(CRimboDocDetections, UsesClassicDetectorOnly) {
  testkit::DataRoot root;
  ui::headless::HeadlessBackend ui;
  ui::ScopedBackend installed{ui};
  struct Case {
    std::vector<std::pair<std::string, int32_t>> detectors;  // identifier, maximum passings
    int32_t expected;
    const char* why;
  };
  // A race qualifies with no detector, or with exactly one whose identifier is 31 and whose
  // maximum is one passing. Each row expecting 0 breaks one of these conditions.
  const Case cases[] = {
      {{}, 1, "a race without detectors qualifies"},
      {{{"31", 1}}, 1, "the classic detector with one passing"},
      {{{"31", 2}}, 0, "two passings make it a detection race"},
      {{{"32", 1}}, 0, "another identifier"},
      {{{"31", 1}, {"40", 1}}, 0, "a second detector"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CRimboDoc doc;
    doc.GetRaceList().push_back(std::make_unique<CCourse>());
    CCourse& race = *doc.GetRaceList().back();
    race.m_wDetectorCount = static_cast<uint16_t>(c.detectors.size());
    for (size_t i = 0; i < c.detectors.size(); ++i) {
      race.GetDetector(static_cast<int>(i)).m_strId = c.detectors[i].first;
      race.GetDetector(static_cast<int>(i)).m_nMaxPassings = c.detectors[i].second;
    }
    EXPECT_EQ(doc.UsesClassicDetectorOnly(), c.expected);
  }
}

TEST(SortChronoListByTime, PutsUnsetTimesLast) {
  std::vector<std::unique_ptr<CIntermChrono>> list;
  // A 0 makes an unset time here. The two 30s check that equal times are both kept.
  for (int32_t minutes : {30, 0, 10, 30, 0, 20})
    list.push_back(std::make_unique<CIntermChrono>(minutes ? Minutes(minutes) : CChrono(), "A", 0));
  SortChronoListByTime(list);
  std::vector<int32_t> seconds;
  for (const auto& item : list) seconds.push_back(item->m_time.GetSecondsField());
  EXPECT_EQ(seconds, (std::vector<int32_t>{600, 1200, 1800, 1800, 0, 0}));
  // An unset time compares as later than a set one, and two unset times as equal; this is what
  // puts them at the end.
  EXPECT_EQ(CompareChronoRecords(Minutes(1), CChrono()), -1);
  EXPECT_EQ(CompareChronoRecords(CChrono(), Minutes(1)), 1);
  EXPECT_EQ(CompareChronoRecords(CChrono(), CChrono()), 0);
}

TEST(SortChronoListByTime, ManyEqualTimesSortSafely) {
  // Long runs of equal keys, unset ones among them: the sort must stay within the list.
  std::vector<std::unique_ptr<CIntermChrono>> list;
  // The unset times are those of 0, 7, 14 up to 497, 72 in all; the others share three values, 0,
  // 1 and 2 minutes.
  for (int32_t i = 0; i < 500; ++i)
    list.push_back(std::make_unique<CIntermChrono>(i % 7 == 0 ? CChrono() : Minutes(i % 3), "A", i));
  SortChronoListByTime(list);
  ASSERT_EQ(list.size(), 500u);
  for (size_t i = 1; i < list.size(); ++i)
    EXPECT_LE(CompareChronoRecords(list[i - 1]->m_time, list[i]->m_time), 0) << i;
  EXPECT_FALSE(list.back()->m_time.IsSet());
}

TEST(CDeltaChronos, FormatsTheGapsInItsMode) {
  CDeltaChronos gaps;
  gaps.m_first.SetTime(0, 1, 5, 0);
  gaps.m_second.SetTime(0, 0, 12, 340);
  std::string text;
  // The text comes back both as the return value and in `text`. 65 seconds are over the threshold
  // of 60, so no fraction is shown.
  EXPECT_EQ(gaps.FormatFirst(text, 60), "1m05s");
  EXPECT_EQ(text, "1m05s");
  EXPECT_EQ(gaps.FormatSecond(text, 60), "12s34") << "the fraction below the threshold";
  // Mode 1 leaves the fraction out even below the threshold: 12.340 seconds gives 12s instead of
  // 12s34.
  CDeltaChronos whole(1);
  whole.m_second = gaps.m_second;
  EXPECT_EQ(whole.FormatSecond(text, 60), "12s");
}

TEST(CollectDetectorIds, ListsEachIdentifierOnceWhereItFirstAppears) {
  CCourseList races;
  for (const std::vector<std::string>& ids :
       {std::vector<std::string>{"DEP", "MID", "ARR"}, std::vector<std::string>{"DEP2", "MID"}}) {
    races.push_back(std::make_unique<CCourse>());
    races.back()->m_wDetectorCount = static_cast<uint16_t>(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) races.back()->GetDetector(static_cast<int>(i)).m_strId = ids[i];
  }
  std::vector<std::string> ids;
  CollectDetectorIds(races, ids);
  // The second race adds DEP2 at the end; its MID is already listed from the first.
  EXPECT_EQ(ids, (std::vector<std::string>{"DEP", "MID", "ARR", "DEP2"}));
}

// --- Penalties ------------------------------------------------------------------------------------

TEST(ParsePassingDescriptor, ReadsNameAndPass) {
  struct Case {
    const char* text;
    bool ok;
    const char* name;
    int32_t pass;
  };
  // A colon and a number after it are required. The name may be empty, and the number may be zero
  // or negative.
  const Case cases[] = {
      {"FIN:1", true, "FIN", 1}, {":0", true, "", 0},   {"MID:-1", true, "MID", -1},
      {"MID", false, "", 0},     {"", false, "", 0},    {"MID:", false, "", 0},
      {"MID:x", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string name;
    // A value no row expects, so a pass left unwritten on success would show.
    int32_t pass = 99;
    EXPECT_EQ(ParsePassingDescriptor(c.text, name, pass), c.ok);
    // After a failure the two outputs are not checked, so callers have no promise about them.
    if (!c.ok) continue;
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(pass, c.pass);
  }
}

TEST(ResolveDetectorName, GivesTheIndexTheStartOrNone) {
  CCourse race;
  // -2 means no such detector, -1 the start and 0 or more an index. An empty name is the start,
  // but it too gives -2 in a race without detectors.
  EXPECT_EQ(ResolveDetectorName("", &race), -2) << "no detectors";
  EXPECT_EQ(ResolveDetectorName("A", nullptr), -2);
  race.m_wDetectorCount = 2;
  race.GetDetector(0).m_strId = "A";
  race.GetDetector(1).m_strId = "B";
  EXPECT_EQ(ResolveDetectorName("", &race), -1);
  EXPECT_EQ(ResolveDetectorName("B", &race), 1);
  EXPECT_EQ(ResolveDetectorName("b", &race), -2) << "exact comparison";
}

std::string SplitResultsFixture(const char* name) {
  return testkit::ReadFile(testkit::DataDir() / "detections" / name);
}

TEST(ParsePenaltyRules, ReadsConstantAndOvertimeRulesAndSkipsComments) {
  std::vector<std::string> warnings;
  const std::vector<CPenaltyRule> rules =
      ParsePenaltyRules(SplitResultsFixture("penalties-valid.txt"), warnings);
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].m_strKind, "CONSTANT");
  EXPECT_EQ(rules[0].m_section.m_strFromName, "MID");
  EXPECT_EQ(rules[0].m_minTime, Minutes(20));
  EXPECT_EQ(rules[0].m_penalty, Minutes(2));
  // A line without a penalty field charges the time above the minimum instead of a fixed amount:
  // 20:00 against 19:00 costs 1:00.
  EXPECT_EQ(rules[1].m_strKind, "OVERTIME") << "three fields";
  EXPECT_EQ(rules[1].m_strLine, ":0 MID:1 00:19:00") << "tab turned into a blank";
  // The descriptor ":0" has an empty name, which stands for the start.
  EXPECT_EQ(rules[1].m_section.m_strFromName, "");
}

TEST(ParsePenaltyRules, TellsEachMalformedLineWithItsNumber) {
  std::vector<std::string> warnings;
  const std::vector<CPenaltyRule> rules =
      ParsePenaltyRules(SplitResultsFixture("penalties-malformed.txt"), warnings);
  // A line that cannot be read is left out with a warning and does not stop the parsing, so the
  // valid ones still give rules.
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_TRUE(rules[1].IsOvertime()) << "an explicit <overtime>";
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0], "Error decoding intermediate descriptors: MID ARR:1 00:20:00 00:01:00 (line 2)");
  EXPECT_EQ(warnings[1], "Error decoding minTime in line: MID:1 ARR:1 soon 00:01:00 (line 3)");
  EXPECT_EQ(warnings[2], "Error decoding penalty in line: MID:1 ARR:1 00:20:00 lots (line 4)");
}

TEST_F(SplitResultsTest, PenaltyRulesAddUpAndSkipRacesWithoutTheirDetector) {
  CCourse& trail = AddRace("Trail", {"DEP", "CP2", "ARR"});
  m_other->m_startTime.Clear();  // a race not started gets no penalty, nor a report
  auto walker = std::make_unique<CRunner>(true);
  walker->m_nBib = 20;
  walker->m_pCourse = &trail;
  walker->m_passings.push_back(std::make_unique<CIntermChrono>(Minutes(40), "CP2", 20));
  m_doc.AddRunner(std::move(walker));

  std::vector<std::string> warnings;
  std::vector<CPenaltyRule> rules =
      ParsePenaltyRules(SplitResultsFixture("penalties-other-race.txt"), warnings);
  ASSERT_EQ(rules.size(), 2u);
  std::vector<std::string> reports;
  const PenaltyCounts counts = ApplyPenaltyRules(m_doc, rules, reports);
  // 10K: overtime past 19:00 at MID for bibs 1 (1:00), 3 (3:00) and 4 (6:00); the CP2 rule
  // cannot apply there. Trail: no MID; 40:00 at CP2 gives 5:00.
  EXPECT_EQ(reports, (std::vector<std::string>{"Can't apply penalty rule [:0 CP2:1 00:30:00 00:05:00] to race 10K",
                                               "Can't apply penalty rule [:0 MID:1 00:19:00] to race Trail"}));
  EXPECT_EQ(Bib(1).m_autoPenalty, Minutes(1));
  EXPECT_FALSE(Bib(2).m_autoPenalty.IsSet());
  EXPECT_EQ(Bib(3).m_autoPenalty, Minutes(3));
  EXPECT_EQ(Bib(4).m_autoPenalty, Minutes(6));
  EXPECT_EQ(Bib(20).m_autoPenalty, Minutes(5));
  EXPECT_EQ(Bib(3).m_manualPenalty, Minutes(4)) << "the manual penalty stays";
  // Three overtime penalties in the 10K and one fixed penalty in the trail, each on a different
  // runner.
  EXPECT_EQ(counts.m_nPenalties, 4);
  EXPECT_EQ(counts.m_nRunners, 4);

  // Two rules on one runner add up; applying again starts from no automatic penalty.
  std::vector<std::string> more;
  // The first rule charges the excess over 19:00 at MID, the second a fixed 2:00 above 15:00.
  std::vector<CPenaltyRule> both = ParsePenaltyRules(":0 MID:1 00:19:00\n:0 MID:1 00:15:00 00:02:00\n", more);
  const PenaltyCounts again = ApplyPenaltyRules(m_doc, both, reports);
  // 1:00 of excess plus the fixed 2:00. The 1:00 from the earlier call is not in it, or this would
  // be 4:00.
  EXPECT_EQ(Bib(1).m_autoPenalty, Minutes(3));
  EXPECT_EQ(Bib(2).m_autoPenalty, Minutes(2));
  // Bibs 1, 3 and 4 are over 19:00 and all four over 15:00: 3 + 4 = 7 penalties, still on four
  // runners.
  EXPECT_EQ(again.m_nPenalties, 7);
  EXPECT_EQ(again.m_nRunners, 4);
}

TEST_F(SplitResultsTest, PenaltyFileIsChosenAppliedAndCounted) {
  m_ui.QueueFile((testkit::DataDir() / "detections" / "penalties-valid.txt").string());
  // Three fixed penalties and three overtime ones make 6; bibs 1 and 3 get both kinds, so the
  // runners are 4.
  m_ui.QueueAnswer(ui::IDOK, "6 penalties applied to 4 runners");
  m_doc.LoadPenaltyDescriptionFile();
  // MID->ARR over 20:00 gives 2:00 (bibs 1, 2, 3); MID over 19:00 the excess (1, 3, 4).
  EXPECT_EQ(Bib(1).m_autoPenalty, Minutes(3));
  EXPECT_EQ(Bib(2).m_autoPenalty, Minutes(2));
  EXPECT_EQ(Bib(4).m_autoPenalty, Minutes(6));
  EXPECT_EQ(m_windows.refreshes, 1);

  // No file stands for a cancelled file chooser.
  m_ui.QueueFile(std::nullopt);
  m_doc.LoadPenaltyDescriptionFile();  // cancelled: nothing asked
  EXPECT_EQ(m_ui.UnusedAnswers(), "");
}

TEST_F(SplitResultsTest, PenaltyFileWarningsShowAgainForEachBadLine) {
  // The user once asked not to see these warnings again: a new file shows them all the same.
  ASSERT_TRUE(WriteSettingInt(kMessageBoxesSection, CMessageBoxDialog::MakeAnswerKey(877), ui::IDOK));
  // Used up in this order: one warning for each bad line, then the summary, which shows that the
  // valid rules were applied all the same.
  m_ui.QueueAnswer(ui::IDOK, "Error decoding intermediate descriptors: MID ARR:1");
  m_ui.QueueAnswer(ui::IDOK, "Error decoding minTime in line: MID:1 ARR:1 soon");
  m_ui.QueueAnswer(ui::IDOK, "Error decoding penalty in line: MID:1 ARR:1 00:20:00 lots");
  m_ui.QueueAnswer(ui::IDOK, "6 penalties applied to 4 runners");
  EXPECT_TRUE(m_doc.ApplyPenaltyDescriptionFile(
      (testkit::DataDir() / "detections" / "penalties-malformed.txt").string()));
  EXPECT_EQ(m_ui.UnusedAnswers(), "");
  EXPECT_EQ(Bib(3).m_autoPenalty, Minutes(5));
}

TEST_F(SplitResultsTest, PenaltyFileErrorsAreTold) {
  m_ui.QueueAnswer(ui::IDOK, "Penalty description file not found...");
  EXPECT_FALSE(m_doc.ApplyPenaltyDescriptionFile((testkit::DataDir() / "detections" / "none.txt").string()));
  EXPECT_EQ(m_ui.UnusedAnswers(), "");
}

// --- Passage detail -------------------------------------------------------------------------------

TEST_F(SplitResultsTest, PassageDetailSumsTheLapsOfOneNumber) {
  // A relay team: member 11 to MID, member 12 on, member 11 again to the finish; a passing at a
  // detector the race lacks takes a position but has no time.
  CRunner& team = Bib(1);
  team.m_passings.clear();
  team.m_passings.push_back(std::make_unique<CIntermChrono>(Minutes(10), "MID", 11));
  team.m_passings.push_back(std::make_unique<CIntermChrono>(Minutes(12), "ZZZ", 11));
  team.m_passings.push_back(std::make_unique<CIntermChrono>(Minutes(25), "MID", 12));
  team.m_passings.push_back(std::make_unique<CIntermChrono>(Minutes(40), "ARR", 11));
  struct Case {
    int32_t number;
    int32_t limit;
    int32_t first, firstCount, second, secondCount;
    const char* why;
  };
  // The first sum takes the passings at positions up to the limit, counted from 0, and -1 takes
  // none; the second sum takes them all. A limit of 1 covers MID at 10 and ZZZ, hence 10 minutes
  // and one lap.
  const Case cases[] = {
      {11, -1, 0, 0, 25, 2, "no limit: only the second sum"},
      {11, 1, 10, 1, 25, 2, "the untimed passing still takes position 1"},
      {11, 3, 25, 2, 25, 2, "every passing within the limit"},
      {12, -1, 0, 0, 15, 1, "the lap since the previous timed passing, whoever ran it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CDetectionDetail detail;
    // Left over on purpose: the rows with limit -1 expect 0, so the computation has to reset the
    // count itself.
    detail.m_nFirstCount = 9;
    ComputeRunnerPassageDetail(team, c.number, c.limit, detail);
    EXPECT_EQ(detail.m_nNumber, c.number);
    EXPECT_EQ(detail.m_firstSum.GetSecondsField(), c.first * 60);
    EXPECT_EQ(detail.m_nFirstCount, c.firstCount);
    EXPECT_EQ(detail.m_secondSum.GetSecondsField(), c.second * 60);
    EXPECT_EQ(detail.m_nSecondCount, c.secondCount);
  }
}

}  // namespace
