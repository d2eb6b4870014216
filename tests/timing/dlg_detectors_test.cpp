/*
 * Drives the window that configures a race's detectors and the smaller one for the parameters of
 * an intermediate detector. The race's detectors are copied into DetectorsDialogValues, the window
 * edits lines made from that copy, and OK hands back the values with, at times, a new race start;
 * the caller then writes them into the race. Most tests open the window directly and look at its
 * lines and values, while others go through the menu command or the race dialog to see what
 * reaches the race and its runners. A global flag decides whether points are shown.
 */
#include "timing/dlg_detectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../detections/command_fixture.h"
#include "detections/dlg_doz_recal.h"
#include "dialogs/dlg_course.h"
#include "dialogs/dlg_select_course.h"
#include "dialogs/dlg_team.h"
#include "dialogs/race_detectors_hook.h"
#include "model/passings_aside.h"
#include "timing/dlg_intermediate_detector.h"
#include "timing_fixture.h"
#include "ui/list_control.h"

namespace {

using timingtest::Reading;
using DlgDetectors = CDlgDetectors;
using I = CDlgIntermediateDetector;

constexpr uint16_t kStartMark = CDozDetector::kRoleStartMark;
constexpr uint16_t kDetectorsStart = CDozDetector::kRoleStart;
constexpr uint16_t kDetectorsInter = CDozDetector::kRoleIntermediate;
constexpr uint16_t kDetectorsFinish = CDozDetector::kRoleArrival;

// One detector of a test table. What it does not name, such as points, reference time and laps, is
// set by the test afterwards where it matters.
struct Det {
  const char* id;
  uint16_t role;
  double km;
};

// The identifiers of the lines, top to bottom.
std::string LineIds(const CDlgDetectors& dlg) {
  std::string text;
  for (int32_t line = 0; line < dlg.GetLineCount(); ++line) {
    if (!text.empty()) text += ' ';
    text += dlg.GetLineDetector(line).m_strId;
  }
  return text;
}

// Lines are sorted, so a detector's line differs from its slot in the race and may change after an
// edit; tests look it up by identifier. The result is -1 when no line has it, and the first one
// wins among equals.
int32_t LineOf(const CDlgDetectors& dlg, const std::string& id) {
  for (int32_t line = 0; line < dlg.GetLineCount(); ++line)
    if (dlg.GetLineDetector(line).m_strId == id) return line;
  return -1;
}

// A competition whose race "10 km" (10 km) is edited; the clock stands on 13 December 2026 at
// noon. Detector points are shown unless a test hides them.
class DlgDetectorsTest : public timingtest::TimingTest {
 protected:
  // The points flag is global, so it is set here for each test and put back in the destructor. The
  // race gets a round distance, which makes the half distance of an added intermediate 5 km.
  DlgDetectorsTest() {
    g_bHaveDetectorPoints = true;
    CDlgDetectors::ForgetPosition();
    m_race = &AddRace("10 km");
    m_race->m_dDistance = 10.0;
  }
  // The test of the command gives the document a view of its own; the document is detached from it
  // here, before the base fixture goes.
  ~DlgDetectorsTest() override {
    g_bHaveDetectorPoints = m_bPointsWere;
    m_doc.SetWindows(nullptr);
  }

  // Fills the race's slots in the order given, which need not be the order of the window's list.
  // Reset clears what an earlier setup left in a slot, such as a reference time. Slots beyond the
  // new count keep their content and are unused because of the count alone.
  void SetRaceDetectors(CCourse& race, std::initializer_list<Det> detectors) {
    int i = 0;
    for (const Det& d : detectors) {
      CDozDetector& det = race.GetDetector(i++);
      det.Reset();
      det.m_strId = d.id;
      det.m_wRole = d.role;
      det.m_dFirstDistance = d.km;
    }
    race.m_wDetectorCount = static_cast<uint16_t>(i);
  }

  // Copies all the slots, used or not, with the count telling how many matter. The dialog works on
  // these copies, so the race itself stays as it was until a caller writes the values back.
  DetectorsDialogValues ValuesOf(const CCourse& race) const {
    DetectorsDialogValues values;
    for (int i = 0; i < CCourse::kMaxDetectors; ++i) values.detectors.push_back(race.GetDetector(i));
    values.nCount = race.GetDetectorCount();
    values.dDistance = race.m_dDistance;
    return values;
  }

  // Opens the dialog on the race's detectors and plays `play` in it; the end code.
  int Open(const std::function<void(CDlgDetectors&)>& play, DetectorsDialogValues* out = nullptr) {
    // The script is queued under this dialog's own number, which is what makes the cast to
    // CDlgDetectors right. `out` is filled after Cancel as well, so a test can check that a
    // cancelled dialog gives no start.
    DetectorsDialogValues values = ValuesOf(*m_race);
    m_ui.QueueDialog(DlgDetectors::IDD,
                     [&](ui::Dialog& d) { play(static_cast<CDlgDetectors&>(d)); });
    const bool ok = RunDetectorsDialog(m_doc, *m_race, values);
    if (out != nullptr) *out = values;
    return ok ? ui::IDOK : ui::IDCANCEL;
  }

  // Member initializers run before the constructor body, so this holds the flag as it was before
  // the fixture set it.
  const bool m_bPointsWere = g_bHaveDetectorPoints;
  CCourse* m_race = nullptr;
};

// The first detector added to an empty race is the finish at the race distance, named after the
// classic detector; the next ones are intermediates "20" at half of it; a 51st is refused.
TEST_F(DlgDetectorsTest, AddsFinishThenIntermediatesUpToFifty) {
  EXPECT_EQ(Open([&](CDlgDetectors& dlg) {
              EXPECT_EQ(dlg.GetWindowText(), "Configuration Système de Détection - 10 km");
              EXPECT_FALSE(dlg.IsItemEnabled(DlgDetectors::IDC_DELETE)) << "nothing to delete";
              dlg.UserClick(DlgDetectors::IDC_ADD);
              ASSERT_EQ(dlg.GetLineCount(), 1);
              EXPECT_EQ(dlg.GetLineDetector(0).m_strId, "31");
              EXPECT_EQ(dlg.GetLineDetector(0).m_wRole, kDetectorsFinish);
              // With no other detector to stand for the line of arrival, the first one takes the
              // full 10 km.
              EXPECT_EQ(dlg.GetLineDetector(0).m_dFirstDistance, 10.0);
              EXPECT_EQ(dlg.GetItemText(DlgDetectors::IDC_IDENTIFIER), "31");
              EXPECT_EQ(dlg.GetCheck(DlgDetectors::IDC_FINISH), 1);
              dlg.UserClick(DlgDetectors::IDC_ADD);
              ASSERT_EQ(dlg.GetLineCount(), 2);
              const CDozDetector& second = dlg.GetLineDetector(0);
              EXPECT_EQ(second.m_strId, "20");
              EXPECT_EQ(second.m_wRole, kDetectorsInter);
              EXPECT_EQ(second.m_dFirstDistance, 5.0);
              EXPECT_EQ(dlg.GetCheck(DlgDetectors::IDC_INTERMEDIATE), 1) << "the new line is shown";
              EXPECT_TRUE(dlg.IsItemEnabled(DlgDetectors::IDC_PARAMETERS));
              // Adds the remaining lines up to the limit. No answer is queued yet, as none of
              // these clicks may bring up the message.
              while (dlg.GetLineCount() < DlgDetectors::kMaxDetectors)
                dlg.UserClick(DlgDetectors::IDC_ADD);
              // The click beyond the limit is the first one that may ask for this answer, and the
              // count must stay where it is.
              m_ui.QueueAnswer(ui::IDOK, "Le nombre maximum de systèmes de détection est atteint !");
              dlg.UserClick(DlgDetectors::IDC_ADD);
              EXPECT_EQ(dlg.GetLineCount(), DlgDetectors::kMaxDetectors);
              dlg.PressEscape();
            }),
            ui::IDCANCEL);
  EXPECT_EQ(m_race->GetDetectorCount(), 0) << "Cancel changes nothing";
}

// Each role button sets the distance its role implies; an intermediate keeps its own.
TEST_F(DlgDetectorsTest, RoleButtonsSetTheDistance) {
  SetRaceDetectors(*m_race, {{"20", kDetectorsInter, 4.0}});
  struct Case {
    int32_t button;
    uint16_t role;
    double km;
    const char* why;
  };
  // The cases run one after the other on the same line, so their order matters. The detector
  // begins at 4 km, Départ sets it to 0, and the intermediate role then keeps that 0 instead of
  // going back to 4. Arrivée makes it 10 and the start mark 0 again.
  const Case kCases[] = {
      {DlgDetectors::IDC_START, kDetectorsStart, 0.0, "Départ: the start line"},
      {DlgDetectors::IDC_INTERMEDIATE, kDetectorsInter, 0.0,
       "an intermediate keeps the distance it has"},
      {DlgDetectors::IDC_FINISH, kDetectorsFinish, 10.0, "Arrivée: the race distance"},
      {DlgDetectors::IDC_START_MARK, kStartMark, 0.0, "Partant / Non Partant: the start line"},
  };
  Open([&](CDlgDetectors& dlg) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.why);
      dlg.UserClick(c.button);
      ASSERT_EQ(dlg.GetLineCount(), 1);
      EXPECT_EQ(dlg.GetLineDetector(0).m_wRole, c.role);
      EXPECT_EQ(dlg.GetLineDetector(0).m_dFirstDistance, c.km);
    }
    // The last case has left the line as a start mark, so its reference time field must be
    // disabled.
    EXPECT_FALSE(dlg.IsItemEnabled(DlgDetectors::IDC_HANDICAP))
        << "a start mark has no reference time";
    dlg.PressEscape();
  });
}

