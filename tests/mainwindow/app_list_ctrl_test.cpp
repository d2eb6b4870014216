#include "mainwindow/app_list_ctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/main_view_columns.h"
#include "model/chrono.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/ori_desc.h"
#include "model/runner.h"
#include "model/team.h"
#include "ui/recording_surface.h"
#include "ui/services.h"

namespace {

// A row with a name (column 0), a time in seconds (column 1, -1 unset: after every set one),
// a check box (column 2) and a long text (column 3).
class TestRow : public CAppListItemData {
 public:
  TestRow(std::string name, int32_t time) : m_name(std::move(name)), m_time(time) {}
  bool IsEnabled() const override { return enabled; }
  bool GetCheck(int32_t column, int32_t& state) const override {
    if (column != 2) return false;
    state = check;
    return true;
  }
  void SetCheck(int32_t column, int32_t state) override {
    if (column == 2) check = state;
  }
  bool GetCellText(int32_t column, std::string& text) const override {
    switch (column) {
      case 0: text = m_name; break;
      case 1: text = m_time < 0 ? "" : std::to_string(m_time); break;
      case 2: text = check == 2 ? "oui" : ""; break;
      case 3: text = longText; break;
      default: text.clear();
    }
    return !text.empty();
  }
  int32_t Compare(const CAppListItemData& other, int32_t column, bool ascending) const override {
    const auto& o = static_cast<const TestRow&>(other);
    int32_t r = 0;
    if (column == 1) {
      // An unset time sorts after every set one, in both directions: no strict order.
      if (m_time < 0 || o.m_time < 0) return m_time < 0 ? (o.m_time < 0 ? 0 : 1) : -1;
      r = m_time < o.m_time ? -1 : m_time > o.m_time ? 1 : 0;
    } else {
      r = m_name.compare(o.m_name);
      r = r < 0 ? -1 : r > 0 ? 1 : 0;
    }
    return ascending ? r : -r;
  }
  bool GetCellColors(int32_t, int32_t, bool, uint32_t&, uint32_t&) const override { return false; }

  std::string m_name;
  int32_t m_time;
  int32_t check = 0;
  bool enabled = true;
  std::string longText;
};

CAppListColumnDesc Desc(int32_t id, const std::string& title, int32_t rule, bool sortable = true,
                        int32_t check = -1) {
  return CAppListColumnDesc(id, title, 2, rule, nullptr, check, sortable, true);
}

class AppListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list.SetHeadlessMetrics({.rowHeight = 17, .headerHeight = 20, .client = {600, 400},
                             .scrollBarWidth = 16});
    ctrl.Attach(list);
  }
  void AddRows(std::vector<std::pair<std::string, int32_t>> rows) {
    for (auto& [name, time] : rows) {
      storage.push_back(std::make_unique<TestRow>(name, time));
      ctrl.AppendRow(storage.back().get());
    }
  }
  // One name column and `count` rows "r000", "r001"... in that order.
  void AddNumberedRows(int32_t count) {
    ctrl.AddColumn(0, Desc(0, "Nom", 100), true);
    for (int32_t i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "r%03d", i);
      AddRows({{name, i}});
    }
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int32_t r = 0; r < ctrl.GetRowCount(); ++r) {
      names.push_back(static_cast<TestRow*>(ctrl.GetRowData(r))->m_name);
    }
    return names;
  }
  std::vector<int32_t> Widths() const {
    std::vector<int32_t> widths;
    ctrl.GetColumnWidths(widths);
    return widths;
  }
  // Column identifiers from left to right on screen.
  std::vector<int32_t> ScreenIds() const {
    std::vector<int32_t> ids;
    for (int32_t index : list.GetColumnOrder()) ids.push_back(list.GetColumn(index).subItem);
    return ids;
  }

  ui::ListControl list;
  CAppListCtrl ctrl;
  std::vector<std::unique_ptr<TestRow>> storage;
};

// --- Width rules -----------------------------------------------------------------------------

struct WidthCase {
  const char* what;
  std::vector<float> rules;
  std::vector<bool> shown;
  int32_t rows;
  std::vector<int32_t> expected;
};

TEST_F(AppListTest, WidthRules) {
  // Client 600 wide; while the rows fit one page 16 pixels stay free for a scroll bar.
  const std::vector<WidthCase> cases = {
      {"fractions above 1 scaled to share the rest", {100, 0.6F, 0.6F}, {}, 0, {100, 242, 242}},
      {"fractions without share column take the rest", {84, 0.25F, 0.25F}, {}, 0, {84, 250, 250}},
      {"fraction and shares", {84, 0.5F, 0, 0}, {}, 0, {84, 250, 125, 125}},
      {"rule -1 widest text, rule -2 header", {-1, -2, 0}, {}, 2, {46, 39, 499}},
      {"spare shared among shown columns", {100, 200}, {}, 0, {242, 342}},
      {"no room kept when rows pass a page", {100, 0}, {}, 30, {100, 500}},
      {"a share of nothing is 30", {84, 1.0F, 0}, {}, 0, {84, 500, 30}},
      {"hidden fraction keeps out of the sum", {84, 0.5F, 0.5F}, {true, true, false}, 0,
       {84, 500, 250}},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.what);
    CAppListCtrl fresh;
    ui::ListControl l;
    l.SetHeadlessMetrics({.rowHeight = 17, .headerHeight = 20, .client = {600, 400},
                          .scrollBarWidth = 16});
    fresh.Attach(l);
    const char* titles[] = {"Nom", "Nom", "Nom", "Nom"};
    for (size_t i = 0; i < c.rules.size(); ++i) {
      CAppListColumnDesc d = Desc(static_cast<int32_t>(i == 0 ? 0 : 10 + i), titles[i], 0);
      d.widthRule = c.rules[i];
      fresh.AddColumn(static_cast<int32_t>(i), d, c.shown.empty() || c.shown[i]);
    }
    std::vector<std::unique_ptr<TestRow>> rows;
    for (int32_t r = 0; r < c.rows; ++r) {
      rows.push_back(std::make_unique<TestRow>(r == 0 ? "Durand" : "Li", r));
      fresh.AppendRow(rows.back().get());
    }
    fresh.AdjustColumnWidths();
    std::vector<int32_t> widths;
    fresh.GetColumnWidths(widths);
    EXPECT_EQ(widths, c.expected);
    EXPECT_FALSE(l.IsPaintingLocked());
  }
}

