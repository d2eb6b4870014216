/*
 * Checks the small services shared by the timer's windows: splitting text, reading and writing
 * settings, date texts and making folders. The settings tests write an ini file of their own and
 * point the program-wide settings path at it, while the date tests fix both clock and time zone.
 */
#include "timer/timer_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

using namespace vantorix;

class TimerSettingsTest : public ::testing::Test {
 protected:
  TimerSettingsTest() { SetSettingsFile((m_dir / "Vantorix.ini").string()); }
  // The path is shared by the whole program, so it is reset before the temporary folder goes.
  ~TimerSettingsTest() override { SetSettingsFile({}); }

  void Write(const std::string& bytes) { testkit::WriteFile(m_dir / "Vantorix.ini", bytes); }

  testkit::TempDir m_dir;
};

TEST(SplitAtAnyOf, PartsAtEveryDelimiterAndDropsAnEmptyLastPiece) {
  struct Case {
    const char* text;
    const char* delimiters;
    std::vector<std::string> pieces;
    const char* why;
  };
  const Case kCases[] = {
      {"31     CLASSIC-10-LAP", "+-", {"31     CLASSIC", "10", "LAP"}, "the detector list"},
      {"a-", "+-", {"a"}, "no empty last piece"},
      {"-a", "+-", {"", "a"}, "an empty first piece"},
      {"a+-b", "+-", {"a", "", "b"}, "two delimiters side by side"},
      {"", "+-", {}, "nothing"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Starts with one piece to show that the function appends to the vector and does not empty it.
    std::vector<std::string> pieces{"kept"};
    SplitAtAnyOf(c.text, c.delimiters, pieces);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(pieces, expected);
  }
}

TEST_F(TimerSettingsTest, ReadsBooleansAsNumbers) {
  Write("[Settings]\r\nBYes=YES\r\nBTwo=2\r\nBZero=0\r\n");
  // The default serves for a missing key. A value that is present but no number reads as false,
  // even when the default is true.
  EXPECT_FALSE(ReadSettingBool("Settings", "BYes", true)) << "YES is no number";
  EXPECT_TRUE(ReadSettingBool("Settings", "BTwo", false));
  EXPECT_FALSE(ReadSettingBool("Settings", "BZero", true));
  EXPECT_TRUE(ReadSettingBool("Settings", "BMissing", true));
  EXPECT_EQ(ReadSettingInt("Settings", "BTwo", 7), 2);
  EXPECT_EQ(ReadSettingInt("Settings", "Missing", 7), 7);
}

TEST_F(TimerSettingsTest, ReadsAndWritesRectangles) {
  Write("[Win]\r\nGood=[10,20,310,220]\r\nBad=10,20,310,220\r\nEmpty=\r\n");
  const platform::Rect good = ReadSettingRect("Win", "Good");
  EXPECT_EQ(good.left, 10);
  EXPECT_EQ(good.top, 20);
  EXPECT_EQ(good.right, 310);
  EXPECT_EQ(good.bottom, 220);
  for (const char* key : {"Bad", "Empty", "Missing"}) {
    SCOPED_TRACE(key);
    const platform::Rect r = ReadSettingRect("Win", key);
    // The OR of the four sides is 0 just when each of them is 0, so a text without brackets gives
    // an empty rectangle, as a missing key does.
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
  }
  ASSERT_TRUE(WriteSettingRect("Win", "Placed", {-5, 0, 800, 600}));
  ASSERT_TRUE(WriteSettingBool("Settings", "BBeepExit", false));
  EXPECT_NE(testkit::ReadFile(m_dir / "Vantorix.ini").find("Placed=[-5,0,800,600]\r\n"),
            std::string::npos);
  EXPECT_NE(testkit::ReadFile(m_dir / "Vantorix.ini").find("BBeepExit=0\r\n"), std::string::npos);
}

TEST(TimerDates, WritesDatesInTheCLocaleFromTheClock) {
  // Fixes the zone so that the expected texts do not depend on the machine's own.
  testkit::ScopedEnv tz("TZ", std::string("UTC0"));
  testkit::ScopedClock clock(2026, 12, 4, 10, 15, 22);
  EXPECT_EQ(NowStampText(), "04 December 2026 - 10:15:22");
  EXPECT_EQ(NowClockText(), "10:15:22");
  EXPECT_EQ(TodayText(), "20261204");
  EXPECT_EQ(NowTimeText(), "101522");
  // Both steps leave the month: four days before 4 December is 30 November, and 28 days after it
  // is 1 January of the next year.
  EXPECT_EQ(DateTextFromToday(-4), "20261130");
  EXPECT_EQ(DateTextFromToday(28), "20270101");
}

TEST(TimerFolders, MakeDirectoryPathTakesEitherSeparator) {
  testkit::TempDir dir;
  // None of the three folders exists yet, so the call has to make each level; the path mixes both
  // separators and ends with one.
  EXPECT_TRUE(MakeDirectoryPath((dir / "a").string() + "\\b/c/"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(MakeDirectoryPath((dir / "a").string())) << "an existing folder";
  // A plain file stands where a folder is needed, so nothing can be made below it and the call
  // reports failure.
  testkit::WriteFile(dir / "file", "x");
  EXPECT_FALSE(MakeDirectoryPath((dir / "file/sub").string()));
}

}  // namespace
