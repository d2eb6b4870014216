#include <gtest/gtest.h>
#include <wx/odcombo.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/program_dialogs.h"
#include "dialogs/dlg_runner.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "testkit/testkit.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"

namespace {

using namespace std::chrono_literals;

std::string RunnerDialogGuiPicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

class RunnerDialogGui : public ::testing::Test {
 protected:
  RunnerDialogGui() {
    g_bLangFR = true;
    CDlgRunner::ForgetRemembered();
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    m_doc.GetRaceList().back()->m_strName = "10 km";
    m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
    m_doc.GetTeamList().back()->m_strName = "ASPTT Brest";
    m_doc.m_userFieldDescs[0].m_strLabel = "Taille";
    m_doc.m_userFieldDescs[0].m_strAllowed = "S/M/L/XL/XXL";
    InstallProgramDialogs(m_doc);
  }
  ~RunnerDialogGui() override { CDlgRunner::ForgetRemembered(); }

  testkit::DataRoot m_root;
  CRimboDoc m_doc;
};

}  // namespace

// The console on a real window: every field inside the dialog and wide enough to type in,
// the lock band left of a field, and two runners typed in.
TEST_F(RunnerDialogGui, ConsoleShowsEveryFieldAndTakesTwoRunners) {
  bool shown = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetWindowText(), "Coureur");
    EXPECT_EQ(d.GetItemText(ui::IDOK), "Valider");
    EXPECT_EQ(d.GetItemText(ui::IDCANCEL), "Quitter");
    const platform::Size client = d.GetClientSize();
    for (const ui::ControlState& c : d.GetControls()) {
      if (c.desc.id <= 0 || !c.visible) continue;
      const platform::Rect r = d.GetControlClientRect(c.desc.id);
      EXPECT_GE(r.left, 0) << c.desc.id;
      EXPECT_GE(r.top, 0) << c.desc.id;
      EXPECT_LE(r.right, client.cx) << c.desc.id;
      EXPECT_LE(r.bottom, client.cy) << c.desc.id;
    }
    for (int32_t id :
         {CDlgRunner::IDC_LAST_NAME, CDlgRunner::IDC_FIRST_NAME, CDlgRunner::IDC_TOWN,
          CDlgRunner::IDC_BIB, CDlgRunner::IDC_TIME, CDlgRunner::IDC_CLUB, CDlgRunner::IDC_RACE})
      EXPECT_GT(d.GetControlClientRect(id).Width(), 40) << id;
    EXPECT_GT(d.GetControlClientRect(CDlgRunner::IDC_INFO_LIST).Height(), 60);
    // Ctrl+click in the band left of the postcode locks it, the same again unlocks it.
    const platform::Rect zip = d.GetControlClientRect(CDlgRunner::IDC_ZIP_CODE);
    EXPECT_TRUE(d.UserLButtonDown({zip.left - 5, zip.top + 2}, true));
    EXPECT_FALSE(d.IsItemEnabled(CDlgRunner::IDC_ZIP_CODE));
    EXPECT_TRUE(d.UserLButtonDown({zip.left - 5, zip.top + 2}, true));
    EXPECT_TRUE(d.IsItemEnabled(CDlgRunner::IDC_ZIP_CODE));
    // The same with the real pointer and keyboard: Ctrl is read from the click itself.
    const platform::Point band = d.ClientToScreen({zip.left - 5, (zip.top + zip.bottom) / 2});
    wxUIActionSimulator user;
    EXPECT_TRUE(user.MouseMove(band.x, band.y));
    ui::PumpMessages();
    EXPECT_TRUE(user.KeyDown(WXK_CONTROL));
    EXPECT_TRUE(user.MouseClick());
    EXPECT_TRUE(user.KeyUp(WXK_CONTROL));
    EXPECT_TRUE(
        ui::wx::ProcessEventsUntil([&] { return !d.IsItemEnabled(CDlgRunner::IDC_ZIP_CODE); }, 5s))
        << "a Ctrl+click in the band locks the postcode";
    EXPECT_TRUE(user.MouseClick());
    ui::PumpMessages();
    EXPECT_FALSE(d.IsItemEnabled(CDlgRunner::IDC_ZIP_CODE))
        << "without Ctrl the click does nothing";
    EXPECT_TRUE(user.KeyDown(WXK_CONTROL));
    EXPECT_TRUE(user.MouseClick());
    EXPECT_TRUE(user.KeyUp(WXK_CONTROL));
    EXPECT_TRUE(
        ui::wx::ProcessEventsUntil([&] { return d.IsItemEnabled(CDlgRunner::IDC_ZIP_CODE); }, 5s));
    for (const char* name : {"DUPONT", "MARTIN"}) {
      EXPECT_TRUE(d.UserType(CDlgRunner::IDC_LAST_NAME, name));
      EXPECT_TRUE(d.UserType(CDlgRunner::IDC_FIRST_NAME, "Anne"));
      if (std::string(name) == "MARTIN") {
        ui::PumpMessages();
        EXPECT_TRUE(ui::wx::SaveWindowPicture(d, RunnerDialogGuiPicturePath("runner_dialog.png")));
      }
      EXPECT_TRUE(d.UserClick(ui::IDOK));
      ui::PumpMessages();
      EXPECT_FALSE(d.HasEnded());
      EXPECT_EQ(d.GetItemText(CDlgRunner::IDC_LAST_NAME), "");
    }
    shown = true;
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  m_doc.NewRunner();
  EXPECT_TRUE(shown);
  ASSERT_EQ(m_doc.GetRunnerList().size(), 2u);
  EXPECT_EQ(m_doc.GetRunnerList()[1]->m_strLastName, "MARTIN");
  EXPECT_EQ(m_doc.GetRunnerList()[1]->m_pCourse, m_doc.GetRaceList().front().get());
}

