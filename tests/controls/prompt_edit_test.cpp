#include "controls/prompt_edit.h"

#include <gtest/gtest.h>

#include "controls_fixture.h"

namespace {

using ctltest::ControlsTest;
using ctltest::IDC_FILE;
using ctltest::IDC_SEARCH;

constexpr const char* kPrompt = "<dossard ou nom>";

TEST_F(ControlsTest, PromptComesAndGoesWithTheFocus) {
  ASSERT_EQ(dlg.search.GetPromptText(), kPrompt);
  EXPECT_TRUE(dlg.search.IsPromptShown());
  ui::Color grey = ui::GetSysColor(ui::SysColor::GrayText);
  ui::Color black = ui::GetSysColor(ui::SysColor::WindowText);
  EXPECT_EQ(dlg.GetControlLook(IDC_SEARCH).textColor, grey);
  // A click empties it.
  dlg.UserClick(IDC_SEARCH);
  EXPECT_EQ(dlg.GetItemText(IDC_SEARCH), "");
  EXPECT_EQ(dlg.GetControlLook(IDC_SEARCH).textColor, black);
  // Only spaces: the prompt comes back when the box is left.
  dlg.UserType(IDC_SEARCH, "   ");
  dlg.UserFocus(ctltest::IDC_CITY);
  EXPECT_EQ(dlg.GetItemText(IDC_SEARCH), kPrompt);
  // Typed text stays and is drawn in the prompt colour while the box has not the focus.
  dlg.UserFocus(IDC_SEARCH);
  dlg.UserType(IDC_SEARCH, " 1234 ");
  dlg.UserFocus(ctltest::IDC_CITY);
  EXPECT_EQ(dlg.GetItemText(IDC_SEARCH), " 1234 ");
  EXPECT_EQ(dlg.GetControlLook(IDC_SEARCH).textColor, grey);
  EXPECT_FALSE(dlg.search.IsPromptShown());
  std::string trimmed;
  EXPECT_EQ(dlg.search.GetTrimmedText(trimmed), 4);
  EXPECT_EQ(trimmed, "1234");
}

TEST_F(ControlsTest, TrimmedTextOfAnEmptyBoxLeavesTheOutText) {
  dlg.SetItemText(IDC_SEARCH, "");
  std::string out = "kept";
  EXPECT_EQ(dlg.search.GetTrimmedText(out), 0);
  EXPECT_EQ(out, "kept");
  // An empty box counts as showing an empty prompt only.
  EXPECT_FALSE(dlg.search.IsPromptShown());
  dlg.search.SetPromptText("");
  EXPECT_TRUE(dlg.search.IsPromptShown());
}

TEST_F(ControlsTest, IconActions) {
  EXPECT_EQ(dlg.GetItemText(IDC_FILE), "<fichier>");
  ui::Picture icon;
  icon.width = icon.height = 16;
  icon.argb.assign(256, 0xFF336699);
  dlg.file.SetIcon(icon);
  dlg.file.SetIconTooltip("Rechercher...");
  dlg.file.SetIconTooltip("Autre");
  EXPECT_EQ(dlg.GetControlLook(IDC_FILE).editIconTooltip, "Rechercher...");

  // 1: the dialog hears of it.
  dlg.file.SetIconAction(ICON_ACTION_NOTIFY);
  EXPECT_TRUE(dlg.UserClickIcon(IDC_FILE));
  EXPECT_EQ(dlg.heard, std::vector<std::string>{"icon"});

  // 2: emptied, and the prompt only returns when the box loses the focus.
  dlg.UserFocus(IDC_FILE);
  dlg.UserType(IDC_FILE, "banner.jpg");
  dlg.file.SetIconAction(ICON_ACTION_EMPTY);
  EXPECT_TRUE(dlg.UserClickIcon(IDC_FILE));
  EXPECT_EQ(dlg.GetItemText(IDC_FILE), "");
  dlg.UserFocus(IDC_SEARCH);
  EXPECT_EQ(dlg.GetItemText(IDC_FILE), "<fichier>");
  EXPECT_EQ(dlg.heard.size(), 1u);

  // 3: Enter: the default OK button ends the dialog.
  dlg.file.SetIconAction(ICON_ACTION_ENTER);
  EXPECT_TRUE(dlg.UserClickIcon(IDC_FILE));
  EXPECT_TRUE(dlg.HasEnded());
  EXPECT_EQ(dlg.GetEndCode(), ui::IDOK);
}

TEST_F(ControlsTest, ReadOnlyEditColours) {
  EXPECT_FALSE(dlg.GetControlLook(ctltest::IDC_LOG).backColor.has_value());
  dlg.log.SetBkColor(ui::Rgb(255, 255, 255));
  EXPECT_EQ(dlg.GetControlLook(ctltest::IDC_LOG).backColor, ui::Rgb(255, 255, 255));
  EXPECT_EQ(dlg.GetControlLook(ctltest::IDC_LOG).textColor, ui::Rgb(0, 0, 0));
}

}  // namespace
