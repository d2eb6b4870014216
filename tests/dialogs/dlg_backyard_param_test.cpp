/*
 * Plays a user through the modal Backyard race dialog on a headless backend and checks what its
 * fields hold afterwards. A test queues a script for the dialog's IDD, calls `DoModal`, and the
 * script types and presses keys before the result is compared. The fixture forces French, since
 * the expected texts are French, and its teardown also checks that no queued message-box answer
 * was left over. The last test calls the interval parser directly, without a dialog.
 */
#include "dialogs/dlg_backyard_param.h"

#include <gtest/gtest.h>

#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgBackyardParam = CDlgBackyardParam;

class BackyardParamTest : public ::testing::Test {
 protected:
  BackyardParamTest() {
    m_saved = g_bLangFR;
    g_bLangFR = true;
    EXPECT_TRUE(m_dlg.m_loopInterval.ParseHundredths("01:15:00"));
    m_dlg.m_strLastLoopLabel = "Last.Loop";
    m_dlg.m_strBackyardTimeLabel = "Backyard.Time";
  }
  // An answer left in the queue means an expected message box never opened, so this check covers
  // refusals that silently did not happen.
  ~BackyardParamTest() override {
    g_bLangFR = m_saved;
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  // Holds a reference to `m_ui`, so it must be declared after it: construction then runs backend
  // first, and destruction removes the installation before the backend goes.
  ui::ScopedBackend m_installed{m_ui};
  CDlgBackyardParam m_dlg;
  bool m_saved = false;
};

}  // namespace

TEST_F(BackyardParamTest, ShowsTheValuesAndTakesThemBackOnOk) {
  m_ui.QueueDialog(DlgBackyardParam::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Paramètres course Backyard");
    EXPECT_EQ(dlg.GetItemText(DlgBackyardParam::IDC_INTERVAL), "01:15:00");
    EXPECT_EQ(dlg.GetItemText(DlgBackyardParam::IDC_LAST_LOOP_LABEL), "Last.Loop");
    EXPECT_EQ(dlg.GetItemText(DlgBackyardParam::IDC_BACKYARD_TIME_LABEL), "Backyard.Time");
    EXPECT_EQ(dlg.GetItemText(ui::IDOK), "OK");
    EXPECT_EQ(dlg.GetItemText(ui::IDCANCEL), "Annuler");
    const auto& tmpl = dlg.GetTemplate();
    for (const ui::ControlDesc& control : tmpl.controls) {
      EXPECT_LE(control.rect.right, tmpl.size.cx) << control.text;
      EXPECT_LE(control.rect.bottom, tmpl.size.cy) << control.text;
    }
    // The padding and the single-digit hour are deliberate: " 1:00:00 " must be accepted and read
    // back as 01:00:00.
    dlg.UserType(DlgBackyardParam::IDC_INTERVAL, " 1:00:00 ");
    dlg.UserType(DlgBackyardParam::IDC_LAST_LOOP_LABEL, " Tour ");
    dlg.UserType(DlgBackyardParam::IDC_BACKYARD_TIME_LABEL, " Total ");
    dlg.PressEnter();
  });
  ASSERT_EQ(m_dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(m_dlg.m_loopInterval.FormatHMSTruncated(), "01:00:00");
  EXPECT_EQ(m_dlg.m_strLastLoopLabel, " Tour ") << "taken as typed";
  EXPECT_EQ(m_dlg.m_strBackyardTimeLabel, "Total") << "trimmed";
}

// Each refused field keeps the dialog open with the focus on it; Cancel then leaves every
// value as it was, the interval too.
TEST_F(BackyardParamTest, RefusesBadFieldsAndCancelKeepsTheValues) {
  struct Case {
    const char* interval;
    const char* lastLoop;
    const char* backyardTime;
    const char* message;  // Empty: accepted.
    int32_t focus;
  };
  // A label of three spaces is accepted for the last loop but refused for the backyard time,
  // because only the latter is trimmed before the empty check.
  const Case cases[] = {
      {"01:15", "L", "B", "L'intervalle de temps entre deux départs est invalide !", DlgBackyardParam::IDC_INTERVAL},
      {"   ", "L", "B", "L'intervalle de temps entre deux départs est invalide !", DlgBackyardParam::IDC_INTERVAL},
      {"abc", "L", "B", "L'intervalle de temps entre deux départs est invalide !", DlgBackyardParam::IDC_INTERVAL},
      {"01:15:00", "", "B", "Le label pour le champ personn&lisé ne peut être vide !",
       DlgBackyardParam::IDC_LAST_LOOP_LABEL},
      {"01:15:00", "L", "   ", "Le label pour le champ personn&lisé ne peut être vide !",
       DlgBackyardParam::IDC_BACKYARD_TIME_LABEL},
      {"02:00:00", "   ", "B", "", 0},
  };
  for (const Case& c : cases) {
    // A new dialog per case, so values accepted or typed in one case cannot reach the next.
    CDlgBackyardParam dlg;
    ASSERT_TRUE(dlg.m_loopInterval.ParseHundredths("01:15:00"));
    dlg.m_strLastLoopLabel = "Last.Loop";
    dlg.m_strBackyardTimeLabel = "Backyard.Time";
    const bool accepted = *c.message == '\0';
    m_ui.QueueDialog(DlgBackyardParam::IDD, [this, &c, accepted](ui::Dialog& d) {
      d.UserType(DlgBackyardParam::IDC_INTERVAL, c.interval);
      d.UserType(DlgBackyardParam::IDC_LAST_LOOP_LABEL, c.lastLoop);
      d.UserType(DlgBackyardParam::IDC_BACKYARD_TIME_LABEL, c.backyardTime);
      // Queued before Enter, because the message box opens and needs its answer while `PressEnter`
      // is still running.
      if (!accepted) m_ui.QueueAnswer(ui::IDOK, c.message);
      d.PressEnter();
      if (accepted) return;
      EXPECT_FALSE(d.HasEnded()) << c.interval;
      EXPECT_EQ(d.GetFocusItem(), c.focus) << c.interval;
      d.PressEscape();
    });
    EXPECT_EQ(dlg.DoModal(), accepted ? ui::IDOK : ui::IDCANCEL) << c.interval;
    if (accepted) {
      EXPECT_EQ(dlg.m_loopInterval.FormatHMSTruncated(), "02:00:00");
      EXPECT_EQ(dlg.m_strLastLoopLabel, "   ");
    } else {
      EXPECT_EQ(dlg.m_loopInterval.FormatHMSTruncated(), "01:15:00") << c.interval;
      EXPECT_EQ(dlg.m_strLastLoopLabel, "Last.Loop");
      EXPECT_EQ(dlg.m_strBackyardTimeLabel, "Backyard.Time");
    }
  }
}

// Two parts such as "1:02" are refused rather than read as minutes and seconds; a fraction on the
// seconds is allowed.
TEST(BackyardInterval, NeedsHoursMinutesAndSeconds) {
  CChrono interval;
  EXPECT_TRUE(ParseBackyardInterval("1:02:03.5", interval));
  EXPECT_FALSE(ParseBackyardInterval("1:02", interval));
  EXPECT_FALSE(ParseBackyardInterval("", interval));
}
