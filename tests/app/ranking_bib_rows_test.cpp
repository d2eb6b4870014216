/*
 * Runs four commands on runners and rankings from their menu rows, through the real dialogs, and
 * checks what they leave in the document. Each dialog test queues a script that fills in the
 * window, calls the row's handler, then reads the runners, the race or the document once the
 * handler has returned. The fixture's runners cover both sides of each rule: two are selected and
 * have no bib, the third has a bib and is not selected. The dialog hooks are program-wide, so the
 * destructor empties them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/program_commands.h"
#include "app/program_dialogs.h"
#include "detections/command_fixture.h"
#include "detections/doc_detection_commands.h"
#include "dialogs/dlg_classements.h"
#include "dialogs/dlg_runner_handicap.h"
#include "dialogs/dlg_set_bib_numbers.h"
#include "document/rimbo_doc.h"
#include "mainwindow/list_menus.h"
#include "model/course.h"
#include "model/runner.h"
#include "operations/object_commands.h"
#include "operations/settings_commands.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// The runner list with its rows.
class RowsView : public dettest::FakeView {
 public:
  void GetRowItems(std::vector<CItem*>& items) override {
    // Appends to the caller's vector without clearing it.
    items.insert(items.end(), rows.begin(), rows.end());
  }
  std::vector<CItem*> rows;
};

// One race, runners with bibs 0, 0 and 2, the runner list shown with the first two selected.
class RankingBibRows : public ::testing::Test {
 protected:
  RankingBibRows() {
    g_bLangFR = true;
    auto race = std::make_unique<CCourse>();
    race->m_strName = "10 km";
    m_race = race.get();
    m_doc.InsertObject(std::move(race));
    for (int32_t bib : {0, 0, 2}) {
      auto runner = std::make_unique<CRunner>();
      runner->m_nBib = bib;
      // The size is read before the push below, so the names run from COUREUR0 to COUREUR2.
      runner->m_strLastName = "COUREUR" + std::to_string(m_runners.size());
      runner->m_pCourse = m_race;
      // The document takes ownership in the next line; these raw pointers stay usable as long as
      // it keeps the runners.
      m_runners.push_back(runner.get());
      m_doc.InsertObject(std::move(runner));
    }
    // The third runner is listed but not selected, so the tests can check that commands on the
    // selection leave it alone.
    m_view.selection = {m_runners[0], m_runners[1]};
    m_view.rows = {m_runners[0], m_runners[1], m_runners[2]};
    m_doc.SetWindows(&m_view);
    InstallProgramDialogs(m_doc);
  }
  ~RankingBibRows() override {
    m_doc.SetWindows(nullptr);
    SetSettingsDialogs(nullptr);
    SetBibAssignmentDialog({});
    GetRunnerMenuDialogs().handicap = nullptr;
    // Fails the test if a queued dialog was never opened.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  const CommandRow& Row(int32_t id) {
    const CommandRow* row = FindCommandRow(m_table, id);
    EXPECT_NE(row, nullptr) << id;
    // Returned by reference when the id is unknown, since EXPECT_NE lets the test go on; hence
    // static.
    static const CommandRow kNone;
    return row ? *row : kNone;
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  RowsView m_view;
  CRimboDoc m_doc;
  CCourse* m_race = nullptr;
  std::vector<CRunner*> m_runners;
  CommandTable m_table = BuildProgramCommands();
};

}  // namespace

TEST_F(RankingBibRows, EachCommandHasItsMenuRow) {
  const struct {
    int32_t id;
    const char* menu;
    const char* text;
  } kRows[] = {
      {ID_RANKINGS_PARAM, "Compétition", "Paramétrage des classements..."},
      {ID_RUNNER_HANDICAP, "Coureur", "Handicap coureurs..."},
      {ID_RUNNER_PENALTY, "Coureur", "Pénalité coureurs..."},
      {ID_SET_NUMBERS, "Spécial", "Attribution des dossards..."},
  };
  for (const auto& r : kRows) {
    const CommandRow& row = Row(r.id);
    EXPECT_EQ(row.menu, r.menu) << r.id;
    EXPECT_EQ(row.textFR, r.text) << r.id;
    // A row may have no enabled function at all, which counts as enabled; calling it without this
    // check would be wrong.
    EXPECT_TRUE(!row.enabled || row.enabled()) << r.id;
  }
  // Comes after the loop, which needs the selection for the handicap and penalty rows to be
  // enabled.
  m_view.selection.clear();
  EXPECT_FALSE(Row(ID_RUNNER_HANDICAP).enabled()) << "no runner selected";
  m_view.viewType = 1;
  EXPECT_FALSE(Row(ID_SET_NUMBERS).enabled()) << "the race list is shown";
}

// "Attribution des dossards...": the real dialog on the runners, the bibs given after it.
TEST_F(RankingBibRows, BibAssignmentNumbersTheRunnersWithoutBib) {
  m_ui.QueueDialog(CDlgSetBibNumbers::IDD, [](ui::Dialog& dlg) {
    EXPECT_FALSE(GetDocLockHolder().has_value()) << "no lock while the dialog is open";
    // Counts the runners with bib 0; the one with bib 2 is left out.
    EXPECT_EQ(dlg.GetItemText(CDlgSetBibNumbers::IDC_COUNT), "2");
    dlg.UserType(CDlgSetBibNumbers::IDC_EXCLUDED, "1");
    dlg.PressEnter();
  });
  Row(ID_SET_NUMBERS).handler();
  // Bib 1 is excluded by the script and bib 2 already belongs to the third runner, so the first
  // free numbers are 3 and 4.
  EXPECT_EQ(m_runners[0]->m_nBib, 3);
  EXPECT_EQ(m_runners[1]->m_nBib, 4);
  EXPECT_EQ(m_race->m_strExcludedBibs, "1");
  EXPECT_TRUE(m_doc.IsModified());
}

// "Handicap coureurs..." on the two selected runners, each one step more.
TEST_F(RankingBibRows, HandicapOfTheSelectedRunners) {
  m_ui.QueueDialog(CDlgRunnerHandicapNew::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetItemText(CDlgRunnerHandicapNew::IDC_RUNNERS), "2 coureurs sélectionnés");
    // Switches from one value for all to a value that grows by the step from runner to runner.
    dlg.UserClick(CDlgRunnerHandicapNew::IDC_INCREMENT_EACH);
    dlg.UserType(CDlgRunnerHandicapNew::IDC_VALUE, "00:00:10");
    dlg.UserType(CDlgRunnerHandicapNew::IDC_STEP, "00:00:05");
    dlg.PressEnter();
  });
  Row(ID_RUNNER_HANDICAP).handler();
  EXPECT_EQ(m_runners[0]->m_handicap.FormatHMSTruncated(), "00:00:10");
  // The first runner gets the typed 10 seconds, the second 10 + 5 = 15.
  EXPECT_EQ(m_runners[1]->m_handicap.FormatHMSTruncated(), "00:00:15");
  EXPECT_FALSE(m_runners[2]->m_handicap.IsSet());
}

// "Pénalité coureurs..." on the two selected runners: the penalty's own dialog, the same penalty
// for both, the handicaps left alone.
TEST_F(RankingBibRows, PenaltyOfTheSelectedRunners) {
  m_ui.QueueDialog(CDlgRunnerPenaltyNew::IDD, [](ui::Dialog& dlg) {
    EXPECT_FALSE(GetDocLockHolder().has_value()) << "no lock while the dialog is open";
    EXPECT_EQ(dlg.GetWindowText(), "Pénalité Coureur");
    // The penalty window is opened by its own IDD but shares the control ids of the handicap
    // window.
    EXPECT_EQ(dlg.GetItemText(CDlgRunnerHandicapNew::IDC_RUNNERS), "2 coureurs sélectionnés");
    // Checked from the start, so the script types no step and both runners get the same 30
    // seconds.
    EXPECT_EQ(dlg.GetCheck(CDlgRunnerHandicapNew::IDC_SAME_FOR_ALL), 1);
    dlg.UserType(CDlgRunnerHandicapNew::IDC_VALUE, "00:00:30");
    dlg.PressEnter();
  });
  Row(ID_RUNNER_PENALTY).handler();
  EXPECT_EQ(m_runners[0]->m_manualPenalty.FormatHMSTruncated(), "00:00:30");
  EXPECT_EQ(m_runners[1]->m_manualPenalty.FormatHMSTruncated(), "00:00:30");
  EXPECT_FALSE(m_runners[2]->m_manualPenalty.IsSet());
  // Both commands use similar windows but write different fields: a penalty must not end up in the
  // handicap.
  EXPECT_FALSE(m_runners[0]->m_handicap.IsSet());
  EXPECT_TRUE(m_doc.IsModified());
}

// "Paramétrage des classements...": the real dialog; its values reach the competition.
TEST_F(RankingBibRows, RankingRulesReachTheCompetition) {
  m_ui.QueueDialog(CDlgClassements::IDD, [](ui::Dialog& dlg) {
    EXPECT_FALSE(GetDocLockHolder().has_value()) << "no lock while the dialog is open";
    // The limit is switched on first, then its value is typed.
    dlg.UserClick(CDlgClassements::IDC_LIMIT_CATEGORIES);
    dlg.UserType(CDlgClassements::IDC_CATEGORY_LIMIT, "5");
    dlg.PressEnter();
  });
  Row(ID_RANKINGS_PARAM).handler();
  // Read from the document, not the dialog, so it proves that Enter carried the value over.
  EXPECT_EQ(m_doc.m_wCategoryRankLimit, 5);
  EXPECT_TRUE(m_doc.IsModified());
}
