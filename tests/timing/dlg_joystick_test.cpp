/*
 * Drives the joystick set-up window and the recording of pushed times with simulated button
 * presses. A press is posted to the sink as a down and an up message, and takes effect when the
 * posted calls are run. While the window is open it receives the presses, to choose a button or
 * flash an icon, and no time is recorded; once it is closed, the sink's chrono button records a
 * time in the current document. The fixture checks at the end that the window has given the
 * presses back.
 */
#include "timing/dlg_joystick.h"

#include <gtest/gtest.h>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/pushed_time.h"
#include "operations/keypad_capture.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// Buttons count from 1 and bits from 0: button 3 is 4, button 32 is 0x80000000. The range is 1 to
// 32; 0 would shift by a negative amount.
constexpr uint32_t Button(int n) { return 1u << (n - 1); }

class JoystickDialogTest : public ::testing::Test {
 protected:
  JoystickDialogTest() {
    g_bLangFR = true;
    auto race = std::make_unique<CCourse>();
    race->m_startTime.SetTime(9, 0, 0, 0);
    m_doc.InsertObject(std::move(race));
    g_pCurrentDoc = &m_doc;
  }
  ~JoystickDialogTest() override {
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    EXPECT_FALSE(HasJoystickPressReceiver()) << "the dialog gives the presses back";
    // This body runs before the members are destroyed, so the global pointer is cleared while the
    // document still exists.
    g_pCurrentDoc = nullptr;
  }

  // A press of the box as the poller hands it over, then the user-interface thread's turn.
  void Press(uint32_t buttons) {
    m_sink.PostJoystickMessage(WM_TK_JOYBUTTONDOWN, buttons, buttons);
    m_sink.PostJoystickMessage(WM_TK_JOYBUTTONUP, buttons, 0);
    m_ui.RunPostedCalls();
  }

  // The set-up as the main window runs it, played by `play`.
  bool Run(int32_t& time, int32_t& exported, const std::function<void(CDlgJoystick&)>& play) {
    m_ui.QueueDialog(CDlgJoystick::IDD, [&](ui::Dialog& d) {
      auto& dlg = static_cast<CDlgJoystick&>(d);
      // With no flash time the icon is already hidden again when a press returns, so the checks
      // need no waiting; the flash count tells that it was shown.
      dlg.SetFlashMs(0);
      play(dlg);
      // A script that leaves the window open is ended with Escape, so the modal call can return;
      // Run then gives false.
      if (!d.HasEnded()) d.PressEscape();
    });
    return RunJoystickSetupDialog(time, exported);
  }

  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2026, 6, 1, 10, 0, 0};
  ui::headless::HeadlessBackend m_ui;
  // Declared after the backend it installs, so it is destroyed first and the interface never
  // points at a dead backend.
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
  CJoystickTimes m_sink;
};

