/*
 * Checks the category editor from its plain functions up to whole dialogs. The first tests call
 * the field, overlap, width and line functions directly on tables of cases. The fixture's tests
 * then play the race dialog on a headless backend, where a scripted lambda types and clicks, and
 * afterwards look at the caller's table pointer. That pointer carries the result: null means the
 * race uses the competition's categories, anything else is the race's own table. A small host
 * dialog at the end runs the same editor as the competition's parameters do.
 */
#include "dialogs/category_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "controls/balloon_help.h"
#include "dialogs/dlg_course_categ.h"
#include "dialogs/dlg_select_categories_ref_date.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using CategoryEditor = CCategoryEditor;
using DlgCourseCateg = CDlgCourseCateg;

// Gives each test a fixed clock, a headless backend and a competition table filled with the
// defaults for 14/12/2026. Language, string overrides and abbreviation width are globals, so the
// constructor sets them again for each test.
class CategoryEditorTest : public ::testing::Test {
 protected:
  CategoryEditorTest() {
    g_bLangFR = true;
    FreeStringOverrides();
    g_nCategoryAbbrevWidth = 5;
    m_competition.LoadDefaults(2026, 12, 14);
  }
  // The destructor body runs before the members are destroyed, so the balloons are closed while
  // m_ui still exists. An answer that was queued but not asked for fails the test here.
  ~CategoryEditorTest() override {
    CBalloonHelp::CloseAllBalloons();
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // The race categories dialog opened on `own`, played by `play`; true on OK.
  bool Edit(std::unique_ptr<CCategoryTable>& own, std::function<void(ui::Dialog&)> play) {
    // A script that leaves the dialog open, for instance after a refused OK, is ended with Escape.
    // DoModal then returns and Edit gives false instead of waiting for input.
    m_ui.QueueDialog(DlgCourseCateg::IDD, [play = std::move(play)](ui::Dialog& d) {
      play(d);
      if (!d.HasEnded()) d.PressEscape();
    });
    return EditRaceCategories("10 km", m_competition, "20270315", own);
  }

  // Counts the balloons in the backend's popup list. Tests compare it with a count taken just
  // before the action, so balloons already there do not matter.
  size_t Balloons() const {
    size_t n = 0;
    for (const auto& p : m_ui.Popups()) n += p.kind == "balloon" ? 1 : 0;
    return n;
  }

  testkit::DataRoot m_root;
  // Stands for today wherever a date is left empty: such a load counts its years from 2026, while
  // the race date used by Edit counts from 2027.
  testkit::ScopedClock m_clock{2026, 12, 14};
  ui::headless::HeadlessBackend m_ui;
  // Declared after m_ui because it refers to it: members are destroyed in reverse order, so the
  // backend is uninstalled before it is destroyed.
  ui::ScopedBackend m_installed{m_ui};
  CCategoryTable m_competition;
};

}  // namespace

// The fields are checked in the order abbreviation, name, first year, last year, and the first
// refusal wins. All fields empty therefore reports the abbreviation, and an empty name with the
// year "abc" reports the name.
TEST(CategoryFieldsTest, YearsNamesAndAbbreviationsAreCheckedInOrder) {
  g_bLangFR = true;
  FreeStringOverrides();
  // A stringId and control of 0 mean the fields are accepted. Only then are from and to compared,
  // with 0 for a year left open.
  struct Case {
    const char* name;
    const char* abbreviation;
    const char* first;
    const char* last;
    int32_t stringId;
    int32_t control;
    uint16_t from;
    uint16_t to;
  };
  // One character over the limit and exactly at it: 65 is refused, 64 is accepted.
  const std::string longName(65, 'x');
  const std::string fullName(64, 'x');
  // Years below 100 get 1900 added: "5" to "95" becomes 1905 to 1995, while "95" to "5" runs
  // backwards and is refused on the first year. Text after the digits is ignored, so "1990x" reads
  // as 1990, but text without a leading number is refused. An empty year is an open end and not an
  // error. 70000 is refused too; it would not fit the 16-bit year.
  const Case kCases[] = {
      {"Senior", "SE", "95", "5", 32890, CategoryEditor::IDC_FIRST_YEAR, 0, 0},
      {"Senior", "SE", "5", "95", 0, 0, 1905, 1995},
      {"Senior", "SE", "1990", "", 0, 0, 1990, 0},
      {"Senior", "SE", "", "1990", 0, 0, 0, 1990},
      {"Senior", "SE", "", "", 0, 0, 0, 0},
      {"Senior", "SE", "1990", "1980", 32890, CategoryEditor::IDC_FIRST_YEAR, 0, 0},
      {"Senior", "SE", "1990x", "1999 ", 0, 0, 1990, 1999},
      {"Senior", "SE", "abc", "1999", 32888, CategoryEditor::IDC_FIRST_YEAR, 0, 0},
      {"Senior", "SE", "1990", "?", 32889, CategoryEditor::IDC_LAST_YEAR, 0, 0},
      {"Senior", "SE", "-5000", "", 32888, CategoryEditor::IDC_FIRST_YEAR, 0, 0},
      {"Senior", "SE", "", "70000", 32889, CategoryEditor::IDC_LAST_YEAR, 0, 0},
      {"Senior", "SENIOR", "", "", 32884, CategoryEditor::IDC_ABBREVIATION, 0, 0},
      {"Senior", "SENIO", "", "", 0, 0, 0, 0},
      {"Senior", "", "", "", 32885, CategoryEditor::IDC_ABBREVIATION, 0, 0},
      {"", "", "", "", 32885, CategoryEditor::IDC_ABBREVIATION, 0, 0},
      {longName.c_str(), "SE", "", "", 32886, CategoryEditor::IDC_NAME, 0, 0},
      {fullName.c_str(), "SE", "", "", 0, 0, 0, 0},
      {"", "SE", "abc", "", 32887, CategoryEditor::IDC_NAME, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + "|" + c.abbreviation + "|" + c.first + "|" + c.last);
    // The width is passed in, so these cases do not depend on g_nCategoryAbbrevWidth.
    const CategoryFieldsCheck r = CheckCategoryFields(c.name, c.abbreviation, c.first, c.last, 5);
    EXPECT_EQ(r.stringId, c.stringId);
    EXPECT_EQ(r.controlId, c.control);
    if (r.Accepted()) {
      EXPECT_EQ(r.yearFrom, c.from);
      EXPECT_EQ(r.yearTo, c.to);
    }
  }
  // The limits in the messages are filled in: the width passed as argument for the abbreviation,
  // and 64 for the name.
  EXPECT_EQ(CheckCategoryFields("Senior", "SENIOR", "", "", 5).message,
            "L'abréviation doit avoir au plus 5 caractères");
  EXPECT_EQ(CheckCategoryFields(longName, "SE", "", "", 5).message,
            "Le nom de catégorie doit avoir au plus 64 caractères");
}

