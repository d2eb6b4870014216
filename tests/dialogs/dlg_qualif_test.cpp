/*
 * Drives the qualifying-times dialog through the headless backend. Each test first queues a script
 * that plays the user, then calls EditQualifyingTimes, which opens the dialog and runs that script
 * before it returns. The return value tells OK from Cancel, and the times left in m_race show what
 * was stored. The fixture gives the race one time, 0:45:00, so that showing, clearing and leaving
 * a time unchanged can each be told apart.
 */
#include "dialogs/dlg_qualif.h"

#include <gtest/gtest.h>

#include "model/course.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgQualif = CDlgQualif;

class QualifTest : public ::testing::Test {
 protected:
  QualifTest() {
    m_categories.Reset();
    // The letter after the number tells the sexes apart in the list: sex 1, category 3 is named
    // "C3F".
    for (uint16_t sex = 0; sex < 3; ++sex)
      for (int i = 0; i < CCategoryTable::kCategoryCount; ++i)
        m_categories.SetName(sex, i, std::string("C") + std::to_string(i) + "MFX"[sex]);
    EXPECT_TRUE(m_time.ParseAuto("0:45:00"));
    // The indexes run the other way round from SetName: category first, then sex. The time typed
    // for "C3F" is therefore read back from [3][1].
    m_race.m_qualifyingTimes[0][0] = m_time;
  }
  // An answer queued but not consumed means that an expected message never came up, so it fails
  // the test. The body runs while m_ui still exists.
  ~QualifTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  CCategoryTable m_categories;
  CCourse m_race;
  CChrono m_time;
};

}  // namespace

// What the user sees: the sexes, the 25 categories of the sex with their times (an unset time
// empty), the time of the first category in the edit.
TEST_F(QualifTest, ShowsTheCategoriesAndTheirTimes) {
  m_ui.QueueDialog(DlgQualif::IDD, [this](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Temps Qualificatifs");
    ASSERT_EQ(dlg.GetCount(DlgQualif::IDC_SEX), 3);
    EXPECT_EQ(dlg.GetString(DlgQualif::IDC_SEX, 0), "Masculin");
    EXPECT_EQ(dlg.GetString(DlgQualif::IDC_SEX, 1), "Féminin");
    EXPECT_EQ(dlg.GetString(DlgQualif::IDC_SEX, 2), "Mixte");
    EXPECT_EQ(dlg.GetCurSel(DlgQualif::IDC_SEX), 0);
    ASSERT_EQ(dlg.GetCount(DlgQualif::IDC_CATEGORIES), 25);
    EXPECT_EQ(dlg.GetString(DlgQualif::IDC_CATEGORIES, 0), "C0M\t" + m_time.Format());
    EXPECT_EQ(dlg.GetString(DlgQualif::IDC_CATEGORIES, 24), "C24M\t");
    EXPECT_EQ(dlg.GetCurSel(DlgQualif::IDC_CATEGORIES), 0);
    EXPECT_EQ(dlg.GetItemText(DlgQualif::IDC_TIME), m_time.Format());
    EXPECT_TRUE(dlg.IsItemEnabled(DlgQualif::IDC_TIME));
    EXPECT_EQ(dlg.GetItemText(ui::IDOK), "OK");
    EXPECT_EQ(dlg.GetItemText(ui::IDCANCEL), "Annuler");
    const auto& tmpl = dlg.GetTemplate();
    // Each control must end inside the template's size, or part of it would be cut off on screen.
    // The control's text names the culprit.
    for (const ui::ControlDesc& control : tmpl.controls) {
      EXPECT_LE(control.rect.right, tmpl.size.cx) << control.text;
      EXPECT_LE(control.rect.bottom, tmpl.size.cy) << control.text;
    }
    dlg.PressEscape();
  });
  EXPECT_FALSE(EditQualifyingTimes(m_categories, m_race));
}

