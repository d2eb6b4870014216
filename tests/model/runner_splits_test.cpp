/*
 * Tests how a runner's detector passings become a race time, split times, ranks and a personal
 * record flag. The fixture builds one race and a list that owns its runners. A test adds runners
 * and passings, sets a timed section, splits or a time expression, then calls RecomputeResults or
 * asks a runner directly. Definitions, language and log window are program-wide, so the fixture
 * sets them before each test and resets them after it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/course.h"
#include "model/delta_chronos.h"
#include "model/doz_detector.h"
#include "model/full_ranges.h"
#include "model/runner.h"
#include "services/globals.h"
#include "services/logging.h"
#include "testkit/testkit.h"

namespace {

constexpr uint16_t kRunnerSplitsStart = CDozDetector::kRoleStart;
constexpr uint16_t kRunnerSplitsInter = CDozDetector::kRoleIntermediate;
constexpr uint16_t kRunnerSplitsArrival = CDozDetector::kRoleArrival;

CChrono RunnerSplitsAt(int h, int m, int s = 0, int ms = 0) {
  CChrono time;
  time.SetTime(h, m, s, ms);
  return time;
}

struct RunnerSplitsWindow : ILogWindowOutput {
  void EnsureCreated() override {}
  void PostLine(uint16_t, std::string line) override { lines.push_back(std::move(line)); }
  std::vector<std::string> lines;
};

// A race started at 09:00 whose detectors read the time of day: their reference is 09:00, so a
// passing at 09:40 is 40 minutes into the race. Detectors: S start, T1 intermediate (3 passings),
// A arrival; runners are owned by a list like the document's.
class RunnerSplitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOriDescs();
    g_bLangFR = false;
    SetLogWindowOutput(&m_window);
    m_race.m_strName = "Triathlon";
    m_race.m_startTime = RunnerSplitsAt(9, 0);
    SetDetectors({{"S", kRunnerSplitsStart, 1, 0},
                  {"T1", kRunnerSplitsInter, 3, 0},
                  {"A", kRunnerSplitsArrival, 1, 0}});
  }
  void TearDown() override {
    // m_window dies with the fixture, so the logger has to let go of its pointer first.
    SetLogWindowOutput(nullptr);
    ResetOriDescs();
    g_bLangFR = true;
  }
  struct Det {
    const char* id;
    uint16_t role;
    int32_t max;
    int32_t lap;
  };
  // Fills the race's detectors from index 0 and sets the count to match. Entries past the count
  // are not erased: when the lap test passes a single detector, indexes 1 and 2 still hold T1 and
  // A, and only the count of 1 leaves them out.
  void SetDetectors(std::initializer_list<Det> dets) {
    int i = 0;
    for (const Det& d : dets) {
      CDozDetector& detector = m_race.GetDetector(i++);
      detector.m_strId = d.id;
      detector.m_wRole = d.role;
      detector.m_nMaxPassings = d.max;
      detector.m_bUseLastPassingAsArrival = d.lap;
      detector.m_referenceTime = RunnerSplitsAt(9, 0);
    }
    m_race.m_wDetectorCount = static_cast<uint16_t>(i);
  }
  // Each runner is a heap object of its own, so the returned reference stays valid while the list
  // grows; the rank test holds four at once.
  CRunner& AddRunner(const char* last, const char* first, int32_t bib) {
    m_runners.push_back(std::make_unique<CRunner>(true));
    CRunner& runner = *m_runners.back();
    runner.m_pCourse = &m_race;
    runner.m_strLastName = last;
    runner.m_strFirstName = first;
    runner.m_nBib = bib;
    return runner;
  }
  static void Pass(CRunner& runner, const char* id, const CChrono& time) {
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(time, id, runner.m_nBib));
  }
  CChrono Elapsed(const CRunner& runner) const {
    return runner.GetOfficialTime() - m_race.m_startTime;
  }

  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2024, 6, 2, 18, 0, 0};
  RunnerSplitsWindow m_window;
  CCourse m_race;
  // Declared after m_race so that the runners, which point to it, are destroyed first.
  CRunnerList m_runners;
};

}  // namespace

// Terms are appended, so "kept" stays in front, and a name without a sign gets "+".
TEST_F(RunnerSplitsTest, ParseSplitExpressionTerms) {
  std::vector<std::string> terms{"kept"};
  ParseSplitExpression("Natation£ -T1/Vélo", terms);
  EXPECT_EQ(terms, (std::vector<std::string>{"kept", "+Natation", "-T1", "+Vélo"}));
  terms.clear();
  // Blanks around a name are dropped, and a sign or slash with no name after it gives no term.
  ParseSplitExpression("  + Swim  //-/ \t", terms);
  EXPECT_EQ(terms, (std::vector<std::string>{"+Swim"}));
}

// A CIntermDesc holds detector index and passing number of the section's beginning, then of its
// end. Index -1 means the race start as a beginning and the arrival as an end, so (0, 1, -1, 1)
// runs from the first passing at S to the arrival.
TEST_F(RunnerSplitsTest, RaceTimeFromStartToArrivalWithPenalties) {
  CRunner& runner = AddRunner("Martin", "Luc", 1);
  Pass(runner, "S", RunnerSplitsAt(9, 1));
  Pass(runner, "T1", RunnerSplitsAt(9, 20));
  Pass(runner, "A", RunnerSplitsAt(9, 40, 10, 500));
  // Both penalties are added to the arrival: 09:40:10.5 plus 3 minutes is 43:10.5 after 09:00, or
  // 42:10.5 after the passing at S.
  runner.m_manualPenalty = RunnerSplitsAt(0, 2);
  runner.m_autoPenalty = RunnerSplitsAt(0, 1);
  runner.RecomputeResults();
  // From the race start: the start passing does not count.
  EXPECT_EQ(Elapsed(runner), RunnerSplitsAt(0, 43, 10, 500));
  EXPECT_EQ(runner.m_nLapCount, 1);
  EXPECT_EQ(runner.m_strEndPoint, "A");
  EXPECT_EQ(runner.m_nEndNumber, 1);

  // Timed from the start detector: from its own start passing.
  m_race.m_timedSection = CIntermDesc(0, 1, -1, 1);
  runner.RecomputeResults();
  EXPECT_EQ(Elapsed(runner), RunnerSplitsAt(0, 42, 10, 500));
  // Timed to the second passing of T1, which it does not have: no time at all.
  m_race.m_timedSection = CIntermDesc(-1, 1, 1, 2);
  runner.RecomputeResults();
  // The recompute before gave 42:10.5 and end point A, so these checks also show that a section
  // without its end passing wipes the earlier result.
  EXPECT_FALSE(runner.HasOfficialTime());
  EXPECT_EQ(runner.m_nLapCount, 0);
  EXPECT_EQ(runner.m_strEndPoint, "");
}

TEST_F(RunnerSplitsTest, StartDetectorSectionWithoutOrBeforeStartPassing) {
  m_race.m_timedSection = CIntermDesc(0, 1, -1, 1);
  CRunner& late = AddRunner("Late", "L", 1);
  // The start moves to 09:05, so an arrival at 09:50 gives 45 minutes.
  late.m_handicap = RunnerSplitsAt(0, 5);
  Pass(late, "A", RunnerSplitsAt(9, 50));
  late.RecomputeResults();
  // Started with the race plus its handicap.
  EXPECT_EQ(Elapsed(late), RunnerSplitsAt(0, 45));

  CRunner& early = AddRunner("Early", "E", 2);
  // Counting from this passing would give 52 minutes; the expected 50 show that a start before
  // 09:00 is replaced by the race start.
  Pass(early, "S", RunnerSplitsAt(8, 58));
  Pass(early, "A", RunnerSplitsAt(9, 50));
  early.RecomputeResults();
  EXPECT_EQ(Elapsed(early), RunnerSplitsAt(0, 50));

  // The between time counts the handicap once too.
  EXPECT_EQ(late.GetTimeBetweenPassings(0, 1, -1, 1), RunnerSplitsAt(0, 45));
  EXPECT_EQ(early.GetTimeBetweenPassings(-1, 1, -1, 1), RunnerSplitsAt(0, 50));
  // A section that cannot be measured gives an unset time: T1 was not passed, index 3 is past the
  // last detector, or the runner has stopped.
  EXPECT_EQ(early.GetTimeBetweenPassings(-1, 1, 1, 1), CChrono());
  EXPECT_EQ(early.GetTimeBetweenPassings(0, 1, 3, 1), CChrono()) << "index = detector count";
  early.m_bStopped = 1;
  EXPECT_EQ(early.GetTimeBetweenPassings(-1, 1, -1, 1), CChrono());
}

TEST_F(RunnerSplitsTest, HandicapAndPenaltyWithoutArrivalGiveNoTime) {
  CRunner& runner = AddRunner("Petit", "Jean", 3);
  runner.m_handicap = RunnerSplitsAt(0, 5);
  runner.m_manualPenalty = RunnerSplitsAt(0, 2);
  // A leftover time that the recompute must clear. Without an arrival, the handicap and the
  // penalty must not make up a time by themselves.
  runner.SetOfficialTime(RunnerSplitsAt(9, 30));
  Pass(runner, "T1", RunnerSplitsAt(9, 20));
  runner.RecomputeResults();
  EXPECT_FALSE(runner.GetOfficialTime().IsSet());
  EXPECT_FALSE(runner.GetRawTime().IsSet());
  EXPECT_FALSE(runner.IsClassified());
}

TEST_F(RunnerSplitsTest, LapRaceTakesTheMaximumPassing) {
  SetDetectors({{"L", kRunnerSplitsInter, 24, 1}});
  // The number in the user field with this label goes into the lap count, 24 + 2 = 26, and leaves
  // the time alone.
  GetOriDesc(3).m_strLabel = "Stayers.FreeLaps";
  CRunner& runner = AddRunner("Stayer", "S", 7);
  runner.m_handicap = RunnerSplitsAt(0, 1);
  // Thirty passings, from 09:10 to 14:00. The 24th is at 13:00, which the handicap turns into
  // 12:59.
  for (int lap = 1; lap <= 30; ++lap)
    Pass(runner, "L", RunnerSplitsAt(9, 0) + RunnerSplitsAt(0, 10 * lap));
  runner.SetUserField(3, "2");
  runner.RecomputeResults();
  // The 24th passing, less the handicap.
  EXPECT_EQ(runner.GetOfficialTime(),
            RunnerSplitsAt(9, 0) + RunnerSplitsAt(0, 240) - RunnerSplitsAt(0, 1));
  EXPECT_EQ(runner.m_nLapCount, 26);
  EXPECT_EQ(runner.m_strEndPoint, "L");
}

TEST_F(RunnerSplitsTest, TimeExpressionAddsAndSubtractsSplits) {
  // Neither the trailing blank nor the lower case keeps "+SWIM" from finding this split.
  m_race.m_splits[0].Reset("swim ");
  m_race.m_splits[0].m_section = CIntermDesc(-1, 1, 1, 1);  // start to first T1 passing
  m_race.m_splits[1].Reset("T1");
  m_race.m_splits[1].m_section = CIntermDesc(1, 1, 1, 2);  // between two T1 passings
  CRunner& runner = AddRunner("Tri", "T", 9);
  Pass(runner, "T1", RunnerSplitsAt(9, 20));
  Pass(runner, "T1", RunnerSplitsAt(9, 23));
  Pass(runner, "A", RunnerSplitsAt(10, 0));
  m_race.m_strTimeExpression = "+SWIM/-T1";
  runner.RecomputeResults();
  // 60 minutes + swim 20 - transition 3.
  EXPECT_EQ(Elapsed(runner), RunnerSplitsAt(1, 17));
  EXPECT_EQ(runner.m_nLapCount, 1);

  CChrono plus, minus;
  int32_t count = -1;
  std::string term;
  // The sum stops at the first unknown label and hands it back without its sign. The T1 term after
  // it is not reached, so plus stays at 20 minutes.
  EXPECT_FALSE(runner.ComputeSplitExpression("+swim/-Nope/+T1", plus, minus, count, &term));
  EXPECT_EQ(term, "Nope");
  EXPECT_EQ(plus, RunnerSplitsAt(0, 20)) << "what was summed before the broken term stays";
  EXPECT_EQ(count, 1);

  // A broken term never bends a race time: the expression is left out and reported once.
  m_race.m_strTimeExpression = "+SWIM/-Nope";
  runner.RecomputeResults();
  runner.RecomputeResults();
  EXPECT_EQ(Elapsed(runner), RunnerSplitsAt(1, 0));
  ASSERT_EQ(m_window.lines.size(), 1u);
  EXPECT_NE(m_window.lines[0].find("Race 'Triathlon'"), std::string::npos);
  EXPECT_NE(m_window.lines[0].find("'Nope'"), std::string::npos);
}

// Ranks the same T1 passings in two ways: a and b at 09:20, c at 09:25, d at 09:10 but
// disqualified. ComputeSplitRanks separates equal times by name and returns the leader, which is
// the runner itself when nobody is strictly faster. ComputePassingRanks lets equal times share a
// place.
TEST_F(RunnerSplitsTest, SplitRanksOrderEqualTimesByNamePassingRanksShareThem) {
  CRunner& a = AddRunner("Bernard", "Anne", 1);
  CRunner& b = AddRunner("Arnaud", "Paul", 2);
  CRunner& c = AddRunner("Colin", "Eve", 3);
  c.m_wSex = 1;
  CRunner& d = AddRunner("Dupont", "Max", 4);
  d.m_bDisqualified = 1;
  for (CRunner* r : {&a, &b}) Pass(*r, "T1", RunnerSplitsAt(9, 20));
  Pass(c, "T1", RunnerSplitsAt(9, 25));
  Pass(d, "T1", RunnerSplitsAt(9, 10));
  const CIntermDesc toT1(-1, 1, 1, 1);
  CChrono time;
  CFullRanges ranks;
  CDeltaChronos gaps;

  EXPECT_EQ(b.ComputeSplitRanks(m_runners, true, true, toT1, time, ranks, gaps), &b);
  EXPECT_EQ(ranks.m_nGeneral, 1);
  EXPECT_FALSE(gaps.m_first.IsSet()) << "the leader's gap is zero, an unset time";
  // An equal time is ahead by name but does not lead: the leader has a strictly better time.
  EXPECT_EQ(a.ComputeSplitRanks(m_runners, true, true, toT1, time, ranks, gaps), &a);
  EXPECT_EQ(ranks.m_nGeneral, 2);
  CDeltaChronos forC(1);
  // Both a and b are faster than c; the one returned is a, first in the list, although b ranks
  // before it.
  EXPECT_EQ(c.ComputeSplitRanks(m_runners, true, true, toT1, time, ranks, forC), &a);
  EXPECT_EQ(time, RunnerSplitsAt(0, 25));
  EXPECT_EQ(ranks.m_nGeneral, 3);
  EXPECT_EQ(ranks.m_nSex, 1);
  EXPECT_EQ(forC.m_first, RunnerSplitsAt(0, 5));
  // The disqualified runner has no time at the section.
  EXPECT_EQ(d.ComputeSplitRanks(m_runners, false, false, toT1, time, ranks, gaps), nullptr);

  EXPECT_TRUE(a.ComputePassingRanks(m_runners, true, true, false, "T1", 1, time, ranks, gaps));
  EXPECT_EQ(ranks.m_nGeneral, 1) << "equal passing times share the rank";
  CDeltaChronos passingGaps;
  ASSERT_TRUE(
      c.ComputePassingRanks(m_runners, true, true, false, "T1", 1, time, ranks, passingGaps));
  EXPECT_EQ(ranks.m_nGeneral, 3);
  // Both runners ahead passed at 09:20, hence two gaps of 5 minutes. Once d counts, its 09:10
  // leads and the first gap becomes 15.
  EXPECT_EQ(passingGaps.m_first, RunnerSplitsAt(0, 5));
  EXPECT_EQ(passingGaps.m_second, RunnerSplitsAt(0, 5));
  // Without exclusion the disqualified runner's passing counts.
  ASSERT_TRUE(
      c.ComputePassingRanks(m_runners, false, false, false, "T1", 1, time, ranks, passingGaps));
  EXPECT_EQ(ranks.m_nGeneral, 4);
  EXPECT_EQ(passingGaps.m_first, RunnerSplitsAt(0, 15));
  EXPECT_FALSE(c.ComputePassingRanks(m_runners, true, true, false, "T1", 2, time, ranks, gaps));

  m_race.m_splits[4].Reset("Bike");
  m_race.m_splits[4].m_section = toT1;
  // Rank 2 and not 1: a split found by its label is ranked the split way, with b ahead by name.
  EXPECT_TRUE(a.GetSplitResultByLabel(m_runners, "BIKE", time, ranks, gaps));
  EXPECT_EQ(ranks.m_nGeneral, 2);
  EXPECT_FALSE(a.GetSplitResultByLabel(m_runners, "Run", time, ranks, gaps));
}

TEST_F(RunnerSplitsTest, PersonalRecordFlag) {
  GetOriDesc(0).m_strLabel = "PRECORD";
  GetOriDesc(1).m_strLabel = "PBT";
  CRunner& runner = AddRunner("Record", "R", 5);
  Pass(runner, "A", RunnerSplitsAt(9, 40));
  runner.m_manualPenalty = RunnerSplitsAt(0, 1);
  struct Case {
    const char* why;
    const char* best;
    bool beaten;
    const char* flag;
  };
  // The arrival after 40 minutes plus the penalty makes 41. The order of the cases matters: the
  // last one leaves 00:41:00 in the field, which the 40 minutes of the "PBT" split then beat after
  // the loop.
  const Case cases[] = {
      {"no personal best", "", false, ""},
      {"41 minutes with the penalty beat 42", "00:42:00", true, "O"},
      {"equal is not beaten", "00:41:00", false, "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    runner.SetUserField(1, c.best);
    EXPECT_EQ(runner.UpdatePersonalRecordFlag(), c.beaten);
    EXPECT_EQ(runner.GetUserField(0), c.flag);
  }
  // A definition labelled "PBT" gives its section, here without penalties.
  m_race.m_splits[2].Reset("PBT");
  EXPECT_TRUE(runner.UpdatePersonalRecordFlag());
  EXPECT_EQ(runner.GetUserField(0), "O");
}

// Both getters pick a split definition of the race and read the runner's stored result at the same
// index, so no passing is needed. One goes by the section from start detector to arrival, the
// other by the m_bLogicaActualTime mark; the times of 44 and 45 minutes tell which split was
// taken.
TEST_F(RunnerSplitsTest, LogicaAndStartToFinishSplitResults) {
  CRunner& runner = AddRunner("Split", "S", 6);
  CChrono time;
  EXPECT_FALSE(runner.GetLogicaActualTime(time));
  EXPECT_FALSE(runner.GetStartToFinishSplitTime(time));
  m_race.m_splits[3].Reset("Net");
  m_race.m_splits[3].m_section = CIntermDesc(0, 1, -1, 1);
  m_race.m_splits[5].Reset("Logica");
  m_race.m_splits[5].m_bLogicaActualTime = 1;
  runner.m_splitResults[3].m_time = RunnerSplitsAt(0, 44);
  runner.m_splitResults[5].m_time = RunnerSplitsAt(0, 45);
  ASSERT_TRUE(runner.GetStartToFinishSplitTime(time));
  EXPECT_EQ(time, RunnerSplitsAt(0, 44));
  ASSERT_TRUE(runner.GetLogicaActualTime(time));
  EXPECT_EQ(time, RunnerSplitsAt(0, 45));
}
