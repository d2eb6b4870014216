/*
 * Plays the window that edits one runner's passings and the window that corrects the detections of
 * a selection. The passings are handed over as a copy: the script changes the lines shown, and
 * only OK writes the result back to the caller's vector, which is then compared as text. A line
 * shows either the detector's clock reading or the runner's own time, which is the reading less
 * the race's start and, if ticked, his handicap; the lap is the difference from the line before.
 * Later cases go through the commands, which merge the result into the runner and mark the
 * document as modified.
 */
#include "timing/dlg_runner_detections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../detections/command_fixture.h"
#include "detections/chip_table.h"
#include "model/passings_aside.h"
#include "services/settings.h"
#include "ui/recording_surface.h"

namespace {

using dettest::At;

constexpr uint16_t kRunnerDetectionsStart = CDozDetector::kRoleStart;
constexpr uint16_t kRunnerDetectionsInter = CDozDetector::kRoleIntermediate;
constexpr uint16_t kRunnerDetectionsFinish = CDozDetector::kRoleArrival;
using DlgRunnerDetections = CDlgRunnerDetections;

// The window draws its lines itself, but the whole line is also available as the text of column 0,
// which is what is compared here.
std::vector<std::string> Rows(ui::ListControl& list) {
  std::vector<std::string> rows;
  for (int32_t row = 0; row < list.GetItemCount(); ++row) rows.push_back(list.GetCellText(row, 0));
  return rows;
}

// Writes each passing as identifier, @ and clock reading, followed by a space; expected strings
// therefore end with a space too.
std::string PassingsText(const std::vector<CIntermChrono>& passings) {
  std::string text;
  for (const CIntermChrono& p : passings) text += p.m_strDetector + "@" + p.m_time.FormatHMS() + " ";
  return text;
}

// Race A started at 09:00:00, its detectors' clocks reading 09:00:00 at the start: start line
// S, intermediate X, finish F. Runner 12 with 20 seconds of handicap; race B has detector Q.
class DlgRunnerDetectionsTest : public dettest::DocTest {
 protected:
  void SetUp() override {
    m_race = &AddRace("A", {{"S", kRunnerDetectionsStart},
                            {"X", kRunnerDetectionsInter},
                            {"F", kRunnerDetectionsFinish}});
    // Every detector's clock reads 09:00:00 at the start, so a reading less 9 hours is the race
    // time, and less another 20 seconds the runner's time with his handicap.
    for (int i = 0; i < 3; ++i) m_race->GetDetector(i).m_referenceTime = At(9, 0, 0);
    AddRace("B", {{"Q", kRunnerDetectionsInter}});
    m_runner = &AddRunner(12, *m_race);
    m_runner->SetHandicap(At(0, 0, 20));
    m_runner->EditDetails().m_strRunnerId = "R-12";
    m_doc.SetWindows(&m_view);
  }
  void TearDown() override {
    // The view is a member of this class and is destroyed before the document, which belongs to
    // the base class; the document must let go of it first. The sheet printer is not held by the
    // fixture either, and one test installs a function that refers to its own local variable.
    m_doc.SetWindows(nullptr);
    SetRunnerDetectionSheetPrinter(nullptr);
  }
  // Builds the passings for bib 12, the runner of the fixture, in the order given.
  std::vector<CIntermChrono> Passings(
      std::initializer_list<std::pair<const char*, CChrono>> list) const {
    std::vector<CIntermChrono> passings;
    for (const auto& [id, time] : list) passings.emplace_back(time, id, 12);
    return passings;
  }

  CCourse* m_race = nullptr;
  CRunner* m_runner = nullptr;
  dettest::FakeView m_view;
};

}  // namespace

