/*
 * Checks how a MaskedBitmap is filled from built-in resources, bitmap files and icon files, how
 * one colour becomes transparent, and how the result is drawn. The tests read the decoded picture
 * pixel by pixel, where 0 stands for a transparent pixel. Failed loads are tried on an image that
 * already holds a picture, since the old content has to survive them. The list images are shared
 * through g_listImages, which LoadListImages fills before GetListImage looks them up by resource
 * number.
 */
#include "services/masked_bitmap.h"

#include <gtest/gtest.h>

#include "services/dib.h"
#include "services/list_images.h"
#include "services/res_table.h"
#include "testkit/testkit.h"
#include "ui/recording_surface.h"

namespace {

TEST(MaskedBitmap, LoadsABuiltInBitmapWithItsTransparentColour) {
  MaskedBitmap image;
  EXPECT_FALSE(image.IsLoaded());
  ASSERT_TRUE(MaskedBitmapLoadResourceMasked(image, 291, ui::Rgb(0, 0, 255)));
  EXPECT_EQ(image.GetSize(), (platform::Size{14, 12}));
  EXPECT_EQ(image.GetResourceId(), 291);
  const ui::Picture& picture = image.GetPicture();
  EXPECT_EQ(picture.At(0, 0), 0u) << "the blue corner is transparent";
  const uint32_t centre = picture.At(4, 6);
  EXPECT_EQ(centre >> 24, 0xFFu);
  EXPECT_GT((centre >> 16) & 0xFF, 150u) << "a red disc";
  EXPECT_LT(centre & 0xFF, 50u);
}

TEST(MaskedBitmap, UnknownResourceLeavesTheImage) {
  MaskedBitmap image;
  ASSERT_TRUE(MaskedBitmapLoadResourceMasked(image, 310, ui::Rgb(0, 0, 255)));
  // A failed load must not clear or half replace the image: the number 310 read below is the one
  // from the earlier load.
  EXPECT_FALSE(MaskedBitmapLoadResourceMasked(image, 4242, ui::Rgb(0, 0, 255)));
  EXPECT_EQ(image.GetResourceId(), 310);
}

TEST(MaskedBitmap, ListImagesHaveTheirSizes) {
  LoadListImages();
  struct Case {
    int32_t bitmap;
    platform::Size size;
  };
  const Case kCases[] = {{291, {14, 12}}, {294, {15, 13}}, {324, {15, 13}}, {295, {15, 13}},
                         {309, {14, 12}}, {337, {14, 12}}, {310, {14, 12}}, {326, {14, 12}},
                         {338, {12, 12}}, {293, {16, 16}}, {300, {15, 13}}, {325, {14, 12}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bitmap);
    const MaskedBitmap* image = GetListImage(c.bitmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetSize(), c.size);
  }
  for (const MaskedBitmap& image : g_listImages) EXPECT_TRUE(image.IsLoaded());
  // Resource 309 sits at both index 6 and index 9, so a lookup by number has to settle on one of
  // them: the lower index wins.
  EXPECT_EQ(g_listImages[9].GetResourceId(), 309) << "309 a second time";
  EXPECT_EQ(GetListImage(309), &g_listImages[6]) << "the first copy";
  EXPECT_EQ(GetListImage(1), nullptr);
}

TEST(MaskedBitmap, BytesAreCheckedAsFilesAre) {
  const BuiltInBitmap* star = nullptr;
  for (const BuiltInBitmap& b : GetBuiltInBitmaps())
    if (b.nID == 338) star = &b;
  ASSERT_NE(star, nullptr);
  EXPECT_NE(ReadDibBytes({star->data, star->size}), nullptr);
  // The header is whole here and still describes the full picture, so the reader has to compare
  // the size it implies with the bytes it was given.
  EXPECT_EQ(ReadDibBytes({star->data, star->size - 10}), nullptr) << "pixels cut short";
  EXPECT_EQ(ReadDibBytes({star->data, 20}), nullptr) << "header cut short";
  EXPECT_EQ(ReadDibBytes({}), nullptr);
}

std::string MaskedBitmapFixture(const char* name) {
  return (testkit::DataDir() / "controls" / name).string();
}

// Pixels are packed as alpha, red, green and blue from the high byte down, so an opaque colour
// starts with 0xFF.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kMaskedBitmapGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

TEST(MaskedBitmap, FileTakesItsTransparentColour) {
  MaskedBitmap image;
  ASSERT_TRUE(MaskedBitmapLoadFile(image, MaskedBitmapFixture("masked-4x2-magenta.bmp"),
                                   ui::Rgb(255, 0, 255)));
  EXPECT_TRUE(image.HasMask());
  EXPECT_EQ(MaskedBitmapGetSize(image), (platform::Size{4, 2}));
  const ui::Picture& p = image.GetPicture();
  // The pixels run row by row, four to a row: blue at index 4 is the left pixel of the second row.
  // Opaque black is 0xFF000000, which keeps it distinct from the 0 of a masked pixel.
  EXPECT_EQ(p.argb, (std::vector<uint32_t>{0, kRed, kMaskedBitmapGreen, 0, kBlue, 0, 0xFFFFFFFFu,
                                           0xFF000000u}))
      << "top row first, magenta transparent";
  MaskedBitmapFree(image);
  EXPECT_FALSE(image.IsLoaded());
  EXPECT_EQ(MaskedBitmapGetSize(image), (platform::Size{0, 0}));
}

TEST(MaskedBitmap, ResourceWithoutMaskIsOpaque) {
  MaskedBitmap image;
  ASSERT_TRUE(MaskedBitmapLoadResource(image, 291));
  EXPECT_FALSE(image.HasMask());
  EXPECT_EQ(image.GetPicture().At(0, 0), 0xFF0000FFu) << "the blue corner stays";
  // The mask can be made after the load: the corner goes from 0xFF0000FF to 0 because its colour
  // equals the one given.
  EXPECT_TRUE(MaskedBitmapMakeMask(image, ui::Rgb(0, 0, 255)));
  EXPECT_EQ(image.GetPicture().At(0, 0), 0u);
  MaskedBitmap empty;
  EXPECT_FALSE(MaskedBitmapMakeMask(empty, 0)) << "nothing to mask";
}

TEST(MaskedBitmap, IconTakesItsMaskOrItsAlpha) {
  MaskedBitmap small;
  ASSERT_TRUE(MaskedBitmapLoadIconFile(small, MaskedBitmapFixture("icon-2x2-masked.ico")));
  EXPECT_EQ(small.GetPicture().argb,
            (std::vector<uint32_t>{0, kMaskedBitmapGreen, kBlue, 0xFFFFFFFFu}));
  MaskedBitmap two;
  ASSERT_TRUE(MaskedBitmapLoadIconFile(two, MaskedBitmapFixture("icon-two-sizes.ico")));
  EXPECT_EQ(MaskedBitmapGetSize(two), (platform::Size{4, 4})) << "the size nearest 32";
  // The first row of the 4x4 image holds opaque red, green at alpha 0x80 (about half), a
  // transparent pixel and opaque black. The green stays at 0xFF beside that alpha, so colours are
  // not premultiplied.
  EXPECT_EQ(std::vector<uint32_t>(two.GetPicture().argb.begin(), two.GetPicture().argb.begin() + 4),
            (std::vector<uint32_t>{kRed, 0x8000FF00u, 0, 0xFF000000u}));
}

TEST(MaskedBitmap, BrokenAndCraftedFilesAreRefusedAndLeaveTheImage) {
  const char* const kBmps[] = {"truncated-pixels.bmp", "crafted-huge-size.bmp",
                               "crafted-colour-count.bmp", "missing.bmp"};
  // The list includes a valid bitmap, which the icon loader has to refuse by its content.
  const char* const kIcons[] = {"icon-truncated.ico",      "icon-crafted-count.ico",
                                "icon-crafted-offset.ico", "icon-png-only.ico",
                                "masked-4x2-magenta.bmp",  "missing.ico"};
  MaskedBitmap image;
  ASSERT_TRUE(MaskedBitmapLoadResourceMasked(image, 310, ui::Rgb(0, 0, 255)));
  for (const char* name : kBmps) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(MaskedBitmapLoadFile(image, MaskedBitmapFixture(name), 0));
    EXPECT_EQ(image.GetResourceId(), 310);
  }
  for (const char* name : kIcons) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(MaskedBitmapLoadIconFile(image, MaskedBitmapFixture(name)));
    EXPECT_EQ(image.GetResourceId(), 310);
  }
}

TEST(MaskedBitmap, DrawsItsPictureAtThePoint) {
  MaskedBitmap image;
  ui::RecordingSurface surface;
  MaskedBitmapDraw(image, surface, 5, 5);
  EXPECT_TRUE(surface.Ops().empty()) << "nothing loaded, nothing drawn";
  ASSERT_TRUE(MaskedBitmapLoadResourceMasked(image, 293, ui::Rgb(255, 0, 255)));
  MaskedBitmapDraw(image, surface, 10, 20);
  ASSERT_EQ(surface.Ops().size(), 1u);
  EXPECT_EQ(surface.Ops()[0].kind, "picture");
  // The picture keeps its own size of 16x16: right is 10 + 16 = 26 and bottom is 20 + 16 = 36.
  EXPECT_EQ(surface.Ops()[0].rect, (platform::Rect{10, 20, 26, 36}));
}

}  // namespace