// The width is the leading number of the text, so "7 car." gives 7. Anything above 9 is cut to 9,
// and text without a number, zero or a negative number falls back to 5.
TEST(CategoryFieldsTest, AbbreviationWidthFromItsString) {
  struct Case {
    const char* text;
    int32_t width;
  };
  const Case kCases[] = {{"5", 5}, {"4", 4}, {"9", 9}, {"12", 9}, {"7 car.", 7},
                         {"abc", 5}, {"", 5}, {"0", 5}, {"-3", 5}};
  for (const Case& c : kCases) EXPECT_EQ(ReadCategoryAbbreviationWidth(c.text), c.width) << c.text;
  FreeStringOverrides();
  // The fallback text passed here is "4", so a result of 5 shows that the built-in string was
  // found and used in its place.
  EXPECT_EQ(ReadCategoryAbbreviationWidth(LoadResString(5000, "4")), 5) << "the built-in string";
}

// Both ends of a range belong to it, so 1990-1999 and 1999-2005 clash on 1999 while 1990-1998 and
// 1999-2005 do not. A 0 on one side leaves that side open: up to 1995 clashes with 1990-1999 on
// the years 1990 to 1995. With 0 on both sides the category is left out of the check.
TEST(CategoryOverlapsTest, RangesOfOneSex) {
  struct Range {
    uint16_t from;
    uint16_t to;
  };
  struct Case {
    std::vector<Range> ranges;
    bool passes;
    const char* why;
  };
  const Case kCases[] = {
      {{{1990, 1999}, {1999, 2005}}, false, "one shared year"},
      {{{1990, 1998}, {1999, 2005}}, true, "adjacent ranges"},
      {{{0, 1989}, {1990, 1999}, {2000, 0}}, true, "one open start, one open end"},
      {{{0, 1989}, {0, 1979}}, false, "two open starts"},
      {{{1990, 0}, {2000, 0}}, false, "two open ends"},
      {{{0, 1995}, {1990, 1999}}, false, "a category with only a last year takes part"},
      {{{0, 1989}, {0, 0}, {1990, 1999}}, true, "a category without years takes no part"},
      {{}, true, "no years at all"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CCategoryTable table;
    table.Reset();
    // The ranges go to categories 0, 3 and 6 with yearless ones between them, so a check that
    // compared only direct neighbours would miss the overlaps.
    for (size_t i = 0; i < c.ranges.size(); ++i)
      table.SetYears(1, static_cast<int>(i) * 3, c.ranges[i].from, c.ranges[i].to);
    // The ranges were set for sex 1 only. Sex 0 has no years and must pass whatever the case
    // holds.
    EXPECT_EQ(CheckCategoryOverlaps(table, 1), c.passes);
    EXPECT_TRUE(CheckCategoryOverlaps(table, 0)) << "other sexes are not looked at";
  }
}

// Covers the text of one list line: the years, the name, then a tab and the podium category when
// there is one. Only the joining word and the podium label change with the language.
TEST(CategoryLineTest, YearsNameAndPodiumInBothLanguages) {
  CCategoryTable table;
  table.Reset();
  table.SetYears(0, 0, 1990, 1999);
  table.SetName(0, 0, "Senior");
  table.SetYears(0, 1, 0, 1989);
  table.SetName(0, 1, "Vétéran");
  // Category 1 takes its podium from category 0, so its line ends with the name of category 0,
  // "Senior".
  table.SetRankingCategory(0, 1, 0);
  table.SetYears(0, 2, 2000, 0);
  table.SetName(0, 2, "Jeune");
  table.SetName(0, 3, "Libre");
  table.SetName(0, 4, "");
  struct Case {
    int index;
    bool french;
    const char* line;
  };
  // An open start is shown as "<<<<" and an open end as ">>>>". A named category without years
  // gets "____" on both sides, and an empty name gives an empty line with no years at all.
  const Case kCases[] = {
      {0, true, "1990 à 1999: Senior"},       {0, false, "1990 - 1999: Senior"},
      {1, true, "<<<< à 1989: Vétéran\t Pod: Senior"},
      {1, false, "<<<< - 1989: Vétéran\t Aw: Senior"},
      {2, true, "2000 à >>>>: Jeune"},        {3, true, "____ à ____: Libre"},
      {3, false, "____ - ____: Libre"},       {4, true, ""},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(FormatCategoryLine(table, 0, c.index, c.french), c.line) << c.index;
  // Without birth years the whole year part goes, including the colon, but the podium part stays.
  table.SetUseBirthYears(false);
  EXPECT_EQ(FormatCategoryLine(table, 0, 1, true), "Vétéran\t Pod: Senior");
}

// The last two numbers of a file line are counted from the season of the date asked for. For
// 15/03/2027, -11 gives 2016 and -20 gives 2007; the file's category 1 is index 0 in the table.
TEST_F(CategoryEditorTest, FederationFileOfTheCustomFolderIsReadForTheDate) {
  ASSERT_TRUE(MakeDirectoryTree(GetCustomFolder()));
  testkit::WriteFile(std::filesystem::path(GetCustomFolder()) / "Categories.dat",
                     "1 0 Poussin PO -11 -10\n2 0 Senior SE 0 -20\n");
  CCategoryTable table;
  LoadCategoriesForDate(table, "20270315");
  EXPECT_EQ(table.GetName(0, 0), "Poussin");
  EXPECT_EQ(table.GetYearFrom(0, 0), 2016) << "years counted from the chosen date's season";
  EXPECT_EQ(table.GetYearTo(0, 1), 2007);
  // The file has no line for this category, so it gets the dash that marks an unused one.
  EXPECT_EQ(table.GetName(0, 2), "-");

  // The same file read without a date counts from the fixed clock: 2026 - 11 = 2015.
  CCategoryTable today;
  LoadCategoriesForDate(today, "");
  EXPECT_EQ(today.GetYearFrom(0, 0), 2015) << "no date: today";
}

// No Categories.dat is written here, so the load must fall back to the defaults for the same date,
// 15/03/2027.
TEST_F(CategoryEditorTest, WithoutAFileTheBuiltInCategoriesAreLoaded) {
  CCategoryTable table;
  LoadCategoriesForDate(table, "20270315");
  CCategoryTable defaults;
  defaults.LoadDefaults(2027, 3, 15);
  for (int i = 0; i < CCategoryTable::kCategoryCount; ++i) {
    EXPECT_EQ(table.GetName(0, i), defaults.GetName(0, i)) << i;
    EXPECT_EQ(table.GetYearFrom(0, i), defaults.GetYearFrom(0, i)) << i;
  }
  // Guards the comparison above, which would also hold if both tables were filled with dashes.
  EXPECT_NE(table.GetName(0, 0), "-");
}

// With a null table the dialog still shows the competition's categories, but no editor control can
// be used. OK must then leave the pointer null and not hand back a copy.
TEST_F(CategoryEditorTest, RaceWithoutOwnCategoriesOpensGreyedAndKeepsNone) {
  std::unique_ptr<CCategoryTable> own;
  EXPECT_TRUE(Edit(own, [&](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Catégories spécifiques à une course");
    EXPECT_EQ(d.GetItemText(DlgCourseCateg::IDC_COURSE_NAME), "10 km");
    EXPECT_EQ(d.GetCheck(DlgCourseCateg::IDC_USE_COMPETITION), 1);
    EXPECT_EQ(d.GetCheck(DlgCourseCateg::IDC_USE_OWN), 0);
    for (const int32_t id : {CategoryEditor::IDC_SEX, CategoryEditor::IDC_LIST, CategoryEditor::IDC_NAME, CategoryEditor::IDC_ABBREVIATION,
                             CategoryEditor::IDC_FIRST_YEAR, CategoryEditor::IDC_LAST_YEAR, CategoryEditor::IDC_SEPARATE, CategoryEditor::IDC_USE_YEARS,
                             CategoryEditor::IDC_CLEAR, CategoryEditor::IDC_FEDERATION, CategoryEditor::IDC_MOVE_UP, CategoryEditor::IDC_MOVE_DOWN,
                             CategoryEditor::IDC_SHIFT_UP, CategoryEditor::IDC_SHIFT_DOWN, CategoryEditor::IDC_SHIFT_LABEL}) {
      EXPECT_FALSE(d.IsItemEnabled(id)) << id;
    }
    // Asserted rather than expected, because the next check reads the first line of the list.
    ASSERT_EQ(d.GetCount(CategoryEditor::IDC_LIST), 25);
    EXPECT_EQ(d.GetString(CategoryEditor::IDC_LIST, 0),
              FormatCategoryLine(m_competition, 0, 0, true));
    // The 5 in the label comes from g_nCategoryAbbrevWidth, set by the fixture.
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_ABBREV_LABEL), "Abréviation :\n(5 car. max.)");
    EXPECT_EQ(d.GetCount(CategoryEditor::IDC_SEX), 3);
    EXPECT_EQ(d.GetString(CategoryEditor::IDC_SEX, 2), "Mixte");
    EXPECT_EQ(d.GetControlLook(CategoryEditor::IDC_MOVE_UP).tooltip, "Remonter");
    EXPECT_EQ(d.GetControlLook(CategoryEditor::IDC_MOVE_DOWN).tooltip, "Descendre");
    EXPECT_EQ(d.GetControlLook(CategoryEditor::IDC_SHIFT_UP).tooltip, "Augmenter les années");
    EXPECT_EQ(d.GetControlLook(CategoryEditor::IDC_SHIFT_DOWN).tooltip, "Descendre les années");
    EXPECT_FALSE(d.GetControlLook(CategoryEditor::IDC_MOVE_UP).flat)
        << "normal buttons in the race's dialog";
    // The tab stop lines up the podium part, which FormatCategoryLine puts after a tab.
    EXPECT_EQ(d.GetControlLook(CategoryEditor::IDC_LIST).tabStops, std::vector<int32_t>{98});
    EXPECT_FALSE(d.GetControlLook(CategoryEditor::IDC_SHIFT_UP).picture.IsEmpty());
    d.PressEnter();
  }));
  EXPECT_EQ(own, nullptr);
}

