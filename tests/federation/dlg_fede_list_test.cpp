// The licensee list dialog and the name filter of the national file, played as the timekeeper
// plays them without a display: the files offered, the delayed load and searches, the master-club
// option, OK and Cancel.
#include "federation/dlg_fede_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "document/rimbo_doc.h"
#include "federation/dlg_ffa_filter.h"
#include "federation/federation_testkit.h"
#include "federation/licensee_list.h"
#include "services/settings.h"

namespace {

using DlgFedeList = CDlgFedeList;
using std::chrono::milliseconds;

class DlgFedeListTest : public fedtest::FederationTest {
 protected:
  void SetUp() override {
    FederationTest::SetUp();
    g_strSettingsPath = GetCommonDataFolder() + "/Rimbo.ini";
    GetLicenseeList().ClearRunnerList();
    DlgFedeList::ForgetPosition();
    testkit::WriteFile(Common("clublal.txt"), fedtest::Fixture("clublal.txt"));
  }
  void TearDown() override {
    GetLicenseeList().ClearRunnerList();
    DlgFedeList::ForgetPosition();
    g_strSettingsPath.clear();
    FederationTest::TearDown();
  }

  void WriteLeagueFile() { testkit::WriteFile(Common("flist35.fhs"), fedtest::Fixture("flist35.fhs")); }

  // Opens the dialog, played by `play`; returns its end code.
  int Run(const std::function<void(ui::Dialog&)>& play, const std::string& initialSearch = {},
          const std::string& license = {}) {
    m_ui.QueueDialog(DlgFedeList::IDD, play);
    m_dlg = std::make_unique<DlgFedeList>();
    m_dlg->SetDoc(&m_doc);
    m_dlg->SetInitialSearch(initialSearch);
    m_dlg->SetLicenseToSelect(license);
    return m_dlg->DoModal();
  }

  // The box three rows high, so that it scrolls.
  static ui::ListControl& Box(ui::Dialog& dlg) {
    ui::ListControl& box = dlg.GetList(DlgFedeList::IDC_LIST);
    box.SetHeadlessMetrics({.rowHeight = DlgFedeList::kRowHeight,
                            .headerHeight = 0,
                            .client = {400, 3 * DlgFedeList::kRowHeight}});
    return box;
  }
  static int32_t Selected(ui::Dialog& dlg) { return Box(dlg).GetFirstSelectedRow(); }

  CRimboDoc m_doc;
  std::unique_ptr<DlgFedeList> m_dlg;
};

}  // namespace

// Without any federation file the dialog says so, loads nothing, and OK closes it as Cancel.
TEST_F(DlgFedeListTest, NoFileSaysSoAndOkActsAsCancel) {
  const int code = Run([&](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Fichiers de coureurs");
    EXPECT_EQ(dlg.GetCount(DlgFedeList::IDC_FILES), 0);
    EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_PHASE_LOAD), "Aucun fichier de coureurs");
    EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_PHASE_SORT), "n'a été trouvé");
    EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_PHASE_FILL), "Consultez le fichier d'aide (F1)");
    for (int32_t id :
         {DlgFedeList::IDC_PHASE_LOAD, DlgFedeList::IDC_PHASE_SORT, DlgFedeList::IDC_PHASE_FILL})
      EXPECT_TRUE(dlg.IsItemVisible(id)) << id;
    EXPECT_FALSE(dlg.IsItemVisible(DlgFedeList::IDC_MASTER_CLUB));
    EXPECT_FALSE(dlg.IsItemVisible(DlgFedeList::IDC_LIST));
    m_ui.AdvanceTime(milliseconds(1000));
    EXPECT_FALSE(dlg.IsItemVisible(DlgFedeList::IDC_LIST)) << "nothing to load";
    dlg.PressEnter();
  });
  EXPECT_EQ(code, ui::IDCANCEL);
}

