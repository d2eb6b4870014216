#include <gtest/gtest.h>

#include <map>

#include "demo_dialog.h"
#include "ui/list_control.h"
#include "ui/recording_surface.h"

namespace {

using platform::Point;
using platform::Rect;

// Without a widget a list has rows of 17 pixels under a header of 20, in a client area of
// 600 by 400, and measures 7 pixels per character.
class ListGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With these widths the columns start at 0, 60 and 210 and the last ends at 310.
    list.InsertColumn(0, {.title = "Dossard", .width = 60});
    list.InsertColumn(1, {.title = "Nom", .width = 150});
    list.InsertColumn(2, {.title = "Club", .width = 100});
    list.SetRowSource(&rows);
    list.SetItemCount(65535);
  }
  // The middle of a cell.
  Point In(int32_t row, int32_t index) const {
    // Taken from the list itself, so the point follows scrolling, column order and width.
    const Rect r = list.GetCellRect(row, index);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  demo::RunnerRows rows;
  ui::ListControl list;
};

TEST_F(ListGeometryTest, RectanglesAndHitsFollowDisplayOrderAndScrolling) {
  EXPECT_EQ(list.GetHeaderCellRect(2), (Rect{210, 0, 310, 20}));
  ASSERT_TRUE(list.SetColumnOrder({2, 0, 1}));
  // Club, 100 wide, now comes first, so Dossard runs from 100 to 160. The argument is the column's
  // index, not its place on screen.
  EXPECT_EQ(list.GetHeaderCellRect(0), (Rect{100, 0, 160, 20}));
  // Row 3 starts at 20 + 3 * 17 = 71 and ends at 88.
  EXPECT_EQ(list.GetCellRect(3, 0), (Rect{100, 71, 160, 88}));
  list.SetTopRow(1000);
  // With row 1000 on top, row 1003 stands where row 3 stood.
  EXPECT_EQ(list.GetCellRect(1003, 1), (Rect{160, 71, 310, 88}));

  struct Case {
    Point at;
    ui::ListHit hit;
    const char* why;
  };
  // The columns end at 310 and the list at 600, so x 400 still meets a row but no column, and x
  // 700 meets nothing. Dossard ends at 160, so x 158 counts as its divider as well as its header.
  const Case kCases[] = {
      {{130, 75}, {1003, 0, false, -1}, "a cell"},
      {{130, 10}, {-1, 0, true, -1}, "a header cell"},
      {{158, 10}, {-1, 0, true, 0}, "near the divider after Dossard"},
      {{400, 75}, {1003, -1, false, -1}, "right of the last column: a row, no column"},
      {{700, 75}, {}, "outside the list"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const ui::ListHit hit = list.HitTest(c.at);
    EXPECT_EQ(hit.row, c.hit.row);
    EXPECT_EQ(hit.index, c.hit.index);
    EXPECT_EQ(hit.header, c.hit.header);
    EXPECT_EQ(hit.divider, c.hit.divider);
  }
  // A narrower list scrolls its columns, as far as the last one goes.
  list.SetHeadlessMetrics({.rowHeight = 17, .headerHeight = 20, .client = {250, 400}});
  list.SetScrollX(40);
  // Club starts at 0 in the new order and moves left by the 40 pixels scrolled.
  EXPECT_EQ(list.GetHeaderCellRect(2), (Rect{-40, 0, 60, 20}));
  // x 70 is 110 in the unscrolled row, inside Dossard.
  EXPECT_EQ(list.HitTest({70, 75}).index, 0);
  list.SetScrollX(500);
  // 310 pixels of columns in 250 leave 60 to scroll.
  EXPECT_EQ(list.GetScrollX(), 60);
  list.SetItemCount(1005);
  // Row 1000 was on top; with 1005 rows that would leave most of the page empty, so the list
  // scrolls back.
  EXPECT_EQ(list.GetTopRow(), 1005 - list.GetCountPerPage()) << "no blank page at the end";
  list.SetTopRow(0);
  list.SetItemCount(3);
  // Three rows end at y 71 and the point is at 73.
  EXPECT_EQ(list.HitTest({70, 20 + 3 * 17 + 2}).row, -1) << "below the last row";
}

TEST_F(ListGeometryTest, ColumnDragAndWidthDragTellTheOwner) {
  std::vector<std::pair<int32_t, int32_t>> dragged;
  list.onColumnDragged = [&](int32_t index, int32_t position) {
    dragged.emplace_back(index, position);
  };
  list.onClampColumnWidth = [](int32_t, int32_t width) { return std::clamp(width, 30, 120); };
  EXPECT_TRUE(list.UserDragColumn(0, 2));
  // Column 0 is taken out and put in at position 2, and the others close up.
  EXPECT_EQ(list.GetColumnOrder(), (std::vector<int32_t>{1, 2, 0}));
  EXPECT_FALSE(list.UserDragColumn(0, 3)) << "past the last position";
  EXPECT_FALSE(list.UserDragColumn(7, 0)) << "no such column";
  // The two refused drags must not reach the owner.
  EXPECT_EQ(dragged, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));

  EXPECT_TRUE(list.UserResizeColumn(1, 500));
  // The callback clamps to 30 to 120, and the list keeps what it returns, not the 500 asked for.
  EXPECT_EQ(list.GetColumnWidth(1), 120) << "the owner's largest width";
  EXPECT_TRUE(list.UserResizeColumn(2, 2));
  EXPECT_EQ(list.GetColumnWidth(2), 30);
  // 120 for Nom and 30 for Club put Dossard at 150.
  EXPECT_EQ(list.GetHeaderCellRect(0), (Rect{150, 0, 210, 20})) << "after the two narrowed ones";

  int32_t divider = -1;
  list.onDividerDoubleClick = [&](int32_t index) { divider = index; };
  EXPECT_TRUE(list.UserDoubleClickDivider(2));
  EXPECT_EQ(divider, 2);
}

