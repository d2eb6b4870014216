/*
 * Runs the builtins that start programs, open or print files, change the environment and folder,
 * and end a script. Small shell scripts placed first on PATH stand in for the desktop opener and
 * the print command; they log their arguments and folder, and the tests compare that log.
 * CreateProcess and ShellExecuteEx have finished the program when they return, so their output is
 * read at once, while WinExec and ShellExecute return early and need a wait. The last test checks
 * that exit stops loops, includes and functions, and that a new start clears its code.
 */
#include "script/quib_builtins_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "quib_capture.h"
#include "quib_run.h"
#include "script/quib.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

// Runs in a fresh folder made the current one, with a folder of stub programs first on PATH.
class QuibProcessBuiltins : public testing::Test {
 protected:
  // Members are initialised in the order they are declared, so m_dir has to stay above m_path,
  // whose value is built from it.
  QuibProcessBuiltins()
      : m_previous(fs::current_path()),
        m_path("PATH", (m_dir / "bin").string() + ":" + std::string(std::getenv("PATH"))) {}
  void SetUp() override {
    QuibRegisterBuiltins();
    ASSERT_EQ(QuibExecute("double r_; string s_;"), 0);
    fs::create_directory(m_dir / "bin");
    fs::create_directory(m_dir / "work");
    fs::current_path(m_dir / "work");
  }
  // The process must leave the temporary folder before m_dir removes it, or the following tests
  // would start in a folder that is gone.
  void TearDown() override { fs::current_path(m_previous); }

  // A stub program of the bin folder that appends its arguments, one line each after a line
  // with their count and its current folder, to `log`.
  void Stub(const std::string& name, const fs::path& log) {
    const fs::path path = m_dir / "bin" / name;
    // The count line comes first, so a call without arguments still leaves a trace, and words
    // joined or split wrongly show in the number. Output is appended, so a test that compares a
    // whole log deletes it between calls.
    testkit::WriteFile(path, "#!/bin/sh\n{ echo \"$# $(pwd)\"; for a in \"$@\"; do echo \"$a\"; "
                             "done; } >> '" + log.string() + "'\n");
    // The file needs the execute right, or the search through PATH would not start it.
    fs::permissions(path, fs::perms::owner_all);
  }
  static double Number(const std::string& expression) { return QuibNumberOf(expression); }
  static std::string Text(const std::string& expression) { return QuibTextOf(expression); }
  static std::string Literal(const std::string& text) { return QuibStringLiteral(text); }

  QuibCapture m_capture;
  testkit::TempDir m_dir;
  fs::path m_previous;
  testkit::ScopedEnv m_path;
};

// Waits for a file that a program started without waiting writes (generous deadline).
std::string WaitForFile(const fs::path& path, size_t lines) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string text;
  while (std::chrono::steady_clock::now() < deadline) {
    text = fs::exists(path) ? testkit::ReadFile(path) : "";
    // Counting line feeds rather than testing for the file matters, because the file exists before
    // its text is complete. After the deadline the text so far is returned and the caller's
    // comparison fails with it.
    if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return text;
}

TEST_F(QuibProcessBuiltins, CommandLinesAreSplitIntoWordsWithoutAShell) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // Blanks and tabs separate words. Quotes keep blanks together and disappear, joining what
  // touches them, so a"b c"d is one word and "" is an empty one. Shell signs such as ">", "|", "$"
  // and "*" are ordinary letters.
  const Case kCases[] = {
      {"touch \"a b\" c > d", {"touch", "a b", "c", ">", "d"}},
      {"  x\t\"\"  y", {"x", "", "y"}},
      {"a\"b c\"d e", {"ab cd", "e"}},
      {"echo $HOME | wc *", {"echo", "$HOME", "|", "wc", "*"}},
      {"", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(QuibSplitCommandLine(c.line), c.words);
  }
}