// The league file is loaded 200 ms after opening, sorted by name; a typed name is searched
// 300 ms after the last key: the first name at or after it, else the last licensee, with at
// most three rows above it.
TEST_F(DlgFedeListTest, LoadsThenSearchesTypedNames) {
  WriteLeagueFile();
  Run([&](ui::Dialog& dlg) {
    ASSERT_EQ(dlg.GetCount(DlgFedeList::IDC_FILES), 1);
    EXPECT_EQ(dlg.GetString(DlgFedeList::IDC_FILES, 0), "Ligue Bretagne");
    EXPECT_FALSE(Box(dlg).GetItemCount());
    EXPECT_FALSE(dlg.IsItemVisible(DlgFedeList::IDC_LIST));
    EXPECT_TRUE(dlg.IsItemVisible(DlgFedeList::IDC_PHASE_LOAD));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgFedeList::IDC_PHASE_LOAD)) << "greyed until its phase";
    EXPECT_FALSE(dlg.IsItemVisible(DlgFedeList::IDC_MASTER_CLUB))
        << "a league file has no master clubs";
    EXPECT_FALSE(dlg.IsItemVisible(DlgFedeList::IDC_FILTER));
    m_ui.AdvanceTime(milliseconds(199));
    EXPECT_FALSE(dlg.IsItemVisible(DlgFedeList::IDC_LIST));
    m_ui.AdvanceTime(milliseconds(1));
    ASSERT_TRUE(dlg.IsItemVisible(DlgFedeList::IDC_LIST));
    EXPECT_FALSE(dlg.IsItemVisible(DlgFedeList::IDC_PHASE_LOAD));
    ASSERT_EQ(Box(dlg).GetItemCount(), 7);
    EXPECT_EQ(Box(dlg).GetFixedRowHeight(), DlgFedeList::kRowHeight);
    EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_COUNT), "7 Coureurs");
    EXPECT_EQ(Selected(dlg), -1);

    struct Case {
      const char* typed;
      int32_t row;
      int32_t top;
      const char* name;
    };
    const Case kCases[] = {
        {"DU", 2, 0, "DUBOIS"},   // the first name beginning with DU
        {"DUR", 4, 1, "DURAND"},  // three rows above it
        {"ZZZZ", 6, 3, "ZOLA"},   // after every name: the last
        {"A", 0, 0, "BERNARD"},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.typed);
      dlg.UserType(DlgFedeList::IDC_SEARCH, c.typed);
      m_ui.AdvanceTime(milliseconds(299));
      EXPECT_NE(dlg.GetItemText(DlgFedeList::IDC_LAST_NAME), c.name) << "not before 300 ms";
      m_ui.AdvanceTime(milliseconds(1));
      EXPECT_EQ(Selected(dlg), c.row);
      EXPECT_EQ(Box(dlg).GetTopRow(), c.top);
      EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_LAST_NAME), c.name);
    }

    // The row as the box paints it, and the details of the chosen licensee.
    dlg.UserType(DlgFedeList::IDC_SEARCH, "DUB");
    m_ui.AdvanceTime(milliseconds(300));
    ASSERT_EQ(Selected(dlg), 2);
    EXPECT_EQ(Box(dlg).GetCellText(2, 0), "DUBOIS ANNE");
    EXPECT_EQ(Box(dlg).GetCellText(2, 1), "F");
    EXPECT_EQ(Box(dlg).GetCellText(2, 2), "1985");
    EXPECT_EQ(Box(dlg).GetCellText(2, 3), "AL ST-MALO");
    EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_SEX), "Féminin");
    EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_CLUB_CODE), "Code 035400");
    EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_BIRTH_DATE), "1985");
    dlg.PressEscape();
  });
}

// The rows' colours tell the sex: dark blue for men, pink for women, white on the colour when
// selected.
TEST_F(DlgFedeListTest, RowColoursBySex) {
  WriteLeagueFile();
  Run([&](ui::Dialog& dlg) {
    m_ui.AdvanceTime(milliseconds(200));
    struct Case {
      int32_t row;  // 0 BERNARD (man), 2 DUBOIS (woman)
      bool selected;
      ui::Color text;
      ui::Color back;
    };
    const Case kCases[] = {{0, false, ui::Rgb(0, 0, 128), ui::Rgb(255, 255, 255)},
                           {0, true, ui::Rgb(255, 255, 255), ui::Rgb(0, 0, 128)},
                           {2, false, ui::Rgb(255, 0, 192), ui::Rgb(255, 255, 255)},
                           {2, true, ui::Rgb(255, 255, 255), ui::Rgb(192, 0, 128)}};
    const ui::ListRowSource* source = Box(dlg).GetRowSource();
    ASSERT_NE(source, nullptr);
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.row * 10 + c.selected);
      ui::Color text = 0, back = 0;
      ASSERT_TRUE(source->GetCellColors(c.row, 0, c.selected, text, back));
      EXPECT_EQ(text, c.text);
      EXPECT_EQ(back, c.back);
    }
    dlg.PressEscape();
  });
}

// The runner's name is searched 400 ms after opening, the caret after it; a licence number
// given selects its licensee once the list is shown.
TEST_F(DlgFedeListTest, InitialSearchAndLicenceToSelect) {
  WriteLeagueFile();
  Run(
      [&](ui::Dialog& dlg) {
        m_ui.AdvanceTime(milliseconds(399));
        EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_SEARCH), "");
        m_ui.AdvanceTime(milliseconds(1));
        EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_SEARCH), "DUR");
        EXPECT_EQ(Selected(dlg), 4);
        EXPECT_EQ(dlg.GetEditSel(DlgFedeList::IDC_SEARCH).x, 3);
        EXPECT_EQ(dlg.GetEditSel(DlgFedeList::IDC_SEARCH).y, 3);
        dlg.PressEscape();
      },
      "DUR");

  Run(
      [&](ui::Dialog& dlg) {
        Box(dlg);
        m_ui.AdvanceTime(milliseconds(200));
        EXPECT_EQ(Selected(dlg), 5) << "MARTIN, licence F4";
        EXPECT_EQ(Box(dlg).GetTopRow(), 3) << "two rows above it";
        EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_SEARCH), "MARTIN");
        EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_FIRST_NAME), "ZOE")
            << "league files fold the names";
        dlg.PressEscape();
      },
      "", "F4");
}

