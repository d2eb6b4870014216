#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "detections/captured_log.h"
#include "detections/chip_table.h"
#include "detections/detection_commands.h"
#include "detections/detection_fixture.h"
#include "detections/detection_queue.h"
#include "detections/dlg_server_info.h"
#include "detections/global_distance_monitor.h"
#include "detections/loopback_client.h"
#include "detections/result_lines.h"
#include "detections/result_server.h"
#include "detections/servers.h"
#include "document/rimbo_doc.h"
#include "mainwindow/main_frame.h"
#include "model/competition_options.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/passings_aside.h"
#include "model/runner.h"
#include "platform/files.h"
#include "platform/monotonic_clock.h"
#include "platform/sockets.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using namespace std::chrono_literals;

using detection_test::WaitFor;
using LinkClient = detection_test::LoopbackClient;

CChrono DetectionServerTime(int h, int m, int s, int ms = 0) {
  CChrono time;
  time.SetTime(h, m, s, ms);
  return time;
}

class DetectionServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogWindowOutput(&m_log);
    g_bLangFR = false;
    g_strModeText = "DODORAVO";
    m_doc.m_strCompetitionName = "Trail des Crêtes";
    AddRace("10 km", {"31", "A"});
    AddRace("Marathon", {"A", "M1"});
    CChrono midnight;
    midnight.SetToStartOfToday();
    // Started 1 h 2 min 3.45 s before the test's 10:00:00.
    m_doc.GetRaceList()[0]->m_startTime = midnight + DetectionServerTime(8, 57, 56, 550);
    for (int bib = 1; bib <= 3; ++bib) {
      m_doc.AddRunner(std::make_unique<CRunner>(true));
      m_doc.GetRunnerList().back()->m_nBib = bib;
      m_doc.GetRunnerList().back()->m_pCourse = m_doc.GetRaceList()[0].get();
    }
    ASSERT_TRUE(StartDetectionServer(0));
    m_port = GetDetectionServerPort();
    ASSERT_NE(m_port, 0);
    StartDetectionProcessingThread();
  }
  void TearDown() override {
    StopDetectionProcessingThread();
    StopDetectionServer();
    ClearDetectionCommands();
    SetDetectionServerSuspended(false);
    SetArrivalsRepairRunning(false);
    SetDetectionUnfinishedLineLimit(kDetectionUnfinishedLineLimit);
    SetDetectionUnreadAnswersTotal(kMaxDetectionUnreadAnswersTotal);
    g_strModeText = "RIMBO";
    g_bLangFR = true;
    SetLogWindowOutput(nullptr);
  }
  void AddRace(const std::string& name, const std::vector<std::string>& detectors) {
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    CCourse& race = *m_doc.GetRaceList().back();
    race.m_strName = name;
    for (size_t i = 0; i < detectors.size(); ++i)
      race.GetDetector(static_cast<int>(i)).m_strId = detectors[i];
    race.m_wDetectorCount = static_cast<uint16_t>(detectors.size());
  }
  // Connects from 127.0.0.1, or from the loopback address `from` (another host).
  std::unique_ptr<LinkClient> Connect(const std::string& from = {}) {
    const int32_t before = GetDetectionClientCount();
    auto client = from.empty() ? std::make_unique<LinkClient>(m_port)
                               : std::make_unique<LinkClient>(m_port, from.c_str());
    EXPECT_TRUE(WaitFor([before] { return GetDetectionClientCount() == before + 1; }));
    return client;
  }
  CCourse& Race(size_t i) { return *m_doc.GetRaceList()[i]; }
  CRunner& Runner(size_t i) { return *m_doc.GetRunnerList()[i]; }

  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2026, 5, 12, 10, 0, 0};
  // Durations (idle times, unfinished lines, repeated log lines) run on this one.
  platform::ScopedMonotonicClock m_steady;
  CapturedLog m_log;
  ui::headless::HeadlessBackend m_backend;
  ui::ScopedBackend m_scoped{m_backend};
  CRimboDoc m_doc;
  uint16_t m_port = 0;
};

// Every command that answers the same whatever the detection push does, with its exact line.
TEST_F(DetectionServerTest, EveryCommandGetsItsExactAnswer) {
  struct Case {
    const char* line;
    const char* answer;
  };
  const Case kCases[] = {
      {"Ping\n", "NFO:20 "},
      {"PING\r\n", "NFO:20 "},
      {"ping(anything)\n", "NFO:20 "},
      {"getversion()\n", "NFO:27 4, 6, 0, 0"},
      {"GetPrintableVersionPlease\n", "NFO:28 Version 4.60 - WIP 21 nov 2o26"},
      {"GetMode\n", "NFO:24 DODORAVO"},
      {"OstrelleLock\n", "NFO:21 <ok>"},
      {"OstrelleUnlock\n", "NFO:22 <ok>"},
      {"expedition\n", "NFO:23 <ok>"},
      {"GetCompetitionName\n", "NFO:5 Trail des Crêtes"},
      {"GetFilename\n", "NFO:6 "},
      {"GetDetectorList\n", "NFO:7 31\\A\\M1\\"},
      {"GetRaceList\n", "NFO:8 10 km\\01:02:03.45\\Marathon\\00:00:00.00"},
      {"Hello\r\n", "ERR:103 Hello<CR>"},
      {"\r\n", "ERR:103 <CR>"},
      {"bad\tbytes\x01\n", "ERR:103 bad<tab>bytes<01>"},
      // The detection record: bad time, untranslatable chip, bib 0.
      {"AddDozTime(0001 31 12 01 1x:00)\r\n", "ERR:104 AddDozTime(0001 31 12 01 1x:00)<CR>"},
      {"AddDozTime 31 ABC 10:00:00\n", "ERR:202 AddDozTime 31 ABC 10:00:00"},
      {"AddDozTime 31 0 10:00:00\n", "ERR:104 AddDozTime 31 0 10:00:00"},
      {"AddDozClock 31 0 10:00:00\n", "ERR:104 AddDozClock 31 0 10:00:00"},
      {"AddDozTime 31 12\n", "ERR:104 AddDozTime 31 12"},
      // SetDNF answers "1" in its error form too.
      {"SetDNF 999 31 x\n", "ERR:-98 SetDNF 999 31 x : 1"},
      {"SetDNF 0 31 x\n", "ERR:104 SetDNF 0 31 x : 1"},
      {"SetDNF ABC 31 x\n", "ERR:202 SetDNF ABC 31 x : 1"},
      {"SetDNF 2\n", "ERR:104 SetDNF 2 : 1"},
      {"SetDNF 99999999999 31 x\n", "ERR:104 SetDNF 99999999999 31 x : 1"},
      {"SetDNF(2 31 x)\r\n", "NFO:9 1"},
      {"EnableDetections(\"MARATHON\")\n", "NFO:12 1"},
      {"DisableDetections \"marathon\"\n", "NFO:13 1"},
      {"StartRace(\"marathon\" 09:30:00.00)\n", "NFO:10 1"},
      {"SetRaceTime(\"10 KM\" 00:30:00)\n", "NFO:14 1"},
  };
  auto client = Connect();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(client->Ask(c.line), c.answer);
  }
  CDocLocker lock("test");
  EXPECT_EQ(Runner(1).m_bStopped, 1);
  EXPECT_EQ(Runner(0).m_bStopped, 0) << "bib 0 names no runner";
  EXPECT_EQ(Race(1).m_bIgnoreAllDetections, 1);
  CChrono midnight;
  midnight.SetToStartOfToday();
  EXPECT_EQ(Race(1).m_startTime, midnight + DetectionServerTime(9, 30, 0));
  EXPECT_EQ(Race(1).GetDetector(1).m_referenceTime, DetectionServerTime(9, 30, 0));
  EXPECT_EQ(Race(0).m_startTime, midnight + DetectionServerTime(9, 30, 0))
      << "running for 30 minutes at 10:00";
  EXPECT_EQ(Race(0).GetDetector(0).m_referenceTime, DetectionServerTime(9, 30, 0));
  EXPECT_TRUE(m_doc.IsModified());
}

// The link's start command gives the start the timekeepers' clocks show on the day it is
// given, also when the clocks change between the command and the start: a race started in the
// night for the morning, or told at noon that it started at 01:30. A start sent just after
// midnight for a race started just before it is the evening's.
TEST_F(DetectionServerTest, StartCommandGivesTheTimeTheClocksShowInTheParisZone) {
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  auto client = Connect();
  struct Row {
    int hour;
    int minute;
    const char* start;
    int dayShift;
  };
  const Row kRows[] = {{1, 10, "08:00:00.00", 0},
                       {12, 10, "01:30:00.00", 0},
                       {12, 10, "09:30:00.25", 0},
                       {0, 5, "23:59:58.00", -1},
                       {0, 10, "23:50:00.00", -1}};
  for (const testkit::ZoneDay& d : testkit::kParisZoneDays) {
    for (const Row& row : kRows) {
      SCOPED_TRACE(std::string(d.why) + ", at " + std::to_string(row.hour) + ":" +
                   std::to_string(row.minute) + " for " + row.start);
      {
        CDocLocker lock("test");
        Race(1).m_startTime.Clear();
      }
      m_clock.Clock().Set(testkit::LocalInstant(2026, d.month, d.day, row.hour, row.minute));
      EXPECT_EQ(client->Ask("StartRace(\"marathon\" " + std::string(row.start) + ")\n"),
                "NFO:10 1");
      CDocLocker lock("test");
      EXPECT_EQ(Race(1).m_startTime.FormatClockTimeFraction(), row.start);
      const std::chrono::year_month_day day{
          std::chrono::sys_days{std::chrono::year{2026} / d.month / d.day} +
          std::chrono::days{row.dayShift}};
      char date[16];
      std::snprintf(date, sizeof date, "2026%02u%02u", static_cast<unsigned>(day.month()),
                    static_cast<unsigned>(day.day()));
      EXPECT_EQ(Race(1).m_startTime.FormatDateYYYYMMDD(), date);
      EXPECT_EQ(Race(1).GetDetector(0).m_referenceTime.Format(), row.start);
    }
  }
}

// A start detected at 23:59:58 and handled a few seconds after midnight starts the race that
// evening: the link's race clock reads the seconds it has run, not a start a day ahead.
TEST_F(DetectionServerTest, AStartDetectedJustBeforeMidnightStartsTheRaceThatEvening) {
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  auto client = Connect();
  for (const testkit::ZoneDay& d : testkit::kParisZoneDays) {
    SCOPED_TRACE(d.why);
    {
      CDocLocker lock("test");
      Race(1).m_startTime.Clear();
      Race(1).GetDetector(0).m_wRole = CDozDetector::kRoleStart;
      for (int i = 0; i < Race(1).GetDetectorCount(); ++i)
        Race(1).GetDetector(i).m_referenceTime.Clear();
      Runner(2).m_pCourse = &Race(1);
      Runner(2).m_passings.clear();
    }
    m_clock.Clock().Set(testkit::LocalInstant(2026, d.month, d.day, 0, 0, 5));
    const auto answer = client->Ask("AddDozClock A 3 23:59:58\n");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind("RES:1 ", 0), 0u) << *answer;
    {
      CDocLocker lock("test");
      EXPECT_EQ(Race(1).m_startTime.FormatClockTimeFraction(), "23:59:58.00");
      const std::chrono::year_month_day evening{
          std::chrono::sys_days{std::chrono::year{2026} / d.month / d.day} - std::chrono::days{1}};
      char date[16];
      std::snprintf(date, sizeof date, "2026%02u%02u", static_cast<unsigned>(evening.month()),
                    static_cast<unsigned>(evening.day()));
      EXPECT_EQ(Race(1).m_startTime.FormatDateYYYYMMDD(), date);
    }
    const auto races = client->Ask("GetRaceList\n");
    ASSERT_TRUE(races);
    EXPECT_NE(races->find("\\Marathon\\00:00:07.00"), std::string::npos) << *races;
  }
}

// The race commands of the link leave no stale time or rank behind them: a race re-timed counts
// its runners from its new start, a runner marked as having abandoned leaves the ranking, at
// the answer, for the list and for a save alike.
TEST_F(DetectionServerTest, RaceCommandsLeaveNoStaleTimeOrRank) {
  {
    CDocLocker lock("test");
    Race(0).GetDetector(0).m_wRole = CDozDetector::kRoleArrival;
    for (CDozDetector* d : {&Race(0).GetDetector(0), &Race(0).GetDetector(1)})
      d->m_referenceTime = DetectionServerTime(8, 57, 56, 550);
    Runner(0).m_passings.push_back(
        std::make_unique<CIntermChrono>(DetectionServerTime(9, 58, 0), "31", 1));
    Runner(1).m_passings.push_back(
        std::make_unique<CIntermChrono>(DetectionServerTime(10, 0, 4, 400), "31", 2));
    for (size_t i : {0u, 1u}) Runner(i).RecomputeResults();
    m_doc.RecomputeRunnerRanks();
    ASSERT_EQ(Runner(0).m_wGeneralRank, 1);
    ASSERT_EQ(Runner(1).m_wGeneralRank, 2);
  }
  auto client = Connect();
  // At 10:00 the race has run 30 minutes: it started at 9:30.
  EXPECT_EQ(client->Ask("SetRaceTime(\"10 km\" 00:30:00)\n"), "NFO:14 1");
  {
    CDocLocker lock("test");
    EXPECT_EQ(Runner(1).GetOfficialTime() - Race(0).m_startTime,
              DetectionServerTime(0, 30, 4, 400));
    EXPECT_EQ(Runner(0).GetOfficialTime() - Race(0).m_startTime, DetectionServerTime(0, 28, 0));
  }
  EXPECT_EQ(client->Ask("SetDNF 1 31 x\n"), "NFO:9 1");
  // The ranking orders the list: the runners are found by their bibs.
  CDocLocker lock("test");
  const CRunner* stopped = m_doc.FindRunnerWithBib(1);
  const CRunner* second = m_doc.FindRunnerWithBib(2);
  ASSERT_TRUE(stopped != nullptr && second != nullptr);
  EXPECT_EQ(stopped->m_bStopped, 1);
  EXPECT_EQ(stopped->m_wGeneralRank, 0) << "no rank for a runner who abandoned";
  EXPECT_EQ(second->m_wGeneralRank, 1);
}

