#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/competition_options.h"
#include "model/course.h"
#include "model/detection_status.h"
#include "model/doz_detector.h"
#include "model/doz_result_item.h"
#include "model/runner.h"
#include "services/globals.h"
#include "services/logging.h"
#include "testkit/testkit.h"

namespace {

// Role bits.
constexpr uint16_t kRunnerDetectionsStart = CDozDetector::kRoleStart;
constexpr uint16_t kRunnerDetectionsInter = CDozDetector::kRoleIntermediate;
constexpr uint16_t kRunnerDetectionsArrival = CDozDetector::kRoleArrival;
constexpr uint16_t kMark = CDozDetector::kRoleStartMark;

CChrono RunnerDetectionsAt(int h, int m, int s, int ms = 0) {
  CChrono time;
  time.SetTime(h, m, s, ms);
  return time;
}

struct RunnerDetectionsWindow : ILogWindowOutput {
  void EnsureCreated() override {}
  void PostLine(uint16_t flags, std::string line) override {
    lines.push_back({flags, std::move(line)});
  }
  std::vector<std::pair<uint16_t, std::string>> lines;
};

// A race started at 09:00:00 with a start detector S, intermediates X (no limit on passings)
// and L (two passings at most, further detections ignored), an arrival A and a start mark M;
// the run's log goes to a fresh data root at a fixed instant.
class AddDetectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogWindowOutput(&m_window);
    g_bLangFR = false;
    // Detections are imported: their warnings go to the import log, errors to the window too.
    EnsureLogFolder();
    BeginImportLog("detections");
    m_race.m_startTime = RunnerDetectionsAt(9, 0, 0);
    struct Det {
      const char* id;
      uint16_t role;
      int32_t max;
      int32_t ignore;
    };
    const Det dets[] = {{"S", kRunnerDetectionsStart, 1, 0},
                        {"X", kRunnerDetectionsInter, 99, 0},
                        {"L", kRunnerDetectionsInter, 2, 1},
                        {"A", kRunnerDetectionsArrival, 1, 0},
                        {"M", kMark, 1, 0}};
    for (int i = 0; i < 5; ++i) {
      CDozDetector& d = m_race.GetDetector(i);
      d.m_strId = dets[i].id;
      d.m_wRole = dets[i].role;
      d.m_nMaxPassings = dets[i].max;
      d.m_bIgnoreExtraPassings = dets[i].ignore;
    }
    m_race.m_wDetectorCount = 5;
    m_runner.m_pCourse = &m_race;
  }
  void TearDown() override {
    EndImportLog();
    SetLogWindowOutput(nullptr);
    g_bLangFR = true;
    g_dMinDetectionDelta = 60.0;
    g_bUseLastDetectionSeenOnStartDetectors = true;
  }

  int32_t Add(const char* id, const CChrono& time, int32_t number = 42) {
    CDozResultItem detection;
    detection.m_strDetectorId = id;
    detection.m_time = time;
    detection.m_nNumber = number;
    detection.m_nStoredNumber = number + 1000;
    m_passing = nullptr;
    m_detector = nullptr;
    m_replaced.Clear();
    return m_runner.AddDetection(detection, &m_passing, &m_detector, m_replaced, m_count);
  }
  // "id@h:m:s" of each passing in list order.
  std::string Passings() const {
    std::string text;
    for (const auto& p : m_runner.m_passings) {
      if (!text.empty()) text += ' ';
      text += p->m_strDetector + "@" + p->m_time.FormatHMSTruncated();
    }
    return text;
  }
  // Lines of the import log.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    std::string bytes;
    if (std::filesystem::exists(GetImportLogFile())) bytes = testkit::ReadFile(GetImportLogFile());
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(bytes.substr(start, end - start));
    }
    return lines;
  }

  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2024, 3, 20, 14, 5, 9};
  RunnerDetectionsWindow m_window;
  CCourse m_race;
  CRunner m_runner;
  CIntermChrono* m_passing = nullptr;
  const CDozDetector* m_detector = nullptr;
  CChrono m_replaced;
  int32_t m_count = -1;
};

constexpr const char* kStamp = "20-03-2024 14:05:09: ";

}  // namespace

