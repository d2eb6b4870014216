#pragma once

// The print columns panel shades, on the page shown, the column of the row selected in it:
// what the tests of the panel count on a picture of the page.

#include <cstdint>

#include "printing/page_model.h"

namespace printtest {

/// How many pixels of a `width` by `height` picture, one in `step` each way, show the shading
/// of the highlighted column; `colorAt(x, y)` gives a pixel's colour.
template <typename ColorAt>
int64_t CountShadedPixels(int32_t width, int32_t height, int32_t step, ColorAt colorAt) {
  int64_t shaded = 0;
  for (int32_t y = 0; y < height; y += step) {
    for (int32_t x = 0; x < width; x += step) {
      if (colorAt(x, y) == kHighlightedColumnColor) ++shaded;
    }
  }
  return shaded;
}

}  // namespace printtest
