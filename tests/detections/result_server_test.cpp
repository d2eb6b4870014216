/*
 * Runs the result server on a local port with real connections and checks what monitors receive,
 * when they are dropped and how far their waiting lines may grow. Lines go from
 * BroadcastToResultMonitors into a queue for each monitor and out over its socket; joins and
 * departures come back as calls posted to the headless user interface, which run when a test asks
 * for it. The server works beside the test's thread, so tests wait for a count, a line or a posted
 * call before they check. A second fixture adds the detection server, whose clients must still be
 * answered.
 */
#include "detections/result_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "detections/dlg_server_info.h"
#include "detections/result_lines.h"
#include "detections/server_socket.h"
#include "detections/servers.h"
#include "document/rimbo_doc.h"
#include "mainwindow/main_frame.h"
#include "model/course.h"
#include "model/runner.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "services/globals.h"
#include "services/logging.h"
#include "testkit/testkit.h"
#include "detections/captured_log.h"
#include "detections/loopback_client.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

using namespace std::chrono_literals;

using detection_test::WaitFor;
using ResultServerMonitor = detection_test::LoopbackClient;

class ResultServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is passed by address and the handler below captures this, so TearDown has to detach
    // both before the fixture is destroyed.
    SetLogWindowOutput(&m_log);
    SetResultServerSuspended(false);
    SetResultMonitorsChangedHandler([this](bool connected) { m_changes.push_back(connected); });
    // Port 0 lets the system choose a free port, so the tests do not depend on a fixed one; the
    // number is read back for the clients.
    ASSERT_TRUE(StartResultServer(0));
    m_port = GetResultServerPort();
    ASSERT_NE(m_port, 0);
  }
  void TearDown() override {
    SetResultMonitorsChangedHandler({});
    StopResultServer();
    SetResultServerSuspended(false);
    SetLogWindowOutput(nullptr);
  }
  // Connects a monitor and waits until the server counts it.
  std::unique_ptr<ResultServerMonitor> Connect() {
    // Waits for exactly one more than before, so it suits tests where no other monitor joins or
    // leaves meanwhile and the server's limit is not reached.
    const int32_t before = GetResultMonitorCount();
    auto monitor = std::make_unique<ResultServerMonitor>(m_port);
    EXPECT_TRUE(WaitFor([before] { return GetResultMonitorCount() == before + 1; }));
    return monitor;
  }

  testkit::DataRoot m_root;
  CapturedLog m_log;
  ui::headless::HeadlessBackend m_backend;
  ui::ScopedBackend m_scoped{m_backend};
  std::vector<bool> m_changes;  // on the (test's) user-interface thread
  uint16_t m_port = 0;
};

TEST_F(ResultServerTest, TwoMonitorsReceiveTheSameLinesInOrder) {
  EXPECT_TRUE(IsResultServerRunning());
  auto first = Connect();
  auto second = Connect();
  ASSERT_EQ(GetResultMonitorCount(), 2);
  // The main window hears of each connection, on its own thread.
  ASSERT_TRUE(m_backend.WaitForPostedCalls(2, 20s));
  m_backend.RunPostedCalls();
  EXPECT_EQ(m_changes, (std::vector<bool>{true, true}));

  CCourseList races;
  races.push_back(std::make_unique<CCourse>());
  races.back()->m_strName = "Semi";
  CRunner runner(true);
  runner.m_nBib = 17;
  runner.m_strLastName = "Durand";
  runner.m_strFirstName = "Élise";
  std::string broadcast;
  std::string reply;
  BuildRunnerResultLine(true, runner, nullptr, "Arr", "00:41:12", 3, 0, 0, nullptr, &broadcast,
                        reply);

  BroadcastProgramInfo();
  BroadcastRaceClocks(races);
  BroadcastToResultMonitors(broadcast);
  BroadcastToResultMonitors("");  // nothing
  BroadcastToResultMonitors("a\r\nb");
  for (ResultServerMonitor* monitor : {first.get(), second.get()}) {
    EXPECT_EQ(monitor->ReadLine(), "NFO:30 Rimbo-Pro\\4.60-u2111");
    EXPECT_EQ(monitor->ReadLine(), "NFO:8 Semi\\00:00:00.00");
    EXPECT_EQ(monitor->ReadLine(), broadcast);
    // A line break inside a line never makes two lines.
    EXPECT_EQ(monitor->ReadLine(), "a  b");
    // Five broadcasts gave four lines: the empty text sent nothing, and this short wait shows that
    // no further line trails behind.
    EXPECT_EQ(monitor->ReadLine(200ms), std::nullopt);
  }
  EXPECT_EQ(broadcast.rfind("RES:1 07\\", 0), 0u);
}