// Goes through the life of a race's own table in three openings: created from the competition's
// categories, kept on Cancel, and dropped when the race returns to the competition's.
TEST_F(CategoryEditorTest, OwnCategoriesTakenAndDropped) {
  std::unique_ptr<CCategoryTable> own;
  EXPECT_TRUE(Edit(own, [&](ui::Dialog& d) {
    EXPECT_TRUE(d.UserClick(DlgCourseCateg::IDC_USE_OWN));
    EXPECT_TRUE(d.IsItemEnabled(CategoryEditor::IDC_LIST));
    EXPECT_TRUE(d.IsItemEnabled(CategoryEditor::IDC_NAME));
    d.PressEnter();
  }));
  ASSERT_NE(own, nullptr);
  // Nothing was edited, so the new table must equal the competition's for the three sexes, names,
  // abbreviations and years alike.
  for (uint16_t sex = 0; sex < 3; ++sex) {
    for (int i = 0; i < CCategoryTable::kCategoryCount; ++i) {
      EXPECT_EQ(own->GetName(sex, i), m_competition.GetName(sex, i));
      EXPECT_EQ(own->GetAbbreviation(sex, i), m_competition.GetAbbreviation(sex, i));
      EXPECT_EQ(own->GetYearFrom(sex, i), m_competition.GetYearFrom(sex, i));
      EXPECT_EQ(own->GetYearTo(sex, i), m_competition.GetYearTo(sex, i));
    }
  }

  // Opened again on the own table: the race's own categories are shown and Cancel keeps them.
  own->SetName(0, 0, "Course");
  // The address is kept to show that Cancel does not even replace the table with an equal one. The
  // typed name is lost because the caller's table is changed only at OK.
  const CCategoryTable* before = own.get();
  EXPECT_FALSE(Edit(own, [&](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(DlgCourseCateg::IDC_USE_OWN), 1);
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_NAME), "Course");
    EXPECT_TRUE(d.UserType(CategoryEditor::IDC_NAME, "Autre"));
    d.PressEscape();
  }));
  EXPECT_EQ(own.get(), before);
  EXPECT_EQ(own->GetName(0, 0), "Course");

  // Choosing the competition's categories greys the editor at once, but the race's table is
  // released only through OK, which sets the pointer to null.
  EXPECT_TRUE(Edit(own, [&](ui::Dialog& d) {
    EXPECT_TRUE(d.UserClick(DlgCourseCateg::IDC_USE_COMPETITION));
    EXPECT_FALSE(d.IsItemEnabled(CategoryEditor::IDC_LIST));
    d.PressEnter();
  }));
  EXPECT_EQ(own, nullptr);
}