TEST_F(AppListTest, ContentWidthsAndCellMeasure) {
  ctrl.AddColumn(0, Desc(0, "Nom", 80), true);
  ctrl.AddColumn(1, Desc(2, "Ok", 80, true, 0), true);
  ctrl.AddColumn(2, Desc(1, "Temps", 80), false);
  AddRows({{"Durand", 5}, {"Li", -1}});
  // Header cell: 16 + text 21 + 2 = 39; rows: 4 + 42.
  EXPECT_EQ(ctrl.GetHeader().MeasureItem(0), 39);
  EXPECT_EQ(ctrl.GetColumnContentWidth(0), 46);
  // Header check column: 16 + 16 + 14 + 2; a ticked row: 4 + 16 + "oui".
  storage[0]->check = 2;
  EXPECT_EQ(ctrl.GetColumnContentWidth(2), 48);
  EXPECT_EQ(ctrl.MeasureCell(storage[0].get(), 2), 4 + 16 + 2 + 21);
  EXPECT_EQ(ctrl.MeasureCell(storage[1].get(), 1), 0) << "nothing to show";
  EXPECT_EQ(ctrl.GetColumnContentWidth(1), 30) << "hidden: starts from 30";
}

// --- Column menu -----------------------------------------------------------------------------

TEST_F(AppListTest, ColumnMenuEntries) {
  for (int32_t i = 0; i < 80; ++i) {
    CAppListColumnDesc d = Desc(i, i == 3 ? "" : "C" + std::to_string(i), 60);
    d.userHideable = i != 1;
    if (i == 5) d.menuName = "Menu5";
    ctrl.AddColumn(i, d, i < 4);
  }
  const ui::Menu menu = ctrl.BuildColumnMenu();
  EXPECT_EQ(menu.Items().front().id, 1501);
  EXPECT_EQ(menu.Items().back().id, 1500);
  EXPECT_EQ(menu.FindItem(1502 + 3), nullptr) << "no title, no menu name: no entry";
  ASSERT_NE(menu.FindItem(1503), nullptr);
  EXPECT_FALSE(menu.FindItem(1503)->enabled) << "not hideable: greyed";
  EXPECT_TRUE(menu.FindItem(1502)->checked);
  EXPECT_FALSE(menu.FindItem(1502 + 4)->checked);
  EXPECT_EQ(menu.FindItem(1502 + 5)->text, "Menu5");
  for (const ui::MenuItem& item : menu.Items()) {
    if (item.id >= 1502) {
      EXPECT_EQ(item.newColumn, item.id == 1502 + 15 || item.id == 1502 + 32 ||
                                    item.id == 1502 + 49 || item.id == 1502 + 66)
          << item.id;
    }
    EXPECT_TRUE(item.separator || (item.id >= 1500 && item.id <= 1571)) << item.id;
  }
  EXPECT_NE(menu.FindItem(1571), nullptr);
  // Toggling from the menu.
  ctrl.OnColumnMenuCommand(1502 + 10);
  EXPECT_EQ(ctrl.GetColumnDesc(10).position, 4);
  ctrl.OnColumnMenuCommand(1502 + 10);
  EXPECT_EQ(ctrl.GetColumnDesc(10).position, -1);
  ctrl.OnColumnMenuCommand(1500);
  EXPECT_EQ(ctrl.GetShownColumnCount(), 4) << "default columns back";
}

// --- Sorting ---------------------------------------------------------------------------------

TEST_F(AppListTest, HeaderClicksSortTwiceAndUnsortableChangesNothing) {
  ctrl.AddColumn(0, Desc(0, "Nom", 100), true);
  ctrl.AddColumn(1, Desc(1, "Temps", 100), true);
  ctrl.AddColumn(2, Desc(3, "Texte", 100, false), true);
  AddRows({{"b", 30}, {"d", -1}, {"a", 10}, {"c", -1}, {"e", 10}});
  EXPECT_TRUE(list.UserClickHeader(1, {150, 10}));
  bool ascending = false;
  EXPECT_EQ(ctrl.GetSortColumn(ascending), 1);
  EXPECT_TRUE(ascending);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "e", "b", "d", "c"})) << "stable, unset last";
  list.UserClickHeader(1, {150, 10});
  EXPECT_EQ(ctrl.GetSortColumn(ascending), 1);
  EXPECT_FALSE(ascending);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "a", "e", "d", "c"}));
  list.UserClickHeader(2, {250, 10});
  EXPECT_EQ(ctrl.GetSortColumn(ascending), 1) << "an unsortable column changes nothing";
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "a", "e", "d", "c"}));
  EXPECT_FALSE(ctrl.SortByColumn(3, true));
}

TEST_F(AppListTest, SortKeepsSelectionAndShowsFirstSelectedRow) {
  AddNumberedRows(100);
  list.SetMultipleSelection(true);
  list.SelectRow(0);
  list.SelectRow(1);
  ASSERT_TRUE(ctrl.SortByColumn(0, false));
  EXPECT_EQ(list.GetSelectedRows(), (std::vector<int32_t>{98, 99}));
  EXPECT_GE(list.GetTopRow() + list.GetCountPerPage(), 99) << "the selected row is on screen";
  EXPECT_EQ(ctrl.GetRowCount(), 100);
}

