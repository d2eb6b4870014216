/*
 * Tests the import column chooser on a headless UI. Each test queues a callback that plays the
 * user, then makes the call that opens the dialog and checks what it hands back. The callback must
 * be queued first, because the opening call is modal and returns only once the dialog has closed.
 * The list holds the columns that fit a pattern plus the time column, so a line number differs
 * from the index in the caller's vector. The last test plugs the chooser into the stage import and
 * follows the chosen column into a runner's stage time.
 */
#include "dialogs/dlg_sel_import_column.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "document/runner_import.h"
#include "model/course.h"
#include "model/runner.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgSelImportColumn = CDlgSelImportColumn;

class SelImportColumnTest : public ::testing::Test {
 protected:
  SelImportColumnTest() {
    // The captions and messages expected below are French, so the language is set before a dialog
    // opens.
    g_bLangFR = true;
    FreeStringOverrides();
  }
  ~SelImportColumnTest() override {
    // The chooser hook is set through a free function and would outlive the test that installed
    // it, so it is cleared after every test.
    SetImportColumnChooser({});
    // An answer left in the queue means that a dialog or message the test expected was not shown.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // Reads the lines from top to bottom, so comparing the result checks the order as well as the
  // texts.
  static std::vector<std::string> Lines(const ui::Dialog& d) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < d.GetCount(DlgSelImportColumn::IDC_COLUMNS); ++i)
      lines.push_back(d.GetString(DlgSelImportColumn::IDC_COLUMNS, i));
    return lines;
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  // Built on m_ui and therefore declared after it: members are destroyed in reverse order, so m_ui
  // outlives it.
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

TEST_F(SelImportColumnTest, OffersTheMatchingColumnsSortedAndTheOfficialTime) {
  const std::vector<CImportColumnItem> columns = {
      {"NAME", "Nom", 1}, {"Temps", "", 2}, {"INTERM1", "Natation", 3}, {"INTERM2", "Vélo", 4}};
  m_ui.QueueDialog(DlgSelImportColumn::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Sélection temps intermédiaire");
    EXPECT_EQ(Lines(d), (std::vector<std::string>{"INTERM1>  Natation", "INTERM2>  Vélo",
                                                  "TEMPS>  Temps Officiel"}));
    EXPECT_TRUE(d.UserSelect(DlgSelImportColumn::IDC_COLUMNS, 2));
    d.PressEnter();
  });
  const CImportColumnItem* chosen = ChooseImportColumnInDialog(columns, "INTERM*");
  ASSERT_NE(chosen, nullptr);
  // Compares addresses: the result points into the caller's vector, which must stay alive and
  // unchanged while the result is used.
  EXPECT_EQ(chosen, &columns[1]) << "the caller's own item";
  EXPECT_EQ(chosen->m_nColumn, 2);
  EXPECT_EQ(chosen->m_strTitle, "Temps") << "the caller's items are not changed";
  EXPECT_EQ(chosen->m_strDetail, "");

  // A double click chooses too.
  m_ui.QueueDialog(DlgSelImportColumn::IDD, [](ui::Dialog& d) {
    EXPECT_TRUE(d.UserSelect(DlgSelImportColumn::IDC_COLUMNS, 1));
    EXPECT_TRUE(d.UserDoubleClick(DlgSelImportColumn::IDC_COLUMNS));
  });
  EXPECT_EQ(ChooseImportColumnInDialog(columns, "INTERM*"), &columns[3]);
}

TEST_F(SelImportColumnTest, ALowerCaseTimeColumnIsTheOfficialTimeAndTheDialogWorksOnItsCopy) {
  // "split" is neither a time title nor a fit for "INTERM?", so it is dropped, while "interm1"
  // fits despite its lower case.
  const std::vector<CImportColumnItem> columns = {{"time", "", 7}, {"interm1", "Vélo", 8},
                                                  {"split", "Run", 9}};
  CDlgSelImportColumn dlg;
  dlg.SetColumns(columns);
  dlg.SetPattern("INTERM?");
  m_ui.QueueDialog(DlgSelImportColumn::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(Lines(d), (std::vector<std::string>{"INTERM1>  Vélo", "TIME>  Temps Officiel"}));
    EXPECT_TRUE(d.UserSelect(DlgSelImportColumn::IDC_COLUMNS, 1));
    d.PressEnter();
  });
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.GetResultIndex(), 0);
  ASSERT_NE(dlg.GetResult(), nullptr);
  EXPECT_EQ(dlg.GetResult()->m_strTitle, "TIME");
  EXPECT_EQ(dlg.GetResult()->m_strDetail, "Temps Officiel");
  EXPECT_EQ(columns[0].m_strTitle, "time");
}

