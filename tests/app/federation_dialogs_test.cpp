// The federation dialogs as the program installs them: the runner dialog's licensee look-up
// ("<<<  &Fichiers...", F12) and the club dialog's "&Fédération...", played without a display
// on licensee and club files of the data folder.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/program_dialogs.h"
#include "dialogs/dlg_runner.h"
#include "dialogs/dlg_team.h"
#include "document/rimbo_doc.h"
#include "federation/dlg_fede_list.h"
#include "federation/dlg_fede_team.h"
#include "federation/ffa_team.h"
#include "federation/licensee_list.h"
#include "model/team.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using std::chrono::milliseconds;

// A licensee of the numbered form with an address: licence, name, first name, birth date, -,
// sex, club, then fields 8 to 25 (nation 13, address 20 to 23).
constexpr const char* kLicensees =
    "B1\tDUPONT\tEmilie\t19850312\tx5\tF\t075012\tx8\tx9\tx10\tx11\tx12\tFRA\tx14\tx15\tx16\tx17\t"
    "x18\tx19\t3 place de l'Eglise\tAppt 4\t45100\tOrleans\tx24\tcomp\n"
    "B2\tMARTIN\tLuc\t19900101\tx5\tM\t035000\n";

class FederationDialogsTest : public ::testing::Test {
 protected:
  FederationDialogsTest() {
    g_bLangFR = true;
    g_strSettingsPath = GetCommonDataFolder() + "/Rimbo.ini";
    m_ui.SetScreen({0, 0, 1280, 1024}, {0, 0, 1280, 1000}, {{0, 0, 1280, 1024}});
    CDlgRunner::ForgetRemembered();
    CDlgFedeList::ForgetPosition();
    CDlgFedeTeam::ForgetPosition();
    FreeFederationClubs();
    GetLicenseeList().ClearRunnerList();
    m_doc.SetObjectDialogs(&m_dialogs);
    const std::string common = GetCommonDataFolder();
    testkit::WriteFile(common + "/flist35.ljk", kLicensees);
    testkit::WriteFile(common + "/clublal.txt", "75012\tAC PARIS\tI-F\n35000\tATHLE BRETAGNE\tBRE\n");
  }
  ~FederationDialogsTest() override {
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    SetLicenseeChooser(nullptr);
    SetFederationClubChooser(nullptr);
    SetFederationMainWindowCall({});
    GetLicenseeList().ClearRunnerList();
    FreeFederationClubs();
    CDlgRunner::ForgetRemembered();
    g_strSettingsPath.clear();
  }

  static std::string Selected(const ui::Dialog& dlg, int32_t id) {
    return dlg.GetCurSel(id) < 0 ? std::string() : dlg.GetString(id, dlg.GetCurSel(id));
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
  CObjectDialogs m_dialogs;
};

}  // namespace

// Without the licensee list installed, the button is off and F12 opens nothing.
TEST_F(FederationDialogsTest, LookupOffWithoutTheLicenseeList) {
  SetLicenseeChooser(nullptr);
  m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    EXPECT_FALSE(dlg.IsItemEnabled(CDlgRunner::IDC_FILES));
    dlg.UserType(CDlgRunner::IDC_LAST_NAME, "DUP");
    dlg.UserKey(CDlgRunner::IDC_LAST_NAME, CDlgRunner::kKeyF12);
    m_ui.AdvanceTime(milliseconds(1000));
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LAST_NAME), "DUP");
    EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LICENSE), "");
    dlg.PressEscape();
  });
  m_doc.NewRunner();
}

