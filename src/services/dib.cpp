/*
 * Builds packed DIBs from .bmp files, from bytes in memory and from bitmaps of the window system,
 * and draws them on a surface. The .bmp readers all end in ReadDib, which checks each size against
 * fixed limits and the file's length before it allocates; the two bitmap conversions share
 * ConvertBitmap. A failed load gives null, which the size and drawing functions accept as a
 * picture of size 0. PaintDib and StretchDib check that the rows are complete before the surface
 * sees them.
 */
#include "services/dib.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/encoding.h"
#include "platform/stdio_file.h"
#include "services/jpeg_loader.h"

using platform::BitmapInfoHeader;
using platform::DibHandle;
using platform::PackedDib;
using platform::RgbQuad;

namespace {

// A short read counts as failure. A size of 0 succeeds, as a picture without a colour table needs.
bool ReadExact(std::FILE* file, void* buffer, size_t size) {
  return std::fread(buffer, 1, size, file) == size;
}

bool IsKnownBitCount(uint32_t bitCount) {
  return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
         bitCount == 32;
}

// A negative height marks a picture stored top row first, so the sign is dropped. The value is
// widened before abs because the lowest 32-bit integer has no positive counterpart in 32 bits.
uint32_t RowCount(const BitmapInfoHeader& header) {
  return static_cast<uint32_t>(std::abs(static_cast<int64_t>(header.biHeight)));
}

// Bytes the rows of an uncompressed picture need.
uint64_t PixelBytesNeeded(const BitmapInfoHeader& header) {
  return platform::DibRowBytes(header.biBitCount, static_cast<uint32_t>(header.biWidth)) *
         RowCount(header);
}

// Reads in file order: file header, information header, colour table, then the pixels after a
// seek. `strict` refuses the 12-byte core header.
DibHandle ReadDib(const platform::StdioFile& file, bool strict) {
  if (!file) {
    return nullptr;
  }
  const std::optional<uint64_t> fileSize = platform::StdioFileSize(file.get());
  uint8_t fileHeader[platform::kBitmapFileHeaderSize];
  if (!fileSize || !ReadExact(file.get(), fileHeader, sizeof(fileHeader)) || fileHeader[0] != 'B' ||
      fileHeader[1] != 'M') {
    return nullptr;
  }
  // Where the pixels start, counted from the beginning of the file; 0 is accepted and resolved
  // once the colour table's size is known.
  const uint32_t bitsOffset = platform::ReadLe32(fileHeader + 10);

  // The information header: 40 bytes, or the 12-byte core header widened to 40 bytes.
  uint8_t info[platform::kBitmapInfoHeaderSize] = {};
  // Twelve bytes are enough to learn the header's size from its first field, and they are the
  // whole of a core header. A 40-byte header has its other 28 bytes read in behind them.
  if (!ReadExact(file.get(), info, platform::kBitmapCoreHeaderSize)) {
    return nullptr;
  }
  const uint32_t headerSize = platform::ReadLe32(info);
  BitmapInfoHeader header;
  bool core = false;
  if (headerSize == platform::kBitmapCoreHeaderSize && !strict) {
    core = true;
    // Core header fields are 16 bits wide and unsigned, so this height cannot come out negative.
    header.biWidth = platform::ReadLe16(info + 4);
    header.biHeight = platform::ReadLe16(info + 6);
    header.biPlanes = platform::ReadLe16(info + 8);
    header.biBitCount = platform::ReadLe16(info + 10);
  } else if (headerSize == platform::kBitmapInfoHeaderSize) {
    if (!ReadExact(file.get(), info + platform::kBitmapCoreHeaderSize,
                   platform::kBitmapInfoHeaderSize - platform::kBitmapCoreHeaderSize)) {
      return nullptr;
    }
    header = platform::ParseBitmapInfoHeader(info);
  } else {
    // Any other header could not be drawn: the picture would have no height.
    return nullptr;
  }

  // Every size is checked before a buffer is sized from it: a hostile header gives null.
  const uint32_t rows = RowCount(header);
  if (!IsKnownBitCount(header.biBitCount) || header.biWidth <= 0 ||
      static_cast<uint32_t>(header.biWidth) > platform::kMaxDibSide || rows == 0 ||
      rows > platform::kMaxDibSide || header.biCompression > platform::BI_BITFIELDS ||
      header.biClrUsed > 0xFFFF) {
    return nullptr;
  }
  // The count is written back so that the header agrees with the table read below.
  const uint32_t colorCount = platform::DibNumColors(header);
  header.biClrUsed = colorCount;
  const uint64_t needed = PixelBytesNeeded(header);
  // A stated size of 0 means that the size follows from the dimensions. Run-length compressed
  // pictures keep a size they state, since their packed data may be shorter than the full rows.
  uint64_t imageBytes = header.biSizeImage != 0 ? header.biSizeImage : needed;
  if (header.biCompression == platform::BI_RGB || header.biCompression == platform::BI_BITFIELDS) {
    // A wrong, too small image size in the file must not leave rows short of their pixels.
    imageBytes = std::max(imageBytes, needed);
  }
  if (imageBytes > platform::kMaxDibImageBytes) {
    return nullptr;
  }
  header.biSizeImage = static_cast<uint32_t>(imageBytes);

  auto dib = std::make_unique<PackedDib>();
  dib->header = header;
  // Core colour entries are blue, green, red; the others carry a fourth, reserved byte, which is
  // stored as 0. A table of 256 colours takes 768 or 1024 bytes.
  const size_t entrySize = core ? 3 : 4;
  const uint64_t tableOffset = platform::kBitmapFileHeaderSize + headerSize;
  // The table starts at 14 + 40 = 54, or at 14 + 12 = 26 after a core header. It must fit in the
  // file before memory is set aside for it.
  if (tableOffset + uint64_t{colorCount} * entrySize > *fileSize) {
    return nullptr;
  }
  std::vector<uint8_t> table(colorCount * entrySize);
  if (!ReadExact(file.get(), table.data(), table.size())) {
    return nullptr;
  }
  dib->colors.resize(colorCount);
  for (uint32_t i = 0; i < colorCount; ++i) {
    const uint8_t* entry = table.data() + i * entrySize;
    dib->colors[i] = RgbQuad{entry[0], entry[1], entry[2], 0};
  }

  const uint64_t pixelOffset =
      bitsOffset != 0 ? bitsOffset : tableOffset + uint64_t{colorCount} * entrySize;
  // The offset is tested first: only then can the unsigned subtraction not wrap round to a huge
  // remainder.
  if (pixelOffset > *fileSize || imageBytes > *fileSize - pixelOffset ||
      std::fseek(file.get(), static_cast<long>(pixelOffset), SEEK_SET) != 0) {
    return nullptr;  // the file ends before its pixels do
  }
  dib->bits.resize(static_cast<size_t>(imageBytes));
  if (!ReadExact(file.get(), dib->bits.data(), dib->bits.size())) {
    return nullptr;
  }
  return dib;
}

// Copies rows and palette, so the DIB does not depend on the bitmap afterwards. `rows` may hold
// more bytes than the height needs; fewer give null.
DibHandle ConvertBitmap(const platform::Bitmap* bitmap) {
  if (bitmap == nullptr || !IsKnownBitCount(bitmap->bitsPerPixel) || bitmap->width <= 0 ||
      bitmap->height <= 0 || static_cast<uint32_t>(bitmap->width) > platform::kMaxDibSide ||
      static_cast<uint32_t>(bitmap->height) > platform::kMaxDibSide) {
    return nullptr;
  }
  auto dib = std::make_unique<PackedDib>();
  BitmapInfoHeader& header = dib->header;
  header.biWidth = bitmap->width;
  header.biHeight = bitmap->height;
  header.biBitCount = bitmap->bitsPerPixel;
  const uint64_t rowBytes = platform::DibRowBytes(header.biBitCount, header.biWidth);
  const uint64_t imageBytes = rowBytes * static_cast<uint32_t>(bitmap->height);
  if (imageBytes > platform::kMaxDibImageBytes || bitmap->rows.size() < imageBytes) {
    return nullptr;
  }
  header.biSizeImage = static_cast<uint32_t>(imageBytes);

  // Every accepted depth of 8 bits or fewer gets its full table: 2, 16 or 256 entries.
  const uint32_t colorCount = platform::DibNumColors(header);
  dib->colors.assign(colorCount, RgbQuad{});
  if (bitmap->palette.empty() && colorCount == 2) {
    dib->colors[1] = RgbQuad{255, 255, 255, 0};  // a monochrome bitmap is black on white
  }
  // A palette longer than the table is cut; a shorter one leaves the remaining entries as set
  // above.
  std::copy_n(bitmap->palette.begin(), std::min<size_t>(colorCount, bitmap->palette.size()),
              dib->colors.begin());

  // The window system keeps rows top first; a DIB keeps them bottom first.
  dib->bits.resize(static_cast<size_t>(imageBytes));
  // With 3 rows, row 0 goes to place 2, row 1 stays and row 2 goes to place 0.
  for (int32_t y = 0; y < bitmap->height; ++y) {
    std::copy_n(bitmap->rows.begin() + static_cast<ptrdiff_t>(rowBytes * y), rowBytes,
                dib->bits.begin() + static_cast<ptrdiff_t>(rowBytes * (bitmap->height - 1 - y)));
  }
  return dib;
}

// The rows of an uncompressed DIB must all be there before anything draws them.
bool HasAllRows(const PackedDib& dib) {
  // The length of compressed data cannot be told from the dimensions, so such pictures pass
  // unchecked.
  const BitmapInfoHeader& h = dib.header;
  if (h.biCompression != platform::BI_RGB && h.biCompression != platform::BI_BITFIELDS) {
    return true;
  }
  return h.biWidth > 0 && dib.bits.size() >= PixelBytesNeeded(h) &&
         dib.colors.size() >= platform::DibNumColors(h);
}

}  // namespace

