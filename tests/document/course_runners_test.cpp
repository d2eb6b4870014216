/*
 * Tests what a race works out from a runner list: statistics text, count columns, passings at a
 * detector, recomputed results and the length of a split expression. The fixture builds two races
 * in a document; a test adds runners with Add, gives them passings with Pass, then hands the
 * document's whole list to a race, which has to pick out its own runners. The language flag and
 * the user field descriptors are program-wide, so SetUp puts them in a known state and TearDown
 * switches the language back to French.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/globals.h"
#include "testkit/testkit.h"

namespace {

// Serves for times of day and for times counted from the race start alike: a start at 9:00 and a
// passing at 0:41 give an official time of 9:41.
CChrono CourseRunnersAt(int h, int m, int s = 0) {
  CChrono time;
  time.SetTime(h, m, s, 0);
  return time;
}

// A document with two races: "10 km" with a start detector S, an intermediate I at 4 km and an
// arrival A; and "Kids" without detectors.
class CourseRunnersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RecomputeRunnerResultsAndExpressionDistance relabels these shared descriptors, so without
    // the reset its labels would reach the tests that run after it.
    ResetOriDescs();
    g_bLangFR = false;
    auto& races = m_doc.GetCourseList();
    races.push_back(std::make_unique<CCourse>());
    races.push_back(std::make_unique<CCourse>());
    // The list holds the races through unique_ptr, so these plain pointers stay good even if the
    // vector grows.
    m_race = races[0].get();
    m_kids = races[1].get();
    m_race->m_strName = "10 km";
    m_race->m_dDistance = 10.0;
    m_race->m_startTime = CourseRunnersAt(9, 0);
    const char* ids[] = {"S", "I", "A"};
    const uint16_t roles[] = {CDozDetector::kRoleStart, CDozDetector::kRoleIntermediate,
                              CDozDetector::kRoleArrival};
    for (int i = 0; i < 3; ++i) {
      m_race->GetDetector(i).m_strId = ids[i];
      m_race->GetDetector(i).m_wRole = roles[i];
      m_race->GetDetector(i).m_nMaxPassings = 3;
    }
    m_race->GetDetector(1).m_dFirstDistance = 4.0;
    m_race->m_wDetectorCount = 3;
    m_kids->m_strName = "Kids";
    m_marker.m_strName = "ASPTT Nord";
  }
  void TearDown() override { g_bLangFR = true; }
  // The document takes ownership and the new runner is read back from the end of its list. The
  // start mark is cleared here, so a test that wants one sets it itself.
  CRunner& Add(CCourse* race, int32_t bib) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& runner = *m_doc.GetRunnerList().back();
    runner.m_pCourse = race;
    runner.m_nBib = bib;
    runner.m_bStarted = 0;
    return runner;
  }
  // The passing number is the bib plus 100, which lets a test tell whether a query returned a
  // passing number or a bib.
  static void Pass(CRunner& runner, const char* id, const CChrono& time) {
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(time, id, runner.m_nBib + 100));
  }

  testkit::DataRoot m_root;
  CRimboDoc m_doc;
  CCourse* m_race = nullptr;
  CCourse* m_kids = nullptr;
  CTeam m_marker;
};

}  // namespace

TEST_F(CourseRunnersTest, StatisticsAndListCountColumns) {
  CRunner& arrived = Add(m_race, 1);
  Pass(arrived, "S", CourseRunnersAt(0, 1));
  Pass(arrived, "A", CourseRunnersAt(0, 40));
  arrived.RecomputeResults();
  arrived.m_pMarker = &m_marker;
  CRunner& stopped = Add(m_race, 2);
  stopped.m_bStopped = 1;
  stopped.m_bStarted = 1;
  CRunner& disqualified = Add(m_race, 3);
  disqualified.m_bDisqualified = 1;
  Pass(disqualified, "S", CourseRunnersAt(0, 1));
  Add(m_race, 4);
  CRunner& kid = Add(m_kids, 5);
  kid.m_bStarted = 1;

  const CRunnerList& runners = m_doc.GetRunnerList();
  // S counts a start mark or a start passing: runners 1 and 3 have the passing, runner 2 the mark,
  // and runner 4 neither, hence 3 of 4. The kid belongs to the other race.
  EXPECT_EQ(m_race->GetStatisticsText(runners, ""), "R:4 S:3 A:1 DSQ:1 DNF:1");
  // The pattern is held against the marker's name; runner 1 alone has a marker, "ASPTT Nord".
  EXPECT_EQ(m_race->GetStatisticsText(runners, "ASPTT*"), "R:1 S:1 A:1 DSQ:0 DNF:0");
  EXPECT_EQ(m_kids->GetStatisticsText(runners, ""), "R:1 S:1 A:0 DSQ:0 DNF:0");
  g_bLangFR = true;
  EXPECT_EQ(m_race->GetStatisticsText(runners, "X*"), "I:0 D:0 A:0 DSQ:0 DNF:0");

  // The list columns count the document's runners; a start passing is not a start mark.
  const char* expected[] = {" 4", " 1", " 1", " 1", " 1"};
  for (int column = 2; column <= 6; ++column) {
    SCOPED_TRACE(column);
    std::string text;
    EXPECT_TRUE(m_race->GetCellText(column, text));
    EXPECT_EQ(text, expected[column - 2]);
  }
  std::string text;
  EXPECT_FALSE(m_race->GetCellText(10, text));
  // Sorting by a count column follows the numbers.
  EXPECT_GT(m_race->Compare(*m_kids, 2, true), 0);
}

TEST_F(CourseRunnersTest, PassingQueriesOverTheRunnerList) {
  CRunner& a = Add(m_race, 1);
  CRunner& b = Add(m_race, 2);
  CRunner& c = Add(m_race, 3);
  CRunner& other = Add(m_kids, 4);
  Pass(b, "I", CourseRunnersAt(0, 18));
  Pass(c, "I", CourseRunnersAt(0, 17));
  Pass(c, "I", CChrono());  // a passing without time still counts as a passing
  Pass(c, "I", CourseRunnersAt(0, 35));
  Pass(other, "I", CourseRunnersAt(0, 1));
  const CRunnerList& runners = m_doc.GetRunnerList();

  int32_t number = -1;
  // Runner c comes after b in the list but wins with 0:17 against 0:18. The 0:01 passing belongs
  // to a runner of the other race and must not count. The number returned is 3 + 100.
  EXPECT_EQ(m_race->FindFirstAtDetector(runners, "I", 1, number), &c);
  EXPECT_EQ(number, 103);
  // Nobody has a third timed passing: the first runner of the race stays the candidate.
  EXPECT_EQ(m_race->FindFirstAtDetector(runners, "I", 3, number), &a);
  CCourse empty;
  EXPECT_EQ(empty.FindFirstAtDetector(runners, "I", 1, number), nullptr);

  // The passing without time is included here, whereas FindFirstAtDetector skips it when it looks
  // for a third one.
  EXPECT_EQ(m_race->GetMaxPassingsAtDetector(runners, "I"), 3);
  EXPECT_EQ(m_race->GetMaxPassingsAtDetector(runners, "A"), 0);
  // An empty detector id asks for a passing at any detector.
  EXPECT_TRUE(m_race->HasPassings(runners, ""));
  EXPECT_TRUE(m_race->HasPassings(runners, "I"));
  EXPECT_FALSE(m_race->HasPassings(runners, "A"));
  EXPECT_FALSE(m_kids->HasPassings(runners, "S"));
}

TEST_F(CourseRunnersTest, RecomputeRunnerResultsAndExpressionDistance) {
  GetOriDesc(0).m_strLabel = "PRECORD";
  GetOriDesc(1).m_strLabel = "PBT";
  CRunner& a = Add(m_race, 1);
  // The passing at 0:41 is under this 00:45:00, and field 0 then reads "O".
  a.SetUserField(1, "00:45:00");
  Pass(a, "A", CourseRunnersAt(0, 41));
  CRunner& kid = Add(m_kids, 2);
  kid.SetOfficialTime(CourseRunnersAt(9, 30));
  m_race->RecomputeRunnerResults(m_doc.GetRunnerList());
  EXPECT_EQ(a.GetOfficialTime(), CourseRunnersAt(9, 41));
  EXPECT_EQ(a.GetUserField(0), "O");
  EXPECT_EQ(kid.GetOfficialTime(), CourseRunnersAt(9, 30))
      << "runners of other races are left alone";

  m_race->m_splits[0].Reset(" Run1 ");
  // The first and third numbers are detector indices. Here -1 stands for the race start on the
  // left and, in the next split, for the finish on the right: 4 - 0 = 4 km and 10 - 4 = 6 km.
  m_race->m_splits[0].m_section = CIntermDesc(-1, 1, 1, 1);  // 4 km
  m_race->m_splits[1].Reset("Rest");
  m_race->m_splits[1].m_section = CIntermDesc(1, 1, -1, 1);  // 6 km
  EXPECT_DOUBLE_EQ(m_race->GetSplitExpressionDistance(""), 0.0);
  EXPECT_DOUBLE_EQ(m_race->GetSplitExpressionDistance("Run1/Rest"), 10.0);
  // "£" separates terms as "/" does, and a leading minus subtracts: 6 - 4 = 2. The label was set
  // as " Run1 ", so the spaces around it do not matter.
  EXPECT_DOUBLE_EQ(m_race->GetSplitExpressionDistance("Rest£-Run1"), 2.0);
  EXPECT_DOUBLE_EQ(m_race->GetSplitExpressionDistance("run1/Rest/Nope"), 6.0)
      << "labels match exactly; unknown terms add nothing";
}
