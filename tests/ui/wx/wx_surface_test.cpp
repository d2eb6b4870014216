// The window surface lays text out itself, once for its measure and its drawing: its pixels
// and sizes must be those the toolkit gives, and its clipping must follow the surface's.

#include "ui/wx/wx_surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::Rect;
using ui::wx::WxMemorySurface;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 48;

// The first pixel where two pictures differ, as text; empty when they are equal.
std::string FirstDifference(const wxImage& a, const wxImage& b) {
  if (a.GetSize() != b.GetSize()) return "sizes differ";
  for (int y = 0; y < a.GetHeight(); ++y) {
    for (int x = 0; x < a.GetWidth(); ++x) {
      if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
          a.GetBlue(x, y) != b.GetBlue(x, y)) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  return {};
}

// How many pixels differ from white.
int InkOf(const wxImage& image) {
  int ink = 0;
  for (int y = 0; y < image.GetHeight(); ++y) {
    for (int x = 0; x < image.GetWidth(); ++x) {
      if (image.GetRed(x, y) != 255 || image.GetGreen(x, y) != 255 || image.GetBlue(x, y) != 255) {
        ++ink;
      }
    }
  }
  return ink;
}

struct TextCase {
  const char* why;
  std::string text;  // Windows-1252
  ui::LogFont font;
  ui::Color textColor;
  ui::Color backColor;
  bool opaque;
  std::optional<Rect> clip;
};

ui::LogFont Font(int32_t height, int32_t weight = 400, bool italic = false,
                 bool underline = false, bool strikeOut = false) {
  ui::LogFont font;
  font.height = height;
  font.weight = weight;
  font.italic = italic;
  font.underline = underline;
  font.strikeOut = strikeOut;
  return font;
}

void Prepare(WxMemorySurface& surface, const TextCase& c) {
  surface.FillSolidRect({0, 0, kWidth, kHeight}, ui::Rgb(255, 255, 255));
  surface.SelectFont(c.font);
  surface.SetTextColor(c.textColor);
  surface.SetBkColor(c.backColor);
  surface.SetBkOpaque(c.opaque);
  if (c.clip) surface.IntersectClipRect(*c.clip);
}

TEST(WxSurfaceText, DrawsAndMeasuresAsTheToolkit) {
  const TextCase kCases[] = {
      {"plain text, transparent", "Coureur 1234 Quimper", Font(0), ui::Rgb(0, 0, 0),
       ui::Rgb(255, 255, 255), false, std::nullopt},
      {"accents and signs of Windows-1252", "\xC9lo\xEFse M\xFCller \x96 12 \x80 \xE7\xE0",
       Font(-15), ui::Rgb(20, 40, 200), ui::Rgb(255, 255, 255), false, std::nullopt},
      {"opaque background in colour", "Brest 01:02:03", Font(-13, 700), ui::Rgb(255, 255, 0),
       ui::Rgb(0, 0, 128), true, std::nullopt},
      {"italic, large", "Anne Paul", Font(-24, 400, true), ui::Rgb(128, 0, 0),
       ui::Rgb(200, 200, 200), true, std::nullopt},
      {"underlined", "Soulign\xE9", Font(-14, 400, false, true), ui::Rgb(0, 0, 0),
       ui::Rgb(255, 255, 255), false, std::nullopt},
      {"struck through, bold", "Barr\xE9 1234", Font(-13, 700, false, false, true),
       ui::Rgb(0, 0, 255), ui::Rgb(255, 255, 255), false, std::nullopt},
      {"underlined and struck through, with spaces at both ends that the line goes under",
       "  Coureur 12  ", Font(-16, 400, true, true, true), ui::Rgb(128, 0, 0),
       ui::Rgb(200, 255, 200), true, std::nullopt},
      {"cut by the clipping", "Coureur coupe par le bord", Font(-16), ui::Rgb(0, 0, 0),
       ui::Rgb(0, 255, 0), true, Rect{10, 4, 90, 20}},
  };
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(c.why);
    WxMemorySurface ours(kWidth, kHeight, *wxNORMAL_FONT);
    WxMemorySurface toolkit(kWidth, kHeight, *wxNORMAL_FONT);
    Prepare(ours, c);
    Prepare(toolkit, c);

    const platform::Size extent = ours.GetTextExtent(c.text);
    wxCoord width = 0;
    wxCoord height = 0;
    toolkit.GetDC().GetTextExtent(ui::wx::ToWx(c.text), &width, &height);
    EXPECT_EQ(extent.cx, width);
    EXPECT_EQ(extent.cy, height);
    EXPECT_EQ(ours.GetTextExtent("").cy, toolkit.GetDC().GetCharHeight()) << "a line's height";

    ours.TextOut({6, 8}, c.text);
    toolkit.GetDC().DrawText(ui::wx::ToWx(c.text), 6, 8);
    const wxImage drawn = ours.GetImage();
    EXPECT_GT(InkOf(drawn), 50) << "the text was drawn";
    EXPECT_EQ(FirstDifference(drawn, toolkit.GetImage()), "");

    // Measured first, then drawn in another colour: the kept layout draws the new colour.
    ours.SetTextColor(ui::Rgb(0, 160, 0));
    toolkit.SetTextColor(ui::Rgb(0, 160, 0));
    ours.GetTextExtent(c.text);
    ours.TextOut({6, 26}, c.text);
    toolkit.GetDC().DrawText(ui::wx::ToWx(c.text), 6, 26);
    EXPECT_EQ(FirstDifference(ours.GetImage(), toolkit.GetImage()), "");
  }
}

