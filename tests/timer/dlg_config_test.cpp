// The configuration as the timekeeper uses it: the fields refused with their balloons, the
// detector list and its caution, what OK stores, the detector menu of Ctrl, the export browse,
// the logs button, help and the clock offset.

#include "timer/dlg_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "controls/command_table.h"
#include "testkit/testkit.h"
#include "timer/kestrum_fixture.h"
#include "timer/timer_services.h"
#include "timer/winkestrum_app.h"
#include "timer/winkestrum_dlg.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using namespace std::chrono_literals;
using vantorix::CDlgConfig;
using vantorix::CKestrumSettings;
using vantorix::CWinKestrumApp;
using vantorix::CWinKestrumDlg;
using KestrumConfigTest = timer_test::KestrumTest;

// Keys of an ini text: "section/key" -> value, CR LF or LF.
std::map<std::string, std::string> IniKeys(const std::string& text) {
  std::map<std::string, std::string> keys;
  std::istringstream in(text);
  std::string line;
  std::string section;
  while (std::getline(in, line)) {
    // getline cuts at LF only, so a CR LF text leaves a CR at the end. Left there, it would hide
    // the closing bracket of a section and become part of every value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
    } else if (const size_t eq = line.find('='); eq != std::string::npos) {
      // The line is cut at its first "=", so a value may hold others. A key given twice keeps its
      // last value, and a key before any section is filed under "/key".
      keys[section + "/" + line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return keys;
}

// The desktop's opener is a script that notes what it was asked to open.
class Opener {
 public:
  // The script appends its first argument as one line to asked.txt, so successive requests add up
  // instead of replacing each other. The path stands between single quotes in the script, so
  // blanks in it do no harm.
  Opener() {
    testkit::WriteFile(m_bin.Path() / "xdg-open",
                       "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + Asked().string() + "'\n");
    // Without the execute permission the search through PATH would not run the script.
    std::filesystem::permissions(m_bin.Path() / "xdg-open", std::filesystem::perms::owner_all);
  }
  std::filesystem::path Asked() const { return m_bin.Path() / "asked.txt"; }
  // Waits for the script to have noted `count` lines; the lines.
  std::vector<std::string> WaitForLines(size_t count) const {
    // The deadline keeps a request that never comes from hanging the test: after 20 seconds the
    // lines found so far are returned, and the caller's comparison fails on them.
    const auto until = std::chrono::steady_clock::now() + 20s;
    std::vector<std::string> lines;
    do {
      // Each round reads the whole file again, so the lines of the round before must go or they
      // would be counted twice.
      lines.clear();
      if (std::filesystem::exists(Asked())) {
        std::istringstream in(testkit::ReadFile(Asked()));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
      }
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < until);
    return lines;
  }

 private:
  // Must stay declared before m_path, whose initializer uses this folder. Members are destroyed in
  // reverse order, so the PATH entry is also dropped before the folder it names.
  testkit::TempDir m_bin;
  // The script's folder comes first, so it is found before an xdg-open installed on the machine.
  testkit::ScopedEnv m_path{"PATH", m_bin.Path().string() + ":/usr/bin:/bin"};
};

TEST_F(KestrumConfigTest, TheDetectorListIsTheClassicOneAndThePiecesOfTheSetting) {
  // No application runs in this test, so the settings file has to be named by hand before the list
  // is built.
  vantorix::SetSettingsFile((m_root.Path() / "Vantorix.ini").string());
  struct Case {
    const char* setting;  // nullptr: no key
    std::vector<std::string> pieces;
    const char* why;
  };
  // The classic detector, the 21 numbers from 10 to 30, LAP and ZIEL make the 24 entries.
  std::vector<std::string> standard{"31     CLASSIC"};
  for (int i = 10; i <= 30; ++i) standard.push_back(std::to_string(i));
  standard.push_back("LAP");
  standard.push_back("ZIEL");
  const Case kCases[] = {
      {nullptr, standard, "the default list: 24 detectors"},
      {"a+b", {"31     CLASSIC", "a", "b"}, "\"+\" parts the pieces too"},
      {"a--b", {"31     CLASSIC", "a", "", "b"}, "two \"-\" give an empty piece"},
      {" x  - y 2 ", {"31     CLASSIC", "x", "y 2"}, "blanks around the pieces dropped"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Each case replaces the whole file. The first one leaves it empty, so the key is truly
    // absent, and the default that is then written back cannot reach the next case.
    testkit::WriteFile(m_root.Path() / "Vantorix.ini",
                       c.setting ? std::string("[Settings]\r\nGKestrumExtendedDetectors=") +
                                       c.setting + "\r\n"
                                 : std::string());
    EXPECT_EQ(vantorix::BuildDetectorList(), c.pieces);
    if (!c.setting) {
      EXPECT_EQ(vantorix::ReadSettingString("Settings", "GKestrumExtendedDetectors", ""),
                "10-11-12-13-14-15-16-17-18-19-20-21-22-23-24-25-26-27-28-29-30-LAP-ZIEL")
          << "the default written back";
    }
  }
  // The id is the piece up to its first blank: "y 2" is listed whole but stands for detector "y".
  // An empty piece gives an empty id.
  EXPECT_EQ(vantorix::DetectorIdOfPiece("31     CLASSIC"), "31");
  EXPECT_EQ(vantorix::DetectorIdOfPiece("y 2"), "y");
  EXPECT_EQ(vantorix::DetectorIdOfPiece(""), "");
}

// OK checks the three fields of the connection in order, each refusal a balloon on its field;
// the dialog stays open until they are right.
TEST_F(KestrumConfigTest, OkRefusesABadPortReconnectTimeOrHost) {
  vantorix::SetSettingsFile((m_root.Path() / "Vantorix.ini").string());
  struct Case {
    const char* port;
    const char* seconds;
    const char* host;
    const char* refusal;  // nullptr: accepted
    int32_t field;
  };
  // The rows sit on both sides of each limit: port 1023 is refused and 1024 taken, 9 seconds are
  // refused and 10 taken. A host of three blanks passes, since only an empty one is refused. In
  // the last row all three fields are wrong and the port alone is reported, which shows the order
  // of the checks.
  const Case kCases[] = {
      {"1023", "10", "localhost", "Port invalide!", CDlgConfig::IDC_PORT},
      {"abc", "10", "localhost", "Port invalide!", CDlgConfig::IDC_PORT},
      {"70000", "10", "localhost", "Port invalide!", CDlgConfig::IDC_PORT},
      {"1024", "10", "localhost", nullptr, 0},
      {"8283", "9", "localhost", "Nombre de secondes invalide !", CDlgConfig::IDC_RECONNECT},
      {"8283", "x", "localhost", "Nombre de secondes invalide !", CDlgConfig::IDC_RECONNECT},
      {"8283", "10", "", "Hostname !", CDlgConfig::IDC_HOST},
      {"8283", "10", "   ", nullptr, 0},
      {"1023", "9", "", "Port invalide!", CDlgConfig::IDC_PORT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.port) + " " + c.seconds + " [" + c.host + "]");
    CKestrumSettings settings;
    int32_t joystickButton = 1;
    CDlgConfig dlg(settings, 0, joystickButton);
    // The popup record grows over all the cases, so the count before the dialog is what shows that
    // this case added exactly one balloon.
    const size_t popups = m_ui.Popups().size();
    m_sounds.played.clear();
    // The script is only queued here and runs inside DoModal below. An ASSERT that fails in it
    // leaves the script, not the test.
    m_ui.QueueDialog(CDlgConfig::IDD, [&](ui::Dialog& d) {
      ASSERT_TRUE(d.UserType(CDlgConfig::IDC_PORT, c.port));
      ASSERT_TRUE(d.UserType(CDlgConfig::IDC_RECONNECT, c.seconds));
      ASSERT_TRUE(d.UserType(CDlgConfig::IDC_HOST, c.host));
      ASSERT_TRUE(d.PressEnter());
      // An accepted case has ended with Enter, so there is no balloon to look at and nothing left
      // to close.
      if (!c.refusal) return;
      EXPECT_FALSE(d.HasEnded());
      ASSERT_EQ(m_ui.Popups().size(), popups + 1);
      const ui::PopupRecord& balloon = m_ui.Popups().back();
      EXPECT_EQ(balloon.kind, "balloon");
      EXPECT_EQ(balloon.title, "Vantorix");
      EXPECT_EQ(balloon.text, c.refusal);
      EXPECT_EQ(balloon.timeoutMs, 4000u);
      EXPECT_EQ(balloon.options & 127u, 127u);
      const platform::Rect r = d.GetControlRect(c.field);
      // The balloon points two thirds across the field and halfway down, in screen coordinates.
      // For a field 90 wide and 20 high that is 60 to the right and 10 below its top left corner.
      EXPECT_EQ(balloon.anchor, d.ClientToScreen({r.left + r.Width() * 2 / 3, r.top + r.Height() / 2}));
      EXPECT_EQ(m_sounds.played, std::vector<std::string>{timer_test::WaveBytes(140)});
      // The refusal left the dialog open, so the script has to close it itself. That is why a
      // refused case expects IDCANCEL from DoModal.
      ASSERT_TRUE(d.PressEscape());
    });
    const int result = dlg.DoModal();
    if (c.refusal) {
      EXPECT_EQ(result, ui::IDCANCEL);
      continue;
    }
    EXPECT_EQ(result, ui::IDOK);
    EXPECT_EQ(dlg.GetSettings().m_nPort, std::atoi(c.port));
    EXPECT_EQ(dlg.GetSettings().m_strHost, c.host) << "kept as typed";
  }
}

// OK stores every value where the program reads it at its next start; the caution blinks while
// the detector is not the classic one; the rollover days show at once.
TEST_F(KestrumConfigTest, OkStoresEverySettingAndTheCautionBlinksForAnotherDetector) {
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    // Queued before the click on the configuration button, which opens the dialog. What the main
    // window shows is checked after that click, once the dialog has ended.
    m_ui.QueueDialog(CDlgConfig::IDD, [&](ui::Dialog& d) {
      ASSERT_EQ(d.GetCount(CDlgConfig::IDC_DETECTOR), 24);
      EXPECT_EQ(d.GetCurSel(CDlgConfig::IDC_DETECTOR), 0) << "31 by default";
      EXPECT_FALSE(d.IsItemVisible(CDlgConfig::IDC_CAUTION_TEXT));
      EXPECT_FALSE(m_ui.HasTimer(&d, CDlgConfig::IDT_CAUTION));
      EXPECT_EQ(d.GetItemText(CDlgConfig::IDC_CONNECTION_GROUP), " Connexion directe Rimbo ");
      EXPECT_EQ(d.GetItemText(CDlgConfig::IDC_PORT), "8283");
      EXPECT_EQ(d.GetItemText(CDlgConfig::IDC_RECONNECT), "10");
      EXPECT_TRUE(d.IsItemEnabled(CDlgConfig::IDC_HOST)) << "no link: the address can change";

      const int32_t lap = d.FindStringExact(CDlgConfig::IDC_DETECTOR, "LAP");
      // Item 0 is the classic detector and items 1 to 21 are the numbers 10 to 30, so LAP is item
      // 22.
      ASSERT_EQ(lap, 22);
      ASSERT_TRUE(d.UserSelect(CDlgConfig::IDC_DETECTOR, lap));
      EXPECT_TRUE(d.IsItemVisible(CDlgConfig::IDC_CAUTION_TEXT));
      EXPECT_TRUE(d.IsItemVisible(CDlgConfig::IDC_CAUTION_ICON));
      EXPECT_TRUE(m_ui.HasTimer(&d, CDlgConfig::IDT_CAUTION));
      // The caution is shown at once on the selection. The first 800 ms hide it and the next 800
      // ms bring it back, text and icon together.
      m_ui.AdvanceTime(800ms);
      EXPECT_FALSE(d.IsItemVisible(CDlgConfig::IDC_CAUTION_TEXT)) << "blinks every 800 ms";
      EXPECT_FALSE(d.IsItemVisible(CDlgConfig::IDC_CAUTION_ICON));
      m_ui.AdvanceTime(800ms);
      EXPECT_TRUE(d.IsItemVisible(CDlgConfig::IDC_CAUTION_TEXT));

      ASSERT_TRUE(d.UserType(CDlgConfig::IDC_HOST, "chrono.local"));
      ASSERT_TRUE(d.UserType(CDlgConfig::IDC_PORT, "9000"));
      ASSERT_TRUE(d.UserType(CDlgConfig::IDC_RECONNECT, "15"));
      ASSERT_TRUE(d.UserType(CDlgConfig::IDC_EXPORT_FILE, "/srv/course/arrivee.doz"));
      // Clicks toggle, so the three boxes clicked here start out checked and are stored as 0. The
      // exit beep is left alone and must be stored as 1.
      ASSERT_TRUE(d.UserClick(CDlgConfig::IDC_USE_DOZ_INPUT_TIME));
      ASSERT_TRUE(d.UserClick(CDlgConfig::IDC_BEEP_TIME));
      ASSERT_TRUE(d.UserClick(CDlgConfig::IDC_FORBID_DUPLICATES));
      // The item's index is the number of days: 2 is stored as GDaysToAdd=2 and shown as "+48h" in
      // the main window.
      ASSERT_TRUE(d.UserSelect(CDlgConfig::IDC_DAYS_TO_ADD, 2));
      ASSERT_TRUE(d.PressEnter());
      EXPECT_TRUE(d.HasEnded());
    });
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_CONFIGURATION));
    EXPECT_EQ(main.GetItemText(CWinKestrumDlg::IDC_DIRECT_CONNECTION),
              "Connexion Directe\nchrono.local");
    // Control 1 is the record button, whose caption names the current detector when it is not the
    // classic one.
    EXPECT_EQ(main.GetItemText(1), "Enregistrer\ndétection\n[détecteur : LAP]");
    EXPECT_TRUE(main.IsItemVisible(CWinKestrumDlg::IDC_ROLLOVER_LABEL));
    EXPECT_EQ(main.GetItemText(CWinKestrumDlg::IDC_ROLLOVER_LABEL), "+48h");
    EXPECT_TRUE(main.IsItemEnabled(CWinKestrumDlg::IDC_PUSH_TIME))
        << "times are taken by the button again";
  });
  // The keys as written by hand; the file holds others beside them.
  const std::map<std::string, std::string> stored =
      IniKeys(testkit::ReadFile(DataFolder() / "Vantorix.ini"));
  const std::map<std::string, std::string> golden = IniKeys(
      "[Settings]\r\n"
      "GKestrumExportFile=/srv/course/arrivee.doz\r\n"
      "BUseDozInputTime=0\r\n"
      "BBeepTime=0\r\n"
      "BBeepExit=1\r\n"
      "BForbidDuplicates=0\r\n"
      "DetectorId=LAP\r\n"
      "GDaysToAdd=2\r\n"
      "GKestrumExtendedDetectors=10-11-12-13-14-15-16-17-18-19-20-21-22-23-24-25-26-27-28-29-30-"
      "LAP-ZIEL\r\n"
      "[DirectConnection]\r\n"
      "Port=9000\r\n"
      "Host=chrono.local\r\n"
      "ReconnectSeconds=15\r\n");
  for (const auto& [key, value] : golden) {
    SCOPED_TRACE(key);
    // Stops at a missing key with its name in the trace, where at() alone would throw.
    ASSERT_TRUE(stored.count(key));
    EXPECT_EQ(stored.at(key), value);
  }
}

