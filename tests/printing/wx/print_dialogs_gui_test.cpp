#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "controls/wx/dialog_checks.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/pr_perso.h"
#include "printing/dlg_sponsors.h"
#include "printing/dlg_use_split_time.h"
#include "printing/dlg_user_defined_printing.h"
#include "printing/print_option_dialogs.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

namespace {

using namespace std::chrono_literals;

std::string PicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

// A race with a start mat, a mid-course point and the finish, and one user print.
class PrintDialogsGui : public ::testing::Test {
 protected:
  PrintDialogsGui() {
    g_bLangFR = true;
    ForgetPrintDialogPlaces();
    auto race = std::make_unique<CCourse>();
    race->m_strName = "Semi-marathon de la Côte";
    race->m_wDetectorCount = 3;
    const std::pair<const char*, uint16_t> detectors[] = {{"DEP", CDozDetector::kRoleStart},
                                                          {"KM10", CDozDetector::kRoleIntermediate},
                                                          {"ARR", CDozDetector::kRoleArrival}};
    for (int i = 0; i < 3; ++i) {
      race->GetDetector(i).m_strId = detectors[i].first;
      race->GetDetector(i).m_wRole = detectors[i].second;
    }
    m_race = race.get();
    m_doc.InsertObject(std::move(race));
    m_doc.GetCustomPrints().push_back(std::make_unique<CPrPerso>());
    m_doc.GetCustomPrints().back()->m_strTitle = "Podium du 10";
  }
  ~PrintDialogsGui() override { ForgetPrintDialogPlaces(); }

  // Plays the next dialog on screen: its controls inside and apart, its picture, then `then`.
  void Play(const char* picture, const char* caption, std::function<void(ui::Dialog&)> then) {
    ui::wx::QueueDialogPlayer([=, this](ui::Dialog& d) {
      ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
      EXPECT_EQ(d.GetWindowText(), caption);
      ExpectControlsInsideAndApart(d);
      ui::PumpMessages();
      EXPECT_TRUE(ui::wx::SaveWindowPicture(d, PicturePath(picture)));
      m_played = true;
      then(d);
    });
  }

  testkit::DataRoot m_root;
  CRimboDoc m_doc;
  CCourse* m_race = nullptr;
  bool m_played = false;
};

}  // namespace

TEST_F(PrintDialogsGui, UserPrintDefinitionsOnScreen) {
  Play("user_print_definitions.png", "Définition d'impressions personnalisées", [](ui::Dialog& d) {
    using U = CDlgUserDefinedPrinting;
    EXPECT_EQ(d.GetItemText(U::IDC_TITLE), "Podium du 10");
    EXPECT_GT(d.GetControlClientRect(U::IDC_LIST).Height(), 60);
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  EXPECT_FALSE(OnUserDefinedPrintDefinition(m_doc));
  EXPECT_TRUE(m_played);
}

TEST_F(PrintDialogsGui, SponsorBannersOnScreen) {
  Play("sponsor_banners.png", "Sponsors", [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CDlgSponsors::IDC_TOP_HEIGHT), "12");
    EXPECT_TRUE(d.UserClick(ui::IDCANCEL));
  });
  EXPECT_FALSE(RunSponsorsDialog(m_doc));
  EXPECT_TRUE(m_played);
}

TEST_F(PrintDialogsGui, DisplayedTimeOnScreen) {
  Play("displayed_time.png", "Sélection du temps à afficher", [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CDlgUseSplitTime::IDC_RACE_NAME), "Semi-marathon de la Côte");
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  EXPECT_EQ(RunUseSplitTimeDialog(m_doc, *m_race), CIntermDesc(-1, 1, -1, 1));
  EXPECT_TRUE(m_played);
}
