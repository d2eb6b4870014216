/*
 * Tests the race-timing console from its list model up to its window: times wait in a document's
 * list, are numbered on from the runners already arrived, and go to a runner when a bib is typed.
 * Model tests change the document's lists directly and compare the resulting line texts. Window
 * tests queue a script that plays the user inside the modal dialog, and queue answers and nested
 * dialogs before the click or key that brings them up. Later tests follow a given time further,
 * into ranks, detections, the result monitors' lines and the detection link. Several windows and
 * hooks keep process-wide state, so the fixture and the tests that install hooks reset it.
 */
#include "timing/times_console_model.h"

#include <gtest/gtest.h>

#include "detections/detection_fixture.h"
#include "detections/global_distance_monitor.h"
#include "detections/detection_import.h"
#include "detections/loopback_client.h"
#include "detections/result_lines.h"
#include "detections/result_server.h"
#include "detections/servers.h"
#include "dialogs/dlg_get_label.h"
#include "model/coul_item.h"
#include "model/doz_detector.h"
#include "model/doz_result_item.h"
#include "model/team.h"
#include "operations/document_dialogs.h"
#include "operations/keypad_capture.h"
#include "operations/object_commands.h"
#include "services/doc_locker.h"
#include "services/settings.h"
#include "timing/console_bibs.h"
#include "timing/dlg_manual_times.h"
#include "timing/dlg_permute.h"
#include "timing/dlg_times.h"
#include "ui/services.h"
#include "timing_fixture.h"

namespace {

using timingtest::At;
using timingtest::Reading;

// Gives the tests one race started at 09:00:00 and a model over the document's own lists. Tests
// either drive m_model directly or open the real console with OpenConsole; the console then has
// its own model, which ConsoleLines reads.
class TimesConsoleTest : public timingtest::TimingTest {
 protected:
  // The windows remember their place, and the console its tips, from one opening to the next
  // within the process. Dropping that here keeps a test independent of those run before it.
  TimesConsoleTest() {
    CDlgTimes::ForgetRunState();
    CDlgManualTimes::ForgetPlace();
    CDlgGetNbTimes::ForgetPlace();
    CDlgPermute::ForgetPlace();
    m_race = &AddRace("10 km");
    // The expected elapsed times count from this start unless a test changes it: a reading at
    // 10:30:00 shows as 01:30:00.00.
    m_race->m_startTime = Reading(13, 9, 0, 0);
    // The model gets pointers to the document's lists, so what a test pushes or erases there is
    // what the next Refill shows.
    m_model.SetLists(&m_doc.GetRunnerList(), &m_doc.GetPushedTimes(), &m_doc.GetReservedTimes());
  }

  /// `count` runners of the race that have arrived, bibs from `firstBib` on.
  void AddClassified(int count, int32_t firstBib = 1) {
    // Arrivals are one second apart from 10:00:00, so after AddClassified(2) the last finisher
    // stands at 10:00:01. The cross mode tests build on that time. The index is passed as the
    // seconds, so counts stay small.
    for (int i = 0; i < count; ++i)
      AddRunner(firstBib + i, *m_race).SetOfficialTime(Reading(13, 10, 0, i));
  }
  // Appends a waiting time without sorting, so callers push in time order. The list owns the
  // object through a unique_ptr: the reference stays valid while the list grows and dies when that
  // entry is erased.
  CPushedTime& Push(const CChrono& time, uint16_t controlBib = 0) {
    m_doc.GetPushedTimes().push_back(std::make_unique<CPushedTime>(time, controlBib));
    return *m_doc.GetPushedTimes().back();
  }
  // Records a reservation that points at the waiting time itself, not at its value. The time must
  // therefore already be in the list, and a model filled earlier shows the reservation only after
  // a Refill.
  void Reserve(CPushedTime& time, uint16_t number) {
    m_doc.GetReservedTimes().push_back(std::make_unique<CReservedChrono>(number, &time));
  }
  // Reads the lines as the model last filled them, with the times counted from the start of
  // `race`. After a change made directly in the document, call Refill first unless the tested
  // method does it.
  std::vector<std::string> LineTexts(const CCourse* race) const {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < m_model.GetLineCount(); ++i)
      texts.push_back(m_model.GetLineText(i, race));
    return texts;
  }
  // Reads the texts from the console's model instead of the list control, so tests that care about
  // the rows on screen check the control separately. The cast is unchecked: the dialog passed must
  // be a CDlgTimes.
  std::vector<std::string> ConsoleLines(const ui::Dialog& d) const {
    const auto& console = static_cast<const CDlgTimes&>(d);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < console.GetModel().GetLineCount(); ++i)
      texts.push_back(console.GetLineText(i));
    return texts;
  }
  /// Opens the console through its command; `play` runs inside it and must close it.
  bool OpenConsole(std::function<void(CDlgTimes&)> play) {
    // The script has to be queued before the command runs, because the command returns only once
    // the window has closed. The inner lambda keeps its own copy of `play`.
    m_ui.QueueDialog(CDlgTimes::IDD,
                     [play](ui::Dialog& d) { play(static_cast<CDlgTimes&>(d)); });
    // The result is that of the command, which is false when no console was opened, for instance
    // when every runner has already arrived.
    return RunTimingConsoleCommand(m_doc, [this] { RunTimesConsole(m_doc); });
  }

  /// A runner of each refusal of a typed bib: 1 to 3 arrived (2 taken from exit lane 4, series
  /// 2), 50 in a race not started, 60 in a race with two detectors, 70 in a race started at
  /// 11:00, 80 in no race. Returns 42, who may have a time.
  CRunner& AddBibRefusalCases() {
    AddClassified(3);
    CRunner& runner = AddRunner(42, *m_race);
    // AddRace leaves the start unset, which is what makes this race count as not started. The
    // other races that need a start get one explicitly.
    AddRunner(50, AddRace("Pas partie"));
    CCourse& twoDetectors = AddRace("Deux", {"D1", "D2"});
    twoDetectors.m_startTime = Reading(13, 9, 0, 0);
    AddRunner(60, twoDetectors);
    CCourse& late = AddRace("Tardive");
    late.m_startTime = Reading(13, 11, 0, 0);
    AddRunner(70, late);
    // Built by hand because AddRunner requires a race.
    auto homeless = std::make_unique<CRunner>();
    homeless->m_nBib = 80;
    m_doc.InsertObject(std::move(homeless));
    // This lane entry is tied to runner 2 only by the bib. The check for an arrived runner finds
    // it that way and quotes lane 4 and series 2 in the refusal.
    auto lane = std::make_unique<CCoulItem>();
    lane->m_wLane = 4;
    lane->m_wSeries = 2;
    lane->m_wBib = 2;
    lane->m_bEntered = 1;
    m_doc.GetLaneItems().push_back(std::move(lane));
    return runner;
  }

  // The race created in the constructor, used by tests as the default race for runners and line
  // texts.
  CCourse* m_race = nullptr;
  CTimesConsoleModel m_model;
};

// ---------------------------------------------------------------------------------------------
// The model

TEST_F(TimesConsoleTest, TimesAreNumberedOnFromTheClassifiedCount) {
  // Numbers start at the classified count plus one: with 10 arrived, the three waiting times get
  // 011, 012 and 013.
  AddClassified(10);
  Push(Reading(13, 10, 30, 0));
  Push(Reading(13, 10, 31, 0));
  Push(Reading(13, 10, 32, 0));
  m_model.Refill();
  EXPECT_EQ(LineTexts(m_race), (std::vector<std::string>{
                                   "011> 01:30:00.00", "012> 01:31:00.00", "013> 01:32:00.00"}));
  // The pending line is an index into the list, counted from 0, not the number shown in front of
  // the time.
  EXPECT_EQ(m_model.GetNextPendingLine(), 0);
  // 011 goes to a runner: the others keep their numbers.
  AddRunner(50, *m_race).SetOfficialTime(m_doc.GetPushedTimes().front()->m_time);
  m_doc.GetPushedTimes().erase(m_doc.GetPushedTimes().begin());
  m_model.Refill();
  EXPECT_EQ(LineTexts(m_race),
            (std::vector<std::string>{"012> 01:31:00.00", "013> 01:32:00.00"}));
}

TEST_F(TimesConsoleTest, ReservedTimesAndControlBibsShowInTheirLines) {
  AddClassified(2);
  Push(Reading(13, 10, 30, 0));
  // This time has both a control bib, 45, and reservation number 7. With two arrived it stands at
  // position 4, which is why the following line is 005 and not 004.
  Reserve(Push(Reading(13, 10, 31, 0), 45), 7);
  Push(Reading(13, 10, 32, 0), 8);
  m_model.Refill();
  // The reserved time uses up a position but shows its reservation number.
  EXPECT_EQ(LineTexts(m_race),
            (std::vector<std::string>{"003> 01:30:00.00", "(007) 01:31:00.00 (045)",
                                      "005> 01:32:00.00 (008)"}));
  struct Case {
    int32_t line;
    bool selected;
    ui::Color text;
    ui::Color back;
  };
  const Case kCases[] = {
      {0, false, ui::Rgb(0, 0, 0), ui::Rgb(255, 255, 255)},
      {0, true, ui::Rgb(255, 255, 255), ui::Rgb(0, 0, 128)},
      {1, false, ui::Rgb(192, 0, 0), ui::Rgb(255, 255, 255)},
      {1, true, ui::Rgb(255, 255, 255), ui::Rgb(192, 0, 0)},
      {2, false, ui::Rgb(0, 128, 0), ui::Rgb(255, 255, 255)},
      {2, true, ui::Rgb(255, 255, 255), ui::Rgb(0, 128, 0)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line << " selected " << c.selected);
    ui::Color text = 0;
    ui::Color back = 0;
    ASSERT_TRUE(m_model.GetLineColors(c.line, c.selected, text, back));
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(back, c.back);
  }
}

TEST_F(TimesConsoleTest, CaptureCutsToHundredthsAndSpacesCopiesOneMillisecond) {
  AddClassified(1);
  // 457 ms is cut to 450 before the copies are made, and each copy then adds 1 ms: 450, 451, 452.
  // The cut comes first because the added milliseconds would be lost by a later one.
  const std::vector<CPushedTime*> added =
      m_model.AddTimes(3, CTimesConsoleModel::CutToHundredths(Reading(13, 10, 0, 0, 457)));
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(added[0]->m_time, Reading(13, 10, 0, 0, 450));
  EXPECT_EQ(added[1]->m_time, Reading(13, 10, 0, 0, 451));
  EXPECT_EQ(added[2]->m_time, Reading(13, 10, 0, 0, 452));
  ASSERT_EQ(m_model.GetLineCount(), 3);
  // One runner has arrived, so index 0 carries number 2. No Refill is called here: AddTimes has
  // already brought the lines up to date.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(m_model.GetLines()[static_cast<size_t>(i)].number, i + 2);
  // The copies carry into the next second.
  const std::vector<CPushedTime*> carried = m_model.AddTimes(2, Reading(13, 10, 0, 0, 999));
  EXPECT_EQ(carried[1]->m_time, Reading(13, 10, 0, 1, 0));
}

TEST_F(TimesConsoleTest, TimeTextsAgainstTheRaceAndTheClock) {
  CCourse& notStarted = AddRace("Marche");
  CCourse& later = AddRace("Plus tard");
  later.m_startTime = Reading(13, 12, 30, 0);
  struct Case {
    const CCourse* race;
    CChrono now;
    std::string time;
    std::string clock;
  };
  // The two texts differ where no elapsed time exists. A race whose start is still ahead gives
  // question marks in both, a race with no start gives dots in the clock label only, and without a
  // race the time of day itself shows. The label drops fractions without rounding: 01:02:03.99
  // reads 01:02:03.
  const Case kCases[] = {
      {m_race, Reading(13, 10, 2, 3, 990), "01:02:03.99", "01:02:03"},
      {&later, Reading(13, 10, 2, 3), "??:??:??.??", "??:??:??.??"},
      {&notStarted, Reading(13, 10, 2, 3), "??:??:??.??", ".. .. .."},
      {nullptr, Reading(13, 10, 2, 3, 450), "10:02:03.45", "10:02:03"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.race ? c.race->m_startTime.FormatClockTime() : "clock");
    EXPECT_EQ(CTimesConsoleModel::GetTimeText(c.now, c.race), c.time);
    EXPECT_EQ(CTimesConsoleModel::GetClockLabelText(c.race, c.now), c.clock);
  }
}