// A refused field or overlapping ranges keep the race's dialog open with what was typed.
TEST_F(CategoryEditorTest, RaceOKOnARefusedCategoryStaysOpen) {
  // Starting from an own table opens the dialog with the editor enabled, so the script can type
  // straight away.
  std::unique_ptr<CCategoryTable> own = std::make_unique<CCategoryTable>(m_competition);
  EXPECT_TRUE(Edit(own, [&](ui::Dialog& d) {
    EXPECT_TRUE(d.UserType(CategoryEditor::IDC_FIRST_YEAR, "2010"));
    EXPECT_TRUE(d.UserType(CategoryEditor::IDC_LAST_YEAR, "2000"));
    // Typing shows nothing by itself here; the balloon comes from OK, when the fields are checked.
    // 2010 is after 2000, so the focus goes to the first year.
    const size_t before = Balloons();
    d.PressEnter();
    EXPECT_FALSE(d.HasEnded());
    EXPECT_EQ(Balloons(), before + 1);
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_FIRST_YEAR), "2010") << "the typing stays";
    EXPECT_EQ(d.GetFocusItem(), CategoryEditor::IDC_FIRST_YEAR);

    // Accepted fields but a range over the next category's: refused at OK too.
    EXPECT_TRUE(d.UserType(CategoryEditor::IDC_FIRST_YEAR, "1900"));
    // 1900 to 2025 is in the right order and passes the field check. It is the comparison with the
    // other categories that refuses it.
    EXPECT_TRUE(d.UserType(CategoryEditor::IDC_LAST_YEAR, "2025"));
    d.PressEnter();
    EXPECT_FALSE(d.HasEnded());
    EXPECT_EQ(Balloons(), before + 2);

    // Putting the original years back removes the overlap, so this time OK closes the dialog and
    // the new name reaches the caller's table.
    EXPECT_TRUE(d.UserType(CategoryEditor::IDC_FIRST_YEAR,
                           std::to_string(m_competition.GetYearFrom(0, 0))));
    EXPECT_TRUE(
        d.UserType(CategoryEditor::IDC_LAST_YEAR, ""));  // the first category is open at its end
    EXPECT_TRUE(d.UserType(CategoryEditor::IDC_NAME, "Centenaire"));
    d.PressEnter();
    EXPECT_TRUE(d.HasEnded());
  }));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetName(0, 0), "Centenaire");
}