TEST_F(ListGeometryTest, OwnerMaySwallowAPressAndTheSelectionStays) {
  std::vector<int32_t> pressedRows;
  // Asked before the list selects; returning true keeps the press from changing selection or
  // focus.
  list.onCellPress = [&](int32_t row, int32_t index, Point, bool) {
    pressedRows.push_back(row);
    return index == 1;  // the owner's own check boxes in the names
  };
  int32_t selectionChanges = 0;
  list.onSelectionChanged = [&] { ++selectionChanges; };
  EXPECT_TRUE(list.UserPressAt(In(2, 0)));
  EXPECT_EQ(list.GetSelectedRows(), (std::vector<int32_t>{2}));
  EXPECT_TRUE(list.UserPressAt(In(5, 1)));
  EXPECT_EQ(list.GetSelectedRows(), (std::vector<int32_t>{2})) << "swallowed";
  EXPECT_EQ(list.GetFocusedRow(), 2);
  // The first press alone changed the selection.
  EXPECT_EQ(selectionChanges, 1);
  list.SetItemCount(10);
  // Ten rows end at y 190; this point is at 224.
  EXPECT_FALSE(list.UserPressAt({30, 20 + 12 * 17}));
  EXPECT_EQ(list.GetSelectedRows(), (std::vector<int32_t>{2})) << "below the rows";
  // The owner hears the swallowed press too, and the one below the rows as -1.
  EXPECT_EQ(pressedRows, (std::vector<int32_t>{2, 5, -1}));
}

