/*
 * Plays a user through the handicap and penalty dialogs on a headless backend, then checks what
 * the controls showed, what came back in HandicapDialogValues and what was stored in the settings.
 * Each run queues a callback and opens the dialog; the callback types and clicks, then closes it
 * with Enter (accept) or Escape (give up). Both dialogs are driven through the same control ids,
 * while their remembered values sit under separate "Handicap" and "Penalty" settings. Tests
 * therefore write the settings they depend on before opening a dialog.
 */
#include "dialogs/dlg_runner_handicap.h"

#include <gtest/gtest.h>

#include <functional>

#include "detections/doc_detection_commands.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgRunnerHandicapNew = CDlgRunnerHandicapNew;
using DlgRunnerPenaltyNew = CDlgRunnerPenaltyNew;

// Compared whole with the balloon's text, so it has to match the dialog's French message character
// for character. Both refused handicap steps in the StepButtons table expect it.
const char* const kNegativeHandicap = "Le handicap d'un coureur ne peut-être négatif !";

class RunnerHandicapTest : public ::testing::Test {
 protected:
  // The expected titles, labels and balloons are French, so the language flag is forced on before
  // a dialog is built.
  RunnerHandicapTest() { g_bLangFR = true; }
  ~RunnerHandicapTest() override {
    // The flag is global and outlives the fixture; without this, later tests in the same process
    // would run in French.
    g_bLangFR = m_bWasFrench;
    m_ui.SetKeyDown(ui::VK_CONTROL, false);
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // Fills in only the count, title and value; everything else keeps the struct's defaults, and
  // tests set the mode flags or race start they need. For example, Values(3) is titled "3 coureurs
  // sélectionnés" and has an empty value.
  HandicapDialogValues Values(int32_t runners, const std::string& value = {}) {
    HandicapDialogValues v;
    v.nRunnerCount = runners;
    v.strTitle = runners == 1 ? "Anne DUPONT [12]" : std::to_string(runners) + " coureurs sélectionnés";
    v.strValue = value;
    return v;
  }

  // Runs the dialog with `play` playing the user; true on OK.
  bool Run(HandicapDialogValues& values, bool penalty, const std::function<void(ui::Dialog&)>& play) {
    // Has to be queued before the call below, which returns only once the dialog has ended. The id
    // must match the dialog that `penalty` selects.
    m_ui.QueueDialog(penalty ? DlgRunnerPenaltyNew::IDD : DlgRunnerHandicapNew::IDD, play);
    return RunRunnerHandicapDialog(values, penalty);
  }

  // Popups pile up over a whole test, so this may return one from an earlier dialog. Compare the
  // popup count before and after when it matters that a balloon is new.
  std::string LastBalloon() const {
    return m_ui.Popups().empty() ? std::string() : m_ui.Popups().back().text;
  }

  // Member initializers run before the constructor body, so this captures the flag before it is
  // forced to true.
  const bool m_bWasFrench = g_bLangFR;
  testkit::DataRoot m_root;
  // Declared before m_installed, which holds a reference to it: members are destroyed in reverse
  // order, so the backend is uninstalled before it goes away.
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

// One runner: his label, the value without fractions, the settings' last value and step, no
// increment mode, no "Top Chrono" without a race start.
TEST_F(RunnerHandicapTest, ShowsOneRunnersValueByDisplayMode) {
  // The half second is there to be dropped: with the long display off, the button reads "<<
  // 00:02:00".
  ASSERT_TRUE(WriteSettingString("Handicap", "LastHandicapSet", "00:02:00.5"));
  HandicapDialogValues values = Values(1, "00:01:30.25");
  // Asks for the increment mode although there is one runner; the dialog must ignore it and start
  // with "same for all" checked.
  values.bIncrement = true;
  EXPECT_FALSE(Run(values, false, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Handicap Coureur");
    const ui::DialogTemplate& t = dlg.GetTemplate();
    // Guards the layout: a control reaching past the template's right or bottom edge would be cut
    // off.
    for (const ui::ControlDesc& c : t.controls) {
      EXPECT_LE(c.rect.right, t.size.cx) << c.text;
      EXPECT_LE(c.rect.bottom, t.size.cy) << c.text;
    }
    EXPECT_EQ(dlg.GetItemText(DlgRunnerHandicapNew::IDC_RUNNERS), "Anne DUPONT [12]");
    EXPECT_EQ(dlg.GetItemText(DlgRunnerHandicapNew::IDC_VALUE), "00:01:30");
    EXPECT_EQ(dlg.GetItemText(DlgRunnerHandicapNew::IDC_LAST_VALUE), "<< 00:02:00");
    EXPECT_EQ(dlg.GetItemText(DlgRunnerHandicapNew::IDC_STEP), "00:01:00");
    EXPECT_EQ(dlg.GetCheck(DlgRunnerHandicapNew::IDC_LONG_DISPLAY), 0);
    EXPECT_FALSE(dlg.IsItemEnabled(DlgRunnerHandicapNew::IDC_INCREMENT_EACH)) << "one runner";
    EXPECT_EQ(dlg.GetCheck(DlgRunnerHandicapNew::IDC_SAME_FOR_ALL), 1);
    EXPECT_FALSE(dlg.IsItemVisible(DlgRunnerHandicapNew::IDC_STEP_LABEL));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgRunnerHandicapNew::IDC_TOP_CHRONO)) << "no race start";
    EXPECT_EQ(dlg.GetControlLook(DlgRunnerHandicapNew::IDC_TOP_CHRONO).tooltip, "Top Chrono");
    EXPECT_FALSE(dlg.GetControlLook(DlgRunnerHandicapNew::IDC_TOP_CHRONO).picture.IsEmpty());
    EXPECT_EQ(dlg.GetCheck(DlgRunnerHandicapNew::IDC_ASSIGN), 1);
    // Clicking copies the remembered time into the value field without the "<< " prefix.
    dlg.UserClick(DlgRunnerHandicapNew::IDC_LAST_VALUE);
    EXPECT_EQ(dlg.GetItemText(DlgRunnerHandicapNew::IDC_VALUE), "00:02:00");
    dlg.UserClick(DlgRunnerHandicapNew::IDC_ZERO);
    EXPECT_EQ(dlg.GetItemText(DlgRunnerHandicapNew::IDC_VALUE), "00:00:00");
    dlg.PressEscape();
  }));
  // With the long display the fractions stay.
  ASSERT_TRUE(WriteSettingBool("Handicap", "BDisplayLongTimes", true));
  values = Values(1, "00:01:30.25");
  // The expected text goes through CChrono's own formatting, so the test does not fix how many
  // decimals the long display shows.
  CChrono expected;
  ASSERT_TRUE(expected.ParseAuto("00:01:30.25"));
  EXPECT_FALSE(Run(values, false, [&](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetItemText(DlgRunnerHandicapNew::IDC_VALUE), expected.Format());
    EXPECT_EQ(dlg.GetCheck(DlgRunnerHandicapNew::IDC_LONG_DISPLAY), 1);
    dlg.UserClick(DlgRunnerHandicapNew::IDC_ZERO);
    EXPECT_EQ(dlg.GetItemText(DlgRunnerHandicapNew::IDC_VALUE), "00:00:00.0");
    dlg.PressEscape();
  }));
}