// The selection must follow the moved category, so a second click would carry the same one
// further. At either end a move changes neither the selection nor the line.
TEST_F(CategoryEditorTest, MovesAtTheEndsDoNothingAndMovesCarryTheCategory) {
  std::unique_ptr<CCategoryTable> own = std::make_unique<CCategoryTable>();
  own->Reset();
  const std::string first = "Senior";
  const std::string second = "Junior";
  own->SetName(0, 0, first);
  own->SetName(0, 1, second);
  EXPECT_TRUE(Edit(own, [&](ui::Dialog& d) {
    const std::string line0 = d.GetString(CategoryEditor::IDC_LIST, 0);
    EXPECT_TRUE(d.UserClick(CategoryEditor::IDC_MOVE_UP));
    EXPECT_EQ(d.GetCurSel(CategoryEditor::IDC_LIST), 0);
    EXPECT_EQ(d.GetString(CategoryEditor::IDC_LIST, 0), line0);
    // The list has 25 lines, so 24 is the last index.
    EXPECT_TRUE(d.UserSelect(CategoryEditor::IDC_LIST, 24));
    const std::string line24 = d.GetString(CategoryEditor::IDC_LIST, 24);
    EXPECT_TRUE(d.UserClick(CategoryEditor::IDC_MOVE_DOWN));
    EXPECT_EQ(d.GetCurSel(CategoryEditor::IDC_LIST), 24);
    EXPECT_EQ(d.GetString(CategoryEditor::IDC_LIST, 24), line24);
    EXPECT_TRUE(d.UserSelect(CategoryEditor::IDC_LIST, 0));
    // Moving down swaps categories 0 and 1. The selection goes to 1 and the fields still show
    // "Senior", the category that was moved.
    EXPECT_TRUE(d.UserClick(CategoryEditor::IDC_MOVE_DOWN));
    EXPECT_EQ(d.GetCurSel(CategoryEditor::IDC_LIST), 1);
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_NAME), first);
    d.PressEnter();
  }));
  EXPECT_EQ(own->GetName(0, 0), second);
  EXPECT_EQ(own->GetName(0, 1), first);
}

TEST_F(CategoryEditorTest, ClearAsksThenLeavesDashesNotOfferedAsPodium) {
  std::unique_ptr<CCategoryTable> own = std::make_unique<CCategoryTable>(m_competition);
  // The answers are used in order: the first click on Clear is cancelled, the second confirmed.
  // Each names a piece of the question it belongs to.
  m_ui.QueueAnswer(ui::IDCANCEL, "effacer toutes vos catégories");
  m_ui.QueueAnswer(ui::IDOK, "effacer toutes vos catégories");
  EXPECT_TRUE(Edit(own, [&](ui::Dialog& d) {
    EXPECT_TRUE(d.UserClick(CategoryEditor::IDC_CLEAR));
    EXPECT_EQ(own->GetName(0, 0), d.GetItemText(CategoryEditor::IDC_NAME))
        << "Cancel clears nothing";
    EXPECT_TRUE(d.UserClick(CategoryEditor::IDC_CLEAR));
    for (int i = 0; i < 25; ++i)
      EXPECT_EQ(d.GetString(CategoryEditor::IDC_LIST, i), "____ à ____: -") << i;
    EXPECT_EQ(d.GetCurSel(CategoryEditor::IDC_LIST), 0);
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_NAME), "-");
    // A category named "-" is not offered as a podium, so after clearing only the entry for no
    // podium is left.
    EXPECT_EQ(d.GetCount(CategoryEditor::IDC_PODIUM), 1) << "only the empty entry";
    EXPECT_TRUE(d.UserType(CategoryEditor::IDC_NAME, "Open"));
    EXPECT_TRUE(d.UserType(CategoryEditor::IDC_ABBREVIATION, "OP"));
    // Selecting another line first stores the fields of the line being left. Only then does "Open"
    // become a named category that the podium list can offer.
    EXPECT_TRUE(d.UserSelect(CategoryEditor::IDC_LIST, 1));
    ASSERT_EQ(d.GetCount(CategoryEditor::IDC_PODIUM), 2);
    EXPECT_EQ(d.GetString(CategoryEditor::IDC_PODIUM, 1), "Open");
    EXPECT_TRUE(d.UserSelect(CategoryEditor::IDC_PODIUM, 1));
    EXPECT_EQ(d.GetString(CategoryEditor::IDC_LIST, 1), "____ à ____: -\t Pod: Open");
    d.PressEnter();
  }));
  // Podium entry 1 stands for category 0, because entry 0 of that list is the empty one.
  EXPECT_EQ(own->GetRankingCategory(0, 1), 0);
  ASSERT_EQ(m_ui.Questions().size(), 2u);
  EXPECT_EQ(m_ui.Questions()[0].text,
            "Cette commande va effacer toutes vos catégories.\nContinuer ?");
}

