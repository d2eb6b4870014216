/*
 * Checks drawing on in-memory surfaces of the wx backend by reading single pixels back. One test
 * draws bitmaps with and without a mask colour over red, one paints through an off-screen buffer
 * that reaches its target when it goes out of scope, and one measures text and then looks for its
 * strokes. A new memory surface is expected to be white, so untouched places compare with white.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "controls/mem_dc.h"
#include "services/masked_bitmap.h"
#include "testkit/testkit.h"
#include "ui/surface.h"
#include "ui/wx/wx_backend.h"

namespace {

constexpr ui::Color kRed = ui::Rgb(255, 0, 0);

std::string SurfacePixelsFixture(const char* name) {
  return (testkit::DataDir() / "controls" / name).string();
}

TEST(SurfacePixels, MaskedBitmapLeavesTheBackgroundWhereTransparent) {
  std::unique_ptr<ui::Surface> surface = ui::wx::CreateMemorySurface(40, 30);
  ASSERT_NE(surface, nullptr);
  surface->FillSolidRect({0, 0, 40, 30}, kRed);
  MaskedBitmap image;
  ASSERT_TRUE(MaskedBitmapLoadFile(image, SurfacePixelsFixture("masked-4x2-magenta.bmp"),
                                   ui::Rgb(255, 0, 255)));
  MaskedBitmapDraw(image, *surface, 10, 10);
  MaskedBitmap opaque;
  ASSERT_TRUE(MaskedBitmapLoadResource(opaque, 291));
  MaskedBitmapDraw(opaque, *surface, 20, 10);
  struct Case {
    platform::Point at;
    ui::Color color;
    const char* why;
  };
  // The first picture is drawn at (10, 10) and is 4 by 2 pixels, so it covers x 10 to 13 and y 10
  // to 11; (13, 11) is its last pixel, column 3 of row 1.
  const Case kCases[] = {{{10, 10}, kRed, "magenta corner: transparent"},
                         {{12, 10}, ui::Rgb(0, 255, 0), "green pixel drawn"},
                         {{10, 11}, ui::Rgb(0, 0, 255), "blue pixel drawn"},
                         {{11, 11}, kRed, "magenta inside: transparent"},
                         {{13, 11}, ui::Rgb(0, 0, 0), "black pixel drawn"},
                         {{5, 5}, kRed, "outside the picture"},
                         {{20, 10}, ui::Rgb(0, 0, 255), "without a mask the blue corner covers"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(surface->GetPixel(c.at), c.color);
  }
  EXPECT_TRUE(ui::wx::SaveSurfacePicture(
      *surface, (std::filesystem::current_path() / "masked_bitmap_over_red.png").string()));
}

TEST(SurfacePixels, OffScreenPaintCoversItsRectangleInOneCopy) {
  std::unique_ptr<ui::Surface> target = ui::wx::CreateMemorySurface(60, 40);
  ASSERT_NE(target, nullptr);
  target->SetBkColor(ui::Rgb(255, 255, 0));
  const platform::Rect area{5, 5, 45, 35};
  {
    // The copy to the target happens when dc is destroyed at the closing brace, so this block
    // separates the check before the copy from those after it.
    CMemDC dc(*target, &area);
    ASSERT_TRUE(dc.IsOffScreen());
    dc->FillSolidRect({10, 10, 20, 20}, ui::Rgb(0, 0, 255));
    dc->SelectPen({ui::Rgb(0, 0, 0), 1, ui::PenStyle::Solid});
    dc->DrawLine({10, 30}, {40, 30});
    EXPECT_EQ(target->GetPixel({12, 12}), ui::Rgb(255, 255, 255)) << "not yet on the target";
  }
  EXPECT_EQ(target->GetPixel({12, 12}), ui::Rgb(0, 0, 255));
  EXPECT_EQ(target->GetPixel({20, 30}), ui::Rgb(0, 0, 0));
  // The copy brings the whole rectangle, not just the painted parts: inside it the target's white
  // gives way to yellow.
  EXPECT_EQ(target->GetPixel({40, 20}), ui::Rgb(255, 255, 0)) << "undrawn: background colour";
  EXPECT_EQ(target->GetPixel({2, 2}), ui::Rgb(255, 255, 255)) << "outside the rectangle";
}

TEST(SurfacePixels, TextIsMeasuredAndDrawnInItsColour) {
  std::unique_ptr<ui::Surface> surface = ui::wx::CreateMemorySurface(200, 40);
  ASSERT_NE(surface, nullptr);
  ui::LogFont font;
  font.height = -20;
  font.weight = 700;
  surface->SelectFont(font);
  const platform::Size extent = surface->GetTextExtent("MMMM");
  EXPECT_GT(extent.cx, 30);
  EXPECT_GE(extent.cy, 18);
  surface->SetTextColor(0);
  surface->SetBkOpaque(false);
  surface->DrawText("MMMM", platform::Rect{0, 0, 200, 40},
                    ui::DT_SINGLELINE | ui::DT_VCENTER | ui::DT_LEFT);
  int dark = 0;
  for (int x = 0; x < extent.cx; ++x) {
    // A pixel that cannot be read counts as white, and only pure black adds to the count, so
    // softened edges do not.
    if (surface->GetPixel({x, 20}).value_or(0xFFFFFF) == 0) ++dark;
  }
  EXPECT_GT(dark, 4) << "the letters' strokes cross the middle line";
  EXPECT_EQ(surface->GetPixel({150, 20}), ui::Rgb(255, 255, 255)) << "past the text";
}

}  // namespace
