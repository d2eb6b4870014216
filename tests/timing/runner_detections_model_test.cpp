/*
 * Checks how CRunnerDetectionsModel turns one runner's detector passings into a sorted working
 * list, and what it derives from that list: display lines with warnings and laps, lap statistics,
 * the passings a clean-up would remove, and the effect of passings typed by hand. The fixture
 * holds a race with four detectors and one runner, and Model() combines them with a test's
 * passings. Race, detector and handicap settings are changed before the model they concern is
 * built, while the display options are switched on the model itself between reads. Times are
 * compared as text through Format().
 */
#include "timing/runner_detections_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "testkit/testkit.h"

namespace {

constexpr uint16_t kRunnerDetectionsModelStart = CDozDetector::kRoleStart;
constexpr uint16_t kRunnerDetectionsModelInter = CDozDetector::kRoleIntermediate;
constexpr uint16_t kRunnerDetectionsModelFinish = CDozDetector::kRoleArrival;

// Serves both as a time of day and as a duration: (9, 0, 0) is the race start, (0, 8, 0) a lap of
// eight minutes.
CChrono RunnerDetectionsModelAt(int h, int m, int s) {
  CChrono t;
  t.SetTime(h, m, s, 0);
  return t;
}

// A race started at 09:00:00 whose detectors' clocks read 09:00:00 at the start: start line
// S, intermediates L (a lap detector: three passings, the most give the final time) and T
// (one or two passings), finish line F. Runner 12, one minute of handicap.
class RunnerDetectionsModelTest : public ::testing::Test {
 protected:
  // The table order fixes the detector indexes: S is 0, L is 1, T is 2 and F is 3. Tests reach L
  // and F by these numbers, so a new row belongs at the end.
  RunnerDetectionsModelTest() {
    m_race.m_startTime = RunnerDetectionsModelAt(9, 0, 0);
    const struct {
      const char* id;
      uint16_t role;
      int32_t min;
      int32_t max;
    } kDetectors[] = {{"S", kRunnerDetectionsModelStart, 1, 1},
                      {"L", kRunnerDetectionsModelInter, 3, 3},
                      {"T", kRunnerDetectionsModelInter, 1, 2},
                      {"F", kRunnerDetectionsModelFinish, 1, 1}};
    int i = 0;
    for (const auto& d : kDetectors) {
      CDozDetector& detector = m_race.GetDetector(i++);
      detector.m_strId = d.id;
      detector.m_wRole = d.role;
      detector.m_nMinPassings = d.min;
      detector.m_nMaxPassings = d.max;
      // Equal to the race start, so by default a passing at 10:00:00 is one hour of race on any
      // detector. AddingAPassingByHand moves F's reference away to tell the two apart.
      detector.m_referenceTime = RunnerDetectionsModelAt(9, 0, 0);
    }
    // Makes L act as a finish, which is why the finish clean-up takes a surplus passing on L but
    // leaves one on T.
    m_race.GetDetector(1).m_bUseLastPassingAsArrival = 1;
    // Set from the loop's counter, so it follows the table when rows are added.
    m_race.m_wDetectorCount = static_cast<uint16_t>(i);
    m_runner.m_pCourse = &m_race;
    m_runner.m_nBib = 12;
    m_runner.SetHandicap(RunnerDetectionsModelAt(0, 1, 0));
  }

  // Tests pass temporary lists and go on using the model afterwards, so the model must not depend
  // on the caller's vector staying alive.
  CRunnerDetectionsModel Model(const std::vector<CIntermChrono>& passings) {
    return CRunnerDetectionsModel(m_runner, passings);
  }
  // The default number is the runner's own bib; the relay test passes a member's bib instead.
  static CIntermChrono P(const char* id, int h, int m, int s, int32_t number = 12) {
    return CIntermChrono(RunnerDetectionsModelAt(h, m, s), id, number);
  }
  // One flag per display line, in the order of the working list, so positions match the indexes
  // returned by the clean-up selections.
  static std::vector<bool> Warnings(const CRunnerDetectionsModel& model) {
    std::vector<bool> w;
    for (const CIntermDetectionItem& line : model.BuildLines()) w.push_back(line.bWarning);
    return w;
  }

  testkit::DataRoot m_root;
  CCourse m_race;
  CRunner m_runner{true};
};

}  // namespace

// The working list: passings on other detectors left out, the rest sorted by time.
TEST_F(RunnerDetectionsModelTest, WorkingListKeepsTheRacesDetectorsInTimeOrder) {
  // Q belongs to no detector of this race and is dropped; the other three were given out of order
  // and come back as 9:00:02, 9:40:00 and 10:00:00.
  const CRunnerDetectionsModel model =
      Model({P("F", 10, 0, 0), P("Q", 9, 30, 0), P("S", 9, 0, 2), P("T", 9, 40, 0)});
  ASSERT_EQ(model.GetPassings().size(), 3u);
  EXPECT_EQ(model.GetPassings()[0].m_strDetector, "S");
  EXPECT_EQ(model.GetPassings()[1].m_strDetector, "T");
  EXPECT_EQ(model.GetPassings()[2].m_strDetector, "F");
  EXPECT_FALSE(model.HasFirstReference());
}