TEST_F(TimesConsoleTest, DeletingSelectsTheLineBeforeOrTheNewFirst) {
  CPushedTime& reserved = Push(Reading(13, 10, 0, 0));
  Reserve(reserved, 3);
  Push(Reading(13, 10, 1, 0));
  Push(Reading(13, 10, 2, 0));
  m_model.Refill();
  // A start value that no result here uses, so a DeleteLine that left the output untouched would
  // show up in the next check.
  int32_t select = -2;
  // The first (reserved) one: its reservation goes with it, the new first is selected.
  EXPECT_EQ(m_model.DeleteLine(0, select), CTimesConsoleModel::DeleteResult::Deleted);
  EXPECT_EQ(select, 0);
  EXPECT_TRUE(m_doc.GetReservedTimes().empty());
  EXPECT_EQ(m_doc.GetPushedTimes().front()->m_time, Reading(13, 10, 1, 0));
  // Deletes the second of two lines, so the selection moves to the line before it, index 0.
  // Deleting the only remaining line then gives -1, and on an empty list the result is Nothing.
  EXPECT_EQ(m_model.DeleteLine(1, select), CTimesConsoleModel::DeleteResult::Deleted);
  EXPECT_EQ(select, 0);
  EXPECT_EQ(m_model.DeleteLine(0, select), CTimesConsoleModel::DeleteResult::Deleted);
  EXPECT_EQ(select, -1);
  EXPECT_TRUE(m_doc.GetPushedTimes().empty());
  EXPECT_EQ(m_model.DeleteLine(0, select), CTimesConsoleModel::DeleteResult::Nothing);
}

TEST_F(TimesConsoleTest, AReservedTimeWhoseReservationIsGoneIsNotDeleted) {
  CPushedTime& time = Push(Reading(13, 10, 0, 0));
  Reserve(time, 3);
  Push(Reading(13, 10, 1, 0));
  m_model.Refill();
  m_doc.GetReservedTimes().clear();  // lost behind the list's back
  int32_t select = -2;
  // The model's line still says reserved from the last Refill, but the document has no reservation
  // for it any more. DeleteLine refuses on this disagreement and refills the lines itself, so the
  // time now shows the ordinary number 001.
  EXPECT_EQ(m_model.DeleteLine(0, select), CTimesConsoleModel::DeleteResult::LostReservation);
  // Nothing changed, and the list shows the competition as it is.
  ASSERT_EQ(m_doc.GetPushedTimes().size(), 2u);
  EXPECT_EQ(m_doc.GetPushedTimes().front().get(), &time);
  EXPECT_EQ(LineTexts(m_race),
            (std::vector<std::string>{"001> 01:00:00.00", "002> 01:01:00.00"}));
}

TEST_F(TimesConsoleTest, ADuplicateFollowsItsTimeWithoutControlBibNorReservation) {
  Push(Reading(13, 10, 0, 0));
  CPushedTime& original = Push(Reading(13, 10, 1, 0), 12);
  Reserve(original, 4);
  Push(Reading(13, 10, 2, 0));
  m_model.Refill();
  // The return value is the index of the copy, directly behind its original. The reserved original
  // keeps position 2 in use, so the copy is numbered 003 and the old third time moves on to 004.
  EXPECT_EQ(m_model.DuplicateLine(1), 2);
  ASSERT_EQ(m_doc.GetPushedTimes().size(), 4u);
  const CPushedTime& copy = *m_doc.GetPushedTimes()[2];
  EXPECT_EQ(copy.m_time, original.m_time);
  EXPECT_EQ(copy.m_wControlBib, 0);
  // The copy has the same time as the reserved original, so this shows that a reservation is
  // looked up by the time object and not by its value.
  EXPECT_EQ(m_model.FindReservation(&copy), nullptr);
  EXPECT_EQ(LineTexts(m_race),
            (std::vector<std::string>{"001> 01:00:00.00", "(004) 01:01:00.00 (012)",
                                      "003> 01:01:00.00", "004> 01:02:00.00"}));
  // An index past the end makes no copy and returns -1.
  EXPECT_EQ(m_model.DuplicateLine(9), -1);
}

TEST(PushedTimesInsertionTest, CopiesGoInTimeOrderAfterEqualTimes) {
  // Existing entries get control bib 1 while inserted copies have 0. That is the only way to tell
  // a copy from an old entry with an equal time, and so to see that the copies went behind it.
  const auto times = [](std::initializer_list<CChrono> values) {
    CPushedTimeList list;
    for (const CChrono& v : values) list.push_back(std::make_unique<CPushedTime>(v, 1));
    return list;
  };
  struct Case {
    std::initializer_list<CChrono> before;
    size_t at;  // where the first copy goes
    const char* why;
  };
  // Two copies of 10:00:00 are inserted in each case, so they must stand at `at` and `at + 1`.
  // With two entries already at 10:00:00 they land at 2 and 3.
  const Case kCases[] = {
      {{}, 0, "empty list"},
      {{At(9, 59, 0), At(10, 1, 0)}, 1, "between the two"},
      {{At(10, 0, 0), At(10, 0, 0)}, 2, "after the equal times"},
      {{At(10, 1, 0)}, 0, "at the head"},
      {{At(9, 0, 0), At(9, 30, 0)}, 2, "at the end"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CPushedTimeList list = times(c.before);
    InsertPushedTimesInOrder(list, At(10, 0, 0), 2);
    ASSERT_EQ(list.size(), c.before.size() + 2);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(list[c.at + i]->m_time, At(10, 0, 0));
      EXPECT_EQ(list[c.at + i]->m_wControlBib, 0);  // the copies, not the old equal times
    }
    // Checks the order of the whole list, neighbours included, since a wrong insertion point could
    // leave the copies together but out of sequence.
    for (size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1]->m_time, list[i]->m_time);
  }
}

// ---------------------------------------------------------------------------------------------
// The console window

TEST_F(TimesConsoleTest, EveryRunnerClassifiedOpensNoConsole) {
  AddClassified(3);
  // With nobody left to time, the command answers with this message box. OpenConsole is not used
  // here because its queued script would never be played.
  m_ui.QueueAnswer(ui::IDOK, "Tous les coureurs sont arrivés");
  // The strict window system would throw on the console.
  EXPECT_FALSE(RunTimingConsoleCommand(m_doc, [this] { RunTimesConsole(m_doc); }));
}

TEST_F(TimesConsoleTest, ConsoleNumbersCapturesAndStandsForTheKeypadWhileOpen) {
  AddClassified(10);
  // Someone has to be still running, otherwise the command shows a message and opens no console.
  AddRunner(99, *m_race);
  // Pressed while the console is closed: the times wait and are numbered at the opening.
  CChrono early = Reading(13, 9, 30, 0);
  ASSERT_EQ(m_doc.PushTimes(2, early, false), 0);
  // The pointer is null while no console is open, so keypad times go into the document's list only
  // and are picked up at the next opening.
  EXPECT_EQ(g_pOpenTimesWindow.load(), nullptr);
  // The 457 ms make the cut to hundredths visible when the "3 Temps" button is pressed.
  SetClock(10, 0, 0, 457);
  ASSERT_TRUE(OpenConsole([this](CDlgTimes& d) {
    EXPECT_EQ(g_pOpenTimesWindow.load(), &d);
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_NEXT_CAPTION), "Temps coureur :");
    EXPECT_EQ(d.GetSelectedRace(), m_race);
    EXPECT_EQ(ConsoleLines(d),
              (std::vector<std::string>{"011> 00:30:00.00", "012> 00:30:00.00"}));
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_NEXT_NUMBER), "011");
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_NEXT_TIME), "00:30:00.00");
    EXPECT_EQ(d.GetFocusItem(), CDlgTimes::IDC_BIB);
    // "3 Temps": the press cut to the hundredth, then 1 ms apart.
    ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_THREE_TIMES));
    const CPushedTimeList& times = m_doc.GetPushedTimes();
    // Two times from before the opening plus the three of the button.
    ASSERT_EQ(times.size(), 5u);
    EXPECT_EQ(times[2]->m_time, Reading(13, 10, 0, 0, 450));
    EXPECT_EQ(times[4]->m_time, Reading(13, 10, 0, 0, 452));
    // Ctrl and keypad 3 while open: the times come to the console and are numbered on.
    CChrono keyed = Reading(13, 10, 0, 5, 0);
    // The window must show these at once, without a click: the lines grow from 5 to 8, the last is
    // numbered 10 + 8 = 018, and the selection moves to row 7.
    ASSERT_EQ(m_doc.PushTimes(3, keyed, false), 0);
    EXPECT_EQ(ConsoleLines(d).size(), 8u);
    EXPECT_EQ(ConsoleLines(d).back(), "018> 01:00:05.00");
    EXPECT_EQ(d.GetList(CDlgTimes::IDC_TIMES).GetItemCount(), 8);
    EXPECT_EQ(d.GetList(CDlgTimes::IDC_TIMES).GetFirstSelectedRow(), 7);
    EXPECT_EQ(d.GetList(CDlgTimes::IDC_TIMES).GetCellText(7, 0), "018> 01:00:05.00");
    // The clock label runs on the timer.
    m_ui.AdvanceTime(std::chrono::milliseconds(300));
    EXPECT_EQ(d.GetClockText(), "01:00:00");
    // With "<heure courante>" the clock times show.
    ASSERT_TRUE(d.UserSelect(CDlgTimes::IDC_RACE, 0));
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_NEXT_CAPTION), "Heure d'arrivée :");
    EXPECT_EQ(ConsoleLines(d).front(), "011> 09:30:00.00");
    // The clock label reads the time of day, in the local zone once.
    m_ui.AdvanceTime(std::chrono::milliseconds(1000));
    EXPECT_EQ(d.GetClockText(), "10:00:00");
    d.PressEscape();
  }));
  // The window has to withdraw its pointer when it closes, or the next keypad press would reach a
  // dialog that no longer exists.
  EXPECT_EQ(g_pOpenTimesWindow.load(), nullptr);
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(TimesConsoleTest, TipsTurnAndTheWindowReopensWhereItWasLeft) {
  AddRunner(1, *m_race);
  ASSERT_TRUE(OpenConsole([this](CDlgTimes& d) {
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_TIP).substr(0, 27), "Une saisie rapide des temps");
    // Every 15 s, and at a click on the icon, the next tip.
    m_ui.AdvanceTime(std::chrono::milliseconds(15000));
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_TIP),
              "Vous pouvez réserver des temps en saisissant ? comme numéro de dossard.");
    ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_TIP_ICON));
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_TIP).substr(0, 18), "Un double clic sur");
    d.MoveWindow({30, 40, 530, 440});
    d.PressEscape();
  }));
  // A new dialog object, so the position and the tip shown can only come from state kept outside
  // the window.
  ASSERT_TRUE(OpenConsole([](CDlgTimes& d) {
    EXPECT_EQ(d.GetWindowRect().left, 30);
    EXPECT_EQ(d.GetWindowRect().top, 40);
    // The tips go on where they stood.
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_TIP).substr(0, 22), "Les dossards de contrô");
    d.PressEscape();
  }));
}

TEST_F(TimesConsoleTest, ConsoleDeleteAndDuplicate) {
  AddRunner(1, *m_race);
  Push(Reading(13, 9, 10, 0), 21);
  Push(Reading(13, 9, 11, 0));
  Push(Reading(13, 9, 12, 0));
  ASSERT_TRUE(OpenConsole([this](CDlgTimes& d) {
    ui::ListControl& list = d.GetList(CDlgTimes::IDC_TIMES);
    // Duplicate the first: the copy follows it, without the control bib, and is selected.
    ASSERT_TRUE(list.SelectRow(0));
    ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_DUPLICATE));
    // The copy of the first time takes 002 and pushes the others back by one. Nobody has arrived
    // yet, so the numbers start at 001.
    EXPECT_EQ(ConsoleLines(d), (std::vector<std::string>{
                                   "001> 00:10:00.00 (021)", "002> 00:10:00.00",
                                   "003> 00:11:00.00", "004> 00:12:00.00"}));
    EXPECT_EQ(list.GetFirstSelectedRow(), 1);
    // Delete the first: the new first is selected.
    ASSERT_TRUE(list.SelectRow(0));
    ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_DELETE));
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetFirstSelectedRow(), 0);
    // Deleting the last remaining time empties the bib field.
    ASSERT_TRUE(d.UserType(CDlgTimes::IDC_BIB, "12"));
    // Three times are left. The last row is deleted each time, and the typed 12 has to go when the
    // list becomes empty, because the field is disabled from then on.
    for (int i = 0; i < 3; ++i) {
      list.SelectRow(list.GetItemCount() - 1);
      ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_DELETE));
    }
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_BIB), "");
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_NEXT_NUMBER), "");
    EXPECT_FALSE(d.IsItemEnabled(CDlgTimes::IDC_BIB));
    // Nothing to delete or duplicate now.
    EXPECT_TRUE(d.UserClick(CDlgTimes::IDC_DELETE));
    EXPECT_TRUE(d.UserClick(CDlgTimes::IDC_DUPLICATE));
    d.PressEscape();
  }));
  EXPECT_TRUE(m_doc.GetPushedTimes().empty());
}