// The race commands carry the logged message in their error answer, without the log line's
// date and time.
TEST_F(DetectionServerTest, RaceCommandErrorsCarryTheLoggedMessage) {
  struct Case {
    const char* line;
    const char* head;
    const char* logged;
  };
  const Case kCases[] = {
      {"StartRace(\"10 km\" 09:00:00)\r\n",
       "ERR:104 StartRace(\"10 km\" 09:00:00)<CR> : ", "StartRace: Race already started: 10 km"},
      {"StartRace \"Nope\" 09:00:00\n",
       "ERR:104 StartRace \"Nope\" 09:00:00 : ", "StartRace: Race not found: Nope"},
      {"StartRace \"\" 09:00\n",
       "ERR:104 StartRace \"\" 09:00 : ", "StartRace: Invalid arguments:"},
      {"StartRace \"Marathon\" 9h\n",
       "ERR:104 StartRace \"Marathon\" 9h : ", "StartRace: Invalid time: 9h"},
      {"StartRace \"Marathon\" 09:61:00\n",
       "ERR:104 StartRace \"Marathon\" 09:61:00 : ", "StartRace: Invalid time: 09:61:00"},
      // A start is a time of day: the hours a detection may carry past midnight are not one.
      {"StartRace \"Marathon\" 24:00:01\n",
       "ERR:104 StartRace \"Marathon\" 24:00:01 : ", "StartRace: Invalid time: 24:00:01"},
      {"SetRaceTime \"10 km\" -00:10:00\n",
       "ERR:104 SetRaceTime \"10 km\" -00:10:00 : ", "SetRaceTime: Invalid time: -00:10:00"},
      {"SetRaceTime \"10 km\"\n",
       "ERR:104 SetRaceTime \"10 km\" : ", "SetRaceTime: Invalid arguments:"},
      {"EnableDetections Marathon\n", "ERR:104 EnableDetections Marathon : ",
       "EnableOrDisableDetections: EnableDetections: Invalid arguments:"},
      {"DisableDetections(\"Nope\")\n",
       "ERR:104 DisableDetections(\"Nope\") : ", "EnableOrDisableDetections: Race not found: Nope"},
  };
  auto client = Connect();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    const auto answer = client->Ask(c.line);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind(c.head, 0), 0u) << *answer;
    EXPECT_EQ(answer->find(c.logged), std::string(c.head).size()) << *answer;
    EXPECT_NE(m_log.Text().find(c.logged), std::string::npos) << "the log keeps the line";
  }
  EXPECT_FALSE(Race(1).HasStartTime());
}

TEST_F(DetectionServerTest, ACompetitionWithoutRunnersAnswersOnlyTheFirstCommands) {
  {
    CDocLocker lock("test");
    static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
  }
  auto client = Connect();
  EXPECT_EQ(client->Ask("GetRaceList\n"), "ERR:102 GetRaceList");
  EXPECT_EQ(client->Ask("Hello\n"), "ERR:102 Hello");
  EXPECT_EQ(client->Ask("\r\n"), "ERR:102 <CR>");
  EXPECT_EQ(client->Ask("GetMode\n"), "NFO:24 DODORAVO");
  EXPECT_NE(m_log.Text().find("Command ignored. No race or runner defined. Cmd was: Hello"),
            std::string::npos);
}

// rimbo32 listens before a competition is open (the empty document of its start, or one whose
// races are not made yet): every detection, in each of its forms, is refused as "no race" (the
// timing program keeps it to send again), nothing is made and the competition stays unmodified.
// Once a race is there, a bib nobody wears is made a runner as before.
TEST_F(DetectionServerTest, WithoutARaceEveryDetectionIsRefusedAsNoRace) {
  {
    CDocLocker lock("test");
    static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
    m_doc.GetRaceList().clear();
    m_doc.SetModifiedFlag(false);
  }
  auto client = Connect();
  const char* const kLines[] = {
      "AddDozClock 31 7 10:00:00\n",
      "AddDozClock(0001\t31\t7\t10:00:00)\r\n",
      "AddDozClock(0001\t31\t7\t01\t10:00:00)\r\n",
      "AddDozTime 31 7 10:00:00\n",
      "AddDozTime(0001 31 7 01 10:00:00)\n",
      "adddozclock 31 0 10:00:00\n",
  };
  for (const char* line : kLines) {
    SCOPED_TRACE(line);
    const auto answer = client->Ask(line);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind("ERR:102 ", 0), 0u) << *answer;
  }
  {
    CDocLocker lock("test");
    EXPECT_TRUE(m_doc.GetRunnerList().empty());
    EXPECT_FALSE(m_doc.IsModified());
  }
  EXPECT_NE(m_log.Text().find("Detection kept out: no race in the competition: AddDozClock 31 7"),
            std::string::npos)
      << m_log.Text();

  AddRace("10 km", {"31"});
  const auto taken = client->Ask("AddDozClock 31 7 10:00:00\n");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->rfind("RES:1 ", 0), 0u) << *taken;
  CDocLocker lock("test");
  ASSERT_EQ(m_doc.GetRunnerList().size(), 1u) << "a runner made for bib 7";
  EXPECT_EQ(Runner(0).m_nBib, 7);
  EXPECT_TRUE(m_doc.IsModified());
}

// A client pairs the answers with its lines in order: every detection is answered, also while
// a result monitor is connected in a layout the live ranking does not write.
TEST_F(DetectionServerTest, EveryDetectionIsAnsweredWhateverTheMonitorsLayout) {
  ASSERT_TRUE(StartResultServer(0));
  const uint16_t saved = g_wBDDFlags;
  LinkClient monitor(GetResultServerPort());
  ASSERT_TRUE(WaitFor([] { return GetResultMonitorCount() == 1; }));
  auto client = Connect();
  const struct {
    uint16_t mode;
    int bib;
  } kCases[] = {{0, 1}, {3, 2}, {8, 3}};
  for (const auto& [mode, bib] : kCases) {
    SCOPED_TRACE(mode);
    g_wBDDFlags = mode;
    const std::string line =
        "AddDozClock 31 " + std::to_string(bib) + " 10:0" + std::to_string(mode) + ":00\n";
    // The Ping behind it proves the detection was not passed over.
    ASSERT_TRUE(client->Send(line + "Ping\n"));
    const auto answer = client->ReadLine();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind("RES:1 ", 0), 0u) << *answer;
    EXPECT_NE(answer->find("\\" + std::to_string(bib) + "\\"), std::string::npos) << *answer;
    EXPECT_EQ(client->ReadLine(), "NFO:20 ");
  }
  g_wBDDFlags = saved;
  StopResultServer();
}

// The result monitors' global distance counts the race's passings at the detector. Kept between
// the link's detections, it is counted from the runners once, not at every detection, and stays
// right through a photo-finish result file that ends a runner's mark: the passing his mark kept
// aside counts again from then on.
TEST_F(DetectionServerTest, TheGlobalDistanceIsCountedOnceAndFollowsAPhotoFinishFile) {
  {
    CDocLocker lock("test");
    Race(0).GetDetector(0).m_nMaxPassings = 10;  // laps at 31
    Runner(2).m_strLastName = "DUPONT";
    Runner(2).m_strFirstName = "Jean";
    Runner(2).m_bStopped = 1;
  }
  detection_test::GlobalDistanceMonitor monitor;
  ASSERT_TRUE(monitor.Ready());
  auto client = Connect();
  // The race's passings at 31 the monitor is told with a runner's lap.
  const auto lap = [&](int bib, const char* time) -> std::string {
    const auto answer = client->Ask("AddDozClock 31 " + std::to_string(bib) + " " + time + "\n");
    if (!answer || answer->rfind("RES:", 0) != 0) return "refused: " + answer.value_or("none");
    return monitor.NextCount();
  };
  // Bib 3 stopped (DNF): his lap is kept aside, counted nowhere, and nothing is ranked.
  ASSERT_TRUE(client->Ask("AddDozClock 31 3 10:00:00\n"));
  uint64_t walks = 0;
  {
    CDocLocker lock("test");
    ASSERT_EQ(Runner(2).CountDetections("31", false), 0);
    walks = m_doc.GetRacePassingsWalks();
  }
  EXPECT_EQ(lap(1, "10:01:00"), "1");
  // The photo-finish gives bib 3 a time: his mark ends, his lap counts.
  const std::string path = (m_root.Path() / "heat.lif").string();
  testkit::WriteFile(path, "1,1,1,10 km,,,,,,10\r\n1,3,1,DUPONT,Jean,,1:05:00.00\r\n");
  m_backend.QueueFile(path, 2);
  m_doc.OnImportLynxFile();
  {
    CDocLocker lock("test");
    ASSERT_EQ(Runner(2).m_bStopped, 0);
    EXPECT_EQ(Runner(2).CountDetections("31", false), 1);
  }
  EXPECT_EQ(lap(2, "10:02:00"), "3");
  EXPECT_EQ(lap(3, "10:03:00"), "4");
  EXPECT_EQ(lap(1, "10:04:00"), "5");
  CDocLocker lock("test");
  EXPECT_EQ(m_doc.GetRacePassingsWalks() - walks, 2u)
      << "the race's runners counted at the first lap and after the file, not at every lap";
}

TEST_F(DetectionServerTest, WhileSuspendedOnlyAddDozClockIsRefused) {
  SetDetectionServerSuspended(true);
  auto client = Connect();
  EXPECT_EQ(client->Ask("AddDozClock(0001\t31\t2\t01\t10:00:00)\r\n"),
            "ERR:301 AddDozClock(0001<tab>31<tab>2<tab>01<tab>10:00:00)<CR>");
  // AddDozTime still reaches the competition (its answer comes from the detection push).
  ASSERT_TRUE(client->Send("AddDozTime 31 ABC 10:00:00\n"));
  EXPECT_EQ(client->ReadLine(), "ERR:202 AddDozTime 31 ABC 10:00:00");
  EXPECT_EQ(client->Ask("Ping\n"), "NFO:20 ");
  SetDetectionServerSuspended(false);
  EXPECT_EQ(client->Ask("AddDozClock 31 0 10:00:00\n"), "ERR:104 AddDozClock 31 0 10:00:00");
}

// Needs the real detection push: the accepted record is answered with the runner's "RES:" line.
TEST_F(DetectionServerTest, AddDozTimeFormsPushTheSameDetection) {
  auto client = Connect();
  const auto answer = client->Ask("AddDozTime(0001 31 2 01 10:15:22.45)\r\n");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->rfind("RES:", 0), 0u) << *answer;
  // The three-token form without parentheses is the same detection: nothing new is stored.
  (void)client->Ask("AddDozTime 31 2 10:15:22.45\n");
  // After midnight and through the detector substitution.
  {
    CDocLocker lock("test");
    m_doc.m_bAfterMidnight = true;
    m_doc.m_nMidnightLimitHour = 2;
  }
  SetDetectorSubstitution({"99", "A"});
  const auto late = client->Ask("AddDozClock 99 3 00:30:00\n");
  SetDetectorSubstitution({});
  ASSERT_TRUE(late);
  EXPECT_EQ(late->rfind("RES:", 0), 0u) << *late;
  CDocLocker lock("test");
  ASSERT_EQ(Runner(1).m_passings.size(), 1u);
  EXPECT_EQ(Runner(1).m_passings[0]->m_time, DetectionServerTime(10, 15, 22, 450));
  EXPECT_EQ(Runner(1).m_passings[0]->m_strDetector, "31");
  ASSERT_EQ(Runner(2).m_passings.size(), 1u);
  EXPECT_EQ(Runner(2).m_passings[0]->m_time, DetectionServerTime(24, 30, 0));
  EXPECT_EQ(Runner(2).m_passings[0]->m_strDetector, "A");
}

