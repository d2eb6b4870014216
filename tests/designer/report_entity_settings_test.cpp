/*
 * Checks the arithmetic and shared state that the designer's objects start from: conversions
 * between physical units and pixels, the defaults taken by new objects, and the lookup of
 * interface texts by number. The Designer conversions take no resolution and are expected to work
 * at 96 pixels per inch, while the others receive it as their second argument. A default changed
 * through GetObjectDefaults shows in the CreateNew calls that follow.
 */
#include "designer/report_entity_settings.h"

#include <gtest/gtest.h>

#include "designer/lumadrex_texts.h"
#include "designer_fixture.h"

namespace {

using designer_test::DesignerTest;

TEST_F(DesignerTest, UnitsAtTheReferenceResolution) {
  EXPECT_DOUBLE_EQ(DesignerPixelsToInches(48), 0.5);
  EXPECT_DOUBLE_EQ(DesignerPixelsToCentimetres(48), 1.27);
  EXPECT_EQ(DesignerInchesToPixels(0.5), 48);
  // 2.5 / 2.54 * 96 is 94.49; adding one half gives 94.99, which truncates to 94.
  EXPECT_EQ(DesignerCentimetresToPixels(2.5), 94);
  EXPECT_EQ(DesignerTenthPointsToPixels(120), 16);
  EXPECT_EQ(DesignerTenthPointsToPixels(105), 14) << "14.0 + 0.5, truncated";
  // The half is added to negatives too: -67.2 + 0.5 = -66.7, cut to -66 where rounding would give
  // -67.
  EXPECT_EQ(DesignerInchesToPixels(-0.7), -66) << "truncated toward zero";
}

TEST(UnitConversion, ValuesFromAFileNeverOverflow) {
  EXPECT_EQ(InchesToPixels(99999999999.0, 96), INT32_MAX);
  EXPECT_EQ(InchesToPixels(-99999999999.0, 600), INT32_MIN);
  EXPECT_EQ(PointsToPixels(1e300, 600), INT32_MAX);
  // 2147483647 / 720 * 1200 is about 3.6e9, too large for 32 signed bits, so the result stops at
  // the maximum.
  EXPECT_EQ(TenthPointsToPixels(INT32_MAX, 1200), INT32_MAX);
  EXPECT_EQ(InchesToPixels(0.5, 600), 300);
}

TEST_F(DesignerTest, ConfirmedValuesStartTheNextObjects) {
  auto box = CDrawEntity::CreateNew(REPORT_KIND_BOX);
  EXPECT_EQ(box->Object().Fields().border, (CBorderLine{1, 0, 0, 1.0 / 96}));
  EXPECT_EQ(box->Object().Fields().fillColour, 0xFFFFFF);
  auto label = CDrawEntity::CreateNew(REPORT_KIND_LABEL);
  EXPECT_EQ(label->Object().Fields().face, "Times New Roman");
  EXPECT_EQ(label->Object().Fields().size, 120);

  GetObjectDefaults().SetBorder(CBorderLine{1, 0, 0, 3.0 / 96});
  for (int32_t kind : {REPORT_KIND_BOX, REPORT_KIND_ELLIPSE, REPORT_KIND_PICTURE,
                       REPORT_KIND_GRID}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(DesignerInchesToPixels(CDrawEntity::CreateNew(kind)->Object().Fields().border.width),
              3);
  }
}

TEST_F(DesignerTest, TextsComeFromTheDesignersOwnTable) {
  EXPECT_EQ(LoadResourceText(10009, "??"), "US");
  EXPECT_FALSE(IsFrenchResources());
  EXPECT_EQ(LoadResourceText(10022, ""), "Properties...");
  EXPECT_EQ(LoadResourceText(10010, ""),
            "Online documentation is available in a dedicated chapter\nof Rimbo User's Guide");
  EXPECT_EQ(LoadResourceText(125, "missing"), "missing") << "rimbo32's numbers are not read";
  EXPECT_EQ(FormatResourceText(10008, "Variable fields file not found: %s", "a.txt"),
            "Variable fields file not found: a.txt");
  EXPECT_EQ(FormatResourceText(10001, "%d", 7), "7") << "a text without the same fields";
}

}  // namespace
