#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/wx/dialog_checks.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "timing/dlg_chrono.h"
#include "timing/dlg_recalage.h"
#include "timing/dlg_redef_time.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

namespace {

using namespace std::chrono_literals;

std::string PicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

class TimingDialogsGui : public ::testing::Test {
 protected:
  TimingDialogsGui() {
    g_bLangFR = true;
    g_strClassicDetector = "31";
    CDlgChrono::ForgetRunState();
    for (const char* name : {"Semi-marathon de la Côte", "10 km"}) {
      auto race = std::make_unique<CCourse>();
      race->m_strName = name;
      m_races.push_back(race.get());
      m_doc.InsertObject(std::move(race));
    }
    m_races[0]->GetDetector(0).m_strId = "A";
    m_races[0]->m_wDetectorCount = 1;
  }

  testkit::DataRoot m_root;
  CRimboDoc m_doc;
  std::vector<CCourse*> m_races;
};

}  // namespace

// The race start window: both races listed, the detector race marked; both started at once,
// the start shown and the clock running; then the re-alignment prompts, each on real windows.
TEST_F(TimingDialogsGui, RaceStartWindowAndItsPrompts) {
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetWindowText(), "Démarrage de Course");
    ui::ListControl& list = d.GetList(CDlgChrono::IDC_RACES);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetCellText(0, 0), "[Detections] Semi-marathon de la Côte");
    EXPECT_GT(d.GetControlClientRect(CDlgChrono::IDC_RACES).Height(), 60);
    ExpectControlsInsideAndApart(d);
    ASSERT_TRUE(list.UserClickRow(1, true));
    // A race with chips: the detectors' question first.
    ui::wx::QueueDialogPlayer([](ui::Dialog& q) {
      EXPECT_TRUE(ui::wx::WaitUntilShown(q, 10s));
      EXPECT_TRUE(q.UserClick(ui::IDYES));
    });
    ASSERT_TRUE(d.UserClick(CDlgChrono::IDC_START));
    EXPECT_TRUE(m_races[0]->HasStartTime());
    EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_START), "Arrêter Chronomètre");
    // The clock moves on its own timer.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (d.GetItemText(CDlgChrono::IDC_ELAPSED).empty() &&
           std::chrono::steady_clock::now() < until)
      ui::PumpMessages();
    EXPECT_FALSE(d.GetItemText(CDlgChrono::IDC_ELAPSED).empty());
    ExpectControlsInsideAndApart(d);
    ui::PumpMessages();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, PicturePath("race_start_window.png")));
    played = true;
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  CDlgChrono dlg;
  dlg.SetRaceList(&m_doc.GetRaceList());
  dlg.SetSelectedRace(m_races[0]);
  dlg.SetDoc(&m_doc);
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_TRUE(played);

  struct Case {
    const char* picture;
    std::function<std::unique_ptr<ui::Dialog>()> make;
  };
  const Case cases[] = {
      {"race_realignment_prompt.png", [] { return std::make_unique<CDlgRecalage>(); }},
      {"runner_realignment.png",
       [this] {
         auto redef = std::make_unique<CDlgRedefTime>();
         redef->SetDoc(&m_doc);
         redef->SetRace(m_races[1]);
         return redef;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    bool shown = false;
    ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
      ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
      ExpectControlsInsideAndApart(d);
      ui::PumpMessages();
      EXPECT_TRUE(ui::wx::SaveWindowPicture(d, PicturePath(c.picture)));
      shown = true;
      EXPECT_TRUE(d.PressEscape());
    });
    std::unique_ptr<ui::Dialog> dialog = c.make();
    EXPECT_EQ(dialog->DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(shown);
  }
}