// Unticking the box goes back to the men's categories and locks the sex combo. At OK the men's
// table is written over the other two, so names given only to them are lost.
TEST_F(CategoryEditorTest, ClearingSeparateBySexEditsTheMenForEveryone) {
  std::unique_ptr<CCategoryTable> own = std::make_unique<CCategoryTable>(m_competition);
  // One difference for sex 1 and another for sex 2 make the table sex-specific, so the dialog
  // opens with the box ticked.
  own->SetName(1, 0, "Dames");
  own->SetName(2, 3, "Relais");
  ASSERT_TRUE(own->HasSexSpecificCategories());
  EXPECT_TRUE(Edit(own, [&](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(CategoryEditor::IDC_SEPARATE), 1);
    EXPECT_TRUE(d.IsItemEnabled(CategoryEditor::IDC_SEX));
    EXPECT_TRUE(d.UserSelect(CategoryEditor::IDC_SEX, 1));
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_NAME), "Dames");
    EXPECT_TRUE(d.UserClick(CategoryEditor::IDC_SEPARATE));
    EXPECT_EQ(d.GetCheck(CategoryEditor::IDC_SEPARATE), 0);
    EXPECT_EQ(d.GetCurSel(CategoryEditor::IDC_SEX), 0);
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_SEX), "Masculin");
    EXPECT_FALSE(d.IsItemEnabled(CategoryEditor::IDC_SEX));
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_NAME), m_competition.GetName(0, 0));
    d.PressEnter();
  }));
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(own->HasSexSpecificCategories());
  // "Dames" and "Relais" are gone: both places now hold the men's names.
  EXPECT_EQ(own->GetName(1, 0), m_competition.GetName(0, 0));
  EXPECT_EQ(own->GetName(2, 3), m_competition.GetName(0, 3));
}

// A shift works on the stored years of the whole list, not on the text in the fields.
TEST_F(CategoryEditorTest, ShiftedYearsReplaceWhatWasTyped) {
  std::unique_ptr<CCategoryTable> own = std::make_unique<CCategoryTable>();
  own->Reset();
  own->SetName(0, 0, "Senior");
  own->SetAbbreviation(0, 0, "SE");
  own->SetYears(0, 0, 1990, 1999);
  own->SetYears(0, 1, 0, 1989);
  EXPECT_TRUE(Edit(own, [&](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_FIRST_YEAR), "1990");
    EXPECT_TRUE(d.UserType(CategoryEditor::IDC_FIRST_YEAR, "1950"));
    // The stored 1990 becomes 1991. Had the typed 1950 been stored first, the field would show
    // 1951.
    EXPECT_TRUE(d.UserClick(CategoryEditor::IDC_SHIFT_UP));
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_FIRST_YEAR), "1991");
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_LAST_YEAR), "2000");
    // The other category moves as well, from 1989 to 1990, and its open start stays open rather
    // than becoming year 1.
    EXPECT_EQ(d.GetString(CategoryEditor::IDC_LIST, 1), "<<<< à 1990: -");
    // Two steps down from 1991 give 1989, one below the starting year. The second category
    // likewise goes from 1990 to 1988.
    EXPECT_TRUE(d.UserClick(CategoryEditor::IDC_SHIFT_DOWN));
    EXPECT_TRUE(d.UserClick(CategoryEditor::IDC_SHIFT_DOWN));
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_FIRST_YEAR), "1989");
    d.PressEnter();
  }));
  EXPECT_EQ(own->GetYearFrom(0, 0), 1989);
  EXPECT_EQ(own->GetYearTo(0, 1), 1988);
}

// Changing sex must first store the fields of the current category. When they are refused, the
// combo returns to the old sex, so it does not name one sex while the fields show another.
TEST_F(CategoryEditorTest, RefusedSexChangePutsTheComboBack) {
  std::unique_ptr<CCategoryTable> own = std::make_unique<CCategoryTable>(m_competition);
  own->SetName(1, 0, "Dames");
  EXPECT_TRUE(Edit(own, [&](ui::Dialog& d) {
    // An empty abbreviation is refused, which blocks the change until "AB" is typed.
    EXPECT_TRUE(d.UserType(CategoryEditor::IDC_ABBREVIATION, ""));
    const size_t before = Balloons();
    EXPECT_TRUE(d.UserSelect(CategoryEditor::IDC_SEX, 1));
    EXPECT_EQ(d.GetCurSel(CategoryEditor::IDC_SEX), 0);
    EXPECT_GT(Balloons(), before);
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_NAME), m_competition.GetName(0, 0));
    EXPECT_TRUE(d.UserType(CategoryEditor::IDC_ABBREVIATION, "AB"));
    EXPECT_TRUE(d.UserSelect(CategoryEditor::IDC_SEX, 1));
    EXPECT_EQ(d.GetCurSel(CategoryEditor::IDC_SEX), 1);
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_NAME), "Dames");
    d.PressEnter();
  }));
  // "AB" was typed while the men were shown, so it belongs to sex 0 although the dialog was closed
  // on sex 1.
  EXPECT_EQ(own->GetAbbreviation(0, 0), "AB");
}