TEST_F(TimesConsoleTest, ConsoleShowsTheInconsistencyAndKeepsTheTime) {
  AddRunner(1, *m_race);
  CPushedTime& time = Push(Reading(13, 9, 10, 0));
  Reserve(time, 2);
  ASSERT_TRUE(OpenConsole([this, &time](CDlgTimes& d) {
    EXPECT_EQ(ConsoleLines(d), (std::vector<std::string>{"(002) 00:10:00.00"}));
    // Clears the reservations while the open console still shows the line as reserved, which makes
    // the list and the document disagree.
    m_doc.GetReservedTimes().clear();
    d.GetList(CDlgTimes::IDC_TIMES).SelectRow(0);
    m_ui.QueueAnswer(ui::IDOK, "Internal Inconsistency #3994");
    ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_DELETE));
    ASSERT_EQ(m_doc.GetPushedTimes().size(), 1u);
    EXPECT_EQ(m_doc.GetPushedTimes().front().get(), &time);
    // After the message the list is filled again from the document, so the line has lost its
    // reservation number and reads 001.
    EXPECT_EQ(ConsoleLines(d), (std::vector<std::string>{"001> 00:10:00.00"}));
    d.PressEscape();
  }));
}

TEST_F(TimesConsoleTest, SeveralTimesReadTheClockBeforeTheCountIsAsked) {
  AddRunner(1, *m_race);
  SetClock(10, 0, 0, 457);
  ASSERT_TRUE(OpenConsole([this](CDlgTimes& d) {
    m_ui.QueueDialog(CDlgGetNbTimes::IDD, [this](ui::Dialog& prompt) {
      EXPECT_EQ(prompt.GetItemText(CDlgGetNbTimes::IDC_COUNT), "5");
      // The clock moves on while the prompt is open. The times must still be 10:00:00.450 to .453,
      // which is only possible if the console read the clock at the click.
      SetClock(10, 0, 9, 0);  // the timekeeper took a while
      prompt.UserType(CDlgGetNbTimes::IDC_COUNT, "4");
      prompt.PressEnter();
    });
    ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_SEVERAL_TIMES));
    ASSERT_EQ(m_doc.GetPushedTimes().size(), 4u);
    EXPECT_EQ(m_doc.GetPushedTimes()[0]->m_time, Reading(13, 10, 0, 0, 450));
    EXPECT_EQ(m_doc.GetPushedTimes()[3]->m_time, Reading(13, 10, 0, 0, 453));
    // Cancelling the prompt drops the reading taken at the click, so the list keeps its four
    // times.
    m_ui.QueueDialog(CDlgGetNbTimes::IDD, [](ui::Dialog& prompt) { prompt.PressEscape(); });
    ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_SEVERAL_TIMES));
    EXPECT_EQ(m_doc.GetPushedTimes().size(), 4u);
    d.PressEscape();
  }));
}

TEST_F(TimesConsoleTest, TheNumberOfTimesIsAWholeNumberFromOneTo255) {
  struct Case {
    const char* typed;
    const char* message;
  };
  // Text that is no number has its own message, while numbers outside 1 to 255 share another. 0
  // and 256 sit just outside each end.
  const Case kCases[] = {
      {"abc", "Entrez un nombre entier."},
      {"0", "entre 1 et 255"},
      {"256", "entre 1 et 255"},
      {"-3", "entre 1 et 255"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    m_ui.QueueDialog(CDlgGetNbTimes::IDD, [this, &c](ui::Dialog& d) {
      d.UserType(CDlgGetNbTimes::IDC_COUNT, c.typed);
      // Queued just before Enter, as that key press is what raises the message. The window must
      // then stay open with the focus back on the count, so that a second entry can succeed.
      m_ui.QueueAnswer(ui::IDOK, c.message);
      d.PressEnter();
      EXPECT_FALSE(d.HasEnded());
      EXPECT_EQ(d.GetFocusItem(), CDlgGetNbTimes::IDC_COUNT);
      d.UserType(CDlgGetNbTimes::IDC_COUNT, "255");
      d.PressEnter();
    });
    CDlgGetNbTimes dlg;
    ASSERT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(dlg.GetCount(), 255);
  }
}

TEST_F(TimesConsoleTest, CrossModeAsksTheControlBibOnceTheKeypadLetTheCompetitionGo) {
  // This flag puts the competition in cross mode.
  m_doc.m_bLanesCarryBibs = 1;
  AddRunner(1, *m_race);
  int asked = 0;
  // Replaces the real prompt and hands out 30, then 31, so the order of the questions can be read
  // off the lines. It also checks on each call that nobody holds the competition.
  SetPushedTimeBibPrompt([&asked]() -> std::optional<int32_t> {
    EXPECT_FALSE(GetDocLockHolder().has_value());
    return 30 + asked++;
  });
  ASSERT_TRUE(OpenConsole([this, &asked](CDlgTimes& d) {
    CChrono keyed = Reading(13, 10, 0, 0);
    // PushTimes runs with the competition held, so it only posts the questions for later. The
    // count stays at 0 until the posted calls run.
    ASSERT_EQ(m_doc.PushTimes(2, keyed, false), 0);
    EXPECT_EQ(asked, 0);  // not with "PushTimes" held
    // Nor while an open lets the window answer with the competition held.
    ui::BeginProgressPump();
    m_ui.RunPostedCalls();
    EXPECT_EQ(asked, 0);
    ui::EndProgressPump();
    m_ui.RunPostedCalls();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(ConsoleLines(d), (std::vector<std::string>{"001> 01:00:00.00 (030)",
                                                         "002> 01:00:00.00 (031)"}));
    d.PressEscape();
  }));
  // The prompt is set for the whole process and refers to the local `asked`, so it has to be
  // removed before this test returns.
  SetPushedTimeBibPrompt({});
}

TEST_F(TimesConsoleTest, ManualEntryNeedsAStartedRace) {
  // The only race loses its start, so there is nothing a typed time could be counted from.
  m_race->m_startTime.Clear();
  AddRunner(1, *m_race);
  ASSERT_TRUE(OpenConsole([this](CDlgTimes& d) {
    // The popups are counted before the click so that a message left from earlier cannot pass for
    // this one. No dialog is queued either: the entry window must not open.
    const size_t before = m_ui.Popups().size();
    ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_MANUAL));
    ASSERT_EQ(m_ui.Popups().size(), before + 1);
    EXPECT_EQ(m_ui.Popups().back().text, "Aucune course n'est partie !");
    d.PressEscape();
  }));
}

// ---------------------------------------------------------------------------------------------
// Manual times

TEST_F(TimesConsoleTest, ManualTimeBecomesTheRaceStartPlusTheTypedTime) {
  // Has no start and must be missing from the race box, which is why the box holds a single entry
  // below.
  AddRace("Sans départ");
  AddRunner(1, *m_race);
  Push(Reading(13, 9, 59, 0));
  Push(Reading(13, 10, 30, 0));
  ASSERT_TRUE(OpenConsole([this](CDlgTimes& d) {
    m_ui.QueueDialog(CDlgManualTimes::IDD, [](ui::Dialog& m) {
      // Only the started race is offered.
      ASSERT_EQ(m.GetCount(CDlgManualTimes::IDC_RACE), 1);
      EXPECT_EQ(m.GetString(CDlgManualTimes::IDC_RACE, 0), "10 km");
      EXPECT_EQ(m.GetFocusItem(), CDlgManualTimes::IDC_TIME);
      // The race started at 09:00:00, so 01:02:03.45 becomes 10:02:03.45. Both copies go between
      // the waiting 09:59:00 and 10:30:00 and take the numbers 002 and 003.
      m.UserType(CDlgManualTimes::IDC_TIME, "01:02:03.45");
      m.UserType(CDlgManualTimes::IDC_COUNT, "2");
      m.PressEnter();
    });
    ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_MANUAL));
    EXPECT_EQ(ConsoleLines(d), (std::vector<std::string>{"001> 00:59:00.00", "002> 01:02:03.45",
                                                         "003> 01:02:03.45", "004> 01:30:00.00"}));
    d.PressEscape();
  }));
  EXPECT_EQ(m_doc.GetPushedTimes()[1]->m_time, Reading(13, 10, 2, 3, 450));
}

TEST_F(TimesConsoleTest, ManualTimeRefusals) {
  struct Case {
    const char* time;
    const char* count;
    const char* balloon;  // null: a message box
    const char* message;
  };
  // The clock stands at 12:00:00; the race started at 09:00:00.
  const Case kCases[] = {
      {"", "1", "Temps obligatoire !", nullptr},
      {"abc", "1", "Temps invalide !", nullptr},
      {"3:00:01", "1",
       "Temps invalide !\nCe temps signifierait une arrivée à 12:00:01.00\nOr, à ma montre, il "
       "n'est que 12:00:00.00 !",
       nullptr},
      {"1:00:00", "0", nullptr, "entre 1 et 255"},
      {"1:00:00", "256", nullptr, "entre 1 et 255"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.time) + " x" + c.count);
    m_ui.QueueDialog(CDlgManualTimes::IDD, [this, &c](ui::Dialog& m) {
      m.UserType(CDlgManualTimes::IDC_TIME, c.time);
      m.UserType(CDlgManualTimes::IDC_COUNT, c.count);
      const size_t before = m_ui.Popups().size();
      if (c.message) m_ui.QueueAnswer(ui::IDOK, c.message);
      m.PressEnter();
      EXPECT_FALSE(m.HasEnded());
      if (c.balloon) {
        ASSERT_EQ(m_ui.Popups().size(), before + 1);
        EXPECT_EQ(m_ui.Popups().back().text, c.balloon);
      }
      m.PressEscape();
    });
    CDlgManualTimes dlg;
    // The window is opened here without the console, so the races and the list it inserts into
    // have to be handed over by hand.
    dlg.SetRaces(&m_doc.GetRaceList());
    dlg.SetTimesList(&m_doc.GetPushedTimes());
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(m_doc.GetPushedTimes().empty());
  }
}

// ---------------------------------------------------------------------------------------------
// Permutation

class PermuteTest : public TimesConsoleTest {
 protected:
  /// Runs the window with the bibs typed; the questions answered by `answer` (0: none asked).
  std::optional<PermuteRequest> Permute(const char* first, const char* second, int answer,
                                        std::optional<bool> swapBibs = std::nullopt) {
    // Capturing by reference is fine because RunPermuteDialog plays the script before it returns.
    m_ui.QueueDialog(CDlgPermute::IDD, [&](ui::Dialog& d) {
      d.UserType(CDlgPermute::IDC_FIRST, first);
      d.UserType(CDlgPermute::IDC_SECOND, second);
      // Without a value the box stays as the window opened it, which depends on the last stored
      // choice. Tests that check the bibs pass one.
      if (swapBibs) d.CheckButton(CDlgPermute::IDC_SWAP_BIBS, *swapBibs ? 1 : 0);
      if (answer != 0) m_ui.QueueAnswer(answer);
      d.PressEnter();
      // After a refusal or a cancelled question the window is still open. It has to be closed here
      // or the modal call would never return.
      if (!d.HasEnded()) d.PressEscape();
    });
    return RunPermuteDialog(m_doc, 0, 0);
  }
  bool PermuteAndApply(const char* first, const char* second, int answer,
                       std::optional<bool> swapBibs = std::nullopt) {
    const std::optional<PermuteRequest> request = Permute(first, second, answer, swapBibs);
    // A cancelled window gives no request, so nothing is applied and the result is false.
    return request && ApplyPermutation(m_doc, *request);
  }
  static std::vector<CChrono> Passings(const CRunner& runner) {
    std::vector<CChrono> times;
    for (const auto& p : runner.m_passings) times.push_back(p->m_time);
    return times;
  }
};

