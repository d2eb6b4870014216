/*
 * Plays the window that builds an expression of split times to add or deduct, such as
 * "+Swim£-Bike". The list has a line for each race followed by its split labels, and three radio
 * buttons set the effect of the selected label. Tests build the races first, then run the dialog
 * with a queued script and compare the expression it returns. Others check the colours and fonts
 * of the lines, and the hook through which the custom print opens the same window.
 */
#include "timing/dlg_alter_chronos.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "dialogs/split_expression_hook.h"
#include "ui/recording_surface.h"
#include "timing_fixture.h"

namespace {

using D = CDlgAlterChronos;

class AlterChronosTest : public timingtest::TimingTest {
 protected:
  // Labels fill the race's splits from index 0, and the index is not checked, so there must not be
  // more labels than splits.
  CCourse& RaceWithSplits(const std::string& name, std::initializer_list<const char*> labels) {
    CCourse& race = AddRace(name);
    size_t i = 0;
    for (const char* label : labels) race.m_splits[i++].m_strLabel = label;
    return race;
  }

  // The window on `expression`, played by `play`; the expression after it.
  std::string Edit(const std::string& expression, const std::function<void(ui::Dialog&)>& play,
                   bool* ok = nullptr) {
    // Capturing `play` by reference is enough, since the queued script runs before this function
    // returns.
    m_ui.QueueDialog(D::IDD, [&play](ui::Dialog& d) { play(d); });
    // The dialog works on a copy. After Cancel the copy must still equal `expression`, which the
    // tests check through the return value.
    std::string edited = expression;
    const bool accepted = RunAlterChronosDialog(m_doc, "Triathlon", edited);
    if (ok != nullptr) *ok = accepted;
    return edited;
  }

