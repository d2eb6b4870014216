#include "model/start_reference.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "model/chrono.h"
#include "platform/clock.h"
#include "testkit/testkit.h"

namespace {

// A clock reading of 2026 by the local clocks.
CChrono LocalReading(int month, int day, int hour, int minute, int second = 0, int ms = 0) {
  CChrono reading;
  reading.SetTime(0, 0, testkit::LocalSeconds(2026, month, day, hour, minute, second), ms);
  return reading;
}

// A clock reading of 2026 in UTC: the hour the clocks show twice is told apart this way.
CChrono UtcReading(int month, int day, int hour, int minute) {
  const std::chrono::sys_days date{std::chrono::year{2026} / month / day};
  CChrono reading;
  reading.SetTime(0, 0,
                  static_cast<int32_t>(date.time_since_epoch().count() * 86400 + hour * 3600 +
                                       minute * 60),
                  0);
  return reading;
}

CChrono TimeOfDay(int hour, int minute, int second, int ms = 0) {
  CChrono time;
  time.SetTime(hour, minute, second, ms);
  return time;
}

std::string DateText(int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "2026%02d%02d", month, day);
  return text;
}

// Every time of day of a day's clocks is that day's reading showing it, whatever the hour the
// day is given by: before the clocks change in the night, after, or late in the evening. A time
// of 24 h and more falls on the next day, as a timing program past midnight counts on.
TEST(ClockReadingAtTimeOfDay, ShowsTheTimeOnTheDaysClocksInTheParisZone) {
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  struct TimeCase {
    CChrono time;
    const char* shown;
    int nextDays;
  };
  const TimeCase kTimes[] = {
      {TimeOfDay(0, 30, 0, 250), "00:30:00.25", 0},   // before the change
      {TimeOfDay(1, 59, 59, 990), "01:59:59.99", 0},
      {TimeOfDay(8, 30, 0, 120), "08:30:00.12", 0},   // after it
      {TimeOfDay(23, 30, 0), "23:30:00.00", 0},
      {TimeOfDay(25, 30, 0), "01:30:00.00", 1},        // the night after
      {TimeOfDay(33, 0, 0), "09:00:00.00", 1},
  };
  for (const testkit::ZoneDay& d : testkit::kParisZoneDays) {
    for (const int hour : {0, 12, 23}) {
      const CChrono day = LocalReading(d.month, d.day, hour, 45);
      for (const TimeCase& t : kTimes) {
        SCOPED_TRACE(std::string(d.why) + ", given at " + std::to_string(hour) + ":45, for " +
                     t.shown);
        const CChrono reading =
            ClockReadingAtTimeOfDay(CClockReading(day), CTimeOfDay(t.time)).Get();
        EXPECT_EQ(reading.FormatClockTimeFraction(), t.shown);
        EXPECT_EQ(reading.FormatDateYYYYMMDD(), DateText(d.month, d.day + t.nextDays));
        EXPECT_EQ(
            TimeOfDayFromMidnightOf(CClockReading(reading), CClockReading(day)).Get().Format(),
            t.time.Format())
            << "and back";
      }
    }
  }
}

// On a day the clocks do not change, the reading is the day's midnight plus the time, to the
// millisecond and with the time's day count.
TEST(ClockReadingAtTimeOfDay, IsMidnightPlusTheTimeOnAnOrdinaryDay) {
  for (const char* zone : {testkit::kParisTimeZone, "UTC0"}) {
    const testkit::ScopedTimeZone scoped(zone);
    for (const auto& [month, dayOfMonth] : {std::pair{12, 13}, std::pair{7, 14}}) {
      SCOPED_TRACE(std::string(zone) + " " + DateText(month, dayOfMonth));
      const CChrono midnight = LocalReading(month, dayOfMonth, 0, 0);
      const CChrono day = LocalReading(month, dayOfMonth, 15, 10);
      CChrono later = TimeOfDay(9, 1, 2, 345);
      later.SetDayCount(2);
      for (const CChrono& time : {TimeOfDay(9, 1, 2, 345), TimeOfDay(26, 0, 0, 5), later,
                                  TimeOfDay(0, 0, 0) - TimeOfDay(0, 30, 0, 500)}) {
        SCOPED_TRACE(time.Format());
        const CChrono at = ClockReadingAtTimeOfDay(CClockReading(day), CTimeOfDay(time)).Get();
        EXPECT_EQ(at, midnight + time);
        EXPECT_EQ(at.GetDayCount(), time.GetDayCount());
        const CChrono reading = midnight + time;
        EXPECT_EQ(TimeOfDayFromMidnightOf(CClockReading(reading), CClockReading(day)).Get(),
                  reading - midnight);
      }
    }
  }
}

