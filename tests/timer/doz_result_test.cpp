/*
 * Checks the list of recorded detections: the bytes it exports, what a failed export leaves
 * behind, and how records are found and handed back. Record builds each entry, and the list owns
 * it from AddRecordedDetection until it is removed or cleared. Exported files are read back whole,
 * so separators and line ends count as much as the values.
 */
#include "timer/doz_result.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "testkit/testkit.h"

namespace {

using vantorix::CDozResult;
using vantorix::CRecordedDetections;

std::unique_ptr<CDozResult> Record(const char* bib, const char* time, const char* detector,
                                   int32_t number, int32_t mark = 0) {
  auto r = std::make_unique<CDozResult>();
  r->m_strBib = bib;
  r->m_strTime = time;
  r->m_strDetector = detector;
  r->m_nNumber = number;
  r->m_nMark = mark;
  return r;
}

TEST(CRecordedDetections, ExportsOneLinePerRecordFromPositionOne) {
  testkit::TempDir dir;
  CRecordedDetections list;
  // Sequence numbers of the capture are not the positions of the file.
  list.AddRecordedDetection(Record("12", "10:15:22.40", "31", 7));
  list.AddRecordedDetection(Record("012", "10:15:23.05", "ZIEL", 9, 1));
  list.AddRecordedDetection(Record("3", "25:01:01.25", "31", 12));
  const auto path = dir / "Vantorix.doz";
  ASSERT_TRUE(list.ExportRecordedDetections(path.string()));
  EXPECT_EQ(testkit::ReadFile(path),
            testkit::ReadFile(testkit::DataDir() / "timer/three-detections.doz"));
  // A record formatted alone carries its own sequence number, 9 here, though it stands second in
  // the list; the bib keeps its leading zero.
  EXPECT_EQ(vantorix::FormatDetectionRecord(*list.GetAt(1)), "9\tZIEL\t012\t1\t10:15:23.05");
}

TEST(CRecordedDetections, AnEmptyListWritesAnEmptyFile) {
  testkit::TempDir dir;
  const auto path = dir / "Vantorix.doz";
  // With a line already there, an export that skipped the write for an empty list would leave it
  // behind and fail.
  testkit::WriteFile(path, "1\t31\t5\t1\t10:00:00.00\t1\r\n");
  ASSERT_TRUE(CRecordedDetections().ExportRecordedDetections(path.string()));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(testkit::ReadFile(path), "");
}

TEST(CRecordedDetections, AFolderThatCannotBeWrittenKeepsTheOldFile) {
  testkit::TempDir dir;
  const auto path = dir / "Vantorix.doz";
  const std::string old = "1\t31\t5\t1\t10:00:00.00\t1\r\n";
  testkit::WriteFile(path, old);
  CRecordedDetections list;
  list.AddRecordedDetection(Record("8", "11:00:00.00", "31", 1));
  {
    testkit::ReadOnlyFolder readOnly(dir.Path());
    EXPECT_FALSE(list.ExportRecordedDetections(path.string()));
  }
  // A failed export must leave the earlier bytes whole, so the old file may not be emptied before
  // the new one is sure.
  EXPECT_EQ(testkit::ReadFile(path), old);
  EXPECT_FALSE(list.ExportRecordedDetections((dir / "missing/Vantorix.doz").string()));
}

TEST(CRecordedDetections, KnowsBibsByteForByteAndUnlinksByIdentity) {
  CRecordedDetections list;
  list.AddRecordedDetection(Record("012", "10:00:00.00", "31", 1));
  EXPECT_TRUE(list.IsBibRecorded("012"));
  EXPECT_FALSE(list.IsBibRecorded("12")) << "12 is another bib than 012";

  CDozResult stranger;
  // A record that was never added matches nothing, even as a valid object: the result is null and
  // the list keeps its entry.
  EXPECT_EQ(list.RemoveRecordedDetection(&stranger), nullptr);
  const CDozResult* first = list.GetAt(0);
  std::unique_ptr<CDozResult> back = list.RemoveRecordedDetection(first);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_strBib, "012");
  EXPECT_EQ(list.CountRecordedDetections(), 0);

  // The removed record goes back in, so the clearing below meets two entries; back no longer owns
  // it.
  list.AddRecordedDetection(std::move(back));
  list.AddRecordedDetection(Record("4", "10:00:01.00", "31", 2));
  list.ClearRecordedDetections();
  EXPECT_EQ(list.CountRecordedDetections(), 0);
}

}  // namespace