TEST_F(ListGeometryTest, PlainCheckBoxTakesThePressWithoutSelecting) {
  std::vector<int32_t> checked;
  list.onCheckClick = [&](int32_t row, int32_t) { checked.push_back(row); };
  int32_t doubleClicked = -1;
  list.onDoubleClick = [&](int32_t row) { doubleClicked = row; };
  const Rect box = list.GetPlainCheckRect(4, 0);
  ASSERT_FALSE(box.IsEmpty());
  EXPECT_TRUE(list.GetPlainCheckRect(4, 1).IsEmpty()) << "names have none";
  EXPECT_TRUE(list.UserPressAt({box.left + 2, box.top + 2}));
  // The last argument marks the second press of a double click.
  EXPECT_TRUE(list.UserPressAt({box.left + 2, box.top + 2}, false, false, true));
  EXPECT_EQ(checked, (std::vector<int32_t>{4})) << "the double click's second press is no tick";
  // On the box that second press is no double click of the row either; in the name cell below it
  // is.
  EXPECT_EQ(doubleClicked, -1);
  EXPECT_TRUE(list.GetSelectedRows().empty());
  EXPECT_TRUE(list.UserPressAt(In(4, 1), false, false, true));
  EXPECT_EQ(doubleClicked, 4);
}

TEST_F(ListGeometryTest, TipShowsTextTooWideForItsCell) {
  // "Coureur 12345" is 91 pixels, wider than 60 but not than 150.
  list.SetColumnWidth(0, 40);
  EXPECT_EQ(list.GetTipTextAt(In(12344, 1)), "") << "not on screen: no cell there";
  list.SetTopRow(12340);
  EXPECT_EQ(list.GetTipTextAt(In(12344, 1)), "") << "fits";
  // The five digits take 35 of the 40 pixels, but the check box uses part of the cell.
  EXPECT_EQ(list.GetTipTextAt(In(12344, 0)), "12345") << "with its check box it does not fit";
  list.SetColumnWidth(1, 80);
  // Now 91 pixels face a cell of 80.
  EXPECT_EQ(list.GetTipTextAt(In(12344, 1)), "Coureur 12345");
  EXPECT_EQ(list.GetTipTextAt({10, 5}), "") << "header";
  list.onTipText = [](int32_t row, int32_t index) {
    return "row " + std::to_string(row) + " column " + std::to_string(index);
  };
  // With the callback set, its text is shown whether or not the cell's own would fit.
  EXPECT_EQ(list.GetTipTextAt(In(12345, 2)), "row 12345 column 2");
}

// Draws its header as one gold bar and the names in upper case; other cells are left plain.
class NamePainter : public ui::ListPainter {
 public:
  bool PaintHeader(ui::Surface& surface, const ui::ListControl& list,
                   const Rect& header) override {
    surface.FillSolidRect(header, ui::Rgb(255, 200, 0));
    for (int32_t index : list.GetColumnOrder()) {
      surface.DrawText(list.GetColumn(index).title, list.GetHeaderCellRect(index),
                       ui::DT_SINGLELINE | ui::DT_CENTER);
    }
    // True tells the list that the header is done and needs no drawing of its own.
    return true;
  }
  bool PaintCell(ui::Surface& surface, const ui::ListControl& list, int32_t row, int32_t index,
                 const Rect& cell, bool selected) override {
    // Counted before the column is chosen, so cells left to the plain list are included.
    ++cells[index];
    if (index != 1) return false;
    surface.FillSolidRect(cell, selected ? 0 : ui::Rgb(255, 255, 255));
    std::string text = list.GetCellText(row, index);
    // Works byte by byte; the cast is needed because std::toupper is undefined for negative
    // values.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    surface.DrawText(text, cell, ui::DT_SINGLELINE);
    return true;
  }
  std::map<int32_t, int32_t> cells;
};

