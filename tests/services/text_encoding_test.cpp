/*
 * Checks the text services against fixed bytes, sample files and a set clock: date texts, UTF-8
 * checking, encoding detection and conversion, decimals, control characters, and the placing of
 * windows on monitors. Several tests run a table of cases, with SCOPED_TRACE naming the case that
 * fails. The accented literals are compared with Windows-1252 bytes, one byte to a letter, so the
 * compiled strings must hold that encoding. Sequences that have to be exact bytes are built with
 * Bytes instead.
 */
#include "services/text_encoding.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "platform/encoding.h"
#include "services/fake_monitors.h"
#include "testkit/testkit.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Binary mode keeps the bytes and the ftell position as they are on disk. A missing fixture gives
// an empty pointer, which the caller has to check.
FilePtr OpenFixture(const char* name) {
  const auto path = testkit::DataDir() / "services" / "encoding" / name;
  return FilePtr(std::fopen(path.c_str(), "rb"));
}

// Takes ints because 0xE9 in a braced list of char would be a narrowing error where char is
// signed. Zero bytes are kept, whereas a string built from a plain literal would end at the first
// one.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(TextEncoding, DateTextsFollowTheLocalClock) {
  testkit::ScopedEnv tz("TZ", "Europe/Paris");
  tzset();
  {
    testkit::ScopedClock clock(2024, 3, 5, 7, 8, 9);
    EXPECT_EQ(GetCurrentDateText(), "20240305");
    EXPECT_EQ(GetCurrentTimeText(), "070809");
    EXPECT_EQ(GetDateTextOffset(-7), "20240227");  // leap year: 27 February
    EXPECT_EQ(GetDateTextOffset(0), GetCurrentDateText());
    EXPECT_EQ(GetDateTextOffset(-14), "20240220");
    EXPECT_EQ(GetDateTextOffset(27), "20240401");  // across the change to summer time
    EXPECT_EQ(GetDateTextOffset(-366), "20230305");
  }
  tzset();
}