// Emptying the reference time puts the zero time back at once, and the detector takes it.
TEST_F(DlgDetectorsTest, EmptiedReferenceTimeWritesZeroBack) {
  SetRaceDetectors(*m_race, {{"31", kDetectorsFinish, 10.0}});
  m_race->GetDetector(0).m_referenceTime = timingtest::At(0, 1, 0);
  Open([&](CDlgDetectors& dlg) {
    EXPECT_EQ(dlg.GetItemText(DlgDetectors::IDC_HANDICAP), "00:01:00.00");
    // Emptying the field takes effect without leaving it or pressing OK. The zero time shown and
    // the unset reference are the same state, so no stale minute can come back at OK.
    dlg.UserType(DlgDetectors::IDC_HANDICAP, "");
    EXPECT_EQ(dlg.GetItemText(DlgDetectors::IDC_HANDICAP), "00:00:00.00");
    EXPECT_FALSE(dlg.GetLineDetector(0).m_referenceTime.IsSet());
    dlg.PressEscape();
  });
}

// In a started race, a detector without reference time (added after the start) counts from the
// start: the dialog shows the start's time of day for it and for a detector added now, and OK
// writes it; a reference already set stays.
TEST_F(DlgDetectorsTest, ADetectorWithoutReferenceInAStartedRaceShowsTheStart) {
  SetRaceDetectors(*m_race, {{"31", kDetectorsFinish, 10.0}, {"5", kDetectorsInter, 5.0}});
  m_race->GetDetector(1).m_referenceTime = timingtest::At(3, 31, 0);
  // The race start carries a date, while a detector's reference is a time of day. The start is
  // therefore built as midnight of today plus 3:30:21, of which the dialog shows just the time.
  CChrono midnight;
  midnight.SetToStartOfToday();
  m_race->m_startTime = midnight + timingtest::At(3, 30, 21);
  DetectorsDialogValues values;
  EXPECT_EQ(Open(
                [&](CDlgDetectors& dlg) {
                  // The list puts the intermediate "5" above the finish, though the race holds the
                  // finish first, so both rows are found by identifier.
                  dlg.GetList(DlgDetectors::IDC_LIST).UserClickRow(LineOf(dlg, "31"));
                  EXPECT_EQ(dlg.GetItemText(DlgDetectors::IDC_HANDICAP), "03:30:21.00");
                  dlg.GetList(DlgDetectors::IDC_LIST).UserClickRow(LineOf(dlg, "5"));
                  EXPECT_EQ(dlg.GetItemText(DlgDetectors::IDC_HANDICAP), "03:31:00.00");
                  dlg.UserClick(DlgDetectors::IDC_ADD);
                  EXPECT_EQ(dlg.GetItemText(DlgDetectors::IDC_HANDICAP), "03:30:21.00");
                  dlg.UserClick(ui::IDOK);
                },
                &values),
            ui::IDOK);
  // The two detectors without a reference and the added one's line must come back with real
  // values: the finish and the new intermediate with 03:30:21, and "5" with its own 03:31:00.
  ASSERT_EQ(values.nCount, 3);
  for (int i = 0; i < 3; ++i) {
    const CDozDetector& d = values.detectors[static_cast<size_t>(i)];
    EXPECT_EQ(d.m_referenceTime, timingtest::At(3, d.m_strId == "5" ? 31 : 30, d.m_strId == "5" ? 0 : 21))
        << d.m_strId;
  }
}

