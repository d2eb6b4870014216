/*
 * Runs the main frame on a headless backend and checks its status panes, race filter, recorded
 * window place, closing rules, commands and timed work. The frame reaches its document, monitor
 * source, dialogs and tools through process-wide pointers and hooks, so the fixture sets the
 * shared ones before a test builds its frame and clears them afterwards. Tests act through the
 * User calls or by advancing the backend's time, then read back panes, settings, files or socket
 * lines. Since the backend follows the test clock, timers and displayed times move together and
 * exact moments can be checked.
 */
#include "mainwindow/main_frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "detections/detection_queue.h"
#include "detections/loopback_client.h"
#include "detections/result_server.h"
#include "document/rimbo_doc.h"
#include "mainwindow/main_view.h"
#include "model/course.h"
#include "operations/keypad_capture.h"
#include "operations/program_settings.h"
#include "operations/watched_folders.h"
#include "platform/clock.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "timing/dlg_joystick.h"
#include "ui/headless/headless_backend.h"
#include "ui/monitor_source.h"
#include "ui/services.h"

namespace {

using namespace std::chrono_literals;

// The list view as the frame reads it.
class FrameListWindows : public IDocumentWindows {
 public:
  // The "No View" state is reached by giving the document no windows at all, not through this
  // answer.
  bool HasMainView() const override { return true; }
  int32_t GetViewType() const override { return viewType; }
  int32_t GetRowCount() const override { return rows; }
  int32_t GetSelectedCount() const override { return selected; }
  void RefreshView(bool noRecompute) override { refreshes.push_back(noRecompute); }

  // The values the frame counts by: 0 for runners, 1 for races, 2 for clubs, as in the count pane
  // cases below.
  int32_t viewType = 0;
  int32_t rows = 0;
  int32_t selected = 0;
  std::vector<bool> refreshes;
};

// One monitor, the headless screen.
class OneMonitor : public IMonitorSource {
 public:
  std::optional<std::vector<MonitorHandle>> EnumDisplayMonitors() const override {
    return std::vector<MonitorHandle>{1};
  }
  // The handle is ignored: any handle describes the same headless screen, measured anew at each
  // call.
  std::optional<MonitorInfo> GetMonitorInfo(MonitorHandle) const override {
    MonitorInfo info;
    info.rcMonitor = ui::GetScreenRect();
    info.rcWork = ui::GetWorkArea();
    info.bPrimary = true;
    return info;
  }
};

// A frame whose joystick answers when the test says so.
class TestFrame : public CMainFrame {
 public:
  using CMainFrame::CMainFrame;
  using CMainFrame::OnCommand;
  // Tests may flip this between two pane updates, because the frame probes during an update and
  // not when it is built.
  bool joystick = false;

 protected:
  bool ProbeJoystickPresent() const override { return joystick; }
};

// Member order matters here. The backend is installed before the document and its windows exist
// and is removed after they are gone. The windows are declared after the document and so die
// first, which is why the destructor detaches them from it.
class MainFrameTest : public ::testing::Test {
 protected:
  MainFrameTest() {
    // From here on AdvanceTime also moves the clock the frame reads: 2 s after the starting
    // 10:59:58, the frame sees 11:00:00.
    backend.FollowClock(&clock.Clock());
    SetMonitorSource(&monitors);
    g_pCurrentDoc = &doc;
    doc.SetWindows(&windows);
  }
  ~MainFrameTest() override {
    doc.SetWindows(nullptr);
    g_pCurrentDoc = nullptr;
    // A failed ASSERT leaves a test early, so the busy flag is reset here as well as in the test;
    // otherwise the next test would find a busy competition.
    g_bDocumentBusy = false;
    // The hooks may hold references to locals of the test body, which no longer exist at this
    // point, so they are emptied before another test can call them.
    SetJoystickSetupDialog({});
    SetFindRunnerTool({});
    SetPreviewCloser({});
    SetMonitorSource(nullptr);
    backend.FollowClock(nullptr);
  }

