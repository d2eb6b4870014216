/*
 * Checks how CFedeRunner fills itself from one line of a licensee list. ParseLine takes the line,
 * a form number and a last-name filter: form 0 is tab-separated, 1 has fixed columns and 2 has
 * numbered fields. The forms differ in how they split fields, use the filter and find the
 * department, so each has its own table of accepted and refused lines. Two-digit birth years
 * depend on the current date, which is why the tests of the year window set the clock first.
 */
#include "model/fede_runner.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/testkit.h"

namespace {

std::string FixtureLine(const char* name) {
  return testkit::ReadFile(testkit::DataDir() / "model" / name);
}

// A fixed-width line from its fields, each padded to its columns.
std::string FixedWidthLine(std::string_view start, std::string_view lastName,
                           std::string_view birthYear, size_t length = 180) {
  // The resize works both ways: a short text is filled with blanks and a long one is cut, so the
  // fields after it keep their columns.
  const auto pad = [](std::string_view text, size_t width) {
    std::string s(text);
    s.resize(width, ' ');
    return s;
  };
  // The fields add up to 173 columns, with the birth year at offset 161 and the nation at offset
  // 170. Changing one width moves everything behind it.
  std::string line = pad(start, 2) + "654321" + "013999" + pad(lastName, 20) + pad("Anne", 15) +
                     "CD" + "F" + pad("1 chemin vert", 35) + pad("", 35) + "13001" +
                     pad("Marseille", 30) + pad("", 4) + pad(birthYear, 2) + pad("", 7) + "FRA";
  // Blanks fill the line up to 180. A length of 179 takes away just one of these blanks, so such a
  // line differs in its length and not in its fields.
  line.resize(length, ' ');
  return line;
}

}  // namespace

TEST(CFedeRunner, ReadsOneLineOfEachForm) {
  {
    SCOPED_TRACE("tab-separated form: upper case without accents, two-digit year, club padded");
    CFedeRunner r;
    // The filter ZZZ does not match DUPRE, yet the line is accepted: the tab-separated form takes
    // no account of the filter.
    ASSERT_TRUE(r.ParseLine(FixtureLine("licensee-tab-separated.FHS"), 0, "ZZZ"));
    EXPECT_EQ(r.m_strLicense, "A12345");
    EXPECT_EQ(r.m_strLastName, "DUPRE");
    EXPECT_EQ(r.m_strFirstName, "JEAN-LUC");
    EXPECT_EQ(r.m_wSex, 0);
    // No clock is set here, which works because 85 means 1985 for each current year from 1986 to
    // 2085.
    EXPECT_EQ(r.m_wBirthYear, 1985);
    EXPECT_EQ(r.m_wBirthMonth, 0);
    EXPECT_EQ(r.m_strClubNumber, "075012");
    // The last three digits of the club number are cut off: 075012 leaves 075, which is 75.
    EXPECT_EQ(r.m_wDepartment, 75);
    EXPECT_EQ(r.m_strClubName, "ATHLE CLUB PARIS");
    EXPECT_EQ(r.m_strCountry, "");
    EXPECT_EQ(r.m_bPublicationAllowed, 1);
  }
  {
    SCOPED_TRACE("fixed-width form: columns of the national file");
    CFedeRunner r;
    ASSERT_TRUE(r.ParseLine(FixtureLine("licensee-fixed-width.txt"), 1, ""));
    EXPECT_EQ(r.m_strLicense, "123456");
    EXPECT_EQ(r.m_strClubNumber, "075012");
    EXPECT_EQ(r.m_wDepartment, 75);
    EXPECT_EQ(r.m_strLastName, "DUPRE");
    EXPECT_EQ(r.m_strFirstName, "Jean-Luc");
    EXPECT_EQ(r.m_strCode2, "AB");
    EXPECT_EQ(r.m_wSex, 0);
    EXPECT_EQ(r.m_strAddress1, "12 rue des Lilas");
    EXPECT_EQ(r.m_strAddress2, "Bât. C");
    EXPECT_EQ(r.m_strZipCode, "75012");
    EXPECT_EQ(r.m_strTown, "Paris");
    EXPECT_EQ(r.m_wBirthYear, 1985);
    EXPECT_EQ(r.m_strNation, "FRA");
    // The full country name is filled in beside the nation code FRA; the tab-separated form above
    // leaves it empty.
    EXPECT_EQ(r.m_strCountry, "FRANCE");
    EXPECT_EQ(r.m_strClubName, "");
  }
  {
    SCOPED_TRACE("numbered-field form: eight-digit birth date, runs of tabs as one separator");
    CFedeRunner r;
    // The filter dup matches DUPONT, since this form compares without regard to case.
    ASSERT_TRUE(r.ParseLine(FixtureLine("licensee-numbered-fields.LJK"), 2, "dup"));
    EXPECT_EQ(r.m_strLicense, "B789012");
    EXPECT_EQ(r.m_strLastName, "DUPONT");
    EXPECT_EQ(r.m_strFirstName, "EMILIE");
    EXPECT_EQ(r.m_wBirthYear, 1985);
    EXPECT_EQ(r.m_wBirthMonth, 3);
    EXPECT_EQ(r.m_wBirthDay, 12);
    EXPECT_EQ(r.m_wSex, 1);
    EXPECT_EQ(r.m_strClubNumber, "004512");
    EXPECT_EQ(r.m_strNation, "FRA");
    EXPECT_EQ(r.m_strAddress1, "3 place de l'Église");
    EXPECT_EQ(r.m_strAddress2, "Appt 4");
    EXPECT_EQ(r.m_strZipCode, "45100");
    EXPECT_EQ(r.m_strTown, "ORLEANS");
    EXPECT_EQ(r.m_strLicenseType, "COMP");
    // 45 agrees with the start of the zip code 45100; the club number 004512 without its last
    // three digits would give 4.
    EXPECT_EQ(r.m_wDepartment, 45);
    EXPECT_EQ(r.m_strCountry, "FRANCE");
    // The flag chooses the order: true puts the day before the month, false the month before the
    // day.
    EXPECT_EQ(r.GetBirthDateText(true, '/'), "12/03/1985");
    EXPECT_EQ(r.GetBirthDateText(false, '/'), "03/12/1985");
  }
}