// What the timekeeper sees on opening, then the edits of the window: clean-up of the second
// finish, a deletion, an addition on a lower-case identifier; OK gives the edited list back.
TEST_F(DlgRunnerDetectionsTest, ShowsTheLinesAndEditsTheWorkingList) {
  std::vector<CIntermChrono> passings = Passings({{"S", At(9, 0, 30)},
                                                  {"X", At(9, 20, 0)},
                                                  {"F", At(10, 0, 0)},
                                                  {"F", At(10, 1, 0)}});
  m_ui.QueueDialog(DlgRunnerDetections::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetTemplate().caption, "Détections du coureur");
    EXPECT_EQ(dlg.GetItemText(DlgRunnerDetections::IDC_NAME), "Jean DUPONT [#12]");
    EXPECT_TRUE(dlg.GetControlLook(DlgRunnerDetections::IDC_NAME).bold);
    EXPECT_EQ(dlg.GetControlLook(DlgRunnerDetections::IDC_NAME).points, 12);
    EXPECT_EQ(dlg.GetItemText(DlgRunnerDetections::IDC_HANDICAP), "Handicap : 00:00:20.00");
    EXPECT_EQ(dlg.GetItemText(DlgRunnerDetections::IDC_IDENTIFIER), "ID : R-12");
    // Every control of the window is there.
    for (int32_t id : {DlgRunnerDetections::IDC_BIB, DlgRunnerDetections::IDC_BIB_LABEL, DlgRunnerDetections::IDC_PRINT, DlgRunnerDetections::IDC_TIME, DlgRunnerDetections::IDC_ADD,
                       DlgRunnerDetections::IDC_DELETE, DlgRunnerDetections::IDC_DETECTOR, DlgRunnerDetections::IDC_USE_HANDICAP, DlgRunnerDetections::IDC_AVERAGE,
                       DlgRunnerDetections::IDC_BEST_LAP, DlgRunnerDetections::IDC_DETECTOR_TIMES, DlgRunnerDetections::IDC_RUNNER_TIMES,
                       DlgRunnerDetections::IDC_CLEAN_START, DlgRunnerDetections::IDC_CLEAN_FINISH, ui::IDOK, ui::IDCANCEL})
      EXPECT_TRUE(dlg.HasControl(id)) << id;
    EXPECT_EQ(dlg.GetItemText(DlgRunnerDetections::IDC_CLEAN_START), "...sur ligne de départ");
    EXPECT_EQ(dlg.GetItemText(DlgRunnerDetections::IDC_CLEAN_FINISH), "...sur ligne d'arrivée");

    ui::ListControl& list = dlg.GetList(DlgRunnerDetections::IDC_LIST);
    EXPECT_EQ(list.GetRowHeight(), 18);
    EXPECT_EQ(list.GetHeaderHeight(), 0);
    EXPECT_TRUE(list.IsMultipleSelection());
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"1> S : 00:00:10.00 +00:00:10.00*",
                                                     "2> X : 00:19:40.00 +00:19:30.00",
                                                     "3> F : 00:59:40.00 +00:40:00.00",
                                                     "4> F : 01:00:40.00 +00:01:00.00"}));
    ui::Color text = 0, back = 0;
    // Colours come from the row source, not from the list: the third argument says whether the row
    // is selected, and for the red line the warning colour then moves from the text to the
    // background.
    ASSERT_TRUE(list.GetRowSource()->GetCellColors(0, 0, false, text, back));
    EXPECT_EQ(text, DlgRunnerDetections::kBestLapColor) << "the best lap is green";
    ASSERT_TRUE(list.GetRowSource()->GetCellColors(3, 0, false, text, back));
    EXPECT_EQ(text, DlgRunnerDetections::kWarningColor) << "the second finish is red";
    ASSERT_TRUE(list.GetRowSource()->GetCellColors(3, 0, true, text, back));
    EXPECT_EQ(back, DlgRunnerDetections::kWarningColor) << "white on red when selected";
    ASSERT_TRUE(list.GetRowSource()->GetCellColors(1, 0, false, text, back));
    EXPECT_EQ(text, ui::Rgb(0, 0, 0));
    // The four laps add up to the last time, 01:00:40, and 60:40 / 4 = 15:10.
    EXPECT_EQ(dlg.GetItemText(DlgRunnerDetections::IDC_AVERAGE), "00:15:10.00");
    EXPECT_EQ(dlg.GetItemText(DlgRunnerDetections::IDC_BEST_LAP), "00:00:10.00");

    EXPECT_EQ(dlg.GetCheckedRadioButton(DlgRunnerDetections::IDC_DETECTOR_TIMES,
                                        DlgRunnerDetections::IDC_RUNNER_TIMES),
              DlgRunnerDetections::IDC_RUNNER_TIMES);
    EXPECT_EQ(dlg.GetCheck(DlgRunnerDetections::IDC_USE_HANDICAP), 1);
    EXPECT_TRUE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_USE_HANDICAP));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_BIB)) << "not a relay race";
    EXPECT_FALSE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_BIB_LABEL));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_ADD));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_DELETE));
    // A clean-up button needs at least two passings on its line: there is one start here and two
    // finishes.
    EXPECT_FALSE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_CLEAN_START))
        << "one start-line passing";
    EXPECT_TRUE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_CLEAN_FINISH));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_PRINT))
        << "no detection sheet to print";

    EXPECT_TRUE(dlg.UserClick(DlgRunnerDetections::IDC_CLEAN_FINISH));
    // The finish clean-up keeps the earlier passing, 10:00:00, and drops 10:01:00.
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_FALSE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_CLEAN_FINISH));

    EXPECT_TRUE(list.UserClickRow(1));
    EXPECT_TRUE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_DELETE));
    EXPECT_TRUE(dlg.UserClick(DlgRunnerDetections::IDC_DELETE));
    // Numbers and laps are worked out again after each change: with X gone the finish follows the
    // start line directly, 00:59:40 - 00:00:10 = 00:59:30.
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"1> S : 00:00:10.00 +00:00:10.00*",
                                                     "2> F : 00:59:40.00 +00:59:30.00"}));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_DELETE))
        << "nothing selected after a fill";

    EXPECT_TRUE(dlg.UserType(DlgRunnerDetections::IDC_DETECTOR, "x"));
    EXPECT_EQ(dlg.GetItemText(DlgRunnerDetections::IDC_DETECTOR), "X")
        << "the identifier is written in capitals";
    // Adding needs both an identifier and a time; after a successful addition both boxes are
    // emptied, which turns the button off again.
    EXPECT_FALSE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_ADD)) << "no time yet";
    EXPECT_TRUE(dlg.UserType(DlgRunnerDetections::IDC_TIME, "00:30:00"));
    EXPECT_TRUE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_ADD));
    EXPECT_TRUE(dlg.UserClick(DlgRunnerDetections::IDC_ADD));
    EXPECT_EQ(list.GetItemCount(), 3);
    // The new passing goes to its place in time order, not to the end, and its lap is 00:30:00 -
    // 00:00:10.
    EXPECT_EQ(list.GetCellText(1, 0), "2> X : 00:30:00.00 +00:29:50.00");
    EXPECT_EQ(dlg.GetItemText(DlgRunnerDetections::IDC_DETECTOR), "");
    EXPECT_EQ(dlg.GetItemText(DlgRunnerDetections::IDC_TIME), "");
    EXPECT_FALSE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_ADD));
    EXPECT_TRUE(dlg.UserClick(ui::IDOK));
  });
  ASSERT_TRUE(RunRunnerDetectionsDialog(*m_runner, passings));
  // The time typed was a runner time with handicap, so it is turned back into a clock reading:
  // 09:00:00 + 00:00:20 + 00:30:00 = 09:30:20.
  EXPECT_EQ(PassingsText(passings), "S@09:00:30 X@09:30:20 F@10:00:00 ");
}