// A time the clocks skip, on the day summer time begins, is read as mktime reads it: the clocks
// of the hour before, moved on.
TEST(ClockReadingAtTimeOfDay, ATimeTheClocksSkipIsReadAnHourOn) {
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  const CChrono reading =
      ClockReadingAtTimeOfDay(CClockReading(LocalReading(3, 29, 12, 0)), CTimeOfDay(TimeOfDay(2, 30, 0)))
          .Get();
  EXPECT_EQ(reading.FormatClockTimeFraction(), "03:30:00.00");
  EXPECT_EQ(reading, UtcReading(3, 29, 1, 30));
}

// A reading is counted from the day's midnight as the clocks show it: on the days they change,
// and for the evening before (below zero) and the day after (24 h and more).
TEST(TimeOfDayFromMidnightOf, CountsAsTheClocksShowInTheParisZone) {
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  struct Case {
    const char* why;
    CChrono reading;
    CChrono day;
    int64_t milliseconds;
  };
  const int64_t h = 3'600'000;
  const Case kCases[] = {
      {"a winter day", UtcReading(12, 13, 8, 0), UtcReading(12, 13, 11, 0), 9 * h},
      {"a summer day", UtcReading(7, 14, 8, 0), UtcReading(7, 14, 11, 0), 10 * h},
      {"spring, before the change", UtcReading(3, 29, 0, 30), UtcReading(3, 29, 10, 0),
       h + h / 2},
      {"spring, after the change", UtcReading(3, 29, 7, 0), UtcReading(3, 29, 0, 30), 9 * h},
      {"spring, the evening before", UtcReading(3, 28, 22, 0), UtcReading(3, 29, 10, 0), -h},
      {"spring, from the day before", UtcReading(3, 29, 7, 0), UtcReading(3, 28, 10, 0), 33 * h},
      {"autumn, before the change", UtcReading(10, 24, 23, 30), UtcReading(10, 25, 10, 0),
       h + h / 2},
      {"autumn, the first 02:30", UtcReading(10, 25, 0, 30), UtcReading(10, 25, 10, 0),
       2 * h + h / 2},
      {"autumn, the second 02:30", UtcReading(10, 25, 1, 30), UtcReading(10, 25, 10, 0),
       2 * h + h / 2},
      {"autumn, after the change", UtcReading(10, 25, 8, 0), UtcReading(10, 25, 0, 30), 9 * h},
      {"autumn, from the day before", UtcReading(10, 25, 8, 0), UtcReading(10, 24, 10, 0),
       33 * h},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CChrono reading = c.reading;
    reading.SetTime(0, 0, reading.GetSecondsField(), 120);
    EXPECT_EQ(TimeOfDayFromMidnightOf(CClockReading(reading), CClockReading(c.day))
                  .Get()
                  .GetSignedMilliseconds(),
              c.milliseconds + 120);
  }
}

// The date of 2026 `shift` days after the zone day's.
std::string ShiftedDateText(const testkit::ZoneDay& d, int shift) {
  const std::chrono::year_month_day date{
      std::chrono::sys_days{std::chrono::year{2026} / d.month / d.day} + std::chrono::days{shift}};
  return DateText(static_cast<int>(static_cast<unsigned>(date.month())),
                  static_cast<int>(static_cast<unsigned>(date.day())));
}

// A reading asked at `now` (hour, minute, second) for a time of day: the reading shown, and its
// day as a shift from the day of `now`.
struct ReadingCase {
  int nowHour, nowMinute, nowSecond;
  CChrono time;
  const char* shown;
  int dayShift;
  const char* why;
};

