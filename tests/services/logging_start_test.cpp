/*
 * Checks how the run log gets its file name from the clock, and what happens when that name is
 * already taken. The first test expects its own opening line to create both the file and the log
 * window, so nothing may log before it in this process. It leaves the log open, which is why the
 * second test closes the log before opening one of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "services/logging.h"
#include "services/paths.h"
#include "testkit/testkit.h"

// The run log is named once per process: this program holds the one test of that first use.

namespace {

struct CountingWindow : ILogWindowOutput {
  void EnsureCreated() override { ++created; }
  void PostLine(uint16_t, std::string) override {}
  int created = 0;
};

}  // namespace

TEST(RunLog, FirstLineNamesTheRunLogForTheWholeRun) {
  testkit::DataRoot root;
  testkit::ScopedClock clock(2024, 3, 20, 23, 59, 58);
  CountingWindow window;
  SetLogWindowOutput(&window);

  LogMessage(LOG_WINDOW, "before start-up", "avant le démarrage");
  const std::string runLog = GetLogFilesFolder() + "/Logs-20240320/Log-20240320-235958.txt";
  EXPECT_EQ(GetLogFileName(), runLog);
  EXPECT_EQ(window.created, 1) << "the log window is created with the run log";

  // 23:59:58 plus 5 seconds gives 00:00:03 on 21 March: the line takes the new date, while the
  // file stays in the folder of 20 March.
  clock.Clock().Advance(std::chrono::seconds(5));  // past midnight
  OpenLogFile();
  LogMessage(0, "after midnight", "après minuit");
  EXPECT_EQ(GetLogFileName(), runLog) << "the run keeps its file";
  EXPECT_EQ(testkit::ReadFile(runLog),
            "20-03-2024 23:59:58: avant le démarrage\r\n21-03-2024 00:00:03: après minuit\r\n");
  // The window is a local of this test, so it is detached before it goes out of scope.
  SetLogWindowOutput(nullptr);
}

// Two programs started in the same second each get their own run log.
TEST(RunLog, RunStartedInTheSameSecondGetsItsOwnFile) {
  testkit::DataRoot root;
  testkit::ScopedClock clock(2024, 3, 21, 8, 0, 0);
  const std::string folder = GetLogFilesFolder() + "/Logs-20240321";
  testkit::WriteFile(folder + "/Log-20240321-080000.txt", "the other run\r\n");
  CloseLogFile();
  OpenLogFile();
  LogMessage(0, "mine", "la mienne");
  EXPECT_EQ(GetLogFileName(), folder + "/Log-20240321-080000-2.txt");
  EXPECT_EQ(testkit::ReadFile(folder + "/Log-20240321-080000.txt"), "the other run\r\n");

  CloseLogFile();
  OpenLogFile();
  EXPECT_EQ(GetLogFileName(), folder + "/Log-20240321-080000-3.txt") << "and a third one";
  CloseLogFile();
}
