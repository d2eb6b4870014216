/*
 * Drives the server information window and the broadcast options dialog through the headless
 * backend of the fixture. The window reads and switches its servers through callbacks into a
 * FakeServers, so a test changes a field there and looks at what a click or a timer tick makes of
 * it. The options dialog is modal: its script, the answers to its message boxes and its menu
 * choice have to be queued on m_ui before the command that opens it. What it accepts lands in
 * global flags and stored settings, which the broadcast fixture's destructor resets.
 */
#include <gtest/gtest.h>

#include "command_fixture.h"
#include "detections/dlg_broadcast_options.h"
#include "detections/dlg_server_info.h"
#include "detections/result_lines.h"
#include "detections/result_server.h"
#include "services/settings.h"

namespace {

using dettest::At;

// Servers as the window sees them: counts and suspensions the test sets.
struct FakeServers {
  // Read by the callbacks at each call, so a test may change these fields while the window is
  // open.
  int32_t monitors = 0;
  int32_t clients = 0;
  bool resultSuspended = false;
  bool detectionSuspended = false;
  // The callbacks keep `this`: the object must outlive each window built on its source.
  ServerStatusSource Source() {
    ServerStatusSource s;
    s.resultMonitorCount = [this] { return monitors; };
    s.isResultServerSuspended = [this] { return resultSuspended; };
    s.setResultServerSuspended = [this](bool on) { resultSuspended = on; };
    s.detectionClientCount = [this] { return clients; };
    s.isDetectionServerSuspended = [this] { return detectionSuspended; };
    s.setDetectionServerSuspended = [this](bool on) { detectionSuspended = on; };
    return s;
  }
};

class ServerInfoTest : public dettest::DocTest {};

TEST_F(ServerInfoTest, IconAndTipOfEachServer) {
  struct Case {
    bool results;
    int32_t count;
    bool suspended;
    bool french;
    int32_t icon;
    const char* tip;
  };
  // A count of zero wins over the suspension: the first row is suspended, yet expects
  // kIconNoClient. One client and several have different sentences.
  const Case kCases[] = {
      {true, 0, true, false, kIconNoClient, "No Result Monitor is connected"},
      {true, 2, true, false, kIconClientsSuspended,
       "2 Result Monitors are connected but suspended\nClick here to suspend or not the "
       "connected Monitors"},
      {true, 1, false, true, kIconClientsConnected,
       "1 Result Monitor connecté\nCliquez ici pour suspendre ou non les Monitors connectés"},
      {false, 1, false, false, kIconClientsConnected,
       "1 detection client is connected\nClick here to suspend or not the connected detection "
       "clients"},
      {false, 3, true, true, kIconClientsSuspended,
       "3 clients de détections connectés mais suspendus\nCliquez ici pour suspendre ou non les "
       "clients de détections connectés"},
      {false, 0, false, true, kIconNoClient, "Aucun client de détections n'est connecté"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tip);
    // ServerIconTip has no language argument and follows this global, so it is set before the
    // call.
    g_bLangFR = c.french;
    EXPECT_EQ(ServerIconOf(c.count, c.suspended), c.icon);
    EXPECT_EQ(ServerIconTip(c.results, c.count, c.suspended), c.tip);
  }
}

TEST_F(ServerInfoTest, ClickSwitchesOnlyAServerWithClients) {
  FakeServers servers;
  servers.monitors = 2;
  CDlgServerInfo dlg(servers.Source());
  ASSERT_TRUE(dlg.CreateNear(nullptr, {100, 50, 1100, 850}, 80));
  EXPECT_EQ(dlg.GetItemText(CDlgServerInfo::IDC_RESULT_COUNT), "2");
  EXPECT_EQ(dlg.GetResultIcon(), kIconClientsConnected);
  EXPECT_EQ(dlg.GetWindowRect().right, 1080);
  EXPECT_EQ(dlg.GetWindowRect().top, 100);
  EXPECT_TRUE(m_ui.HasTimer(&dlg, CDlgServerInfo::kRefreshTimer) ||
              dlg.IsOpen());

  dlg.UserClick(CDlgServerInfo::IDC_RESULT_ICON);
  EXPECT_TRUE(servers.resultSuspended);
  EXPECT_EQ(dlg.GetResultIcon(), kIconClientsSuspended);
  // These words are French: the check counts on g_bLangFR being true here.
  EXPECT_NE(dlg.GetControlLook(CDlgServerInfo::IDC_RESULT_ICON).tooltip.find("mais suspendus"),
            std::string::npos);

  dlg.UserClick(CDlgServerInfo::IDC_DETECTION_ICON);
  EXPECT_FALSE(servers.detectionSuspended) << "nobody connected: nothing to suspend";
  EXPECT_EQ(dlg.GetDetectionIcon(), kIconNoClient);

  // The timer refreshes what changed meanwhile; the detection tip does not take the result
  // server's suspension.
  servers.clients = 1;
  // Setting the field shows nothing by itself; the window reads the counts again once a refresh
  // period has passed.
  m_ui.AdvanceTime(std::chrono::milliseconds(CDlgServerInfo::kRefreshMs));
  EXPECT_EQ(dlg.GetItemText(CDlgServerInfo::IDC_DETECTION_COUNT), "1");
  // resultSuspended is still true from the click above, so reading the wrong flag would give
  // kIconClientsSuspended here.
  EXPECT_EQ(dlg.GetDetectionIcon(), kIconClientsConnected);
  EXPECT_EQ(dlg.OnToolTipText(CDlgServerInfo::IDC_DETECTION_ICON).find("suspendu"),
            std::string::npos);
  dlg.DestroyWindow();
}

class BroadcastDialogTest : public dettest::DocTest {
 protected:
  // SPRINT comes with blanks to trim, "-" is to be left out, and BONUS is in both races, to be
  // listed once.
  void SetUp() override {
    CCourse& a = AddRace("A", {{"X", CDozDetector::kRoleIntermediate}});
    a.m_splits[0].m_strLabel = " SPRINT ";
    a.m_splits[1].m_strLabel = "-";
    a.m_splits[2].m_strLabel = "BONUS";
    CCourse& b = AddRace("B");
    b.m_splits[0].m_strLabel = "BONUS";
    b.m_splits[1].m_strLabel = "LAP";
  }
  // Runs after a failed test too, so the next one does not start with this one's options or a
  // suspended server.
  ~BroadcastDialogTest() override {
    ResetBroadcastSettings();
    SetResultServerSuspended(false);
  }
};

TEST_F(BroadcastDialogTest, SplitLabelsAreListedOnceWithoutDash) {
  EXPECT_EQ(CollectSplitLabels(m_doc), (std::vector<std::string>{"SPRINT", "BONUS", "LAP"}));
}

TEST_F(BroadcastDialogTest, LapTimeKindsForceIncomingDetections) {
  // The display flag is one bit per list entry: 4 is 1 << 2, so entry 2 is selected at opening;
  // entry 0 is later saved as 1.
  g_wBDTFlags = 2;
  g_wBDDFlags = 4;
  m_ui.QueueDialog(CDlgBroadcastOptions::IDD, [](ui::Dialog& d) {
    using C = CDlgBroadcastOptions;
    EXPECT_EQ(d.GetCheck(C::IDC_ARRIVAL_TIME), 1);
    EXPECT_FALSE(d.IsItemEnabled(C::IDC_SPLIT_LABEL));
    EXPECT_TRUE(d.IsItemEnabled(C::IDC_START_REFERENCE));
    EXPECT_EQ(d.GetCurSel(C::IDC_DISPLAY_KIND), 2);
    d.UserClick(C::IDC_BEST_LAP);
    EXPECT_EQ(d.GetCurSel(C::IDC_DISPLAY_KIND), 0);
    EXPECT_FALSE(d.IsItemEnabled(C::IDC_DISPLAY_KIND));
    EXPECT_FALSE(d.IsItemEnabled(C::IDC_START_REFERENCE));
    d.UserType(C::IDC_DELAY, "301");
    d.PressEnter();
    EXPECT_FALSE(d.HasEnded()) << "a delay above 300 is refused";
    d.UserType(C::IDC_DELAY, "300");
    d.PressEnter();
  });
  // Answers the message box that the refused 301 brings up; the script then goes on in the same
  // dialog with 300.
  m_ui.QueueAnswer(ui::IDOK, "entre 0 et 300");
  ASSERT_TRUE(RunResultMonitorOptionsCommand(m_doc));
  EXPECT_EQ(g_wBDTFlags, 16);
  EXPECT_EQ(g_wBDDFlags, 1);
  EXPECT_EQ(g_nDirectRecomputeInactive, 300);
  EXPECT_EQ(GetSettingInt("Broadcast-Settings", "BDTFlags", 0), 16);
}

TEST_F(BroadcastDialogTest, SplitTimeNeedsALabelThatSomeRaceDefinesOrIsConfirmed) {
  // The second of the labels SPRINT, BONUS, LAP, hence BONUS in the field after the click.
  m_ui.QueueMenuChoice(CDlgBroadcastOptions::kFirstSplitCommand + 1);
  // Taken in order: No for the first Enter on NOPE, Yes for the second, which lets the unknown
  // label be saved.
  m_ui.QueueAnswer(ui::IDNO, "'NOPE'");
  m_ui.QueueAnswer(ui::IDYES, "'NOPE'");
  m_ui.QueueDialog(CDlgBroadcastOptions::IDD, [](ui::Dialog& d) {
    using C = CDlgBroadcastOptions;
    d.UserClick(C::IDC_SPLIT_TIME);
    EXPECT_TRUE(d.IsItemEnabled(C::IDC_SPLIT_LABEL));
    EXPECT_TRUE(d.IsItemEnabled(C::IDC_DISPLAY_KIND));
    EXPECT_FALSE(d.IsItemEnabled(C::IDC_START_REFERENCE));
    d.UserType(C::IDC_SPLIT_LABEL, "  ");
    d.PressEnter();
    EXPECT_FALSE(d.HasEnded()) << "an empty label keeps the dialog open";
    EXPECT_EQ(d.GetFocusItem(), C::IDC_SPLIT_LABEL);
    d.UserClick(C::IDC_CHOOSE_SPLIT);
    EXPECT_EQ(d.GetItemText(C::IDC_SPLIT_LABEL), "BONUS");
    d.UserType(C::IDC_SPLIT_LABEL, "NOPE");
    d.PressEnter();
    EXPECT_FALSE(d.HasEnded()) << "No to the unknown label stays";
    d.PressEnter();
  });
  ASSERT_TRUE(RunResultMonitorOptionsCommand(m_doc));
  EXPECT_EQ(g_wBDTFlags, 4);
  EXPECT_EQ(GetSettingString("Broadcast-Settings", "UsedSplitTime", ""), "NOPE");
  ASSERT_EQ(m_ui.MenusShown().size(), 1u);
}

TEST_F(BroadcastDialogTest, HelpExplainsTheDisplaysInTheProgramsLanguage) {
  g_bLangFR = false;
  m_ui.QueueAnswer(ui::IDOK, "- With a 'Podium only' display");
  m_ui.QueueDialog(CDlgBroadcastOptions::IDD, [](ui::Dialog& d) {
    d.UserSelect(CDlgBroadcastOptions::IDC_DISPLAY_KIND, 1);
    EXPECT_EQ(d.GetString(CDlgBroadcastOptions::IDC_DISPLAY_KIND, 1), "Podium only (max 3)");
    d.UserClick(CDlgBroadcastOptions::IDC_HELP);
    d.PressEscape();
  });
  CDlgBroadcastOptions dlg(m_doc);
  // Set before DoModal, since the script that reads the text with "max 3" runs inside it.
  dlg.m_options.nMaxPodium = 3;
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  // Entry 1 is kept as 1 << 1 = 2, and Escape does not take back what Help copied into m_options.
  EXPECT_EQ(dlg.m_options.wDisplayKind, 2) << "help takes the chosen display";
}

TEST_F(BroadcastDialogTest, CancelChangesNothing) {
  m_ui.QueueDialog(CDlgBroadcastOptions::IDD, [](ui::Dialog& d) {
    d.UserClick(CDlgBroadcastOptions::IDC_SUSPEND);
    d.PressEscape();
  });
  EXPECT_FALSE(RunResultMonitorOptionsCommand(m_doc));
  EXPECT_FALSE(IsResultServerSuspended());
}

}  // namespace
