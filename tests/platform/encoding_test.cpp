/*
 * Checks the conversions between Windows-1252, UTF-8 and UTF-16, mostly by converting there and
 * back. The first group covers plain text, where a character without a Windows-1252 form becomes a
 * replacement and sets the lossy flag. The second covers names from the file system, which must
 * lose nothing: SystemTextToCp1252 writes what the code page lacks as a marker byte and
 * hexadecimal digits, and Cp1252ToUtf8 turns that back into the original bytes.
 */
#include "platform/encoding.h"

#include "platform/system_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string EncodingBytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// The source is UTF-8 and narrow literals are compiled to Windows-1252: "é" is one byte.
TEST(Encoding, NarrowLiteralsAreWindows1252) {
  EXPECT_EQ(std::string("Compétition").size(), 11u);
  EXPECT_EQ(std::string("é"), EncodingBytes({0xE9}));
  EXPECT_EQ(std::string("€"), EncodingBytes({0x80}));
}

TEST(Encoding, Cp1252ToUtf8CoversTheWholeCodePage) {
  struct Case {
    int byte;
    std::string utf8;
    const char* why;
  };
  const Case kCases[] = {
      {0x41, "A", "ASCII stays"},
      {0xE9, EncodingBytes({0xC3, 0xA9}), "e acute"},
      {0x80, EncodingBytes({0xE2, 0x82, 0xAC}), "euro sign of the C1 block"},
      {0x9C, EncodingBytes({0xC5, 0x93}), "oe ligature"},
      {0x81, EncodingBytes({0xC2, 0x81}), "undefined byte keeps its value"},
      {0xFF, EncodingBytes({0xC3, 0xBF}), "y diaeresis"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Each pair is checked in both directions, so a byte the code page leaves undefined, such as
    // 0x81, must also come back from its UTF-8 form.
    EXPECT_EQ(platform::Cp1252ToUtf8(EncodingBytes({c.byte})), c.utf8);
    EXPECT_EQ(platform::Utf8ToCp1252(c.utf8), EncodingBytes({c.byte}));
  }
}

TEST(Encoding, EveryByteSurvivesBothRoundTrips) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Starts as true, so the first conversion has to clear the flag itself for the check to pass.
  bool lossy = true;
  EXPECT_EQ(platform::Utf8ToCp1252(platform::Cp1252ToUtf8(all), '?', &lossy), all);
  EXPECT_FALSE(lossy);
  EXPECT_EQ(platform::Utf16ToCp1252(platform::Cp1252ToUtf16(all), '?', &lossy), all);
  EXPECT_FALSE(lossy);
}

TEST(Encoding, Utf8WithoutWindows1252FormBecomesReplacement) {
  struct Case {
    std::string utf8;
    std::string ansi;
    const char* why;
  };
  // Replacement goes by character for valid UTF-8 and by byte for invalid UTF-8: the four bytes of
  // the emoji give one mark, the two bytes of the overlong form give two.
  const Case kCases[] = {
      {EncodingBytes({0xE4, 0xB8, 0xAD}), "?", "CJK character has no ANSI form"},
      {EncodingBytes({0xF0, 0x9F, 0x98, 0x80}), "?", "emoji: one character, one replacement"},
      {EncodingBytes({'a', 0xC0, 0x80, 'b'}), "a??b", "overlong form: each bad byte replaced"},
      {EncodingBytes({'x', 0xE2, 0x82}), "x??", "text ends inside a sequence"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    bool lossy = false;
    EXPECT_EQ(platform::Utf8ToCp1252(c.utf8, '?', &lossy), c.ansi);
    EXPECT_TRUE(lossy);
  }
}

TEST(Encoding, Utf16BytesBothEndiansAndSurrogates) {
  // Eight 16-bit units, because the last character takes a surrogate pair. That makes 16 bytes in
  // either byte order and 13 in UTF-8, and the pair must yield a single replacement in
  // Windows-1252.
  const std::u16string text = u"Zoé \u20AC \U0001F600";
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    const std::string bytes = platform::Utf16ToBytes(text, big);
    EXPECT_EQ(bytes.size(), text.size() * 2);
    EXPECT_EQ(platform::Utf16FromBytes(bytes, big), text);
  }
  EXPECT_EQ(platform::Utf16ToBytes(u"A", false), EncodingBytes({0x41, 0x00}));
  EXPECT_EQ(platform::Utf16ToBytes(u"A", true), EncodingBytes({0x00, 0x41}));
  EXPECT_EQ(platform::Utf16ToCp1252(text), std::string("Zoé € ?"));
  EXPECT_EQ(platform::Utf16ToUtf8(text),
            EncodingBytes({'Z', 'o', 0xC3, 0xA9, ' ', 0xE2, 0x82, 0xAC, ' ', 0xF0, 0x9F, 0x98, 0x80}));
  EXPECT_EQ(platform::Utf8ToUtf16(platform::Utf16ToUtf8(text)), text);
  // A lone high surrogate is no character.
  EXPECT_EQ(platform::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))),
            EncodingBytes({0xEF, 0xBF, 0xBD}));
}

}  // namespace

