/*
 * Tests the document's small records: the defaults of a new print, stage labels, detection labels,
 * the text form of a split section, and the temporary runner array. That array is a vector of
 * owned entries with a separate count of those in use; FindOrAddTmpRunner adds a detection to the
 * entry with the given key or opens a new one, and FreeTmpRunners releases them. An optional index
 * speeds up the lookup and has to be handed to both functions to stay in step with the array.
 */
#include "document/doc_records.h"

#include <gtest/gtest.h>

#include "model/interm_desc.h"
#include "model/runner_detection_pass.h"

TEST(CPrPerso, NewPrint) {
  const CPrPerso print;
  EXPECT_EQ(print.m_strTitle, "<Nouvelle Impression>");
  // 0x7FFFF for the nineteen bits and 0x80000 make 0xFFFFF; 0x200000 and 0x20000000 complete the
  // value.
  EXPECT_EQ(print.m_nFilter, 0x202FFFFF);
  // The nineteen runner bits and 0x80000, the sort by the second choice, the second type.
  EXPECT_EQ(print.m_nFilter & 0xFFFFF, 0xFFFFF);
  EXPECT_EQ(print.m_nFromPass, 1);
  EXPECT_EQ(print.m_nToPass, 1);
  EXPECT_EQ(print.m_nRelayRunner, 0);
  EXPECT_EQ(print.m_bHasLayoutText, 0);
}

TEST(CCumulationEntry, StageLabels) {
  // The stage index counts from 0 and the label from 1; a name, when given, replaces the numbered
  // label.
  EXPECT_EQ(CCumulationEntry::MakeStageLabel("", 0), "CUMUL_1");
  EXPECT_EQ(CCumulationEntry::MakeStageLabel("", 1), "CUMUL_2");
  EXPECT_EQ(CCumulationEntry::MakeStageLabel("Lyon", 1), "Lyon");
}

TEST(CRunnerDetectionPass, LabelPrefix) {
  // The prefix runs through the first bar and includes it; a label without a bar has none.
  EXPECT_EQ(CRunnerDetectionPass("A|B|C").GetLabelPrefix(), "A|");
  EXPECT_EQ(CRunnerDetectionPass("ABC").GetLabelPrefix(), "");
  const CRunnerDetectionPass label("KM5|2");
  EXPECT_EQ(label.m_nKind, 0);
  EXPECT_FALSE(label.m_time.IsSet());
  CChrono time;
  time.SetTime(1, 2, 3, 0);
  const CRunnerDetectionPass timed(time, 42, "KM5|2");
  EXPECT_EQ(timed.m_nKind, 1);
  EXPECT_EQ(timed.m_nNumber, 42);
}

TEST(CIntermDesc, TextFormNeedsAllFourNumbers) {
  CIntermDesc desc(5, 6, 7, 8);
  EXPECT_FALSE(desc.FromText("1|2=3"));
  // A text refused for its missing fourth number must leave the old values whole, with no
  // half-read mix.
  EXPECT_EQ(desc, CIntermDesc(5, 6, 7, 8));
  EXPECT_TRUE(desc.FromText("1|2=3|4"));
  EXPECT_EQ(desc, CIntermDesc(1, 2, 3, 4));
  EXPECT_EQ(desc.ToText(), "1|2=3|4");
}

TEST(FindOrAddTmpRunner, RunnersInOrderOfTheirFirstDetection) {
  std::vector<std::unique_ptr<CTmpRunner>> entries;
  size_t count = 0;
  CChrono time;
  // The second 7 joins the first entry, so three calls give two entries. The key also serves as
  // the seconds of the detection time.
  for (int32_t key : {7, 9, 7}) {
    time.SetTime(10, 0, key, 0);
    ASSERT_NE(FindOrAddTmpRunner(key, time, "t", entries, count), nullptr);
  }
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(entries[0]->m_nKey, 7);
  EXPECT_EQ(entries[0]->m_detections.size(), 2u);
  EXPECT_EQ(entries[1]->m_nKey, 9);
  EXPECT_EQ(entries[1]->m_detections.size(), 1u);
  FreeTmpRunners(entries, count);
  EXPECT_EQ(count, 0u);
  // Freeing empties the slot but leaves it in the vector, so the count, not the vector's size,
  // tells what is in use.
  EXPECT_EQ(entries[0], nullptr);
}

// A full array takes detections of the runners it holds, and no further runner.
// Found through an index, the entries are those the walk finds, in the same order; freed,
// the index forgets them too.
TEST(FindOrAddTmpRunner, TheIndexFindsWhatTheWalkFinds) {
  std::vector<std::unique_ptr<CTmpRunner>> walked, indexed;
  size_t walkedCount = 0, indexedCount = 0;
  TmpRunnerIndex index;
  const CChrono time;
  // Gives three entries in the order 7, 9, 3, with 2, 3 and 1 detections.
  for (int32_t key : {7, 9, 7, 3, 9, 9}) {
    ASSERT_NE(FindOrAddTmpRunner(key, time, "t", walked, walkedCount), nullptr);
    ASSERT_NE(FindOrAddTmpRunner(key, time, "t", indexed, indexedCount, kMaxTmpRunners, &index),
              nullptr);
  }
  ASSERT_EQ(indexedCount, walkedCount);
  for (size_t i = 0; i < walkedCount; ++i) {
    EXPECT_EQ(indexed[i]->m_nKey, walked[i]->m_nKey);
    EXPECT_EQ(indexed[i]->m_detections.size(), walked[i]->m_detections.size());
  }
  // Without the index argument, key 9 would still lead to slot 1, which is now empty. The next
  // call must open a fresh entry in slot 0 instead.
  FreeTmpRunners(indexed, indexedCount, &index);
  EXPECT_TRUE(index.empty());
  ASSERT_NE(FindOrAddTmpRunner(9, time, "t", indexed, indexedCount, kMaxTmpRunners, &index),
            nullptr);
  EXPECT_EQ(indexedCount, 1u);
  EXPECT_EQ(indexed[0]->m_detections.size(), 1u);
  FreeTmpRunners(walked, walkedCount);
  FreeTmpRunners(indexed, indexedCount, &index);
}

TEST(FindOrAddTmpRunner, AFullArrayTakesNoFurtherRunner) {
  std::vector<std::unique_ptr<CTmpRunner>> entries;
  size_t count = 0;
  const CChrono time;
  ASSERT_NE(FindOrAddTmpRunner(1, time, "a", entries, count, 2), nullptr);
  ASSERT_NE(FindOrAddTmpRunner(2, time, "b", entries, count, 2), nullptr);
  // With a limit of 2, a third key gets null and the count stays put. Key 2 is still accepted
  // afterwards, because it needs no new slot.
  EXPECT_EQ(FindOrAddTmpRunner(3, time, "c", entries, count, 2), nullptr);
  EXPECT_NE(FindOrAddTmpRunner(2, time, "d", entries, count, 2), nullptr);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(entries[1]->m_detections.size(), 2u);
  FreeTmpRunners(entries, count);
}
