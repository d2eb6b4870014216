#pragma once

#include <cstdint>

/// The colour (0x00BBGGRR) with the amount taken from each channel, each stopping at 0. The
/// lists draw their odd rows this way.
uint32_t DarkenColor(uint32_t color, int amount);
