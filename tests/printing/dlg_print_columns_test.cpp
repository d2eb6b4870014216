#include "printing/dlg_print_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialog_layout_checks.h"
#include "model/cumulation_entry.h"
#include "model/pr_perso.h"
#include "print_fixture.h"
#include "printing/print_columns_model.h"
#include "printing/print_columns_panel.h"
#include "printing/print_frame.h"
#include "printing/print_preview.h"
#include "printing/ranking_lists.h"
#include "printer/printer_routines.h"
#include "printing/registrations_list.h"
#include "printing/user_defined_print.h"
#include "services/doc_locker.h"
#include "ui/pdf_surface.h"
#include "ui/preview_window.h"

namespace {

namespace fs = std::filesystem;
using D = CDlgPrintColumns;

// The keywords of a layout, "|" for a rule.
std::vector<std::string> Keywords(const CPrintColumnList& rows) {
  std::vector<std::string> keywords;
  for (const CPrintColumnInfo& c : rows) keywords.push_back(c.m_strKeyword);
  return keywords;
}

CPrintColumnList Columns(const std::vector<std::string>& keywords) {
  CPrintColumnList rows;
  for (const std::string& k : keywords) {
    if (k == "|") {
      rows.push_back(CPrintColumnInfo::Separator());
    } else {
      rows.emplace_back(k, "T" + k, 8, -1, 0);
    }
  }
  return rows;
}

// Pixels of the shading colour on a page drawn by the preview (every other pixel looked at).
int32_t ShadedPixels(ui::PreviewWindow& preview) {
  std::unique_ptr<ui::PdfSurface> page = preview.RenderPage(600);
  if (!page) return -1;
  int32_t shaded = 0;
  const platform::Size size = page->GetSize();
  for (int32_t y = 0; y < size.cy; y += 2)
    for (int32_t x = 0; x < size.cx; x += 2)
      if (page->GetPixel({x, y}) == kHighlightedColumnColor) ++shaded;
  return shaded;
}

class CDlgPrintColumnsTest : public printtest::PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    CBalloonHelp::CloseAllBalloons();
  }
  void TearDown() override {
    ClosePrintPreview();
    CBalloonHelp::CloseAllBalloons();
    PrintTest::TearDown();
  }

  // Two races with detectors: "KM5" counted in the ranking on both, "KM10" not; a race
  // without detectors whose counted split is not offered; two stages; user field 3 "Taille".
  void BuildKeywordFixture() {
    for (const char* name : {"Semi", "10 km"}) {
      CCourse* race = AddRace(name);
      race->m_wDetectorCount = 2;
      race->m_splits[0].Reset("KM5");
      race->m_splits[1].Reset("KM10");
      race->m_splits[1].m_bIncludeInRanking = 0;
    }
    CCourse* plain = AddRace("Marche");
    plain->m_splits[0].Reset("KM20");
    for (const char* stage : {"Etape 1", "Etape 2"}) {
      m_doc.m_cumulationEntries.push_back(std::make_unique<CCumulationEntry>());
      m_doc.m_cumulationEntries.back()->m_strStageLabel = stage;
    }
    m_doc.m_userFieldDescs[2].m_strLabel = "Taille";
  }

  CPrPerso& Print(const std::string& title) {
    m_doc.GetCustomPrints().push_back(std::make_unique<CPrPerso>());
    m_doc.GetCustomPrints().back()->m_strTitle = title;
    return *m_doc.GetCustomPrints().back();
  }

  void SetSlot(int32_t type, int32_t custom, const std::string& text) {
    int32_t* number = nullptr;
    std::string* slot = nullptr;
    ASSERT_TRUE(m_doc.GetPrintLayoutSlot(type, number, slot));
    *number = custom;
    *slot = text;
  }
  std::pair<int32_t, std::string> Slot(int32_t type) {
    int32_t* number = nullptr;
    std::string* slot = nullptr;
    EXPECT_TRUE(m_doc.GetPrintLayoutSlot(type, number, slot));
    return {number ? *number : -1, slot ? *slot : std::string()};
  }

  // The menu command's dialog played by `play`; Escape closes what it leaves open.
  void Run(std::function<void(D&)> play) {
    m_ui.QueueDialog(D::IDD, [play = std::move(play)](ui::Dialog& d) {
      EXPECT_FALSE(GetDocLockHolder().has_value()) << "no dialog under the competition lock";
      play(static_cast<D&>(d));
      if (!d.HasEnded()) d.PressEscape();
    });
    RunPrintColumnsDialog(m_doc);
  }

  static std::vector<std::string> Items(const ui::Dialog& d, int32_t id) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < d.GetCount(id); ++i) items.push_back(d.GetString(id, i));
    return items;
  }

  static std::vector<std::string> Cells(D& d, int32_t row) {
    std::vector<std::string> cells;
    for (int32_t c = 0; c < 5; ++c) cells.push_back(d.GetList(D::IDC_LIST).GetCellText(row, c));
    return cells;
  }

  // A left click on a cell of the rows.
  static void ClickCell(D& d, int32_t row, int32_t cell) {
    ui::ListControl& list = d.GetList(D::IDC_LIST);
    const platform::Rect r = list.GetCellRect(row, cell);
    ASSERT_TRUE(list.UserPressAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
  }

  CPrintFrame m_frame;

  // A right click on a row (-1: below the rows), the menu answered with `command`.
  void Menu(D& d, int32_t row, int32_t command) {
    m_ui.QueueMenuChoice(command);
    ASSERT_TRUE(d.GetList(D::IDC_LIST).UserContextMenu(row, {10, 10}));
  }
};

}  // namespace