// With every row selected (Ctrl+A) a header click keeps every row selected and the focus on its
// row's object, and tells the list's owner of the new selection once: the owner checks the
// commands and the first runner's detections at each notice, and a notice a row made the window
// wait a second over 60,000 runners. A part of the rows selected moves with its rows, in one
// step too.
TEST_F(AppListTest, AHeaderClickSetsTheSelectionInOneStep) {
  AddNumberedRows(100);
  list.SetMultipleSelection(true);
  int32_t notices = 0;
  list.onSelectionChanged = [&notices] { ++notices; };
  list.SelectAll();
  list.SetFocusedRow(3);
  notices = 0;
  ASSERT_TRUE(list.UserClickHeader(0, {50, 10}));
  EXPECT_EQ(notices, 0) << "sorted as it was: nothing moved";
  ASSERT_TRUE(list.UserClickHeader(0, {50, 10}));
  EXPECT_EQ(Names().front(), "r099");
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(list.GetSelectedCount(), 100);
  EXPECT_EQ(list.GetFocusedRow(), 96) << "the focus stays on r003";

  ASSERT_TRUE(list.UserClickRow(0));
  ASSERT_TRUE(list.UserClickRow(1, true));
  notices = 0;
  ASSERT_TRUE(list.UserClickHeader(0, {50, 10}));
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(list.GetSelectedRows(), (std::vector<int32_t>{98, 99}));
  EXPECT_EQ(list.GetFocusedRow(), 98) << "r098, the row clicked last";
}

// A row added to a sorted list goes where the sort puts it, after the rows it equals, in both
// directions; an unsorted list takes it at the end.
TEST_F(AppListTest, RowInsertedWhereTheSortPutsIt) {
  ctrl.AddColumn(0, Desc(0, "Nom", 100), true);
  AddRows({{"d", 0}, {"b", 0}, {"f", 0}});
  TestRow unsorted("a", 0);
  EXPECT_EQ(ctrl.InsertRowSorted(&unsorted), 3);
  for (const bool ascending : {true, false}) {
    SCOPED_TRACE(ascending);
    ASSERT_TRUE(ctrl.SortByColumn(0, ascending));
    TestRow row("c", 1);
    TestRow equal("c", 2);
    const int32_t at = ctrl.InsertRowSorted(&row);
    const int32_t after = ctrl.InsertRowSorted(&equal);
    EXPECT_EQ(at, 2);
    EXPECT_EQ(after, at + 1) << "after the row it equals";
    EXPECT_EQ(Names(), ascending ? (std::vector<std::string>{"a", "b", "c", "c", "d", "f"})
                                 : (std::vector<std::string>{"f", "d", "c", "c", "b", "a"}));
    ctrl.DeleteAllRows();
    AddRows({{"d", 0}, {"b", 0}, {"f", 0}, {"a", 0}});
  }
}

TEST_F(AppListTest, HidingColumnsKeepsOrClearsTheSortMark) {
  ctrl.AddColumn(0, Desc(0, "Nom", 100), true);
  ctrl.AddColumn(1, Desc(1, "Temps", 100), true);
  ctrl.AddColumn(2, Desc(3, "Texte", 100), true);
  ASSERT_TRUE(ctrl.SortByColumn(3, true));
  ctrl.ShowColumn(ctrl.GetColumnDesc(0), false);
  bool ascending = false;
  EXPECT_EQ(ctrl.GetSortColumn(ascending), 3) << "hidden left of it: the mark stays on its column";
  EXPECT_EQ(ctrl.GetHeader().GetSortColumn(), 1);
  ctrl.ShowColumn(ctrl.GetColumnDesc(2), false);
  EXPECT_EQ(ctrl.GetSortColumn(ascending), -1) << "the sort column hidden";
  EXPECT_EQ(ctrl.GetHeader().GetSortColumn(), -1);
}

// --- Saved layouts ---------------------------------------------------------------------------

TEST_F(AppListTest, OrderAndWidthsRoundTripAndDamagedOrderRefused) {
  for (int32_t i = 0; i < 5; ++i) ctrl.AddColumn(i, Desc(i, "C" + std::to_string(i), 60), i < 4);
  // A column shown again from the menu comes last in the list's columns, out of list order.
  ctrl.ShowColumn(ctrl.GetColumnDesc(0), false);
  ctrl.ShowColumn(ctrl.GetColumnDesc(0), true);
  ctrl.ShowColumn(ctrl.GetColumnDesc(4), true);
  list.UserDragColumn(list.GetColumnOrder()[3], 0);
  list.UserDragColumn(list.GetColumnOrder()[4], 1);
  const std::vector<int32_t> screen = ScreenIds();
  std::vector<int32_t> order;
  ctrl.GetColumnOrder(order);
  ctrl.GetColumnDesc(2).minWidth = 20;
  ctrl.SetColumnWidths({61, 62, 63, 64, 65});
  const std::vector<int32_t> widths = Widths();

  ctrl.RestoreDefaultColumns();
  ASSERT_TRUE(ctrl.SetColumnOrder(order));
  EXPECT_EQ(ScreenIds(), screen);
  ctrl.SetColumnWidths(widths);
  EXPECT_EQ(Widths(), widths);

  const std::vector<std::vector<int32_t>> damaged = {
      {0, 0, 1, -1, -1}, {0, 2, -1, -1, -1}, {5, -1, -1, -1, -1}, {-2, 0, -1, -1, -1}};
  for (const auto& bad : damaged) {
    EXPECT_FALSE(ctrl.SetColumnOrder(bad));
    EXPECT_EQ(ScreenIds(), screen) << "nothing changed";
  }
  // Shorter lists are applied as far as they go.
  EXPECT_TRUE(ctrl.SetColumnOrder({1, 0}));
  EXPECT_EQ(ScreenIds(), (std::vector<int32_t>{1, 0}));
}

