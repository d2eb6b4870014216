#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/packed_dib.h"
#include "ui/ui_types.h"

namespace ui {

/// A small picture for lists and tool bars: 0xAARRGGBB pixels, top row first.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> argb;

  bool IsEmpty() const { return width <= 0 || height <= 0; }
  uint32_t At(int32_t x, int32_t y) const { return argb[static_cast<size_t>(y) * width + x]; }
};

/// The pixels of a bitmap of any depth; pixels of the `transparent` colour become fully
/// transparent (masked bitmaps). An empty picture when the bitmap's rows are short.
Picture PictureFromBitmap(const platform::Bitmap& bitmap,
                          std::optional<Color> transparent = std::nullopt);

/// The picture at another size, each pixel taken from the nearest source pixel (no
/// smoothing); empty for a size below 1.
Picture StretchPicture(const Picture& picture, int32_t width, int32_t height);

/// The pixels of a device-independent bitmap (uncompressed rows, any depth, bottom-up or
/// top-down); an empty picture when its rows are short or compressed.
Picture PictureFromDib(const platform::PackedDib& dib);

}  // namespace ui
