// A program other than rimbo32 links a table of resources of its own (tests/data/services/
// program-table): its numbers are its own, and none of rimbo32's comes through.

#include <gtest/gtest.h>

#include "services/masked_bitmap.h"
#include "services/res_strings.h"
#include "services/res_table.h"

namespace {

TEST(ProgramResourceTable, TheProgramsOwnStringsStandUnderTheirNumbers) {
  struct Case {
    int number;
    const char* expected;
    const char* why;
  };
  const Case kCases[] = {
      {125, "Chronométrage de la course", "rimbo32's 125 is another text"},
      {4000, "Imprimante introuvable : %s", "a format of the program's own"},
      {33654, "absent", "rimbo32's PODIUMS is not in this program"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(LoadBuiltInResString(c.number, "absent"), c.expected);
  }
  EXPECT_EQ(GetBuiltInStrings().size(), 2u);
}

TEST(ProgramResourceTable, BitmapNumbersAreTheProgramsOwn) {
  MaskedBitmap image;
  ASSERT_TRUE(MaskedBitmapLoadResource(image, 134));
  EXPECT_EQ(image.GetSize(), (platform::Size{2, 1})) << "rimbo32's 134 is 255 by 16";
  EXPECT_EQ(image.GetPicture().At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(image.GetPicture().At(1, 0), 0xFF0000FFu);
  EXPECT_FALSE(MaskedBitmapLoadResource(image, 291)) << "rimbo32's red disc";
}

TEST(ProgramResourceTable, KindsTheProgramHasNoneOfAreEmpty) {
  EXPECT_TRUE(GetBuiltInWaves().empty());
  EXPECT_TRUE(GetBuiltInIcons().empty());
  EXPECT_TRUE(GetBuiltInDataFiles().empty());
}

}  // namespace