TEST_F(AppListTest, SavedWidthsKeptWithinLimits) {
  ctrl.AddColumn(0, Desc(0, "Nom", 100), true);
  ctrl.AddColumn(1, Desc(1, "Temps", 100), true);
  ctrl.AddColumn(2, Desc(3, "Texte", 100), false);
  ctrl.GetColumnDesc(1).maxWidth = 300;
  ctrl.SetColumnWidths({5, 100000, -7});
  EXPECT_EQ(Widths(), (std::vector<int32_t>{20, 300, 100}));
  // The user's drag is held to the same limits.
  list.UserResizeColumn(1, 2);
  EXPECT_EQ(list.GetColumnWidth(1), 20);
}

// --- Header and cells on the recording surface -----------------------------------------------

std::vector<std::pair<platform::Point, platform::Point>> Lines(const ui::RecordingSurface& s,
                                                               ui::Color color) {
  std::vector<std::pair<platform::Point, platform::Point>> lines;
  for (const ui::DrawOp& op : s.OpsOf("line")) {
    if (op.pen.color == color) lines.emplace_back(op.points[0], op.points[1]);
  }
  return lines;
}

TEST_F(AppListTest, HeaderSortMarksGoldLineAndCentredTitleAfterCheckBox) {
  ctrl.AddColumn(0, Desc(0, "Nom", 100, true, 0), true);
  ctrl.AddColumn(1, Desc(1, "Temps", 100), true);
  CAppHeaderCtrl::ItemLayout layout;
  ASSERT_TRUE(ctrl.GetHeader().ComputeItemLayout(nullptr, {1, 0, 99, 20}, 0, layout));
  EXPECT_EQ(layout.checkRect, (platform::Rect{3, 4, 14, 15}));
  EXPECT_EQ(layout.textRect, (platform::Rect{46, 0, 67, 20})) << "centred after the check box";

  const ui::Color text = ui::GetSysColor(ui::SysColor::BtnText);
  for (bool ascending : {true, false}) {
    ASSERT_TRUE(ctrl.SortByColumn(1, ascending));
    ui::RecordingSurface s({600, 400});
    list.Paint(s, {0, 0, 600, 20});
    const auto gold = Lines(s, CAppHeaderCtrl::kSortLineColor);
    ASSERT_EQ(gold.size(), 1u);
    EXPECT_EQ(gold[0].first, (platform::Point{101, 18}));
    // The mark in the item {101, 0, 199, 20}: widths 7, 5, 3, 1 from x 190.
    std::vector<std::pair<platform::Point, platform::Point>> mark;
    for (const auto& l : Lines(s, text)) {
      if (l.first.y == l.second.y && l.first.x >= 190 && l.first.x < 199) mark.push_back(l);
    }
    ASSERT_EQ(mark.size(), 4u);
    const int32_t y0 = ascending ? 12 : 8;
    const int32_t step = ascending ? -1 : 1;
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(mark[i].first, (platform::Point{190 + i, y0 + step * i}));
      EXPECT_EQ(mark[i].second.x - mark[i].first.x, 7 - 2 * i);
    }
  }
  // The title of a sorted column too wide is cut before the mark.
  ctrl.GetColumnDesc(1).title = std::string(40, 'x');
  ASSERT_TRUE(ctrl.GetHeader().ComputeItemLayout(nullptr, {101, 0, 199, 20}, 1, layout));
  EXPECT_EQ(layout.textRect.right, 199 - 2 - 11);
}

TEST_F(AppListTest, CellLayoutAndDrawing) {
  ctrl.AddColumn(0, Desc(0, "Nom", 100), true);
  ctrl.AddColumn(1, Desc(2, "Ok", 100), true);
  AddRows({{"abc", 1}, {"gris", 2}});
  storage[0]->check = 2;
  storage[1]->enabled = false;
  storage[1]->check = 1;
  CellLayout layout;
  ASSERT_TRUE(ctrl.ComputeCellLayout(nullptr, {100, 20, 200, 37}, 0, 1, layout));
  EXPECT_EQ(layout.checkRect, (platform::Rect{102, 21, 116, 35})) << "side row height - 3";
  EXPECT_EQ(layout.textRect, (platform::Rect{147, 20, 198, 37})) << "text centred after it";

  ui::RecordingSurface s({600, 400});
  list.Paint(s, {0, 0, 600, 400});
  const ui::Color gray = ui::GetSysColor(ui::SysColor::GrayText);
  const ui::Color black = ui::GetSysColor(ui::SysColor::WindowText);
  std::map<std::string, ui::Color> colours;
  for (const ui::DrawOp& op : s.OpsOf("text")) colours[op.text] = op.color;
  EXPECT_EQ(colours["abc"], black);
  EXPECT_EQ(colours["gris"], gray) << "a disabled row";
  // The tick of a 14-pixel box: 6 strokes down, then 4 up, 3 pixels high, from x 113.
  const auto ticks = Lines(s, black);
  std::vector<std::pair<platform::Point, platform::Point>> strokes;
  for (const auto& l : ticks) {
    if (l.first.x == l.second.x && l.second.y - l.first.y == 3) strokes.push_back(l);
  }
  ASSERT_EQ(strokes.size(), 10u);
  EXPECT_EQ(strokes[0].first, (platform::Point{113, 23}));
  EXPECT_EQ(strokes[5].first, (platform::Point{108, 28}));
  EXPECT_EQ(strokes[6].first, (platform::Point{107, 27}));
  // The partly state of the disabled row: its box alone, centred, filled 3 pixels inside.
  bool filled = false;
  for (const ui::DrawOp& op : s.OpsOf("fill")) {
    filled |= op.rect == platform::Rect{146, 41, 154, 49} && op.color == gray;
  }
  std::string fills;
  for (const ui::DrawOp& op : s.OpsOf("fill")) {
    fills += std::to_string(op.rect.left) + "," + std::to_string(op.rect.top) + "," +
             std::to_string(op.rect.right) + "," + std::to_string(op.rect.bottom) + " ";
  }
  EXPECT_TRUE(filled) << fills;

  // A disabled list: grey texts, cells not filled, grey header titles.
  list.SetEnabled(false);
  ui::RecordingSurface d({600, 400});
  list.Paint(d, {0, 0, 600, 400});
  for (const ui::DrawOp& op : d.OpsOf("text")) EXPECT_EQ(op.color, gray) << op.text;
  for (const ui::DrawOp& op : d.OpsOf("fill")) {
    EXPECT_FALSE(op.rect == (platform::Rect{0, 20, 100, 37})) << "no cell background";
  }
}

