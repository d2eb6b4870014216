/*
 * Checks a table of age categories addressed by sex (0 to 2) and entry (0 to 24): how it is reset,
 * filled from a file or from built-in defaults, edited, copied and compared. A change date decides
 * which season a calendar day belongs to, and the season turns ages into birth years. That date
 * comes from a setting or from the loaded file. An entry that nothing has filled reads "-" for its
 * texts, 0 for its years and -1 for its ranking category.
 */
#include "model/category_table.h"

#include <gtest/gtest.h>

#include "services/settings.h"
#include "testkit/testkit.h"

namespace {

std::string CategoryTableFixturePath(const char* name) {
  return (testkit::DataDir() / "model" / name).string();
}

// Every test gets its own settings and a clock in 2025.
class CategoryTableTest : public ::testing::Test {
 protected:
  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2025, 9, 15};
};

}  // namespace

// The setting is read when a table is built, so only the table built after the write has 1001. The
// number is month times 100 plus day: 901 is 1 September.
TEST_F(CategoryTableTest, NewTableIsResetWithTheSettingsChangeDate) {
  CCategoryTable fresh;
  EXPECT_EQ(fresh.GetChangeDate(), 901);
  EXPECT_TRUE(fresh.UseBirthYears());
  EXPECT_EQ(fresh.GetName(2, 24), "-");
  EXPECT_EQ(fresh.GetAbbreviation(0, 0), "-");
  EXPECT_EQ(fresh.GetYearFrom(1, 3), 0);
  EXPECT_EQ(fresh.GetRankingCategory(0, 7), -1);

  EXPECT_TRUE(WriteSettingInt("Settings", "CATEGORY_CHANGE_DATE", 1001));
  EXPECT_EQ(CCategoryTable().GetChangeDate(), 1001);
}

// Reaching the change date moves the day into the next year's season: 31 August gives 831, below
// 901, so 2025, while 1 September gives 901 and so 2026. No day exceeds 1231, so 1301 keeps the
// calendar year.
TEST_F(CategoryTableTest, SeasonYear) {
  struct Case {
    int year, month, day;
    int32_t change;
    int season;
    const char* why;
  };
  const Case kCases[] = {
      {2025, 8, 31, 901, 2025, "the day before the change date"},
      {2025, 9, 1, 901, 2026, "on the change date"},
      {2024, 9, 15, 901, 2025, "after the change date"},
      {2025, 12, 31, 1301, 2025, "a change date that never comes"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(CCategoryTable::GetSeasonYear(c.year, c.month, c.day, c.change), c.season);
  }
}

TEST_F(CategoryTableTest, FileWithChangeDateAndTabs) {
  CCategoryTable table;
  table.SetUseBirthYears(false);
  table.SetRankingCategory(0, 1, 0);
  ASSERT_TRUE(
      table.LoadFromFile(CategoryTableFixturePath("categories-with-change-date.dat"), 2025, 9, 15));
  EXPECT_EQ(table.GetChangeDate(), 901);
  EXPECT_FALSE(table.UseBirthYears()) << "the flag is not the file's";

  // Season 2026: years relative to it.
  EXPECT_EQ(table.GetName(0, 0), "Ecole d'athlé") << "blanks cut at both ends";
  EXPECT_EQ(table.GetYearFrom(0, 0), 2017);
  EXPECT_EQ(table.GetYearTo(0, 0), 0) << "open on the young side";
  EXPECT_EQ(table.GetYearFrom(0, 1), 2015);
  EXPECT_EQ(table.GetYearTo(0, 1), 2016);
  EXPECT_EQ(table.GetRankingCategory(0, 1), -1) << "the reset clears ranking categories";
  EXPECT_EQ(table.GetName(0, 7), "Senior") << "a later line replaces an earlier one";
  EXPECT_EQ(table.GetYearFrom(0, 7), 1990);

  struct Skipped {
    int index;
    const char* why;
  };
  // These entries read as they do after the reset, so a refused line leaves no name or year
  // behind. The load still succeeds: a bad line does not fail the file.
  const Skipped kSkipped[] = {
      {4, "first year after the current calendar year"},
      {5, "last year before the first"},
      {6, "both years 0"},
      {8, "a year before 1900"},
      {3, "sex 3 does not exist"},
  };
  for (const Skipped& s : kSkipped) {
    SCOPED_TRACE(s.why);
    EXPECT_EQ(table.GetName(0, s.index), "-");
    EXPECT_EQ(table.GetYearFrom(0, s.index), 0);
  }

  // One line for sex 1 keeps the copy away from sex 1 only.
  EXPECT_EQ(table.GetName(1, 2), "Benjamine");
  EXPECT_EQ(table.GetYearFrom(1, 2), 2013);
  // The copy is decided per sex, not per entry: entry 0 of sex 1 stays empty although sex 0 has
  // one, while sex 2 receives it.
  EXPECT_EQ(table.GetName(1, 0), "-");
  EXPECT_EQ(table.GetName(2, 0), "Ecole d'athlé");
  EXPECT_EQ(table.GetYearFrom(2, 7), 1990);
  EXPECT_TRUE(table.HasSexSpecificCategories());
}

TEST_F(CategoryTableTest, FileWithoutChangeDateUsesTheCalendarYear) {
  // Set to 901 to prove that the setting is no fallback for a file without a date. Under 901 the
  // day would fall in season 2026 and the years of entry 3 would come out one higher, 2004 and
  // 2006.
  EXPECT_TRUE(WriteSettingInt("Settings", "CATEGORY_CHANGE_DATE", 901));
  CCategoryTable table;
  ASSERT_TRUE(
      table.LoadFromFile(CategoryTableFixturePath("categories-no-change-date.dat"), 2025, 9, 15));
  EXPECT_EQ(table.GetChangeDate(), 1301);
  EXPECT_EQ(table.GetName(0, 0), "Cadet");
  EXPECT_EQ(table.GetYearFrom(0, 0), 2008);
  EXPECT_EQ(table.GetYearTo(0, 2), 1985);
  EXPECT_EQ(table.GetYearFrom(0, 3), 2003) << "season 2025, not 2026";
  EXPECT_EQ(table.GetYearTo(0, 3), 2005);
  EXPECT_EQ(table.GetAbbreviation(1, 1), "JU");
  EXPECT_EQ(table.GetAbbreviation(2, 1), "JU");
  EXPECT_FALSE(table.HasSexSpecificCategories());
}

TEST_F(CategoryTableTest, ChangeDateKeywords) {
  struct Case {
    const char* line;
    int32_t change;
    const char* why;
  };
  const Case kCases[] = {
      {"ChangeDate 101", 1301, "1 January means no season shift"},
      {"NEWYEAR=1015", 1015, "keywords compare without regard to case"},
      {"Changement au 0701", 701, "French keyword"},
      {"DateChange 0\nChangeDate 1101", 1101, "a zero is no change date"},
      {"Change 901", 1301, "not a keyword"},
  };
  testkit::TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Each case overwrites the same file and keeps the same category line, so a different result
    // can only come from the change date lines.
    testkit::WriteFile(dir / "Categories.dat", std::string(c.line) + "\n1 0 A A 2000 2001\n");
    CCategoryTable table;
    ASSERT_TRUE(table.LoadFromFile((dir / "Categories.dat").string(), 2025, 3, 1));
    EXPECT_EQ(table.GetChangeDate(), c.change);
  }
}