// A passing before the start (a runner crossing a mat on his way to the start) is red and ends
// no lap: the best lap and the average are those of the laps after the start.
TEST_F(DlgRunnerDetectionsTest, APassingBeforeTheStartGivesNoNegativeBestLap) {
  std::vector<CIntermChrono> passings =
      Passings({{"X", At(8, 59, 50)}, {"X", At(9, 20, 0)}, {"F", At(10, 0, 0)}});
  m_ui.QueueDialog(DlgRunnerDetections::IDD, [](ui::Dialog& dlg) {
    ui::ListControl& list = dlg.GetList(DlgRunnerDetections::IDC_LIST);
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"1> X : -00:00:30.00 -00:00:30.00",
                                                    "2> X : 00:19:40.00 +00:19:40.00*",
                                                    "3> F : 00:59:40.00 +00:40:00.00"}));
    ui::Color text = 0, back = 0;
    ASSERT_TRUE(list.GetRowSource()->GetCellColors(0, 0, false, text, back));
    EXPECT_EQ(text, DlgRunnerDetections::kWarningColor) << "before the start: red";
    EXPECT_EQ(dlg.GetItemText(DlgRunnerDetections::IDC_BEST_LAP), "00:19:40.00");
    EXPECT_EQ(dlg.GetItemText(DlgRunnerDetections::IDC_AVERAGE), "00:29:50.00");
    EXPECT_TRUE(dlg.UserClick(ui::IDCANCEL));
  });
  EXPECT_FALSE(RunRunnerDetectionsDialog(*m_runner, passings));
}

