#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/program_dialogs.h"
#include "detections/detection_files.h"
#include "dialogs/dlg_select_detector.h"
#include "dialogs/dlg_select_nation.h"
#include "dialogs/dlg_team.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/doz_result_item.h"
#include "model/reference_lists.h"
#include "model/team.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

namespace {

using namespace std::chrono_literals;

std::string TeamDetectorGuiPicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

// A competition of two races and three detectors on real windows, with the program's dialogs
// installed as rimbo32 installs them.
class TeamDetectorGui : public ::testing::Test {
 protected:
  TeamDetectorGui() {
    g_bLangFR = true;
    CDlgTeam::ForgetRememberedRect();
    AddRace("10 km", {{"31", CDozDetector::kRoleStart}, {"A", CDozDetector::kRoleArrival}});
    AddRace("Semi", {{"B", CDozDetector::kRoleIntermediate}, {"A", CDozDetector::kRoleArrival}});
    InstallProgramDialogs(m_doc);
  }
  ~TeamDetectorGui() override { SetDetectorChooser({}); }
  void AddRace(const char* name, const std::vector<std::pair<std::string, uint16_t>>& detectors) {
    auto race = std::make_unique<CCourse>();
    race->m_strName = name;
    for (size_t i = 0; i < detectors.size(); ++i) {
      race->GetDetector(static_cast<int>(i)).m_strId = detectors[i].first;
      race->GetDetector(static_cast<int>(i)).m_wRole = detectors[i].second;
    }
    race->m_wDetectorCount = static_cast<uint16_t>(detectors.size());
    m_doc.GetRaceList().push_back(std::move(race));
  }

  testkit::DataRoot m_root;
  CRimboDoc m_doc;
};

}  // namespace

// A detection file naming a detector the competition lacks opens "Sélection de détecteur"; the
// lines are imported as from the detector chosen.
TEST_F(TeamDetectorGui, UnknownDetectorOfADetectionFileIsChosenInItsWindow) {
  bool shown = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetTemplate().id, CDlgSelectDetector::IDD);
    EXPECT_EQ(d.GetWindowText(), "Sélection de détecteur");
    EXPECT_EQ(d.GetCount(CDlgSelectDetector::IDC_DETECTORS), 3);
    EXPECT_TRUE(d.UserSelect(CDlgSelectDetector::IDC_DETECTORS, 2));
    EXPECT_NE(d.GetItemText(CDlgSelectDetector::IDC_ROLES).find("Détecteur intermédiaire"), std::string::npos);
    EXPECT_GT(d.GetControlClientRect(CDlgSelectDetector::IDC_DETECTORS).Height(), 40);
    EXPECT_GT(d.GetControlClientRect(CDlgSelectDetector::IDC_ROLES).Width(), 100);
    ui::PumpMessages();
    EXPECT_TRUE(
        ui::wx::SaveWindowPicture(d, TeamDetectorGuiPicturePath("select_detector_import.png")));
    shown = true;
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  CDozResultList list;
  std::vector<DetectionRunnerMark> marks;
  {
    CDocLocker lock("OnImportDozResults");
    const std::string path = (testkit::DataDir() / "detections" / "unknown-detector.txt").string();
    EXPECT_EQ(LoadDetectionFile(m_doc, path, list, {}, marks, false), kLoadDetectionsDone);
  }
  EXPECT_TRUE(shown);
  ASSERT_EQ(list.size(), 2u);
  for (const auto& item : list) EXPECT_EQ(item->m_strDetectorId, "B");
  FreeDetectionList(list);
}

// A new club opens "Propriétés du Club" with every field; the club typed joins the list.
TEST_F(TeamDetectorGui, NewClubOpensTheClubDialog) {
  bool shown = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetTemplate().id, CDlgTeam::IDD);
    EXPECT_EQ(d.GetWindowText(), "Propriétés du Club");
    for (int32_t id : {CDlgTeam::IDC_NAME, CDlgTeam::IDC_FEDERATION_CODE, CDlgTeam::IDC_CONTACT_NAME,
                       CDlgTeam::IDC_ADDRESS, CDlgTeam::IDC_POSTAL_CODE, CDlgTeam::IDC_TOWN, CDlgTeam::IDC_PHONE,
                       CDlgTeam::IDC_FAX, CDlgTeam::IDC_EMAIL}) {
      EXPECT_GT(d.GetControlClientRect(id).Width(), 40) << id;
    }
    // The program's dialogs include the federation club chooser.
    EXPECT_TRUE(d.IsItemEnabled(CDlgTeam::IDC_FEDERATION));
    EXPECT_TRUE(d.UserType(CDlgTeam::IDC_NAME, "Lyon Athlé"));
    EXPECT_TRUE(d.UserType(CDlgTeam::IDC_TOWN, "Lyon"));
    ui::PumpMessages();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, TeamDetectorGuiPicturePath("club_dialog.png")));
    shown = true;
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  CItem* club = m_doc.NewObject(CItem::kTeam);
  EXPECT_TRUE(shown);
  ASSERT_NE(club, nullptr);
  EXPECT_EQ(static_cast<CTeam*>(club)->m_strTown, "Lyon");
}

// The nation chooser on a real window: the nations file's caption and lines, the codes in a
// column of their own past the longest label; OK returns the line chosen.
TEST_F(TeamDetectorGui, NationChooserShowsTheCodesInTheirColumn) {
  const std::filesystem::path data = m_root.Path() / "Taluvek" / "Rimbo" / "Data";
  std::filesystem::create_directories(data);
  testkit::WriteFile(data / "Nations.txt",
                     "#list Nations affiliées\r\nAllemagne\tGER\r\nFrance\tFRA\r\n"
                     "Royaume-Uni de Grande-Bretagne\tGBR\r\nItalie\tITA\r\n");
  bool shown = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    EXPECT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetWindowText(), "Nations affiliées");
    EXPECT_EQ(d.GetCount(CDlgSelectNation::IDC_NATIONS), 4);
    EXPECT_EQ(d.GetCurSel(CDlgSelectNation::IDC_NATIONS), 1);
    // The stops in dialog units, measured in the window's font: past 28 capitals of the longest
    // label (each wider than two units), then a code's width (three capitals) further.
    const std::vector<int32_t> stops = d.GetControlLook(CDlgSelectNation::IDC_NATIONS).tabStops;
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_GT(stops[0], 28 * 2 + 15);
    EXPECT_GT(stops[1], stops[0] + 15 + 3 * 2);
    EXPECT_GT(d.GetControlClientRect(CDlgSelectNation::IDC_NATIONS).Height(), 60);
    EXPECT_TRUE(d.UserSelect(CDlgSelectNation::IDC_NATIONS, 2));
    ui::PumpMessages();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, TeamDetectorGuiPicturePath("select_nation.png")));
    shown = true;
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  CDlgSelectNation dlg;
  dlg.m_strNation = "FRA";
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_TRUE(shown);
  EXPECT_EQ(dlg.m_strNation, "GBR");
  EXPECT_TRUE(GetNationList().empty());
}
