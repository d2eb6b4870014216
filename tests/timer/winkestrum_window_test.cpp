// The main window as the timekeeper meets it beyond its commands: its icon, its window menu with
// "A propos de Vantorix...", and the rich tips over its controls.

#include <gtest/gtest.h>

#include <string>

#include "services/masked_bitmap.h"
#include "testkit/testkit.h"
#include "timer/about_dlg.h"
#include "timer/dlg_config.h"
#include "timer/kestrum_fixture.h"
#include "timer/winkestrum_app.h"
#include "timer/winkestrum_dlg.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using vantorix::CAboutDlg;
using vantorix::CWinKestrumApp;
using vantorix::CWinKestrumDlg;
using KestrumWindowTest = timer_test::KestrumTest;

ui::Picture IconResource(int32_t id) {
  MaskedBitmap icon;
  EXPECT_TRUE(MaskedBitmapLoadIconResource(icon, id));
  return icon.GetPicture();
}

TEST_F(KestrumWindowTest, TheWindowShowsItsIconAndItsMenuOpensAbout) {
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    const ui::Picture program = IconResource(128);
    ASSERT_FALSE(program.IsEmpty());
    EXPECT_EQ(main.GetIcon().argb, program.argb) << "icon 128, not the rollover icon or none";
    EXPECT_NE(main.GetIcon().argb, IconResource(131).argb);

    // Dismissed: nothing opens (an unexpected dialog would fail the test).
    m_ui.QueueMenuChoice(0);
    EXPECT_TRUE(main.UserContextMenu({400, 300}));
    ASSERT_EQ(m_ui.MenusShown().size(), 1u);
    EXPECT_EQ(m_ui.MenusShown().back(), "16 &A propos de Vantorix...");

    bool shown = false;
    m_ui.QueueMenuChoice(CWinKestrumDlg::IDM_ABOUTBOX);
    m_ui.QueueDialog(CAboutDlg::IDD, [&](ui::Dialog& about) {
      shown = true;
      EXPECT_EQ(about.GetWindowText(), "A propos de Vantorix");
      EXPECT_EQ(about.GetItemText(CAboutDlg::IDC_VERSION), "Version 4.30 - 2 jul 2o26");
      EXPECT_EQ(about.GetControlLook(CAboutDlg::IDC_ICON).picture.argb, program.argb);
      EXPECT_TRUE(about.PressEnter());
      EXPECT_EQ(about.GetEndCode(), ui::IDOK);
    });
    EXPECT_TRUE(main.UserContextMenu({400, 300}));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(main.HasEnded()) << "the main window stays";
  });
  EXPECT_EQ(m_ui.UnusedAnswers(), "");
}