// Passings the runner keeps without counting them (here those of race B, where he was before)
// are shown after the others, in red, saying so; they are no part of the list OK gives back.
TEST_F(DlgRunnerDetectionsTest, PassingsKeptWithoutCountingShowAfterTheOthers) {
  std::vector<CIntermChrono> passings = Passings({{"F", At(10, 0, 0)}});
  // The runner takes ownership of the passing set aside. It is not in the vector handed to the
  // window, which finds it through the runner.
  SetPassingAside(*m_runner, std::make_unique<CIntermChrono>(At(9, 30, 0), "Q", 12));
  m_ui.QueueDialog(DlgRunnerDetections::IDD, [](ui::Dialog& dlg) {
    ui::ListControl& list = dlg.GetList(DlgRunnerDetections::IDC_LIST);
    // The line kept aside shows the plain clock reading, 09:30:00, without the start or the
    // handicap taken off and without a lap, although the other line shows a runner time.
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"1> F : 00:59:40.00 +00:59:40.00*",
                                                    "2> Q : 09:30:00.00 non compté"}));
    ui::Color text = 0, back = 0;
    ASSERT_TRUE(list.GetRowSource()->GetCellColors(1, 0, false, text, back));
    EXPECT_EQ(text, DlgRunnerDetections::kWarningColor);
    EXPECT_TRUE(dlg.UserClick(ui::IDOK));
  });
  ASSERT_TRUE(RunRunnerDetectionsDialog(*m_runner, passings));
  EXPECT_EQ(PassingsText(passings), "F@10:00:00 ");
}

// The start-line clean-up keeps the latest start; the list is drawn by its painter (marks,
// texts in the line's colour); the chip code follows the identifier.
TEST_F(DlgRunnerDetectionsTest, StartCleanUpKeepsTheLastStartAndChipCodeShows) {
  const testkit::TempDir dir;
  testkit::WriteFile(dir.Path() / "dagtable.dtb", "E2801234 12\r\n");
  // The table ties the chip code to bib 12 and has to be loaded before the window opens, where the
  // code is added to the identifier. The result is the number of entries read.
  ASSERT_EQ(LoadChipTable((dir.Path() / "dagtable.dtb").string()), 1);
  std::vector<CIntermChrono> passings =
      Passings({{"S", At(9, 0, 1)}, {"S", At(9, 0, 3)}, {"S", At(9, 0, 5)}, {"F", At(10, 0, 0)}});
  m_ui.QueueDialog(DlgRunnerDetections::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetItemText(DlgRunnerDetections::IDC_IDENTIFIER), "ID : R-12 - DAGID : E2801234");
    EXPECT_TRUE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_CLEAN_START));
    EXPECT_TRUE(dlg.UserClick(DlgRunnerDetections::IDC_CLEAN_START));
    ui::ListControl& list = dlg.GetList(DlgRunnerDetections::IDC_LIST);
    ASSERT_EQ(list.GetItemCount(), 2);
    // The start kept is the latest, 09:00:05. It is shown as 5 - 20 = -15 seconds, because the
    // handicap is longer than the time since the start.
    EXPECT_EQ(list.GetCellText(0, 0), "1> S : -00:00:15.00 -00:00:15.00*");
    EXPECT_FALSE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_CLEAN_START));
    EXPECT_TRUE(dlg.UserClick(ui::IDOK));
  });
  ASSERT_TRUE(RunRunnerDetectionsDialog(*m_runner, passings));
  EXPECT_EQ(PassingsText(passings), "S@09:00:05 F@10:00:00 ");
  // The chip table is not part of the fixture, so the test ends with a load that gives 0 entries,
  // leaving runner 12 without a chip code for whatever runs next.
  ASSERT_EQ(LoadChipTable((dir.Path() / "missing.dtb").string()), 0);
}

