/*
 * Drives the trace log with a fixed clock, UTC time and a temporary folder, so that whole lines
 * can be compared byte for byte. Texts go in through the logging calls with a level, and the
 * checks read what reached the window's list and the file. The targets, levels and size limit
 * outlive a single test, so the fixture sets the first two beforehand and detaches the targets
 * afterwards.
 */
#include "timer/trace_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/testkit.h"
#include "timer/trace_list.h"
#include "timer/timer_services.h"

namespace {

using namespace vantorix;

using timer_test::TraceList;

class TraceLogTest : public ::testing::Test {
 protected:
  TraceLogTest() {
    SetLogFile((m_dir / "Vantorix.log").string());
    SetTraceWindow(&m_window);
    SetLogWinLevel(kDefaultLogWinLevel);
    SetLogFileLevel(kDefaultLogFileLevel);
  }
  // The body runs before the members are destroyed, so the log lets go of the window and the file
  // while both still exist.
  ~TraceLogTest() override {
    SetTraceWindow(nullptr);
    SetLogFile({});
  }
  std::string File() const { return testkit::ReadFile(m_dir / "Vantorix.log"); }

  testkit::ScopedEnv m_tz{"TZ", std::string("UTC0")};
  testkit::ScopedClock m_clock{2026, 12, 4, 10, 15, 22};
  testkit::TempDir m_dir;
  TraceList m_window;
};

// A line is held back when its level is above the target's: received text has level 60, so it
// passes the file's 75 but not the window's 50.
TEST_F(TraceLogTest, ALineGoesWhereTheLevelsLetIt) {
  LogReceived("NFO:0 OK");
  EXPECT_TRUE(m_window.lines.empty()) << "level 60 is above the window's 50";
  EXPECT_EQ(File(), "04 December 2026 - 10:15:22 : >>> NFO:0 OK\n");
  LogLine(80, "connected");
  EXPECT_EQ(File().find("connected"), std::string::npos) << "80 is above the file's 75";
  LogLine(0, "Démarrage");
  EXPECT_EQ(m_window.lines, std::vector<std::string>{"10:15:22: Démarrage"});
}

TEST_F(TraceLogTest, LineBreaksAreShownAndTextsAreNeverFormats) {
  LogLine(0, "one\r\ntwo");
  LogLine(0, "%s%n%d%%");
  ASSERT_EQ(m_window.lines.size(), 2u);
  EXPECT_EQ(m_window.lines[0], "10:15:22: one<CR><LF>two");
  EXPECT_EQ(m_window.lines[1], "10:15:22: %s%n%d%%");
  EXPECT_EQ(File(),
            "04 December 2026 - 10:15:22 : one<CR><LF>two\n"
            "04 December 2026 - 10:15:22 : %s%n%d%%\n");
  WriteLogFile("\n");
  EXPECT_EQ(File().substr(File().size() - 3), "%\n\n") << "LF alone is an empty line";
}

TEST_F(TraceLogTest, LongTextsAreCutAfterTheirEscaping) {
  EXPECT_EQ(EscapeLineBreaks(std::string(5000, 'x')).size(), kMaxTraceText);
  // Each line feed grows to four characters, so 600 become 2400: the limit counts the grown text,
  // not the text passed in.
  EXPECT_EQ(EscapeLineBreaks(std::string(600, '\n')).size(), kMaxTraceText);
  EXPECT_EQ(EscapeLineBreaks("a\rb"), "a<CR>b");
}

TEST_F(TraceLogTest, TheEightThousandAndFirstLinePurgesTheOldest) {
  SetLogFileLevel(-1);  // only the notes of the purge reach the file
  // 8000 lines fit without a purge. One more drops the 2000 oldest: 8001 - 2000 = 6001 remain, and
  // the two notes go to the file, not the window.
  for (int i = 1; i <= kMaxTraceLines; ++i) LogLine(0, std::to_string(i));
  EXPECT_EQ(m_window.lines.size(), 8000u);
  EXPECT_EQ(File(), "");
  LogLine(0, "8001");
  EXPECT_EQ(m_window.lines.size(), 6001u);
  EXPECT_EQ(m_window.lines.front(), "10:15:22: 2001");
  EXPECT_EQ(m_window.lines.back(), "10:15:22: 8001");
  EXPECT_EQ(File(),
            "04 December 2026 - 10:15:22 : Purge Log Window content...\n"
            "04 December 2026 - 10:15:22 : Purge Log Window done\n");
}

TEST_F(TraceLogTest, AFileThatCannotBeOpenedLosesTheLineOnly) {
  SetLogFile((m_dir / "missing/Vantorix.log").string());
  LogLine(0, "still shown");
  EXPECT_EQ(m_window.lines.size(), 1u);
}

}  // namespace

namespace {

// The log file never grows past its size: it becomes the older file, a new one begins with a
// note naming it, and the disk holds two files at most however many lines come.
TEST_F(TraceLogTest, TheLogFileStaysWithinItsSize) {
  // A line takes about 40 bytes here, so 1000 lines fill this limit more than nine times over.
  constexpr uint64_t kLimit = 4096;
  SetLogFileLimit(kLimit);
  const std::filesystem::path older = m_dir / (std::string("Vantorix.log") + kOlderLogSuffix);
  for (int i = 0; i < 1000; ++i) LogLine(0, "Ligne " + std::to_string(i));
  // The fixture does not reset the limit, so it is put back before the checks, one of which can
  // end the test early.
  SetLogFileLimit(kMaxLogFileBytes);
  EXPECT_LE(std::filesystem::file_size(m_dir / "Vantorix.log"), kLimit);
  EXPECT_LE(std::filesystem::file_size(older), kLimit);
  EXPECT_EQ(File().rfind("04 December 2026 - 10:15:22 : Purge Log File content... (" +
                             older.string() + ")\n",
                         0),
            0u)
      << File().substr(0, 200);
  EXPECT_NE(File().find(": Ligne 999\n"), std::string::npos) << "the newest line is kept";
  const std::string before = testkit::ReadFile(older);
  // Whole lines on both sides of the cut: the older file ends where the newer begins.
  EXPECT_EQ(before.back(), '\n');
  const size_t last = before.rfind("Ligne ");
  ASSERT_NE(last, std::string::npos);
  // If the older file ends with Ligne 899, the newer one must hold Ligne 900. The 6 skips "Ligne "
  // to reach the number.
  const int lastBefore = std::stoi(before.substr(last + 6));
  EXPECT_NE(File().find(": Ligne " + std::to_string(lastBefore + 1) + "\n"), std::string::npos);
}

}  // namespace
