/*
 * Checks how lines of a report template become drawing objects and what these put on paper. A line
 * goes through ReadTemplateObject, which gives an object or null; the tests look at its fields, or
 * call Draw with a page number and compare the operations kept by a recording surface. Positions
 * are in inches in the template and become pixels through the print resolution, a setting shared
 * by the process that the drawing fixture sets to 600 before its tests. Grids have an order of
 * their own: rows are added, CountPages splits them, SetFirstPage places them in the report, and
 * Draw then picks the rows of the page asked for.
 */
#include "reports/draw_objects.h"

#include <gtest/gtest.h>

#include "reports/text_file.h"
#include "testkit/testkit.h"
#include "ui/recording_surface.h"

namespace {

std::string ReportsData() { return (testkit::DataDir() / "reports").string(); }

std::vector<std::string> FixtureLines(const std::string& name) {
  CTextFile file;
  std::vector<std::string> lines;
  // EXPECT rather than ASSERT, because a function that returns a value cannot use ASSERT. On
  // failure the file's own message is shown and the caller gets whatever lines holds.
  EXPECT_TRUE(file.ReadTextFile(ReportsData() + "/" + name, lines)) << file.GetErrorMessage();
  return lines;
}

// Draws at 600 dots per inch on a recording, from the paper's corner.
class DrawTest : public ::testing::Test {
 protected:
  // Set again for each drawing test, since one of them changes the resolution to 100.
  void SetUp() override { SetPrintResolution(600); }
  ui::RecordingSurface surface{{6000, 7000}};
  // Members are built in the order declared, so surface has to stay above dc, which is constructed
  // from it.
  CReportDC dc{surface, {0, 0}, 600};
};

// The folder is left empty, so this helper suits lines that need no file beside the template.
std::unique_ptr<CDrawObject> Read(std::string_view line) { return ReadTemplateObject({}, line); }

TEST(TemplateReaders, EveryLineOfTheFixture) {
  const std::vector<std::string> lines = FixtureLines("every-kind.tarn");
  struct Case {
    int32_t kind;
    const char* why;
  };
  // One case per line of the fixture, in its order; 0 stands for a line that gives no object.
  // FieldsOfEachKind relies on the same positions, so a line inserted in the fixture shifts the
  // indices there too.
  const Case kCases[] = {
      {0, "paper line"},
      {REPORT_KIND_BOX, "box"},
      {REPORT_KIND_ELLIPSE, "ellipse with four tail values"},
      {REPORT_KIND_LINE, "line drawn right to left"},
      {REPORT_KIND_LABEL, "label with escapes"},
      {REPORT_KIND_FIELD, "field 902"},
      {REPORT_KIND_FIELD, "field 2700"},
      {REPORT_KIND_GRID, "grid"},
      {REPORT_KIND_PICTURE, "picture, 13 values"},
      {REPORT_KIND_PICTURE, "picture, 12 values"},
      {REPORT_KIND_QRCODE, "QR code"},
      {REPORT_KIND_BOX, "box with an exponent"},
      {0, "junk text"},
      {0, "keyword without colon"},
      {0, "keyword in other case"},
      {0, "unescaped colon in the name"},
      {0, "empty line"},
      {0, "unknown keyword"},
      {0, "grid without lines per inch"},
  };
  // Checked first because the loop indexes both lists with the same i.
  ASSERT_EQ(lines.size(), std::size(kCases));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(kCases[i].why);
    std::unique_ptr<CDrawObject> object = ReadTemplateObject(ReportsData(), lines[i]);
    EXPECT_EQ(object ? object->GetKind() : 0, kCases[i].kind);
  }
}