// Lines of two clients run in one queue; each client gets its own answers in its own order.
TEST_F(DetectionServerTest, TwoClientsInterleavedKeepTheirOrder) {
  auto first = Connect();
  auto second = Connect();
  std::string firstLines, secondLines;
  for (int i = 0; i < 200; ++i) {
    firstLines += i % 2 ? "GetVersion\n" : "Ping\n";
    secondLines += "GetMode\r\n";
  }
  std::thread other([&] { ASSERT_TRUE(second->Send(secondLines)); });
  ASSERT_TRUE(first->Send(firstLines));
  other.join();
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(first->ReadLine(), i % 2 ? "NFO:27 4, 6, 0, 0" : "NFO:20 ") << i;
    ASSERT_EQ(second->ReadLine(), "NFO:24 DODORAVO") << i;
  }
  EXPECT_EQ(first->ReadLine(100ms), std::nullopt);
  // Every hundredth command logs the rate (the count runs for the whole process).
  EXPECT_NE(m_log.Text().find(" dps"), std::string::npos);
  EXPECT_NE(m_log.Text().find("00 ** Processing "), std::string::npos);
}

TEST_F(DetectionServerTest, ALineOfItsLineFeedAloneClosesTheConnection) {
  auto client = Connect();
  EXPECT_EQ(client->Ask("Ping\n"), "NFO:20 ");
  ASSERT_TRUE(client->Send("\nPing\n"));
  EXPECT_TRUE(client->SeesEnd());
  EXPECT_EQ(client->Buffer(), "") << "no answer after the empty line";
  EXPECT_TRUE(WaitFor([] { return GetDetectionClientCount() == 0; }));
  EXPECT_NE(m_log.Text().find("Dtn> Detection system disconnected"), std::string::npos);
}

// Garbage is answered, an endless line ends its own connection, and a third client is served
// all along.
TEST_F(DetectionServerTest, BadClientsNeverStopTheOthers) {
  auto garbage = Connect();
  auto endless = Connect();
  auto good = Connect();
  std::string binary("\x00\xff\x80(\r", 5);
  ASSERT_TRUE(garbage->Send(binary + "\n"));
  EXPECT_EQ(garbage->ReadLine(), "ERR:103 <00>\xff\x80(<CR>");
  EXPECT_EQ(good->Ask("Ping\n"), "NFO:20 ");
  std::thread sender([&] { (void)endless->Send(std::string(1024 * 1024, 'A')); });
  EXPECT_TRUE(endless->SeesEnd());
  sender.join();
  EXPECT_EQ(endless->Buffer(), "");
  EXPECT_EQ(good->Ask("GetMode\n"), "NFO:24 DODORAVO");
  EXPECT_EQ(garbage->Ask("Ping\n"), "NFO:20 ");
  EXPECT_NE(m_log.Text().find("Line of more than 4095 bytes"), std::string::npos);
  // A line of exactly 4095 bytes is still a command.
  EXPECT_EQ(good->Ask(std::string(4095, 'z') + "\n"), "ERR:103 " + std::string(4095, 'z'));
}

// A client that leaves while its command waits: the command still runs, nobody is answered in
// its place, and nothing breaks.
TEST_F(DetectionServerTest, AClientGoneWhileQueuedGetsNoAnswerAndBreaksNothing) {
  StopDetectionProcessingThread();
  {
    auto leaving = Connect();
    ASSERT_TRUE(leaving->Send("SetDNF 3 31 x\nPing\n"));
    ASSERT_TRUE(WaitFor([] { return GetQueuedDetectionCommandCount() == 2; }));
  }
  ASSERT_TRUE(WaitFor([] { return GetDetectionClientCount() == 0; }));
  auto next = Connect();
  StartDetectionProcessingThread();
  EXPECT_EQ(next->Ask("GetVersion\n"), "NFO:27 4, 6, 0, 0");
  CDocLocker lock("test");
  EXPECT_EQ(Runner(2).m_bStopped, 1);
  EXPECT_EQ(next->ReadLine(100ms), std::nullopt);
}

TEST_F(DetectionServerTest, DuringTheArrivalsRepairNewConnectionsAreRefused) {
  auto before = Connect();
  EXPECT_EQ(CloseAllDetectionClients(), 1);
  EXPECT_TRUE(before->SeesEnd());
  ASSERT_TRUE(WaitFor([] { return GetDetectionClientCount() == 0; }));
  SetArrivalsRepairRunning(true);
  LinkClient refused(m_port);
  EXPECT_EQ(refused.ReadLine(), "ERR:1000 Connections disabled during arrivals repair");
  EXPECT_TRUE(refused.SeesEnd());
  EXPECT_EQ(GetDetectionClientCount(), 0);
  SetArrivalsRepairRunning(false);
  auto after = Connect();
  EXPECT_EQ(after->Ask("Ping\n"), "NFO:20 ");
}

TEST_F(DetectionServerTest, TheMainWindowHearsOfConnections) {
  std::vector<bool> changes;
  SetDetectionClientsChangedHandler([&changes](bool connected) { changes.push_back(connected); });
  {
    auto client = Connect();
    EXPECT_EQ(client->Ask("Ping\n"), "NFO:20 ");
  }
  ASSERT_TRUE(WaitFor([] { return GetDetectionClientCount() == 0; }));
  ASSERT_TRUE(m_backend.WaitForPostedCalls(2, 20s));
  m_backend.RunPostedCalls();
  SetDetectionClientsChangedHandler({});
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

using detection_test::Fields;
using detection_test::kFieldPassings;
using detection_test::kFieldStatus;

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A time outside the four days a timing program counts past midnight or with a field out of
// range, and a chip no bib can be, are faulty records: refused as such (104), never ranked. The
// edges inside are taken.
TEST_F(DetectionServerTest, ImpossibleTimesAndChipsAreRefused) {
  g_bAutoCreateRunners = true;
  struct Case {
    const char* line;
    bool refused;
    const char* why;
  };
  const Case kCases[] = {
      {"AddDozClock 31 2 -10:00:00\n", true, "a negative time of day"},
      {"AddDozClock 31 2 99:99:99\n", true, "minutes and seconds of 99"},
      {"AddDozClock 31 2 25:61:99\n", true, "hours beyond the day, minutes of 61"},
      {"AddDozClock 31 2 96:00:00\n", true, "beyond the fourth day"},
      {"AddDozTime(0001 31 2 01 10:60:00)\r\n", true, "minutes of 60"},
      {"AddDozClock 31 12345678901234567890 10:00:00\n", true, "a 20-digit chip"},
      {"AddDozClock 31 2147483648 10:00:00\n", true, "one beyond the largest bib"},
      {"AddDozClock 31 2 23:59:59.99\n", false, "the last hundredth of the day"},
      {"AddDozClock 31 123456789 10:00:00\n", false, "a 9-digit chip is its bib"},
      {"AddDozClock 31 3 24:00:00.01\n", false, "after midnight, one day passed"},
      {"AddDozClock 31 3 95:59:59.99\n", false, "the last hundredth of the fourth day"},
  };
  auto client = Connect();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const auto answer = client->Ask(c.line);
    ASSERT_TRUE(answer);
    if (c.refused)
      EXPECT_EQ(answer->rfind("ERR:104 ", 0), 0u) << *answer;
    else
      EXPECT_EQ(answer->rfind("RES:", 0), 0u) << *answer;
  }
  EXPECT_NE(m_log.Text().find("chip 12345678901234567890 too large for a bib number"),
            std::string::npos);
  CDocLocker lock("test");
  ASSERT_EQ(Runner(1).m_passings.size(), 1u) << "only the last hundredth of the day";
  EXPECT_EQ(Runner(1).m_passings[0]->m_time, DetectionServerTime(23, 59, 59, 990));
  EXPECT_EQ(m_doc.GetRunnerList().back()->m_nBib, 123456789);
  EXPECT_EQ(m_doc.GetRunnerList().size(), 4u) << "no runner for the refused chips";
}

// A line the server refuses leaves the competition as it was: no "*" in the title, nothing for
// the background copy to write, the passings counts kept, the window's checks left alone. A
// line that changes something still marks it, and a line that changes nothing (the repeat of a
// passing held, a race disabled twice) does not.
TEST_F(DetectionServerTest, OnlyALineThatChangesSomethingMarksTheCompetition) {
  enum Outcome { kRefused, kChangesNothing, kChanges };
  struct Case {
    const char* line;
    Outcome outcome;
    const char* why;
  };
  const Case kCases[] = {
      {"AddDozClock 31 2 99:99:99\n", kRefused, "a detection with a bad time"},
      {"AddDozClock 31 0 10:00:00\n", kRefused, "a detection for bib 0"},
      {"AddDozClock 31 ZZ9 10:00:00\n", kRefused, "a chip in no table"},
      {"AddDozTime 31 2\n", kRefused, "a detection without its time"},
      {"StartRace(\"Nobody's race\" 09:30:00)\n", kRefused, "a start of a race nobody has"},
      {"StartRace(Marathon)\n", kRefused, "a start without its arguments"},
      {"StartRace(\"Marathon\" 9h30)\n", kRefused, "a start at no time"},
      {"StartRace(\"10 km\" 09:30:00)\n", kRefused, "a start of a race started already"},
      {"SetRaceTime(\"Nobody's race\" 00:10:00)\n", kRefused, "a race time of nobody's race"},
      {"EnableDetections(Marathon)\n", kRefused, "detections of an unquoted race"},
      {"DisableDetections(\"Nobody's race\")\n", kRefused, "detections of nobody's race"},
      {"SetDNF ZZ9 31 x\n", kRefused, "a DNF of a chip in no table"},
      {"SetDNF 0 31 x\n", kRefused, "a DNF of bib 0"},
      {"SetDNF 999 31 x\n", kRefused, "a DNF of a bib nobody wears"},
      {"AddDozClock 31 2 10:00:00\n", kChanges, "a new passing"},
      {"AddDozClock 31 2 10:00:00\n", kChangesNothing, "the repeat of a passing held"},
      {"DisableDetections(\"Marathon\")\n", kChanges, "a race's detections disabled"},
      {"DisableDetections(\"Marathon\")\n", kChangesNothing, "disabled again"},
      {"EnableDetections(\"Marathon\")\n", kChanges, "enabled again"},
      {"SetDNF 3 31 x\n", kChanges, "a runner's DNF"},
      {"StartRace(\"Marathon\" 09:30:00)\n", kChanges, "a race started"},
  };
  auto client = Connect("127.0.0.8");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    {
      CDocLocker lock("test");
      m_doc.SetModifiedFlag(false);
    }
    const int64_t wide = GetCompetitionWideDetectionChangeCount();
    const auto answer = client->Ask(c.line);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->rfind("ERR:", 0) == 0, c.outcome == kRefused) << *answer;
    CDocLocker lock("test");
    EXPECT_EQ(m_doc.IsModified(), c.outcome == kChanges);
    if (c.outcome == kRefused) {
      EXPECT_EQ(GetCompetitionWideDetectionChangeCount(), wide)
          << "a refused line changes no runner beyond a detection's";
    }
  }
}

// Chip readers repeat their reads: the same detection again stores nothing, answers as an
// unchanged time and warns of nothing; a later one on an arrival keeps the rules' code.
TEST_F(DetectionServerTest, TheSameDetectionAgainIsOnePassing) {
  {
    CDocLocker lock("test");
    Race(0).GetDetector(1).m_wRole = CDozDetector::kRoleArrival;
  }
  auto client = Connect();
  const auto first = client->Ask("AddDozClock(0001 A 2 01 10:15:22.45)\r\n");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->rfind("RES:", 0), 0u) << *first;
  EXPECT_EQ(Fields(*first).at(kFieldStatus), "3");
  const std::string logBefore = m_log.Text();
  for (const char* line :
       {"AddDozClock(0001 A 2 01 10:15:22.45)\r\n", "AddDozClock A 2 10:15:22.45\n"}) {
    SCOPED_TRACE(line);
    const auto again = client->Ask(line);
    ASSERT_TRUE(again);
    ASSERT_EQ(again->rfind("RES:", 0), 0u) << *again;
    const auto fields = Fields(*again);
    EXPECT_EQ(fields.at(kFieldStatus), "0");
    EXPECT_EQ(fields.at(kFieldPassings), "1");
    // The sender shows this answer: the runner's time as it stands, not an empty one.
    EXPECT_EQ(fields.at(kFieldTime), Fields(*first).at(kFieldTime));
  }
  EXPECT_NE(Fields(*first).at(kFieldTime), "00:00:00");
  const std::string added = m_log.Text().substr(logBefore.size());
  EXPECT_EQ(added.find("WARNING"), std::string::npos) << added;
  EXPECT_EQ(added.find("ERROR"), std::string::npos) << added;
  {
    CDocLocker lock("test");
    EXPECT_EQ(Runner(1).m_passings.size(), 1u);
  }
  // Two seconds later on the arrival, which takes one passing: within the minimum interval the
  // first time stands (nothing changes); beyond it the passing is stored as a new one.
  const auto later = client->Ask("AddDozClock A 2 10:15:24.45\n");
  ASSERT_TRUE(later);
  EXPECT_EQ(Fields(*later).at(kFieldStatus), "0") << *later;
  EXPECT_EQ(Fields(*later).at(kFieldPassings), "1") << *later;
  const double interval = g_dMinDetectionDelta;
  g_dMinDetectionDelta = 1.0;
  const auto beyond = client->Ask("AddDozClock A 2 10:15:26.45\n");
  ASSERT_TRUE(beyond);
  EXPECT_EQ(Fields(*beyond).at(kFieldStatus), "3") << *beyond;
  // The repeat of it is no extra passing either, and is counted as its first answer counted:
  // the arrival takes one passing.
  const std::string logBeforeRepeat = m_log.Text();
  const auto repeated = client->Ask("AddDozClock A 2 10:15:26.45\n");
  g_dMinDetectionDelta = interval;
  ASSERT_TRUE(repeated);
  EXPECT_EQ(Fields(*repeated).at(kFieldStatus), "0") << *repeated;
  EXPECT_EQ(Fields(*beyond).at(kFieldPassings), "1") << *beyond;
  EXPECT_EQ(Fields(*repeated).at(kFieldPassings), "1") << *repeated;
  EXPECT_EQ(Fields(*repeated).at(kFieldTime), Fields(*beyond).at(kFieldTime)) << *repeated;
  EXPECT_EQ(m_log.Text().find("WARNING", logBeforeRepeat.size()), std::string::npos);
  CDocLocker lock("test");
  EXPECT_EQ(Runner(1).m_passings.size(), 2u);
}

