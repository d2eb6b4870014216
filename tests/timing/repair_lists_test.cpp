/*
 * Checks how CRepairLists edits a list of times and a list of bibs that are paired by position
 * alone: row n of one goes with row n of the other. The fixture builds one race with known
 * runners, and the tests start from lists that LoadLists leaves empty, fill them through
 * InsertTime and InsertBib, then read back lines, pairs and flags. Times are sorted while bibs
 * stay where they were put, so an edit to the times changes which runner gets which one. Row
 * indexes count from 0, whereas printed lines and duplicate places count from 1.
 */
#include "timing/repair_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/course.h"
#include "model/runner.h"
#include "timing_fixture.h"

namespace {

using timingtest::At;
using timingtest::Reading;

// The lists of a race started at 09:00 with runners 1 to 12, filled by the edits themselves.
class RepairListsTest : public timingtest::TimingTest {
 protected:
  // The runners must exist before a bib is typed, since InsertBib refuses a number nobody wears.
  // None of them has a time yet, so both lists are empty after LoadLists.
  RepairListsTest() {
    m_race = &AddRace("10 km");
    m_race->m_startTime = Reading(13, 9, 0, 0);
    for (int32_t bib = 1; bib <= 12; ++bib) AddRunner(bib, *m_race);
    m_lists.SetLists(&m_doc.GetRunnerList(), &m_doc.GetPushedTimes(), &m_doc.GetReservedTimes());
    m_lists.LoadLists(m_race);
  }
  // Seconds run upwards from 10, so a count of 3 gives 00:30:10.00, 00:30:11.00 and 00:30:12.00,
  // already in sorted order. Keep count at 50 or less: a 51st time would be written with 60
  // seconds.
  void InsertTimes(int count) {
    for (int i = 0; i < count; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "00:30:%02d.00", 10 + i);
      ASSERT_TRUE(m_lists.InsertTime(text).Done()) << text;
    }
  }
  // The current count as index puts each bib at the end. A failed ASSERT leaves only this helper,
  // so the calling test would go on with a shorter list.
  void AppendBibs(std::vector<int32_t> bibs) {
    for (int32_t bib : bibs)
      ASSERT_TRUE(m_lists.InsertBib(m_lists.GetBibCount(), std::to_string(bib)).Done()) << bib;
  }
  // Goes through the time rows, so a time without a bib gives -1 and a bib without a time does not
  // appear.
  std::vector<int32_t> PairedBibs() const {
    std::vector<int32_t> bibs;
    for (const auto& item : m_lists.GetTimeItems()) bibs.push_back(item->m_nBib);
    return bibs;
  }
  std::vector<std::string> TimeLines() const {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < m_lists.GetTimeCount(); ++i) lines.push_back(m_lists.GetTimeLineText(i));
    return lines;
  }

  // Still used after a test adds a second race, so the reference returned by AddRace has to stay
  // valid when more races are added.
  CCourse* m_race = nullptr;
  CRepairLists m_lists;
};