// Each case on every kind of day of the Paris zone.
template <size_t N>
void ExpectReadings(CClockReading (*read)(const CClockReading&, const CTimeOfDay&),
                    const ReadingCase (&cases)[N]) {
  for (const testkit::ZoneDay& d : testkit::kParisZoneDays) {
    for (const ReadingCase& c : cases) {
      SCOPED_TRACE(std::string(d.why) + ": " + c.why);
      const CChrono now = LocalReading(d.month, d.day, c.nowHour, c.nowMinute, c.nowSecond);
      const CChrono reading = read(CClockReading(now), CTimeOfDay(c.time)).Get();
      EXPECT_EQ(reading.FormatClockTimeFraction(), c.shown);
      EXPECT_EQ(reading.FormatDateYYYYMMDD(), ShiftedDateText(d, c.dayShift));
    }
  }
}

// A time of day that names a moment just past or just ahead is the reading nearest to now: a
// start sent a few minutes after midnight for one before it, a detection handled just after
// midnight, a start announced late in the evening for just after it, on every kind of day.
TEST(NearestClockReading, TakesTheDayThatPutsTheTimeNearestToNow) {
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  const ReadingCase kCases[] = {
      {0, 0, 5, TimeOfDay(23, 59, 58, 250), "23:59:58.25", -1, "detected before midnight"},
      {0, 10, 0, TimeOfDay(23, 50, 0), "23:50:00.00", -1, "started before midnight"},
      {1, 10, 0, TimeOfDay(8, 0, 0), "08:00:00.00", 0, "a start ahead in the morning"},
      {12, 10, 0, TimeOfDay(1, 30, 0), "01:30:00.00", 0, "a start of the night, told at noon"},
      {23, 55, 0, TimeOfDay(0, 2, 0), "00:02:00.00", 1, "a start just after midnight"},
      {0, 0, 5, TimeOfDay(24, 0, 3), "00:00:03.00", 0, "a timing program counting on past 24 h"},
  };
  ExpectReadings(NearestClockReading, kCases);
}

// A time of day that names a moment past (a detection, a heat's start) is the latest reading at
// that time, however late in the day it is handled; a few hours ahead of now is still today's,
// for a timing program whose clock runs ahead of this computer's: one left on summer time with
// some drift on the morning the clocks go back, one set an hour or two off.
TEST(PastClockReading, TakesTheLatestReadingUpToAFewHoursAhead) {
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  const ReadingCase kCases[] = {
      {0, 0, 5, TimeOfDay(23, 59, 58, 250), "23:59:58.25", -1, "detected before midnight"},
      {1, 30, 0, TimeOfDay(22, 0, 0), "22:00:00.00", -1, "the evening's detections read at night"},
      {8, 30, 0, TimeOfDay(20, 0, 0), "20:00:00.00", -1, "an evening's file read next morning"},
      {23, 1, 0, TimeOfDay(9, 1, 2, 340), "09:01:02.34", 0, "a morning's file read at night"},
      {12, 5, 0, TimeOfDay(1, 30, 0), "01:30:00.00", 0, "the night's detections read at noon"},
      {10, 0, 5, TimeOfDay(10, 30, 0), "10:30:00.00", 0, "a timing clock half an hour ahead"},
      {9, 0, 5, TimeOfDay(10, 0, 15), "10:00:15.00", 0, "a timing clock an hour ahead, drifting"},
      {10, 0, 0, TimeOfDay(12, 59, 59), "12:59:59.00", 0, "a timing clock three hours ahead"},
      {10, 0, 0, TimeOfDay(13, 0, 1), "13:00:01.00", -1,
       "more than three hours ahead: yesterday's"},
      {0, 0, 5, TimeOfDay(24, 0, 3), "00:00:03.00", 0, "a timing program counting on past 24 h"},
  };
  ExpectReadings(PastClockReading, kCases);
}

// On the morning the clocks go back, a timing box still on summer time and a few seconds fast
// shows 10:00:15 when this computer shows 09:00:05: its start detection is this morning's.
TEST(PastClockReading, TakesTheMorningOfTheAutumnChangeForABoxLeftOnSummerTime) {
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  const testkit::ScopedClock clock(2026, 10, 25, 9, 0, 5);
  const CChrono reading =
      PastClockReading(CClockReading::Now(), CTimeOfDay(TimeOfDay(10, 0, 15))).Get();
  EXPECT_EQ(reading.FormatDateYYYYMMDD(), "20261025");
  EXPECT_EQ(reading.FormatClockTimeFraction(), "10:00:15.00");
  EXPECT_EQ(reading, UtcReading(10, 25, 9, 0) + TimeOfDay(0, 0, 15));
}

}  // namespace