// A detector the race already has passings at keeps its identifier, role and line; its time
// and points stay editable. Its line is grey, and grey when selected; others navy.
TEST_F(DlgDetectorsTest, DetectorWithPassingsKeepsItsIdentity) {
  SetRaceDetectors(*m_race, {{"31", kDetectorsFinish, 10.0}, {"20", kDetectorsInter, 5.0}});
  CRunner& runner = AddRunner(7, *m_race);
  // Bib 7 passed at "20", so that detector is the locked one.
  Pass(runner, "20", Reading(13, 10, 30, 0));
  CCourse& other = AddRace("Autre");
  CRunner& elsewhere = AddRunner(8, other);
  Pass(elsewhere, "31", Reading(13, 10, 40, 0));  // another race's passings do not count

  Open([&](CDlgDetectors& dlg) {
    ASSERT_EQ(LineIds(dlg), "20 31");
    EXPECT_EQ(dlg.GetLineDetector(0).m_bHasPassingsMark, 1);
    EXPECT_EQ(dlg.GetLineDetector(1).m_bHasPassingsMark, 0);
    // Changing any of these would cut the stored passings off from the detector they belong to, so
    // the identifier, the four roles and the deletion are all disabled.
    for (int32_t id : {DlgDetectors::IDC_IDENTIFIER, DlgDetectors::IDC_DELETE, DlgDetectors::IDC_START_MARK, DlgDetectors::IDC_START,
                       DlgDetectors::IDC_INTERMEDIATE, DlgDetectors::IDC_FINISH})
      EXPECT_FALSE(dlg.IsItemEnabled(id)) << id;
    EXPECT_TRUE(dlg.IsItemEnabled(DlgDetectors::IDC_HANDICAP));
    EXPECT_TRUE(dlg.IsItemEnabled(DlgDetectors::IDC_POINTS));
    dlg.UserType(DlgDetectors::IDC_POINTS, "4");
    dlg.UserType(DlgDetectors::IDC_HANDICAP, "00:00:10.00");
    EXPECT_EQ(dlg.GetLineDetector(0).m_nPoints, 4);
    EXPECT_EQ(dlg.GetLineDetector(0).m_referenceTime.Format(), "00:00:10.00");

    ui::ListControl& list = dlg.GetList(DlgDetectors::IDC_LIST);
    // The colours are asked of the list's row source, the way the control would when painting. The
    // fourth argument says whether the row is drawn as selected.
    const ui::ListRowSource* source = list.GetRowSource();
    ui::Color text = 0;
    ui::Color back = 0;
    // A selected line shows its colour as the background, an unselected one as the text, so the
    // grey is looked for in a different place in each case.
    ASSERT_TRUE(source->GetCellColors(0, DlgDetectors::kCellRole, true, text, back));
    EXPECT_EQ(back, DlgDetectors::kPassingsColor);
    ASSERT_TRUE(source->GetCellColors(0, DlgDetectors::kCellRole, false, text, back));
    EXPECT_EQ(text, DlgDetectors::kPassingsColor);
    ASSERT_TRUE(source->GetCellColors(1, DlgDetectors::kCellRole, true, text, back));
    EXPECT_EQ(back, DlgDetectors::kSelectionColor);

    list.UserClickRow(1);
    EXPECT_TRUE(dlg.IsItemEnabled(DlgDetectors::IDC_IDENTIFIER)) << "the finish has no passings";
    EXPECT_TRUE(dlg.IsItemEnabled(DlgDetectors::IDC_DELETE));
    // Without passings at the finish there is nothing to measure from, so a message is expected
    // here and no re-alignment dialog is queued.
    m_ui.QueueAnswer(ui::IDOK, "n'est possible que si la course a des détections");
    dlg.UserClick(DlgDetectors::IDC_REALIGN);
    dlg.PressEscape();
  });
}

// Identifiers are told apart byte for byte: two 21 are refused, 21 and 21B pass.
TEST_F(DlgDetectorsTest, SameIdentifierTwiceIsRefused) {
  SetRaceDetectors(*m_race, {{"21", kDetectorsFinish, 10.0}, {"21", kDetectorsInter, 5.0}});
  DetectorsDialogValues values;
  EXPECT_EQ(Open(
                [&](CDlgDetectors& dlg) {
                  m_ui.QueueAnswer(ui::IDOK, "Au moins 2 détecteurs ont le même identifiant");
                  dlg.PressEnter();
                  // The rest of the script needs an open window, hence ASSERT: going on after an
                  // accepted duplicate would type into a closed dialog.
                  ASSERT_FALSE(dlg.HasEnded());
                  dlg.GetList(DlgDetectors::IDC_LIST).UserClickRow(0);
                  dlg.UserType(DlgDetectors::IDC_IDENTIFIER, "21b");
                  EXPECT_EQ(dlg.GetItemText(DlgDetectors::IDC_IDENTIFIER), "21B")
                      << "written in capitals";
                  dlg.PressEnter();
                },
                &values),
            ui::IDOK);
  ASSERT_EQ(values.nCount, 2);
  // The values come back in list order, not in the race's order: the renamed intermediate first,
  // although the race holds the finish in slot 0.
  EXPECT_EQ(values.detectors[0].m_strId, "21B");
  EXPECT_EQ(values.detectors[1].m_strId, "21");
  // No reference time was typed, so there is nothing to offer a new start from.
  EXPECT_FALSE(values.newRaceStart.has_value());
  EXPECT_EQ(m_race->GetDetector(0).m_strId, "21") << "the dialog writes nothing into the race";
}

// OK with no detector at all closes without a question (the strict window system would fail
// on one); the checks of the roles come as a chain of questions.
TEST_F(DlgDetectorsTest, ChecksAtOk) {
  EXPECT_EQ(Open([](CDlgDetectors& dlg) { dlg.PressEnter(); }), ui::IDOK);

  // The intermediate lies at 12 km in a race of 10 km. This check is a refusal with a single OK,
  // not a question that can be overruled.
  SetRaceDetectors(*m_race, {{"20", kDetectorsInter, 12.0}, {"31", kDetectorsFinish, 10.0}});
  Open([&](CDlgDetectors& dlg) {
    m_ui.QueueAnswer(ui::IDOK, "Un détecteur est défini après la ligne d'Arrivée !");
    dlg.PressEnter();
    EXPECT_FALSE(dlg.HasEnded());
    dlg.PressEscape();
  });

  // Two starts and no finish give two questions. The Yes to the first leads to the second, and the
  // No there stops the closing.
  SetRaceDetectors(
      *m_race, {{"1", kDetectorsStart, 0}, {"2", kDetectorsStart, 0}, {"3", kDetectorsInter, 5.0}});
  Open([&](CDlgDetectors& dlg) {
    m_ui.QueueAnswer(ui::IDYES, "ligne de Départ");
    m_ui.QueueAnswer(ui::IDNO, "Aucun détecteur n'est défini sur la ligne d'Arrivée");
    dlg.PressEnter();
    EXPECT_FALSE(dlg.HasEnded()) << "No keeps the dialog open";
    dlg.PressEscape();
  });
}

// List order: start mark, start, intermediates by distance, finish; then identifiers. The cells
// of the role, points and time; the identifier column narrower when points are shown.
TEST_F(DlgDetectorsTest, ListOrderAndCells) {
  m_race->m_dDistance = 21.0;
  SetRaceDetectors(*m_race, {{"20", kDetectorsInter, 5.0},
                             {"19", kDetectorsInter, 5.0},
                             {"30", kDetectorsInter, 2.5},
                             {"31", kDetectorsFinish, 21.0},
                             {"10", kDetectorsStart, 0},
                             {"99", kStartMark, 0}});
  m_race->GetDetector(2).m_nPoints = 3;
  m_race->GetDetector(3).m_referenceTime = timingtest::At(0, 0, 12, 340);
  Open([&](CDlgDetectors& dlg) {
    // 30 comes before 19 and 20 because 2.5 km is less than 5 km; those two share a distance, so
    // their identifiers decide.
    EXPECT_EQ(LineIds(dlg), "99 10 30 19 20 31");
    EXPECT_EQ(dlg.GetLineCellText(0, DlgDetectors::kCellRole), "<Grille dép.>");
    EXPECT_EQ(dlg.GetLineCellText(0, DlgDetectors::kCellPoints), "")
        << "a start mark has no points";
    EXPECT_EQ(dlg.GetLineCellText(0, DlgDetectors::kCellTime), "") << "nor time";
    EXPECT_EQ(dlg.GetLineCellText(1, DlgDetectors::kCellRole), "DEPART");
    EXPECT_EQ(dlg.GetLineCellText(2, DlgDetectors::kCellRole), "2.500 km");
    EXPECT_EQ(dlg.GetLineCellText(2, DlgDetectors::kCellPoints), "3 pts");
    EXPECT_EQ(dlg.GetLineCellText(5, DlgDetectors::kCellRole), "ARRIVEE");
    EXPECT_EQ(dlg.GetLineCellText(5, DlgDetectors::kCellTime), "00:00:12.34");
    EXPECT_EQ(dlg.GetList(DlgDetectors::IDC_LIST).GetCellText(5, 2), "31")
        << "the list shows the cells";

    // Moved to 10.5 km through the intermediate's parameters, 30 takes its new place.
    dlg.GetList(DlgDetectors::IDC_LIST).UserClickRow(2);
    // The parameter dialog is queued first, as the double click on an intermediate opens it and
    // returns once it has closed.
    m_ui.QueueDialog(I::IDD, [](ui::Dialog& p) {
      p.UserType(I::IDC_DISTANCE, "10.5");
      p.PressEnter();
    });
    dlg.GetList(DlgDetectors::IDC_LIST).UserDoubleClickRow(2);
    // At 10.5 km "30" now lies behind 19 and 20 at 5 km, so the list is sorted again when the
    // parameters are accepted.
    EXPECT_EQ(LineIds(dlg), "99 10 19 20 30 31");
    EXPECT_EQ(dlg.GetLineCellText(LineOf(dlg, "30"), DlgDetectors::kCellRole), "10.500 km");
    EXPECT_EQ(dlg.GetItemText(DlgDetectors::IDC_IDENTIFIER), "30") << "its line stays selected";
    dlg.PressEscape();
  });

  // Identifier 8 characters wide (one more between cells) with points, 12 without; role 13.
  for (bool points : {true, false}) {
    SCOPED_TRACE(points ? "points shown" : "points hidden");
    g_bHaveDetectorPoints = points;
    Open([&](CDlgDetectors& dlg) {
      const ui::ListControl& list = dlg.GetList(DlgDetectors::IDC_LIST);
      int32_t role = 0;
      int32_t identifier = 0;
      bool pointsColumn = false;
      for (int32_t i = 0; i < list.GetColumnCount(); ++i) {
        if (list.GetColumn(i).subItem == DlgDetectors::kCellRole) role = list.GetColumn(i).width;
        if (list.GetColumn(i).subItem == DlgDetectors::kCellIdentifier)
          identifier = list.GetColumn(i).width;
        pointsColumn = pointsColumn || list.GetColumn(i).subItem == DlgDetectors::kCellPoints;
      }
      // Widths are shared out by characters plus one: 14 for the role, 9 for the identifier with
      // points and 13 without. The proportion is multiplied out to compare whole numbers, so with
      // points 14 identifier widths equal 9 role widths.
      EXPECT_EQ(identifier * 14, role * (points ? 9 : 13));
      EXPECT_EQ(pointsColumn, points);
      EXPECT_EQ(dlg.IsItemVisible(DlgDetectors::IDC_POINTS), points);
      dlg.PressEscape();
    });
  }
}

