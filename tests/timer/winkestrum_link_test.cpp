// The main window's direct connection to rimbo32's detection server, as the timekeeper uses it.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "timer/detection_host.h"
#include "timer/dlg_config.h"
#include "timer/kestrum_fixture.h"
#include "timer/timing_link.h"

namespace {

using namespace std::chrono_literals;
using timer_test::WaveBytes;
using vantorix::CWinKestrumApp;
using vantorix::CWinKestrumDlg;

// Runs the window against a real server process on a local port. Answers arrive in their own time,
// so the tests wait for a visible result instead of checking at once.
class KestrumLinkTest : public timer_test::KestrumTest {
 protected:
  // The settings the program starts with: the server's port, and every trace shown.
  void WriteStartSettings(int port) {
    // Call this before the app runs, as the port is read from the settings. The folder must exist
    // and the settings file be named before the writes. A failed ASSERT here leaves only this
    // helper, not the test that called it.
    std::filesystem::create_directories(DataFolder());
    vantorix::SetSettingsFile((DataFolder() / "Vantorix.ini").string());
    ASSERT_TRUE(vantorix::WriteSettingInt("DirectConnection", "Port", port));
    ASSERT_TRUE(vantorix::WriteSettingInt("Settings", "LogWinLevel", 100));
  }
  // Searches the whole list for a part of a line, since lines begin with the time. Traces from
  // earlier steps count as well, so a text already logged once proves nothing about a later step.
  static bool HasTrace(const CWinKestrumDlg& main, const std::string& text) {
    for (int32_t i = 0; i < main.GetCount(CWinKestrumDlg::IDC_TRACES); ++i)
      if (main.GetString(CWinKestrumDlg::IDC_TRACES, i).find(text) != std::string::npos)
        return true;
    return false;
  }

  // Outlives the hosts, which are locals of the test bodies and are destroyed before the fixture's
  // members.
  testkit::TempDir m_competition;
};

TEST_F(KestrumLinkTest, TheBoxConnectsAsksTheServerAndTellsALoss) {
  auto host = std::make_unique<timer_test::Host>(m_competition.Path() / "course.zel",
                                                 m_competition.Path(), 0,
                                                 std::vector<std::string>{"--new", "3", "A"});
  // Port 0 lets the host find a free port. The number is kept because the restarted server must
  // come back on the same one, where the program's settings point.
  const int port = host->Port();
  ASSERT_GT(port, 0);
  WriteStartSettings(port);
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    constexpr int32_t box = CWinKestrumDlg::IDC_DIRECT_CONNECTION;
    m_sounds.played.clear();
    ASSERT_TRUE(main.UserClick(box));
    EXPECT_EQ(main.GetCheck(box), 1);
    ASSERT_TRUE(WaitForConnectionShown(main));
    EXPECT_TRUE(HasTrace(main, "+ Connexion à Rimbo effectuée avec succès"));
    EXPECT_EQ(m_sounds.played, std::vector<std::string>{WaveBytes(132)});

    // 300 ms later the six requests leave; their answers become traces.
    m_ui.AdvanceTime(300ms);
    // Only this answer is waited for; the traces checked next must be in the list by then.
    ASSERT_TRUE(WaitFor([&] { return HasTrace(main, "$$$ Liste des détecteurs: A\\"); }));
    EXPECT_TRUE(HasTrace(main, "<<< GetMode()"));
    EXPECT_TRUE(HasTrace(main, "$$$ Version: 4, 6, 0, 0"));
    EXPECT_TRUE(HasTrace(main, "$$$ Nom de la compétition: "));

    // The server goes away: the box comes up again and the timekeeper is told.
    m_sounds.played.clear();
    // SIGKILL cannot be caught, so the server has no chance to say goodbye and the window has to
    // notice the lost connection by itself.
    host->Signal(SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return main.GetCheck(box) == 0; }));
    EXPECT_EQ(m_sounds.played, std::vector<std::string>{WaveBytes(129)});
    EXPECT_TRUE(HasTrace(main, "######## Rimbo : Perte de connexion directe !"));
    ASSERT_FALSE(m_ui.Popups().empty());
    EXPECT_EQ(m_ui.Popups().back().title, "Attention");
    EXPECT_EQ(m_ui.Popups().back().text, "Rimbo : Perte de connexion directe !");

    // Started again on the same port and checked again: connected; unchecked: disconnected.
    host.reset();
    // The reset comes first because the assignment alone would build the new host before
    // destroying the old one, and both use the same port and file.
    host = std::make_unique<timer_test::Host>(m_competition.Path() / "course.zel",
                                              m_competition.Path(), port);
    m_sounds.played.clear();
    ASSERT_TRUE(main.UserClick(box));
    // The success trace of the first connection is still in the list, so HasTrace could not tell
    // this one apart; the sound list, just emptied, can.
    ASSERT_TRUE(WaitForConnectionShown(main));
    EXPECT_EQ(m_sounds.played, std::vector<std::string>{WaveBytes(132)});
    m_sounds.played.clear();
    ASSERT_TRUE(main.UserClick(box));
    EXPECT_EQ(main.GetCheck(box), 0);
    // A disconnection the user asked for has its own trace and sound 134; the loss above played
    // 129 and opened a popup.
    ASSERT_TRUE(WaitFor([&] { return HasTrace(main, "+ Déconnexion de Rimbo..."); }));
    EXPECT_EQ(m_sounds.played, std::vector<std::string>{WaveBytes(134)});
  });
}