TEST_F(PermuteTest, TheSameBibTwiceChangesNothing) {
  CRunner& a = AddRunner(5, *m_race);
  a.SetOfficialTime(Reading(13, 10, 0, 0));
  Pass(a, "31", Reading(13, 10, 0, 0));
  // Exchanging a runner with himself is accepted. It must not clear his time or double his
  // passings on the way.
  EXPECT_TRUE(PermuteAndApply("5", "5", ui::IDOK));
  EXPECT_EQ(a.GetOfficialTime(), Reading(13, 10, 0, 0));
  EXPECT_EQ(Passings(a), std::vector<CChrono>{Reading(13, 10, 0, 0)});
  EXPECT_EQ(a.m_nBib, 5);
}

TEST_F(PermuteTest, AnUntimedRunnerGivesNoInventedTime) {
  CRunner& timed = AddRunner(1, *m_race);
  CRunner& untimed = AddRunner(2, *m_race);
  // Both with a handicap and a penalty: an unset time passed through them would become one.
  for (CRunner* r : {&timed, &untimed}) {
    r->m_handicap = At(0, 5, 0);
    r->m_manualPenalty = At(0, 1, 0);
  }
  timed.SetOfficialTime(Reading(13, 10, 0, 0));
  // The passing differs from the official time by four minutes, so the checks can tell that both
  // moved, each as it was.
  Pass(timed, "31", Reading(13, 10, 4, 0));
  std::string asked;
  m_ui.onQuestion = [&asked](const std::string& text) { asked = text; };
  ASSERT_TRUE(PermuteAndApply("1", "2", ui::IDOK, false));
  // The unset time travels as unset: the runner who had a time loses it and is no longer
  // classified, instead of getting one worked out from his penalty and handicap.
  EXPECT_FALSE(timed.GetRawTime().IsSet());
  EXPECT_FALSE(timed.IsClassified());
  EXPECT_TRUE(timed.m_passings.empty());
  EXPECT_EQ(untimed.GetOfficialTime(), Reading(13, 10, 0, 0));
  EXPECT_EQ(Passings(untimed), std::vector<CChrono>{Reading(13, 10, 4, 0)});
  EXPECT_EQ(timed.m_nBib, 1);
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(PermuteTest, NoOnSeveralDetectionsMovesOnlyTheLastOnes) {
  CRunner& a = AddRunner(1, *m_race);
  CRunner& b = AddRunner(2, *m_race);
  for (int i = 0; i < 3; ++i) {
    // Runner 1 passes at 9:10, 9:20 and 9:30, runner 2 at 9:15, 9:25 and 9:35. The interleaved
    // times show for each passing whose it was.
    Pass(a, "31", Reading(13, 9, 10 + i * 10, 0));
    Pass(b, "31", Reading(13, 9, 15 + i * 10, 0));
  }
  a.SetOfficialTime(Reading(13, 9, 30, 0));
  b.SetOfficialTime(Reading(13, 9, 35, 0));
  std::string question;
  m_ui.onQuestion = [&question](const std::string& text) { question = text; };
  const std::optional<PermuteRequest> request = Permute("1", "2", ui::IDNO);
  ASSERT_TRUE(request.has_value());
  // No is a real answer and not a cancel: the request comes back, but limited to the last passing
  // of each runner. So 9:30 and 9:35 change places and the earlier ones stay.
  EXPECT_FALSE(request->allPassings);
  EXPECT_NE(question.find("Ces coureurs ont plusieurs détections."), std::string::npos);
  EXPECT_NE(question.find("\t\t"), std::string::npos);
  ASSERT_TRUE(ApplyPermutation(m_doc, *request));
  EXPECT_EQ(Passings(a), (std::vector<CChrono>{Reading(13, 9, 10, 0), Reading(13, 9, 20, 0),
                                               Reading(13, 9, 35, 0)}));
  EXPECT_EQ(Passings(b), (std::vector<CChrono>{Reading(13, 9, 15, 0), Reading(13, 9, 25, 0),
                                               Reading(13, 9, 30, 0)}));
  EXPECT_EQ(a.GetOfficialTime(), Reading(13, 9, 35, 0));
  // Cancel on the question changes nothing.
  EXPECT_FALSE(Permute("1", "2", ui::IDCANCEL).has_value());
}

TEST_F(PermuteTest, TheBoxSwapsTheBibsAndIsTheNextDefault) {
  CRunner& a = AddRunner(7, *m_race);
  CRunner& b = AddRunner(8, *m_race);
  a.SetOfficialTime(Reading(13, 10, 0, 0));
  b.SetOfficialTime(Reading(13, 10, 5, 0));
  // With the box checked the exchange covers the bibs as well as the times. The references follow
  // the runners, not the numbers, so `a` now answers to bib 8.
  ASSERT_TRUE(PermuteAndApply("7", "8", ui::IDOK, true));
  // The runner who had bib 7 carries 8 and the other's time.
  EXPECT_EQ(a.m_nBib, 8);
  EXPECT_EQ(a.GetOfficialTime(), Reading(13, 10, 5, 0));
  EXPECT_EQ(b.m_nBib, 7);
  // The box as left on OK opens the next time, read again from the settings file.
  ASSERT_TRUE(PermuteAndApply("7", "8", ui::IDOK, false));
  // The default passed is true, so reading 0 proves that the unchecked box was written to the
  // settings and is not just a missing entry.
  EXPECT_EQ(GetSettingBool("Settings", "PermuteTimes.BPermuteBibs", true), 0);
  m_ui.QueueDialog(CDlgPermute::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(CDlgPermute::IDC_SWAP_BIBS), 0);
    d.PressEscape();
  });
  EXPECT_FALSE(RunPermuteDialog(m_doc, 0, 0).has_value());
}

TEST_F(PermuteTest, RefusalsKeepTheWindowOpenWithABalloon) {
  CRunner& a = AddRunner(1, *m_race);
  CCourse& late = AddRace("Tardive");
  late.m_startTime = Reading(13, 11, 0, 0);
  AddRunner(2, late);
  a.SetOfficialTime(Reading(13, 10, 0, 0));
  struct Case {
    const char* first;
    const char* second;
    int32_t field;
    std::string balloon;
  };
  // The first two cases fail on finding a runner. In the third both exist, but the 10:00:00 of bib
  // 1 lies before the 11:00:00 start of bib 2's race, so the exchange is refused.
  const Case kCases[] = {
      {"9", "2", CDlgPermute::IDC_FIRST, "Coureur 1 Numéro 9 non référencé..."},
      {"1", "9", CDlgPermute::IDC_SECOND, "Coureur 2 Numéro 9 non référencé..."},
      {"1", "2", CDlgPermute::IDC_FIRST,
       "Le coureur numéro 1 (COUREUR1) serait arrivé avant le départ de sa course..."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.balloon);
    m_ui.QueueDialog(CDlgPermute::IDD, [&](ui::Dialog& d) {
      d.UserType(CDlgPermute::IDC_FIRST, c.first);
      d.UserType(CDlgPermute::IDC_SECOND, c.second);
      // Counting first proves that Enter brought exactly one new balloon, and the focus check that
      // it belongs to the expected field.
      const size_t before = m_ui.Popups().size();
      d.PressEnter();
      EXPECT_FALSE(d.HasEnded());
      ASSERT_EQ(m_ui.Popups().size(), before + 1);
      EXPECT_EQ(m_ui.Popups().back().text, c.balloon);
      EXPECT_EQ(d.GetFocusItem(), c.field);
      d.PressEscape();
    });
    EXPECT_FALSE(RunPermuteDialog(m_doc, 0, 0).has_value());
  }
}

TEST_F(PermuteTest, ProposedBibsFocusTheSecondField) {
  AddRunner(3, *m_race);
  AddRunner(4, *m_race);
  m_ui.QueueDialog(CDlgPermute::IDD, [](ui::Dialog& d) {
    // Non-zero bibs are filled in. The first is taken as given, so the focus waits on the second,
    // whereas 0 leaves a field empty.
    EXPECT_EQ(d.GetItemText(CDlgPermute::IDC_FIRST), "3");
    EXPECT_EQ(d.GetItemText(CDlgPermute::IDC_SECOND), "4");
    EXPECT_EQ(d.GetFocusItem(), CDlgPermute::IDC_SECOND);
    d.PressEscape();
  });
  EXPECT_FALSE(RunPermuteDialog(m_doc, 3, 4).has_value());
}

// Button 180 of the console: the permutation window, with no bib proposed and the competition
// free while it asks; the exchange made to the runners found again.
TEST_F(PermuteTest, TheConsoleButtonExchangesTwoTimes) {
  // Stands in for the application's dialogs and checks how the console asks: no bib proposed, and
  // the competition not held while the window waits. It then runs the real window.
  struct Installed : ICompetitionDialogs {
    std::optional<PermuteRequest> AskPermutation(CRimboDoc& doc, int32_t first,
                                                 int32_t second) override {
      EXPECT_EQ(first, 0);
      EXPECT_EQ(second, 0);
      EXPECT_FALSE(GetDocLockHolder().has_value());
      return RunPermuteDialog(doc, first, second);
    }
  } dialogs;
  SetCompetitionDialogs(&dialogs);
  CRunner& a = AddRunner(1, *m_race);
  CRunner& b = AddRunner(2, *m_race);
  a.SetOfficialTime(Reading(13, 10, 0, 0));
  Push(Reading(13, 10, 1, 0));
  ASSERT_TRUE(OpenConsole([&](CDlgTimes& d) {
    EXPECT_EQ(ConsoleLines(d), (std::vector<std::string>{"002> 01:01:00.00"}));
    // Queued before the click on the button, which opens this window inside the console's own
    // modal run.
    m_ui.QueueDialog(CDlgPermute::IDD, [this](ui::Dialog& p) {
      EXPECT_EQ(p.GetItemText(CDlgPermute::IDC_FIRST), "");
      EXPECT_EQ(p.GetFocusItem(), CDlgPermute::IDC_FIRST);
      p.UserType(CDlgPermute::IDC_FIRST, "1");
      p.UserType(CDlgPermute::IDC_SECOND, "2");
      // Unchecks the box so that only the time moves and the bibs stay with their runners.
      p.CheckButton(CDlgPermute::IDC_SWAP_BIBS, 0);
      m_ui.QueueAnswer(ui::IDOK, "Permuter les temps");
      p.PressEnter();
    });
    ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_PERMUTE));
    EXPECT_EQ(d.GetFocusItem(), CDlgTimes::IDC_BIB);
    d.PressEscape();
  }));
  // The registered object is a local variable, so the pointer must be cleared before the test
  // ends.
  SetCompetitionDialogs(nullptr);
  EXPECT_FALSE(a.IsClassified());
  EXPECT_EQ(b.GetOfficialTime(), Reading(13, 10, 0, 0));
}

// ---------------------------------------------------------------------------------------------
// Bibs against times

TEST(ConsoleBibTextTest, ABibIsAPositive32BitNumber) {
  struct Case {
    const char* text;
    std::optional<int32_t> bib;
  };
  // Numbers must not wrap. 65578 is 65536 + 42 and stays itself, 2147483647 is the largest
  // accepted value, and 4294967338 is 2^32 + 42, which would turn into 42 if it were cut to 32
  // bits. Spaces around the number and a plus sign are allowed.
  const Case kCases[] = {
      {"42", 42},        {" 42 ", 42},      {"+7", 7},           {"65578", 65578},
      {"2147483647", 2147483647},           {"2147483648", std::nullopt},
      {"4294967338", std::nullopt},         {"0", std::nullopt}, {"-5", std::nullopt},
      {"?", std::nullopt},                  {"4x", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseConsoleBib(c.text), c.bib);
  }
}

