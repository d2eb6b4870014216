/*
 * Sets looks, link modes and a colour on controls of the shared fixture dialog, then reads back
 * what the dialog holds for them. The looks are read through GetControlLook, while clicks are
 * judged by two fixture records: the addresses opened and the notices the dialog heard.
 */
#include "controls/label_st.h"

#include <gtest/gtest.h>

#include "controls_fixture.h"

namespace {

using ctltest::ControlsTest;
using ctltest::IDC_HEADING;

TEST_F(ControlsTest, LabelLooksReachTheControl) {
  dlg.heading.SetFontBold(true).SetFontUnderline(true).SetFontSize(14).SetTextColor(
      ui::Rgb(255, 255, 0));
  dlg.heading.SetBkColor(ui::Rgb(0, 0, 0)).SetText("Départ");
  const ui::ControlLook& look = dlg.GetControlLook(IDC_HEADING);
  EXPECT_TRUE(look.bold);
  EXPECT_TRUE(look.underline);
  EXPECT_EQ(look.points, 14);
  EXPECT_EQ(look.textColor, ui::Rgb(255, 255, 0));
  EXPECT_EQ(look.backColor, ui::Rgb(0, 0, 0));
  EXPECT_EQ(dlg.GetItemText(IDC_HEADING), "Départ");
  // A transparent label shows the dialog under its text.
  dlg.heading.SetTransparent(true);
  // The black background set earlier is dropped: an empty backColor means the label paints none of
  // its own.
  EXPECT_FALSE(dlg.GetControlLook(IDC_HEADING).backColor.has_value());
  dlg.heading.SetFontBold(false);
  EXPECT_FALSE(dlg.GetControlLook(IDC_HEADING).bold);
}

TEST_F(ControlsTest, LinkLabelOpensOrTellsTheDialog) {
  // Not a link: a click does nothing.
  dlg.UserClick(IDC_HEADING);
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(dlg.heard.empty());
  // Told to the dialog, not opened.
  dlg.heading.SetLink(true, false);
  dlg.UserClick(IDC_HEADING);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(dlg.heard, std::vector<std::string>{"label"});
  // Opened with the desktop's program; a failed open is only logged.
  dlg.heading.SetLink(true, true).SetLinkCursor(true);
  // With the open made to fail, the address is still recorded and heard stays at its one earlier
  // entry, so a failed open does not turn into a notice.
  openResult = false;
  dlg.UserClick(IDC_HEADING);
  EXPECT_EQ(opened, std::vector<std::string>{"www.example.org"});
  EXPECT_EQ(dlg.heard.size(), 1u);
  EXPECT_TRUE(dlg.GetControlLook(IDC_HEADING).handCursor);
}

TEST_F(ControlsTest, SwatchShowsItsColour) {
  dlg.swatch.SetColor(ui::Rgb(12, 34, 56));
  const ui::ControlLook& look = dlg.GetControlLook(ctltest::IDC_SWATCH);
  EXPECT_TRUE(look.swatch);
  EXPECT_TRUE(look.handCursor);
  EXPECT_EQ(look.swatchColor, ui::Rgb(12, 34, 56));
}

}  // namespace