// Each line drawn by the window itself, 18 pixels high: the start or finish mark 2 pixels
// below the top, then the number, identifier, " : ", time and lap at their places (in average
// character widths w = 7 here, h = 3), in the line's colour.
TEST_F(DlgRunnerDetectionsTest, PaintsEachLineWithItsMarkAndColour) {
  std::vector<CIntermChrono> passings =
      Passings({{"S", At(9, 0, 30)}, {"X", At(9, 20, 0)}, {"F", At(10, 0, 0)}, {"F", At(10, 1, 0)}});
  m_ui.QueueDialog(DlgRunnerDetections::IDD, [](ui::Dialog& dlg) {
    ui::ListControl& list = dlg.GetList(DlgRunnerDetections::IDC_LIST);
    ui::RecordingSurface surface;
    list.Paint(surface, {0, 0, 600, 400});
    std::vector<platform::Point> marks;
    for (const ui::DrawOp& op : surface.OpsOf("picture")) marks.push_back({op.rect.left, op.rect.top});
    // A row's top is its index times 18, and the mark sits 2 pixels lower: rows 0, 2 and 3 give 2,
    // 38 and 56.
    EXPECT_EQ(marks, (std::vector<platform::Point>{{3, 2}, {3, 38}, {3, 56}}))
        << "start mark on line 1, finish marks on lines 3 and 4, none on the intermediate";
    struct Expected {
      const char* text;
      int32_t left;
      int32_t top;
      ui::Color color;
    };
    // The left edges are whole numbers of character widths plus 3: 4 x 7 + 3 = 31 for the number,
    // 8 x 7 + 3 = 59 for the identifier, then 26, 30 and 46 widths for 185, 213 and 325. A lap
    // that is not the best ends with a space where the star would be, and that space belongs to
    // the text compared.
    const Expected kTexts[] = {
        {"1>", 31, 0, DlgRunnerDetections::kBestLapColor},          {"S", 59, 0, DlgRunnerDetections::kBestLapColor},
        {" : ", 185, 0, DlgRunnerDetections::kBestLapColor},        {"00:00:10.00", 213, 0, DlgRunnerDetections::kBestLapColor},
        {"+00:00:10.00*", 325, 0, DlgRunnerDetections::kBestLapColor}, {"4>", 31, 54, DlgRunnerDetections::kWarningColor},
        {"+00:01:00.00 ", 325, 54, DlgRunnerDetections::kWarningColor}, {"2>", 31, 18, ui::Rgb(0, 0, 0)},
    };
    const std::vector<ui::DrawOp> texts = surface.OpsOf("text");
    for (const Expected& e : kTexts) {
      SCOPED_TRACE(e.text);
      bool found = false;
      for (const ui::DrawOp& op : texts) {
        // The same text can occur on several lines, as " : " does on each of them, so an operation
        // counts only if it starts within the 18 pixels of the expected row.
        if (op.text != e.text || op.rect.top < e.top || op.rect.top >= e.top + 18) continue;
        found = true;
        EXPECT_EQ(op.rect.left, e.left);
        EXPECT_EQ(op.color, e.color);
      }
      // Without this check a text that was not drawn at all would pass, since the comparisons
      // above run only on a match.
      EXPECT_TRUE(found);
    }
    EXPECT_TRUE(dlg.UserClick(ui::IDCANCEL));
  });
  EXPECT_FALSE(RunRunnerDetectionsDialog(*m_runner, passings));
}

// A printer installed: "Imprimer" prints the runner's sheet until the list is edited.
TEST_F(DlgRunnerDetectionsTest, PrintIsOffAfterAnEdit) {
  std::vector<const CRunner*> printed;
  // The function refers to the local vector, so it must be removed before a later test could call
  // it; TearDown does that.
  SetRunnerDetectionSheetPrinter([&printed](const CRunner& r) { printed.push_back(&r); });
  std::vector<CIntermChrono> passings = Passings({{"S", At(9, 0, 1)}, {"F", At(10, 0, 0)}});
  m_ui.QueueDialog(DlgRunnerDetections::IDD, [](ui::Dialog& dlg) {
    EXPECT_TRUE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_PRINT));
    EXPECT_TRUE(dlg.UserClick(DlgRunnerDetections::IDC_PRINT));
    EXPECT_TRUE(dlg.GetList(DlgRunnerDetections::IDC_LIST).UserClickRow(0));
    // The printer is given the stored runner, not the lines in the window. Once a line is deleted
    // the sheet would no longer match what the window shows, so the button goes off and stays off
    // for this window.
    EXPECT_TRUE(dlg.UserClick(DlgRunnerDetections::IDC_DELETE));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_PRINT))
        << "the sheet shows the stored passings";
    EXPECT_TRUE(dlg.UserClick(ui::IDOK));
  });
  ASSERT_TRUE(RunRunnerDetectionsDialog(*m_runner, passings));
  // One entry: the click before the edit printed once, and neither the deletion nor OK printed
  // again.
  EXPECT_EQ(printed, (std::vector<const CRunner*>{m_runner}));
  EXPECT_EQ(PassingsText(passings), "F@10:00:00 ");
}

