/*
 * Runs whole scripts through the interpreter: statement texts, single expressions, variables bound
 * to host memory, preprocessor lines and included files. The fixture gives each test a folder for
 * script files and a capture; a test writes a file, runs an include statement naming it, then
 * takes the captured output and errors and compares them. Variables, macros, conditional levels
 * and the stop check live in the interpreter, not in a call, so the steps inside a test build on
 * one another and their order matters.
 */
#include "script/quib_include.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <thread>

#include "quib_capture.h"
#include "quib_run.h"
#include "script/quib.h"
#include "script/quib_errors.h"
#include "testkit/testkit.h"

namespace {

class QuibIncludeTest : public testing::Test {
 protected:
  // GoogleTest makes a new fixture for each test and calls this after the members are constructed,
  // so the registration happens again per test and with m_capture already in place.
  void SetUp() override { QuibRegisterBuiltins(); }
  // Runs even when an ASSERT has ended the test early, so a stop check cannot leak into the next
  // test.
  void TearDown() override { QuibSetStopCheck(nullptr); }

  // Writes a script into the test's folder; its path as an include statement names it.
  std::string Script(const std::string& name, const std::string& text) {
    testkit::WriteFile(m_dir / name, text);
    return (m_dir / name).string();
  }
  // Gives no closing semicolon: callers add one where another statement follows or where the line
  // goes into a file. The path is written as a string literal of the script language, so its
  // characters need no care here.
  std::string Include(const std::string& path) { return "include " + QuibStringLiteral(path); }