// A runner card put on the toolkit's clipboard, F11 pressed on the keyboard: the dialog is
// filled; OK on a runner of the same name and birth date asks whether it is a duplicate.
TEST_F(RunnerDialogGui, F11PastesACardAndOkAsksAboutTheDuplicate) {
  auto twin = std::make_unique<CRunner>(true);
  twin->m_nBib = 5;
  twin->m_strLastName = "MARTIN";
  twin->m_strFirstName = "Luc";
  twin->m_wBirthYear = 1985;
  twin->m_pCourse = m_doc.GetRaceList().front().get();
  m_doc.AddRunner(std::move(twin));
  ASSERT_TRUE(
      ui::SetClipboardText("> Nom=MARTIN\n> Prenom=Luc\n> Naissance=1985\n> Sexe=M\n"
                           "> Club=asptt brest\n> Ville=Brest\n"));
  bool asked = false;
  bool filled = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_TRUE(d.UserFocus(CDlgRunner::IDC_LAST_NAME));
    ui::PumpMessages();
    wxUIActionSimulator user;
    EXPECT_TRUE(user.Char(WXK_F11));
    filled = ui::wx::ProcessEventsUntil(
        [&] { return d.GetItemText(CDlgRunner::IDC_LAST_NAME) == "MARTIN"; }, 5s);
    EXPECT_TRUE(filled) << "F11 pastes the card";
    EXPECT_EQ(d.GetItemText(CDlgRunner::IDC_FIRST_NAME), "Luc");
    EXPECT_EQ(d.GetItemText(CDlgRunner::IDC_TOWN), "Brest");
    EXPECT_EQ(d.GetString(CDlgRunner::IDC_CLUB, d.GetCurSel(CDlgRunner::IDC_CLUB)), "ASPTT Brest");
    d.SetItemText(CDlgRunner::IDC_BIB, "6");
    ui::PumpMessages();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, RunnerDialogGuiPicturePath("runner_dialog_card.png")));
    EXPECT_TRUE(d.UserClick(ui::IDOK));
    EXPECT_FALSE(d.HasEnded());
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  ui::wx::QueueDialogPlayer([&](ui::Dialog& box) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(box, 10s));
    asked = true;
    ui::PumpMessages();
    EXPECT_TRUE(
        ui::wx::SaveWindowPicture(box, RunnerDialogGuiPicturePath("runner_dialog_duplicate.png")));
    EXPECT_TRUE(box.UserClick(ui::IDCANCEL)) << "a duplicate: not taken";
  });
  m_doc.NewRunner();
  EXPECT_TRUE(filled);
  EXPECT_TRUE(asked);
  EXPECT_EQ(m_doc.GetRunnerList().size(), 1u);
}

// A competition of 2,000 clubs: the runner form opens with every club in the toolkit's own
// drop-down list, sorted, after the entry for runners without club; the user takes the last
// club with the End key and the runner is saved with it.
TEST_F(RunnerDialogGui, OpensOnTwoThousandClubsAndTakesTheLastOne) {
  // 1,999 clubs more, added in an order that is not the sorted one.
  for (int i = 1; i < 2000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Club %04d", (i * 7919) % 1999 + 1);
    m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
    m_doc.GetTeamList().back()->m_strName = name;
  }
  bool shown = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    // A fill that cost in the square of the clubs took minutes here; its speed is the
    // window bench's to measure.
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    auto* clubs = dynamic_cast<wxOwnerDrawnComboBox*>(
        ui::wx::WxWindowOf(&d)->FindWindow(CDlgRunner::IDC_CLUB));
    ASSERT_NE(clubs, nullptr);
    ASSERT_EQ(clubs->GetCount(), 2001u);
    EXPECT_EQ(ui::wx::FromWx(clubs->GetString(0)), "<" + GetIndividualString() + ">");
    EXPECT_EQ(ui::wx::FromWx(clubs->GetString(1)), "ASPTT Brest");
    EXPECT_EQ(ui::wx::FromWx(clubs->GetString(2)), "Club 0001");
    for (unsigned int i = 0; i < clubs->GetCount(); ++i) {
      ASSERT_EQ(ui::wx::FromWx(clubs->GetString(i)), d.GetString(CDlgRunner::IDC_CLUB, static_cast<int32_t>(i)))
          << "item " << i;
    }
    EXPECT_EQ(clubs->GetSelection(), 0) << "a new runner starts without club";
    EXPECT_TRUE(d.UserType(CDlgRunner::IDC_LAST_NAME, "KERBRAT"));
    EXPECT_TRUE(d.UserType(CDlgRunner::IDC_FIRST_NAME, "Yann"));
    EXPECT_TRUE(d.UserFocus(CDlgRunner::IDC_CLUB));
    ui::PumpMessages();
    wxUIActionSimulator user;
    EXPECT_TRUE(user.Char(WXK_END));
    EXPECT_TRUE(ui::wx::ProcessEventsUntil(
        [&] { return d.GetCurSel(CDlgRunner::IDC_CLUB) == 2000; }, 5s))
        << "End takes the last club";
    EXPECT_EQ(clubs->GetSelection(), 2000);
    shown = true;
    EXPECT_TRUE(d.UserClick(ui::IDOK));
    ui::PumpMessages();
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  m_doc.NewRunner();
  EXPECT_TRUE(shown);
  ASSERT_EQ(m_doc.GetRunnerList().size(), 1u);
  ASSERT_NE(m_doc.GetRunnerList()[0]->m_pTeam, nullptr);
  EXPECT_EQ(m_doc.GetRunnerList()[0]->m_pTeam->m_strName, "Club 1999");
}