TEST_F(ResultServerTest, AMonitorThatSendsAnythingIsDroppedAndTheOtherGoesOn) {
  auto talker = Connect();
  auto listener = Connect();
  ASSERT_TRUE(talker->Send("x"));
  EXPECT_TRUE(talker->SeesEnd());
  ASSERT_TRUE(WaitFor([] { return GetResultMonitorCount() == 1; }));
  // Three calls are waiting, two for the joins and one for the departure, as none has been run
  // yet.
  ASSERT_TRUE(m_backend.WaitForPostedCalls(3, 20s));
  m_backend.RunPostedCalls();
  EXPECT_EQ(m_changes, (std::vector<bool>{true, true, false}));
  BroadcastToResultMonitors("NFO:30 Rimbo-Pro\\4.60-u2111");
  EXPECT_EQ(listener->ReadLine(), "NFO:30 Rimbo-Pro\\4.60-u2111");
}

TEST_F(ResultServerTest, AMonitorThatClosesItsEndIsDropped) {
  {
    auto leaving = Connect();
  }
  EXPECT_TRUE(WaitFor([] { return GetResultMonitorCount() == 0; }));
}

TEST_F(ResultServerTest, AMonitorThatNeverReadsIsDroppedWhenItsQueueIsFullWhileTheOtherReadsOn) {
  auto stuck = Connect();
  auto reader = Connect();
  std::atomic<int> received{0};
  std::atomic<bool> inOrder{true};
  // The thread is declared after its client, so if an assertion leaves the test early it is joined
  // before the client is destroyed. The 60 s limit on ReadLine ends the loop in that case, when no
  // END is sent.
  std::jthread reading([&] {
    for (;;) {
      const auto line = reader->ReadLine(60s);
      if (!line || *line == "END") return;
      if (*line != "L" + std::to_string(received.load()) + std::string(1000, '.')) inOrder = false;
      ++received;
    }
  });
  // Batches of lines, each waited for by the reading monitor: only the stuck one falls behind.
  int sent = 0;
  size_t mostQueuedBytes = 0;
  size_t mostQueuedLines = 0;
  while (GetResultMonitorCount() == 2 && sent < 200'000) {
    for (int i = 0; i < 200; ++i, ++sent) {
      BroadcastToResultMonitors("L" + std::to_string(sent) + std::string(1000, '.'));
    }
    // Sampled after each batch, before the reader is waited for. The stuck monitor's queue starts
    // to grow once the socket buffers on the way are full.
    for (const ResultMonitorState& state : GetResultMonitorStates()) {
      mostQueuedBytes = std::max(mostQueuedBytes, state.nQueuedBytes);
      mostQueuedLines = std::max(mostQueuedLines, state.nQueuedLines);
    }
    // Keeps the reader's backlog to one batch of 200 lines, so it is the stuck monitor that
    // reaches the limit.
    ASSERT_TRUE(WaitFor([&] { return received >= sent; })) << received << " of " << sent;
  }
  EXPECT_EQ(GetResultMonitorCount(), 1);
  EXPECT_TRUE(stuck->SeesEnd());
  // The program never kept more than the limit for the stuck monitor.
  EXPECT_LE(mostQueuedLines, kResultMonitorMaxQueuedLines);
  EXPECT_LE(mostQueuedBytes, kResultMonitorMaxQueuedBytes);
  // More than half the limit shows that the monitor was dropped for its backlog and not for some
  // earlier reason.
  EXPECT_GT(mostQueuedLines, kResultMonitorMaxQueuedLines / 2);
  BroadcastToResultMonitors("END");
  reading.join();
  EXPECT_EQ(received, sent);
  EXPECT_TRUE(inOrder);
  // The timekeeper sees why the screen went dark.
  EXPECT_NE(m_log.Text().find("10000"), std::string::npos) << m_log.Text();
}