// Opens in the increment mode, switches to "same for all" and back to see the controls swap, then
// accepts with OK. The flags returned must reflect the last clicks, not the values passed in.
TEST_F(RunnerHandicapTest, IncrementModeForSeveralRunnersWithARaceStart) {
  HandicapDialogValues values = Values(2);
  values.bIncrement = true;
  values.bAssign = false;
  values.raceStart.SetTime(9, 0, 0, 0);
  ASSERT_TRUE(Run(values, false, [](ui::Dialog& dlg) {
    EXPECT_TRUE(dlg.IsItemEnabled(DlgRunnerHandicapNew::IDC_INCREMENT_EACH));
    EXPECT_EQ(dlg.GetCheck(DlgRunnerHandicapNew::IDC_INCREMENT_EACH), 1);
    EXPECT_TRUE(dlg.IsItemVisible(DlgRunnerHandicapNew::IDC_STEP_LABEL));
    // These belong to the "same for all" mode. Top Chrono is hidden here yet still enabled further
    // down, since the race start alone decides whether it is enabled.
    for (const int32_t id : {DlgRunnerHandicapNew::IDC_LAST_VALUE, DlgRunnerHandicapNew::IDC_ADD_STEP, DlgRunnerHandicapNew::IDC_SUBTRACT_STEP, DlgRunnerHandicapNew::IDC_ZERO,
                             DlgRunnerHandicapNew::IDC_TOP_CHRONO})
      EXPECT_FALSE(dlg.IsItemVisible(id)) << id;
    EXPECT_EQ(dlg.GetCheck(DlgRunnerHandicapNew::IDC_ADD_TO_CURRENT), 1);
    EXPECT_TRUE(dlg.IsItemEnabled(DlgRunnerHandicapNew::IDC_TOP_CHRONO)) << "one race start";
    dlg.UserClick(DlgRunnerHandicapNew::IDC_SAME_FOR_ALL);
    EXPECT_TRUE(dlg.IsItemVisible(DlgRunnerHandicapNew::IDC_ADD_STEP));
    EXPECT_FALSE(dlg.IsItemVisible(DlgRunnerHandicapNew::IDC_STEP_LABEL));
    dlg.UserClick(DlgRunnerHandicapNew::IDC_INCREMENT_EACH);
    dlg.UserClick(DlgRunnerHandicapNew::IDC_ASSIGN);
    EXPECT_EQ(dlg.GetCheck(DlgRunnerHandicapNew::IDC_ADD_TO_CURRENT), 0);
    dlg.UserType(DlgRunnerHandicapNew::IDC_VALUE, "0:00:10");
    dlg.UserType(DlgRunnerHandicapNew::IDC_STEP, "0:00:05");
    dlg.PressEnter();
  }));
  // Typed as "0:00:10" but returned in the padded form; the step is treated the same way, and both
  // are remembered in the settings.
  EXPECT_EQ(values.strValue, "00:00:10");
  EXPECT_EQ(values.strIncrement, "00:00:05");
  EXPECT_TRUE(values.bIncrement);
  EXPECT_TRUE(values.bAssign);
  EXPECT_EQ(GetSettingString("Handicap", "LastHandicapSet", ""), "00:00:10");
  EXPECT_EQ(GetSettingString("Handicap", "LastDelta", ""), "00:00:05");
}