TEST_F(TimesConsoleTest, BibChecksComeInOrderAndChangeNothing) {
  CRunner& runner = AddBibRefusalCases();
  // The first waiting time belongs to control bib 17, so any other bib that passes the earlier
  // checks runs into the mismatch question.
  CPushedTime& first = Push(Reading(13, 10, 30, 0), 17);
  Push(Reading(13, 10, 31, 0));
  Push(Reading(13, 10, 32, 0), 99);

  struct Case {
    int32_t bib;
    BibConfirmations confirmed;
    BibCheck check;
  };
  // The first flag confirms taking a time meant for another control bib, the second taking one
  // although the bib is noted on a later time. With both set, the checks behind the questions can
  // be reached.
  const BibConfirmations yes{true, true};
  // Bibs 2 and 80 are refused without any confirmation, so being arrived or having no race is
  // checked before the control bib. Bibs 50, 60 and 70 need both flags because their refusals come
  // after the questions. Bib 70 starts at 11:00:00, later than the waiting 10:30:00.
  const Case kCases[] = {
      {0, {}, BibCheck::InvalidBib},
      {65578 - 65536, {}, BibCheck::ControlBibMismatch},  // 42 exists ...
      {65578, {}, BibCheck::UnknownRunner},               // ... but 65578 is not 42
      {2, {}, BibCheck::Classified},
      {80, {}, BibCheck::NoRace},
      {42, {false, true}, BibCheck::ControlBibMismatch},
      {17, {}, BibCheck::UnknownRunner},
      {99, {}, BibCheck::UnknownRunner},
      {50, yes, BibCheck::RaceNotStarted},
      {60, yes, BibCheck::SeveralDetectors},
      {70, yes, BibCheck::StartAfterTime},
      {42, yes, BibCheck::Ok},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "bib " << c.bib);
    // The false selects normal mode, in which a waiting time is required. Refused or not, the
    // result names the first waiting time, and neither the list nor the runner changes.
    const BibAssignment a = CheckConsoleBib(m_doc, m_model, c.bib, false, c.confirmed);
    EXPECT_EQ(a.check, c.check);
    EXPECT_EQ(a.time, &first);
    EXPECT_EQ(m_doc.GetPushedTimes().size(), 3u);
    EXPECT_FALSE(runner.GetRawTime().IsSet());
  }
  // The details the messages show.
  EXPECT_EQ(CheckConsoleBib(m_doc, m_model, 42, false, {}).controlBib, 17);
  const BibAssignment classified = CheckConsoleBib(m_doc, m_model, 2, false, {});
  ASSERT_NE(classified.lane, nullptr);
  EXPECT_EQ(classified.lane->m_wLane, 4);
  // 42 as the control bib of the third time: the second question.
  m_doc.GetPushedTimes()[2]->m_wControlBib = 42;
  // Only the first question is confirmed, so the check stops at the second: bib 42 is expected on
  // a later time.
  EXPECT_EQ(CheckConsoleBib(m_doc, m_model, 42, false, {true, false}).check,
            BibCheck::LaterControlBib);
  // No time waits: nothing else is looked at.
  m_doc.GetPushedTimes().clear();
  // Even a bib that passed with both confirmations is refused once the list is empty.
  EXPECT_EQ(CheckConsoleBib(m_doc, m_model, 42, false, yes).check, BibCheck::NoPendingTime);
}

TEST_F(TimesConsoleTest, TheGivenTimeBecomesTheRawTimeAndRanks) {
  AddClassified(2);
  CRunner& runner = AddRunner(42, *m_race);
  // Earlier than both arrivals at 10:00:00 and 10:00:01, so the runner must come in ahead of them
  // although his bib is typed last.
  Push(Reading(13, 9, 59, 0));
  Push(Reading(13, 10, 31, 0));
  CCourse& single = AddRace("D20", {"D20"});
  single.m_startTime = Reading(13, 9, 0, 0);
  AddRunner(43, single);
  // For a race with a single detector the assignment names that detector, while runner 42's race
  // has none and the field stays empty.
  EXPECT_EQ(CheckConsoleBib(m_doc, m_model, 43, false, {}).detector, "D20");

  const BibAssignment a = CheckConsoleBib(m_doc, m_model, 42, false, {});
  ASSERT_EQ(a.check, BibCheck::Ok);
  EXPECT_FALSE(a.detector.has_value());
  ASSERT_TRUE(GiveConsoleTime(m_doc, a));
  EXPECT_EQ(runner.GetRawTime(), Reading(13, 9, 59, 0));
  EXPECT_TRUE(runner.IsClassified());
  ASSERT_EQ(m_doc.GetPushedTimes().size(), 1u);
  EXPECT_EQ(m_doc.GetPushedTimes().front()->m_time, Reading(13, 10, 31, 0));
  // Ranked first of the race: ahead of the two who came at 10:00.
  EXPECT_EQ(runner.m_wGeneralRank, 1);
  // A time that is gone is not given twice.
  EXPECT_FALSE(GiveConsoleTime(m_doc, a));
}

TEST_F(TimesConsoleTest, CrossModeWithoutTimeFollowsTheLastFinisherInTypingOrder) {
  AddClassified(2);
  CRunner& a = AddRunner(41, *m_race);
  CRunner& b = AddRunner(42, *m_race);
  CRunner& c = AddRunner(43, *m_race);
  const CChrono last = Reading(13, 10, 0, 1);
  // Typed as 42, 41, 43, which is not the order of the bibs, so a ranking by number would be
  // noticed.
  for (CRunner* r : {&b, &a, &c}) {
    const BibAssignment checked = CheckConsoleBib(m_doc, m_model, r->m_nBib, true, {});
    ASSERT_EQ(checked.check, BibCheck::Ok);
    // No time waits, yet the check succeeds: cross mode can place a runner without one.
    EXPECT_EQ(checked.time, nullptr);
    ASSERT_TRUE(GiveConsoleTimeCrossMode(m_doc, checked));
  }
  int32_t days = 1;
  for (CRunner* r : {&b, &a, &c}) {
    SCOPED_TRACE(r->m_nBib);
    EXPECT_TRUE(r->IsClassified());
    EXPECT_EQ(r->GetOfficialTime().GetSignedSeconds(), last.GetSignedSeconds());
    // All three get the clock time of the last finisher, 10:00:01, and are kept apart by whole
    // days added to the raw time: one for bib 42, two for 41, three for 43. That keeps the typing
    // order without inventing a time.
    EXPECT_EQ(r->GetRawTime().GetDayCount(), last.GetDayCount() + days++);
  }
  EXPECT_TRUE(b.GetOfficialTime() < a.GetOfficialTime());
  EXPECT_TRUE(a.GetOfficialTime() < c.GetOfficialTime());
}

TEST_F(TimesConsoleTest, CrossModeUsesAPendingTimeOnlyWithoutOtherControlBib) {
  AddRunner(41, *m_race);
  CRunner& runner = AddRunner(42, *m_race);
  Push(Reading(13, 10, 30, 0), 17);
  // The waiting time is noted for 17, so typing 41 leaves it alone and the runner would be placed
  // without a time. Once the control bib is 42 itself, the time is used and leaves the list.
  EXPECT_EQ(CheckConsoleBib(m_doc, m_model, 41, true, {}).time, nullptr);
  m_doc.GetPushedTimes().front()->m_wControlBib = 42;
  const BibAssignment checked = CheckConsoleBib(m_doc, m_model, 42, true, {});
  ASSERT_NE(checked.time, nullptr);
  ASSERT_TRUE(GiveConsoleTimeCrossMode(m_doc, checked));
  EXPECT_EQ(runner.GetOfficialTime(), Reading(13, 10, 30, 0));
  EXPECT_TRUE(m_doc.GetPushedTimes().empty());
}

TEST_F(TimesConsoleTest, AReservedTimeIsSkippedAndReleasedUnderItsNumber) {
  AddClassified(11);
  Push(Reading(13, 10, 30, 0));
  Push(Reading(13, 10, 31, 0));
  // Returns the number under which the time is reserved, 11 arrived plus one. The next waiting
  // time keeps 013, since the reserved one still holds its position.
  EXPECT_EQ(m_model.ReserveNextPending(), 12);
  EXPECT_EQ(LineTexts(m_race),
            (std::vector<std::string>{"(012) 01:30:00.00", "013> 01:31:00.00"}));
  EXPECT_EQ(m_model.GetNextPendingLine(), 1);
  EXPECT_EQ(m_model.ReleaseReservation(1), CTimesConsoleModel::ReleaseResult::Nothing);
  EXPECT_EQ(m_model.ReleaseReservation(0), CTimesConsoleModel::ReleaseResult::Released);
  EXPECT_EQ(LineTexts(m_race).front(), "012> 01:30:00.00");
  EXPECT_TRUE(m_doc.GetReservedTimes().empty());
}

TEST_F(TimesConsoleTest, TheControlDueSkipsReservedTimes) {
  Push(Reading(13, 10, 30, 0));
  // Reserved and with control bib 5 at once. It must neither be announced as due nor counted among
  // the times before the next control.
  Reserve(Push(Reading(13, 10, 31, 0), 5), 2);
  Push(Reading(13, 10, 32, 0));
  Push(Reading(13, 10, 33, 0), 17);
  m_model.Refill();
  CTimesConsoleModel::ControlDue due = m_model.GetControlDue();
  EXPECT_EQ(due.bib, 17);
  // The times at 10:30 and 10:32 stand before bib 17; the reserved one between them does not
  // count.
  EXPECT_EQ(due.count, 2);
  m_doc.GetPushedTimes().back()->m_wControlBib = 0;
  // With 17 removed only the reserved time still has a control bib, and the answer is 0 for none
  // due. No Refill is needed for this change.
  EXPECT_EQ(m_model.GetControlDue().bib, 0);
}

TEST_F(TimesConsoleTest, ControlBibsAreOneTo65535AndUniqueInTheList) {
  Push(Reading(13, 10, 30, 0), 17);
  Push(Reading(13, 10, 31, 0));
  m_model.Refill();
  using R = CTimesConsoleModel::ControlBibResult;
  // The limits are those of the 16-bit field that stores the bib: 65536 would wrap to 0 and so
  // remove it silently. A refused call leaves the time as it was.
  EXPECT_EQ(m_model.SetControlBib(1, 65536), R::OutOfRange);
  EXPECT_EQ(m_model.SetControlBib(1, -1), R::OutOfRange);
  EXPECT_EQ(m_model.SetControlBib(1, 17), R::AlreadyInList);
  EXPECT_EQ(m_model.SetControlBib(5, 3), R::NoLine);
  EXPECT_EQ(m_doc.GetPushedTimes()[1]->m_wControlBib, 0);
  EXPECT_EQ(m_model.SetControlBib(1, 65535), R::Set);
  EXPECT_EQ(m_doc.GetPushedTimes()[1]->m_wControlBib, 65535);
  // Zero is accepted as well and removes the control bib.
  EXPECT_EQ(m_model.SetControlBib(0, 0), R::Set);
  EXPECT_EQ(m_doc.GetPushedTimes()[0]->m_wControlBib, 0);
}

// The console's bib field

class ConsoleBibTest : public TimesConsoleTest {
 protected:
  ConsoleBibTest() {
    // Every question about a bib waits with the competition free.
    m_ui.onQuestion = [](const std::string&) {
      EXPECT_FALSE(GetDocLockHolder().has_value());
    };
  }
  /// Types a bib and presses Enter; returns the balloon it brought, empty for none.
  std::string TypeBib(CDlgTimes& d, const std::string& text) {
    // Comparing the number of popups before and after separates a new balloon from an old one that
    // still ends the list. Message boxes are not returned; they need a queued answer.
    const size_t before = m_ui.Popups().size();
    d.UserType(CDlgTimes::IDC_BIB, text);
    d.PressEnter();
    // Enter validates the bib and must not close the console as it would a plain dialog.
    EXPECT_FALSE(d.HasEnded());
    return m_ui.Popups().size() > before ? m_ui.Popups().back().text : std::string();
  }
};