// Monitors that never read: the lines waiting for all of them stay under their bound, the one
// furthest behind going first, while a monitor that reads gets every line.
TEST_F(ResultServerTest, TheLinesWaitingForAllMonitorsStayBounded) {
  g_bLangFR = false;
  constexpr int kStuck = 6;  // together they could hold more than the bound
  // Guards the test's own premise: if the limits changed so that six full queues fitted under the
  // common bound, the build would stop here.
  static_assert(kStuck * kResultMonitorMaxQueuedBytes > kResultMonitorsMaxQueuedBytesInAll);
  std::vector<std::unique_ptr<ResultServerMonitor>> stuck;
  for (int i = 0; i < kStuck; ++i) stuck.push_back(Connect());
  auto reader = Connect();
  std::atomic<int> received{0};
  std::jthread reading([&] {
    for (;;) {
      const auto line = reader->ReadLine(60s);
      if (!line || *line == "END") return;
      ++received;
    }
  });
  int sent = 0;
  size_t mostInAll = 0;
  while (GetResultMonitorCount() == kStuck + 1 && sent < 200'000) {
    // A batch adds 400,000 bytes for each monitor, about 2.4 MB for the six stuck ones once their
    // socket buffers are full. The shared 32 MB is then passed at some 1,400 lines each.
    for (int i = 0; i < 100; ++i, ++sent) BroadcastToResultMonitors(std::string(4000, 'r'));
    size_t inAll = 0;
    for (const ResultMonitorState& state : GetResultMonitorStates()) inAll += state.nQueuedBytes;
    mostInAll = std::max(mostInAll, inAll);
    ASSERT_TRUE(WaitFor([&] { return received >= sent; })) << received << " of " << sent;
  }
  // One stuck monitor has gone; the five others and the reader make six, which happens to equal
  // kStuck.
  EXPECT_EQ(GetResultMonitorCount(), kStuck);
  EXPECT_LE(mostInAll, kResultMonitorsMaxQueuedBytesInAll);
  EXPECT_GT(mostInAll, kResultMonitorsMaxQueuedBytesInAll / 2);
  EXPECT_NE(m_log.Text().find("the lines waiting for the monitors passed 32 MB"), std::string::npos)
      << m_log.Text();
  BroadcastToResultMonitors("END");
  reading.join();
  EXPECT_EQ(received, sent);
  g_bLangFR = true;
}

// The detection link of a timing program beside the result server, each test with a competition.
class ResultServerBesideTheLinkTest : public ResultServerTest {
 protected:
  // English is chosen first because log texts are compared. The processing thread starts last and
  // TearDown stops it first, then the detection server, then the result server.
  void SetUp() override {
    g_bLangFR = false;
    ResultServerTest::SetUp();
    ASSERT_TRUE(StartDetectionServer(0));
    StartDetectionProcessingThread();
  }
  void TearDown() override {
    StopDetectionProcessingThread();
    StopDetectionServer();
    ResultServerTest::TearDown();
    g_bLangFR = true;
  }
  // Monitors connected one after the other, in that order.
  std::vector<std::unique_ptr<ResultServerMonitor>> ConnectMany(int count) {
    std::vector<std::unique_ptr<ResultServerMonitor>> monitors;
    // Does not wait for the count as Connect does: a monitor over the limit is not counted, and
    // that wait would fail.
    for (int i = 0; i < count; ++i)
      monitors.push_back(std::make_unique<ResultServerMonitor>(m_port));
    return monitors;
  }
  // Destroyed after TearDown has stopped the processing thread, so no detection is handled on a
  // competition that is gone.
  CRimboDoc m_doc;
};

