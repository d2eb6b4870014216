#include "model/color_shades.h"

uint32_t DarkenColor(uint32_t color, int amount) {
  if (amount == 0) return color;
  uint32_t result = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int channel = static_cast<int>((color >> shift) & 0xFF) - amount;
    if (channel < 0) channel = 0;
    if (channel > 255) channel = 255;
    result |= static_cast<uint32_t>(channel) << shift;
  }
  return result;
}