TEST_F(ConsoleBibTest, RefusedBibsKeepTheTimePendingAndTheRunnerUnchanged) {
  CRunner& runner = AddBibRefusalCases();
  // This time has no control bib, so none of the cases meets a question and each refusal comes
  // straight from the checks.
  CPushedTime& first = Push(Reading(13, 10, 30, 0));
  struct Case {
    const char* typed;
    std::string balloon;   // empty: a message box instead
    std::string message;
  };
  // Each case fills either the balloon or the message. Bib 65578 is looked up in full and not as
  // 42, which exists and could be timed.
  const Case kCases[] = {
      {"abc", "Numéro de dossard invalide !", ""},
      {"0", "Numéro de dossard invalide !", ""},
      {"65578", "[65578]\nCe coureur ne figure pas dans la liste des inscrits !", ""},
      {"99", "[099]\nCe coureur ne figure pas dans la liste des inscrits !", ""},
      {"2", "[002]\nCoureur déjà arrivé !\n(Importation Couloir 4 - Série 2)", ""},
      {"80", "[080]\nCe coureur n'est inscrit dans aucune course !", ""},
      {"50", "[050]\nLa course de ce coureur n'est pas encore partie !\nOn ne peut lui "
             "affecter un temps !", ""},
      {"60", "", "Error#56300\nDetector Management"},
      {"70", "Le coureur numéro 70 (COUREUR70) serait arrivé avant le départ de sa course...",
       ""},
  };
  ASSERT_TRUE(OpenConsole([&](CDlgTimes& d) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.typed);
      if (!c.message.empty()) m_ui.QueueAnswer(ui::IDOK, c.message);
      EXPECT_EQ(TypeBib(d, c.typed), c.balloon);
      // Three have arrived, so the waiting time is 004, and it must still be 004 after each
      // refusal.
      EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_NEXT_NUMBER), "004");
      ASSERT_EQ(m_doc.GetPushedTimes().size(), 1u);
      EXPECT_EQ(m_doc.GetPushedTimes().front().get(), &first);
      EXPECT_FALSE(runner.GetRawTime().IsSet());
      EXPECT_EQ(d.GetFocusItem(), CDlgTimes::IDC_BIB);
      EXPECT_TRUE(d.IsItemEnabled(CDlgTimes::IDC_BIB));
    }
    d.PressEscape();
  }));
}

// The two questions keep their place in the order of the checks: a bib refused earlier is never
// asked about, and a Yes only leads to the checks that follow.
TEST_F(ConsoleBibTest, TheControlBibQuestionsKeepTheirPlaceAmongTheRefusals) {
  CRunner& runner = AddBibRefusalCases();
  CPushedTime& first = Push(Reading(13, 10, 30, 0), 17);
  Push(Reading(13, 10, 31, 0));
  // Notes bib 42 on the third time, so typing 42 can lead to both questions: the first time
  // belongs to 17, and 42 is expected later.
  Push(Reading(13, 10, 32, 0), 42);
  const std::string kMismatch = "associé au coureur 017 !\nEtes vous certain de vouloir saisir le dossard";
  const std::string kLater = "trouvé ailleurs en tant que temps de contrôle";
  struct Case {
    const char* typed;
    std::vector<std::pair<int, std::string>> answers;  // the questions asked, in order
    std::string balloon;                               // empty: none
    std::string message;                               // a message box instead
  };
  // An empty answer list means that no question may appear. For 42, No ends the entry without a
  // balloon, and Yes leads to the second question. For 50, 60 and 70 a Yes to the only question
  // still ends in the race's own refusal.
  const Case kCases[] = {
      {"abc", {}, "Numéro de dossard invalide !", ""},
      {"0", {}, "Numéro de dossard invalide !", ""},
      {"65578", {}, "[65578]\nCe coureur ne figure pas dans la liste des inscrits !", ""},
      {"2", {}, "[002]\nCoureur déjà arrivé !\n(Importation Couloir 4 - Série 2)", ""},
      {"80", {}, "[080]\nCe coureur n'est inscrit dans aucune course !", ""},
      {"42", {{ui::IDNO, kMismatch + " 042 ?"}}, "", ""},
      {"42", {{ui::IDYES, kMismatch + " 042 ?"}, {ui::IDNO, "(042) " + kLater}}, "", ""},
      {"50", {{ui::IDYES, kMismatch + " 050 ?"}},
       "[050]\nLa course de ce coureur n'est pas encore partie !\nOn ne peut lui affecter un "
       "temps !", ""},
      {"60", {{ui::IDYES, kMismatch + " 060 ?"}}, "", "Error#56300\nDetector Management"},
      {"70", {{ui::IDYES, kMismatch + " 070 ?"}},
       "Le coureur numéro 70 (COUREUR70) serait arrivé avant le départ de sa course...", ""},
  };
  ASSERT_TRUE(OpenConsole([&](CDlgTimes& d) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.typed);
      for (const auto& [answer, question] : c.answers) m_ui.QueueAnswer(answer, question);
      if (!c.message.empty()) m_ui.QueueAnswer(ui::IDOK, c.message);
      EXPECT_EQ(TypeBib(d, c.typed), c.balloon);
      // Leftover answers would mean that an expected question was never asked; a question without
      // an answer is caught by the test's window system.
      EXPECT_EQ(m_ui.UnusedAnswers(), "");
      ASSERT_EQ(m_doc.GetPushedTimes().size(), 3u);
      EXPECT_EQ(m_doc.GetPushedTimes().front().get(), &first);
      EXPECT_EQ(first.m_wControlBib, 17);
      EXPECT_FALSE(runner.GetRawTime().IsSet());
      EXPECT_EQ(d.GetFocusItem(), CDlgTimes::IDC_BIB);
    }
    d.PressEscape();
  }));
  for (int32_t bib : {50, 60, 70}) EXPECT_FALSE(m_doc.FindRunnerWithBib(bib)->GetRawTime().IsSet());
}

TEST_F(ConsoleBibTest, AGivenBibTimesTheRunnerAndShowsAsTheLastBib) {
  AddClassified(3);
  CRunner& runner = AddRunner(42, *m_race);
  Push(Reading(13, 10, 30, 0));
  Push(Reading(13, 10, 31, 0));
  ASSERT_TRUE(OpenConsole([&](CDlgTimes& d) {
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_LAST_BIB), "");
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_CONTROL_TEXT), "Aucun Contrôle");
    EXPECT_EQ(TypeBib(d, "42"), "");
    EXPECT_EQ(runner.GetRawTime(), Reading(13, 10, 30, 0));
    // Three arrived from 10:00:00 to 10:00:02, so the 10:30:00 ranks fourth, and the time left
    // over is renumbered from the new count to 005.
    EXPECT_EQ(runner.m_wGeneralRank, 4);
    EXPECT_EQ(ConsoleLines(d), (std::vector<std::string>{"005> 01:31:00.00"}));
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_LAST_BIB), "042");
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_BIB), "");
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_NEXT_NUMBER), "005");
    EXPECT_TRUE(CDlgTimes::AreTimesAssigned());
    // The same bib again: already arrived.
    EXPECT_EQ(TypeBib(d, "42"), "[042]\nCoureur déjà arrivé !");
    d.PressEscape();
  }));
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(ConsoleBibTest, AQuestionMarkReservesAndADoubleClickReleases) {
  AddRunner(99, *m_race);  // someone still running: the console opens
  AddClassified(11);
  Push(Reading(13, 10, 30, 0));
  Push(Reading(13, 10, 31, 0));
  ASSERT_TRUE(OpenConsole([&](CDlgTimes& d) {
    EXPECT_EQ(TypeBib(d, "?"), "");
    EXPECT_EQ(ConsoleLines(d),
              (std::vector<std::string>{"(012) 01:30:00.00", "013> 01:31:00.00"}));
    ui::Color text = 0;
    ui::Color back = 0;
    // Asks the list's row source for the colours as the control would when drawing, which shows
    // that the model's red for reserved times reaches the screen.
    ASSERT_TRUE(d.GetList(CDlgTimes::IDC_TIMES).GetRowSource()->GetCellColors(0, 0, false, text,
                                                                         back));
    EXPECT_EQ(text, ui::Rgb(192, 0, 0));
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_NEXT_NUMBER), "013");
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_BIB), "");
    m_ui.QueueAnswer(ui::IDYES, "Ce temps était réservé");
    // On a reserved line a double click asks whether to release it, and Yes gives the time its
    // number 012 back. On an ordinary line the same gesture opens the control bib prompt.
    ASSERT_TRUE(d.GetList(CDlgTimes::IDC_TIMES).UserDoubleClickRow(0));
    EXPECT_EQ(ConsoleLines(d).front(), "012> 01:30:00.00");
    EXPECT_TRUE(m_doc.GetReservedTimes().empty());
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_NEXT_NUMBER), "012");
    d.PressEscape();
  }));
}

TEST_F(ConsoleBibTest, ControlBibsAskBeforeAnotherBibTakesTheirTime) {
  AddClassified(3);
  CRunner& runner = AddRunner(42, *m_race);
  Push(Reading(13, 10, 30, 0), 17);
  Push(Reading(13, 10, 31, 0));
  Push(Reading(13, 10, 32, 0));
  ASSERT_TRUE(OpenConsole([&](CDlgTimes& d) {
    // The control bib belongs to the very next time, hence "Maintenant", with only the matching
    // indicator visible.
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_CONTROL_TEXT), "017 Maintenant !!!");
    EXPECT_TRUE(d.IsItemVisible(CDlgTimes::IDC_CONTROL_NOW));
    EXPECT_FALSE(d.IsItemVisible(CDlgTimes::IDC_CONTROL_NEXT));
    m_ui.QueueAnswer(ui::IDNO, "associé au coureur 017 !\nEtes vous certain de vouloir saisir "
                               "le dossard 042 ?");
    EXPECT_EQ(TypeBib(d, "42"), "");
    EXPECT_FALSE(runner.GetRawTime().IsSet());
    EXPECT_EQ(m_doc.GetPushedTimes().size(), 3u);
    // 42 as the control bib of the third time instead.
    m_doc.GetPushedTimes()[0]->m_wControlBib = 0;
    m_doc.GetPushedTimes()[2]->m_wControlBib = 42;
    m_ui.QueueAnswer(ui::IDNO, "de dossard (042) trouvé ailleurs");
    EXPECT_EQ(TypeBib(d, "42"), "");
    EXPECT_EQ(m_doc.GetPushedTimes().size(), 3u);
    // Yes gives the time all the same.
    m_ui.QueueAnswer(ui::IDYES, "de dossard (042) trouvé ailleurs");
    EXPECT_EQ(TypeBib(d, "42"), "");
    EXPECT_EQ(runner.GetRawTime(), Reading(13, 10, 30, 0));
    // After the first time is gone, one ordinary time stands before the one of 42, which reads as
    // next but one: "Suivant" and not "Maintenant".
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_CONTROL_TEXT), "042 Suivant !!!");
    d.PressEscape();
  }));
}

TEST_F(ConsoleBibTest, TheIndicatorCountsTheTimesBeforeTheControlBib) {
  AddRunner(99, *m_race);  // someone still running: the console opens
  Push(Reading(13, 10, 30, 0));
  Reserve(Push(Reading(13, 10, 30, 500)), 9);
  Push(Reading(13, 10, 31, 0));
  Push(Reading(13, 10, 32, 0), 17);
  ASSERT_TRUE(OpenConsole([&](CDlgTimes& d) {
    // Four times wait, but the reserved one is left out, so two stand before bib 17. From a
    // distance of two on, neither indicator is shown.
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_CONTROL_TEXT), "017 dans 2 temps");
    EXPECT_FALSE(d.IsItemVisible(CDlgTimes::IDC_CONTROL_NOW));
    EXPECT_FALSE(d.IsItemVisible(CDlgTimes::IDC_CONTROL_NEXT));
    d.PressEscape();
  }));
}