TEST_F(QuibProcessBuiltins, CreateProcessRunsTheWordsAndWaits) {
  // With no shell between, touch receives five names and makes five files, among them ">" and
  // "$HOME".
  EXPECT_EQ(Number("CreateProcess(" + Literal("touch \"a b\" c > d $HOME") + ", \"\")"), 1);
  for (const char* name : {"a b", "c", ">", "d", "$HOME"}) {
    EXPECT_TRUE(fs::exists(m_dir / "work" / name)) << name;
  }
  // Redirection works here because the script starts sh itself and passes the command as one word.
  EXPECT_EQ(Number("CreateProcess(" + Literal("sh -c \"echo hi > sh.txt\"") + ", \"\")"), 1);
  EXPECT_EQ(testkit::ReadFile(m_dir / "work/sh.txt"), "hi\n");
  EXPECT_EQ(Number("CreateProcess(\"anything named.txt\", \"touch\")"), 1);
  EXPECT_TRUE(fs::exists(m_dir / "work/named.txt")) << "the program name runs, the words follow";
  EXPECT_EQ(Number("CreateProcess(\"no-such-program-here x\", \"\")"), 0);
  EXPECT_EQ(Number("CreateProcess(\"\", \"\")"), 0);
}

TEST_F(QuibProcessBuiltins, WinExecStartsWithoutWaiting) {
  Stub("stub", m_dir / "stub.log");
  // As with the Windows call of this name, a result above 31 means the program was started, and 2
  // means it was not found.
  EXPECT_EQ(Number("WinExec(\"stub one\")"), 33);
  EXPECT_EQ(Number("WinExec(\"stub two\", 0)"), 33);
  // Two starts write two lines each. They run side by side in no fixed order, so the log is
  // searched for both arguments instead of being compared as a whole.
  const std::string log = WaitForFile(m_dir / "stub.log", 4);
  EXPECT_NE(log.find("one\n"), std::string::npos) << log;
  EXPECT_NE(log.find("two\n"), std::string::npos) << log;
  EXPECT_EQ(Number("WinExec(\"no-such-program-here\")"), 2);
}

TEST_F(QuibProcessBuiltins, ShellExecuteHandsFilesToTheDesktopAndThePrintQueue) {
  const fs::path log = m_dir / "calls.log";
  Stub("xdg-open", log);
  Stub("lp", log);
  testkit::WriteFile(m_dir / "work/doc.pdf", "%PDF");
  const std::string work = (m_dir / "work").string();
  EXPECT_EQ(Number("ShellExecute(\"open\", \"doc.pdf\", \"\", \"\")"), 33);
  EXPECT_EQ(WaitForFile(log, 2), "1 " + work + "\ndoc.pdf\n") << "called once, with the file";
  fs::remove(log);
  EXPECT_EQ(Number("ShellExecuteEx(\"print\", \"doc.pdf\", \"\", \"\", 1)"), 1);
  // The print command gets two arguments. The "--" ends its options, so a file name that begins
  // with a dash is still taken as a file.
  EXPECT_EQ(testkit::ReadFile(log), "2 " + work + "\n--\ndoc.pdf\n");
  fs::remove(log);
  // An empty verb acts like "open", and a web address is passed on although no such file exists.
  EXPECT_EQ(Number("ShellExecuteEx(\"\", \"https://example.org/x\", \"\", \"\")"), 1);
  EXPECT_EQ(testkit::ReadFile(log), "1 " + work + "\nhttps://example.org/x\n");

  // ShellExecute tells its failures apart, 2 for a missing file and 31 for a verb it does not
  // know; ShellExecuteEx gives 0 for both.
  EXPECT_EQ(Number("ShellExecute(\"open\", \"missing.pdf\", \"\", \"\")"), 2);
  EXPECT_EQ(Number("ShellExecute(\"print\", \"missing.pdf\", \"\", \"\")"), 2);
  EXPECT_EQ(Number("ShellExecute(\"edit\", \"doc.pdf\", \"\", \"\")"), 31);
  EXPECT_EQ(Number("ShellExecuteEx(\"edit\", \"doc.pdf\", \"\", \"\")"), 0);
  EXPECT_EQ(Number("ShellExecuteEx(\"open\", \"missing.pdf\", \"\", \"\")"), 0);
}