TEST_F(CategoryTableTest, MissingFileResetsAndFails) {
  CCategoryTable table;
  table.SetName(0, 0, "Kept?");
  EXPECT_FALSE(table.LoadFromFile((m_root.Path() / "none.dat").string(), 2025, 1, 1));
  EXPECT_EQ(table.GetName(0, 0), "-");
  EXPECT_EQ(table.GetChangeDate(), 901) << "the change date is only replaced once the file opens";
}

TEST_F(CategoryTableTest, DefaultsOfSeason2019) {
  CCategoryTable table;
  // Entry 20 is beyond the listed defaults, so its years survive the load. They are set for sex 0
  // and read back from sex 2, which shows the copy that ends the load.
  table.SetYears(0, 20, 1950, 1960);
  table.LoadDefaults(2019, 6, 1);  // season 2019 under 901
  EXPECT_EQ(table.GetAbbreviation(0, 8), "V1");
  // The first year belongs to the oldest and the last year to the youngest: ages 40 to 49 in 2019
  // give 1970 to 1979. The group from 80 up has 0 as its first year, open on the old side.
  EXPECT_EQ(table.GetYearFrom(0, 8), 2019 - 49);
  EXPECT_EQ(table.GetYearTo(0, 8), 2019 - 40);
  EXPECT_EQ(table.GetAbbreviation(1, 12), "V5");
  EXPECT_EQ(table.GetYearFrom(1, 12), 0);
  EXPECT_EQ(table.GetYearTo(2, 12), 2019 - 80);
  EXPECT_EQ(table.GetYearTo(0, 0), 2019 - 7);
  EXPECT_EQ(table.GetName(0, 13), "-");
  EXPECT_EQ(table.GetName(0, 24), "-");
  EXPECT_EQ(table.GetYearFrom(2, 20), 1950) << "unlisted entries keep their years, copied to all";
}