// Refused additions: each message, the list and the edits left as they were.
TEST_F(DlgRunnerDetectionsTest, RefusedAdditionsTellWhy) {
  // The race type has to be set before the window opens: it turns on the bib box and adds the
  // member's bib to the end of each line.
  m_race->m_nRaceType = CCourse::kRelay;
  std::vector<CIntermChrono> passings = Passings({{"S", At(9, 0, 1)}});
  // Answers are used up in the order they were queued, so these three follow the three clicks on
  // the add button below.
  m_ui.QueueAnswer(ui::IDOK, "Temps invalide !");
  m_ui.QueueAnswer(ui::IDOK, "Le détecteur saisi ne concerne pas la course du coureur !");
  m_ui.QueueAnswer(ui::IDOK, "Numéro de dossard invalide !");
  m_ui.QueueDialog(DlgRunnerDetections::IDD, [](ui::Dialog& dlg) {
    EXPECT_TRUE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_BIB)) << "a relay race";
    EXPECT_EQ(dlg.GetList(DlgRunnerDetections::IDC_LIST).GetCellText(0, 0),
              "1> S : -00:00:19.00 -00:00:19.00* n°12");
    EXPECT_TRUE(dlg.UserType(DlgRunnerDetections::IDC_DETECTOR, "F"));
    EXPECT_TRUE(dlg.UserType(DlgRunnerDetections::IDC_TIME, "0"));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_ADD))
        << "a relay needs the member's bib";
    EXPECT_TRUE(dlg.UserType(DlgRunnerDetections::IDC_BIB, "121"));
    // A time of 0 is refused although the detector and the bib are filled in. Each later step
    // mends the earlier fault and brings in one new one, so each message has a single cause.
    EXPECT_TRUE(dlg.UserClick(DlgRunnerDetections::IDC_ADD));
    EXPECT_TRUE(dlg.UserType(DlgRunnerDetections::IDC_TIME, "00:40:00"));
    // Written as Q in capitals, this detector does exist in the document but belongs to race B,
    // which is why it is refused for a runner of race A.
    EXPECT_TRUE(dlg.UserType(DlgRunnerDetections::IDC_DETECTOR, "q"));
    EXPECT_TRUE(dlg.UserClick(DlgRunnerDetections::IDC_ADD));
    EXPECT_TRUE(dlg.UserType(DlgRunnerDetections::IDC_DETECTOR, "F"));
    EXPECT_TRUE(dlg.UserType(DlgRunnerDetections::IDC_BIB, "0"));
    EXPECT_TRUE(dlg.UserClick(DlgRunnerDetections::IDC_ADD));
    EXPECT_EQ(dlg.GetList(DlgRunnerDetections::IDC_LIST).GetItemCount(), 1);
    EXPECT_EQ(dlg.GetItemText(DlgRunnerDetections::IDC_TIME), "00:40:00") << "the edits stay";
    EXPECT_TRUE(dlg.UserClick(ui::IDOK));
  });
  ASSERT_TRUE(RunRunnerDetectionsDialog(*m_runner, passings));
  // OK after nothing but refusals gives back the single passing that was handed in.
  EXPECT_EQ(passings.size(), 1u);
}

