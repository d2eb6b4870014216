/*
 * Checks the relay settings dialog and the bib arithmetic behind its numbering modes. The
 * arithmetic is tested alone, as two functions that undo each other. Most dialog tests go through
 * EditRelayParameters, which opens the dialog on a race and changes that race only when the user
 * accepts. Scripts are queued before the dialog opens, and a file answer is queued inside the
 * script just before the click that uses it. The last test builds the dialog itself, to replace
 * the function that opens a file.
 */
#include "dialogs/dlg_param_relais.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/course.h"
#include "model/relays.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgParamRelais = CDlgParamRelais;

class ParamRelaisTest : public ::testing::Test {
 protected:
  ~ParamRelaisTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  // Binary mode keeps the line ends as they are on disk, so the comparison is exact. A file that
  // cannot be opened reads as an empty string.
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  // Declared after m_ui and so destroyed before it: the backend is never left installed once it is
  // gone.
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

// The numbering modes as the dialog offers them: member bib 12345 and what team and leg it
// gives, both ways.
TEST(RelayNumbering, ModeTable) {
  struct Case {
    int32_t mode;
    int32_t team;
    int32_t leg;
  };
  // Modes 0 and 1 cut the last one or two digits off for the leg, and 2 and 3 put zeros in their
  // place. Modes 4 to 6 take the last two, three or four digits as the team and what stands before
  // them as the leg: in mode 5, 12345 is team 345, leg 12.
  const Case cases[] = {{0, 1234, 5}, {1, 123, 45}, {2, 12340, 5}, {3, 12300, 45},
                        {4, 45, 123}, {5, 345, 12}, {6, 2345, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeRelayTeamBib(12345, c.mode), c.team) << c.mode;
    // The way back must give the same bib: 12340 + 5 in mode 2, 12 * 1000 + 345 in mode 5.
    EXPECT_EQ(ComputeRelayMemberBib(c.team, c.leg, c.mode), 12345) << c.mode;
  }
  // Mode 99 does no arithmetic: the bib comes back unchanged both ways, and the leg is ignored.
  EXPECT_EQ(ComputeRelayTeamBib(23517, 99), 23517);
  EXPECT_EQ(ComputeRelayMemberBib(23517, 3, 99), 23517);
}

// What the user sees, and each mode read back as it was given; 7 is no mode and opens as 0,
// 99 keeps 99 although its radio is hidden.
TEST_F(ParamRelaisTest, ShowsTheValuesAndReadsEachModeBack) {
  const std::pair<int32_t, int32_t> modes[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5},
                                              {6, 6}, {10, 10}, {99, 99}, {7, 0}};
  for (const auto& [given, expected] : modes) {
    CCourse race;
    race.m_nRelayNumbering = given;
    race.m_bRelaySharedChip = 1;
    m_ui.QueueDialog(DlgParamRelais::IDD, [given](ui::Dialog& dlg) {
      EXPECT_EQ(dlg.GetWindowText(), "Paramétrage Relais (Ekiden)");
      EXPECT_EQ(dlg.GetCheck(DlgParamRelais::IDC_SAME_FILE), 1);
      // The race has no members file, so the dialog opens on the same file, with the path and its
      // button disabled.
      EXPECT_FALSE(dlg.IsItemEnabled(DlgParamRelais::IDC_PATH));
      EXPECT_FALSE(dlg.IsItemEnabled(DlgParamRelais::IDC_BROWSE));
      EXPECT_EQ(dlg.GetCheck(DlgParamRelais::IDC_SHARED_CHIP), 1);
      EXPECT_EQ(dlg.GetCheck(DlgParamRelais::IDC_OWN_CHIP), 0);
      // The relay list can be edited in mode 10 only.
      EXPECT_EQ(dlg.IsItemEnabled(DlgParamRelais::IDC_EDIT_RELAYS), given == 10) << given;
      EXPECT_FALSE(dlg.IsItemVisible(1442));
      int checked = 0;
      // Adds up the 0 or 1 of each mode radio, so both a missing and a second check fail, also for
      // 7, which falls back to 0.
      for (const auto& radio : DlgParamRelais::kModeRadios) checked += dlg.GetCheck(radio.id);
      EXPECT_EQ(checked, 1) << given;
      // The label shows the split of mode 0 in the table above: 12345 is leg 5 of team 1234.
      EXPECT_EQ(dlg.GetItemText(1436), "C'est le relayeur n° 5 de l'équipe 1234");
      EXPECT_EQ(dlg.GetItemText(DlgParamRelais::IDC_EDIT_RELAYS), "Editer....");
      const auto& tmpl = dlg.GetTemplate();
      for (const ui::ControlDesc& control : tmpl.controls) {
        EXPECT_LE(control.rect.right, tmpl.size.cx) << control.text;
        EXPECT_LE(control.rect.bottom, tmpl.size.cy) << control.text;
      }
      dlg.PressEnter();
    });
    ASSERT_TRUE(EditRelayParameters(race));
    EXPECT_EQ(race.m_nRelayNumbering, expected) << given;
    EXPECT_EQ(race.m_bRelaySharedChip, 1);
    EXPECT_EQ(race.m_strRelayMembersFile, "");
  }
}

