/*
 * Runs small scripts that write, read, scan and close files, then checks the script's variables
 * and the bytes on disk. Scripts know a stream by a pointer value that is 0 when the open failed.
 * Ordinary failures come back as the builtin's result, so the statement still ends with 0. A block
 * that would overrun its array, or a write to a closed stream, ends the statement with status 65
 * instead. The builtins must be registered before the first script runs.
 */
#include "script/quib_builtins_files.h"

#include <gtest/gtest.h>

#include <string>

#include "quib_capture.h"
#include "quib_run.h"
#include "script/quib.h"
#include "script/quib_errors.h"
#include "testkit/testkit.h"

namespace {

class QuibFileBuiltins : public testing::Test {
 protected:
  void SetUp() override { QuibRegisterBuiltins(); }
  // The path of a name in the test's folder as a string literal of the language.
  std::string Literal(const std::string& name) const {
    // The path goes into script source, so it has to be quoted by the language's own rules rather
    // than pasted between quotes.
    return QuibStringLiteral((m_dir / name).string());
  }
  QuibCapture m_capture;
  testkit::TempDir m_dir;
};

TEST_F(QuibFileBuiltins, FprintWritesEachKindAndTheListBraceForm) {
  ASSERT_EQ(QuibExecute("pointer f; double n;"), 0);
  ASSERT_EQ(QuibExecute("f = fopen(" + Literal("out.txt") + ", \"w\");"), 0);
  // At top level 1.5 is right-aligned in ten characters with three decimals, which gives five
  // blanks and "1.500". Inside braces a number gets one leading blank and a text gets single
  // quotes, and a line feed closes the whole output. The result is 1, not a count of bytes or
  // arguments.
  ASSERT_EQ(QuibExecute("n = fprint(f, \"a\", 1.5, {2, \"b\", {3}}); fclose(f);"), 0);
  EXPECT_EQ(QuibGlobalNumber("n"), 1);
  EXPECT_EQ(testkit::ReadFile(m_dir / "out.txt"),
            "a     1.500{ 2.000,  'b', { 3.000} } \n");
  EXPECT_EQ(QuibCapture::TakeErrors(), "");
}

TEST_F(QuibFileBuiltins, FprintsSumsWhatItWroteAndStartsAfreshAfterAnEmptyWrite) {
  ASSERT_EQ(QuibExecute("pointer f; double a, b;"), 0);
  ASSERT_EQ(QuibExecute("f = fopen(" + Literal("out.txt") + ", \"wb\");"), 0);
  // The first call sums 2 + 3 = 5. The second goes 2, back to 0 at the empty text, then 1,
  // although all three of its letters reach the file.
  ASSERT_EQ(QuibExecute("a = fprints(f, \"ab\", \"cde\"); b = fprints(f, \"ab\", \"\", \"x\");"),
            0);
  ASSERT_EQ(QuibExecute("fclose(f);"), 0);
  EXPECT_EQ(QuibGlobalNumber("a"), 5);
  EXPECT_EQ(QuibGlobalNumber("b"), 1) << "the empty write reset the sum, \"x\" started it again";
  EXPECT_EQ(testkit::ReadFile(m_dir / "out.txt"), "abcdeabx");
}

TEST_F(QuibFileBuiltins, FgetsDropsOnlyTheLineEnd) {
  // The input mixes an LF end, a CR LF end and a last line with no end. The fourth fgets finds
  // nothing, gives an empty text, and leaves feof at 1.
  testkit::WriteFile(m_dir / "in.txt", "ab\ncd\r\nef");
  ASSERT_EQ(QuibExecute("pointer f; string a, b, c, d; double e;"), 0);
  ASSERT_EQ(QuibExecute("f = fopen(" + Literal("in.txt") + ", \"r\");"), 0);
  ASSERT_EQ(QuibExecute("a = fgets(f); b = fgets(f); c = fgets(f); d = fgets(f); e = feof(f);"),
            0);
  EXPECT_EQ(QuibGlobal("a").text, "ab");
  EXPECT_EQ(QuibGlobal("b").text, "cd");
  EXPECT_EQ(QuibGlobal("c").text, "ef") << "a last line without a line feed keeps its last letter";
  EXPECT_EQ(QuibGlobal("d").text, "");
  EXPECT_EQ(QuibGlobalNumber("e"), 1);
}

TEST_F(QuibFileBuiltins, FopenTakesOnlyTheStandardModes) {
  struct Case {
    const char* mode;
    bool opens;
  };
  // A mode is r, w or a, followed by at most one "b" and one "+" in either order. A repeated sign,
  // a second letter such as "w" or "t", or an empty mode is refused.
  const Case kCases[] = {{"r", true},   {"w", true},   {"a", true},    {"r+b", true},
                         {"wb+", true}, {"rw", false}, {"", false},    {"x", false},
                         {"rbb", false}, {"r++", false}, {"wt", false}};
  // The file has to exist before the loop, because "r" and "r+b" do not create one.
  testkit::WriteFile(m_dir / "x", "");
  ASSERT_EQ(QuibExecute("pointer f;"), 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(QuibExecute("f = fopen(" + Literal("x") + ", \"" + c.mode + "\");"), 0);
    EXPECT_EQ(QuibGlobal("f").nPointer != 0, c.opens);
    // This runs for the refused modes too, where f is 0: closing a null stream must not end the
    // script with an error.
    ASSERT_EQ(QuibExecute("fclose(f);"), 0);
  }
}

TEST_F(QuibFileBuiltins, FcloseOfAStreamNotOpenGivesMinusOne) {
  ASSERT_EQ(QuibExecute("pointer f; double a, b, c;"), 0);
  ASSERT_EQ(QuibExecute("f = fopen(" + Literal("x") + ", \"w\");"), 0);
  // The variable f keeps its old id after the first close, so the second close tests a stale id
  // and the 3 tests a number that no fopen gave.
  ASSERT_EQ(QuibExecute("a = fclose(f); b = fclose(f); c = fclose(3);"), 0);
  EXPECT_EQ(QuibGlobalNumber("a"), 0);
  EXPECT_EQ(QuibGlobalNumber("b"), -1) << "closed already";
  EXPECT_EQ(QuibGlobalNumber("c"), -1) << "never a stream";
  // A write through the closed stream ends its statement; nothing is written anywhere.
  EXPECT_EQ(QuibExecute("fprint(f, \"late\");"), QuibExecStatus(65));
  EXPECT_EQ(testkit::ReadFile(m_dir / "x"), "");
}

TEST_F(QuibFileBuiltins, FreadAndFwriteStayInsideTheBlock) {
  // Nine bytes make two little-endian 32-bit integers, 1 and 2, and leave one byte over for the
  // short read further down.
  testkit::WriteFile(m_dir / "in.bin", std::string("\x01\x00\x00\x00\x02\x00\x00\x00\x03", 9));
  ASSERT_EQ(QuibExecute("pointer f; int b[2]; double n;"), 0);
  ASSERT_EQ(QuibExecute("f = fopen(" + Literal("in.bin") + ", \"rb\");"), 0);
  ASSERT_EQ(QuibExecute("n = fread(&b[0], 4, 2, f);"), 0) << QuibCapture::TakeErrors();
  EXPECT_EQ(QuibGlobalNumber("n"), 2);
  EXPECT_EQ(QuibGlobalNumber("b", 0), 1);
  EXPECT_EQ(QuibGlobalNumber("b", 1), 2);
  EXPECT_EQ(QuibExecute("n = fread(&b[0], 4, 3, f);"), QuibExecStatus(65)) << "12 bytes into 8";
  // The room is measured from the address passed, not from the start of the array. From &b[1]
  // there are 4 bytes left, so two items of 4 bytes are refused while two items of 2 bytes are
  // accepted.
  EXPECT_EQ(QuibExecute("n = fread(&b[1], 4, 2, f);"), QuibExecStatus(65))
      << "8 bytes from the second element";
  EXPECT_EQ(QuibExecute("n = fread(&b[1], 2, 2, f);"), 0);
  EXPECT_EQ(QuibGlobalNumber("n"), 0) << "one byte left: no whole item";
  ASSERT_EQ(QuibExecute("fclose(f); f = fopen(" + Literal("out.bin") + ", \"wb\");"), 0);
  // 258 is 0x0102, so its low byte 2 comes first in the file, then 1 and two zero bytes.
  ASSERT_EQ(QuibExecute("b[0] = 258; n = fwrite(&b[0], 4, 1, f); fclose(f);"), 0);
  EXPECT_EQ(QuibGlobalNumber("n"), 1);
  EXPECT_EQ(testkit::ReadFile(m_dir / "out.bin"), std::string("\x02\x01\x00\x00", 4));
}

TEST_F(QuibFileBuiltins, ScansReadNumbersAndWords) {
  testkit::WriteFile(m_dir / "in.txt", "  2.5 word\tnext x");
  ASSERT_EQ(QuibExecute("pointer f; double a, c; string b, d;"), 0);
  ASSERT_EQ(QuibExecute("f = fopen(" + Literal("in.txt") + ", \"r\");"), 0);
  // Leading blanks are skipped before a number or a word, and a word ends at a blank or a tab.
  // What is left is "x", which gives the next number scan 0 instead of an error.
  ASSERT_EQ(QuibExecute("a = fscanfloat(f); b = fscanstring(f); d = fscanstring(f);"), 0);
  ASSERT_EQ(QuibExecute("c = fscanfloat(f); fclose(f);"), 0);
  EXPECT_EQ(QuibGlobalNumber("a"), 2.5);
  EXPECT_EQ(QuibGlobal("b").text, "word");
  EXPECT_EQ(QuibGlobal("d").text, "next");
  EXPECT_EQ(QuibGlobalNumber("c"), 0) << "no number to read";
}

TEST_F(QuibFileBuiltins, WriteInFileReplacesTheFileOrGivesZero) {
  // The old text is longer than the new one, so a write that did not cut the file first would
  // leave a tail behind.
  testkit::WriteFile(m_dir / "w.txt", "old text that is longer");
  ASSERT_EQ(QuibExecute("double a, b;"), 0);
  ASSERT_EQ(QuibExecute("a = WriteInFile(" + Literal("w.txt") + ", \"new\");"), 0);
  ASSERT_EQ(QuibExecute("b = WriteInFile(" + Literal("missing/w.txt") + ", \"new\");"), 0);
  EXPECT_EQ(QuibGlobalNumber("a"), 3);
  EXPECT_EQ(testkit::ReadFile(m_dir / "w.txt"), "new");
  EXPECT_EQ(QuibGlobalNumber("b"), 0);
  EXPECT_FALSE(std::filesystem::exists(m_dir / "missing"));
}

TEST_F(QuibFileBuiltins, TermClosesTheStreamsLeftOpen) {
  ASSERT_EQ(QuibExecute("pointer f;"), 0);
  ASSERT_EQ(QuibExecute("f = fopen(" + Literal("left.txt") + ", \"w\");"), 0);
  ASSERT_EQ(QuibExecute("fprints(f, \"kept\");"), 0);
  // The id is copied out while the interpreter still runs, so that it can be looked up again after
  // QuibTerm.
  const uint32_t id = QuibGlobal("f").nPointer;
  ASSERT_NE(id, 0u);
  (void)QuibTerm();
  // Closed, so flushed: the bytes are in the file, and the id leads nowhere any more.
  EXPECT_EQ(testkit::ReadFile(m_dir / "left.txt"), "kept");
  EXPECT_EQ(QuibGetState().handles.Find(id), nullptr);
}

}  // namespace