// Each row starts from a runner with the given passings (added one by one as detections),
// then adds one detection and checks the status, the list, the count and the log.
TEST_F(AddDetectionTest, StatusCodesTable) {
  struct Step {
    const char* id;
    CChrono time;
  };
  struct Case {
    const char* why;
    std::vector<Step> before;
    Step detection;
    int32_t disqualified;
    int32_t status;
    const char* passings;
    int32_t count;
    const char* replaced;  // FormatHMS of the replaced time, "" when none
    const char* log;       // expected last log line after the stamp, "" when none
  };
  const Case cases[] = {
      {"a first detection becomes a new passing",
       {},
       {"X", RunnerDetectionsAt(10, 0, 0)},
       0,
       IR_RUNNER_NEW_TIME,
       "X@10:00:00",
       1,
       "",
       ""},
      {"an unknown detector is not in the race",
       {},
       {"Q", RunnerDetectionsAt(10, 0, 0)},
       0,
       IR_DAGID_NOT_FOUND,
       "",
       0,
       "",
       ""},
      {"a start mark sets the started flag, even when disqualified, and stores nothing",
       {},
       {"M", RunnerDetectionsAt(9, 0, 5)},
       1,
       IR_RUNNER_START_MARK,
       "",
       0,
       "",
       ""},
      {"a disqualified runner accepts nothing",
       {},
       {"X", RunnerDetectionsAt(10, 0, 0)},
       1,
       IR_RUNNER_DOES_NOT_ACCEPT,
       "",
       0,
       "",
       ""},
      {"the same time twice is refused",
       {{"X", RunnerDetectionsAt(10, 0, 0)}},
       {"X", RunnerDetectionsAt(10, 0, 0)},
       0,
       IR_RUNNER_TIME_UNCHANGED,
       "X@10:00:00",
       1,
       "",
       "Detection rejected for runner #42. Already found in runner detection list"},
      {"within the minimum delta a later time is refused",
       {{"X", RunnerDetectionsAt(10, 0, 0)}},
       {"X", RunnerDetectionsAt(10, 0, 10)},
       0,
       IR_RUNNER_TIME_UNCHANGED,
       "X@10:00:00",
       1,
       "",
       "WARNING : Detection rejected for runner #42. A better detection was found in runner "
       "detection list"},
      {"within the minimum delta an earlier time replaces the passing",
       {{"X", RunnerDetectionsAt(10, 0, 0)}},
       {"X", RunnerDetectionsAt(9, 59, 55)},
       0,
       IR_RUNNER_TIME_CORRECTED,
       "X@09:59:55",
       1,
       "10:00:00",
       "WARNING : Detection modified for runner #42. A time has been improved"},
      {"exactly the minimum delta apart is still one detection",
       {{"X", RunnerDetectionsAt(10, 0, 0)}},
       {"X", RunnerDetectionsAt(10, 0, 15)},
       0,
       IR_RUNNER_TIME_UNCHANGED,
       "X@10:00:00",
       1,
       "",
       "WARNING : Detection rejected for runner #42. A better detection was found in runner "
       "detection list"},
      {"15.001 s apart is a new passing: the limit compares milliseconds",
       {{"X", RunnerDetectionsAt(10, 0, 0)}},
       {"X", RunnerDetectionsAt(10, 0, 15, 1)},
       0,
       IR_RUNNER_NEW_TIME,
       "X@10:00:00 X@10:00:15",
       2,
       "",
       ""},
      {"16 s apart is a new passing counted second",
       {{"X", RunnerDetectionsAt(10, 0, 0)}},
       {"X", RunnerDetectionsAt(10, 0, 16)},
       0,
       IR_RUNNER_NEW_TIME,
       "X@10:00:00 X@10:00:16",
       2,
       "",
       ""},
      {"a start detection after a regular passing is refused",
       {{"X", RunnerDetectionsAt(9, 30, 0)}},
       {"S", RunnerDetectionsAt(9, 40, 0)},
       0,
       IR_RUNNER_DOES_NOT_ACCEPT,
       "X@09:30:00",
       0,
       "",
       "ERROR : Detection refused for runner #42. Start detection can't be inserted after other "
       "regular ones"},
      {"a start detection before every regular passing goes first",
       {{"X", RunnerDetectionsAt(9, 30, 0)}},
       {"S", RunnerDetectionsAt(9, 0, 3)},
       0,
       IR_RUNNER_NEW_TIME,
       "S@09:00:03 X@09:30:00",
       1,
       "",
       ""},
      {"on a start detector the last detection wins, whatever the delta",
       {{"S", RunnerDetectionsAt(9, 0, 3)}},
       {"S", RunnerDetectionsAt(9, 5, 0)},
       0,
       IR_RUNNER_TIME_CORRECTED,
       "S@09:05:00",
       1,
       "09:00:03",
       "Start detection modified for runner #42"},
      {"an earlier start detection is refused",
       {{"S", RunnerDetectionsAt(9, 0, 3)}},
       {"S", RunnerDetectionsAt(9, 0, 1)},
       0,
       IR_RUNNER_TIME_UNCHANGED,
       "S@09:00:03",
       1,
       "",
       "WARNING : Detection rejected for runner #42. More recent start time already found in "
       "runner detection list"},
      {"a detector ignoring detections beyond its maximum refuses the third",
       {{"L", RunnerDetectionsAt(10, 0, 0)}, {"L", RunnerDetectionsAt(10, 30, 0)}},
       {"L", RunnerDetectionsAt(11, 0, 0)},
       0,
       IR_RUNNER_MAX_PASS,
       "L@10:00:00 L@10:30:00",
       2,
       "",
       ""},
      {"a passing is inserted in order of its race time",
       {{"X", RunnerDetectionsAt(10, 0, 0)}, {"A", RunnerDetectionsAt(11, 0, 0)}},
       {"L", RunnerDetectionsAt(10, 30, 0)},
       0,
       IR_RUNNER_NEW_TIME,
       "X@10:00:00 L@10:30:00 A@11:00:00",
       1,
       "",
       ""},
      {"an equal race time on another detector goes before the passing already there",
       {{"X", RunnerDetectionsAt(10, 0, 0)}},
       {"L", RunnerDetectionsAt(10, 0, 0)},
       0,
       IR_RUNNER_NEW_TIME,
       "L@10:00:00 X@10:00:00",
       1,
       "",
       ""},
  };
  g_dMinDetectionDelta = 15.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_runner.m_passings.clear();
    m_runner.m_bDisqualified = 0;
    m_runner.m_bStarted = 0;
    for (const Step& s : c.before) ASSERT_GT(Add(s.id, s.time), 0);
    m_runner.m_bDisqualified = c.disqualified;
    const size_t linesBefore = LogLines().size();
    const size_t windowBefore = m_window.lines.size();
    EXPECT_EQ(Add(c.detection.id, c.detection.time), c.status);
    EXPECT_EQ(Passings(), c.passings);
    EXPECT_EQ(m_count, c.count);
    EXPECT_EQ(m_replaced.IsSet() ? m_replaced.FormatHMSTruncated() : "", c.replaced);
    // Warnings go to the import log only; the start error goes to the run log and the window.
    const bool error = std::string(c.log).starts_with("ERROR");
    const auto lines = LogLines();
    const bool logged = *c.log != '\0';
    ASSERT_EQ(lines.size(), linesBefore + (logged && !error ? 1 : 0));
    ASSERT_EQ(m_window.lines.size(), windowBefore + (error ? 1 : 0));
    if (logged && !error) {
      EXPECT_EQ(lines.back(), kStamp + std::string(c.log));
    }
    if (error) {
      EXPECT_EQ(m_window.lines.back().first, LOG_WINDOW | LOG_ERROR);
      EXPECT_EQ(m_window.lines.back().second, kStamp + std::string(c.log) + "\r\n");
    }
    if (c.status == IR_RUNNER_START_MARK) {
      EXPECT_EQ(m_runner.m_bStarted, 1);
    }
    if (c.status == IR_RUNNER_NEW_TIME || c.status == IR_RUNNER_TIME_CORRECTED) {
      ASSERT_NE(m_passing, nullptr);
      EXPECT_EQ(m_passing->m_time, c.detection.time);
      EXPECT_EQ(m_passing->m_nNumber, 1042) << "the stored number goes on the passing";
    }
    if (c.status != IR_DAGID_NOT_FOUND) {
      ASSERT_NE(m_detector, nullptr);
      EXPECT_EQ(m_detector->m_strId, c.detection.id);
    }
  }
}