// Switching "Afficher club maître" reads the file again with the other option and keeps the
// chosen licensee by its licence number.
TEST_F(DlgFedeListTest, MasterClubToggleReloadsAndKeepsTheLicensee) {
  testkit::WriteFile(Common("clublal.ljk"), fedtest::Fixture("clublal.ljk"));
  testkit::WriteFile(Common("flist35.ljk"), "C1\tALPHA\tAnne\t19850312\tx5\tF\t012345\n"
                                            "C2\tBETA\tLuc\t19800101\tx5\tM\t012345\n"
                                            "C3\tGAMMA\tLea\t19900101\tx5\tF\t075012\n");
  Run([&](ui::Dialog& dlg) {
    ASSERT_EQ(dlg.GetString(DlgFedeList::IDC_FILES, dlg.GetCurSel(DlgFedeList::IDC_FILES)),
              "LOGICA Bretagne");
    ASSERT_TRUE(dlg.IsItemVisible(DlgFedeList::IDC_MASTER_CLUB));
    EXPECT_EQ(dlg.GetCheck(DlgFedeList::IDC_MASTER_CLUB), 1) << "on by default";
    m_ui.AdvanceTime(milliseconds(200));
    ASSERT_TRUE(Box(dlg).UserClickRow(1));
    EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_CLUB), "ATHLE BRETAGNE")
        << "the section's master club";
    EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_CLUB_CODE), "Code 035000");

    dlg.UserType(DlgFedeList::IDC_SEARCH, "G");
    ASSERT_TRUE(dlg.UserClick(DlgFedeList::IDC_MASTER_CLUB));
    EXPECT_EQ(dlg.GetCheck(DlgFedeList::IDC_MASTER_CLUB), 0);
    EXPECT_FALSE(dlg.IsItemVisible(DlgFedeList::IDC_LIST)) << "read again";
    m_ui.AdvanceTime(milliseconds(1000));
    EXPECT_EQ(Selected(dlg), 1) << "BETA, by its licence";
    EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_LAST_NAME), "BETA");
    EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_CLUB), "ATHLE 35") << "the section's own name";
    EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_CLUB_CODE), "Code 012345");
    dlg.PressEnter();
  });
  EXPECT_EQ(m_dlg->GetResult().m_strLicense, "C2");
  EXPECT_EQ(GetSettingInt("Settings", "UseMasterTeams", 1), 0);
}

// The national file is read only through a name filter: the filter is asked for, and Cancel
// there reads nothing; "Filtre..." asks again and loads the names that begin with it.
TEST_F(DlgFedeListTest, NationalFileAsksForTheNameFilter) {
  testkit::WriteFile(Common("licffa.txt"), fedtest::Fixture("fixed-width.txt"));
  Run([&](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetString(DlgFedeList::IDC_FILES, 0), "National FFA");
    EXPECT_TRUE(dlg.IsItemVisible(DlgFedeList::IDC_FILTER));
    m_ui.QueueDialog(CDlgFfaFilter::IDD, [](ui::Dialog& filter) {
      EXPECT_EQ(filter.GetWindowText(), "Filtre de recherche licencié");
      filter.PressEscape();
    });
    m_ui.AdvanceTime(milliseconds(200));
    EXPECT_EQ(Box(dlg).GetItemCount(), 0);
    EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_COUNT), "0 Coureurs");
    EXPECT_TRUE(dlg.IsItemVisible(DlgFedeList::IDC_LIST)) << "still usable";

    m_ui.QueueDialog(CDlgFfaFilter::IDD, [](ui::Dialog& filter) {
      filter.UserType(CDlgFfaFilter::IDC_FILTER, "DU");
      filter.PressEnter();
    });
    ASSERT_TRUE(dlg.UserClick(DlgFedeList::IDC_FILTER));
    m_ui.AdvanceTime(milliseconds(200));
    ASSERT_EQ(Box(dlg).GetItemCount(), 2);
    EXPECT_EQ(Box(dlg).GetCellText(0, 0), "DUPONT Anne");
    EXPECT_EQ(Box(dlg).GetCellText(1, 0), "DURAND Paul");
    EXPECT_EQ(GetLicenseeList().GetNameFilter(), "DU");
    dlg.PressEscape();
  });
}

