/*
 * Drives the day counter across midnights with a clock set by each test and a settings file in a
 * temporary folder. Start takes up the stored count and places the first day that many days before
 * today. CheckMidnightRollover then returns the days since that first day, and the tests compare
 * this with the count in the settings.
 */
#include "timer/midnight_rollover.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "testkit/testkit.h"
#include "timer/timer_services.h"

namespace {

using namespace vantorix;
using namespace std::chrono_literals;

class MidnightRolloverTest : public ::testing::Test {
 protected:
  MidnightRolloverTest() { SetSettingsFile((m_dir.Path() / "Vantorix.ini").string()); }
  // The default of -1 tells a missing key from a stored 0.
  int32_t Stored() const { return ReadSettingInt("Settings", "GDaysToAdd", -1); }

  testkit::TempDir m_dir;
};

// 19 December 2026 is a Saturday.
TEST_F(MidnightRolloverTest, EachDayPastMidnightAddsADayUpToThree) {
  testkit::ScopedClock clock(2026, 12, 19, 23, 59, 59);
  CMidnightRollover rollover;
  ASSERT_TRUE(rollover.Start());
  EXPECT_EQ(Stored(), 0);
  EXPECT_EQ(rollover.CheckMidnightRollover(), 0);
  EXPECT_FALSE(rollover.IsIndicatorShown());

  // Only 1.4 s pass, yet the count becomes 1: the change of date matters, not 24 hours elapsed.
  clock.Clock().Advance(1400ms);  // Sunday 00:00:00.4
  EXPECT_EQ(rollover.CheckMidnightRollover(), 1);
  EXPECT_TRUE(rollover.IsIndicatorShown());
  EXPECT_EQ(rollover.GetIndicatorText(), "+24h");
  EXPECT_EQ(Stored(), 1);

  const struct {
    int32_t days;
    bool shown;
    const char* text;
  } following[] = {{2, true, "+48h"}, {3, true, "+72h"}, {0, false, nullptr}};
  // Each step of 24 h lands on the next date: the 21st gives 2, the 22nd 3, and the 23rd, four
  // days on, falls back to 0 and hides the indicator.
  for (const auto& day : following) {
    clock.Clock().Advance(24h);
    EXPECT_EQ(rollover.CheckMidnightRollover(), day.days);
    EXPECT_EQ(rollover.IsIndicatorShown(), day.shown);
    if (day.text) {
      EXPECT_EQ(rollover.GetIndicatorText(), day.text);
    }
    EXPECT_EQ(Stored(), day.days);
  }
}

TEST_F(MidnightRolloverTest, ADayChosenByHandMovesTheFirstDay) {
  testkit::ScopedClock clock(2026, 12, 20, 8, 0, 0);  // Sunday morning
  CMidnightRollover rollover;
  ASSERT_TRUE(rollover.Start());
  ASSERT_TRUE(rollover.SetDaysToAdd(1));
  // One day chosen on the 20th puts the first day on the 19th, so the next check still gives 1 and
  // the 21st gives 2.
  EXPECT_EQ(rollover.GetRolloverDate(0), "20261219");
  EXPECT_EQ(rollover.CheckMidnightRollover(), 1);
  clock.Clock().Advance(24h);
  EXPECT_EQ(rollover.CheckMidnightRollover(), 2);
}

TEST_F(MidnightRolloverTest, ARestartKeepsTheStoredDayCount) {
  testkit::ScopedClock clock(2026, 12, 20, 8, 0, 0);  // Sunday
  const struct {
    int32_t stored;
    const char* firstDay;
  } cases[] = {{1, "20261219"}, {0, "20261220"}};
  for (const auto& c : cases) {
    // The count has to be stored before Start, which derives the first day from it; a new object
    // each round stands for a restart.
    ASSERT_TRUE(WriteSettingInt("Settings", "GDaysToAdd", c.stored));
    CMidnightRollover rollover;
    ASSERT_TRUE(rollover.Start());
    EXPECT_EQ(rollover.GetRolloverDate(0), c.firstDay);
    EXPECT_EQ(rollover.CheckMidnightRollover(), c.stored);
    EXPECT_EQ(Stored(), c.stored);
  }
}

TEST(MidnightRolloverTooltipTest, FiveParagraphsInRichText) {
  const std::string text = CMidnightRollover::GetTooltipText();
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(text.rfind("{\\rtf1\\ansi\\fs17 {\\ul {\\b Attention !}}{\\par}", 0), 0u) << text;
  size_t paragraphs = 0;
  // The break that ends the heading is counted too, as one of the five.
  for (size_t at = text.find("{\\par}"); at != std::string::npos; at = text.find("{\\par}", at + 1))
    ++paragraphs;
  EXPECT_EQ(paragraphs, 5u);
  EXPECT_EQ(text.back(), '}');
}

}  // namespace