TEST_F(ConsoleBibTest, TheControlBibPromptSetsRemovesAndRefuses) {
  AddRunner(99, *m_race);  // someone still running: the console opens
  Push(Reading(13, 10, 30, 0), 17);
  Push(Reading(13, 10, 31, 0));
  // Queues one use of the prompt. `expectOpen` means that the value is out of range: the prompt
  // must then show its balloon and stay open until it is cancelled.
  const auto answer = [this](const char* typed, bool expectOpen) {
    m_ui.QueueDialog(CDlgGetBibNumber::IDD, [this, typed, expectOpen](ui::Dialog& p) {
      // The prompt waits with the competition free.
      EXPECT_FALSE(GetDocLockHolder().has_value());
      p.UserType(CDlgGetBibNumber::IDC_BIB, typed);
      const size_t before = m_ui.Popups().size();
      p.PressEnter();
      EXPECT_EQ(p.HasEnded(), !expectOpen);
      if (expectOpen) {
        EXPECT_EQ(m_ui.Popups().size(), before + 1);
        // EXPECT does not stop the test, so this guard keeps back() from being called on a list
        // that may be empty.
        if (m_ui.Popups().size() > before) {
          EXPECT_EQ(m_ui.Popups().back().text, "Le dossard doit être compris entre 0 et 65535.");
        }
      }
      if (!p.HasEnded()) p.PressEscape();
    });
  };
  ASSERT_TRUE(OpenConsole([&](CDlgTimes& d) {
    ui::ListControl& list = d.GetList(CDlgTimes::IDC_TIMES);
    list.ClearSelection();
    list.SelectRow(1);
    answer("65536", true);  // refused at the prompt, which is then cancelled
    ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_CONTROL_BIB));
    EXPECT_EQ(m_doc.GetPushedTimes()[1]->m_wControlBib, 0);
    const size_t before = m_ui.Popups().size();
    // 17 lies in the valid range, so the prompt accepts it and closes. Only the console knows that
    // it is already on another line and refuses it afterwards.
    answer("17", false);
    ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_CONTROL_BIB));
    ASSERT_EQ(m_ui.Popups().size(), before + 1);
    EXPECT_EQ(m_ui.Popups().back().text, "Dossard déjà présent dans cette liste");
    EXPECT_EQ(m_doc.GetPushedTimes()[1]->m_wControlBib, 0);
    answer("23", false);
    ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_CONTROL_BIB));
    EXPECT_EQ(m_doc.GetPushedTimes()[1]->m_wControlBib, 23);
    EXPECT_EQ(ConsoleLines(d)[1], "002> 01:31:00.00 (023)");
    // A double click on a numbered time opens the same prompt: 0 removes the control bib.
    answer("0", false);
    ASSERT_TRUE(list.UserDoubleClickRow(0));
    EXPECT_EQ(m_doc.GetPushedTimes()[0]->m_wControlBib, 0);
    // With 17 removed from the first time, the next control bib is 23 on the second.
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_CONTROL_TEXT), "023 Suivant !!!");
    d.PressEscape();
  }));
}

TEST_F(ConsoleBibTest, CrossModeRefusesReservationsAndPlacesBibsBehindTheLastFinisher) {
  m_doc.m_bLanesCarryBibs = 1;
  AddClassified(2);
  CRunner& a = AddRunner(41, *m_race);
  CRunner& b = AddRunner(42, *m_race);
  CRunner& c = AddRunner(43, *m_race);
  ASSERT_TRUE(OpenConsole([&](CDlgTimes& d) {
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_CONTROL_TEXT), "Mode Cross");
    EXPECT_TRUE(d.IsItemEnabled(CDlgTimes::IDC_BIB));
    // Cross mode has no reservations, so the question mark is refused with a balloon. The bib
    // field is enabled although no time waits.
    EXPECT_EQ(TypeBib(d, "?"), "Pas de réservation de temps en mode cross !");
    for (const char* bib : {"43", "41", "42"}) EXPECT_EQ(TypeBib(d, bib), "");
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_LAST_BIB), "042");
    d.PressEscape();
  }));
  const CChrono last = Reading(13, 10, 0, 1);
  // The days follow the typing order 43, 41, 42, starting from the last finisher at 10:00:01.
  EXPECT_EQ(c.GetRawTime().GetDayCount(), last.GetDayCount() + 1);
  EXPECT_EQ(a.GetRawTime().GetDayCount(), last.GetDayCount() + 2);
  EXPECT_EQ(b.GetRawTime().GetDayCount(), last.GetDayCount() + 3);
}

// "Valider N° dossard" follows the bib field: offered while a time waits for a bib, and in cross
// mode, where a bib takes a place behind the last finisher without one.
TEST_F(ConsoleBibTest, ValidatingABibIsOfferedOnlyWhereTheBibCanGo) {
  AddClassified(1);
  CRunner& runner = AddRunner(42, *m_race);
  SetClock(10, 5, 0);
  ASSERT_TRUE(OpenConsole([&](CDlgTimes& d) {
    using T = CDlgTimes;
    EXPECT_FALSE(d.IsItemEnabled(T::IDC_BIB));
    EXPECT_FALSE(d.IsItemEnabled(T::IDC_VALIDATE_BIB)) << "no time waits";
    EXPECT_FALSE(d.UserClick(T::IDC_VALIDATE_BIB));
    // Enter on the disabled default button does nothing either (an unexpected message box
    // would fail the test).
    EXPECT_FALSE(d.PressEnter());
    // Taking one time is what enables the bib field and the button; giving that time away disables
    // the button again.
    ASSERT_TRUE(d.UserClick(T::IDC_ONE_TIME));
    EXPECT_TRUE(d.IsItemEnabled(T::IDC_VALIDATE_BIB)) << "a time waits";
    EXPECT_TRUE(d.IsItemEnabled(T::IDC_BIB));
    ASSERT_TRUE(d.UserType(T::IDC_BIB, "42"));
    ASSERT_TRUE(d.UserClick(T::IDC_VALIDATE_BIB));
    EXPECT_EQ(runner.GetRawTime(), Reading(13, 10, 5, 0));
    EXPECT_FALSE(d.IsItemEnabled(T::IDC_VALIDATE_BIB)) << "the time went to the runner";
    d.PressEscape();
  }));
  m_doc.m_bLanesCarryBibs = 1;
  // Bib 42 arrived in the first sitting, so without another runner the console would not open a
  // second time.
  AddRunner(43, *m_race);
  ASSERT_TRUE(OpenConsole([&](CDlgTimes& d) {
    using T = CDlgTimes;
    EXPECT_TRUE(d.IsItemEnabled(T::IDC_BIB));
    EXPECT_TRUE(d.IsItemEnabled(T::IDC_VALIDATE_BIB)) << "cross mode needs no time";
    ASSERT_TRUE(d.UserType(T::IDC_BIB, "43"));
    ASSERT_TRUE(d.UserClick(T::IDC_VALIDATE_BIB));
    EXPECT_EQ(d.GetItemText(T::IDC_LAST_BIB), "043");
    d.PressEscape();
  }));
}

TEST_F(ConsoleBibTest, ASingleDetectorTakesTheTimeAsADetection) {
  // The console shows only classic races: the single-detector race is reached by its bib.
  CCourse& d20 = AddRace("D20", {"D20"});
  d20.m_startTime = Reading(13, 9, 0, 0);
  d20.GetDetector(0).m_referenceTime = At(9, 0, 0);  // the start, as a time of day
  CRunner& runner = AddRunner(42, d20);
  CCourse& closed = AddRace("Fermée", {"D20"});
  closed.m_startTime = Reading(13, 9, 0, 0);
  // This race accepts no more detections. Typing its bib brings a message box instead of a
  // balloon, and neither the runner nor the waiting times change.
  closed.m_bIgnoreAllDetections = 1;
  CRunner& refused = AddRunner(43, closed);
  CRunner& unwilling = AddRunner(44, d20);
  unwilling.m_bRefusesDetections = 1;
  Push(Reading(13, 10, 30, 0));
  Push(Reading(13, 10, 31, 0));
  ASSERT_TRUE(OpenConsole([&](CDlgTimes& d) {
    m_ui.QueueAnswer(ui::IDOK, "La course de ce coureur n'accepte plus de temps !");
    EXPECT_EQ(TypeBib(d, "43"), "");
    EXPECT_EQ(refused.CountDetections("D20", false), 0);
    EXPECT_EQ(m_doc.GetPushedTimes().size(), 2u);
    // The competition refuses the detection: the time stays pending and the refusal shows.
    EXPECT_EQ(TypeBib(d, "44").substr(0, 6), "[044]\n");
    EXPECT_EQ(unwilling.CountDetections("D20", false), 0);
    EXPECT_FALSE(unwilling.GetRawTime().IsSet());
    EXPECT_EQ(m_doc.GetPushedTimes().size(), 2u);
    EXPECT_EQ(TypeBib(d, "42"), "");
    EXPECT_EQ(m_doc.GetPushedTimes().size(), 1u);
    d.PressEscape();
  }));
  // The time goes in as a passing at the detector, and the raw time follows from it: 10:30:00, the
  // first of the two that waited.
  EXPECT_EQ(runner.CountDetections("D20", false), 1);
  EXPECT_TRUE(runner.IsClassified());
  EXPECT_EQ(runner.GetRawTime(), Reading(13, 10, 30, 0));
}

// In the users' zone a console time becomes the detection of the time of day the clocks
// showed when it was taken, also when the clocks changed before the bib is typed: a time of the
// night given its bib at noon on the day summer time begins or ends.
TEST_F(ConsoleBibTest, AConsoleTimeIsDetectedAtTheTimeTheClocksShowedInTheParisZone) {
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  const auto local = [](const testkit::ZoneDay& d, int hour, int minute, int ms) {
    CChrono reading;
    reading.SetTime(0, 0, testkit::LocalSeconds(2026, d.month, d.day, hour, minute), ms);
    return reading;
  };
  int32_t bib = 40;
  for (const testkit::ZoneDay& d : testkit::kParisZoneDays) {
    // Each day is tried twice: a time taken at 1:30 and typed at 12:45, with the clock change
    // possibly in between, and one taken at 9:30 and typed at 9:45 as the ordinary case.
    for (const auto& [taken, typed] : {std::pair{1, 12}, std::pair{9, 9}}) {
      SCOPED_TRACE(std::string(d.why) + ", taken at " + std::to_string(taken) + ":30, typed at " +
                   std::to_string(typed) + ":45");
      // A new bib and race for each round, so a detection from an earlier round cannot satisfy the
      // count of one.
      ++bib;
      m_doc.GetPushedTimes().clear();
      CCourse& race = AddRace("D20 " + std::to_string(bib), {"D20"});
      race.m_startTime = local(d, 0, 45, 0);
      race.GetDetector(0).m_referenceTime = At(0, 45, 0);
      CRunner& runner = AddRunner(bib, race);
      Push(local(d, taken, 30, 120));
      // The clock stands at the moment of typing, so a conversion that used the zone offset of now
      // instead of that of the taken time would be an hour off.
      m_clock.Clock().Set(std::chrono::system_clock::time_point(
          std::chrono::seconds(local(d, typed, 45, 0).GetSecondsField())));
      ASSERT_TRUE(OpenConsole([&](CDlgTimes& console) {
        EXPECT_EQ(TypeBib(console, std::to_string(bib)), "");
        console.PressEscape();
      }));
      ASSERT_EQ(runner.CountDetections("D20", false), 1);
      ASSERT_FALSE(runner.m_passings.empty());
      // Only the time of day counts: a time taken at 1:30 must read 01:30:00.120 whatever the
      // offset is when the bib is typed.
      EXPECT_EQ(runner.m_passings.back()->m_time.Format(), At(taken, 30, 0, 120).Format());
    }
  }
}

TEST_F(ConsoleBibTest, TheTimedRunnerGoesToTheResultMonitorsAsOneSafeLine) {
  // Port 0 lets the system choose a free port, which is asked for afterwards.
  ASSERT_TRUE(StartResultServer(0));
  // Stops the server also when an ASSERT leaves the test early. It is declared before the client,
  // so the client is destroyed first.
  struct Stop {
    ~Stop() { StopResultServer(); }
  } stop;
  detection_test::LoopbackClient monitor(GetResultServerPort());
  // The line is sent only to monitors already connected, so the test waits until the server has
  // counted this one.
  ASSERT_TRUE(detection_test::WaitFor([] { return GetResultMonitorCount() == 1; }));
  m_race->m_dDistance = 10.5;
  // The backslash separates the fields of the line and a line break ends it. The names contain
  // both on purpose: neither may add a field or split the record.
  m_race->m_strName = "10\\km";
  m_doc.m_strNation = "FRA";
  AddClassified(2);
  CRunner& runner = AddRunner(42, *m_race);
  runner.m_strLastName = "DU\\PONT\r\nX";
  runner.m_strFirstName = "Jean";
  runner.SetUserField(0, "a\\b");
  runner.SetUserField(24, "fin");
  CTeam club;
  club.m_strName = "AC\\Ville";
  runner.m_pTeam = &club;
  CTeam marker;
  marker.m_strName = "Élite\r\n";
  runner.m_pMarker = &marker;
  // The teams are local variables while the runner lives in the document. Being declared after
  // them, this object runs first and clears the pointers before the teams are gone.
  struct Unlink {
    CRunner& runner;
    ~Unlink() { runner.m_pTeam = runner.m_pMarker = nullptr; }
  } unlink{runner};
  Push(Reading(13, 9, 59, 58, 450));  // 00:59:58.45, sent rounded up to the second
  ASSERT_TRUE(OpenConsole([&](CDlgTimes& d) {
    EXPECT_EQ(TypeBib(d, "42"), "");
    d.PressEscape();
  }));
  const std::optional<std::string> line = monitor.ReadLine();
  ASSERT_TRUE(line.has_value());
  // The unique id: the date (yyyymmdd), the time (hhmmss) and a four-digit counter.
  const size_t idStart = std::string("RES:1 07\\").size();
  const size_t idEnd = line->find('\\', idStart);
  ASSERT_NE(idEnd, std::string::npos);
  // The id depends on the moment of sending, so only its form is checked, 8 + 6 + 4 digits, and it
  // is then put into the expected line.
  const std::string id = line->substr(idStart, idEnd - idStart);
  EXPECT_EQ(id.size(), 18u) << id;
  EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
      << id;
  // The line as written by hand from the record's fields, the unique id left to its form.
  std::string expected = testkit::ReadFile(testkit::DataDir() / "timing/console_result_line.txt");
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(expected.substr(expected.size() - 2), "\r\n");
  // The file's line ending is cut because ReadLine returns the line without it.
  expected.erase(expected.size() - 2);
  const size_t idAt = expected.find("{ID}");
  ASSERT_NE(idAt, std::string::npos);
  expected.replace(idAt, 4, id);
  EXPECT_EQ(*line, expected);
  // 48 fields: 22 before the user fields, 25 user fields, the marker.
  EXPECT_EQ(std::count(line->begin(), line->end(), '\\'), 48);
}

