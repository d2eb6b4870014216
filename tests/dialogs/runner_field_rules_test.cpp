// The rules between the runner dialog's fields, without the dialog.
#include "dialogs/runner_field_rules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "model/category_table.h"
#include "model/course.h"
#include "platform/clock.h"
#include "services/globals.h"

// A birth year falls in the first category whose bounds hold it; an open bound takes every
// year on its side, a category without bounds is no candidate.
TEST(RunnerFieldRules, CategoryForBirthYear) {
  CCategoryTable table;
  table.SetYears(0, 3, 0, 0);        // no bounds: skipped
  table.SetYears(0, 5, 2000, 0);     // 2000 and later
  table.SetYears(0, 7, 1980, 1999);  // 1980-1999
  table.SetYears(0, 8, 0, 1979);     // up to 1979
  table.SetYears(0, 9, 1985, 1990);  // inside 7: never reached
  table.SetYears(1, 7, 1990, 1990);  // the other sex has its own bounds
  struct Case {
    uint16_t sex;
    int year;
    int32_t category;
    const char* why;
  };
  const Case kCases[] = {{0, 2010, 5, "open upper bound"},
                         {0, 2000, 5, "bounds are inclusive"},
                         {0, 1999, 7, "upper bound of a range"},
                         {0, 1987, 7, "the first category that holds the year wins"},
                         {0, 1950, 8, "open lower bound"},
                         {1, 1990, 7, "the sex's own table"},
                         {1, 1991, -2, "no category of the sex holds the year"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(CategoryForBirthYear(table, c.sex, c.year), c.category);
  }
}

// The rule applies only when both tables use birth years and the date typed has a year; the
// race's own table decides over the competition's.
TEST(RunnerFieldRules, CategoryFromTheBirthDateTyped) {
  CCategoryTable competition;
  competition.SetUseBirthYears(true);
  competition.SetYears(0, 7, 1980, 1989);
  CCourse race;
  int32_t index = 0;
  struct Case {
    const char* date;
    int32_t sex;
    bool applies;
    int32_t index;
    const char* why;
  };
  const Case kCases[] = {{"12/05/1984", 0, true, 7, "day, month and year"},
                         {"  1984 ", 0, true, 7, "a year alone, blanks around"},
                         {"1975", 0, true, -2, "no category holds the year"},
                         {"", 0, false, -1, "nothing typed"},
                         {"abc", 0, false, -1, "no year in the text"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(CategoryFromBirthDate(competition, nullptr, c.date, c.sex, index), c.applies);
    EXPECT_EQ(index, c.index);
  }
  // A sex out of range: the bounds of mixed (2), none here.
  competition.SetYears(2, 6, 1900, 2100);
  EXPECT_TRUE(CategoryFromBirthDate(competition, nullptr, "1984", 5, index));
  EXPECT_EQ(index, 6);
  // The race's own table: without birth years, no rule at all.
  race.m_pCategories = std::make_unique<CCategoryTable>();
  race.m_pCategories->SetUseBirthYears(false);
  EXPECT_EQ(&RunnerCategoryTable(competition, &race), race.m_pCategories.get());
  EXPECT_EQ(&RunnerCategoryTable(competition, nullptr), &competition);
  EXPECT_FALSE(CategoryFromBirthDate(competition, &race, "1984", 0, index));
  EXPECT_EQ(index, -1);
  race.m_pCategories->SetUseBirthYears(true);
  race.m_pCategories->SetYears(0, 9, 1984, 1984);
  EXPECT_TRUE(CategoryFromBirthDate(competition, &race, "1984", 0, index));
  EXPECT_EQ(index, 9);
  // The competition's table without birth years: no rule, whatever the race's says.
  competition.SetUseBirthYears(false);
  EXPECT_FALSE(CategoryFromBirthDate(competition, &race, "1984", 0, index));
  EXPECT_EQ(index, -1);
}

TEST(RunnerFieldRules, FirstNameCapitals) {
  struct Case {
    const char* typed;
    const char* shown;
    const char* why;
  };
  const Case kCases[] = {{"jean-pierre", "Jean-Pierre", "after a hyphen"},
                         {"marie claire", "Marie Claire", "after a blank"},
                         {"éloïse", "Éloïse", "an accented letter in capitals too"},
                         {"McDonald", "McDonald", "capitals inside a word stay"},
                         {"anne-", "Anne-", "a hyphen at the end"},
                         {"", "", "nothing typed"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(CapitalizeFirstName(c.typed), c.shown);
  }
  EXPECT_EQ(CapitalizeFirstName(std::string(60, 'a')), "A" + std::string(48, 'a'))
      << "cut at 49 characters";
}

TEST(RunnerFieldRules, ZeroOrEmptyTime) {
  EXPECT_TRUE(IsZeroOrEmptyTime(""));
  EXPECT_TRUE(IsZeroOrEmptyTime("  "));
  EXPECT_TRUE(IsZeroOrEmptyTime("00:00:00.00"));
  EXPECT_TRUE(IsZeroOrEmptyTime(" 00:00:00.00 "));
  EXPECT_FALSE(IsZeroOrEmptyTime("00:00:00.01"));
  EXPECT_FALSE(IsZeroOrEmptyTime("0:00:00"));
}

// Generated ids: two in one second differ by their counter; the thousandth ends in 1000.
TEST(MakeRunnerId, CounterMakesIdsUnique) {
  g_bGenerateRunnerIds = false;
  EXPECT_EQ(MakeRunnerId(), "");
  g_bGenerateRunnerIds = true;
  ResetRunnerIdCounter();
  const platform::FixedClock clock(std::chrono::system_clock::from_time_t(1781000000));
  platform::SetClock(&clock);
  const std::string first = MakeRunnerId();
  const std::string second = MakeRunnerId();
  EXPECT_NE(first, second);
  EXPECT_EQ(first.substr(0, 4), "VQZ-");
  EXPECT_EQ(first.size(), 4u + 6u + 6u + 3u);
  EXPECT_EQ(first.substr(0, first.size() - 3), second.substr(0, second.size() - 3));
  EXPECT_EQ(first.substr(first.size() - 3), "001");
  std::string last;
  for (int i = 3; i <= 1000; ++i) last = MakeRunnerId();
  EXPECT_EQ(last.substr(last.size() - 4), "1000");
  platform::SetClock(nullptr);
  g_bGenerateRunnerIds = false;
  ResetRunnerIdCounter();
}