// The chooser of "Contenu": the vocabulary, then the ranked splits of races with detectors,
// the stages and the labelled user fields.
TEST_F(CDlgPrintColumnsTest, KeywordChoicesFollowTheCompetition) {
  BuildKeywordFixture();
  m_doc.m_userFieldDescs[6].m_strLabel = "Club, ville\tpays";
  const std::vector<std::string> choices = GetPrintColumnKeywordChoices(m_doc);
  ASSERT_EQ(choices.size(), 1u + 55u + 2u + 4u + 2u);
  EXPECT_EQ(choices[0], "");
  EXPECT_EQ(choices[1], "NAME");
  EXPECT_EQ(choices[10], "RG-GAL");
  EXPECT_EQ(choices[55], "AWARDS");
  const std::vector<std::string> tail(choices.begin() + 56, choices.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"CHRONO_<KM5>", "RG_<KM5>", "CHRONO_<Etape 1>",
                                            "RG_<Etape 1>", "CHRONO_<Etape 2>", "RG_<Etape 2>",
                                            "#U3 (Taille)", "#U7 (Club  ville pays)"}));
  for (const std::string& c : choices) {
    EXPECT_EQ(c.find("KM10"), std::string::npos) << c;
    EXPECT_EQ(c.find("KM20"), std::string::npos) << c;
  }
  // Without detectors, races, stages or fields: the vocabulary alone.
  CRimboDoc empty;
  EXPECT_EQ(GetPrintColumnKeywordChoices(empty).size(), 56u);
}

