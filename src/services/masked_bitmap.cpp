/*
 * Turns bitmaps and icons, built in or from the user's files, into ARGB pictures whose fully
 * transparent pixels are 0. Bitmaps go from a packed DIB through BitmapOfDib and
 * ui::PictureFromBitmap, after which MaskedBitmapMakeMask can clear one key colour. Icons all pass
 * through MaskedBitmapLoadIconBytes, which picks one directory entry and has PictureOfIconImage
 * apply the stored mask or the alpha channel. The loaders decode into a local object and touch the
 * caller's image only once that has succeeded, so a failed load keeps the earlier picture.
 */
#include "services/masked_bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "services/dib.h"
#include "services/res_table.h"
#include "ui/dialog.h"
#include "ui/surface.h"

namespace {

// An icon file larger than this is no icon: refused before it is read.
constexpr uint64_t kMaxIconFileBytes = uint64_t{4} << 20;
// The ICO layout: a 6-byte header, then one 16-byte entry for each image.
constexpr uint32_t kIconDirSize = 6;
constexpr uint32_t kIconEntrySize = 16;
constexpr uint32_t kMaxIconSide = 256;

// The rows of an uncompressed DIB, top row first, as the window system holds a bitmap.
bool BitmapOfDib(const platform::PackedDib& dib, platform::Bitmap& bitmap) {
  if (dib.header.biCompression != platform::BI_RGB) return false;
  const int32_t height = std::abs(dib.header.biHeight);
  const uint64_t rowBytes = platform::DibRowBytes(dib.header.biBitCount, dib.header.biWidth);
  // The header's height and row size are only claims until tested here; the loop below copies
  // rowBytes * height bytes on the strength of them.
  if (dib.bits.size() < rowBytes * static_cast<uint64_t>(height)) return false;
  bitmap.width = dib.header.biWidth;
  bitmap.height = height;
  bitmap.bitsPerPixel = dib.header.biBitCount;
  bitmap.palette = dib.colors;
  bitmap.rows.resize(rowBytes * height);
  // A positive height means the bottom row is stored first: with 3 rows, y = 0 copies source row 2
  // and y = 2 copies row 0.
  const bool bottomUp = dib.header.biHeight > 0;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t from = bottomUp ? height - 1 - y : y;
    std::copy_n(dib.bits.begin() + static_cast<ptrdiff_t>(rowBytes * from), rowBytes,
                bitmap.rows.begin() + static_cast<ptrdiff_t>(rowBytes * y));
  }
  return true;
}

const BuiltInBitmap* FindBuiltInBitmap(int32_t resourceId) {
  for (const BuiltInBitmap& resource : GetBuiltInBitmaps()) {
    if (resource.nID == resourceId) return &resource;
  }
  return nullptr;
}

// Values of one directory entry, used to choose an image; the size and depth decoded come from the
// image's own DIB header.
struct IconEntry {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitCount = 0;
  uint32_t bytes = 0;
  uint32_t offset = 0;
};