TEST(TemplateReaders, FieldsOfEachKind) {
  const std::vector<std::string> lines = FixtureLines("every-kind.tarn");
  const std::string folder = ReportsData();

  auto box = ReadTemplateObject(folder, lines[1]);
  const CDrawObjectFields& b = box->Fields();
  EXPECT_DOUBLE_EQ(b.rect.left, 1.0);
  EXPECT_DOUBLE_EQ(b.rect.bottom, 2.0);
  EXPECT_EQ(b.text, "Box");
  EXPECT_EQ(b.title, "box");
  // The members are shown, style, colour and width, which is not the order in the template: there
  // the width comes before the style.
  EXPECT_EQ(b.border, (CBorderLine{1, 1, 255, 0.01}));
  EXPECT_EQ(b.filled, 1);
  EXPECT_EQ(b.fillColour, 65280);

  auto ellipse = ReadTemplateObject(folder, lines[2]);
  EXPECT_EQ(ellipse->Fields().border, (CBorderLine{1, 0, 0, 0.02}));
  EXPECT_EQ(ellipse->Fields().filled, 0) << "four tail values give no fill";
  EXPECT_EQ(ellipse->Fields().fillColour, 0);

  auto line = ReadTemplateObject(folder, lines[3]);
  EXPECT_EQ(line->Fields().border, (CBorderLine{0, 1, 16711680, 0.01}));
  EXPECT_DOUBLE_EQ(line->Fields().rect.left, 4.0) << "the direction drawn is kept";
  EXPECT_DOUBLE_EQ(line->Fields().rect.right, 1.0);

  auto label = ReadTemplateObject(folder, lines[4]);
  EXPECT_EQ(label->GetText(), "Time: [%page%], done");
  EXPECT_EQ(label->Fields().face, "Arial");
  EXPECT_EQ(label->Fields().size, 120);
  EXPECT_EQ(label->Fields().bold, 1);
  EXPECT_EQ(label->Fields().justification, 1);
  EXPECT_EQ(label->Fields().escapement, 0);

  // The fixture's 902 holds two values: the last digit, 2, is the justification and the rest, 900,
  // the escapement. The next field's 2700 gives 0 and 2700 in the same way.
  auto up = ReadTemplateObject(folder, lines[5]);
  const CDrawObjectFields& u = up->Fields();
  EXPECT_EQ(u.title, "[Name]");
  EXPECT_EQ(u.face, "Times New Roman") << "faces are taken as written";
  EXPECT_EQ(u.justification, 2);
  EXPECT_EQ(u.escapement, 900);
  EXPECT_EQ(u.italic, 1);
  EXPECT_EQ(u.underline, 1);
  EXPECT_EQ(u.strikeOut, 1);
  EXPECT_EQ(u.colour, 255);
  EXPECT_EQ(u.charset, 1);

  auto down = ReadTemplateObject(folder, lines[6]);
  EXPECT_EQ(down->Fields().justification, 0);
  EXPECT_EQ(down->Fields().escapement, 2700);

  auto gridObject = ReadTemplateObject(folder, lines[7]);
  auto& grid = static_cast<CDrawGrid&>(*gridObject);
  EXPECT_EQ(grid.Fields().border, (CBorderLine{1, 0, 0, 0.01}));
  EXPECT_EQ(grid.Fields().columnLine, (CBorderLine{1, 2, 128, 0.02}));
  EXPECT_EQ(grid.Fields().rowLine, CBorderLine{}) << "row lines not shown";
  EXPECT_EQ(grid.GetLinesPerInch(), 6);
  ASSERT_EQ(grid.GetColumnCount(), 2);
  const CColumn& rank = grid.GetColumns()[0];
  EXPECT_DOUBLE_EQ(rank.width, 0.5);
  EXPECT_EQ(rank.justification, 2);
  EXPECT_EQ(rank.title, "Rank");
  const CColumn& name = grid.GetColumns()[1];
  EXPECT_EQ(name.face, "Courier New");
  EXPECT_EQ(name.size, 90);
  EXPECT_EQ(name.italic, 1);
  EXPECT_EQ(name.bold, 1);
  EXPECT_EQ(name.colour, 255);
  EXPECT_EQ(name.charset, 1) << "the trailing ';' is passed over";

  auto picture = ReadTemplateObject(folder, lines[8]);
  auto& p13 = static_cast<CDrawPicture&>(*picture);
  EXPECT_EQ(p13.GetKeepRatio(), 1);
  EXPECT_EQ(p13.GetImagePath(), folder + "/logo.jpg") << "the logo beside the template";
  ASSERT_TRUE(p13.GetPicture());
  EXPECT_EQ(p13.GetPicture()->width, 16);
  // A picture keeps its first text as a name and leaves GetText empty, unlike a box or a label,
  // whose first text is what GetText or the text field returns.
  EXPECT_EQ(p13.GetName(), "Logo");
  EXPECT_EQ(p13.GetTitle(), "logo");
  EXPECT_EQ(p13.GetText(), "");
  EXPECT_EQ(p13.Fields().border, (CBorderLine{1, 0, 0, 0.01}));

  auto older = ReadTemplateObject(folder, lines[9]);
  // Without the thirteenth value there is no keep-ratio setting to read, so it is 0; the image
  // path must still be found although the line is one value shorter.
  auto& p12 = static_cast<CDrawPicture&>(*older);
  EXPECT_EQ(p12.GetKeepRatio(), 0) << "the older 12-value form";
  EXPECT_EQ(p12.GetImagePath(), folder + "/logo.jpg");
  EXPECT_EQ(p12.Fields().border, CBorderLine{});

  auto qr = ReadTemplateObject(folder, lines[10]);
  EXPECT_EQ(qr->GetTitle(), "[Bib]");
  EXPECT_EQ(qr->GetText(), "QR");

  auto exponent = ReadTemplateObject(folder, lines[11]);
  EXPECT_DOUBLE_EQ(exponent->Fields().rect.left, 1.5) << "\"1.5e2\" reads up to the exponent";
}