// The rows' commands on the model: inserts at the end, before and after the selection (a data
// column or a rule), removal, moves at both edges; each leaves the row it made selected.
TEST(CPrintColumnsModel, CommandsInsertRemoveAndMove) {
  struct Case {
    const char* why;
    int32_t selected;
    std::function<bool(CPrintColumnsModel&)> act;
    bool done;
    std::vector<std::string> keywords;
    int32_t selectedAfter;
  };
  const auto cmd = [](int32_t c) { return [c](CPrintColumnsModel& m) { return m.RunCommand(c); }; };
  const Case cases[] = {
      {"column at the end", -1, cmd(kInsertColumnAtEnd), true, {"A", "B", "C", ""}, 3},
      {"rule at the end", 1, cmd(kInsertSeparatorAtEnd), true, {"A", "B", "C", "|"}, 3},
      {"column before", 1, cmd(kInsertColumnBefore), true, {"A", "", "B", "C"}, 1},
      {"rule before the first", 0, cmd(kInsertSeparatorBefore), true, {"|", "A", "B", "C"}, 0},
      {"column after the last", 2, cmd(kInsertColumnAfter), true, {"A", "B", "C", ""}, 3},
      {"rule after", 0, cmd(kInsertSeparatorAfter), true, {"A", "|", "B", "C"}, 1},
      {"remove", 1, cmd(kRemoveColumn), true, {"A", "C"}, -1},
      {"before without selection", -1, cmd(kInsertColumnBefore), false, {"A", "B", "C"}, -1},
      {"remove without selection", -1, cmd(kRemoveColumn), false, {"A", "B", "C"}, -1},
      {"up", 1, [](CPrintColumnsModel& m) { return m.MoveUp(); }, true, {"B", "A", "C"}, 0},
      {"up at the top", 0, [](CPrintColumnsModel& m) { return m.MoveUp(); }, false,
       {"A", "B", "C"}, 0},
      {"down", 1, [](CPrintColumnsModel& m) { return m.MoveDown(); }, true, {"A", "C", "B"}, 2},
      {"down at the bottom", 2, [](CPrintColumnsModel& m) { return m.MoveDown(); }, false,
       {"A", "B", "C"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CPrintColumnsModel m;
    m.SetRows(Columns({"A", "B", "C"}));
    m.Select(c.selected);
    EXPECT_EQ(c.act(m), c.done);
    EXPECT_EQ(Keywords(m.GetRows()), c.keywords);
    EXPECT_EQ(m.GetSelected(), c.selectedAfter);
    // Rows are numbered from 1 in their new order.
    for (int32_t r = 0; r < m.GetCount(); ++r)
      EXPECT_EQ(m.GetCellText(r, kCellNumber), std::to_string(r + 1));
  }
  // A new data column and a new rule, as the rows show them.
  CPrintColumnsModel m;
  ASSERT_TRUE(m.RunCommand(kInsertColumnAtEnd));
  ASSERT_TRUE(m.RunCommand(kInsertSeparatorAtEnd));
  EXPECT_EQ(m.GetRows()[0], CPrintColumnInfo("", std::string(), 5, -1, 0));
  EXPECT_EQ(m.GetRows()[1], CPrintColumnInfo("|", std::string(), 1, 0, 1));
  std::vector<std::string> rule;
  for (int32_t c = 0; c < 5; ++c) rule.push_back(m.GetCellText(1, c));
  EXPECT_EQ(rule, (std::vector<std::string>{"2", "________", "________", "__", "_"}));
  EXPECT_EQ(m.GetCellText(0, kCellAlignment), "Gauche");
  EXPECT_EQ(m.GetCellText(0, kCellWidth), "5");
}

// Widen has no small bound; narrow stops at 1; a rule has no width to change.
TEST(CPrintColumnsModel, WidenAndNarrowDownToOne) {
  CPrintColumnsModel m;
  m.SetRows({CPrintColumnInfo("NAME", "Nom", 3, -1, 0), CPrintColumnInfo::Separator()});
  m.Select(0);
  EXPECT_TRUE(m.Widen());
  EXPECT_EQ(m.GetRows()[0].m_nWidth, 4);
  EXPECT_TRUE(m.Narrow());
  EXPECT_TRUE(m.Narrow());
  EXPECT_TRUE(m.Narrow());
  EXPECT_EQ(m.GetRows()[0].m_nWidth, 1);
  EXPECT_FALSE(m.Narrow());
  EXPECT_EQ(m.GetRows()[0].m_nWidth, 1);
  m.Select(1);
  EXPECT_FALSE(m.Widen());
  EXPECT_FALSE(m.Narrow());
  EXPECT_EQ(m.GetRows()[1], CPrintColumnInfo::Separator());
}

// Which buttons the rows leave usable.
TEST(CPrintColumnsModel, ButtonStates) {
  using B = CPrintColumnsModel::Buttons;
  struct Case {
    const char* why;
    bool custom;
    int32_t selected;
    B buttons;
  };
  const Case cases[] = {
      {"default columns: all off", false, 1, B{}},
      {"custom, nothing selected", true, -1, B{true, false, false, false, false, true, true}},
      {"first row", true, 0, B{true, false, true, true, true, true, true}},
      {"middle row", true, 1, B{true, true, true, true, true, true, true}},
      {"width 1 cannot narrow", true, 2, B{true, true, true, true, false, true, true}},
      {"last row, a rule", true, 3, B{true, true, false, false, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CPrintColumnsModel m;
    m.SetRows({CPrintColumnInfo("A", "", 5, -1, 0), CPrintColumnInfo("B", "", 2, -1, 0),
               CPrintColumnInfo("C", "", 1, -1, 0), CPrintColumnInfo::Separator()});
    m.Select(c.selected);
    EXPECT_EQ(m.GetButtons(c.custom), c.buttons);
  }
  CPrintColumnsModel m;
  m.SetRows(Columns({"A"}));
  for (int32_t command : {kInsertColumnBefore, kInsertSeparatorBefore, kInsertColumnAfter,
                          kInsertSeparatorAfter, kRemoveColumn})
    EXPECT_FALSE(m.IsCommandEnabled(command)) << command;
  for (int32_t command : {kInsertColumnAtEnd, kInsertSeparatorAtEnd, kResetToDefaultColumns})
    EXPECT_TRUE(m.IsCommandEnabled(command)) << command;
}

// What the editors give back, cell by cell.
TEST(CPrintColumnsModel, EditsOfTheCells) {
  using R = CPrintColumnsModel::EditResult;
  struct Case {
    const char* why;
    int32_t cell;
    const char* text;
    R result;
    CPrintColumnInfo after;
  };
  const CPrintColumnInfo before("NAME", "Nom", 20, 1, 0);
  const Case cases[] = {
      {"keyword as chosen", kCellKeyword, "#U3 (Taille)", R::Applied, {"#U3 (Taille)", "Nom", 20, 1, 0}},
      {"title", kCellTitle, "Nom complet", R::Applied, {"NAME", "Nom complet", 20, 1, 0}},
      {"a comma would split the line", kCellTitle, "a,b", R::Refused, before},
      {"a tab too", kCellTitle, "a\tb", R::Refused, before},
      {"left", kCellAlignment, "Gauche", R::Applied, {"NAME", "Nom", 20, -1, 0}},
      {"right", kCellAlignment, "Droite", R::Applied, {"NAME", "Nom", 20, 1, 0}},
      {"centred", kCellAlignment, "Centré", R::Applied, {"NAME", "Nom", 20, 0, 0}},
      {"width", kCellWidth, "12", R::Applied, {"NAME", "Nom", 12, 1, 0}},
      {"width 0 may be typed", kCellWidth, "0", R::Applied, {"NAME", "Nom", 0, 1, 0}},
      {"no number keeps the width", kCellWidth, "abc", R::Refused, before},
      {"an empty width too", kCellWidth, "", R::Refused, before},
      {"the place is no editor's", kCellNumber, "7", R::Refused, before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CPrintColumnsModel m;
    m.SetRows({before, CPrintColumnInfo::Separator()});
    EXPECT_EQ(m.ApplyEdit(0, c.cell, c.text), c.result);
    EXPECT_EQ(m.GetRows()[0], c.after);
    // A rule has no editor.
    EXPECT_EQ(m.ApplyEdit(1, c.cell, c.text), R::Refused);
    EXPECT_EQ(m.GetRows()[1], CPrintColumnInfo::Separator());
  }
  EXPECT_EQ(PrintColumnsEditCode(3, kCellTitle), 302);
  EXPECT_EQ(PrintColumnAlignmentChoices(),
            (std::vector<std::string>{"Gauche", "Droite", "Centré"}));
}

TEST(PrintColumnsFilePath, AddsTheExtensionUnlessPresentInAnyCase) {
  EXPECT_EQ(PrintColumnsFilePath("/tmp/cols"), "/tmp/cols.prc");
  EXPECT_EQ(PrintColumnsFilePath("/tmp/COLS.PrC"), "/tmp/COLS.PrC");
  EXPECT_EQ(PrintColumnsFilePath("/tmp/a.prc.txt"), "/tmp/a.prc.txt.prc");
  EXPECT_EQ(PrintColumnsFilePath("prc"), "prc.prc");
}

// The dialog of the menu command: its controls, the four print types, Enter that does not
// close it, and what closing stores.
TEST_F(CDlgPrintColumnsTest, MenuDialogShowsFourTypesAndStoresOnClose) {
  Print("Podium");
  SetSlot(kPrintGeneralRanking, 1, "NAME\tNom\t30\t-1\n<SEP>\nCHRONO\tTemps\t10\t1\n");
  Run([this](D& d) {
    EXPECT_EQ(d.GetWindowText(), "Colonnes pour impression");
    printtest::ExpectTemplateControlsInsideAndApart(d.GetTemplate());
    EXPECT_TRUE(d.IsTopmost());
    EXPECT_EQ(Items(d, D::IDC_LAYOUT),
              (std::vector<std::string>{"Inscriptions", "Classement Général",
                                        "Classement par Catégories", "Classement par Equipes"}));
    EXPECT_TRUE(d.IsItemEnabled(D::IDC_LAYOUT));
    EXPECT_EQ(Items(d, D::IDC_ORIENTATION), (std::vector<std::string>{"Portrait", "Paysage"}));
    const ui::ListControl& list = d.GetList(D::IDC_LIST);
    ASSERT_EQ(list.GetColumnCount(), 5);
    EXPECT_EQ(list.GetColumn(1).title, "Contenu");
    EXPECT_EQ(list.GetColumn(4).title, "Largeur");
    // Registrations first: default columns, nothing to edit.
    EXPECT_EQ(d.GetCurSel(D::IDC_LAYOUT), 0);
    EXPECT_EQ(d.GetCheck(D::IDC_DEFAULT_COLUMNS), 1);
    for (int32_t id : {D::IDC_LIST, D::IDC_UP, D::IDC_DOWN, D::IDC_WIDEN, D::IDC_NARROW,
                       D::IDC_IMPORT, D::IDC_EXPORT})
      EXPECT_FALSE(d.IsItemEnabled(id)) << id;
    // The general ranking's three rows.
    ASSERT_TRUE(d.UserSelect(D::IDC_LAYOUT, 1));
    EXPECT_EQ(d.GetCheck(D::IDC_CUSTOM_COLUMNS), 1);
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(Cells(d, 0), (std::vector<std::string>{"1", "NAME", "Nom", "Gauche", "30"}));
    EXPECT_EQ(Cells(d, 1), (std::vector<std::string>{"2", "________", "________", "__", "_"}));
    EXPECT_EQ(Cells(d, 2), (std::vector<std::string>{"3", "CHRONO", "Temps", "Droite", "10"}));
    // The last row moves up, then is widened.
    ClickCell(d, 2, kCellNumber);
    EXPECT_TRUE(d.IsItemEnabled(D::IDC_UP));
    EXPECT_FALSE(d.IsItemEnabled(D::IDC_DOWN));
    ASSERT_TRUE(d.UserClick(D::IDC_UP));
    ASSERT_TRUE(d.UserClick(D::IDC_WIDEN));
    EXPECT_EQ(Cells(d, 1), (std::vector<std::string>{"2", "CHRONO", "Temps", "Droite", "11"}));
    EXPECT_TRUE(d.GetList(D::IDC_LIST).IsRowSelected(1));
    // Enter keeps the dialog open.
    ASSERT_TRUE(d.UserFocus(D::IDC_LIST));
    d.PressEnter();
    EXPECT_FALSE(d.HasEnded());
    ASSERT_TRUE(d.UserClick(ui::IDCANCEL));
    EXPECT_TRUE(d.HasEnded());
  });
  CPrintColumnList expected;
  ASSERT_TRUE(ParsePrintColumns("NAME\tNom\t30\t-1\nCHRONO\tTemps\t11\t1\n<SEP>\n", expected));
  EXPECT_EQ(Slot(kPrintGeneralRanking), std::make_pair(1, FormatPrintColumns(expected)));
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_EQ(GetPageModel().GetHighlightedColumn(), -1);
}

// An edited cell reports row x 100 + cell; a title with a comma is refused with a balloon and
// the old title stays; the alignments store -1, 1 and 0; the radios set the custom flag.
TEST_F(CDlgPrintColumnsTest, CellEditorsAndRadiosReachTheLayout) {
  SetSlot(kPrintRegistrations, 1, "NAME\tNom\t30\t1\n");
  Run([this](D& d) {
    ClickCell(d, 0, kCellTitle);
    ui::ListControl& list = d.GetList(D::IDC_LIST);
    const ui::InPlaceEditor* edit = list.FindEditor(CListCtrlEdit::kDefaultId);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->visible);
    EXPECT_EQ(edit->text, "Nom");
    ASSERT_TRUE(list.UserEditorType(CListCtrlEdit::kDefaultId, ",b"));
    ASSERT_TRUE(list.UserEditorEvent(CListCtrlEdit::kDefaultId, ui::InPlaceEnd::FocusLost));
    EXPECT_TRUE(printtest::LastBalloonAt(m_ui, d, D::IDC_LIST,
                                         "Un titre ne peut contenir ni tabulation ni virgule."));
    EXPECT_EQ(Cells(d, 0)[kCellTitle], "Nom");
    // Escape keeps the title.
    m_doc.SetModifiedFlag(false);
    ClickCell(d, 0, kCellTitle);
    ASSERT_TRUE(list.UserEditorType(CListCtrlEdit::kDefaultId, "X"));
    ASSERT_TRUE(list.UserEditorEvent(CListCtrlEdit::kDefaultId, ui::InPlaceEnd::Escape));
    EXPECT_EQ(Cells(d, 0)[kCellTitle], "Nom");
    EXPECT_FALSE(m_doc.IsModified());
    // A typed title.
    ClickCell(d, 0, kCellTitle);
    ASSERT_TRUE(list.UserEditorType(CListCtrlEdit::kDefaultId, " complet"));
    ASSERT_TRUE(list.UserEditorEvent(CListCtrlEdit::kDefaultId, ui::InPlaceEnd::Enter));
    EXPECT_EQ(Cells(d, 0)[kCellTitle], "Nom complet");
    // The width editor takes digits only; a width of 0 is kept.
    ClickCell(d, 0, kCellWidth);
    EXPECT_TRUE(list.FindEditor(CListCtrlEdit::kDefaultId)->numeric);
    list.SetEditorContent(CListCtrlEdit::kDefaultId, "");
    ASSERT_TRUE(list.UserEditorType(CListCtrlEdit::kDefaultId, "0"));
    ASSERT_TRUE(list.UserEditorEvent(CListCtrlEdit::kDefaultId, ui::InPlaceEnd::FocusLost));
    EXPECT_EQ(Cells(d, 0)[kCellWidth], "0");
    // Each alignment of the drop-down list.
    for (const auto& [index, text] : std::vector<std::pair<int32_t, std::string>>{
             {2, "Centré"}, {0, "Gauche"}, {1, "Droite"}}) {
      ClickCell(d, 0, kCellAlignment);
      const ui::InPlaceEditor* combo = list.FindEditor(CListCtrlCombo::kDefaultId);
      ASSERT_TRUE(combo->visible);
      EXPECT_EQ(combo->items, PrintColumnAlignmentChoices());
      ASSERT_TRUE(list.UserEditorEvent(CListCtrlCombo::kDefaultId, ui::InPlaceEnd::SelChange,
                                       index));
      ASSERT_TRUE(list.UserEditorEvent(CListCtrlCombo::kDefaultId, ui::InPlaceEnd::FocusLost));
      EXPECT_EQ(Cells(d, 0)[kCellAlignment], text);
      const CPrintColumnInfo& stored = d.GetModel().GetRows()[0];
      EXPECT_EQ(stored.m_nAlignment, text == "Gauche" ? -1 : text == "Droite" ? 1 : 0);
    }
    // The keyword chooser offers the vocabulary.
    ClickCell(d, 0, kCellKeyword);
    const ui::InPlaceEditor* combo = list.FindEditor(CListCtrlCombo::kDefaultId);
    ASSERT_TRUE(combo->visible);
    EXPECT_EQ(combo->items, GetPrintColumnKeywordChoices(m_doc));
    EXPECT_EQ(combo->items[static_cast<size_t>(combo->selection)], "NAME");
    ASSERT_TRUE(list.UserEditorEvent(CListCtrlCombo::kDefaultId, ui::InPlaceEnd::SelChange, 36));
    ASSERT_TRUE(list.UserEditorEvent(CListCtrlCombo::kDefaultId, ui::InPlaceEnd::FocusLost));
    EXPECT_EQ(Cells(d, 0)[kCellKeyword], "CHRONO");
  });
  EXPECT_EQ(Slot(kPrintRegistrations), std::make_pair(1, std::string("CHRONO\tNom complet\t0\t1\n")));
  // The default radio keeps the rows and clears the flag.
  Run([](D& d) { ASSERT_TRUE(d.UserClick(D::IDC_DEFAULT_COLUMNS)); });
  EXPECT_EQ(Slot(kPrintRegistrations), std::make_pair(0, std::string("CHRONO\tNom complet\t0\t1\n")));
}

// The orientation belongs to each print type and each user print.
TEST_F(CDlgPrintColumnsTest, LandscapeKeptPerTypeAndPerUserPrint) {
  CPrPerso& podium = Print("Podium");
  CPrPerso& tours = Print("Tours");
  tours.m_bLandscape = 1;
  m_ui.QueueDialog(D::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCount(D::IDC_LAYOUT), 6);
    EXPECT_EQ(d.GetCurSel(D::IDC_LAYOUT), 5) << "the print the definitions dialog shows";
    EXPECT_EQ(d.GetCurSel(D::IDC_ORIENTATION), 1);
    ASSERT_TRUE(d.UserSelect(D::IDC_ORIENTATION, 0));
    ASSERT_TRUE(d.UserSelect(D::IDC_LAYOUT, 4));
    EXPECT_EQ(d.GetCurSel(D::IDC_ORIENTATION), 0);
    ASSERT_TRUE(d.UserSelect(D::IDC_ORIENTATION, 1));
    ASSERT_TRUE(d.UserSelect(D::IDC_LAYOUT, 2));
    ASSERT_TRUE(d.UserSelect(D::IDC_ORIENTATION, 1));
    ASSERT_TRUE(d.UserSelect(D::IDC_LAYOUT, 0));
    EXPECT_EQ(d.GetCurSel(D::IDC_ORIENTATION), 0);
    d.PressEscape();
  });
  EXPECT_TRUE(RunUserPrintColumnsDialog(m_doc, {&podium, &tours}, tours));
  EXPECT_EQ(podium.m_bLandscape, 1);
  EXPECT_EQ(tours.m_bLandscape, 0);
  // Only the category ranking's flag (the second of the four) changed.
  EXPECT_EQ(m_doc.m_landscapeByPrintType, (std::array<int32_t, 4>{0, 1, 0, 0}));
  EXPECT_EQ(Slot(kPrintCategoryRanking).first, 0);
}

// A file that cannot be read keeps the rows (closing stored an empty layout before); export
// adds ".prc" when missing and writes the lines of the layout format.
TEST_F(CDlgPrintColumnsTest, ImportKeepsRowsOnFailureAndExportWritesTheFormat) {
  SetSlot(kPrintRegistrations, 1, "NAME\tNom\t30\t-1\n<SEP>\nNUMBER\tDos.\t6\t1\n");
  const fs::path missing = m_dir / "absent.prc";
  const fs::path imported = m_dir / "in.prc";
  // Written by hand from the layout format: a comment, CR LF and a comma as separators.
  testkit::WriteFile(imported, "; colonnes\r\nRG-GAL,Place,5,0\r\n<SEP>\r\nCHRONO\tTemps\t10\r\n");
  m_ui.QueueFile(missing.string());
  m_ui.QueueAnswer(ui::IDOK, "Erreur ouverture fichier");
  m_ui.QueueFile(imported.string());
  m_ui.QueueFile((m_dir / "cols").string());
  m_ui.QueueFile((m_dir / "COLS.PrC").string());
  Run([](D& d) {
    ASSERT_TRUE(d.UserClick(D::IDC_IMPORT));
    EXPECT_EQ(d.GetList(D::IDC_LIST).GetItemCount(), 3);
    EXPECT_EQ(Keywords(d.GetModel().GetRows()), (std::vector<std::string>{"NAME", "|", "NUMBER"}));
    ASSERT_TRUE(d.UserClick(D::IDC_IMPORT));
    EXPECT_EQ(Keywords(d.GetModel().GetRows()), (std::vector<std::string>{"RG-GAL", "|", "CHRONO"}));
    ASSERT_TRUE(d.UserClick(D::IDC_EXPORT));
    ASSERT_TRUE(d.UserClick(D::IDC_EXPORT));
  });
  const std::string golden = "RG-GAL\tPlace\t5\t0\n<SEP>\nCHRONO\tTemps\t10\t-1\n";
  EXPECT_EQ(testkit::ReadFile(m_dir / "cols.prc"), golden);
  EXPECT_EQ(testkit::ReadFile(m_dir / "COLS.PrC"), golden);
  EXPECT_FALSE(fs::exists(m_dir / "COLS.PrC.prc"));
  EXPECT_EQ(Slot(kPrintRegistrations), std::make_pair(1, golden));
  ASSERT_GE(m_ui.FileChoosers().size(), 4u);
  EXPECT_EQ(m_ui.FileChoosers()[0].title, "Fichier configuration Classement");
  EXPECT_EQ(m_ui.FileChoosers()[2].title, "Fichier configuration impression");
}

// Custom columns on an empty layout ask whether to start from the default ones; Reset asks too.
TEST_F(CDlgPrintColumnsTest, QuestionsOfCustomColumnsAndReset) {
  AddRunner(AddRace("10 km"), 12);
  const CPrintColumnList defaults = GetDefaultColumnsRegistrations(
      nullptr, MeasureListWidths(m_doc.GetRunnerList(), m_doc.m_bWholeSeconds != 0));
  ASSERT_FALSE(defaults.empty());
  // No: an empty custom layout.
  m_ui.QueueAnswer(ui::IDNO, "Voulez-vous initialiser vos colonnes avec celles par défaut ?");
  Run([](D& d) {
    ASSERT_TRUE(d.UserClick(D::IDC_CUSTOM_COLUMNS));
    EXPECT_EQ(d.GetList(D::IDC_LIST).GetItemCount(), 0);
    EXPECT_TRUE(d.IsItemEnabled(D::IDC_IMPORT));
  });
  EXPECT_EQ(Slot(kPrintRegistrations), std::make_pair(1, std::string()));
  // Yes: the default columns of the registrations.
  m_ui.QueueAnswer(ui::IDYES, "Voulez-vous initialiser");
  Run([&defaults](D& d) {
    ASSERT_TRUE(d.UserClick(D::IDC_CUSTOM_COLUMNS));
    EXPECT_EQ(d.GetModel().GetRows(), defaults);
  });
  EXPECT_EQ(Slot(kPrintRegistrations), std::make_pair(1, FormatPrintColumns(defaults)));
  // Reset answered No changes nothing; a menu dismissed neither.
  SetSlot(kPrintRegistrations, 1, "NAME\tNom\t30\t-1\n");
  m_doc.SetModifiedFlag(false);
  m_ui.QueueAnswer(ui::IDNO, "Ceci va réinitialiser les colonnes d'impression");
  Run([this](D& d) {
    Menu(d, -1, kResetToDefaultColumns);
    Menu(d, 0, 0);
    EXPECT_EQ(Keywords(d.GetModel().GetRows()), std::vector<std::string>{"NAME"});
  });
  EXPECT_EQ(Slot(kPrintRegistrations), std::make_pair(1, std::string("NAME\tNom\t30\t-1\n")));
  // The menu's insertions and removal, renumbered.
  m_ui.QueueAnswer(ui::IDYES, "Ceci va réinitialiser");
  Run([this, &defaults](D& d) {
    Menu(d, 0, kInsertSeparatorBefore);
    EXPECT_EQ(Cells(d, 1), (std::vector<std::string>{"2", "NAME", "Nom", "Gauche", "30"}));
    Menu(d, 1, kRemoveColumn);
    Menu(d, -1, kInsertColumnAtEnd);
    EXPECT_EQ(Cells(d, 1), (std::vector<std::string>{"2", "", "", "Gauche", "5"}));
    EXPECT_TRUE(d.GetList(D::IDC_LIST).IsRowSelected(1));
    Menu(d, -1, kResetToDefaultColumns);
    EXPECT_EQ(d.GetModel().GetRows(), defaults);
  });
  EXPECT_TRUE(m_doc.IsModified());
}

// In English the panel's button reads "Configure", and "Stop conf." while the panel shows.
TEST_F(CDlgPrintColumnsTest, ThePanelButtonSpeaksTheProgramsLanguage) {
  InstallRankingLists(m_frame);
  m_frame.SetDocument(&m_doc);
  m_frame.SetPrintRace(AddRace("10 km"));
  m_frame.SetType(kPrintGeneralRanking);
  g_bLangFR = false;
  const bool opened = OpenPrintPreview(m_frame);
  g_bLangFR = true;
  ASSERT_TRUE(opened);
  ui::PreviewWindow* preview = GetPrintPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetButtonText(ui::PreviewWindow::ID_PREVIEW_COLUMNS), "Configure");
  ASSERT_TRUE(preview->OnCommand(ui::PreviewWindow::ID_PREVIEW_COLUMNS));
  EXPECT_EQ(preview->GetButtonText(ui::PreviewWindow::ID_PREVIEW_COLUMNS), "Stop conf.");
  EXPECT_TRUE(ClosePrintPreview());
}

// The panel beside the preview: the previewed layout, the chooser off, the selected column
// shaded with custom columns only, and the competition's user prints as they are now.
TEST_F(CDlgPrintColumnsTest, PanelShadesTheSelectedColumnAndForgetsDeletedPrints) {
  InstallRankingLists(m_frame);
  m_frame.SetDocument(&m_doc);
  CCourse* race = AddRace("10 km");
  race->m_startTime.SetTime(9, 0, 0, 0);
  for (int32_t bib = 1; bib <= 3; ++bib) {
    CRunner* runner = AddRunner(race, bib);
    CChrono arrival;
    arrival.SetTime(9, 40, bib, 0);
    runner->SetRawTime(arrival);
  }
  SetSlot(kPrintGeneralRanking, 1,
          "RG-GAL\tPlace\t5\t0\nNAME\tNom\t25\t-1\nNUMBER\tDos.\t5\t1\nCHRONO\tTemps\t10\t1\n");
  Print("Podium");
  CPrPerso* tours = &Print("Tours");
  m_frame.SetPrintRace(race);
  m_frame.SetType(kPrintGeneralRanking);
  ASSERT_TRUE(OpenPrintPreview(m_frame));
  ui::PreviewWindow* preview = GetPrintPreview();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(HasPrintColumnsPanel());
  EXPECT_FALSE(IsPrintColumnsPanelVisible());
  EXPECT_EQ(preview->GetButtonText(ui::PreviewWindow::ID_PREVIEW_COLUMNS), "Configurer");
  ASSERT_TRUE(preview->OnCommand(ui::PreviewWindow::ID_PREVIEW_COLUMNS));
  EXPECT_TRUE(IsPrintColumnsPanelVisible());
  EXPECT_EQ(preview->GetButtonText(ui::PreviewWindow::ID_PREVIEW_COLUMNS), "Fin de conf.");
  D& panel = *GetPrintColumnsPanel();
  EXPECT_EQ(panel.GetCurSel(D::IDC_LAYOUT), 1);
  EXPECT_FALSE(panel.IsItemEnabled(D::IDC_LAYOUT));
  EXPECT_EQ(Items(panel, D::IDC_LAYOUT).size(), 6u);
  // The third row shades the third column, also once the preview is laid out again.
  EXPECT_EQ(ShadedPixels(*preview), 0);
  ClickCell(panel, 2, kCellNumber);
  m_ui.RunPostedCalls();
  EXPECT_EQ(GetPageModel().GetHighlightedColumn(), 2);
  EXPECT_GT(ShadedPixels(*preview), 0);
  ASSERT_TRUE(panel.UserClick(D::IDC_WIDEN));
  m_ui.RunPostedCalls();
  EXPECT_EQ(GetPageModel().GetHighlightedColumn(), 2);
  ASSERT_NE(preview->RenderPage(600), nullptr);
  EXPECT_NE(Slot(kPrintGeneralRanking).second.find("NUMBER\tDos.\t6\t1"), std::string::npos);
  // Default columns: no shading.
  ASSERT_TRUE(panel.UserClick(D::IDC_DEFAULT_COLUMNS));
  m_ui.RunPostedCalls();
  EXPECT_EQ(GetPageModel().GetHighlightedColumn(), -1);
  EXPECT_EQ(ShadedPixels(*preview), 0);
  ASSERT_TRUE(panel.UserClick(D::IDC_CUSTOM_COLUMNS));
  m_ui.RunPostedCalls();
  EXPECT_EQ(GetPageModel().GetHighlightedColumn(), 2);
  // Hidden by the button, and by the end of the preview.
  ASSERT_TRUE(preview->OnCommand(ui::PreviewWindow::ID_PREVIEW_COLUMNS));
  EXPECT_FALSE(IsPrintColumnsPanelVisible());
  EXPECT_EQ(GetPageModel().GetHighlightedColumn(), -1);
  ShowPrintColumnsPanel(true);
  EXPECT_TRUE(ClosePrintPreview());
  EXPECT_FALSE(IsPrintColumnsPanelVisible());
  EXPECT_TRUE(HasPrintColumnsPanel());

  // A user print deleted (as the definitions dialog's OK does): the next fill offers it no
  // more, and opening the panel for it is ignored.
  OpenPrintColumnsPanelForUserPrint(m_doc, tours);
  EXPECT_EQ(panel.GetCurSel(D::IDC_LAYOUT), 5);
  m_doc.GetCustomPrints().pop_back();
  OpenPrintColumnsPanelForUserPrint(m_doc, tours);
  OpenPrintColumnsPanel(m_doc, kPrintTeamRanking);
  EXPECT_EQ(Items(panel, D::IDC_LAYOUT),
            (std::vector<std::string>{"Inscriptions", "Classement Général",
                                      "Classement par Catégories", "Classement par Equipes",
                                      "Podium"}));
  EXPECT_EQ(panel.GetUserPrints().size(), 1u);
  EXPECT_EQ(panel.GetCurSel(D::IDC_LAYOUT), 3);
  // A list without columns destroys the panel.
  m_frame.SetType(kPrintRaceList);
  static_cast<void>(OpenPrintPreview(m_frame));
  EXPECT_FALSE(HasPrintColumnsPanel());
}

// The preview of a user print opens the panel on that print; its columns and orientation are
// the print's own.
TEST_F(CDlgPrintColumnsTest, UserPrintPreviewOpensThePanelOnThatPrint) {
  InstallUserDefinedPrint(m_frame);
  m_frame.SetDocument(&m_doc);
  m_frame.SetPrintRace(AddRace("10 km"));
  Print("Podium");
  CPrPerso& tours = Print("Tours");
  tours.m_bHasLayoutText = 1;
  tours.m_strLayoutText = "NAME\tNom\t20\t-1\nPASS\tTours\t5\t1\n";
  m_frame.SetUserPrint(&tours, &tours);
  m_frame.SetType(kPrintUserDefined);
  ASSERT_TRUE(OpenPrintPreview(m_frame));
  ASSERT_TRUE(HasPrintColumnsPanel());
  D& panel = *GetPrintColumnsPanel();
  EXPECT_EQ(panel.GetCurSel(D::IDC_LAYOUT), 5);
  EXPECT_EQ(panel.GetCurrentLayout(), (PrintColumnsLayout{kPrintUserDefined, &tours}));
  EXPECT_EQ(Keywords(panel.GetModel().GetRows()), (std::vector<std::string>{"NAME", "PASS"}));
  ShowPrintColumnsPanel(true);
  ClickCell(panel, 1, kCellNumber);
  ASSERT_TRUE(panel.UserClick(D::IDC_UP));
  ASSERT_TRUE(panel.UserSelect(D::IDC_ORIENTATION, 1));
  m_ui.RunPostedCalls();
  EXPECT_EQ(tours.m_strLayoutText, "PASS\tTours\t5\t1\nNAME\tNom\t20\t-1\n");
  EXPECT_EQ(tours.m_bLandscape, 1);
  EXPECT_EQ(GetPageModel().GetHighlightedColumn(), 0);
  ASSERT_NE(GetPrintPreview(), nullptr);
  EXPECT_TRUE(GetPrintPreview()->IsLandscape()) << "laid out again in the new orientation";
  EXPECT_TRUE(IsDefaultPrinterLandscape());
  SetDefaultPrinterLandscape(false);
}