// The step buttons: a handicap never goes below zero unless Ctrl is held; a penalty may, with
// a warning; a field that is no time refuses the step.
TEST_F(RunnerHandicapTest, StepButtons) {
  struct Case {
    const char* name;
    bool penalty;
    const char* value;
    const char* step;
    int32_t button;
    bool ctrl;
    const char* shown;    // the value afterwards
    const char* balloon;  // empty: none
  };
  // Worked example: 00:00:10 minus 00:01:00 is minus 50 seconds. A handicap refuses it and stays
  // at 00:00:10, Ctrl lets it through as -00:00:50, and a penalty takes it but warns.
  const Case cases[] = {
      {"add", false, "00:00:10", "00:01:00", DlgRunnerHandicapNew::IDC_ADD_STEP, false, "00:01:10", ""},
      {"subtract", false, "00:02:00", "00:01:00", DlgRunnerHandicapNew::IDC_SUBTRACT_STEP, false, "00:01:00", ""},
      {"handicap below zero", false, "00:00:10", "00:01:00", DlgRunnerHandicapNew::IDC_SUBTRACT_STEP, false,
       "00:00:10", kNegativeHandicap},
      {"below zero with Ctrl", false, "00:00:10", "00:01:00", DlgRunnerHandicapNew::IDC_SUBTRACT_STEP, true,
       "-00:00:50", ""},
      {"zero is unset", false, "00:00:00", "00:00:01", DlgRunnerHandicapNew::IDC_SUBTRACT_STEP, false, "00:00:00",
       kNegativeHandicap},
      {"penalty below zero", true, "00:00:10", "00:01:00", DlgRunnerHandicapNew::IDC_SUBTRACT_STEP, false,
       "-00:00:50", "Attention ! La pénalité est négative !"},
      {"step not a time", false, "00:00:10", "abc", DlgRunnerHandicapNew::IDC_ADD_STEP, false, "00:00:10",
       "Temps invalide !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set for each case, false included, so a held Ctrl does not carry over into the next one.
    m_ui.SetKeyDown(ui::VK_CONTROL, c.ctrl);
    HandicapDialogValues values = Values(1, c.value);
    const size_t before = m_ui.Popups().size();
    std::string shown;
    EXPECT_FALSE(Run(values, c.penalty, [&](ui::Dialog& dlg) {
      dlg.UserType(DlgRunnerHandicapNew::IDC_STEP, c.step);
      // The click counts as handled even when the step is refused; a refusal shows only in the
      // unchanged value and the balloon.
      EXPECT_TRUE(dlg.UserClick(c.button));
      shown = dlg.GetItemText(DlgRunnerHandicapNew::IDC_VALUE);
      dlg.PressEscape();
    }));
    EXPECT_EQ(shown, c.shown);
    if (*c.balloon != '\0') {
      ASSERT_EQ(m_ui.Popups().size(), before + 1);
      EXPECT_EQ(LastBalloon(), c.balloon);
    } else {
      EXPECT_EQ(m_ui.Popups().size(), before);
    }
  }
}

// Three runs in turn: a label expression, an unreadable step, and an unreadable value. Only the
// last one stops OK from closing the dialog.
TEST_F(RunnerHandicapTest, OkTakesLabelExpressionsAndBadStepsAsTheyCome) {
  // A known starting step, so the check after the unreadable one can tell that nothing overwrote
  // it.
  ASSERT_TRUE(WriteSettingString("Penalty", "LastDelta", "00:00:30"));
  // A label expression passes as typed and turns the increment off.
  HandicapDialogValues values = Values(3);
  values.bIncrement = true;
  ASSERT_TRUE(Run(values, true, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Pénalité Coureur");
    EXPECT_FALSE(dlg.HasControl(DlgRunnerHandicapNew::IDC_TOP_CHRONO));
    EXPECT_EQ(dlg.GetItemText(DlgRunnerPenaltyNew::IDC_VALUE_LABEL), "Pénalité : ");
    // The surrounding blanks are trimmed: both the returned value and the setting hold "+SWIM".
    dlg.UserType(DlgRunnerHandicapNew::IDC_VALUE, " +SWIM ");
    dlg.PressEnter();
  }));
  EXPECT_EQ(values.strValue, "+SWIM");
  EXPECT_FALSE(values.bIncrement);
  EXPECT_EQ(GetSettingString("Penalty", "LastPenaltySet", ""), "+SWIM");
  // A step that does not read is told and OK goes on, "LastDelta" unchanged.
  values = Values(2);
  const size_t before = m_ui.Popups().size();
  ASSERT_TRUE(Run(values, true, [](ui::Dialog& dlg) {
    dlg.UserType(DlgRunnerHandicapNew::IDC_VALUE, "0:1:00");
    dlg.UserType(DlgRunnerHandicapNew::IDC_STEP, "x1");
    dlg.PressEnter();
  }));
  EXPECT_EQ(m_ui.Popups().size(), before + 1);
  EXPECT_EQ(values.strValue, "00:01:00");
  // The caller receives the unreadable step as typed, so a true result does not guarantee that
  // strIncrement is a time.
  EXPECT_EQ(values.strIncrement, "x1");
  EXPECT_EQ(GetSettingString("Penalty", "LastDelta", ""), "00:00:30");
  // A value that is no time keeps the dialog open.
  values = Values(1, "00:00:05");
  EXPECT_FALSE(Run(values, false, [&](ui::Dialog& dlg) {
    dlg.UserType(DlgRunnerHandicapNew::IDC_VALUE, "douze");
    dlg.PressEnter();
    EXPECT_FALSE(dlg.HasEnded());
    EXPECT_EQ(LastBalloon(), "Temps invalide !");
    // The refused Enter left the dialog open, so Escape is needed to end the modal call, which
    // then returns false.
    dlg.PressEscape();
  }));
  EXPECT_EQ(values.strValue, "00:00:05") << "Cancel gives nothing back";
}

