// The federation's points of a race from a points file written by hand: the participation and
// sport rows, the category lists, the faulty lines each told in a box of their own, the race's
// computation over its runners, and the points window with its export.
#include "federation/ffa_points.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "federation/federation_testkit.h"
#include "model/course.h"
#include "model/runner.h"
#include "services/globals.h"

namespace {

using DlgFfaPoints = CDlgFfaPoints;

// Extends the shared federation set-up with the state the points code keeps between calls: the
// rows parsed from the points file and the remembered export folder. Both outlive a test, so they
// are dropped before and after it.
class FfaPointsTest : public fedtest::FederationTest {
 protected:
  // The base runs first because it sets up the language and the folders. Freeing the tables
  // afterwards makes the first query of the test read its own points file rather than answer from
  // rows parsed earlier.
  void SetUp() override {
    FederationTest::SetUp();
    FreePointsTables();
    DlgFfaPoints::ForgetExportFolder();
  }
  // Undoes SetUp in reverse order. The base comes last and fails the test if a queued answer was
  // not used, so a box that was expected but not shown is noticed here.
  void TearDown() override {
    FreePointsTables();
    DlgFfaPoints::ForgetExportFolder();
    FederationTest::TearDown();
  }
  // The points file in the data folder's "Data", read at the next use.
  void WritePoints(const std::string& bytes) {
    // Writing alone would not change the answers once the rows are in memory, hence the free that
    // follows. Parsing waits for the first query, so answers to syntax boxes may be queued after
    // this call but must be queued before that query.
    testkit::WriteFile(std::filesystem::path(GetDataFolder()) / "Data" / "FFAPoints.txt", bytes);
    FreePointsTables();
  }
  // A text that does not parse is reported as a failure naming it, yet the function still returns,
  // because EXPECT does not stop the caller.
  static CChrono Time(const char* text) {
    CChrono time;
    EXPECT_TRUE(time.ParseAuto(text)) << text;
    return time;
  }
  // A runner of `race` finished at the clock reading `finish` ("" for none).
  CRunner& AddRunner(CCourse* race, uint16_t sex, uint16_t category, const char* finish,
                     const char* license) {
    // The list owns the runner through its own pointer, so the returned reference stays usable
    // while further runners are added. Tests use it to set flags such as m_bStopped after the
    // call.
    auto runner = std::make_unique<CRunner>();
    runner->m_pCourse = race;
    runner->m_wSex = sex;
    runner->m_wCategory = category;
    // Without a finish the raw time stays as constructed, which is how a runner still on the
    // course is represented. The value is a clock reading: 10:35:00 with a start at 10:00:00 is a
    // race time of 35:00.
    if (*finish != '\0') runner->m_rawTime = Time(finish);
    runner->EditDetails().m_strLicense = license;
    m_runners.push_back(std::move(runner));
    return *m_runners.back();
  }
  // The computation refuses a race without a start time, and sport rows are matched on the
  // distance, so both are set before the points are asked for.
  void StartRace(double distance) {
    m_race.m_strName = "10 km de Rennes";
    m_race.m_dDistance = distance;
    m_race.m_startTime = Time("10:00:00");
  }