TEST_F(KestrumLinkTest, TheSummaryShowsTheResultsAndIsCleared) {
  timer_test::Host host(m_competition.Path() / "course.zel", m_competition.Path(), 0,
                        {"--new", "3", "A"});
  WriteStartSettings(host.Port());
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_DIRECT_CONNECTION));
    ASSERT_TRUE(WaitForConnectionShown(main));
    // The fields are separated by tabs; the third, 2, is the bib expected in the row. The row
    // comes later, hence the wait.
    ASSERT_TRUE(vantorix::SendTimingLinkLine("AddDozClock(1\tA\t2\t1\t10:00:01.00)"));
    ASSERT_TRUE(WaitFor([&] { return main.GetSummaryRows().GetCount() == 1; }));
    const vantorix::CSummaryItem& row = main.GetSummaryRows().GetRow(0);
    EXPECT_EQ(row.m_nBib, 2);
    EXPECT_EQ(main.GetList(CWinKestrumDlg::IDC_SUMMARY).GetItemCount(), 1);
    m_sounds.played.clear();
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_CLEAR_SUMMARY));
    // The list on screen and the rows behind it are separate, so both must be empty after the
    // click.
    EXPECT_EQ(main.GetList(CWinKestrumDlg::IDC_SUMMARY).GetItemCount(), 0);
    EXPECT_EQ(main.GetSummaryRows().GetCount(), 0u);
    EXPECT_EQ(m_sounds.played, std::vector<std::string>{WaveBytes(134)});
  });
}

// No to the question to quit keeps everything running, the link included; while connected the
// configuration shows the address in use without letting it change.
TEST_F(KestrumLinkTest, NoToTheExitQuestionKeepsTheLink) {
  auto host = std::make_unique<timer_test::Host>(m_competition.Path() / "course.zel",
                                                 m_competition.Path(), 0,
                                                 std::vector<std::string>{"--new", "3", "A"});
  ASSERT_GT(host->Port(), 0);
  WriteStartSettings(host->Port());
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_DIRECT_CONNECTION));
    ASSERT_TRUE(WaitForConnectionShown(main));
    // Queued before Escape, because the question is asked and answered inside that call.
    m_ui.QueueAnswer(ui::IDNO, "Souhaitez vraiment quitter Vantorix ?");
    ASSERT_TRUE(main.PressEscape());
    EXPECT_FALSE(main.HasEnded());
    EXPECT_TRUE(vantorix::IsTimingLinkConnected());
    EXPECT_EQ(main.GetCheck(CWinKestrumDlg::IDC_DIRECT_CONNECTION), 1);

    // The script is queued before the click that opens the dialog, and has to close it itself so
    // that the click can return.
    m_ui.QueueDialog(vantorix::CDlgConfig::IDD, [&](ui::Dialog& d) {
      for (const int32_t id : {vantorix::CDlgConfig::IDC_HOST, vantorix::CDlgConfig::IDC_PORT,
                               vantorix::CDlgConfig::IDC_RECONNECT}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(d.IsItemEnabled(id));
      }
      // The port was chosen by the host at run time, so showing it proves that the field holds the
      // address in use and not a default.
      EXPECT_EQ(d.GetItemText(vantorix::CDlgConfig::IDC_PORT), std::to_string(host->Port()));
      ASSERT_TRUE(d.PressEscape());
    });
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_CONFIGURATION));
    EXPECT_TRUE(vantorix::IsTimingLinkConnected());
  });
}

}  // namespace
