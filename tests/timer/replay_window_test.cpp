// The replay window as the timekeeper opens it from the main window, without a server: the file
// it reads at its first opening, its list, its information text and buttons, the rate and the
// file chosen, and Close.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "testkit/testkit.h"
#include "timer/dlg_replay.h"
#include "timer/kestrum_fixture.h"
#include "timer/timer_services.h"
#include "ui/headless/headless_backend.h"

namespace {

using namespace std::chrono_literals;
using vantorix::CDlgReplay;
using vantorix::CWinKestrumApp;
using vantorix::CWinKestrumDlg;
using R = CDlgReplay;

// Gives the tests a settings file and one way to open the window. The settings must be written
// before Run, because the window takes its file name and rate from them.
class ReplayWindowTest : public timer_test::KestrumTest {
 protected:
  // The text in more lands in the same [Replay] section, after ReplayFile, and has to bring its
  // own line ends.
  void WriteIni(const std::string& replayFile, const std::string& more = {}) {
    testkit::WriteFile(DataFolder() / "Vantorix.ini",
                       "[Replay]\r\nReplayFile=" + replayFile + "\r\n" + more);
  }
  // Opens the window with 1018 and lets its first load run, 50 ms later.
  CDlgReplay& OpenReplay(CWinKestrumDlg& main) {
    // EXPECT is used here because the ASSERT macros return without a value, which a function
    // returning a reference cannot do.
    EXPECT_TRUE(main.IsItemEnabled(CWinKestrumDlg::IDC_REPLAY));
    EXPECT_TRUE(main.UserClick(CWinKestrumDlg::IDC_REPLAY));
    CDlgReplay* replay = main.GetReplayWindow();
    EXPECT_NE(replay, nullptr);
    EXPECT_TRUE(replay->IsWindowVisible());
    // The load waits on a timer, so a test that looked at the list before this step would find it
    // still unread.
    m_ui.AdvanceTime(50ms);
    return *replay;
  }
  // Collects the rows as shown, so a test can compare count, order and text in one step.
  static std::vector<std::string> Listed(const CDlgReplay& replay) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < replay.GetCount(R::IDC_DETECTIONS); ++i)
      lines.push_back(replay.GetString(R::IDC_DETECTIONS, i));
    return lines;
  }

  testkit::TempDir m_files;
};

TEST_F(ReplayWindowTest, AMissingFileIsToldAtTheFirstOpeningAndNothingPlays) {
  const std::string missing = (m_files / "gone.doz").string();
  WriteIni(missing);
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    // Queued before the window opens, since the error box comes up during OpenReplay and needs its
    // answer ready.
    m_ui.QueueAnswer(ui::IDOK, "Erreur ouverture fichier " + missing);
    CDlgReplay& replay = OpenReplay(main);
    ASSERT_EQ(m_ui.Questions().size(), 1u);
    EXPECT_EQ(m_ui.Questions()[0].text, "Erreur ouverture fichier " + missing);
    EXPECT_NE(m_ui.Questions()[0].style & ui::MB_ICONWARNING, 0u);
    // The failure is told twice, once in the box and once as a trace in the main window.
    EXPECT_EQ(CountTraces(main, "Erreur ouverture fichier " + missing), 1);
    // The path stays on show although nothing could be read from it.
    EXPECT_EQ(replay.GetItemText(R::IDC_PATH), missing);
    EXPECT_EQ(replay.GetCount(R::IDC_DETECTIONS), 0);
    EXPECT_EQ(replay.GetItemText(R::IDC_INFO), "Aucune détecction chargée");
    for (const int32_t id : {R::IDC_PLAY, R::IDC_SEND_NEXT, R::IDC_PAUSE, R::IDC_REWIND}) {
      SCOPED_TRACE(id);
      EXPECT_FALSE(replay.IsItemEnabled(id));
    }
    // Another second passes without a second box, so the failed load is not tried again by itself.
    m_ui.AdvanceTime(1000ms);
    EXPECT_EQ(m_ui.Questions().size(), 1u) << "read once";
  });
  // Nothing left over means that the queued answer was really asked for.
  EXPECT_EQ(m_ui.UnusedAnswers(), "");
}

// The first opening on a new computer: no file chosen yet. The window opens quietly, with
// nothing to play, and asks the timekeeper nothing.
TEST_F(ReplayWindowTest, NoFileChosenYetOpensWithoutAnErrorBox) {
  // No settings are written by this test, so no replay file is named; an empty name must not be
  // treated as a file that failed to open.
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    CDlgReplay& replay = OpenReplay(main);
    // The streamed text is evaluated just when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(m_ui.Questions().empty()) << m_ui.Questions().front().text;
    EXPECT_EQ(CountTraces(main, "Erreur ouverture fichier"), 0);
    EXPECT_EQ(replay.GetItemText(R::IDC_PATH), "");
    EXPECT_EQ(replay.GetCount(R::IDC_DETECTIONS), 0);
    for (const int32_t id : {R::IDC_PLAY, R::IDC_PAUSE}) {
      SCOPED_TRACE(id);
      EXPECT_FALSE(replay.IsItemEnabled(id));
    }
  });
}