// Switching the bib's input time on while times wait for a bib: the timekeeper is told that it
// starts only once they have their bibs. Cancel stores nothing and only refreshes the window.
TEST_F(KestrumConfigTest, TheInputTimeSwitchedOnWithTimesLeftIsToldAndCancelStoresNothing) {
  // The bib's input time must be off at the start, so that the button can take a time that then
  // waits for its bib.
  testkit::WriteFile(DataFolder() / "Vantorix.ini", "[Settings]\r\nBUseDozInputTime=0\r\n");
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_PUSH_TIME));
    ASSERT_EQ(main.GetCapture().GetEntryCount(), 1);

    // Read just before the dialog opens, so the comparison after Cancel covers the whole file and
    // not only the two fields changed in the dialog.
    std::map<std::string, std::string> before =
        IniKeys(testkit::ReadFile(DataFolder() / "Vantorix.ini"));
    m_ui.QueueDialog(CDlgConfig::IDD, [&](ui::Dialog& d) {
      ASSERT_TRUE(d.UserClick(CDlgConfig::IDC_USE_DOZ_INPUT_TIME));
      ASSERT_TRUE(d.UserType(CDlgConfig::IDC_PORT, "9999"));
      ASSERT_TRUE(d.PressEscape());
    });
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_CONFIGURATION));
    // Only the detector list is written back, as every time it is built.
    before["Settings/GKestrumExtendedDetectors"] =
        "10-11-12-13-14-15-16-17-18-19-20-21-22-23-24-25-26-27-28-29-30-LAP-ZIEL";
    EXPECT_EQ(IniKeys(testkit::ReadFile(DataFolder() / "Vantorix.ini")), before);
    // The 9999 typed before Escape must not reach the settings in memory either.
    EXPECT_EQ(app.GetSettings().m_nPort, 8283);
    EXPECT_TRUE(main.IsItemEnabled(CWinKestrumDlg::IDC_PUSH_TIME));

    m_ui.QueueDialog(CDlgConfig::IDD, [&](ui::Dialog& d) {
      // Still unchecked, so the click made in the cancelled dialog was not kept for this one.
      EXPECT_EQ(d.GetCheck(CDlgConfig::IDC_USE_DOZ_INPUT_TIME), 0);
      ASSERT_TRUE(d.UserClick(CDlgConfig::IDC_USE_DOZ_INPUT_TIME));
      ASSERT_TRUE(d.PressEnter());
    });
    // Answers the notice that follows OK. The text must match, and the check for unused answers
    // below proves that the notice did appear.
    m_ui.QueueAnswer(ui::IDOK,
                     "Il reste des temps non affectés dans votre saisie.\nLa saisie automatique du "
                     "temps par la saisie de dossard\nne prendra effet que lorsque tous ces temps "
                     "auront été affectés...");
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_CONFIGURATION));
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    EXPECT_FALSE(main.IsItemEnabled(CWinKestrumDlg::IDC_PUSH_TIME))
        << "the bib's input gives the times now";
  });
}

