/*
 * Pins how lightening and darkening shift the three colour channels by one amount, each channel
 * stopping at its own end. Each row of the table runs through both functions, so it fixes both
 * directions.
 */
#include "model/color_shades.h"

#include <gtest/gtest.h>

namespace {

// Red sits in the low byte: Rgb(1, 2, 3) gives 0x030201, which leaves the high byte zero.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

TEST(ColorShades, ChannelsMoveAndStopAtTheirEnds) {
  struct Case {
    uint32_t color;
    int amount;
    uint32_t lighter;
    uint32_t darker;
    const char* why;
  };
  const Case kCases[] = {
      {Rgb(250, 10, 0), 10, Rgb(255, 20, 10), Rgb(240, 0, 0), "red stops at 255, green at 0"},
      {Rgb(5, 100, 200), 10, Rgb(15, 110, 210), Rgb(0, 90, 190), "red stops at 0"},
      {Rgb(1, 2, 3) | 0x01000000u, 0, Rgb(1, 2, 3) | 0x01000000u, Rgb(1, 2, 3) | 0x01000000u,
       "no amount: the colour as it was, high byte included"},
      {Rgb(128, 128, 128), 40, Rgb(168, 168, 168), Rgb(88, 88, 88), "the header's two pens"},
      {Rgb(255, 255, 255), 255, Rgb(255, 255, 255), Rgb(0, 0, 0), "the whole range"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(LightenColor(c.color, c.amount), c.lighter);
    EXPECT_EQ(DarkenColor(c.color, c.amount), c.darker);
  }
}

}  // namespace
