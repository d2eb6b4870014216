#include "detections/servers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "detections/detection_commands.h"
#include "detections/detection_queue.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "testkit/testkit.h"
#include "detections/captured_log.h"
#include "detections/loopback_client.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using namespace std::chrono_literals;

using detection_test::WaitFor;
using LinkClient = detection_test::LoopbackClient;

CChrono Time(int h, int m, int s, int ms = 0) {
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
    m_doc.GetRaceList()[0]->m_startTime = midnight + Time(8, 57, 56, 550);
    for (int bib = 1; bib <= 3; ++bib) {
      m_doc.GetRunnerList().push_back(std::make_unique<CRunner>(true));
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
  std::unique_ptr<LinkClient> Connect() {
    const int32_t before = GetDetectionClientCount();
    auto client = std::make_unique<LinkClient>(m_port);
    EXPECT_TRUE(WaitFor([before] { return GetDetectionClientCount() == before + 1; }));
    return client;
  }
  CCourse& Race(size_t i) { return *m_doc.GetRaceList()[i]; }
  CRunner& Runner(size_t i) { return *m_doc.GetRunnerList()[i]; }

  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2026, 5, 12, 10, 0, 0};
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
  EXPECT_EQ(Race(1).m_startTime, midnight + Time(9, 30, 0));
  EXPECT_EQ(Race(1).GetDetector(1).m_referenceTime, Time(9, 30, 0));
  EXPECT_EQ(Race(0).m_startTime, midnight + Time(9, 30, 0)) << "running for 30 minutes at 10:00";
  EXPECT_EQ(Race(0).GetDetector(0).m_referenceTime, Time(9, 30, 0));
  EXPECT_TRUE(m_doc.IsModified());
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
      {"StartRace(\"10 km\" 09:00:00)\r\n", "ERR:104 StartRace(\"10 km\" 09:00:00)<CR> : ",
       "StartRace: Race already started: 10 km"},
      {"StartRace \"Nope\" 09:00:00\n", "ERR:104 StartRace \"Nope\" 09:00:00 : ",
       "StartRace: Race not found: Nope"},
      {"StartRace \"\" 09:00\n", "ERR:104 StartRace \"\" 09:00 : ",
       "StartRace: Invalid arguments:"},
      {"StartRace \"Marathon\" 9h\n", "ERR:104 StartRace \"Marathon\" 9h : ",
       "StartRace: Invalid time: 9h"},
      {"SetRaceTime \"10 km\"\n", "ERR:104 SetRaceTime \"10 km\" : ",
       "SetRaceTime: Invalid arguments:"},
      {"EnableDetections Marathon\n", "ERR:104 EnableDetections Marathon : ",
       "EnableOrDisableDetections: EnableDetections: Invalid arguments:"},
      {"DisableDetections(\"Nope\")\n", "ERR:104 DisableDetections(\"Nope\") : ",
       "EnableOrDisableDetections: Race not found: Nope"},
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
    m_doc.GetRunnerList().clear();
  }
  auto client = Connect();
  EXPECT_EQ(client->Ask("GetRaceList\n"), "ERR:102 GetRaceList");
  EXPECT_EQ(client->Ask("Hello\n"), "ERR:102 Hello");
  EXPECT_EQ(client->Ask("\r\n"), "ERR:102 <CR>");
  EXPECT_EQ(client->Ask("GetMode\n"), "NFO:24 DODORAVO");
  EXPECT_NE(m_log.Text().find("Command ignored. No race or runner defined. Cmd was: Hello"),
            std::string::npos);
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
    g_strDetectorFrom = "99";
    g_strDetectorTo = "A";
  }
  const auto late = client->Ask("AddDozClock 99 3 00:30:00\n");
  {
    CDocLocker lock("test");
    g_strDetectorFrom.clear();
    g_strDetectorTo.clear();
  }
  ASSERT_TRUE(late);
  EXPECT_EQ(late->rfind("RES:", 0), 0u) << *late;
  CDocLocker lock("test");
  ASSERT_EQ(Runner(1).m_passings.size(), 1u);
  EXPECT_EQ(Runner(1).m_passings[0]->m_time, Time(10, 15, 22, 450));
  EXPECT_EQ(Runner(1).m_passings[0]->m_strDetector, "31");
  ASSERT_EQ(Runner(2).m_passings.size(), 1u);
  EXPECT_EQ(Runner(2).m_passings[0]->m_time, Time(24, 30, 0));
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

// Answers are built from the return code, the command code, the status and the reply.
TEST(DetectionAnswerTest, AnswerForms) {
  EXPECT_EQ(BuildDetectionAnswer("AddDozTime x", kDetCmdDone, 1, 0, "RES:1 12\\"), "RES:1 12\\");
  EXPECT_EQ(BuildDetectionAnswer("AddDozTime x", kDetCmdDone, 1, 0, ""), "") << "nothing sent";
  EXPECT_EQ(BuildDetectionAnswer("GetMode", kDetCmdDone, 24, -98, "X"), "NFO:24 X");
  EXPECT_EQ(BuildDetectionAnswer("a\tb\r", kDetCmdFailed, 0, 104, ""), "ERR:104 a<tab>b<CR>");
  EXPECT_EQ(BuildDetectionAnswer("a", kDetCmdFailed, 9, 202, "1"), "ERR:202 a : 1");
  EXPECT_EQ(BuildDetectionAnswer("a", kDetCmdSuspended, 0, 202, ""), "ERR:301 a");
}

}  // namespace
