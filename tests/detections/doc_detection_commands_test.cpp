/*
 * Runs the detection commands of the document from end to end: handicaps and penalties, detector
 * and split definitions, cleaning of start and finish detections, alerts and broadcast options. A
 * command prepares values, hands them to a callback that plays the dialog, and writes to the
 * document or the settings once the callback returns true. The selection commands are checked to
 * hold no document lock while the callback runs, so the tests change the competition in the middle
 * and look at what the command does with it afterwards. Options kept in globals are put back by
 * the tests that change them, or by their fixture.
 */
#include "detections/doc_detection_commands.h"

#include <gtest/gtest.h>

#include <thread>

#include "command_fixture.h"
#include "detection_fixture.h"
#include "detections/desktop_alerts.h"
#include "detections/result_lines.h"
#include "detections/result_server.h"
#include "services/doc_locker.h"
#include "services/settings.h"

namespace {

using dettest::At;

constexpr uint16_t kDocDetectionCommandsStart = CDozDetector::kRoleStart;
constexpr uint16_t kDocDetectionCommandsInter = CDozDetector::kRoleIntermediate;
constexpr uint16_t kDocDetectionCommandsArrival = CDozDetector::kRoleArrival;

// Terms come out joined by £, each with its sign, and a first term without a sign gets a plus.
// Reading goes from left to right and stops at the first thing that fits no term, keeping what was
// read: in "A + B*C" the star cuts C off.
TEST(NormalizeSplitExpression, JoinsSignedLabels) {
  struct Case {
    const char* text;
    const char* expected;
    const char* why;
  };
  const Case kCases[] = {
      {"A - B", "+A£-B", "blanks around the sign"},
      {"SPRINT-BONUS", "+SPRINT£-BONUS", "no blanks"},
      {" +_x1 +y2 ", "+_x1£+y2", "explicit plus, underscore and digits"},
      {"", "", "nothing"},
      {"A - 3B", "+A", "a digit cannot start a label: the terms read so far stay"},
      {"A + B*C", "+A£+B", "an operator ends the expression"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(NormalizeSplitExpression(c.text), c.expected);
  }
}

// Race A with a start line S, splits X and Y and a finish F; the split definitions SPRINT
// (start to X) and BONUS (start to Y). Runners 1 to 3 in selection order.
class HandicapTest : public dettest::DocTest {
 protected:
  void SetUp() override {
    // The order gives the detector indices that the split sections refer to: S is 0, X is 1, Y is
    // 2 and F is 3.
    m_race = &AddRace("A", {{"S", kDocDetectionCommandsStart}, {"X", kDocDetectionCommandsInter}, {"Y", kDocDetectionCommandsInter}, {"F", kDocDetectionCommandsArrival}});
    m_race->m_splits[0].m_strLabel = "SPRINT";
    // The first and third arguments are the indices of the detectors the split runs from and to;
    // -1 as the first one means the race start.
    m_race->m_splits[0].m_section = CIntermDesc(-1, 1, 1, 1);
    m_race->m_splits[1].m_strLabel = "BONUS";
    m_race->m_splits[1].m_section = CIntermDesc(-1, 1, 2, 1);
    for (int32_t bib = 1; bib <= 3; ++bib) m_runners.push_back(&AddRunner(bib, *m_race));
  }

  CCourse* m_race = nullptr;
  std::vector<CRunner*> m_runners;
};

// The order of the vector matters: the runner at position i gets the value plus i times the
// increment, so the third gets 1:00 + 2 x 0:30 = 2:00.
TEST_F(HandicapTest, IncrementGrowsTheValueRunnerAfterRunner) {
  HandicapDialogValues v;
  v.strValue = "00:01:00";
  v.bIncrement = true;
  v.strIncrement = "00:00:30";
  ASSERT_EQ(ApplyHandicapValues(m_runners, v, false), HandicapOutcome::Applied);
  EXPECT_EQ(m_runners[0]->GetHandicap().Format(), At(0, 1, 0).Format());
  EXPECT_EQ(m_runners[1]->GetHandicap().Format(), At(0, 1, 30).Format());
  EXPECT_EQ(m_runners[2]->GetHandicap().Format(), At(0, 2, 0).Format());
}

TEST_F(HandicapTest, AssignAddClearAndRefuse) {
  // The last argument of ApplyHandicapValues chooses the field: true works on the manual penalty,
  // false on the handicap. Adding 20 s to the 10 s set here gives 30 s.
  for (CRunner* r : m_runners) r->m_manualPenalty = At(0, 0, 10);
  HandicapDialogValues add;
  add.strValue = "00:00:20";
  add.bAssign = false;
  ASSERT_EQ(ApplyHandicapValues(m_runners, add, true), HandicapOutcome::Applied);
  EXPECT_EQ(m_runners[2]->m_manualPenalty.Format(), At(0, 0, 30).Format());
  EXPECT_FALSE(m_runners[2]->HasHandicap()) << "the penalty, not the handicap";

  // Values left as constructed carry no time, and applying them takes the penalty away instead of
  // setting it to zero.
  HandicapDialogValues clear;
  ASSERT_EQ(ApplyHandicapValues(m_runners, clear, true), HandicapOutcome::Applied);
  for (CRunner* r : m_runners) EXPECT_FALSE(r->m_manualPenalty.IsSet());

  // The value itself is good in both rounds. The increment is checked before the first runner is
  // written, so a refusal leaves no half-done selection.
  for (const char* increment : {"", "x"}) {
    SCOPED_TRACE(increment);
    HandicapDialogValues bad;
    bad.strValue = "00:01:00";
    bad.bIncrement = true;
    bad.strIncrement = increment;
    EXPECT_EQ(ApplyHandicapValues(m_runners, bad, false), HandicapOutcome::InvalidIncrement);
    EXPECT_FALSE(m_runners[0]->HasHandicap());
  }
}

TEST_F(HandicapTest, SplitExpressionGivesEachRunnerItsOwnDifference) {
  // With the start at 09:00, runner 1 has SPRINT 10:00 and BONUS 2:00, a difference of 8:00;
  // runner 2 has 12:00 - 3:00 = 9:00.
  Pass(*m_runners[0], "X", At(9, 10, 0));
  Pass(*m_runners[0], "Y", At(9, 2, 0));
  Pass(*m_runners[1], "X", At(9, 12, 0));
  Pass(*m_runners[1], "Y", At(9, 3, 0));
  Pass(*m_runners[2], "X", At(9, 11, 0));  // never passed Y
  // A handicap set beforehand shows the difference between a runner left alone and one whose
  // handicap is cleared or set to zero.
  m_runners[2]->SetHandicap(At(0, 0, 45));
  HandicapDialogValues v;
  v.strValue = "SPRINT - BONUS";
  ASSERT_EQ(ApplyHandicapValues(m_runners, v, false), HandicapOutcome::Applied);
  EXPECT_EQ(m_runners[0]->GetHandicap().Format(), At(0, 8, 0).Format());
  EXPECT_EQ(m_runners[1]->GetHandicap().Format(), At(0, 9, 0).Format());
  EXPECT_EQ(m_runners[2]->GetHandicap().Format(), At(0, 0, 45).Format())
      << "a runner without one of the splits keeps its handicap";
}

TEST_F(HandicapTest, DialogTitleAndCommonValue) {
  m_runners[0]->SetHandicap(At(0, 1, 0));
  m_runners[1]->SetHandicap(At(0, 1, 0));
  HandicapDialogValues one = PrepareHandicapDialog({m_runners[0]}, false);
  EXPECT_EQ(one.strTitle, "Jean DUPONT [1]");
  EXPECT_EQ(one.strValue, At(0, 1, 0).Format());
  EXPECT_EQ(one.raceStart, m_race->m_startTime);
  // A value is proposed only when the selected runners agree on it. Runner 3 has no handicap, so
  // adding it to the selection further down empties the field.
  HandicapDialogValues same = PrepareHandicapDialog({m_runners[0], m_runners[1]}, false);
  EXPECT_EQ(same.strTitle, "2 coureurs sélectionnés");
  EXPECT_EQ(same.strValue, At(0, 1, 0).Format());
  // The language is read when the values are prepared, so the next title comes out in English.
  g_bLangFR = false;
  HandicapDialogValues differ = PrepareHandicapDialog(m_runners, false);
  EXPECT_EQ(differ.strTitle, "3 selected runners");
  EXPECT_EQ(differ.strValue, "");
  EXPECT_EQ(differ.raceStart, m_race->m_startTime) << "one race: its start";
  EXPECT_EQ(differ.nRunnerCount, 3);

  // Runners of two races: the start they share, or none when the starts differ.
  CCourse& other = AddRace("B", {{"F", kDocDetectionCommandsArrival}});
  // Only the runner's race pointer changes. The start is compared by its time and not by race, so
  // two races that both start at 09:00 still give a common one.
  m_runners[2]->m_pCourse = &other;
  EXPECT_EQ(PrepareHandicapDialog(m_runners, false).raceStart, m_race->m_startTime);
  other.m_startTime = At(9, 30, 0);
  EXPECT_FALSE(PrepareHandicapDialog(m_runners, false).raceStart.IsSet());
  EXPECT_FALSE(PrepareHandicapDialog(m_runners, true).raceStart.IsSet());
}

// The dialog comes first and the question after it, asked because the dialog chose to add. No
// turns the addition into an assignment: the 10 s become 5 s, not 15 s. Cancel gives the whole
// command up.
TEST_F(HandicapTest, CommandAsksBeforeAddingAndNoAssigns) {
  for (CRunner* r : m_runners) r->SetHandicap(At(0, 0, 10));
  m_ui.QueueAnswer(ui::IDNO, "ajouter le handicap saisi");
  bool shown = false;
  ASSERT_TRUE(RunRunnerHandicapCommand(m_doc, m_runners, false, [&](HandicapDialogValues& v) {
    shown = true;
    EXPECT_TRUE(v.bAssign) << "the default choice is assign";
    v.strValue = "00:00:05";
    v.bAssign = false;
    return true;
  }));
  EXPECT_TRUE(shown);
  for (CRunner* r : m_runners) EXPECT_EQ(r->GetHandicap().Format(), At(0, 0, 5).Format());
  EXPECT_TRUE(m_doc.IsModified());
  // What is stored is the choice made in the dialog, to add, even though the answer No made this
  // run assign.
  EXPECT_EQ(GetSettingBool("Handicap", "BAssignValues", true), 0)
      << "the dialog's choice is kept for the next time";

  // Cancel in the question changes nothing.
  m_ui.QueueAnswer(ui::IDCANCEL, "ajouter la pénalité saisie");
  EXPECT_FALSE(RunRunnerHandicapCommand(m_doc, m_runners, true, [](HandicapDialogValues& v) {
    // The handicap run above stored "add", yet assign is still proposed here, so the two commands
    // must not share one setting.
    EXPECT_TRUE(v.bAssign) << "penalties keep their own choice";
    v.strValue = "00:00:05";
    v.bAssign = false;
    return true;
  }));
  EXPECT_FALSE(m_runners[0]->m_manualPenalty.IsSet());

  // A bad increment is told.
  m_ui.QueueAnswer(ui::IDOK, "incrément invalide");
  EXPECT_FALSE(RunRunnerHandicapCommand(m_doc, m_runners, false, [](HandicapDialogValues& v) {
    // The stored handicap choice is "add" by now, so the callback has to set assign itself.
    v.bAssign = true;
    v.bIncrement = true;
    v.strIncrement = "?";
    return true;
  }));
}

TEST_F(HandicapTest, SplitsFollowTheirDetectorsByName) {
  m_race->m_splits[2].m_strLabel = "XY";
  // XY runs from detector 1 to 2. SF, below, runs from 0 to 3, so it loses its first detector when
  // S goes and has to follow F to another index.
  m_race->m_splits[2].m_section = CIntermDesc(1, 1, 2, 1);
  m_race->m_splits[3].m_strLabel = "SF";
  m_race->m_splits[3].m_section = CIntermDesc(0, 1, 3, 1);
  // The names must be saved before the detectors change: a split holds indices, which say which
  // detector was meant only while the old order stands.
  const auto names = SaveSplitDetectorNames(*m_race);
  EXPECT_EQ(names[2], (std::pair<std::string, std::string>{"X", "Y"}));
  // The detectors dialog put Y first and deleted S.
  CDozDetector x = m_race->GetDetector(1), y = m_race->GetDetector(2), f = m_race->GetDetector(3);
  // The new order is Y, X, F, so XY goes from 1 -> 2 to 1 -> 0, and SF ends at index 2 in place of
  // 3.
  m_race->GetDetector(0) = y;
  m_race->GetDetector(1) = x;
  m_race->GetDetector(2) = f;
  // Slot 3 still holds the old F; the count of 3 is what takes it out of the race.
  m_race->m_wDetectorCount = 3;
  RebindSplitDetectors(*m_race, names);
  EXPECT_EQ(m_race->m_splits[2].m_section.m_nFromDetector, 1);
  EXPECT_EQ(m_race->m_splits[2].m_section.m_nToDetector, 0);
  EXPECT_EQ(m_race->m_splits[3].m_section.m_nFromDetector, -1) << "its detector was deleted";
  EXPECT_EQ(m_race->m_splits[3].m_section.m_nToDetector, 2);
  EXPECT_EQ(m_race->m_splits[0].m_section.m_nFromDetector, -1) << "the race start stays";
  // With every detector gone no old index stays behind to name a detector added later.
  m_race->m_wDetectorCount = 0;
  RebindSplitDetectors(*m_race, names);
  EXPECT_EQ(m_race->m_splits[2].m_section.m_nFromDetector, -1);
  EXPECT_EQ(m_race->m_splits[2].m_section.m_nToDetector, -1);
  EXPECT_EQ(m_race->m_splits[3].m_section.m_nToDetector, -1);
}

TEST_F(HandicapTest, RaceToEditFollowsTheView) {
  CCourse& plain = AddRace("B");
  CRunner& other = AddRunner(9, plain);
  // The first argument is the view type and says what the pointer is: a race for 1, a runner for
  // 0, whose race is then taken. Type 2 gives no race even when the pointer is one.
  EXPECT_EQ(GetRaceToEdit(1, m_race), m_race);
  EXPECT_EQ(GetRaceToEdit(0, m_runners[0]), m_race);
  EXPECT_EQ(GetRaceToEdit(0, &other), nullptr) << "a race without detectors counts as none";
  EXPECT_EQ(GetRaceToEdit(2, m_race), nullptr);
  EXPECT_EQ(GetRaceToEdit(1, nullptr), nullptr);
}

// The first count is the detections before the start, the second the extra ones. A count of zero
// drops its line, and two zeros give an empty text, so there is nothing to ask. The note about
// aligning on the departure time comes with the first kind only.
TEST(StartCheckQuestion, ListsOnlyWhatWasFound) {
  g_bLangFR = false;
  EXPECT_EQ(BuildStartCheckQuestion(0, 0), "");
  EXPECT_EQ(BuildStartCheckQuestion(0, 2),
            "Analyze of start detections:\n\n\n\n - 2 extra start detection(s) have be found."
            "\n\nDo you want to correct this?");
  EXPECT_EQ(BuildStartCheckQuestion(3, 0),
            "Analyze of start detections:\n\n - 3 runner(s) have start detections recorded "
            "prior the race departure.\n\nDo you want to correct this?\n\nStart line detections "
            "will be aligned on race departure time if needed.");
  // Unlike the start check, this question keeps both lines once either count is above zero, as the
  // "0 détection(s) d'arrivée" of the next test shows.
  EXPECT_EQ(BuildCleanDetectionsQuestion(0, 0), "");
  g_bLangFR = true;
  EXPECT_EQ(BuildCleanDetectionsQuestion(1, 2),
            "1 détection(s) de départ inutiles\n2 détection(s) d'arrivée inutiles\n"
            "Souhaitez-vous les supprimer ?");
}

TEST_F(HandicapTest, CleanDetectionsAsksThenRemovesUselessStartDetections) {
  Pass(*m_runners[0], "S", At(9, 0, 5));
  Pass(*m_runners[0], "S", At(9, 0, 7));
  m_ui.QueueAnswer(ui::IDYES, "1 détection(s) de départ inutiles\n0 détection(s) d'arrivée");
  m_doc.OnCleanDetections();
  EXPECT_EQ(m_runners[0]->CountPassingsAtDetector("S"), 1);
  EXPECT_TRUE(m_doc.IsModified());

  // The flag is lowered so that the end of the test can tell that a run which finds nothing leaves
  // the document unmodified.
  m_doc.SetModifiedFlag(false);
  m_ui.QueueAnswer(ui::IDOK, "Aucune anomalie détectée sur les détections de départ ou d'arrivée");
  m_doc.OnCleanDetections();
  m_ui.QueueAnswer(ui::IDOK, "Aucune anomalie détectée sur les temps de départ.");
  m_doc.OnCheckStartTimes();
  EXPECT_FALSE(m_doc.IsModified());
}

// One start detection is kept per runner here, so three passings at S make two useless ones. The
// refused first run must leave them in place for the second run to find again.
TEST_F(HandicapTest, StartCheckAsksThenRemovesTheUselessStartDetections) {
  Pass(*m_runners[1], "S", At(9, 0, 1));
  Pass(*m_runners[1], "S", At(9, 0, 3));
  Pass(*m_runners[1], "S", At(9, 0, 4));
  m_ui.QueueAnswer(ui::IDNO, "2 détection(s) de départ inutile(s)");
  m_doc.OnCheckStartTimes();
  EXPECT_EQ(m_runners[1]->CountPassingsAtDetector("S"), 3) << "No changes nothing";
  m_ui.QueueAnswer(ui::IDYES, "Souhaitez-vous corriger ces anomalies ?");
  m_doc.OnCheckStartTimes();
  EXPECT_EQ(m_runners[1]->CountPassingsAtDetector("S"), 1);
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(HandicapTest, CorrectionsCountThenApplyWhatIsTicked) {
  Pass(*m_runners[0], "S", At(9, 0, 5));
  Pass(*m_runners[0], "S", At(9, 0, 7));
  Pass(*m_runners[1], "F", At(10, 0, 0));
  Pass(*m_runners[1], "F", At(10, 0, 9));
  // Counting changes nothing, so the counts can be shown before the choice is made. Runner 1 has a
  // start too many and runner 2 a finish too many; only the finish is ticked, and runner 1 keeps
  // both passings.
  const DetectionCorrectionCounts counts = CountDetectionCorrections(m_runners);
  EXPECT_EQ(counts.nUselessStarts, 1);
  EXPECT_EQ(counts.nUselessArrivals, 1);
  DetectionCorrectionChoice choice;
  choice.bRemoveUselessArrivals = true;
  EXPECT_EQ(ApplyDetectionCorrections(m_doc, m_runners, choice), 1);
  EXPECT_EQ(m_runners[0]->CountPassingsAtDetector("S"), 2) << "not ticked";
  EXPECT_EQ(m_runners[1]->CountPassingsAtDetector("F"), 1);
}

// The commands on the main view's selection.
class SelectionCommandsTest : public HandicapTest {
 protected:
  void SetUp() override {
    // The base builds the race and the runners that the selections below point to.
    HandicapTest::SetUp();
    m_doc.SetWindows(&m_view);
  }
  // The view is a member of this class and is destroyed before the base fixture, so the document
  // must let go of it first.
  void TearDown() override { m_doc.SetWindows(nullptr); }
  dettest::FakeView m_view;
};

TEST_F(SelectionCommandsTest, RunnerDetectionsNeedDetectorsAndAStartedRace) {
  CCourse& plain = AddRace("B");
  // The callback stands for the dialog and fails the test if it is called: a race without
  // detectors ends the command before that, with no message queued for it.
  m_view.selection = {&AddRunner(20, plain)};
  EXPECT_FALSE(RunRunnerDetectionsCommand(m_doc, [](const CRunner&, std::vector<CIntermChrono>&) -> bool {
    ADD_FAILURE();
    return true;
  }));

  m_view.selection = {m_runners[0]};
  // This race has detectors but no start, so the command tells the user instead of opening the
  // dialog.
  m_race->m_startTime.Clear();
  m_ui.QueueAnswer(ui::IDOK, "pas démarrée");
  EXPECT_FALSE(RunRunnerDetectionsCommand(m_doc, [](const CRunner&, std::vector<CIntermChrono>&) -> bool {
    ADD_FAILURE();
    return true;
  }));
  EXPECT_EQ(FormatRunnerStartAndTime(*m_runners[0]), "");

  m_race->m_startTime = At(9, 0, 0);
  const CRunner* edited = nullptr;
  EXPECT_TRUE(RunRunnerDetectionsCommand(m_doc, [&](const CRunner& r, std::vector<CIntermChrono>&) {
    EXPECT_FALSE(GetDocLockHolder().has_value()) << "no lock while the dialog is open";
    edited = &r;
    return true;
  }));
  EXPECT_EQ(edited, m_runners[0]);
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_NE(FormatRunnerStartAndTime(*m_runners[0]).find("\nTemps coureur: <aucun temps>"),
            std::string::npos);
}

namespace {

// Lists the passings in stored order, each followed by a blank, so one comparison checks the
// detectors, the times and the order together.
std::string PassingsText(const CRunner& runner) {
  std::string text;
  for (const auto& p : runner.m_passings)
    text += p->m_strDetector + "@" + p->m_time.FormatHMS() + " ";
  return text;
}

}  // namespace

// The window edits copies without the lock; OK merges the edit. A passing on a detector of
// another race and one the detection thread stores while the window is open both stay; the
// passing the timekeeper deleted stays deleted and the one added is there.
TEST_F(SelectionCommandsTest, RunnerDetectionsMergeTheEditWithWhatArrivedMeanwhile) {
  CCourse& other = AddRace("B", {{"Z", kDocDetectionCommandsInter}});
  static_cast<void>(other);
  // Z belongs to race B, so this runner of race A has five passings of which the window gets four.
  // The merge must still put the fifth back.
  CRunner& runner = *m_runners[0];
  Pass(runner, "S", At(9, 0, 5));
  Pass(runner, "X", At(9, 20, 0));
  Pass(runner, "Z", At(9, 30, 0));
  Pass(runner, "F", At(10, 0, 0));
  Pass(runner, "F", At(10, 5, 0));
  m_view.selection = {&runner};
  EXPECT_TRUE(RunRunnerDetectionsCommand(
      m_doc, [&](const CRunner& shown, std::vector<CIntermChrono>& passings) {
        EXPECT_EQ(&shown, &runner);
        EXPECT_EQ(passings.size(), 4u) << "the other race's detector is not shown";
        // A detection arrives while the window waits: the detection thread is not held up.
        std::thread detections([this] {
          CDozResultItem item = detection_test::Detection(1, "Y", At(9, 40, 0));
          std::string reply;
          int32_t status = 0;
          EXPECT_EQ(m_doc.PushDetection(item, reply, status), 1);
        });
        detections.join();
        // The timekeeper deletes the second finish and adds a passing at X.
        passings.erase(passings.begin() + 3);
        // The copy was S, X, F, F. With index 3 gone, inserting at index 2 puts the new X before
        // the finish and keeps the copy in time order.
        passings.insert(passings.begin() + 2, CIntermChrono(At(9, 50, 0), "X", 1));
        return true;
      }));
  // Z was never shown and Y arrived after the copy was made, so their absence from the edited list
  // must not be taken as a deletion. The finish at 10:05 was shown and removed, so it is gone.
  EXPECT_EQ(PassingsText(runner),
            "S@09:00:05 X@09:20:00 Z@09:30:00 Y@09:40:00 X@09:50:00 F@10:00:00 ");
  EXPECT_TRUE(m_doc.IsModified());
}

// Cancel changes nothing; a runner deleted while the window was open gets nothing.
TEST_F(SelectionCommandsTest, RunnerDetectionsCancelledOrRunnerGoneChangeNothing) {
  CRunner& runner = *m_runners[0];
  Pass(runner, "S", At(9, 0, 5));
  m_view.selection = {&runner};
  // Clearing the list touches the copy alone; returning false makes the command drop it.
  EXPECT_FALSE(RunRunnerDetectionsCommand(
      m_doc, [](const CRunner&, std::vector<CIntermChrono>& passings) {
        passings.clear();
        return false;
      }));
  EXPECT_EQ(PassingsText(runner), "S@09:00:05 ");
  EXPECT_FALSE(m_doc.IsModified());

  EXPECT_FALSE(RunRunnerDetectionsCommand(
      m_doc, [this](const CRunner& shown, std::vector<CIntermChrono>& passings) {
        passings.clear();
        // The callback changes the document itself, so it takes the lock that the command does not
        // hold at this moment.
        CDocLocker lock("Test");
        static_cast<void>(
            m_doc.TakeRunnersOut([&shown](const CRunner& r) { return &r == &shown; }));
        // OK is answered for a runner that is no longer in the document. The command has to look
        // the runner up again before writing, and gives false when it is not found.
        return true;
      }));
  EXPECT_FALSE(m_doc.IsModified());
  // The selection still points to the runner taken out, so it is emptied before anything else
  // reads it.
  m_view.selection.clear();
}

TEST_F(SelectionCommandsTest, DetectorsEditedOnCopiesAndSplitsFollowThem) {
  m_race->m_splits[2].m_strLabel = "XY";
  m_race->m_splits[2].m_section = CIntermDesc(1, 1, 2, 1);
  m_view.viewType = 1;
  m_view.selection = {m_race};
  // Cancel leaves the race alone.
  EXPECT_FALSE(RunDefineDetectorsCommand(m_doc, [](CCourse&, DetectorsDialogValues& v) {
    v.nCount = 0;
    return false;
  }));
  EXPECT_EQ(m_race->GetDetectorCount(), 4);

  // OK writes the detection interval into a global, so the value is kept here and put back after
  // the checks.
  const double interval = g_dMinDetectionDelta;
  EXPECT_TRUE(RunDefineDetectorsCommand(m_doc, [](CCourse&, DetectorsDialogValues& v) {
    EXPECT_FALSE(GetDocLockHolder().has_value());
    EXPECT_EQ(v.nCount, 4);
    // Only the copies are swapped. On OK, split XY follows its detectors by name and goes from 1
    // -> 2 to 2 -> 1.
    std::swap(v.detectors[1], v.detectors[2]);  // Y before X
    v.dMinDetectionInterval = 30;
    return true;
  }));
  EXPECT_EQ(m_race->GetDetector(1).m_strId, "Y");
  EXPECT_EQ(m_race->m_splits[2].m_section.m_nFromDetector, 2);
  EXPECT_EQ(m_race->m_splits[2].m_section.m_nToDetector, 1);
  EXPECT_EQ(g_dMinDetectionDelta, 30);
  // A single entry also shows that the cancelled run before caused no refresh.
  EXPECT_EQ(m_view.refreshes, (std::vector<bool>{false})) << "a started race is recomputed";
  g_dMinDetectionDelta = interval;

  EXPECT_TRUE(RunDefineSplitTimesCommand(m_doc, [](CCourse&, std::array<CTriClassement, 75>& s) {
    s[4].m_strLabel = "NEW";
    return true;
  }));
  EXPECT_EQ(m_race->m_splits[4].m_strLabel, "NEW");
}

// The race start agreed in the dialog is written with the detectors, under the lock; a race
// deleted while the dialog was open gets nothing.
TEST_F(SelectionCommandsTest, DetectorsCommandWritesTheAgreedStart) {
  m_view.viewType = 1;
  m_view.selection = {m_race};
  // Five minutes after the 09:00 start, so it cannot be mistaken for the start already there.
  const CChrono moved = m_race->m_startTime + At(0, 5, 0);
  EXPECT_TRUE(RunDefineDetectorsCommand(m_doc, [&](CCourse&, DetectorsDialogValues& v) {
    EXPECT_FALSE(GetDocLockHolder().has_value());
    EXPECT_NE(m_race->m_startTime, moved);
    v.newRaceStart = moved;
    // One detector is kept, so the check after the command sees both the start and the count
    // written by the same OK.
    v.nCount = 1;
    return true;
  }));
  EXPECT_EQ(m_race->m_startTime, moved);
  EXPECT_EQ(m_race->GetDetectorCount(), 1);

  CCourse& doomed = AddRace("B", {{"Z", CDozDetector::kRoleArrival}});
  m_view.selection = {&doomed};
  // The first command modified the document; the flag is lowered so that the second one can be
  // shown to leave it alone.
  m_doc.SetModifiedFlag(false);
  EXPECT_FALSE(RunDefineDetectorsCommand(m_doc, [&](CCourse& race, DetectorsDialogValues& v) {
    v.newRaceStart = moved;
    v.nCount = 0;
    auto& races = m_doc.GetRaceList();
    for (auto it = races.begin(); it != races.end(); ++it) {
      // The race is found by its address. The loop must stop after the erase, since the iterator
      // no longer stands for an element.
      if (it->get() == &race) {
        races.erase(it);
        break;
      }
    }
    return true;
  }));
  EXPECT_FALSE(m_doc.IsModified());
  // The selection still holds the address of the erased race.
  m_view.selection.clear();
}

// From the race dialog the agreed start is written at once, once, and only into a race still
// in the competition.
TEST_F(SelectionCommandsTest, RaceDialogDetectorsStartIsWrittenOnce) {
  DetectorsDialogValues values;
  EXPECT_FALSE(ApplyDetectorsRaceStart(m_doc, *m_race, values)) << "nothing agreed";
  const CChrono moved = m_race->m_startTime + At(0, 5, 0);
  values.newRaceStart = moved;
  m_doc.SetModifiedFlag(false);
  EXPECT_TRUE(ApplyDetectorsRaceStart(m_doc, *m_race, values));
  EXPECT_EQ(m_race->m_startTime, moved);
  EXPECT_TRUE(m_doc.IsModified());
  // The agreed start is emptied once written, so applying the same values again has nothing left
  // to write.
  EXPECT_FALSE(values.newRaceStart.has_value());

  // The values hold a start again, so the refusal below comes from the race and not from an empty
  // value.
  CCourse outside;  // a race not in the competition
  values.newRaceStart = moved;
  EXPECT_FALSE(ApplyDetectorsRaceStart(m_doc, outside, values));
  EXPECT_FALSE(outside.HasStartTime());
}

TEST_F(SelectionCommandsTest, CorrectionShowsTheCountsAndAppliesAfterOk) {
  Pass(*m_runners[0], "S", At(9, 0, 5));
  Pass(*m_runners[0], "S", At(9, 0, 7));
  // The second runner has no passings and adds nothing to the counts, so the single useless start
  // is runner 1's.
  m_view.selection = {m_runners[0], m_runners[1]};
  EXPECT_TRUE(RunDetectionsCorrectionCommand(
      m_doc, [](const DetectionCorrectionCounts& c, DetectionCorrectionChoice& choice) {
        EXPECT_EQ(c.nUselessStarts, 1);
        choice.bRemoveUselessStarts = true;
        return true;
      }));
  EXPECT_EQ(m_runners[0]->CountPassingsAtDetector("S"), 1);
  // A correction can change the times the list is sorted by, so the view is sorted again, once for
  // the whole selection.
  EXPECT_EQ(m_view.resorts, 1);
}

TEST_F(SelectionCommandsTest, AlertsTakeTheDialogsBibsAndPodium) {
  g_arrAlertNumbers = {4, 12};
  g_strAlertPodium.clear();
  EXPECT_TRUE(RunAlertsCommand([](AlertsDialogValues& v) {
    EXPECT_EQ(v.strBibs, "4 12");
    // The typed text replaces the old list, so 4 disappears. What is not a number, such as the
    // comma and the x, only separates, and the bibs are stored in rising order: 7, 12, 30.
    v.strBibs = "30, 7 x 12";
    v.strPodium = "GENDER";
    return true;
  }));
  EXPECT_EQ(g_arrAlertNumbers, (std::vector<int32_t>{7, 12, 30}));
  EXPECT_EQ(g_strAlertPodium, "GENDER");
  EXPECT_FALSE(RunAlertsCommand([](AlertsDialogValues& v) {
    v.strBibs = "1";
    return false;
  }));
  // The callback's text is dropped on cancel, so the three bibs of the first run stay.
  EXPECT_EQ(g_arrAlertNumbers.size(), 3u);
  g_arrAlertNumbers.clear();
  g_strAlertPodium.clear();
}

class BroadcastOptionsTest : public dettest::DocTest {
 protected:
  // Done in the destructor so that it also happens when an ASSERT leaves the test early; otherwise
  // the changed options would reach the tests that follow.
  ~BroadcastOptionsTest() override {
    ResetBroadcastSettings();
    SetResultServerSuspended(false);
  }
};

TEST_F(BroadcastOptionsTest, ApplyPutsTheOptionsInMemoryAndTheSettings) {
  // Starts from the options in force, so the fields not set below are applied with the values they
  // already have.
  BroadcastOptions o = GetBroadcastOptions();
  o.wTimeKind = 4;
  o.strSplitLabel = "SPRINT";
  o.wDisplayKind = 2;
  o.wStartReference = 2;
  o.bGlobalDistance = true;
  o.nRecomputeDelay = 42;
  o.bSuspended = true;
  ASSERT_TRUE(ApplyBroadcastOptions(o));
  // Each option is checked where it is used, in the globals the server reads, and where it is
  // kept, in the settings. The recompute delay goes into another settings section than the
  // broadcast options.
  EXPECT_EQ(g_wBDTFlags, 4);
  EXPECT_EQ(g_wBDDFlags, 2);
  EXPECT_TRUE(IsResultServerSuspended());
  EXPECT_EQ(GetSettingInt("Settings", "DirectRecomputeInactive", 0), 42);
  EXPECT_EQ(GetSettingInt("Broadcast-Settings", "BDSFlags", 0), 2);
  EXPECT_EQ(GetSettingString("Broadcast-Settings", "UsedSplitTime", ""), "SPRINT");
  EXPECT_EQ(GetSettingBool("Broadcast-Settings", "BroadcastGlobalDist", false), 1);
  // Reading the options again closes the circle: the suspended state comes back as well, though it
  // was applied through the result server.
  const BroadcastOptions back = GetBroadcastOptions();
  EXPECT_EQ(back.strSplitLabel, "SPRINT");
  EXPECT_TRUE(back.bSuspended);
}

}  // namespace