// Cancel gives nothing back but keeps the two display options, which the next window reads.
TEST_F(DlgRunnerDetectionsTest, CancelKeepsThePassingsAndSavesTheDisplayOptions) {
  std::vector<CIntermChrono> passings = Passings({{"S", At(9, 0, 1)}, {"F", At(10, 0, 0)}});
  m_ui.QueueDialog(DlgRunnerDetections::IDD, [](ui::Dialog& dlg) {
    EXPECT_TRUE(dlg.UserClick(DlgRunnerDetections::IDC_USE_HANDICAP));
    EXPECT_TRUE(dlg.UserClick(DlgRunnerDetections::IDC_DETECTOR_TIMES));
    EXPECT_FALSE(dlg.IsItemEnabled(DlgRunnerDetections::IDC_USE_HANDICAP))
        << "only with runner times";
    // With detector times the line shows the plain reading, 10:00:00, and the lap is the
    // difference of two readings: 10:00:00 - 09:00:01 = 00:59:59.
    EXPECT_EQ(dlg.GetList(DlgRunnerDetections::IDC_LIST).GetCellText(1, 0),
              "2> F : 10:00:00.00 +00:59:59.00");
    EXPECT_TRUE(dlg.GetList(DlgRunnerDetections::IDC_LIST).UserClickRow(0));
    EXPECT_TRUE(dlg.UserClick(DlgRunnerDetections::IDC_DELETE));
    EXPECT_TRUE(dlg.UserClick(ui::IDCANCEL));
  });
  EXPECT_FALSE(RunRunnerDetectionsDialog(*m_runner, passings));
  // The deleted line is still there: the deletion touched only the window's own list.
  EXPECT_EQ(PassingsText(passings), "S@09:00:01 F@10:00:00 ");
  // Both reads fall back to 1, so a result of 0 proves that Cancel wrote the options.
  EXPECT_EQ(GetSettingInt("Settings", "UseIntermediateRunnerChronos", 1), 0);
  EXPECT_EQ(GetSettingInt("Settings", "UseIntermediateWithHandicap", 1), 0);
  m_ui.QueueDialog(DlgRunnerDetections::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetCheckedRadioButton(DlgRunnerDetections::IDC_DETECTOR_TIMES,
                                        DlgRunnerDetections::IDC_RUNNER_TIMES),
              DlgRunnerDetections::IDC_DETECTOR_TIMES);
    EXPECT_EQ(dlg.GetCheck(DlgRunnerDetections::IDC_USE_HANDICAP), 0);
    EXPECT_TRUE(dlg.UserClick(ui::IDCANCEL));
  });
  EXPECT_FALSE(RunRunnerDetectionsDialog(*m_runner, passings));
}

// F2 through the installed window: the command hands it the copies and merges what it gives
// back.
TEST_F(DlgRunnerDetectionsTest, CommandOpensTheWindowOnTheSelectedRunner) {
  // Four passings go to the runner himself, one of them on the detector of race B. The command
  // leaves that one out of the list it hands to the window and puts it back when it merges.
  dettest::DocTest::Pass(*m_runner, "S", At(9, 0, 1));
  dettest::DocTest::Pass(*m_runner, "Q", At(9, 10, 0));
  dettest::DocTest::Pass(*m_runner, "F", At(10, 0, 0));
  dettest::DocTest::Pass(*m_runner, "F", At(10, 0, 9));
  // The command works on the view's selection, so this has to be set before it runs.
  m_view.selection = {m_runner};
  m_ui.QueueDialog(DlgRunnerDetections::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetList(DlgRunnerDetections::IDC_LIST).GetItemCount(), 3) << "Q is race B's";
    EXPECT_TRUE(dlg.UserClick(DlgRunnerDetections::IDC_CLEAN_FINISH));
    EXPECT_TRUE(dlg.UserClick(ui::IDOK));
  });
  EXPECT_TRUE(RunRunnerDetectionsCommand(m_doc, RunRunnerDetectionsDialog));
  // The window removed the second finish, 10:00:09, from its copy; this count is read from the
  // runner, so it shows that the command has stored the edited list.
  EXPECT_EQ(m_runner->CountPassingsAtDetector("F"), 1);
  EXPECT_EQ(m_runner->CountPassingsAtDetector("Q"), 1) << "kept beside the edited list";
  EXPECT_TRUE(m_doc.IsModified());
}

// ---------------------------------------------------------------------------------------------
// The correction of detections, through its command.

using C = CDlgRunnerDetectionsCorrection;

// With every count at zero the four boxes are unticked and disabled, yet OK still counts as a run:
// the command returns true, the view is sorted once and the document is marked as modified.
TEST_F(DlgRunnerDetectionsTest, CorrectionWithNothingToCorrectStillRanks) {
  m_view.selection = {m_runner};
  m_ui.QueueDialog(C::IDD, [](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetTemplate().caption, "Correction de détections");
    for (int32_t label : {C::IDC_USELESS_STARTS, C::IDC_EARLY_STARTS, C::IDC_USELESS_ARRIVALS,
                          C::IDC_EXTRA_INTERMEDIATES}) {
      EXPECT_EQ(dlg.GetItemText(label), "0");
      EXPECT_TRUE(dlg.GetControlLook(label).bold);
      EXPECT_EQ(dlg.GetControlLook(label).points, 12);
    }
    for (int32_t box : {C::IDC_REMOVE_STARTS, C::IDC_ALIGN_STARTS, C::IDC_REMOVE_ARRIVALS,
                        C::IDC_REMOVE_INTERMEDIATES}) {
      EXPECT_EQ(dlg.GetCheck(box), 0);
      EXPECT_FALSE(dlg.IsItemEnabled(box));
    }
    EXPECT_EQ(dlg.GetItemText(C::IDC_ALIGN_STARTS),
              "Aligner ces détections sur le départ de la course");
    EXPECT_TRUE(dlg.UserClick(ui::IDOK));
  });
  EXPECT_TRUE(RunDetectionsCorrectionCommand(m_doc, RunDetectionsCorrectionDialog));
  EXPECT_EQ(m_view.resorts, 1) << "re-ranked and sorted again";
  EXPECT_TRUE(m_doc.IsModified());
}