// One icon image: a DIB header with twice the height, its colour table, the colour rows and
// the 1-bit mask rows, both bottom row first. Empty on anything that does not fit `size`.
ui::Picture PictureOfIconImage(const uint8_t* data, uint32_t size) {
  if (size < platform::kBitmapInfoHeaderSize) return {};
  const platform::BitmapInfoHeader header = platform::ParseBitmapInfoHeader(data);
  // The palette starts at biSize, so a longer header is accepted as long as it ends inside the
  // image.
  if (header.biSize < platform::kBitmapInfoHeaderSize || header.biSize > size) return {};
  if (header.biCompression != platform::BI_RGB || header.biPlanes != 1) return {};
  const int32_t width = header.biWidth;
  // Colour and mask rows are counted together: 64 means 32 rows. A stored height of 1 becomes 0
  // and is refused below, as are negative heights.
  const int32_t height = header.biHeight / 2;
  if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > kMaxIconSide ||
      static_cast<uint32_t>(height) > kMaxIconSide) {
    return {};
  }
  const uint32_t bits = header.biBitCount;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return {};
  // A biClrUsed of 0 stands for the full table: 2, 16 or 256 colours for 1, 4 or 8 bits.
  uint32_t colors = bits <= 8 ? (header.biClrUsed ? header.biClrUsed : 1u << bits) : 0;
  if (colors > 256) return {};
  const uint64_t colorRow = platform::DibRowBytes(bits, width);
  const uint64_t maskRow = platform::DibRowBytes(1, width);
  // For 32 by 32 pixels of 4 bits and a 40-byte header, 16 colours take 64 bytes, so the pixels
  // start at 104; 32 rows of 16 bytes put the mask at 616, and its 32 rows of 4 bytes end at 744.
  const uint64_t paletteAt = header.biSize;
  const uint64_t pixelsAt = paletteAt + uint64_t{colors} * 4;
  const uint64_t maskAt = pixelsAt + colorRow * height;
  // Every read below relies on this test. With sides of at most 256 and 64-bit offsets the sums
  // cannot wrap. The mask rows must be present even when the alpha channel is used instead.
  if (maskAt + maskRow * height > size) return {};

  platform::Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.bitsPerPixel = static_cast<uint16_t>(bits);
  for (uint32_t i = 0; i < colors; ++i) {
    const uint8_t* q = data + paletteAt + 4 * i;
    bitmap.palette.push_back({q[0], q[1], q[2], 0});
  }
  bitmap.rows.resize(colorRow * height);
  for (int32_t y = 0; y < height; ++y) {
    std::copy_n(data + pixelsAt + colorRow * (height - 1 - y), colorRow,
                bitmap.rows.begin() + static_cast<ptrdiff_t>(colorRow * y));
  }
  ui::Picture picture = ui::PictureFromBitmap(bitmap);
  if (picture.IsEmpty()) return {};
  // A 32-bit image with any alpha carries its own transparency; else the mask decides.
  bool alpha = false;
  if (bits == 32) {
    // Rows of 32-bit pixels have no padding, so the fourth byte of every group of four is an alpha
    // value.
    for (size_t i = 3; i < bitmap.rows.size() && !alpha; i += 4) alpha = bitmap.rows[i] != 0;
  }
  for (int32_t y = 0; y < height; ++y) {
    // The mask is still in file order, bottom row first, while picture and bitmap.rows are already
    // top row first.
    const uint8_t* mask = data + maskAt + maskRow * (height - 1 - y);
    for (int32_t x = 0; x < width; ++x) {
      uint32_t& p = picture.argb[static_cast<size_t>(y) * width + x];
      if (alpha) {
        const uint32_t a = bitmap.rows[colorRow * y + 4 * x + 3];
        // Only the top byte is replaced: alpha 0x80 turns 0xFF102030 into 0x80102030.
        p = a == 0 ? 0 : (p & 0x00FFFFFFu) | (a << 24);
      } else if ((mask[x / 8] >> (7 - x % 8)) & 1) {
        // The highest bit is the leftmost pixel: x = 10 reads byte 1 shifted right by 5.
        p = 0;
      }
    }
  }
  return picture;
}

}  // namespace

void MaskedBitmapInit(MaskedBitmap& image) { MaskedBitmapFree(image); }

void MaskedBitmapDestroy(MaskedBitmap& image) { MaskedBitmapFree(image); }

void MaskedBitmapFree(MaskedBitmap& image) {
  image.m_picture = {};
  image.m_bMasked = false;
  image.m_nResourceId = 0;
}

bool MaskedBitmapLoadResource(MaskedBitmap& image, int32_t resourceId) {
  const BuiltInBitmap* resource = FindBuiltInBitmap(resourceId);
  if (!resource) return false;
  const platform::DibHandle dib = ReadDibBytes({resource->data, resource->size});
  ui::Picture picture = PictureOfDib(dib.get());
  if (picture.IsEmpty()) return false;
  image.m_picture = std::move(picture);
  // A mask from an earlier load does not belong to the new pixels.
  image.m_bMasked = false;
  image.m_nResourceId = resourceId;
  return true;
}

bool MaskedBitmapLoadIconResource(MaskedBitmap& image, int32_t resourceId) {
  for (const BuiltInIcon& icon : GetBuiltInIcons()) {
    if (icon.nID != resourceId) continue;
    // The resource takes the same path as a file, so the same checks apply and GetResourceId gives
    // 0 after a successful load.
    const std::string bytes(reinterpret_cast<const char*>(icon.data), icon.size);
    return MaskedBitmapLoadIconBytes(image, bytes);
  }
  return false;
}

bool MaskedBitmapLoadResourceMasked(MaskedBitmap& image, int32_t resourceId,
                                    ui::Color transparent) {
  MaskedBitmap loaded;
  if (!MaskedBitmapLoadResource(loaded, resourceId)) return false;
  if (!MaskedBitmapMakeMask(loaded, transparent)) return false;
  image = std::move(loaded);
  return true;
}

bool MaskedBitmapLoadFile(MaskedBitmap& image, const std::string& path, ui::Color transparent) {
  const platform::DibHandle dib = ReadDibFile(path);
  ui::Picture picture = PictureOfDib(dib.get());
  if (picture.IsEmpty()) return false;
  image.m_picture = std::move(picture);
  image.m_nResourceId = 0;
  // Cannot fail here, since the picture just stored is not empty; it has to be stored first
  // because the mask is made in the image itself.
  return MaskedBitmapMakeMask(image, transparent);
}