TEST(TemplateReaders, ShortLinesReadZerosAndPictureNamesAreUnescaped) {
  // Values missing from the end do not refuse the line: numbers read as 0 and texts as empty.
  auto label = Read("report_label:1,2,3,4,Hello");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->GetText(), "Hello");
  EXPECT_EQ(label->GetTitle(), "");
  EXPECT_EQ(label->Fields().size, 0);
  EXPECT_EQ(label->Fields().face, "");

  // After the two texts and a first 0 come shown 1, width 0.01, style 0 and colour 255, hence {1,
  // 0, 255, 0.01}. The fill values would follow and are absent.
  auto box = Read("report_box:1,1,2,2,b,b,0,1,0.01,0,255;");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->Fields().border, (CBorderLine{1, 0, 255, 0.01}));
  EXPECT_EQ(box->Fields().filled, 0) << "four box tail values give no fill";
  EXPECT_EQ(box->Fields().fillColour, 0);

  // Commas and colons part the values of a line, so inside a text they are written \comma and
  // \colon and turned back on reading. An empty image path still gives an object, with no picture
  // in it.
  auto picture = Read("report_picture:1,1,2,2,A\\commaB,T\\colon,0,0,0,0,0,0,;;;");
  ASSERT_TRUE(picture);
  EXPECT_EQ(static_cast<CDrawPicture&>(*picture).GetName(), "A,B") << "as the designer wrote it";
  EXPECT_EQ(picture->GetTitle(), "T:");
  EXPECT_EQ(static_cast<CDrawPicture&>(*picture).GetImagePath(), "");
  EXPECT_FALSE(static_cast<CDrawPicture&>(*picture).GetPicture());
}

