// The print columns window as the program opens it: from "Imprimer > Configuration des pages
// imprimées...", from "Contenu..." of the ranking settings and of the user print definitions.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/program_commands.h"
#include "app/program_dialogs.h"
#include "controls/command_table.h"
#include "detections/command_fixture.h"
#include "dialogs/dlg_classements.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/pr_perso.h"
#include "operations/document_dialogs.h"
#include "printing/dlg_print_columns.h"
#include "printing/dlg_user_defined_printing.h"
#include "printing/print_option_dialogs.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using D = CDlgPrintColumns;

const std::vector<std::string> kFourTypes = {"Inscriptions", "Classement Général",
                                             "Classement par Catégories",
                                             "Classement par Equipes"};

class PrintColumnsRows : public ::testing::Test {
 protected:
  PrintColumnsRows() {
    g_bLangFR = true;
    ForgetPrintDialogPlaces();
    auto race = std::make_unique<CCourse>();
    race->m_strName = "10 km";
    m_doc.InsertObject(std::move(race));
    m_doc.SetWindows(&m_view);
    InstallProgramDialogs(m_doc);
  }
  ~PrintColumnsRows() override {
    m_doc.SetWindows(nullptr);
    SetUserPrintTimesDialog({});
    SetUserPrintColumnsDialog({});
    SetPrintColumnsDialog({});
    ForgetPrintDialogPlaces();
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  static std::vector<std::string> Items(const ui::Dialog& d, int32_t id) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < d.GetCount(id); ++i) items.push_back(d.GetString(id, i));
    return items;
  }

  // The columns window: the four print types offered (and `more`), `selected` chosen; the
  // general ranking switched to landscape, then closed.
  void PlayColumns(std::vector<std::string> more, int32_t selected, bool* played) {
    m_ui.QueueDialog(D::IDD, [more = std::move(more), selected, played](ui::Dialog& d) {
      EXPECT_FALSE(GetDocLockHolder().has_value()) << "no dialog under the competition lock";
      std::vector<std::string> offered = kFourTypes;
      offered.insert(offered.end(), more.begin(), more.end());
      EXPECT_EQ(Items(d, D::IDC_LAYOUT), offered);
      EXPECT_EQ(d.GetCurSel(D::IDC_LAYOUT), selected);
      EXPECT_TRUE(d.UserSelect(D::IDC_ORIENTATION, 1));
      d.PressEscape();
      *played = true;
    });
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  dettest::FakeView m_view;
  CRimboDoc m_doc;
  CommandTable m_table = BuildProgramCommands();
};

}  // namespace

// The menu row: always there, the four print types offered, the registrations first.
TEST_F(PrintColumnsRows, PrintMenuRowOpensTheWindowOnTheFourPrintTypes) {
  const CommandRow* row = FindCommandRow(m_table, ID_PRINTED_PAGES);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->menu, "Imprimer");
  EXPECT_EQ(GetCommandItemText(*row), "Configuration des pages imprimées...");
  EXPECT_TRUE(!row->enabled || row->enabled());
  m_doc.GetCustomPrints().push_back(std::make_unique<CPrPerso>());
  bool played = false;
  PlayColumns({}, 0, &played);
  row->handler();
  EXPECT_TRUE(played);
  EXPECT_EQ(m_doc.m_landscapeByPrintType[3], 1) << "the registrations' orientation";
  EXPECT_TRUE(m_doc.IsModified());
}

// "Contenu..." of the ranking settings opens the same window.
TEST_F(PrintColumnsRows, RankingSettingsContentsOpensTheWindow) {
  bool played = false;
  m_ui.QueueDialog(CDlgClassements::IDD, [this, &played](ui::Dialog& d) {
    ASSERT_TRUE(d.IsItemEnabled(CDlgClassements::IDC_COLUMNS_CONTENT));
    PlayColumns({}, 0, &played);
    ASSERT_TRUE(d.UserClick(CDlgClassements::IDC_COLUMNS_CONTENT));
    d.PressEscape();
  });
  m_doc.OnRankingsParam();
  EXPECT_TRUE(played);
}

// "Contenu..." of the user print definitions: the dialog's prints offered after the four types,
// the one shown selected; what the window changed is the print's once the definitions are kept.
TEST_F(PrintColumnsRows, UserPrintContentsOffersThePrintsWithTheChosenOneSelected) {
  for (const char* title : {"Podium", "Vétérans"}) {
    m_doc.GetCustomPrints().push_back(std::make_unique<CPrPerso>());
    m_doc.GetCustomPrints().back()->m_strTitle = title;
  }
  bool played = false;
  m_ui.QueueDialog(CDlgUserDefinedPrinting::IDD, [this, &played](ui::Dialog& d) {
    using U = CDlgUserDefinedPrinting;
    ASSERT_TRUE(d.UserSelect(U::IDC_LIST, 1));
    ASSERT_TRUE(d.IsItemEnabled(U::IDC_CONTENTS));
    PlayColumns({"Podium", "Vétérans"}, 5, &played);
    ASSERT_TRUE(d.UserClick(U::IDC_CONTENTS));
    d.UserClick(ui::IDOK);
  });
  EXPECT_TRUE(OnUserDefinedPrintDefinition(m_doc));
  EXPECT_TRUE(played);
  ASSERT_EQ(m_doc.GetCustomPrints().size(), 2u);
  EXPECT_EQ(m_doc.GetCustomPrints()[0]->m_bLandscape, 0);
  EXPECT_EQ(m_doc.GetCustomPrints()[1]->m_strTitle, "Vétérans");
  EXPECT_EQ(m_doc.GetCustomPrints()[1]->m_bLandscape, 1);
}
