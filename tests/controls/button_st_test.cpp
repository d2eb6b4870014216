/*
 * Checks the picture button, its themed variant and the theme helpers from two sides. The plain
 * tests build a bare button with no dialog and ask it directly what it would choose or place: a
 * return code, a colour index, a picture, a rectangle. The fixture tests use a real dialog on the
 * headless backend, send clicks through UserClick and then read what was recorded: clicks heard by
 * the dialog, links opened, menu commands sent, or the look handed to the control. Where a rule
 * has several cases, a table holds input, expected value and a reason that SCOPED_TRACE prints on
 * failure.
 */
#include "controls/button_st.h"

#include <gtest/gtest.h>

#include "controls/theme_helper.h"
#include "controls_fixture.h"

namespace {

using ctltest::ControlsTest;

// Fills a picture with one ARGB value, alpha in the top byte, so two pictures differ in every
// pixel when their colours differ and comparing argb tells which one was chosen.
ui::Picture Solid(uint32_t argb, int32_t w = 2, int32_t h = 2) {
  ui::Picture p;
  p.width = w;
  p.height = h;
  p.argb.assign(static_cast<size_t>(w * h), argb);
  return p;
}

TEST(CButtonST, SettersReturnTheirCodes) {
  CButtonST b;
  ui::Color colour = 0;
  struct Case {
    int got;
    int want;
    const char* why;
  };
  // All rows act on the same button, in order, while the array is being built; the loop afterwards
  // only compares stored codes. Row order therefore matters: the refused 4 and -1 must come after
  // the accepted 3 for the alignment check below to mean anything.
  const Case kCases[] = {
      {b.SetAlign(3), BTNERR_NONE, "overlap is the last alignment"},
      {b.SetAlign(4), BTNERR_ALIGN, "no alignment 4"},
      {b.SetAlign(-1), BTNERR_ALIGN, "no negative alignment"},
      {b.SetPressShift(1), BTNERR_NONE, "press style 1"},
      {b.SetPressShift(2), BTNERR_PRESS_STYLE, "only styles 0 and 1"},
      {b.SetStateColour(6, 0), BTNERR_COLOUR_INDEX, "six colours"},
      {b.GetStateColour(6, &colour), BTNERR_COLOUR_INDEX, "six colours to read"},
      {b.ShadeStateColour(6, 10), BTNERR_COLOUR_INDEX, "bad index before bad shade"},
      {b.ShadeStateColour(0, 256), BTNERR_PARAM, "shade above 255"},
      {b.ShadeStateColour(0, -256), BTNERR_PARAM, "shade below -255"},
      {b.SetIcons(ui::Picture{}, std::nullopt), BTNERR_RESOURCE, "an icon that cannot be read"},
      {b.SetBitmaps(987654, 0, 0, 0), BTNERR_RESOURCE, "no such built-in bitmap"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.got, c.want);
  }
  // A refused alignment leaves the last good one.
  EXPECT_EQ(b.GetAlign(), BTNALIGN_OVERLAP);
  // The refused style 2 also leaves its predecessor in force: style 1 still shifts by 0 across and
  // 2 down.
  EXPECT_EQ(b.GetPressShift(), (platform::Point{0, 2}));
}

TEST(CButtonST, ShadeStopsAtTheFirstChannelToReachItsEnd) {
  struct Case {
    ui::Color from;
    int shade;
    ui::Color want;
    const char* why;
  };
  // The three channels move together, by the shade or by the smallest room left in a channel,
  // whichever is less. With 250, 100, 100 and +20, red has room for 5, so each channel gains 5.
  // With 255, 0, 0 the room is 0, so green and blue stay at 0 as well.
  const Case kCases[] = {
      {ui::Rgb(250, 100, 100), 20, ui::Rgb(255, 105, 105), "red stops the shade at +5"},
      {ui::Rgb(10, 100, 200), -30, ui::Rgb(0, 90, 190), "red stops the darkening at -10"},
      {ui::Rgb(100, 100, 100), 0, ui::Rgb(100, 100, 100), "no shade"},
      {ui::Rgb(255, 0, 0), 40, ui::Rgb(255, 0, 0), "already at the top"},
      {ui::Rgb(0, 0, 0), -255, ui::Rgb(0, 0, 0), "already at the bottom"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Shading changes the stored colour, so each case needs a new button.
    CButtonST b;
    ASSERT_EQ(b.SetStateColour(BTNCOL_BACK_HOT, c.from), BTNERR_NONE);
    ASSERT_EQ(b.ShadeStateColour(BTNCOL_BACK_HOT, c.shade), BTNERR_NONE);
    // Starts at a value that no case expects, so a getter that reports success without writing
    // would be noticed.
    ui::Color got = 1;
    ASSERT_EQ(b.GetStateColour(BTNCOL_BACK_HOT, &got), BTNERR_NONE);
    EXPECT_EQ(got, c.want);
  }
}

TEST(CButtonST, ShowsTheSecondPictureAtRestAndTheFirstHotOrPressed) {
  ui::Picture hot = Solid(0xFFFF0000);
  ui::Picture rest = Solid(0xFF00FF00);
  CButtonST one;
  ASSERT_EQ(one.SetIcons(hot, std::nullopt), BTNERR_NONE);
  for (bool pressed : {false, true}) {
    // A lone picture must serve all four combinations of pressed and mouse over.
    for (bool over : {false, true}) EXPECT_EQ(one.ChooseImage(pressed, over)->argb, hot.argb);
  }
  CButtonST two;
  ASSERT_EQ(two.SetIcons(hot, rest), BTNERR_NONE);
  EXPECT_EQ(two.ChooseImage(false, false)->argb, rest.argb);
  EXPECT_EQ(two.ChooseImage(false, true)->argb, hot.argb);
  EXPECT_EQ(two.ChooseImage(true, false)->argb, hot.argb);
  // A failed setter leaves no picture at all.
  EXPECT_EQ(two.SetIcons(hot, ui::Picture{}), BTNERR_RESOURCE);
  // Pressed and hot would show the first picture, which was valid in the failed call; null proves
  // that it was dropped along with the unreadable one.
  EXPECT_EQ(two.ChooseImage(true, true), nullptr);
}

TEST(CButtonST, GrayCopyKeepsBlackAndTransparency) {
  ui::Picture icon;
  icon.width = 3;
  icon.height = 1;
  // Opaque black, opaque red and a fully transparent colour: the last shows that grey is computed
  // for invisible pixels too, while alpha 0 is kept.
  icon.argb = {0xFF000000, 0xFFFF0000, 0x00102030};
  ui::Picture grey = MakeGrayIcon(icon);
  EXPECT_EQ(grey.argb[0], 0xFF000000u);  // black stays black
  EXPECT_EQ(grey.argb[1], 0xFF4C4C4Cu);  // trunc(0.299 * 255) = 76
  // 0.299 * 16 + 0.587 * 32 + 0.114 * 48 = 29.04
  EXPECT_EQ(grey.argb[2], 0x001D1D1Du);
  CButtonST b;
  // With no second picture and the third argument true, the resting picture is the grey copy of
  // the first.
  ASSERT_EQ(b.SetIcons(icon, std::nullopt, true), BTNERR_NONE);
  EXPECT_EQ(b.ChooseImage(false, false)->argb, grey.argb);
}

TEST(CButtonST, BitmapsLoseTheirTransparentColour) {
  platform::Bitmap bmp;
  bmp.width = 2;
  bmp.height = 1;
  bmp.bitsPerPixel = 24;
  // Two pixels of 3 bytes take 6 bytes; two more pad the row to a multiple of 4.
  bmp.rows = {0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0, 0};  // magenta, red (B, G, R), padding
  CButtonST b;
  ASSERT_EQ(b.SetBitmaps(bmp, ui::Rgb(255, 0, 255), nullptr, 0), BTNERR_NONE);
  const ui::Picture* shown = b.ChooseImage(false, false);
  ASSERT_NE(shown, nullptr);
  // Only the alpha is compared, so the colour bits left in a transparent pixel are not part of the
  // rule.
  EXPECT_EQ(shown->At(0, 0) >> 24, 0u);
  EXPECT_EQ(shown->At(1, 0), 0xFFFF0000u);
}

TEST(CButtonST, OnlyAFlatButtonBecomesHot) {
  CButtonST b;
  b.SetFlat(false);
  // Ignored while the button is not flat, so it has to be repeated after SetFlat(true) below.
  b.SetMouseOver(true);
  EXPECT_FALSE(b.IsMouseOver());
  EXPECT_EQ(b.BackColourIndex(false, b.IsMouseOver(), false), BTNCOL_BACK_NORMAL);
  EXPECT_EQ(b.BackColourIndex(true, false, false), BTNCOL_BACK_HOT);
  EXPECT_EQ(b.TextColourIndex(false, false, true), BTNCOL_TEXT_FOCUS);
  b.SetFlat(true);
  b.SetMouseOver(true);
  // Mouse over and focus are both given here, and hot wins over focus.
  EXPECT_EQ(b.BackColourIndex(false, b.IsMouseOver(), true), BTNCOL_BACK_HOT);
}

TEST(CButtonST, PlacesThePictureBesideTheCaption) {
  const platform::Rect item{0, 0, 100, 30};
  const platform::Size image{16, 16};
  struct Case {
    int align;
    bool caption;
    bool pressed;
    platform::Rect want;
    int32_t captionLeft;
    const char* why;
  };
  // In the 100 by 30 item, a 16 by 16 picture keeps 3 from the edge it is aligned to and is
  // centred the other way: (30 - 16) / 2 = 7 and (100 - 16) / 2 = 42. On the right it starts at
  // 100 - 3 - 16 = 81. The caption begins at 3 + 16 = 19 beside a left picture, and pressing does
  // not change that.
  const Case kCases[] = {
      {BTNALIGN_IMAGE_LEFT, true, false, {3, 7, 19, 23}, 19, "left of the caption"},
      {BTNALIGN_IMAGE_LEFT, false, false, {42, 7, 58, 23}, 0, "alone: centred"},
      {BTNALIGN_IMAGE_LEFT, true, true, {4, 8, 20, 24}, 19, "pressed: moved by (1, 1)"},
      {BTNALIGN_IMAGE_TOP, true, false, {42, 3, 58, 19}, 0, "above the caption"},
      {BTNALIGN_IMAGE_RIGHT, true, false, {81, 7, 97, 23}, 3, "right of the caption"},
      {BTNALIGN_OVERLAP, true, false, {0, 0, 16, 16}, 0, "under the caption at the corner"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CButtonST b;
    ASSERT_EQ(b.SetAlign(c.align), BTNERR_NONE);
    // PlaceImage narrows this rectangle in place, so it starts as the whole item; a left edge
    // still at 0 means that side was not cut.
    platform::Rect caption = item;
    EXPECT_EQ(b.PlaceImage(item, c.caption, image, c.pressed, caption), c.want);
    EXPECT_EQ(caption.left, c.captionLeft);
  }
}

TEST_F(ControlsTest, ButtonsTellTheDialogOfEveryClick) {
  // A toggle button follows its check box and the dialog still hears the click.
  ASSERT_TRUE(dlg.toggle.IsCheckBox());
  EXPECT_TRUE(dlg.UserClick(ctltest::IDC_TOGGLE));
  EXPECT_TRUE(dlg.toggle.IsChecked());
  EXPECT_TRUE(dlg.UserClick(ctltest::IDC_TOGGLE));
  EXPECT_FALSE(dlg.toggle.IsChecked());
  EXPECT_EQ(dlg.toggle.ShowsHotImage(false, true), false);
  // A link opens its target as one argument.
  dlg.button.SetLinkTarget("https://example.org/a b");
  EXPECT_TRUE(dlg.UserClick(ctltest::IDC_BUTTON));
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/a b"});
  EXPECT_EQ(dlg.heard, (std::vector<std::string>{"toggle", "toggle", "button"}));
  // A double click counts as a second click.
  EXPECT_TRUE(dlg.UserClick(ctltest::IDC_BUTTON));
  // Opening is not limited to the first click: each one opens the target again.
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(ControlsTest, AttachedMenuSendsTheChosenCommandToItsOwner) {
  ui::Menu menu;
  menu.AppendSubMenu("popup", {ui::MenuItem{501, "Rouge"}, ui::MenuItem{502, "Vert"}});
  std::vector<int32_t> commands;
  dlg.button.AttachMenu(menu, [&](int32_t id) { commands.push_back(id); });
  // Gives the button known edges, from which the menu position is checked: left 10 and bottom 44.
  dlg.MoveControl(ctltest::IDC_BUTTON, {10, 20, 90, 44});
  platform::Point shownAt{};
  // Stands in for the user's pick. It receives the submenu's own items, so index 1 is the entry
  // with id 502.
  dlg.button.SetMenuChooser([&](const ui::Menu& popup, platform::Point at) {
    shownAt = at;
    return popup.Items().at(1).id;
  });
  EXPECT_TRUE(dlg.UserClick(ctltest::IDC_BUTTON));
  EXPECT_EQ(commands, std::vector<int32_t>{502});
  EXPECT_EQ(shownAt, (platform::Point{10, 44}));  // the button's bottom-left corner
  EXPECT_EQ(dlg.heard, std::vector<std::string>{"button"});
  // A closed menu sends nothing.
  dlg.button.SetMenuChooser([](const ui::Menu&, platform::Point) { return 0; });
  // The chooser's 0 means that nothing was picked, so the list keeps its single earlier command.
  dlg.UserClick(ctltest::IDC_BUTTON);
  EXPECT_EQ(commands.size(), 1u);
}

TEST_F(ControlsTest, PicturesAndLooksReachTheControl) {
  ui::Picture hot = Solid(0xFFFF0000);
  ui::Picture rest = Solid(0xFF00FF00);
  ASSERT_EQ(dlg.button.SetIcons(hot, rest), BTNERR_NONE);
  ASSERT_EQ(dlg.button.SetAlign(BTNALIGN_IMAGE_TOP), BTNERR_NONE);
  dlg.button.SetTooltipText("Choisir la couleur");
  dlg.button.SetHoverCursor(1);
  const ui::ControlLook& look = dlg.GetControlLook(ctltest::IDC_BUTTON);
  EXPECT_EQ(look.picture.argb, rest.argb);
  EXPECT_EQ(look.hotPicture.argb, hot.argb);
  EXPECT_EQ(look.pictureSide, ui::PictureSide::Top);
  EXPECT_EQ(look.tooltip, "Choisir la couleur");
  EXPECT_TRUE(look.handCursor);
  // Nothing above asks for a flat look; a button is flat from the start.
  EXPECT_TRUE(look.flat);
  dlg.button.EnableTooltip(false);
  // The look is fetched again after the change, so the check does not depend on the earlier
  // reference being up to date.
  EXPECT_EQ(dlg.GetControlLook(ctltest::IDC_BUTTON).tooltip, "");
  // Overlap is drawn as left by the toolkit.
  ASSERT_EQ(dlg.button.SetAlign(BTNALIGN_OVERLAP), BTNERR_NONE);
  EXPECT_EQ(dlg.GetControlLook(ctltest::IDC_BUTTON).pictureSide, ui::PictureSide::Left);
}

TEST_F(ControlsTest, DisablingTheFocusedButtonMovesTheFocusOn) {
  dlg.SetFocusItem(ctltest::IDC_BUTTON);
  dlg.EnableItem(ctltest::IDC_BUTTON, false);
  // The toggle follows the button in the dialog template, so it is next to take the focus.
  EXPECT_EQ(dlg.GetFocusItem(), ctltest::IDC_TOGGLE);
  // Disabling another control leaves the focus where it is.
  dlg.EnableItem(ctltest::IDC_CITY, false);
  EXPECT_EQ(dlg.GetFocusItem(), ctltest::IDC_TOGGLE);
}

TEST(CXPStyleButtonST, WithoutThemesDrawsTheClassicBorder) {
  CXPStyleButtonST b;
  EXPECT_FALSE(b.GetDrawBorder());
  CThemeHelperST theme;
  b.SetThemeHelper(&theme);
  EXPECT_TRUE(b.GetDrawBorder());
  // The first true argument decides, giving 4, 3 or 2 by its place, and 1 when none is true. All
  // three true thus gives 4.
  EXPECT_EQ(b.ThemeState(true, true, true), 4);
  EXPECT_EQ(b.ThemeState(false, true, true), 3);
  EXPECT_EQ(b.ThemeState(false, false, true), 2);
  EXPECT_EQ(b.ThemeState(false, false, false), 1);
}

TEST(CThemeHelperST, EveryCallGivesItsFailSafeAnswer) {
  CThemeHelperST helper;
  EXPECT_EQ(helper.OpenThemeData(nullptr, "BUTTON"), nullptr);
  EXPECT_EQ(helper.CloseThemeData(nullptr), E_FAIL);
  EXPECT_EQ(helper.DrawBackground(nullptr, nullptr, nullptr, 1, 1, {}, nullptr), E_FAIL);
  EXPECT_FALSE(helper.IsAppThemed());
  CThemeLibrary library;
  platform::Size size{};
  EXPECT_EQ(library.OpenThemeData(nullptr, "STATUS"), nullptr);
  EXPECT_EQ(library.GetThemePartSize(nullptr, nullptr, 1, 1, nullptr, 1, &size), E_FAIL);
  EXPECT_EQ(library.DrawThemeParentBackground(nullptr, nullptr, nullptr), E_FAIL);
  CTooltipTheme tips;
  EXPECT_FALSE(tips.CanUseThemes());
  // Asked twice on purpose: a repeated question must get the same answer as the first.
  EXPECT_FALSE(tips.CanUseThemes());
  EXPECT_FALSE(tips.IsThemeBackgroundPartiallyTransparent(nullptr, 1, 1));
  // Answers 0 here, unlike the same call on CThemeLibrary, which gives E_FAIL.
  EXPECT_EQ(tips.DrawThemeParentBackground(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(GetCommonControlsMajorVersion(), 0);
}

}  // namespace