  testkit::DataRoot root;
  // Two seconds before eleven, so that a short advance crosses an hour limit.
  testkit::ScopedClock clock{2026, 12, 12, 10, 59, 58};
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed{backend};
  OneMonitor monitors;
  CRimboDoc doc;
  FrameListWindows windows;
};

// A missing view wins over the row count. The plural starts at 2, so 0 takes the singular as
// French does, and the selection is added from 2 selected rows on: 5 rows with 1 selected give "5
// Coureurs", with 2 selected "5 Coureurs (2 sel)".
TEST(MainFramePanes, TheCountPaneNamesTheRowsOfTheList) {
  struct Case {
    bool view;
    int32_t type, rows, selected;
    const char* text;
  } cases[] = {
      {false, 0, 5, 0, "No View"},
      {true, 0, 0, 0, "0 Coureur"},
      {true, 0, 1, 1, "1 Coureur"},
      {true, 0, 2, 0, "2 Coureurs"},
      {true, 0, 5, 1, "5 Coureurs"},
      {true, 0, 5, 2, "5 Coureurs (2 sel)"},
      {true, 1, 1, 0, "1 Course"},
      {true, 1, 3, 3, "3 Courses (3 sel)"},
      {true, 2, 1, 0, "1 Club"},
      {true, 2, 4, 0, "4 Clubs"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatListCountText(c.view, c.type, c.rows, c.selected), c.text);
  }
  EXPECT_EQ(FormatWorkingModeText(true), "Server 4.60 (u2111)");
  EXPECT_EQ(FormatWorkingModeText(false), "4.60 (u2111)");
}

TEST_F(MainFrameTest, TheStatusBarHasItsSevenPanesAndTheToolBarItsRaceFilter) {
  TestFrame frame;
  const auto& panes = frame.GetStatusPanes();
  ASSERT_EQ(panes.size(), 7u);
  const int32_t ids[] = {0, ID_INDICATOR_COUNT, ID_INDICATOR_PUSHED, ID_INDICATOR_CLOCK,
                         ID_INDICATOR_QUEUE, ID_INDICATOR_SPARE, ID_INDICATOR_MODE};
  for (size_t i = 0; i < panes.size(); ++i) EXPECT_EQ(panes[i].id, ids[i]);
  EXPECT_EQ(panes[0].width, -1);
  // Each other pane is as wide as its sizing text: the count pane is the widest.
  EXPECT_GT(panes[kPaneCount].width, panes[kPaneClock].width);
  EXPECT_EQ(frame.GetStatusText(kPaneMessage), "Prêt");
  const auto& tools = frame.GetToolBar();
  ASSERT_FALSE(tools.empty());
  EXPECT_EQ(tools.front().id, ID_FILE_NEW);
  EXPECT_EQ(tools.back().id, ID_HELP_INDEX);
  // With no race in the document the box still holds its "all races" entry, which stands for a
  // null race; hence selection 0 together with no selected race.
  EXPECT_EQ(frame.GetToolChoices(ID_RACE_FILTER),
            (std::vector<std::string>{"<toutes les courses>"}));
  EXPECT_EQ(frame.GetToolSelection(ID_RACE_FILTER), 0);
  EXPECT_EQ(frame.GetSelectedRace(), nullptr);
}

// The clock pane shows the local time of day, in a zone away from UTC as in summer and in
// winter: the zone applies once.
TEST_F(MainFrameTest, TheClockPaneShowsTheLocalTimeOfDay) {
  // One hour ahead of UTC in winter and two in summer. A zone applied twice would show 11:59:58 in
  // January and 12:59:58 in July.
  const testkit::ScopedTimeZone paris("CET-1CEST,M3.5.0,M10.5.0/3");
  for (const int month : {1, 7}) {
    SCOPED_TRACE(month);
    // Made after the zone is set, because the hour given is a local one and its UTC instant
    // depends on the zone.
    testkit::ScopedClock at{2026, month, 12, 10, 59, 58};
    TestFrame frame;
    frame.UpdateStatusPanes();
    EXPECT_EQ(frame.GetStatusText(kPaneClock), "10:59:58");
  }
  // The clocks of the loop are gone, so the fixture's clock becomes the current one again.
  platform::SetClock(&clock.Clock());
}

TEST_F(MainFrameTest, ThePanesFollowTheListTheQueueAndTheDayChange) {
  TestFrame frame;
  doc.SetWindows(&windows);  // in place of the frame's own view
  windows.rows = 12;
  windows.selected = 2;
  frame.UpdateStatusPanes();
  EXPECT_EQ(frame.GetStatusText(kPaneCount), "12 Coureurs (2 sel)");
  EXPECT_EQ(frame.GetStatusText(kPanePushed), "0 Temps");
  EXPECT_EQ(frame.GetStatusText(kPaneClock), "10:59:58");
  EXPECT_EQ(frame.GetStatusText(kPaneQueue), "");
  EXPECT_FALSE(frame.GetStatusLabel().visible);
  // Detection commands waiting for the processing thread.
  for (int i = 0; i < 3; ++i) {
    // Nothing takes commands off the queue in this test, so the count stays at three until it is
    // cleared.
    auto command = std::make_unique<DetectionCommand>();
    command->m_strCommand = "AddDozClock(12,10:00:00.00,1)";
    QueueDetectionCommand(std::move(command));
  }
  frame.UpdateStatusPanes();
  EXPECT_EQ(frame.GetStatusText(kPaneQueue), " DS: 3");
  ClearDetectionCommands();
  frame.UpdateStatusPanes();
  EXPECT_EQ(frame.GetStatusText(kPaneQueue), "");
  // Without a main view the count panes say so.
  doc.SetWindows(nullptr);
  frame.UpdateStatusPanes();
  EXPECT_EQ(frame.GetStatusText(kPaneCount), "No View");
  EXPECT_EQ(frame.GetStatusText(kPanePushed), "No View");
  doc.SetWindows(&windows);
  // After midnight, the "+24h" label: green before the limit hour, orange from it on.
  doc.m_bAfterMidnight = true;
  // The clock stands at 10:59:58, so hour 10 is below the limit and the label is green. The 2 s
  // advance below reaches 11:00:00, where hour 11 equals the limit and the label turns orange.
  doc.m_nMidnightLimitHour = 11;
  frame.UpdateStatusPanes();
  ui::StatusLabel label = frame.GetStatusLabel();
  EXPECT_TRUE(label.visible);
  EXPECT_EQ(label.text, "+24h");
  EXPECT_EQ(label.pane, kPaneQueue);
  EXPECT_EQ(label.background, ui::Rgb(0, 150, 0));
  EXPECT_EQ(label.foreground, ui::Rgb(255, 255, 255));
  EXPECT_TRUE(label.bold);
  backend.AdvanceTime(2s);
  frame.UpdateStatusPanes();
  EXPECT_EQ(frame.GetStatusLabel().background, ui::Rgb(255, 128, 0));
  doc.m_bAfterMidnight = false;
  frame.UpdateStatusPanes();
  EXPECT_FALSE(frame.GetStatusLabel().visible);
  EXPECT_EQ(frame.GetStatusLabel().text, "");
}

TEST_F(MainFrameTest, TextsQueuedByWorkersShowTheLastOneWithinTheTimer) {
  TestFrame frame;
  std::thread([&] {
    QueueStatusText("Export 10 %");
    QueueStatusText("Export 20 %");
  }).join();
  // The join guarantees that both texts are queued, yet the pane is unchanged: a worker only
  // leaves its text, and the window's timer puts it on the pane.
  EXPECT_EQ(frame.GetStatusText(kPaneMessage), "Prêt");
  backend.AdvanceTime(200ms);
  EXPECT_EQ(frame.GetStatusText(kPaneMessage), "Export 20 %");
  // The timer emptied the queue, so the overtaken "Export 10 %" cannot appear later.
  EXPECT_EQ(TakeQueuedStatusText(), "");
  // An empty text brings back the idle message instead of blanking the pane.
  frame.ShowStatusText(std::string());
  EXPECT_EQ(frame.GetStatusText(kPaneMessage), "Prêt");
}

TEST_F(MainFrameTest, TheRaceFilterKeepsItsOrderAndLimitsTheView) {
  auto& races = doc.GetCourseList();
  for (const char* name : {"marathon", "10 km", "5 km"}) {
    races.push_back(std::make_unique<CCourse>());
    races.back()->m_strName = name;
  }
  CCourse* marathon = races[0].get();
  CCourse* ten = races[1].get();
  CCourse* five = races[2].get();
  TestFrame frame;
  ASSERT_NE(frame.GetView(), nullptr);
  EXPECT_TRUE(frame.GetView()->HasRaceSelector());
  // The document fills the box through its view; the box keeps its own order.
  frame.GetView()->FillRaceSelector(
      {{"<toutes les courses>", nullptr}, {"marathon", marathon}, {"10 km", ten}}, 1);
  // The box sorts by character: the digit 1 comes before "<", which comes before letters. The
  // selected index 1 passed above counts in the given list, so it means marathon, although that
  // entry lands at position 2 of the box.
  EXPECT_EQ(frame.GetToolChoices(ID_RACE_FILTER),
            (std::vector<std::string>{"10 km", "<toutes les courses>", "marathon"}));
  EXPECT_EQ(frame.GetSelectedRace(), marathon);
  EXPECT_EQ(frame.GetView()->GetSelectedRace(), marathon);
  ASSERT_TRUE(frame.Create());
  EXPECT_TRUE(frame.UserSelectTool(ID_RACE_FILTER, 0));
  EXPECT_EQ(frame.GetSelectedRace(), ten);
  EXPECT_EQ(frame.GetView()->GetSelectedRace(), ten);
  // A race added keeps the chosen one chosen.
  frame.GetView()->AddRaceToSelector({"5 km", five});
  EXPECT_EQ(frame.GetToolChoices(ID_RACE_FILTER).front(), "10 km");
  EXPECT_EQ(frame.GetSelectedRace(), ten);
  // The box has four entries by now, so position 9 is refused.
  EXPECT_FALSE(frame.UserSelectTool(ID_RACE_FILTER, 9));
  // All races again.
  EXPECT_TRUE(frame.UserSelectTool(ID_RACE_FILTER, 2));
  EXPECT_EQ(frame.GetView()->GetSelectedRace(), nullptr);
}

TEST_F(MainFrameTest, AFirstStartFillsTheScreenWithAMarginAndACloseKeepsTheRestoredPlace) {
  const platform::Rect expected = FirstStartRect(ui::GetScreenRect());
  EXPECT_EQ(expected.left, ui::GetScreenRect().left + 10);
  EXPECT_EQ(expected.bottom, ui::GetScreenRect().bottom - 30);
  {
    // The inner scope destroys this frame before the second one is built, so the second can know
    // the place only from the settings.
    TestFrame frame;
    EXPECT_EQ(frame.GetWindowRect(), expected);
    ASSERT_TRUE(frame.Create());
    frame.UserMoveResize({100, 50, 900, 650});
    frame.UserMaximize(true);
    EXPECT_TRUE(frame.IsZoomedRecorded());
    EXPECT_TRUE(frame.UserClose());
  }
  // The rectangle written is the one set before maximizing; the maximized state is stored apart,
  // in Zoomed.
  EXPECT_EQ(GetSettingInt("MainPosition", "Left", 0), 100);
  EXPECT_EQ(GetSettingInt("MainPosition", "Top", 0), 50);
  EXPECT_EQ(GetSettingInt("MainPosition", "Right", 0), 900);
  EXPECT_EQ(GetSettingInt("MainPosition", "Bottom", 0), 650);
  EXPECT_EQ(GetSettingBool("MainPosition", "Zoomed", false), 1);
  // The next start opens restored, at the recorded place.
  TestFrame again;
  EXPECT_EQ(again.GetWindowRect(), (platform::Rect{100, 50, 900, 650}));
  EXPECT_TRUE(again.IsZoomedRecorded());
  EXPECT_FALSE(again.IsMaximized());
}

TEST_F(MainFrameTest, ABusyCompetitionKeepsTheWindowOpenAndThePreviewClosesFirst) {
  TestFrame frame;
  ASSERT_TRUE(frame.Create());
  g_bDocumentBusy = true;
  // Queued beforehand because the message box opens and must be answered inside UserClose.
  backend.QueueAnswer(ui::IDOK, "Occupé / Busy....");
  EXPECT_FALSE(frame.UserClose());
  EXPECT_TRUE(frame.IsOpen());
  g_bDocumentBusy = false;
  bool previewOpen = true;
  SetPreviewCloser([&] {
    const bool was = previewOpen;
    previewOpen = false;
    return was;
  });
  // The closer returns true while a preview was open, and that uses up this close. At the next one
  // it returns false and the window itself closes.
  EXPECT_FALSE(frame.UserClose());
  EXPECT_FALSE(previewOpen);
  EXPECT_TRUE(frame.UserClose());
  // An empty result shows that the busy message really appeared and took its queued answer.
  EXPECT_EQ(backend.UnusedAnswers(), "");
}

// The frame's commands without a menu item, by the names and keys they are known by.
TEST(MainFrameCommands, HiddenCommandsKeepTheirNamesAndKeys) {
  const CommandTable table = CMainFrame::GetFrameCommands();
  const struct {
    int32_t id;
    const char* text;
    const char* key;
  } kCases[] = {{ID_SERVER_INFO, "Socket Server Information", "Ctrl+Shift+K"},
                {ID_RELOAD_LOCALIZATION, "Reload localization data", "Ctrl+Alt+F1"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const CommandRow* row = FindCommandRow(table, c.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->menu, "");
    EXPECT_EQ(row->textFR, c.text);
    EXPECT_EQ(GetKeyText(row->modifiers, row->key), c.key);
  }
}

TEST_F(MainFrameTest, TheSearchAndJoystickCommandsNeedTheirWindows) {
  {
    TestFrame frame;
    frame.joystick = true;
    ASSERT_TRUE(frame.Create());
    // Two updates, so the joystick has been found; its command still stays disabled because no
    // set-up dialog is hooked in.
    frame.UpdateStatusPanes();
    frame.UpdateStatusPanes();
    EXPECT_FALSE(frame.IsCommandEnabled(ID_FIND_RUNNER));
    EXPECT_FALSE(frame.IsCommandEnabled(ID_JOYSTICK_SETUP));
    EXPECT_FALSE(frame.UserCommand(ID_FIND_RUNNER));
  }
  int searches = 0;
  SetFindRunnerTool([&](const platform::Rect&) { ++searches; });
  SetJoystickSetupDialog([](int32_t& time, int32_t& exported) {
    time = 3;
    exported = 4;
    return true;
  });
  TestFrame frame;
  ASSERT_TRUE(frame.Create());
  frame.UpdateStatusPanes();
  EXPECT_TRUE(frame.IsCommandEnabled(ID_FIND_RUNNER));
  // The joystick is asked for on the second clock update only.
  EXPECT_FALSE(frame.IsCommandEnabled(ID_JOYSTICK_SETUP));
  frame.joystick = true;
  frame.UpdateStatusPanes();
  EXPECT_TRUE(frame.IsCommandEnabled(ID_JOYSTICK_SETUP));
  EXPECT_TRUE(frame.UserCommand(ID_FIND_RUNNER));
  EXPECT_EQ(searches, 1);
  EXPECT_TRUE(frame.UserCommand(ID_JOYSTICK_SETUP));
  EXPECT_EQ(frame.GetJoystickTimeButton(), 3);
  // The default of 1 differs from the expected 3, so a value that was not written would fail the
  // check.
  EXPECT_EQ(GetSettingInt("Settings", "JoystickButton", 1), 3);
  EXPECT_EQ(GetSettingInt("Settings", "JoystickExportButton", 0), 4);
}

// The real set-up dialog on the frame's command: OK stores the chosen button and no export
// button; Cancel leaves the settings and the frame as they were.
TEST_F(MainFrameTest, TheJoystickSetUpStoresTheChosenButtonOnOkOnly) {
  ASSERT_TRUE(WriteSettingInt("Settings", "JoystickButton", 2));
  ASSERT_TRUE(WriteSettingInt("Settings", "JoystickExportButton", 4));
  SetJoystickSetupDialog(RunJoystickSetupDialog);
  TestFrame frame;
  frame.joystick = true;
  ASSERT_TRUE(frame.Create());
  frame.UpdateStatusPanes();
  frame.UpdateStatusPanes();
  CJoystickTimes box;  // presses as the poller hands them over
  auto choose = [&](uint32_t buttons, bool ok) {
    // The lambda runs while UserCommand below has the dialog open, so the press and the closing
    // key must be set up before the command is sent.
    backend.QueueDialog(CDlgJoystick::IDD, [&, buttons, ok](ui::Dialog& d) {
      static_cast<CDlgJoystick&>(d).SetFlashMs(0);
      EXPECT_EQ(CDlgJoystick::GetChronoButton(), frame.GetJoystickTimeButton());
      d.UserClick(CDlgJoystick::IDC_SELECT_CHRONO);
      box.PostJoystickMessage(WM_TK_JOYBUTTONDOWN, buttons, buttons);
      // The press travels as a posted call. It has to be delivered before Enter or Escape, or the
      // dialog would close without having seen it.
      backend.RunPostedCalls();
      ok ? d.PressEnter() : d.PressEscape();
    });
    EXPECT_TRUE(frame.UserCommand(ID_JOYSTICK_SETUP));
  };
  // 0x10 is bit 4, counted from 0, and buttons count from 1, so button 5 is stored.
  choose(0x10, true);
  EXPECT_EQ(frame.GetJoystickTimeButton(), 5);
  EXPECT_EQ(frame.GetJoystickExportButton(), 0);
  EXPECT_EQ(GetSettingInt("Settings", "JoystickButton", 1), 5);
  // The default of -1 tells a stored 0 from an absent value: the earlier 4 was overwritten.
  EXPECT_EQ(GetSettingInt("Settings", "JoystickExportButton", -1), 0);
  // 0x40 would be button 7, but Escape drops it and 5 remains.
  choose(0x40, false);
  EXPECT_EQ(frame.GetJoystickTimeButton(), 5);
  EXPECT_EQ(GetSettingInt("Settings", "JoystickButton", 1), 5);
  // The dialog took its receiver away on closing, so later presses do not reach a destroyed
  // window.
  EXPECT_FALSE(HasJoystickPressReceiver());
}

}  // namespace

namespace {

// Result monitors hear the program and the race clocks between detections, on the window's
// timers: a real monitor on loopback, the timers on the test clock.
TEST_F(MainFrameTest, AResultMonitorGetsTheProgramLineAt25sAndTheRaceClocksAt30s) {
  auto race = std::make_unique<CCourse>();
  race->m_strName = "Semi";
  doc.GetCourseList().push_back(std::move(race));
  TestFrame frame;
  SetResultServerSuspended(false);
  // Port 0 lets the system choose a free port, which the client then asks for.
  ASSERT_TRUE(StartResultServer(0));
  // Stops the server even when an ASSERT ends the test early. The client is declared later, so it
  // disconnects before the server stops.
  struct Stop {
    ~Stop() { StopResultServer(); }
  } stop;
  detection_test::LoopbackClient monitor(GetResultServerPort());
  // The connection is real and takes real time, which the test clock does not control, so the test
  // waits for the server to count its monitor.
  ASSERT_TRUE(detection_test::WaitFor([] { return GetResultMonitorCount() == 1; }));
  backend.RunPostedCalls();
  // Stops 100 ms short of 25 s to show that the line does not come early; the same is done before
  // 30 s, with 25 s + 4.9 s.
  backend.AdvanceTime(24900ms);
  EXPECT_EQ(monitor.ReadLine(200ms), std::nullopt);
  backend.AdvanceTime(100ms);
  EXPECT_EQ(monitor.ReadLine(), "NFO:30 Rimbo-Pro\\4.60-u2111");
  backend.AdvanceTime(4900ms);
  EXPECT_EQ(monitor.ReadLine(200ms), std::nullopt);
  backend.AdvanceTime(100ms);
  EXPECT_EQ(monitor.ReadLine(), "NFO:8 Semi\\00:00:00.00");
  // Without a competition the window sends nothing.
  g_pCurrentDoc = nullptr;
  // As long as the longer of the two intervals, so a line due on either would have been sent.
  backend.AdvanceTime(30s);
  EXPECT_EQ(monitor.ReadLine(200ms), std::nullopt);
  g_pCurrentDoc = &doc;
}

// The watched folder is polled 10 s after the window opens, then 10 s after each pass.
TEST_F(MainFrameTest, TheWatchedFolderIsPolledEveryTenSeconds) {
  testkit::TempDir folder;
  auto race = std::make_unique<CCourse>();
  race->m_strName = "10 km";
  // The dropped files hold a line starting with 31, which ties it to this race's detector.
  race->GetDetector(0).m_strId = "31";
  race->m_wDetectorCount = 1;
  doc.GetCourseList().push_back(std::move(race));
  doc.m_bBgImportDetActive = 1;
  doc.m_strBgImportDetFolder = folder.Path().string() + "\\";
  ASSERT_TRUE(EnableWatchedFolder(WatchedFolderKind::Detections, folder.Path().string()));
  g_bImportBgDetActiveOnComputer = true;
  const auto drop = [&](const std::string& name) {
    testkit::WriteFile(folder / name, "31 1 10:15:00\n");
    // The file system stamps real time, which has nothing to do with the test clock. The write
    // time is therefore set to a minute before the test clock, so the file does not look newly
    // written or dated in the future.
    std::filesystem::last_write_time(
        folder / name, std::chrono::file_clock::from_sys(clock.Clock().Now() - 60s));
  };
  TestFrame frame;
  drop("a.doz");
  backend.AdvanceTime(9900ms);
  EXPECT_TRUE(std::filesystem::exists(folder / "a.doz"));
  backend.AdvanceTime(100ms);
  EXPECT_FALSE(std::filesystem::exists(folder / "a.doz"));
  // The archived name starts with the date and time of the pass: 10:59:58 plus 10 s gives 110008.
  // A number and the original name follow.
  EXPECT_TRUE(std::filesystem::exists(folder / "processed" / "20261212-110008-01_a.doz"));
  drop("b.doz");
  backend.AdvanceTime(10s);
  EXPECT_FALSE(std::filesystem::exists(folder / "b.doz"));
  EXPECT_TRUE(backend.HasTimer(&frame, kDetectionFilesTimer));
  // A pass due while an open lets the window answer waits: the file would join the competition
  // being replaced. It comes a second after the open.
  drop("c.doz");
  // Puts the window in the state of a long open that still handles messages. The pass due at 30 s,
  // and the 2 s after it, must leave the file alone.
  ui::BeginProgressPump();
  backend.AdvanceTime(10s);
  EXPECT_TRUE(std::filesystem::exists(folder / "c.doz"));
  backend.AdvanceTime(2s);
  EXPECT_TRUE(std::filesystem::exists(folder / "c.doz"));
  ui::EndProgressPump();
  backend.AdvanceTime(1s);
  EXPECT_FALSE(std::filesystem::exists(folder / "c.doz"));
  EXPECT_TRUE(backend.HasTimer(&frame, kRunnerFilesTimer));
  // The fixture does not reset this flag, so the test does.
  g_bImportBgDetActiveOnComputer = false;
}

// The two settings commands reach their dialogs through the hooks, without a menu row yet.
TEST_F(MainFrameTest, TheSettingsCommandsOpenTheirDialogs) {
  struct Dialogs : IProgramSettingsDialogs {
    bool EditEnhancedParameters(EnhancedParameters& v) override {
      ++enhanced;
      // An empty text accepted with OK means no highest bib: the document's 900 becomes 0 below.
      v.maxBibNumber = "";
      return true;
    }
    bool EditDetectionOptions(DetectionOptions& /*v*/) override {
      ++options;
      // A cancelled dialog still counts as a handled command, so OnCommand returns true for it
      // too.
      return false;
    }
    int enhanced = 0;
    int options = 0;
  } dialogs;
  SetProgramSettingsDialogs(&dialogs);
  TestFrame frame;
  doc.m_wMaxBibNumber = 900;
  // Called directly on the frame, since there is no menu row to choose.
  EXPECT_TRUE(frame.OnCommand(ID_ENHANCED_PARAMETERS));
  EXPECT_TRUE(frame.OnCommand(ID_DETECTION_OPTIONS));
  EXPECT_EQ(dialogs.enhanced, 1);
  EXPECT_EQ(dialogs.options, 1);
  EXPECT_EQ(doc.m_wMaxBibNumber, 0);
  // The hook holds a pointer to a local object, so it is cleared before that object goes out of
  // scope.
  SetProgramSettingsDialogs(nullptr);
}

}  // namespace
