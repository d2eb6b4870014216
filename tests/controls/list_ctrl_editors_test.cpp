/*
 * Drives the two in-place editors of a list, a text box and a chooser, with simulated typing and
 * end events, and checks the string they write back and the callbacks they fire. An edit starts
 * with a pointer to m_target, the cell's numbers and its rectangle; the end event then comes
 * through the list, which finds the editor by its id. The callbacks copy m_target as they run, so
 * a test can tell what had been written by the time of each notice.
 */
#include "controls/list_ctrl_editors.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// A list with a text editor and a chooser, and what the dialog and the list were told.
class EditorsTest : public ::testing::Test {
 protected:
  EditorsTest() {
    m_edit.Create(m_list, CListCtrlEdit::kDefaultId,
                  [this](int32_t id, int32_t item, int32_t sub) {
                    m_told.emplace_back(id, item, sub);
                    m_textAtNotify.push_back(m_target);
                  });
    m_combo.Create(m_list, CListCtrlCombo::kDefaultId,
                   [this](int32_t id, int32_t item, int32_t sub) {
                     m_told.emplace_back(id, item, sub);
                     m_textAtNotify.push_back(m_target);
                   });
    // The chooser has a second callback, fired when a choice is picked. It carries the item
    // without the sub-item, and is recorded apart from the notices that end an edit.
    m_combo.SetListHandler([this](int32_t id, int32_t item) {
      m_chosen.emplace_back(id, item);
      m_textAtNotify.push_back(m_target);
    });
  }
  // The result of FindEditor is dereferenced without a check, so the id must belong to an editor
  // the constructor has created.
  const ui::InPlaceEditor& Editor(int32_t id) { return *m_list.FindEditor(id); }

  // Declaration order matters: the backend is built and installed before the list and editors
  // exist. Members go in reverse order, so the list and editors are destroyed while it is still
  // installed.
  ui::headless::HeadlessBackend m_backend;
  ui::ScopedBackend m_installed{m_backend};
  ui::ListControl m_list;
  CListCtrlEdit m_edit;
  CListCtrlCombo m_combo;
  std::string m_target = "old";
  std::vector<std::tuple<int32_t, int32_t, int32_t>> m_told;
  std::vector<std::pair<int32_t, int32_t>> m_chosen;
  std::vector<std::string> m_textAtNotify;
};

TEST_F(EditorsTest, TextEditorShownOverTheCellWithTheTarget) {
  m_edit.BeginEdit(&m_target, 3, 7, {100, 40, 180, 57});
  const ui::InPlaceEditor& e = Editor(CListCtrlEdit::kDefaultId);
  EXPECT_TRUE(e.visible);
  EXPECT_TRUE(e.focused);
  EXPECT_EQ(e.text, "old");
  // The box is moved 4 right and 2 down from the cell: left 100 becomes 104, top 40 becomes 42 and
  // bottom 57 becomes 59. The right edge stays at 180, so it does not reach into the next column.
  EXPECT_EQ(e.rect, (platform::Rect{104, 42, 180, 59}));
}