// Idle monitors beyond the limit are closed at once and logged; those connected go on, and a
// timing program is still answered.
TEST_F(ResultServerBesideTheLinkTest, MonitorsBeyondTheLimitAreClosedAndDetectionsStillAnswered) {
  // With 64 allowed, 84 connect, and those with index 64 to 83 must be closed without receiving a
  // byte.
  const auto monitors = ConnectMany(kMaxResultMonitors + 20);
  for (size_t i = kMaxResultMonitors; i < monitors.size(); ++i) {
    EXPECT_TRUE(monitors[i]->SeesEnd()) << i;
    EXPECT_EQ(monitors[i]->Buffer(), "");
  }
  // The refused monitors came last and have seen their end, so the earlier ones have been dealt
  // with and the count needs no wait.
  EXPECT_EQ(GetResultMonitorCount(), kMaxResultMonitors);
  EXPECT_NE(m_log.Text().find("Result monitor refused: 64 monitors connected at most"),
            std::string::npos)
      << m_log.Text();
  BroadcastToResultMonitors("NFO:30 Rimbo-Pro\\4.60-u2111");
  EXPECT_EQ(monitors.front()->ReadLine(), "NFO:30 Rimbo-Pro\\4.60-u2111");
  EXPECT_EQ(monitors[kMaxResultMonitors - 1]->ReadLine(), "NFO:30 Rimbo-Pro\\4.60-u2111");
  ResultServerMonitor timing(GetDetectionServerPort());
  EXPECT_EQ(timing.Ask("Ping\n"), "NFO:20 ");
}

