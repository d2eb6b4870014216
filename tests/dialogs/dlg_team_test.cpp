#include "dialogs/dlg_team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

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
  DlgTeamTest() { CDlgTeam::ForgetRememberedRect(); }
  ~DlgTeamTest() override {
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    SetFederationClubChooser(nullptr);
    CDlgTeam::ForgetRememberedRect();
  }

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

// Blanks, or backslashes and blanks, are no name: a balloon on the name, the dialog stays open
// with the cleaned (empty) name.
TEST_F(DlgTeamTest, AnEmptyNameIsRefused) {
  for (const char* typed : {"   ", " \\ \\", ""}) {
    SCOPED_TRACE(typed);
    CTeam team;
    team.m_strName = "AC";
    const size_t before = m_ui.Popups().size();
    m_ui.QueueDialog(CDlgTeam::IDD, [&](ui::Dialog& dlg) {
      dlg.UserType(CDlgTeam::IDC_NAME, typed);
      dlg.PressEnter();
      EXPECT_FALSE(dlg.HasEnded()) << "the dialog stays open";
      EXPECT_EQ(dlg.GetItemText(CDlgTeam::IDC_NAME), "");
      ASSERT_EQ(m_ui.Popups().size(), before + 1);
      EXPECT_EQ(m_ui.Popups().back().kind, "balloon");
      EXPECT_EQ(m_ui.Popups().back().text, "La saisie du nom du club est obligatoire !");
      EXPECT_EQ(m_ui.Popups().back().timeoutMs, 4000u);
      dlg.PressEscape();
    });
    EXPECT_FALSE(m_dialogs.EditTeam(m_doc, team));
    EXPECT_EQ(team.m_strName, "AC");
  }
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

// "Nom du Club en majuscule" is remembered even when the dialog is cancelled: switched off and
// cancelled, the next dialog opens with it off.
TEST_F(DlgTeamTest, UpperCaseChoiceIsKeptOnCancel) {
  CTeam team;
  team.m_strName = "Athlé Club";
  m_ui.QueueDialog(CDlgTeam::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCheck(CDlgTeam::IDC_UPPER_CASE), 0);
    EXPECT_EQ(dlg.GetItemText(CDlgTeam::IDC_NAME), "Athlé Club") << "the option off keeps the name";
    dlg.UserClick(CDlgTeam::IDC_UPPER_CASE);
    EXPECT_EQ(dlg.GetItemText(CDlgTeam::IDC_NAME), "ATHLE CLUB") << "switched on, converted at once";
    dlg.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.EditTeam(m_doc, team));
  EXPECT_EQ(team.m_strName, "Athlé Club") << "Cancel changes nothing";
  EXPECT_NE(GetSettingBool("Options", "TeamUpperCase", false), 0);
  m_ui.QueueDialog(CDlgTeam::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCheck(CDlgTeam::IDC_UPPER_CASE), 1);
    EXPECT_EQ(dlg.GetItemText(CDlgTeam::IDC_NAME), "ATHLE CLUB") << "a loaded name is converted";
    dlg.UserClick(CDlgTeam::IDC_UPPER_CASE);
    dlg.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.EditTeam(m_doc, team));
  EXPECT_EQ(GetSettingBool("Options", "TeamUpperCase", true), 0);
  m_ui.QueueDialog(CDlgTeam::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCheck(CDlgTeam::IDC_UPPER_CASE), 0);
    dlg.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.EditTeam(m_doc, team));
}

// While the option is on, each change is rewritten at once: an accented letter typed in the middle
// of the name becomes a plain capital with the caret where it was, and a long name is kept whole.
TEST_F(DlgTeamTest, UpperCaseWhileTyping) {
  ASSERT_TRUE(WriteSettingBool("Options", "TeamUpperCase", true));
  CTeam team;
  m_ui.QueueDialog(CDlgTeam::IDD, [](ui::Dialog& dlg) {
    // The widget's caret after typing "é" behind "ATHL": position 5.
    const int32_t cookie = dlg.AddNotifyFilter(CDlgTeam::IDC_NAME, [&dlg](ui::Notify) {
      dlg.SetEditSel(CDlgTeam::IDC_NAME, 5, 5);
      return false;
    });
    dlg.UserType(CDlgTeam::IDC_NAME, "ATHLé CLUB");
    dlg.RemoveNotifyFilter(cookie);
    EXPECT_EQ(dlg.GetItemText(CDlgTeam::IDC_NAME), "ATHLE CLUB");
    EXPECT_EQ(dlg.GetEditSel(CDlgTeam::IDC_NAME), (platform::Point{5, 5}));
    dlg.UserType(CDlgTeam::IDC_NAME, std::string(130, 'a'));
    EXPECT_EQ(dlg.GetItemText(CDlgTeam::IDC_NAME), std::string(130, 'A'));
    dlg.UserType(CDlgTeam::IDC_NAME, "Saint-Étienne Athlé");
    dlg.PressEnter();
  });
  ASSERT_TRUE(m_dialogs.EditTeam(m_doc, team));
  EXPECT_EQ(team.m_strName, "SAINT-ETIENNE ATHLE");
}