// Choosing a mode, the chip and another file: OK gives them to the race; "Dans un autre
// fichier :" with no path opens the chooser at once. Cancel changes nothing.
TEST_F(ParamRelaisTest, ChoicesReachTheRaceOnOkOnly) {
  CCourse race;
  m_ui.QueueDialog(DlgParamRelais::IDD, [this](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCheck(1435), 1) << "mode 2 by default";
    // This is the radio of mode 5, as the accepted run below reads back.
    dlg.UserClick(1440);
    EXPECT_EQ(dlg.GetCheck(1435), 0);
    dlg.UserClick(DlgParamRelais::IDC_SHARED_CHIP);
    EXPECT_EQ(dlg.GetCheck(DlgParamRelais::IDC_OWN_CHIP), 0);
    // The answer must be waiting before the click, because the click itself opens the chooser.
    m_ui.QueueFile(std::string("/data/relayeurs.zel"));
    dlg.UserClick(DlgParamRelais::IDC_OTHER_FILE);
    EXPECT_EQ(dlg.GetItemText(DlgParamRelais::IDC_PATH), "/data/relayeurs.zel");
    EXPECT_TRUE(dlg.IsItemEnabled(DlgParamRelais::IDC_PATH));
    dlg.PressEscape();
  });
  EXPECT_FALSE(EditRelayParameters(race));
  EXPECT_EQ(race.m_nRelayNumbering, 2);
  EXPECT_EQ(race.m_bRelaySharedChip, 0);

  // The same choices again, this time closed with Enter, so the way of closing alone decides
  // whether the race changes.
  m_ui.QueueDialog(DlgParamRelais::IDD, [this](ui::Dialog& dlg) {
    dlg.UserClick(1440);
    dlg.UserClick(DlgParamRelais::IDC_SHARED_CHIP);
    m_ui.QueueFile(std::string("/data/relayeurs.zel"));
    dlg.UserClick(DlgParamRelais::IDC_OTHER_FILE);
    dlg.PressEnter();
  });
  ASSERT_TRUE(EditRelayParameters(race));
  EXPECT_EQ(race.m_nRelayNumbering, 5);
  EXPECT_EQ(race.m_bRelaySharedChip, 1);
  EXPECT_EQ(race.m_strRelayMembersFile, "/data/relayeurs.zel");

  // With a path already there, "Dans un autre fichier :" opens no chooser. Back to the same
  // file: the path goes.
  m_ui.QueueDialog(DlgParamRelais::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCheck(DlgParamRelais::IDC_OTHER_FILE), 1);
    EXPECT_EQ(dlg.GetItemText(DlgParamRelais::IDC_PATH), "/data/relayeurs.zel");
    // Going back to the same file disables the path but keeps its text. The next click on the
    // other file therefore finds a path and needs no chooser; the path is dropped only when OK is
    // given with the same file chosen.
    dlg.UserClick(DlgParamRelais::IDC_SAME_FILE);
    EXPECT_FALSE(dlg.IsItemEnabled(DlgParamRelais::IDC_PATH));
    dlg.UserClick(DlgParamRelais::IDC_OTHER_FILE);
    EXPECT_TRUE(dlg.IsItemEnabled(DlgParamRelais::IDC_PATH));
    EXPECT_EQ(dlg.GetItemText(DlgParamRelais::IDC_PATH), "/data/relayeurs.zel");
    dlg.UserClick(DlgParamRelais::IDC_SAME_FILE);
    dlg.PressEnter();
  });
  ASSERT_TRUE(EditRelayParameters(race));
  EXPECT_EQ(race.m_strRelayMembersFile, "");
  // The third run clicked the other file too, so a count still at 2 shows that no chooser opened
  // there.
  ASSERT_EQ(m_ui.FileChoosers().size(), 2u) << "one chooser in each of the first two runs";
  EXPECT_EQ(m_ui.FileChoosers()[0].filter, "Rimbo  *.zel|*.zel||");
  EXPECT_TRUE(m_ui.FileChoosers()[0].mustExist);
}

// "Editer...." writes the three header lines once and opens the file each time.
TEST_F(ParamRelaisTest, EditRelaysWritesTheHeaderOnce) {
  const std::string path = RelaysFilePath();
  // The test makes the folder itself and leaves the creation of the file to the dialog.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string header =
      "# Format du fichier - File format\n"
      "# Sur chaque ligne, mettre Dossard-Relais   Dossard-Coureur\n"
      "# On each line write Bib-Relay   Bib-Runner\n";
  std::vector<std::string> opened;
  for (int run = 0; run < 2; ++run) {
    CDlgParamRelais dlg;
    // In any other mode the edit button is disabled and the click below would fail.
    dlg.m_nNumbering = 10;
    // Records the path instead of opening the file, so the test starts no outside program.
    dlg.m_openFile = [&opened](std::string_view target) {
      opened.emplace_back(target);
      return true;
    };
    m_ui.QueueDialog(DlgParamRelais::IDD, [](ui::Dialog& d) {
      ASSERT_TRUE(d.UserClick(DlgParamRelais::IDC_EDIT_RELAYS));
      // The header is written by the click, so it stays on disk although the dialog is cancelled.
      d.PressEscape();
    });
    dlg.DoModal();
    if (run == 0) {
      EXPECT_EQ(ReadAll(path), header);
      // Stands for a line added by the user. The temporary stream closes at the end of this
      // statement, so the second run finds the line on disk.
      std::ofstream(path, std::ios::app) << "100 1001\n";
    }
  }
  EXPECT_EQ(ReadAll(path), header + "100 1001\n") << "an existing file is left as it is";
  EXPECT_EQ(opened, (std::vector<std::string>{path, path}));
}