// The result monitors' global distance counts the race's passings at the detector. Kept between
// the console's detections, it is counted from the runners once, not at every bib given, and
// stays right through a photo-finish result file read between two sittings of the console that
// ends a runner's mark: the lap his mark kept aside counts again from then on.
TEST_F(ConsoleBibTest, TheGlobalDistanceIsCountedOnceAndFollowsAPhotoFinishFile) {
  detection_test::GlobalDistanceMonitor monitor;
  ASSERT_TRUE(monitor.Ready());
  CCourse& laps = AddRace("Tours", {"T"});
  laps.m_startTime = Reading(13, 9, 0, 0);
  CDozDetector& lap = laps.GetDetector(0);
  lap.m_referenceTime = At(9, 0, 0);
  // A lap at an intermediate detector does not make the runner arrive, which is why bib 43 can be
  // typed twice below. Ten passings leave room for that.
  lap.m_wRole = CDozDetector::kRoleIntermediate;
  lap.m_nMaxPassings = 10;
  CRunner& stopped = AddRunner(41, laps);
  stopped.m_strLastName = "DUPONT";
  stopped.m_strFirstName = "Jean";
  stopped.m_bStopped = 1;
  AddRunner(42, laps);
  AddRunner(43, laps);
  // Bib 41's lap comes by the link while he is stopped (DNF): kept aside, counted nowhere.
  {
    CDozResultItem item;
    item.m_nNumber = item.m_nStoredNumber = 41;
    item.m_time = At(10, 0, 0);
    item.m_strDetectorId = "T";
    std::string reply;
    int32_t status = 0;
    // The answer is ignored on purpose. What matters is the count that follows: the lap of a
    // stopped runner is not counted.
    static_cast<void>(m_doc.PushDetection(item, reply, status));
    ASSERT_EQ(stopped.CountDetections("T", false), 0);
  }
  // The counter runs on for the document's life, so the test takes a starting value and compares
  // the difference.
  const uint64_t walks = m_doc.GetRacePassingsWalks();
  // The race's passings at T the monitor is told with the lap of the bib typed.
  const auto lapOf = [&](CDlgTimes& d, int32_t bib) -> std::string {
    EXPECT_EQ(TypeBib(d, std::to_string(bib)), "");
    return monitor.NextCount();
  };
  // Four times for four laps: one is used in the first sitting and three in the second.
  for (int minute = 1; minute <= 4; ++minute) Push(Reading(13, 10, minute, 0));
  ASSERT_TRUE(OpenConsole([&](CDlgTimes& d) {
    EXPECT_EQ(lapOf(d, 42), "1");
    d.PressEscape();
  }));
  // The photo-finish gives bib 41 a time: his mark ends, his lap counts.
  const std::string path = (m_root.Path() / "heat.lif").string();
  // The file gives bib 41 a time of 1:05:00, which ends his mark. It is read between the two
  // sittings, so a total kept from the first would be out of date.
  testkit::WriteFile(path, "1,1,1,Tours,,,,,,10\r\n1,41,1,DUPONT,Jean,,1:05:00.00\r\n");
  m_ui.QueueFile(path, 2);
  m_doc.OnImportLynxFile();
  ASSERT_EQ(stopped.m_bStopped, 0);
  EXPECT_EQ(stopped.CountDetections("T", false), 1);
  // Timed by the file, bib 41 takes no console time any more; the others' laps count his.
  ASSERT_TRUE(OpenConsole([&](CDlgTimes& d) {
    // Bib 42's first lap, bib 41's lap that counts again and this one make 3. A total kept without
    // noticing the file would give 2.
    EXPECT_EQ(lapOf(d, 43), "3");
    EXPECT_EQ(lapOf(d, 42), "4");
    EXPECT_EQ(lapOf(d, 43), "5");
    d.PressEscape();
  }));
  // Four bibs are typed but the runners are walked only twice: at the first lap, and once after
  // the file made the kept total invalid.
  EXPECT_EQ(m_doc.GetRacePassingsWalks() - walks, 2u)
      << "the race's runners counted at the first lap and after the file, not at every bib";
}

// A finish time earlier than the race's start, on every road a time takes: the detection link,
// a detection file (for a known runner and for a bib that makes a new "?Dossard" runner) and the
// console. None ranks the runner; what a detector saw stays among the runner's passings and is
// logged, the link answers with a refusal, and a later real finish ranks the runner as usual.
TEST_F(ConsoleBibTest, ATimeBeforeTheStartRanksNobodyOnAnyRoad) {
  CCourse& trail = AddRace("Trail", {"TA"});
  for (int32_t bib : {4, 5, 6}) AddRunner(bib, trail);
  // Lets the unknown bibs 9 and 10 become runners, so the roads can be tried with newly made
  // runners too.
  g_bAutoCreateRunners = true;
  ASSERT_TRUE(StartDetectionServer(0));
  StartDetectionProcessingThread();
  // Ends the processing thread before the server, the reverse of the starting order, also when an
  // ASSERT leaves the test early.
  struct Stop {
    ~Stop() {
      StopDetectionProcessingThread();
      StopDetectionServer();
    }
  } stop;
  detection_test::LoopbackClient link(GetDetectionServerPort());
  // The link starts the race: its detector's clock reads 11:51:50 at the start.
  EXPECT_EQ(link.Ask("StartRace \"Trail\" 11:51:50\n"), "NFO:10 1");
  const std::string path = (m_root.Path() / "early.txt").string();
  // One line for a registered runner and one for an unknown bib, so a single import covers two
  // roads.
  testkit::WriteFile(path, "TA 5 11:45:00.00\r\nTA 10 11:46:00.00\r\n");

  // `send` puts a time on one road and returns that road's answer as text. The cases run in order:
  // the fourth sends nothing and only looks at bib 10, which the import of the third created.
  struct Road {
    std::function<std::string()> send;
    const char* answer;
    int32_t bib;
    size_t passings;
    const char* why;
  };
  const Road kRoads[] = {
      {[&] { return link.Ask("AddDozClock TA 4 11:45:00\n").value_or("none"); },
       "ERR:-4 AddDozClock TA 4 11:45:00", 4, 1, "the link, a registered runner"},
      {[&] { return link.Ask("AddDozClock TA 9 11:45:00\n").value_or("none"); },
       "ERR:-4 AddDozClock TA 9 11:45:00", 9, 1, "the link, a bib that makes a new runner"},
      {[&] {
         // The import is called directly, so the caller has to hold the competition. The lock ends
         // with this function, before the checks take their own.
         CDocLocker lock("OnImportDozResults");
         return std::to_string(m_doc.ImportDetectionFile(path, true));
       },
       "1", 5, 1, "a detection file: one runner added, no time"},
      {[] { return std::string("1"); }, "1", 10, 1, "the same file, the new runner"},
      {[&] {
         Push(Reading(13, 11, 45, 0));
         std::string balloon;
         EXPECT_TRUE(OpenConsole([&](CDlgTimes& d) {
           balloon = TypeBib(d, "6");
           d.PressEscape();
         }));
         return balloon;
       },
       "Le coureur numéro 6 (COUREUR6) serait arrivé avant le départ de sa course...", 6, 0,
       "the console refuses the time, which stays waiting"},
  };
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.why);
    EXPECT_EQ(road.send(), road.answer);
    // Taken after the road has run, because the console and the link need the competition free. It
    // covers the checks of this round and is released before the next.
    CDocLocker lock("test");
    // Ranks are worked out afresh, so a rank of 0 shows that the early time does not count and not
    // merely that nobody has ranked yet.
    m_doc.RecomputeRunnerRanks();
    CRunner* runner = m_doc.FindRunnerWithBib(road.bib);
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(runner->m_passings.size(), road.passings) << "nothing is lost";
    EXPECT_FALSE(runner->IsClassified());
    EXPECT_EQ(runner->m_wGeneralRank, 0);
  }
  {
    CDocLocker lock("test");
    EXPECT_EQ(m_doc.FindRunnerWithBib(9)->m_strLastName, "?Dossard");
    EXPECT_EQ(m_doc.FindRunnerWithBib(10)->m_strLastName, "?Dossard");
    // The time refused by the console is still the only one waiting; the other roads put nothing
    // in this list.
    ASSERT_EQ(m_doc.GetPushedTimes().size(), 1u);
  }
  const DetectionImportSummary summary = GetLastDetectionImportSummary();
  // Both lines of the file were read and both discarded as times, yet one runner was added: bib
  // 10.
  EXPECT_EQ(summary.nProcessed, 2);
  EXPECT_EQ(summary.nDiscarded, 2);
  EXPECT_EQ(summary.nNewTimes, 0);
  EXPECT_EQ(summary.nRunnersAdded, 1);
  // The log tells each kept time apart: the window for the link, the import's own log for the
  // file.
  const std::string window = m_log.Text();
  // The detector's clock read 11:51:50 at the start, so 11:45:00 is 6 minutes 50 seconds before it
  // and is logged as -00:06:50.00.
  for (const char* line : {"Détecteur TA : Temps -00:06:50.00 (11:45:00.00) antérieur au départ "
                           "de la course [Trail] pour le coureur 4 (COUREUR4 ) : conservé",
                           "Détecteur TA : Temps -00:06:50.00 (11:45:00.00) antérieur au départ "
                           "de la course [Trail] pour le coureur 9 (?Dossard #9) : conservé"}) {
    EXPECT_NE(window.find(line), std::string::npos) << line << "\n" << window;
  }
  const std::string named = "Le détail de cet import est dans le fichier ";
  const size_t at = window.find(named);
  ASSERT_NE(at, std::string::npos);
  // The window's log names the file of the import's own log. The path runs from the end of that
  // phrase to the end of the line.
  const std::string importLog = testkit::ReadFile(
      window.substr(at + named.size(), window.find_first_of("\r\n", at) - at - named.size()));
  EXPECT_NE(importLog.find("pour le coureur 5 (COUREUR5 ) : conservé"), std::string::npos)
      << importLog;
  EXPECT_NE(importLog.find("pour le coureur 10 (?Dossard #10) : conservé"), std::string::npos)
      << importLog;

  // The runner's real finish: ranked first, on the time after the start.
  const std::optional<std::string> finish = link.Ask("AddDozClock TA 4 12:30:00\n");
  ASSERT_TRUE(finish.has_value());
  EXPECT_EQ(finish->rfind("RES:", 0), 0u) << *finish;
  CDocLocker lock("test");
  m_doc.RecomputeRunnerRanks();
  const CRunner& ranked = *m_doc.FindRunnerWithBib(4);
  EXPECT_EQ(ranked.m_wGeneralRank, 1);
  EXPECT_EQ(ranked.GetRaceTimeText("??:??:??"), "00:38:10.00");
  // The early passing is still there beside the real finish, but only the later one counts for the
  // rank.
  EXPECT_EQ(ranked.m_passings.size(), 2u);
}

}  // namespace