TEST_F(AddDetectionTest, RefusalHandsBackTheExistingPassingAndItsPosition) {
  g_dMinDetectionDelta = 15.0;
  ASSERT_EQ(Add("X", RunnerDetectionsAt(10, 0, 0)), IR_RUNNER_NEW_TIME);
  ASSERT_EQ(Add("X", RunnerDetectionsAt(10, 30, 0)), IR_RUNNER_NEW_TIME);
  CIntermChrono* second = m_runner.m_passings[1].get();
  EXPECT_EQ(Add("X", RunnerDetectionsAt(10, 30, 5)), IR_RUNNER_TIME_UNCHANGED);
  EXPECT_EQ(m_passing, second);
  EXPECT_EQ(m_count, 2) << "the refused detection meets the second passing";
}

// The minimum interval between two detections counts their day counts: the same time of day a
// day later is another passing, not a repeat of the first.
TEST_F(AddDetectionTest, DetectionsADayApartAreTwoPassings) {
  g_dMinDetectionDelta = 15.0;
  CChrono nextDay = RunnerDetectionsAt(10, 0, 5);
  nextDay.SetDayCount(1);
  ASSERT_EQ(Add("X", RunnerDetectionsAt(10, 0, 0)), IR_RUNNER_NEW_TIME);
  EXPECT_EQ(Add("X", nextDay), IR_RUNNER_NEW_TIME);
  EXPECT_EQ(m_runner.m_passings.size(), 2u);
  nextDay = RunnerDetectionsAt(0, 0, 0);
  nextDay.SetDayCount(1);
  m_runner.m_passings.clear();
  ASSERT_EQ(Add("X", nextDay), IR_RUNNER_NEW_TIME);
  EXPECT_EQ(Add("X", RunnerDetectionsAt(0, 0, 10)), IR_RUNNER_NEW_TIME)
      << "a day earlier is no repeat either";
  EXPECT_EQ(m_runner.m_passings.size(), 2u);
}