TEST_F(JoystickDialogTest, TheExportPartIsOffAndTheChoiceTakesTheLowestButtonPressed) {
  int32_t time = 1;
  int32_t exported = 4;
  EXPECT_TRUE(Run(time, exported, [this](CDlgJoystick& d) {
    EXPECT_EQ(d.GetWindowText(), "Configuration du Joystick");
    EXPECT_EQ(d.GetItemText(CDlgJoystick::IDC_SELECT_CHRONO), "Sélection Chrono");
    EXPECT_EQ(d.GetItemText(CDlgJoystick::IDC_EXPORT_ENABLE), "Activer\nl'export\ndes temps");
    EXPECT_FALSE(d.IsItemEnabled(CDlgJoystick::IDC_EXPORT_ENABLE));
    EXPECT_EQ(d.GetCheck(CDlgJoystick::IDC_EXPORT_ENABLE), 0);
    EXPECT_FALSE(d.IsItemEnabled(CDlgJoystick::IDC_SELECT_EXPORT));
    for (int32_t hidden : {CDlgJoystick::IDC_CHRONO_PROMPT, CDlgJoystick::IDC_CHRONO_ICON,
                           CDlgJoystick::IDC_EXPORT_PROMPT, CDlgJoystick::IDC_EXPORT_ICON})
      EXPECT_FALSE(d.IsItemVisible(hidden)) << hidden;

    ASSERT_TRUE(d.UserClick(CDlgJoystick::IDC_SELECT_CHRONO));
    EXPECT_FALSE(d.IsItemEnabled(CDlgJoystick::IDC_SELECT_CHRONO));
    EXPECT_TRUE(d.IsItemVisible(CDlgJoystick::IDC_CHRONO_PROMPT));
    Press(0);  // nothing pressed: still choosing
    EXPECT_TRUE(d.IsItemVisible(CDlgJoystick::IDC_CHRONO_PROMPT));
    // Buttons 3 and 5 give the mask 4 + 16 = 20, whose lowest set bit is button 3.
    Press(Button(3) | Button(5));
    EXPECT_EQ(CDlgJoystick::GetChronoButton(), 3);
    EXPECT_TRUE(d.IsItemEnabled(CDlgJoystick::IDC_SELECT_CHRONO));
    EXPECT_FALSE(d.IsItemVisible(CDlgJoystick::IDC_CHRONO_PROMPT));
    EXPECT_EQ(d.GetFlashCount(CDlgJoystick::IDC_CHRONO_ICON), 1);
    EXPECT_FALSE(d.IsItemVisible(CDlgJoystick::IDC_CHRONO_ICON)) << "hidden after the flash";
    d.PressEnter();
  }));
  EXPECT_EQ(time, 3);
  EXPECT_EQ(exported, 0) << "OK leaves no export button";
  EXPECT_TRUE(m_doc.GetPushedTimes().empty()) << "presses while open record nothing";
}

TEST_F(JoystickDialogTest, TheChosenButtonFlashesAndRecordsNoTimeWhileOpen) {
  int32_t time = 2;
  int32_t exported = 0;
  EXPECT_FALSE(Run(time, exported, [this](CDlgJoystick& d) {
    Press(Button(2));
    EXPECT_EQ(d.GetFlashCount(CDlgJoystick::IDC_CHRONO_ICON), 1);
    Press(Button(1));
    EXPECT_EQ(d.GetFlashCount(CDlgJoystick::IDC_CHRONO_ICON), 1) << "another button";
    // Button 6 becomes the window's choice at once, but it reaches the caller's variable only with
    // OK, which is why the time button is still 2 after Escape.
    d.UserClick(CDlgJoystick::IDC_SELECT_CHRONO);
    Press(Button(6));
    EXPECT_EQ(CDlgJoystick::GetChronoButton(), 6);
    d.PressEscape();
  }));
  EXPECT_EQ(time, 2) << "Cancel keeps the caller's button";
  EXPECT_TRUE(m_doc.GetPushedTimes().empty());
  // Closed again: the chosen button records.
  m_sink.SetChronoButton(time);
  Press(Button(2));
  EXPECT_EQ(m_doc.GetPushedTimes().size(), 1u);
}

TEST_F(JoystickDialogTest, OnlyTheChronoButtonRecordsATimeWithTheDialogClosed) {
  struct Case {
    int32_t chrono;
    uint32_t pressed;
    size_t times;
    const char* why;
  } kCases[] = {
      {1, Button(1), 1, "the chrono button"},
      {1, Button(2), 0, "another button records nothing"},
      {2, Button(1) | Button(2) | Button(3), 1, "three at once: one time"},
      {32, Button(32), 1, "the last button"},
      {0, Button(1), 0, "no chrono button"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // The document is shared by all the cases, so the times of the previous one are removed before
    // counting.
    m_doc.GetPushedTimes().clear();
    m_sink.SetChronoButton(c.chrono);
    Press(c.pressed);
    EXPECT_EQ(m_doc.GetPushedTimes().size(), c.times);
  }
}

}  // namespace
