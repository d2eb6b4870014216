/*
 * Tests the question that settles the reference date for categories: today or the competition's
 * date. Dates go in and come out as year, month and day digits, and the result is empty after
 * Cancel. The clock is fixed at 14 December 2026 and the competition at 15 March 2027, so the two
 * answers cannot be confused.
 */
#include "dialogs/dlg_select_categories_ref_date.h"

#include <gtest/gtest.h>

#include <string>

#include "services/globals.h"
#include "services/res_strings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgSelectCategoriesRefDate = CDlgSelectCategoriesRefDate;

class RefDateTest : public ::testing::Test {
 protected:
  RefDateTest() {
    g_bLangFR = true;
    FreeStringOverrides();
  }
  ~RefDateTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }

  testkit::DataRoot m_root;
  // Without a fixed clock the expected "20261214" would hold on one day only.
  testkit::ScopedClock m_clock{2026, 12, 14};
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

TEST_F(RefDateTest, OpensOnTheCompetitionDateWithBothDatesWrittenLong) {
  m_ui.QueueDialog(DlgSelectCategoriesRefDate::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Date de référence des catégories");
    EXPECT_EQ(d.GetItemText(DlgSelectCategoriesRefDate::IDC_TODAY),
              "aujourd'hui (" + FormatDateLong("20261214") + ")");
    EXPECT_EQ(d.GetItemText(DlgSelectCategoriesRefDate::IDC_COMPETITION_DATE),
              "à la date de la compétition (" + FormatDateLong("20270315") + ")");
    // The two texts above are built with the same function the checks rely on, so this makes sure
    // separately that it writes the year.
    EXPECT_NE(FormatDateLong("20270315").find("2027"), std::string::npos);
    EXPECT_EQ(d.GetCheck(DlgSelectCategoriesRefDate::IDC_TODAY), 0);
    EXPECT_EQ(d.GetCheck(DlgSelectCategoriesRefDate::IDC_COMPETITION_DATE), 1);
    d.PressEnter();
  });
  EXPECT_EQ(ChooseCategoriesRefDate("20270315"), std::optional<std::string>("20270315"));
}

TEST_F(RefDateTest, TodayGivesTheClocksDateAndCancelGivesNothing) {
  m_ui.QueueDialog(DlgSelectCategoriesRefDate::IDD, [](ui::Dialog& d) {
    EXPECT_TRUE(d.UserClick(DlgSelectCategoriesRefDate::IDC_TODAY));
    // Choosing one date must clear the other, which was the one checked on opening.
    EXPECT_EQ(d.GetCheck(DlgSelectCategoriesRefDate::IDC_COMPETITION_DATE), 0);
    d.PressEnter();
  });
  EXPECT_EQ(ChooseCategoriesRefDate("20270315"), std::optional<std::string>("20261214"));
  m_ui.QueueDialog(DlgSelectCategoriesRefDate::IDD, [](ui::Dialog& d) {
    // Today is picked before Escape to show that Cancel drops a choice already made.
    EXPECT_TRUE(d.UserClick(DlgSelectCategoriesRefDate::IDC_TODAY));
    d.PressEscape();
  });
  EXPECT_EQ(ChooseCategoriesRefDate("20270315"), std::nullopt);
}
