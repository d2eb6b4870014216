#include "services/masked_bitmap.h"

#include <gtest/gtest.h>

#include "services/dib.h"
#include "services/list_images.h"
#include "services/res_table.h"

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
  EXPECT_EQ(ReadDibBytes({star->data, star->size - 10}), nullptr) << "pixels cut short";
  EXPECT_EQ(ReadDibBytes({star->data, 20}), nullptr) << "header cut short";
  EXPECT_EQ(ReadDibBytes({}), nullptr);
}

}  // namespace
