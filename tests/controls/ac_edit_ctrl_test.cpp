/*
 * Checks an edit field that completes typed text from a list of candidates. Each test fills the
 * list, sends typing or keys through the dialog and reads back the text and the selection.
 * Completion can be suspended, by a deletion or by a call, and that state carries over to later
 * input, so the order of the steps in a test matters.
 */
#include "controls/ac_edit_ctrl.h"

#include <gtest/gtest.h>

#include "controls_fixture.h"

namespace {

using ctltest::ControlsTest;
using ctltest::IDC_CITY;

class ACEditTest : public ControlsTest {
 protected:
  // The old candidates are removed first, so a test can refill the list; the order given is kept,
  // and it decides which match comes first.
  void Fill(std::initializer_list<const char*> names) {
    dlg.city.RemoveAllCandidates();
    for (const char* n : names) dlg.city.AddCandidate(n);
  }
  std::string Text() const { return dlg.GetItemText(IDC_CITY); }
  platform::Point Sel() const { return dlg.GetEditSel(IDC_CITY); }
};

TEST_F(ACEditTest, TypingCompletesAndSelectsTheRest) {
  Fill({"Paris", "parc"});
  ASSERT_TRUE(dlg.UserType(IDC_CITY, "p"));
  // The first match in list order wins, and the text takes the candidate's capitals, not the typed
  // ones.
  EXPECT_EQ(Text(), "Paris");
  EXPECT_EQ(Sel(), (platform::Point{1, 5}));  // "aris" selected
  ASSERT_TRUE(dlg.UserType(IDC_CITY, "parc"));
  EXPECT_EQ(Text(), "parc");
  // Accented letters match whatever their case.
  Fill({"Évian", "Eze"});
  ASSERT_TRUE(dlg.UserType(IDC_CITY, "év"));
  EXPECT_EQ(Text(), "Évian");
  // No candidate: the text stays as typed.
  ASSERT_TRUE(dlg.UserType(IDC_CITY, "Lyon"));
  EXPECT_EQ(Text(), "Lyon");
}

TEST_F(ACEditTest, DeletingDoesNotCompleteAgainUntilTheNextKey) {
  Fill({"Paris", "parc"});
  ASSERT_TRUE(dlg.UserType(IDC_CITY, "p"));
  ASSERT_TRUE(dlg.UserKey(IDC_CITY, ui::VK_BACK));
  EXPECT_EQ(Text(), "P");  // the completed part is gone and stays gone
  ASSERT_TRUE(dlg.UserKey(IDC_CITY, ui::VK_BACK));
  EXPECT_EQ(Text(), "");
  ASSERT_TRUE(dlg.UserType(IDC_CITY, "p"));
  // The last key was a deletion, so this letter is not completed even though it matches.
  EXPECT_EQ(Text(), "p");
  // Another key lifts the suspension.
  ASSERT_TRUE(dlg.UserKey(IDC_CITY, 'A'));
  ASSERT_TRUE(dlg.UserType(IDC_CITY, "pa"));
  EXPECT_EQ(Text(), "Paris");
}

TEST_F(ACEditTest, UpAndDownStepThroughTheCandidates) {
  Fill({"abc", "ab", "xyz"});
  struct Case {
    const char* text;
    int32_t key;
    const char* want;
    const char* why;
  };
  const Case kCases[] = {
      {"", ui::VK_DOWN, "abc", "empty field: the first"},
      {"", ui::VK_UP, "xyz", "empty field: the last"},
      {"ab", ui::VK_DOWN, "ab", "first match abc, its successor ab"},
      {"ab", ui::VK_UP, "abc", "last match ab, its predecessor abc"},
      {"xyz", ui::VK_DOWN, "abc", "after the last comes the first"},
      {"abc", ui::VK_UP, "xyz", "before the first comes the last"},
      {"q", ui::VK_DOWN, "q", "no match leaves the text"},
  };
  dlg.city.SuspendCompletion(true);  // set the texts without completing them
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    dlg.SetItemText(IDC_CITY, c.text);
    ASSERT_TRUE(dlg.UserKey(IDC_CITY, c.key));
    EXPECT_EQ(Text(), c.want);
    // A step that changes the text selects all of it, unlike typing, which selects only the added
    // part. Rows that leave the text as it was say nothing about the selection.
    if (std::string(c.want) != c.text) {
      EXPECT_EQ(Sel(), (platform::Point{0, static_cast<int32_t>(Text().size())}));
    }
  }
}

TEST_F(ACEditTest, CandidatesDifferingOnlyInCaseAreKeptOnce) {
  Fill({"Paris", "PARIS", "paris", "Évian", "éVIAN", "Parc"});
  // The spelling added first is the one kept, and accented letters are folded as well.
  EXPECT_EQ(dlg.city.GetCandidates(), (std::vector<std::string>{"Paris", "Évian", "Parc"}));
}

TEST_F(ACEditTest, TheControlsOwnChangesDoNotComplete) {
  Fill({"Paris"});
  // Text set by the program is not completed, whereas the same letter typed by a user would be.
  dlg.SetItemText(IDC_CITY, "p");
  EXPECT_EQ(Text(), "p");
}

}  // namespace