TEST(TextEncoding, ValidatesUtf8Strictly) {
  struct Case {
    std::string text;
    bool valid;
    const char* why;
  };
  // The refused forms decode to values that UTF-8 must not hold in that shape: E0 9F BF would be
  // U+07FF, which fits in two bytes, ED A0 80 would be U+D800, and F4 90 80 80 would be U+110000.
  const Case kCases[] = {
      {"", true, "empty"},
      {"plain ASCII", true, "ASCII"},
      {Bytes({0xE2, 0x82, 0xAC}), true, "euro sign"},
      {Bytes({0xF0, 0x9F, 0x98, 0x80}), true, "four-byte sequence"},
      {Bytes({0xC0, 0x80}), false, "overlong form"},
      {Bytes({0xE0, 0x9F, 0xBF}), false, "overlong three-byte form"},
      {Bytes({0xED, 0xA0, 0x80}), false, "surrogate"},
      {Bytes({0xF4, 0x90, 0x80, 0x80}), false, "above U+10FFFF"},
      {Bytes({'a', 0xC3}), false, "ends inside a sequence"},
      {Bytes({0xE9}), false, "a Windows-1252 letter alone"},
      {Bytes({'a', 0xC3, 0x00, 0xA9}), false, "the sequence must end before the terminating zero"},
      {Bytes({'a', 0x00, 0xFF}), true, "what follows the terminating zero is not looked at"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(IsValidUtf8(c.text), c.valid);
  }
}

TEST(TextEncoding, NamesTheEncodingOfRealFilesAndRewinds) {
  struct Case {
    const char* file;
    bool ok;
    const char* name;
  };
  // UTF-8 without a byte-order mark is reported as ANSI, so that answer does not rule out UTF-8;
  // IsValidUtf8 is the check for that.
  const Case kCases[] = {
      {"ansi-runners.txt", true, "ANSI"},        {"utf8-bom-runners.txt", true, "UTF8 (BOM)"},
      {"utf16le-runners.txt", true, "UTF16-LE"}, {"utf16be-runners.txt", true, "UTF16-BE"},
      {"utf8-no-bom.txt", true, "ANSI"},         {"two-bytes.txt", false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    FilePtr file = OpenFixture(c.file);
    ASSERT_TRUE(file);
    // A refused file must clear the name and not leave the old text in it.
    std::string name = "stale";
    EXPECT_EQ(DetectTextEncoding(file.get(), name), c.ok);
    EXPECT_EQ(name, c.name);
    if (c.ok) {
      EXPECT_EQ(std::ftell(file.get()), 0);  // the byte-order mark is read again
    }
  }
  std::string name;
  EXPECT_FALSE(DetectTextEncoding(nullptr, name));
}

TEST(TextEncoding, ConvertsRealFilesToAnsi) {
  const std::string expected = "Hélène;Renée\r\n";
  EXPECT_EQ(testkit::ReadFile(testkit::DataDir() / "services/encoding/ansi-runners.txt"), expected);

  const std::string utf8 =
      testkit::ReadFile(testkit::DataDir() / "services/encoding/utf8-bom-runners.txt");
  ASSERT_TRUE(IsValidUtf8(utf8.substr(3)));
  std::string ansi;
  Utf8ToAnsi(utf8.substr(3), ansi);
  EXPECT_EQ(ansi, expected);
  std::string back;
  AnsiToUtf8(ansi, back);
  EXPECT_EQ(back, utf8.substr(3));

  for (const char* file : {"utf16le-runners.txt", "utf16be-runners.txt"}) {
    SCOPED_TRACE(file);
    const std::string bytes = testkit::ReadFile(testkit::DataDir() / "services/encoding" / file);
    // The mark is FE FF in big-endian files and FF FE in little-endian ones. Without the cast, FE
    // in a signed char would be -2 and never equal 0xFE.
    const bool big = static_cast<unsigned char>(bytes[0]) == 0xFE;
    EXPECT_EQ(platform::Utf16ToCp1252(platform::Utf16FromBytes(bytes.substr(2), big)),
              "Hélène;€\r\n");
  }

  const std::string plain =
      testkit::ReadFile(testkit::DataDir() / "services/encoding/utf8-no-bom.txt");
  EXPECT_TRUE(IsValidUtf8(plain));
  Utf8ToAnsi(plain, ansi);
  EXPECT_EQ(ansi, "Hélène\n");
  Utf8ToAnsi("pure ASCII", ansi);
  EXPECT_EQ(ansi, "pure ASCII");
  Utf8ToAnsi(Bytes({0xC3, 0xA9}), ansi);
  EXPECT_EQ(ansi, Bytes({0xE9}));
}

TEST(TextEncoding, ReadsDecimalsWithPointOrComma) {
  struct Case {
    const char* text;
    double value;
    const char* why;
  };
  // Reading stops at the first character that does not fit, and what was read so far counts: 1e3
  // gives 1. Text without a number gives 0, the same as a real zero.
  const Case kCases[] = {
      {"  -12,5", -12.5, "blanks, minus and comma"},
      {"3.14abc", 3.14, "stops at letters"},
      {"+.5", 0.5, "sign and point without integer part"},
      {"1e3", 1.0, "no exponent"},
      {"abc", 0.0, "no digit"},
      {"", 0.0, "missing text"},
      {"\t7", 0.0, "only spaces are skipped"},
      {"1 000", 1.0, "no thousands separator"},
      {"42.195", 42.195, "marathon distance"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_DOUBLE_EQ(ParseDecimal(c.text), c.value);
  }
}

// The designer's reader of typed numbers takes no leading blank.
TEST(TextEncoding, ReadsDecimalsWithoutBlanksWhenAsked) {
  struct Case {
    const char* text;
    double value;
    const char* why;
  };
  const Case kCases[] = {{"2,54", 2.54, "comma"},
                         {"2.54", 2.54, "point"},
                         {"-0.5cm", -0.5, "sign, stops at the unit"},
                         {"1e3", 1.0, "no exponent"},
                         {" 1", 0.0, "a leading blank reads as 0"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_DOUBLE_EQ(ParseDecimal(c.text, false), c.value);
  }
}

TEST(TextEncoding, FormatsDecimalsWithThreeOrFiveDigits) {
  // Three decimals are written when they hold the value, five otherwise: 12.5 becomes 12.500, but
  // 1.2345 has a fourth decimal and becomes 1.23450.
  EXPECT_EQ(FormatDecimal5(12.5), "12.500");
  EXPECT_EQ(FormatDecimal5(0), "0.000");
  EXPECT_EQ(FormatDecimal5(1.2345), "1.23450");
  EXPECT_EQ(FormatDecimal5(-3.25), "-3.250");
  EXPECT_EQ(FormatDecimal5(0.12345), "0.12345");
}

TEST(TextEncoding, EscapesControlCharacters) {
  EXPECT_EQ(EscapeControlChars("\r\n"), "<CR><LF>");
  EXPECT_EQ(EscapeControlChars("a\tb"), "a<tab>b");
  EXPECT_EQ(EscapeControlChars(Bytes({0x01, 0x7F})), "<01><7F>");
  // The length is given because the constructor would otherwise stop at the zero byte: eleven
  // letters, two brackets and the zero make 14.
  EXPECT_EQ(EscapeControlChars(std::string("AddDozClock(\0)", 14)), "AddDozClock(<00>)");
  EXPECT_EQ(EscapeControlChars("Zoé"), "Zoé");  // ANSI letters stay
  const std::string longLine(10000, '\n');
  EXPECT_EQ(EscapeControlChars(longLine).size(), 40000u);
}

TEST(TextEncoding, KeepsWindowsOnTheMonitors) {
  testkit::FakeMonitors monitors;
  monitors.Add({0, 0, 1920, 1080});
  monitors.Add({1920, 0, 3840, 1080});
  struct Case {
    platform::Rect window;
    uint32_t flags;
    platform::Rect expected;
    const char* why;
  };
  // An edge brought back lands 5 inside the monitor's edge: right 4000 becomes 3840 - 5 = 3835,
  // and left moves by the same 165 to 3535, so the size is kept. A window entirely off the
  // monitors goes to 15, 15 whatever the flags.
  const Case kCases[] = {
      {{100, -50, 500, 250}, KWOS_TOP | KWOS_LEFT, {100, 5, 500, 305}, "top above the screen"},
      {{3700, 100, 4000, 300},
       KWOS_TOP | KWOS_LEFT,
       {3700, 100, 4000, 300},
       "overhang at the right only, right not asked"},
      {{3700, 100, 4000, 300}, KWOS_RIGHT, {3535, 100, 3835, 300}, "right edge brought back"},
      {{100, 1000, 300, 1200}, KWOS_BOTTOM, {100, 875, 300, 1075}, "bottom edge brought back"},
      {{-300, 100, -100, 200}, KWOS_LEFT, {15, 15, 215, 115}, "entirely off: to the top-left"},
      {{5000, 5000, 5100, 5100}, 0, {15, 15, 115, 115}, "entirely off even without flags"},
      {{-10, -10, 5000, 2000}, 15, {5, 5, 5015, 2015}, "larger than the screen: left and top win"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    platform::Rect window = c.window;
    KeepWindowOnScreen(window, c.flags);
    EXPECT_EQ(window, c.expected);
  }
}

}  // namespace
