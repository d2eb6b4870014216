/*
 * Checks the texts, ranks, averages and validity verdicts that a runner derives from an official
 * time, detector passings and the settings of its race. A shared fixture links one runner to one
 * race that starts at 09:00, and the tests then change that pair step by step, so later
 * expectations in a test often rest on state set earlier in it. Detectors are set up first,
 * passings are appended by detector id, and the official time is set or cleared separately from
 * them. Language, pace mode and user field labels are globals, which is why the fixture sets them
 * before a test runs.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "model/sponsor.h"
#include "model/team.h"
#include "services/globals.h"
#include "testkit/testkit.h"

namespace {

constexpr uint16_t kStart = CDozDetector::kRoleStart;
constexpr uint16_t kInter = CDozDetector::kRoleIntermediate;
constexpr uint16_t kArrival = CDozDetector::kRoleArrival;

// Builds both times of day and durations. Hour 9 or 10 is used for the race clock, while hour 0
// serves for passings on the detector clock and for expected race times.
CChrono RunnerResultsAt(int h, int m, int s, int ms = 0) {
  CChrono time;
  time.SetTime(h, m, s, ms);
  return time;
}

// One row of a detector table. Its position in the list given to SetDetectors becomes the detector
// index that timed sections refer to.
struct Det {
  const char* id;
  uint16_t role;
  int32_t min;
  int32_t max;
  int32_t lap;
};

// A 10 km race started at 09:00 whose detectors the test chooses; passings are given as
// times on the detectors' clocks, which have no reference: 00:30:00 is 09:30:00 on the race
// clock.
class RunnerResultsTest : public ::testing::Test {
 protected:
  // The 09:00 start and the 10 km distance are the base of the expected figures: an official time
  // of 09:40 means 40 minutes, hence 15 km/h or 4'00 per km.
  void SetUp() override {
    ResetOriDescs();
    g_bLangFR = true;
    g_bAveragesAsPace = 0;
    m_race.m_startTime = RunnerResultsAt(9, 0, 0);
    m_race.m_dDistance = 10.0;
    m_runner.m_pCourse = &m_race;
    m_runner.m_strLastName = "Durand";
    m_runner.m_strFirstName = "Élise";
    m_runner.m_nBib = 17;
  }
  // Labels and pace mode live outside the fixture, so a label such as the one set in
  // FieldByKeyword would otherwise reach the next test in the same process.
  void TearDown() override {
    ResetOriDescs();
    g_bAveragesAsPace = 0;
  }
  void SetDetectors(std::initializer_list<Det> dets) {
    int i = 0;
    for (const Det& d : dets) {
      CDozDetector& detector = m_race.GetDetector(i++);
      detector.m_strId = d.id;
      detector.m_wRole = d.role;
      detector.m_nMinPassings = d.min;
      detector.m_nMaxPassings = d.max;
      detector.m_bUseLastPassingAsArrival = d.lap;
      // With a first distance of 1 and a single further distance of 1, passing n lies at n km, so
      // passing 5 is at 5 km. Tests that need another position overwrite this after the call.
      detector.m_dFirstDistance = 1.0;
      detector.m_otherDistances = {1.0};
    }
    // After the loop i equals the number of rows. The count is what puts the detectors into use;
    // setting it to 0 later switches them off without emptying the entries.
    m_race.m_wDetectorCount = static_cast<uint16_t>(i);
  }
  // Passings are stored in call order and carry the bib the runner has at that moment. The runner
  // owns them through the unique_ptr.
  void Pass(const char* id, const CChrono& time) {
    m_runner.m_passings.push_back(std::make_unique<CIntermChrono>(time, id, m_runner.m_nBib));
  }

  // Members are built in this order and destroyed in reverse, so the data root exists before the
  // document and the race outlives the runner that points to it.
  testkit::DataRoot m_root;
  CRimboDoc m_doc;
  CCourse m_race;
  CRunner m_runner{true};
};

}  // namespace

TEST_F(RunnerResultsTest, RaceTimeAndAverageTexts) {
  struct Case {
    const char* why;
    bool race;
    bool started;
    CChrono official;
    int32_t disqualified;
    int32_t pace;
    const char* time;
    const char* seconds;
    const char* average;
  };
  // Three outcomes need telling apart: no race gives "<err>", an official time before the start
  // gives the caller's fallback "--", and an unstarted race or a disqualified runner gives a zero
  // time. The 120 ms in the 40-minute case show that the seconds text rounds up, 00:40:00.12
  // becoming 00:40:01, while the average still reads 15.00.
  const Case cases[] = {
      {"no race", false, true, RunnerResultsAt(9, 40, 0), 0, 0, "<err>", "<err>", "<err>"},
      {"race not started: an official time is before an unset start", true, false, RunnerResultsAt(9, 40, 0), 0,
       0, "00:00:00.00", "00:00:00", "?.??"},
      {"classified before the start shows the fallback", true, true, RunnerResultsAt(8, 59, 0), 0, 0, "--", "--",
       "?.??"},
      {"the same as pace", true, true, RunnerResultsAt(8, 59, 0), 0, 1, "--", "--", "?'??"},
      {"classified: 40 minutes for 10 km", true, true, RunnerResultsAt(9, 40, 0, 120), 0, 0, "00:40:00.12",
       "00:40:01", "15.00"},
      {"classified, pace per km", true, true, RunnerResultsAt(9, 40, 0), 0, 1, "00:40:00.00", "00:40:00",
       "4'00"},
      {"disqualified is not classified", true, true, RunnerResultsAt(9, 40, 0), 1, 0, "00:00:00.00", "00:00:00",
       "0.00"},
      {"disqualified, pace", true, true, RunnerResultsAt(9, 40, 0), 1, 1, "00:00:00.00", "00:00:00", "0'00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    m_runner.m_pCourse = c.race ? &m_race : nullptr;
    // A default CChrono stands for a start that is not set, which is different from a start at
    // midnight.
    m_race.m_startTime = c.started ? RunnerResultsAt(9, 0, 0) : CChrono();
    m_runner.SetOfficialTime(c.official);
    m_runner.m_bDisqualified = c.disqualified;
    g_bAveragesAsPace = c.pace;
    EXPECT_EQ(m_runner.GetRaceTimeText("--"), c.time);
    EXPECT_EQ(m_runner.GetRaceTimeSecondsText("--"), c.seconds);
    EXPECT_EQ(m_runner.GetAverageText(), c.average);
  }
}

TEST_F(RunnerResultsTest, AverageOverTheTimedOrTheWholeDistance) {
  SetDetectors({{"I", kInter, 1, 1, 0}, {"A", kArrival, 1, 1, 0}});
  // Must follow SetDetectors, which has just put this detector at 1 km.
  m_race.GetDetector(0).m_dFirstDistance = 5.0;
  // The section runs from the race start to the first passing at detector index 0, the one at 5
  // km. In 20 minutes that is 15 km/h over the timed 5 km, but 30 km/h over the full 10 km.
  m_race.m_timedSection = CIntermDesc(-1, 1, 0, 1);
  m_runner.SetOfficialTime(RunnerResultsAt(9, 20, 0));
  EXPECT_DOUBLE_EQ(m_runner.GetRaceDistance(), 5.0);
  EXPECT_EQ(m_runner.GetAverageText(), "15.00");
  EXPECT_EQ(m_runner.GetAverageTextForRaceDistance(), "30.00");
  m_runner.m_pCourse = nullptr;
  EXPECT_DOUBLE_EQ(m_runner.GetRaceDistance(), 0.0);
}

TEST_F(RunnerResultsTest, ComputeAverageOfALapRaceCountsTheExtraLaps) {
  SetDetectors({{"L", kInter, 1, 30, 1}});
  // The laps fall at 10, 20 and 30 minutes, so the last one matches the official time of 09:30.
  for (int lap = 1; lap <= 3; ++lap) Pass("L", RunnerResultsAt(0, 10 * lap, 0));
  m_runner.SetOfficialTime(RunnerResultsAt(9, 30, 0));
  double distance = 0;
  CChrono raceTime;
  std::string average, passings;
  // The last argument adds 2 laps to the 3 recorded passings. The distance becomes 5 km while the
  // time stays at 30 minutes, giving 10 km/h; the sum of 5 is within the detector's maximum of 30.
  ASSERT_TRUE(m_runner.ComputeAverage(distance, raceTime, average, passings, 2));
  EXPECT_EQ(passings, "5");
  EXPECT_DOUBLE_EQ(distance, m_race.GetDetector(0).GetPassageDistance(5));
  EXPECT_DOUBLE_EQ(distance, 5.0);
  EXPECT_EQ(raceTime, RunnerResultsAt(0, 30, 0));
  EXPECT_EQ(average, "10.00");
}

TEST_F(RunnerResultsTest, ComputeAverageCases) {
  double distance = 0;
  CChrono raceTime;
  std::string average, passings;
  // Without detectors the race distance counts, with "1" passing for a runner with a time.
  m_runner.SetOfficialTime(RunnerResultsAt(9, 50, 0));
  // 10 km in 50 minutes is 12 km/h.
  ASSERT_TRUE(m_runner.ComputeAverage(distance, raceTime, average, passings, 0));
  EXPECT_DOUBLE_EQ(distance, 10.0);
  EXPECT_EQ(passings, "1");
  EXPECT_EQ(average, "12.00");

  // An arrival detector counts one passing at most: the whole distance.
  SetDetectors({{"A", kArrival, 1, 1, 0}});
  Pass("A", RunnerResultsAt(0, 50, 0));
  // The 7 extra laps have no effect here, because the detector's maximum is 1.
  ASSERT_TRUE(m_runner.ComputeAverage(distance, raceTime, average, passings, 7));
  EXPECT_EQ(passings, "1");
  EXPECT_DOUBLE_EQ(distance, 10.0);

  // Not classified: nothing.
  m_runner.m_bStopped = 1;
  EXPECT_FALSE(m_runner.ComputeAverage(distance, raceTime, average, passings, 0));
  // A failed call still writes its outputs: the distance becomes -1 and the average left over from
  // the earlier calls is emptied.
  EXPECT_DOUBLE_EQ(distance, -1.0);
  EXPECT_TRUE(average.empty());
  // Classified again, so that the next failure comes from the missing start alone.
  m_runner.m_bStopped = 0;

  // A race without start time gives the distance but no average.
  m_race.m_startTime.Clear();
  EXPECT_FALSE(m_runner.ComputeAverage(distance, raceTime, average, passings, 0));
  EXPECT_DOUBLE_EQ(distance, 10.0);
}

TEST_F(RunnerResultsTest, RankTextsStatusMarkerAndSponsor) {
  g_bLangFR = true;
  // Sex 1 selects the French feminine ordinal "1ère"; the same rank gives "1er" once the value is
  // 0.
  m_runner.m_wSex = 1;
  m_runner.m_wCategoryRank = 1;
  m_runner.m_wSexRank = 2;
  m_runner.m_wTeamRankingValue = 5;
  // Without a general rank only the ordinal form shows the other ranks.
  EXPECT_EQ(m_runner.GetCategoryRankText(true), "1ère");
  EXPECT_EQ(m_runner.GetCategoryRankText(false), "");
  EXPECT_EQ(m_runner.GetGeneralRankText(true), "");
  // A general rank unlocks the plain number form: the category rank that was empty just above now
  // reads "1".
  m_runner.m_wGeneralRank = 12;
  EXPECT_EQ(m_runner.GetGeneralRankText(false), "12");
  EXPECT_EQ(m_runner.GetCategoryRankText(false), "1");
  EXPECT_EQ(m_runner.GetSexRankText(true), "2ème");
  // The print rank follows the team ranking value of 5 here, not the general rank of 12.
  EXPECT_EQ(m_runner.GetPrintRankText(false), "5");
  m_runner.m_wSex = 0;
  EXPECT_EQ(m_runner.GetCategoryRankText(true), "1er");

  struct Case {
    const char* why;
    bool time;
    int32_t stopped, disqualified;
    const char* status;
  };
  const Case cases[] = {
      {"classified", true, 0, 0, "Finisher"},
      {"stopped wins over disqualified", true, 1, 1, "DNF"},
      {"disqualified", true, 0, 1, "DSQ"},
      {"started without a result", false, 0, 0, "DNS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.time) {
      m_runner.SetOfficialTime(RunnerResultsAt(9, 40, 0));
    } else {
      // The runner is shared by the cases, so the time of the previous case must go before "DNS"
      // can appear.
      m_runner.ClearRawTime();
    }
    m_runner.m_bStopped = c.stopped;
    m_runner.m_bDisqualified = c.disqualified;
    EXPECT_EQ(m_runner.GetStatusText(), c.status);
  }

  EXPECT_EQ(m_runner.GetMarkerName(), "");
  EXPECT_EQ(m_runner.GetSponsorName(), "");
  CTeam marker;
  marker.m_strName = "ASPTT";
  CSponsor sponsor("BOULANGERIE");
  m_runner.m_pMarker = &marker;
  m_runner.m_pSponsor = &sponsor;
  EXPECT_EQ(m_runner.GetMarkerName(), "ASPTT");
  EXPECT_EQ(m_runner.GetSponsorName(), "BOULANGERIE");
}

TEST_F(RunnerResultsTest, CheckResult) {
  std::string reason;
  // The missing time is reported first, before the start of the race or the detectors come into
  // play.
  EXPECT_FALSE(m_runner.CheckResult(reason));
  EXPECT_EQ(reason, "No chrono");

  m_runner.SetOfficialTime(RunnerResultsAt(10, 0, 0));
  m_race.m_startTime.Clear();
  EXPECT_FALSE(m_runner.CheckResult(reason));
  EXPECT_EQ(reason, "Race is not started");
  m_race.m_startTime = RunnerResultsAt(9, 0, 0);
  EXPECT_TRUE(m_runner.CheckResult(reason));
  // Success empties the reason, which replaces the text of the earlier failure. CheckDetections
  // differs here and writes "OK".
  EXPECT_EQ(reason, "");

  // A lap detector with a minimum of 3: no passing at all is accepted, one is not.
  SetDetectors({{"S", kStart, 1, 1, 0}, {"L", kInter, 3, 10, 1}});
  EXPECT_TRUE(m_runner.CheckResult(reason));
  Pass("L", RunnerResultsAt(0, 20, 0));
  EXPECT_FALSE(m_runner.CheckResult(reason));
  EXPECT_EQ(reason, "Manque de détections sur un détecteur... [L]");
  // A timed section that ends at a detector needs no check.
  m_race.m_timedSection = CIntermDesc(-1, 1, 1, 1);
  EXPECT_TRUE(m_runner.CheckResult(reason));
}

TEST_F(RunnerResultsTest, CheckDetections) {
  struct Case {
    const char* why;
    std::vector<std::pair<const char*, int>> passings;  // detector, minutes
    bool classified;
    int32_t code;
    const char* reason;
  };
  // Code 0 is valid, 1 a missing passing, 2 too many at a start or intermediate detector, 3 too
  // many arrivals. A missing start is not reported: the run with just an arrival names I, although
  // S also has a minimum of 1. Two passings at S already give code 2 with its maximum set to 2.
  // Missing passings do not count against a runner who is not classified.
  const Case cases[] = {
      {"clean run", {{"S", 1}, {"I", 20}, {"A", 40}}, true, 0, "OK"},
      {"five passings where at most four are allowed",
       {{"I", 10}, {"I", 12}, {"I", 14}, {"I", 16}, {"I", 18}},
       false,
       2,
       "Trop de détections sur un détecteur... [I]"},
      {"classified without its intermediate passing",
       {{"A", 40}},
       true,
       1,
       "Manque de détections sur un détecteur... [I]"},
      {"two arrival passings: no detector named",
       {{"I", 20}, {"A", 40}, {"A", 45}},
       true,
       3,
       "Trop de détections d'arrivée..."},
      {"two start passings where the start allows two",
       {{"S", 1}, {"S", 2}, {"I", 20}},
       false,
       2,
       "Trop de détections de départ... [S]"},
      {"not classified and no passing yet", {}, false, 0, "OK"},
  };
  SetDetectors({{"S", kStart, 1, 2, 0}, {"I", kInter, 1, 4, 0}, {"A", kArrival, 1, 1, 0}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Passings accumulate on the shared runner, so without this the counts of one case would add
    // to the next.
    m_runner.m_passings.clear();
    for (const auto& [id, minutes] : c.passings) Pass(id, RunnerResultsAt(0, minutes, 0));
    if (c.classified) {
      m_runner.SetOfficialTime(RunnerResultsAt(9, 40, 0));
    } else {
      m_runner.ClearRawTime();
    }
    // A starting value that matches no expected text proves that the call writes the reason, even
    // when it returns 0.
    std::string reason = "x";
    EXPECT_EQ(m_runner.CheckDetections(reason), c.code);
    EXPECT_EQ(reason, c.reason);
  }
  // Without detectors every runner is valid.
  m_race.m_wDetectorCount = 0;
  std::string reason;
  EXPECT_EQ(m_runner.CheckDetections(reason), 0);
  EXPECT_EQ(reason, "OK");
}

TEST_F(RunnerResultsTest, FieldByKeyword) {
  CTeam team;
  team.m_strName = "Stade Rennais";
  m_runner.EditDetails().m_strTown = "Évreux";
  // The index counts from 0 but the keyword from 1, so index 2 is read back as "#u3" and "#U25" is
  // the last valid number.
  m_runner.SetUserField(2, "dossard bleu");
  // Descriptor 4 labels the user field with index 4, which lets "##equipe" find "rouge". The
  // lookup ignores case and accents, so the label "Équipe" matches.
  GetOriDesc(4).m_strLabel = "Équipe";
  m_runner.SetUserField(4, "rouge");
  struct Case {
    const char* why;
    const char* keyword;
    const char* text;
  };
  // Folding turns the result into capitals without accents, as in "Élise" to "ELISE". Unknown or
  // out-of-range keywords give an empty text rather than an error.
  const Case cases[] = {
      {"full name, first name first, folded", "NAME", "ELISE DURAND"},
      {"keyword case does not matter, brackets removed", "[name]", "ELISE DURAND"},
      {"bib", "NUMBER", "17"},
      {"no team", "TEAM", ""},
      {"town folded", "Town", "EVREUX"},
      {"third user field", "[#u3]", "DOSSARD BLEU"},
      {"beyond the 25 fields", "#U26", ""},
      {"field 0 does not exist", "#U0", ""},
      {"user field by its label, folded", "##equipe", "ROUGE"},
      {"unknown label", "##nothing", ""},
      {"unknown keyword", "SHOE", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(m_runner.GetFieldByKeyword(c.keyword), c.text);
  }
  // Linked after the loop because the "no team" case needs a runner without one.
  m_runner.m_pTeam = &team;
  // Bib 0 means no number, so the field is empty instead of "0".
  m_runner.m_nBib = 0;
  EXPECT_EQ(m_runner.GetFieldByKeyword("TEAM"), "STADE RENNAIS");
  EXPECT_EQ(m_runner.GetFieldByKeyword("NUMBER"), "");
}