// Cancel gives back the search text as the last name; OK without a licensee chosen says so and
// stays open; a double click is OK. The list stays loaded for the next opening.
TEST_F(DlgFedeListTest, CancelOkAndTheListKeptForTheNextOpening) {
  WriteLeagueFile();
  EXPECT_EQ(Run([&](ui::Dialog& dlg) {
              m_ui.AdvanceTime(milliseconds(200));
              dlg.UserType(DlgFedeList::IDC_SEARCH, "MAR");
              platform::Rect moved = dlg.GetWindowRect();
              moved.MoveTo(40, 30);
              dlg.MoveWindow(moved);
              dlg.PressEscape();
            }),
            ui::IDCANCEL);
  EXPECT_EQ(m_dlg->GetResultLastName(), "MAR");
  EXPECT_EQ(GetSettingString("Settings", "RegionFile", ""), Common("flist35.fhs").string());

  // Reopened: the same list at once, without reading the file again.
  testkit::WriteFile(Common("flist35.fhs"), "Z1\tOTHER\tOne\tF\t85\t35000\tATHLE BRETAGNE\n");
  EXPECT_EQ(Run([&](ui::Dialog& dlg) {
              EXPECT_EQ(dlg.GetWindowRect().left, 40) << "where the last one was left";
              EXPECT_EQ(dlg.GetWindowRect().top, 30);
              m_ui.AdvanceTime(milliseconds(200));
              EXPECT_EQ(Box(dlg).GetItemCount(), 7);
              m_ui.QueueAnswer(ui::IDOK, "Aucun coureur n'est sélectionné !");
              dlg.PressEnter();
              EXPECT_FALSE(dlg.HasEnded());
              ASSERT_TRUE(Box(dlg).UserClickRow(3));
              ASSERT_TRUE(Box(dlg).UserDoubleClickRow(3));
            }),
            ui::IDOK);
  const CFedeRunner& r = m_dlg->GetResult();
  EXPECT_EQ(r.m_strLastName, "DUPONT");
  EXPECT_EQ(r.m_strFirstName, "PAUL");
  EXPECT_EQ(r.m_strLicense, "F1");
  EXPECT_EQ(r.m_strClubName, "ATHLE BRETAGNE");
  EXPECT_EQ(m_dlg->GetResultBirthDate(), "1990");
  EXPECT_TRUE(m_dlg->GetImportAddress());
}

// A file that does not open (here a folder of that name) says so and leaves the dialog usable
// with an empty list.
TEST_F(DlgFedeListTest, FileThatDoesNotOpenLeavesAnEmptyUsableList) {
  std::filesystem::create_directories(Common("flist35.fhs"));
  Run([&](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetString(DlgFedeList::IDC_FILES, 0), "Ligue Bretagne");
    m_ui.QueueAnswer(ui::IDOK, "Error #87111\nOpening file");
    m_ui.AdvanceTime(milliseconds(200));
    EXPECT_TRUE(dlg.IsItemVisible(DlgFedeList::IDC_LIST));
    EXPECT_EQ(Box(dlg).GetItemCount(), 0);
    EXPECT_EQ(dlg.GetItemText(DlgFedeList::IDC_COUNT), "0 Coureurs");
    dlg.UserType(DlgFedeList::IDC_SEARCH, "DU");
    m_ui.AdvanceTime(milliseconds(300));
    EXPECT_EQ(Selected(dlg), -1);
    m_ui.QueueAnswer(ui::IDOK, "Aucun coureur n'est sélectionné !");
    dlg.PressEnter();
    EXPECT_FALSE(dlg.HasEnded());
    dlg.PressEscape();
  });
}

// The filter needs two characters at least, and keeps what was typed as it was typed.
TEST(DlgFfaFilter, TwoCharactersAtLeastKeptAsTyped) {
  testkit::DataRoot root;
  ui::headless::HeadlessBackend ui;
  ui::ScopedBackend installed{ui};
  CDlgFfaFilter dlg;
  dlg.SetFilter("AB");
  ui.QueueDialog(CDlgFfaFilter::IDD, [&](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CDlgFfaFilter::IDC_FILTER), "AB");
    d.UserType(CDlgFfaFilter::IDC_FILTER, "D");
    ui.QueueAnswer(ui::IDOK, "2 caractères au minimum sont requis !");
    d.PressEnter();
    EXPECT_FALSE(d.HasEnded());
    EXPECT_EQ(d.GetItemText(CDlgFfaFilter::IDC_FILTER), "D");
    d.UserType(CDlgFfaFilter::IDC_FILTER, "du");
    d.PressEnter();
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.GetFilter(), "du");
  EXPECT_EQ(ui.UnusedAnswers(), "");
}