// Loading the federation's categories replaces the whole table, including what was set for one sex
// only. All sexes are then alike, so the separate box is cleared and the combo greyed.
TEST_F(CategoryEditorTest, FederationButtonReloadsForTheChosenDate) {
  ASSERT_TRUE(MakeDirectoryTree(GetCustomFolder()));
  testkit::WriteFile(std::filesystem::path(GetCustomFolder()) / "Categories.dat",
                     "1 0 Poussin PO -11 -10\n");
  std::unique_ptr<CCategoryTable> own = std::make_unique<CCategoryTable>(m_competition);
  own->SetName(1, 0, "Dames");
  EXPECT_TRUE(Edit(own, [&](ui::Dialog& d) {
    // The click below opens this second dialog and waits for it, so its script has to be queued
    // before the click. Enter accepts the date it proposes.
    m_ui.QueueDialog(CDlgSelectCategoriesRefDate::IDD, [](ui::Dialog& r) { r.PressEnter(); });
    EXPECT_TRUE(d.UserClick(CategoryEditor::IDC_FEDERATION));
    // The race date is in 2027, so -11 and -10 give 2016 and 2017.
    EXPECT_EQ(d.GetString(CategoryEditor::IDC_LIST, 0), "2016 à 2017: Poussin");
    EXPECT_EQ(d.GetCheck(CategoryEditor::IDC_SEPARATE), 0);
    EXPECT_FALSE(d.IsItemEnabled(CategoryEditor::IDC_SEX));
    d.PressEnter();
  }));
  EXPECT_EQ(own->GetName(1, 0), "Poussin");
  EXPECT_EQ(own->GetName(0, 1), "-");
}

// A competition without a date: "à la date de la compétition" (the empty date) loads the
// federation's categories of today.
TEST_F(CategoryEditorTest, FederationWithoutACompetitionDateTakesToday) {
  ASSERT_TRUE(MakeDirectoryTree(GetCustomFolder()));
  testkit::WriteFile(std::filesystem::path(GetCustomFolder()) / "Categories.dat",
                     "1 0 Poussin PO -11 -10\n");
  std::unique_ptr<CCategoryTable> own = std::make_unique<CCategoryTable>(m_competition);
  // Edit passes a fixed date, so this test queues the dialog itself in order to give an empty one.
  // Its script must end the dialog on its own.
  m_ui.QueueDialog(DlgCourseCateg::IDD, [&](ui::Dialog& d) {
    m_ui.QueueDialog(CDlgSelectCategoriesRefDate::IDD, [](ui::Dialog& r) {
      EXPECT_EQ(r.GetCheck(CDlgSelectCategoriesRefDate::IDC_COMPETITION_DATE), 1);
      r.PressEnter();
    });
    EXPECT_TRUE(d.UserClick(CategoryEditor::IDC_FEDERATION));
    // Counted from the fixed clock: 2026 - 11 = 2015 and 2026 - 10 = 2016.
    EXPECT_EQ(d.GetString(CategoryEditor::IDC_LIST, 0), "2015 à 2016: Poussin")
        << "the season of 14/12/2026";
    d.PressEnter();
  });
  EXPECT_TRUE(EditRaceCategories("10 km", m_competition, "", own));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetYearFrom(0, 0), 2015);
}