// A time typed is kept on moving to another category; an emptied one is cleared; OK stores.
TEST_F(QualifTest, KeepsTypedTimesAndClearsEmptiedOnes) {
  m_ui.QueueDialog(DlgQualif::IDD, [this](ui::Dialog& dlg) {
    // Empties the 0:45:00 of "C0M", the line selected on opening. The change of sex that follows
    // has to commit the edit before the list is refilled.
    dlg.UserType(DlgQualif::IDC_TIME, "");
    dlg.UserSelect(DlgQualif::IDC_SEX, 1);
    EXPECT_EQ(dlg.GetString(DlgQualif::IDC_CATEGORIES, 3), "C3F\t");
    dlg.UserSelect(DlgQualif::IDC_CATEGORIES, 3);
    dlg.UserType(DlgQualif::IDC_TIME, "1:02:30");
    dlg.UserSelect(DlgQualif::IDC_CATEGORIES, 4);
    EXPECT_EQ(dlg.GetCurSel(DlgQualif::IDC_CATEGORIES), 4);
    // Two checks together: the line still starts with the name and tab, and something follows the
    // tab. The exact format of the time is left to the comparison after OK.
    EXPECT_EQ(dlg.GetString(DlgQualif::IDC_CATEGORIES, 3).substr(0, 4), "C3F\t");
    EXPECT_NE(dlg.GetString(DlgQualif::IDC_CATEGORIES, 3), "C3F\t") << "the time is shown";
    EXPECT_EQ(dlg.GetItemText(DlgQualif::IDC_TIME), "");
    dlg.UserSelect(DlgQualif::IDC_SEX, 2);
    EXPECT_EQ(dlg.GetString(DlgQualif::IDC_CATEGORIES, 3), "C3X\t");
    dlg.UserSelect(DlgQualif::IDC_SEX, 0);
    EXPECT_EQ(dlg.GetString(DlgQualif::IDC_CATEGORIES, 0), "C0M\t") << "emptied";
    dlg.PressEnter();
  });
  ASSERT_TRUE(EditQualifyingTimes(m_categories, m_race));
  CChrono expected;
  ASSERT_TRUE(expected.ParseAuto("1:02:30"));
  EXPECT_EQ(m_race.m_qualifyingTimes[3][1].Format(), expected.Format());
  EXPECT_FALSE(m_race.m_qualifyingTimes[0][0].IsSet());
  EXPECT_FALSE(m_race.m_qualifyingTimes[4][1].IsSet());
}

// "abc" is refused on OK and on a change of category, the user kept on the same line; Cancel
// then gives the race its times unchanged.
TEST_F(QualifTest, AnInvalidTimeIsRefusedAndCancelChangesNothing) {
  m_ui.QueueDialog(DlgQualif::IDD, [this](ui::Dialog& dlg) {
    dlg.UserSelect(DlgQualif::IDC_CATEGORIES, 2);
    dlg.UserType(DlgQualif::IDC_TIME, "abc");
    // The answer must be queued before the key press, since the message is answered while
    // PressEnter runs. IDOK here closes the message, not the dialog.
    m_ui.QueueAnswer(ui::IDOK, "Temps qualificatif invalide...\nFormat hh:mn:ss.ct");
    dlg.PressEnter();
    EXPECT_FALSE(dlg.HasEnded());
    EXPECT_EQ(dlg.GetCurSel(DlgQualif::IDC_CATEGORIES), 2);
    m_ui.QueueAnswer(ui::IDOK, "Temps qualificatif invalide");
    dlg.UserSelect(DlgQualif::IDC_CATEGORIES, 5);
    EXPECT_EQ(dlg.GetCurSel(DlgQualif::IDC_CATEGORIES), 2) << "kept on the same line";
    dlg.UserType(DlgQualif::IDC_TIME, "2:00:00");
    dlg.UserSelect(DlgQualif::IDC_CATEGORIES, 5);
    dlg.PressEscape();
  });
  EXPECT_FALSE(EditQualifyingTimes(m_categories, m_race));
  EXPECT_FALSE(m_race.m_qualifyingTimes[2][0].IsSet());
  EXPECT_EQ(m_race.m_qualifyingTimes[0][0].Format(), m_time.Format());
}