TEST_F(QuibProcessBuiltins, ShellExecuteStartsAProgramWithItsParametersInTheFolder) {
  const fs::path log = m_dir / "prog.log";
  Stub("prog", log);
  fs::create_directory(m_dir / "elsewhere");
  const std::string folder = (m_dir / "elsewhere").string();
  // The parameters are split like a command line, so the stub sees two arguments, and it runs in
  // the folder given last rather than in the current one.
  EXPECT_EQ(Number("ShellExecuteEx(\"open\", " + Literal((m_dir / "bin/prog").string()) + ", " +
                   Literal("x \"y z\"") + ", " + Literal(folder) + ")"),
            1);
  EXPECT_EQ(testkit::ReadFile(log), "2 " + folder + "\nx\ny z\n");
  fs::remove(log);
  // A name found in PATH runs as well.
  EXPECT_EQ(Number("ShellExecuteEx(\"open\", \"prog\", \"\", \"\")"), 1);
  EXPECT_EQ(testkit::ReadFile(log), "0 " + (m_dir / "work").string() + "\n");
}

TEST_F(QuibProcessBuiltins, EnvironmentAndCurrentFolder) {
  const testkit::ScopedEnv unset("QUIB_TEST_UNSET", std::nullopt);
  const testkit::ScopedEnv set("QUIB_TEST_SET", std::nullopt);
  EXPECT_EQ(Text("getenv(\"QUIB_TEST_UNSET\")"), "");
  // The text is split at its first equals sign, so the value may contain more of them. An empty
  // value removes the variable, as the null pointer below shows.
  EXPECT_EQ(Number("putenv(\"QUIB_TEST_SET=a=b\")"), 0);
  EXPECT_EQ(Text("getenv(\"QUIB_TEST_SET\")"), "a=b");
  EXPECT_EQ(Number("putenv(\"QUIB_TEST_SET=\")"), 0);
  EXPECT_EQ(std::getenv("QUIB_TEST_SET"), nullptr);
  EXPECT_EQ(Number("putenv(\"no equals sign\")"), -1);

  EXPECT_EQ(Text("GetCurrentDir()"), (m_dir / "work").string());
  EXPECT_EQ(Number("cd(\"..\")"), 1);
  EXPECT_EQ(Text("GetCurrentDir()"), m_dir.Path().string());
  EXPECT_EQ(Number("cd(\"no-such-folder\")"), 0);
}

TEST_F(QuibProcessBuiltins, ExitUnwindsEveryCallAndLoop) {
  // The include gives a bare name, which is found in the current folder.
  testkit::WriteFile(m_dir / "work/inner.qb", "print(\"in\");\nexit(3);\nprint(\"after\");\n");
  ASSERT_EQ(QuibExecute("double n; n = 0;"), 0);
  (void)QuibExecute(
      "while (1) { n = n + 1; include(\"inner.qb\"); n = 100; } print(\"outer\"); n = 200;");
  EXPECT_EQ(QuibCapture::TakeOutput(), "in\n");
  // n stays 1: neither the assignment after the include, nor a second round of the endless loop,
  // nor the assignment after the loop has run.
  EXPECT_EQ(QuibGlobalNumber("n"), 1);
  EXPECT_EQ(QuibExitCode(), 3);
  (void)QuibInit();
  // The new start has dropped the exit code, and the builtins are registered again before more
  // scripts run.
  QuibRegisterBuiltins();
  EXPECT_EQ(QuibExitCode(), std::nullopt);
  QuibCapture capture;
  QuibRegisterBuiltins();
  (void)QuibExecute("defun f\nint x; print(\"f\"); exit(4); print(\"not\")\nend");
  (void)QuibExecute("f(); print(\"not either\");");
  EXPECT_EQ(QuibCapture::TakeOutput(), "f\n") << "the call and its caller unwind";
  EXPECT_EQ(QuibExitCode(), 4);
  (void)QuibInit();
  QuibRegisterBuiltins();
  (void)QuibExecute("exit();");
  // Without an argument the code is 0, which is still different from the empty value of a script
  // that never called exit.
  EXPECT_EQ(QuibExitCode(), 0);
}

}  // namespace