// The counts are sums over the selected runners; the kind left unticked is left alone.
TEST_F(DlgRunnerDetectionsTest, CorrectionSumsTheSelectionAndAppliesWhatIsTicked) {
  CRunner& second = AddRunner(13, *m_race);
  // Ten seconds before the race's start, this is the early start that could be aligned. The first
  // runner also has one finish too many, and the second runner has a start and a finish too many.
  dettest::DocTest::Pass(*m_runner, "S", At(8, 59, 50));
  dettest::DocTest::Pass(*m_runner, "F", At(10, 0, 0));
  dettest::DocTest::Pass(*m_runner, "F", At(10, 0, 30));
  dettest::DocTest::Pass(second, "S", At(9, 0, 2));
  dettest::DocTest::Pass(second, "S", At(9, 0, 4));
  dettest::DocTest::Pass(second, "F", At(10, 5, 0));
  dettest::DocTest::Pass(second, "F", At(10, 6, 0));
  // Counted one runner at a time and before the command changes the passings, so that the sums in
  // the window can be checked against them.
  const DetectionCorrectionCounts one = CountDetectionCorrections({m_runner});
  const DetectionCorrectionCounts two = CountDetectionCorrections({&second});
  ASSERT_EQ(one.nEarlyStarts, 1);
  ASSERT_EQ(one.nUselessArrivals, 1);
  ASSERT_EQ(two.nUselessStarts, 1);
  ASSERT_EQ(two.nUselessArrivals, 1);
  m_view.selection = {m_runner, &second};
  m_ui.QueueDialog(C::IDD, [&](ui::Dialog& dlg) {
    EXPECT_EQ(dlg.GetItemText(C::IDC_USELESS_STARTS),
              std::to_string(one.nUselessStarts + two.nUselessStarts));
    EXPECT_EQ(dlg.GetItemText(C::IDC_EARLY_STARTS),
              std::to_string(one.nEarlyStarts + two.nEarlyStarts));
    // One useless finish from each runner: 1 + 1 = 2.
    EXPECT_EQ(dlg.GetItemText(C::IDC_USELESS_ARRIVALS), "2");
    EXPECT_EQ(dlg.GetItemText(C::IDC_EXTRA_INTERMEDIATES), "0");
    EXPECT_EQ(dlg.GetCheck(C::IDC_ALIGN_STARTS), 1);
    EXPECT_TRUE(dlg.IsItemEnabled(C::IDC_ALIGN_STARTS));
    EXPECT_FALSE(dlg.IsItemEnabled(C::IDC_REMOVE_INTERMEDIATES));
    // A box with something to correct opens ticked, so this click unticks it: the early start is
    // the kind that must be left alone.
    EXPECT_TRUE(dlg.UserClick(C::IDC_ALIGN_STARTS));
    EXPECT_TRUE(dlg.UserClick(ui::IDOK));
  });
  EXPECT_TRUE(RunDetectionsCorrectionCommand(m_doc, RunDetectionsCorrectionDialog));
  // Counted again from the stored passings: the 08:59:50 start has not moved, while the boxes left
  // ticked have brought each doubled start and finish down to one.
  EXPECT_EQ(CountDetectionCorrections({m_runner}).nEarlyStarts, 1) << "not ticked: kept";
  EXPECT_EQ(m_runner->CountPassingsAtDetector("F"), 1);
  EXPECT_EQ(second.CountPassingsAtDetector("S"), 1);
  EXPECT_EQ(second.CountPassingsAtDetector("F"), 1);
  EXPECT_TRUE(m_doc.IsModified());
}