// With few descriptors left under the process's limit, monitors are refused before the
// detection server's clients and the program's files run short: a timing program is answered.
TEST_F(ResultServerBesideTheLinkTest, MonitorsLeaveDescriptorsForTheDetectionLink) {
  // F_DUPFD returns the lowest free descriptor. It is closed at once, as only its number is
  // wanted, to measure what the process already uses.
  const int lowestFree = fcntl(0, F_DUPFD, 0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit lowered = before;
  // The system's limit applies to descriptor numbers, so it is built up from the lowest free one:
  // the share for files, the share for detection clients, and 12 more. Only the soft limit is
  // lowered, which lets the process raise it again afterwards.
  lowered.rlim_cur =
      static_cast<rlim_t>(lowestFree + kDescriptorsKeptForFiles + kMaxDetectionClients + 12);
  ASSERT_LT(lowered.rlim_cur, before.rlim_cur) << "the limit is already that low";
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::optional<std::string> answer;
  int32_t connected = 0;
  {
    // Each monitor counted or closed before the next comes.
    std::vector<std::unique_ptr<ResultServerMonitor>> monitors;
    // Client and server share one process, so a connected monitor takes two descriptors, and 30
    // monitors need far more than the 12 to spare.
    for (int i = 0; i < 30; ++i) {
      const int32_t counted = GetResultMonitorCount();
      monitors.push_back(std::make_unique<ResultServerMonitor>(m_port));
      ResultServerMonitor& last = *monitors.back();
      EXPECT_TRUE(WaitFor(
          [&] { return GetResultMonitorCount() > counted || last.SeesEnd(5ms); }));
    }
    EXPECT_TRUE(monitors.back()->SeesEnd());
    connected = GetResultMonitorCount();
    ResultServerMonitor timing(GetDetectionServerPort());
    answer = timing.Ask("Ping\n");
  }
  // Restored after the block has closed its clients and before the results are checked. The block
  // holds no fatal assertion, so a failed check inside it cannot skip this line.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
  EXPECT_GE(connected, 1);
  EXPECT_LT(connected, 12);
  EXPECT_EQ(answer, "NFO:20 ");
}

TEST_F(ResultServerTest, LinesOfferedWhileSuspendedAreDroppedAndNotSentLater) {
  auto monitor = Connect();
  SetResultServerSuspended(true);
  EXPECT_TRUE(IsResultServerSuspended());
  BroadcastToResultMonitors("dropped");
  SetResultServerSuspended(false);
  BroadcastToResultMonitors("sent");
  // Had the first text merely been held back, it would arrive here ahead of "sent".
  EXPECT_EQ(monitor->ReadLine(), "sent");
  EXPECT_EQ(GetResultMonitorCount(), 1);
}

TEST_F(ResultServerTest, StoppingEndsEveryConnection) {
  auto monitor = Connect();
  StopResultServer();
  // Checked without waiting, so the stop must be complete when the call returns. TearDown then
  // stops the server a second time, which has to be harmless.
  EXPECT_FALSE(IsResultServerRunning());
  EXPECT_EQ(GetResultServerPort(), 0);
  EXPECT_EQ(GetResultMonitorCount(), 0);
  EXPECT_TRUE(monitor->SeesEnd());
  BroadcastToResultMonitors("nobody");  // nothing, no failure
}

TEST_F(ResultServerTest, TheMainWindowSendsTheProgramAndTheRaceClocksOnItsTimers) {
  CRimboDoc doc;
  doc.GetCourseList().push_back(std::make_unique<CCourse>());
  doc.GetCourseList().back()->m_strName = "10 km";
  auto monitor = Connect();
  // The news of this first monitor reaches the user-interface thread before the window exists.
  ASSERT_TRUE(m_backend.WaitForPostedCalls(1, 20s));
  // Run before the window is made so that it does not beep for this monitor; the list of beeps
  // checked later must hold one entry.
  m_backend.RunPostedCalls();
  CMainFrame frame;
  // Moves the headless clock without real waiting: the program line has gone out by 25 s and the
  // race clocks by 30 s.
  m_backend.AdvanceTime(25s);
  EXPECT_EQ(monitor->ReadLine(), "NFO:30 Rimbo-Pro\\4.60-u2111");
  m_backend.AdvanceTime(5s);
  EXPECT_EQ(monitor->ReadLine(), "NFO:8 10 km\\00:00:00.00");
  // A monitor that comes while the window exists makes it beep.
  m_backend.RunPostedCalls();
  auto second = Connect();
  ASSERT_TRUE(m_backend.WaitForPostedCalls(1, 20s));
  m_backend.RunPostedCalls();
  EXPECT_EQ(m_backend.Beeps(), (std::vector<uint32_t>{0xFFFFFFFF}));
  // ... and shows the connected clients; Ctrl+K hides them and shows them again.
  ASSERT_NE(frame.GetServerInfo(), nullptr);
  EXPECT_TRUE(frame.GetServerInfo()->IsWindowVisible());
  EXPECT_EQ(frame.GetServerInfo()->GetItemText(CDlgServerInfo::IDC_RESULT_COUNT), "2");
  EXPECT_EQ(frame.GetServerInfo()->GetResultIcon(), kIconClientsConnected);
  ASSERT_TRUE(frame.Create());
  EXPECT_TRUE(frame.UserKey(ui::ACC_CTRL, 'K'));
  EXPECT_FALSE(frame.GetServerInfo()->IsWindowVisible());
  EXPECT_TRUE(frame.UserCommand(ID_VIEW_CONNECTED_CLIENTS));
  EXPECT_TRUE(frame.GetServerInfo()->IsWindowVisible());
}

TEST(ResultServerStart, APortInUseIsReportedAndTheProgramGoesOnWithoutTheServer) {
  testkit::DataRoot root;
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend scoped(backend);
  std::error_code error;
  // The system picks a free port and this descriptor holds it until the test ends, so the server's
  // own attempt to bind it must fail.
  platform::UniqueFd taken(platform::ListenTcp(0, error));
  ASSERT_GE(taken.Get(), 0);
  // Answers the message box the failed start brings up. An empty list of unused answers afterwards
  // proves that the box with this text was shown.
  backend.QueueAnswer(ui::IDOK, "Error calling bind()");
  EXPECT_FALSE(StartResultServer(platform::GetLocalPort(taken.Get())));
  EXPECT_EQ(backend.UnusedAnswers(), "");
  EXPECT_FALSE(IsResultServerRunning());
  EXPECT_EQ(GetResultServerPort(), 0);
  BroadcastToResultMonitors("dropped");  // no server: dropped quietly
}

}  // namespace
