/*
 * Tests the bit helpers and the printf-format helpers through tables of cases. The bit tests fix
 * how positions are numbered and how 32 bits are laid out as text. The format tests fix which
 * arguments a format string takes, then use the same notion to decide whether two formats are
 * interchangeable.
 */
#include "services/bit_functions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(BitFunctions, IsBitSetCountsFromOne) {
  struct Case {
    uint32_t value;
    int32_t n;
    bool set;
    const char* why;
  };
  // The shift is (n - 1) modulo 32: n = 33 gives shift 0, and n = 0 gives shift 31.
  const Case kCases[] = {{6, 2, true, "6 has bit 2"},
                         {6, 1, false, "6 has not bit 1"},
                         {6, 3, true, "6 has bit 3"},
                         {0x80000000u, 32, true, "the highest bit"},
                         {0x80000000u, 0, true, "n = 0 names bit 32"},
                         {1, 33, true, "n wraps past 32"},
                         {0xFFFFFFFEu, 1, false, "every bit but the first"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Only zero or non-zero counts, so the function may return the mask itself.
    EXPECT_EQ(IsBitSet(c.value, c.n) != 0, c.set);
  }
}

TEST(BitFunctions, FormatBitsWritesGroupsOfEightIntoTheCallersBuffer) {
  EXPECT_EQ(FormatBits(1u), "00000000 00000000 00000000 00000001 ");
  EXPECT_EQ(FormatBits(0x80F0000Fu), "10000000 11110000 00000000 00001111 ");
  // Four groups of eight digits and a space make 36 characters, and the terminator makes 37.
  char first[kFormatBitsSize];
  char second[kFormatBitsSize];
  EXPECT_EQ(FormatBits(first, 0xFFFFFFFFu), first);
  EXPECT_EQ(FormatBits(second, 0u), second);
  EXPECT_STREQ(first, "11111111 11111111 11111111 11111111 ") << "a second call keeps the first";
  EXPECT_EQ(std::strlen(second), kFormatBitsSize - 1);
  EXPECT_EQ(FormatBits(nullptr, 5u), nullptr) << "no shared buffer behind a null one";
}

TEST(BitFunctions, FormatSignatureListsTheArgumentsTaken) {
  struct Case {
    const char* format;
    int32_t count;
    const char* signature;
  };
  // An entry keeps the length modifier and the conversion, without flags, width or precision. A
  // star takes an argument of its own, so "%*d" counts two.
  const Case kCases[] = {{"Coureur %d: %s", 2, "d;s;"},
                         {"%-5.2lf%%", 1, "lf;"},
                         {"100%% fini", 0, ""},
                         {"%*d", 2, "*;d;"},
                         {"%I64d et %ld", 2, "I64d;ld;"},
                         {"", 0, ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.format);
    // The old text must be replaced, not added to, even when no argument is found.
    std::string signature = "old";
    EXPECT_EQ(FormatSignature(c.format, signature), c.count);
    EXPECT_EQ(signature, c.signature);
  }
}

TEST(BitFunctions, FormatsMatchComparesTheConversionsThemselves) {
  struct Case {
    const char* a;
    const char* b;
    int32_t match;
    const char* why;
  };
  // In terms of signatures, "%5d" and "%-3d" are both "d;" and match, while "%ld" is "ld;" and
  // does not.
  const Case kCases[] = {
      {"Dossard %d", "Bib %d", 1, "same arguments, other words"},
      {"%5d", "%5s", 0, "a width no longer hides the conversion"},
      {"%5d", "%-3d", 1, "flags and widths do not change the argument"},
      {"%d %s", "%s %d", 0, "order counts"},
      {"%d", "%d %d", 0, "count counts"},
      {"100%% %d", "%d", 1, "a literal percent takes no argument"},
      {"%.3lf", "%lf", 1, "precision skipped"},
      {"%ld", "%d", 0, "a length modifier changes the argument"},
      {"", "no format", 1, "neither takes any"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(FormatsMatch(c.a, c.b), c.match);
  }
}

}  // namespace
