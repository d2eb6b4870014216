/*
 * Drives the property dialogs of boxes, ellipses, lines and pictures as a user would and checks
 * what reaches the drawn object. A test adds a selected object to the fixture's container, opens
 * its dialog, changes controls and clicks OK or Cancel. It then reads the object's fields, the
 * container's undo count and its modified flag. Answers to nested windows, such as a colour or a
 * file, are queued on the backend before the click that asks for them. The placing of the preview
 * image is checked apart, on plain rectangles without a dialog.
 */
#include "designer/property_dialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "designer/designer_fixture.h"
#include "designer/draw_entity.h"
#include "designer/draw_entity_container.h"
#include "designer/report_entities.h"
#include "designer/report_entity_settings.h"
#include "reports/template_format.h"

namespace designer_test {
namespace {

// Red is the lowest byte of a colour value, so this is 255.
constexpr int32_t kRed = 0x0000FF;

/// A container holding one object of a kind, selected, whose dialog the tests open.
class PropertyDialogTest : public DesignerTest {
 protected:
  // Objects pile up in the one container: a test that loops over kinds still holds the earlier
  // object when it adds the next, so checks on the container cover the earlier cases too.
  CDrawEntity& Add(int32_t kind) { return AddSelected(container, kind, 0.5, 0.5, 1.5, 1.0); }
  static ui::Dialog& Open(CDrawEntity& e) { return OpenPropertyDialog(e); }
  CDrawEntityContainer container;
};

using Shape = CReportShapeProperties;
using Line = CReportLineProperties;

// The template and control ids differ between shapes and lines, so each case carries its own and
// the loop body stays the same.
TEST_F(PropertyDialogTest, EachShapeKindOpensItsOwnTemplateWithStylesAndRange) {
  const struct {
    int32_t kind;
    int32_t templateId;
    int32_t style;
    int32_t spin;
  } cases[] = {
      {REPORT_KIND_BOX, CReportBoxProperties::IDD, Shape::IDC_STYLE, Shape::IDC_THICKNESS_SPIN},
      {REPORT_KIND_ELLIPSE, CReportEllipseProperties::IDD, Shape::IDC_STYLE,
       Shape::IDC_THICKNESS_SPIN},
      {REPORT_KIND_LINE, Line::IDD, Line::IDC_STYLE, Line::IDC_THICKNESS_SPIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.templateId);
    CDrawEntity& e = Add(c.kind);
    // Set before the dialog opens, because showing it copies the object's fields into the
    // controls; the selection checked below must therefore be entry 2, "Dotted".
    e.Object().Fields().border.style = 2;
    ui::Dialog& d = Open(e);
    EXPECT_TRUE(d.IsWindowVisible());
    EXPECT_EQ(d.GetTemplate().id, c.templateId);
    ASSERT_EQ(d.GetCount(c.style), 3);
    EXPECT_EQ(d.GetString(c.style, 0), "Solid");
    EXPECT_EQ(d.GetString(c.style, 1), "Dashed");
    EXPECT_EQ(d.GetString(c.style, 2), "Dotted");
    // The item data holds the style value kept in the object, which here equals the position in
    // the list.
    EXPECT_EQ(d.GetItemData(c.style, 2), 2);
    EXPECT_EQ(d.GetCurSel(c.style), 2);
    EXPECT_EQ(d.GetRange(c.spin), (platform::Point{0, 200}));
    // A second showing reuses the window.
    e.ShowPropertyDialog(nullptr, false);
    EXPECT_FALSE(d.IsWindowVisible());
    EXPECT_EQ(&Open(e), &d);
  }
}

// The window outlives a Cancel, so its controls still hold the abandoned state. Each showing must
// fill them again from the object: the tick goes 1, then 0 by the click, and is 1 again when
// reopened although the same dialog is used.
TEST_F(PropertyDialogTest, CancelledBorderChangeIsForgottenAtTheNextShowing) {
  CDrawEntity& box = Add(REPORT_KIND_BOX);
  box.Object().Fields().border.on = 1;
  ui::Dialog& d = Open(box);
  EXPECT_EQ(d.GetCheck(Shape::IDC_BORDER), 1);
  d.UserClick(Shape::IDC_BORDER);
  EXPECT_EQ(d.GetCheck(Shape::IDC_BORDER), 0);
  d.UserClick(ui::IDCANCEL);
  EXPECT_FALSE(d.IsWindowVisible());
  EXPECT_EQ(box.Object().Fields().border.on, 1);
  EXPECT_FALSE(container.IsModified());
  Open(box);
  EXPECT_EQ(d.GetCheck(Shape::IDC_BORDER), 1);
  // OK now with the box unticked removes the border.
  d.UserClick(Shape::IDC_BORDER);
  d.UserClick(ui::IDOK);
  EXPECT_EQ(box.Object().Fields().border.on, 0);
}

// Choosing a fill colour stores it for both kinds, but only the rectangle ticks its fill box as
// well. An ellipse that was unfilled stays so after OK, with the new colour kept for later.
TEST_F(PropertyDialogTest, FillColourTicksFillObjectInTheRectangleOnly) {
  const struct {
    int32_t kind;
    int32_t ticked;
  } cases[] = {{REPORT_KIND_BOX, 1}, {REPORT_KIND_ELLIPSE, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    CDrawEntity& e = Add(c.kind);
    e.Object().Fields().filled = 0;
    ui::Dialog& d = Open(e);
    // Queued ahead of the click, since the colour is asked for and answered within it.
    backend.QueueColor(kRed);
    ASSERT_TRUE(d.UserClick(Shape::IDC_FILL_COLOUR));
    EXPECT_EQ(d.GetCheck(Shape::IDC_FILL), c.ticked);
    d.UserClick(ui::IDOK);
    EXPECT_EQ(e.Object().Fields().fillColour, kRed);
    EXPECT_EQ(e.Object().Fields().filled, c.ticked);
  }
}

// OK does two things: it changes this line and stores defaults that CreateNew reads afterwards.
// Width and colour go into both, the style only into the line, so the next line starts with style
// 0 although this one has 2.
TEST_F(PropertyDialogTest, LineOkGivesNewLinesWidthAndColourButNotStyle) {
  CDrawEntity& line = Add(REPORT_KIND_LINE);
  ui::Dialog& d = Open(line);
  d.UserSelect(Line::IDC_STYLE, 2);
  d.SetItemText(Line::IDC_THICKNESS, "3");
  backend.QueueColor(kRed);
  ASSERT_TRUE(d.UserClick(Line::IDC_COLOUR));
  d.UserClick(ui::IDOK);
  const CBorderLine& applied = line.Object().Fields().border;
  EXPECT_EQ(applied.style, 2);
  EXPECT_EQ(applied.colour, kRed);
  // Thickness is typed in pixels but kept in inches, 3 / 96 = 0.03125, so it is compared after
  // conversion back to whole pixels.
  EXPECT_EQ(DesignerInchesToPixels(applied.width), 3);

  const std::unique_ptr<CDrawEntity> next = CDrawEntity::CreateNew(REPORT_KIND_LINE);
  EXPECT_EQ(next->Object().Fields().border.colour, kRed);
  EXPECT_EQ(DesignerInchesToPixels(next->Object().Fields().border.width), 3);
  EXPECT_EQ(next->Object().Fields().border.style, 0);
}

// Rectangles and ellipses share one set of border defaults, so OK on a box must show in an ellipse
// created later.
TEST_F(PropertyDialogTest, BorderDefaultsOfTheRectangleReachNewEllipses) {
  CDrawEntity& box = Add(REPORT_KIND_BOX);
  ui::Dialog& d = Open(box);
  d.SetItemText(Shape::IDC_THICKNESS, "4");
  backend.QueueColor(kRed);
  d.UserClick(Shape::IDC_BORDER_COLOUR);
  d.UserClick(ui::IDOK);
  const std::unique_ptr<CDrawEntity> next = CDrawEntity::CreateNew(REPORT_KIND_ELLIPSE);
  EXPECT_EQ(next->Object().Fields().border.colour, kRed);
  EXPECT_EQ(DesignerInchesToPixels(next->Object().Fields().border.width), 4);
}

TEST_F(PropertyDialogTest, OkTakesOneUndoStepAndMarksTheTemplateModified) {
  CDrawEntity& box = Add(REPORT_KIND_BOX);
  // The whole saved line is kept as text, so that a field changed by OK but not restored by the
  // undo would also show.
  const std::string before = box.WriteLine();
  ui::Dialog& d = Open(box);
  d.SetItemText(Shape::IDC_THICKNESS, "7");
  d.UserClick(ui::IDOK);
  EXPECT_TRUE(container.IsModified());
  ASSERT_EQ(container.GetUndoCount(), 1);
  // The object is fetched from the container again here and after the undo instead of going
  // through `box`, because an undo may put another object in its place.
  EXPECT_NE(container.GetObjectAt(0)->WriteLine(), before);
  container.UndoLastChange();
  EXPECT_EQ(container.GetObjectAt(0)->WriteLine(), before);
}

// OK compares before it records: with untouched controls the dialog closes, but no undo step is
// spent and the template stays unmodified.
TEST_F(PropertyDialogTest, OkWithoutChangeTakesNoStep) {
  CDrawEntity& box = Add(REPORT_KIND_BOX);
  ui::Dialog& d = Open(box);
  d.UserClick(ui::IDOK);
  EXPECT_FALSE(d.IsWindowVisible());
  EXPECT_EQ(container.GetUndoCount(), 0);
  EXPECT_FALSE(container.IsModified());
}

TEST_F(PropertyDialogTest, ThicknessThatIsNoWholeNumberKeepsTheDialogOpenAndAppliesNothing) {
  const struct {
    int32_t kind;
    int32_t thickness;
    // 0 stands for no tick box to click, as in the line's dialog.
    int32_t check;
  } cases[] = {{REPORT_KIND_BOX, Shape::IDC_THICKNESS, Shape::IDC_BORDER},
               {REPORT_KIND_LINE, Line::IDC_THICKNESS, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    CDrawEntity& e = Add(c.kind);
    const std::string before = e.WriteLine();
    ui::Dialog& d = Open(e);
    // A second, valid change goes in beside the bad number. OK must refuse both together, so the
    // comparison with `before` fails if the border were applied ahead of the check on the
    // thickness.
    if (c.check != 0) d.UserClick(c.check);
    d.SetItemText(c.thickness, "abc");
    backend.QueueAnswer(ui::IDOK, "integer");
    d.UserClick(ui::IDOK);
    EXPECT_TRUE(d.IsWindowVisible());
    EXPECT_EQ(e.WriteLine(), before);
    EXPECT_FALSE(container.IsModified());
    // The focus returns to the refused field, so the user can correct it at once.
    EXPECT_EQ(d.GetFocusItem(), c.thickness);
    d.UserClick(ui::IDCANCEL);
  }
}

}  // namespace
}  // namespace designer_test

namespace designer_test {
namespace {

// With the ratio kept, the image takes the full width or the full height, whichever it reaches
// first, and is centred in what is left. For 100 by 400 the height of 74 gives a width of 18, and
// (91 - 18) / 2 = 36 puts the left edge at 2 + 36 = 38.
TEST(PreviewImageRectTest, KeepsTheShapeCentredOrFillsTheArea) {
  const platform::Rect area{2, 2, 93, 76};  // 91 by 74
  const struct {
    int32_t width, height;
    bool keep;
    platform::Rect expected;
  } cases[] = {
      {200, 100, true, {2, 16, 93, 61}},  // 91 by 45, 14 below the top
      {200, 100, false, area},
      {100, 400, true, {38, 2, 56, 76}},  // too high: the full height, 18 wide
      {1, 1, true, {10, 2, 84, 76}},      // one pixel: a square, no division by nothing
      {1, 50, true, {47, 2, 48, 76}},     // one pixel wide: a thin upright strip
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.keep);
    EXPECT_EQ(PreviewImageRect(area, c.width, c.height, c.keep), c.expected);
  }
}

// A 24-bit bitmap of `w` by `h` pixels, all blue, byte by byte.
std::string BlueBitmap(int32_t w, int32_t h) {
  // Rows in a bitmap file end on a multiple of 4 bytes. For 30 pixels, 90 bytes become (90 + 3) &
  // ~3 = 92.
  const int32_t stride = (w * 3 + 3) & ~3;
  // 54 is the file header of 14 bytes plus the information header of 40; an image of 30 by 20
  // makes 54 + 92 * 20 = 1894.
  const uint32_t size = 54 + static_cast<uint32_t>(stride * h);
  std::string b;
  auto u16 = [&b](uint32_t v) {
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
  };
  // Numbers are stored low byte first, hence the low half before the high half.
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  b += "BM";
  u32(size);
  u32(0);
  u32(54);
  u32(40);
  u32(static_cast<uint32_t>(w));
  u32(static_cast<uint32_t>(h));
  u16(1);
  u16(24);
  u32(0);
  u32(static_cast<uint32_t>(stride * h));
  u32(2835);
  u32(2835);
  u32(0);
  u32(0);
  for (int32_t y = 0; y < h; ++y) {
    std::string row;
    // Pixels are stored blue, green, red. The length 3 must be given, since the text would
    // otherwise end at its first zero byte.
    for (int32_t x = 0; x < w; ++x) row += std::string("\xFF\x00\x00", 3);
    row.resize(static_cast<size_t>(stride), '\0');
    b += row;
  }
  return b;
}

TEST_F(PropertyDialogTest, PictureBrowseLoadsOrRefusesAndOkFitsTheObjectToTheImage) {
  testkit::TempDir dir;
  const std::string image = (dir / "logo.bmp").string();
  const std::string text = (dir / "notes.bmp").string();
  std::ofstream(image, std::ios::binary) << BlueBitmap(30, 20);
  // The name ends in .bmp as well, so a refusal can only come from the content.
  std::ofstream(text, std::ios::binary) << "not an image";

  CDrawEntity& e = Add(REPORT_KIND_PICTURE);
  auto& d = static_cast<CReportPictureProperties&>(Open(e));
  EXPECT_EQ(d.GetTemplate().id, CReportPictureProperties::IDD);
  EXPECT_FALSE(d.Preview().HasImage());

  // A failed load must leave path and preview as they were; both are still empty here, so a
  // half-finished load would show.
  backend.QueueFile(text);
  backend.QueueAnswer(ui::IDOK, "could not be loaded, perhaps an unsupported format?");
  ASSERT_TRUE(d.UserClick(CReportPictureProperties::IDC_BROWSE));
  EXPECT_EQ(d.GetItemText(CReportPictureProperties::IDC_PATH), "");
  EXPECT_FALSE(d.Preview().HasImage());

  backend.QueueFile(image);
  ASSERT_TRUE(d.UserClick(CReportPictureProperties::IDC_BROWSE));
  EXPECT_EQ(d.GetItemText(CReportPictureProperties::IDC_PATH), image);
  EXPECT_TRUE(d.Preview().HasImage());
  d.UserClick(ui::IDOK);
  auto& picture = static_cast<CReportEntityPicture&>(e);
  EXPECT_EQ(picture.GetImagePath(), image);
  const platform::Rect bounds = e.GetPixelBounds();
  // OK gives the object the size of the image, 30 by 20 pixels, in place of the rectangle it was
  // added with.
  EXPECT_EQ(bounds.right - bounds.left, 30);
  EXPECT_EQ(bounds.bottom - bounds.top, 20);
  // Path and size change together and cost a single undo step.
  EXPECT_EQ(container.GetUndoCount(), 1);
  EXPECT_TRUE(container.IsModified());
}

}  // namespace
}  // namespace designer_test