// Ctrl with the configuration or the record button: the detector menu at the pointer, the
// current detector checked; the choice is stored and named on the record button. The empty
// piece of two "-" is an item, but choosing it keeps the detector.
TEST_F(KestrumConfigTest, CtrlOpensTheDetectorMenu) {
  // Gives a menu of four items: the classic detector, LAP, the empty piece and ZIEL.
  testkit::WriteFile(DataFolder() / "Vantorix.ini",
                     "[Settings]\r\nGKestrumExtendedDetectors=LAP--ZIEL\r\n");
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    const CommandTable rows = main.GetDetectorCommands();
    const ui::Menu menu = BuildCommandPopupMenu(rows);
    ASSERT_EQ(menu.Items().size(), 4u);
    EXPECT_TRUE(menu.Items()[0].checked) << "31 is the current detector";
    EXPECT_FALSE(menu.Items()[1].checked);

    m_ui.SetMessagePoint({300, 200});
    // A command id is the first id plus the item's index. The ids start at 1024, so this is 1025,
    // LAP.
    m_ui.QueueMenuChoice(CWinKestrumDlg::IDM_DETECTOR_FIRST + 1);
    // The second argument holds Ctrl down. Without it the same button opens the configuration
    // dialog.
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_CONFIGURATION, true));
    ASSERT_FALSE(m_ui.MenusShown().empty());
    EXPECT_EQ(m_ui.MenusShown().back(), "1024 31     CLASSIC, 1025 LAP, 1026 , 1027 ZIEL");
    EXPECT_EQ(main.GetItemText(1), "Enregistrer\ndétection\n[détecteur : LAP]");
    EXPECT_EQ(vantorix::ReadSettingString("Settings", "DetectorId", ""), "LAP");
    // The rows are fetched again because those taken at the start still have the check mark on the
    // classic detector.
    EXPECT_TRUE(BuildCommandPopupMenu(main.GetDetectorCommands()).Items()[1].checked);

    // Index 2 is the empty piece, command 1026. Were its empty id stored, the record button and
    // the setting would both lose LAP.
    m_ui.QueueMenuChoice(CWinKestrumDlg::IDM_DETECTOR_FIRST + 2);
    ASSERT_TRUE(main.UserClick(1, true));
    EXPECT_EQ(main.GetItemText(1), "Enregistrer\ndétection\n[détecteur : LAP]")
        << "the empty piece names no detector";
    EXPECT_EQ(vantorix::ReadSettingString("Settings", "DetectorId", ""), "LAP");

    // 0 is no detector's command, since those start at 1024, so no detector is chosen this time.
    m_ui.QueueMenuChoice(0);
    ASSERT_TRUE(main.UserClick(1, true));
    // Covers both Ctrl+clicks on the record button above; a plain click there would record a
    // detection.
    EXPECT_EQ(main.GetCapture().GetEntryCount(), 0) << "Ctrl records nothing";
  });
}