// A reference time typed that says the race started at another time offers to move the start
// the same day, or to start a race not started today at that time.
TEST_F(DlgDetectorsTest, RaceStartOffer) {
  SetRaceDetectors(*m_race, {{"31", kDetectorsFinish, 10.0}});
  struct Case {
    bool started;
    int answer;
    const char* question;
    bool moved;
  };
  // The race starts at 10:00 and the typed reference says 10:05. A started race is asked whether
  // it really left then, an unstarted one whether to set its start there. The queued text is a
  // part of the question that has to appear.
  const Case kCases[] = {
      {true, ui::IDYES, "L'heure de départ de la course était 10:00:00.00\nIl semblerait qu'elle "
                        "soit en fait partie à 10:05:00.00", true},
      {true, ui::IDNO, "partie à 10:05:00.00", false},
      {false, ui::IDYES, "recaler son départ à 10:05:00.00 ?", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.question);
    // The race is shared by the cases, so the start is put back to the state the case needs before
    // `before` is taken.
    m_race->m_startTime.Clear();
    if (c.started) m_race->m_startTime = Reading(13, 10, 0, 0);
    const CChrono before = m_race->m_startTime;
    DetectorsDialogValues values;
    EXPECT_EQ(Open(
                  [&](CDlgDetectors& dlg) {
                    dlg.UserType(DlgDetectors::IDC_HANDICAP, "10:05:00.00");
                    m_ui.QueueAnswer(c.answer, c.question);
                    dlg.PressEnter();
                  },
                  &values),
              ui::IDOK);
    // No still closes the dialog with OK: the reference time is kept, and just the start is not
    // offered to the caller.
    EXPECT_EQ(values.newRaceStart.has_value(), c.moved);
    if (c.moved) {
      EXPECT_EQ(*values.newRaceStart, Reading(13, 10, 5, 0));
    }
    EXPECT_EQ(m_race->m_startTime, before) << "the command, not the dialog, moves the start";
  }
  // Cancel gives no start.
  m_race->m_startTime = Reading(13, 10, 0, 0);
  // No answer is queued, because Cancel must close without asking about the start.
  DetectorsDialogValues values;
  EXPECT_EQ(Open(
                [&](CDlgDetectors& dlg) {
                  dlg.UserType(DlgDetectors::IDC_HANDICAP, "10:05:00.00");
                  dlg.PressEscape();
                },
                &values),
            ui::IDCANCEL);
  EXPECT_FALSE(values.newRaceStart.has_value());
}

// On the days the clocks change the offered start is the time typed as the day's clocks show
// it: a start of the night moved across the change, a race started at noon at a time of the
// night.
TEST_F(DlgDetectorsTest, RaceStartOfferTakesTheTimeTheClocksShowInTheParisZone) {
  SetRaceDetectors(*m_race, {{"31", kDetectorsFinish, 10.0}});
  // Builds the instant at which the zone's clocks show the given hour and minute on that day, so
  // the expected starts do not rest on a fixed offset from UTC.
  const auto local = [](const testkit::ZoneDay& d, int hour, int minute) {
    CChrono reading;
    reading.SetTime(0, 0, testkit::LocalSeconds(2026, d.month, d.day, hour, minute), 0);
    return reading;
  };
  for (const testkit::ZoneDay& d : testkit::kParisZoneDays) {
    for (const bool started : {true, false}) {
      SCOPED_TRACE(std::string(d.why) + (started ? ", moved" : ", started"));
      // Noon of the day under test, so both typed times lie earlier on the same day.
      m_clock.Clock().Set(std::chrono::system_clock::time_point(
          std::chrono::seconds(local(d, 12, 0).GetSecondsField())));
      m_race->m_startTime.Clear();
      if (started) m_race->m_startTime = local(d, 1, 30);
      // A started race is moved from 01:30 to 03:30, over the hour at which the clocks change.
      // Adding the two hours between the readings as elapsed time would end at 04:30 on the spring
      // day and at 02:30 on the autumn day, so the start has to be found from the time of day
      // itself.
      const char* typed = started ? "03:30:00.00" : "01:30:00.00";
      DetectorsDialogValues values;
      EXPECT_EQ(Open(
                    [&](CDlgDetectors& dlg) {
                      dlg.UserType(DlgDetectors::IDC_HANDICAP, typed);
                      m_ui.QueueAnswer(ui::IDYES, std::string(started ? "partie à " : "départ à ") +
                                                      typed);
                      dlg.PressEnter();
                    },
                    &values),
                ui::IDOK);
      ASSERT_TRUE(values.newRaceStart.has_value());
      // The text checks what the clocks show, the next line that it is the right instant.
      EXPECT_EQ(values.newRaceStart->FormatClockTimeFraction(), typed);
      EXPECT_EQ(*values.newRaceStart, local(d, started ? 3 : 1, 30));
    }
  }
}

