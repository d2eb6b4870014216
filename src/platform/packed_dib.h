#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The device-independent bitmap (DIB) in which the programs hand pictures around: the 40-byte
// information header, the colour table and the pixel rows, bottom row first, each row padded
// to a multiple of four bytes. Serialised, it is the packed DIB block other programs know,
// fields little-endian.

namespace platform {

inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_RLE8 = 1;
inline constexpr uint32_t BI_RLE4 = 2;
inline constexpr uint32_t BI_BITFIELDS = 3;

inline constexpr size_t kBitmapFileHeaderSize = 14;
inline constexpr size_t kBitmapCoreHeaderSize = 12;
inline constexpr size_t kBitmapInfoHeaderSize = 40;

/// Largest width or height a picture may have (16-bit values).
inline constexpr uint32_t kMaxDibSide = 65535;
/// Largest pixel block a picture may have: far above any flag, certificate or template
/// background, far below what would exhaust memory.
inline constexpr uint64_t kMaxDibImageBytes = uint64_t{256} << 20;

struct BitmapInfoHeader {
  uint32_t biSize = kBitmapInfoHeaderSize;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  ///< rows bottom first; negative for a picture stored top row first
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 0;
  uint32_t biCompression = BI_RGB;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
  friend bool operator==(const BitmapInfoHeader&, const BitmapInfoHeader&) = default;
};

/// A colour-table entry as stored: blue, green, red, 0.
struct RgbQuad {
  uint8_t rgbBlue = 0;
  uint8_t rgbGreen = 0;
  uint8_t rgbRed = 0;
  uint8_t rgbReserved = 0;
  friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};

struct PackedDib {
  BitmapInfoHeader header;
  std::vector<RgbQuad> colors;  ///< biClrUsed entries
  std::vector<uint8_t> bits;    ///< biSizeImage bytes of pixel rows

  /// The packed block: header, colour table and pixel rows, little-endian.
  std::vector<uint8_t> Serialize() const;
};

/// A DIB owned by its receiver; null where a reader or converter failed.
using DibHandle = std::unique_ptr<PackedDib>;

/// Bytes of one pixel row of this bit count and width, padded to four bytes.
constexpr uint64_t DibRowBytes(uint32_t bitCount, uint32_t width) {
  return (uint64_t{bitCount} * width + 31) / 32 * 4;
}

/// Colour-table entries of a header: biClrUsed when set, else 2, 16 or 256 for 1, 4 or 8 bits
/// per pixel and none for any other bit count.
uint32_t DibNumColors(const BitmapInfoHeader& header);

/// Reads a 40-byte information header, little-endian.
BitmapInfoHeader ParseBitmapInfoHeader(const uint8_t* bytes);
/// Appends a 40-byte information header, little-endian.
void AppendBitmapInfoHeader(std::vector<uint8_t>& out, const BitmapInfoHeader& header);

inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

/// A picture as the window system holds it (the about box's picture, template pictures and QR
/// codes): its own bit depth, rows top first, each padded to four bytes, and its palette for
/// 8 bits per pixel or fewer.
struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitsPerPixel = 0;  ///< 1, 4, 8, 16, 24 or 32
  std::vector<RgbQuad> palette;
  std::vector<uint8_t> rows;  ///< height rows of DibRowBytes(bitsPerPixel, width) bytes
};

}  // namespace platform
