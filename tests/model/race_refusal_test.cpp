#include "model/race_refusal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "model/course.h"
#include "platform/clock.h"
#include "testkit/testkit.h"

namespace {

using TimePoint = std::chrono::system_clock::time_point;

TimePoint Local(int day, int hour, int minute, int second) {
  return TimePoint(std::chrono::seconds(
      platform::FromLocalTime(platform::LocalTime{2026, 12, day, hour, minute, second, 0, 0})));
}

struct DueCase {
  const char* text;
  TimePoint since;
  TimePoint now;
  bool due;
};

TEST(ScheduledRefusal, FallsDueAtTheFirstOccurrenceOfTheTimeAfterItsAnchor) {
  const DueCase cases[] = {
      // Set at 23:00 for half past midnight: the night, not the past half hour of today.
      {"00:30:00", Local(12, 23, 0, 0), Local(12, 23, 1, 0), false},
      {"00:30:00", Local(12, 23, 0, 0), Local(13, 0, 30, 0), false},
      {"00:30:00", Local(12, 23, 0, 0), Local(13, 0, 30, 1), true},
      // Midnight is a time like any other.
      {"00:00:00", Local(12, 23, 0, 0), Local(12, 23, 59, 59), false},
      {"00:00:00", Local(12, 23, 0, 0), Local(13, 0, 0, 1), true},
      // Later the same day, with "." as the separator.
      {"10.30.00", Local(12, 9, 0, 0), Local(12, 10, 29, 59), false},
      {"10.30.00", Local(12, 9, 0, 0), Local(12, 10, 30, 1), true},
      // A time already past at the anchor comes the next day.
      {"10:30:00", Local(12, 10, 45, 0), Local(12, 11, 0, 0), false},
      {"10:30:00", Local(12, 10, 45, 0), Local(13, 10, 30, 1), true},
  };
  for (const DueCase& c : cases) {
    const auto moment = ScheduledRefusalMoment(c.text, c.since);
    ASSERT_TRUE(moment.has_value()) << c.text;
    EXPECT_EQ(c.now > *moment, c.due) << c.text;
  }
}

// In the users' zone the time is the one their clocks show, on the days summer time begins and
// ends too, when an hour more or less has passed since midnight.
TEST(ScheduledRefusal, FallsDueAtTheTimeTheClocksShowInTheParisZone) {
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  const auto at = [](int month, int day, int hour, int minute, int second) {
    return TimePoint(std::chrono::seconds(platform::FromLocalTime(
        platform::LocalTime{2026, month, day, hour, minute, second, 0, 0})));
  };
  for (const testkit::ZoneDay& c : testkit::kParisZoneDays) {
    SCOPED_TRACE(c.why);
    const auto moment = ScheduledRefusalMoment("10:30:00.50", at(c.month, c.day, 9, 0, 0));
    ASSERT_TRUE(moment.has_value());
    const platform::LocalTime shown = platform::ToLocalTime(*moment);
    EXPECT_EQ((std::vector<int>{shown.month, shown.day, shown.hour, shown.minute, shown.second,
                                shown.millisecond}),
              (std::vector<int>{c.month, c.day, 10, 30, 0, 500}));
  }
}

TEST(ScheduledRefusal, ATextThatIsNoTimeOfDayNeverFallsDue) {
  for (const char* text : {"", "abc", "25:00:00", "24:00:00", "-01:00:00"}) {
    EXPECT_FALSE(ScheduledRefusalMoment(text, Local(12, 9, 0, 0)).has_value()) << text;
  }
}

TEST(ScheduledRefusal, ARaceCountsFromItsStartOrFromTheMomentTheRefusalWasSet) {
  CCourse race;
  race.m_strRefusalTime = "00:30:00";
  // Not started and the moment of setting unknown: nothing to count from.
  EXPECT_FALSE(IsRefusalDue(race, Local(14, 0, 0, 0)));
  race.m_refusalSetAt = Local(12, 23, 0, 0);
  EXPECT_FALSE(IsRefusalDue(race, Local(12, 23, 1, 0)));
  EXPECT_TRUE(IsRefusalDue(race, Local(13, 0, 30, 1)));
  // A started race counts from its start.
  race.m_startTime.SetFromSeconds(static_cast<double>(
      std::chrono::duration_cast<std::chrono::seconds>(Local(13, 0, 45, 0).time_since_epoch())
          .count()));
  EXPECT_FALSE(IsRefusalDue(race, Local(13, 0, 50, 0)));
  EXPECT_TRUE(IsRefusalDue(race, Local(14, 0, 30, 1)));
  // A race that refuses already has nothing more due.
  race.m_bIgnoreAllDetections = 1;
  EXPECT_FALSE(IsRefusalDue(race, Local(14, 0, 30, 1)));
}

}  // namespace
