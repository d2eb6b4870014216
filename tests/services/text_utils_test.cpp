/*
 * Checks the helpers that fold case and accents, compare, cut, match and parse text held one byte
 * to a letter. Two kinds of test stand side by side: tables of chosen cases, and loops that hold a
 * function against another way to the same answer, such as folding both texts first or calling
 * snprintf. Helpers that change their text in place get a new copy for each case of a table. Date
 * parsing also depends on the clock and on the global g_bLangFR, so its test sets both.
 */
#include "services/text_utils.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "services/globals.h"
#include "testkit/testkit.h"

namespace {

// Sets the global language for one scope and puts the old value back at its end, so a case cannot
// leak its language into later ones.
class LanguageFlag {
 public:
  explicit LanguageFlag(bool french) : m_old(g_bLangFR) { g_bLangFR = french; }
  ~LanguageFlag() { g_bLangFR = m_old; }

 private:
  bool m_old;
};

TEST(TextUtils, FoldsAccentsWithEachTable) {
  struct Case {
    const char* text;
    const char* full;
    const char* shortKey;
    const char* why;
  };
  // The full table keeps the dash and folds capital E acute and n tilde; the short one turns the
  // dash into a blank and leaves both letters as they are. The n tilde even stays small there,
  // since apart from the listed letters only a to z is upper-cased.
  const Case kCases[] = {
      {"Hélène", "HELENE", "HELENE", "grave and acute accents"},
      {"Jean-Noël", "JEAN-NOEL", "JEAN NOEL", "the short table turns the dash into a blank"},
      {"Éric", "ERIC", "ÉRIC", "capital E acute is not in the short table"},
      {"Muñoz Ångström", "MUNOZ ÅNGSTROM", "MUñOZ ÅNGSTROM", "only listed letters fold"},
      {"ÿçÇ", "YCC", "YCC", "y diaeresis and cedillas"},
      {"æ œ ß 1.", "æ œ ß 1.", "æ œ ß 1.", "other characters stay; only a to z is upper-cased"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::string full = c.text;
    MakeUpperNoAccent(full);
    EXPECT_EQ(full, c.full);
    std::string key = c.text;
    MakeUpperNoAccentNoDash(key);
    EXPECT_EQ(key, c.shortKey);
  }
}

// The comparison orders every pair of characters, and a text before its longer form, as the
// byte order of the folded texts.
TEST(TextUtils, ComparisonAgreesWithTheFoldedTexts) {
  const auto sign = [](int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); };
  // Covers each pair of non-zero bytes, 255 times 255. The common M puts the difference in the
  // second character, and ASSERT stops at the first mismatch instead of reporting thousands.
  for (int x = 1; x < 256; ++x) {
    for (int y = 1; y < 256; ++y) {
      const std::string a = {'M', static_cast<char>(x)};
      const std::string b = {'M', static_cast<char>(y)};
      ASSERT_EQ(CompareNoCaseNoAccent(a, b),
                sign(FoldNoCaseNoAccent(a).compare(FoldNoCaseNoAccent(b))))
          << x << " " << y;
    }
  }
  EXPECT_EQ(CompareNoCaseNoAccent("", ""), 0);
  EXPECT_EQ(CompareNoCaseNoAccent("é", ""), 1);
}

TEST(TextUtils, ComparesWithoutCaseOrAccent) {
  EXPECT_EQ(CompareNoCaseNoAccent("Ecole", "école"), 0);
  EXPECT_LT(CompareNoCaseNoAccent("a", "B"), 0);
  EXPECT_GT(CompareNoCaseNoAccent("Zoé", "zoe"), -1);
  EXPECT_EQ(CompareNoCaseNoAccent("Zoé", "ZOE"), 0);
  // Characters outside the tables compare as unsigned bytes, after every letter.
  EXPECT_LT(CompareNoCaseNoAccent("Z", "Æ"), 0);
  EXPECT_LT(CompareNoCaseNoAccent("Dupon", "Dupont"), 0);
}

TEST(TextUtils, EqualsNoCaseFoldsOnlyPlainLetters) {
  EXPECT_TRUE(EqualsNoCase("Km10.Handicap", "KM10.HANDICAP"));
  EXPECT_TRUE(EqualsNoCase("", ""));
  EXPECT_FALSE(EqualsNoCase("PBT", "PBT "));
  EXPECT_FALSE(EqualsNoCase("Été", "ÉTÉ")) << "accented letters keep their case";
  // The two brackets are 0x5B and 0x7B, 0x20 apart just like A and a, so a comparison that merely
  // ignores that bit would call them equal.
  EXPECT_FALSE(EqualsNoCase("[", "{")) << "only letters fold";
}

TEST(TextUtils, DigitsAndBlanks) {
  EXPECT_TRUE(IsAllDigits("0123"));
  // An empty text has no character that is not a digit, so a caller that needs a number must check
  // for emptiness itself.
  EXPECT_TRUE(IsAllDigits(""));
  EXPECT_FALSE(IsAllDigits("12a"));
  EXPECT_FALSE(IsAllDigits("1 2"));

  int32_t value = 7;
  EXPECT_TRUE(ParseWholeNumber(" 250\t", value));
  EXPECT_EQ(value, 250);
  EXPECT_TRUE(ParseWholeNumber("-3", value));
  EXPECT_EQ(value, -3);
  // 2147483648 is one more than an int32_t holds. A refusal leaves value alone here, whereas
  // ParseDigitsToInt sets it to 0.
  for (const char* refused : {"", "  ", "12a", "1 2", "+4", "2147483648", "1.5"}) {
    value = 7;
    EXPECT_FALSE(ParseWholeNumber(refused, value)) << refused;
    EXPECT_EQ(value, 7) << "left as it was";
  }

  std::string text = "  Dupont\t ";
  TrimBlanks(text);
  EXPECT_EQ(text, "Dupont\t");  // only spaces go
  text = "   ";
  TrimBlanks(text);
  EXPECT_EQ(text, "");
}

TEST(TextUtils, LinesEndWithCrLfLfOrCrAlone) {
  struct Case {
    const char* bytes;
    std::vector<std::string> lines;
    const char* why;
  };
  // Only CR directly followed by LF counts as one end, so LF then CR gives an empty line between a
  // and b. An end at the very end of the text adds no empty last line.
  const Case kCases[] = {
      {"a\r\nb\r\n", {"a", "b"}, "CR LF"},
      {"a\nb", {"a", "b"}, "LF, the last line without an end"},
      {"a\rb\r\rc\r", {"a", "b", "", "c"}, "CR alone, an empty line kept"},
      {"a\n\rb", {"a", "", "b"}, "LF then CR are two ends"},
      {"", {}, "no bytes, no line"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> lines;
    size_t pos = 0;
    std::string_view line;
    while (NextTextLine(c.bytes, pos, line)) lines.emplace_back(line);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(TextUtils, SplitsAtAnySeparatorKeepingInnerEmptyPieces) {
  struct Case {
    const char* text;
    const char* separators;
    std::vector<std::string> pieces;
    const char* why;
  };
  const Case kCases[] = {
      {"a;;b", ";", {"a", "", "b"}, "empty piece between two separators"},
      {";a", ";", {"", "a"}, "leading separator gives an empty first piece"},
      {"a;", ";", {"a"}, "a last empty piece is dropped"},
      {"", ";", {}, "empty text gives nothing"},
      {"a,b\tc", ",\t", {"a", "b", "c"}, "several separator characters"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // SplitString appends to the list it is given and does not clear it.
    std::vector<std::string> list{"kept"};
    SplitString(c.text, c.separators, list);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(list, expected);
  }
}

TEST(TextUtils, PicksAndCountsFields) {
  EXPECT_EQ(GetField("a;b;c", 0, ';'), "a");
  EXPECT_EQ(GetField("a;b;c", 2, ';'), "c");
  EXPECT_EQ(GetField("a;b;c", 3, ';'), "");
  EXPECT_EQ(GetField("a;;c", 1, ';'), "");
  EXPECT_EQ(GetField("no separator", 0, ';'), "no separator");
  // The count is the number of separators plus one, so an empty text has one field, whereas
  // SplitString gives no piece for it.
  EXPECT_EQ(CountFields("a;b;c", ';'), 3);
  EXPECT_EQ(CountFields("", ';'), 1);
  EXPECT_EQ(CountFields(";;", ';'), 3);
}

TEST(TextUtils, MatchesWildcards) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
    const char* why;
  };
  const Case kCases[] = {
      {"*.txt", "notes.txt", true, "star then suffix"},
      {"*.txt", "notes.TXT", false, "case-sensitive"},
      {"a?c", "abc", true, "question mark takes one character"},
      {"a?c", "ac", false, "question mark needs a character"},
      {"*", "", true, "lone star matches the empty text"},
      {"a*", "a", true, "trailing star matches nothing"},
      {"", "", true, "empty pattern, empty text"},
      {"", "a", false, "empty pattern matches only the empty text"},
      {"*a*b*c*d", "xaybzcwd", true, "several stars backtrack"},
      {"*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false,
       "no match, and no exponential search"},
      {"D*ONT", "DUPONT", true, "star in the middle"},
      {"*b", "*ab", false, "a star in the text is first taken literally"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(MatchWildcard(c.pattern, c.text), c.match);
  }
}

TEST(TextUtils, ParsesWholeNumbers) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
    const char* why;
  };
  const Case kCases[] = {
      {"  0042 ", true, 42, "blanks around and leading zeros"},
      {"12345678901", false, 0, "eleven digits"},
      {"2147483647", true, 2147483647, "largest 32-bit value"},
      {"2147483648", false, 0, "ten digits beyond 32 bits"},
      {"-5", false, 0, "no sign"},
      {"", false, 0, "empty"},
      {"12a", false, 0, "letter"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    int32_t value = -1;
    EXPECT_EQ(ParseDigitsToInt(c.text, value), c.ok);
    EXPECT_EQ(value, c.value);
  }
}

TEST(TextUtils, ParsesDates) {
  // Two-digit years are read against this year: below 26 they belong to 20xx, otherwise to 19xx.
  // So 05 gives 2005, 26 gives 1926 and 95 gives 1995.
  testkit::ScopedClock clock(2026, 6, 15);
  struct Case {
    const char* text;
    bool french;
    bool ok;
    int day, month, year;
    const char* why;
  };
  // Day and month come back as 0 when they are refused or absent, while a year that could be read
  // is kept: 20241305 fails but still returns 2024. In 7/1985 the 7 is taken as a two-digit year
  // and, being below 26, gives 2007.
  const Case kCases[] = {
      {"20240230", true, true, 30, 2, 2024, "YYYYMMDD without calendar check"},
      {"20241305", true, false, 0, 0, 2024, "YYYYMMDD with month 13"},
      {"1/5/24", true, true, 1, 5, 2024, "French: day/month/year"},
      {"1/5/24", false, true, 5, 1, 2024, "English: month/day/year"},
      {"32/01/2020", true, false, 0, 0, 2020, "day out of range keeps the year"},
      {"01.02.95", true, true, 1, 2, 1995, "points and two-digit year in the last century"},
      {"01-02-05", true, true, 1, 2, 2005, "dashes and two-digit year of this century"},
      {"01:02:26", true, true, 1, 2, 1926, "26 is not before the window in 2026"},
      {"12/12/1915", true, true, 12, 12, 1915, "a four-digit year stays as written"},
      {"1915", true, true, 0, 0, 1915, "a year alone"},
      {"  ", true, true, 0, 0, 0, "empty text"},
      {"85", true, true, 0, 0, 1985, "one number is a year with the window"},
      {"7/1985", true, true, 0, 0, 2007, "two numbers: the first is taken as the year"},
      {"abcd", true, false, 0, 0, 0, "four letters"},
      {"né le", true, false, 0, 0, 0, "no number at all"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    LanguageFlag language(c.french);
    int day = -1, month = -1, year = -1;
    EXPECT_EQ(ParseDate(c.text, day, month, year), c.ok);
    EXPECT_EQ(day, c.day);
    EXPECT_EQ(month, c.month);
    EXPECT_EQ(year, c.year);
  }
}

TEST(TextUtils, DecodesFederationLines) {
  EXPECT_TRUE(IsUpperAlnumLine("9E9D9C\n"));
  EXPECT_TRUE(IsUpperAlnumLine(""));
  EXPECT_FALSE(IsUpperAlnumLine("9E 9D"));
  EXPECT_FALSE(IsUpperAlnumLine("9e9d"));
  EXPECT_TRUE(IsUpperAlnumLine("ABC\nlower after the line feed"));

  // Two hex digits make one byte, which is then complemented: 9E is 1001 1110, its complement 0110
  // 0001 is 61, the letter a.
  std::string line = "9E9D9C\n";
  UnscrambleLine(line);
  EXPECT_EQ(line, "abc\n");

  // A line whose complement contains a separator and an accented letter.
  std::string encoded;
  for (unsigned char c : std::string("DUPONT;Hélène")) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(~c));
    encoded += pair;
  }
  UnscrambleLine(encoded);
  EXPECT_EQ(encoded, "DUPONT;Hélène\n");

  std::string odd = "9E9D9";
  UnscrambleLine(odd);
  EXPECT_EQ(odd, "ab\n");
}

}  // namespace

TEST(MakeUpperAnsi, UpperCasesEveryLetterOfTheCharacterSet) {
  struct Case {
    const char* text;
    const char* want;
    const char* why;
  };
  // Pairs such as E9 and C9 lie 0x20 apart, but the oe ligature is 9C and 8C, and y diaeresis FF
  // and 9F. The division sign F7 minus 0x20 would be the multiplication sign D7, so it has to be
  // left out.
  const Case kCases[] = {
      {"paris", "PARIS", "plain letters"},
      {"évian", "ÉVIAN", "accented letters keep their accent"},
      {"œuvre ÿ š ž", "ŒUVRE Ÿ Š Ž", "the letters outside the Latin-1 block"},
      {"÷ ß 12-ab", "÷ ß 12-AB", "division sign and sharp s have no capital"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::string text = c.text;
    MakeUpperAnsi(text);
    EXPECT_EQ(text, c.want);
  }
}

TEST(MakeLowerAnsi, LowerCasesEveryLetterOfTheCharacterSet) {
  struct Case {
    const char* text;
    const char* want;
    const char* why;
  };
  // The same exceptions the other way round: D7 plus 0x20 is the division sign, and sharp s, DF,
  // would turn into y diaeresis.
  const Case kCases[] = {
      {"PARIS", "paris", "plain letters"},
      {"ÉVIAN À", "évian à", "accented letters keep their accent"},
      {"ŒUVRE Ÿ Š Ž", "œuvre ÿ š ž", "the letters outside the Latin-1 block"},
      {"× ß 12-AB", "× ß 12-ab", "multiplication sign and sharp s stay"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::string text = c.text;
    MakeLowerAnsi(text);
    EXPECT_EQ(text, c.want);
  }
}

// The comparison without a copy answers as trimming and upper-casing a copy would, over texts
// that differ by case, blanks, length and the bytes of the upper half.
TEST(MakeUpperAnsi, TheComparisonWithoutACopyAnswersAsTheCopyWould) {
  // Holds pairs that must be equal, such as E9 and C9 or FF 9A and 9F 8A, next to near misses: F7
  // and D7, a blank inside the word, and a tab, which trimming leaves.
  const std::string texts[] = {"", " ", "  ", "dupont", " Dupont  ", "DUPONT", "dupond", "dupon",
                               "dupont-x", "d upont", "\xE9vian", "\xC9VIAN", "\xFF\x9A",
                               "\x9F\x8A", "\xF7", "\xD7", "\tdupont"};
  for (const std::string& text : texts) {
    for (const std::string& other : texts) {
      // The second argument must already be trimmed and upper-cased; only the first may be raw
      // text.
      std::string key = other;
      TrimBlanks(key);
      MakeUpperAnsi(key);
      std::string copy = text;
      TrimBlanks(copy);
      MakeUpperAnsi(copy);
      EXPECT_EQ(EqualsTrimmedUpperAnsi(text, key), copy == key) << "[" << text << "] [" << key << "]";
    }
  }
}

TEST(TextUtils, ZeroPaddedNumbersAsPrintfWritesThem) {
  const int64_t values[] = {0, 5, 9, 10, 59, 123, 9999, 65535, 1234567890123, -1, -5, -59, -123};
  for (const int64_t value : values) {
    // The width counts the sign, so -5 in 3 is -05, and a number longer than the width is written
    // whole: 123 in 2 stays 123.
    for (int width = 0; width <= 5; ++width) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%0*" PRId64, width, value);
      std::string text = "x";
      AppendZeroPadded(text, value, width);
      EXPECT_EQ(text, std::string("x") + expected) << value << " in " << width;
    }
  }
}
