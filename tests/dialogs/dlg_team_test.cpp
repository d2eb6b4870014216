#include "dialogs/dlg_team.h"

#include <gtest/gtest.h>

#include "document/rimbo_doc.h"
#include "model/team.h"
#include "services/globals.h"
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

// A name that the competition file would store as another club's, or as "no club", is refused:
// runners find their club by name when the file is read. The club's own name is no clash.
TEST_F(DlgTeamTest, ANameOfAnotherClubOrNoTeamIsRefused) {
  struct Case {
    const char* typed;
    const char* message;  // Empty: accepted.
  };
  const Case cases[] = {
      {"AC", "A club named \"AC\" already exists"},
      {" A\\C ", ""},
      {"Lyon\\ ", "A club named \"Lyon\" already exists"},
      {"<NoTeam>", "A club cannot be named \"<NoTeam>\""},
      {"EA", ""},
  };
  const bool savedFrench = g_bLangFR;
  g_bLangFR = false;
  for (const char* other : {"AC", "LYON", "Lyon"}) {
    m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
    m_doc.GetTeamList().back()->m_strName = other;
  }
  m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
  CTeam& team = *m_doc.GetTeamList().back();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    team.m_strName = "EA";
    const bool refused = *c.message != '\0';
    m_ui.QueueDialog(CDlgTeam::IDD, [&](ui::Dialog& dlg) {
      dlg.UserType(CDlgTeam::IDC_NAME, c.typed);
      if (refused) m_ui.QueueAnswer(ui::IDOK, c.message);
      dlg.PressEnter();
      EXPECT_EQ(dlg.HasEnded(), !refused);
      if (!dlg.HasEnded()) dlg.PressEscape();
    });
    EXPECT_EQ(m_dialogs.EditTeam(m_doc, team), !refused);
    EXPECT_EQ(team.m_strName, refused ? "EA" : std::string(c.typed) == "EA" ? "EA" : "A C");
  }
  g_bLangFR = savedFrench;
}

// Markers found or made by name: a name that the file would store as another's gets no marker.
TEST_F(DlgTeamTest, AMarkerNameStoredAsAnothersIsRefused) {
  CTeam* existing = m_doc.AddMarkerByName("Mairie Sud");
  ASSERT_NE(existing, nullptr);
  EXPECT_EQ(m_doc.AddMarkerByName(" mairie sud "), existing);
  EXPECT_EQ(m_doc.AddMarkerByName("Mairie\\Sud"), nullptr);
  EXPECT_EQ(m_doc.GetMarkerList().size(), 1u);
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