TEST_F(AddDetectionTest, NoRaceAndWithoutStartLastWins) {
  CRunner alone;
  CDozResultItem detection;
  detection.m_strDetectorId = "X";
  CChrono replaced;
  int32_t count = -1;
  EXPECT_EQ(alone.AddDetection(detection, nullptr, nullptr, replaced, count),
            IR_RUNNER_COURSE_NULL);
  EXPECT_EQ(count, 0);

  // Without the last-wins setting a start detector follows the minimum delta.
  g_bUseLastDetectionSeenOnStartDetectors = false;
  g_dMinDetectionDelta = 15.0;
  ASSERT_EQ(Add("S", RunnerDetectionsAt(9, 0, 3)), IR_RUNNER_NEW_TIME);
  EXPECT_EQ(Add("S", RunnerDetectionsAt(9, 0, 10)), IR_RUNNER_TIME_UNCHANGED);
  EXPECT_EQ(Add("S", RunnerDetectionsAt(9, 0, 1)), IR_RUNNER_TIME_CORRECTED);
  EXPECT_EQ(Passings(), "S@09:00:01");
}

TEST_F(AddDetectionTest, FrenchLogLinesAndTheWindowGetsTheStartError) {
  g_bLangFR = true;
  ASSERT_EQ(Add("X", RunnerDetectionsAt(9, 30, 0), 7), IR_RUNNER_NEW_TIME);
  EXPECT_EQ(Add("S", RunnerDetectionsAt(9, 40, 0), 7), IR_RUNNER_DOES_NOT_ACCEPT);
  EXPECT_EQ(Add("X", RunnerDetectionsAt(9, 30, 0), 7), IR_RUNNER_TIME_UNCHANGED);
  const auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  // A repeated read is no fault: a plain line, no warning.
  EXPECT_EQ(lines[0], std::string(kStamp) +
                          "Détection rejetée pour le coureur #7. Elle est déjà présente "
                          "dans les détections du coureur");
  ASSERT_EQ(m_window.lines.size(), 1u) << "only the start error goes to the log window";
  EXPECT_EQ(m_window.lines[0].first, LOG_WINDOW | LOG_ERROR);
  EXPECT_EQ(m_window.lines[0].second, std::string(kStamp) +
                                          "ERREUR : Détection refusée pour le coureur #7. Une "
                                          "détection de départ ne peut être insérée après "
                                          "d'autres détections\r\n");
}

// A replacement refused by the maximum-passings rule must not cost the runner the passing it
// would have replaced.
TEST_F(AddDetectionTest, MaximumRefusalKeepsThePassingItWouldReplace) {
  g_dMinDetectionDelta = 15.0;
  m_race.GetDetector(2).m_bIgnoreExtraPassings = 0;
  ASSERT_EQ(Add("L", RunnerDetectionsAt(10, 0, 0)), IR_RUNNER_NEW_TIME);
  ASSERT_EQ(Add("L", RunnerDetectionsAt(10, 30, 0)), IR_RUNNER_NEW_TIME);
  ASSERT_EQ(Add("L", RunnerDetectionsAt(11, 0, 0)), IR_RUNNER_NEW_TIME);
  m_race.GetDetector(2).m_bIgnoreExtraPassings = 1;
  const size_t linesBefore = LogLines().size();
  EXPECT_EQ(Add("L", RunnerDetectionsAt(10, 59, 50)), IR_RUNNER_MAX_PASS);
  EXPECT_EQ(Passings(), "L@10:00:00 L@10:30:00 L@11:00:00");
  EXPECT_FALSE(m_replaced.IsSet());
  EXPECT_EQ(LogLines().size(), linesBefore) << "no 'time improved' line for a refusal";
}

