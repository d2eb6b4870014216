/*
 * Tests the chooser that lets the user replace an unknown detector by one of the competition's.
 * The fixture fills a document with races and their detectors, a queued callback plays the user,
 * and the chosen identifier comes back through an out parameter. Two tests call the chooser
 * directly. The last one installs it as the hook of the detection file import and checks that the
 * loaded items carry the chosen identifier.
 */
#include "dialogs/dlg_select_detector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "detections/detection_files.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/doz_result_item.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

class DlgSelectDetectorTest : public ::testing::Test {
 protected:
  ~DlgSelectDetectorTest() override {
    // A queued dialog that was not opened shows up here, so a test also fails when the chooser was
    // skipped.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    // Takes the hook out again, so that a chooser installed by one test does not answer in the
    // next.
    SetDetectorChooser({});
  }
  // Adds a race and fills its detector slots in the order given, each pair being an identifier and
  // a role. The returned reference stays good when more races are added, because the list holds
  // pointers and only those move.
  CCourse& AddRace(const std::string& name, const std::vector<std::pair<std::string, uint16_t>>& detectors) {
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    CCourse& race = *m_doc.GetRaceList().back();
    race.m_strName = name;
    for (size_t i = 0; i < detectors.size(); ++i) {
      race.GetDetector(static_cast<int>(i)).m_strId = detectors[i].first;
      race.GetDetector(static_cast<int>(i)).m_wRole = detectors[i].second;
    }
    // The count is set to match the slots just written, for example 2 for Marathon below and 0 for
    // a race without detectors.
    race.m_wDetectorCount = static_cast<uint16_t>(detectors.size());
    return race;
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  // Refers to m_ui, so it must come after it and be destroyed before it.
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
};

}  // namespace

// A detector that is the start line of one race and an intermediate of another shows both races
// with their roles; a start-mark-only detector shows "Grille de départ".
TEST_F(DlgSelectDetectorTest, RolesOfTheSelectedDetector) {
  // D1 belongs to both races, so the four entries of the two races give three lines.
  AddRace("Marathon", {{"D1", CDozDetector::kRoleStart}, {"D2", CDozDetector::kRoleArrival}});
  AddRace("Semi", {{"G", CDozDetector::kRoleStartMark}, {"D1", CDozDetector::kRoleIntermediate}});
  m_ui.QueueDialog(CDlgSelectDetector::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetTemplate().caption, "Sélection de détecteur");
    EXPECT_EQ(dlg.GetItemText(CDlgSelectDetector::IDC_MESSAGE), "Le détecteur Z9 est inconnu");
    // Leaves the callback if the count is wrong, so the reads below do not go past the end of the
    // list.
    ASSERT_EQ(dlg.GetCount(CDlgSelectDetector::IDC_DETECTORS), 3);
    EXPECT_EQ(dlg.GetString(CDlgSelectDetector::IDC_DETECTORS, 0), "D1");
    EXPECT_EQ(dlg.GetString(CDlgSelectDetector::IDC_DETECTORS, 1), "D2");
    EXPECT_EQ(dlg.GetString(CDlgSelectDetector::IDC_DETECTORS, 2), "G");
    // The first line is chosen on opening and its roles are already written, before the user
    // selects anything.
    EXPECT_EQ(dlg.GetCurSel(CDlgSelectDetector::IDC_DETECTORS), 0);
    EXPECT_TRUE(dlg.IsReadOnly(CDlgSelectDetector::IDC_ROLES));
    EXPECT_EQ(dlg.GetItemText(CDlgSelectDetector::IDC_ROLES),
              "Détecteur : D1\r\n"
              "** Course : Marathon\r\n    Rôle : Ligne de départ\r\n"
              "** Course : Semi\r\n    Rôle : Détecteur intermédiaire\r\n");
    // A new selection rewrites the whole text: G is used in Semi only, so Marathon disappears from
    // it.
    dlg.UserSelect(CDlgSelectDetector::IDC_DETECTORS, 2);
    EXPECT_EQ(dlg.GetItemText(CDlgSelectDetector::IDC_ROLES),
              "Détecteur : G\r\n** Course : Semi\r\n    Rôle : Grille de départ\r\n");
    dlg.UserSelect(CDlgSelectDetector::IDC_DETECTORS, 1);
    EXPECT_EQ(dlg.GetItemText(CDlgSelectDetector::IDC_ROLES),
              "Détecteur : D2\r\n** Course : Marathon\r\n    Rôle : Ligne d'arrivée\r\n");
    dlg.PressEnter();
  });
  std::string chosen;
  ASSERT_TRUE(ChooseDetector("Le détecteur Z9 est inconnu", m_doc.GetRaceList(), chosen));
  EXPECT_EQ(chosen, "D2");
  m_ui.QueueDialog(CDlgSelectDetector::IDD, [](ui::Dialog& dlg) { dlg.PressEscape(); });
  // Still holds "D2" from the first call; emptied so that the last check shows Cancel writes
  // nothing into it.
  chosen.clear();
  EXPECT_FALSE(ChooseDetector("x", m_doc.GetRaceList(), chosen));
  EXPECT_EQ(chosen, "");
}

