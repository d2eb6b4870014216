/*
 * Pins down the time value CChrono: its texts, parsers, arithmetic, ordering and archive record. A
 * value is whole seconds, milliseconds that count away from zero, and a separate day count; a sign
 * mark serves negative values under a second, whose seconds are zero. The helpers load exact
 * values from archive bytes and compare either the fields or the signed milliseconds. Globals
 * choose between hundredths and thousandths and between rounding up and truncating, so a test that
 * switches them inside a loop has to set them again for the next case.
 */
#include "model/chrono.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>

#include "services/globals.h"
#include "testkit/testkit.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// A value with exactly these fields, read from its 12-byte archive record.
CChrono Raw(int32_t seconds, uint16_t ms = 0, uint16_t days = 0) {
  platform::Archive out;
  // The order is that of the record: four bytes of seconds, two of milliseconds, two reserved
  // words, two of days. Loading takes the fields as given, without the carrying SetTime does, so
  // the limits can be reached directly. The days are unsigned here; a negative count has to go
  // through SetDayCount.
  out << seconds << ms << uint16_t{0} << uint16_t{0} << days;
  platform::Archive in(out.GetBytes());
  CChrono c;
  c.Serialize(in);
  return c;
}

::testing::AssertionResult ChronoFields(const CChrono& c, int32_t seconds, uint16_t ms,
                                  int32_t days = 0) {
  // The sign is not looked at: 0.3 and -0.3 both have 0 seconds and 300 ms and pass alike.
  // Negative cases under a second need Signed instead.
  if (c.GetSecondsField() == seconds && c.GetMilliseconds() == ms && c.GetDayCount() == days) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "got " << c.GetSecondsField() << "s " << c.GetMilliseconds() << "ms " << c.GetDayCount()
         << "d, expected " << seconds << "s " << ms << "ms " << days << "d";
}