// "Utiliser les années de naissance" cleared: the years leave the lines and the fields, their
// controls grey out, typing a name keeps the stored years; ticked again, they come back.
TEST_F(CategoryEditorTest, BirthYearsOffKeepTheStoredYears) {
  std::unique_ptr<CCategoryTable> own = std::make_unique<CCategoryTable>();
  own->Reset();
  own->SetName(0, 0, "Senior");
  own->SetAbbreviation(0, 0, "SE");
  own->SetYears(0, 0, 1990, 1999);
  own->SetName(0, 1, "Junior");
  own->SetRankingCategory(0, 1, 0);
  // The labels and the shift buttons belong to the years as much as the two fields do, so they are
  // enabled and greyed together.
  const int32_t kYearControls[] = {CategoryEditor::IDC_FIRST_YEAR, CategoryEditor::IDC_LAST_YEAR,  CategoryEditor::IDC_FIRST_LABEL,
                                   CategoryEditor::IDC_LAST_LABEL, CategoryEditor::IDC_SHIFT_UP,   CategoryEditor::IDC_SHIFT_DOWN,
                                   CategoryEditor::IDC_SHIFT_LABEL};
  EXPECT_TRUE(Edit(own, [&](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(CategoryEditor::IDC_USE_YEARS), 1);
    for (const int32_t id : kYearControls) EXPECT_TRUE(d.IsItemEnabled(id)) << id;
    EXPECT_TRUE(d.UserClick(CategoryEditor::IDC_USE_YEARS));
    EXPECT_EQ(d.GetCheck(CategoryEditor::IDC_USE_YEARS), 0);
    for (const int32_t id : kYearControls) EXPECT_FALSE(d.IsItemEnabled(id)) << id;
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_FIRST_YEAR), "");
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_LAST_YEAR), "");
    EXPECT_EQ(d.GetString(CategoryEditor::IDC_LIST, 0), "Senior");
    EXPECT_EQ(d.GetString(CategoryEditor::IDC_LIST, 1), "Junior\t Pod: Senior");
    EXPECT_EQ(d.GetCurSel(CategoryEditor::IDC_LIST), 0);
    // Leaving the line stores the new name while the year fields are empty. An empty field
    // normally means an open year, so storing them too would replace 1990 and 1999 by 0.
    EXPECT_TRUE(d.UserType(CategoryEditor::IDC_NAME, "Seniors"));
    EXPECT_TRUE(d.UserSelect(CategoryEditor::IDC_LIST, 1));
    EXPECT_TRUE(d.UserSelect(CategoryEditor::IDC_LIST, 0));
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_FIRST_YEAR), "");
    // The years come back from the table, next to the name typed in the meantime.
    EXPECT_TRUE(d.UserClick(CategoryEditor::IDC_USE_YEARS));
    for (const int32_t id : kYearControls) EXPECT_TRUE(d.IsItemEnabled(id)) << id;
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_FIRST_YEAR), "1990");
    EXPECT_EQ(d.GetItemText(CategoryEditor::IDC_LAST_YEAR), "1999");
    EXPECT_EQ(d.GetString(CategoryEditor::IDC_LIST, 0), "1990 à 1999: Seniors");
    EXPECT_TRUE(d.UserClick(CategoryEditor::IDC_USE_YEARS));
    // Back from the competition's categories without years: the year fields stay greyed.
    EXPECT_TRUE(d.UserClick(DlgCourseCateg::IDC_USE_COMPETITION));
    // Returning to the own categories enables the editor again, and this must not enable the year
    // controls while the birth years are off.
    EXPECT_TRUE(d.UserClick(DlgCourseCateg::IDC_USE_OWN));
    EXPECT_TRUE(d.IsItemEnabled(CategoryEditor::IDC_NAME));
    for (const int32_t id : kYearControls) EXPECT_FALSE(d.IsItemEnabled(id)) << id;
    d.PressEnter();
  }));
  ASSERT_NE(own, nullptr);
  // The setting is saved with the table, and the years remain in it although they are not used.
  EXPECT_FALSE(own->UseBirthYears());
  EXPECT_EQ(own->GetName(0, 0), "Seniors");
  EXPECT_EQ(own->GetYearFrom(0, 0), 1990) << "kept while the years are not used";
  EXPECT_EQ(own->GetYearTo(0, 0), 1999);
}

namespace {

// A dialog that hosts the editor as the competition's parameters do: the editor's controls, OK
// and Cancel; OK commits and checks.
class CompetitionHost : public ui::Dialog {
 public:
  CompetitionHost() : ui::Dialog(Template()) {}
  // Null until OnInitDialog has run, since the editor is built on the open dialog. The host owns
  // it, so it is still there after the dialog has ended.
  std::unique_ptr<CCategoryEditor> m_pEditor;

 protected:
  bool OnInitDialog() override {
    m_pEditor = std::make_unique<CCategoryEditor>(*this, CategoryEditor::Host::Competition, "");
    m_pEditor->Open(false);
    return true;
  }
  void OnOK() override {
    // When the commit is refused the dialog is not ended and stays open for correction.
    if (m_pEditor->CommitForOK()) EndDialog(ui::IDOK);
  }

 private:
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    // The test queues its script under this same number; the two must agree for the script to be
    // played on this dialog.
    t.id = 9121;
    t.caption = "Catégories";
    t.size = {345, 330};
    CategoryEditor::AppendControls(t.controls, 0, 7);
    t.controls.push_back({ui::ControlKind::DefPushButton, ui::IDOK, "OK", 0, 9, 0, 1, 1, {}});
    return t;
  }
};

}  // namespace

// The competition's parameters use flat buttons and other tooltips than the race's dialog. With
// the sexes not separated, OK must copy the men's categories to the other two.
TEST_F(CategoryEditorTest, CompetitionHostLooksAndCopiesTheMenToEveryone) {
  CompetitionHost host;
  CCategoryTable* table = nullptr;
  m_ui.QueueDialog(9121, [&](ui::Dialog& d) {
    // The editor exists only once the dialog is open, so its table is fetched inside the script.
    table = &host.m_pEditor->Table();
    EXPECT_TRUE(d.GetControlLook(CategoryEditor::IDC_MOVE_UP).flat);
    EXPECT_EQ(d.GetControlLook(CategoryEditor::IDC_SHIFT_UP).tooltip, "Avancer les années");
    EXPECT_EQ(d.GetControlLook(CategoryEditor::IDC_SHIFT_DOWN).tooltip, "Reculer les années");
    EXPECT_FALSE(d.IsItemEnabled(CategoryEditor::IDC_SEX));
    EXPECT_TRUE(d.UserType(CategoryEditor::IDC_NAME, "Tous"));
    EXPECT_TRUE(d.UserType(CategoryEditor::IDC_ABBREVIATION, "TS"));
    d.PressEnter();
    EXPECT_TRUE(d.HasEnded());
    // Enter ran OnOK and its commit, so the name and abbreviation typed for sex 0 are already
    // present for sexes 2 and 1.
    EXPECT_EQ(table->GetName(2, 0), "Tous");
    EXPECT_EQ(table->GetAbbreviation(1, 0), "TS");
  });
  EXPECT_EQ(host.DoModal(), ui::IDOK);
}
