/*
 * Checks how template objects paint, are picked with the mouse, and survive saving, copying and
 * undo. Most objects are read from a line of template text or created by kind, then painted on a
 * surface that records each drawing operation, so the tests compare pens, rectangles and texts
 * instead of pixels. Pictures use bitmap files written on the spot, which also lets a test delete
 * the file and prove that the image is held in memory. The last test paints a whole opened
 * template on a real image surface, reads pixels back and has an outside program decode its QR
 * code.
 */
#include "designer/report_entities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "designer/draw_entity_container.h"
#include "designer/lumadrex_doc.h"
#include "designer_fixture.h"
#include "platform/process.h"
#include "ui/pdf_surface.h"
#include "ui/recording_surface.h"

namespace {

using designer_test::DesignerData;
using designer_test::DesignerTest;

// The surface is shared by the helpers: Paint fills it, and OpsOf and the lambdas of the tests
// read it, so what they return belongs to the latest painting.
class ReportEntitiesTest : public DesignerTest {
 public:
  // 8 pixels a character, so that a text of five measures 40.
  ui::RecordingSurface surface{{2000, 2000}, 8, 14};
  testkit::TempDir dir;

  // A line that can't be read is reported here but the test goes on, since EXPECT does not stop
  // it. The result may then be null, so callers assert it before use.
  std::unique_ptr<CDrawEntity> Read(const std::string& line) {
    std::unique_ptr<CDrawEntity> e = CDrawEntity::ReadLine(dir.Path().string(), line);
    EXPECT_TRUE(e) << line;
    return e;
  }
  std::vector<ui::DrawOp> Paint(CDrawEntity& e, double zoom, int32_t dotsPerInch = 96) {
    // Without clearing, counts such as "one rect" would include the operations of earlier
    // paintings.
    surface.Clear();
    e.PaintZoomed(surface, zoom, dotsPerInch);
    return surface.Ops();
  }
  std::vector<ui::DrawOp> OpsOf(std::string_view kind) const { return surface.OpsOf(kind); }
};

// A 24-bit bitmap file, bottom row first, rows padded to 4 bytes: every pixel red.
std::string BitmapBytes(int32_t width, int32_t height) {
  // Integer division rounds up to a multiple of 4: one pixel takes 3 bytes, (3 + 3) / 4 * 4 = 4,
  // while 300 pixels take 900 and need no padding.
  const int32_t stride = (width * 3 + 3) / 4 * 4;
  const int32_t imageSize = stride * height;
  std::string b;
  auto u16 = [&b](uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&u16](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  b += "BM";
  u32(54 + imageSize);  // file size
  u32(0);               // reserved
  u32(54);              // offset of the rows
  u32(40);              // information header size
  u32(width);
  u32(height);
  u16(1);   // planes
  u16(24);  // bits per pixel
  u32(0);   // no compression
  u32(imageSize);
  // 3780 dots per metre are about 96 per inch.
  for (uint32_t v : {3780u, 3780u, 0u, 0u}) u32(v);  // dots per metre, palette sizes
  for (int32_t y = 0; y < height; ++y) {
    std::string row(static_cast<size_t>(stride), '\0');
    // A pixel is blue, green, red, so byte 2 of each three is red. The others, and the padding,
    // are already zero.
    for (int32_t x = 0; x < width; ++x) row[static_cast<size_t>(x * 3 + 2)] = '\xFF';  // red
    b += row;
  }
  return b;
}

// Each case is a saved line, a zoom and a check that runs after the painting. An ASSERT inside a
// check leaves only that lambda, so the cases after it still run. Positions and sizes in the lines
// are inches at 96 pixels each, font sizes are tenths of a point.
TEST_F(ReportEntitiesTest, ShapesAndTextsPaintAsTheyPrint) {
  struct Case {
    const char* line;
    double zoom;
    std::function<void(const ReportEntitiesTest&)> check;
    const char* why;
  };
  const Case kCases[] = {
      {"report_box:0,0,1,1,,,0,1,0.03125,0,0,0,0;", 1.5,
       [](const ReportEntitiesTest& t) {
         ASSERT_EQ(t.OpsOf("rect").size(), 1u);
         // 0.03125 inch is 3 pixels, times 1.5 is 4.5, rounded up to 5.
         EXPECT_EQ(t.OpsOf("rect")[0].pen.width, 5);
         EXPECT_EQ(t.OpsOf("rect")[0].rect, (platform::Rect{0, 0, 144, 144}));
       },
       "a 3 px border at zoom 1.5 draws a 5 px pen, the box × zoom"},
      {"report_ellipse:0,0,1,1,,,0,1,0.010417,1,255,1,65280;", 1.0,
       [](const ReportEntitiesTest& t) {
         ASSERT_EQ(t.OpsOf("ellipse").size(), 1u);
         const ui::DrawOp op = t.OpsOf("ellipse")[0];
         // 0.010417 inch is 1 pixel, the one width here at which a dash is kept; the line of 2
         // pixels below falls back to solid.
         EXPECT_EQ(op.pen, (ui::Pen{255, 1, ui::PenStyle::Dash}));
         EXPECT_EQ(op.brush.color, 65280u);
         EXPECT_FALSE(op.brush.hollow);
       },
       "a dashed 1 px pen draws dashed, the fill in its colour"},
      {"report_line:0,0,1,1,,,0,0.020833,1,0;", 1.0,
       [](const ReportEntitiesTest& t) {
         ASSERT_EQ(t.OpsOf("line").size(), 1u);
         EXPECT_EQ(t.OpsOf("line")[0].pen, (ui::Pen{0, 2, ui::PenStyle::Solid}));
       },
       "a dashed 2 px pen draws solid"},
      {"report_box:0,0,1,1,,,0,0,0.010417,0,0,0,0;", 1.0,
       [](const ReportEntitiesTest& t) {
         ASSERT_EQ(t.OpsOf("rect").size(), 1u);
         EXPECT_EQ(t.OpsOf("rect")[0].pen.style, ui::PenStyle::Null);
         EXPECT_TRUE(t.OpsOf("rect")[0].brush.hollow);
       },
       "a box without border or fill leaves nothing to see"},
      {"report_label:0,0,2,1,ABCDE,,0,Arial,120,0,0,0,0,0,0,0;", 1.0,
       [](const ReportEntitiesTest& t) {
         ASSERT_EQ(t.OpsOf("text").size(), 1u);
         // 120 tenths are 12 points, and 12 * 96 / 72 = 16.
         EXPECT_EQ(t.OpsOf("text")[0].font.height, 16);
         EXPECT_EQ(t.OpsOf("text")[0].text, "ABCDE");
       },
       "12 points are a 16 px cell at zoom 1"},
      {"report_label:0,0,2,1,ABCDE,,0,Arial,120,0,0,0,0,0,0,0;", 2.0,
       [](const ReportEntitiesTest& t) { EXPECT_EQ(t.OpsOf("text")[0].font.height, 32); },
       "and 32 px at zoom 2"},
      {"report_label:0,0,1.041667,1.041667,ABCDE,,0,Arial,120,0,0,0,0,0,901,0;", 1.0,
       [](const ReportEntitiesTest& t) {
         const ui::DrawOp op = t.OpsOf("text")[0];
         // The number 901 holds two values: the angle in tenths of a degree, 900, and the
         // justification in its last digit, 1. The text is 5 * 8 = 40 long in a box of 100, so
         // (100 - 40) / 2 = 30 remains at each end and an upward text begins at 100 - 30 = 70.
         EXPECT_EQ(op.font.escapement, 900);
         EXPECT_EQ(op.rect.TopLeft(), (platform::Point{0, 70}));
       },
       "900 centred in a box 100 high with a text 40 wide starts 30 above the bottom"},
      {"report_label:0,0,1.041667,1.041667,ABCDE,,0,Arial,120,0,0,0,0,0,2702,0;", 1.0,
       [](const ReportEntitiesTest& t) {
         const ui::DrawOp op = t.OpsOf("text")[0];
         EXPECT_EQ(op.font.escapement, 2700) << "reads downwards";
         // Downward text hangs from the right edge, hence x = 100. To end on the bottom it begins
         // at 100 - 40 = 60.
         EXPECT_EQ(op.rect.TopLeft(), (platform::Point{100, 60})) << "ends on the bottom";
       },
       "2702 reads right-aligned, downwards"},
      {"report_label:0,0,1.041667,1.041667,ABCDE,,0,Arial,120,0,0,0,0,0,457,0;", 1.0,
       [](const ReportEntitiesTest& t) {
         const ui::DrawOp op = t.OpsOf("text")[0];
         // 457 splits into 450 and 7. An angle that isn't a quarter turn is drawn level, and a
         // justification out of range counts as left.
         EXPECT_EQ(op.font.escapement, 0);
         EXPECT_EQ(op.rect.TopLeft(), (platform::Point{0, 0}));
       },
       "a hand-edited 450 with justification 7 draws level and left"},
      {"report_label:0,0,1.041667,1.041667,ABCDE,,0,Arial,120,0,0,0,0,0,2705,0;", 1.0,
       [](const ReportEntitiesTest& t) {
         EXPECT_EQ(t.OpsOf("text")[0].rect.TopLeft(), (platform::Point{100, 0}));
       },
       "turned text of justification 5 starts where left-aligned text starts"},
      {"report_field:0,0,3,1,Name,[FNAME] [LNAME],0,Arial,120,0,0,0,0,0,0,0;", 1.0,
       [](const ReportEntitiesTest& t) {
         EXPECT_EQ(t.surface.Texts(), std::vector<std::string>{"[FNAME] [LNAME]"});
       },
       "a field shows its title as typed"},
      {"report_label:0,0,3,1,Page [%page%],,0,Arial,120,0,0,0,0,0,0,0;", 1.0,
       [](const ReportEntitiesTest& t) {
         EXPECT_EQ(t.surface.Texts(), std::vector<std::string>{"Page [%page%]"});
       },
       "a label's markers are not expanded"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::unique_ptr<CDrawEntity> e = Read(c.line);
    ASSERT_TRUE(e);
    Paint(*e, c.zoom);
    c.check(*this);
  }
  auto invisible = Read("report_box:0,0,1,1,,,0,0,0.010417,0,0,0,0;");
  EXPECT_EQ(invisible->HitTest({50, 50}), HIT_BODY) << "an invisible box is still picked";
}

// Column widths are inches, and a width of 0 asks for what the others leave over. Row lines come
// from the device's dots per inch divided by the rows per inch, not from the zoom.
TEST_F(ReportEntitiesTest, GridPaintsColumnTitlesAndLines) {
  // 500 px wide, 100 px high; separators and row lines shown, 6 rows per inch.
  auto line = [](const char* rows, const char* columns) {
    return std::string("report_grid:0,0,5.208333,1.041667,,Grid,0,1,0.010417,0,0,1,0.010417,0,0,"
                       "1,0.010417,0,0,") +
           rows + "," + columns + ";";
  };
  // Columns are split by | and their values by #. The widths come to 100, 0 and 150 pixels, so the
  // middle one gets 500 - 100 - 150 = 250 and the separators stand at 100 and 350.
  const std::string threeColumns =
      "1.041667#Arial#100#0#0#0#0#0#0#A#0|0#Arial#100#0#0#0#0#0#1#B#0|"
      "1.5625#Arial#100#0#0#0#0#0#2#C#0";
  auto grid = Read(line("6", threeColumns.c_str()));
  ASSERT_TRUE(grid);
  // Tells separators from row lines by direction alone: both are recorded as "line", and only a
  // separator has the same x at both ends.
  auto separators = [this] {
    std::vector<int32_t> xs;
    for (const ui::DrawOp& op : OpsOf("line")) {
      if (op.points[0].x == op.points[1].x) xs.push_back(op.points[0].x);
    }
    return xs;
  };
  auto rowLines = [this] {
    std::vector<int32_t> ys;
    for (const ui::DrawOp& op : OpsOf("line")) {
      if (op.points[0].y == op.points[1].y) ys.push_back(op.points[0].y);
    }
    return ys;
  };
  Paint(*grid, 1.0);
  EXPECT_EQ(separators(), (std::vector<int32_t>{100, 350})) << "the middle column is 250 wide";
  EXPECT_EQ(surface.Texts(), (std::vector<std::string>{"A", "B", "C"})) << "titles, no data";
  // 96 / 6 = 16 pixels apart, beginning at the top edge; the next after 96 would be 112, beyond
  // the height of 100.
  EXPECT_EQ(rowLines(), (std::vector<int32_t>{0, 16, 32, 48, 64, 80, 96}));
  EXPECT_NE(grid->WriteLine().find("|0.000000#Arial"), std::string::npos)
      << "saved with width 0";

  auto& columns3 = static_cast<CReportEntityGrid&>(*grid);
  EXPECT_EQ(columns3.GetColumnPixelWidth(0), 100);
  // Painting works out the 250 pixels without writing them back. If it stored them, the column
  // would stop adapting and the saved 0 would be lost.
  EXPECT_EQ(columns3.GetColumnPixelWidth(1), 0) << "shown as it is kept, not as painted";

  Paint(*grid, 2.0);
  // At zoom 2 the grid is 1000 wide and the fixed columns 200 and 300, so the last separator is at
  // 1000 - 300 = 700.
  EXPECT_EQ(separators(), (std::vector<int32_t>{200, 700}));
  EXPECT_EQ(rowLines().at(1), 16) << "row lines keep the device's spacing at any zoom";

  auto twoZero = Read(line("6", "1.041667#Arial#100#0#0#0#0#0#0#A#0|0#Arial#100#0#0#0#0#0#0#B#0|"
                                "0#Arial#100#0#0#0#0#0#0#C#0"));
  Paint(*twoZero, 1.0);
  // Of two columns with width 0 the first stays at nothing, so both separators fall on 100 and the
  // last column gets the remaining 400.
  EXPECT_EQ(separators(), (std::vector<int32_t>{100, 100})) << "only the last takes the rest";

  struct RowCase {
    const char* rows;
    int32_t dotsPerInch;
    const char* why;
  };
  // A spacing of 0 or less would never step past the bottom of the grid. 96 / 97 is 0 in whole
  // numbers, so too many rows count as none, just like a count of 0.
  const RowCase kRows[] = {
      {"0", 96, "0 rows per inch have no spacing"},
      {"97", 96, "more rows than device dots would space them 0 apart"},
      {"-3", 96, "a negative count"},
  };
  for (const RowCase& c : kRows) {
    SCOPED_TRACE(c.why);
    auto bad = Read(line(c.rows, threeColumns.c_str()));
    ASSERT_TRUE(bad);
    Paint(*bad, 1.0, c.dotsPerInch);
    EXPECT_TRUE(rowLines().empty());
    EXPECT_EQ(separators().size(), 2u) << "the rest still draws";
  }
  auto empty = Read(line("6", ""));
  ASSERT_TRUE(empty);
  const CColumnContainer& columns = static_cast<CReportEntityGrid&>(*empty).GetColumns();
  ASSERT_EQ(columns.size(), 1u) << "an empty column list reads as one column of nothing";
  EXPECT_EQ(columns[0].width, 0.0);
  EXPECT_EQ(columns[0].title, "");
  Paint(*empty, 1.0);
  EXPECT_TRUE(separators().empty()) << "one column fills the grid: no separator inside";

  Paint(*grid, 1.0, 600);
  // 600 / 6 = 100, and a second line would lie on the bottom edge of the grid, where none is
  // drawn.
  EXPECT_EQ(rowLines(), std::vector<int32_t>{0}) << "the printer's 600 dots space rows 100 apart";
}

// The image goes inside the border, so 200 pixels leave 198. The ratio is taken from width - 1 and
// height - 1, each at least 1: for 300 by 150, 198 * 149 / 299 gives 98 and a bottom edge at 99.
// The image stays at the top left and is not centred.
TEST_F(ReportEntitiesTest, PicturesFitTheirAreaAndAreReadOnce) {
  struct Case {
    int32_t width, height, keep;
    platform::Rect drawn;
    const char* why;
  };
  const Case kCases[] = {
      {300, 150, 1, {1, 1, 199, 99}, "proportions kept: 198 × (198 × 149 / 299)"},
      {300, 150, 0, {1, 1, 199, 199}, "stretched over the inside of the border"},
      {1, 1, 1, {1, 1, 199, 199}, "a 1-pixel image divides by 1"},
      {1, 50, 1, {1, 1, 5, 199}, "a 1 × 50 image: 198 × 1 / 49 wide"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::string path = (dir / "image.bmp").string();
    testkit::WriteFile(path, BitmapBytes(c.width, c.height));
    // A new object for each case, because an object holds on to the image it has read and the
    // cases reuse one path.
    auto e = CDrawEntity::CreateNew(REPORT_KIND_PICTURE);
    auto& picture = static_cast<CReportEntityPicture&>(*e);
    picture.SetBounds(0, 0, 200, 200);
    picture.SetImagePath(path);
    picture.SetKeepRatio(c.keep);
    EXPECT_EQ(picture.GetNameText(), "image.bmp");
    Paint(picture, 1.0);
    ASSERT_EQ(OpsOf("picture").size(), 1u);
    EXPECT_EQ(OpsOf("picture")[0].rect, c.drawn);
    EXPECT_EQ(OpsOf("rect")[0].brush.color, 0xFFFFFFu) << "a white area under the image";
    std::filesystem::remove(path);
  }

  // Painting again draws the image held: the file is gone, it is not read a second time.
  const std::string path = (dir / "logo.bmp").string();
  testkit::WriteFile(path, BitmapBytes(600, 300));
  auto e = CDrawEntity::CreateNew(REPORT_KIND_PICTURE);
  auto& picture = static_cast<CReportEntityPicture&>(*e);
  picture.SetBounds(10, 20, 30, 40);
  picture.SetImagePath(path);
  // This reads the file and fits the rectangle: 600 pixels at 600 dots are 1 inch, so 96 wide, and
  // 300 pixels are 48 high. The corner at 10, 20 stays.
  picture.FitToImage(600);
  EXPECT_EQ(picture.GetPixelBounds(), (platform::Rect{10, 20, 106, 68}))
      << "one image pixel on one dot of a 600-dot printer at 96 px an inch";
  // Without a printer resolution there is nothing to divide by, and one image pixel becomes one
  // screen pixel.
  picture.FitToImage(0);
  EXPECT_EQ(picture.GetPixelBounds(), (platform::Rect{10, 20, 610, 320})) << "without printer";
  // Removed before the first painting, so the image drawn below can only be the one FitToImage has
  // read.
  std::filesystem::remove(path);
  Paint(picture, 1.0);
  EXPECT_EQ(OpsOf("picture").size(), 1u);
  const std::unique_ptr<CDrawEntity> copy = picture.CreateCopy();
  Paint(*copy, 1.0);
  EXPECT_EQ(OpsOf("picture").size(), 1u) << "a copy shares the image";
  // Changing the path must drop the held image, or the old logo would go on being drawn under the
  // new name.
  picture.SetImagePath((dir / "other.bmp").string());
  Paint(picture, 1.0);
  EXPECT_TRUE(OpsOf("picture").empty()) << "a new path is read again, and has no file";
  EXPECT_EQ(OpsOf("rect").size(), 1u) << "the border and white area still show";
}

TEST_F(ReportEntitiesTest, QrCodeIsSquareInsideItsRectangle) {
  auto e = CDrawEntity::CreateNew(REPORT_KIND_QRCODE);
  auto& code = static_cast<CReportEntityQRCode&>(*e);
  EXPECT_EQ(code.GetTitleText(), "QRCode string to encode");
  code.SetBounds(0, 0, 200, 100);
  Paint(code, 1.0);
  ASSERT_EQ(OpsOf("picture").size(), 1u);
  // The shorter side decides: 100 less a border pixel on each side is 98, placed at the left.
  EXPECT_EQ(OpsOf("picture")[0].rect, (platform::Rect{1, 1, 99, 99})) << "98 px square";
  // The first point of a picture operation carries the size of the source image, which grows with
  // the length of the encoded text.
  const platform::Point firstSize = OpsOf("picture")[0].points[0];

  code.SetTitleText(std::string(100, 'x'));
  Paint(code, 1.0);
  EXPECT_NE(OpsOf("picture")[0].points[0], firstSize) << "a new title, a new code";

  // The largest QR code holds 2953 bytes, so 3000 can't be encoded. The object is selected to show
  // that painting carries on to the handles after that failure.
  code.SetTitleText(std::string(3000, 'x'));
  code.SetSelected(true);
  Paint(code, 1.0);
  EXPECT_TRUE(OpsOf("picture").empty()) << "a title too long for a code draws nothing";
  EXPECT_EQ(OpsOf("fill").size(), 8u) << "but its handles show";
}

// A line keeps its start and end apart instead of sorting them into left and right, so its
// direction survives. The handles are tested before the segment and reach 4 pixels each way, which
// is why 12, 52 hits the end at 10, 50 although it lies 2 pixels beside the line.
TEST_F(ReportEntitiesTest, LinesAreHitNearTheirSegmentAndKeepTheirWay) {
  auto e = CDrawEntity::CreateNew(REPORT_KIND_LINE);
  e->SetPixelBounds({100, 50, 10, 50});  // drawn right to left
  struct Case {
    platform::Point point;
    int32_t hit;
    const char* why;
  };
  const Case kCases[] = {
      {{50, 51}, HIT_BODY, "1 px beside"},
      {{50, 49}, HIT_BODY, "1 px beside, above"},
      {{50, 52}, HIT_OUTSIDE, "2 px beside"},
      {{50, 60}, HIT_OUTSIDE, "far below"},
      {{100, 50}, HIT_TOP_LEFT, "the start handle, where it was drawn from"},
      {{12, 52}, HIT_BOTTOM_RIGHT, "the end handle"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(e->HitTest(c.point), c.hit);
  }
  e->SetPixelBounds({10, 10, 14, 12});
  // The handles cover 6 to 14 and 10 to 18 across, so this point lies in both. With the end
  // winning, a very short line can still be pulled longer.
  EXPECT_EQ(e->HitTest({12, 11}), HIT_BOTTOM_RIGHT) << "overlapping handles give the end";

  auto diagonal = CDrawEntity::CreateNew(REPORT_KIND_LINE);
  diagonal->SetPixelBounds({0, 0, 100, 100});
  // At x = 80 the diagonal is at y = 80, far from this rectangle, although the rectangle lies
  // within the line's bounds.
  EXPECT_FALSE(diagonal->IntersectsRect({80, 0, 100, 20})) << "a corner of its box is no line";
  // The top, 55, is below the bottom, 45, as when a selection is dragged upwards; it must count
  // all the same.
  EXPECT_TRUE(diagonal->IntersectsRect({45, 55, 55, 45})) << "the middle of the segment";
  EXPECT_EQ(diagonal->HitTest({90, 10}), HIT_OUTSIDE);

  diagonal->SetSelected(true);
  Paint(*diagonal, 1.0);
  ASSERT_EQ(OpsOf("fill").size(), 2u) << "a handle at each end only";
  EXPECT_EQ(OpsOf("fill")[1].rect, (platform::Rect{96, 96, 104, 104}));

  auto zero = CDrawEntity::CreateNew(REPORT_KIND_LINE);
  zero->SetPixelBounds({30, 40, 30, 40});
  EXPECT_EQ(zero->GetPixelBounds(), (platform::Rect{30, 40, 30, 40})) << "no least length";
  auto back = Read(zero->WriteLine());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetPixelBounds(), (platform::Rect{30, 40, 30, 40})) << "saved and read";
  EXPECT_EQ(back->HitTest({30, 40}), HIT_BOTTOM_RIGHT);
}

// An undo, a duplicate and a paste each have to rebuild objects of their own kind with the values
// set here, which differ from the defaults where it matters.
TEST_F(ReportEntitiesTest, CopiesKeepEveryKindsValues) {
  CDrawEntityContainer container;
  auto box = CDrawEntity::CreateNew(REPORT_KIND_BOX);
  box->SetBounds(0, 0, 50, 50);
  box->Object().Fields().border.on = 0;
  auto grid = Read("report_grid:1,1,3,2,,Grid,0,1,0.010417,0,0,0,0,0,0,0,0,0,0,6,"
                   "0.5#Arial#100#0#0#0#0#0#0#Time#0|0#Arial#90#0#0#1#0#255#2#Name#0;");
  auto picture = CDrawEntity::CreateNew(REPORT_KIND_PICTURE);
  static_cast<CReportEntityPicture&>(*picture).SetKeepRatio(0);
  // Taken before the objects are moved into the container, as the pointers are empty afterwards.
  const std::string lines[] = {box->WriteLine(), grid->WriteLine(), picture->WriteLine()};
  container.AddObject(std::move(box));
  container.AddObject(std::move(grid));
  container.AddObject(std::move(picture));

  auto expectSame = [&](int32_t from, const char* how) {
    SCOPED_TRACE(how);
    for (int32_t i = 0; i < 3; ++i) {
      const CDrawEntity& o = *container.GetObjectAt(from + i);
      std::string line = o.WriteLine();
      const std::string& want = lines[i];
      // Copies may lie elsewhere; the values after the rectangle are what must survive.
      EXPECT_EQ(line.substr(line.find(",,")), want.substr(want.find(",,")));
    }
    // The kind's name is cut off with the position, so the types are checked on their own.
    EXPECT_TRUE(dynamic_cast<const CReportEntityGrid*>(container.GetObjectAt(from + 1)));
    EXPECT_TRUE(dynamic_cast<const CReportEntityPicture*>(container.GetObjectAt(from + 2)));
  };

  // Must come before the changes, since the undo returns to the state recorded here.
  container.RecordState();
  container.GetObjectAt(0)->Object().Fields().border.on = 1;
  // The higher index goes first; removing 1 before 2 would shift the picture down to 1.
  container.RemoveObjectAt(2);
  container.RemoveObjectAt(1);
  container.UndoLastChange();
  ASSERT_EQ(container.GetObjectCount(), 3);
  expectSame(0, "undo");

  // The bound is a fixed 3, because the container grows with each copy.
  for (int32_t i = 0; i < 3; ++i) container.DuplicateObject(container.GetObjectAt(i));
  ASSERT_EQ(container.GetObjectCount(), 6);
  expectSame(3, "duplicate");

  container.SelectAllObjects();
  container.CopySelection();
  container.UnselectAllObjects();
  container.PasteClipboard();
  ASSERT_EQ(container.GetObjectCount(), 12);
  // Six objects were copied and land at 6 to 11. The last three, from 9, are copies of the
  // duplicates, so the values have passed through both ways of copying.
  expectSame(9, "copy and paste");
}

int ReportEntitiesRunTool(const std::vector<std::string>& argv) {
  // Starts at -1, and a process that can't be started also gives -1, so neither is mistaken for
  // the tool's success, 0.
  int exitCode = -1;
  if (platform::SpawnProcess(argv, true, &exitCode) != 0) return -1;
  return exitCode;
}

// Takes one template through opening, finding its picture, painting and decoding. The picture is
// copied next to the template, since the folder saved in the template is not there.
TEST_F(ReportEntitiesTest, TemplatePaintedOnTheImageSurface) {
  // The template moved without the other computer's folders: its picture lies beside it.
  std::filesystem::copy_file(DesignerData("design-view.tarn"), dir / "design-view.tarn");
  std::filesystem::copy_file(testkit::DataDir() / "reports" / "transparent.png",
                             dir / "transparent.png");
  CLumadrexDoc doc;
  ASSERT_TRUE(doc.OnOpenDocument((dir / "design-view.tarn").string()));
  CDrawEntityContainer& container = doc.GetContainer();
  ASSERT_EQ(container.GetObjectCount(), 3);
  const std::string found = (dir / "transparent.png").string();
  auto& picture = static_cast<CReportEntityPicture&>(*container.GetObjectAt(1));
  EXPECT_EQ(picture.GetImagePath(), found);
  EXPECT_NE(doc.WriteTemplateText().find("transparent.png,,0,0,0.010417,0,0,0," + found + ";"), std::string::npos)
      << "the next save names the picture where it was found";

  std::unique_ptr<ui::PdfSurface> image = ui::PdfSurface::CreateImage({400, 400}, 1.0);
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->StartPage());
  // Painted in the container's order, so a later object covers an earlier one.
  for (int32_t i = 0; i < container.GetObjectCount(); ++i) {
    container.GetObjectAt(i)->PaintZoomed(*image, 1.0);
  }
  EXPECT_EQ(image->GetPixel({70, 70}), ui::Rgb(0, 255, 0)) << "the box's fill inside it";
  // The white area that a picture paints first shows through where the image is transparent.
  EXPECT_EQ(image->GetPixel({160, 70}), ui::Rgb(255, 255, 255)) << "white under the clear half";
  EXPECT_EQ(image->GetPixel({225, 70}), ui::Rgb(255, 0, 0)) << "the picture's red half";

  const std::optional<std::string> png = image->EncodePng();
  ASSERT_TRUE(png);
  const std::string pngPath = (dir / "view.png").string();
  testkit::WriteFile(pngPath, *png);
  const std::string decoded = (dir / "qr.txt").string();
  // The shell is needed for the redirection. The paths are passed as $0 and $1 instead of being
  // pasted into the command, so spaces in them do no harm. The test needs zbarimg installed;
  // without it the exit code is not 0.
  ASSERT_EQ(
      ReportEntitiesRunTool({"sh", "-c", "zbarimg -q --raw \"$0\" > \"$1\"", pngPath, decoded}), 0);
  // With --raw the program prints the bare content followed by a line break.
  EXPECT_EQ(testkit::ReadFile(decoded), "BIB-1234\n");
}

}  // namespace