TEST_F(CategoryTableTest, DefaultsOfSeason2020AndLater) {
  CCategoryTable table;
  table.LoadDefaults(2024, 9, 15);  // season 2025 under 901
  EXPECT_EQ(table.GetName(0, 0), "Ec.Athlé");
  EXPECT_EQ(table.GetYearFrom(0, 0), 2016);
  EXPECT_EQ(table.GetYearTo(0, 0), 0);
  EXPECT_EQ(table.GetYearFrom(0, 7), 1991);
  EXPECT_EQ(table.GetName(0, 8), "Master 0");
  EXPECT_EQ(table.GetYearFrom(0, 8), 1986);
  EXPECT_EQ(table.GetYearTo(0, 8), 1990);
  EXPECT_EQ(table.GetAbbreviation(1, 17), "M9");
  EXPECT_EQ(table.GetYearFrom(1, 17), 1941);
  EXPECT_EQ(table.GetYearTo(1, 17), 1945);
  EXPECT_EQ(table.GetAbbreviation(2, 18), "M10");
  EXPECT_EQ(table.GetYearTo(2, 18), 1940);
  EXPECT_EQ(table.GetName(0, 19), "-");
  EXPECT_EQ(table.GetName(1, 24), "");
  EXPECT_EQ(table.GetAbbreviation(1, 24), "-");

  // With 1301 the same day belongs to season 2024, so the first year drops from 2016 to 2015.
  EXPECT_TRUE(WriteSettingInt("Settings", "CATEGORY_CHANGE_DATE", 1301));
  table.LoadDefaults(2024, 9, 15);
  EXPECT_EQ(table.GetChangeDate(), 1301) << "the setting is read again";
  EXPECT_EQ(table.GetYearFrom(0, 0), 2015);
}

TEST_F(CategoryTableTest, MovingRenumbersRankingReferences) {
  CCategoryTable table;
  table.LoadDefaults(2024, 9, 15);
  table.SetRankingCategory(0, 5, 3);
  table.SetRankingCategory(0, 4, 2);
  table.SetRankingCategory(1, 5, 3);
  // Entries 2 and 3 change places, and references within the same sex follow the category they
  // meant: 3 becomes 2 and 2 becomes 3. Without the renumbering entry 5 would rank under Benjamin
  // instead of Minime.
  table.MoveUp(0, 3);
  EXPECT_EQ(table.GetName(0, 2), "Minime");
  EXPECT_EQ(table.GetName(0, 3), "Benjamin");
  EXPECT_EQ(table.GetRankingCategory(0, 5), 2);
  EXPECT_EQ(table.GetRankingCategory(0, 4), 3);
  EXPECT_EQ(table.GetRankingCategory(1, 5), 3) << "other sexes untouched";

  table.MoveDown(0, 2);
  EXPECT_EQ(table.GetName(0, 2), "Benjamin");
  EXPECT_EQ(table.GetRankingCategory(0, 5), 3);

  const CCategoryTable before = table;
  table.MoveUp(0, 0);
  table.MoveDown(0, 24);
  EXPECT_EQ(table.GetName(0, 0), before.GetName(0, 0));
  EXPECT_EQ(table.GetName(0, 24), before.GetName(0, 24));
}

TEST_F(CategoryTableTest, ShiftCopyAndCompareSexes) {
  CCategoryTable table;
  table.LoadDefaults(2024, 9, 15);
  EXPECT_FALSE(table.HasSexSpecificCategories());
  table.ShiftYearsUp();
  EXPECT_EQ(table.GetYearFrom(0, 0), 2017);
  // Zero means no bound, so shifting it would turn an open range into one that ends in the year 1.
  EXPECT_EQ(table.GetYearTo(0, 0), 0) << "open bounds stay open";
  table.ShiftYearsDown();
  EXPECT_EQ(table.GetYearFrom(2, 0), 2016);

  table.SetRankingCategory(2, 4, 1);
  EXPECT_TRUE(table.HasSexSpecificCategories());
  table.CopyFirstSexToOthers();
  EXPECT_FALSE(table.HasSexSpecificCategories());
  table.SetAbbreviation(1, 10, "X");
  EXPECT_TRUE(table.HasSexSpecificCategories());

  CCategoryTable copy;
  copy.SetChangeDate(1301);
  copy.SetUseBirthYears(false);
  copy.CopyFrom(table);
  EXPECT_EQ(copy.GetChangeDate(), table.GetChangeDate());
  EXPECT_TRUE(copy.UseBirthYears());
  EXPECT_EQ(copy.GetAbbreviation(1, 10), "X");
}

TEST_F(CategoryTableTest, OutOfRangeEntriesAreNeverWritten) {
  CCategoryTable table;
  table.SetName(3, 0, "bad sex");
  table.SetName(0, 25, "bad index");
  table.SetYears(0, -1, 1, 2);
  EXPECT_EQ(table.GetName(3, 0), "-");
  EXPECT_EQ(table.GetName(0, 25), "-");
  EXPECT_EQ(table.GetYearFrom(0, -1), 0);
  // A write past the end of one sex could land in the next, such as index 25 of sex 0 in entry 0
  // of sex 1, and would show here as a difference.
  EXPECT_FALSE(table.HasSexSpecificCategories());
}

TEST(GetSexLabel, BuiltInLabelsAndOtherCodes) {
  EXPECT_EQ(GetSexLabel(0), "M");
  EXPECT_EQ(GetSexLabel(1), "F");
  EXPECT_EQ(GetSexLabel(2), "X");
  // Both expectations hold together only if the literal compiles to the single byte 0xB5. In UTF-8
  // it would be two bytes, so the encoding of this source must stay single-byte.
  EXPECT_EQ(GetSexLabel(7), "µ");
  EXPECT_EQ(GetSexLabel(7), "\xB5");
  EXPECT_EQ(GetSexInitial(1), 'F');
  EXPECT_EQ(GetSexInitial(0xFFFF), '\xB5');
}