// A resend after a lost connection is answered with the count the first answer gave: on an
// intermediate detector that takes two passings, a third one stored is counted as two in its
// first answer and in the repeat.
TEST_F(DetectionServerTest, ARepeatIsAnsweredWithTheFirstAnswersCount) {
  {
    CDocLocker lock("test");
    Race(0).GetDetector(0).m_wRole = CDozDetector::kRoleIntermediate;
    Race(0).GetDetector(0).m_nMaxPassings = 2;
  }
  auto client = Connect();
  const struct {
    const char* line;
    const char* passings;
  } kCases[] = {
      {"AddDozClock 31 3 10:20:00\n", "1"},
      {"AddDozClock 31 3 10:25:00\n", "2"},
      {"AddDozClock 31 3 10:30:00\n", "2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const auto first = client->Ask(c.line);
    const auto again = client->Ask(c.line);
    ASSERT_TRUE(first && again);
    ASSERT_EQ(first->rfind("RES:", 0), 0u) << *first;
    ASSERT_EQ(again->rfind("RES:", 0), 0u) << *again;
    EXPECT_EQ(Fields(*again).at(kFieldStatus), "0") << *again;
    EXPECT_EQ(Fields(*first).at(kFieldPassings), c.passings) << *first;
    EXPECT_EQ(Fields(*again).at(kFieldPassings), c.passings) << *again;
  }
  CDocLocker lock("test");
  EXPECT_EQ(Runner(2).m_passings.size(), 3u);
}

// A runner who changes race counts no passing on a detector the new race lacks: the start of
// the new race is taken, and the passings that left are kept aside, each one logged.
TEST_F(DetectionServerTest, AStartAfterARaceChangeIsTaken) {
  {
    CDocLocker lock("test");
    AddRace("Trail", {"S", "F"});
    Race(2).GetDetector(0).m_wRole = CDozDetector::kRoleStart;
    Race(2).GetDetector(1).m_wRole = CDozDetector::kRoleArrival;
    Runner(0).m_passings.push_back(
        std::make_unique<CIntermChrono>(DetectionServerTime(9, 10, 0), "31", 1));
    Runner(0).m_passings.push_back(
        std::make_unique<CIntermChrono>(DetectionServerTime(9, 20, 0), "A", 1));
  }
  auto client = Connect();
  const auto answer = client->Ask("AddDozClock S 1 09:30:00\n");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->rfind("RES:", 0), 0u) << *answer;
  const std::string log = m_log.Text();
  EXPECT_NE(log.find("passing kept, not counted, detector 31, time 09:10:00.00"), std::string::npos)
      << log;
  EXPECT_NE(log.find("passing kept, not counted, detector A, time 09:20:00.00"), std::string::npos)
      << log;
  CDocLocker lock("test");
  EXPECT_EQ(Runner(0).m_pCourse, &Race(2));
  ASSERT_EQ(Runner(0).m_passings.size(), 1u);
  EXPECT_EQ(Runner(0).m_passings[0]->m_strDetector, "S");
  EXPECT_EQ(Runner(0).m_passings[0]->m_time, DetectionServerTime(9, 30, 0));
  // The passings that left count nowhere, but the runner keeps them.
  ASSERT_EQ(GetPassingsAside(Runner(0)).size(), 2u);
  EXPECT_EQ(GetPassingsAside(Runner(0))[0].m_strDetector, "31");
  EXPECT_EQ(GetPassingsAside(Runner(0))[1].m_strDetector, "A");
}

// A client that sends faster than its commands run is held back by TCP beyond its fill of
// queued commands; another client's commands are read meanwhile and served in turn, not
// behind the flood; every flood command is answered, in order.
TEST_F(DetectionServerTest, AFloodingClientWaitsItsTurn) {
  constexpr int kFloodLines = 5000;
  auto flood = Connect();
  auto steady = Connect();
  std::atomic<int> answered{0};
  std::atomic<bool> inOrder{true};
  std::jthread reader([&] {
    for (int i = 0; i < kFloodLines; ++i) {
      const auto line = flood->ReadLine(std::chrono::seconds(60));
      char head[32];
      std::snprintf(head, sizeof head, "ERR:103 Flood%05d", i);
      if (!line || line->rfind(head, 0) != 0) {
        inOrder = false;
        return;
      }
      ++answered;
    }
  });
  std::optional<std::jthread> sender;
  size_t floodsBefore = 0;
  {
    // Every command past the first nine looks at the competition: holding it stops the
    // processing thread, as a long operation of the timekeeper would.
    CDocLocker lock("test");
    sender.emplace([&] {
      std::string lines;
      for (int i = 0; i < kFloodLines; ++i) {
        char head[32];
        std::snprintf(head, sizeof head, "Flood%05d", i);
        lines += head + std::string(kMaxDetectionLine - 10, 'x') + "\n";
      }
      EXPECT_TRUE(flood->Send(lines));
    });
    // One command is taken off the queue and waits for the competition.
    ASSERT_TRUE(WaitFor(
        [] { return GetQueuedDetectionCommandCount() == kMaxQueuedPerDetectionClient - 1; }));
    ASSERT_TRUE(steady->Send("Steady\n"));
    ASSERT_TRUE(
        WaitFor([] { return GetQueuedDetectionCommandCount() == kMaxQueuedPerDetectionClient; }));
    EXPECT_EQ(GetQueuedDetectionCommandCount(), kMaxQueuedPerDetectionClient);
    floodsBefore = CountOf(m_log.Text(), "Unknown command: Flood");
  }
  EXPECT_EQ(steady->ReadLine(), "ERR:103 Steady");
  sender->join();
  reader.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(answered, kFloodLines);
  const std::string log = m_log.Text();
  const size_t steadyAt = log.find("Unknown command: Steady");
  ASSERT_NE(steadyAt, std::string::npos);
  EXPECT_LT(steadyAt, log.find("Unknown command: Flood00003")) << "served in turn";
  EXPECT_EQ(CountOf(log.substr(0, steadyAt), "Unknown command: Flood"), floodsBefore + 1)
      << "only the flood's command that waited for the competition goes first, not its backlog";
  EXPECT_EQ(steady->Ask("Ping\n"), "NFO:20 ");
}

// Sends `count` lines of the longest size (`word`: five letters at most) from a thread of its
// own, each answered with one as long, while the competition is held: the server reads the
// client's fill of commands before it runs any, then the lock goes and they run with nothing
// read until the client is paused, their answers three times what a client may leave unread.
std::jthread SendFillOfLongLines(LinkClient& client, int count, const char* word) {
  std::optional<std::jthread> sender;
  {
    CDocLocker lock("test");
    sender.emplace([&client, count, word] {
      std::string lines;
      for (int i = 0; i < count; ++i) {
        char head[32];
        std::snprintf(head, sizeof head, "%s%05d", word, i);
        lines += head + std::string(kMaxDetectionLine - 10, 'x') + "\n";
      }
      (void)client.Send(lines);  // fails once the server ended the connection
    });
    EXPECT_TRUE(WaitFor(
        [] { return GetQueuedDetectionCommandCount() == kMaxQueuedPerDetectionClient - 1; }));
  }
  EXPECT_TRUE(WaitFor([] { return GetQueuedDetectionCommandCount() == 0; }));
  EXPECT_GE(kMaxQueuedPerDetectionClient * kMaxDetectionLine, 3 * kMaxDetectionUnreadAnswers);
  return std::move(*sender);
}

// A client that sends a burst and reads its answers late (its reading thread held up) is held
// back by TCP once its unread answers reach their bound, never closed for them: every command
// is answered, in order.
TEST_F(DetectionServerTest, AClientThatReadsItsAnswersLateLosesNone) {
  constexpr int kLines = 1500;
  auto client = Connect();
  std::jthread sender = SendFillOfLongLines(*client, kLines, "Late");
  for (int i = 0; i < kLines; ++i) {
    char head[32];
    std::snprintf(head, sizeof head, "ERR:103 Late%05d", i);
    const auto line = client->ReadLine();
    ASSERT_TRUE(line) << i;
    ASSERT_EQ(line->rfind(head, 0), 0u) << i;
  }
  sender.join();
  EXPECT_EQ(client->Ask("Ping\n"), "NFO:20 ");
  EXPECT_EQ(m_log.Text().find("closed"), std::string::npos) << m_log.Text();
}

// A client whose socket takes none of its answers for the limit is closed, and logged; until
// then it stays, and another client is served all along.
TEST_F(DetectionServerTest, AClientThatReadsNoneOfItsAnswersIsClosedAfterTheLimit) {
  auto stalled = Connect();
  auto other = Connect();
  std::jthread sender = SendFillOfLongLines(*stalled, 1100, "Stuck");
  // The answers stop moving once the buffers between the two are full.
  ASSERT_TRUE(stalled->WaitUntilSettled());
  m_steady.Clock().Advance(kDetectionUnfinishedLineLimit - 1s);
  // The second line is read after the server looked at its clients on the clock moved on.
  EXPECT_EQ(other->Ask("Ping\n"), "NFO:20 ");
  EXPECT_EQ(other->Ask("Ping\n"), "NFO:20 ");
  EXPECT_EQ(GetDetectionClientCount(), 2);
  m_steady.Clock().Advance(1s);
  // Counted gone before the stalled client reads: a read would move its answers again.
  EXPECT_TRUE(WaitFor([] { return GetDetectionClientCount() == 1; }));
  EXPECT_TRUE(stalled->SeesEnd());
  EXPECT_EQ(CountOf(m_log.Text(), "1 detection systems closed: their answers unread for 60 s"), 1u)
      << m_log.Text();
  EXPECT_EQ(other->Ask("Ping\n"), "NFO:20 ");
  sender.join();
}

// Waits until no command waits its turn and none was processed for a moment: what may run ran.
bool WaitUntilIdle() {
  int64_t last = -1;
  return WaitFor([&last] {
    const int64_t processed = GetProcessedDetectionCommandCount();
    if (GetQueuedDetectionCommandCount() != 0 || processed != last) {
      last = processed;
      std::this_thread::sleep_for(200ms);
      return false;
    }
    return true;
  });
}