TEST(WxSurfacePixels, FillsAndClipsAsTheToolkit) {
  struct FillCase {
    const char* why;
    Rect fill;
    std::optional<Rect> clip;
  };
  const FillCase kCases[] = {
      {"a rectangle", {3, 4, 60, 20}, std::nullopt},
      {"a rectangle cut by the clipping", {3, 4, 60, 20}, Rect{10, 0, 30, 12}},
      {"an empty clipping", {3, 4, 60, 20}, Rect{10, 10, 10, 10}},
      {"a rectangle past the edges", {-5, -5, kWidth + 5, kHeight + 5}, std::nullopt},
  };
  const ui::Color kColor = ui::Rgb(12, 130, 250);
  for (const FillCase& c : kCases) {
    SCOPED_TRACE(c.why);
    WxMemorySurface ours(kWidth, kHeight, *wxNORMAL_FONT);
    WxMemorySurface toolkit(kWidth, kHeight, *wxNORMAL_FONT);
    for (WxMemorySurface* surface : {&ours, &toolkit}) {
      surface->FillSolidRect({0, 0, kWidth, kHeight}, ui::Rgb(255, 255, 255));
      if (c.clip) surface->IntersectClipRect(*c.clip);
    }
    ours.FillSolidRect(c.fill, kColor);
    wxDC& dc = toolkit.GetDC();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ui::wx::ToColour(kColor)));
    dc.DrawRectangle(c.fill.left, c.fill.top, c.fill.Width(), c.fill.Height());
    EXPECT_EQ(FirstDifference(ours.GetImage(), toolkit.GetImage()), "");
  }
}

// Rectangles filled at once (the handles of every selected object) cover the pixels that
// filling them one by one covers: where they overlap, written either way round, cut by the
// clipping or by the edge, under the surface's window origin.
TEST(WxSurfacePixels, RectanglesFilledAtOnceCoverWhatTheyCoverOneByOne) {
  const std::vector<Rect> kRects = {
      {10, 10, 18, 18},    // a handle
      {14, 14, 22, 22},    // over it
      {14, 14, 22, 22},    // twice over the same place
      {40, 30, 30, 20},    // right to left and bottom to top: empty, as one by one
      {35, 25, 45, 35},    // over that one
      {60, 5, 60, 15},     // no width: nothing
      {300, 40, 330, 60},  // past the edges
      {-4, -4, 4, 4},
  };
  struct Case {
    const char* why;
    std::optional<Rect> clip;
    platform::Point origin;
  };
  const Case kCases[] = {
      {"unclipped", std::nullopt, {0, 0}},
      {"clipped", Rect{12, 0, 38, 28}, {0, 0}},
      {"window origin moved", std::nullopt, {-7, 3}},
  };
  const ui::Color kColor = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    WxMemorySurface atOnce(kWidth, kHeight, *wxNORMAL_FONT);
    WxMemorySurface oneByOne(kWidth, kHeight, *wxNORMAL_FONT);
    for (WxMemorySurface* surface : {&atOnce, &oneByOne}) {
      surface->FillSolidRect({0, 0, kWidth, kHeight}, ui::Rgb(255, 255, 255));
      surface->SetWindowOrg(c.origin);
      if (c.clip) surface->IntersectClipRect(*c.clip);
    }
    atOnce.FillSolidRects(kRects, kColor);
    for (const Rect& r : kRects) oneByOne.FillSolidRect(r, kColor);
    const wxImage drawn = atOnce.GetImage();
    EXPECT_GT(InkOf(drawn), 100) << "the rectangles were filled";
    EXPECT_EQ(FirstDifference(drawn, oneByOne.GetImage()), "");
  }
}

