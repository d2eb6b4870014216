#include "services/transparent_blit.h"

#include <gtest/gtest.h>

#include <memory>

#include "ui/pdf_surface.h"

namespace {

constexpr ui::Color kWhite = ui::Rgb(255, 255, 255);
constexpr ui::Color kGreen = ui::Rgb(0, 160, 0);

// A picture of `w` x `h` pixels of one colour (0xAARRGGBB).
ui::Picture Filled(int32_t w, int32_t h, uint32_t argb) {
  ui::Picture p;
  p.width = w;
  p.height = h;
  p.argb.assign(static_cast<size_t>(w) * h, argb);
  return p;
}

// A white surface of 40 x 40 pixels with a green square at (10, 10)-(30, 30).
std::unique_ptr<ui::PdfSurface> Surface() {
  auto s = ui::PdfSurface::CreateImage({40, 40}, 1.0);
  s->FillSolidRect({0, 0, 40, 40}, kWhite);
  s->FillSolidRect({10, 10, 30, 30}, kGreen);
  return s;
}

}  // namespace

// A picture all of the key colour leaves the surface as it was; a picture without it is an
// opaque block; a picture with both leaves the key's pixels out. The surface's colours are
// the same afterwards.
TEST(TransparentBlitTest, KeyPixelsAreLeftOut) {
  auto s = Surface();
  s->SetTextColor(ui::Rgb(1, 2, 3));
  s->SetBkColor(ui::Rgb(4, 5, 6));
  EXPECT_TRUE(TransparentBlit(*s, 5, 5, 20, 20, Filled(20, 20, 0xFFFFFFFF), 0, 0, kWhite));
  for (const platform::Point p : {platform::Point{5, 5}, {12, 12}, {24, 24}, {35, 35}}) {
    EXPECT_EQ(s->GetPixel(p), (p.x >= 10 && p.x < 30 ? kGreen : kWhite)) << p.x;
  }
  EXPECT_EQ(s->GetTextColor(), ui::Rgb(1, 2, 3));
  EXPECT_EQ(s->GetBkColor(), ui::Rgb(4, 5, 6));

  // No key pixel: red everywhere in the block, nothing around it.
  EXPECT_TRUE(TransparentBlit(*s, 5, 5, 10, 10, Filled(20, 20, 0xFFFF0000), 0, 0, kWhite));
  EXPECT_EQ(s->GetPixel({5, 5}), ui::Rgb(255, 0, 0));
  EXPECT_EQ(s->GetPixel({14, 14}), ui::Rgb(255, 0, 0));
  EXPECT_EQ(s->GetPixel({15, 15}), kGreen) << "the block is 10 x 10";
  EXPECT_EQ(s->GetPixel({4, 5}), kWhite);

  // Half key, half blue, taken from the source's (2, 0): the key's half shows what was there.
  auto half = Surface();
  ui::Picture picture = Filled(12, 4, 0xFFFFFFFF);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 7; x < 12; ++x) picture.argb[static_cast<size_t>(y) * 12 + x] = 0xFF0000FF;
  EXPECT_TRUE(TransparentBlit(*half, 20, 20, 10, 4, picture, 2, 0, kWhite));
  EXPECT_EQ(half->GetPixel({24, 21}), kGreen);                  // source x 6: key
  EXPECT_EQ(half->GetPixel({25, 21}), ui::Rgb(0, 0, 255));      // source x 7
  EXPECT_EQ(half->GetPixel({29, 21}), ui::Rgb(0, 0, 255));      // source x 11
  EXPECT_EQ(half->GetPixel({30, 21}), kWhite);                  // past the block

  EXPECT_FALSE(TransparentBlit(*half, 0, 0, 5, 5, picture, 20, 0, kWhite)) << "outside";
  EXPECT_FALSE(TransparentBlit(*half, 0, 0, 0, 5, picture, 0, 0, kWhite)) << "empty";
}