  // The races are declared before the runners, so they are destroyed after them and the m_pCourse
  // pointers do not outlive their target.
  CCourse m_race;
  CCourse m_otherRace;
  CRunnerList m_runners;
};

TEST_F(FfaPointsTest, TheLastEnclosingParticipationRowWins) {
  // A row holds the lowest count, the highest count and the points. The two rows overlap from 40
  // to 50, so 45 tells the last row's 20 apart from the first row's 10 and from a sum of 30.
  WritePoints("P 1 50 10\r\nP 40 100 20\r\n");
  struct Case {
    int32_t finishers;
    int32_t points;
    const char* why;
  };
  const Case kCases[] = {
      {45, 20, "both rows enclose 45: the last one"},
      {30, 10, "only the first row"},
      {100, 20, "the highest count is in the row"},
      {101, 0, "no row"},
      {0, 0, "no finisher"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(GetParticipationPoints(c.finishers), c.points);
  }
}

TEST_F(FfaPointsTest, SportRowsBySexDistanceTimeAndCategory) {
  // The file's flag is the reverse of the runner's sex code: flag 1 rows answer sex 0, and flag 0
  // rows answer sex 1. The limit time and the points follow the distance, and an optional C
  // introduces the categories.
  WritePoints(
      "# sport rows: flag 1 men, 0 women\n"
      "S \"10 km Cadets\" 1 10 0:40:00 30\n"
      "S \"Espoirs\" 1 10 0:38:00 50 C 5-9, 12\n"
      "S \"Egal A\" 0 10 0:50:00 25\n"
      "S \"Egal B\" 0 10 0:50:00 25\n"
      "S \"Toutes distances\" 1 0 0:30:00 80\n");
  struct Case {
    uint16_t sex;
    double distance;
    const char* time;
    int32_t category;
    int32_t points;
    const char* label;
    const char* why;
  };
  // Of the rows that fit, the one with more points gives the result. A man of category 7 in 37:00
  // fits both "10 km Cadets" (30) and "Espoirs" (50) and gets 50; in category 10 the second row
  // drops out and 30 remains.
  const Case kCases[] = {
      {0, 10, "0:39:00", 1, 30, "10 km Cadets", "the C of a label is no category list"},
      {0, 10, "0:40:00", 1, 30, "10 km Cadets", "a time equal to the limit counts"},
      {0, 10, "0:40:01", 1, 0, "", "a second over every limit"},
      {0, 10, "0:37:00", 7, 50, "Espoirs", "category in the range 5-9"},
      {0, 10, "0:37:00", 12, 50, "Espoirs", "category 12 alone"},
      {0, 10, "0:37:00", 10, 30, "10 km Cadets", "category outside the list"},
      {1, 10, "0:45:00", 3, 25, "Egal A", "equal points: the first row's label"},
      {0, 21.1, "0:29:00", 1, 80, "Toutes distances", "distance 0 matches every race"},
      {0, 21.1, "0:31:00", 1, 0, "", "no row for that distance and time"},
      {2, 10, "0:20:00", 1, 0, "", "a mixed runner has no points"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Starts with a wrong text so that the cases without points prove the label is emptied, not
    // merely left alone.
    std::string label = "stale";
    EXPECT_EQ(GetSportPoints(c.sex, c.distance, Time(c.time), c.category, label), c.points);
    EXPECT_EQ(label, c.label);
  }
}

TEST_F(FfaPointsTest, CategoryListsReadAsRanges) {
  struct Case {
    const char* text;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    const char* why;
  };
  const Case kCases[] = {
      {"5-9, 12", {{5, 9}, {12, 12}}, "a range and a single category"},
      {"9-5", {{5, 9}}, "a range written backwards is turned round"},
      {"3,", {{3, 3}, {0, 0}}, "a separator at the end gives a last range 0 to 0"},
      {"1/2;3x", {{1, 1}, {2, 2}, {3, 3}}, "three separators, other characters ignored"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CSportItem item;
    // A range is stored low end first and includes both ends; a single category becomes a range of
    // one, as 12 gives {12, 12}. The size is asserted before the loop below so that it compares
    // existing ranges.
    ASSERT_TRUE(item.ParseCategories(c.text));
    ASSERT_EQ(item.m_nRangeCount, static_cast<int32_t>(c.ranges.size()));
    for (size_t i = 0; i < c.ranges.size(); ++i) EXPECT_EQ(item.m_ranges[i], c.ranges[i]);
  }
}

// Each faulty line is told in its own box and gives no row; a bad category list is told and its
// row applies to every category; a list longer than the ranges keeps the first 25.
TEST_F(FfaPointsTest, FaultyLinesAreToldOneByOne) {
  std::string many;
  // Builds "2,4,...,54". Entry n is worth 2n, so a kept or dropped position can be told from its
  // value: the 25th is 50 and the 26th is 52.
  for (int i = 1; i <= 27; ++i) many += (i > 1 ? "," : "") + std::to_string(i * 2);
  WritePoints("P 1 2\n"
              "S \"Temps\" 1 10 abc 5\n"
              "S \"Double\" 1 10 0:30:00 6 C 5--9\n"
              "S \"Enorme\" 1 10 0:30:00 7 C 99999999999\n"
              "S \"Longue\" 1 10 0:30:00 8 C " + many + "\n"
              "S \"Court\" 1 10\n"
              "P 1 9 4\n");
  // The boxes appear during the first query, in file order, so the answers are queued beforehand
  // in that same order.
  m_ui.QueueAnswer(ui::IDOK, "Erreur de syntaxe fichier FFAPoints.txt\nLigne 1\nP 1 2");
  m_ui.QueueAnswer(ui::IDOK, "Erreur de syntaxe fichier FFAPoints.txt\nLigne 2\nTemps invalide: abc");
  m_ui.QueueAnswer(ui::IDOK, "Liste de catégories invalide pour le calcul des points");
  m_ui.QueueAnswer(ui::IDOK, "Liste de catégories invalide pour le calcul des points");
  m_ui.QueueAnswer(ui::IDOK, "Erreur de syntaxe fichier FFAPoints.txt\nLigne 6\nS \"Court\" 1 10");
  // This query reads the file. Five finishers lie in the row 1 to 9 of the last line, hence 4
  // points.
  EXPECT_EQ(GetParticipationPoints(5), 4);
  EXPECT_EQ(m_ui.Questions().size(), 5u);

  const auto& sports = GetSportItems();
  ASSERT_EQ(sports.size(), 3u);
  EXPECT_EQ(sports[0]->m_strLabel, "Double");
  EXPECT_EQ(sports[0]->m_nRangeCount, 0) << "applies to every category";
  EXPECT_EQ(sports[1]->m_strLabel, "Enorme");
  EXPECT_EQ(sports[1]->m_nRangeCount, 0) << "applies to every category";
  EXPECT_EQ(sports[2]->m_nRangeCount, CSportItem::kMaxRanges);
  EXPECT_EQ(sports[2]->m_ranges[24], std::make_pair(50, 50));
  std::string label;
  // "Double" gives 6 and "Enorme" 7, both without a category limit. "Longue" would win with 8 if
  // category 52 had been kept.
  EXPECT_EQ(GetSportPoints(0, 10, Time("0:29:00"), 52, label), 7) << "the 26th entry is left out";
  // Read once a process: the boxes are not shown again.
  EXPECT_EQ(GetParticipationPoints(5), 4);
  EXPECT_EQ(m_ui.Questions().size(), 5u);
}

TEST_F(FfaPointsTest, TheRaceCountsItsLicensedFinishers) {
  // The participation rows cover exactly one and exactly two finishers, so a runner counted by
  // mistake changes the result: three finishers fall outside both rows and give 0.
  WritePoints("P 1 1 5\nP 2 2 7\n"
              "S \"Rapide\" 1 10 0:35:00 100\n"
              "S \"Femmes\" 0 10 0:50:00 60\n");
  StartRace(10);
  AddRunner(&m_race, 0, 0, "10:35:00.45", "123456");  // 35:00 with the hundredths dropped
  AddRunner(&m_race, 1, 2, "10:45:00", "");
  // This runner and the next three must not count: stopped, disqualified, in another race, or
  // without a finish. The three with a time ran 20:00, which would earn 100 points if they were
  // let in.
  AddRunner(&m_race, 0, 0, "10:20:00", "2").m_bStopped = 1;
  AddRunner(&m_race, 0, 0, "10:20:00", "3").m_bDisqualified = 1;
  AddRunner(&m_otherRace, 0, 0, "10:20:00", "4");
  AddRunner(&m_race, 0, 0, "", "5");
  AddRunner(&m_race, 0, 0, "10:35:01", "6");  // finished, over every limit

  struct Case {
    bool licensedOnly;
    int32_t participation;
    int32_t sport;
    std::vector<std::tuple<std::string, int32_t, int32_t>> lines;
    const char* why;
  };
  const Case kCases[] = {
      {true, 7, 100, {{"Rapide", 100, 1}}, "two licensed finishers, one with points"},
      {false, 0, 160, {{"Rapide", 100, 1}, {"Femmes", 60, 1}}, "three finishers: no row"},
  };
  // The time is the whole-second race time the results show: with the hundredths dropped here.
  const bool wasLower = g_bIsSecondsRoundingLower;
  // With the hundredths dropped, 35:00.45 becomes 35:00 and equals the limit of "Rapide". The
  // previous setting is kept because this one is global to the process.
  g_bIsSecondsRoundingLower = true;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Starting from -1 shows that a result of 0 was really written by the call.
    int32_t participation = -1, sport = -1;
    CSportPointList breakdown;
    EXPECT_EQ(ComputeFfaPoints(&m_race, m_runners, participation, sport, breakdown, c.licensedOnly), 0);
    EXPECT_EQ(participation, c.participation);
    EXPECT_EQ(sport, c.sport);
    ASSERT_EQ(breakdown.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(breakdown[i]->m_strLabel, std::get<0>(c.lines[i]));
      EXPECT_EQ(breakdown[i]->m_nPoints, std::get<1>(c.lines[i]));
      EXPECT_EQ(breakdown[i]->m_nCount, std::get<2>(c.lines[i]));
    }
  }

  // Rounded up to the next second, as athletics results are by default: 35:01, over the limit.
  g_bIsSecondsRoundingLower = false;
  int32_t participation = -1, sport = -1;
  CSportPointList breakdown;
  EXPECT_EQ(ComputeFfaPoints(&m_race, m_runners, participation, sport, breakdown, true), 0);
  EXPECT_EQ(sport, 0);
  // Emptied here so that the last check concerns the failing calls alone.
  breakdown.clear();
  g_bIsSecondsRoundingLower = wasLower;

  // The return code tells the refusals apart: 1 for no race, 2 for a race without a start time.
  // After the refusals both totals read 0, although two licensed finishers had just been counted.
  EXPECT_EQ(ComputeFfaPoints(nullptr, m_runners, participation, sport, breakdown, true), 1);
  m_race.m_startTime.Clear();
  EXPECT_EQ(ComputeFfaPoints(&m_race, m_runners, participation, sport, breakdown, true), 2);
  EXPECT_EQ(participation, 0);
  EXPECT_EQ(sport, 0);
  EXPECT_TRUE(breakdown.empty());
}

TEST_F(FfaPointsTest, AMissingFileGivesNothingAndNoBox) {
  // No points file is written in this test. The race has a start and a licensed finisher, so the
  // zeros come from the absent rows and not from a refused race.
  StartRace(10);
  AddRunner(&m_race, 0, 0, "10:30:00", "1");
  int32_t participation = -1, sport = -1;
  CSportPointList breakdown;
  EXPECT_EQ(ComputeFfaPoints(&m_race, m_runners, participation, sport, breakdown, true), 0);
  EXPECT_EQ(participation, 0);
  EXPECT_EQ(sport, 0);
  EXPECT_TRUE(m_ui.Questions().empty());
}

// The window as the timekeeper reads it: the three numbers and the race, the rows by label; the
// check box counts the runners without licence; the export writes what the list shows.
TEST_F(FfaPointsTest, TheWindowShowsRecomputesAndExports) {
  // The man in 37:00, category 11, fits "Seniors" (20) and "Masters" (25) and takes 25; the man in
  // 39:00 takes 20. That makes 45, plus 5 for two finishers. The woman without licence adds 30 and
  // moves participation to 9: 75 + 9 = 84.
  WritePoints("P 1 2 5\nP 3 3 9\n"
              "S \"Seniors\" 1 10 0:40:00 20\n"
              "S \"Cadettes\" 0 10 0:50:00 30\n"
              "S \"Masters\" 1 10 0:38:00 25 C 10-14\n");
  StartRace(10);
  AddRunner(&m_race, 0, 0, "10:39:00", "1");
  AddRunner(&m_race, 0, 11, "10:37:00", "2");
  AddRunner(&m_race, 1, 3, "10:49:00", "");

  // The name is given without an extension; the window adds ".txt", as the read at the end shows.
  const std::string exported = (m_program.Path() / "points").string();
  m_ui.QueueFile(exported);
  // The function runs inside DoModal further down, once the window is filled, so the race and
  // runners must be set before that call.
  m_ui.QueueDialog(DlgFfaPoints::IDD, [&](ui::Dialog& dlg) {
    auto& d = static_cast<DlgFfaPoints&>(dlg);
    EXPECT_EQ(d.GetWindowText(), "Points FFA");
    EXPECT_EQ(d.GetCheck(DlgFfaPoints::IDC_LICENSED_ONLY), 1);
    EXPECT_EQ(d.GetItemText(DlgFfaPoints::IDC_PARTICIPATION), "5");
    EXPECT_EQ(d.GetItemText(DlgFfaPoints::IDC_SPORT), "45");
    EXPECT_EQ(d.GetItemText(DlgFfaPoints::IDC_TOTAL), "50");
    EXPECT_EQ(d.GetItemText(DlgFfaPoints::IDC_RACE), "10 km de Rennes");
    ui::ListControl& list = d.GetList(DlgFfaPoints::IDC_LIST);
    ASSERT_EQ(list.GetColumnCount(), 3);
    EXPECT_EQ(list.GetColumn(0).title, "Catégorie");
    EXPECT_EQ(list.GetColumn(1).align, ui::ListAlign::Right);
    EXPECT_EQ(list.GetColumn(2).title, "Points FFA");
    ASSERT_EQ(list.GetItemCount(), 2);
    // "Masters" comes before "Seniors" although its row is later in the file: the order is by
    // label.
    EXPECT_EQ(list.GetCellText(0, 0), "Masters");
    EXPECT_EQ(list.GetCellText(1, 0), "Seniors");
    EXPECT_EQ(list.GetCellText(1, 1), "1");
    EXPECT_EQ(list.GetCellText(1, 2), "20");

    // The click clears the box and recomputes at once. The list reference taken earlier now shows
    // the new rows.
    EXPECT_TRUE(d.UserClick(DlgFfaPoints::IDC_LICENSED_ONLY));
    EXPECT_EQ(d.GetItemText(DlgFfaPoints::IDC_PARTICIPATION), "9");
    EXPECT_EQ(d.GetItemText(DlgFfaPoints::IDC_SPORT), "75");
    EXPECT_EQ(d.GetItemText(DlgFfaPoints::IDC_TOTAL), "84");
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetCellText(0, 0), "Cadettes");

    // Exported after the box was cleared, so "Cadettes" belongs in the file.
    EXPECT_TRUE(d.UserClick(DlgFfaPoints::IDC_EXPORT));
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  DlgFfaPoints dlg;
  dlg.SetRace(&m_race);
  dlg.SetRunners(&m_runners);
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(testkit::ReadFile(exported + ".txt"),
            "Label\tNombre\tPoints\n"
            "Cadettes\t1\t30\n"
            "Masters\t1\t25\n"
            "Seniors\t1\t20\n");
}

TEST_F(FfaPointsTest, AnExportThatCannotBeWrittenIsTold) {
  StartRace(10);
  // The folder "missing" is not created, so the file cannot be opened. The name already ends in
  // ".txt" and is told unchanged, without a second extension.
  const std::string exported = (m_program.Path() / "missing" / "points.txt").string();
  m_ui.QueueFile(exported);
  m_ui.QueueAnswer(ui::IDOK, "Erreur création de fichier\n" + exported);
  m_ui.QueueDialog(DlgFfaPoints::IDD, [&](ui::Dialog& d) {
    EXPECT_TRUE(d.UserClick(DlgFfaPoints::IDC_EXPORT));
    // A failed export leaves the window open, so it still has to be closed; Escape makes DoModal
    // return IDCANCEL.
    EXPECT_TRUE(d.PressEscape());
  });
  DlgFfaPoints dlg;
  dlg.SetRace(&m_race);
  dlg.SetRunners(&m_runners);
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
}

}  // namespace