TEST_F(RepairListsTest, TheNthBibTakesTheNthTimeAndTheRestStaysUnpaired) {
  struct Case {
    int times;
    int bibs;
    std::vector<int32_t> unpairedTimes;
    std::vector<int32_t> unpairedBibs;
    const char* why;
  };
  const Case kCases[] = {
      {10, 12, {}, {10, 11}, "two bibs more than times: the last two bibs are red"},
      {12, 10, {10, 11}, {}, "two times more than bibs: the last two times are red"},
      {5, 5, {}, {}, "as many of each: all paired"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // The cases share m_lists; without this reload the second one would start with the 10 times
    // and 12 bibs of the first.
    m_lists.LoadLists(m_race);
    InsertTimes(c.times);
    std::vector<int32_t> bibs;
    for (int32_t b = 1; b <= c.bibs; ++b) bibs.push_back(b);
    AppendBibs(bibs);
    std::vector<int32_t> times;
    for (int32_t i = 0; i < m_lists.GetTimeCount(); ++i) {
      // Bibs were appended as 1, 2, 3 and so on, so a paired row i must hold bib i + 1.
      if (m_lists.IsTimeUnpaired(i)) times.push_back(i);
      else EXPECT_EQ(m_lists.GetTimeItems()[static_cast<size_t>(i)]->m_nBib, i + 1);
    }
    std::vector<int32_t> red;
    for (int32_t i = 0; i < m_lists.GetBibCount(); ++i)
      if (m_lists.IsBibUnpaired(i)) red.push_back(i);
    EXPECT_EQ(times, c.unpairedTimes);
    EXPECT_EQ(red, c.unpairedBibs);
  }
}

TEST_F(RepairListsTest, ATimeBeforeAllOthersTakesTheFirstBibAndPushesTheRestDown) {
  InsertTimes(3);
  AppendBibs({7, 8, 9});
  const CRepairLists::Result result = m_lists.InsertTime("00:29:59.50");
  ASSERT_TRUE(result.Done());
  EXPECT_EQ(result.select, 0);
  // The bibs keep their rows while the times slide beneath them: bib 7 goes from 00:30:10.00 to
  // 00:29:59.50, and 00:30:12.00, which had bib 9, ends up with none.
  EXPECT_EQ(PairedBibs(), (std::vector<int32_t>{7, 8, 9, -1}));
  EXPECT_EQ(TimeLines(), (std::vector<std::string>{"[001]  00:29:59.50", "[002]  00:30:10.00",
                                                   "[003]  00:30:11.00", "[004]  00:30:12.00"}));
  EXPECT_TRUE(m_lists.IsModified());
}

TEST_F(RepairListsTest, RefusedEditsChangeNothing) {
  // Runner 5 of this race shares its bib with a runner of another race.
  CCourse& other = AddRace("5 km");
  AddRunner(5, other);
  InsertTimes(1);
  AppendBibs({1});
  m_lists.LoadLists(m_race);  // forgets the edits: modified is false again
  struct Case {
    bool bib;
    const char* text;
    int32_t refusal;
    const char* why;
  };
  // 4294967297 is 2^32 + 1, and bib 1 is a real runner of this race, so a wrapped read would be
  // accepted instead of refused.
  const Case kCases[] = {
      {true, "5", CRepairLists::kOtherRace, "a runner of another race wears it, one of ours too"},
      {true, "99", CRepairLists::kNoRunner, "nobody wears it"},
      {true, "", CRepairLists::kBibRequired, "nothing typed"},
      {true, "12a", CRepairLists::kInvalidBib, "not a number"},
      {true, "0", CRepairLists::kInvalidBib, "not a bib"},
      {true, "-3", CRepairLists::kInvalidBib, "negative"},
      {true, "4294967297", CRepairLists::kInvalidBib, "would wrap to bib 1 when read in 32 bits"},
      {true, "2147483648", CRepairLists::kInvalidBib, "one past the 32-bit numbers"},
      {false, "", CRepairLists::kTimeRequired, "no time typed"},
      {false, "12:xx", CRepairLists::kInvalidTime, "not a time"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const CRepairLists::Result result =
        c.bib ? m_lists.InsertBib(0, c.text) : m_lists.InsertTime(c.text);
    EXPECT_EQ(result.refusal, c.refusal);
    EXPECT_EQ(m_lists.GetBibCount(), 0);
    EXPECT_EQ(m_lists.GetTimeCount(), 0);
    EXPECT_FALSE(m_lists.IsModified());
  }
  // The largest 32-bit number still reads, blanks around it included, so the limit lies exactly
  // between it and the refused 2147483648.
  EXPECT_EQ(CRepairLists::ReadBib(" 2147483647 "), 2147483647);
}

TEST_F(RepairListsTest, CrossModeKeepsTieCopiesInRankOrder) {
  m_lists.SetCrossMode(true);
  ASSERT_TRUE(m_lists.InsertTime("00:35:10.00").Done());
  ASSERT_TRUE(m_lists.InsertTime("00:35:12.40").Done());
  ASSERT_TRUE(m_lists.InsertTime("00:36:00.00").Done());
  AppendBibs({1, 2, 3, 4, 5});
  // A copy lands right below its source. Duplicating row 2, itself the +01 copy, gives +02 rather
  // than a second +01.
  EXPECT_EQ(m_lists.DuplicateTime(1).select, 2);
  EXPECT_EQ(m_lists.DuplicateTime(2).select, 3);
  EXPECT_EQ(TimeLines(),
            (std::vector<std::string>{"[001]  00:35:10.00", "[002]  00:35:12.40",
                                      "[003]  00:35:12.40 +01", "[004]  00:35:12.40 +02",
                                      "[005]  00:36:00.00"}));
  EXPECT_FALSE(m_lists.IsTimeTieCopy(1));
  EXPECT_TRUE(m_lists.IsTimeTieCopy(2));
  EXPECT_TRUE(m_lists.IsTimeTieCopy(3));

  // Deleting the plain time makes the first copy the plain one.
  EXPECT_EQ(m_lists.DeleteTime(1).select, 1);
  EXPECT_EQ(TimeLines(), (std::vector<std::string>{"[001]  00:35:10.00", "[002]  00:35:12.40",
                                                   "[003]  00:35:12.40 +01",
                                                   "[004]  00:36:00.00"}));

  // Replacing a tie copy moves it and the copies after it to the new time.
  ASSERT_TRUE(m_lists.DuplicateTime(1).Done());  // plain, +01, +02 again
  // Keeping the address shows that ReplaceTime changes the same item instead of making a new one,
  // and that select follows it to its new row.
  const CRepairTimeItem* copy = m_lists.GetTimeItems()[2].get();
  // Rows 2 and 3, the +01 and +02 copies, are ranked afresh at the new time as plain and +01. Row
  // 1 ranks before the replaced copy and stays at 00:35:12.40.
  const CRepairLists::Result replaced = m_lists.ReplaceTime(2, "00:35:30.00");
  ASSERT_TRUE(replaced.Done());
  EXPECT_EQ(m_lists.GetTimeItems()[static_cast<size_t>(replaced.select)].get(), copy);
  EXPECT_EQ(TimeLines(),
            (std::vector<std::string>{"[001]  00:35:10.00", "[002]  00:35:12.40",
                                      "[003]  00:35:30.00", "[004]  00:35:30.00 +01",
                                      "[005]  00:36:00.00"}));

  // Replacing a plain time takes its copies along with their ranks.
  ASSERT_TRUE(m_lists.ReplaceTime(2, "00:35:40.00").Done());
  EXPECT_EQ(TimeLines()[2], "[003]  00:35:40.00");
  EXPECT_EQ(TimeLines()[3], "[004]  00:35:40.00 +01");
}

TEST_F(RepairListsTest, OutsideCrossModeReplaceAndDuplicateDoNothing) {
  InsertTimes(2);
  const std::vector<std::string> before = TimeLines();
  EXPECT_EQ(m_lists.DuplicateTime(0).select, -1);
  // This time is earlier than both rows, so applying it would visibly change the lines.
  EXPECT_EQ(m_lists.ReplaceTime(0, "00:10:00").select, -1);
  EXPECT_EQ(TimeLines(), before);
}

TEST_F(RepairListsTest, EqualBibsAreFoundByTheirPlaces) {
  // Bib 6 also has a twin, at places 3 and 7, and that pair is complete sooner; the search still
  // reports 2 because its first place is higher up.
  AppendBibs({1, 2, 6, 3, 4, 5, 6, 7, 2});
  int32_t bib = 0, first = 0, second = 0;
  ASSERT_TRUE(m_lists.FindDuplicateBib(bib, first, second));
  // The first place from the top that has a twin: 2 at places 2 and 9.
  EXPECT_EQ(bib, 2);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 9);
  // Index 1 is place 2. What remains is {1, 6, 3, 4, 5, 6, 7, 2}: bib 2 has lost its twin and 6
  // stands at places 2 and 6.
  ASSERT_TRUE(m_lists.DeleteBib(1).Done());
  ASSERT_TRUE(m_lists.FindDuplicateBib(bib, first, second));
  EXPECT_EQ(bib, 6);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 6);
}