bool MaskedBitmapLoadIconFile(MaskedBitmap& image, const std::string& path) {
  const std::optional<platform::DirEntry> status = platform::GetFileStatus(path);
  // MaskedBitmapLoadIconBytes tests the limit again on the bytes read, which covers a file that
  // grows in between.
  if (!status || status->size > kMaxIconFileBytes) return false;
  const std::optional<std::string> bytes = platform::ReadWholeFile(path);
  return bytes && MaskedBitmapLoadIconBytes(image, *bytes);
}

bool MaskedBitmapLoadIconBytes(MaskedBitmap& image, const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const uint64_t size = bytes.size();
  if (size < kIconDirSize || size > kMaxIconFileBytes) return false;
  if (platform::ReadLe16(data) != 0 || platform::ReadLe16(data + 2) != 1) return false;
  const uint32_t count = platform::ReadLe16(data + 4);
  // The whole directory must fit: 3 entries need 6 + 48 = 54 bytes.
  if (count == 0 || kIconDirSize + uint64_t{count} * kIconEntrySize > size) return false;
  // The entry nearest the list size, the deepest of those; compressed (PNG) images are not read.
  const IconEntry* best = nullptr;
  std::vector<IconEntry> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = data + kIconDirSize + i * kIconEntrySize;
    IconEntry entry;
    entry.width = e[0] ? e[0] : 256;
    entry.height = e[1] ? e[1] : 256;
    entry.bitCount = platform::ReadLe16(e + 6);
    entry.bytes = platform::ReadLe32(e + 8);
    entry.offset = platform::ReadLe32(e + 12);
    // One entry that points outside the bytes refuses the whole file. The sum is 64-bit, so a huge
    // offset cannot wrap round to a small one.
    if (uint64_t{entry.offset} + entry.bytes > size || entry.bytes < 8) return false;
    if (std::equal(data + entry.offset, data + entry.offset + 4, "\x89PNG")) continue;
    entries.push_back(entry);
  }
  const auto distance = [](const IconEntry& e) {
    // Only the width counts: 16, 32 and 48 give 16, 0 and 16. Without the signed cast 16 - 32
    // would wrap.
    return std::abs(static_cast<int32_t>(e.width) - 32);
  };
  // Distance decides before depth, so a 4-bit image 32 wide beats a 32-bit one 48 wide. Both tests
  // are strict: among equals the first in the directory stays.
  for (const IconEntry& e : entries) {
    if (!best || distance(e) < distance(*best) ||
        (distance(e) == distance(*best) && e.bitCount > best->bitCount)) {
      best = &e;
    }
  }
  if (!best) return false;
  ui::Picture picture = PictureOfIconImage(data + best->offset, best->bytes);
  if (picture.IsEmpty()) return false;
  image.m_picture = std::move(picture);
  image.m_bMasked = true;
  image.m_nResourceId = 0;
  return true;
}

platform::Size MaskedBitmapGetSize(const MaskedBitmap& image) { return image.GetSize(); }

bool MaskedBitmapMakeMask(MaskedBitmap& image, ui::Color transparent) {
  if (!image.IsLoaded()) return false;
  // White gives 0xFFFFFFFF. The key has full alpha, so pixels already cleared to 0 do not match
  // even black, and a second call with another colour adds to the mask.
  const uint32_t key = 0xFF000000u | (uint32_t{ui::RedOf(transparent)} << 16) |
                       (uint32_t{ui::GreenOf(transparent)} << 8) | ui::BlueOf(transparent);
  for (uint32_t& p : image.m_picture.argb) {
    if (p == key) p = 0;
  }
  // Set even when no pixel had the colour: a mask was made, though it may hide nothing.
  image.m_bMasked = true;
  return true;
}

void MaskedBitmapDraw(const MaskedBitmap& image, ui::Surface& surface, int32_t x, int32_t y) {
  if (image.IsLoaded()) surface.DrawPicture({x, y}, image.GetPicture());
}

ui::Picture PictureOfDib(const platform::PackedDib* dib) {
  platform::Bitmap bitmap;
  if (!dib || !BitmapOfDib(*dib, bitmap)) return {};
  return ui::PictureFromBitmap(bitmap);
}

void SetMaskedButtonLook(ui::Dialog& dialog, int32_t id, int32_t resourceId,
                         const std::string& tooltip) {
  // Starting from the present look keeps the fields not set here, and the picture too when the
  // bitmap cannot be loaded; the flat style and the tip are set either way.
  ui::ControlLook look = dialog.GetControlLook(id);
  MaskedBitmap bitmap;
  if (MaskedBitmapLoadResourceMasked(bitmap, resourceId, ui::Color{0x00FFFFFF}))
    look.picture = bitmap.GetPicture();
  look.flat = true;
  look.tooltip = tooltip;
  dialog.SetControlLook(id, look);
}
