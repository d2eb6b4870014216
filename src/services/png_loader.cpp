/*
 * Turns PNG bytes into 32-bit pixels through libpng's simplified reading calls. The signature is
 * checked first, then libpng reads the header, the size is held to the platform's limits, and only
 * then is memory taken for the pixels. The file variants read the whole file and hand its bytes to
 * the byte variants.
 */
#include "services/png_loader.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/packed_dib.h"

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Frees libpng's reading state whatever way the decode ends.
struct PngImage {
  // libpng wants this structure zeroed and its version set before the first call; the destructor
  // can then free it on every return path.
  png_image image{};
  PngImage() {
    image.version = PNG_IMAGE_VERSION;
  }
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

}  // namespace

bool IsPngBytes(std::string_view bytes) {
  return bytes.size() >= sizeof kSignature &&
         std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

bool IsPngFile(const std::string& path) {
  std::optional<std::string> bytes = platform::ReadWholeFile(path);
  return bytes && IsPngBytes(*bytes);
}

std::optional<ui::Picture> DecodePng(std::string_view bytes) {
  if (!IsPngBytes(bytes)) return std::nullopt;
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.image, bytes.data(), bytes.size()))
    return std::nullopt;
  const uint32_t width = png.image.width;
  const uint32_t height = png.image.height;
  // The size comes from the file's header, so it is tested before the buffers are sized from it.
  // The product is made in 64 bits because 32 could wrap.
  if (width == 0 || height == 0 || width > platform::kMaxDibSide ||
      height > platform::kMaxDibSide ||
      uint64_t{width} * height * 3 > platform::kMaxDibImageBytes)
    return std::nullopt;
  // Without an alpha channel in the output, libpng lays every pixel on the background given.
  png.image.format = PNG_FORMAT_RGB;
  png_color white{255, 255, 255};
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  // A row stride of 0 means rows packed without padding, which the 3 * i indexing below relies on.
  if (!png_image_finish_read(&png.image, &white, rgb.data(), 0, nullptr)) return std::nullopt;
  ui::Picture picture;
  picture.width = static_cast<int32_t>(width);
  picture.height = static_cast<int32_t>(height);
  picture.argb.resize(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < picture.argb.size(); ++i) {
    // Red, green and blue bytes 255, 128, 0 become 0xFFFF8000; the top byte is always full
    // opacity.
    picture.argb[i] = 0xFF000000u | (uint32_t{rgb[3 * i]} << 16) | (uint32_t{rgb[3 * i + 1]} << 8) |
                      rgb[3 * i + 2];
  }
  return picture;
}

std::optional<ui::Picture> LoadPngFile(const std::string& path) {
  std::optional<std::string> bytes = platform::ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  return DecodePng(*bytes);
}