// --- Clicks and tips -------------------------------------------------------------------------

TEST_F(AppListTest, CheckBoxClicksHeaderCheckAndPressesOutside) {
  CAppListColumnDesc check = Desc(2, "", 60, false, 0);
  ctrl.AddColumn(0, Desc(0, "Nom", 100), true);
  ctrl.AddColumn(1, check, true);
  AddRows({{"a", 1}, {"b", 2}, {"c", 3}});
  list.SelectRow(1);
  platform::Rect cell;
  ASSERT_TRUE(ctrl.GetCellRect(0, 1, cell));
  CellLayout cellLayout;
  ASSERT_TRUE(ctrl.ComputeCellLayout(nullptr, cell, 0, 1, cellLayout));
  // A box alone in a centred cell: 60 wide, less 2 each side, less the 14-pixel box.
  EXPECT_EQ(cellLayout.checkRect, (platform::Rect{123, 21, 137, 35}));
  // The box moves once a ticked row shows its text: found anew before every press.
  const auto boxOf = [&](int32_t row) {
    platform::Rect c;
    CellLayout l;
    EXPECT_TRUE(ctrl.GetCellRect(row, 1, c));
    EXPECT_TRUE(ctrl.ComputeCellLayout(nullptr, c, row, 1, l));
    return platform::Point{l.checkRect.left + 2, l.checkRect.top + 2};
  };
  const platform::Point box = boxOf(0);
  EXPECT_FALSE(ctrl.HitCheckBox(0, 1, {cell.left + 8, box.y}));
  ASSERT_TRUE(ctrl.HitCheckBox(0, 1, box));
  EXPECT_TRUE(list.UserPressAt(box));
  EXPECT_EQ(storage[0]->check, 2);
  EXPECT_EQ(list.GetSelectedRows(), (std::vector<int32_t>{1})) << "the selection stays";
  EXPECT_TRUE(list.UserPressAt(boxOf(0), false, false, true)) << "a double click is swallowed";
  EXPECT_EQ(storage[0]->check, 2);

  storage[2]->enabled = false;
  list.UserPressAt(boxOf(2));
  EXPECT_EQ(storage[2]->check, 0) << "a disabled row keeps its box";
  EXPECT_EQ(list.GetSelectedRows(), (std::vector<int32_t>{2})) << "the press selects its row";
  list.SelectRow(1);
  storage[2]->enabled = true;
  list.UserPressAt(boxOf(2));
  list.UserPressAt(boxOf(1));
  EXPECT_EQ(ctrl.GetColumnDesc(1).headerCheck, 2) << "the last box ticked ticks the header";
  list.UserPressAt(boxOf(0));
  EXPECT_EQ(ctrl.GetColumnDesc(1).headerCheck, 0);

  // The header's check box sets every row.
  const platform::Rect head = list.GetHeaderCellRect(1);
  CAppHeaderCtrl::ItemLayout layout;
  ASSERT_TRUE(ctrl.GetHeader().ComputeItemLayout(
      nullptr, {head.left + 1, head.top, head.right - 1, head.bottom}, 1, layout));
  const platform::Point headBox{layout.checkRect.left + 5, layout.checkRect.top + 5};
  list.UserClickHeader(1, headBox);
  for (const auto& row : storage) EXPECT_EQ(row->check, 2);
  EXPECT_EQ(ctrl.GetColumnDesc(1).headerCheck, 2);
  list.UserClickHeader(1, headBox);
  for (const auto& row : storage) EXPECT_EQ(row->check, 0);

  // Below the last row and right of the columns nothing changes.
  EXPECT_TRUE(list.UserPressAt({50, 20 + 17 * 5}));
  EXPECT_TRUE(list.UserPressAt({500, 25}));
  EXPECT_EQ(list.GetSelectedRows(), (std::vector<int32_t>{1}));
  EXPECT_TRUE(list.UserPressAt({50, 25}));
  EXPECT_EQ(list.GetSelectedRows(), (std::vector<int32_t>{0})) << "a cell selects its row";
}

TEST_F(AppListTest, TipsOnlyOnCutCellsAndLongTextsCut) {
  ctrl.AddColumn(0, Desc(0, "Nom", 100), true);
  ctrl.AddColumn(1, Desc(3, "Texte", 100), true);
  AddRows({{"court", 1}, {"long", 2}});
  storage[0]->longText = "fits";
  storage[1]->longText = std::string(2000, 'a') + "z";
  EXPECT_EQ(list.GetTipTextAt({150, 25}), "") << "a text that fits";
  // Shown in lines of at most 500 pixels (7 to a character here): the text is the same
  // once the line ends are taken out.
  std::string tip = list.GetTipTextAt({150, 42});
  EXPECT_EQ(tip.find('\n'), 71u);
  std::erase(tip, '\n');
  ASSERT_EQ(tip.size(), 1023u);
  EXPECT_EQ(tip.substr(1020), "...");
  EXPECT_EQ(tip.substr(0, 1020), std::string(1020, 'a'));
  ctrl.SetCellTipsAllowed(false);
  EXPECT_EQ(list.GetTipTextAt({150, 42}), "");
}

}  // namespace

// --- Runners sorted on their keys ------------------------------------------------------------

