#include "ui/list_control.h"

#include <gtest/gtest.h>

#include "demo_dialog.h"

namespace {

class ListControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list.InsertColumn(0, {.title = "Dossard", .width = 60});
    list.InsertColumn(1, {.title = "Nom", .width = 150});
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
  const Step kSingle[] = {{5, false, false, {5}}, {9, true, false, {9}}, {2, false, true, {2}}};
  for (const Step& s : kSingle) {
    list.UserClickRow(s.row, s.ctrl, s.shift);
    EXPECT_EQ(list.GetSelectedRows(), s.selected);
  }
  list.SetMultipleSelection(true);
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
  list.onSelectionChanged = [&] { ++changes; };
  list.SetItemCount(100);
  EXPECT_EQ(list.GetSelectedRows(), (std::vector<int32_t>{10}));
  EXPECT_EQ(list.GetFocusedRow(), -1);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(list.SelectRow(100));
}

TEST_F(ListControlTest, EnsureVisibleScrollsTheLeastNeeded) {
  list.SetHeadlessPage(25);
  list.EnsureVisible(10);
  EXPECT_EQ(list.GetTopRow(), 0);
  list.EnsureVisible(60000);
  EXPECT_EQ(list.GetTopRow(), 60000 - 24);
  list.EnsureVisible(59990);
  EXPECT_EQ(list.GetTopRow(), 59976);
  list.EnsureVisible(100);
  EXPECT_EQ(list.GetTopRow(), 100);
}

TEST_F(ListControlTest, UserEventsReachTheOwner) {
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