  // Writes the list as one "[effect|label]" a row, so that a whole state fits in one comparison. A
  // race line has an empty first cell, and so does a label without effect.
  static std::string Lines(ui::Dialog& d) {
    ui::ListControl& list = d.GetList(D::IDC_LIST);
    std::string text;
    for (int32_t row = 0; row < list.GetItemCount(); ++row)
      text += "[" + list.GetCellText(row, 0) + "|" + list.GetCellText(row, 1) + "]";
    return text;
  }
};

TEST_F(AlterChronosTest, ShowsTheEffectsAndGivesTheSameExpressionBack) {
  // Five labels give three lines under the race: " T1 " is shown as "T1", while "-" and the blank
  // one are left out.
  RaceWithSplits("Tri", {"Swim", " T1 ", "-", "  ", "Bike"});
  const std::string edited = Edit("+Swim£-Bike", [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Ajouter / Déduire des temps");
    EXPECT_EQ(d.GetItemText(D::IDC_TITLE), "Triathlon");
    EXPECT_TRUE(d.GetControlLook(D::IDC_TITLE).bold);
    EXPECT_EQ(d.GetItemText(D::IDC_NO_EFFECT), "Sans effet");
    EXPECT_EQ(d.GetItemText(D::IDC_ADD), "Ajouter");
    EXPECT_EQ(d.GetItemText(D::IDC_DEDUCT), "Déduire");
    // Labels "-" and blank get no line; the others are trimmed.
    EXPECT_EQ(Lines(d), "[|Tri][+|Swim][|T1][-|Bike]");
    EXPECT_EQ(d.GetList(D::IDC_LIST).GetFixedRowHeight(), 16);
    d.UserClick(ui::IDOK);
  });
  EXPECT_EQ(edited, "+Swim£-Bike");
  // Read back with "/" too, and given back joined by "£".
  EXPECT_EQ(Edit("+Swim / -Bike", [](ui::Dialog& d) { d.UserClick(ui::IDOK); }), "+Swim£-Bike");
}

TEST_F(AlterChronosTest, ARaceLineDisablesAndClearsTheRadios) {
  RaceWithSplits("Tri", {"Swim", "Bike"});
  Edit("-Bike", [](ui::Dialog& d) {
    ui::ListControl& list = d.GetList(D::IDC_LIST);
    for (const int32_t id : {D::IDC_NO_EFFECT, D::IDC_ADD, D::IDC_DEDUCT})
      EXPECT_FALSE(d.IsItemEnabled(id)) << "nothing selected";
    // Row 0 is the race, 1 is Swim and 2 is Bike. Selecting Bike must enable the radios and check
    // the one that matches its "-".
    ASSERT_TRUE(list.UserClickRow(2));
    EXPECT_TRUE(d.IsItemEnabled(D::IDC_ADD));
    EXPECT_EQ(d.GetCheck(D::IDC_DEDUCT), 1);
    // A race carries no effect, so going to its line has to clear the check left by Bike as well
    // as disable the buttons.
    ASSERT_TRUE(list.UserClickRow(0));
    for (const int32_t id : {D::IDC_NO_EFFECT, D::IDC_ADD, D::IDC_DEDUCT}) {
      EXPECT_FALSE(d.IsItemEnabled(id));
      EXPECT_EQ(d.GetCheck(id), 0);
    }
    d.PressEscape();
  });
}

TEST_F(AlterChronosTest, AnEffectAppliesToTheLabelInEveryRace) {
  RaceWithSplits("Tri A", {"Swim", "Bike"});
  RaceWithSplits("Tri B", {"Swim", "Run"});
  const std::string edited = Edit("", [](ui::Dialog& d) {
    // Row 1 is Swim in the first race only; the change must also reach the Swim line of the
    // second.
    ASSERT_TRUE(d.GetList(D::IDC_LIST).UserClickRow(1));
    d.UserClick(D::IDC_DEDUCT);
    EXPECT_EQ(Lines(d), "[|Tri A][-|Swim][|Bike][|Tri B][-|Swim][|Run]");
    d.UserClick(ui::IDOK);
  });
  EXPECT_EQ(edited, "-Swim") << "written once";
}

TEST_F(AlterChronosTest, LabelsDifferingInCaseShareTheEffectButGiveTwoTerms) {
  RaceWithSplits("Tri A", {"Swim"});
  RaceWithSplits("Tri B", {"SWIM"});
  const std::string edited = Edit("", [](ui::Dialog& d) {
    // Row 3 is SWIM under the second race. The effect spreads to "Swim" without regard to case,
    // but the expression merges only labels spelled alike, hence two terms.
    ASSERT_TRUE(d.GetList(D::IDC_LIST).UserClickRow(3));
    d.UserClick(D::IDC_ADD);
    EXPECT_EQ(Lines(d), "[|Tri A][+|Swim][|Tri B][+|SWIM]");
    d.UserClick(ui::IDOK);
  });
  EXPECT_EQ(edited, "+Swim£+SWIM");
}

TEST_F(AlterChronosTest, UnknownTermsAreDroppedAndNoEffectLeavesNothing) {
  RaceWithSplits("Tri", {"Swim", "Bike"});
  // "Run" matches no line and is dropped. "swim" matches regardless of case and comes back in the
  // spelling of the race's label.
  EXPECT_EQ(Edit("+Run£+swim", [](ui::Dialog& d) { d.UserClick(ui::IDOK); }), "+Swim");
  const std::string edited = Edit("+Swim", [](ui::Dialog& d) {
    ASSERT_TRUE(d.GetList(D::IDC_LIST).UserClickRow(1));
    d.UserClick(D::IDC_NO_EFFECT);
    d.UserClick(ui::IDOK);
  });
  EXPECT_EQ(edited, "");
  // Starts true so that the false expected at the end must have been set by the cancelled run.
  bool ok = true;
  // OK would have dropped the unknown "+Run", so getting it back shows that Cancel returns the
  // expression itself and not a rebuilt one.
  EXPECT_EQ(Edit("+Run", [](ui::Dialog& d) {
              ASSERT_TRUE(d.GetList(D::IDC_LIST).UserClickRow(1));
              d.UserClick(D::IDC_ADD);
              d.PressEscape();
            }, &ok),
            "+Run")
      << "Cancel changes nothing";
  EXPECT_FALSE(ok);
}

TEST_F(AlterChronosTest, LinesAreDrawnInTheColoursOfTheirEffect) {
  RaceWithSplits("Tri", {"Swim", "T1", "Bike"});
  Edit("+Swim£-Bike", [](ui::Dialog& d) {
    const ui::ListRowSource* source = d.GetList(D::IDC_LIST).GetRowSource();
    ASSERT_NE(source, nullptr);
    struct Case {
      int32_t row;
      bool selected;
      ui::Color text;
      ui::Color back;
      const char* why;
    };
    const ui::Color white = ui::Rgb(255, 255, 255);
    // Selecting a line with a label swaps its colours: the colour of the effect becomes the
    // background and the text turns white.
    const Case kCases[] = {
        {0, false, ui::Rgb(192, 192, 192), white, "race line grey on white"},
        {1, false, ui::Rgb(0, 128, 0), white, "added in green"},
        {1, true, white, ui::Rgb(0, 128, 0), "added and selected: white on green"},
        {2, false, ui::Rgb(0, 0, 0), white, "no effect in black"},
        {2, true, white, ui::Rgb(0, 0, 0), "no effect and selected: white on black"},
        {3, false, ui::Rgb(192, 0, 0), white, "deducted in red"},
        {3, true, white, ui::Rgb(192, 0, 0), "deducted and selected: white on red"},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.why);
      // Starting values that no case expects, so a colour the source leaves unset fails the
      // comparison.
      ui::Color text = 1;
      ui::Color back = 1;
      ASSERT_TRUE(source->GetCellColors(c.row, 1, c.selected, text, back));
      EXPECT_EQ(text, c.text);
      EXPECT_EQ(back, c.back);
    }
    d.PressEscape();
  });
}

