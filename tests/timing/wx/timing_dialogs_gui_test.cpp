/*
 * Drives the timing dialogs on real windows through the wx backend and checks their texts, enabled
 * states, layout and results, leaving a picture of each in the working directory. A test first
 * queues a player, then opens the dialog with a modal call that blocks; the player receives the
 * shown dialog, acts as the user, saves the picture and closes it. Back in the test, the end code
 * and a flag set by the player show that the script ran to its end. The fixture supplies a
 * document with two races, and the dialogs work on that document's own lists. Some dialogs and
 * rules keep state outside their objects, so tests clear or set that state before opening a
 * window.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "controls/wx/dialog_checks.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "timing/dlg_alerts.h"
#include "timing/dlg_alter_chronos.h"
#include "timing/dlg_chrono.h"
#include "timing/dlg_export_detections.h"
#include "timing/dlg_detections_options.h"
#include "timing/dlg_detectors.h"
#include "timing/dlg_insert_detections.h"
#include "timing/dlg_intermediate_detector.h"
#include "timing/dlg_manual_times.h"
#include "timing/dlg_over_midnight.h"
#include "timing/dlg_permute.h"
#include "timing/dlg_recalage.h"
#include "timing/dlg_redef_time.h"
#include "timing/dlg_refuse_race_detections.h"
#include "timing/dlg_time_number.h"
#include "timing/dlg_times.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

namespace {

using namespace std::chrono_literals;

// The picture lands in the directory the test is run from, not in the fixture's data root, so it
// is still there once the test is over.
std::string TimingDialogsGuiPicturePath(const char* name) {
  return (std::filesystem::current_path() / name).string();
}

// Holds a document with two races for the tests to open windows on. Index 0 is the half marathon
// with one detector, "A"; index 1 is the 10 km with none. Tests pick a race by that index, so the
// order of the names in the constructor matters.
class TimingDialogsGui : public ::testing::Test {
 protected:
  TimingDialogsGui() {
    g_bLangFR = true;
    g_strClassicDetector = "31";
    // Called on the class, not on a window: this state outlives a dialog, and a race start window
    // opened by an earlier test must not influence this one.
    CDlgChrono::ForgetRunState();
    for (const char* name : {"Semi-marathon de la Côte", "10 km"}) {
      auto race = std::make_unique<CCourse>();
      race->m_strName = name;
      // The plain pointer is taken before the move, because `race` is null once the document has
      // received it.
      m_races.push_back(race.get());
      m_doc.InsertObject(std::move(race));
    }
    // One detector is enough to make this a detector race: the start window then marks it
    // "[Detections]" and asks its question when the race is started. The other race is left
    // without, so both kinds are listed.
    m_races[0]->GetDetector(0).m_strId = "A";
    m_races[0]->m_wDetectorCount = 1;
  }

  // The finish console on the competition's lists, until it closes; its end code.
  int RunFinishConsole() {
    // The console is handed the addresses of the document's lists, not copies. What it captures or
    // gives away can therefore be read from `m_doc` after it closes, as the test on the captured
    // times does.
    CDlgTimes console;
    console.SetRaceList(&m_doc.GetRaceList());
    console.SetRunnerList(&m_doc.GetRunnerList());
    console.SetChronoList(&m_doc.GetPushedTimes());
    console.SetReservedChronoList(&m_doc.GetReservedTimes());
    console.SetDoc(&m_doc);
    return console.RunConsole();
  }

  // Members are built in this order and destroyed in reverse, so the data root exists before the
  // document and outlasts it.
  testkit::DataRoot m_root;
  CRimboDoc m_doc;
  // Not owners: the races were handed to the document, and these pointers hold as long as it keeps
  // them.
  std::vector<CCourse*> m_races;
};

}  // namespace

// The race start window: both races listed, the detector race marked; both started at once,
// the start shown and the clock running; then the re-alignment prompts, each on real windows.
TEST_F(TimingDialogsGui, RaceStartWindowAndItsPrompts) {
  // Set near the end of the player. A failed ASSERT inside the lambda returns from the lambda
  // alone, so the flag staying false is what tells the test body that the script was cut short.
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetWindowText(), "Démarrage de Course");
    ui::ListControl& list = d.GetList(CDlgChrono::IDC_RACES);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetCellText(0, 0), "[Detections] Semi-marathon de la Côte");
    EXPECT_GT(d.GetControlClientRect(CDlgChrono::IDC_RACES).Height(), 60);
    ExpectControlsInsideAndApart(d);
    // The first race is already chosen through SetSelectedRace below. This click, with true as its
    // second argument, has to add the second row to the choice and not replace it, or the check
    // that the first race has a start time would fail.
    ASSERT_TRUE(list.UserClickRow(1, true));
    // A race with chips: the detectors' question first.
    ui::wx::QueueDialogPlayer([](ui::Dialog& q) {
      // EXPECT and not ASSERT, so that the question is still answered with Yes when the wait
      // fails. The player is queued before the click on start because that click opens the
      // question and waits for its answer.
      EXPECT_TRUE(ui::wx::WaitUntilShown(q, 10s));
      EXPECT_TRUE(q.UserClick(ui::IDYES));
    });
    ASSERT_TRUE(d.UserClick(CDlgChrono::IDC_START));
    EXPECT_TRUE(m_races[0]->HasStartTime());
    EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_START), "Arrêter Chronomètre");
    // The clock moves on its own timer.
    const auto until = std::chrono::steady_clock::now() + 10s;
    // The timer's message is handled while messages are pumped, so a plain sleep here would leave
    // the clock empty. The limit of ten seconds uses the steady clock, which a change of the
    // system time does not move.
    while (d.GetItemText(CDlgChrono::IDC_ELAPSED).empty() &&
           std::chrono::steady_clock::now() < until)
      ui::PumpMessages();
    // The loop ends on a shown time as well as on the limit; this tells the two apart.
    EXPECT_FALSE(d.GetItemText(CDlgChrono::IDC_ELAPSED).empty());
    // Checked a second time because the start has changed the button's caption and filled the
    // clock, and longer texts can push controls into each other.
    ExpectControlsInsideAndApart(d);
    // Lets pending drawing take place before the picture is taken.
    ui::PumpMessages();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, TimingDialogsGuiPicturePath("race_start_window.png")));
    played = true;
    EXPECT_TRUE(d.UserClick(ui::IDOK));
  });
  CDlgChrono dlg;
  dlg.SetRaceList(&m_doc.GetRaceList());
  dlg.SetSelectedRace(m_races[0]);
  dlg.SetDoc(&m_doc);
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_TRUE(played);

  // A window is described by its picture's name and a function that builds it, so a dialog is
  // created when its turn comes and gone before the next one opens.
  struct Case {
    const char* picture;
    std::function<std::unique_ptr<ui::Dialog>()> make;
  };
  const Case cases[] = {
      {"race_realignment_prompt.png", [] { return std::make_unique<CDlgRecalage>(); }},
      {"runner_realignment.png",
       [this] {
         auto redef = std::make_unique<CDlgRedefTime>();
         redef->SetDoc(&m_doc);
         // The race without detectors serves here; the document and the race are set before the
         // window opens.
         redef->SetRace(m_races[1]);
         return redef;
       }},
  };
  for (const Case& c : cases) {
    // Puts the picture's name in the failure messages, since the same checks serve several
    // windows.
    SCOPED_TRACE(c.picture);
    bool shown = false;
    ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
      ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
      ExpectControlsInsideAndApart(d);
      ui::PumpMessages();
      EXPECT_TRUE(ui::wx::SaveWindowPicture(d, TimingDialogsGuiPicturePath(c.picture)));
      shown = true;
      EXPECT_TRUE(d.PressEscape());
    });
    std::unique_ptr<ui::Dialog> dialog = c.make();
    // Escape in the player closes the window, which ends the modal call with IDCANCEL.
    EXPECT_EQ(dialog->DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(shown);
  }
}

// The finish console stays put while it is used: a timekeeper clicks where the buttons were a
// moment ago, so every tip, a captured time and a given bib leave each button and the window
// where they were.
TEST_F(TimingDialogsGui, FinishConsoleButtonsStayPutWhileInUse) {
  CDlgTimes::ForgetRunState();
  // The runner's race is given a start time, so that the bib typed later belongs to a runner whose
  // race is under way.
  m_races[1]->m_startTime.SetToCurrentTimestamp();
  auto runner = std::make_unique<CRunner>();
  runner->m_nBib = 1234;
  runner->m_pCourse = m_races[1];
  m_doc.InsertObject(std::move(runner));
  // The order matters within this test: the rectangles measured at the start are stored in the
  // same order and matched by index.
  const int32_t kButtons[] = {CDlgTimes::IDC_ONE_TIME,   CDlgTimes::IDC_TWO_TIMES,
                              CDlgTimes::IDC_THREE_TIMES, CDlgTimes::IDC_FOUR_TIMES,
                              CDlgTimes::IDC_SEVERAL_TIMES, CDlgTimes::IDC_DELETE,
                              CDlgTimes::IDC_DUPLICATE,  CDlgTimes::IDC_MANUAL,
                              CDlgTimes::IDC_PERMUTE,    CDlgTimes::IDC_NEW_RUNNER,
                              CDlgTimes::IDC_VALIDATE_BIB, CDlgTimes::IDC_CONTROL_BIB,
                              CDlgTimes::IDC_SAVE,       CDlgTimes::IDC_REFRESH_RANKING,
                              ui::IDCANCEL};
  // Lets the toolkit apply what changed (a new font is measured a moment later).
  const auto settle = [] {
    // Pumps for 300 ms with pauses of at least 10 ms, hence at most 30 rounds. It waits out a
    // fixed time instead of a condition, because a control that must not move gives no event to
    // wait for.
    const auto until = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < until) {
      ui::PumpMessages();
      std::this_thread::sleep_for(10ms);
    }
  };
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    // The reference positions are measured after the first layout has settled; taken earlier, they
    // could differ from the later ones without anything having been clicked.
    settle();
    const platform::Rect window = d.GetWindowRect();
    std::vector<platform::Rect> before;
    for (int32_t id : kButtons) before.push_back(d.GetControlClientRect(id));
    // Compares with the positions from the very start, not with those of the previous step, so
    // small shifts that add up over several actions are caught too. `after` names the action in
    // the failure messages.
    const auto expectStill = [&](const char* after) {
      settle();
      SCOPED_TRACE(after);
      // The window is compared by width and height, not by its place on the screen, while the
      // buttons are compared on all four sides.
      EXPECT_EQ(d.GetWindowRect().Width(), window.Width());
      EXPECT_EQ(d.GetWindowRect().Height(), window.Height());
      for (size_t i = 0; i < std::size(kButtons); ++i) {
        const platform::Rect now = d.GetControlClientRect(kButtons[i]);
        EXPECT_EQ(now.left, before[i].left) << "button " << kButtons[i];
        EXPECT_EQ(now.top, before[i].top) << "button " << kButtons[i];
        EXPECT_EQ(now.right, before[i].right) << "button " << kButtons[i];
        EXPECT_EQ(now.bottom, before[i].bottom) << "button " << kButtons[i];
      }
      ExpectControlsInsideAndApart(d);
    };
    // Every tip in turn, as the tip icon's click brings the next one.
    for (int tip = 0; tip < 5; ++tip) {
      ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_TIP_ICON));
      expectStill("a tip");
    }
    ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_ONE_TIME));
    expectStill("a captured time");
    // The bib needs the time captured just before: Enter gives that time to the runner typed here.
    d.UserType(CDlgTimes::IDC_BIB, "1234");
    d.PressEnter();
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_LAST_BIB), "1234");
    expectStill("a given bib");
    played = true;
    EXPECT_TRUE(d.PressEscape());
  });
  EXPECT_EQ(RunFinishConsole(), ui::IDCANCEL);
  EXPECT_TRUE(played);
}

// The finish console on a real window: every control inside it and apart, the times list
// tall enough to read, a capture drawn as its line; then the three windows it opens.
TEST_F(TimingDialogsGui, FinishConsoleAndItsWindows) {
  CDlgTimes::ForgetRunState();
  m_races[1]->m_startTime.SetToCurrentTimestamp();
  auto runner = std::make_unique<CRunner>();
  runner->m_nBib = 1;
  runner->m_pCourse = m_races[1];
  m_doc.InsertObject(std::move(runner));
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    EXPECT_EQ(d.GetWindowText(), "Saisie des Arrivées");
    ExpectControlsInsideAndApart(d);
    EXPECT_GT(d.GetControlClientRect(CDlgTimes::IDC_TIMES).Height(), 80);
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_ONE_TIME), "1 Temps");
    ASSERT_TRUE(d.UserClick(CDlgTimes::IDC_TWO_TIMES));
    ui::ListControl& list = d.GetList(CDlgTimes::IDC_TIMES);
    ASSERT_EQ(list.GetItemCount(), 2);
    // Rows are numbered from 1 with three digits, so the row at index 1 begins with "002> ". The
    // comparison stops after these five characters, as what follows comes from the moment of
    // capture.
    EXPECT_EQ(list.GetCellText(1, 0).substr(0, 5), "002> ");
    EXPECT_EQ(list.GetFixedRowHeight(), CDlgTimes::kRowHeight);
    ui::PumpMessages();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, TimingDialogsGuiPicturePath("finish_console.png")));
    // The first finisher's bib typed and Enter: the first time is his, the bib shows last.
    d.UserType(CDlgTimes::IDC_BIB, "1");
    d.PressEnter();
    ui::PumpMessages();
    // Enter must hand over the bib and leave the console open, though in many dialogs it would
    // press the default button and close the window.
    EXPECT_FALSE(d.HasEnded());
    // The last bib is padded to three digits: 1 reads "001", while a longer bib such as 1234 is
    // shown as it is.
    EXPECT_EQ(d.GetItemText(CDlgTimes::IDC_LAST_BIB), "001");
    // Two times were captured and one was given to bib 1, so one is left waiting.
    EXPECT_EQ(list.GetItemCount(), 1);
    EXPECT_TRUE(
        ui::wx::SaveWindowPicture(d, TimingDialogsGuiPicturePath("finish_console_bib.png")));
    played = true;
    EXPECT_TRUE(d.PressEscape());
  });
  EXPECT_EQ(RunFinishConsole(), ui::IDCANCEL);
  EXPECT_TRUE(played);
  // The document's list agrees with the one on screen: 2 captured less 1 given leaves 1. The
  // runner inserted above is the sole one in this test, so the front of the list is bib 1.
  EXPECT_EQ(m_doc.GetPushedTimes().size(), 1u);
  EXPECT_TRUE(m_doc.GetRunnerList().front()->IsClassified());

  struct Case {
    const char* picture;
    std::function<std::unique_ptr<ui::Dialog>()> make;
  };
  // These windows open after the console has closed and find what it left: one time not yet given
  // and one classified runner.
  const Case cases[] = {
      {"manual_times.png",
       [this] {
         auto manual = std::make_unique<CDlgManualTimes>();
         manual->SetRaces(&m_doc.GetRaceList());
         manual->SetTimesList(&m_doc.GetPushedTimes());
         return manual;
       }},
      {"number_of_times.png", [] { return std::make_unique<CDlgGetNbTimes>(); }},
      {"time_permutation.png",
       [this] {
         auto permute = std::make_unique<CDlgPermute>();
         permute->SetRunnerList(&m_doc.GetRunnerList());
         permute->SetDocument(&m_doc);
         return permute;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    bool shown = false;
    ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
      ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
      ExpectControlsInsideAndApart(d);
      ui::PumpMessages();
      EXPECT_TRUE(ui::wx::SaveWindowPicture(d, TimingDialogsGuiPicturePath(c.picture)));
      shown = true;
      EXPECT_TRUE(d.PressEscape());
    });
    std::unique_ptr<ui::Dialog> dialog = c.make();
    EXPECT_EQ(dialog->DoModal(), ui::IDCANCEL);
    EXPECT_TRUE(shown);
  }
}

namespace {

// Opens the window on a real display, checks that its controls stand inside it and apart, runs
// `check` on it, pictures it under `picture` and closes it with Escape.
void ShowPictured(ui::Dialog& dialog, const char* picture,
                  const std::function<void(ui::Dialog&)>& check) {
  bool shown = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    ExpectControlsInsideAndApart(d);
    // Runs before the picture, which therefore shows the state the check leaves, such as a box it
    // ticked. An ASSERT failing inside `check` returns from `check` alone, so the window is still
    // pictured and closed.
    check(d);
    ui::PumpMessages();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, TimingDialogsGuiPicturePath(picture)));
    shown = true;
    EXPECT_TRUE(d.PressEscape());
  });
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(shown);
}

}  // namespace

// The time-with-bib, split-time expression, alerts and detection-export windows on real
// windows: every control inside its window and apart from the others, each pictured.
TEST_F(TimingDialogsGui, TimeEntryAlertsAndExportWindows) {
  // Clears what this window keeps between two openings, so that it starts as on a first use.
  CDlgTimeNumber::ForgetSession();
  // The labels go in before the dialogs are built, as the split expression below refers to them.
  // "Natation" is set in both races and "Vélo" in the first alone.
  m_races[0]->m_splits[0].m_strLabel = "Natation";
  m_races[0]->m_splits[1].m_strLabel = "Vélo";
  m_races[1]->m_splits[0].m_strLabel = "Natation";
  struct Case {
    const char* picture;
    std::function<std::unique_ptr<ui::Dialog>()> make;
    std::function<void(ui::Dialog&)> check;
  };
  const Case cases[] = {
      {"time_with_bib.png",
       [this] {
         auto dlg = std::make_unique<CDlgTimeNumber>();
         dlg->SetRunnerList(&m_doc.GetRunnerList());
         dlg->SetDoc(&m_doc);
         return dlg;
       },
       [](ui::Dialog& d) {
         // Compares the two fields with each other and not with a number of pixels, which would
         // vary with the font and the display.
         EXPECT_GT(d.GetControlClientRect(CDlgTimeNumber::IDC_RAW).Width(),
                   d.GetControlClientRect(CDlgTimeNumber::IDC_TIME).Width());
       }},
      {"split_expression.png",
       [this] {
         auto dlg = std::make_unique<CDlgAlterChronos>();
         dlg->SetDoc(&m_doc);
         dlg->SetTitle("Classement natation");
         // Two terms, each led by its sign and parted by "£": plus "Natation", minus "Vélo".
         dlg->SetExpression("+Natation£-Vélo");
         return dlg;
       },
       [](ui::Dialog& d) {
         ui::ListControl& list = d.GetList(CDlgAlterChronos::IDC_LIST);
         EXPECT_EQ(list.GetItemCount(), 5);
         EXPECT_TRUE(list.UserClickRow(1));
         // Read after the row is picked, since adding a term needs a chosen split.
         EXPECT_TRUE(d.IsItemEnabled(CDlgAlterChronos::IDC_ADD));
         EXPECT_GT(d.GetControlClientRect(CDlgAlterChronos::IDC_LIST).Height(), 80);
       }},
      {"alerts.png", [] { return std::make_unique<CDlgAlerts>(); },
       [](ui::Dialog& d) { EXPECT_EQ(d.GetCheck(CDlgAlerts::IDC_PODIUM_NONE), 1); }},
      {"export_chunk_detections.png",
       [] {
         auto dlg = std::make_unique<CDlgExportDetections>();
         // The two candidates are what the count of 2 in the check refers to.
         dlg->m_candidates = {"INT", "ARR"};
         dlg->m_strAs = "LAP";
         return dlg;
       },
       [](ui::Dialog& d) {
         EXPECT_EQ(d.GetCount(CDlgExportDetections::IDC_TO), 2);
         EXPECT_FALSE(d.IsItemVisible(CDlgExportDetections::IDC_USE_DETECTED));
       }},
      {"export_relay_detections.png",
       [] {
         auto dlg = std::make_unique<CDlgExportRelayDetections>();
         dlg->m_candidates = {"RELAIS"};
         return dlg;
       },
       [](ui::Dialog& d) { EXPECT_EQ(d.GetCurSel(CDlgExportRelayDetections::IDC_FROM), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    // The dialog made here is a temporary that lives until the end of the whole statement, so it
    // is still there for the entire modal call inside ShowPictured.
    ShowPictured(*c.make(), c.picture, c.check);
  }
}

// The detectors of a race on a real window: two detectors added, the finish and an
// intermediate, each line drawn; then the intermediate's parameters. Both pictured.
TEST_F(TimingDialogsGui, DetectorsDialogAndIntermediateParameters) {
  // Set before the window opens, because the points control is expected to be visible in it. The
  // flag is global and not part of the fixture.
  g_bHaveDetectorPoints = true;
  CDlgDetectors::ForgetPosition();
  m_races[1]->m_dDistance = 10.0;
  bool played = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& d) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(d, 10s));
    // The cast relies on the queue: the next window to open is the one from RunDetectorsDialog
    // below.
    auto& dlg = static_cast<CDlgDetectors&>(d);
    EXPECT_EQ(d.GetWindowText(), "Configuration Système de Détection - 10 km");
    ASSERT_TRUE(d.UserClick(CDlgDetectors::IDC_ADD));
    ASSERT_TRUE(d.UserClick(CDlgDetectors::IDC_ADD));
    ASSERT_EQ(dlg.GetLineCount(), 2);
    ui::ListControl& list = d.GetList(CDlgDetectors::IDC_LIST);
    ASSERT_EQ(list.GetItemCount(), 2);
    // On a race of 10 km with two detectors, the first stands halfway, 10 / 2 = 5 km, and the last
    // line is the finish.
    EXPECT_EQ(list.GetCellText(0, 1), "5.000 km");
    EXPECT_EQ(list.GetCellText(1, 1), "ARRIVEE");
    EXPECT_EQ(list.GetFixedRowHeight(), CDlgDetectors::kLineHeight);
    EXPECT_GT(d.GetControlClientRect(CDlgDetectors::IDC_LIST).Height(),
              4 * CDlgDetectors::kLineHeight);
    EXPECT_TRUE(d.IsItemVisible(CDlgDetectors::IDC_POINTS));
    ExpectControlsInsideAndApart(d);
    ui::PumpMessages();
    EXPECT_TRUE(ui::wx::SaveWindowPicture(d, TimingDialogsGuiPicturePath("race_detectors.png")));
    played = true;
    // Enter accepts the window, where the other players press Escape, because the values it
    // returns are used in the second half of the test.
    EXPECT_TRUE(d.PressEnter());
  });
  DetectorsDialogValues values;
  // The list is given its full size before the call; afterwards `nCount` says how many entries
  // from the front are in use, here 2 of kMaxDetectors.
  values.detectors.resize(CCourse::kMaxDetectors);
  values.dDistance = 10.0;
  EXPECT_TRUE(RunDetectorsDialog(m_doc, *m_races[1], values));
  EXPECT_TRUE(played);
  // An ASSERT, because the next window is built from the first of these detectors and would mean
  // little without them.
  ASSERT_EQ(values.nCount, 2);
  g_bHaveDetectorPoints = false;

  bool parameters = false;
  ui::wx::QueueDialogPlayer([&](ui::Dialog& p) {
    ASSERT_TRUE(ui::wx::WaitUntilShown(p, 10s));
    EXPECT_EQ(p.GetWindowText(), "Détecteur intermédiaire");
    EXPECT_EQ(p.GetItemText(CDlgIntermediateDetector::IDC_IDENTIFIER), "20");
    ExpectControlsInsideAndApart(p);
    ui::PumpMessages();
    EXPECT_TRUE(
        ui::wx::SaveWindowPicture(p, TimingDialogsGuiPicturePath("intermediate_detector.png")));
    parameters = true;
    EXPECT_TRUE(p.PressEscape());
  });
  CDlgIntermediateDetector intermediate;
  // Entry 0 is the intermediate, as in the list on screen, where the finish came second.
  intermediate.SetDetector(values.detectors[0]);
  EXPECT_EQ(intermediate.DoModal(), ui::IDCANCEL);
  EXPECT_TRUE(parameters);
}

namespace {

// A state changed by a click reaches the screen a few frames later; the picture waits for it.
void LetTheDisplayCatchUp() {
  // Thirty rounds with pauses of 30 ms make at least 0.9 seconds. The checks that click a control
  // call this last, just before ShowPictured takes the picture.
  for (int i = 0; i < 30; ++i) {
    ui::PumpMessages();
    std::this_thread::sleep_for(30ms);
  }
}

}  // namespace

// The workstation's detection-rule windows on a real display: the after-midnight shift, the
// detection options, the detector substitution, the inserted detections and the refusal of a
// race's detections; every control inside its window and apart, each pictured.
TEST_F(TimingDialogsGui, DetectionRuleWindows) {
  // The substitution is held outside the dialog, which reads it when shown: the first name appears
  // as the detector to replace, the second as its replacement.
  SetDetectorSubstitution({"21", "31"});
  struct Case {
    const char* picture;
    std::function<std::unique_ptr<ui::Dialog>()> make;
    std::function<void(ui::Dialog&)> check;
  };
  const Case cases[] = {
      {"after_midnight.png",
       [] {
         auto dlg = std::make_unique<CDlgOverMidnight>();
         dlg->m_nLimitHour = 24;
         return dlg;
       },
       [](ui::Dialog& d) {
         EXPECT_EQ(d.GetWindowText(), "Courses au-delà de minuit...");
         EXPECT_EQ(d.GetCheck(CDlgOverMidnight::IDC_ADD_HOURS), 0);
         EXPECT_EQ(d.GetCount(CDlgOverMidnight::IDC_LIMIT), 24);
         // The list holds 24 hours starting at 1, so an hour h stands at index h - 1 and the limit
         // of 24 set above is index 23.
         EXPECT_EQ(d.GetCurSel(CDlgOverMidnight::IDC_LIMIT), 23);
         // The limit has no use until hours are to be added, so it is greyed at first and the
         // click on the box below enables it.
         EXPECT_FALSE(d.IsItemEnabled(CDlgOverMidnight::IDC_LIMIT));
         ASSERT_TRUE(d.UserClick(CDlgOverMidnight::IDC_ADD_HOURS));
         EXPECT_TRUE(d.IsItemEnabled(CDlgOverMidnight::IDC_LIMIT));
         EXPECT_TRUE(d.IsItemEnabled(CDlgOverMidnight::IDC_LIMIT_LABEL));
         LetTheDisplayCatchUp();
       }},
      {"detection_options.png",
       [] {
         auto dlg = std::make_unique<CDlgDetectionsOptions>();
         // This is the one value set here; the other states in the check come from the defaults of
         // the options.
         dlg->m_values.autoCreateRunners = true;
         return dlg;
       },
       [](ui::Dialog& d) {
         EXPECT_EQ(d.GetWindowText(), "Options des Détections");
         EXPECT_EQ(d.GetCheck(CDlgDetectionsOptions::IDC_NOT_STARTED_START), 1);
         EXPECT_EQ(d.GetCheck(CDlgDetectionsOptions::IDC_UNKNOWN_CREATE), 1);
         EXPECT_EQ(d.GetCheck(CDlgDetectionsOptions::IDC_DETECTOR_OTHER_RACE), 1);
         EXPECT_EQ(d.GetCheck(CDlgDetectionsOptions::IDC_REFUSE_ARRIVED), 0);
         EXPECT_EQ(d.GetCheck(CDlgDetectionsOptions::IDC_REFUSE_DNS), 0);
       }},
      {"detector_substitution.png", [] { return std::make_unique<DlgDetectorTranslation>(); },
       [](ui::Dialog& d) {
         EXPECT_EQ(d.GetWindowText(), "Substitution de détecteur");
         EXPECT_EQ(d.GetItemText(DlgDetectorTranslation::IDC_FROM), "21");
         EXPECT_EQ(d.GetItemText(DlgDetectorTranslation::IDC_TO), "31");
       }},
      {"insert_detections.png",
       [] {
         // Two lists matched by position: 12 goes with "Léa MARTIN", 7 with "Paul DURAND".
         auto dlg = std::make_unique<CDlgInsertDetections>();
         // Ten runners, the most shown with their names: five lines of two.
         dlg->SetRunners({12, 7, 40, 41, 42, 43, 44, 45, 46, 47},
                         {"Léa MARTIN", "Paul DURAND", "Anne PETIT", "Marie-Claire DE LA FONTAINE",
                          "Jean DUPONT", "Luc MOREL", "Zoé ROUX", "Hugo BLANC", "Inès FAURE",
                          "Théo GIRARD"});
         dlg->m_detectors = {"31", "21"};
         return dlg;
       },
       [](ui::Dialog& d) {
         EXPECT_EQ(d.GetItemText(CDlgInsertDetections::IDC_COUNT), "10 coureurs :");
         // Searching backwards from position 0 can match nowhere but at the start, so a result of
         // 0 means the text begins with these runners. They stay in the order given, 12 before 7,
         // two to a line with a tab between them.
         EXPECT_EQ(d.GetItemText(CDlgInsertDetections::IDC_RUNNERS)
                       .rfind("12 (Léa MARTIN) \t 7 (Paul DURAND)\n40 (Anne PETIT) \t ", 0),
                   0u);
         EXPECT_EQ(d.GetCount(CDlgInsertDetections::IDC_DETECTOR), 2);
         EXPECT_EQ(d.GetControlLook(CDlgInsertDetections::IDC_TOP_CHRONO).tooltip, "Top Chrono");
         // The five lines stand in the runners' box, the longest pair in its width.
         const platform::Rect runners = d.GetControlClientRect(CDlgInsertDetections::IDC_RUNNERS);
         // The count is a label of one line, so its height serves as the measure of a line
         // whatever the font: at 16 pixels, the box must be at least 80 high.
         EXPECT_GE(runners.Height(),
                   5 * d.GetControlClientRect(CDlgInsertDetections::IDC_COUNT).Height());
       }},
      {"refuse_race_detections.png",
       [] {
         auto dlg = std::make_unique<CDlgRefuseRaceDetections>();
         dlg->m_strRace = "Semi-marathon de la Côte";
         // A time given beforehand makes the window open on the later refusal, with the time field
         // ready to edit.
         dlg->m_strRefusalTime = "18:30:00.00";
         return dlg;
       },
       [](ui::Dialog& d) {
         EXPECT_EQ(d.GetItemText(CDlgRefuseRaceDetections::IDC_RACE), "Semi-marathon de la Côte");
         EXPECT_EQ(d.GetCheck(CDlgRefuseRaceDetections::IDC_LATER), 1);
         EXPECT_EQ(d.GetItemText(CDlgRefuseRaceDetections::IDC_TIME), "18:30:00.00");
         EXPECT_TRUE(d.IsItemEnabled(CDlgRefuseRaceDetections::IDC_TIME));
         // Refusing at once needs no time, so this choice greys the field and its hint.
         ASSERT_TRUE(d.UserClick(CDlgRefuseRaceDetections::IDC_NOW));
         EXPECT_FALSE(d.IsItemEnabled(CDlgRefuseRaceDetections::IDC_TIME));
         EXPECT_FALSE(d.IsItemEnabled(CDlgRefuseRaceDetections::IDC_HINT));
         LetTheDisplayCatchUp();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    ShowPictured(*c.make(), c.picture, c.check);
  }
  // The substitution outlives the fixture, so it is emptied for the tests that run after this one.
  SetDetectorSubstitution({});
}