// Every control of the club dialog, with its text, inside the dialog; the federation button is
// off while no federation club list is installed.
TEST_F(DlgTeamTest, ClubDialogControls) {
  CDlgTeam dlg;
  const ui::DialogTemplate& t = dlg.GetTemplate();
  EXPECT_EQ(t.caption, "Propriétés du Club");
  struct Expected {
    int32_t id;
    ui::ControlKind kind;
    const char* text;
  };
  const Expected expected[] = {
      {CDlgTeam::IDC_NAME, ui::ControlKind::Edit, ""},
      {CDlgTeam::IDC_FEDERATION_CODE, ui::ControlKind::Edit, ""},
      {CDlgTeam::IDC_FEDERATION, ui::ControlKind::PushButton, "&Fédération..."},
      {CDlgTeam::IDC_IN_TEAM_RANKING, ui::ControlKind::CheckBox, "Inclure le club dans le classement par équipe"},
      {CDlgTeam::IDC_UPPER_CASE, ui::ControlKind::CheckBox, "Nom du Club en majuscule"},
      {CDlgTeam::IDC_CONTACT_NAME, ui::ControlKind::Edit, ""},
      {CDlgTeam::IDC_ADDRESS, ui::ControlKind::Edit, ""},
      {CDlgTeam::IDC_POSTAL_CODE, ui::ControlKind::Edit, ""},
      {CDlgTeam::IDC_TOWN, ui::ControlKind::Edit, ""},
      {CDlgTeam::IDC_PHONE, ui::ControlKind::Edit, ""},
      {CDlgTeam::IDC_FAX, ui::ControlKind::Edit, ""},
      {CDlgTeam::IDC_EMAIL, ui::ControlKind::Edit, ""},
      {ui::IDOK, ui::ControlKind::DefPushButton, "OK"},
      {ui::IDCANCEL, ui::ControlKind::PushButton, "Annuler"},
  };
  std::vector<std::string> labels;
  for (const ui::ControlDesc& c : t.controls) {
    EXPECT_GE(c.rect.left, 0);
    EXPECT_GE(c.rect.top, 0);
    EXPECT_LE(c.rect.right, t.size.cx) << c.text;
    EXPECT_LE(c.rect.bottom, t.size.cy) << c.text;
    EXPECT_LT(c.rect.left, c.rect.right);
    EXPECT_LT(c.rect.top, c.rect.bottom);
    if (c.id == -1) labels.push_back(c.text);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Nom :", "Code FFA :", "Responsable", "Nom :", "Adresse :",
                                              "Code Postal :", "Ville :", "Tel :", "Fax :", "e-mail :"}));
  EXPECT_EQ(t.controls.size(), std::size(expected) + labels.size());
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.id);
    auto it = std::find_if(t.controls.begin(), t.controls.end(),
                           [&e](const ui::ControlDesc& c) { return c.id == e.id; });
    ASSERT_NE(it, t.controls.end());
    EXPECT_EQ(it->kind, e.kind);
    EXPECT_EQ(it->text, e.text);
  }
  CTeam team;
  m_ui.QueueDialog(CDlgTeam::IDD, [](ui::Dialog& d) {
    EXPECT_FALSE(d.IsItemEnabled(CDlgTeam::IDC_FEDERATION));
    d.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.EditTeam(m_doc, team));
}

// The federation pick fills code and name; what was typed into the other fields survives.
TEST_F(DlgTeamTest, FederationPickKeepsTypedFields) {
  std::string searched;
  SetFederationClubChooser([&searched](const std::string& search, std::string& code, std::string& name) {
    searched = search;
    code = "069042";
    name = "Lyon Athlé";
    return true;
  });
  CTeam team;
  team.m_strName = "AC";
  m_ui.QueueDialog(CDlgTeam::IDD, [](ui::Dialog& dlg) {
    EXPECT_TRUE(dlg.IsItemEnabled(CDlgTeam::IDC_FEDERATION));
    dlg.UserType(CDlgTeam::IDC_NAME, "lyon");
    dlg.UserType(CDlgTeam::IDC_TOWN, "Lyon 7");
    dlg.UserType(CDlgTeam::IDC_EMAIL, "club@example.org");
    dlg.UserClick(CDlgTeam::IDC_FEDERATION);
    EXPECT_EQ(dlg.GetItemText(CDlgTeam::IDC_NAME), "Lyon Athlé");
    EXPECT_EQ(dlg.GetItemText(CDlgTeam::IDC_FEDERATION_CODE), "069042");
    EXPECT_EQ(dlg.GetItemText(CDlgTeam::IDC_TOWN), "Lyon 7");
    dlg.UserClick(ui::IDOK);
  });
  ASSERT_TRUE(m_dialogs.EditTeam(m_doc, team));
  EXPECT_EQ(searched, "lyon");
  EXPECT_EQ(team.m_strName, "Lyon Athlé");
  EXPECT_EQ(team.m_strFedCode, "069042");
  EXPECT_EQ(team.m_strTown, "Lyon 7");
  EXPECT_EQ(team.m_strEmail, "club@example.org");
}

