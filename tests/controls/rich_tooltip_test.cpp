/*
 * Checks the rich tip from text to window, with a fake measure so that sizes can be worked out by
 * hand. The RTF reader turns a string into paragraphs of styled runs, the layout breaks these into
 * placed pieces for a given width, and the size and place helpers turn the result into a window
 * rectangle. The last test runs the whole chain through the control on the headless backend, whose
 * clock the test advances by hand.
 */
#include "controls/rich_tooltip.h"

#include <gtest/gtest.h>

#include <chrono>

#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using platform::Rect;
using platform::Size;

// What the program writes for the print columns' explanation, in short.
constexpr const char* kColumnsTip =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}"
    "\\pard\\qc\\b Colonnes\\b0\\par\\pard \\cf1 Rouge\\cf0 , \\i italique\\i0 ,"
    " \\ul soulign\\'e9\\ulnone  \\{x\\}\\par}";

TEST(RichText, ReadsTheProgramsRtf) {
  std::optional<RichText> rich = ParseRtf(kColumnsTip);
  ASSERT_TRUE(rich);
  // Each \par closes a paragraph, so the one before the closing brace does not leave a third,
  // empty one.
  ASSERT_EQ(rich->paragraphs.size(), 2u);
  EXPECT_EQ(rich->paragraphs[0].align, RichAlign::Center);
  EXPECT_EQ(rich->paragraphs[0].runs, (std::vector<RichRun>{{"Colonnes", {true}}}));
  EXPECT_EQ(rich->paragraphs[1].align, RichAlign::Left);
  EXPECT_EQ(rich->paragraphs[1].Text(), "Rouge, italique, soulign\xE9 {x}");
  // One space after a control word belongs to the word, the rest is text. The runs are therefore
  // "Rouge", ", ", "italique", ", ", the underlined word and " {x}", which puts the styled ones at
  // 0, 2 and 4.
  const std::vector<RichRun>& runs = rich->paragraphs[1].runs;
  ASSERT_GE(runs.size(), 5u);
  EXPECT_EQ(runs[0].text, "Rouge");
  EXPECT_EQ(runs[0].style.color, ui::Rgb(255, 0, 0));
  // \cf0 goes back to no colour at all, not to black: entry 0 of the colour table is empty and red
  // is entry 1.
  EXPECT_FALSE(runs[1].style.color.has_value());
  EXPECT_EQ(runs[2].text, "italique");
  EXPECT_TRUE(runs[2].style.italic);
  EXPECT_EQ(runs[4].text, "soulign\xE9");
  EXPECT_TRUE(runs[4].style.underline);
}

TEST(RichText, DamagedAndForeignTextsNeverBreakTheTip) {
  // When rtf is false, ParseTipText has to hand the text back unchanged, markup included.
  struct Case {
    std::string text;
    bool rtf;
    std::string shown;
    const char* why;
  };
  const Case kCases[] = {
      {"Colonne de gauche", false, "Colonne de gauche", "plain text"},
      {"Ligne 1\nLigne 2", false, "Ligne 1\nLigne 2", "plain lines"},
      {"", false, "", "empty tip"},
      {"{\\rtf1 Fin absente", true, "Fin absente", "the last brace missing"},
      {"{\\rtf1 {\\b gras", false, "{\\rtf1 {\\b gras", "an inner group left open"},
      {"{\\rtf1 a}}}}", true, "a", "extra closing braces after the end"},
      {std::string("{\\rtf1 ") + std::string(200, '{') + "x" + std::string(200, '}') + "}", false,
       "", "nesting deeper than a tip goes"},
      {"{\\rtf1 \\'zz\\'4", true, "zz", "damaged bytes left out"},
      {"{\\rtf1 \\unknownword123 mot \\fs-5 x}", true, "mot x", "unknown words skipped"},
      {"{\\rtf1 {\\*\\generator Rimbo;}texte}", true, "texte", "ignorable destination"},
      {"{\\rtf1 \\u8364?euro}", true, "?euro", "a character beyond the set"},
      {"{\\rtf1 \\", true, "", "a lone backslash at the end"},
      {"{\\rtf1 a\\\\b\\~c}", true, "a\\b\xA0" "c", "escaped backslash and hard blank"},
      {"{\\rtf1 \\fs99999999999999999 x}", true, "x", "a huge number"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ParseRtf(c.text).has_value(), c.rtf);
    const RichText tip = ParseTipText(c.text);
    // Passes over the empty tip and the 200 nested braces: there the refusal by ParseRtf is
    // checked and ParseTipText merely has to return.
    if (c.rtf || c.shown.size() > 0) {
      EXPECT_EQ(tip.Text(), c.rtf ? c.shown : c.text);
    }
  }
}

// A fake measure: 6 pixels a character (7 bold), lines of 10.
Size FakeMeasure(std::string_view text, const RichStyle& style) {
  return {static_cast<int32_t>(text.size()) * (style.bold ? 7 : 6), 10};
}

int32_t HeightAt(const RichText& text, int32_t width) {
  return LayoutRichText(text, width, FakeMeasure).size.cy;
}