TEST_F(ListGeometryTest, PainterDrawsHeaderAndCellsThePlainListTheRest) {
  list.SetHeadlessPage(3);
  list.SetColumnOrder({1, 0, 2});
  list.SelectRow(1);
  NamePainter painter;
  list.SetPainter(&painter);
  // High enough for the header and three rows: 20 + 3 * 17 = 71.
  ui::RecordingSurface surface({600, 71});
  list.Paint(surface, {0, 0, 600, 71});

  EXPECT_EQ(painter.cells, (std::map<int32_t, int32_t>{{0, 3}, {1, 3}, {2, 3}}));
  // Titles first, then the rows from the top, each in display order: name, bib, club.
  const std::vector<std::string> expected = {"Nom",       "Dossard", "Club",  "COUREUR 1", "1",
                                             "Élite",     "COUREUR 2", "2",   "Défi",
                                             "COUREUR 3", "3",       "Élite"};
  EXPECT_EQ(surface.Texts(), expected);
  const std::vector<ui::DrawOp> fills = surface.OpsOf("fill");
  ASSERT_FALSE(fills.empty());
  EXPECT_EQ(fills.front().color, ui::Rgb(255, 200, 0));
  // The plain bib cell of row 0: green (every tenth row), then its ticked check box.
  const auto bib = std::find_if(fills.begin(), fills.end(), [](const ui::DrawOp& op) {
    return op.rect == Rect{150, 20, 210, 37};
  });
  // Nom is drawn first and is 150 wide, so the bib cell of row 0 starts at x 150, just below the
  // header.
  ASSERT_NE(bib, fills.end());
  EXPECT_EQ(bib->color, ui::Rgb(0, 150, 0));
  const std::vector<ui::DrawOp> boxes = surface.OpsOf("rect");
  ASSERT_EQ(boxes.size(), 3u) << "a check box per bib";
  EXPECT_EQ(boxes[0].rect, list.GetPlainCheckRect(0, 0));
  EXPECT_EQ(surface.OpsOf("line").size(), 4u) << "row 0's tick: two strokes, two pixels thick";
  for (const ui::DrawOp& op : surface.OpsOf("text")) {
    if (op.text == "1") {
      EXPECT_EQ(op.color, ui::Rgb(255, 255, 255)) << "row 0's own colours";
    }
  }
}

TEST_F(ListGeometryTest, PlainListDrawsTitlesInDisplayOrderAndTheFocus) {
  list.SetHeadlessPage(2);
  list.SetColumnOrder({2, 0, 1});
  list.SetColumnWidth(0, 70);
  list.SetFocusedRow(1);
  ui::RecordingSurface surface({600, 54});
  list.Paint(surface, {0, 0, 600, 54});
  const std::vector<std::string> texts = surface.Texts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
            (std::vector<std::string>{"Club", "Dossard", "Nom"}));
  const std::vector<ui::DrawOp> rects = surface.OpsOf("rect");
  ASSERT_FALSE(rects.empty());
  // The focus rectangle is the last one drawn, so later cells do not cover it.
  EXPECT_EQ(rects.back().pen.style, ui::PenStyle::Dot) << "focus rectangle";
  // Row 1 across the three columns, 100 + 70 + 150 = 320 pixels wide.
  EXPECT_EQ(rects.back().rect, (Rect{0, 37, 320, 54}));
}

// Stands in for the widget: it records the redraw switches and measures 8 pixels a character,
// unlike the 7 used without a peer.
class RedrawPeer : public ui::ListPeer {
 public:
  void ListChanged(ui::ListChange, int32_t, int32_t) override {}
  ui::ListMetrics GetMetrics() const override { return {}; }
  platform::Size GetTextExtent(std::string_view text) const override {
    return {static_cast<int32_t>(text.size()) * 8, 16};
  }
  void SetRedraw(bool redraw) override { calls.push_back(redraw); }
  std::vector<bool> calls;
};

TEST_F(ListGeometryTest, PaintingLockedForAScopeOnce) {
  RedrawPeer peer;
  list.AttachPeer(&peer);
  {
    ui::ListPaintLock outer(list);
    ui::ListPaintLock inner(list);
    EXPECT_TRUE(list.IsPaintingLocked());
  }
  EXPECT_FALSE(list.IsPaintingLocked());
  // The inner lock neither switches redrawing off again nor turns it on early; the peer hears the
  // outermost pair alone.
  EXPECT_EQ(peer.calls, (std::vector<bool>{false, true}));
  EXPECT_EQ(list.GetTextExtent("Nom"), (platform::Size{24, 16})) << "the widget's font";
  // The peer is a local of the test and goes before the fixture's list, which must not keep a
  // pointer to it.
  list.AttachPeer(nullptr);
}

}  // namespace