// The first club dialog of the run is centred on the desktop; the next opens where the last one was closed.
TEST_F(DlgTeamTest, PositionIsKeptWithinTheRun) {
  CTeam team;
  platform::Rect first;
  m_ui.QueueDialog(CDlgTeam::IDD, [&first](ui::Dialog& dlg) {
    first = dlg.GetWindowRect();
    platform::Rect moved = first;
    moved.MoveTo(40, 30);
    dlg.MoveWindow(moved);
    dlg.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.EditTeam(m_doc, team));
  const platform::Rect area = ui::GetScreenRect();
  EXPECT_EQ(first.left, (area.Width() - first.Width()) / 2);
  EXPECT_EQ(first.top, (area.Height() - first.Height()) / 2);
  m_ui.QueueDialog(CDlgTeam::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowRect().left, 40);
    EXPECT_EQ(dlg.GetWindowRect().top, 30);
    dlg.PressEscape();
  });
  EXPECT_FALSE(m_dialogs.EditTeam(m_doc, team));
}

// Editing an organisation opens the club dialog with all ten fields.
TEST_F(DlgTeamTest, EditingAnOrganisationUsesTheClubDialog) {
  CTeam* marker = m_doc.AddMarkerByName("Mairie");
  ASSERT_NE(marker, nullptr);
  marker->m_strName = "Mairie";
  marker->m_strTown = "Rouen";
  marker->m_strPhone = "0235";
  m_ui.QueueDialog(CDlgTeam::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetItemText(CDlgTeam::IDC_NAME), "Mairie");
    EXPECT_EQ(dlg.GetItemText(CDlgTeam::IDC_TOWN), "Rouen");
    EXPECT_EQ(dlg.GetItemText(CDlgTeam::IDC_PHONE), "0235");
    dlg.UserType(CDlgTeam::IDC_FAX, "0236");
    dlg.PressEnter();
  });
  ASSERT_TRUE(m_dialogs.EditTeam(m_doc, *marker));
  EXPECT_EQ(marker->m_strFax, "0236");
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

// The organisation dialog: its controls, an empty name refused with a message, backslashes made
// blanks, and its own upper-case option kept on Cancel.
TEST_F(DlgTeamTest, OrganisationDialog) {
  CDlgMarker probe;
  const ui::DialogTemplate& t = probe.GetTemplate();
  EXPECT_EQ(t.caption, "Création d'organisme");
  std::vector<std::pair<int32_t, std::string>> controls;
  for (const ui::ControlDesc& c : t.controls) {
    controls.emplace_back(c.id, c.text);
    EXPECT_LE(c.rect.right, t.size.cx) << c.text;
    EXPECT_LE(c.rect.bottom, t.size.cy) << c.text;
  }
  EXPECT_EQ(controls, (std::vector<std::pair<int32_t, std::string>>{
                          {-1, "Nom de l'organisme : "},
                          {CDlgMarker::IDC_NAME, ""},
                          {CDlgMarker::IDC_UPPER_CASE, "Nom de l'organisme en majuscule"},
                          {ui::IDOK, "OK"},
                          {ui::IDCANCEL, "Annuler"}}));

  m_doc.SetObjectDialogs(&m_dialogs);
  m_ui.QueueDialog(CDlgMarker::IDD, [this](ui::Dialog& dlg) {
    dlg.UserType(CDlgMarker::IDC_NAME, "  ");
    m_ui.QueueAnswer(ui::IDOK, "Le nom de l'organisme est vide !");
    dlg.PressEnter();
    EXPECT_FALSE(dlg.HasEnded());
    dlg.UserClick(CDlgMarker::IDC_UPPER_CASE);
    dlg.UserType(CDlgMarker::IDC_NAME, "Mairie\\Nord é");
    EXPECT_EQ(dlg.GetItemText(CDlgMarker::IDC_NAME), "MAIRIE\\NORD E");
    dlg.PressEnter();
  });
  CItem* marker = m_doc.NewObject(CItem::kMarker);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(static_cast<CTeam*>(marker)->m_strName, "MAIRIE NORD E");
  EXPECT_NE(GetSettingBool("Options", "MarkerUpperCase", false), 0);
  m_ui.QueueDialog(CDlgMarker::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCheck(CDlgMarker::IDC_UPPER_CASE), 1);
    dlg.UserClick(CDlgMarker::IDC_UPPER_CASE);
    dlg.PressEscape();
  });
  EXPECT_EQ(m_doc.NewObject(CItem::kMarker), nullptr);
  EXPECT_EQ(GetSettingBool("Options", "MarkerUpperCase", true), 0);
}
