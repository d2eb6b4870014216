/*
 * Checks that a clock fixed for a scope drives the local time, can be advanced, and gives way to
 * the system clock outside it.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include "testkit/testkit.h"

namespace {

TEST(Clock, FixedClockGivesLocalTimeInTheGivenZone) {
  testkit::ScopedEnv tz("TZ", "Europe/Paris");
  tzset();
  {
    testkit::ScopedClock clock(2024, 3, 5, 23, 59, 58);
    const platform::LocalTime now = platform::LocalNow();
    EXPECT_EQ(now.year, 2024);
    EXPECT_EQ(now.month, 3);
    EXPECT_EQ(now.day, 5);
    EXPECT_EQ(now.hour, 23);
    EXPECT_EQ(now.second, 58);
    clock.Clock().Advance(std::chrono::seconds(3));
    const platform::LocalTime later = platform::LocalNow();
    // Three seconds after 23:59:58 is 00:00:01, so the day must change too.
    EXPECT_EQ(later.day, 6);
    EXPECT_EQ(later.second, 1);
  }
  tzset();
}

TEST(Clock, SystemClockIsBackAfterTheTest) {
  const auto before = std::chrono::system_clock::now();
  const auto now = platform::GetClock().Now();
  EXPECT_GE(now, before - std::chrono::seconds(1));
}

}  // namespace