namespace {

// Runners whose order by every keyed column is a strict order (no runner without a time is
// ahead of one with a time on laps alone), so that any stable sort on Compare gives one answer:
// the one the list must give from the keys.
std::vector<std::unique_ptr<CRunner>> VariedRunners() {
  const char* lastNames[] = {"Le Goff", "le goff", "Émile", "EMILE", "Ødegaard", "Abgrall", ""};
  const char* firstNames[] = {"Anne", "anne", "Éric", "Yann"};
  const char* towns[] = {"Brest", "brest", "Quimper", "Saint-Brieuc", ""};
  std::vector<std::unique_ptr<CRunner>> runners;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int32_t i = 0; i < 400; ++i) {
    auto r = std::make_unique<CRunner>(true);
    r->m_nBib = static_cast<int32_t>(next(60)) + 1;
    r->m_strLastName = lastNames[next(7)];
    r->m_strFirstName = firstNames[next(4)];
    r->EditDetails().m_strTown = towns[next(5)];
    r->m_wBirthYear = static_cast<uint16_t>(1970 + next(3));
    r->m_wBirthMonth = static_cast<uint16_t>(1 + next(2));
    r->m_wBirthDay = static_cast<uint16_t>(1 + next(2));
    if (next(3) != 0) {
      CChrono time;
      time.SetFromSeconds(3000.0 + next(50) + next(3) * 0.25);
      if (next(10) == 0) time.SetDayCount(1);
      r->SetOfficialTime(time);
      r->m_nLapCount = static_cast<int32_t>(next(3));
      r->m_bDisqualified = next(8) == 0 ? 1 : 0;
      r->m_bStopped = next(8) == 0 ? 1 : 0;
    } else {
      r->m_bStarted = next(2) == 0 ? 1 : 0;
    }
    runners.push_back(std::move(r));
  }
  return runners;
}

TEST(AppListSortKeys, RunnersSortedOnKeysAsOnCompareInBothDirections) {
  const std::vector<std::unique_ptr<CRunner>> runners = VariedRunners();
  ui::ListControl list;
  CAppListCtrl ctrl;
  ctrl.Attach(list);
  struct Case {
    int32_t column;
    const char* why;
  };
  const Case kCases[] = {{1, "names: case and accents folded, then birth date"},
                         {2, "bibs, then names"},
                         {20, "status, laps, official time, names"},
                         {0, "the general order"},
                         {33, "town text without case, then bibs"}};
  for (int32_t i = 0; i < 5; ++i) {
    ctrl.AddColumn(i, CAppListColumnDesc(kCases[i].column, "c", 2, 40, nullptr, -1, true, true),
                   true);
  }
  for (const auto& r : runners) ctrl.AppendRow(r.get());
  for (const Case& c : kCases) {
    CAppListSortKey key;
    ASSERT_TRUE(runners[0]->GetSortKey(c.column, key)) << c.why;
    for (bool ascending : {true, false}) {
      SCOPED_TRACE(std::string(c.why) + (ascending ? ", ascending" : ", descending"));
      std::vector<const CAppListItemData*> expected;
      for (const auto& r : runners) expected.push_back(r.get());
      std::stable_sort(expected.begin(), expected.end(), [&](const auto* a, const auto* b) {
        return a->Compare(*b, c.column, ascending) < 0;
      });
      // From the order the runners were added in, as the reference started.
      for (int32_t row = 0; row < ctrl.GetRowCount(); ++row) {
        ctrl.SetRowData(row, runners[static_cast<size_t>(row)].get());
      }
      ASSERT_TRUE(ctrl.SortByColumn(c.column, ascending));
      int32_t differ = 0;
      for (int32_t row = 0; row < ctrl.GetRowCount(); ++row) {
        if (ctrl.GetRowData(row) != expected[static_cast<size_t>(row)]) ++differ;
      }
      EXPECT_EQ(differ, 0);
    }
  }
}

// On unchanged rows and data a sort asked again is not made again: the order it gives is still
// the one a stable sort of the rows as they stand gives, in either direction, runs of equal
// rows (many runners without a time, the same names) included.
TEST(AppListSortKeys, SortsAskedAgainOnTheSameDataGiveTheStableSortsOrder) {
  const std::vector<std::unique_ptr<CRunner>> runners = VariedRunners();
  ui::ListControl list;
  CAppListCtrl ctrl;
  ctrl.Attach(list);
  ctrl.SetDataVersionSource([] { return uint64_t{7}; });
  const int32_t kColumns[] = {20, 1, 33};
  for (int32_t i = 0; i < 3; ++i)
    ctrl.AddColumn(i, CAppListColumnDesc(kColumns[i], "c", 2, 40, nullptr, -1, true, true), true);
  for (const auto& r : runners) ctrl.AppendRow(r.get());
  const auto rows = [&] {
    std::vector<const CAppListItemData*> out;
    for (int32_t row = 0; row < ctrl.GetRowCount(); ++row) out.push_back(ctrl.GetRowData(row));
    return out;
  };
  const std::pair<int32_t, bool> kSorts[] = {{20, true}, {20, false}, {20, false}, {20, true},
                                             {1, false}, {1, true},   {33, true}, {33, false},
                                             {33, true}, {20, false}};
  for (const auto& [column, ascending] : kSorts) {
    SCOPED_TRACE("column " + std::to_string(column) + (ascending ? " ascending" : " descending"));
    std::vector<const CAppListItemData*> expected = rows();
    std::stable_sort(expected.begin(), expected.end(), [&](const auto* a, const auto* b) {
      return a->Compare(*b, column, ascending) < 0;
    });
    ASSERT_TRUE(ctrl.SortByColumn(column, ascending));
    EXPECT_TRUE(rows() == expected);
  }
}

// A runner's row that offers no sort key: the list orders such rows with the same merge sort
// on Compare alone, which is the order the keys must give, step for step.
class ComparedOnly : public CAppListItemData {
 public:
  explicit ComparedOnly(const CRunner& runner) : m_runner(runner) {}
  bool GetCellText(int32_t column, std::string& text) const override {
    return m_runner.GetCellText(column, text);
  }
  int32_t Compare(const CAppListItemData& other, int32_t column, bool ascending) const override {
    return m_runner.Compare(static_cast<const ComparedOnly&>(other).m_runner, column, ascending);
  }
  bool GetCellColors(int32_t, int32_t, bool, uint32_t&, uint32_t&) const override { return false; }
  const CRunner& m_runner;
};

