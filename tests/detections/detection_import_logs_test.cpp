/*
 * Checks which entries of the log folder the clean-up of old import logs removes, going by the
 * date in the folder name against a fixed clock.
 */
#include "detections/detection_import_logs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "services/paths.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

// A data root and a fixed instant: 20 March 2024, 14:05:09.
class LogTree : public ::testing::Test {
 protected:
  fs::path LogFiles() const { return fs::path(GetLogFilesFolder()); }

  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2024, 3, 20, 14, 5, 9};
};

TEST_F(LogTree, DetectionImportLogsDeletedAfterTwentyOneDays) {
  const fs::path logs = LogFiles();
  testkit::WriteFile(logs / "dozImport-20240227" / "a.txt", "old");
  testkit::WriteFile(logs / "dozImport-20240228" / "a.txt", "kept");
  testkit::WriteFile(logs / "dozImport-20200101", "a plain file is not touched");
  testkit::WriteFile(logs / "Logs-20200101" / "a.txt", "another kind of folder");

  // An age of 0 removes nothing, not even a folder 22 days old.
  DeleteOldDetectionImportLogs(0);
  EXPECT_TRUE(fs::exists(logs / "dozImport-20240227"));

  // In the leap year 2024, 21 days before 20 March is 28 February: that folder stays, the one of
  // the 27th goes.
  DeleteOldDetectionImportLogs(21);
  EXPECT_FALSE(fs::exists(logs / "dozImport-20240227"));
  EXPECT_TRUE(fs::exists(logs / "dozImport-20240228"));
  EXPECT_TRUE(fs::exists(logs / "dozImport-20200101"));
  EXPECT_TRUE(fs::exists(logs / "Logs-20200101"));
}

}  // namespace
