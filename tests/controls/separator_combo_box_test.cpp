/*
 * Checks which list rows get a separator line under them, first as a plain calculation, then
 * through the combo box of the fixture's dialog. A negative position counts from the end and
 * follows the current number of items.
 */
#include "controls/separator_combo_box.h"

#include <gtest/gtest.h>

#include "controls_fixture.h"

namespace {

using ctltest::ControlsTest;
using ctltest::IDC_FILES;

TEST(SeparatorLineRows, CountsFromEitherEndAndNeverUnderTheLast) {
  struct Case {
    std::vector<int32_t> separators;
    int32_t count;
    std::vector<int32_t> want;
    const char* why;
  };
  const Case kCases[] = {
      {{-1}, 5, {3}, "-1 of 5 items: under item 3"},
      {{4}, 5, {}, "never under the last item"},
      {{-6}, 5, {}, "before the first item: none"},
      {{0, 2, -2}, 5, {0, 2, 2}, "in the order given"},
      {{0}, 1, {}, "a single item has nothing under it"},
      {{-1}, 0, {}, "empty list"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ui::SeparatorLineRows(c.separators, c.count), c.want);
  }
}

TEST_F(ControlsTest, SeparatorsFollowTheItems) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
    dlg.AddString(IDC_FILES, name);
  }
  EXPECT_EQ(dlg.files.AddSeparator(-1), 0);
  EXPECT_EQ(dlg.GetControlLook(IDC_FILES).itemHeightExtra, 3);
  EXPECT_EQ(dlg.files.AddSeparator(1), 1);
  EXPECT_EQ(dlg.GetControlLook(IDC_FILES).itemHeightExtra, 3);  // taller once only
  EXPECT_EQ(dlg.files.GetSeparatorRows(), (std::vector<int32_t>{3, 1}));
  dlg.AddString(IDC_FILES, "f.txt");
  // The rows are worked out again from the new count: -1 gave 5 - 1 - 1 = 3 with five items and
  // gives 4 with six, while position 1 stays put.
  EXPECT_EQ(dlg.files.GetSeparatorRows(), (std::vector<int32_t>{4, 1}));
}

}  // namespace