TEST(CFedeRunner, TabSeparatedFormRules) {
  testkit::ScopedClock clock(2026, 12, 13);  // two-digit years fall in 1926 to 2025
  struct Case {
    const char* line;
    bool ok;
    uint16_t year;
    const char* club;
    uint16_t department;
    uint16_t sex;
    const char* why;
  };
  // The department is the club number as written without its last three characters: 75012 gives 75
  // and 1234567 gives 1234. It cannot come from the padded number, as 123 would then be 000123 and
  // give 0 instead of 123. M gives sex 0, while F and the unknown letter x give 1.
  const Case kCases[] = {
      {"L1\tA\tB\tF\t1985\t75012\tC", true, 1985, "075012", 75, 1, "four-digit year as written"},
      {"L1\tA\tB\tM\t85\t123\tC", true, 1985, "000123", 123, 0, "three characters: all department"},
      {"L1\tA\tB\tx\t7\t1234567\tC", true, 2007, "1234567", 1234, 1, "long club number unpadded"},
      {"L1\tA\tB\t\t1985\t75012\tC", false, 0, "", 0, 0, "an empty sex field ends the fields"},
      {"L1\tA\tB\tM\t1985\t75012", false, 0, "", 0, 0, "six fields"},
      {"L1\tA\tB\tM\tyear\t75012\tC", false, 0, "", 0, 0, "a year that is no number"},
      {"L1\tA\tB\tM\t1985\tAB012\tC", false, 0, "", 0, 0, "a department that is no number"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CFedeRunner r;
    EXPECT_EQ(r.ParseLine(c.line, CFedeRunner::kTabSeparated, ""), c.ok);
    // For a refused line the expected fields are mere fillers, so nothing more is compared.
    if (!c.ok) continue;
    EXPECT_EQ(r.m_wBirthYear, c.year);
    EXPECT_EQ(r.m_strClubNumber, c.club);
    EXPECT_EQ(r.m_wDepartment, c.department);
    EXPECT_EQ(r.m_wSex, c.sex);
  }
}

// A licensee born in 2012 is not born in 1912: two-digit years take the window of the
// dates: the hundred years before the current one.
TEST(CFedeRunner, TwoDigitBirthYearsFallInTheLastHundredYears) {
  struct Case {
    int today;
    const char* year;
    uint16_t expected;
  };
  // The window runs from a hundred years before the current year to last year. In 2026 that is
  // 1926 to 2025, so 25 gives 2025 but 26 gives 1926; in 2040, 41 gives 1941.
  const Case kCases[] = {
      {2026, "12", 2012}, {2026, "25", 2025}, {2026, "00", 2000}, {2026, "26", 1926},
      {2026, "85", 1985}, {2026, "99", 1999}, {2040, "30", 2030}, {2040, "41", 1941},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.today) + ": " + c.year);
    // The clock is set anew for each case, before either form is parsed, and both forms must agree
    // on the year.
    testkit::ScopedClock clock(c.today, 6, 1);
    CFedeRunner tab;
    ASSERT_TRUE(tab.ParseLine(std::string("L1\tA\tB\tF\t") + c.year + "\t75012\tC",
                              CFedeRunner::kTabSeparated, ""));
    EXPECT_EQ(tab.m_wBirthYear, c.expected);
    CFedeRunner fixed;
    ASSERT_TRUE(fixed.ParseFixedWidthLine(FixedWidthLine("ZZ", "Martin", c.year), ""));
    EXPECT_EQ(fixed.m_wBirthYear, c.expected);
  }
  testkit::ScopedClock clock(2026, 6, 1);
  CFedeRunner fourDigits;
  ASSERT_TRUE(fourDigits.ParseLine("L1\tA\tB\tF\t1912\t75012\tC", CFedeRunner::kTabSeparated, ""));
  EXPECT_EQ(fourDigits.m_wBirthYear, 1912) << "a year of four digits stays as written";
}