TEST_F(AlterChronosTest, RaceNamesArePaintedInBoldOverTheLinesFill) {
  RaceWithSplits("Tri", {"Swim"});
  Edit("-Swim", [](ui::Dialog& d) {
    ui::ListControl& list = d.GetList(D::IDC_LIST);
    ASSERT_TRUE(list.UserClickRow(1));
    ui::RecordingSurface surface;
    list.Paint(surface, {0, 0, 400, 200});
    // Without these flags the checks in the loop would pass when neither text was drawn at all.
    bool race = false;
    bool label = false;
    for (const ui::DrawOp& op : surface.OpsOf("text")) {
      if (op.text == "Tri") {
        race = true;
        EXPECT_EQ(op.font.weight, 700);
        EXPECT_EQ(op.color, ui::Rgb(192, 192, 192));
      } else if (op.text == "Swim") {
        label = true;
        EXPECT_EQ(op.font.weight, 400);
        EXPECT_EQ(op.color, ui::Rgb(255, 255, 255)) << "selected: white";
      }
    }
    EXPECT_TRUE(race);
    EXPECT_TRUE(label);
    // Looks for a red fill starting 16 or more from the top, which is one row height, so a fill at
    // the very top of the list does not count.
    bool redFill = false;
    for (const ui::DrawOp& op : surface.OpsOf("fill"))
      redFill = redFill || (op.color == ui::Rgb(192, 0, 0) && op.rect.top >= 16);
    EXPECT_TRUE(redFill) << "the selected deducted line on red";
    d.PressEscape();
  });
}

// The custom print's button reaches the window through the hook the program fills.
TEST_F(AlterChronosTest, TheHookOpensTheWindowForTheCustomPrint) {
  RaceWithSplits("Tri", {"Swim"});
  // The hook is global and would stay set for later tests, so it is emptied again at the end.
  SetSplitExpressionDialog(RunAlterChronosDialog);
  m_ui.QueueDialog(D::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(D::IDC_TITLE), "Classement natation");
    ASSERT_TRUE(d.GetList(D::IDC_LIST).UserClickRow(1));
    d.UserClick(D::IDC_ADD);
    d.UserClick(ui::IDOK);
  });
  std::string expression;
  // Called the way the custom print does it, through the getter, with the title and the expression
  // as arguments.
  EXPECT_TRUE(GetSplitExpressionDialog()(m_doc, "Classement natation", expression));
  EXPECT_EQ(expression, "+Swim");
  SetSplitExpressionDialog({});
}

}  // namespace