TEST_F(RepairListsTest, BibsMoveWithinTheListOnly) {
  AppendBibs({4, 5, 6});
  struct Case {
    int32_t index;
    int32_t delta;
    std::vector<int32_t> bibs;
    const char* why;
  };
  // The cases build on each other, so their order matters: the third turns 4, 5, 6 into 5, 4, 6
  // and the fourth starts from that.
  const Case kCases[] = {
      {0, -1, {4, 5, 6}, "up on the first does nothing"},
      {2, 1, {4, 5, 6}, "down on the last does nothing"},
      {1, -1, {5, 4, 6}, "up swaps with the one above"},
      {1, 1, {5, 6, 4}, "down swaps with the one below"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    static_cast<void>(m_lists.MoveBib(c.index, c.delta));
    std::vector<int32_t> bibs;
    for (const auto& item : m_lists.GetBibItems()) bibs.push_back(item->m_nBib);
    EXPECT_EQ(bibs, c.bibs);
  }
  EXPECT_EQ(m_lists.GetBibLineText(0, "n°"), "[001] n° 005");
}

TEST_F(RepairListsTest, AShiftTakesBackOnlyTheGivenRangeAndSortsAgain) {
  InsertTimes(3);
  AppendBibs({1, 2, 3});
  // A local copy: changes to it reach the list only through ApplyShift.
  std::vector<CChrono> times = m_lists.GetTimes();
  times[0] = times[0] + At(0, 0, 5);  // 00:30:15: now after the other two
  times[2] = At(0, 0, 1);             // outside the range: not taken
  ASSERT_TRUE(m_lists.ApplyShift(times, 1, 1, 0).Done());
  EXPECT_EQ(TimeLines(), (std::vector<std::string>{"[001]  00:30:11.00", "[002]  00:30:12.00",
                                                   "[003]  00:30:15.00"}));
  // Sorting again moves the times and not the bibs, so bib 1 now has 00:30:11.00 and bib 3 has the
  // shifted 00:30:15.00.
  EXPECT_EQ(PairedBibs(), (std::vector<int32_t>{1, 2, 3}));
}

}  // namespace
