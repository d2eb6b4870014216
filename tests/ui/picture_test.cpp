/*
 * Checks how a packed bitmap becomes a picture of 32-bit pixels with alpha on top, and how a list
 * control takes such pictures as its images. The bitmaps are built byte by byte, converted by
 * PictureFromBitmap and read back with At, so each expected value follows from the bytes written
 * in the test. The last test attaches a recording peer to see the notice the list sends.
 */
#include "ui/picture.h"

#include <gtest/gtest.h>

#include "ui/list_control.h"

namespace {

platform::Bitmap Make(int32_t width, int32_t height, uint16_t bits, std::vector<uint8_t> rows,
                      std::vector<platform::RgbQuad> palette = {}) {
  return platform::Bitmap{width, height, bits, std::move(palette), std::move(rows)};
}

TEST(Picture, ReadsEveryDepth) {
  // Palette entries are stored blue first: {0x30, 0x20, 0x10, 0} reads back as 0xFF102030. Their
  // fourth byte is 0, yet the pixel comes out opaque.
  const std::vector<platform::RgbQuad> two = {{0, 0, 0, 0}, {0x30, 0x20, 0x10, 0}};
  struct Case {
    platform::Bitmap bitmap;
    uint32_t first;
    uint32_t second;
    const char* why;
  };
  // Each row is padded to four bytes. In the 1-bit case 0x40 is 01000000, so the pixels have
  // indexes 0 and 1; in the 16-bit case the bytes 0x00, 0x7C make 0x7C00, whose five red bits are
  // all set.
  const Case kCases[] = {
      {Make(2, 1, 1, {0x40, 0, 0, 0}, two), 0xFF000000, 0xFF102030, "1 bit, first bit leftmost"},
      {Make(2, 1, 4, {0x01, 0, 0, 0}, two), 0xFF000000, 0xFF102030, "4 bits, high nibble first"},
      {Make(2, 1, 8, {1, 0, 0, 0}, two), 0xFF102030, 0xFF000000, "8 bits"},
      {Make(2, 1, 8, {7, 1, 0, 0}, two), 0xFF000000, 0xFF102030, "index beyond the palette: black"},
      {Make(2, 1, 16, {0x00, 0x7C, 0x1F, 0x00}), 0xFFFF0000, 0xFF0000FF, "16 bits, 5-5-5"},
      {Make(2, 1, 24, {1, 2, 3, 4, 5, 6, 0, 0}), 0xFF030201, 0xFF060504, "24 bits, blue first"},
      {Make(2, 1, 32, {1, 2, 3, 0, 4, 5, 6, 0}), 0xFF030201, 0xFF060504, "32 bits"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const ui::Picture picture = ui::PictureFromBitmap(c.bitmap);
    ASSERT_EQ(picture.width, 2);
    EXPECT_EQ(picture.At(0, 0), c.first);
    EXPECT_EQ(picture.At(1, 0), c.second);
  }
}

TEST(Picture, RowsTopFirstAndMaskedColourTransparent) {
  // Two rows of one 24-bit pixel, each padded to four bytes.
  const platform::Bitmap bitmap = Make(1, 2, 24, {0, 0, 255, 0, 255, 255, 255, 0});
  const ui::Picture picture = ui::PictureFromBitmap(bitmap, ui::Rgb(255, 255, 255));
  EXPECT_EQ(picture.At(0, 0), 0xFFFF0000u) << "top row: red";
  EXPECT_EQ(picture.At(0, 1), 0u) << "white is the mask colour";
}

TEST(Picture, ShortOrEmptyBitmapsGiveNoPicture) {
  // Four 24-bit pixels take 12 bytes, so four rows need 48: one byte is missing.
  EXPECT_TRUE(ui::PictureFromBitmap(Make(4, 4, 24, std::vector<uint8_t>(47))).IsEmpty());
  EXPECT_TRUE(ui::PictureFromBitmap(Make(0, 4, 24, {})).IsEmpty());
  // Two 12-bit pixels fit in one padded row of four bytes, so these eight bytes are enough and
  // only the depth is odd.
  const ui::Picture odd = ui::PictureFromBitmap(Make(2, 1, 12, std::vector<uint8_t>(8, 0xFF)));
  ASSERT_EQ(odd.width, 2);
  EXPECT_EQ(odd.At(1, 0), 0xFF000000u) << "a depth no bitmap has reads as black";
}

class CountingPeer : public ui::ListPeer {
 public:
  void ListChanged(ui::ListChange what, int32_t, int32_t) override { changes.push_back(what); }
  ui::ListMetrics GetMetrics() const override { return {}; }
  platform::Size GetTextExtent(std::string_view) const override { return {}; }
  void SetRedraw(bool) override {}
  std::vector<ui::ListChange> changes;
};

TEST(Picture, ListKeepsItsImagesAndTellsTheWidget) {
  ui::ListControl list;
  CountingPeer peer;
  list.AttachPeer(&peer);
  list.SetImageList({ui::PictureFromBitmap(Make(1, 1, 24, {9, 9, 9, 0}))});
  ASSERT_EQ(list.GetImageList().size(), 1u);
  EXPECT_EQ(list.GetImageList()[0].At(0, 0), 0xFF090909u);
  ASSERT_FALSE(peer.changes.empty());
  // Only the last notice is compared, so one sent earlier, on attaching, would not matter.
  EXPECT_EQ(peer.changes.back(), ui::ListChange::Images);
  // The peer is declared after the list and destroyed before it, so it is detached while both
  // still exist.
  list.AttachPeer(nullptr);
}

}  // namespace