// Clients from four hosts queue commands, each answered five times as long as its line (every
// tab written "<tab>"), and never read. The answers held for them all together stay within
// their bound: a client whose answers wait has its commands wait too. A client that reads is
// answered all along and its detection taken; a client that starts reading gets every answer
// in order; once the others leave, nothing is held for them. A paused client's commands run
// when the processing stops: its detection is taken.
TEST_F(DetectionServerTest, ClientsThatNeverReadHoldBoundedAnswers) {
  // The bound of all clients' answers, made small: six clients that never read fill it (the
  // system's buffers of each socket take some 4 MB of answers before the server holds any).
  constexpr size_t kTotal = 2 * kMaxDetectionUnreadAnswers;
  SetDetectionUnreadAnswersTotal(kTotal);
  constexpr int kSilent = 6;
  constexpr int kLines = 600;
  const std::string tabs(kMaxDetectionLine - 16, '\t');
  std::string batch;
  for (int i = 0; i < kLines; ++i) {
    char head[32];
    std::snprintf(head, sizeof head, "Quiet%05d", i);
    batch += head + tabs + "\n";
  }
  const size_t lineBytes = batch.size() / kLines;
  const size_t answerBytes = std::string_view("ERR:103 Quiet00000").size() + 5 * tabs.size() + 2;
  std::vector<std::unique_ptr<LinkClient>> silent;
  for (int i = 0; i < kSilent; ++i)
    silent.push_back(Connect("127.0.0." + std::to_string(2 + i % 4)));
  auto reader = Connect("127.0.0.9");
  // Each sends what its socket takes: the server stops reading a paused one.
  std::vector<size_t> sent;
  for (auto& client : silent) sent.push_back(client->SendWithoutWaiting(batch));
  ASSERT_GE(sent[0], lineBytes * 300);
  ASSERT_TRUE(WaitUntilIdle());
  const size_t held = GetDetectionUnreadAnswerBytes();
  EXPECT_LE(held, kTotal + (kSilent + 1) * (kDetectionUnreadAnswersShare + answerBytes))
      << "bytes of answers held for clients that never read";
  EXPECT_GE(held, kTotal) << "the clients fill the bound";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reader->Ask("Ping\n"), "NFO:20 ") << i;
  EXPECT_EQ(reader->Ask("AddDozClock(0001 31 1 01 10:15:22.45)\r\n").value_or("").rfind("RES:", 0),
            0u);

  {
    SCOPED_TRACE("a client that starts reading gets every answer, in order");
    LinkClient& late = *silent[0];
    std::jthread rest([&] { EXPECT_TRUE(late.Send(std::string_view(batch).substr(sent[0]))); });
    for (int i = 0; i < kLines; ++i) {
      char head[32];
      std::snprintf(head, sizeof head, "ERR:103 Quiet%05d<tab>", i);
      const auto line = late.ReadLine();
      ASSERT_TRUE(line) << i;
      ASSERT_EQ(line->rfind(head, 0), 0u) << i;
      ASSERT_EQ(line->size() + 2, answerBytes) << i;
    }
    rest.join();
    EXPECT_EQ(late.Ask("Ping\n"), "NFO:20 ");
  }
  {
    SCOPED_TRACE("the others leave: their commands run, nothing is held for them");
    for (size_t i = 2; i < silent.size(); ++i) silent[i]->Close();
    EXPECT_TRUE(WaitFor([] { return GetDetectionClientCount() == 3; }));
    EXPECT_TRUE(WaitUntilIdle());
    EXPECT_LE(GetDetectionUnreadAnswerBytes(), kMaxDetectionUnreadAnswers + answerBytes);
    EXPECT_EQ(reader->Ask("Ping\n"), "NFO:20 ");
  }
  {
    SCOPED_TRACE("the processing stops: a paused client's detection is taken");
    auto paused = Connect("127.0.0.6");
    // Its lines all queued before any runs, a detection last: it is paused before that one.
    std::optional<std::jthread> sender;
    {
      CDocLocker lock("test");
      sender.emplace(
          [&] { EXPECT_TRUE(paused->Send(batch + "AddDozClock(0001 31 2 01 10:16:00.00)\r\n")); });
      ASSERT_TRUE(WaitFor([] { return GetQueuedDetectionCommandCount() == kLines; }));
    }
    sender->join();
    ASSERT_TRUE(WaitUntilIdle());
    StopDetectionProcessingThread();
    EXPECT_TRUE(paused->SeesEnd());
    CDocLocker lock("test");
    EXPECT_EQ(Runner(0).m_passings.size(), 1u);
    ASSERT_EQ(Runner(1).m_passings.size(), 1u);
    EXPECT_EQ(Runner(1).m_passings[0]->m_time, DetectionServerTime(10, 16, 0));
  }
}

// With every place taken by idle connections (from eight hosts, each its share), a new client
// is answered: the longest idle connection makes room, one that never sent a line before one
// that did; the others go on, and the line is logged once a second.
TEST_F(DetectionServerTest, AtTheLimitTheLongestIdleConnectionMakesRoom) {
  std::vector<std::unique_ptr<LinkClient>> clients;
  for (int i = 0; i < kMaxDetectionClients; ++i) {
    clients.push_back(Connect("127.0.0." + std::to_string(1 + i % 8)));
    // The first one is a timing program that spoke once, longest ago.
    if (i == 0) {
      ASSERT_EQ(clients[0]->Ask("Ping\n"), "NFO:20 ");
    }
  }
  std::vector<std::unique_ptr<LinkClient>> newcomers;
  for (size_t i = 1; i <= 3; ++i) {
    newcomers.push_back(std::make_unique<LinkClient>(m_port, "127.0.0.9"));
    EXPECT_EQ(newcomers.back()->Ask("Ping\n"), "NFO:20 ") << i;
    EXPECT_TRUE(clients[i]->SeesEnd()) << "the longest idle of those that never sent a line";
    EXPECT_EQ(clients[i]->Buffer(), "");
    ASSERT_TRUE(WaitFor([] { return GetDetectionClientCount() == kMaxDetectionClients; }));
  }
  EXPECT_EQ(clients[0]->Ask("Ping\n"), "NFO:20 ");
  EXPECT_EQ(clients.back()->Ask("Ping\n"), "NFO:20 ");
  EXPECT_EQ(CountOf(m_log.Text(),
                    "256 detection systems connected: the longest idle closed to make room"),
            1u)
      << "the clock stands still: one line for the three";
}

// A timing program sits quiet between waves: however long nothing comes, its connection
// stays and its next line is answered. Only a line begun and never ended closes a connection,
// past its minute. The server's steady clock is the test's: eleven minutes pass at once.
TEST_F(DetectionServerTest, QuietClientsStayAndUnfinishedLinesAreClosed) {
  auto quiet = Connect();
  ASSERT_EQ(quiet->Ask("Ping\n"), "NFO:20 ");
  auto silent = Connect();  // never sent a line
  auto trickle = Connect();
  // A line begun, never ended, behind a whole one in the same send: one read takes both, so
  // the answer to the whole one comes after the begun line was seen, on the clock as it stood
  // (another client's answer proves nothing: its line may be read and answered first).
  ASSERT_EQ(trickle->Ask("Ping\nAddDozClock(1\t31"), "NFO:20 ");
  ASSERT_EQ(quiet->Ask("Ping\n"), "NFO:20 ");
  m_steady.Clock().Advance(std::chrono::minutes(11));
  // The server looks at its clients at least once a second: a client that connects and is
  // answered after that look proves the quiet ones were looked at with the clock moved on.
  EXPECT_TRUE(trickle->SeesEnd()) << "a line unfinished for eleven minutes";
  EXPECT_EQ(trickle->Buffer(), "");
  auto barrier = Connect();
  EXPECT_EQ(barrier->Ask("Ping\n"), "NFO:20 ");
  EXPECT_EQ(quiet->Ask("GetMode\n"), "NFO:24 DODORAVO") << "quiet for eleven minutes";
  EXPECT_EQ(silent->Ask("Ping\n"), "NFO:20 ") << "never spoke, nobody needed its place";
  EXPECT_EQ(GetDetectionClientCount(), 3);
  const std::string log = m_log.Text();
  EXPECT_NE(log.find("1 detection systems closed: a line unfinished for 60 s"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("idle"), std::string::npos) << log;
  // A line left unended for less than its minute is waited for.
  ASSERT_TRUE(quiet->Send("Pi"));
  m_steady.Clock().Advance(std::chrono::seconds(50));
  EXPECT_EQ(barrier->Ask("Ping\n"), "NFO:20 ");
  ASSERT_TRUE(quiet->Send("ng\n"));
  EXPECT_EQ(quiet->ReadLine(), "NFO:20 ");
}

// The time of day stepped on race morning (NTP puts the computer's clock right) is no time
// passed: a line being received is waited for, and a repeated log line is still held back.
TEST_F(DetectionServerTest, ASteppedTimeOfDayClosesNobody) {
  auto trickle = Connect();
  ASSERT_EQ(trickle->Ask("Ping\nAddDozClock(1\t31"), "NFO:20 ");
  auto talker = Connect();
  ASSERT_EQ(talker->Ask("Same\n"), "ERR:103 Same");
  std::vector<std::unique_ptr<LinkClient>> barriers;
  for (const auto step : {std::chrono::minutes(11), -std::chrono::minutes(30)}) {
    m_clock.Clock().Advance(step);
    // The server looks at its clients at least once a second: a client answered after a new
    // connection proves they were looked at with the time of day moved.
    barriers.push_back(Connect());
    EXPECT_EQ(barriers.back()->Ask("Ping\n"), "NFO:20 ");
    EXPECT_EQ(talker->Ask("Same\n"), "ERR:103 Same");
  }
  EXPECT_EQ(CountOf(m_log.Text(), "Unknown command: Same"), 1u)
      << "held back for a second of the steady clock, which stood still";
  ASSERT_TRUE(trickle->Send("\t2\t10:00:00)\n"));
  const auto answer = trickle->ReadLine();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->rfind("RES:1 ", 0), 0u) << *answer;
  EXPECT_EQ(m_log.Text().find("a line unfinished"), std::string::npos) << m_log.Text();
}

// Strangers crowding the timing network never close a timing program: a quiet client that
// sent a detection stays while 255 others, from eight addresses, connect and talk and one
// more comes; one address holds at most its share, a newcomer from it closing its own longest
// idle; and an address holds a handful of timing programs, the newest taking the protection
// of its longest quiet, so that its newcomers still find a place.
TEST_F(DetectionServerTest, ATimingProgramIsNeverClosedToMakeRoom) {
  auto timing = Connect();
  const auto taken = timing->Ask("AddDozClock 31 1 10:00:00\n");
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->rfind("RES:1 ", 0), 0u) << *taken;
  m_steady.Clock().Advance(std::chrono::minutes(5));
  std::vector<std::unique_ptr<LinkClient>> others;
  for (int i = 0; i < kMaxDetectionClients - 1; ++i) {
    const std::string from = "127.0.0." + std::to_string(2 + i % 8);
    others.push_back(std::make_unique<LinkClient>(m_port, from.c_str()));
    ASSERT_EQ(others.back()->Ask("Ping\n"), "NFO:20 ") << from;
  }
  ASSERT_TRUE(WaitFor([] { return GetDetectionClientCount() == kMaxDetectionClients; }));
  // One more: the longest idle of the strangers goes (the first of 127.0.0.2).
  LinkClient more(m_port, "127.0.0.10");
  EXPECT_EQ(more.Ask("Ping\n"), "NFO:20 ");
  EXPECT_TRUE(others[0]->SeesEnd());
  EXPECT_EQ(timing->Ask("AddDozClock 31 2 10:00:01\n").value_or("").rfind("RES:1 ", 0), 0u)
      << "the timing program is still connected";
  ASSERT_TRUE(WaitFor([] { return GetDetectionClientCount() == kMaxDetectionClients; }));

  // 127.0.0.10 fills its share: from then on its newcomers close its own connections.
  std::vector<std::unique_ptr<LinkClient>> crowd;
  for (int i = 1; i < kMaxDetectionClientsPerAddress; ++i) {
    crowd.push_back(std::make_unique<LinkClient>(m_port, "127.0.0.10"));
    ASSERT_EQ(crowd.back()->Ask("Ping\n"), "NFO:20 ") << i;
  }
  auto own = std::make_unique<LinkClient>(m_port, "127.0.0.10");
  EXPECT_EQ(own->Ask("Ping\n"), "NFO:20 ");
  EXPECT_TRUE(more.SeesEnd()) << "its own longest idle";
  EXPECT_TRUE(others.back()->Ask("Ping\n")) << "the other hosts keep theirs";

  // Every connection of an address gives a detection that stores a runner: a handful of them
  // are timing programs, the newest; its next newcomer closes the first, whose protection
  // went to a newer one.
  std::vector<std::unique_ptr<LinkClient>> programs;
  for (int i = 0; i < kMaxDetectionClientsPerAddress; ++i) {
    programs.push_back(std::make_unique<LinkClient>(m_port, "127.0.0.11"));
    const auto answer =
        programs.back()->Ask("AddDozClock 31 " + std::to_string(700 + i) + " 10:00:00\n");
    ASSERT_TRUE(answer) << i;
    ASSERT_EQ(answer->rfind("RES:1 ", 0), 0u) << *answer;
  }
  for (int i = 0; i < 2; ++i) {
    LinkClient newcomer(m_port, "127.0.0.11");
    EXPECT_EQ(newcomer.Ask("Ping\n"), "NFO:20 ") << i;
    EXPECT_TRUE(programs[static_cast<size_t>(i)]->SeesEnd()) << i;
  }
  EXPECT_EQ(m_log.Text().find("Connection from 127.0.0.11 refused"), std::string::npos);
  for (size_t i = programs.size() - kMaxTimingProgramsPerAddress; i < programs.size(); ++i)
    EXPECT_EQ(programs[i]->Ask("Ping\n"), "NFO:20 ") << i;
  EXPECT_EQ(timing->Ask("Ping\n"), "NFO:20 ");
}

