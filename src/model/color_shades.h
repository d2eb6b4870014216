#pragma once

#include <cstdint>

// Shades of a colour (0x00BBGGRR) for the lists: odd rows, the header's shading and its
// divider pens.

/// The colour with the amount added to each channel, each stopping at 255.
uint32_t LightenColor(uint32_t color, int amount);
/// The colour with the amount taken from each channel, each stopping at 0.
uint32_t DarkenColor(uint32_t color, int amount);
