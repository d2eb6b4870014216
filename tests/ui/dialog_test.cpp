/*
 * Plays dialogs without a screen. A test queues handlers for template ids and answers for message
 * boxes, then calls DoModal on a DemoDialog; the backend hands the open dialog to the queued
 * handler, which acts as the user and checks the controls. What the dialog stored and the code it
 * ended with are checked after DoModal returns. Queuing has to come first, because DoModal does
 * not return to the test until the dialog has ended or failed. Modeless dialogs are made with
 * Create and driven straight from the test body. The remaining tests cover radio groups, system
 * colours and tab stops, which need no queued handler.
 */
#include "ui/dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "demo_dialog.h"
#include "ui/headless/headless_backend.h"
#include "ui/popup.h"
#include "ui/services.h"

namespace {

using demo::DemoDialog;
using ui::headless::HeadlessBackend;
using ui::headless::UnexpectedWindow;

class DialogTest : public ::testing::Test {
 protected:
  // Declared before the ScopedBackend that refers to it: members are built in order and destroyed
  // in reverse, so the backend outlives its installation.
  HeadlessBackend backend;
  ui::ScopedBackend installed{backend};
};

TEST_F(DialogTest, InitialisesEveryControlKind) {
  DemoDialog dlg;
  // The expectations run inside the handler because the controls can be read there while the
  // window is open; the lambda does nothing until DoModal below reaches it.
  backend.QueueDialog(demo::IDD_DEMO, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Course");
    EXPECT_EQ(d.GetItemText(demo::IDC_NAME), "Marathon");
    EXPECT_EQ(d.GetItemText(demo::IDC_DISTANCE), "42.195");
    EXPECT_EQ(d.GetItemInt(demo::IDC_DELTA), 5);
    EXPECT_FALSE(d.IsItemEnabled(demo::IDC_DELTA));
    EXPECT_TRUE(d.IsReadOnly(demo::IDC_DELTA));
    EXPECT_TRUE(d.IsPasswordMode(demo::IDC_PASSWORD));
    EXPECT_EQ(d.GetCheckedRadioButton(demo::IDC_INDIVIDUAL, demo::IDC_BACKYARD),
              demo::IDC_INDIVIDUAL);
    // Individual is the choice checked at the start, so the parameters of the relay choice are
    // off; ClicksFollowEnabledRules turns them on by clicking Relay.
    EXPECT_FALSE(d.IsItemEnabled(demo::IDC_RELAY_PARAMS));
    EXPECT_FALSE(d.IsItemEnabled(demo::IDC_NOCREATE));
    EXPECT_EQ(d.GetCount(demo::IDC_CATEGORY), 4);
    EXPECT_EQ(d.GetItemText(demo::IDC_CATEGORY), "SE");
    EXPECT_EQ(d.GetItemText(demo::IDC_CATEGORY_LABEL), "SE");
    // The list box keeps its items sorted.
    EXPECT_EQ(d.GetString(demo::IDC_DETECTORS, 0), "Arrivée");
    EXPECT_EQ(d.GetString(demo::IDC_DETECTORS, 2), "Km10");
    EXPECT_EQ(d.GetRange(demo::IDC_LAPS), (platform::Point{0, 10}));
    EXPECT_EQ(d.GetPos(demo::IDC_VOLUME), 25);
    EXPECT_EQ(d.GetDateTime(demo::IDC_TIME).hour, 9);
    EXPECT_EQ(d.GetList(demo::IDC_RUNNERS).GetItemCount(), DemoDialog::kRunnerRows);
    // Rows count from 0 and the names from 1, so the last of the 60000 rows, 59999, shows number
    // 60000.
    EXPECT_EQ(d.GetList(demo::IDC_RUNNERS).GetCellText(59999, 1), "Coureur 60000");
    // The first control that takes the focus has it.
    EXPECT_EQ(d.GetFocusItem(), demo::IDC_NAME);
    EXPECT_EQ(d.GetDefaultButton(), ui::IDOK);
    // A handler has to end its dialog itself; one that returns with the dialog still open makes
    // DoModal throw, as WrongOrMissingPlayersFailClearly shows.
    d.UserClick(ui::IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_FALSE(dlg.IsOpen());
  EXPECT_EQ(backend.UnusedAnswers(), "");
}

// A popup that any press or release of the pointer closes, as a refusal balloon; a careful
// one leaves alone the input that reached the program before it opened.
class PressClosedPopup {
 public:
  // The number of the latest input is read in the initialiser list, before Create opens the popup
  // and before the observer is added, so it marks the last event that belongs to the time before
  // the popup. Failures here are reported with EXPECT, since a constructor cannot use the
  // returning ASSERT macros.
  PressClosedPopup(ui::Window& owner, bool careful)
      : m_opened(ui::GetBackend().LastInputSequence()) {
    EXPECT_TRUE(m_popup.Create(&owner, {"balloon", "Rimbo", "Refusé", {}, 0, 0, ""}, false));
    // The observer keeps a pointer to this object, which ties its life to the object's: see the
    // destructor and the deleted copies.
    m_observer = ui::AddInputObserver([this, careful](const ui::InputEvent& e) {
      // With m_opened at 7, a careful popup ignores events numbered up to 7 and lets event 8 close
      // it; a careless one reacts to event 7 as well.
      if (careful && e.sequence <= m_opened) return;
      if (e.message == ui::WM_LBUTTONDOWN || e.message == ui::WM_LBUTTONUP) m_popup.Destroy();
    });
  }
  // Runs before the members are destroyed, so no event can reach the lambda once m_popup is gone.
  ~PressClosedPopup() { ui::RemoveInputObserver(m_observer); }
  // A copy would carry the same observer id and remove it a second time, while the lambda would
  // still point at the first object.
  PressClosedPopup(const PressClosedPopup&) = delete;
  PressClosedPopup& operator=(const PressClosedPopup&) = delete;
  bool IsOpen() const { return m_popup.IsOpen(); }

 private:
  ui::Popup m_popup;
  // Sequence number of the newest input at construction; events up to and including it are older
  // than the popup.
  uint64_t m_opened;
  int m_observer = 0;
};

// A button clicked or a list line chosen by a test brings the click's press and release to
// the input observers after its handler, as the window system does; a popup that they close
// at once was never seen and is not in the record.
TEST_F(DialogTest, PlayedClicksReachTheObserversAfterTheirHandler) {
  // The two flags give four rounds. Whether the popup survives depends on careful alone; listLine
  // just picks the kind of control that opens it, to show that both deliver their input in the
  // same order.
  struct Case {
    bool careful;
    bool listLine;
    const char* why;
  };
  const Case kCases[] = {{false, false, "a button: closed by its own click"},
                         {false, true, "a list line: closed by its own click"},
                         {true, false, "a button: the popup outlives the click"},
                         {true, true, "a list line: the popup outlives the click"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // The backend serves all four rounds and its record of popups grows, so each round counts from
    // where it started.
    const size_t before = backend.Popups().size();
    DemoDialog dlg;
    std::unique_ptr<PressClosedPopup> popup;
    backend.QueueDialog(demo::IDD_DEMO, [&](ui::Dialog& d) {
      // Called from inside the notification, so the popup comes into being between the control's
      // handler and the delivery of the same click's press and release to the observers.
      const auto open = [&] { popup = std::make_unique<PressClosedPopup>(d, c.careful); };
      d.On(demo::IDC_RELAY_PARAMS, ui::Notify::Clicked, open);
      d.On(demo::IDC_DETECTORS, ui::Notify::SelChanged, open);
      // Relay has to be chosen first: its parameters button starts disabled, and a disabled button
      // refuses the click.
      EXPECT_TRUE(d.UserClick(demo::IDC_RELAY));
      EXPECT_TRUE(c.listLine ? d.UserSelect(demo::IDC_DETECTORS, 1)
                             : d.UserClick(demo::IDC_RELAY_PARAMS));
      // Guards the dereferences below. A failed ASSERT leaves this lambda only, not the whole
      // test.
      ASSERT_NE(popup, nullptr);
      // The careful popup can survive only if the press and release carry numbers no higher than
      // the one noted in its constructor, so the click must be numbered before its handler runs,
      // although the observers hear it afterwards.
      EXPECT_EQ(popup->IsOpen(), c.careful);
      // A popup still open after the click adds one entry to the record; one closed by that very
      // click adds none.
      EXPECT_EQ(backend.Popups().size() - before, c.careful ? 1u : 0u);
      // A later click closes it; it was seen, so the record keeps it.
      EXPECT_TRUE(d.UserClick(demo::IDC_INDIVIDUAL));
      EXPECT_FALSE(popup->IsOpen());
      EXPECT_EQ(backend.Popups().size() - before, c.careful ? 1u : 0u);
      // Destroys the popup and its observer while the owner window is still open, and before the
      // Cancel click sends further input.
      popup.reset();
      d.UserClick(ui::IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  }
}

// Follows one dialog through a chain of clicks in which each step depends on the state left by the
// one before, so the order of the lines matters.
TEST_F(DialogTest, ClicksFollowEnabledRules) {
  DemoDialog dlg;
  backend.QueueDialog(demo::IDD_DEMO, [](ui::Dialog& d) {
    // A disabled button cannot be pressed.
    EXPECT_FALSE(d.UserClick(demo::IDC_RELAY_PARAMS));
    // The click checks Relay, clears Individual and runs the dialog's own handler, which enables
    // the parameters of the chosen kind; all of it is done when UserClick returns.
    EXPECT_TRUE(d.UserClick(demo::IDC_RELAY));
    EXPECT_EQ(d.GetCheck(demo::IDC_RELAY), 1);
    EXPECT_EQ(d.GetCheck(demo::IDC_INDIVIDUAL), 0);
    EXPECT_TRUE(d.IsItemEnabled(demo::IDC_RELAY_PARAMS));
    EXPECT_FALSE(d.IsItemEnabled(demo::IDC_BACKYARD_PARAMS));
    EXPECT_TRUE(d.UserClick(demo::IDC_BACKYARD));
    EXPECT_EQ(d.GetCheckedRadioButton(demo::IDC_INDIVIDUAL, demo::IDC_BACKYARD),
              demo::IDC_BACKYARD);
    // Moving on to Backyard takes the relay parameters away again: they are enabled just while
    // their choice is checked.
    EXPECT_FALSE(d.IsItemEnabled(demo::IDC_RELAY_PARAMS));
    // A check box enables the one below it.
    EXPECT_FALSE(d.UserClick(demo::IDC_NOCREATE));
    // The check box below was refused a moment ago; ticking this one is what makes the same click
    // succeed.
    EXPECT_TRUE(d.UserClick(demo::IDC_IGNORE));
    EXPECT_EQ(d.GetCheck(demo::IDC_IGNORE), 1);
    EXPECT_TRUE(d.UserClick(demo::IDC_NOCREATE));
    EXPECT_EQ(d.GetCheck(demo::IDC_NOCREATE), 1);
    // Typing: read-only and number edits refuse what they would refuse on screen.
    EXPECT_FALSE(d.UserType(demo::IDC_DELTA, "9"));
    // One letter makes the number edit refuse the whole text; it does not keep the 12.
    EXPECT_FALSE(d.UserType(demo::IDC_OFFSET, "12a"));
    EXPECT_TRUE(d.UserType(demo::IDC_OFFSET, "120"));
    EXPECT_EQ(d.GetItemInt(demo::IDC_OFFSET), 120);
    // Selections and positions notify the dialog.
    EXPECT_TRUE(d.UserSelect(demo::IDC_CATEGORY, 2));
    // Index 2 is the third category. The label changes with it, which shows that the choice
    // notified the dialog and did not merely move the selection.
    EXPECT_EQ(d.GetItemText(demo::IDC_CATEGORY_LABEL), "V2");
    // The combo holds four entries, so 3 is the last valid index and 4 is refused.
    EXPECT_FALSE(d.UserSelect(demo::IDC_CATEGORY, 4));
    EXPECT_TRUE(d.UserSetPos(demo::IDC_LAPS, 4));
    // The handler turns laps into progress: 4 on the range 0 to 10 shows as 40.
    EXPECT_EQ(d.GetPos(demo::IDC_PROGRESS), 40);
    // Unlike a selection past the end, a position past the range is accepted and clamped: 99
    // becomes 10.
    EXPECT_TRUE(d.UserSetPos(demo::IDC_LAPS, 99));
    EXPECT_EQ(d.GetPos(demo::IDC_LAPS), 10) << "a spin stays within its range";
    EXPECT_FALSE(d.UserClick(9999)) << "no such control";
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  // Members of the DemoDialog object stay readable after the window has closed, so results are
  // checked here and not in the handler.
  EXPECT_EQ(dlg.kind, 3);
}

TEST_F(DialogTest, FocusLossReachesTheEditBeforeTheClick) {
  DemoDialog dlg;
  backend.QueueDialog(demo::IDD_DEMO, [&](ui::Dialog& d) {
    // Typing replaces the text that was there: the initial Marathon is gone and the name ends up
    // as 10 km. The blanks around it are what the focus handler has to remove.
    EXPECT_TRUE(d.UserType(demo::IDC_NAME, "  10 km  "));
    // Typing puts the focus in the edit but does not take it away, so the handler has not run yet.
    EXPECT_EQ(dlg.nameFocusLost, 0);
    // The click moves the focus to OK before OK's own handler runs. In the reverse order the
    // dialog would store the name with its blanks.
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.nameFocusLost, 1);
  EXPECT_EQ(dlg.name, "10 km") << "the edit was trimmed when it lost the focus, before OK";
}

TEST_F(DialogTest, OkRefusedKeepsTheDialogOpenOnTheField) {
  DemoDialog dlg;
  backend.QueueDialog(demo::IDD_DEMO, [](ui::Dialog& d) {
    // A name of nothing but blanks is what OK turns down.
    d.UserType(demo::IDC_NAME, "   ");
    // True says that the button took the press, not that the dialog closed; HasEnded tells the two
    // apart.
    EXPECT_TRUE(d.UserClick(ui::IDOK));
    EXPECT_FALSE(d.HasEnded());
    // The refusal puts the focus back on the field to correct, so the user can type at once.
    EXPECT_EQ(d.GetFocusItem(), demo::IDC_NAME);
    d.UserType(demo::IDC_NAME, "Trail");
    EXPECT_TRUE(d.PressEnter());
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.name, "Trail");
}

TEST_F(DialogTest, EnterAndEscape) {
  struct Case {
    // What the user does in the open dialog; each entry must leave it ended, or DoModal throws
    // instead of returning a code.
    std::function<void(ui::Dialog&)> play;
    int code;
    const char* why;
  };
  const Case kCases[] = {
      {[](ui::Dialog& d) { d.PressEnter(); }, ui::IDOK, "Enter presses the default button"},
      {[](ui::Dialog& d) { d.PressEscape(); }, ui::IDCANCEL, "Escape cancels"},
      {[](ui::Dialog& d) {
         // Cancel is not the default button, so ending with IDCANCEL shows that the focused button
         // takes precedence over the default one.
         d.UserFocus(ui::IDCANCEL);
         d.PressEnter();
       },
       ui::IDCANCEL, "Enter on a focused button presses that button"},
      {[](ui::Dialog& d) {
         d.UserFocus(demo::IDC_NOTES);
         // The edit keeps the key for itself: PressEnter returns false and the dialog stays open,
         // which is why Escape has to follow to end it.
         EXPECT_FALSE(d.PressEnter());
         d.PressEscape();
       },
       ui::IDCANCEL, "Enter in a multi-line edit starts a line"},
      {[](ui::Dialog& d) { d.EndDialog(42); }, 42, "any other code"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    DemoDialog dlg;
    backend.QueueDialog(demo::IDD_DEMO, c.play);
    // DoModal returns the code given to EndDialog unchanged, which is why 42 comes back although
    // no button has that id.
    EXPECT_EQ(dlg.DoModal(), c.code);
  }
}

// Handlers are queued in the order in which the dialogs open: the demo dialog, then the prompt
// twice. Both prompts share one id, so the first click on the prompt button meets the handler that
// types a name and the second click the one that cancels.
TEST_F(DialogTest, NestedModalDialogIsPlayedByItsQueuedHandler) {
  DemoDialog dlg;
  backend.QueueDialog(demo::IDD_DEMO, [](ui::Dialog& d) {
    // The prompt opens, is played and closes inside this click, so the new name can be read on the
    // next line.
    EXPECT_TRUE(d.UserClick(demo::IDC_PROMPT_BUTTON));
    EXPECT_EQ(d.GetItemText(demo::IDC_NAME), "Semi-marathon de Lyon");
    // Cancel in the prompt leaves the name alone.
    EXPECT_TRUE(d.UserClick(demo::IDC_PROMPT_BUTTON));
    EXPECT_EQ(d.GetItemText(demo::IDC_NAME), "Semi-marathon de Lyon");
    d.UserClick(ui::IDOK);
  });
  backend.QueueDialog(demo::IDD_PROMPT, [](ui::Dialog& prompt) {
    EXPECT_EQ(prompt.GetWindowText(), "Saisissez le nom");
    // The prompt opens with the current name, still the initial Marathon because this is the first
    // of the two.
    EXPECT_EQ(prompt.GetItemText(demo::IDC_PROMPT_EDIT), "Marathon");
    EXPECT_FALSE(prompt.IsPasswordMode(demo::IDC_PROMPT_EDIT));
    prompt.UserType(demo::IDC_PROMPT_EDIT, "Semi-marathon de Lyon");
    prompt.PressEnter();
  });
  backend.QueueDialog(demo::IDD_PROMPT, [](ui::Dialog& prompt) {
    // Typed text must not reach the dialog when Escape follows; the name checked at the end would
    // show it.
    prompt.UserType(demo::IDC_PROMPT_EDIT, "lost");
    prompt.PressEscape();
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.name, "Semi-marathon de Lyon");
  EXPECT_EQ(backend.UnusedAnswers(), "");
}

TEST_F(DialogTest, QuestionAnsweredFromTheQueue) {
  DemoDialog dlg;
  // Answers are used in queue order, No for the first click and Yes for the second. The second
  // argument is a part of the question's text, which ends in \"de la course ?\" in full.
  backend.QueueAnswer(ui::IDNO, "Effacer les détections");
  backend.QueueAnswer(ui::IDYES, "Effacer les détections");
  backend.QueueDialog(demo::IDD_DEMO, [](ui::Dialog& d) {
    d.UserClick(demo::IDC_CLEAR_BUTTON);
    // No leaves the three detectors in place, so the same question can be asked again.
    EXPECT_EQ(d.GetCount(demo::IDC_DETECTORS), 3);
    d.UserClick(demo::IDC_CLEAR_BUTTON);
    EXPECT_EQ(d.GetCount(demo::IDC_DETECTORS), 0);
    d.UserClick(ui::IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_TRUE(dlg.detectionsCleared);
  // An ASSERT, since the lines below index both entries.
  ASSERT_EQ(backend.Questions().size(), 2u);
  EXPECT_EQ(backend.Questions()[0].caption, "Course");
  EXPECT_EQ(backend.Questions()[1].answer, ui::IDYES);
}

TEST_F(DialogTest, UnansweredQuestionFailsWithItsText) {
  DemoDialog dlg;
  // No answer is queued, so the click throws from inside the handler and the exception passes
  // through DoModal to the catch below.
  backend.QueueDialog(demo::IDD_DEMO, [](ui::Dialog& d) { d.UserClick(demo::IDC_CLEAR_BUTTON); });
  try {
    dlg.DoModal();
    // Reached only when DoModal returns normally.
    FAIL() << "an unanswered question must not pass";
  } catch (const UnexpectedWindow& e) {
    EXPECT_NE(std::string(e.what()).find("Effacer les détections de la course ?"),
              std::string::npos)
        << e.what();
  }
  // The exception skipped the Cancel or OK click that would have ended the dialog, so DoModal
  // itself has to close the window on the way out.
  EXPECT_FALSE(dlg.IsOpen()) << "the dialog is closed again after the failure";
}

// Uses no fixture, because every round needs a backend of its own with nothing queued but what
// setUp puts there.
TEST(DialogPlayers, WrongOrMissingPlayersFailClearly) {
  struct Case {
    std::function<void(HeadlessBackend&)> setUp;
    // A fragment looked up in the exception's text, so the wording around it may change without
    // breaking the case.
    const char* message;
    const char* why;
  };
  const Case kCases[] = {
      {[](HeadlessBackend&) {}, "dialog nobody played: 102 \"Course\"", "no handler queued"},
      {[](HeadlessBackend& b) { b.QueueDialog(demo::IDD_DEMO, [](ui::Dialog&) {}); },
       "was left open by its handler", "handler forgot to close"},
      {[](HeadlessBackend& b) { b.QueueDialog(demo::IDD_PROMPT, [](ui::Dialog&) {}); },
       "where dialog 317 was expected", "handler for another dialog"},
      {[](HeadlessBackend& b) {
         // The clear question offers Yes and No; Retry, which has the value 4, is not among its
         // buttons, so the answer is rejected and not passed on to the dialog.
         b.QueueAnswer(ui::IDRETRY);
         b.QueueDialog(demo::IDD_DEMO, [](ui::Dialog& d) { d.UserClick(demo::IDC_CLEAR_BUTTON); });
       },
       "answer 4 is no button", "answer the box does not offer"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    HeadlessBackend backend;
    ui::ScopedBackend use(backend);
    c.setUp(backend);
    DemoDialog dlg;
    try {
      dlg.DoModal();
      // Records the failure and lets the loop go on, where FAIL would leave the test and skip the
      // remaining cases.
      ADD_FAILURE() << "expected a failure";
    } catch (const UnexpectedWindow& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(dlg.IsOpen());
  }
}

// Nothing is queued here: Create returns with the window open, and the test itself reads and
// drives the controls until DestroyWindow.
TEST_F(DialogTest, ModelessDialogLivesUntilDestroyed) {
  DemoDialog dlg;
  ASSERT_TRUE(dlg.Create());
  EXPECT_TRUE(dlg.IsOpen());
  EXPECT_FALSE(dlg.IsModal());
  EXPECT_EQ(dlg.GetItemText(demo::IDC_NAME), "Marathon");
  dlg.SetTimer(7, 1000);
  // Time is moved by hand, so one full period passes without waiting. The timer is still there
  // afterwards: it repeats until it is killed.
  backend.AdvanceTime(std::chrono::milliseconds(1000));
  EXPECT_TRUE(backend.HasTimer(&dlg, 7));
  dlg.DestroyWindow();
  EXPECT_FALSE(dlg.IsOpen());
  EXPECT_FALSE(backend.HasTimer(&dlg, 7)) << "closing a dialog kills its timers";
  // A closed dialog refuses clicks by returning false; it does not throw.
  EXPECT_FALSE(dlg.UserClick(ui::IDOK));
}

// Without the fixture no backend is installed. A modal call must still return, so the dialog
// counts as cancelled and a question takes its default button.
TEST(DialogWithoutBackend, ModalDialogIsCancelledAndQuestionsTakeTheDefault) {
  DemoDialog dlg;
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  // The second button of a Yes and No box is No.
  EXPECT_EQ(ui::MessageBox("?", "", ui::MB_YESNO | ui::MB_DEFBUTTON2), ui::IDNO);
  EXPECT_EQ(ui::MessageBox("?", "", ui::MB_OKCANCEL | ui::MB_DEFBUTTON3), ui::IDOK)
      << "a default bit past the last button keeps the first";
}

TEST_F(DialogTest, ControlsAddressedByWrongIdThrow) {
  DemoDialog dlg;
  ASSERT_TRUE(dlg.Create());
  // An id that no control has is an error of the program, so the call throws, whereas UserClick
  // answers false for one.
  EXPECT_THROW(dlg.SetItemText(4242, "x"), std::out_of_range);
  // The id exists, but it belongs to an edit and not to a list; the wrong kind throws as well.
  EXPECT_THROW(dlg.GetList(demo::IDC_NAME), std::out_of_range);
  // The name holds Marathon, which is no number. The result is 0, so a caller that must tell this
  // from a real 0 has to pass the flag.
  EXPECT_EQ(dlg.GetItemInt(demo::IDC_NAME), 0);
  bool ok = true;
  dlg.SetItemText(demo::IDC_NAME, " -17 ");
  // Blanks around the number and a leading minus sign are accepted.
  EXPECT_EQ(dlg.GetItemInt(demo::IDC_NAME, &ok), -17);
  EXPECT_TRUE(ok);
  dlg.SetItemText(demo::IDC_NAME, "12a");
  // Digits followed by a letter fail as a whole; there is no partial result of 12 reported as
  // valid.
  dlg.GetItemInt(demo::IDC_NAME, &ok);
  EXPECT_FALSE(ok);
  // Eleven digits, far above 2147483647, the largest value of a 32-bit integer.
  dlg.SetItemText(demo::IDC_NAME, "99999999999");
  dlg.GetItemInt(demo::IDC_NAME, &ok);
  EXPECT_FALSE(ok) << "out of range";
  dlg.DestroyWindow();
}

}  // namespace

namespace {

TEST(DialogRadios, GroupRunsToTheNextGroupMarkAcrossOtherControls) {
  using K = ui::ControlKind;
  // Two groups of radio buttons: 10 and 12 with push button 11 between them, then 20 and 21. A
  // group starts at a radio button marked CS_GROUP and runs up to the next mark.
  ui::DialogTemplate t;
  t.id = 900;
  t.controls = {
      {.kind = K::RadioButton, .id = 10, .style = ui::CS_GROUP},
      {.kind = K::PushButton, .id = 11},
      {.kind = K::RadioButton, .id = 12},
      {.kind = K::RadioButton, .id = 20, .style = ui::CS_GROUP},
      {.kind = K::RadioButton, .id = 21},
      {.kind = K::CheckBox, .id = 30, .style = ui::CS_3STATE},
  };
  ui::Dialog dlg(t);
  ASSERT_TRUE(dlg.Create());
  // Sets one button in each group, so that a click in one group can be seen to leave the other
  // alone.
  dlg.CheckButton(10, 1);
  dlg.CheckButton(20, 1);
  EXPECT_TRUE(dlg.UserClick(12));
  EXPECT_EQ(dlg.GetCheck(10), 0) << "the button between does not end the group";
  EXPECT_EQ(dlg.GetCheck(20), 1) << "the next group mark starts another group";
  EXPECT_TRUE(dlg.UserClick(21));
  EXPECT_EQ(dlg.GetCheck(20), 0);
  EXPECT_EQ(dlg.GetCheck(12), 1);
  // From unchecked, three clicks go through checked (1) and the third state (2) back to 0.
  for (int expected : {1, 2, 0}) {
    EXPECT_TRUE(dlg.UserClick(30));
    EXPECT_EQ(dlg.GetCheck(30), expected) << "three-state check boxes cycle";
  }
  dlg.DestroyWindow();
}

TEST_F(DialogTest, ModelessDialogHiddenAndShownAgainStaysUsable) {
  DemoDialog dlg;
  ASSERT_TRUE(dlg.Create());
  EXPECT_TRUE(dlg.IsWindowVisible());
  dlg.ShowWindow(false);
  EXPECT_FALSE(dlg.IsWindowVisible());
  // Ended by its close box, then shown again: the user can click it again.
  EXPECT_TRUE(dlg.PressEscape());
  // Create is not called a second time: the ended dialog still has its window and controls, and
  // showing it clears the ended state so that typing works again.
  dlg.ShowWindow(true);
  EXPECT_TRUE(dlg.IsWindowVisible());
  EXPECT_TRUE(dlg.UserType(demo::IDC_NAME, "Trail"));
  dlg.SetTopmost(true);
  dlg.SetOpacity(70);
  EXPECT_TRUE(dlg.IsTopmost());
  EXPECT_EQ(dlg.GetOpacity(), 70);
  dlg.DestroyWindow();
  EXPECT_FALSE(dlg.IsWindowVisible());
}

TEST(SysColor, ClassicSchemeWithoutDisplay) {
  EXPECT_EQ(ui::GetSysColor(ui::SysColor::Window), ui::Rgb(255, 255, 255));
  EXPECT_EQ(ui::GetSysColor(ui::SysColor::WindowText), ui::Rgb(0, 0, 0));
}

// Tabs of a list line with tab stops become blanks up to the next stop past the text, with a
// font of 5-pixel letters and 3-pixel blanks.
TEST(ExpandTabStops, BlanksReachTheNextStop) {
  // Counts bytes, so the lines below keep to plain ASCII letters.
  const auto measure = [](std::string_view text) {
    int32_t width = 0;
    for (const char ch : text) width += ch == ' ' ? 3 : 5;
    return width;
  };
  // Pixel positions from the start of the line, in ascending order.
  const std::vector<int32_t> stops = {40, 60};
  struct Case {
    const char* line;
    const char* shown;
  };
  // In the line with three tabs, AB ends at 10 and ten blanks reach 40; C ends at 45 and five
  // blanks reach 60; D ends at 65, past both stops, and gets a single blank. Blanks are whole, so
  // a text may start up to two pixels after its stop.
  const Case kCases[] = {
      {"France\tFRA", "France    FRA"},  // 30 px: 4 blanks to 42, past the stop 40
      {"Allemagne\tGER", "Allemagne     GER"},  // 45 px lies past 40: 5 blanks to 60
      {"Italie\tITA\t3", "Italie    ITA 3"},  // then 57 px: 1 blank to 60
      {"AB\tC\tD\tE", "AB          C     D E"},  // the third tab lies past the last stop
      {"Sans tab", "Sans tab"},
      {"\tcode", "              code"},  // 0 px: 14 blanks to 42
  };
  for (const Case& c : kCases) EXPECT_EQ(ui::ExpandTabStops(c.line, stops, measure), c.shown) << c.line;
  // No stops: each tab parts the texts by one blank.
  EXPECT_EQ(ui::ExpandTabStops("a\tb", {}, measure), "a b");
}

}  // namespace

namespace {

TEST_F(DialogTest, ListBoxHearsTheLeftButtonAndThePressSelectsItsRow) {
  DemoDialog dlg;
  backend.QueueDialog(demo::IDD_DEMO, [](ui::Dialog& d) {
    std::vector<std::pair<ui::ListMouse, int32_t>> heard;
    // Neither a row nor -1 for no selection, so the check below can tell that the hook ran.
    int32_t selectedAtPress = -2;
    d.SetListMouseHook(demo::IDC_DETECTORS, [&](ui::ListMouse what, int32_t row) {
      // Read inside the hook, to show that the press has already moved the selection when the hook
      // hears of it.
      if (what == ui::ListMouse::LeftDown) selectedAtPress = d.GetCurSel(demo::IDC_DETECTORS);
      heard.emplace_back(what, row);
    });
    EXPECT_TRUE(d.HasListMouseHook(demo::IDC_DETECTORS));
    EXPECT_TRUE(d.UserListMouse(demo::IDC_DETECTORS, ui::ListMouse::LeftDown, 2));
    EXPECT_EQ(selectedAtPress, 2);
    EXPECT_EQ(d.GetFocusItem(), demo::IDC_DETECTORS);
    // Row -1 stands for a place off the rows; the hook hears of it too.
    d.UserListMouse(demo::IDC_DETECTORS, ui::ListMouse::Move, -1);
    // Released over row 0, yet row 2 is still selected further down: the release does not select.
    d.UserListMouse(demo::IDC_DETECTORS, ui::ListMouse::LeftUp, 0);
    const std::vector<std::pair<ui::ListMouse, int32_t>> expected = {
        {ui::ListMouse::LeftDown, 2}, {ui::ListMouse::Move, -1}, {ui::ListMouse::LeftUp, 0}};
    EXPECT_EQ(heard, expected);
    // A press below the rows keeps the selection; other kinds of control hear nothing.
    d.UserListMouse(demo::IDC_DETECTORS, ui::ListMouse::LeftDown, -1);
    EXPECT_EQ(d.GetCurSel(demo::IDC_DETECTORS), 2);
    EXPECT_FALSE(d.UserListMouse(demo::IDC_NAME, ui::ListMouse::LeftDown, 0));
    // The hook refers to local variables of this handler, so it is taken off before they go out of
    // scope.
    d.SetListMouseHook(demo::IDC_DETECTORS, nullptr);
    EXPECT_FALSE(d.HasListMouseHook(demo::IDC_DETECTORS));
    d.UserClick(ui::IDCANCEL);
  });
  dlg.DoModal();
}

}  // namespace