// Which lines are red and what each clean-up removes.
TEST_F(RunnerDetectionsModelTest, WarningsAndCleanUps) {
  struct Case {
    std::vector<CIntermChrono> passings;
    std::vector<bool> warnings;
    std::vector<int32_t> uselessStarts;
    std::vector<int32_t> uselessFinishes;
    bool canCleanStart;
    bool canCleanFinish;
    const char* why;
  };
  // Red lines and removable lines are separate results: a line can be red and kept (a third pass
  // on T), or removable without being red (the earlier starts). In each case a clean-up is
  // available exactly when its selection is not empty. The last case has no red line because L
  // still lacks two of its three required passings when F is read at 9:50:00.
  const Case kCases[] = {
      {{P("S", 9, 0, 1), P("F", 10, 0, 0), P("F", 10, 0, 30)},
       {false, false, true},
       {},
       {2},
       false,
       true,
       "two finishes: the second is red and the finish clean-up removes it"},
      {{P("S", 9, 0, 1), P("S", 9, 0, 3), P("S", 9, 0, 5), P("F", 10, 0, 0)},
       {false, false, false, false},
       {0, 1},
       {},
       true,
       false,
       "three starts: the start clean-up keeps the last"},
      {{P("S", 8, 59, 0), P("F", 10, 0, 0)},
       {true, false},
       {},
       {},
       false,
       false,
       "a passing before the race start is red"},
      {{P("T", 9, 10, 0), P("T", 9, 20, 0), P("T", 9, 30, 0), P("F", 10, 0, 0)},
       {false, false, true, false},
       {},
       {},
       false,
       false,
       "a pass above the maximum is red; its detector does not act as finish: kept"},
      {{P("L", 9, 10, 0), P("L", 9, 20, 0), P("L", 9, 30, 0), P("L", 9, 40, 0)},
       {false, false, false, true},
       {},
       {3},
       false,
       true,
       "above the maximum of a detector that acts as finish: the finish clean-up takes it"},
      {{P("F", 9, 5, 0), P("L", 9, 10, 0), P("F", 9, 50, 0)},
       {false, false, false},
       {},
       {2},
       false,
       true,
       "a finish after passings still owed is not red, but still a second finish line"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const CRunnerDetectionsModel model = Model(c.passings);
    EXPECT_EQ(Warnings(model), c.warnings);
    EXPECT_EQ(model.SelectUselessStarts(), c.uselessStarts);
    EXPECT_EQ(model.SelectUselessFinishes(), c.uselessFinishes);
    EXPECT_EQ(model.CanCleanStartLine(), c.canCleanStart);
    EXPECT_EQ(model.CanCleanFinishLine(), c.canCleanFinish);
  }
}

// Laps from the race start less the handicap, or from the first detection when a detector
// takes it as the reference; the best lap is the shortest, the average their mean.
TEST_F(RunnerDetectionsModelTest, LapsBestLapAndAverage) {
  // With the start at 9:00:00 and one minute of handicap, the first lap is 11:00 - 1:00 = 10:00.
  // The others are plain gaps, 8:00 and 9:00, and the mean is 27:00 / 3 = 9:00.
  const std::vector<CIntermChrono> passings = {P("L", 9, 11, 0), P("L", 9, 19, 0),
                                               P("L", 9, 28, 0)};
  {
    SCOPED_TRACE("from the race start: 10:00 (less 1:00 handicap), 8:00, 9:00");
    const LapStatistics stats = Model(passings).ComputeLapStatistics();
    EXPECT_EQ(stats.nLapCount, 3);
    EXPECT_EQ(stats.best.Format(), RunnerDetectionsModelAt(0, 8, 0).Format());
    EXPECT_EQ(stats.nBestPosition, 2);
    EXPECT_EQ(stats.average.Format(), RunnerDetectionsModelAt(0, 9, 0).Format());
  }
  {
    SCOPED_TRACE("from the first detection: 8:00 and 9:00 only");
    // The flag is read from the race, so it is set before the model is built. It stays set for the
    // rest of this test, including the last block.
    m_race.GetDetector(1).m_bUseFirstPassingAsStart = 1;
    const CRunnerDetectionsModel model = Model(passings);
    EXPECT_TRUE(model.HasFirstReference());
    const LapStatistics stats = model.ComputeLapStatistics();
    EXPECT_EQ(stats.nLapCount, 2);
    // The position is that of the line, counted from 1, and not of the lap: the 8:00 lap is the
    // first one counted but ends on the second passing.
    EXPECT_EQ(stats.nBestPosition, 2);
    EXPECT_EQ(stats.average.Format(), RunnerDetectionsModelAt(0, 8, 30).Format());
    const std::vector<CIntermDetectionItem> lines = model.BuildLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].bBest);
    EXPECT_FALSE(lines[0].bBest);
    EXPECT_EQ(lines[2].strLap, RunnerDetectionsModelAt(0, 9, 0).Format());
    // This 10:00 is displayed but left out of the statistics; counting it would make three laps
    // and an average of 9:00 instead of 8:30.
    EXPECT_EQ(lines[0].strLap, RunnerDetectionsModelAt(0, 10, 0).Format())
        << "the first line shows the runner time";
  }
  {
    SCOPED_TRACE("no lap: no average, no best lap");
    const LapStatistics none = Model({}).ComputeLapStatistics();
    EXPECT_EQ(none.nLapCount, 0);
    EXPECT_FALSE(none.average.IsSet());
    // Positions start at 1, so 0 stands for no best lap.
    EXPECT_EQ(none.nBestPosition, 0);
    const LapStatistics firstOnly = Model({P("L", 9, 11, 0)}).ComputeLapStatistics();
    EXPECT_FALSE(firstOnly.average.IsSet()) << "the first detection is only the reference";
  }
}