TEST_F(AddDetectionTest, WithoutRaceStartEachNewPassingGoesFirst) {
  m_race.m_startTime.Clear();
  ASSERT_EQ(Add("X", RunnerDetectionsAt(10, 0, 0)), IR_RUNNER_NEW_TIME);
  ASSERT_EQ(Add("A", RunnerDetectionsAt(11, 0, 0)), IR_RUNNER_NEW_TIME);
  EXPECT_EQ(Passings(), "A@11:00:00 X@10:00:00");
  m_race.m_startTime = RunnerDetectionsAt(9, 0, 0);
  EXPECT_FALSE(m_runner.ArePassingsSorted());
  m_runner.SortPassings();
  EXPECT_EQ(Passings(), "X@10:00:00 A@11:00:00");
  EXPECT_TRUE(m_runner.ArePassingsSorted());
}

// Equal order times keep their order from one sort to the next, so the passing that counts
// at a detector does not change each time the results are recomputed.
TEST_F(AddDetectionTest, SortKeepsEqualTimesInPlace) {
  m_runner.m_passings.push_back(
      std::make_unique<CIntermChrono>(RunnerDetectionsAt(10, 0, 0), "X", 1));
  m_runner.m_passings.push_back(
      std::make_unique<CIntermChrono>(RunnerDetectionsAt(10, 0, 0), "X", 2));
  m_runner.m_passings.push_back(
      std::make_unique<CIntermChrono>(RunnerDetectionsAt(9, 50, 0), "A", 3));
  m_runner.m_passings.push_back(
      std::make_unique<CIntermChrono>(RunnerDetectionsAt(9, 0, 0), "Q", 4));
  EXPECT_FALSE(m_runner.ArePassingsSorted());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    m_runner.SortPassings();
    ASSERT_EQ(m_runner.m_passings.size(), 4u);
    EXPECT_EQ(m_runner.m_passings[0]->m_nNumber, 3);
    EXPECT_EQ(m_runner.m_passings[1]->m_nNumber, 1);
    EXPECT_EQ(m_runner.m_passings[2]->m_nNumber, 2);
    EXPECT_EQ(m_runner.m_passings[3]->m_nNumber, 4) << "no detector: after the others";
    EXPECT_TRUE(m_runner.ArePassingsSorted());
  }
}

TEST_F(AddDetectionTest, CleanUpOfStartArrivalAndExtraPassings) {
  auto put = [&](std::initializer_list<std::pair<const char*, CChrono>> list) {
    m_runner.m_passings.clear();
    for (const auto& [id, time] : list) {
      m_runner.m_passings.push_back(std::make_unique<CIntermChrono>(time, id, 0));
    }
  };
  put({{"S", RunnerDetectionsAt(9, 0, 1)},
       {"S", RunnerDetectionsAt(9, 0, 2)},
       {"X", RunnerDetectionsAt(9, 0, 3)},
       {"S", RunnerDetectionsAt(9, 0, 4)},
       {"S", RunnerDetectionsAt(9, 0, 5)}});
  EXPECT_EQ(m_runner.RemoveUselessStartDetections(false), 2);
  EXPECT_EQ(m_runner.m_passings.size(), 5u) << "counting changes nothing";
  EXPECT_EQ(m_runner.RemoveUselessStartDetections(true), 2);
  EXPECT_EQ(Passings(), "S@09:00:02 X@09:00:03 S@09:00:05");

  put({{"A", RunnerDetectionsAt(10, 0, 1)}, {"A", RunnerDetectionsAt(10, 0, 2)}, {"X", RunnerDetectionsAt(10, 0, 3)}, {"A", RunnerDetectionsAt(10, 0, 4)}});
  EXPECT_EQ(m_runner.RemoveUselessArrivalDetections(true), 1);
  EXPECT_EQ(Passings(), "A@10:00:01 X@10:00:03 A@10:00:04");

  put({{"L", RunnerDetectionsAt(10, 0, 0)},
       {"Q", RunnerDetectionsAt(10, 1, 0)},
       {"L", RunnerDetectionsAt(10, 2, 0)},
       {"L", RunnerDetectionsAt(10, 3, 0)},
       {"X", RunnerDetectionsAt(10, 4, 0)}});
  EXPECT_EQ(m_runner.RemoveExtraIntermediateDetections(true), 1);
  EXPECT_EQ(Passings(), "L@10:00:00 Q@10:01:00 L@10:02:00 X@10:04:00");
  EXPECT_EQ(GetPassingOrdinal(m_runner.m_passings, m_runner.m_passings[2].get()), 2);
  EXPECT_EQ(GetPassingOrdinal(m_runner.m_passings, nullptr), 0);
}