// "Top Chrono" gives the time since the race start by the clock, hundredths kept with the long
// display; the step field moves beside its label in the increment mode and back.
TEST_F(RunnerHandicapTest, TopChronoAndTheStepsTwoPlaces) {
  testkit::ScopedClock clock(2026, 12, 14, 9, 0, 0);
  HandicapDialogValues values = Values(2);
  // Taken before the clock advances; the other way round, the elapsed time would be zero.
  values.raceStart.SetToCurrentTimestamp();
  // 1 h 2 min 3 s is 3723 s, so the clock moves 3,723,457 ms. Cut to hundredths, the 457 ms become
  // the 450 expected below; the short display shows 01:02:03.
  clock.Clock().Advance(std::chrono::milliseconds(((1 * 60 + 2) * 60 + 3) * 1000 + 457));
  CChrono expected;
  expected.SetTime(1, 2, 3, 450);
  for (const bool longDisplay : {false, true}) {
    SCOPED_TRACE(longDisplay ? "long display" : "seconds");
    ASSERT_TRUE(WriteSettingBool("Handicap", "BDisplayLongTimes", longDisplay));
    std::string shown;
    EXPECT_FALSE(Run(values, false, [&](ui::Dialog& dlg) {
      EXPECT_TRUE(dlg.IsItemEnabled(DlgRunnerHandicapNew::IDC_TOP_CHRONO));
      EXPECT_TRUE(dlg.UserClick(DlgRunnerHandicapNew::IDC_TOP_CHRONO));
      shown = dlg.GetItemText(DlgRunnerHandicapNew::IDC_VALUE);
      dlg.PressEscape();
    }));
    EXPECT_EQ(shown, longDisplay ? expected.Format() : "01:02:03");
  }

  // The earlier runs were cancelled, so `values` still holds two runners and the race start; only
  // the mode changes.
  values.bIncrement = true;
  EXPECT_FALSE(Run(values, false, [](ui::Dialog& dlg) {
    const platform::Rect label = dlg.GetControlRect(DlgRunnerHandicapNew::IDC_STEP_LABEL);
    const platform::Rect placeB = dlg.GetControlRect(DlgRunnerHandicapNew::IDC_STEP);
    EXPECT_EQ(placeB.left, label.right) << "beside its label";
    dlg.UserClick(DlgRunnerHandicapNew::IDC_SAME_FOR_ALL);
    const platform::Rect placeA = dlg.GetControlRect(DlgRunnerHandicapNew::IDC_STEP);
    EXPECT_GT(placeA.left, placeB.left) << "under the step buttons";
    // Only the horizontal position differs between the two places, and switching back must restore
    // the first rectangle exactly.
    EXPECT_EQ(placeA.Width(), placeB.Width());
    EXPECT_EQ(placeA.top, placeB.top);
    dlg.UserClick(DlgRunnerHandicapNew::IDC_INCREMENT_EACH);
    EXPECT_EQ(dlg.GetControlRect(DlgRunnerHandicapNew::IDC_STEP), placeB);
    dlg.PressEscape();
  }));
}
