/*
 * Checks how CChrono, a time held as seconds plus milliseconds, is parsed, printed, compared,
 * added and set from the clock. The parse table drives one loop in which accepted texts must give
 * an exact value and refused ones must change nothing. The other tests build their values
 * directly, except where a parsed duration is fed into Add, or where SetNow reads a clock the test
 * fixes first.
 */
#include "timer/chrono.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "testkit/testkit.h"

namespace {

using vantorix::CChrono;

TEST(CChrono, ReadsTheFourFormsAndRefusesWhatNoClockShows) {
  struct Case {
    const char* text;
    bool ok;
    int64_t seconds;
    int ms;
    const char* why;
  };
  // The sum behind 25503 is 7*3600 + 5*60 + 3. Hours have no limit of 24, so 25:00:00.0 gives
  // 90000.
  const Case kCases[] = {
      {"7:05:03", true, 25503, 0, "colons, three numbers"},
      {"7.05.03", true, 25503, 0, "dots, three numbers"},
      {"7:05:03.4", true, 25503, 400, "colons and a fraction of one digit: tenths"},
      {"7.05.03.4", true, 25503, 400, "dots throughout, four numbers"},
      {"0:00:00.5", true, 0, 500, ".5 is half a second"},
      {"0:00:01.05", true, 1, 50, ".05 is 50 ms"},
      {"0:00:01.123", true, 1, 123, "thousandths"},
      {"0:00:01.12345", true, 1, 123, "digits past the third are dropped"},
      {"25:00:00.0", true, 90000, 0, "a duration past a day"},
      {"7h05:03", false, 0, 0, "a letter between hours and minutes"},
      {"-1:00:00", false, 0, 0, "a sign"},
      {"7:-5:00", false, 0, 0, "a sign inside"},
      {"7:60:00", false, 0, 0, "minutes of 60"},
      {"7:00:60.00", false, 0, 0, "seconds of 60"},
      {"99999999999999999999:00:00", false, 0, 0, "hours beyond any clock"},
      {"7:05", false, 0, 0, "two numbers"},
      {"", false, 0, 0, "nothing"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Starts from a value that is neither zero nor in the table, so a refused text that cleared
    // the time would show.
    CChrono time(11, 22);
    EXPECT_EQ(time.Parse(c.text), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(time, CChrono(c.seconds, static_cast<uint16_t>(c.ms))) << c.text;
    } else {
      EXPECT_EQ(time, CChrono(11, 22)) << "a refused text leaves the time as it was";
    }
  }
}

TEST(CChrono, PrintsHundredthsTruncatedAndHoursPastADay) {
  // With the zone at UTC, 3723 seconds must read 01:02:03 on any machine.
  testkit::ScopedEnv tz("TZ", std::string("UTC0"));
  EXPECT_EQ(CChrono(90061, 250).FormatDuration(), "25:01:01.25");
  EXPECT_EQ(CChrono().FormatDuration(), "00:00:00.00");
  EXPECT_EQ(CChrono().FormatTimeOfDay(), "00:00:00.00");
  EXPECT_EQ(CChrono(3723, 999).FormatTimeOfDay(), "01:02:03.99");
  // A clock reading after 2038 keeps its time of day (32-bit seconds would have wrapped).
  EXPECT_EQ(CChrono(int64_t{4102444800} + 3723, 10).FormatTimeOfDay(), "01:02:03.01");
}

TEST(CChrono, ComparesWithTimesNotSetAfterEverySetOne) {
  // The two set times differ by one millisecond, so comparing seconds alone would fail here.
  const CChrono unset, early(100, 5), late(100, 6);
  EXPECT_TRUE(early.IsEarlier(late));
  EXPECT_FALSE(late.IsEarlier(early));
  EXPECT_FALSE(early.IsEarlier(early)) << "strict";
  EXPECT_TRUE(early.IsEarlier(unset));
  EXPECT_FALSE(unset.IsEarlier(early));
  EXPECT_FALSE(unset.IsEarlier(unset));
  EXPECT_TRUE(late.IsLater(early));
  EXPECT_TRUE(unset.IsLater(early)) << "not set counts as later";
  EXPECT_FALSE(early.IsLater(unset)) << "a set time is never later than one not set";
  EXPECT_FALSE(unset.IsLater(unset));
}

TEST(CChrono, AddCarriesTheMilliseconds) {
  // 600 + 500 ms makes 1100: one second is carried and 100 ms stay.
  EXPECT_EQ(CChrono(10, 600).Add(CChrono(5, 500)), CChrono(16, 100));
  EXPECT_EQ(CChrono(10, 999).Add(CChrono(0, 1)), CChrono(11, 0));
  CChrono day;
  ASSERT_TRUE(day.Parse("24:0:0.0"));
  EXPECT_EQ(CChrono(3600, 0).Add(day).FormatDuration(), "25:00:00.00");
}

TEST(CChrono, SetNowReadsTheClock) {
  testkit::ScopedClock clock(2026, 12, 4, 10, 15, 22);
  clock.Clock().Advance(std::chrono::milliseconds(345));
  CChrono now;
  now.SetNow();
  EXPECT_EQ(now.GetMilliseconds(), 345);
  // Only a lower bound, so the check does not depend on the time zone.
  EXPECT_GT(now.GetSeconds(), int64_t{1700000000});
}

}  // namespace