// F12 opens the licensee list on the typed name; OK fills the runner and its club, and the
// address only when "Importer l'adresse du coureur s'il en a une" is ticked.
TEST_F(FederationDialogsTest, LicenseeFillsTheRunnerAddressOnlyWhenAsked) {
  InstallFederationDialogs();
  struct Case {
    bool withAddress;
    const char* town;
    const char* address;
  };
  const Case kCases[] = {{false, "", ""}, {true, "ORLEANS", "3 place de l'Eglise"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.withAddress);
    m_ui.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
      ASSERT_TRUE(dlg.IsItemEnabled(CDlgRunner::IDC_FILES));
      dlg.UserType(CDlgRunner::IDC_LAST_NAME, "DUP");
      m_ui.QueueDialog(CDlgFedeList::IDD, [&](ui::Dialog& list) {
        m_ui.AdvanceTime(milliseconds(400));
        EXPECT_EQ(list.GetItemText(CDlgFedeList::IDC_SEARCH), "DUP") << "the runner's name searched";
        EXPECT_EQ(list.GetList(CDlgFedeList::IDC_LIST).GetFirstSelectedRow(), 0);
        EXPECT_EQ(list.GetCheck(CDlgFedeList::IDC_IMPORT_ADDRESS), c.withAddress ? 0 : 1)
            << "ticked by default, left as the last OK left it";
        list.CheckButton(CDlgFedeList::IDC_IMPORT_ADDRESS, c.withAddress ? 1 : 0);
        list.PressEnter();
      });
      dlg.UserKey(CDlgRunner::IDC_LAST_NAME, CDlgRunner::kKeyF12);
      m_ui.AdvanceTime(milliseconds(100));
      EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LAST_NAME), "DUPONT");
      EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_FIRST_NAME), "EMILIE");
      EXPECT_EQ(dlg.GetCurSel(CDlgRunner::IDC_SEX), 1);
      EXPECT_NE(dlg.GetItemText(CDlgRunner::IDC_BIRTH_DATE).find("1985"), std::string::npos)
          << dlg.GetItemText(CDlgRunner::IDC_BIRTH_DATE);
      EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_LICENSE), "B1");
      EXPECT_EQ(Selected(dlg, CDlgRunner::IDC_CLUB), "AC PARIS");
      EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_TOWN), c.town);
      EXPECT_EQ(dlg.GetItemText(CDlgRunner::IDC_ADDRESS1), c.address);
      dlg.PressEscape();
    });
    m_doc.NewRunner();
  }
  ASSERT_EQ(m_doc.GetTeamList().size(), 1u) << "the club made once, then found";
  EXPECT_EQ(m_doc.GetTeamList().front()->m_strName, "AC PARIS");
  EXPECT_EQ(m_doc.GetTeamList().front()->m_strFedCode, "075012");
}

// "&Fédération..." of the club dialog opens the club chooser on the club's name; OK puts the
// federation club's code and name into the club.
TEST_F(FederationDialogsTest, ClubDialogTakesTheFederationClub) {
  InstallFederationDialogs();
  CTeam club;
  club.m_strName = "Athlé Bretagne";
  CDlgTeam dlg;
  dlg.LoadFromTeam(club);
  m_ui.QueueDialog(CDlgTeam::IDD, [&](ui::Dialog& team) {
    ASSERT_TRUE(team.IsItemEnabled(CDlgTeam::IDC_FEDERATION));
    m_ui.QueueDialog(CDlgFedeTeam::IDD, [&](ui::Dialog& chooser) {
      EXPECT_EQ(chooser.GetItemText(CDlgFedeTeam::IDC_SEARCH), "ATHLE BRETAGNE");
      EXPECT_EQ(chooser.GetCount(CDlgFedeTeam::IDC_LIST), 1);
      chooser.PressEnter();
    });
    ASSERT_TRUE(team.UserClick(CDlgTeam::IDC_FEDERATION));
    EXPECT_EQ(team.GetItemText(CDlgTeam::IDC_FEDERATION_CODE), "035000");
    EXPECT_EQ(team.GetItemText(CDlgTeam::IDC_NAME), "ATHLE BRETAGNE");
    team.UserClick(ui::IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  dlg.SaveToTeam(club);
  EXPECT_EQ(club.m_strFedCode, "035000");
  EXPECT_EQ(club.m_strName, "ATHLE BRETAGNE");
}
