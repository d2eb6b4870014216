#include "detections/result_server.h"

#include <gtest/gtest.h>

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
#include "document/rimbo_doc.h"
#include "mainwindow/main_frame.h"
#include "model/course.h"
#include "model/runner.h"
#include "platform/files.h"
#include "platform/sockets.h"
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
using Monitor = detection_test::LoopbackClient;

class ResultServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogWindowOutput(&m_log);
    SetResultServerSuspended(false);
    SetResultMonitorsChangedHandler([this](bool connected) { m_changes.push_back(connected); });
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
  std::unique_ptr<Monitor> Connect() {
    const int32_t before = GetResultMonitorCount();
    auto monitor = std::make_unique<Monitor>(m_port);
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
  for (Monitor* monitor : {first.get(), second.get()}) {
    EXPECT_EQ(monitor->ReadLine(), "NFO:30 Rimbo-Pro\\4.60-u2111");
    EXPECT_EQ(monitor->ReadLine(), "NFO:8 Semi\\00:00:00.00");
    EXPECT_EQ(monitor->ReadLine(), broadcast);
    // A line break inside a line never makes two lines.
    EXPECT_EQ(monitor->ReadLine(), "a  b");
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
    for (const ResultMonitorState& state : GetResultMonitorStates()) {
      mostQueuedBytes = std::max(mostQueuedBytes, state.nQueuedBytes);
      mostQueuedLines = std::max(mostQueuedLines, state.nQueuedLines);
    }
    ASSERT_TRUE(WaitFor([&] { return received >= sent; })) << received << " of " << sent;
  }
  EXPECT_EQ(GetResultMonitorCount(), 1);
  EXPECT_TRUE(stuck->SeesEnd());
  // The program never kept more than the limit for the stuck monitor.
  EXPECT_LE(mostQueuedLines, kResultMonitorMaxQueuedLines);
  EXPECT_LE(mostQueuedBytes, kResultMonitorMaxQueuedBytes);
  EXPECT_GT(mostQueuedLines, kResultMonitorMaxQueuedLines / 2);
  BroadcastToResultMonitors("END");
  reading.join();
  EXPECT_EQ(received, sent);
  EXPECT_TRUE(inOrder);
  // The timekeeper sees why the screen went dark.
  EXPECT_NE(m_log.Text().find("10000"), std::string::npos) << m_log.Text();
}

TEST_F(ResultServerTest, LinesOfferedWhileSuspendedAreDroppedAndNotSentLater) {
  auto monitor = Connect();
  SetResultServerSuspended(true);
  EXPECT_TRUE(IsResultServerSuspended());
  BroadcastToResultMonitors("dropped");
  SetResultServerSuspended(false);
  BroadcastToResultMonitors("sent");
  EXPECT_EQ(monitor->ReadLine(), "sent");
  EXPECT_EQ(GetResultMonitorCount(), 1);
}

TEST_F(ResultServerTest, StoppingEndsEveryConnection) {
  auto monitor = Connect();
  StopResultServer();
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
  m_backend.RunPostedCalls();
  CMainFrame frame;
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
  platform::UniqueFd taken(platform::ListenTcp(0, error));
  ASSERT_GE(taken.Get(), 0);
  backend.QueueAnswer(ui::IDOK, "Error calling bind()");
  EXPECT_FALSE(StartResultServer(platform::GetLocalPort(taken.Get())));
  EXPECT_EQ(backend.UnusedAnswers(), "");
  EXPECT_FALSE(IsResultServerRunning());
  EXPECT_EQ(GetResultServerPort(), 0);
  BroadcastToResultMonitors("dropped");  // no server: dropped quietly
}

}  // namespace
