/*
 * Adds one signed amount to the three low bytes, each clamped on its own.
 */
#include "model/color_shades.h"

#include <algorithm>

namespace {

uint32_t Shade(uint32_t color, int amount) {
  uint32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int channel = std::clamp(static_cast<int>((color >> shift) & 0xFF) + amount, 0, 255);
    result |= static_cast<uint32_t>(channel) << shift;
  }
  return result;
}

}  // namespace

uint32_t LightenColor(uint32_t color, int amount) {
  // Zero returns the colour with its top byte; Shade leaves that byte zero.
  return amount == 0 ? color : Shade(color, amount);
}

uint32_t DarkenColor(uint32_t color, int amount) {
  return amount == 0 ? color : Shade(color, -amount);
}
