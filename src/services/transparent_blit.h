#pragma once

#include <cstdint>

#include "ui/picture.h"
#include "ui/ui_types.h"

namespace ui {
class Surface;
}

/// Copies the `width` x `height` block of `picture` whose top-left corner is (`sx`, `sy`) to
/// (`x`, `y`) of the surface, leaving out every pixel of the colour `key`: a logo drawn on a
/// plain background shows what is behind it. The surface's colours and tools are as before.
/// False, nothing drawn, when the block is empty or lies outside the picture.
bool TransparentBlit(ui::Surface& surface, int32_t x, int32_t y, int32_t width, int32_t height,
                     const ui::Picture& picture, int32_t sx, int32_t sy, ui::Color key);
