#include "ui/pdf_surface.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "ui/recording_surface.h"

namespace {

using platform::Point;
using platform::Rect;
using platform::Size;

// The pages of a PDF: its "/Type /Page" objects (not "/Pages").
int CountPages(const std::string& pdf) {
  static const std::regex page(R"(/Type\s*/Page[^s])");
  return static_cast<int>(
      std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

// The width and height of the first MediaBox, in points.
std::pair<double, double> MediaBox(const std::string& pdf) {
  static const std::regex box(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
  std::smatch m;
  if (!std::regex_search(pdf, m, box)) return {0, 0};
  return {std::stod(m[1]), std::stod(m[2])};
}

TEST(Surface, AMappingStretchesEachAxisAndFollowsTheFontHeight) {
  ui::RecordingSurface surface({5000, 7000});
  // A plot of 400 x 200 on screen at (10, 10) printed 3840 x 1920 at (500, 600).
  surface.SetMapping({10, 10}, {400, 200}, {500, 600}, {3840, 1920});
  EXPECT_EQ(surface.ToDevicePoint({10, 10}), (Point{500, 600}));
  EXPECT_EQ(surface.ToDevicePoint({410, 210}), (Point{4340, 2520}));
  EXPECT_EQ(surface.ToDevicePoint({110, 60}), (Point{1460, 1080}));
  EXPECT_EQ(surface.ToLogicalPoint({1460, 1080}), (Point{110, 60}));
  surface.DrawRectangle({10, 10, 50, 30});
  EXPECT_EQ(surface.OpsOf("rect").at(0).rect, (Rect{500, 600, 884, 792}));
  surface.IntersectClipRect({10, 10, 410, 210});
  EXPECT_EQ(surface.GetClipRect(), (Rect{10, 10, 410, 210}));
  surface.ResetClip();
  // Text extents come back in logical units: 7 x 14 device pixels per character here.
  EXPECT_EQ(surface.GetTextExtent("abcdefghij").cx, 7);

  surface.ResetMapping();
  EXPECT_FALSE(surface.IsMapped());
  EXPECT_EQ(surface.ToDevicePoint({110, 60}), (Point{110, 60}));
  // Extents of 0 would divide by nothing: refused.
  surface.SetMapping({0, 0}, {0, 10}, {0, 0}, {10, 10});
  EXPECT_FALSE(surface.IsMapped());
}

TEST(PdfSurface, PagesOfAnA4DocumentInEitherOrientation) {
  struct Case {
    bool landscape;
    double width, height;
  } kCases[] = {{false, 595.28, 841.89}, {true, 841.89, 595.28}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.landscape ? "landscape" : "portrait");
    auto pdf = ui::PdfSurface::CreatePdf(c.landscape, 100);
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(pdf->IsPrinting());
    // The printable area: the sheet less 100 dots each side.
    EXPECT_EQ(pdf->GetSize(), c.landscape ? (Size{6816, 4761}) : (Size{4761, 6816}));
    ASSERT_TRUE(pdf->StartPage());
    pdf->TextOut({0, 0}, "Répartition des arrivées");
    ASSERT_TRUE(pdf->EndPage());
    ASSERT_TRUE(pdf->StartPage());
    pdf->DrawRectangle({0, 0, 1000, 1000});
    ASSERT_TRUE(pdf->Close());
    const std::string& bytes = pdf->GetPdfBytes();
    ASSERT_EQ(bytes.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(CountPages(bytes), 2);
    const auto [width, height] = MediaBox(bytes);
    EXPECT_NEAR(width, c.width, 0.01);
    EXPECT_NEAR(height, c.height, 0.01);
  }
}

TEST(PdfSurface, ADocumentWithoutAPageHasNoBytes) {
  auto pdf = ui::PdfSurface::CreatePdf(false);
  ASSERT_TRUE(pdf);
  EXPECT_TRUE(pdf->Close());
  EXPECT_EQ(pdf->GetPageCount(), 0);
  EXPECT_TRUE(pdf->GetPdfBytes().empty()) << "cairo would have made one blank page";
  EXPECT_FALSE(pdf->StartPage()) << "closed";
}

TEST(PdfSurface, ThePictureTargetShowsFillsPatternsAndTheMargin) {
  // An A4 sheet at a tenth of a pixel per dot, with the printer's margin.
  auto image = ui::PdfSurface::CreateImage({4961, 7016}, 0.1, 100);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetSize(), (Size{4761, 6816}));
  image->SelectPen(ui::Pen{0, 1, ui::PenStyle::Null});
  ui::Brush solid;
  solid.color = ui::Rgb(192, 192, 255);
  image->SelectBrush(solid);
  image->DrawRectangle({0, 0, 1000, 1000});
  EXPECT_EQ(image->GetPixel({500, 500}), ui::Rgb(192, 192, 255));
  EXPECT_EQ(image->GetPixel({-50, -50}), ui::Rgb(255, 255, 255)) << "the margin stays white";
  EXPECT_EQ(image->GetPixel({1500, 1500}), ui::Rgb(255, 255, 255));

  // A pattern of two columns, red and green, 10 dots each at this scale (1 pixel = 10 dots).
  ui::Picture stripes;
  stripes.width = 2;
  stripes.height = 1;
  stripes.argb = {0xFFFF0000u, 0xFF00FF00u};
  auto plain = ui::PdfSurface::CreateImage({100, 100}, 1.0);
  ASSERT_TRUE(plain);
  plain->SelectPen(ui::Pen{0, 1, ui::PenStyle::Null});
  plain->SelectBrush(ui::PatternBrush(stripes));
  plain->DrawRectangle({0, 0, 100, 100});
  EXPECT_EQ(plain->GetPixel({10, 50}), ui::Rgb(255, 0, 0));
  EXPECT_EQ(plain->GetPixel({11, 50}), ui::Rgb(0, 255, 0));

  const std::optional<std::string> png = plain->EncodePng();
  ASSERT_TRUE(png);
  EXPECT_EQ(png->substr(1, 3), "PNG");
}

TEST(PdfSurface, TextIsMeasuredInDotsOfTheFontHeight) {
  auto pdf = ui::PdfSurface::CreatePdf(false);
  ASSERT_TRUE(pdf);
  ui::LogFont font;
  font.height = -133;  // 16 points at 600 dots per inch
  font.weight = 700;
  pdf->SelectFont(font);
  const Size one = pdf->GetTextExtent("M");
  const Size two = pdf->GetTextExtent("MM");
  EXPECT_GT(one.cy, 133);
  EXPECT_LT(one.cy, 250);
  EXPECT_NEAR(two.cx, 2 * one.cx, 2);
  // A mapping of 1 to 10 makes a 13-unit font ten times as tall.
  font.height = -13;
  pdf->SelectFont(font);
  pdf->SetMapping({0, 0}, {1, 1}, {0, 0}, {10, 10});
  EXPECT_NEAR(pdf->GetTextExtent("M").cy, one.cy / 10.0 * 130 / 133, 2);
}

}  // namespace

namespace {

// Rows of a picture surface where some pixel is not white, within a column range.
bool InkIn(ui::PdfSurface& s, const Rect& area) {
  for (int32_t y = area.top; y < area.bottom; ++y) {
    for (int32_t x = area.left; x < area.right; ++x) {
      if (s.GetPixel({x, y}) != ui::Rgb(255, 255, 255)) return true;
    }
  }
  return false;
}

TEST(PdfSurface, StretchedPictureKeepsHardEdges) {
  // Two pixels, red and blue, stretched over 100 by 50: each half one colour, no blend between.
  ui::Picture two;
  two.width = 2;
  two.height = 1;
  two.argb = {0xFFFF0000u, 0xFF0000FFu};
  auto image = ui::PdfSurface::CreateImage({200, 100}, 1.0);
  ASSERT_TRUE(image);
  image->DrawPictureStretched({10, 10, 110, 60}, two);
  EXPECT_EQ(image->GetPixel({10, 10}), ui::Rgb(255, 0, 0));
  EXPECT_EQ(image->GetPixel({59, 30}), ui::Rgb(255, 0, 0)) << "the left half, to its edge";
  EXPECT_EQ(image->GetPixel({60, 30}), ui::Rgb(0, 0, 255));
  EXPECT_EQ(image->GetPixel({109, 59}), ui::Rgb(0, 0, 255));
  EXPECT_EQ(image->GetPixel({110, 30}), ui::Rgb(255, 255, 255)) << "nothing past the target";
  EXPECT_EQ(image->GetPixel({50, 60}), ui::Rgb(255, 255, 255));

  ui::RecordingSurface recording;
  recording.DrawPictureStretched({0, 0, 30, 20}, two);
  ASSERT_EQ(recording.OpsOf("picture").size(), 1u);
  EXPECT_EQ(recording.OpsOf("picture")[0].rect, (Rect{0, 0, 30, 20}));
  recording.DrawPictureStretched({0, 0, 0, 20}, two);
  EXPECT_EQ(recording.OpsOf("picture").size(), 1u) << "an empty target draws nothing";

  const ui::Picture big = ui::StretchPicture(two, 4, 1);
  EXPECT_EQ(big.argb, (std::vector<uint32_t>{0xFFFF0000u, 0xFFFF0000u, 0xFF0000FFu, 0xFF0000FFu}));
}

TEST(PdfSurface, DashedPenLeavesGaps) {
  auto image = ui::PdfSurface::CreateImage({200, 20}, 1.0);
  ASSERT_TRUE(image);
  image->SelectPen(ui::Pen{0, 1, ui::PenStyle::Dash});
  image->DrawLine({0, 10}, {200, 10});
  int32_t ink = 0;
  for (int32_t x = 0; x < 200; ++x) ink += image->GetPixel({x, 10}) != ui::Rgb(255, 255, 255);
  EXPECT_GT(ink, 100) << "mostly dashes";
  EXPECT_LT(ink, 190) << "with gaps";
}

TEST(PdfSurface, TextTurnsByItsEscapement) {
  ui::LogFont font;
  font.height = 20;
  font.escapement = 900;
  auto up = ui::PdfSurface::CreateImage({200, 200}, 1.0);
  ASSERT_TRUE(up);
  up->SelectFont(font);
  up->SetBkOpaque(false);
  up->TextOut({100, 150}, "MMMM");
  // Reading upwards from the point: the ink lies above it and right of it.
  EXPECT_TRUE(InkIn(*up, {100, 80, 125, 150}));
  EXPECT_FALSE(InkIn(*up, {0, 0, 95, 200})) << "nothing left of the point";
  EXPECT_FALSE(InkIn(*up, {0, 152, 200, 200})) << "nothing below it";

  font.escapement = 2700;
  auto down = ui::PdfSurface::CreateImage({200, 200}, 1.0);
  ASSERT_TRUE(down);
  down->SelectFont(font);
  down->SetBkOpaque(false);
  down->TextOut({100, 50}, "MMMM");
  EXPECT_TRUE(InkIn(*down, {75, 50, 100, 120}));
  EXPECT_FALSE(InkIn(*down, {105, 0, 200, 200})) << "nothing right of the point";
  EXPECT_FALSE(InkIn(*down, {0, 0, 200, 48})) << "nothing above it";
}

}  // namespace