// Lines that merely start like a detection protect nobody: eight hosts filling every place
// with connections that each sent one refused "AddDoz" line neither close the timing program
// of the computer (connected, no detection sent yet) nor keep newcomers out, from its address
// or from one that holds no connection. Once the push takes one of its detections, a
// connection is a timing program and stays.
TEST_F(DetectionServerTest, OnlyATakenDetectionMakesATimingProgram) {
  auto timing = Connect();
  ASSERT_EQ(timing->Ask("Ping\n"), "NFO:20 ");
  std::vector<std::unique_ptr<LinkClient>> strangers;
  for (int i = 0; i < kMaxDetectionClients; ++i) {
    const std::string from = "127.0.0." + std::to_string(2 + i % 8);
    strangers.push_back(std::make_unique<LinkClient>(m_port, from.c_str()));
    const auto answer = strangers.back()->Ask("AddDozClock(bogus)\n");
    ASSERT_TRUE(answer) << i;
    ASSERT_EQ(answer->rfind("ERR:104 ", 0), 0u) << *answer;
  }
  ASSERT_TRUE(WaitFor([] { return GetDetectionClientCount() == kMaxDetectionClients; }));
  EXPECT_EQ(timing->Ask("GetMode\n"), "NFO:24 DODORAVO") << "the timing program stays";
  for (const char* from : {"127.0.0.1", "127.0.0.10"}) {
    SCOPED_TRACE(from);
    LinkClient newcomer(m_port, from);
    EXPECT_EQ(newcomer.Ask("Ping\n"), "NFO:20 ") << "a place made for it";
  }
  EXPECT_EQ(timing->Ask("Ping\n"), "NFO:20 ");

  // Taken once, the timing program is never closed to make room, however many come.
  const auto taken = timing->Ask("AddDozClock 31 1 10:00:00\n");
  ASSERT_TRUE(taken);
  ASSERT_EQ(taken->rfind("RES:1 ", 0), 0u) << *taken;
  for (int i = 0; i < kMaxDetectionClients; ++i) {
    LinkClient newcomer(m_port, ("127.0.1." + std::to_string(1 + i % 200)).c_str());
    ASSERT_EQ(newcomer.Ask("Ping\n"), "NFO:20 ") << i;
  }
  EXPECT_EQ(timing->Ask("Ping\n"), "NFO:20 ");
}

// Only a detection that stored or changed something protects its connection: eight hosts
// filling every place with a repeat of one passing protect one connection, with numbers nobody
// wears answered as such (the UrTime detectors on) none; with a runner created for each unknown
// bib, each host holds a handful of timing programs. Either way the
// timing program of the computer (connected, no detection sent yet) stays, and newcomers from
// its address and from one that holds no connection get in.
TEST_F(DetectionServerTest, ADetectionThatChangesNothingProtectsNothing) {
  const struct {
    const char* why;
    std::function<std::string(int)> line;
    bool urTime;
  } kCases[] = {
      {"the same passing over and over",
       [](int) { return std::string("AddDozClock 31 2 10:00:00\n"); }, false},
      {"numbers nobody wears, answered",
       [](int i) { return "AddDozClock 31 " + std::to_string(5000 + i) + " 10:00:00\n"; }, true},
      {"a runner created for each",
       [](int i) { return "AddDozClock 31 " + std::to_string(1000 + i) + " 10:00:00\n"; }, false},
  };
  // The settings as they were, whatever the end of the test.
  struct Restore {
    bool create = g_bAutoCreateRunners;
    bool urTime = g_bHaveUrTimeDetectors;
    ~Restore() {
      g_bAutoCreateRunners = create;
      g_bHaveUrTimeDetectors = urTime;
    }
  } restore;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    g_bAutoCreateRunners = !c.urTime;
    g_bHaveUrTimeDetectors = c.urTime;
    auto timing = Connect();
    ASSERT_EQ(timing->Ask("GetMode\n"), "NFO:24 DODORAVO");
    std::vector<std::unique_ptr<LinkClient>> strangers;
    for (int i = 0; i < kMaxDetectionClients; ++i) {
      const std::string from = "127.0.0." + std::to_string(2 + i % 8);
      strangers.push_back(std::make_unique<LinkClient>(m_port, from.c_str()));
      const auto answer = strangers.back()->Ask(c.line(i));
      ASSERT_TRUE(answer) << i;
      ASSERT_EQ(answer->rfind("RES:1 ", 0), 0u) << *answer;
    }
    ASSERT_TRUE(WaitFor([] { return GetDetectionClientCount() == kMaxDetectionClients; }));
    EXPECT_EQ(timing->Ask("Ping\n"), "NFO:20 ") << "the timing program stays";
    for (const char* from : {"127.0.0.1", "127.0.0.10", "127.0.0.1", "127.0.0.11"}) {
      SCOPED_TRACE(from);
      LinkClient newcomer(m_port, from);
      EXPECT_EQ(newcomer.Ask("Ping\n"), "NFO:20 ") << "a place made for it";
    }
    EXPECT_EQ(timing->Ask("Ping\n"), "NFO:20 ");
    EXPECT_EQ(m_log.Text().find("refused:"), std::string::npos);
    strangers.clear();
    timing.reset();
    ASSERT_TRUE(WaitFor([] { return GetDetectionClientCount() == 0; }));
  }
  CDocLocker lock("test");
  EXPECT_EQ(m_doc.GetRunnerList().size(), 3u + kMaxDetectionClients)
      << "the runners created, none for the numbers answered";
}

// Timing programs never fill every place: sixty hosts each giving a handful of connections a
// detection that stores a runner ask for more protected places than there are to spare, so
// newcomers close the connections that lost their protection, never a lone quiet one: the
// computer's timing program before its first finisher, and strangers that never spoke, stay.
TEST_F(DetectionServerTest, TimingProgramsNeverFillEveryPlace) {
  auto timing = Connect();
  ASSERT_EQ(timing->Ask("GetMode\n"), "NFO:24 DODORAVO");
  constexpr int kHosts = 60;
  std::vector<std::unique_ptr<LinkClient>> programs;
  for (int i = 0; i < kHosts * kMaxTimingProgramsPerAddress; ++i) {
    const std::string from = "127.0.7." + std::to_string(1 + i % kHosts);
    programs.push_back(std::make_unique<LinkClient>(m_port, from.c_str()));
    const auto answer =
        programs.back()->Ask("AddDozClock 31 " + std::to_string(3000 + i) + " 10:00:00\n");
    ASSERT_TRUE(answer) << i;
    ASSERT_EQ(answer->rfind("RES:1 ", 0), 0u) << *answer;
  }
  std::vector<std::unique_ptr<LinkClient>> quiet;
  while (GetDetectionClientCount() < kMaxDetectionClients) {
    quiet.push_back(Connect("127.0.8." + std::to_string(1 + quiet.size())));
  }
  std::vector<std::unique_ptr<LinkClient>> newcomers;
  for (int i = 0; i < 20; ++i) {
    newcomers.push_back(
        std::make_unique<LinkClient>(m_port, ("127.0.9." + std::to_string(1 + i)).c_str()));
    ASSERT_EQ(newcomers.back()->Ask("Ping\n"), "NFO:20 ") << i;
  }
  EXPECT_EQ(timing->Ask("Ping\n"), "NFO:20 ") << "the computer's timing program stays";
  for (size_t i = 0; i < quiet.size(); ++i)
    EXPECT_EQ(quiet[i]->Ask("Ping\n"), "NFO:20 ") << "a lone stranger stays " << i;
  size_t closed = 0;
  for (const auto& program : programs) closed += !program->Ask("Ping\n").has_value();
  EXPECT_EQ(closed, 20u) << "room made among the connections that lost their protection";
}

// The `i`th of the addresses of a block of loopback addresses, each another host.
std::string HostAddress(int block, int i) {
  return "127." + std::to_string(block) + "." + std::to_string(i / 250) + "." +
         std::to_string(1 + i % 250);
}

// The questions the timing program asks as it opens its link, each answered.
bool OpenLink(LinkClient& client) {
  for (const char* request : {"GetMode()\n", "GetCompetitionName()\n", "GetFilename()\n",
                              "GetVersion()\n", "GetPrintableVersion()\n", "GetDetectorList()\n"}) {
    const auto answer = client.Ask(request);
    if (!answer || answer->rfind("NFO:", 0) != 0) return false;
  }
  return true;
}

// Strangers, each from an address of its own, fill every place and ping, while the timing
// program waits for its first finisher, quiet for minutes: before its first passing, and
// connected again with its passing resent (stored already, it protects nothing). A newcomer from
// an address holding none is refused, told once for its address, rather than any of them closed.
TEST_F(DetectionServerTest, AWaitingTimingProgramIsNeverClosedForAStrangersNewcomer) {
  const struct {
    const char* why;
    const char* from;
    bool connectedAgain;
  } kCases[] = {
      {"before its first passing", "127.0.0.1", false},
      {"connected again, its passing resent", "127.0.0.5", true},
  };
  int block = 10;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    ++block;
    ASSERT_TRUE(WaitFor([] { return GetDetectionClientCount() == 0; }));
    if (c.connectedAgain) {
      auto before = Connect(c.from);
      ASSERT_TRUE(OpenLink(*before));
      ASSERT_EQ(before->Ask("AddDozClock 31 1 10:00:00\n").value_or("").rfind("RES:1 ", 0), 0u);
    }
    ASSERT_TRUE(WaitFor([] { return GetDetectionClientCount() == 0; }));
    auto timing = Connect(c.from);
    ASSERT_TRUE(OpenLink(*timing));
    if (c.connectedAgain) {
      ASSERT_EQ(timing->Ask("AddDozClock 31 1 10:00:00\n").value_or("").rfind("RES:1 ", 0), 0u);
    }
    m_steady.Clock().Advance(std::chrono::minutes(5));
    std::vector<std::unique_ptr<LinkClient>> strangers;
    for (int i = 0; i < kMaxDetectionClients - 1; ++i) {
      strangers.push_back(Connect(HostAddress(block, i)));
      ASSERT_EQ(strangers.back()->Ask("Ping\n"), "NFO:20 ") << i;
    }
    const size_t refusedBefore = CountOf(m_log.Text(), " refused: ");
    for (int i = 0; i < 3; ++i) {
      const std::string from = HostAddress(block + 100, i);
      LinkClient newcomer(m_port, from.c_str());
      EXPECT_TRUE(newcomer.SeesEnd()) << from;
      EXPECT_EQ(newcomer.Buffer(), "");
      EXPECT_EQ(timing->Ask("Ping\n"), "NFO:20 ") << "the timing program stays";
    }
    // Past a few hundred addresses within the minute, their lines share one budget.
    const std::string log = m_log.Text();
    EXPECT_EQ(CountOf(log, "Connection from " + HostAddress(block + 100, 0) +
                               " refused: each of the 256 places is a timing program, the last "
                               "connection of its address or one that opened the link"),
              1u);
    EXPECT_LE(CountOf(log, " refused: ") - refusedBefore, 3u);
    EXPECT_EQ(strangers.front()->Ask("Ping\n"), "NFO:20 ");
    EXPECT_EQ(GetDetectionClientCount(), kMaxDetectionClients);
    strangers.clear();
    timing.reset();
  }
}

// A timing program that comes back finds its place while strangers each from an address of its
// own fill every place: its address stored a passing, so its newcomer takes a stranger's place,
// one that only pinged before one that asked what the timing program asks as it opens its link,
// and a second program of that computer gets in too; a stranger's newcomer is still refused.
TEST_F(DetectionServerTest, ATimingProgramComingBackTakesAStrangersPlace) {
  {
    auto earlier = Connect();
    ASSERT_TRUE(OpenLink(*earlier));
    ASSERT_EQ(earlier->Ask("AddDozClock 31 1 10:00:00\n").value_or("").rfind("RES:1 ", 0), 0u);
  }
  ASSERT_TRUE(WaitFor([] { return GetDetectionClientCount() == 0; }));
  std::vector<std::unique_ptr<LinkClient>> strangers;
  for (int i = 0; i < kMaxDetectionClients; ++i) {
    strangers.push_back(Connect(HostAddress(20, i)));
    if (i == 0)
      ASSERT_TRUE(OpenLink(*strangers.back()));
    else
      ASSERT_EQ(strangers.back()->Ask("Ping\n"), "NFO:20 ") << i;
  }
  LinkClient timing(m_port, "127.0.0.1");
  EXPECT_TRUE(OpenLink(timing)) << "a place made for it";
  EXPECT_TRUE(strangers[1]->SeesEnd()) << "the longest idle of those that only pinged";
  EXPECT_EQ(strangers[0]->Ask("Ping\n"), "NFO:20 ") << "it asked what a timing program asks";
  LinkClient second(m_port, "127.0.0.1");
  EXPECT_TRUE(OpenLink(second));
  EXPECT_TRUE(strangers[2]->SeesEnd());
  LinkClient stranger(m_port, HostAddress(21, 0).c_str());
  EXPECT_TRUE(stranger.SeesEnd());
  EXPECT_EQ(timing.Ask("Ping\n"), "NFO:20 ");
  EXPECT_EQ(GetDetectionClientCount(), kMaxDetectionClients);
}

// At its address's share, the newcomer of a host that crowds it closes one of its connections
// that only pinged, not the one that opened the link as a timing program does and waits, the
// longest idle, for its first finisher.
TEST_F(DetectionServerTest, AtItsAddressesShareTheOpenedLinkStays) {
  auto timing = Connect("127.0.0.1");
  ASSERT_TRUE(OpenLink(*timing));
  m_steady.Clock().Advance(std::chrono::minutes(5));
  std::vector<std::unique_ptr<LinkClient>> pings;
  for (int i = 1; i < kMaxDetectionClientsPerAddress; ++i) {
    pings.push_back(Connect("127.0.0.1"));
    ASSERT_EQ(pings.back()->Ask("Ping\n"), "NFO:20 ") << i;
  }
  LinkClient newcomer(m_port, "127.0.0.1");
  EXPECT_EQ(newcomer.Ask("Ping\n"), "NFO:20 ");
  EXPECT_TRUE(pings.front()->SeesEnd());
  EXPECT_EQ(timing->Ask("Ping\n"), "NFO:20 ");
}