TEST(RichText, LayoutWrapsWordsAndAlignsParagraphs) {
  const RichText text = ParseTipText("{\\rtf1 \\qr un deux trois\\par}");
  // 13 characters at 6 pixels make 78, and each word is a piece of its own.
  const RichLayout one = LayoutRichText(text, 200, FakeMeasure);
  EXPECT_EQ(one.size, (Size{78, 10}));
  ASSERT_EQ(one.pieces.size(), 3u);
  EXPECT_EQ(one.pieces[0].at.x, 200 - 78) << "right-aligned";
  // "un deux" takes 42 pixels and "trois" would bring the line to 78, over 60, so the third word
  // opens the second line.
  const RichLayout wrapped = LayoutRichText(text, 60, FakeMeasure);
  EXPECT_EQ(wrapped.size.cy, 20);
  EXPECT_EQ(wrapped.pieces[2].at.y, 10);
}

TEST(RichText, NarrowestWidthKeepsTheLinesOfTheWidestTip) {
  // One line: exactly the text's width.
  const RichText line = PlainRichText("Temps officiel");
  const Size oneLine = NarrowestTipSize(640, 1280, [&](int32_t w) { return HeightAt(line, w); });
  EXPECT_EQ(oneLine.cy, 10);
  EXPECT_EQ(HeightAt(line, oneLine.cx), 10);
  EXPECT_EQ(HeightAt(line, oneLine.cx - 1), 20) << "one pixel less wraps";
  EXPECT_EQ(oneLine.cx, 84);

  // A long text wraps at no more than the widest tip and keeps its line count there.
  std::string words;
  // The words come to 350 characters, 2100 pixels, so even a tip 640 wide needs at least four
  // lines.
  for (int i = 0; i < 60; ++i) words += "mot" + std::to_string(i) + " ";
  const RichText longText = PlainRichText(words);
  const Size wide = NarrowestTipSize(640, 1280, [&](int32_t w) { return HeightAt(longText, w); });
  EXPECT_LE(wide.cx, 640);
  EXPECT_EQ(wide.cy, HeightAt(longText, 640));

  // No maximum: the screen's width stands for it.
  const Size screen = NarrowestTipSize(-1, 300, [&](int32_t w) { return HeightAt(longText, w); });
  EXPECT_LE(screen.cx, 300);
}

TEST(RichText, WindowSizeAndPlaceNearThePointer) {
  // The window adds 7 pixels each way to the text; a right-aligned or centred one gets 5 more in
  // width, hence 112.
  EXPECT_EQ(RichTipWindowSize("plain", {100, 20}), (Size{107, 27}));
  EXPECT_EQ(RichTipWindowSize("{\\rtf1 \\qr x}", {100, 20}), (Size{112, 27}));
  EXPECT_EQ(RichTipWindowSize("{\\rtf1 \\qc x}", {100, 20}), (Size{112, 27}));
  const std::vector<Rect> monitors{{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}};
  // The left edge is at the pointer and the top 16 pixels below it.
  EXPECT_EQ(PlaceRichTip({100, 40}, {200, 300}, monitors), (Rect{200, 316, 300, 356}));
  // 1250 + 100 passes 1280, so the left edge moves to 1180. 1000 + 16 + 40 passes 1024, so the
  // bottom goes 16 above the pointer, to 984.
  EXPECT_EQ(PlaceRichTip({100, 40}, {1250, 1000}, monitors), (Rect{1180, 944, 1280, 984}))
      << "moved left and above the pointer at the edges";
  EXPECT_EQ(PlaceRichTip({100, 40}, {2540, 300}, monitors), (Rect{2460, 316, 2560, 356}))
      << "stays on the second monitor";
}

TEST(CRichToolTipCtrl, TipIsSizedPlacedRecordedAndHiddenAfterItsTime) {
  ui::headless::HeadlessBackend backend;
  // Declared before the tip, so that the tip is destroyed while the backend is still installed.
  ui::ScopedBackend installed(backend);
  CRichToolTipCtrl tip;
  EXPECT_EQ(tip.GetMaxTipWidth(), 640) << "half the screen";
  EXPECT_FALSE(CRichToolTipCtrl::CanUseThemes());
  tip.SetDisplayTime(20000);
  tip.SetMeasure(FakeMeasure);
  ASSERT_TRUE(tip.ShowTip("{\\rtf1 \\b Temps\\b0  officiel}", {1250, 100}, nullptr));
  EXPECT_TRUE(tip.IsVisible());
  // Five bold characters at 7 and nine plain ones at 6, the space included: 35 + 54 = 89.
  EXPECT_EQ(tip.GetLayout().size, (Size{89, 10}));
  // 89 + 2 + 5 wide, moved left of the screen's right edge.
  EXPECT_EQ(tip.GetWindowRect(), (Rect{1280 - 96, 116, 1280, 133}));
  ASSERT_EQ(backend.Popups().size(), 1u);
  EXPECT_EQ(backend.Popups()[0].kind, "tip");
  EXPECT_EQ(backend.Popups()[0].text, "Temps officiel");
  backend.AdvanceTime(std::chrono::milliseconds(19999));
  EXPECT_TRUE(tip.IsVisible());
  backend.AdvanceTime(std::chrono::milliseconds(1));
  EXPECT_FALSE(tip.IsVisible());
}

}  // namespace
