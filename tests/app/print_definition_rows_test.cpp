// The user prints' definitions (Ctrl+P) and the displayed time of a race (F4) as the program
// runs them: from their command rows, through the dialogs the program installs.

#include <gtest/gtest.h>

#include <memory>

#include "app/program_commands.h"
#include "app/program_dialogs.h"
#include "controls/command_table.h"
#include "detections/command_fixture.h"
#include "document/rimbo_doc.h"
#include "mainwindow/main_frame.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/pr_perso.h"
#include "printing/dlg_use_split_time.h"
#include "printing/dlg_user_defined_printing.h"
#include "printing/print_option_dialogs.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "timing/dlg_alter_chronos.h"
#include "ui/frame.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// Fixture with one race and no detectors, so a test can see a command before and after
// AddDetectors. Tests queue a script for each window they expect, then call a row's handler; the
// headless backend plays the script when the window opens.
class PrintDefinitionRows : public ::testing::Test {
 protected:
  PrintDefinitionRows() {
    g_bLangFR = true;
    ForgetPrintDialogPlaces();
    auto race = std::make_unique<CCourse>();
    race->m_strName = "10 km";
    // The raw pointer is taken before the move, since the document owns the race from the next
    // line on.
    m_race = race.get();
    m_doc.InsertObject(std::move(race));
    m_doc.SetWindows(&m_view);
    InstallProgramDialogs(m_doc);
  }
  ~PrintDefinitionRows() override {
    m_doc.SetWindows(nullptr);
    // The hook is set through a free function and would outlive this fixture, so it is emptied
    // here for the next test.
    SetUserPrintTimesDialog({});
    ForgetPrintDialogPlaces();
    // A queued script that was not played stays listed here, so a window that failed to open fails
    // the test even if the other checks pass.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // Index 0 is the intermediate point KM5 and index 1 the arrival ARR; the dialog test below picks
  // its finish by that index.
  void AddDetectors() {
    m_race->m_wDetectorCount = 2;
    m_race->GetDetector(0).m_strId = "KM5";
    m_race->GetDetector(0).m_wRole = CDozDetector::kRoleIntermediate;
    m_race->GetDetector(1).m_strId = "ARR";
    m_race->GetDetector(1).m_wRole = CDozDetector::kRoleArrival;
  }

  const CommandRow& Row(int32_t id) {
    const CommandRow* row = FindCommandRow(m_table, id);
    EXPECT_NE(row, nullptr) << id;
    // EXPECT_NE does not stop the test, so a missing id still needs something to return; static
    // keeps the returned reference valid.
    static const CommandRow kNone;
    return row ? *row : kNone;
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  dettest::FakeView m_view;
  CRimboDoc m_doc;
  CCourse* m_race = nullptr;
  CommandTable m_table = BuildProgramCommands();
};

}  // namespace

TEST_F(PrintDefinitionRows, RowsStandInTheirMenusWithTheirKeys) {
  const CommandRow& definitions = Row(ID_USER_PRINT_DEFINITION);
  EXPECT_EQ(definitions.menu, "Imprimer > Impression Personnalisée");
  EXPECT_EQ(GetCommandItemText(definitions), "Définition...\tCtrl+P");
  const CommandRow& shown = Row(ID_VIEW_SHOWN_TIME);
  EXPECT_EQ(shown.menu, "Voir");
  EXPECT_EQ(GetCommandItemText(shown), "Temps affiché...\tF4");
  // The enabled state is computed at each call: the same row answers false here and true after
  // AddDetectors, without rebuilding the table.
  EXPECT_FALSE(shown.enabled()) << "no race with detectors";
  AddDetectors();
  EXPECT_TRUE(shown.enabled());
  // No other command takes the two keys.
  for (const CommandRow& row : m_table) {
    if (row.id == ID_USER_PRINT_DEFINITION || row.id == ID_VIEW_SHOWN_TIME) continue;
    EXPECT_FALSE(row.key == 'P' && row.modifiers == ui::ACC_CTRL) << row.id;
    // KEY_F1 + 3 is F4.
    EXPECT_FALSE(row.key == ui::KEY_F1 + 3 && row.modifiers == 0) << row.id;
  }
}

// F4: the real dialog on the only race with detectors; its section is the race's after OK.
TEST_F(PrintDefinitionRows, DisplayedTimeSetsTheRaceSection) {
  AddDetectors();
  m_ui.QueueDialog(CDlgUseSplitTime::IDD, [](ui::Dialog& d) {
    EXPECT_FALSE(GetDocLockHolder().has_value()) << "no lock while the dialog is open";
    EXPECT_EQ(d.GetItemText(CDlgUseSplitTime::IDC_RACE_NAME), "10 km");
    ASSERT_TRUE(d.UserSelect(CDlgUseSplitTime::IDC_FINISH, 0));  // KM5
    d.UserType(CDlgUseSplitTime::IDC_FINISH_PASS, "2");
    d.UserClick(ui::IDOK);
  });
  Row(ID_VIEW_SHOWN_TIME).handler();
  // The last two values are the finish chosen by the script, row 0 (KM5) and pass 2; the script
  // leaves the start controls alone.
  EXPECT_EQ(m_race->m_timedSection, CIntermDesc(-1, 1, 0, 2));
}

// Ctrl+P: the real definitions dialog, whose "Ajouter / Déduire des temps..." opens the
// time-alteration window; OK stores the new definition and marks the competition modified.
TEST_F(PrintDefinitionRows, DefinitionsOpenTheTimeAlterationWindow) {
  AddDetectors();
  m_ui.QueueDialog(CDlgUserDefinedPrinting::IDD, [this](ui::Dialog& d) {
    using U = CDlgUserDefinedPrinting;
    EXPECT_FALSE(d.IsItemEnabled(U::IDC_CONTENTS)) << "no definition chosen yet";
    ASSERT_TRUE(d.UserClick(U::IDC_ADD));
    // Queued from inside the outer script, before the click that opens the second window. Escape
    // ends only that inner window, and the outer script then goes on to its own OK.
    m_ui.QueueDialog(CDlgAlterChronos::IDD, [](ui::Dialog& alter) { alter.PressEscape(); });
    ASSERT_TRUE(d.IsItemEnabled(U::IDC_ALTER_TIMES));
    ASSERT_TRUE(d.UserClick(U::IDC_ALTER_TIMES));
    d.UserClick(ui::IDOK);
  });
  Row(ID_USER_PRINT_DEFINITION).handler();
  // ASSERT rather than EXPECT, because the next line indexes the list.
  ASSERT_EQ(m_doc.GetCustomPrints().size(), 1u);
  EXPECT_EQ(m_doc.GetCustomPrints()[0]->m_strTitle, "<Nouvelle Impression>");
  EXPECT_TRUE(m_doc.IsModified());
}