namespace {

// A name as the file system gives it comes back whole from the program's text, whatever its
// characters; those Windows-1252 has stay one byte each.
TEST(SystemText, NamesComeBackAsTheSystemGaveThem) {
  struct Case {
    std::string system;
    std::string held;
    const char* why;
  };
  // The kept form is 0x81 and six digits for a code point, or 0x8D and two digits for a stray
  // byte: U+0141 becomes 0x81 "000141" and the byte 0xFF becomes 0x8D "FF". The literals are split
  // because a \x escape would otherwise swallow the hexadecimal digits after it.
  const Case kCases[] = {
      {"plain.tarn", "plain.tarn", "ASCII as it is"},
      {"\xC3\xA9t\xC3\xA9.tarn", "\xE9t\xE9.tarn", "Windows-1252 letters one byte each"},
      {"\xE2\x82\xAC", "\x80", "the euro sign has its byte"},
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA.tarn", "\x81" "000141\xF3" "d\x81" "00017A.tarn",
       "L with stroke and z with acute: the two letters the code page lacks kept"},
      {"\xF0\x9F\x8F\x83", "\x81" "01F3C3", "a character beyond 16 bits"},
      {"a\xFF" "b", "a\x8D" "FFb", "a byte that is no UTF-8"},
      {"\xC2\x8D" "C3.txt", "\x81" "00008D" "C3.txt",
       "U+008D before two hexadecimal digits is no byte of the kept form"},
      {"\xC2\x81" "0000C9", "\x81" "000081" "0000C9",
       "U+0081 before six digits is no code point of the kept form"},
      {"\xC2\x8F\xC2\x90\xC2\x9D", "\x81" "00008F\x81" "000090\x81" "00009D",
       "the three other code points of undefined bytes"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(platform::SystemTextToCp1252(c.system), c.held);
    // The way back is the ordinary conversion, so it must recognise the kept form in any text it
    // is given.
    EXPECT_EQ(platform::Cp1252ToUtf8(c.held), c.system);
  }
  // Bytes that only look like the kept form stay what they are.
  EXPECT_EQ(platform::Cp1252ToUtf8("\x81" "00E9"), "\xC2\x81" "00E9") << "too few digits";
  EXPECT_EQ(platform::Cp1252ToUtf8("\x81" "0000E9"), "\xC2\x81" "0000E9")
      << "a letter the code page has is never kept that way";
}

// Whatever a folder's listing holds, the name the program keeps leads back to the very same
// bytes: pieces that mix the marks of the kept form, the code points of the undefined bytes,
// hexadecimal digits and bytes that are no UTF-8, three at a time, then random names.
TEST(SystemText, EveryListedNameLeadsBackToItsOwnBytes) {
  // The 15 pieces give 15 * 15 * 15 = 3375 names. Joining them puts marker bytes in front of
  // digits they do not belong to, where a kept form could be mistaken for plain text or the
  // reverse.
  const std::vector<std::string> kPieces = {
      "\xC2\x81", "\xC2\x8D", "\xC2\x8F", "\xC2\x90", "\xC2\x9D", "\x81", "\x8D", "\xFF",
      "C3",       "0000E9",   "00008D",   "01F3C3",   "\xC3\xA9", "\xE2\x82\xAC", ".txt"};
  const auto comesBack = [](const std::string& name) {
    return platform::Cp1252ToUtf8(platform::SystemTextToCp1252(name)) == name;
  };
  for (const std::string& a : kPieces)
    for (const std::string& b : kPieces)
      for (const std::string& c : kPieces) EXPECT_TRUE(comesBack(a + b + c)) << a + b + c;
  // The fixed seed produces the same names on every run, so a failure can be repeated.
  std::mt19937 random(1252);
  for (int i = 0; i < 20000; ++i) {
    std::string name(1 + random() % 12, '\0');
    // Bytes run from 1 to 255; zero is left out, as it cannot occur in a file name.
    for (char& ch : name) ch = static_cast<char>(1 + random() % 255);
    EXPECT_TRUE(comesBack(name)) << name;
  }
}

}  // namespace
