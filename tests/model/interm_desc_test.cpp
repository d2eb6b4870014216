/*
 * Checks the four numbers of a CIntermDesc: their defaults, their comparison and their text form,
 * written as a|b=c|d. The tests compare whole descriptors, so a failure shows all four numbers
 * through ToText.
 */
#include "model/interm_desc.h"

#include <gtest/gtest.h>

namespace {

::testing::AssertionResult Is(const CIntermDesc& d, int32_t a, int32_t b, int32_t c, int32_t e) {
  if (d == CIntermDesc(a, b, c, e)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << d.ToText();
}

TEST(CIntermDesc, NewAndResetAreTheWholeRace) {
  CIntermDesc fresh;
  EXPECT_TRUE(Is(fresh, -1, 1, -1, 1));
  EXPECT_FALSE(fresh.IsFromDetector());
  CIntermDesc d(3, 2, 4, -1);
  EXPECT_TRUE(d.IsFromDetector());
  EXPECT_NE(d, fresh);
  d.Reset();
  EXPECT_EQ(d, fresh);
  // Detector 0 counts as a detector; -1 is the value that means none.
  EXPECT_TRUE(CIntermDesc(0, 1, -1, 1).IsFromDetector());
}

TEST(CIntermDesc, EqualityLooksAtEveryField) {
  const CIntermDesc base(1, 2, 3, 4);
  EXPECT_EQ(base, CIntermDesc(1, 2, 3, 4));
  // Each case changes one number, so a comparison that skips a field fails on its own line.
  EXPECT_NE(base, CIntermDesc(0, 2, 3, 4));
  EXPECT_NE(base, CIntermDesc(1, 0, 3, 4));
  EXPECT_NE(base, CIntermDesc(1, 2, 0, 4));
  EXPECT_NE(base, CIntermDesc(1, 2, 3, 0));
  CIntermDesc copy;
  copy = base;
  EXPECT_EQ(copy, base);
}

TEST(CIntermDesc, TextForm) {
  EXPECT_EQ(CIntermDesc().ToText(), "-1|1=-1|1");
  EXPECT_EQ(CIntermDesc(3, 1, -1, 1).ToText(), "3|1=-1|1");

  struct Case {
    const char* text;
    bool ok;
    CIntermDesc expected;
    const char* why;
  };
  // Reading is all or nothing. The descriptor starts as four sevens, so a number stored before a
  // later one fails would show: 3|1=-1 must not leave 3 in the first field.
  const Case kCases[] = {
      {"3|1=-1|1", true, {3, 1, -1, 1}, "from detector 3 to the finish"},
      {"0|-1=2|0", true, {0, -1, 2, 0}, "last passing, pass 0"},
      {" 3| 1= 4| 2", true, {3, 1, 4, 2}, "blanks before numbers"},
      {"3|1=-1", false, {7, 7, 7, 7}, "three numbers leave it unchanged"},
      {"", false, {7, 7, 7, 7}, "empty"},
      {"3,1=-1,1", false, {7, 7, 7, 7}, "other separators"},
      {"3|1=-1|99999999999", false, {7, 7, 7, 7}, "beyond 32 bits"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CIntermDesc d(7, 7, 7, 7);
    EXPECT_EQ(d.FromText(c.text), c.ok);
    EXPECT_EQ(d, c.expected);
  }
}

}  // namespace
