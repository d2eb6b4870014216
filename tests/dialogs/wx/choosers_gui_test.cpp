/*
 * Runs the document's bib reset and text export on real windows, checking both what the windows
 * show and what the document holds afterwards. The fixture builds three races, and AddRunners
 * spreads numbered runners over them. Each test queues its dialog players or sets its progress
 * observer before calling the document, because the windows open and close inside that call. A
 * flag set from within each callback and read after the call proves that the window really
 * appeared.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/program_dialogs.h"
#include "controls/dlg_progress.h"
#include "dialogs/dlg_select_course.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

namespace {

using namespace std::chrono_literals;

std::string ChoosersGuiPicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

CChrono ChoosersGuiAt(int h, int m, int s) {
  CChrono time;
  time.SetTime(h, m, s, 0);
  return time;
}

// A competition of three races on real windows, with the program's dialogs installed as
// rimbo32 installs them.
class ChoosersGui : public ::testing::Test {
 protected:
  ChoosersGui() {
    g_bLangFR = true;
    // Called without a dialog object, so what it clears belongs to the class and would otherwise
    // carry over from an earlier test.
    CDlgSelectCourse::ForgetPosition();
    for (const char* name : {"10 km", "Semi-marathon", "Marche nordique"}) {
      auto race = std::make_unique<CCourse>();
      race->m_strName = name;
      race->m_startTime = ChoosersGuiAt(9, 0, 0);
      m_doc.InsertObject(std::move(race));
    }
    InstallProgramDialogs(m_doc);
  }
  // The observer is static and its lambda refers to locals of the test body, so it must not
  // outlive the test.
  ~ChoosersGui() override { CDlgProgress::SetUpdateObserver({}); }

  // Needs the three races of the constructor: i % 3 sends bibs 3 and 6 to race 0, 1 and 4 to race
  // 1, 2 and 5 to race 2.
  void AddRunners(int32_t count) {
    for (int32_t i = 1; i <= count; ++i) {
      auto runner = std::make_unique<CRunner>(true);
      runner->m_nBib = i;
      runner->m_strLastName = "Coureur" + std::to_string(i);
      runner->m_strFirstName = "Prénom";
      runner->m_pCourse = m_doc.GetRaceList()[static_cast<size_t>(i % 3)].get();
      // An hour and a bit after the start: bib 61 gets 1:01:02, since 61 % 60 is 1 and 61 % 59 is
      // 2.
      runner->m_rawTime = runner->m_pCourse->m_startTime + ChoosersGuiAt(1, i % 60, i % 59);
      m_doc.AddRunner(std::move(runner));
    }
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  CRimboDoc m_doc;
};

}  // namespace

// The bib reset asks its confirmation, then the race among the three races and every race.
TEST_F(ChoosersGui, ResetOverThreeRacesShowsTheRaceChooser) {
  AddRunners(6);
  bool confirmed = false;
  bool chose = false;
  // Players serve dialogs in the order queued: this one answers the confirmation, the next one the
  // race chooser.
  ui::wx::QueueDialogPlayer([&](ui::Dialog& box) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(box, 10s));
    confirmed = true;
    EXPECT_TRUE(box.UserClick(ui::IDYES));
  });
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetTemplate().id, CDlgSelectCourse::IDD);
    EXPECT_EQ(d.GetWindowText(), "Sélection de course");
    EXPECT_EQ(d.GetCount(CDlgSelectCourse::IDC_LIST), 4);
    EXPECT_EQ(d.GetString(CDlgSelectCourse::IDC_LIST, 0), "<Toutes les courses>");
    EXPECT_EQ(d.GetString(CDlgSelectCourse::IDC_LIST, 3), "Marche nordique");
    EXPECT_TRUE(d.IsItemVisible(CDlgSelectCourse::IDC_LIST));
    EXPECT_FALSE(d.IsItemVisible(CDlgSelectCourse::IDC_LIST_MULTI));
    const platform::Rect list = d.GetControlClientRect(CDlgSelectCourse::IDC_LIST);
    EXPECT_GT(list.Width(), 100);
    EXPECT_GT(list.Height(), 40);
    // Entry 0 stands for all the races, so entry 2 is race 1, "Semi-marathon".
    EXPECT_TRUE(d.UserSelect(CDlgSelectCourse::IDC_LIST, 2));
    ui::PumpMessages();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, ChoosersGuiPicturePath("select_course_reset.png")));
    chose = true;
    EXPECT_TRUE(d.PressEnter());
  });
  m_doc.OnResetnumbers();
  EXPECT_TRUE(confirmed);
  EXPECT_TRUE(chose);
  int32_t cleared = 0;
  for (const auto& runner : m_doc.GetRunnerList()) {
    const bool inChosen = runner->m_pCourse == m_doc.GetRaceList()[1].get();
    // Checks both ways: runners of the chosen race lose their bib and the others keep theirs.
    EXPECT_EQ(runner->m_nBib == 0, inChosen) << runner->m_strLastName;
    cleared += runner->m_nBib == 0 ? 1 : 0;
  }
  EXPECT_EQ(cleared, 2);
}

// A text export of a large competition shows its progress window, with its caption, bar,
// percentage and Cancel, and writes every runner.
TEST_F(ChoosersGui, TextExportOfALargeCompetitionShowsTheProgressWindow) {
  constexpr int32_t kRunners = 6000;
  AddRunners(kRunners);
  bool pictured = false;
  CDlgProgress::SetUpdateObserver([&](CDlgProgress& progress) {
    if (pictured || progress.GetPos() < 50) return;
    // Set before the waiting and pumping below, so that an update arriving meanwhile would return
    // at once.
    pictured = true;
    EXPECT_TRUE(ui::wx::WaitUntilShown(progress, 10s));
    EXPECT_EQ(progress.GetWindowText(), "Export en cours");
    // The first update at or past 50 must be exactly 50; a jump from 49 to 51 would fail here.
    EXPECT_EQ(progress.GetItemText(CDlgProgress::IDC_PERCENT), "50%");
    EXPECT_TRUE(progress.IsItemEnabled(ui::IDCANCEL));
    EXPECT_GT(progress.GetControlClientRect(CDlgProgress::IDC_PROGRESS).Width(), 100);
    ui::PumpMessages();
    EXPECT_TRUE(
        ui::wx::SaveWindowPicture(progress, ChoosersGuiPicturePath("progress_text_export.png")));
  });
  const std::string path = (m_dir.Path() / "export.txt").string();
  std::string error;
  EXPECT_EQ(m_doc.ExportAsText(path, nullptr, 0, 0x01, error), 1) << error;
  EXPECT_TRUE(pictured);
  const std::string text = testkit::ReadFile(m_dir.Path() / "export.txt");
  size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  // One newline for each runner and one more, 6001 in all.
  EXPECT_EQ(lines, static_cast<size_t>(kRunners) + 1);
}