TEST_F(SelImportColumnTest, OkWithoutSelectionWarnsAndStaysOpenCancelChoosesNothing) {
  const std::vector<CImportColumnItem> columns = {{"INTERM1", "Natation", 3}};
  // The warning opens inside PressEnter, so its answer has to be waiting before the dialog runs.
  m_ui.QueueAnswer(ui::IDOK, "Sélectionner un résultat à importer...");
  m_ui.QueueDialog(DlgSelImportColumn::IDD, [this](ui::Dialog& d) {
    EXPECT_EQ(d.GetCurSel(DlgSelImportColumn::IDC_COLUMNS), -1);
    d.PressEnter();
    EXPECT_FALSE(d.HasEnded());
    // Stops the callback here when no message was shown, since back() on an empty list is
    // undefined.
    ASSERT_FALSE(m_ui.Questions().empty());
    EXPECT_NE(m_ui.Questions().back().style & ui::MB_ICONEXCLAMATION, 0u);
    d.PressEscape();
  });
  EXPECT_EQ(ChooseImportColumnInDialog(columns, "INTERM*"), nullptr);
}

// The stage import of the program asks for the time column in the dialog and cumulates it.
TEST_F(SelImportColumnTest, TheStageImportCumulatesTheColumnChosenInTheDialog) {
  CRimboDoc doc;
  doc.GetRaceList().push_back(std::make_unique<CCourse>());
  doc.GetRaceList().back()->m_strName = "Etape";
  struct Entry {
    const char* last;
    const char* first;
    int32_t bib;
    uint16_t sex;
    uint16_t year;
  };
  for (const Entry& e : {Entry{"DURAND", "Paul", 1, 0, 1980}, Entry{"MOREAU", "Anne", 2, 1, 1985},
                         Entry{"PETIT", "Luc", 3, 0, 1990}}) {
    doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& runner = *doc.GetRunnerList().back();
    runner.m_strLastName = e.last;
    runner.m_strFirstName = e.first;
    runner.m_nBib = e.bib;
    runner.m_wSex = e.sex;
    runner.m_wBirthYear = e.year;
    // A plain pointer to a race that the document's list owns.
    runner.m_pCourse = doc.GetRaceList().front().get();
  }
  SetImportColumnChooser(ChooseImportColumnInDialog);
  m_ui.QueueDialog(DlgSelImportColumn::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(Lines(d).size(), 2u);
    // rfind with position 0 tests for a prefix; the detail after it is left unchecked.
    EXPECT_EQ(d.GetString(DlgSelImportColumn::IDC_COLUMNS, 0).rfind("INTERM1>  ", 0), 0u);
    EXPECT_EQ(d.GetString(DlgSelImportColumn::IDC_COLUMNS, 1).rfind("TEMPS>  ", 0), 0u);
    EXPECT_TRUE(d.UserSelect(DlgSelImportColumn::IDC_COLUMNS, 0));
    d.PressEnter();
  });
  // The import is expected to show three messages, each queued with the text to look for.
  m_ui.QueueAnswer(ui::IDOK, "inconnu");
  m_ui.QueueAnswer(ui::IDOK, "déjà traité");
  m_ui.QueueAnswer(ui::IDOK, "Synthèse");
  // Starts at -1, so the check below proves that the import wrote the chosen column's number.
  int32_t column = -1;
  std::string name;
  const std::string fixture = (testkit::DataDir() / "document" / "stage-results.txt").string();
  ASSERT_TRUE(doc.ImportStageResults(nullptr, fixture, 0, column, name));
  EXPECT_EQ(column, 9);
  EXPECT_EQ(name, "INTERM1");
  CChrono twenty;
  twenty.SetTime(0, 20, 0, 0);
  EXPECT_EQ(doc.GetRunnerList()[0]->m_stageResults[0].m_time, twenty);
}