// The export file chosen with "...": ".doz" added when the name lacks it.
TEST_F(KestrumConfigTest, TheExportBrowseAddsTheExtension) {
  vantorix::SetSettingsFile((m_root.Path() / "Vantorix.ini").string());
  // The extension is compared without regard to case, so ".DOZ" stays as it is. Another extension
  // is not replaced: "a.txt" becomes "a.txt.doz".
  const struct {
    const char* chosen;
    const char* field;
  } kCases[] = {{"/srv/arrivee", "/srv/arrivee.doz"},
                {"/srv/arrivee.DOZ", "/srv/arrivee.DOZ"},
                {"/srv/a.txt", "/srv/a.txt.doz"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.chosen);
    CKestrumSettings settings;
    int32_t joystickButton = 1;
    CDlgConfig dlg(settings, 0, joystickButton);
    // The chooser's answer has to be waiting before the browse button is clicked in the script.
    m_ui.QueueFile(c.chosen);
    m_ui.QueueDialog(CDlgConfig::IDD, [&](ui::Dialog& d) {
      ASSERT_TRUE(d.UserClick(CDlgConfig::IDC_BROWSE));
      EXPECT_EQ(d.GetItemText(CDlgConfig::IDC_EXPORT_FILE), c.field);
      ASSERT_TRUE(d.PressEscape());
    });
    dlg.DoModal();
    ASSERT_FALSE(m_ui.FileChoosers().empty());
    EXPECT_TRUE(m_ui.FileChoosers().back().save);
    EXPECT_EQ(m_ui.FileChoosers().back().title, "Fichier d'export");
  }
  // Every case has its own settings and dialog and ends with Escape, so the folder is remembered
  // outside of them and in spite of the cancel.
  EXPECT_EQ(m_ui.FileChoosers().back().folder, "/srv") << "the folder of the last choice";
}