TEST(WxSurfaceText, AFontChangeLaysTheSameTextOutAgain) {
  WxMemorySurface surface(kWidth, kHeight, *wxNORMAL_FONT);
  surface.SelectFont(Font(-12));
  const platform::Size small = surface.GetTextExtent("Coureur");
  surface.SelectFont(Font(-30));
  const platform::Size large = surface.GetTextExtent("Coureur");
  EXPECT_GT(large.cx, small.cx);
  EXPECT_GT(large.cy, small.cy);
  EXPECT_GT(surface.GetTextExtent("").cy, small.cy) << "the line height follows the font";
}

// Drawings alternate a few fonts and pictures many times over: what the surface keeps of a
// measure or a picture belongs to its own font and pixels, never to the last one asked.
TEST(WxSurfaceKept, MeasuresAndPicturesFollowTheirFontAndPixels) {
  WxMemorySurface ours(kWidth, kHeight, *wxNORMAL_FONT);
  WxMemorySurface toolkit(kWidth, kHeight, *wxNORMAL_FONT);
  const ui::LogFont kFonts[] = {Font(-12), Font(-30, 700), Font(-14, 400, false, true),
                                Font(-12), Font(-14, 400, false, true), Font(-30, 700)};
  for (const ui::LogFont& font : kFonts) {
    SCOPED_TRACE(font.height);
    ours.SelectFont(font);
    toolkit.SelectFont(font);
    for (const std::string text : {"Coureur", "", "Coureur 1234"}) {
      wxCoord width = 0;
      wxCoord height = 0;
      if (text.empty()) {
        height = toolkit.GetDC().GetCharHeight();
      } else {
        toolkit.GetDC().GetTextExtent(ui::wx::ToWx(text), &width, &height);
      }
      EXPECT_EQ(ours.GetTextExtent(text), (platform::Size{width, height})) << text;
    }
  }
  ui::Picture red{2, 2, std::vector<uint32_t>(4, 0xFFFF0000)};
  ui::Picture blue{2, 2, std::vector<uint32_t>(4, 0xFF0000FF)};
  for (int round = 0; round < 2; ++round) {
    ours.DrawPicture({10 + 20 * round, 10}, red);
    ours.DrawPicture({12 + 20 * round, 10}, blue);
  }
  for (int x : {10, 30}) {
    EXPECT_EQ(ours.GetPixel({x, 10}), ui::Rgb(255, 0, 0)) << x;
    EXPECT_EQ(ours.GetPixel({x + 2, 11}), ui::Rgb(0, 0, 255)) << x;
  }
}

// Clipping reaches the context when something is drawn: a clip put back before any drawing
// leaves no trace, and direct drawing on the context keeps the surface's clipping.
TEST(WxSurfaceClip, DrawingFollowsTheClippingInForce) {
  WxMemorySurface surface(40, 30, *wxNORMAL_FONT);
  const ui::Color kBlue = ui::Rgb(0, 0, 255);
  const ui::Color kRed = ui::Rgb(255, 0, 0);
  {
    ui::ScopedClip unused(surface, {0, 0, 5, 5});
  }
  surface.FillSolidRect({0, 0, 40, 30}, kBlue);
  EXPECT_EQ(surface.GetPixel({30, 20}), kBlue) << "the clip ended before the fill";
  {
    ui::ScopedClip outer(surface, {10, 10, 30, 30});
    {
      ui::ScopedClip inner(surface, {0, 0, 15, 15});
      surface.FillSolidRect({0, 0, 40, 30}, kRed);
    }
    EXPECT_EQ(surface.GetPixel({12, 12}), kRed);
    EXPECT_EQ(surface.GetPixel({20, 20}), kBlue) << "outside the inner clip";
    EXPECT_EQ(surface.GetPixel({5, 5}), kBlue) << "outside both";
    wxDC& dc = surface.GetDC();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxGREEN_BRUSH);
    dc.DrawRectangle(0, 0, 40, 30);
    EXPECT_EQ(surface.GetPixel({20, 20}), ui::Rgb(0, 255, 0)) << "inside the outer clip";
    EXPECT_EQ(surface.GetPixel({5, 5}), kBlue) << "the context keeps the outer clip";
  }
  surface.FillSolidRect({0, 0, 40, 30}, kRed);
  EXPECT_EQ(surface.GetPixel({2, 2}), kRed) << "no clipping after the scopes";
}

}  // namespace