// A font size or a text no template needs refuses its line, as a position off any page does: the
// toolkit is never asked for a font of a million points, nor a page for a text of megabytes.
TEST(TemplateReaders, SizesAndTextsOutOfRangeRefuseTheLine) {
  // Exactly at the limit and one character past it, so the cases show that the limit itself is
  // allowed.
  const std::string longest(kMaxTemplateTextLength, 'x');
  const std::string tooLong = longest + "x";
  struct Case {
    std::string line;
    bool read;
    const char* why;
  };
  // Sizes are in tenths of a point: 10000 is the last one accepted. The value past 32 bits must be
  // refused rather than wrap into a size that looks valid. The limits hold for labels, fields, QR
  // codes and grid columns alike.
  const Case kCases[] = {
      {"report_label:1,1,2,2,A,,0,Arial,10000,0,0,0,0,0,0,0;", true, "a thousand points"},
      {"report_label:1,1,2,2,A,,0,Arial,10001,0,0,0,0,0,0,0;", false, "beyond a thousand"},
      {"report_field:1,1,2,2,,[FNAME],0,Arial,-120,0,0,0,0,0,0,0;", false, "a negative size"},
      {"report_field:1,1,2,2,,[FNAME],0,Arial,99999999999,0,0,0,0,0,0,0;", false,
       "past 32 bits"},
      {"report_label:1,1,2,2," + longest + ",,0,Arial,120,0,0,0,0,0,0,0;", true,
       "the longest text"},
      {"report_label:1,1,2,2," + tooLong + ",,0,Arial,120,0,0,0,0,0,0,0;", false,
       "a name too long"},
      {"report_qrcode:1,1,2,2,," + tooLong + ",0;", false, "a title too long"},
      {"report_grid:1,1,2,2,,G,0,0,0,0,0,0,0,0,0,0,0,0,0,6,1#Arial#100#0#0#0#0#0#0#A#0;", true,
       "a grid column of 10 points"},
      {"report_grid:1,1,2,2,,G,0,0,0,0,0,0,0,0,0,0,0,0,0,6,1#Arial#100000#0#0#0#0#0#0#A#0;",
       false, "a grid column of 10,000 points"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(Read(c.line) != nullptr, c.read);
  }
}

TEST(TemplatePens, DashesAndDotsOnlyForThinPens) {
  struct Case {
    int32_t style;
    int32_t width;
    ui::PenStyle expected;
    const char* why;
  };
  // A dash or dot survives up to a width of 1 pixel, and 0 counts as thin; from 2 pixels the pen
  // turns solid. The width itself is passed on unchanged, also for a pen that draws nothing.
  const Case kCases[] = {
      {0, 6, ui::PenStyle::Solid, "solid"},
      {1, 1, ui::PenStyle::Dash, "dashed at 1 pixel"},
      {1, 0, ui::PenStyle::Dash, "dashed at the thinnest"},
      {1, 6, ui::PenStyle::Solid, "a wide dashed pen draws solid"},
      {2, 1, ui::PenStyle::Dot, "dotted at 1 pixel"},
      {2, 2, ui::PenStyle::Solid, "a wide dotted pen draws solid"},
      {5, 1, ui::PenStyle::Null, "style 5 draws nothing"},
      {5, 6, ui::PenStyle::Null, "at any width"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(MakeTemplatePen(c.style, c.width, 255).style, c.expected);
    EXPECT_EQ(MakeTemplatePen(c.style, c.width, 255).width, c.width);
  }
}

TEST_F(DrawTest, BoxCoversItsInchesAndAWideDashedPenIsSolid) {
  auto box = Read("report_box:1.000000,1.000000,2.000000,2.000000,B,b,0,1,0.010000,1,255,1,65280;");
  box->Draw(0, dc);
  const std::vector<ui::DrawOp> rects = surface.OpsOf("rect");
  ASSERT_EQ(rects.size(), 1u);
  // From 1 to 2 inches at 600 dots per inch gives 600 to 1200. The border's 0.01 inch gives 6
  // pixels, too wide to stay dashed.
  EXPECT_EQ(rects[0].rect, (platform::Rect{600, 600, 1200, 1200}));
  EXPECT_EQ(rects[0].pen, (ui::Pen{255, 6, ui::PenStyle::Solid})) << "0.01 in dashed: 6 px solid";
  EXPECT_FALSE(rects[0].brush.hollow);
  EXPECT_EQ(rects[0].brush.color, 65280u);
  EXPECT_EQ(surface.GetPen(), (ui::Pen{0, 1, ui::PenStyle::Solid})) << "black pen left selected";
}

TEST_F(DrawTest, BoxWithoutBorderOrFillAndALineOfStyleFive) {
  // A box with neither border nor fill still issues its rectangle, with a null pen and a hollow
  // brush, whereas a line of style 5 issues nothing at all. The single recorded line is therefore
  // the second one, from (2, 2) back to (1, 1).
  Read("report_box:1,1,2,2,B,b,0,0,0,0,0,0,0;")->Draw(0, dc);
  Read("report_line:1,1,2,2,L,l,0,0.01,5,0;")->Draw(0, dc);
  Read("report_line:2,2,1,1,L,l,0,0,0,0;")->Draw(0, dc);
  const std::vector<ui::DrawOp> rects = surface.OpsOf("rect");
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].pen.style, ui::PenStyle::Null);
  EXPECT_TRUE(rects[0].brush.hollow);
  const std::vector<ui::DrawOp> lines = surface.OpsOf("line");
  ASSERT_EQ(lines.size(), 1u) << "style 5 draws nothing";
  EXPECT_EQ(lines[0].points, (std::vector<platform::Point>{{1200, 1200}, {600, 600}}))
      << "drawn in the direction given";
}

