/*
 * Turns bitmaps of various depths into pictures of 32-bit pixels and resizes such pictures.
 * PictureFromDib checks a packed bitmap, puts its rows in top-down order and passes the result to
 * PictureFromBitmap, which decodes it pixel by pixel through PixelOf. Input that fails the checks
 * gives an empty picture, so callers should test IsEmpty.
 */
#include "ui/picture.h"

#include <algorithm>
#include <cstdint>

namespace ui {

namespace {

uint32_t Opaque(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
}

uint32_t FromPalette(const platform::Bitmap& bitmap, uint32_t index) {
  // An index beyond the palette reads as black.
  if (index >= bitmap.palette.size()) return Opaque(0, 0, 0);
  const platform::RgbQuad& q = bitmap.palette[index];
  return Opaque(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

uint32_t PixelOf(const platform::Bitmap& bitmap, const uint8_t* row, int32_t x) {
  switch (bitmap.bitsPerPixel) {
    case 1:
      // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted by 7 - 2 = 5.
      return FromPalette(bitmap, (row[x / 8] >> (7 - x % 8)) & 1);
    case 4:
      // Even columns take the high half of the byte, odd ones the low half.
      return FromPalette(bitmap, (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
    case 8:
      return FromPalette(bitmap, row[x]);
    case 16: {
      // Five bits of each colour, red highest.
      const uint16_t v = platform::ReadLe16(row + 2 * x);
      const auto scale = [](uint32_t five) {
        // Repeating the top bits at the bottom spreads 0 to 31 over the full 0 to 255: 31 gives
        // 248 | 7 = 255 and 16 gives 128 | 4 = 132.
        return static_cast<uint8_t>((five << 3) | (five >> 2));
      };
      return Opaque(scale((v >> 10) & 0x1F), scale((v >> 5) & 0x1F), scale(v & 0x1F));
    }
    case 24:
      // The bytes lie in the order blue, green, red.
      return Opaque(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case 32:
      // The fourth byte is ignored, so 32-bit pixels come out opaque.
      return Opaque(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    default:
      return Opaque(0, 0, 0);
  }
}

}  // namespace

Picture PictureFromBitmap(const platform::Bitmap& bitmap, std::optional<Color> transparent) {
  Picture picture;
  if (bitmap.width <= 0 || bitmap.height <= 0) return picture;
  const uint64_t rowBytes = platform::DibRowBytes(bitmap.bitsPerPixel, bitmap.width);
  // PixelOf does not check its reads, so the rows must be complete before decoding starts.
  if (rowBytes == 0 || bitmap.rows.size() < rowBytes * static_cast<uint64_t>(bitmap.height)) {
    return picture;
  }
  const uint32_t key =
      transparent ? Opaque(RedOf(*transparent), GreenOf(*transparent), BlueOf(*transparent)) : 0;
  picture.width = bitmap.width;
  picture.height = bitmap.height;
  picture.argb.resize(static_cast<size_t>(bitmap.width) * bitmap.height);
  for (int32_t y = 0; y < bitmap.height; ++y) {
    const uint8_t* row = bitmap.rows.data() + rowBytes * y;
    for (int32_t x = 0; x < bitmap.width; ++x) {
      uint32_t pixel = PixelOf(bitmap, row, x);
      // Decoded pixels have full alpha, as does the key, so whole values can be compared.
      if (transparent && pixel == key) pixel = 0;
      picture.argb[static_cast<size_t>(y) * bitmap.width + x] = pixel;
    }
  }
  return picture;
}

Picture StretchPicture(const Picture& picture, int32_t width, int32_t height) {
  Picture result;
  if (picture.IsEmpty() || width <= 0 || height <= 0) return result;
  result.width = width;
  result.height = height;
  result.argb.resize(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    // The product is taken in 64 bits so that large sides cannot overflow. Going from 4 rows to 8,
    // row 5 takes 5 * 4 / 8 = 2.
    const auto sy = static_cast<int32_t>(int64_t{y} * picture.height / height);
    for (int32_t x = 0; x < width; ++x) {
      const auto sx = static_cast<int32_t>(int64_t{x} * picture.width / width);
      result.argb[static_cast<size_t>(y) * width + x] = picture.At(sx, sy);
    }
  }
  return result;
}

Picture PictureFromDib(const platform::PackedDib& dib) {
  const platform::BitmapInfoHeader& header = dib.header;
  // INT32_MIN is refused because negating it below would overflow.
  if (header.biCompression != platform::BI_RGB || header.biWidth <= 0 || header.biHeight == 0 ||
      header.biHeight == INT32_MIN) {
    return {};
  }
  const uint32_t height = static_cast<uint32_t>(header.biHeight < 0 ? -header.biHeight
                                                                    : header.biHeight);
  const uint64_t rowBytes = platform::DibRowBytes(header.biBitCount, header.biWidth);
  if (rowBytes == 0 || header.biWidth > static_cast<int32_t>(platform::kMaxDibSide) ||
      height > platform::kMaxDibSide || dib.bits.size() < rowBytes * height) {
    return {};
  }
  platform::Bitmap bitmap;
  bitmap.width = header.biWidth;
  bitmap.height = static_cast<int32_t>(height);
  bitmap.bitsPerPixel = header.biBitCount;
  bitmap.palette = dib.colors;
  // Gives the palette exactly the size its depth can index, 16 entries for 4 bits, whatever number
  // of colours came with the bitmap.
  if (header.biBitCount <= 8) bitmap.palette.resize(size_t{1} << header.biBitCount);
  bitmap.rows.resize(static_cast<size_t>(rowBytes * height));
  for (uint32_t y = 0; y < height; ++y) {
    // Bottom-up rows unless the height says otherwise.
    const uint32_t source = header.biHeight > 0 ? height - 1 - y : y;
    // In a bottom-up bitmap of 3 rows, row 0 is copied from source row 2.
    std::copy_n(dib.bits.begin() + static_cast<ptrdiff_t>(rowBytes * source), rowBytes,
                bitmap.rows.begin() + static_cast<ptrdiff_t>(rowBytes * y));
  }
  return PictureFromBitmap(bitmap);
}

}  // namespace ui