// The race dialog's detectors button: an OK that changes no detector leaves the race's times as
// they are (no recomputation under the lock); a new reference time recomputes them.
TEST_F(DlgDetectorsTest, TheRaceDialogRecomputesOnlyForChangedDetectors) {
  SetRaceDetectors(*m_race, {{"31", kDetectorsFinish, 10.0}});
  m_race->GetDetector(0).m_referenceTime = timingtest::At(9, 0, 0);
  m_race->m_startTime = Reading(13, 9, 0, 0);
  CRunner& runner = AddRunner(7, *m_race);
  Pass(runner, "31", timingtest::At(9, 30, 0));
  // The document keeps the address of this local object, so it has to be taken back before the
  // test ends.
  CObjectDialogs dialogs;
  m_doc.SetObjectDialogs(&dialogs);
  // Connects the race dialog's detectors button to the real dialog. The callable holds `this`, so
  // it must not stay installed after the test.
  SetRaceDetectorsDialog([this](CCourse& race, DetectorsDialogValues& values) {
    return RunDetectorsDialog(m_doc, race, values);
  });
  struct Case {
    const char* reference;
    const char* official;
    const char* why;
  };
  // The passing at 09:30:00 would give 0:30:00 with the old reference of 09:00:00, and gives
  // 0:29:50 with 09:00:10. The 0:45:00 set by hand matches neither, so it survives just when
  // nothing was recomputed.
  const Case kCases[] = {
      {nullptr, "00:45:00.00", "OK with nothing changed: the race time stays as it was"},
      {"09:00:10.00", "00:29:50.00", "a new reference time: the race times follow it"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // A race time the passings do not give: only a recomputation changes it.
    runner.SetOfficialTime(Reading(13, 9, 45, 0));
    // The detectors dialog is queued from inside the race dialog's script, right before the click
    // that opens it.
    m_ui.QueueDialog(CDlgCourse::IDD, [&](ui::Dialog& race) {
      m_ui.QueueDialog(DlgDetectors::IDD, [&](ui::Dialog& d) {
        if (c.reference != nullptr) {
          d.UserType(DlgDetectors::IDC_HANDICAP, c.reference);
          // No keeps the race start at 09:00:00, which the expected time is measured from; the new
          // reference alone makes the difference.
          m_ui.QueueAnswer(ui::IDNO, "partie à 09:00:10.00");
        }
        d.PressEnter();
      });
      ASSERT_TRUE(race.UserClick(CDlgCourse::IDC_DETECTORS));
      // The race dialog has to be closed with OK as well, since the changed detectors are part of
      // what it edits.
      ASSERT_TRUE(race.UserClick(ui::IDOK));
      EXPECT_TRUE(race.HasEnded());
    });
    m_doc.EditObject(*m_race);
    EXPECT_EQ((runner.GetOfficialTime() - m_race->m_startTime).Format(), c.official);
  }
  // Both registrations refer to this test and are undone before its locals go.
  SetRaceDetectorsDialog({});
  m_doc.SetObjectDialogs(nullptr);
}

// A runner moved from the 10 km (KM5, finish) to the 5 km keeps his KM5 passing aside, counted
// nowhere. An OK in the 5 km's detectors that changes nothing leaves it there; once KM5 is added
// to the 5 km in its race dialog, the passing counts in the 5 km.
TEST_F(DlgDetectorsTest, APassingKeptAsideCountsOnceTheRaceGainsItsDetector) {
  SetRaceDetectors(*m_race, {{"KM5", kDetectorsInter, 5.0}, {"31", kDetectorsFinish, 10.0}});
  CCourse& five = AddRace("5 km");
  five.m_dDistance = 5.0;
  SetRaceDetectors(five, {{"31", kDetectorsFinish, 5.0}});
  // Both races have the same start and references, so the finish time does not change with the
  // race and any difference comes from the KM5 passing.
  for (CCourse* race : {m_race, &five}) {
    race->m_startTime = Reading(13, 9, 0, 0);
    for (int i = 0; i < race->GetDetectorCount(); ++i)
      race->GetDetector(i).m_referenceTime = timingtest::At(9, 0, 0);
  }
  CRunner& runner = AddRunner(7, *m_race);
  Pass(runner, "KM5", timingtest::At(9, 20, 0));
  Pass(runner, "31", timingtest::At(9, 41, 0));
  runner.RecomputeResults();
  // The 5 km has a detector "31" but no "KM5", so the finish passing goes along and the other one
  // is put aside.
  m_doc.MoveRunnersToRace({&runner}, five);
  ASSERT_EQ(GetPassingsAside(runner).size(), 1u);
  ASSERT_EQ(runner.CountDetections("KM5", false), 0);

  CObjectDialogs dialogs;
  m_doc.SetObjectDialogs(&dialogs);
  SetRaceDetectorsDialog([this](CCourse& race, DetectorsDialogValues& values) {
    return RunDetectorsDialog(m_doc, race, values);
  });
  struct Case {
    bool addKm5;
    size_t aside;
    int32_t counted;
    const char* why;
  };
  // The cases build on each other: the first must leave the passing aside, or the second would
  // have nothing to bring back.
  const Case kCases[] = {
      {false, 1, 0, "OK with nothing changed: the passing stays aside"},
      {true, 0, 1, "KM5 added to the 5 km: the passing counts there"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_ui.QueueDialog(CDlgCourse::IDD, [&](ui::Dialog& race) {
      m_ui.QueueDialog(DlgDetectors::IDD, [&](ui::Dialog& d) {
        if (c.addKm5) {
          // The 5 km already has its finish, so the added detector is an intermediate. Giving it
          // the identifier KM5 is what ties the kept passing to it.
          ASSERT_TRUE(d.UserClick(DlgDetectors::IDC_ADD));
          d.UserType(DlgDetectors::IDC_IDENTIFIER, "KM5");
        }
        d.PressEnter();
        EXPECT_TRUE(d.HasEnded());
      });
      ASSERT_TRUE(race.UserClick(CDlgCourse::IDC_DETECTORS));
      ASSERT_TRUE(race.UserClick(ui::IDOK));
      EXPECT_TRUE(race.HasEnded());
    });
    m_doc.EditObject(five);
    ASSERT_EQ(five.FindDetector("KM5") != nullptr, c.addKm5);
    EXPECT_EQ(GetPassingsAside(runner).size(), c.aside);
    EXPECT_EQ(runner.CountDetections("KM5", false), c.counted);
    // The arrival at 09:41 is at "31", which both races have, so the official time is 0:41:00 in
    // both cases; KM5 adds a passing without touching the result.
    EXPECT_EQ((runner.GetOfficialTime() - five.m_startTime).Format(), "00:41:00.00");
  }
  SetRaceDetectorsDialog({});
  m_doc.SetObjectDialogs(nullptr);
}

// Through the real command: the detectors and the agreed start reach the race.
TEST_F(DlgDetectorsTest, CommandWritesDetectorsAndStart) {
  SetRaceDetectors(*m_race, {{"31", kDetectorsFinish, 10.0}});
  m_race->m_startTime = Reading(13, 10, 0, 0);
  // Stands in for the main window: the command finds the race to edit in the view's selection.
  dettest::FakeView view;
  view.viewType = 1;
  view.selection = {m_race};
  m_doc.SetWindows(&view);
  m_ui.QueueDialog(DlgDetectors::IDD, [&](ui::Dialog& d) {
    auto& dlg = static_cast<CDlgDetectors&>(d);
    dlg.UserType(DlgDetectors::IDC_HANDICAP, "10:05:00.00");
    // Adding a line first commits the fields of the current one, so the reference just typed stays
    // with "31", and the identifier typed next goes to the new line.
    dlg.UserClick(DlgDetectors::IDC_ADD);
    dlg.UserType(DlgDetectors::IDC_IDENTIFIER, "22");
    m_ui.QueueAnswer(ui::IDYES, "partie à 10:05:00.00");
    dlg.PressEnter();
  });
  EXPECT_TRUE(RunDefineDetectorsCommand(m_doc, [&](CCourse& race, DetectorsDialogValues& v) {
    return RunDetectorsDialog(m_doc, race, v);
  }));
  EXPECT_EQ(m_race->GetDetectorCount(), 2);
  // The race receives the detectors in list order. "22" is an intermediate at half the distance
  // and therefore comes before the finish, though it was added last.
  EXPECT_EQ(m_race->GetDetector(0).m_strId, "22");
  EXPECT_EQ(m_race->GetDetector(1).m_strId, "31");
  EXPECT_EQ(m_race->GetDetector(1).m_referenceTime.Format(), "10:05:00.00");
  EXPECT_EQ(m_race->m_startTime, Reading(13, 10, 5, 0));
  EXPECT_TRUE(m_doc.IsModified());
}

// A commit reads every field before it writes: bad points after a role change leave the detector
// as it was, and OK says so at the field instead of doing nothing.
TEST_F(DlgDetectorsTest, HalfFailedCommitLeavesTheDetector) {
  SetRaceDetectors(*m_race, {{"31", kDetectorsFinish, 10.0}, {"20", kDetectorsInter, 5.0}});
  // Slot 1 is "20", the intermediate, which the sorted list shows first and selects.
  m_race->GetDetector(1).m_nPoints = 3;
  Open([&](CDlgDetectors& dlg) {
    ASSERT_EQ(dlg.GetItemText(DlgDetectors::IDC_IDENTIFIER), "20");
    // "3x" cannot be read as points. The role button that follows commits the fields, so the
    // failure must also hold back the new role and its distance of 0; otherwise the line would be
    // half changed.
    dlg.UserType(DlgDetectors::IDC_POINTS, "3x");
    dlg.UserClick(DlgDetectors::IDC_START);
    const CDozDetector& d = dlg.GetLineDetector(LineOf(dlg, "20"));
    EXPECT_EQ(d.m_wRole, kDetectorsInter);
    EXPECT_EQ(d.m_dFirstDistance, 5.0);
    EXPECT_EQ(d.m_nPoints, 3);
    // Counted after the role click, so the extra balloon can only come from Enter.
    const size_t balloons = m_ui.Popups().size();
    dlg.PressEnter();
    EXPECT_FALSE(dlg.HasEnded());
    EXPECT_EQ(m_ui.Popups().size(), balloons + 1) << "a balloon at the points";
    dlg.UserClick(DlgDetectors::IDC_ADD);
    EXPECT_EQ(dlg.GetLineCount(), 2) << "nothing added while the points do not read";
    dlg.UserType(DlgDetectors::IDC_POINTS, "3");
    // The points read again, so the next failure must come from the time. Adding is refused just
    // the same, because the current line has to be committed before another is selected.
    dlg.UserType(DlgDetectors::IDC_HANDICAP, "1:0x");
    const size_t before = m_ui.Popups().size();
    dlg.UserClick(DlgDetectors::IDC_ADD);
    EXPECT_EQ(m_ui.Popups().size(), before + 1) << "a balloon at the time";
    EXPECT_EQ(dlg.GetLineCount(), 2);
    dlg.PressEscape();
  });
}

// The import takes another race's detectors; the edited race keeps its own distance.
TEST_F(DlgDetectorsTest, ImportFromAnotherRace) {
  SetRaceDetectors(*m_race, {{"31", kDetectorsFinish, 10.0}});
  Open([&](CDlgDetectors& dlg) {
    // No other race exists yet, so the import ends with a message and the line stays.
    m_ui.QueueAnswer(ui::IDOK, "Aucune autre course n'a été définie avec des détecteurs !");
    dlg.UserClick(DlgDetectors::IDC_IMPORT);
    EXPECT_EQ(LineIds(dlg), "31");
    dlg.PressEscape();
  });

  CCourse& marathon = AddRace("Marathon");
  marathon.m_dDistance = 42.195;
  SetRaceDetectors(marathon, {{"41", kDetectorsFinish, 42.195}, {"21", kDetectorsInter, 21.1}});
  // A race without detectors, there to be left out: the chooser must still hold a single entry.
  AddRace("Sans détecteurs");
  Open([&](CDlgDetectors& dlg) {
    m_ui.QueueDialog(CDlgSelectCourse::IDD, [](ui::Dialog& chooser) {
      EXPECT_EQ(chooser.GetCount(CDlgSelectCourse::IDC_LIST), 1)
          << "only the other races with detectors";
      chooser.PressEnter();
    });
    // The import replaces the lines already there, so it asks first and names the race they come
    // from.
    m_ui.QueueAnswer(ui::IDYES, "définis pour la course\n\tMarathon\n");
    dlg.UserClick(DlgDetectors::IDC_IMPORT);
    EXPECT_EQ(LineIds(dlg), "21 41");
    // The finish was at 42.195 km in the marathon; on arrival it is set to the 10 km of the edited
    // race.
    EXPECT_EQ(dlg.GetLineDetector(1).m_dFirstDistance, 10.0) << "the edited race's distance";
    // Pressing Arrivée again would bring 42.195 back if the import had also taken over the
    // marathon's distance.
    dlg.GetList(DlgDetectors::IDC_LIST).UserClickRow(1);
    dlg.UserClick(DlgDetectors::IDC_FINISH);
    EXPECT_EQ(dlg.GetLineDetector(1).m_dFirstDistance, 10.0);
    dlg.PressEscape();
  });
  // The dialog was cancelled, so the race keeps its own detector.
  EXPECT_EQ(m_race->GetDetector(0).m_strId, "31");
}

// The role checks at OK come as a chain: each question only after Yes to the one before; No to
// any keeps the dialog open. Intermediates that count as finish stand for the finish line.
TEST_F(DlgDetectorsTest, RoleChecksAskInTurn) {
  struct Question {
    int answer;
    const char* text;
  };
  struct Case {
    // `questions` lists what must be asked, in order, with the answer given to each; `closes`
    // tells whether Enter may end the dialog after them.
    std::vector<Det> detectors;
    bool lapFinish;  // the intermediate "20" counts as finish
    std::vector<Question> questions;
    bool closes;
    const char* why;
  };
  const char* const kStarts = "Plusieurs détecteurs sont définis sur la ligne de Départ";
  const char* const kFinishes = "Plusieurs détecteurs sont définis sur la ligne d'Arrivée";
  const char* const kBoth = "ainsi que des détecteurs intermédiaires faisant office";
  const char* const kNone = "Aucun détecteur n'est défini sur la ligne d'Arrivée";
  // The fourth row and the last one hold the same single intermediate. When it counts as finish
  // nothing is asked; when it does not, the missing finish is. In the sixth row the finish is
  // missing too, but No to the starts ends the chain before that question.
  const Case kCases[] = {
      {{{"31", kDetectorsFinish, 10.0}, {"32", kDetectorsFinish, 10.0}}, false, {{ui::IDYES, kFinishes}}, true,
       "two finishes, agreed"},
      {{{"31", kDetectorsFinish, 10.0}, {"32", kDetectorsFinish, 10.0}}, false, {{ui::IDNO, kFinishes}}, false,
       "two finishes, refused"},
      {{{"31", kDetectorsFinish, 10.0}, {"20", kDetectorsInter, 5.0}}, true, {{ui::IDNO, kBoth}}, false,
       "a finish and an intermediate counting as finish"},
      {{{"20", kDetectorsInter, 5.0}}, true, {}, true,
       "an intermediate counting as finish is a finish line"},
      {{{"1", kDetectorsStart, 0}, {"2", kDetectorsStart, 0}, {"31", kDetectorsFinish, 10.0}, {"32", kDetectorsFinish, 10.0}},
       false,
       {{ui::IDYES, kStarts}, {ui::IDNO, kFinishes}},
       false,
       "the finishes are asked after Yes to the starts"},
      {{{"1", kDetectorsStart, 0}, {"2", kDetectorsStart, 0}, {"20", kDetectorsInter, 5.0}}, false, {{ui::IDNO, kStarts}},
       false, "No to the starts asks nothing more"},
      {{{"20", kDetectorsInter, 5.0}}, false, {{ui::IDYES, kNone}}, true, "no finish, agreed"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    int32_t i = 0;
    // Filled by hand rather than with SetRaceDetectors, because the flag that makes an
    // intermediate count as finish has to be set after Reset, which comes first.
    for (const Det& d : c.detectors) {
      CDozDetector& det = m_race->GetDetector(i++);
      det.Reset();
      det.m_strId = d.id;
      det.m_wRole = d.role;
      det.m_dFirstDistance = d.km;
      if (d.role == kDetectorsInter && c.lapFinish) det.m_bUseLastPassingAsArrival = 1;
    }
    m_race->m_wDetectorCount = static_cast<uint16_t>(i);
    bool ended = false;
    Open([&](CDlgDetectors& dlg) {
      for (const Question& q : c.questions) m_ui.QueueAnswer(q.answer, q.text);
      dlg.PressEnter();
      // Read before Escape, which would end the dialog in any case and hide the difference.
      ended = dlg.HasEnded();
      if (!ended) dlg.PressEscape();
    });
    EXPECT_EQ(ended, c.closes);
    // An answer left over means an expected question was not asked. Checking it per case also
    // keeps it from answering a question of the next one.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }
}

// "Supprimer" takes the selected line away and selects the one before it (the first line when
// the first went); the five buttons carry their tips.
TEST_F(DlgDetectorsTest, DeleteSelectsTheLineBeforeAndButtonsHaveTips) {
  SetRaceDetectors(
      *m_race,
      {{"10", kDetectorsStart, 0}, {"20", kDetectorsInter, 5.0}, {"31", kDetectorsFinish, 10.0}});
  Open([&](CDlgDetectors& dlg) {
    struct Tip {
      int32_t id;
      const char* text;
    };
    const Tip kTips[] = {
        {DlgDetectors::IDC_ADD, "Ajouter un détecteur"},
        {DlgDetectors::IDC_DELETE, "Supprimer le détecteur sélectionné"},
        {DlgDetectors::IDC_IMPORT, "Importer tous les détecteurs d'une autre course"},
        {DlgDetectors::IDC_REALIGN,
         "Redéfinir le handicap du détecteur\nen se basant sur le premier passage"},
        {DlgDetectors::IDC_PARAMETERS, "Définir le paramétrage avancé du détecteur\nintermédiaire"},
    };
    for (const Tip& t : kTips) {
      SCOPED_TRACE(t.text);
      // rfind with position 0 looks at the beginning of the text alone, so the tip may go on after
      // the words given.
      EXPECT_EQ(dlg.GetControlLook(t.id).tooltip.rfind(t.text, 0), 0u);
    }

    ASSERT_EQ(LineIds(dlg), "10 20 31");
    dlg.GetList(DlgDetectors::IDC_LIST).UserClickRow(2);
    dlg.UserClick(DlgDetectors::IDC_DELETE);
    EXPECT_EQ(LineIds(dlg), "10 20");
    EXPECT_EQ(dlg.GetList(DlgDetectors::IDC_LIST).GetFirstSelectedRow(), 1);
    EXPECT_EQ(dlg.GetItemText(DlgDetectors::IDC_IDENTIFIER), "20")
        << "the fields show the line selected";
    dlg.GetList(DlgDetectors::IDC_LIST).UserClickRow(0);
    dlg.UserClick(DlgDetectors::IDC_DELETE);
    EXPECT_EQ(LineIds(dlg), "20");
    EXPECT_EQ(dlg.GetList(DlgDetectors::IDC_LIST).GetFirstSelectedRow(), 0);
    // Removes the last line, after which there is neither a selection nor a detector for the
    // fields to show.
    dlg.UserClick(DlgDetectors::IDC_DELETE);
    EXPECT_EQ(dlg.GetLineCount(), 0);
    EXPECT_FALSE(dlg.IsItemEnabled(DlgDetectors::IDC_DELETE)) << "nothing left to delete";
    EXPECT_EQ(dlg.GetItemText(DlgDetectors::IDC_IDENTIFIER), "");
    dlg.PressEscape();
  });
  EXPECT_EQ(m_race->GetDetectorCount(), 3) << "Cancel keeps the race's detectors";
}

// "Recalage sur coureur..." on a detector with passings: the re-alignment dialog is labelled
// with the detector, its result becomes the reference time, and OK offers to move the race
// start to it. The start line's zero was the race start; the first runner crossed two minutes
// later, so the race left at 10:02.
TEST_F(DlgDetectorsTest, RealignmentOnARunnerGivesTheReferenceTime) {
  SetRaceDetectors(*m_race, {{"10", kDetectorsStart, 0}, {"31", kDetectorsFinish, 10.0}});
  m_race->m_startTime = Reading(13, 10, 0, 0);
  // Detection times are times of day, as the detection server gives them.
  m_race->GetDetector(0).m_referenceTime = timingtest::At(10, 0, 0);
  // The first passing at the start line is what the re-alignment measures from: 10:02 less the
  // reference of 10:00 gives two minutes.
  CRunner& runner = AddRunner(7, *m_race);
  Pass(runner, "10", timingtest::At(10, 2, 0));
  DetectorsDialogValues values;
  std::string result;
  EXPECT_EQ(Open(
                [&](CDlgDetectors& dlg) {
                  ASSERT_EQ(LineIds(dlg), "10 31");
                  ASSERT_EQ(dlg.GetItemText(DlgDetectors::IDC_IDENTIFIER), "10");
                  m_ui.QueueDialog(CDlgDozRecal::IDD, [](ui::Dialog& recal) {
                    EXPECT_EQ(recal.GetItemText(CDlgDozRecal::IDC_EXPLANATION),
                              "Handicap détecteur 10");
                    recal.UserType(CDlgDozRecal::IDC_BIB, "7");
                    // The runner's true time at the start line is zero. Zero less the measured two
                    // minutes is a correction of -2:00, and taking it from the reference of 10:00
                    // gives 10:02.
                    recal.UserType(CDlgDozRecal::IDC_TIME, "00:00:00.00");
                    recal.PressEnter();
                  });
                  dlg.UserClick(DlgDetectors::IDC_REALIGN);
                  result = dlg.GetItemText(DlgDetectors::IDC_HANDICAP);
                  EXPECT_EQ(result, "10:02:00.00");
                  // The result is already in the line, not just in the field, before OK is
                  // pressed.
                  EXPECT_EQ(dlg.GetLineDetector(0).m_referenceTime.Format(), result);
                  // The new reference disagrees with the start at 10:00, so OK asks the same
                  // question as it does for a reference typed by hand.
                  m_ui.QueueAnswer(ui::IDYES, "partie à 10:02:00.00");
                  dlg.UserClick(ui::IDOK);
                },
                &values),
            ui::IDOK);
  ASSERT_EQ(values.nCount, 2);
  EXPECT_EQ(values.detectors[0].m_referenceTime.Format(), "10:02:00.00");
  ASSERT_TRUE(values.newRaceStart.has_value());
  // The start moves to 10:02 on the same day, with the date taken from the old start.
  EXPECT_EQ(*values.newRaceStart, Reading(13, 10, 2, 0));
}

// The intermediate detector's parameters: each refusal names its fault, and what passes is
// stored as the detector reads it.
TEST(CDlgIntermediateDetector, ChecksAndStoresTheParameters) {
  // The backend is declared before the object that installs it, as locals are destroyed in reverse
  // order and it has to outlast its installation.
  testkit::DataRoot root;
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed{backend};
  struct Case {
    const char* max;
    const char* min;
    int32_t mode;
    const char* step;
    const char* list;
    const char* distance;
    const char* refusal;  // nullptr: accepted
    const char* why;
  };
  // Four passings need three following distances, since the first has its own field; two or four
  // are refused. The line break joins 10 and 21.1 into something that does not count as two
  // distances, so that row falls short as well.
  const Case kCases[] = {
      {"4", "1", I::IDC_LIST_MODE, "", "21.100 35", "5", "Le nombre de distances fournies",
       "two distances for three following passings"},
      {"4", "1", I::IDC_LIST_MODE, "", "10 21.1 35 40", "5", "Le nombre de distances fournies",
       "one distance too many"},
      {"4", "1", I::IDC_LIST_MODE, "", "10  21.1 35", "5", nullptr, "blanks separate"},
      {"4", "1", I::IDC_LIST_MODE, "", "10\r\n21.1 35", "5", "Le nombre de distances fournies",
       "a line break does not separate two distances"},
      {"3", "1", I::IDC_STEP_MODE, "0", "", "5", "Distance invalide !", "a step of 0"},
      {"3", "1", I::IDC_STEP_MODE, "-2", "", "5", "Distance invalide !", "a negative step"},
      {"3", "1", I::IDC_SAME_MODE, "", "", "km", "Distance invalide !", "no distance"},
      {"10000", "1", I::IDC_SAME_MODE, "", "", "5", "nombre max. de passages", "maximum too big"},
      {"3", "5", I::IDC_SAME_MODE, "", "", "5", "sont incompatibles", "minimum above maximum"},
      {"3", "", I::IDC_SAME_MODE, "", "", "5", "nombre min. de passages", "minimum empty"},
      {"3", "1", I::IDC_STEP_MODE, "2,5", "", "6,5", nullptr, "a comma separates decimals"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // A fresh detector per case, allowing two passings, so that the mode buttons are usable from
    // the start and no case inherits the values of another.
    CDozDetector d;
    d.m_strId = "20";
    d.m_nMaxPassings = 2;
    d.m_dFirstDistance = 5.0;
    d.m_otherDistances = {5.0};
    CDlgIntermediateDetector dlg;
    dlg.SetDetector(d);
    bool refused = false;
    backend.QueueDialog(I::IDD, [&](ui::Dialog& p) {
      // The maximum comes before the mode, because a detector with one passing has its mode
      // buttons disabled.
      p.UserType(I::IDC_MAX_PASSINGS, c.max);
      p.UserType(I::IDC_MIN_PASSINGS, c.min);
      p.UserClick(c.mode);
      // Step and list are typed only in the mode they belong to.
      if (c.mode == I::IDC_STEP_MODE) p.UserType(I::IDC_STEP, c.step);
      if (c.mode == I::IDC_LIST_MODE) p.UserType(I::IDC_LIST, c.list);
      p.UserType(I::IDC_DISTANCE, c.distance);
      // An answer is queued just for a row that must be refused, so an accepted row that shows a
      // message is caught.
      if (c.refusal != nullptr) backend.QueueAnswer(ui::IDOK, c.refusal);
      p.PressEnter();
      refused = !p.HasEnded();
      if (refused) p.PressEscape();
    });
    // The end code says nothing new: a refused dialog was closed with Escape, an accepted one with
    // Enter.
    static_cast<void>(dlg.DoModal());
    EXPECT_EQ(refused, c.refusal != nullptr);
    EXPECT_EQ(backend.UnusedAnswers(), "");
  }

  // What passes is stored: the list as the following distances, the comma read as a point.
  CDozDetector d;
  d.m_strId = "20";
  d.m_dFirstDistance = 5.0;
  d.m_nMaxPassings = 1;
  CDlgIntermediateDetector dlg;
  dlg.SetDetector(d);
  backend.QueueDialog(I::IDD, [&](ui::Dialog& p) {
    EXPECT_FALSE(p.IsItemEnabled(I::IDC_SAME_MODE)) << "one passing: no following passings";
    EXPECT_FALSE(p.IsItemEnabled(I::IDC_LIST));
    EXPECT_EQ(p.GetCheck(I::IDC_SAME_MODE), 1);
    // Raising the maximum from 1 to 4 enables the modes at once, which the click on the list mode
    // depends on.
    p.UserType(I::IDC_MAX_PASSINGS, "4");
    EXPECT_TRUE(p.IsItemEnabled(I::IDC_LIST_MODE));
    p.UserClick(I::IDC_LIST_MODE);
    p.UserType(I::IDC_LIST, "10 21.1 35");
    p.UserType(I::IDC_DISTANCE, "6,5");
    p.UserClick(I::IDC_COUNTS_AS_FINISH);
    p.PressEnter();
  });
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  // The result is taken into another detector, so what is read below comes from the dialog and not
  // from the detector it was opened on.
  CDozDetector out;
  dlg.GetDetector(out);
  EXPECT_EQ(out.m_dFirstDistance, 6.5);
  EXPECT_EQ(out.m_nMaxPassings, 4);
  EXPECT_EQ(out.m_bHaveLaps, 0);
  // Passages count from 1 and the first is the distance field, 6.5 km. The list 10, 21.1, 35
  // therefore covers passages 2 to 4, which puts 21.1 at 3 and 35 at 4.
  EXPECT_EQ(out.GetPassageDistance(3), 21.1);
  EXPECT_EQ(out.GetPassageDistance(4), 35.0);
  EXPECT_EQ(out.m_bUseLastPassingAsArrival, 1);

  // A step equal to the first distance opens on "the same distance"; one passing stores none.
  d.m_nMaxPassings = 3;
  // The following distance equals the first one of 5 km, so the detector is the kind passed again
  // at the same place.
  d.m_otherDistances = {5.0};
  CDlgIntermediateDetector same;
  same.SetDetector(d);
  backend.QueueDialog(I::IDD, [&](ui::Dialog& p) {
    EXPECT_EQ(p.GetCheck(I::IDC_SAME_MODE), 1);
    EXPECT_EQ(p.GetCheck(I::IDC_STEP_MODE), 0);
    // The step field belongs to the step mode and is therefore disabled although a following
    // distance is stored.
    EXPECT_FALSE(p.IsItemEnabled(I::IDC_STEP));
    // Going down to one passing makes the stored following distance meaningless, and OK has to
    // drop it.
    p.UserType(I::IDC_MAX_PASSINGS, "1");
    EXPECT_FALSE(p.IsItemEnabled(I::IDC_SAME_MODE));
    p.PressEnter();
  });
  ASSERT_EQ(same.DoModal(), ui::IDOK);
  CDozDetector one;
  same.GetDetector(one);
  EXPECT_EQ(one.m_nMaxPassings, 1);
  // Here the index counts from 0, and the first following distance reads 0.0 when there is none.
  EXPECT_EQ(one.GetOtherDistance(0), 0.0) << "no following distance";
}

}  // namespace