TEST_F(DrawTest, FieldMarkersChooseTheFontButALabelPrintsThem) {
  const char* kTail = ",0,Arial,100,0,0,0,0,0,0,0;";
  auto field = Read(std::string("report_field:1,1,4,2,F,f") + kTail);
  auto label = Read(std::string("report_label:1,2,4,3,L,l") + kTail);
  // SetText replaces the text read from the template, so both objects hold the same marker and
  // differ just in kind. The field takes the marker out and turns bold; the label keeps it as text
  // at weight 400.
  field->SetText("[%bold%]Bravo");
  label->SetText("[%bold%]Bravo");
  field->Draw(0, dc);
  label->Draw(0, dc);
  const std::vector<ui::DrawOp> texts = surface.OpsOf("text");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Bravo");
  EXPECT_EQ(texts[0].font.weight, 700);
  // 10 points are 10 x 600 / 72 = 83.3 pixels, cut to 83.
  EXPECT_EQ(texts[0].font.height, 83) << "10 points at 600 dpi";
  EXPECT_EQ(texts[0].font.face, "Arial");
  EXPECT_EQ(texts[1].text, "[%bold%]Bravo");
  EXPECT_EQ(texts[1].font.weight, 400);

  // The recording adds up from one Draw to the next, so it is emptied before operations are
  // counted again.
  surface.Clear();
  field->SetText("[%italic%][%bold%]Both");
  field->Draw(0, dc);
  ASSERT_EQ(surface.OpsOf("text").size(), 1u);
  EXPECT_EQ(surface.OpsOf("text")[0].font.weight, 700);
  EXPECT_TRUE(surface.OpsOf("text")[0].font.italic);
}

TEST_F(DrawTest, PageDateAndTimeMarkers) {
  // The clock is held for the whole test, so date and time have one possible result: month, day
  // and two-digit year, then hours with a leading zero.
  testkit::ScopedClock clock(2026, 12, 14, 9, 5, 7);
  auto field = Read("report_field:1,1,5,2,F,f,0,Arial,100,0,0,0,0,0,0,0;");
  field->SetText("Page [%page%] [%date%] [%time%]");
  field->Draw(0, dc);
  EXPECT_EQ(surface.Texts(), std::vector<std::string>{"Page 0 12/14/26 09:05:07"});
  surface.Clear();
  // Labels do fill in the page number, although they leave font markers alone, and each occurrence
  // is replaced. The number is the one given to Draw, with nothing added: 0 above, 3 here.
  auto qrLabel = Read("report_label:1,1,5,2,[%page%]/[%page%],l,0,Arial,100,0,0,0,0,0,0,0;");
  qrLabel->Draw(3, dc);
  EXPECT_EQ(surface.Texts(), std::vector<std::string>{"3/3"});
}