bool IsBitmapFile(const std::string& path) {
  platform::StdioFile file = platform::OpenFileForReading(path);
  uint8_t fileHeader[platform::kBitmapFileHeaderSize];
  return file && ReadExact(file.get(), fileHeader, sizeof(fileHeader)) && fileHeader[0] == 'B' &&
         fileHeader[1] == 'M';
}

DibHandle ReadDibFile(const std::string& path) {
  return ReadDib(platform::OpenFileForReading(path), false);
}

DibHandle ReadDibFileStrict(const std::string& path) {
  return ReadDib(platform::OpenFileForReading(path), true);
}

// The stream is opened for reading only, so the constant bytes are not written to. The pixels are
// copied out, and the caller's bytes need not outlive the call.
DibHandle ReadDibBytes(std::span<const unsigned char> bytes) {
  if (bytes.empty()) return nullptr;
  // The same reader as for files, over the bytes: resources get every check a file gets.
  platform::StdioFile file(fmemopen(const_cast<unsigned char*>(bytes.data()), bytes.size(), "rb"));
  return ReadDib(file, false);
}

DibHandle LoadPictureFileAsDib(const std::string& path) {
  std::error_code ec;
  // With the error code, a path that cannot be examined gives null instead of an exception.
  if (path.empty() || !std::filesystem::exists(platform::Cp1252ToUtf8(path), ec)) {
    return nullptr;
  }
  // The first bytes decide, not the file's extension. A damaged file that begins with "BM" gives
  // null and is not tried as JPEG.
  if (IsBitmapFile(path)) {
    return ReadDibFile(path);
  }
  return JpegFileToDib(path);
}