  QuibCapture m_capture;
  testkit::TempDir m_dir;
};

// The returned status is that of the first failing statement, but later statements still run and
// report their own errors. An empty or blank text fails with status 4 and writes nothing, while
// `quit` drops the rest and still returns 0.
TEST_F(QuibIncludeTest, ExecuteReturnsTheFirstFailure) {
  EXPECT_EQ(QuibExecute(""), QuibExecStatus(4));
  EXPECT_EQ(QuibExecute(" \t "), QuibExecStatus(4));
  EXPECT_EQ(QuibExecute("  \nprint(1)"), QuibExecStatus(4)) << "a line feed first is no text";
  EXPECT_EQ(QuibCapture::TakeOutput() + QuibCapture::TakeErrors(), "");

  ASSERT_EQ(QuibExecute("double x;"), 0);
  // Both divisions are reported although one write of the pending list gives only the first
  // execution error, so the list is written out between the statements.
  EXPECT_EQ(QuibExecute("x = 1/0; print(\"x\"); x = 2 / 0"), QuibExecStatus(2));
  EXPECT_EQ(QuibCapture::TakeErrors(),
            "Quib*2* Exec_Err : Attempt to divide by 0 (but Quib is watching)\n"
            "Quib*2* Exec_Err : Attempt to divide by 0 (but Quib is watching)\n");
  EXPECT_EQ(QuibCapture::TakeOutput(), "x\n") << "the error did not stop the next statement";

  EXPECT_EQ(QuibExecute("quit; print(\"x\")"), 0);
  EXPECT_EQ(QuibCapture::TakeOutput() + QuibCapture::TakeErrors(), "");

  // A text longer than the line buffer runs nothing, and says so.
  const std::string longText = "x = 5;" + std::string(2040, ' ');
  EXPECT_EQ(QuibExecute(longText), QuibExecStatus(4));
  // Still 0: the long text did not run in part, and the failed divisions above stored nothing in
  // x.
  EXPECT_EQ(QuibGlobalNumber("x"), 0);
  EXPECT_THAT(QuibCapture::TakeErrors(), testing::HasSubstr("2045"));
  EXPECT_EQ(QuibExecute(longText.substr(0, 2045)), 0) << "2045 characters run";
  EXPECT_EQ(QuibGlobalNumber("x"), 5);
}

TEST_F(QuibIncludeTest, EvaluatesOneExpression) {
  ASSERT_EQ(QuibExecute("double n; n = 4; string s; s = \"ab\";"), 0);
  struct Case {
    const char* text;
    int status;
    float number;
    const char* error;
    const char* why;
  };
  // Statuses 1 and 2 are plain numbers for a missing expression and a refused one, unlike the
  // QuibExecStatus values of a failed evaluation. "1 2" succeeds with the value of the first
  // expression and still writes an error, so a status of 0 does not mean that nothing was
  // reported.
  const Case kCases[] = {
      {"n * 2 + 1", 0, 9, "", "variables of the script"},
      {"0.1", 0, 0.1f, "", "delivered at single precision"},
      {"s", QuibExecStatus(10), -1, "", "a string is no number"},
      {"", 1, -1, "Quib*33* Synt_Err : Invalid index in assignement\n", "no expression"},
      {"1 2", 0, 1, "Quib*34* Synt_Err : Variable '' should be indexed\n",
       "more than the expression"},
      {"\"x\" * 2", 2, -1, "", "a refused kind"},
      {"n / 0", QuibExecStatus(2), -1, "", "a failed evaluation"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.text);
    // Set again for each row, so that a -1 afterwards shows the failing call left the caller's
    // number alone.
    float number = -1;
    EXPECT_EQ(QuibEvalNumber(c.text, number), c.status);
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(QuibCapture::TakeErrors(), c.error);
  }
  std::string text = "unchanged";
  EXPECT_EQ(QuibEvalString("s + n", text), 0);
  EXPECT_EQ(text, "ab4");
  // n is a number, so asking for a string fails with status 10, and the text from the call before
  // must survive.
  EXPECT_EQ(QuibEvalString("n", text), QuibExecStatus(10));
  EXPECT_EQ(text, "ab4");
  // The text being run is left where it was.
  EXPECT_EQ(QuibExecute("n = 1; print(n)"), 0);
  EXPECT_EQ(QuibCapture::TakeOutput(), "     1.000\n");
}

TEST_F(QuibIncludeTest, DeclaresAVariableOnTheHostsStorage) {
  // The script writes into the host's block, and the host's writes are what the script reads.
  alignas(8) uint8_t status[4] = {};
  ASSERT_EQ(QuibDeclareBound("int hostStatus", status), 0);
  ASSERT_EQ(QuibExecute("hostStatus = 258"), 0);
  // 258 is 2 + 256 * 1, so the low byte comes first: status[0] holds 2 and status[1] holds 1.
  // Setting them to 7 and 0 below makes the script read 7, since the upper bytes are zero already.
  EXPECT_EQ(status[0] + 256 * status[1], 258);
  status[0] = 7;
  status[1] = 0;
  EXPECT_EQ(QuibGlobalNumber("hostStatus"), 7);

  // Two elements of 6 bytes lie one after the other, so hostNames[1] starts at names + 6. A
  // capacity of 6 includes the closing zero.
  char names[2 * 6] = {};
  ASSERT_EQ(QuibDeclareBound("char hostNames[2][6]",
                             std::span(reinterpret_cast<uint8_t*>(names), sizeof names)),
            0);
  ASSERT_EQ(QuibExecute("hostNames[1] = \"ab\""), 0);
  EXPECT_STREQ(names + 6, "ab");

  // Too small a block, a list, or a text that declares nothing: nothing is declared, and the
  // next declaration allocates its own storage again.
  uint8_t small[4] = {};
  // A double needs 8 bytes and the block has 4.
  EXPECT_NE(QuibDeclareBound("double tooBig", small), 0);
  EXPECT_NE(QuibDeclareBound("list hostList", small), 0);
  EXPECT_NE(QuibDeclareBound("print(1)", small), 0);
  // Drops whatever the three refusals wrote, so that it does not mix with later checks.
  QuibCapture::TakeOutput();
  QuibCapture::TakeErrors();
  ASSERT_EQ(QuibExecute("double own; own = 3"), 0);
  EXPECT_EQ(QuibGlobalNumber("own"), 3);
  EXPECT_EQ(small[0] + small[1] + small[2] + small[3], 0);
  ASSERT_EQ(QuibExecute("double tooBig; tooBig = 1"), 0) << "the refused name is still free";
}

TEST_F(QuibIncludeTest, PreprocessesLinesOfIncludedInputs) {
  struct Case {
    const char* line;
    bool kept;
    const char* message;
    const char* why;
  };
  // The number in these texts tells the kind of error, from 0 for a stray #endif to 3 for too many
  // levels. They are expected in the ordinary output, not among the errors.
  const std::string kElse =
      "Quib Precprocessing error : 1 \n--> ERR_PPR : #else  error. No #ifdef or #ifndef match\n";
  const std::string kEndif =
      "Quib Precprocessing error : 0 \n--> ERR_PPR : #endif error. No #ifdef or #ifndef match\n";
  const std::string kUnknown =
      "Quib Precprocessing error : 2 \n--> ERR_PPR : Unknown preprocessor command\n";
  const std::string kTooDeep =
      "Quib Precprocessing error : 3 \n--> ERR_PPR : Too much embedded preprocessor directives\n";
  // The rows run in order on one stack of levels, so a row depends on those above it and cannot be
  // moved alone. After "in", the #IFNDEF opens a false second level; the #ifdef under it opens a
  // third that its #endif closes, so #else turns the second level true and "back in" is kept. A
  // directive itself is never kept, whether it works or not.
  const Case kCases[] = {
      {"plain", true, "", "no level open"},
      {"#ifdef _qfInclude", false, "", "the start-up macro is defined"},
      {"in", true, "", "kept in a true region"},
      {"  # IFNDEF  _qfInclude", false, "", "blanks and any case"},
      {"out", false, "", "dropped in a false region"},
      {"#ifdef _qfInclude", false, "", "nested in a dropped region, still followed"},
      {"#define HIDDEN 1", false, "", "no definition in a dropped region"},
      {"#pragma x", false, kUnknown.c_str(), "unknown, also when dropped"},
      {"#endif", false, "", "closes the nested level"},
      {"#else", false, "", "inverts the innermost level"},
      {"back in", true, "", "the inverted level is true"},
      {"#endif", false, "", ""},
      {"#endif", false, "", "the first level closed"},
      {"#else", false, kElse.c_str(), "stray #else"},
      {"#endif", false, kEndif.c_str(), "stray #endif"},
      {"#define  M   a  b ", false, "", "defines with the rest of the line"},
      {"#ifdef HIDDEN", false, "", ""},
      {"hidden", false, "", "HIDDEN was never defined"},
      {"#endif", false, "", ""},
      {"#undef M", false, "", ""},
      {"#ifndef M", false, "", ""},
      {"gone", true, "", "M was removed"},
      {"#endif", false, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.line);
    EXPECT_EQ(QuibPreprocessLine(c.line), c.kept);
    EXPECT_EQ(QuibCapture::TakeOutput(), c.message);
    // Looked up right after its row, because a later row removes M again. Blanks before the text
    // are dropped, while inner and trailing ones stay. Finding it as "m" shows that macro names
    // match in any case.
    if (std::string(c.line) == "#define  M   a  b ") {
      ASSERT_NE(QuibFindMacro("M"), nullptr);
      EXPECT_EQ(QuibFindMacro("m")->text, "a  b ");
    }
  }
  // Ten levels may be open; an eleventh is refused and not pushed.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(QuibPreprocessLine("#ifdef _qfInclude"));
  EXPECT_EQ(QuibCapture::TakeOutput(), "");
  // _qfInclude is defined, so this level would be false. Had it been pushed, the next line would
  // be dropped.
  EXPECT_FALSE(QuibPreprocessLine("#ifndef _qfInclude"));
  EXPECT_EQ(QuibCapture::TakeOutput(), kTooDeep);
  EXPECT_TRUE(QuibPreprocessLine("still kept")) << "the refused level was not pushed";
  // Ten #endif close the ten levels without a message. The next one is stray, which confirms that
  // the refused level was not counted.
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(QuibPreprocessLine("#endif"));
  EXPECT_EQ(QuibCapture::TakeOutput(), "");
  EXPECT_FALSE(QuibPreprocessLine("#endif"));
  EXPECT_EQ(QuibCapture::TakeOutput(), kEndif);
}

// An error or `quit` inside a file ends that file, and the text that included it goes on with its
// next statement.
TEST_F(QuibIncludeTest, RunsFilesStatementByStatement) {
  // The first syntax error ends the file, with the file's name and two lines of context.
  const std::string broken = Script("t.qb", "print(\"1\");\nprint(\"2\");\nfoo;\nprint(\"4\");\n");
  EXPECT_EQ(QuibExecute(Include(broken) + "; print(\"after\")"), QuibExecStatus(4));
  EXPECT_EQ(QuibCapture::TakeOutput(),
            "1\n2\n** FILE: " + broken + "\n>> print(\"2\");\n>> foo;\nafter\n");
  EXPECT_EQ(QuibCapture::TakeErrors(), "Quib*3* Synt_Err : 'foo' found, not expected.\n");

  // `quit` ends the file only; an #include runs before the next line is read.
  const std::string sub = Script("sub.qb", "print(\"2\")\n");
  Script("main.qb", "print(\"1\");\n#include " + QuibStringLiteral(sub) +
                        "\nprint(\"3\");\nquit;\nprint(\"no\");\n");
  // The 2 printed by the #include comes before the 3 of the following line, and the 4 after the
  // include shows that `quit` did not reach the outer text.
  EXPECT_EQ(QuibExecute(Include((m_dir / "main.qb").string()) + "; print(\"4\")"), 0);
  EXPECT_EQ(QuibCapture::TakeOutput(), "1\n2\n3\n4\n");
  EXPECT_EQ(QuibCapture::TakeErrors(), "");

  // A folder is no script file.
  EXPECT_EQ(QuibExecute(Include(m_dir.Path().string())), QuibExecStatus(6));
  QuibCapture::TakeErrors();
  // A missing file; and a file that includes itself until 127 inputs are open.
  EXPECT_EQ(QuibExecute(Include((m_dir / "missing.qb").string())), QuibExecStatus(6));
  EXPECT_EQ(
      QuibCapture::TakeErrors(),
      "Quib*2* Synt_Err : Include file not found\nQuib*6* Exec_Err : Include file not found\n");
  const std::string self = (m_dir / "self.qb").string();
  // Each copy adds one to depth before it includes the next, so depth counts the copies that were
  // opened: 127 run and the next is refused. The variable must be declared outside, or each copy
  // would fail on its first line.
  Script("self.qb", "depth = depth + 1;\n" + Include(self) + ";\n");
  EXPECT_EQ(QuibExecute("int depth; " + Include(self)), QuibExecStatus(5));
  EXPECT_EQ(QuibGlobalNumber("depth"), 127);
  // One refusal gives two errors: a syntax error with its own number, and the execution error
  // whose status is returned.
  EXPECT_EQ(QuibCapture::TakeErrors(),
            "Quib*1* Synt_Err : Too much embedded 'include' files\n"
            "Quib*5* Exec_Err : Too much embedded 'include' file\n");
  EXPECT_EQ(QuibCapture::TakeOutput(),
            "** FILE: " + self + "\n>> depth = depth + 1;\n>> " + Include(self) + ";\n");
  EXPECT_EQ(QuibExecute("print(\"ok\")"), 0) << "every input was closed";
  EXPECT_EQ(QuibCapture::TakeOutput(), "ok\n");
}

TEST_F(QuibIncludeTest, AnErrorOnAFilesFirstLineShowsTheLineThatIncludedIt) {
  // The faulty statement stands on the first line, so this file has no earlier line to show. The
  // context takes the including line from main.qb instead, here with its semicolon.
  const std::string first = Script("first.qb", "foo;\nprint(\"no\");\n");
  const std::string main = Script("main.qb", "print(\"a\");\n" + Include(first) + ";\n");
  (void)QuibExecute(Include(main));
  EXPECT_EQ(QuibCapture::TakeOutput(),
            "a\n** FILE: " + first + "\n>> " + Include(first) + ";\n>> foo;\n");
  // From the text the program runs, that text is the line before.
  (void)QuibExecute(Include(first) + " ; ");
  EXPECT_EQ(QuibCapture::TakeOutput(),
            "** FILE: " + first + "\n>> " + Include(first) + " ; \n>> foo;\n");
  // The preprocessor's context is the same.
  const std::string directive = Script("directive.qb", "#pragma once\n");
  (void)QuibExecute(Include(directive));
  // The two lines of context come before the message, and no "** FILE:" line is written for a
  // preprocessor error.
  EXPECT_EQ(QuibCapture::TakeOutput(),
            ">> " + Include(directive) + "\n>> #pragma once\nQuib Precprocessing error : 2 \n"
            "--> ERR_PPR : Unknown preprocessor command\n");
}

TEST_F(QuibIncludeTest, AFileThatIncludesItselfWithTheDirectiveIsCountedAsFailing) {
  const std::string cycle = (m_dir / "cycle.qb").string();
  Script("cycle.qb", "#include " + QuibStringLiteral(cycle) + "\n");
  // Taken just before the run, because the test relies on the growth of the count and not on its
  // value. The returned status is left out: the count and the error text are what show the
  // failure.
  const int64_t before = QuibErrorCount();
  (void)QuibExecute(Include(cycle));
  EXPECT_GT(QuibErrorCount(), before);
  EXPECT_THAT(QuibCapture::TakeErrors(),
              testing::HasSubstr("Quib*5* Exec_Err : Too much embedded 'include' file\n"));
  EXPECT_EQ(QuibExecute("print(\"ok\")"), 0) << "every input was closed";
}

TEST_F(QuibIncludeTest, ReadsUtf8ScriptsAndWindowsScripts) {
  struct Case {
    std::string bytes;
    std::string printed;  // Windows-1252, as the program holds text
    const char* why;
  };
  // Comment lines that bring the next character to the last byte of the first 64 KB block
  // read, so that it ends in the next block.
  std::string pad;
  // 655 lines of 100 bytes make 65500, the 28 bytes of the last comment line bring that to 65528,
  // and `print("` adds 7 for 65535. The next character therefore starts at offset 65535, the last
  // byte of a block of 65536, and the second byte of a UTF-8 pair falls into the next block.
  for (int i = 0; i < 655; ++i) pad += "//" + std::string(97, '-') + "\n";
  pad += "//" + std::string(25, '-') + "\n";
  ASSERT_EQ(pad.size() + std::string("print(\"").size(), 65535u);
  // The encoding is settled for a whole file: valid UTF-8 or the mark means conversion to
  // Windows-1252, and a single byte that does not fit leaves all bytes as they are. The escape
  // character is one byte, 0xA7, in the code page, so its UTF-8 form C2 A7 must be converted
  // before the script is read.
  const Case kCases[] = {
      {"print(\"caf\xC3\xA9 \xE2\x82\xAC\");\n", "caf\xE9 \x80\n", "UTF-8 as editors save it"},
      {"\xEF\xBB\xBFprint(\"caf\xC3\xA9\");\n", "caf\xE9\n", "UTF-8 with its mark"},
      {"\xEF\xBB\xBFprint(\"a\");\n", "a\n", "the mark alone makes it UTF-8"},
      {"print(\"caf\xE9 \x80\");\n", "caf\xE9 \x80\n", "Windows-1252, read as it stands"},
      {"print(\"\xC3\xA9\");\nprint(\"\xE9\");\n", "\xC3\xA9\n\xE9\n",
       "one byte that is not UTF-8 makes the whole file Windows-1252"},
      {"print(\"\xE2\x86\x92\");\n", "?\n", "a character the code page has not"},
      {"print(\"a\xC2\xA7nb\");\n", "a\nb\n", "the escape character written in UTF-8"},
      {pad + "print(\"\xC3\xA9\");\n", "\xE9\n", "a character across two blocks"},
      {pad + "print(\"\xE9\");\n", "\xE9\n", "a Windows byte far into the file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // The same file name is written again for each row, so the text has to be read afresh at each
    // include.
    const std::string file = Script("enc.qb", c.bytes);
    EXPECT_EQ(QuibExecute(Include(file)), 0);
    EXPECT_EQ(QuibCapture::TakeOutput(), c.printed);
    EXPECT_EQ(QuibCapture::TakeErrors(), "");
  }
}

TEST_F(QuibIncludeTest, AScriptThroughAPipeIsReadAsItComes) {
  const std::string pipe = (m_dir / "pipe.qb").string();
  // A pipe can be read only once and from front to back, so the script cannot be scanned and then
  // reopened or rewound.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Opening a pipe for writing waits until it is opened for reading, so the writer needs a thread
  // of its own; on this thread it would block before QuibExecute could start. The temporary stream
  // closes at the end of its statement, which gives the reader its end of file.
  std::thread writer([&] {
    std::ofstream(pipe) << "print(\"from the pipe\");\n";
  });
  EXPECT_EQ(QuibExecute(Include(pipe)), 0);
  writer.join();
  EXPECT_EQ(QuibCapture::TakeOutput(), "from the pipe\n");
}

TEST_F(QuibIncludeTest, OneConditionalStackOutlivesFiles) {
  // This file ends with a false level still open. The first line of next.qb is dropped because of
  // it, and the #endif there closes the level, so "b" is printed.
  const std::string opens = Script("opens.qb", "print(\"a\");\n#ifdef NOT_DEFINED\n");
  const std::string next = Script("next.qb", "print(\"dropped\");\n#endif\nprint(\"b\");\n");
  EXPECT_EQ(QuibExecute(Include(opens) + "; " + Include(next)), 0);
  EXPECT_EQ(QuibCapture::TakeOutput(), "a\nb\n");
}

int g_checks = 0;
// Lets 50 checks pass and asks for a stop from the 51st on. The counter is a global because the
// check is a plain function with no state of its own, and it must go back to 0 before each run or
// the next script would stop at its first check.
bool StopAfterAFewChecks() { return ++g_checks > 50; }

TEST_F(QuibIncludeTest, StopCheckEndsEndlessScripts) {
  QuibSetStopCheck(&StopAfterAFewChecks);
  g_checks = 0;
  // A stopped script returns 0, so the status does not tell it from one that finished.
  EXPECT_EQ(QuibExecute("while (1) { }; print(\"x\")"), 0);
  g_checks = 0;
  EXPECT_EQ(QuibExecute("int i; while (1) { i = i + 1 }"), 0);
  // Shows that the loop body ran before the stop, which the empty loop above cannot show.
  EXPECT_GT(QuibGlobalNumber("i"), 0);
  g_checks = 0;
  // Left alone, this file would include itself up to the limit of open inputs and return
  // QuibExecStatus(5). The expected 0 means that the stop check ended it first.
  const std::string loop = Script("loop.qb", "print(1);\n" + Include((m_dir / "loop.qb").string()));
  EXPECT_EQ(QuibExecute(Include(loop)), 0);
  QuibSetStopCheck(nullptr);
}

}  // namespace