// Without detectors the list is empty and OK gives an empty identifier.
TEST_F(DlgSelectDetectorTest, NoDetectorsGivesAnEmptyChoice) {
  AddRace("Marathon", {});
  m_ui.QueueDialog(CDlgSelectDetector::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCount(CDlgSelectDetector::IDC_DETECTORS), 0);
    EXPECT_EQ(dlg.GetItemText(CDlgSelectDetector::IDC_ROLES), "");
    dlg.PressEnter();
  });
  // Starts with a value to prove that OK overwrites it with the empty identifier instead of
  // leaving it alone.
  std::string chosen = "old";
  ASSERT_TRUE(ChooseDetector("x", m_doc.GetRaceList(), chosen));
  EXPECT_EQ(chosen, "");
}

// The detection import of a reader file naming a detector the competition lacks asks the
// timekeeper, and imports the lines as from the chosen detector; Cancel declines the file.
TEST_F(DlgSelectDetectorTest, AnImportMapsAnUnknownDetectorThroughTheChooser) {
  // The language flag is global, so its value is kept here and put back at the end of the test.
  const bool savedFrench = g_bLangFR;
  AddRace("10 km", {{"31", CDozDetector::kRoleStart}, {"A", CDozDetector::kRoleArrival}});
  AddRace("5 km", {{"B", CDozDetector::kRoleIntermediate}});
  SetDetectorChooser(ChooseDetector);
  const std::string path = (testkit::DataDir() / "detections" / "unknown-detector.txt").string();
  m_ui.QueueDialog(CDlgSelectDetector::IDD, [](ui::Dialog& dlg) {
    // Only the unknown identifier is looked for, as the rest of the message is worded by the
    // import.
    EXPECT_NE(dlg.GetItemText(CDlgSelectDetector::IDC_MESSAGE).find("Z9"), std::string::npos);
    EXPECT_EQ(dlg.GetCount(CDlgSelectDetector::IDC_DETECTORS), 3);
    dlg.UserSelect(CDlgSelectDetector::IDC_DETECTORS, 1);
    dlg.PressEnter();
  });
  {
    // The lock lives as long as this block, so it is released before the second load takes its
    // own.
    CDocLocker lock("OnImportDozResults");
    CDozResultList list;
    std::vector<DetectionRunnerMark> marks;
    EXPECT_EQ(LoadDetectionFile(m_doc, path, list, {}, marks, false), kLoadDetectionsDone);
    ASSERT_EQ(list.size(), 2u);
    // A single dialog was queued, yet both items carry "A": the user is not asked once per line.
    for (const auto& item : list) EXPECT_EQ(item->m_strDetectorId, "A");
    // The items are released through this call before the list itself goes out of scope, and
    // likewise after the declined load.
    FreeDetectionList(list);
  }
  m_ui.QueueDialog(CDlgSelectDetector::IDD, [](ui::Dialog& dlg) { dlg.PressEscape(); });
  {
    CDocLocker lock("OnImportDozResults");
    CDozResultList list;
    std::vector<DetectionRunnerMark> marks;
    // Cancel has a result of its own, which lets the caller tell a declined file from a loaded
    // one.
    EXPECT_EQ(LoadDetectionFile(m_doc, path, list, {}, marks, false), kLoadDetectionsDeclined);
    FreeDetectionList(list);
  }
  g_bLangFR = savedFrench;
}