TEST_F(EditorsTest, KeysEndTheTextEdit) {
  struct Case {
    ui::InPlaceEnd key;
    const char* result;
  };
  const Case cases[] = {{ui::InPlaceEnd::Enter, "oldnew"},
                        {ui::InPlaceEnd::Up, "oldnew"},
                        {ui::InPlaceEnd::Down, "oldnew"},
                        {ui::InPlaceEnd::Escape, "old"},  // kept, still told
                        {ui::InPlaceEnd::FocusLost, "oldnew"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    // The previous case may have left "oldnew" in the target, so it is reset before each edit.
    // Typing adds to the starting text, which is why "new" gives "oldnew".
    m_target = "old";
    m_told.clear();
    m_edit.BeginEdit(&m_target, 3, 7, {0, 0, 50, 17});
    ASSERT_TRUE(m_list.UserEditorType(CListCtrlEdit::kDefaultId, "new"));
    ASSERT_TRUE(m_list.UserEditorEvent(CListCtrlEdit::kDefaultId, c.key));
    EXPECT_EQ(m_target, c.result);
    EXPECT_FALSE(Editor(CListCtrlEdit::kDefaultId).visible);
    // Item 3, sub-item 7 arrive as two numbers, once.
    ASSERT_EQ(m_told.size(), 1u);
    EXPECT_EQ(m_told[0], std::make_tuple(CListCtrlEdit::kDefaultId, 3, 7));
  }
  // Sub-items past 99 are no limit.
  m_told.clear();
  m_edit.BeginEdit(&m_target, 250, 140, {0, 0, 50, 17});
  m_list.UserEditorEvent(CListCtrlEdit::kDefaultId, ui::InPlaceEnd::Enter);
  ASSERT_EQ(m_told.size(), 1u);
  EXPECT_EQ(m_told[0], std::make_tuple(CListCtrlEdit::kDefaultId, 250, 140));
}

TEST_F(EditorsTest, NumericModeRefusesOtherCharactersWithTheDefaultBeep) {
  m_edit.SetNumeric(true);
  m_target = "";
  m_edit.BeginEdit(&m_target, 0, 1, {0, 0, 50, 17});
  ASSERT_TRUE(m_list.UserEditorType(CListCtrlEdit::kDefaultId, "1a-2 .(3)+\b4"));
  // The backspace passes the filter and takes away the 3: the text goes 1, 12, 123, 12, then 124.
  EXPECT_EQ(Editor(CListCtrlEdit::kDefaultId).text, "124");
  // a - blank . ( ) + refused: seven beeps of the default sound.
  EXPECT_EQ(m_backend.Beeps(), std::vector<uint32_t>(7, ui::MB_OK));
  m_list.UserEditorEvent(CListCtrlEdit::kDefaultId, ui::InPlaceEnd::Enter);
  EXPECT_EQ(m_target, "124");
  // Free text again.
  m_edit.SetNumeric(false);
  // This edit starts from the "124" written by the last one, and the x is now accepted, so the
  // count of beeps stays at seven.
  m_edit.BeginEdit(&m_target, 0, 1, {0, 0, 50, 17});
  m_list.UserEditorType(CListCtrlEdit::kDefaultId, "x");
  EXPECT_EQ(Editor(CListCtrlEdit::kDefaultId).text, "124x");
  EXPECT_EQ(m_backend.Beeps().size(), 7u);
}

TEST_F(EditorsTest, ChoicesSplitAndPreselectedByTheTarget) {
  m_target = "b";
  m_combo.BeginEditChoices(&m_target, 1, 2, "A/B//C|", {10, 20, 90, 37});
  const ui::InPlaceEditor& e = Editor(CListCtrlCombo::kDefaultId);
  // Two separators in a row keep an empty choice between them, but the one at the end adds none:
  // "A/B//C|" gives four items, not five.
  EXPECT_EQ(e.items, (std::vector<std::string>{"A", "B", "", "C"}));
  EXPECT_EQ(e.selection, 1);  // case ignored
  // Unlike the text box, the chooser keeps the left, top and right of the cell and only loses 3 at
  // the bottom, 37 becoming 34.
  EXPECT_EQ(e.rect, (platform::Rect{10, 20, 90, 34}));
  EXPECT_TRUE(e.visible);
  // Backslashes split too.
  m_combo.BeginEditChoices(&m_target, 1, 2, "x\\y", {10, 20, 90, 37});
  EXPECT_EQ(Editor(CListCtrlCombo::kDefaultId).items, (std::vector<std::string>{"x", "y"}));
  // A target matching no choice: no selection, and the edit ends with an empty text.
  m_target = "zz";
  m_combo.BeginEditList(&m_target, 1, 2, {"A", "B"}, {10, 20, 90, 37});
  EXPECT_EQ(Editor(CListCtrlCombo::kDefaultId).selection, -1);
  m_list.UserEditorEvent(CListCtrlCombo::kDefaultId, ui::InPlaceEnd::Escape);
  EXPECT_EQ(m_target, "");
  // Three edits were begun but only one was ended, so there is one notice: starting an edit over
  // an open one does not report the first.
  ASSERT_EQ(m_told.size(), 1u);
  EXPECT_EQ(m_told[0], std::make_tuple(CListCtrlCombo::kDefaultId, 1, 2));
}

TEST_F(EditorsTest, PickedChoiceWrittenUpToTheTabThenWhole) {
  m_target = "";
  m_combo.BeginEditList(&m_target, 4, 5, {"11\tEleven", "12\tTwelve"}, {0, 0, 80, 17});
  ASSERT_TRUE(m_list.UserEditorEvent(CListCtrlCombo::kDefaultId, ui::InPlaceEnd::SelChange, 1));
  // Index 1 is "12\tTwelve", and at the pick only the part before the tab is written. The list
  // handler hears of it, while the dialog's notice waits for the focus to leave.
  EXPECT_EQ(m_target, "12");
  ASSERT_EQ(m_chosen.size(), 1u);
  EXPECT_EQ(m_chosen[0], std::make_pair(CListCtrlCombo::kDefaultId, 4));
  EXPECT_TRUE(m_told.empty());
  EXPECT_FALSE(Editor(CListCtrlCombo::kDefaultId).visible);
  // The hidden chooser loses the focus: the dialog gets the whole choice.
  ASSERT_TRUE(m_list.UserEditorEvent(CListCtrlCombo::kDefaultId, ui::InPlaceEnd::FocusLost));
  EXPECT_EQ(m_target, "12\tTwelve");
  ASSERT_EQ(m_told.size(), 1u);
  EXPECT_EQ(m_told[0], std::make_tuple(CListCtrlCombo::kDefaultId, 4, 5));
  // The same target is written twice, so the handler for a pick sees the short code and the dialog
  // sees the whole line.
  EXPECT_EQ(m_textAtNotify, (std::vector<std::string>{"12", "12\tTwelve"}));
  // A drop-down closing gives the focus back to the list, which ends the choice.
  m_combo.BeginEditList(&m_target, 4, 5, {"11\tEleven", "12\tTwelve"}, {0, 0, 80, 17});
  ASSERT_TRUE(m_list.UserEditorEvent(CListCtrlCombo::kDefaultId, ui::InPlaceEnd::CloseUp));
  EXPECT_EQ(m_told.size(), 2u);
  EXPECT_FALSE(Editor(CListCtrlCombo::kDefaultId).focused);
}

}  // namespace
