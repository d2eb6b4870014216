#include "services/masked_bitmap.h"

#include <cstdlib>

#include "services/dib.h"
#include "services/res_table.h"

namespace {

// The rows of an uncompressed DIB, top row first, as the window system holds a bitmap.
bool BitmapOfDib(const platform::PackedDib& dib, platform::Bitmap& bitmap) {
  if (dib.header.biCompression != platform::BI_RGB) return false;
  const int32_t height = std::abs(dib.header.biHeight);
  const uint64_t rowBytes = platform::DibRowBytes(dib.header.biBitCount, dib.header.biWidth);
  if (dib.bits.size() < rowBytes * static_cast<uint64_t>(height)) return false;
  bitmap.width = dib.header.biWidth;
  bitmap.height = height;
  bitmap.bitsPerPixel = dib.header.biBitCount;
  bitmap.palette = dib.colors;
  bitmap.rows.resize(rowBytes * height);
  const bool bottomUp = dib.header.biHeight > 0;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t from = bottomUp ? height - 1 - y : y;
    std::copy_n(dib.bits.begin() + static_cast<ptrdiff_t>(rowBytes * from), rowBytes,
                bitmap.rows.begin() + static_cast<ptrdiff_t>(rowBytes * y));
  }
  return true;
}

}  // namespace

bool MaskedBitmapLoadResourceMasked(MaskedBitmap& image, int32_t resourceId,
                                    ui::Color transparent) {
  for (const BuiltInBitmap& resource : GetBuiltInBitmaps()) {
    if (resource.nID != resourceId) continue;
    const platform::DibHandle dib = ReadDibBytes({resource.data, resource.size});
    platform::Bitmap bitmap;
    if (!dib || !BitmapOfDib(*dib, bitmap)) return false;
    ui::Picture picture = ui::PictureFromBitmap(bitmap, transparent);
    if (picture.IsEmpty()) return false;
    image.m_picture = std::move(picture);
    image.m_nResourceId = resourceId;
    return true;
  }
  return false;
}