TEST_F(AddDetectionTest, EarlyStartIsAlignedOnlyWhenApplied) {
  m_race.GetDetector(0).m_referenceTime = RunnerDetectionsAt(9, 0, 0);
  m_runner.m_passings.push_back(
      std::make_unique<CIntermChrono>(RunnerDetectionsAt(8, 59, 50), "S", 0));
  EXPECT_EQ(m_runner.AlignEarlyStartDetection(false), 1);
  EXPECT_EQ(m_runner.m_passings[0]->m_time, RunnerDetectionsAt(8, 59, 50));
  EXPECT_EQ(m_runner.AlignEarlyStartDetection(true), 1);
  EXPECT_EQ(m_runner.m_passings[0]->m_time, RunnerDetectionsAt(9, 0, 0));
  EXPECT_EQ(m_runner.AlignEarlyStartDetection(true), 0);
}

TEST_F(AddDetectionTest, ArrivalTypedByHandAndRemoved) {
  // Timed to the finish: a new passing on the first arrival detector.
  EXPECT_EQ(m_runner.SetArrivalTime(RunnerDetectionsAt(10, 15, 0)), 1);
  EXPECT_EQ(Passings(), "A@01:15:00") << "T + reference - start, the detector's own clock";
  EXPECT_EQ(m_runner.SetArrivalTime(RunnerDetectionsAt(10, 20, 0)), 1);
  EXPECT_EQ(Passings(), "A@01:20:00");
  EXPECT_EQ(m_runner.RemoveArrivalTime(), 1);
  EXPECT_EQ(Passings(), "");
  EXPECT_EQ(m_runner.RemoveArrivalTime(), 0);

  // Timed to the second passing at X.
  m_race.m_timedSection = CIntermDesc(-1, 1, 1, 2);
  ASSERT_EQ(Add("X", RunnerDetectionsAt(1, 0, 0)), IR_RUNNER_NEW_TIME);
  EXPECT_EQ(m_runner.SetArrivalTime(RunnerDetectionsAt(11, 0, 0)), 1);
  EXPECT_EQ(Passings(), "X@01:00:00 X@02:00:00");
  EXPECT_EQ(m_runner.RemoveArrivalTime(), 1);
  EXPECT_EQ(Passings(), "X@01:00:00");

  // An end point outside the detector table, below or beyond it, names no passing.
  for (const int32_t to : {-2, -50, 5, 50, 1000}) {
    SCOPED_TRACE("to detector " + std::to_string(to));
    m_race.m_timedSection = CIntermDesc(-1, 1, to, 1);
    EXPECT_EQ(m_runner.SetArrivalTime(RunnerDetectionsAt(11, 0, 0)), 1);
    EXPECT_EQ(Passings(), "X@01:00:00");
    EXPECT_EQ(m_runner.RemoveArrivalTime(), 0);
    EXPECT_EQ(Passings(), "X@01:00:00");
  }

  m_race.m_startTime.Clear();
  EXPECT_EQ(m_runner.SetArrivalTime(RunnerDetectionsAt(11, 0, 0)), 0);
}