// Past the places timing programs may hold, a new one takes the protection of an address that
// holds several, never the one of an address that holds it alone, whatever the order of the
// addresses: 1,100 strangers, each from an address of its own and each storing a runner, as many
// connected at once as leave a few places free, strip nothing from the computer's timing program
// nor from the strangers protected before them. Newcomers of the addresses that stored something
// then close the strangers left unprotected, never a protected one.
TEST_F(DetectionServerTest, TheProtectionPastTheCapIsNeverTheOnlyOneOfAnAddress) {
  auto timing = Connect();
  ASSERT_EQ(timing->Ask("AddDozClock 31 1 10:00:00\n").value_or("").rfind("RES:1 ", 0), 0u);
  m_steady.Clock().Advance(std::chrono::minutes(5));
  constexpr int kStrangers = 1100;
  constexpr int kProtected = kMaxDetectionClients - kDetectionPlacesBeyondTimingPrograms;
  constexpr size_t kLate = kDetectionPlacesBeyondTimingPrograms - 4;
  const auto store = [](LinkClient& client, int i) {
    return client.Ask("AddDozClock 31 " + std::to_string(5000 + i) + " 10:00:00\n")
               .value_or("")
               .rfind("RES:1 ", 0) == 0;
  };
  std::vector<std::unique_ptr<LinkClient>> early;
  for (int i = 0; i < kProtected - 1; ++i) {
    early.push_back(Connect(HostAddress(30, i)));
    ASSERT_TRUE(store(*early.back(), i)) << i;
  }
  std::deque<std::unique_ptr<LinkClient>> late;
  for (int i = kProtected - 1; i < kStrangers; ++i) {
    if (late.size() == kLate) {
      late.pop_front();
      ASSERT_TRUE(WaitFor([] {
        return GetDetectionClientCount() == kProtected + static_cast<int32_t>(kLate) - 1;
      }));
    }
    late.push_back(Connect(HostAddress(30, i)));
    ASSERT_TRUE(store(*late.back(), i)) << i;
  }
  std::vector<std::unique_ptr<LinkClient>> newcomers;
  for (int i = 0; i < kDetectionPlacesBeyondTimingPrograms + 8; ++i) {
    newcomers.push_back(
        std::make_unique<LinkClient>(m_port, HostAddress(30, kProtected + i).c_str()));
    ASSERT_EQ(newcomers.back()->Ask("Ping\n"), "NFO:20 ") << i;
  }
  EXPECT_EQ(timing->Ask("Ping\n"), "NFO:20 ") << "the computer's timing program";
  size_t closed = 0;
  for (const auto& stranger : early) closed += !stranger->Ask("Ping\n").has_value();
  EXPECT_EQ(closed, 0u) << "of the strangers protected first";
  for (const auto& stranger : late) EXPECT_FALSE(stranger->Ask("Ping\n").has_value());
}

// The log stays readable whatever a host does: a thousand newcomers from a thousand addresses,
// every place taken by connections that gave a detection, each get in and write at most a line
// for each of a few hundred addresses; the room made for them is told once a second.
TEST_F(DetectionServerTest, RoomLinesAreBoundedByAddressAndMinute) {
  std::vector<std::unique_ptr<LinkClient>> programs;
  for (int i = 0; i < kMaxDetectionClients; ++i) {
    const std::string from = "127.0.2." + std::to_string(1 + i % 8);
    programs.push_back(std::make_unique<LinkClient>(m_port, from.c_str()));
    const auto answer = programs.back()->Ask("AddDozClock 31 2 10:00:00\n");
    ASSERT_TRUE(answer) << i;
    ASSERT_EQ(answer->rfind("RES:1 ", 0), 0u) << *answer;
  }
  const size_t before = CountOf(m_log.Text(), "Connection of a detection system");
  constexpr int kNewcomers = 1000;
  for (int i = 0; i < kNewcomers; ++i) {
    const std::string from =
        "127.0." + std::to_string(3 + i / 250) + "." + std::to_string(1 + i % 250);
    LinkClient newcomer(m_port, from.c_str());
    ASSERT_EQ(newcomer.Ask("Ping\n"), "NFO:20 ") << from;
  }
  const std::string log = m_log.Text();
  EXPECT_EQ(CountOf(log, "refused"), 0u);
  EXPECT_EQ(CountOf(log, "256 detection systems connected: the longest idle closed to make room"),
            1u)
      << log.substr(0, 3000);
  const size_t lines = CountOf(log, "Connection of a detection system") - before;
  EXPECT_GE(lines, 1u);
  EXPECT_LE(lines, 300u) << "for " << kNewcomers << " newcomers";
  EXPECT_EQ(programs.front()->Ask("Ping\n"), "NFO:20 ") << "the one that stored the passing";
}

// A host that connects and closes in a loop writes one line a minute for its connections and
// one for their ends, the next ones telling how many were not written; another address has its
// own lines. A timing program is seen to come and go whatever its address does: its end is
// always written, and its connection, held back within the minute of its address, at its first
// detection taken. The server's steady clock is the test's: the minute passes at once.
TEST_F(DetectionServerTest, ConnectionLinesAreBoundedByAddressAndMinute) {
  const auto cycles = [this](const char* from, int count) {
    for (int i = 0; i < count; ++i) {
      Connect(from).reset();
      if (!WaitFor([] { return GetDetectionClientCount() == 0; })) return false;
    }
    return true;
  };
  const auto tail = [this] {
    const std::string log = m_log.Text();
    return log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
  };
  constexpr int kCycles = 3000;
  ASSERT_TRUE(cycles("127.0.0.5", kCycles));
  ASSERT_TRUE(cycles("127.0.0.6", 3));
  const struct {
    const char* line;
    size_t count;
  } bounded[] = {
      {"Connection of a detection system (127.0.0.5)", 1},
      {"Detection system disconnected (127.0.0.5)", 1},
      {"Connection of a detection system (127.0.0.6)", 1},
      {"Detection system disconnected (127.0.0.6)", 1},
  };
  for (const auto& c : bounded)
    EXPECT_EQ(CountOf(m_log.Text(), c.line), c.count) << c.line << "\n" << tail();

  // Timing programs of the looping address and of a quiet one, within the same minute, each
  // connecting twice (a timing program connecting again) and giving two detections each time.
  int minute = 0;
  for (const char* from : {"127.0.0.5", "127.0.0.7", "127.0.0.7"}) {
    auto timing = Connect(from);
    for (int bib = 1; bib <= 2; ++bib) {
      // Minutes apart: each one a passing stored.
      const auto taken = timing->Ask("AddDozClock 31 " + std::to_string(bib) +
                                     " 10:" + std::to_string(10 + minute++) + ":00\n");
      ASSERT_TRUE(taken) << from;
      ASSERT_EQ(taken->rfind("RES:1 ", 0), 0u) << *taken;
    }
    timing.reset();
    ASSERT_TRUE(WaitFor([] { return GetDetectionClientCount() == 0; }));
  }
  const std::string counted =
      " [" + std::to_string(kCycles - 1) + " connection lines not written within a minute]";
  const struct {
    std::string line;
    size_t count;
  } told[] = {
      {"Connection of a timing program (127.0.0.5), told at its first detection" + counted, 1},
      {"Detection system disconnected (127.0.0.5)" + counted, 1},
      {"Connection of a detection system (127.0.0.5)", 1},
      {"Connection of a detection system (127.0.0.7)", 1},
      {"Connection of a timing program (127.0.0.7), told at its first detection\r\n", 1},
      {"Detection system disconnected (127.0.0.7)\r\n", 2},
  };
  for (const auto& c : told)
    EXPECT_EQ(CountOf(m_log.Text(), c.line), c.count) << c.line << "\n" << tail();

  // A minute on, the looping hosts' next lines tell how many were not written.
  m_steady.Clock().Advance(std::chrono::minutes(1));
  ASSERT_TRUE(cycles("127.0.0.6", 1));
  for (const char* line : {"Connection of a detection system (127.0.0.6) [2 connection lines not "
                           "written within a minute]",
                           "Detection system disconnected (127.0.0.6) [2 connection lines not "
                           "written within a minute]"})
    EXPECT_EQ(CountOf(m_log.Text(), line), 1u) << line << "\n" << tail();
}

// A host that sends long lines of its own making, connection after connection, fills no log:
// each line logged about its commands is cut to a few hundred bytes, its errors are written up
// to a budget a minute for its address, then one line says the next ones are counted, and the
// first written a minute on carries their count. Another address has its own budget.
TEST_F(DetectionServerTest, ErrorLinesAreCutAndBudgetedByAddressAndMinute) {
  constexpr int kConnections = 3;
  constexpr int kLines = 150;
  for (int c = 0; c < kConnections; ++c) {
    LinkClient client(m_port, "127.0.0.5");
    std::string lines;
    for (int i = 0; i < kLines; ++i)
      lines += "Junk" + std::to_string(c) + "-" + std::to_string(1000 + i) +
               std::string(3990, 'y') + "\n";
    ASSERT_TRUE(client.Send(lines));
    for (int i = 0; i < kLines; ++i) {
      const auto answer = client.ReadLine();
      ASSERT_TRUE(answer) << c << " " << i;
      ASSERT_EQ(answer->rfind("ERR:103 Junk", 0), 0u) << i;
    }
  }
  LinkClient other(m_port, "127.0.0.6");
  EXPECT_EQ(other.Ask("Other\n"), "ERR:103 Other");
  const std::string log = m_log.Text();
  EXPECT_EQ(CountOf(log, "Unknown command: Junk"),
            static_cast<size_t>(kDetectionLinesPerAddressMinute));
  EXPECT_EQ(CountOf(log,
                    "200 lines of the commands from 127.0.0.5 within a minute: the next "
                    "ones are counted"),
            1u);
  EXPECT_EQ(CountOf(log, "Unknown command: Other"), 1u);
  size_t longest = 0;
  for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
    longest = std::max(longest, end - start);
  EXPECT_LE(longest, kMaxLoggedDetectionMessage + 60) << "the time stamp and the size told";
  EXPECT_NE(log.find("yyy... ["), std::string::npos) << "cut, its size told";

  m_steady.Clock().Advance(std::chrono::minutes(1));
  LinkClient later(m_port, "127.0.0.5");
  EXPECT_EQ(later.Ask("Later\n"), "ERR:103 Later");
  const std::string held = std::to_string(kConnections * kLines - kDetectionLinesPerAddressMinute);
  EXPECT_NE(m_log.Text().find("Unknown command: Later [" + held +
                              " lines of the commands not written within a minute]"),
            std::string::npos)
      << m_log.Text().substr(m_log.Text().size() - 1000);
}

// Every line a connection's command logs counts in its address's budget, whatever its level:
// the refusal of a time or a chip (a refusal is flagged as one), the "Enter" line a race command
// writes before it reads its arguments. A host sending distinct faulty lines writes the budget
// and one line saying the next ones are counted; another address still has its own.
TEST_F(DetectionServerTest, EveryLineOfACommandCountsInItsAddresssBudget) {
  constexpr int kEach = 100;
  std::string lines;
  for (int i = 0; i < kEach; ++i) {
    const std::string n = std::to_string(1000 + i);
    lines += "AddDozClock 31 2 bad" + n + "\n";
    lines += "AddDozClock 31 ZZ" + n + " 10:00:00\n";
    lines += "StartRace(\"Nobody's race " + n + "\" 09:30:00)\n";
    lines += "DisableDetections(Unquoted" + n + ")\n";
  }
  {
    LinkClient client(m_port, "127.0.0.7");
    ASSERT_TRUE(client.Send(lines));
    for (int i = 0; i < 4 * kEach; ++i) {
      const auto answer = client.ReadLine();
      ASSERT_TRUE(answer) << i;
      ASSERT_EQ(answer->rfind("ERR:", 0), 0u) << *answer;
    }
  }
  LinkClient other(m_port, "127.0.0.9");
  EXPECT_EQ(other.Ask("AddDozClock 31 2 bad\n").value_or("").rfind("ERR:", 0), 0u);
  const std::string log = m_log.Text();
  const size_t written = CountOf(log, "AddDozTime: ") + CountOf(log, "StartRace: ") +
                         CountOf(log, "EnableOrDisableDetections: ");
  EXPECT_EQ(written, static_cast<size_t>(kDetectionLinesPerAddressMinute) + 1)
      << "the budget of 127.0.0.7, and the one line of 127.0.0.9";
  EXPECT_EQ(CountOf(log,
                    "200 lines of the commands from 127.0.0.7 within a minute: the next "
                    "ones are counted"),
            1u);
  EXPECT_NE(log.find("ERROR : ## ERREUR: AddDozTime: Temps invalide <bad1000>"), std::string::npos)
      << "a refused time is flagged as an error";
  EXPECT_NE(log.find("ERROR : ## ERREUR: AddDozTime: Puce [ZZ1000] non trouv"), std::string::npos)
      << "a chip in no table is flagged as an error";
  EXPECT_EQ(CountOf(log, "Temps invalide <bad>"), 1u) << "another address has its own budget";
}