// A lap is counted only from passings after the race start: one before it (red) ends no lap and
// opens none, and the next lap still runs from the start. Laps measured from a first detection
// are gaps between passings and keep every passing.
TEST_F(RunnerDetectionsModelTest, APassingBeforeTheStartEndsNoLap) {
  struct Case {
    std::vector<CIntermChrono> passings;
    bool firstReference;
    std::vector<std::string> laps;
    CChrono best;
    int32_t bestPosition;
    CChrono average;
    const char* why;
  };
  // Gives the negative time shown for a passing before the start: 8:59:30 is 0:30 early, and the
  // handicap takes off another 1:00, hence minus 1:30.
  const auto minus = [](const CChrono& t) { return CChrono() - t; };
  const Case kCases[] = {
      {{P("L", 8, 59, 30), P("L", 9, 11, 0), P("L", 9, 19, 0)},
       false,
       {minus(RunnerDetectionsModelAt(0, 1, 30)).Format(), RunnerDetectionsModelAt(0, 10, 0).Format(), RunnerDetectionsModelAt(0, 8, 0).Format()},
       RunnerDetectionsModelAt(0, 8, 0),
       3,
       RunnerDetectionsModelAt(0, 9, 0),
       "the first lap runs from the start, less the handicap"},
      {{P("T", 8, 50, 0), P("F", 8, 59, 0), P("F", 9, 40, 0)},
       false,
       {minus(RunnerDetectionsModelAt(0, 11, 0)).Format(), minus(RunnerDetectionsModelAt(0, 2, 0)).Format(), RunnerDetectionsModelAt(0, 39, 0).Format()},
       RunnerDetectionsModelAt(0, 39, 0),
       3,
       RunnerDetectionsModelAt(0, 39, 0),
       "two passings before the start: one lap"},
      {{P("L", 8, 59, 30), P("L", 9, 11, 0), P("L", 9, 19, 0)},
       true,
       {minus(RunnerDetectionsModelAt(0, 1, 30)).Format(), RunnerDetectionsModelAt(0, 11, 30).Format(), RunnerDetectionsModelAt(0, 8, 0).Format()},
       RunnerDetectionsModelAt(0, 8, 0),
       3,
       RunnerDetectionsModelAt(0, 9, 45),
       "from the first detection: the gaps, the first passing opening"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Written in both directions because the cases share m_race; a flag left on by one case would
    // change the laps of the next.
    m_race.GetDetector(1).m_bUseFirstPassingAsStart = c.firstReference ? 1 : 0;
    const CRunnerDetectionsModel model = Model(c.passings);
    const LapStatistics stats = model.ComputeLapStatistics();
    EXPECT_EQ(stats.best.Format(), c.best.Format());
    EXPECT_EQ(stats.nBestPosition, c.bestPosition);
    EXPECT_EQ(stats.average.Format(), c.average.Format());
    std::vector<std::string> laps;
    for (const CIntermDetectionItem& line : model.BuildLines()) laps.push_back(line.strLap);
    EXPECT_EQ(laps, c.laps);
    EXPECT_TRUE(model.BuildLines()[0].bWarning) << "before the start: red";
  }
}

// The time shown: the runner's (less the handicap when asked) or the detector's time of day.
TEST_F(RunnerDetectionsModelTest, TimesShownFollowTheOptions) {
  // One passing read three ways: 10:00:00 less the 9:00:00 reference and 1:00 of handicap is
  // 0:59:00, without the handicap 1:00:00, and as time of day 10:00:00. Each option takes effect
  // at the next BuildLines, with no new model.
  CRunnerDetectionsModel model = Model({P("F", 10, 0, 0)});
  EXPECT_EQ(model.BuildLines()[0].strTime, RunnerDetectionsModelAt(0, 59, 0).Format());
  model.SetUseHandicap(false);
  EXPECT_EQ(model.BuildLines()[0].strTime, RunnerDetectionsModelAt(1, 0, 0).Format());
  model.SetShowRunnerTimes(false);
  EXPECT_EQ(model.BuildLines()[0].strTime, RunnerDetectionsModelAt(10, 0, 0).Format());
  EXPECT_EQ(model.BuildLines()[0].nBib, -1) << "no member bib outside relays";
}

// A typed runner time becomes the detector's time of day; a lower-case identifier finds its
// detector; refused entries leave the list alone.
TEST_F(RunnerDetectionsModelTest, AddingAPassingByHand) {
  // With F's clock reading 9:30:00 at the start while the race started at 9:00:00, the expected
  // 10:12:00 can only come from the detector's own reference; the race start would give 9:42:00.
  m_race.GetDetector(3).m_referenceTime = RunnerDetectionsModelAt(9, 30, 0);
  m_runner.SetHandicap(RunnerDetectionsModelAt(0, 2, 0));
  CRunnerDetectionsModel model = Model({P("S", 9, 0, 1), P("F", 10, 20, 0)});
  ASSERT_EQ(model.AddPassing("00:40:00", "f", ""), AddPassingResult::Added);
  ASSERT_EQ(model.GetPassings().size(), 3u);
  // Refers into the model's list, so it is read before the next AddPassing, which may move the
  // entries. Index 1 because 10:12:00 sorts between 9:00:01 and 10:20:00.
  const CIntermChrono& added = model.GetPassings()[1];
  EXPECT_EQ(added.m_time.Format(), RunnerDetectionsModelAt(10, 12, 0).Format())
      << "00:40:00 + 09:30:00 + 2:00";
  EXPECT_EQ(added.m_strDetector, "F");
  // With no bib typed outside a relay, the passing gets the runner's own.
  EXPECT_EQ(added.m_nNumber, 12);

  model.SetShowRunnerTimes(false);
  ASSERT_EQ(model.AddPassing("09:05:00", "T", ""), AddPassingResult::Added);
  // Neither reference nor handicap is added once runner times are off; 9:05:00 sorts right after
  // the start passing.
  EXPECT_EQ(model.GetPassings()[1].m_time.Format(), RunnerDetectionsModelAt(9, 5, 0).Format())
      << "a time of day as typed";

  struct Case {
    const char* time;
    const char* detector;
    AddPassingResult expected;
    const char* why;
  };
  const Case kCases[] = {
      {"0", "F", AddPassingResult::InvalidTime, "a zero time"},
      {"abc", "F", AddPassingResult::InvalidTime, "no time"},
      {"00:10:00", "Q", AddPassingResult::UnknownDetector, "a detector of another race"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(model.AddPassing(c.time, c.detector, ""), c.expected);
    // Four is the two original passings plus the two added above, so any refused entry that
    // slipped in would show.
    EXPECT_EQ(model.GetPassings().size(), 4u);
  }
}

// In a relay race the member's bib is typed: needed to add, and at least 1.
TEST_F(RunnerDetectionsModelTest, RelayNeedsAMemberBib) {
  m_race.m_nRaceType = CCourse::kRelay;
  CRunnerDetectionsModel model = Model({P("S", 9, 0, 1, 121)});
  EXPECT_TRUE(model.IsRelay());
  EXPECT_EQ(model.BuildLines()[0].nBib, 121);
  EXPECT_FALSE(model.CanAdd("00:40:00", "F", ""));
  EXPECT_TRUE(model.CanAdd("00:40:00", "F", "122"));
  // The last value has eleven digits and does not fit in 32 bits; it has to be refused rather than
  // cut down to some other bib.
  for (const char* bib : {"0", "-3", "x", "99999999999"}) {
    SCOPED_TRACE(bib);
    EXPECT_EQ(model.AddPassing("00:40:00", "F", bib), AddPassingResult::InvalidBib);
  }
  ASSERT_EQ(model.AddPassing("00:40:00", "F", "122"), AddPassingResult::Added);
  // The new passing comes well after the one at 9:00:01, so it is last in the sorted list. It
  // carries the typed 122, not the runner's bib 12.
  EXPECT_EQ(model.GetPassings().back().m_nNumber, 122);
}