// A value's signed milliseconds and day count: what a negative value of less than a second
// needs, whose seconds field is zero.
::testing::AssertionResult Signed(const CChrono& c, int64_t milliseconds, int32_t days = 0) {
  if (c.GetSignedMilliseconds() == milliseconds && c.GetDayCount() == days &&
      c.IsNegative() == (milliseconds < 0)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "got " << c.GetSignedMilliseconds() << "ms " << c.GetDayCount() << "d"
         << (c.IsNegative() ? " negative" : "") << ", expected " << milliseconds << "ms " << days
         << "d";
}

// A negative value of less than a second, as its archive record holds it.
CChrono NegativeFraction(uint16_t ms) {
  platform::Archive out;
  // A zero in the seconds field has no negative form, so the 1 in the first reserved word carries
  // the sign.
  out << int32_t{0} << ms << uint16_t{1} << uint16_t{0} << uint16_t{0};
  platform::Archive in(out.GetBytes());
  CChrono c;
  c.Serialize(in);
  return c;
}

constexpr int32_t kMaxSeconds = std::numeric_limits<int32_t>::max();
// One second further from zero than kMaxSeconds. Arithmetic and SetFromSeconds stop at
// -kMaxSeconds, while a record or a parsed text can reach this value.
constexpr int32_t kMinSeconds = std::numeric_limits<int32_t>::min();

// Puts the time settings back to their defaults and fixes the time zone: Paris rules,
// written out so that no zone database is needed.
class ChronoTest : public ::testing::Test {
 protected:
  // The member m_tz has put TZ in place before SetUp runs; tzset() then makes the C library adopt
  // it.
  void SetUp() override {
    g_bUseMilliIO = false;
    g_bIsSecondsRoundingLower = false;
    g_dMinAvgKmH = 3.0;
    tzset();
  }
  // The settings are globals of the whole test program, so a changed value would otherwise reach
  // the tests that run next.
  void TearDown() override {
    g_bUseMilliIO = false;
    g_bIsSecondsRoundingLower = false;
    g_dMinAvgKmH = 3.0;
  }
  // The sign in this notation is reversed: CET-1 lies one hour east of Greenwich. Summer time runs
  // from the last Sunday in March to the last Sunday in October.
  testkit::ScopedEnv m_tz{"TZ", std::string("CET-1CEST,M3.5.0,M10.5.0/3")};
};

// 13 December 2026 08:05:09 UTC, a Sunday: 09:05:09 in Paris.
constexpr int32_t kSunday = 1797149109;

TEST_F(ChronoTest, NewValueIsUnsetAndEveryFieldCounts) {
  // Unset is no flag of its own but the value whose fields are all zero, so a time of exactly
  // 0:00:00 without days cannot be told from no time.
  EXPECT_FALSE(CChrono().IsSet());
  EXPECT_TRUE(Raw(0, 0, 1).IsSet());
  EXPECT_TRUE(Raw(0, 1, 0).IsSet());
  EXPECT_TRUE(Raw(-1).IsSet());
  CChrono c = Raw(5, 5, 5);
  c.Clear();
  EXPECT_FALSE(c.IsSet());
}

TEST_F(ChronoTest, FormatsPlainTimesInHundredthsAndThousandths) {
  struct Case {
    CChrono value;
    const char* hundredths;
    const char* thousandths;
    const char* why;
  };
  // The fraction is cut, not rounded: 999 ms show as 99 hundredths. The sign stands once before
  // the whole text, and the day suffix appears only for a day count other than zero.
  const Case kCases[] = {
      {CChrono(), "00:00:00.00", "00:00:00.000", "unset"},
      {Raw(0, 0, 1), "00:00:00.00 +01", "00:00:00.000 +01", "a day count alone is a time"},
      {Raw(90000), "25:00:00.00", "25:00:00.000", "hours do not wrap at midnight"},
      {Raw(360000), "100:00:00.00", "100:00:00.000", "hours have no upper bound"},
      {Raw(3, 999), "00:00:03.99", "00:00:03.999", "hundredths are truncated"},
      {Raw(-5, 300), "-00:00:05.30", "-00:00:05.300", "sign in front of the whole text"},
      {NegativeFraction(300), "-00:00:00.30", "-00:00:00.300", "negative under a second"},
      {Raw(3723, 450, 2), "01:02:03.45 +02", "01:02:03.450 +02", "day suffix"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Format looks at the global on each call, so one value yields both texts; this assignment
    // also undoes the switch left by the previous case.
    g_bUseMilliIO = false;
    EXPECT_EQ(c.value.Format(), c.hundredths);
    g_bUseMilliIO = true;
    EXPECT_EQ(c.value.Format(), c.thousandths);
  }
}

TEST_F(ChronoTest, TimeTextHandsBackTheDayCount) {
  int32_t days = -1;
  EXPECT_EQ(CChrono().GetTimeText(days), "00:00:00.00");
  EXPECT_EQ(days, 0);
  EXPECT_EQ(Raw(3723, 456, 2).GetTimeText(days), "01:02:03.45");
  EXPECT_EQ(days, 2);
  g_bUseMilliIO = true;
  EXPECT_EQ(CChrono().GetTimeText(days), "00:00:00.000");
  EXPECT_EQ(Raw(3723, 456, 2).GetTimeText(days), "01:02:03.456");
}

TEST_F(ChronoTest, WholeSecondTextsRoundUpUnlessSetToTruncate) {
  struct Case {
    CChrono value;
    const char* rounded;    // default setting
    const char* truncated;  // "BIsSecondsRoundingLower", and FormatHMSTruncated always
    const char* why;
  };
  // One millisecond is enough to round up, and the carry runs through all parts: 3599.001 s
  // becomes 3600 s, shown as 01:00:00. Rounding goes away from zero, so -5.3 s reads as -6.
  const Case kCases[] = {
      {CChrono(), "00:00:00", "00:00:00", "unset"},
      {Raw(3, 999), "00:00:04", "00:00:03", "any milliseconds add a second"},
      {Raw(3, 1), "00:00:04", "00:00:03", "even one millisecond"},
      {Raw(3599, 1), "01:00:00", "00:59:59", "the added second carries into hours"},
      {Raw(-5, 300), "-00:00:06", "-00:00:05", "negative values round in magnitude"},
      {NegativeFraction(300), "-00:00:01", "-00:00:00", "and keep their sign under a second"},
      {Raw(3600, 0, 1), "01:00:00 +01", "01:00:00 +01", "day suffix"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    g_bIsSecondsRoundingLower = false;
    EXPECT_EQ(c.value.FormatHMS(), c.rounded);
    EXPECT_EQ(c.value.GetHMSText(), c.rounded);
    EXPECT_EQ(c.value.FormatHMSRounding(true), c.rounded);
    EXPECT_EQ(c.value.FormatHMSTruncated(), c.truncated);
    g_bIsSecondsRoundingLower = true;
    EXPECT_EQ(c.value.FormatHMS(), c.truncated);
    EXPECT_EQ(c.value.FormatHMSRounding(true), c.rounded);
    EXPECT_EQ(c.value.FormatHMSTruncated(), c.truncated);
  }
}

TEST_F(ChronoTest, SecondsTexts) {
  struct Case {
    CChrono value;
    const char* seconds;       // FormatSeconds, hundredths
    const char* secondsMilli;  // FormatSeconds, thousandths
    const char* whole;         // FormatWholeSeconds, rounding up
    const char* wholeLower;    // FormatWholeSeconds, truncating
    const char* why;
  };
  // An unset value has its own text, "0.00" in both precisions. When truncating, -0.3 s gives "0"
  // without a sign, where FormatHMSTruncated writes "-00:00:00".
  const Case kCases[] = {
      {CChrono(), "0.00", "0.00", "0", "0", "unset"},
      {Raw(5, 300), "5.30", "5.300", "6", "5", "a started second"},
      {Raw(5), "5.00", "5.000", "5", "5", "whole seconds stay"},
      {Raw(-5, 300), "-5.30", "-5.300", "-6", "-5", "negative: away from zero like FormatHMS"},
      {NegativeFraction(300), "-0.30", "-0.300", "-1", "0", "negative under a second"},
      {Raw(0, 300, 1), "0.30 +01", "0.300 +01", "1 +01", "0 +01", "day suffix"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.value.FormatSeconds(), c.seconds);
    EXPECT_EQ(c.value.FormatWholeSeconds(), c.whole);
    g_bUseMilliIO = true;
    g_bIsSecondsRoundingLower = true;
    EXPECT_EQ(c.value.FormatSeconds(), c.secondsMilli);
    EXPECT_EQ(c.value.FormatWholeSeconds(), c.wholeLower);
    // The first checks of the next case count on the defaults.
    g_bUseMilliIO = false;
    g_bIsSecondsRoundingLower = false;
  }
}

TEST_F(ChronoTest, LetterTexts) {
  struct Case {
    CChrono value;
    const char* letters;
    const char* fraction;       // hundredths
    const char* fractionMilli;  // thousandths
    const char* why;
  };
  // FormatLetters rounds to the nearest second, with exactly half going down, and picks its form
  // afterwards: 59.501 s becomes 60 and so "1m00s". FormatLettersFraction cuts the milliseconds
  // and picks the form from the unrounded time, so the same value stays "59s50".
  const Case kCases[] = {
      {CChrono(), "0m00s", "0m00s00", "0m00s000", "unset"},
      {Raw(59, 500), "59s", "59s50", "59s500", "exactly 500 ms rounds down"},
      {Raw(59, 501), "1m00s", "59s50", "59s501", "501 ms rounds up into the next form"},
      {Raw(3599, 600), "1h00m00s", "59m59s60", "59m59s600", "rounding reaches an hour"},
      {Raw(62, 5), "1m02s", "1m02s00", "1m02s005", "minutes form"},
      {Raw(3723, 450, 4), "1h02m03s", "1h02m03s45", "1h02m03s450", "no day suffix"},
      {Raw(-75), "-1m15s", "-1m15s00", "-1m15s000", "negative"},
      {NegativeFraction(600), "-1s", "-0s60", "-0s600", "negative under a second"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.value.FormatLetters(), c.letters);
    EXPECT_EQ(c.value.FormatLettersFraction(), c.fraction);
    g_bUseMilliIO = true;
    EXPECT_EQ(c.value.FormatLettersFraction(), c.fractionMilli);
    g_bUseMilliIO = false;
  }
}

TEST_F(ChronoTest, ShortAndDigitTexts) {
  EXPECT_EQ(CChrono().FormatShort(3), "00:00");
  EXPECT_EQ(Raw(2, 500).FormatShort(3), "2s50");  // below the threshold: with fraction
  EXPECT_EQ(Raw(3, 600).FormatShort(3), "4s");    // from the threshold on: whole letters
  // The threshold is compared with the signed value: -10 is below 0, so the form with a fraction
  // is used.
  EXPECT_EQ(Raw(-10).FormatShort(0), "-10s00");

  EXPECT_EQ(CChrono().FormatDigits(), "00000");
  // Hours, minutes and seconds are run together and padded with zeros to five digits: 1:02:03
  // gives 10203. A started second rounds up, and a day count leaves no trace in the text.
  EXPECT_EQ(Raw(3723).FormatDigits(), "10203");
  EXPECT_EQ(Raw(59).FormatDigits(), "00059");
  EXPECT_EQ(Raw(3599, 1).FormatDigits(), "10000");  // rounded up with carries
  EXPECT_EQ(Raw(3723, 0, 2).FormatDigits(), "10203");
}

// The parts before the fraction have to be plain numbers as well: "1:-2:03.45" counts 0 because of
// its inner sign, although two digits follow the dot.
TEST_F(ChronoTest, CountsDecimalsOfFourPartTexts) {
  struct Case {
    const char* text;
    int decimals;
  };
  // Only the digits of the fraction count: a CR, blanks or text after them do not.
  const Case kCases[] = {{"1:02:03.5", 1},    {"1:02:03.45", 2},   {"1:02:03.456", 3},
                         {"1.2.3.4567", 4},   {"1:02:03", 0},      {"12:34", 0},
                         {"a.b.c.d", 0},      {"-0:00:05.30", 2},  {"1:02:03.45xyz", 2},
                         {"1:00:00.45\r", 2}, {"1:00:00.45  ", 2}, {"1:00:00.70000", 5},
                         {"1:02:03.-12", 0},  {"1:02:03. 45", 0},  {"1:-2:03.45", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CountTimeTextDecimals(c.text), c.decimals);
  }
}

TEST_F(ChronoTest, ParseAutoReadsTheFractionByItsLength) {
  struct Case {
    std::string text;
    bool ok;
    int64_t ms;  // signed milliseconds
    const char* why;
  };
  // Widened to 64 bits before the multiplication, which would overflow 32. The largest time is
  // 596523 * 3600 + 14 * 60 + 7 = 2147483647 s; one second more is refused.
  constexpr int64_t kMaxMs = int64_t{kMaxSeconds} * 1000;
  // The fraction is read as decimals of a second and cut at the millisecond: .5 is 500 ms, .0045
  // is 4 ms. The one sign allowed is a minus before the whole text. In the last case 60 blanks
  // leave just "1:0" within the 63 characters read, which is two parts and so a failure.
  const Case kCases[] = {
      {"1:02:03.5", true, 3723500, "one digit: tenths"},
      {"1:02:03.45", true, 3723450, "two digits: hundredths"},
      {"1:02:03.456", true, 3723456, "three digits: thousandths"},
      {"1:02:03.4567", true, 3723456, "four digits: to the millisecond, never carried"},
      {"1:00:00.70000", true, 3600700, "five digits do not wrap through 16 bits"},
      {"1:00:00.0045", true, 3600004, "leading zeros of a long fraction count"},
      {"1:00:00.99999999999999999999", true, 3600999, "any number of digits"},
      {"1:00:00.45\r", true, 3600450, "a CR after the fraction is no digit"},
      {"1:00:00.45  ", true, 3600450, "nor are trailing blanks"},
      {"1:02:03", true, 3723000, "no fraction"},
      {"1.02.03.45", true, 3723450, "dots and colons are the same"},
      {"-0:00:05.30", true, -5300, "negative"},
      {"-0:00:00.50", true, -500, "negative under a second keeps its sign"},
      {"-0:00:00.001", true, -1, "down to the millisecond"},
      {" -0:00:05.30", true, -5300, "blanks before the sign"},
      {" 1:02:03", true, 3723000, "blanks before a number"},
      {"1:02:03.45xyz", true, 3723450, "text after the last part is ignored"},
      {"0:59:60", true, 3600000, "60 seconds carry"},
      {"596523:14:07", true, kMaxMs, "largest time"},
      {"596523:14:07.999", true, kMaxMs + 999, "largest time with its fraction"},
      {"-596523:14:08", true, int64_t{kMinSeconds} * 1000, "smallest time"},
      {"-596523:14:08.999", true, int64_t{kMinSeconds} * 1000 - 999, "and its fraction"},
      {"12:34", false, 0, "two parts"},
      {"", false, 0, "empty"},
      {"abc", false, 0, "no number"},
      {"1:02:03.-12", false, 0, "a fraction with its own sign"},
      {"1:02:03. 45", false, 0, "a fraction after blanks"},
      {"0:0:-2147483648", false, 0, "an inner part with its own sign"},
      {"-0:0:-2147483648", false, 0, "an inner sign after the sign of the text"},
      {"1:-30:00", false, 0, "a negative minute"},
      {"+1:02:03", false, 0, "parts carry no sign"},
      {"596523:14:08", false, 0, "beyond 32 bits"},
      {"-596523:14:09", false, 0, "beyond 32 bits below zero"},
      {"99999999999:00:00", false, 0, "hours beyond 32 bits"},
      {"0:0:4294967295", false, 0, "seconds beyond 32 bits"},
      {std::string(60, ' ') + "1:02:03", false, 0, "only 63 characters are read"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Filled beforehand, so each case proves that the old time and days are gone: replaced by the
    // new time without days on success, by the unset value on failure.
    CChrono t = Raw(9, 9, 9);
    EXPECT_EQ(t.ParseAuto(c.text), c.ok);
    EXPECT_TRUE(Signed(t, c.ms, 0));
    if (!c.ok) {
      EXPECT_FALSE(t.IsSet());
    }
  }
}

// The unit comes from the parser, not the text: .5 is 50 ms in hundredths, 500 in tenths and 5 in
// thousandths. With .45 the tenths parser has one digit too many and falls back to decimals, 450
// ms. ParseThousandths refuses a text without a fraction, which the other two accept.
TEST_F(ChronoTest, FixedPrecisionParsers) {
  struct Case {
    const char* text;
    int hundredths;  // ms, or -1 for a failure
    int tenths;
    int thousandths;
  };
  // Up to its precision a fraction counts in that unit; longer, it is decimals of a second.
  const Case kCases[] = {
      {"1:02:03.5", 50, 500, 5},      {"1:02:03.45", 450, 450, 45},
      {"1:02:03.456", 456, 456, 456}, {"1:02:03.4567", 456, 456, 456},
      {"1:02:03.05", 50, 50, 5},      {"1:02:03", 0, 0, -1},
      {"1:02", -1, -1, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    auto check = [&](bool ok, const CChrono& t, int expected) {
      EXPECT_EQ(ok, expected >= 0);
      if (expected >= 0) {
        const CChrono want = [&] {
          CChrono w;
          w.SetTime(1, 2, 3, expected);
          return w;
        }();
        EXPECT_EQ(t, want);
      } else {
        EXPECT_FALSE(t.IsSet());
      }
    };
    CChrono t;
    // The parse has finished before check looks at t, because t is passed by reference. Passed by
    // value, the copy could be taken before the parse, since the order of evaluating arguments is
    // not fixed.
    check(t.ParseHundredths(c.text), t, c.hundredths);
    check(t.ParseTenths(c.text), t, c.tenths);
    check(t.ParseThousandths(c.text), t, c.thousandths);
  }
}

TEST_F(ChronoTest, ParseHumanReadsWhatPeopleType) {
  struct Case {
    const char* text;
    bool ok;
    int32_t seconds;
    uint16_t ms;
    const char* why;
  };
  // A run of bare digits is read by its length: four are mmss, five hmmss, six hhmmss, while two
  // or seven are refused; "0203" is 2 * 60 + 3 = 123 s. A leading minus covers the whole time, and
  // a sign on any later part makes the text fail.
  const Case kCases[] = {
      {"1:02:03.45", true, 3723, 450, "standard text goes to ParseAuto"},
      {"1:02:03", true, 3723, 0, "three parts"},
      {"1h02'03", true, 3723, 0, "hours h minutes quote"},
      {"1h02'03\"", true, 3723, 0, "with the closing double quote"},
      {"1h02mn03", true, 3723, 0, "hours h minutes mn"},
      {"2mn30", true, 150, 0, "minutes mn seconds"},
      {"010203", true, 3723, 0, "hhmmss"},
      {"10203", true, 3723, 0, "hmmss"},
      {"0203", true, 123, 0, "mmss"},
      {"02'03", true, 123, 0, "mm'ss"},
      {"02\"03", true, 123, 0, "a double quote reads as a quote"},
      {"-0203", true, -123, 0, "negative"},
      {"-0h0'-2147483648", false, 0, 0, "an inner part with its own sign"},
      {"1h-02'03", false, 0, 0, "a negative minute"},
      {"-2mn-30", false, 0, 0, "a negative second"},
      {"1:02:03.-12", false, 0, 0, "a signed fraction is no three-part time"},
      {"596524h00'00", false, 0, 0, "beyond 32 bits"},
      {"02a03", false, 0, 0, "letter in a digit form"},
      {"0a'03", false, 0, 0, "letter in mm'ss"},
      {"01a203", false, 0, 0, "letter in hhmmss"},
      {"1:02", false, 0, 0, "two parts of nothing"},
      {"12", false, 0, 0, "too short"},
      {"1234567", false, 0, 0, "too long"},
      {"", false, 0, 0, "empty"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CChrono t = Raw(9, 9, 9);
    EXPECT_EQ(t.ParseHuman(c.text), c.ok);
    EXPECT_TRUE(ChronoFields(t, c.seconds, c.ms, 0));
  }
}

TEST_F(ChronoTest, SetTimeCarriesAndKeepsTheDayCount) {
  struct Case {
    int32_t h, m, s, ms;
    int32_t seconds;
    uint16_t millis;
    const char* why;
  };
  // The parts are summed as given: 59 minutes and 125 seconds are 3540 + 125 = 3665 s. The
  // milliseconds pass through 16 bits first, so 65541 counts as 5.
  const Case kCases[] = {
      {0, 0, 0, 1500, 1, 500, "milliseconds carry"},
      {0, 59, 125, 0, 3665, 0, "seconds carry into minutes and hours"},
      {1, -30, 0, 0, 1800, 0, "negative parts enter the sum"},
      {0, 0, 0, 65536 + 5, 0, 5, "milliseconds are taken as 16 bits"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CChrono t;
    // Unlike the parsers, SetTime leaves the day count alone.
    t.SetDayCount(2);
    t.SetTime(c.h, c.m, c.s, c.ms);
    EXPECT_TRUE(ChronoFields(t, c.seconds, c.millis, 2));
  }
}

TEST_F(ChronoTest, SetFromSecondsRoundsToTheMillisecond) {
  struct Case {
    double x;
    int32_t seconds;
    uint16_t ms;
    const char* why;
  };
  // The value is rounded in milliseconds and then split: 2.9996 s is 2999.6 ms, rounded to 3000,
  // so 3 s and 0 ms. Beyond the range it is held at the limit without milliseconds, equally far
  // from zero on both sides.
  const Case kCases[] = {
      {1.2344, 1, 234, "rounded down"},
      {1.2346, 1, 235, "rounded up"},
      {2.9996, 3, 0, "1000 ms carry into the seconds"},
      {-2.9996, -3, 0, "negative carry"},
      {-5.3, -5, 300, "negative value"},
      {-0.25, 0, 250, "less than a second below zero (sign checked below)"},
      {0, 0, 0, "zero"},
      {1e12, std::numeric_limits<int32_t>::max(), 0, "beyond 32 bits: the largest time"},
      {-1e12, -std::numeric_limits<int32_t>::max(), 0, "and the smallest"},
      {std::nan(""), 0, 0, "not a number: zero"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CChrono t;
    t.SetDayCount(4);
    t.SetFromSeconds(c.x);
    EXPECT_TRUE(ChronoFields(t, c.seconds, c.ms, 4));
    // A sign is expected only if something is left after rounding. This is the check that covers
    // -0.25, whose seconds field is 0.
    EXPECT_EQ(t.IsNegative(), c.x < 0 && (c.seconds != 0 || c.ms != 0));
  }
  CChrono tiny;
  tiny.SetFromSeconds(-0.0004);
  EXPECT_FALSE(tiny.IsSet()) << "rounded to nothing: no sign left";
  EXPECT_FALSE(tiny.IsNegative());
}

TEST_F(ChronoTest, Readers) {
  // There are two readings of a negative value: GetSignedSeconds applies the sign to the
  // milliseconds too and gives -5.3, while GetSeconds adds them to the seconds field, -5 + 0.3 =
  // -4.7.
  EXPECT_DOUBLE_EQ(Raw(-5, 300).GetSignedSeconds(), -5.3);
  EXPECT_DOUBLE_EQ(Raw(5, 300, 7).GetSignedSeconds(), 5.3);
  EXPECT_DOUBLE_EQ(Raw(-5, 300).GetSeconds(), -4.7);
  EXPECT_DOUBLE_EQ(CChrono().GetSeconds(), 0);
  // GetRoundedSeconds ignores less than a hundredth: 9 ms are dropped, 10 ms add a second.
  // GetHours builds on it, so 7199.5 s count as 7200, exactly 2 hours.
  EXPECT_EQ(Raw(5, 9).GetRoundedSeconds(), 5);
  EXPECT_EQ(Raw(5, 10).GetRoundedSeconds(), 6);
  EXPECT_EQ(CChrono().GetRoundedSeconds(), 0);
  EXPECT_DOUBLE_EQ(Raw(7199, 500).GetHours(), 2.0);
  EXPECT_DOUBLE_EQ(NegativeFraction(300).GetSignedSeconds(), -0.3);
  EXPECT_EQ(NegativeFraction(300).GetSignedMilliseconds(), -300);
}

// The largest time rounds past the 32-bit seconds without wrapping.
TEST_F(ChronoTest, RoundingAtTheLimits) {
  struct Case {
    CChrono value;
    int64_t rounded;
  };
  // The added second is +1 on either side of zero, so the smallest value with 999 ms goes to
  // kMinSeconds + 1. At the top the result is 2147483648, which needs the 64-bit type.
  const Case kCases[] = {
      {Raw(kMaxSeconds, 500), int64_t{kMaxSeconds} + 1},
      {Raw(kMaxSeconds, 9), kMaxSeconds},
      {Raw(kMinSeconds, 999), int64_t{kMinSeconds} + 1},
      {Raw(kMinSeconds), kMinSeconds},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value.Format());
    EXPECT_EQ(c.value.GetRoundedSeconds(), c.rounded);
    EXPECT_DOUBLE_EQ(c.value.GetHours(), static_cast<double>(c.rounded) / 3600.0);
  }
}

TEST_F(ChronoTest, ArithmeticInSecondsWithDaysApart) {
  struct Case {
    CChrono result;
    int64_t ms;  // signed milliseconds
    int32_t days;
    const char* why;
  };
  // Sums work on signed milliseconds, so a sign under a second survives: 300 - 400 = -100. Days
  // are added or subtracted apart, and a time that overflows is held at the largest whole second.
  // Division rounds to the millisecond, 11999 / 2 = 5999.5 to 6000, and drops the days. GetAverage
  // gives unset for a count of zero or a value with days. GetWholeSecondsGap rounds started
  // seconds up before it subtracts: 10.001 s becomes 11, less 5 is 6.
  const Case kCases[] = {
      {Raw(0, 300) + Raw(0, 400), 700, 0, "0.3 + 0.4"},
      {Raw(0, 300) - Raw(0, 400), -100, 0, "0.3 - 0.4 keeps its sign"},
      {NegativeFraction(300) + NegativeFraction(400), -700, 0, "two negatives under a second"},
      {NegativeFraction(300) + Raw(0, 300), 0, 0, "-0.3 + 0.3: unset"},
      {NegativeFraction(300) - Raw(0, 800), -1100, 0, "into whole seconds below zero"},
      {Raw(-1, 200) + Raw(1), -200, 0, "out of whole seconds below zero"},
      {Raw(-5, 300) + Raw(5, 300), 0, 0, "back to unset"},
      {Raw(36000, 0, 1) + Raw(3600), 39600000, 1, "day counts add apart"},
      {Raw(3600) - Raw(7200, 0, 1), -3600000, -1, "and subtract apart"},
      {CChrono() + Raw(5), 5000, 0, "unset counts as zero"},
      {Raw(0, 999) + Raw(0, 1), 1000, 0, "milliseconds carry into the second"},
      {Raw(kMaxSeconds, 999) + Raw(1), int64_t{kMaxSeconds} * 1000, 0,
       "beyond the seconds field: held at its largest"},
      {Raw(kMinSeconds) - Raw(1, 500), -int64_t{kMaxSeconds} * 1000, 0,
       "and at its largest below zero"},
      {Raw(11, 999) / 2, 6000, 0, "11.999 / 2 rounds to 6.000"},
      {Raw(10, 0, 3) / 2, 5000, 0, "division drops the day count"},
      {Raw(10) / 0, 0, 0, "division by zero: unset"},
      {Raw(-7) / 2, -3500, 0, "negative quotient"},
      {Raw(-1) / 4, -250, 0, "negative quotient under a second"},
      {Raw(11, 999).GetAverage(2), 6000, 0, "average"},
      {Raw(10).GetAverage(0), 0, 0, "average of none"},
      {CChrono().GetAverage(2), 0, 0, "average of unset"},
      {Raw(10, 0, 1).GetAverage(2), 0, 0, "no average across days"},
      {Raw(10, 1).GetWholeSecondsGap(Raw(5)), 6000, 0, "a started second counts whole"},
      {Raw(5).GetWholeSecondsGap(Raw(10, 1, 2)), 6000, 0, "absolute, days ignored"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_TRUE(Signed(c.result, c.ms, c.days));
  }
  EXPECT_TRUE(Raw(0, 300) - Raw(0, 400) == NegativeFraction(100));
  EXPECT_TRUE(NegativeFraction(100) != Raw(0, 100)) << "the sign is part of the value";
}

TEST_F(ChronoTest, UnsetSortsLastAndDaysOrderFirst) {
  struct Case {
    CChrono a, b;
    bool lt, le, gt, ge;
    const char* why;
  };
  // Unset comes after the set values although its fields are zero. Among set values the day count
  // decides first, then the signed time: 10:00 on day 1 is after 11:00 on day 0, and -5 s on day 1
  // is after 25 hours on day 0.
  const Case kCases[] = {
      {Raw(5), CChrono(), true, true, false, false, "set before unset"},
      {CChrono(), Raw(5), false, false, true, true, "unset after set"},
      {Raw(0, 0, 1), CChrono(), true, true, false, false, "a day count alone is set"},
      {CChrono(), CChrono(), false, true, false, true, "two unset are equal"},
      {Raw(-5), Raw(1), true, true, false, false, "negative first"},
      {NegativeFraction(400), Raw(0, 300), true, true, false, false, "-0.4 before 0.3"},
      {NegativeFraction(400), NegativeFraction(300), true, true, false, false, "-0.4 before -0.3"},
      {Raw(-1), NegativeFraction(999), true, true, false, false, "-1 before -0.999"},
      {Raw(36000, 0, 1), Raw(39600), false, false, true, true, "10:00 +01 after 11:00"},
      {Raw(86399, 999), Raw(0, 0, 1), true, true, false, false, "end of a day before the next"},
      {Raw(-5, 0, 1), Raw(90000), false, false, true, true, "the day counts before the sign"},
      {Raw(5, 0, 0), Raw(5, 0, 1), true, true, false, false, "equal seconds: by day count"},
      {Raw(5, 1, 1), Raw(5, 1, 1), false, true, false, true, "equal"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.a < c.b, c.lt);
    EXPECT_EQ(c.a <= c.b, c.le);
    EXPECT_EQ(c.a > c.b, c.gt);
    EXPECT_EQ(c.a >= c.b, c.ge);
  }
  EXPECT_TRUE(Raw(5, 1, 1) == Raw(5, 1, 1));
  EXPECT_TRUE(Raw(5, 1, 1) != Raw(5, 1, 0));
  EXPECT_TRUE(Raw(5, 1, 1) != Raw(5, 2, 1));
}

// The sorts compare day counts, then whole milliseconds: they must order as Compare does, the
// sign carried by the seconds included.
TEST_F(ChronoTest, SignedMillisecondsOrderAsCompare) {
  // An unset value must stay out of this list: its key would be day 0 and 0 ms, ahead of the
  // positive times, while the comparison operators put it last.
  const CChrono values[] = {Raw(0, 250),           Raw(0, 999),          Raw(1, 0),
                            Raw(-1, 500),          Raw(-1, 0),           Raw(-2, 999),
                            Raw(86399, 999),       Raw(7, 5, 1),         Raw(7, 5, 0),
                            Raw(-7, 5, 2),         Raw(2147483, 647),    NegativeFraction(1),
                            NegativeFraction(999), NegativeFraction(500)};
  for (const CChrono& a : values) {
    for (const CChrono& b : values) {
      const auto order = [](const CChrono& c) {
        return std::make_pair(c.GetDayCount(), c.GetSignedMilliseconds());
      };
      const int byKey = order(a) < order(b) ? -1 : (order(b) < order(a) ? 1 : 0);
      EXPECT_EQ(byKey, a < b ? -1 : (b < a ? 1 : 0))
          << a.GetSignedMilliseconds() << " vs " << b.GetSignedMilliseconds();
    }
  }
  EXPECT_EQ(Raw(-1, 500).GetSignedMilliseconds(), -1500);
  EXPECT_EQ(Raw(0, 250).GetSignedMilliseconds(), 250);
}

TEST_F(ChronoTest, AverageSpeedAndPace) {
  struct Case {
    CChrono value;
    double km;
    double minAvg;
    const char* average;
    const char* pace;
    const char* why;
  };
  // Pace is the inverse of speed: 3600 s over 10 km is 10.00 km/h and 360 s per km, so 6'00. Below
  // the minimum speed the text becomes the time for 100 m: 2 km hold 20 such stretches, so 3600 /
  // 20 = 180 s, 03:00. The average takes its minimum from the global while the pace keeps 3 km/h,
  // so 3 km/h with a minimum of 5 gives 02:00/100m beside 20'00.
  const Case kCases[] = {
      {Raw(3600), 10, 3, "10.00", "6'00", "10 km/h"},
      {Raw(2400), 10, 3, "15.00", "4'00", "15 km/h"},
      {Raw(3600), 5, 3, " 5.00", "12'00", "speed padded to five characters"},
      {Raw(3600), 100, 3, ">>.>>", ">'>>", "90 km/h and more"},
      {Raw(3600), 2, 3, "03:00/100m", "03:00/100m", "below 3 km/h: per 100 m"},
      {Raw(3600), 1, 3, "06:00/100m", "06:00/100m", "1 km/h"},
      {Raw(3600), 3, 5, "02:00/100m", "20'00", "the setting moves only the average"},
      {CChrono(), 10, 3, "??.??", "?'??", "unset"},
      {Raw(3600), 0.01, 3, "?'??", "?'??", "no distance"},
      {Raw(3600, 0, 1), 10, 3, "", "", "across days"},
      {Raw(3600), std::nan(""), 3, "?'??", "?'??", "a distance that is no number"},
      {Raw(3600), std::numeric_limits<double>::infinity(), 3, "?'??", "?'??", "infinite"},
      {Raw(3600), -std::numeric_limits<double>::infinity(), 3, "?'??", "?'??", "minus infinite"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    g_dMinAvgKmH = c.minAvg;
    EXPECT_EQ(c.value.FormatAverage(c.km), c.average);
    EXPECT_EQ(c.value.FormatPace(c.km), c.pace);
  }
}

TEST_F(ChronoTest, ClockTextsInLocalTime) {
  const CChrono t = Raw(kSunday, 450);
  const CChrono withDay = Raw(kSunday, 450, 1);
  EXPECT_EQ(t.FormatClockTime(), "09:05:09");
  EXPECT_EQ(withDay.FormatClockTime(), "09:05:09 +01");
  EXPECT_EQ(t.FormatClockTimeHM(), "09:05");
  EXPECT_EQ(withDay.FormatClockTimeHM(), "09:05 +01");
  EXPECT_EQ(withDay.FormatClockTimeFraction(), "09:05:09.45");
  EXPECT_EQ(withDay.FormatClockTimeFractionDays(), "09:05:09.45 +01");
  EXPECT_EQ(t.FormatTimestamp(), "Sun Dec 13 09:05:09 2026");
  EXPECT_EQ(t.FormatDateYYYYMMDD(), "20261213");
  EXPECT_EQ(t.FormatLongDate(), "Dim 13 Décembre 2026");
  // 100 days earlier is still summer time, so the same second of the UTC day reads 10:05:09
  // instead of 09:05:09. The long date uses French names, the timestamp English ones.
  EXPECT_EQ(Raw(kSunday - 86400 * 100).FormatLongDate(), "Ven 04 Septembre 2026");
  EXPECT_EQ(Raw(kSunday - 86400 * 100).FormatClockTime(), "10:05:09");  // summer time
  g_bUseMilliIO = true;
  EXPECT_EQ(withDay.FormatClockTimeFraction(), "09:05:09.450");
  EXPECT_EQ(withDay.FormatClockTimeFractionDays(), "09:05:09.450 +01");

  struct Unset {
    std::string (CChrono::*format)() const;
    const char* hundredths;
    const char* thousandths;
  };
  // An unset value gets a fixed text, or none for the long date, and is not read as the first
  // moment of 1970, which would show 01:00:00 in Paris.
  const Unset kUnset[] = {
      {&CChrono::FormatClockTime, "00:00:00", "00:00:00"},
      {&CChrono::FormatClockTimeHM, "??h??", "??h??"},
      {&CChrono::FormatClockTimeFraction, "00:00:00.00", "00:00:00.00"},
      {&CChrono::FormatClockTimeFractionDays, "00:00:00.00", "00:00:00.000"},
      {&CChrono::FormatTimestamp, "00-00-00.00", "00-00-00.000"},
      {&CChrono::FormatLongDate, "", ""},
  };
  for (const Unset& u : kUnset) {
    SCOPED_TRACE(u.hundredths);
    g_bUseMilliIO = false;
    EXPECT_EQ((CChrono().*u.format)(), u.hundredths);
    g_bUseMilliIO = true;
    EXPECT_EQ((CChrono().*u.format)(), u.thousandths);
  }
}

TEST_F(ChronoTest, PlainTimesHaveNoDateInAnyTimeZone) {
  EXPECT_FALSE(Raw(kSunday).HasNoDate());
  EXPECT_TRUE(Raw(3600).HasNoDate());
  EXPECT_TRUE(Raw(90000).HasNoDate());
  EXPECT_EQ(Raw(3600).FormatLongDate(), "");
  // West of Greenwich a plain time of 1 hour falls on 31 December 1969.
  testkit::ScopedEnv west("TZ", std::string("EST5"));
  // Needed again because the call in SetUp took in the Paris rules.
  tzset();
  EXPECT_TRUE(Raw(3600).HasNoDate());
  EXPECT_EQ(Raw(3600).FormatLongDate(), "");
  EXPECT_FALSE(Raw(kSunday).HasNoDate());
}

// A value without a date (a start typed as a time of day, a plain time past 24 hours) is shown
// by the clock texts as the time it is: the zone, east or west of Greenwich, does not move it.
TEST_F(ChronoTest, PlainTimesShowAsTheyAreInAnyTimeZone) {
  struct Case {
    const char* zone;
    const char* reading;  // a clock reading in that zone, for comparison
  };
  const Case kCases[] = {
      {testkit::kParisTimeZone, "09:05:09"},
      {"EST5", "03:05:09"},
      {"UTC0", "08:05:09"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.zone);
    testkit::ScopedTimeZone in(c.zone);
    // Read as a moment, these 34200 s would show 10:30 in Paris and 04:30 under EST5; 09:30 in all
    // three zones proves that no offset is applied.
    const CChrono start = Raw(9 * 3600 + 30 * 60, 120);
    EXPECT_EQ(start.FormatClockTime(), "09:30:00");
    EXPECT_EQ(start.FormatClockTimeHM(), "09:30");
    EXPECT_EQ(start.FormatClockTimeFraction(), "09:30:00.12");
    EXPECT_EQ(start.FormatTimestamp(), "Thu Jan  1 09:30:00 1970");
    // The hours wrap here, 30 - 24 = 6, where Format would write 30:00:00. The +01 comes from the
    // day count, not from the wrap.
    EXPECT_EQ(Raw(30 * 3600, 0, 1).FormatClockTimeFractionDays(), "06:00:00.00 +01")
        << "past 24 hours";
    EXPECT_EQ(Raw(1).FormatClockTime(), "00:00:01") << "the start a runner file with times gives";
    EXPECT_EQ(Raw(kSunday).FormatClockTime(), c.reading);
  }
}

TEST_F(ChronoTest, NowFromTheInstalledClock) {
  // The clock is given local time: 09:05:09 in Paris is the moment kSunday, so the fixture's time
  // zone has to be in place by now.
  testkit::ScopedClock clock(2026, 12, 13, 9, 5, 9);
  clock.Clock().Advance(std::chrono::milliseconds(250));
  CChrono t;
  t.SetDayCount(3);
  t.SetToCurrentTimestamp();
  EXPECT_TRUE(ChronoFields(t, kSunday, 250, 3));
  t.SetToCurrentTimeOfDay();
  EXPECT_TRUE(ChronoFields(t, 9 * 3600 + 5 * 60 + 9, 250, 3));
  CChrono midnight;
  midnight.SetToStartOfToday();
  // Local midnight lies 32709 s before the clock's time, at 23:00 UTC of the day before. The
  // clock's 250 ms are dropped.
  EXPECT_TRUE(ChronoFields(midnight, kSunday - (9 * 3600 + 5 * 60 + 9), 0));
  EXPECT_EQ(midnight.FormatClockTime(), "00:00:00");
}

TEST_F(ChronoTest, ArchiveRecordOfTwelveBytes) {
  platform::Archive out;
  Raw(-2, 345, 3).Serialize(out);
  // Low byte first: -2 is FE FF FF FF, and 345 is 0x0159, written 59 01. The reserved words are
  // zero because whole negative seconds carry their own sign.
  EXPECT_EQ(out.GetBytes(), Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0x59, 0x01, 0, 0, 0, 0, 0x03, 0}));

  struct Case {
    std::string bytes;
    int32_t seconds;
    uint16_t ms;
    int32_t days;
    const char* why;
  };
  // The first reserved word is a sign only if it is exactly 1 and the seconds are zero: beside 5 s
  // a 1 changes nothing, and 0xAAAA is no mark at all. The day word 0xFFFF reads as 65535, not -1.
  const Case kCases[] = {
      {Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0x59, 0x01, 0, 0, 0, 0, 0x03, 0}), -2, 345, 3, "as written"},
      {Bytes({1, 0, 0, 0, 0, 0, 0xAA, 0xAA, 0x55, 0x55, 0, 0}), 1, 0, 0, "reserved words ignored"},
      {Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}), 0, 0, 65535, "day count is unsigned"},
      {Bytes({0, 0, 0, 0, 0xE7, 0x03, 0, 0, 0, 0, 0, 0}), 0, 999, 0, "999 ms is the most"},
      {Bytes({5, 0, 0, 0, 0x2C, 0x01, 1, 0, 0, 0, 0, 0}), 5, 300, 0, "sign mark of whole seconds"},
      {Bytes({0, 0, 0, 0, 0x2C, 0x01, 0xAA, 0xAA, 0, 0, 0, 0}), 0, 300, 0, "not a sign mark"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    platform::Archive in(c.bytes);
    CChrono t;
    t.Serialize(in);
    EXPECT_TRUE(ChronoFields(t, c.seconds, c.ms, c.days));
    // The seconds alone tell the sign in this table, because none of its records with zero seconds
    // carries the mark.
    EXPECT_EQ(t.IsNegative(), c.seconds < 0);
    EXPECT_TRUE(in.IsAtEnd());
  }

  // A negative value of less than a second marks its sign in the first reserved word.
  platform::Archive negative;
  NegativeFraction(300).Serialize(negative);
  EXPECT_EQ(negative.GetBytes(), Bytes({0, 0, 0, 0, 0x2C, 0x01, 1, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(Signed(NegativeFraction(300), -300));
}

// A millisecond word above 999 is a damaged record: "00:00:01.6553" is no time.
TEST_F(ChronoTest, RecordWithTooManyMillisecondsIsRefused) {
  for (int ms : {1000, 6553, 0xFFFF}) {
    SCOPED_TRACE(ms);
    for (bool days : {true, false}) {
      platform::Archive out;
      out << int32_t{1} << static_cast<uint16_t>(ms) << uint16_t{0} << uint16_t{0};
      if (days) out << uint16_t{2};
      platform::Archive in(out.GetBytes());
      // Must agree with whether the day word was written, since nothing in the record tells its
      // length.
      in.SetDayCountPresent(days);
      CChrono t = Raw(7, 7, 7);
      // A try block instead of EXPECT_THROW, because the code inside the error has to be read too.
      try {
        t.Serialize(in);
        ADD_FAILURE() << "accepted";
      } catch (const platform::ArchiveError& e) {
        EXPECT_EQ(e.GetCode(), platform::ArchiveError::Code::BadValue);
      }
      // A refused record must leave the old time whole, with no field already overwritten.
      EXPECT_EQ(t, Raw(7, 7, 7));
    }
  }
}

TEST_F(ChronoTest, OlderFilesHaveTenByteRecordsWithoutDays) {
  // A stream of three records as an old competition file holds them, and the same with
  // the day-count word: the switch belongs to each archive, so both read side by side.
  const CChrono values[] = {Raw(3723, 450, 2), Raw(-5, 300), Raw(90000, 1, 1)};
  platform::Archive oldOut, newOut;
  oldOut.SetDayCountPresent(false);
  // v is a copy because Serialize works in both directions and may change its object.
  for (CChrono v : values) {
    v.Serialize(oldOut);
    v.Serialize(newOut);
  }
  ASSERT_EQ(oldOut.GetBytes().size(), 30u);
  ASSERT_EQ(newOut.GetBytes().size(), 36u);
  // 3723 is 0x0E8B and 450 is 0x01C2, low byte first. The record ends after the reserved words,
  // and the two days of the value are lost.
  EXPECT_EQ(oldOut.GetBytes().substr(0, 10), Bytes({0x8B, 0x0E, 0, 0, 0xC2, 0x01, 0, 0, 0, 0}));

  platform::Archive oldIn(oldOut.GetBytes()), newIn(newOut.GetBytes());
  // Without this call the reader would take 12 bytes for each record and run into the next one.
  oldIn.SetDayCountPresent(false);
  for (const CChrono& v : values) {
    CChrono fromOld, fromNew;
    fromOld.Serialize(oldIn);
    fromNew.Serialize(newIn);
    EXPECT_TRUE(ChronoFields(fromOld, v.GetSecondsField(), v.GetMilliseconds(), 0));
    EXPECT_EQ(fromNew, v);
  }
  EXPECT_TRUE(oldIn.IsAtEnd());
  EXPECT_TRUE(newIn.IsAtEnd());
}

// The record's day count is one unsigned word: a count it cannot hold is refused before
// anything is written, instead of coming back as another time (-1 as 65535 days).
TEST_F(ChronoTest, DayCountTheRecordCannotHoldIsRefused) {
  struct Case {
    int32_t days;
    bool stored;
    const char* why;
  };
  // Cut to 16 bits, 65536 would come back as 0 days. The smallest count is written as a difference
  // because the literal 2147483648 does not fit a 32-bit int.
  const Case kCases[] = {{0, true, "no day"},
                         {65535, true, "the largest count the word holds"},
                         {-1, false, "a negative count"},
                         {65536, false, "one beyond the word"},
                         {-2147483647 - 1, false, "the smallest 32-bit count"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    platform::Archive out;
    // A byte ahead of the record, so that a refusal can be seen to leave earlier content in place.
    out << uint8_t{7};
    CChrono t = Raw(3723, 450);
    t.SetDayCount(c.days);
    if (c.stored) {
      t.Serialize(out);
      platform::Archive in(out.GetBytes());
      uint8_t first = 0;
      in >> first;
      CChrono back;
      back.Serialize(in);
      EXPECT_EQ(back, t);
    } else {
      try {
        t.Serialize(out);
        ADD_FAILURE() << "stored";
      } catch (const platform::ArchiveError& e) {
        EXPECT_EQ(e.GetCode(), platform::ArchiveError::Code::BadValue);
      }
      EXPECT_EQ(out.GetBytes(), Bytes({7})) << "nothing of the record is written";
    }
  }
  // A record without the day-count word holds no day count to refuse.
  platform::Archive old;
  old.SetDayCountPresent(false);
  CChrono negative = Raw(5);
  negative.SetDayCount(-1);
  negative.Serialize(old);
  EXPECT_EQ(old.GetBytes().size(), 10u);
}

TEST_F(ChronoTest, TruncatedRecordFailsAndLeavesTheValue) {
  const std::string record = Bytes({1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0});
  for (bool days : {true, false}) {
    // Stops one short of the full length, so at least one byte is missing whether the cut falls
    // inside a field or between two. Without the day word ten bytes are already a whole record,
    // hence the lower bound.
    for (size_t cut = 0; cut < (days ? 12u : 10u); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut) + (days ? " of 12" : " of 10"));
      platform::Archive in(record.substr(0, cut));
      in.SetDayCountPresent(days);
      CChrono t = Raw(7, 7, 7);
      EXPECT_THROW(t.Serialize(in), platform::ArchiveError);
      EXPECT_EQ(t, Raw(7, 7, 7));
    }
  }
}

TEST_F(ChronoTest, WrittenWithItsClassInformation) {
  platform::Archive out;
  const CChrono value = Raw(3723, 450, 2);
  // The wrapper lets a plain value be stored through an object pointer, yet the class name that
  // reaches the archive is "CChrono".
  const CChronoObject object(value);
  out.WriteObject(&object);
  out.WriteObject(nullptr);
  // The class information ends with the length of the name, 7, and the name itself. The 12 bytes
  // of the record follow, and the last two zeros are what the null pointer leaves.
  EXPECT_EQ(out.GetBytes(), Bytes({0xFF, 0xFF, 85, 0, 7, 0}) + "CChrono" +
                                Bytes({0x8B, 0x0E, 0, 0, 0xC2, 0x01, 0, 0, 0, 0, 2, 0, 0, 0}));
  platform::Archive in(out.GetBytes());
  // none starts out holding an object, so reading the null pointer has to clear it.
  std::unique_ptr<CChrono> back, none = std::make_unique<CChrono>();
  in >> back >> none;
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(*back, value);
  EXPECT_EQ(none, nullptr);
  // The std::string makes this a comparison of characters; two plain pointers would be compared by
  // address.
  EXPECT_EQ(CChrono::classCChrono.create()->GetRuntimeClass().name, std::string("CChrono"));
}

// Every text the formatters write reads back to the value it was written from: in
// thousandths the whole value, in hundredths the value cut to the hundredth, without the
// fraction the value cut to the second. The table holds the limits of each field.
TEST_F(ChronoTest, FormattedTextsReadBackToTheSameValue) {
  // No value here has a day count: the parsers set it to zero, so it could not come back from the
  // text.
  const CChrono kValues[] = {
      Raw(0, 1),
      NegativeFraction(1),
      NegativeFraction(999),
      NegativeFraction(10),
      Raw(1),
      Raw(-1),
      Raw(-1, 999),
      Raw(59, 999),
      Raw(3599, 999),
      Raw(86399, 999),
      Raw(359999, 999),
      Raw(360000),
      Raw(kMaxSeconds),
      Raw(kMaxSeconds, 999),
      Raw(kMaxSeconds - 1, 500),
      Raw(-kMaxSeconds, 999),
      Raw(kMinSeconds),
      Raw(kMinSeconds, 999),
      Raw(kMinSeconds + 1, 1),
  };
  const auto cut = [](const CChrono& v, int64_t unit) {
    const int64_t ms = v.GetSignedMilliseconds();
    // For example -999 / 10 * 10 is -990, because integer division drops the remainder.
    return ms / unit * unit;  // toward zero, as the texts cut
  };
  const auto read = [](const std::string& text, bool human) {
    CChrono back = Raw(9, 9, 9);
    const bool ok = human ? back.ParseHuman(text) : back.ParseAuto(text);
    EXPECT_TRUE(ok) << text;
    return back;
  };
  for (const CChrono& v : kValues) {
    g_bUseMilliIO = true;
    const std::string text = v.Format();
    SCOPED_TRACE(text);
    EXPECT_EQ(read(text, false), v);
    EXPECT_EQ(read(text, true), v);
    int32_t days = 0;
    EXPECT_EQ(read(v.GetTimeText(days), false), v);

    // Hundredths lose up to 9 ms: NegativeFraction(1) is written as "-00:00:00.00" and must read
    // back as a plain zero, without its sign.
    g_bUseMilliIO = false;
    EXPECT_TRUE(Signed(read(v.Format(), false), cut(v, 10))) << v.Format();
    EXPECT_TRUE(Signed(read(v.FormatHMSTruncated(), false), cut(v, 1000)))
        << v.FormatHMSTruncated();

    platform::Archive out;
    CChrono(v).Serialize(out);
    platform::Archive in(out.GetBytes());
    CChrono stored;
    stored.Serialize(in);
    EXPECT_EQ(stored, v) << "archive record";
  }
}

}  // namespace
