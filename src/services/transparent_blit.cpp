/*
 * Builds a copy of the picture block in memory, each pixel either clear or fully opaque, and hands
 * it to the surface in a single draw, leaving the source picture unchanged.
 */
#include "services/transparent_blit.h"

#include <algorithm>

#include "ui/surface.h"

bool TransparentBlit(ui::Surface& surface, int32_t x, int32_t y, int32_t width, int32_t height,
                     const ui::Picture& picture, int32_t sx, int32_t sy, ui::Color key) {
  // The block, cut to the picture.
  const int32_t left = std::max(sx, 0);
  const int32_t top = std::max(sy, 0);
  const int32_t right = std::min(sx + width, picture.width);
  const int32_t bottom = std::min(sy + height, picture.height);
  if (picture.IsEmpty() || right <= left || bottom <= top) return false;
  // The mask: the key's pixels become transparent, the others opaque.
  const uint32_t keyRgb = (static_cast<uint32_t>(ui::RedOf(key)) << 16) |
                          (static_cast<uint32_t>(ui::GreenOf(key)) << 8) | ui::BlueOf(key);
  ui::Picture block;
  block.width = right - left;
  block.height = bottom - top;
  block.argb.reserve(static_cast<size_t>(block.width) * block.height);
  for (int32_t py = top; py < bottom; ++py) {
    for (int32_t px = left; px < right; ++px) {
      const uint32_t pixel = picture.At(px, py);
      const uint32_t rgb = pixel & 0x00FFFFFFu;
      // Alpha plays no part in the key test, and a half-transparent pixel of another colour comes
      // out fully opaque.
      block.argb.push_back(rgb == keyRgb || (pixel >> 24) == 0 ? 0u : (0xFF000000u | rgb));
    }
  }
  // Cutting at the left or top moves the target equally: `sx` = -3 gives `left` = 0, so drawing
  // starts at `x` + 3.
  surface.DrawPicture({x + left - sx, y + top - sy}, block);
  return true;
}
