#include "dialogs/dlg_team.h"

#include <gtest/gtest.h>

#include "document/rimbo_doc.h"
#include "model/team.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

class DlgTeamTest : public ::testing::Test {
 protected:
  ~DlgTeamTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
  CObjectDialogs m_dialogs;
};

}  // namespace

// The dialog shows the club, and OK writes back what was typed, the name cleaned.
TEST_F(DlgTeamTest, EditsTheClubAndCleansItsName) {
  CTeam team;
  team.m_strName = "AC";
  team.m_strFedCode = "069123";
  team.m_bInTeamRanking = 1;
  m_ui.QueueDialog(CDlgTeam::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetItemText(CDlgTeam::IDC_NAME), "AC");
    EXPECT_EQ(dlg.GetItemText(CDlgTeam::IDC_FEDERATION_CODE), "069123");
    EXPECT_EQ(dlg.GetCheck(CDlgTeam::IDC_IN_TEAM_RANKING), 1);
    dlg.UserType(CDlgTeam::IDC_NAME, " A\\B ");
    dlg.UserType(CDlgTeam::IDC_TOWN, "Lyon");
    dlg.UserClick(CDlgTeam::IDC_IN_TEAM_RANKING);
    dlg.PressEnter();
  });
  ASSERT_TRUE(m_dialogs.EditTeam(m_doc, team));
  EXPECT_EQ(team.m_strName, "A B");
  EXPECT_EQ(team.m_strTown, "Lyon");
  EXPECT_EQ(team.m_bInTeamRanking, 0);
}

TEST_F(DlgTeamTest, AnEmptyNameIsRefused) {
  CTeam team;
  team.m_strName = "AC";
  m_ui.QueueDialog(CDlgTeam::IDD, [this](ui::Dialog& dlg) {
    dlg.UserType(CDlgTeam::IDC_NAME, " \\ ");
    m_ui.QueueAnswer(ui::IDOK, "La saisie du nom du club est obligatoire !");
    dlg.PressEnter();
    EXPECT_FALSE(dlg.HasEnded()) << "the dialog stays open";
    dlg.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.EditTeam(m_doc, team));
  EXPECT_EQ(team.m_strName, "AC");
}

// "Nom du Club en majuscule" is remembered even when the dialog is cancelled, and upper-cases
// the name on OK.
TEST_F(DlgTeamTest, UpperCaseChoiceIsKept) {
  CTeam team;
  m_ui.QueueDialog(CDlgTeam::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCheck(CDlgTeam::IDC_UPPER_CASE), 0);
    dlg.UserClick(CDlgTeam::IDC_UPPER_CASE);
    dlg.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.EditTeam(m_doc, team));
  EXPECT_NE(GetSettingBool("Options", "TeamUpperCase", false), 0);
  m_ui.QueueDialog(CDlgTeam::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCheck(CDlgTeam::IDC_UPPER_CASE), 1);
    dlg.UserType(CDlgTeam::IDC_NAME, "Athlé Club");
    dlg.PressEnter();
  });
  ASSERT_TRUE(m_dialogs.EditTeam(m_doc, team));
  EXPECT_EQ(team.m_strName, "ATHLÉ CLUB");
}

// A marker made from the menu: the name typed, item kind 3.
TEST_F(DlgTeamTest, NewMarkerFromItsDialog) {
  m_doc.SetObjectDialogs(&m_dialogs);
  m_ui.QueueDialog(CDlgMarker::IDD, [](ui::Dialog& dlg) {
    dlg.UserType(CDlgMarker::IDC_NAME, "Mairie");
    dlg.PressEnter();
  });
  CItem* marker = m_doc.NewObject(CItem::kMarker);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->GetItemKind(), CItem::kMarker);
  EXPECT_EQ(static_cast<CTeam*>(marker)->m_strName, "Mairie");
  m_ui.QueueDialog(CDlgMarker::IDD, [](ui::Dialog& dlg) { dlg.PressEscape(); });
  EXPECT_EQ(m_doc.NewObject(CItem::kMarker), nullptr);
}