TEST_F(AddDetectionTest, PassingQueries) {
  CDozDetector& lap = m_race.GetDetector(1);  // X becomes a lap detector of three laps
  lap.m_bUseLastPassingAsArrival = 1;
  lap.m_nMaxPassings = 3;
  lap.m_nPoints = 2;
  for (int i = 1; i <= 5; ++i) {
    m_runner.m_passings.push_back(
        std::make_unique<CIntermChrono>(RunnerDetectionsAt(9, 10 * i, 0), "X", i));
  }
  int32_t pass = -1;
  EXPECT_EQ(m_runner.FindTimedPassing("A", pass, nullptr, nullptr), nullptr);
  EXPECT_EQ(pass, -1);
  EXPECT_EQ(m_runner.FindTimedPassing("X", pass, nullptr, nullptr)->m_nNumber, 5);
  EXPECT_EQ(pass, 5) << "-1 is rewritten as the count";

  const CDozDetector* detector = nullptr;
  int32_t count = 0;
  bool isArrival = true;
  EXPECT_EQ(m_runner.FindArrivalPassing(&detector, count, isArrival)->m_nNumber, 3);
  EXPECT_EQ(count, 5);
  EXPECT_FALSE(isArrival);
  EXPECT_EQ(m_runner.CountDetections("X", true), 3);
  EXPECT_EQ(m_runner.CountDetections("X", false), 5);

  // Laps of 10 minutes, the first from the detector's reference (none): 9:10.
  CChrono best;
  CChrono average;
  EXPECT_EQ(m_runner.GetBestLap("X", best, average), 2);
  EXPECT_EQ(best, RunnerDetectionsAt(0, 10, 0));
  EXPECT_EQ(m_runner.GetLastLapTime(""), RunnerDetectionsAt(0, 10, 0));

  GetOriDesc(0).m_strLabel = "x.HANDICAP";
  GetOriDesc(1).m_strLabel = "Det.Bonus";
  GetOriDesc(2).m_strLabel = "det.bonus";
  m_runner.SetUserField(0, "0:01:00");
  m_runner.SetUserField(1, "12");
  m_runner.SetUserField(2, "x");
  EXPECT_EQ(m_runner.GetDetectorHandicap("X"), RunnerDetectionsAt(0, 1, 0));
  // Only the whole name "<detector>.Handicap" is the detector's handicap.
  for (const char* id : {"", "x.", "XY", "Handicap", "x.HANDICAP"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(m_runner.GetDetectorHandicap(id).IsSet());
  }
  GetOriDesc(3).m_strLabel = "XY.Handicap";
  m_runner.SetUserField(3, "0:02:00");
  EXPECT_EQ(m_runner.GetDetectorHandicap("xy"), RunnerDetectionsAt(0, 2, 0));
  EXPECT_EQ(m_runner.GetDetectorHandicap("X"), RunnerDetectionsAt(0, 1, 0));
  GetOriDesc(3).m_strLabel = "X.Handicap";
  EXPECT_EQ(m_runner.GetDetectorHandicap("X"), RunnerDetectionsAt(0, 1, 0)) << "the first field";
  EXPECT_EQ(m_runner.GetDetectionPoints("", true), 5 * 2 + 12);
  int32_t number = 0;
  pass = 1;
  CChrono time;
  ASSERT_TRUE(m_runner.GetDetectorPassTime("X", pass, time, number, false));
  EXPECT_EQ(time, RunnerDetectionsAt(9, 0, 0) + RunnerDetectionsAt(9, 9, 0))
      << "race start + passing - detector handicap";
  ResetOriDescs();
}

// Detectors whose clocks read 09:00:00 at the start. A passing earlier than that (a runner
// crossing the finish mat on his way to the start) stays among the passings but is no race
// time: not an arrival, not an intermediate time, not counted, never in surplus.
TEST_F(AddDetectionTest, PassingsBeforeTheStartAreNoRaceTimes) {
  for (int i = 0; i < 5; ++i) m_race.GetDetector(i).m_referenceTime = RunnerDetectionsAt(9, 0, 0);
  using List = std::vector<std::pair<const char*, CChrono>>;
  const auto put = [&](const List& list) {
    m_runner.m_passings.clear();
    for (const auto& [id, time] : list)
      m_runner.m_passings.push_back(std::make_unique<CIntermChrono>(time, id, 0));
  };
  // The race time of the runner's result, empty without one.
  const auto raceTime = [&]() -> std::string {
    m_runner.RecomputeResults();
    if (!m_runner.IsClassified()) return "";
    return (m_runner.GetOfficialTime() - m_race.m_startTime).FormatHMS();
  };
  struct Case {
    List passings;
    const char* time;
    int32_t arrivals;
    int32_t intermediates;
    bool before;
    const char* why;
  };
  const Case kCases[] = {
      {{{"A", RunnerDetectionsAt(8, 55, 0)}}, "", 0, 0, true, "a finish before the start alone ranks nothing"},
      {{{"A", RunnerDetectionsAt(8, 55, 0)}, {"A", RunnerDetectionsAt(9, 40, 0)}},
       "00:40:00",
       1,
       0,
       true,
       "the finish after the start is the arrival"},
      {{{"X", RunnerDetectionsAt(8, 58, 0)}, {"X", RunnerDetectionsAt(9, 20, 0)}, {"A", RunnerDetectionsAt(9, 40, 0)}},
       "00:40:00",
       1,
       1,
       true,
       "an intermediate before the start is not counted"},
      {{{"S", RunnerDetectionsAt(8, 59, 50)}, {"A", RunnerDetectionsAt(9, 40, 0)}},
       "00:40:00",
       1,
       0,
       false,
       "a start line's early passing is the start itself"},
      {{{"A", RunnerDetectionsAt(9, 0, 0)}}, "00:00:00", 1, 0, false, "a passing at the start is not before it"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    put(c.passings);
    const size_t stored = m_runner.m_passings.size();
    EXPECT_EQ(raceTime(), c.time);
    EXPECT_EQ(m_runner.CountDetections("A", false), c.arrivals);
    EXPECT_EQ(m_runner.CountDetections("X", false), c.intermediates);
    EXPECT_EQ(m_runner.HasPassingBeforeStart(), c.before);
    EXPECT_EQ(m_runner.m_passings.size(), stored) << "nothing is lost";
  }
  int32_t pass = 1;
  put({{"X", RunnerDetectionsAt(8, 58, 0)}, {"X", RunnerDetectionsAt(9, 20, 0)}});
  ASSERT_NE(m_runner.FindTimedPassing("X", pass, nullptr, nullptr), nullptr);
  EXPECT_EQ(m_runner.FindTimedPassing("X", pass, nullptr, nullptr)->m_time,
            RunnerDetectionsAt(9, 20, 0));

  // The clean-ups leave such a passing alone and keep the race's own.
  put({{"A", RunnerDetectionsAt(8, 55, 0)},
       {"A", RunnerDetectionsAt(9, 40, 0)},
       {"A", RunnerDetectionsAt(9, 41, 0)}});
  EXPECT_EQ(m_runner.RemoveUselessArrivalDetections(true), 1);
  EXPECT_EQ(Passings(), "A@08:55:00 A@09:40:00");
  put({{"L", RunnerDetectionsAt(8, 58, 0)},
       {"L", RunnerDetectionsAt(9, 10, 0)},
       {"L", RunnerDetectionsAt(9, 20, 0)}});
  EXPECT_EQ(m_runner.RemoveExtraIntermediateDetections(true), 0) << "two after the start";
  EXPECT_EQ(Passings(), "L@08:58:00 L@09:10:00 L@09:20:00");
}

// A detection before the start and a passing after it are never the same passing: neither
// replaces the other within the minimum interval, neither counts toward the other's maximum, and
// a passing before the start never holds a start detection back.
TEST_F(AddDetectionTest, DetectionsBeforeTheStartNeverCostARaceTime) {
  for (int i = 0; i < 5; ++i) m_race.GetDetector(i).m_referenceTime = RunnerDetectionsAt(9, 0, 0);
  struct Step {
    const char* id;
    CChrono time;
    int32_t status;
  };
  struct Case {
    std::vector<Step> steps;
    const char* passings;
    const char* why;
  };
  const Case kCases[] = {
      {{{"X", RunnerDetectionsAt(9, 0, 20), IR_RUNNER_NEW_TIME}, {"X", RunnerDetectionsAt(8, 59, 50), IR_RUNNER_NEW_TIME}},
       "X@08:59:50 X@09:00:20",
       "an earlier read before the start does not replace one after it"},
      {{{"X", RunnerDetectionsAt(8, 59, 50), IR_RUNNER_NEW_TIME}, {"X", RunnerDetectionsAt(9, 0, 20), IR_RUNNER_NEW_TIME}},
       "X@08:59:50 X@09:00:20",
       "a read before the start is no better time than one after it"},
      {{{"L", RunnerDetectionsAt(8, 58, 0), IR_RUNNER_NEW_TIME},
        {"L", RunnerDetectionsAt(9, 10, 0), IR_RUNNER_NEW_TIME},
        {"L", RunnerDetectionsAt(9, 20, 0), IR_RUNNER_NEW_TIME}},
       "L@08:58:00 L@09:10:00 L@09:20:00",
       "the maximum counts the passings after the start"},
      {{{"A", RunnerDetectionsAt(8, 55, 0), IR_RUNNER_NEW_TIME}, {"S", RunnerDetectionsAt(8, 59, 59), IR_RUNNER_NEW_TIME}},
       "A@08:55:00 S@08:59:59",
       "a finish before the start does not refuse the start"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_runner.m_passings.clear();
    for (const Step& step : c.steps) EXPECT_EQ(Add(step.id, step.time), step.status);
    EXPECT_EQ(Passings(), c.passings);
  }
}

// A lap ends after the start: a passing before it gives no lap, negative or not, and the next
// lap runs from the start.
TEST_F(AddDetectionTest, LapsStartAtTheStart) {
  CDozDetector& lap = m_race.GetDetector(1);
  lap.m_referenceTime = RunnerDetectionsAt(9, 0, 0);
  for (const CChrono& time :
       {RunnerDetectionsAt(8, 59, 30), RunnerDetectionsAt(9, 10, 0), RunnerDetectionsAt(9, 20, 0)})
    m_runner.m_passings.push_back(std::make_unique<CIntermChrono>(time, "X", 0));
  CChrono best;
  CChrono average;
  EXPECT_EQ(m_runner.GetBestLap("X", best, average), 1);
  EXPECT_EQ(best, RunnerDetectionsAt(0, 10, 0));
  EXPECT_EQ(average, RunnerDetectionsAt(0, 10, 0));
  EXPECT_EQ(m_runner.GetLastLapTime("X"), RunnerDetectionsAt(0, 10, 0));
  m_runner.m_passings.pop_back();
  EXPECT_EQ(m_runner.GetLastLapTime("X"), RunnerDetectionsAt(0, 10, 0))
      << "the first lap, from the start";
  // A detector whose first passing starts the runner measures between passings.
  lap.m_bUseFirstPassingAsStart = 1;
  EXPECT_EQ(m_runner.GetBestLap("X", best, average), 2);
  EXPECT_EQ(best, RunnerDetectionsAt(0, 10, 30));
}