TEST_F(DrawTest, VerticalTextStartsWhereItsJustificationSays) {
  // 0.5 by 2 inches: 300 by 1200 pixels; the recording measures 7 pixels a character.
  struct Case {
    int32_t value;
    platform::Point at;
    const char* why;
  };
  // The box spans 600 to 900 across and 600 to 1800 down, and "Up" measures 2 x 7 = 14 pixels.
  // Upward text stands on the left edge and downward text on the right one. Centred, it starts
  // (1200 - 14) / 2 = 593 from its end of the box: 1207 for 901 and 1193 for 2701.
  const Case kCases[] = {
      {900, {600, 1800}, "upwards, left: from the bottom"},
      {901, {600, 1800 - (1200 - 14) / 2}, "upwards, centred along the height"},
      {902, {600, 600 + 14}, "upwards, right: ends at the top"},
      {2700, {900, 600}, "downwards, left: from the top"},
      {2701, {900, 600 + (1200 - 14) / 2}, "downwards, centred"},
      {2702, {900, 1800 - 14}, "downwards, right: ends at the bottom"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    surface.Clear();
    auto field = Read("report_field:1,1,1.5,3,Up,f,0,Arial,100,0,0,0,0,0," +
                      std::to_string(c.value) + ",0;");
    field->Draw(0, dc);
    const std::vector<ui::DrawOp> texts = surface.OpsOf("text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rect.TopLeft(), c.at);
    // Whole-number division drops the last digit, the justification: 902 / 10 * 10 is 900.
    EXPECT_EQ(texts[0].font.escapement, c.value / 10 * 10);
  }
}

TEST(PictureFit, ProportionsKeptFromTheTopLeftCorner) {
  struct Case {
    int32_t width, height;
    platform::Rect expected;
    const char* why;
  };
  // The results agree with a scale of 300 over the longer side less one, and one pixel taken off
  // at the end. For 101 x 51 the scale is 3, giving 300 - 1 = 299 by 150 - 1 = 149; for 1 x 50 it
  // is 6.12, giving 6 - 1 = 5. A side of one pixel counts as 1, which avoids a division by zero.
  const Case kCases[] = {
      {101, 51, {0, 0, 299, 149}, "101 x 51 into 300 x 300 draws 299 x 149"},
      {51, 101, {0, 0, 149, 299}, "upright"},
      {168, 168, {0, 0, 299, 299}, "square"},
      {1, 1, {0, 0, 299, 299}, "a 1-pixel picture divides by 1"},
      {1, 50, {0, 0, 5, 299}, "one pixel wide"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(FitPictureRect({0, 0, 300, 300}, c.width, c.height), c.expected);
  }
}

TEST_F(DrawTest, PictureIsStretchedInsideItsBorder) {
  // Changed after SetUp, and the positions follow this value, not the 600 given to dc. The 0.01
  // inch border is now one pixel wide, so the space inside runs from 101 to 401, and the fit of
  // 299 x 149 ends at 400 and 250.
  SetPrintResolution(100);
  auto object = Read("report_picture:1,1,4.02,4.02,N,t,0,1,0.01,0,0,1,;");
  auto& picture = static_cast<CDrawPicture&>(*object);
  ui::Picture image;
  image.width = 101;
  image.height = 51;
  // One value per pixel: the vector's length has to match width times height.
  image.argb.assign(101 * 51, 0xFF000000u);
  picture.SetPicture(image);
  picture.Draw(0, dc);
  const std::vector<ui::DrawOp> pictures = surface.OpsOf("picture");
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].rect, (platform::Rect{101, 101, 400, 250}));
  EXPECT_EQ(pictures[0].points, (std::vector<platform::Point>{{101, 51}}));
  ASSERT_EQ(surface.OpsOf("rect").size(), 1u) << "the border";
}

TEST_F(DrawTest, QrCodeIsDrawnFromMemory) {
  auto qr = Read("report_qrcode:1,1,2,2,QR,[Bib],0;");
  qr->SetText("ABC");
  qr->Draw(0, dc);
  const std::vector<ui::DrawOp> pictures = surface.OpsOf("picture");
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].points, (std::vector<platform::Point>{{168, 168}}));
  // The inch square from 600 to 1200 loses a pixel on each side, which leaves 598; the fit takes
  // off one more, so the picture runs from 601 to 1198.
  EXPECT_EQ(pictures[0].rect, (platform::Rect{601, 601, 1198, 1198}));
  surface.Clear();
  qr->ClearData();
  qr->Draw(0, dc);
  EXPECT_TRUE(surface.Ops().empty()) << "an empty text cannot be encoded: nothing drawn";
}