// The logs button opens the logs folder, with Ctrl the settings file; help opens the help file
// beside the program, and says so when there is none.
TEST_F(KestrumConfigTest, LogsAndHelpAreOpenedByTheDesktop) {
  // Made before the application starts, so that PATH already leads to the script when something is
  // opened.
  Opener opener;
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    // There is no help file yet, so the first click must give this message, with the full path
    // that was tried.
    m_ui.QueueAnswer(ui::IDOK, "Fichier d'aide non trouvé\n  " + m_program.Path().string() +
                                   "/Vantorix.pdf");
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_HELP));
    EXPECT_EQ(m_ui.UnusedAnswers(), "");

    // Once the file exists, the same click opens it, which makes the first of the three requests
    // awaited below.
    testkit::WriteFile(m_program.Path() / "Vantorix.pdf", "%PDF-1.4\n");
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_HELP));
    m_ui.QueueDialog(CDlgConfig::IDD, [&](ui::Dialog& d) {
      ASSERT_TRUE(d.UserClick(CDlgConfig::IDC_LOGS));
      // The second argument holds Ctrl, which turns the request from the logs folder to the
      // settings file.
      ASSERT_TRUE(d.UserClick(CDlgConfig::IDC_LOGS, true));
      ASSERT_TRUE(d.PressEscape());
    });
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_CONFIGURATION));
  });
  // The opener runs on its own: the three requests may come in any order.
  std::vector<std::string> asked = opener.WaitForLines(3);
  std::sort(asked.begin(), asked.end());
  std::vector<std::string> expected = {(m_program.Path() / "Vantorix.pdf").string(),
                                       (DataFolder() / "logfiles").string(),
                                       (DataFolder() / "Vantorix.ini").string()};
  std::sort(expected.begin(), expected.end());
  // The lists must be equal, so the help click that found no file must not have reached the
  // opener.
  EXPECT_EQ(asked, expected);
}