// The lines of a command that changed the competition are no stranger's flood: a timing
// program's mass finish, far more passings within a minute than the budget, has every passing
// in the log.
TEST_F(DetectionServerTest, EveryPassingOfAMassFinishReachesTheLog) {
  constexpr int kFinishers = 400;
  for (int bib = 100; bib < 100 + kFinishers; ++bib) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    m_doc.GetRunnerList().back()->m_nBib = bib;
    m_doc.GetRunnerList().back()->m_pCourse = m_doc.GetRaceList()[0].get();
  }
  std::string passings;
  for (int bib = 100; bib < 100 + kFinishers; ++bib)
    passings += "AddDozClock 31 " + std::to_string(bib) + " 10:00:00\n";
  LinkClient timing(m_port, "127.0.0.4");
  ASSERT_TRUE(timing.Send(passings));
  for (int i = 0; i < kFinishers; ++i) {
    const auto answer = timing.ReadLine();
    ASSERT_TRUE(answer) << i;
    ASSERT_EQ(answer->rfind("RES:", 0), 0u) << *answer;
  }
  const std::string log = m_log.Text();
  for (int bib = 100; bib < 100 + kFinishers; ++bib)
    ASSERT_NE(log.find("Add time 01:02:03.45 (10:00:00.00) for runner #" + std::to_string(bib)),
              std::string::npos)
        << "bib " << bib << " missing from the log";
  EXPECT_EQ(CountOf(log, "lines of the commands from 127.0.0.4"), 0u);
}

// Connections that each send a line longer than any command, in a loop from one host, are
// closed, and the closing is written once a minute for the address.
TEST_F(DetectionServerTest, OverlongLinesAreLoggedOnceAMinuteForTheirAddress) {
  constexpr int kConnections = 300;
  const std::string overlong(kMaxDetectionLine + 1000, 'z');
  for (int i = 0; i < kConnections; ++i) {
    LinkClient client(m_port, "127.0.0.5");
    ASSERT_TRUE(client.Send(overlong));
    ASSERT_TRUE(client.SeesEnd()) << i;
  }
  LinkClient other(m_port, "127.0.0.6");
  ASSERT_TRUE(other.Send(overlong));
  ASSERT_TRUE(other.SeesEnd());
  const std::string log = m_log.Text();
  EXPECT_EQ(CountOf(log, "Line of more than 4095 bytes from 127.0.0.5:"), 1u);
  EXPECT_EQ(CountOf(log, "Line of more than 4095 bytes from 127.0.0.6:"), 1u);
}

// A host that connects in a loop, each connection with a detection that stores something, is a
// timing program each time: its connections and their ends are written for the first few
// within a minute, and the next one written after the minute carries the count.
TEST_F(DetectionServerTest, ATimingProgramsLinesAreBoundedByAddressAndMinute) {
  constexpr int kCycles = 40;
  for (int i = 0; i < kCycles; ++i) {
    auto client = Connect("127.0.0.5");
    const auto taken = client->Ask("AddDozClock 31 " + std::to_string(2000 + i) + " 10:00:00\n");
    ASSERT_TRUE(taken) << i;
    ASSERT_EQ(taken->rfind("RES:1 ", 0), 0u) << *taken;
    client.reset();
    ASSERT_TRUE(WaitFor([] { return GetDetectionClientCount() == 0; })) << i;
  }
  const std::string log = m_log.Text();
  const size_t limit = kTimingProgramLinesPerAddressMinute;
  EXPECT_EQ(CountOf(log, "Detection system disconnected (127.0.0.5)"), limit) << log;
  EXPECT_EQ(CountOf(log, "Connection of a detection system (127.0.0.5)") +
                CountOf(log, "Connection of a timing program (127.0.0.5)"),
            limit + 1)
      << "the first one, told at once, and the next few at their detection";
  m_steady.Clock().Advance(std::chrono::minutes(1));
  auto last = Connect("127.0.0.5");
  ASSERT_EQ(last->Ask("AddDozClock 31 2100 10:00:00\n").value_or("").rfind("RES:1 ", 0), 0u);
  last.reset();
  ASSERT_TRUE(WaitFor([] { return GetDetectionClientCount() == 0; }));
  const std::string held = std::to_string(kCycles - limit);
  EXPECT_EQ(CountOf(m_log.Text(), "Detection system disconnected (127.0.0.5) [" + held +
                                      " timing program lines not written within a minute]"),
            1u)
      << m_log.Text().substr(m_log.Text().size() - 1500);
}

// The same faulty line sent over and over reaches the log once a second, with a count.
TEST_F(DetectionServerTest, RepeatedErrorsOfAClientAreLoggedOnceASecond) {
  auto client = Connect();
  auto other = Connect();
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "Same\n";
  ASSERT_TRUE(client->Send(lines));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(client->ReadLine(), "ERR:103 Same") << i;
  EXPECT_EQ(other->Ask("Same\n"), "ERR:103 Same");
  EXPECT_EQ(CountOf(m_log.Text(), "Unknown command: Same"), 2u)
      << "once for each client while the clock stands still";
  m_steady.Clock().Advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(client->Ask("Same\n"), "ERR:103 Same");
  EXPECT_NE(m_log.Text().find("Unknown command: Same [999 identical lines not written]"),
            std::string::npos)
      << m_log.Text().substr(0, 2000);
}

// A burst of lines of many kinds from one client (a timing program's backlog: each passing
// logs its own lines) reaches the log whole: only the same line repeated is held back.
TEST_F(DetectionServerTest, ABurstOfManyKindsOfLinesIsLoggedWhole) {
  auto client = Connect();
  constexpr int kKinds = 150;
  std::string lines;
  for (int i = 0; i < kKinds; ++i) lines += "Kind" + std::to_string(1000 + i) + "\n";
  ASSERT_TRUE(client->Send(lines));
  for (int i = 0; i < kKinds; ++i) ASSERT_TRUE(client->ReadLine()) << i;
  const std::string log = m_log.Text();
  for (int i = 0; i < kKinds; ++i)
    EXPECT_NE(log.find("Unknown command: Kind" + std::to_string(1000 + i)), std::string::npos) << i;
}

// At exit the commands read are run and answered before the connection closes, even those
// read while the processing thread was busy.
TEST_F(DetectionServerTest, AtExitEveryCommandReadIsAnswered) {
  StopDetectionProcessingThread();
  auto client = Connect();
  ASSERT_TRUE(client->Send("Ping\nSetDNF 3 31 x\nGetMode\n"));
  ASSERT_TRUE(WaitFor([] { return GetQueuedDetectionCommandCount() == 3; }));
  StartDetectionProcessingThread();
  StopDetectionLink();
  EXPECT_TRUE(client->SeesEnd());
  EXPECT_EQ(client->Buffer(), "NFO:20 \r\nNFO:9 1\r\nNFO:24 DODORAVO\r\n");
  EXPECT_FALSE(IsDetectionServerRunning());
  EXPECT_FALSE(IsDetectionProcessingThreadRunning());
  CDocLocker lock("test");
  EXPECT_EQ(Runner(2).m_bStopped, 1);
}

// The server window of the program shows the timing clients: a connection beeps and shows it,
// and a click on the icon suspends the detection server (301) and resumes it.
TEST_F(DetectionServerTest, TheServerWindowShowsAndSwitchesTheTimingClients) {
  CMainFrame frame;
  // The window's own first calls (its list's first fill) run before the clients come.
  m_backend.RunPostedCalls();
  auto first = Connect();
  ASSERT_TRUE(m_backend.WaitForPostedCalls(1, 20s));
  m_backend.RunPostedCalls();
  EXPECT_EQ(m_backend.Beeps(), (std::vector<uint32_t>{0xFFFFFFFF}));
  auto second = Connect();
  ASSERT_TRUE(m_backend.WaitForPostedCalls(1, 20s));
  m_backend.RunPostedCalls();
  EXPECT_EQ(m_backend.Beeps().size(), 2u);
  CDlgServerInfo* window = frame.GetServerInfo();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsWindowVisible());
  EXPECT_EQ(window->GetItemText(CDlgServerInfo::IDC_DETECTION_COUNT), "2");
  EXPECT_EQ(window->GetItemText(CDlgServerInfo::IDC_RESULT_COUNT), "0");
  EXPECT_EQ(window->GetDetectionIcon(), kIconClientsConnected);
  EXPECT_EQ(
      window->OnToolTipText(CDlgServerInfo::IDC_DETECTION_ICON).rfind("2 detection clients", 0),
      0u);

  window->UserClick(CDlgServerInfo::IDC_DETECTION_ICON);
  EXPECT_TRUE(IsDetectionServerSuspended());
  EXPECT_EQ(window->GetDetectionIcon(), kIconClientsSuspended);
  EXPECT_EQ(second->Ask("AddDozClock 31 2 10:00:00\n"), "ERR:301 AddDozClock 31 2 10:00:00");
  window->UserClick(CDlgServerInfo::IDC_DETECTION_ICON);
  EXPECT_FALSE(IsDetectionServerSuspended());
  EXPECT_EQ(window->GetDetectionIcon(), kIconClientsConnected);
  const auto taken = second->Ask("AddDozClock 31 2 10:00:00\n");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->rfind("RES:", 0), 0u) << *taken;
}

// A detection the runner's passings cannot place beeps on the user-interface thread, never on
// the processing thread.
TEST_F(DetectionServerTest, AnUnplaceableDetectionBeepsOnTheUserInterfaceThread) {
  {
    CDocLocker lock("test");
    Race(0).GetDetector(0).m_wRole = CDozDetector::kRoleStart;
    Runner(0).m_passings.push_back(
        std::make_unique<CIntermChrono>(DetectionServerTime(9, 10, 0), "Q", 1));
  }
  auto client = Connect();
  m_backend.RunPostedCalls();
  const auto answer = client->Ask("AddDozClock 31 1 09:00:00\n");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(m_backend.Beeps().empty());
  ASSERT_TRUE(m_backend.WaitForPostedCalls(1, 20s));
  m_backend.RunPostedCalls();
  EXPECT_EQ(m_backend.Beeps(), (std::vector<uint32_t>{0xFFFFFFFF}));
}

// Answers are built from the return code, the command code, the status and the reply.
TEST(DetectionAnswerTest, AnswerForms) {
  EXPECT_EQ(BuildDetectionAnswer("AddDozTime x", kDetCmdDone, 1, 0, "RES:1 12\\"), "RES:1 12\\");
  EXPECT_EQ(BuildDetectionAnswer("AddDozTime x", kDetCmdDone, 1, -13, ""), "ERR:-13 AddDozTime x")
      << "a detection that reached no runner is answered all the same";
  EXPECT_EQ(BuildDetectionAnswer("GetMode", kDetCmdDone, 24, -98, "X"), "NFO:24 X");
  EXPECT_EQ(BuildDetectionAnswer("a\tb\r", kDetCmdFailed, 0, 104, ""), "ERR:104 a<tab>b<CR>");
  EXPECT_EQ(BuildDetectionAnswer("a", kDetCmdFailed, 9, 202, "1"), "ERR:202 a : 1");
  EXPECT_EQ(BuildDetectionAnswer("a", kDetCmdSuspended, 0, 202, ""), "ERR:301 a");
}

// The workstation's detection rules as the link meets them: the after-midnight limit's edge,
// the detector substitution, and an unknown bib ignored or created as the options say.
TEST_F(DetectionServerTest, DetectionRulesApplyToTheNextLine) {
  {
    CDocLocker lock("test");
    m_doc.m_bAfterMidnight = true;
    m_doc.m_nMidnightLimitHour = 2;
  }
  SetDetectorSubstitution({"21", "31"});
  auto client = Connect();
  // 02:00:00 is not shifted: on the detector, which counts from the race's start at 8:57, it
  // is a time before the start, kept without a race time.
  for (const auto& [line, taken] : {std::pair{"AddDozClock 31 1 01:59:59\n", true},
                                    std::pair{"AddDozClock 31 2 02:00:00\n", false},
                                    std::pair{"AddDozClock 21 3 10:00:00\n", true}}) {
    const auto answer = client->Ask(line);
    ASSERT_TRUE(answer) << line;
    EXPECT_EQ(answer->rfind("RES:", 0) == 0, taken) << *answer;
  }
  SetDetectorSubstitution({});
  g_bAutoCreateRunners = false;
  (void)client->Ask("AddDozClock 31 50 10:00:00\n");
  {
    CDocLocker lock("test");
    EXPECT_EQ(m_doc.FindRunnerWithBib(50), nullptr) << "ignored";
  }
  g_bAutoCreateRunners = true;
  (void)client->Ask("AddDozClock 31 51 10:00:00\n");
  CDocLocker lock("test");
  EXPECT_NE(m_doc.FindRunnerWithBib(51), nullptr) << "created";
  ASSERT_EQ(Runner(0).m_passings.size(), 1u);
  EXPECT_EQ(Runner(0).m_passings[0]->m_time, DetectionServerTime(25, 59, 59));
  ASSERT_EQ(Runner(1).m_passings.size(), 1u);
  EXPECT_EQ(Runner(1).m_passings[0]->m_time, DetectionServerTime(2, 0, 0));
  ASSERT_EQ(Runner(2).m_passings.size(), 1u);
  EXPECT_EQ(Runner(2).m_passings[0]->m_strDetector, "31");
}

}  // namespace
