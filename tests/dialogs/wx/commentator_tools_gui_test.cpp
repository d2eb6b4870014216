#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "dialogs/dlg_find_runner_tool.h"
#include "dialogs/dlg_notes.h"
#include "dialogs/dlg_runner_diploma_screen.h"
#include "dialogs/dlg_runner_info.h"
#include "dialogs/dlg_stats.h"
#include "dialog_checks.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

namespace {

using namespace std::chrono_literals;

std::string CommentatorToolsGuiPicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

// A race of three runners, one of them arrived, on real windows.
class CommentatorToolsGui : public ::testing::Test {
 protected:
  CommentatorToolsGui() {
    g_bLangFR = true;
    CDlgStats::ForgetState();
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    m_race = m_doc.GetRaceList().back().get();
    m_race->m_strName = "10 km";
    m_race->m_startTime.SetTime(9, 0, 0, 0);
    m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
    m_doc.GetTeamList().back()->m_strName = "ASPTT Brest";
    for (int i = 1; i <= 3; ++i) {
      auto runner = std::make_unique<CRunner>(true);
      runner->m_nBib = i;
      runner->m_strLastName = "COUREUR" + std::to_string(i);
      runner->m_strFirstName = "Anne";
      runner->m_pCourse = m_race;
      runner->m_pTeam = m_doc.GetTeamList().back().get();
      if (i == 2) {
        CChrono time;
        time.SetTime(9, 41, 7, 0);
        runner->SetRawTime(time);
      }
      m_doc.AddRunner(std::move(runner));
    }
  }

  testkit::DataRoot m_root;
  CRimboDoc m_doc;
  CCourse* m_race = nullptr;
};

}  // namespace

// The statistics: every control inside the window, the counts and the best performer shown.
TEST_F(CommentatorToolsGui, StatisticsShowTheCountsInsideTheWindow) {
  CDlgStats dlg;
  dlg.SetDoc(&m_doc);
  dlg.SetRace(m_race);
  bool shown = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetWindowText(), "Participations - 10 km");
    EXPECT_EQ(d.GetItemText(CDlgStats::IDC_REGISTERED), "3");
    EXPECT_EQ(d.GetItemText(CDlgStats::IDC_SHARE), "33.3%");
    EXPECT_EQ(d.GetItemText(CDlgStats::IDC_BEST_NAME), "COUREUR2 Anne");
    ExpectControlsInside(d);
    EXPECT_GT(d.GetControlClientRect(CDlgStats::IDC_CHOICE).Width(), 120);
    EXPECT_TRUE(d.UserClick(CDlgStats::IDC_BY_CLUB));
    ui::PumpMessages();
    EXPECT_EQ(d.GetItemText(CDlgStats::IDC_BEST_LABEL), "Catégorie :");
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, CommentatorToolsGuiPicturePath("stats_dialog.png")));
    shown = true;
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  static_cast<void>(dlg.DoModal());
  EXPECT_TRUE(shown);
}

// The identity card and the notes: controls inside, the notes' edit taking most of its window,
// Tab typed into the notes where the caret is.
TEST_F(CommentatorToolsGui, IdentityCardAndNotesFitTheirWindows) {
  bool card = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_TRUE(d.UserType(CDlgRunnerInfo::IDC_BIB, "2"));
    EXPECT_TRUE(d.PressEnter());
    ui::PumpMessages();
    EXPECT_EQ(d.GetItemText(CDlgRunnerInfo::IDC_NAME), "Anne COUREUR2");
    ExpectControlsInside(d);
    EXPECT_TRUE(
        ui::wx::SaveWindowPicture(d, CommentatorToolsGuiPicturePath("runner_info_dialog.png")));
    card = true;
    EXPECT_TRUE(d.PressEscape());
  });
  CDlgRunnerInfo info;
  info.SetDoc(&m_doc);
  EXPECT_EQ(info.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(card);

  bool notes = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    ui::PumpMessages();
    ExpectControlsInside(d);
    const platform::Size client = d.GetClientSize();
    const platform::Rect edit = d.GetControlClientRect(CDlgNotes::IDC_NOTES);
    EXPECT_GT(edit.Height(), client.cy / 2);
    EXPECT_GT(edit.Width(), client.cx * 3 / 4);
    // The real keyboard: the caret moved back one place, then Tab types a tab there and the
    // edit keeps the keyboard.
    wxUIActionSimulator user;
    // With no window manager the keyboard goes where the pointer is: over the edit, as a
    // person's would be, wherever an earlier test left it.
    const platform::Point over =
        d.ClientToScreen({(edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2});
    EXPECT_TRUE(user.MouseMove(over.x, over.y));
    ui::PumpMessages();
    EXPECT_TRUE(user.Char(WXK_LEFT));
    ui::PumpMessages();
    EXPECT_TRUE(user.Char(WXK_TAB));
    EXPECT_TRUE(ui::wx::ProcessEventsUntil(
        [&] { return d.GetItemText(CDlgNotes::IDC_NOTES) == "a\tb"; }, 5s))
        << d.GetItemText(CDlgNotes::IDC_NOTES);
    EXPECT_EQ(d.GetFocusItem(), CDlgNotes::IDC_NOTES);
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, CommentatorToolsGuiPicturePath("notes_dialog.png")));
    notes = true;
    EXPECT_TRUE(d.PressEscape());
  });
  m_doc.m_strCompetitionNotes = "ab";
  CDlgNotes dlg;
  dlg.SetDoc(&m_doc);
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(notes);
  EXPECT_EQ(m_doc.m_strCompetitionNotes, "ab") << "Escape keeps the notes";
}

// The backdrop covers the screen, then gives way to the station (a stand-in) and closes.
TEST_F(CommentatorToolsGui, BackdropCoversTheScreenUntilTheStationCloses) {
  bool station = false;
  SetCertificateStation([&](CRimboDoc&, const std::function<void()>&) { station = true; });
  CDlgRunnerDiplomaScreen screen(&m_doc);
  // Looked at as it opens: the station's timer ends it by itself soon after.
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(d.IsTopmost());
    const platform::Rect r = d.GetWindowRect();
    const platform::Rect desk = ui::GetScreenRect();
    EXPECT_EQ(r.Width(), desk.right);
    EXPECT_EQ(r.Height(), desk.bottom);
  });
  EXPECT_EQ(screen.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(station);
  SetCertificateStation({});
}