// Ctrl+click on the clock offset adds five minutes up to thirty, then clears it; every time
// taken carries it.
TEST_F(KestrumConfigTest, CtrlClicksOnTheClockOffsetCycleItAndTimesCarryIt) {
  // With the bib's input time off, the button is what takes the times, as the end of this test
  // needs.
  testkit::WriteFile(DataFolder() / "Vantorix.ini", "[Settings]\r\nBUseDozInputTime=0\r\n");
  // Fixes the clock at 10:15:22, so the time taken at the end can be compared as exact text.
  testkit::ScopedClock clock(2026, 12, 19, 10, 15, 22);
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    constexpr int32_t label = CWinKestrumDlg::IDC_CLOCK_OFFSET;
    EXPECT_EQ(main.GetItemText(label), "");
    ASSERT_TRUE(main.UserClick(label));
    EXPECT_EQ(main.GetItemText(label), "") << "a click without Ctrl does nothing";
    const char* kTexts[] = {"+ 00:05:00.00", "+ 00:10:00.00", "+ 00:15:00.00", "+ 00:20:00.00",
                            "+ 00:25:00.00", "+ 00:30:00.00", ""};
    // Six Ctrl+clicks climb from 5 to 30 minutes and the seventh empties the label, so the clicks
    // that follow start again from zero.
    for (const char* text : kTexts) {
      ASSERT_TRUE(main.UserClick(label, true));
      EXPECT_EQ(main.GetItemText(label), text);
    }
    // Two more clicks set ten minutes, so the time taken at 10:15:22 is listed as 10:25:22.00.
    ASSERT_TRUE(main.UserClick(label, true));
    ASSERT_TRUE(main.UserClick(label, true));
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_PUSH_TIME));
    ASSERT_EQ(main.GetCapture().GetEntryCount(), 1);
    EXPECT_EQ(main.GetString(CWinKestrumDlg::IDC_TIMES, 0), "001> 10:25:22.00");
  });
}

}  // namespace