DibHandle BitmapToDib(const platform::Bitmap* bitmap) { return ConvertBitmap(bitmap); }

DibHandle DibFromBitmap(const platform::Bitmap* bitmap) { return ConvertBitmap(bitmap); }

uint16_t DibWidth(const PackedDib& dib) { return static_cast<uint16_t>(dib.header.biWidth); }

// Taken through RowCount, so a picture stored top row first has a positive height too.
uint16_t DibHeight(const PackedDib& dib) { return static_cast<uint16_t>(RowCount(dib.header)); }

void GetDibSize(const PackedDib* dib, int32_t& width, int32_t& height) {
  width = GetDibWidth(dib);
  height = GetDibHeight(dib);
}

int32_t GetDibWidth(const PackedDib* dib) { return dib != nullptr ? DibWidth(*dib) : 0; }

int32_t GetDibHeight(const PackedDib* dib) { return dib != nullptr ? DibHeight(*dib) : 0; }

int32_t PaintDib(CDibSurface& surface, const platform::Rect& dest, const PackedDib* dib,
                 const platform::Rect& source) {
  if (dib == nullptr || !HasAllRows(*dib)) {
    return 0;
  }
  // Only the sizes are compared; the positions may differ.
  if (dest.Width() == source.Width() && dest.Height() == source.Height()) {
    return surface.SetDibBitsToDevice(dest, *dib, source);
  }
  return surface.StretchDibBits(dest, *dib, source);
}

int32_t StretchDib(CDibSurface& surface, const platform::Rect& dest, const PackedDib* dib,
                   const platform::Rect& source) {
  if (dib == nullptr || !HasAllRows(*dib)) {
    return 0;
  }
  return surface.StretchDibBits(dest, *dib, source);
}

// For a rectangle 200 wide and 100 high at left 0, a 300 by 200 picture becomes 150 wide: centred
// it runs from 25 to 175, at the right from 50 to 200. A 600 by 200 picture becomes 300 wide, and
// centring moves it by -50, so it overhangs both sides equally.
platform::Rect FitRectToHeight(const platform::Rect& rect, int32_t width, int32_t height,
                               int32_t alignment) {
  platform::Rect fit = rect;
  const int32_t keptWidth = rect.Width();
  // Computed in floating point, so the product of width and height cannot overflow an integer;
  // adding 0.5 rounds to the nearest pixel.
  fit.right =
      fit.left + static_cast<int32_t>(static_cast<double>(width) * rect.Height() / height + 0.5);
  const int32_t newWidth = fit.Width();
  if (alignment == 0) {
    fit.Offset((keptWidth - newWidth) / 2, 0);
  } else if (alignment == 1) {
    fit.Offset(keptWidth - newWidth, 0);
  }
  return fit;
}

void DrawDibFitHeight(CDibSurface& surface, const PackedDib* dib, const platform::Rect& rect,
                      int32_t alignment) {
  int32_t width = 0;
  int32_t height = 0;
  GetDibSize(dib, width, height);
  // A missing DIB also reports height 0, so one test covers both cases and keeps the zero from
  // FitRectToHeight, which divides by it.
  if (height == 0) {
    surface.MessageBoxOk(IDS_INVALID_PICTURE_FILE, "Fichier image invalide");
    return;
  }
  (void)PaintDib(surface, FitRectToHeight(rect, width, height, alignment), dib,
                 platform::Rect{0, 0, width, height});
}
