/*
 * Checks drawing calls through a surface that keeps a list of operations instead of painting. The
 * tests draw on a fresh surface, after setting tools, origin or clipping where they matter, and
 * read the list back. Positions go in as logical coordinates and are recorded as device ones, so
 * once the origin has moved the expected numbers differ from those passed in. Calls that only
 * measure, or have nothing to draw, must leave the list empty.
 */
#include "ui/surface.h"

#include <gtest/gtest.h>

#include "ui/recording_surface.h"

namespace {

using platform::Point;
using platform::Rect;

// The recording surface measures 7 pixels per character and 14 per line.
TEST(Surface, TextInARectangleIsPlacedByItsFlags) {
  struct Case {
    const char* text;
    uint32_t flags;
    std::vector<std::string> lines;
    std::vector<Point> at;
    const char* why;
  };
  const Rect box{10, 20, 80, 60};  // 70 wide: ten characters
  // Seven characters take 49 of the 70 pixels: flush right starts at 80 - 49 = 31, centred at 10 +
  // 21 / 2 = 20, rounded down. Vertically the centre gives 20 + (40 - 14) / 2 = 33 and the bottom
  // 60 - 14 = 46. "Marathon de" would need 77 pixels, so that line ends after its first word.
  const Case kCases[] = {
      {"Dossard", ui::DT_LEFT | ui::DT_SINGLELINE, {"Dossard"}, {{10, 20}}, "top left"},
      {"Dossard", ui::DT_RIGHT | ui::DT_SINGLELINE, {"Dossard"}, {{31, 20}}, "right edge"},
      {"Dossard", ui::DT_CENTER | ui::DT_SINGLELINE | ui::DT_VCENTER, {"Dossard"}, {{20, 33}},
       "centred both ways"},
      {"Dossard", ui::DT_SINGLELINE | ui::DT_BOTTOM, {"Dossard"}, {{10, 46}}, "bottom"},
      {"Coureur du club", ui::DT_SINGLELINE | ui::DT_END_ELLIPSIS, {"Coureur..."}, {{10, 20}},
       "cut with an ellipsis to fit"},
      {"Coureur du club", ui::DT_WORDBREAK | ui::DT_CENTER, {"Coureur du", "club"},
       {{10, 20}, {31, 34}}, "words broken into lines, each centred"},
      {"Un\r\nDeux", ui::DT_LEFT, {"Un", "Deux"}, {{10, 20}, {10, 34}}, "line ends"},
      {"Marathon de Genève", ui::DT_WORDBREAK, {"Marathon", "de Genève"}, {{10, 20}, {10, 34}},
       "a line ends before the word that would not fit"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    ui::RecordingSurface surface;
    surface.DrawText(c.text, box, c.flags);
    const std::vector<ui::DrawOp> texts = surface.OpsOf("text");
    // A mismatch ends the test here, because the loop below indexes the expected lines by the
    // recorded count.
    ASSERT_EQ(texts.size(), c.lines.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(texts[i].text, c.lines[i]);
      EXPECT_EQ(texts[i].rect.TopLeft(), c.at[i]);
      EXPECT_EQ(texts[i].clip, box) << "text stays in its rectangle";
    }
  }
}

TEST(Surface, CalcRectMeasuresWithoutDrawing) {
  ui::RecordingSurface surface;
  Rect box{0, 0, 70, 0};
  // Two lines of 14 give the returned height, which is also written into the box as its bottom.
  EXPECT_EQ(surface.DrawText("Coureur du club", box, ui::DT_WORDBREAK | ui::DT_CALCRECT), 28);
  EXPECT_EQ(box, (Rect{0, 0, 70, 28}));
  EXPECT_TRUE(surface.Ops().empty());
  // The accented letter counts as one character, not as its UTF-8 bytes: 6 * 7 = 42.
  EXPECT_EQ(surface.GetTextExtent("Genève"), (platform::Size{42, 14}));
}

TEST(Surface, ToolsOriginAndClippingReachTheBackend) {
  ui::RecordingSurface surface;
  ui::LogFont bold;
  bold.weight = 700;
  bold.face = "Arial";
  surface.SelectFont(bold);
  const ui::Pen dotted{ui::Rgb(0, 0, 255), 1, ui::PenStyle::Dot};
  EXPECT_EQ(surface.SelectPen(dotted), ui::Pen{});
  surface.SelectBrush({ui::Rgb(255, 200, 0), false});
  surface.SetWindowOrg({100, 50});
  surface.DrawRectangle({100, 50, 120, 60});
  surface.DrawPolygon({{100, 50}, {110, 60}, {120, 50}});
  surface.DrawRoundRect({110, 60, 130, 80}, 6, 6);
  {
    ui::ScopedClip clip(surface, {105, 55, 200, 200});
    // Intersecting only narrows: left and top stay from the scope, right and bottom come from
    // here.
    surface.IntersectClipRect({0, 0, 150, 70});
    EXPECT_EQ(surface.GetClipRect(), (Rect{105, 55, 150, 70}));
    surface.DrawLine({100, 50}, {150, 50});
  }
  EXPECT_EQ(surface.GetClipRect(), std::nullopt) << "the scope put the clipping back";
  surface.TextOut({100, 50}, "Coureur");

  const std::vector<ui::DrawOp>& ops = surface.Ops();
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(ops[0].kind, "rect");
  EXPECT_EQ(ops[0].rect, (Rect{0, 0, 20, 10})) << "device coordinates";
  EXPECT_EQ(ops[0].pen, dotted);
  EXPECT_EQ(ops[0].brush.color, ui::Rgb(255, 200, 0));
  EXPECT_EQ(ops[1].points, (std::vector<Point>{{0, 0}, {10, 10}, {20, 0}}));
  EXPECT_EQ(ops[2].kind, "roundrect");
  // The clip moves with the origin too: 105 - 100 = 5 and 150 - 100 = 50.
  EXPECT_EQ(ops[3].clip, (Rect{5, 5, 50, 20}));
  EXPECT_EQ(ops[4].font, bold);
  EXPECT_EQ(ops[4].clip, std::nullopt);
}

TEST(Surface, EmptyShapesAndNullPensDrawNothing) {
  ui::RecordingSurface surface;
  // Zero width, inverted edges, a single point and an empty string each leave nothing to record.
  surface.FillSolidRect({10, 10, 10, 20}, 0);
  surface.DrawEllipse({5, 5, 2, 2});
  surface.DrawPolygon({{1, 1}});
  surface.TextOut({0, 0}, "");
  surface.SelectPen({0, 1, ui::PenStyle::Null});
  surface.DrawLine({0, 0}, {10, 10});
  EXPECT_TRUE(surface.Ops().empty());
}

}  // namespace
