/*
 * Checks the update notice: first the date arithmetic of its reminder, then the dialog as a user
 * meets it. The choice in the reminder list becomes a day stamp counted from today and ends up in
 * the settings, while the modal result tells a download from a plain close. The fixture pins the
 * clock to 28 December 2026, so that the stored stamps can be written down as fixed dates.
 */
#include "dialogs/dlg_software_update.h"

#include <gtest/gtest.h>

#include "services/settings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using DlgSoftwareUpdate = CDlgSoftwareUpdate;

class SoftwareUpdateTest : public ::testing::Test {
 protected:
  ~SoftwareUpdateTest() override { EXPECT_EQ(m_ui.UnusedAnswers(), ""); }
  // The fallback text tells a reminder never stored from one stored as an empty text, which the
  // first choice expects.
  static std::string Stored() { return GetSettingString("Updates", "NextRemainder", "<none>"); }

  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2026, 12, 28, 18, 30};
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
};

}  // namespace

// Choices 1 to 4 add 1, 2, 7 and 14 days; 0 and numbers outside the list give no date. 20 February
// 2028 plus 14 days is 5 March, as that February has 29 days.
TEST(SoftwareUpdateReminder, AddsTheDaysOfTheChoiceAcrossMonthsAndYears) {
  struct Case {
    int item, year, month, day;
    const char* next;
  } cases[] = {
      {0, 2026, 12, 28, ""},          {1, 2026, 12, 28, "20261229"}, {2, 2026, 12, 31, "20270102"},
      {3, 2026, 12, 28, "20270104"},  {4, 2028, 2, 20, "20280305"},  {1, 2027, 3, 27, "20270328"},
      {-1, 2026, 12, 28, ""},         {5, 2026, 12, 28, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    EXPECT_EQ(MakeNextReminder(c.item, c.year, c.month, c.day), c.next);
  }
  // An empty reminder is due, and so is one dated today; a later day holds it back.
  EXPECT_TRUE(IsUpdateReminderDue("", "20261228"));
  EXPECT_TRUE(IsUpdateReminderDue("20261228", "20261228"));
  EXPECT_FALSE(IsUpdateReminderDue("20261229", "20261228"));
}

TEST_F(SoftwareUpdateTest, ShowsTheProductAndVersionWithALinkLabel) {
  DlgSoftwareUpdate dlg;
  dlg.SetProductName("Rimbo");
  dlg.SetVersionText("4.02a");
  dlg.SetDownloadLink("dwnld://example.org/rimbo.zip");
  m_ui.QueueDialog(DlgSoftwareUpdate::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Nouvelle version de Rimbo");
    EXPECT_EQ(d.GetItemText(DlgSoftwareUpdate::IDC_PRODUCT), "Rimbo");
    EXPECT_EQ(d.GetItemText(DlgSoftwareUpdate::IDC_VERSION), "4.02a");
    EXPECT_EQ(d.GetItemText(DlgSoftwareUpdate::IDC_DOWNLOAD), "Télécharger cette version...");
    const ui::ControlLook& look = d.GetControlLook(DlgSoftwareUpdate::IDC_DOWNLOAD);
    EXPECT_TRUE(look.underline);
    EXPECT_TRUE(look.clickable);
    EXPECT_TRUE(look.handCursor);
    ASSERT_TRUE(look.textColor.has_value());
    // The lowest byte is red in this format, so 0xFF0000 is blue.
    EXPECT_EQ(*look.textColor, 0xFF0000u) << "blue as the window system's colour value";
    ASSERT_EQ(d.GetCount(DlgSoftwareUpdate::IDC_REMINDER), 5);
    EXPECT_EQ(d.GetCurSel(DlgSoftwareUpdate::IDC_REMINDER), 0);
    EXPECT_EQ(d.GetString(DlgSoftwareUpdate::IDC_REMINDER, 3), "dans 1 semaine");
    EXPECT_EQ(d.GetItemText(ui::IDOK), "Fermer");
    EXPECT_TRUE(d.PressEscape());
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_EQ(dlg.GetDownloadLink(), "dwnld://example.org/rimbo.zip");
}

// Every way out stores the reminder; only the link is a download.
TEST_F(SoftwareUpdateTest, OnlyTheLinkDownloadsAndEveryCloseStoresTheReminder) {
  struct Case {
    int item;
    enum { Enter, Escape, Link } how;
    // Fermer sits on the OK button yet ends with IDCANCEL; IDOK is kept for the link.
    int result;
    const char* stored;
    const char* why;
  } cases[] = {
      {-1, Case::Enter, ui::IDCANCEL, "", "Fermer untouched: back at the next start"},
      {3, Case::Enter, ui::IDCANCEL, "20270104", "a week from 28 December"},
      {1, Case::Link, ui::IDOK, "20261229", "tomorrow and the link"},
      {4, Case::Escape, ui::IDCANCEL, "20270111", "Escape stores it too"},
  };
  // The stored value carries over from round to round. As the expected stamps all differ, a close
  // that stored nothing would show the previous one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DlgSoftwareUpdate dlg;
    dlg.SetProductName("Rimbo");
    m_ui.QueueDialog(DlgSoftwareUpdate::IDD, [&c](ui::Dialog& d) {
      // -1 leaves the list on its preset first choice, which gives no date.
      if (c.item >= 0) {
        EXPECT_TRUE(d.UserSelect(DlgSoftwareUpdate::IDC_REMINDER, c.item));
      }
      const bool done = c.how == Case::Enter    ? d.PressEnter()
                        : c.how == Case::Escape ? d.PressEscape()
                                                : d.UserClick(DlgSoftwareUpdate::IDC_DOWNLOAD);
      EXPECT_TRUE(done);
    });
    EXPECT_EQ(dlg.DoModal(), c.result);
    EXPECT_EQ(Stored(), c.stored);
  }
}