// Builds a grid 6 inches wide with its top at 1 inch and two 10-point columns: the first 1 inch
// wide, the second of width 0, which takes the 5 inches left. Rows per page follow from the height
// times the lines per inch.
std::unique_ptr<CDrawGrid> MakeGrid(double heightInches, int32_t linesPerInch) {
  auto object = Read("report_grid:1,1,7," + std::to_string(1 + heightInches) +
                     ",G,g,0,0,0,0,0,0,0,0,0,0,0,0,0," + std::to_string(linesPerInch) +
                     ",1#Arial#100#0#0#0#0#0#0#A#0|0#Arial#100#0#0#0#0#0#0#B#0;");
  EXPECT_TRUE(object);
  // Ownership passes from the base pointer to the grid pointer. The cast is valid because a line
  // that starts with report_grid is read as a grid.
  return std::unique_ptr<CDrawGrid>(static_cast<CDrawGrid*>(object.release()));
}

TEST(CDrawGrid, PagesOfRowsAndPageBreaks) {
  struct Case {
    std::vector<std::string> rows;
    std::vector<CPageLength> pages;
    const char* why;
  };
  const std::string brk(kMarkerPageBreak);
  std::vector<std::string> thirty(30, "r");
  std::vector<std::string> doubleBreak = {"a", "b", "c", "d", "e", brk, brk, "f", "g", "h"};
  std::vector<std::string> afterFull(12, "r");
  afterFull.push_back(brk);
  afterFull.insert(afterFull.end(), {"x", "y", "z"});
  // Ranges run from the first row up to, but not including, the last number. A break row belongs
  // to no page: with breaks at 5 and 6, the pages are 0 to 5, the empty 6 to 6, and 7 to 10. In
  // the third case row 12 is a break behind 12 full rows, so the next page starts at 13.
  const Case kCases[] = {
      {thirty, {{0, 12}, {12, 24}, {24, 30}}, "2 in at 6 lines per inch: 12, 12, 6"},
      {doubleBreak, {{0, 5}, {6, 6}, {7, 10}}, "a double break makes an empty page"},
      {afterFull, {{0, 12}, {13, 16}}, "a break after a full page makes none"},
      {{}, {}, "no rows, no pages"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    auto grid = MakeGrid(2.0, 6);
    ASSERT_EQ(grid->GetRowsPerPage(), 12);
    for (const std::string& row : c.rows) grid->AddRow(row);
    EXPECT_EQ(grid->CountPages(), static_cast<int32_t>(c.pages.size()));
    EXPECT_EQ(grid->GetPageRanges(), c.pages);
  }
}

TEST(CDrawGrid, ALowGridHoldsOneRowAPage) {
  // 0.1 inch at 6 lines per inch is 0.6 of a row. At least one row is kept, otherwise paging would
  // never get past the first row.
  auto grid = MakeGrid(0.1, 6);
  EXPECT_EQ(grid->GetRowsPerPage(), 1);
  for (int i = 0; i < 3; ++i) grid->AddRow("r");
  EXPECT_EQ(grid->CountPages(), 3);
  EXPECT_FALSE(Read("report_grid:1,1,2,2,G,g,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1#A#1;"))
      << "no lines per inch: not read";
}

TEST(CDrawGrid, FillRowsAndSetCell) {
  auto grid = MakeGrid(2.0, 6);
  grid->FillRows(2, 3, "x");
  EXPECT_EQ(grid->GetRows(), (std::vector<std::string>{"x|x|x", "x|x|x"}));
  EXPECT_TRUE(grid->SetCell(1, 2, "z"));
  // The result tells whether the row exists, not whether a cell was changed: column 7 of a
  // three-cell row gives true and leaves the row as it was, while a row past the end or below 0
  // gives false.
  EXPECT_TRUE(grid->SetCell(0, 7, "ignored")) << "past the last cell changes nothing";
  EXPECT_FALSE(grid->SetCell(2, 0, "no row"));
  EXPECT_FALSE(grid->SetCell(-1, 0, "no row"));
  EXPECT_EQ(grid->GetRows(), (std::vector<std::string>{"x|x|x", "x|x|z"}));
  grid->ClearData();
  EXPECT_EQ(grid->GetRowCount(), 0);
}

TEST_F(DrawTest, GridDrawsThePageItWasGiven) {
  auto grid = MakeGrid(2.0, 6);
  // Two cells a row, so the count of texts is twice the count of rows drawn.
  for (int i = 0; i < 30; ++i) grid->AddRow(std::to_string(i) + "|n" + std::to_string(i));

  grid->Draw(0, dc);
  std::vector<std::string> texts = surface.Texts();
  ASSERT_EQ(texts.size(), 24u) << "never paginated: the first page's worth";
  EXPECT_EQ(texts.front(), "0");
  EXPECT_EQ(texts.back(), "n11");

  grid->CountPages();
  // The grid's page is the report page less the first page: page 4 shows range 2, rows 24 to 29,
  // or 12 texts, and page 5 would need a fourth range, which 30 rows do not have.
  grid->SetFirstPage(2);
  surface.Clear();
  grid->Draw(4, dc);
  texts = surface.Texts();
  ASSERT_EQ(texts.size(), 12u) << "its third page";
  EXPECT_EQ(texts.front(), "24");
  surface.Clear();
  grid->Draw(5, dc);
  EXPECT_TRUE(surface.Texts().empty()) << "past its pages";
}

TEST_F(DrawTest, GridCellsSeparatorsAndTheWidthLeft) {
  auto grid = MakeGrid(2.0, 6);
  grid->AddRow("1|Anna");
  // A separator takes a full row but writes no text, so Ben's cell is text 3 and his row is the
  // third one down.
  grid->AddRow(std::string(kMarkerSeparator));
  grid->AddRow("2|[%bold%]Ben");
  grid->Draw(0, dc);
  const std::vector<ui::DrawOp> texts = surface.OpsOf("text");
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[3].text, "Ben");
  EXPECT_EQ(texts[3].font.weight, 700);
  // Row height 600 / 6 = 100; a 10-point column indents by 2.5 points (21 pixels).
  EXPECT_EQ(texts[0].rect.left, 600 + 21);
  EXPECT_EQ(texts[1].rect.left, 600 + 600 + 21) << "the first column is 1 in wide";
  EXPECT_EQ(texts[2].rect.top, 600 + 200) << "the separator took a row";
  const std::vector<ui::DrawOp> lines = surface.OpsOf("line");
  ASSERT_EQ(lines.size(), 1u);
  // The separator is row 1, whose top is 600 + 100 = 700; a quarter of the row height adds 25. It
  // runs from 1 to 7 inches, 600 to 4200. It is the single line recorded, as the grid's own lines
  // are switched off.
  EXPECT_EQ(lines[0].points, (std::vector<platform::Point>{{600, 725}, {4200, 725}}))
      << "a quarter row below the row's top, across the grid";
}

}  // namespace