// After midnight (a rollover day stored) the warning icon shows, and its tip explains it while
// the pointer is over it; the tips are rich text, shown by the window's own tooltip only.
TEST_F(KestrumWindowTest, TheRolloverIconExplainsItselfInARichTip) {
  testkit::WriteFile(DataFolder() / "Vantorix.ini", "[Settings]\r\nGDaysToAdd=1\r\n");
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    const CRichToolTipCtrl& tips = main.GetToolTips();
    ASSERT_TRUE(main.IsItemVisible(CWinKestrumDlg::IDC_ROLLOVER_ICON));
    EXPECT_FALSE(tips.IsVisible());
    ASSERT_TRUE(main.UserHover(CWinKestrumDlg::IDC_ROLLOVER_ICON, true, {600, 500}));
    ASSERT_TRUE(tips.IsVisible());
    const RichText& text = tips.GetText();
    ASSERT_EQ(text.paragraphs.size(), 5u);
    ASSERT_FALSE(text.paragraphs[0].runs.empty());
    const RichRun& warning = text.paragraphs[0].runs[0];
    EXPECT_EQ(warning.text, "Attention !");
    EXPECT_TRUE(warning.style.bold && warning.style.underline);
    EXPECT_EQ(warning.style.halfPoints, 17);
    EXPECT_EQ(text.paragraphs[1].Text(), "24 heures vont être ajoutées à tous les temps !");
    EXPECT_TRUE(text.paragraphs[1].runs[0].style.bold);
    EXPECT_FALSE(text.paragraphs[2].runs[0].style.bold);
    EXPECT_EQ(text.paragraphs[4].Text(),
              "Les temps dans la suite logique de 23h15, 23h30, 23h45 seront donc 24h00, 24h15, "
              "24h30, ... et non 0h00, 0h15, ...");
    ASSERT_FALSE(m_ui.Popups().empty());
    EXPECT_EQ(m_ui.Popups().back().kind, "tip");
    EXPECT_EQ(m_ui.Popups().back().timeoutMs, 30000u);
    EXPECT_TRUE(main.UserHover(CWinKestrumDlg::IDC_ROLLOVER_ICON, false, {900, 500}));
    EXPECT_FALSE(tips.IsVisible()) << "gone when the pointer leaves";

    // The tips of the commands, in the same rich text; no plain tooltip shows beside them.
    const struct {
      int32_t id;
      const char* tip;
    } tools[] = {
        {CWinKestrumDlg::IDC_CONFIGURATION,
         "{\\rtf1\\ansi\\fs17 {\\b Astuce : }Appuyez sur Ctrl pour changer rapidement de "
         "détecteur source}"},
        {1,
         "{\\rtf1\\ansi\\fs17 {\\b Astuce : }Appuyez sur Ctrl pour changer rapidement de "
         "détecteur source}"},
        {CWinKestrumDlg::IDC_HELP, "{\\rtf1\\ansi\\fs17 Aide...}"},
    };
    for (const auto& tool : tools) {
      SCOPED_TRACE(tool.id);
      EXPECT_EQ(tips.GetToolText(main, tool.id), tool.tip);
      EXPECT_EQ(main.GetControlLook(tool.id).tooltip, "");
    }
  });
}

// The tip of "Configuration..." goes when the button is clicked: it stays neither over the
// configuration dialog nor after it.
TEST_F(KestrumWindowTest, AClickedCommandsTipGoesWithTheClick) {
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    const CRichToolTipCtrl& tips = main.GetToolTips();
    ASSERT_TRUE(main.UserHover(CWinKestrumDlg::IDC_CONFIGURATION, true, {600, 40}));
    ASSERT_TRUE(tips.IsVisible());
    bool opened = false;
    m_ui.QueueDialog(vantorix::CDlgConfig::IDD, [&](ui::Dialog& config) {
      opened = true;
      EXPECT_FALSE(tips.IsVisible()) << "not over the configuration";
      config.PressEscape();
    });
    ASSERT_TRUE(main.UserClick(CWinKestrumDlg::IDC_CONFIGURATION));
    EXPECT_TRUE(opened);
    EXPECT_FALSE(tips.IsVisible()) << "not after it";
  });
}

// Before midnight the icon is hidden: the pointer cannot come over it, and no tip shows.
TEST_F(KestrumWindowTest, AHiddenRolloverIconShowsNoTip) {
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    EXPECT_FALSE(main.IsItemVisible(CWinKestrumDlg::IDC_ROLLOVER_ICON));
    EXPECT_FALSE(main.UserHover(CWinKestrumDlg::IDC_ROLLOVER_ICON, true, {600, 500}));
    EXPECT_FALSE(main.GetToolTips().IsVisible());
  });
}

// A refused bib's balloon points into the bib edit, two thirds across and half down.
TEST_F(KestrumWindowTest, TheRefusalBalloonPointsIntoTheBibEdit) {
  CWinKestrumApp app;
  Run(app, [&](CWinKestrumDlg& main) {
    ASSERT_TRUE(main.UserType(CWinKestrumDlg::IDC_BIB, "abc"));
    ASSERT_TRUE(main.PressEnter());
    ASSERT_FALSE(m_ui.Popups().empty());
    const ui::PopupRecord& balloon = m_ui.Popups().back();
    EXPECT_EQ(balloon.kind, "balloon");
    EXPECT_EQ(balloon.text, "Numéro de dossard invalide !");
    const platform::Rect r = main.GetControlRect(CWinKestrumDlg::IDC_BIB);
    EXPECT_EQ(balloon.anchor,
              main.ClientToScreen({r.left + r.Width() * 2 / 3, r.top + r.Height() / 2}));
  });
}

}  // namespace