TEST(CFedeRunner, FixedWidthFormAcceptanceAndFilter) {
  struct Case {
    std::string line;
    const char* filter;
    bool ok;
    const char* why;
  };
  // A line needs 180 characters and an accepted beginning: ZZ, two blanks or a digit in the second
  // column. The filter is compared with the name as it stands in the line, so Mar matches Martin
  // and MAR does not, although the stored name is in upper case.
  const Case kCases[] = {
      {FixedWidthLine("ZZ", "Martin", "72"), "", true, "180 characters beginning with ZZ"},
      {FixedWidthLine("ZZ", "Martin", "72", 179), "", false, "179 characters"},
      {FixedWidthLine("  ", "Martin", "72"), "", true, "two blanks"},
      {FixedWidthLine("A7", "Martin", "72"), "", true, "a digit in the second column"},
      {FixedWidthLine("AB", "Martin", "72"), "", false, "neither ZZ, blanks nor a digit"},
      {FixedWidthLine("ZZ", "Martin", "72"), "Mar", true, "the raw name begins with the filter"},
      {FixedWidthLine("ZZ", "Martin", "72"), "MAR", false, "the filter's case counts"},
      {FixedWidthLine("ZZ", "Martin", "  "), "", false, "a birth year that is no number"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CFedeRunner r;
    EXPECT_EQ(r.ParseFixedWidthLine(c.line, c.filter), c.ok);
  }
  CFedeRunner r;
  // Form number 7 has no form of its own and is read as fixed-width.
  ASSERT_TRUE(r.ParseLine(FixedWidthLine("ZZ", "Martin", "72"), 7, ""));
  EXPECT_EQ(r.m_strLastName, "MARTIN");
  EXPECT_EQ(r.m_wSex, 1);
  EXPECT_EQ(r.m_wBirthYear, 1972);
  EXPECT_EQ(r.m_wDepartment, 13);
}

TEST(CFedeRunner, NumberedFieldFormRules) {
  struct Case {
    const char* line;
    const char* filter;
    bool ok;
    const char* firstName;
    uint16_t year, month, day;
    const char* why;
  };
  // The first four characters of the birth date must be a number, or the line is refused. Month
  // and day are optional: 19851203 gives 3 December, while 1985XXXX keeps the year and leaves both
  // at 0. A run of tabs counts as one separator, so an empty field does not shift the birth date.
  const Case kCases[] = {
      {"L\tDupont\tAnne\t1985", "DUP", true, "ANNE", 1985, 0, 0, "year alone; filter ignores case"},
      {"L\tMartin\tAnne\t1985", "DUP", false, "", 0, 0, 0, "another last name"},
      {"L\tDupont\tAnne", "", false, "", 0, 0, 0, "no birth date field"},
      {"L\tDupont\t\tAnne\t19851203", "", true, "ANNE", 1985, 12, 3, "empty fields do not count"},
      {"L\tDupont\tAnne\tABCD", "", false, "", 0, 0, 0, "a birth date that is no number"},
      {"L\tDupont\tAnne\t1985XXXX", "", true, "ANNE", 1985, 0, 0, "unreadable month and day"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CFedeRunner r;
    EXPECT_EQ(r.ParseLine(c.line, CFedeRunner::kNumberedFields, c.filter), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r.m_strFirstName, c.firstName);
    EXPECT_EQ(r.m_wBirthYear, c.year);
    EXPECT_EQ(r.m_wBirthMonth, c.month);
    EXPECT_EQ(r.m_wBirthDay, c.day);
    // With month 0 the text is the bare year, with no separators.
    EXPECT_EQ(r.GetBirthDateText(true, '/'), c.month == 0 ? "1985" : "03/12/1985");
    // These lines end before a club number, and the empty one is still padded to six zeros.
    EXPECT_EQ(r.m_strClubNumber, "000000");
    EXPECT_EQ(r.m_wDepartment, 0);
  }
}

TEST(CFedeRunner, BirthDateTextWithoutYearIsEmpty) {
  // A new runner has year 0, which gives no text at all rather than a 0.
  CFedeRunner r;
  EXPECT_EQ(r.GetBirthDateText(true, '/'), "");
}
