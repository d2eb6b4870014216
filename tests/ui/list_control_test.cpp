/*
 * Exercises the list control as a model without a window: columns, selection, scrolling and the
 * callbacks that tell an owner what the user did. The fixture sets up three columns and 65535 rows
 * whose texts come from a row source, so the list stores no cells of its own. A second part checks
 * how long texts are broken into lines, first on the function itself with a simple measure and
 * then through the tips of a list.
 */
#include "ui/list_control.h"

#include <gtest/gtest.h>

#include "demo_dialog.h"

namespace {

class ListControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list.InsertColumn(0, {.title = "Dossard", .width = 60});
    list.InsertColumn(1, {.title = "Nom", .width = 150});
    // Inserted in the middle: Nom moves from index 1 to 2 but goes on showing sub-item 1, while
    // Club at index 1 shows sub-item 2.
    list.InsertColumn(1, {.title = "Club", .width = 100, .subItem = 2});
    list.SetRowSource(&rows);
    list.SetItemCount(65535);
  }
  demo::RunnerRows rows;
  ui::ListControl list;
};

TEST_F(ListControlTest, ColumnsKeepTheirSubItemWhenInsertedBetween) {
  ASSERT_EQ(list.GetColumnCount(), 3);
  EXPECT_EQ(list.GetColumn(1).title, "Club");
  EXPECT_EQ(list.GetCellText(4, 2), "Coureur 5") << "column 2 shows sub-item 1";
  EXPECT_EQ(list.GetCellText(4, 1), "Élite") << "column 1 shows sub-item 2";
  EXPECT_EQ(list.GetColumnOrder(), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_TRUE(list.SetColumnOrder({2, 0, 1}));
  EXPECT_FALSE(list.SetColumnOrder({0, 0, 1})) << "every column once";
  EXPECT_FALSE(list.SetColumnOrder({0, 1}));
  EXPECT_TRUE(list.DeleteColumn(0));
  // Indexes above the deleted column move down by one: {2, 0, 1} loses 0 and becomes {1, 0}.
  EXPECT_EQ(list.GetColumnOrder(), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(list.GetColumnWidth(1), 150);
  EXPECT_EQ(list.GetCellText(65534, 1), "Coureur 65535");
  EXPECT_EQ(list.GetCellText(65535, 1), "") << "past the last row";
}

TEST_F(ListControlTest, SingleSelectionReplacesMultipleAddsAndRangesFromFocus) {
  struct Step {
    int32_t row;
    bool ctrl;
    bool shift;
    std::vector<int32_t> selected;
  };
  // In single selection Ctrl and Shift change nothing; each click selects just its own row.
  const Step kSingle[] = {{5, false, false, {5}}, {9, true, false, {9}}, {2, false, true, {2}}};
  for (const Step& s : kSingle) {
    list.UserClickRow(s.row, s.ctrl, s.shift);
    EXPECT_EQ(list.GetSelectedRows(), s.selected);
  }
  list.SetMultipleSelection(true);
  // The steps build on each other. Ctrl on row 5 takes it out of the selection but leaves the
  // focus there, so the Shift click on 12 selects 5 to 12 and drops the lone 9.
  const Step kMultiple[] = {{5, false, false, {5}},
                            {9, true, false, {5, 9}},
                            {5, true, false, {9}},
                            {12, false, true, {5, 6, 7, 8, 9, 10, 11, 12}}};
  for (const Step& s : kMultiple) {
    list.UserClickRow(s.row, s.ctrl, s.shift);
    EXPECT_EQ(list.GetSelectedRows(), s.selected);
  }
  EXPECT_EQ(list.GetFirstSelectedRow(), 5);
  EXPECT_EQ(list.GetFocusedRow(), 5) << "shift keeps the anchor";
}

TEST_F(ListControlTest, ShrinkingDropsSelectionPastTheEnd) {
  list.SetMultipleSelection(true);
  list.SelectRow(10);
  list.SelectRow(65000);
  list.SetFocusedRow(65000);
  int changes = 0;
  // Set after the selecting calls above, so the count covers the shrinking alone.
  list.onSelectionChanged = [&] { ++changes; };
  list.SetItemCount(100);
  EXPECT_EQ(list.GetSelectedRows(), (std::vector<int32_t>{10}));
  EXPECT_EQ(list.GetFocusedRow(), -1);
  EXPECT_EQ(changes, 1);
  // With 100 rows the last one is 99.
  EXPECT_FALSE(list.SelectRow(100));
}

TEST_F(ListControlTest, EnsureVisibleScrollsTheLeastNeeded) {
  list.SetHeadlessPage(25);
  list.EnsureVisible(10);
  EXPECT_EQ(list.GetTopRow(), 0);
  list.EnsureVisible(60000);
  // With 25 rows to a page, 60000 becomes the bottom row, so the top is 59976.
  EXPECT_EQ(list.GetTopRow(), 60000 - 24);
  list.EnsureVisible(59990);
  // Row 59990 already lies between 59976 and 60000, so nothing scrolls.
  EXPECT_EQ(list.GetTopRow(), 59976);
  list.EnsureVisible(100);
  // A row above the page becomes the top row.
  EXPECT_EQ(list.GetTopRow(), 100);
}

TEST_F(ListControlTest, UserEventsReachTheOwner) {
  // The menu row starts at -2 because -1 is a real answer here, a click off the rows.
  int32_t header = -1, doubleClicked = -1, menuRow = -2, checkRow = -1;
  platform::Point menuAt;
  list.onHeaderClick = [&](int32_t i) { header = i; };
  list.onDoubleClick = [&](int32_t r) { doubleClicked = r; };
  list.onContextMenu = [&](int32_t r, platform::Point at) {
    menuRow = r;
    menuAt = at;
  };
  list.onCheckClick = [&](int32_t r, int32_t) { checkRow = r; };
  EXPECT_TRUE(list.UserClickHeader(2));
  EXPECT_TRUE(list.UserDoubleClickRow(77));
  EXPECT_TRUE(list.UserContextMenu(-1, {40, 50}));
  EXPECT_TRUE(list.UserClickCheck(3, 0));
  EXPECT_FALSE(list.UserClickCheck(3, 2)) << "that cell has no check box";
  EXPECT_EQ(header, 2);
  EXPECT_EQ(doubleClicked, 77);
  EXPECT_EQ(menuRow, -1);
  EXPECT_EQ(menuAt, (platform::Point{40, 50}));
  EXPECT_EQ(checkRow, 3);
  list.SetEnabled(false);
  EXPECT_FALSE(list.UserClickRow(1)) << "a disabled list takes no clicks";
  EXPECT_FALSE(list.UserClickHeader(5));
}

}  // namespace

namespace {

// Each character 10 pixels wide.
int32_t TenPerChar(std::string_view text) { return 10 * static_cast<int32_t>(text.size()); }

}  // namespace

TEST(WrapTextToWidth, BreaksAtBlanksAndCutsWordsWiderThanALine) {
  struct Case {
    const char* text;
    int32_t width;
    const char* wrapped;
    const char* why;
  };
  // At 10 pixels a character, 100 pixels hold ten. In the third case ab stands alone, the 15
  // letters are cut into ten and five, and klmno cd fits with 80 pixels.
  const Case kCases[] = {
      {"Le Goff Anne", 100, "Le Goff\nAnne", "broken at the last blank that fits"},
      {"abcdefghijklmnopqrstuvwxy", 100, "abcdefghij\nklmnopqrst\nuvwxy",
       "a word without blanks cut where the line is full"},
      {"ab abcdefghijklmno cd", 100, "ab\nabcdefghij\nklmno cd",
       "a long word starts a line of its own, what follows goes on after its end"},
      {"Brest\nQuimper Lorient", 100, "Brest\nQuimper\nLorient", "the text's own lines stay"},
      {"un  deux", 100, "un deux", "blanks between words count once"},
      {"court", 100, "court", "a text that fits stays"},
      {"abcdefghijklmnop", 0, "abcdefghijklmnop", "no width: no limit"},
      {"", 100, "", "empty"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ui::WrapTextToWidth(c.text, c.width, TenPerChar), c.wrapped);
  }
}

TEST(WrapTextToWidth, ListTipsKeepToTheTipWidth) {
  ui::ListControl list;
  list.SetHeadlessMetrics({.rowHeight = 17, .headerHeight = 20, .client = {300, 200},
                           .scrollBarWidth = 16});
  list.InsertColumn(0, {"Ville", 40, ui::ListAlign::Left, 0});
  // The owner's text takes the place of the cell's own, so the tip does not depend on what the
  // cell holds.
  list.onTipText = [](int32_t, int32_t) { return std::string(200, 'x'); };
  list.SetItemCount(1);
  // The header takes the first 20 pixels, so y 25 lies in row 0.
  const platform::Point at{5, 25};
  EXPECT_EQ(list.GetTipTextAt(at), std::string(200, 'x')) << "no tip width: one line";
  list.SetTipMaxWidth(500);
  // Seven pixels a character without a widget: 71 to a line.
  const std::string tip = list.GetTipTextAt(at);
  // 71 characters take 497 of the 500 pixels and a 72nd would need 504; 200 characters make 71, 71
  // and 58.
  EXPECT_EQ(tip, std::string(71, 'x') + "\n" + std::string(71, 'x') + "\n" + std::string(58, 'x'));
}