// Runners on the edges of what a key's lead holds: names longer than the lead or alike in its
// bytes, zero and 0xFF bytes, case and accents, empty names, negative and extreme bibs, laps,
// days and times beyond 32 bits, runners with and without a time side by side (whose general
// order is not even a strict order).
std::vector<std::unique_ptr<CRunner>> EdgeRunners() {
  const std::string lastNames[] = {
      "",
      "a",
      "A",
      "Émile",
      "EMILE",
      "Abcdefghijklmnop",
      "abcdefghijklmnopq",
      "Abcdefghijklmnopz",
      "ABCDEFGHIJKLMNOPQRSTU",
      std::string("ab\0", 3),
      "ab",
      std::string("ab\0c", 4),
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff",
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"};
  const std::string firstNames[] = {"",
                                    "Anne",
                                    "anne",
                                    "Annelise",
                                    "Annelise-Marie",
                                    "\xff\xff\xff\xff\xff\xff\xff\xff",
                                    std::string("An\0", 3)};
  const std::string towns[] = {"",
                               "Brest",
                               "brest",
                               "Saint-Brieuc-des-Landes",
                               "SAINT-BRIEUC-DES-LANDES-OUEST",
                               "Saint-Brieuc-des",
                               std::string("Brest\0", 6)};
  const int32_t bibs[] = {INT32_MIN, -7, -1, 0, 1, 2, 60, INT32_MAX};
  const int32_t laps[] = {0, 1, 2, -3, INT32_MAX, INT32_MIN};
  const int32_t days[] = {0, 0, 0, 1, -1, INT32_MAX};
  const double seconds[] = {3000.0, 3000.25, 3001.0, -20.0, 3.0e6, 9.0e9};
  std::vector<std::unique_ptr<CRunner>> runners;
  uint32_t seed = 98765;
  auto next = [&seed](size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<size_t>((seed >> 16) % n);
  };
  for (int32_t i = 0; i < 1500; ++i) {
    auto r = std::make_unique<CRunner>(true);
    r->m_nBib = bibs[next(std::size(bibs))];
    r->m_strLastName = lastNames[next(std::size(lastNames))];
    r->m_strFirstName = firstNames[next(std::size(firstNames))];
    r->EditDetails().m_strTown = towns[next(std::size(towns))];
    r->m_wBirthYear = static_cast<uint16_t>(next(2) == 0 ? 0 : 1970 + next(2));
    r->m_wBirthMonth = static_cast<uint16_t>(1 + next(2));
    r->m_wBirthDay = static_cast<uint16_t>(next(2) == 0 ? 1 : 65535);
    r->m_nLapCount = laps[next(std::size(laps))];
    r->m_bStarted = next(2) == 0 ? 1 : 0;
    r->m_bDisqualified = next(6) == 0 ? 1 : 0;
    r->m_bStopped = next(6) == 0 ? 1 : 0;
    if (next(3) != 0) {
      CChrono time;
      time.SetFromSeconds(seconds[next(std::size(seconds))]);
      time.SetDayCount(days[next(std::size(days))]);
      r->SetOfficialTime(time);
    }
    runners.push_back(std::move(r));
  }
  return runners;
}

struct KeyCase {
  int32_t column;
  const char* why;
};

// Sorts the runners by each column in both directions, twice round, on their keys and, in a
// second list, on Compare alone with the same merge sort: the two orders must be one, step for
// step. Each sort starts from the order the one before left, as the user's clicks do.
void ExpectKeysSortAsCompare(const std::vector<std::unique_ptr<CRunner>>& runners,
                             const std::vector<KeyCase>& cases) {
  std::vector<std::unique_ptr<ComparedOnly>> plain;
  for (const auto& r : runners) plain.push_back(std::make_unique<ComparedOnly>(*r));
  ui::ListControl keyedList;
  ui::ListControl plainList;
  CAppListCtrl keyed;
  CAppListCtrl compared;
  keyed.Attach(keyedList);
  compared.Attach(plainList);
  for (int32_t i = 0; i < static_cast<int32_t>(cases.size()); ++i) {
    const CAppListColumnDesc desc(cases[static_cast<size_t>(i)].column, "c", 2, 40, nullptr, -1,
                                  true, true);
    keyed.AddColumn(i, desc, true);
    compared.AddColumn(i, desc, true);
  }
  for (size_t i = 0; i < runners.size(); ++i) {
    keyed.AppendRow(runners[i].get());
    compared.AppendRow(plain[i].get());
  }
  for (int32_t round = 0; round < 2; ++round) {
    for (const KeyCase& c : cases) {
      for (bool ascending : {true, false}) {
        SCOPED_TRACE(std::string(c.why) + (ascending ? ", ascending" : ", descending"));
        ASSERT_TRUE(keyed.SortByColumn(c.column, ascending));
        ASSERT_TRUE(compared.SortByColumn(c.column, ascending));
        int32_t differ = 0;
        for (int32_t row = 0; row < keyed.GetRowCount(); ++row) {
          const auto* plainRow = static_cast<const ComparedOnly*>(compared.GetRowData(row));
          if (keyed.GetRowData(row) != &plainRow->m_runner) ++differ;
        }
        EXPECT_EQ(differ, 0);
      }
    }
  }
}

TEST(AppListSortKeys, EdgeRunnersSortedOnKeysStepForStepAsOnCompare) {
  ExpectKeysSortAsCompare(EdgeRunners(), {{0, "the general order"},
                                          {1, "names, then birth date"},
                                          {2, "bibs, then names"},
                                          {19, "the general order of the time column"},
                                          {20, "a text, then the general order"},
                                          {33, "the town, then bibs"}});
}

// Runners whose orders read more than their own fields: passings at the start, between and at
// the arrival (some missing, some twice, some before the start), clubs (two of one name), the
// sexes and a few categories, birth dates, the three flags, user fields holding numbers, times,
// texts, blanks and nothing.
struct OwnOrderRunners {
  std::unique_ptr<CCourse> race = std::make_unique<CCourse>();
  std::vector<std::unique_ptr<CTeam>> clubs;
  std::vector<std::unique_ptr<CRunner>> runners;
};

std::unique_ptr<OwnOrderRunners> MakeOwnOrderRunners() {
  auto made = std::make_unique<OwnOrderRunners>();
  CCourse& race = *made->race;
  race.m_strName = "10 km";
  race.m_startTime.SetTime(9, 0, 0, 0);
  const char* ids[] = {"S", "I", "A"};
  const uint16_t roles[] = {CDozDetector::kRoleStart, CDozDetector::kRoleIntermediate,
                            CDozDetector::kRoleArrival};
  for (int d = 0; d < 3; ++d) {
    race.GetDetector(d).m_strId = ids[d];
    race.GetDetector(d).m_wRole = roles[d];
    race.GetDetector(d).m_referenceTime = race.m_startTime;
  }
  race.m_wDetectorCount = 3;
  for (const char* name : {"ASPTT", "Cheminots", "ASPTT", "Brest Athlé"}) {
    made->clubs.push_back(std::make_unique<CTeam>());
    made->clubs.back()->m_strName = name;
  }
  const char* fields[] = {"", " ", "12", " 7 ", "007", "99999999999", "1:02:03.45", "0:59",
                          "abc", "Émile", "EMILE", "12abc", "-3"};
  uint32_t seed = 4242;
  auto next = [&seed](size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<size_t>((seed >> 16) % n);
  };
  for (int32_t i = 0; i < 600; ++i) {
    auto r = std::make_unique<CRunner>(true);
    r->m_pCourse = next(20) == 0 ? nullptr : &race;
    r->m_nBib = static_cast<int32_t>(next(80)) + 1;
    r->m_strLastName = next(2) == 0 ? "Le Goff" : "Abgrall";
    r->m_strFirstName = next(2) == 0 ? "Anne" : "anne";
    r->m_wBirthYear = static_cast<uint16_t>(1970 + next(3));
    r->m_wBirthMonth = static_cast<uint16_t>(1 + next(2));
    r->m_wBirthDay = static_cast<uint16_t>(1 + next(2));
    r->m_wSex = static_cast<uint16_t>(next(3));
    r->SetCategory(static_cast<uint16_t>(next(4)));
    const size_t club = next(made->clubs.size() + 1);
    r->m_pTeam = club < made->clubs.size() ? made->clubs[club].get() : nullptr;
    r->m_bPublicationAllowed = next(2) == 0 ? 1 : 0;
    r->m_bStarted = next(2) == 0 ? 1 : 0;
    r->m_bOfInterest = next(5) == 0 ? 1 : 0;
    r->m_bDisqualified = next(10) == 0 ? 1 : 0;
    for (int d = 0; d < 3; ++d) {
      for (size_t n = next(3); n > 0; --n) {
        CChrono at = race.m_startTime;
        at.SetFromSeconds(at.GetSignedSeconds() + 600.0 * d + static_cast<double>(next(400)) -
                          (d == 0 ? 60.0 : 0.0));
        r->m_passings.push_back(std::make_unique<CIntermChrono>(at, ids[d], r->m_nBib));
      }
    }
    r->RecomputeResults();
    r->SetUserField(0, fields[next(std::size(fields))]);
    if (next(6) == 0) r->SetUserField(1, fields[next(std::size(fields))]);
    made->runners.push_back(std::move(r));
  }
  return made;
}

// The orders that read a runner's passings, detection check, club or user fields are worked out
// once a runner each sort, and give the order of the runners' own comparison, step for step:
// the detection check compared runner by runner cost about two million checks a click.
TEST(AppListSortKeys, EveryRunnerColumnSortedOnKeysStepForStepAsOnCompare) {
  const std::unique_ptr<OwnOrderRunners> data = MakeOwnOrderRunners();
  static const std::array<COriDesc, 25> kNoFields{};
  for (const CAppListColumnDesc& desc : BuildRunnerColumns(7, kNoFields)) {
    CAppListSortKey key;
    if (!desc.sortable) continue;
    EXPECT_TRUE(data->runners[0]->GetSortKey(desc.columnId, key)) << "column " << desc.columnId;
  }
  ExpectKeysSortAsCompare(data->runners,
                          {{10, "publication allowed: clear first, the others as they were"},
                           {15, "more passings first, then bibs"},
                           {16, "the detection check: valid first, fewer passings, bibs"},
                           {17, "no start passing first, then the earlier one"},
                           {18, "started"},
                           {23, "sex, category, then the general order"},
                           {24, "sex, then the general order"},
                           {28, "birth date, then sex, category and the general order"},
                           {31, "with a club first, two clubs of one name tie"},
                           {37, "more detection points first, then bibs"},
                           {38, "of interest"},
                           {39, "a user field of numbers, times, texts and blanks"},
                           {40, "a user field empty on most runners: bibs"},
                           {0, "the general order"}});
}

TEST(AppListSortKeys, RowsWithoutKeysSortOnCompare) {
  std::vector<std::unique_ptr<TestRow>> rows;
  for (const char* name : {"d", "b", "a", "c"}) rows.push_back(std::make_unique<TestRow>(name, 1));
  ui::ListControl list;
  CAppListCtrl ctrl;
  ctrl.Attach(list);
  ctrl.AddColumn(0, Desc(0, "Nom", 60), true);
  for (const auto& r : rows) ctrl.AppendRow(r.get());
  CAppListSortKey key;
  EXPECT_FALSE(rows[0]->GetSortKey(0, key));
  ASSERT_TRUE(ctrl.SortByColumn(0, true));
  std::vector<std::string> names;
  for (int32_t r = 0; r < ctrl.GetRowCount(); ++r) {
    names.push_back(static_cast<TestRow*>(ctrl.GetRowData(r))->m_name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d"}));
}

}  // namespace