TEST_F(ReplayWindowTest, TheFileIsListedTheRateAndTheFileChosenAreKept) {
  const std::string first = (m_files / "first.doz").string();
  // The third line is a double of the first and the second is the earliest, so two rows are
  // expected, with bib 3 on top.
  testkit::WriteFile(first,
                     "1\t31\t5\t1\t10:00:05.00\n2\t31\t3\t1\t10:00:03.00\n3\t31\t5\t1\t10:00:05.00\n");
  WriteIni(first);
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    CDlgReplay& replay = OpenReplay(main);
    EXPECT_EQ(replay.GetWindowText(), "Rejouer des fichiers de détections");
    EXPECT_EQ(Listed(replay), (std::vector<std::string>{"0001\t31\t3\t10:00:03.00",
                                                        "0002\t31\t5\t10:00:05.00"}));
    // The first row is selected after a load. Its index, 0, is also the number sent so far, hence
    // 0/2 in the information text.
    EXPECT_EQ(replay.GetCurSel(R::IDC_DETECTIONS), 0);
    EXPECT_EQ(replay.GetItemText(R::IDC_INFO), "2 détections chargées\n\nEnvoyé : 0/2");
    EXPECT_TRUE(replay.IsItemEnabled(R::IDC_PLAY));
    EXPECT_TRUE(replay.IsItemEnabled(R::IDC_SEND_NEXT));
    EXPECT_FALSE(replay.IsItemEnabled(R::IDC_PAUSE));
    EXPECT_EQ(replay.GetCheck(R::IDC_TURBO), 0);
    // Four columns need three stops. Just their order and a gap of more than 10 between them are
    // checked, not exact positions.
    const std::vector<int32_t>& stops = replay.GetControlLook(R::IDC_DETECTIONS).tabStops;
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_GT(stops[0], 10);
    EXPECT_GT(stops[1], stops[0] + 10);
    EXPECT_GT(stops[2], stops[1] + 10);

    // The main window wrote 100 ms at its start: "10 par seconde"; a choice is written.
    EXPECT_EQ(replay.GetFrequencyMs(), 100);
    ASSERT_EQ(replay.GetCount(R::IDC_FREQUENCY), 11);
    EXPECT_EQ(replay.GetString(R::IDC_FREQUENCY, replay.GetCurSel(R::IDC_FREQUENCY)),
              "10 par seconde");
    // The last of the eleven entries, indexes 0 to 10. The setting is kept in milliseconds, so 30
    // seconds is read back as 30000, and it is written at the selection, not at closing.
    ASSERT_TRUE(replay.UserSelect(R::IDC_FREQUENCY, 10));
    EXPECT_EQ(replay.GetString(R::IDC_FREQUENCY, 10), "Toutes les 30 secondes");
    EXPECT_EQ(vantorix::ReadSettingInt("Replay", "ReplayFreqMs", 0), 30000);

    // Another file chosen: listed, and remembered for the next start.
    const std::string second = (m_files / "second.doz").string();
    testkit::WriteFile(second, "ZIEL 012 1:00:00.25\r\n");
    // The chooser takes its answer from this queue, so the file has to be queued before the click
    // on Browse.
    m_ui.QueueFile(second);
    ASSERT_TRUE(replay.UserClick(R::IDC_BROWSE));
    ASSERT_EQ(m_ui.FileChoosers().size(), 1u);
    const ui::FileDialogOptions& chooser = m_ui.FileChoosers()[0];
    EXPECT_EQ(chooser.title, "Fichier d'import");
    EXPECT_EQ(chooser.filter, "Fichier de détections (*.doz)|*.doz||");
    EXPECT_FALSE(chooser.save);
    EXPECT_TRUE(chooser.mustExist);
    EXPECT_EQ(replay.GetItemText(R::IDC_PATH), second);
    // The new file replaces the two earlier rows instead of adding to them. The hour gains its
    // leading zero, while the bib 012 keeps the one it had.
    EXPECT_EQ(Listed(replay), std::vector<std::string>{"0001\tZIEL\t012\t01:00:00.25"});
    EXPECT_EQ(replay.GetItemText(R::IDC_INFO), "1 détections chargées\n\nEnvoyé : 0/1");
    EXPECT_EQ(vantorix::ReadSettingString("Replay", "ReplayFile", ""), second);

    // Close hides it; 1018 shows the same window again, as it was.
    ASSERT_TRUE(replay.UserClick(ui::IDCANCEL));
    EXPECT_FALSE(replay.IsWindowVisible());
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_REPLAY));
    // The same address shows that Close hides the window without destroying it, so the reference
    // taken at the first opening stays valid.
    EXPECT_EQ(main.GetReplayWindow(), &replay);
    EXPECT_TRUE(replay.IsWindowVisible());
    EXPECT_EQ(Listed(replay).size(), 1u);
  });
}

// A rate that is none of the list's gives "Une par seconde" selected.
TEST_F(ReplayWindowTest, ARateOutsideTheListSelectsOnePerSecond) {
  // The named file is never created, so this opening also brings up the error box, which the
  // answer below takes care of.
  WriteIni((m_files / "none.doz").string(), "ReplayFreqMs=333\r\n");
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    m_ui.QueueAnswer(ui::IDOK, "Erreur ouverture fichier ");
    CDlgReplay& replay = OpenReplay(main);
    // The rate stays at 333 ms although the list shows one per second: the selection is a fallback
    // for display and does not change the value in use.
    EXPECT_EQ(replay.GetFrequencyMs(), 333);
    EXPECT_EQ(replay.GetString(R::IDC_FREQUENCY, replay.GetCurSel(R::IDC_FREQUENCY)),
              "Une par seconde");
  });
}

}  // namespace
