#include "timing/dlg_repair_arrivals.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "detections/loopback_client.h"
#include "detections/servers.h"
#include "dialogs/dlg_offset_chronos.h"
#include "model/course.h"
#include "model/pushed_time.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "timing_fixture.h"

namespace {

using timingtest::Reading;

// A competition saved to a .zel file and read back, then repaired through the program's
// command with the real window, played by each test.
class RepairArrivalsTest : public timingtest::TimingTest {
 protected:
  RepairArrivalsTest() {
    CDlgRepairArrivals::ForgetRunState();
    CDlgOffsetChronos::ForgetPosition();
    InstallArrivalsRepairWindow();
  }
  ~RepairArrivalsTest() override {
    SetArrivalsRepairWindowFactory({});
    g_bUseMilliIO = false;
  }

  /// Writes the competition to a file and reads it back into the document.
  void SaveAndReopen() {
    const std::string path = (m_root.Path() / "repair.zel").string();
    m_doc.m_strCompetitionName = "Corrida de Noël";
    ASSERT_TRUE(m_doc.SaveDocument(path, false));
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
  }
  CCourse* Race(const std::string& name) {
    for (const auto& race : m_doc.GetRaceList())
      if (race->m_strName == name) return race.get();
    return nullptr;
  }
  CRunner* Runner(int32_t bib) {
    for (const auto& runner : m_doc.GetRunnerList())
      if (runner->m_nBib == bib) return runner.get();
    return nullptr;
  }
  void Push(const CChrono& time) {
    m_doc.GetPushedTimes().push_back(std::make_unique<CPushedTime>(time, uint16_t{0}));
  }
  /// Runs the command; `play` runs inside the window and must close it.
  void Repair(std::function<void(CDlgRepairArrivals&)> play) {
    m_ui.QueueDialog(CDlgRepairArrivals::IDD, [play](ui::Dialog& d) {
      auto& dlg = static_cast<CDlgRepairArrivals&>(d);
      play(dlg);
      ASSERT_TRUE(dlg.HasEnded());
    });
    m_doc.OnRepair();
  }
  static std::vector<std::string> Rows(CDlgRepairArrivals& dlg, int32_t id) {
    std::vector<std::string> rows;
    ui::ListControl& list = dlg.GetList(id);
    for (int32_t i = 0; i < list.GetItemCount(); ++i) rows.push_back(list.GetCellText(i, 0));
    return rows;
  }
  static std::vector<std::string> Races(CDlgRepairArrivals& dlg) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < dlg.GetCount(CDlgRepairArrivals::IDC_RACE); ++i)
      names.push_back(dlg.GetString(CDlgRepairArrivals::IDC_RACE, i));
    return names;
  }
  static void InsertBib(CDlgRepairArrivals& dlg, int32_t bib, int32_t id) {
    ASSERT_TRUE(dlg.UserType(CDlgRepairArrivals::IDC_BIB, std::to_string(bib)));
    ASSERT_TRUE(dlg.UserClick(id));
  }
  /// The 10 km started at 09:00, runners 1 to 3 arrived at 09:40, 09:41, 09:42.
  CCourse& AddArrivedRace() {
    CCourse& race = AddRace("10 km");
    race.m_startTime = Reading(13, 9, 0, 0);
    for (int32_t bib = 1; bib <= 3; ++bib)
      AddRunner(bib, race).SetOfficialTime(Reading(13, 9, 39 + bib, 0));
    return race;
  }
  /// The 10 km started at 09:00, timed by hand or at the classic detector alone: runner 1 with
  /// a handicap of 2 min, 2 with a penalty of 1 min, 3 with 30 s of handicap and 1 min of
  /// penalty, 4 with neither, crossing the line at 09:28:01, 09:29, 09:30 and 09:31.
  void AddHandicapRace(bool classic) {
    CCourse& race = classic ? AddRace("10 km", {"31"}) : AddRace("10 km");
    race.m_startTime = Reading(13, 9, 0, 0);
    if (classic) race.GetDetector(0).m_referenceTime = Reading(13, 9, 0, 0);
    const CChrono crossed[] = {Reading(13, 9, 28, 1), Reading(13, 9, 29, 0), Reading(13, 9, 30, 0),
                               Reading(13, 9, 31, 0)};
    const CChrono handicaps[] = {timingtest::At(0, 2, 0), {}, timingtest::At(0, 0, 30), {}};
    const CChrono penalties[] = {{}, timingtest::At(0, 1, 0), timingtest::At(0, 1, 0), {}};
    for (int32_t bib = 1; bib <= 4; ++bib) {
      CRunner& runner = AddRunner(bib, race);
      const auto i = static_cast<size_t>(bib - 1);
      runner.SetHandicap(handicaps[i]);
      runner.m_manualPenalty = penalties[i];
      if (classic) {
        Pass(runner, "31", crossed[i]);
        runner.RecomputeResults();
      } else {
        runner.SetRawTime(crossed[i]);
      }
    }
  }
  /// A runner's times on the race clock: official, on the line, and its passings.
  std::string RaceTimes(int32_t bib) {
    const CRunner* runner = Runner(bib);
    if (runner == nullptr || runner->m_pCourse == nullptr) return "no runner";
    const CChrono& start = runner->m_pCourse->m_startTime;
    std::string text = "official " + (runner->GetOfficialTime() - start).Format() + ", line " +
                       (runner->GetRawTime() - start).Format() + ", passings";
    for (const auto& passing : runner->m_passings) text += " " + (passing->m_time - start).Format();
    return text;
  }
  /// That 10 km and a 5 km started at 09:30 whose runner 20 arrived at 09:50, saved and read
  /// back.
  void AddTwoArrivedRaces() {
    AddArrivedRace();
    CCourse& other = AddRace("5 km");
    other.m_startTime = Reading(13, 9, 30, 0);
    AddRunner(20, other).SetOfficialTime(Reading(13, 9, 50, 0));
    SaveAndReopen();
  }
};

TEST_F(RepairArrivalsTest, OnlyStartedRacesWithoutChipsAreOfferedAndAClassicRaceListsPassings) {
  CCourse& classic = AddRace("Classique", {"31"});
  classic.m_startTime = Reading(13, 9, 0, 0);
  classic.GetDetector(0).m_nMaxPassings = 2;
  classic.GetDetector(0).m_wRole = CDozDetector::kRoleIntermediate;
  classic.GetDetector(0).m_bUseLastPassingAsArrival = 1;
  classic.GetDetector(0).m_referenceTime = Reading(13, 9, 0, 0);
  CRunner& lapper = AddRunner(7, classic);
  Pass(lapper, "31", Reading(13, 9, 20, 0));
  Pass(lapper, "31", Reading(13, 9, 41, 0));
  lapper.SetOfficialTime(Reading(13, 9, 41, 0));
  CCourse& chips = AddRace("Puces", {"D1", "D2"});
  chips.m_startTime = Reading(13, 9, 0, 0);
  AddRace("Pas partie");
  SaveAndReopen();
  Repair([this](CDlgRepairArrivals& dlg) {
    EXPECT_EQ(Races(dlg), std::vector<std::string>{"Classique"});
    EXPECT_EQ(Rows(dlg, CDlgRepairArrivals::IDC_TIMES),
              (std::vector<std::string>{"[001]  00:20:00.00", "[002]  00:41:00.00"}));
    EXPECT_EQ(Rows(dlg, CDlgRepairArrivals::IDC_BIBS),
              (std::vector<std::string>{"[001] n° 007", "[002] n° 007"}));
    // The runner is listed twice: the check run once the window is up says so.
    m_ui.QueueAnswer(ui::IDOK, "Le dossard n°7 apparait deux fois\ndans votre liste. (rangs 1 et 2)");
    m_ui.AdvanceTime(std::chrono::milliseconds(300));
    EXPECT_EQ(dlg.GetList(CDlgRepairArrivals::IDC_BIBS).GetFirstSelectedRow(), 0);
    m_ui.AdvanceTime(std::chrono::milliseconds(1000));  // once only
    dlg.PressEscape();
  });
}

TEST_F(RepairArrivalsTest, TheWindowShowsItsControlsAndHidesTheCrossModeButtons) {
  AddArrivedRace();
  SaveAndReopen();
  Repair([](CDlgRepairArrivals& dlg) {
    using T = CDlgRepairArrivals;
    EXPECT_EQ(dlg.GetWindowText(), "Réorganisation totale des arrivées");
    EXPECT_FALSE(dlg.IsItemVisible(T::IDC_REPLACE_TIME));
    EXPECT_FALSE(dlg.IsItemVisible(T::IDC_DUPLICATE_TIME));
    EXPECT_TRUE(dlg.IsItemVisible(T::IDC_SHIFT_TIMES));
    EXPECT_EQ(dlg.GetItemText(T::IDC_TIME_COUNT), "3 Temps");
    EXPECT_EQ(dlg.GetItemText(T::IDC_BIB_COUNT), "3 Dossards");
    EXPECT_EQ(dlg.GetCheck(T::IDC_SYNCHRONIZE), 1);
    EXPECT_FALSE(dlg.IsItemEnabled(T::IDC_INSERT_TIME));
    // Every control lies inside the window.
    const platform::Size client = dlg.GetClientSize();
    for (size_t i = 0; i < dlg.GetTemplate().controls.size(); ++i) {
      const platform::Rect r = dlg.GetControlRectAt(i);
      EXPECT_LE(r.right, client.cx) << dlg.GetTemplate().controls[i].text;
      EXPECT_LE(r.bottom, client.cy) << dlg.GetTemplate().controls[i].text;
    }
    // Selecting a time selects the bib on the same line.
    ASSERT_TRUE(dlg.GetList(T::IDC_TIMES).UserClickRow(1));
    EXPECT_EQ(dlg.GetList(T::IDC_BIBS).GetFirstSelectedRow(), 1);
    EXPECT_TRUE(dlg.IsItemEnabled(T::IDC_BIB_UP));
    dlg.PressEscape();
  });
}

TEST_F(RepairArrivalsTest, PushedTimesAlreadyUsedOrBeforeTheStartAreSetAsideAndComeBack) {
  AddArrivedRace();
  Push(Reading(13, 8, 59, 0));   // before the start
  Push(Reading(13, 9, 40, 30));  // before the latest finish (09:42): used already
  Push(Reading(13, 9, 45, 0));   // after: listed
  SaveAndReopen();
  Repair([this](CDlgRepairArrivals& dlg) {
    EXPECT_EQ(Rows(dlg, CDlgRepairArrivals::IDC_TIMES),
              (std::vector<std::string>{"[001]  00:40:00.00", "[002]  00:41:00.00",
                                        "[003]  00:42:00.00", "[004]  00:45:00.00"}));
    // An edit, so that OK writes: the last time goes to runner 3 after the first is taken.
    ASSERT_TRUE(dlg.GetList(CDlgRepairArrivals::IDC_BIBS).UserClickRow(0));
    ASSERT_TRUE(dlg.UserClick(CDlgRepairArrivals::IDC_DELETE_BIB));
    EXPECT_EQ(m_doc.GetPushedTimes().size(), 3u);
    ASSERT_TRUE(dlg.UserClick(ui::IDOK));
  });
  // Runner 1 lost its place; 2 and 3 moved up by one time each.
  EXPECT_FALSE(Runner(1)->IsClassified());
  EXPECT_EQ(Runner(2)->GetOfficialTime(), Reading(13, 9, 40, 0));
  EXPECT_EQ(Runner(3)->GetOfficialTime(), Reading(13, 9, 41, 0));
  std::vector<CChrono> pushed;
  for (const auto& time : m_doc.GetPushedTimes()) pushed.push_back(time->m_time);
  EXPECT_EQ(pushed, (std::vector<CChrono>{Reading(13, 8, 59, 0), Reading(13, 9, 40, 30),
                                          Reading(13, 9, 42, 0), Reading(13, 9, 45, 0)}));
}

TEST_F(RepairArrivalsTest, TimesPushedWhileOpenGoToTheDocumentAndTheList) {
  g_bUseMilliIO = true;
  AddArrivedRace();
  SaveAndReopen();
  Repair([this](CDlgRepairArrivals& dlg) {
    const auto holder = GetDocLockHolder();
    EXPECT_TRUE(holder && holder->operation == "OnRepair");
    EXPECT_TRUE(IsArrivalsRepairRunning());
    CChrono time = Reading(13, 10, 15, 2);
    ASSERT_EQ(m_doc.PushTimes(3, time, false), 0);
    const std::vector<std::string> rows = Rows(dlg, CDlgRepairArrivals::IDC_TIMES);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[3], "[004]  01:15:02.000");
    EXPECT_EQ(rows[4], "[005]  01:15:02.001");
    EXPECT_EQ(rows[5], "[006]  01:15:02.002");
    EXPECT_EQ(dlg.GetList(CDlgRepairArrivals::IDC_TIMES).GetFirstSelectedRow(), 5);
    EXPECT_FALSE(dlg.GetLists().IsModified());
    ASSERT_TRUE(dlg.UserClick(ui::IDOK));
  });
  // OK without an edit writes nothing: the pushed times are in the document already.
  ASSERT_EQ(m_doc.GetPushedTimes().size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(m_doc.GetPushedTimes()[static_cast<size_t>(i)]->m_time, Reading(13, 10, 15, 2, i));
  EXPECT_EQ(Runner(1)->GetOfficialTime(), Reading(13, 9, 40, 0));
  EXPECT_FALSE(IsArrivalsRepairRunning());
}

TEST_F(RepairArrivalsTest, EqualPairedTimesAreMadeApartOutsideCrossModeAndKeepRanksInIt) {
  for (const bool cross : {false, true}) {
    SCOPED_TRACE(cross ? "cross mode" : "normal mode");
    m_doc.DeleteContents();
    CCourse& race = AddRace("10 km");
    race.m_startTime = Reading(13, 9, 0, 0);
    AddRunner(1, race);
    AddRunner(2, race);
    AddRunner(3, race);
    m_doc.m_bLanesCarryBibs = cross ? 1 : 0;
    Repair([cross](CDlgRepairArrivals& dlg) {
      using T = CDlgRepairArrivals;
      for (const char* time : {"00:35:12.40", "00:36:00.00"}) {
        ASSERT_TRUE(dlg.UserType(T::IDC_TIME, time));
        ASSERT_TRUE(dlg.UserClick(T::IDC_INSERT_TIME));
      }
      if (cross) {
        ASSERT_TRUE(dlg.GetList(T::IDC_TIMES).UserClickRow(0));
        ASSERT_TRUE(dlg.UserClick(T::IDC_DUPLICATE_TIME));
      } else {
        ASSERT_TRUE(dlg.UserType(T::IDC_TIME, "00:35:12.40"));
        ASSERT_TRUE(dlg.UserClick(T::IDC_INSERT_TIME));
      }
      InsertBib(dlg, 1, T::IDC_INSERT_AFTER);
      InsertBib(dlg, 2, T::IDC_INSERT_AFTER);
      ASSERT_TRUE(dlg.UserClick(ui::IDOK));
    });
    const CChrono first = Reading(13, 9, 35, 12, 400);
    EXPECT_EQ(Runner(1)->GetOfficialTime(), first);
    CChrono second = cross ? first : Reading(13, 9, 35, 12, 401);
    if (cross) second.SetDayCount(1);
    EXPECT_EQ(Runner(2)->GetOfficialTime(), second);
    // The runner whose bib is not listed ends without a time; the time left goes back.
    EXPECT_FALSE(Runner(3)->GetOfficialTime().IsSet());
    ASSERT_EQ(m_doc.GetPushedTimes().size(), 1u);
    EXPECT_EQ(m_doc.GetPushedTimes()[0]->m_time, Reading(13, 9, 36, 0));
    EXPECT_TRUE(m_doc.IsModified());
  }
}

TEST_F(RepairArrivalsTest, ADuplicateBibBlocksOkAndIsShownByItsPlaces) {
  CCourse& race = AddRace("10 km");
  race.m_startTime = Reading(13, 9, 0, 0);
  for (int32_t bib = 1; bib <= 6; ++bib) AddRunner(bib, race);
  Repair([this](CDlgRepairArrivals& dlg) {
    using T = CDlgRepairArrivals;
    for (int32_t bib : {1, 2, 3, 4, 5, 6, 3}) InsertBib(dlg, bib, T::IDC_INSERT_AFTER);
    m_ui.QueueAnswer(ui::IDOK, "Le dossard n°3 apparait deux fois\ndans votre liste. (rangs 3 et 7)");
    ASSERT_TRUE(dlg.UserClick(ui::IDOK));
    EXPECT_FALSE(dlg.HasEnded());
    EXPECT_EQ(dlg.GetList(T::IDC_BIBS).GetFirstSelectedRow(), 2);
    EXPECT_EQ(dlg.GetList(T::IDC_TIMES).GetItemCount(), 0);
    // Up on the first and down on the last are not offered.
    ASSERT_TRUE(dlg.GetList(T::IDC_BIBS).UserClickRow(0));
    EXPECT_FALSE(dlg.IsItemEnabled(T::IDC_BIB_UP));
    EXPECT_TRUE(dlg.IsItemEnabled(T::IDC_BIB_DOWN));
    ASSERT_TRUE(dlg.GetList(T::IDC_BIBS).UserClickRow(6));
    EXPECT_FALSE(dlg.IsItemEnabled(T::IDC_BIB_DOWN));
    ASSERT_TRUE(dlg.UserClick(T::IDC_DELETE_BIB));
    m_ui.QueueAnswer(ui::IDOK, "Aucun dossard en double");
    ASSERT_TRUE(dlg.UserClick(T::IDC_COHERENCE));
    dlg.PressEscape();
  });
  for (int32_t bib = 1; bib <= 6; ++bib) EXPECT_FALSE(Runner(bib)->GetOfficialTime().IsSet());
}

TEST_F(RepairArrivalsTest, ARaceChangeAsksWhatToDoWithTheChanges) {
  AddTwoArrivedRaces();
  Repair([this](CDlgRepairArrivals& dlg) {
    using T = CDlgRepairArrivals;
    ASSERT_TRUE(dlg.GetList(T::IDC_BIBS).UserClickRow(0));
    ASSERT_TRUE(dlg.UserClick(T::IDC_DELETE_BIB));
    const int32_t fiveKm = dlg.FindStringExact(T::IDC_RACE, "5 km");
    const int32_t tenKm = dlg.FindStringExact(T::IDC_RACE, "10 km");
    // Cancel: the race and the edited lists stay.
    m_ui.QueueAnswer(ui::IDCANCEL, "Vous avez modifié les données de la course\n10 km");
    ASSERT_TRUE(dlg.UserSelect(T::IDC_RACE, fiveKm));
    EXPECT_EQ(dlg.GetCurSel(T::IDC_RACE), tenKm);
    EXPECT_EQ(Rows(dlg, T::IDC_BIBS).size(), 2u);
    // Yes with a bib twice in the list: the check refuses, the race stays.
    InsertBib(dlg, 2, T::IDC_INSERT_AFTER);
    m_ui.QueueAnswer(ui::IDYES, "10 km");
    m_ui.QueueAnswer(ui::IDOK, "Le dossard n°2 apparait deux fois");
    ASSERT_TRUE(dlg.UserSelect(T::IDC_RACE, fiveKm));
    EXPECT_EQ(dlg.GetCurSel(T::IDC_RACE), tenKm);
    EXPECT_EQ(Rows(dlg, T::IDC_BIBS).size(), 3u);
    // No: the chosen race is loaded, nothing written.
    m_ui.QueueAnswer(ui::IDNO, "10 km");
    ASSERT_TRUE(dlg.UserSelect(T::IDC_RACE, fiveKm));
    EXPECT_EQ(Rows(dlg, T::IDC_BIBS), std::vector<std::string>{"[001] n° 020"});
    EXPECT_FALSE(dlg.GetLists().IsModified());
    ASSERT_TRUE(dlg.UserClick(ui::IDOK));
  });
  EXPECT_EQ(Runner(1)->GetOfficialTime(), Reading(13, 9, 40, 0));
  EXPECT_EQ(Runner(20)->GetOfficialTime(), Reading(13, 9, 50, 0));
}

TEST_F(RepairArrivalsTest, TheShiftButtonOffersTheSelectedTimeToTheOffsetDialog) {
  AddArrivedRace();
  Repair([this](CDlgRepairArrivals& dlg) {
    using T = CDlgRepairArrivals;
    ASSERT_TRUE(dlg.GetList(T::IDC_TIMES).UserClickRow(0));
    m_ui.QueueDialog(CDlgOffsetChronos::IDD, [](ui::Dialog& d) {
      EXPECT_EQ(d.GetItemText(CDlgOffsetChronos::IDC_FIRST_INDEX), "1");
      EXPECT_EQ(d.GetItemText(CDlgOffsetChronos::IDC_LAST_INDEX), "1");
      ASSERT_TRUE(d.UserType(CDlgOffsetChronos::IDC_OFFSET, "00:01:30"));
      d.PressEnter();
    });
    ASSERT_TRUE(dlg.UserClick(T::IDC_SHIFT_TIMES));
    // 00:40:00 + 1:30 = 00:41:30: after the second time now, still paired by place.
    EXPECT_EQ(Rows(dlg, T::IDC_TIMES),
              (std::vector<std::string>{"[001]  00:41:00.00", "[002]  00:41:30.00",
                                        "[003]  00:42:00.00"}));
    ASSERT_TRUE(dlg.UserClick(ui::IDOK));
  });
  EXPECT_EQ(Runner(1)->GetOfficialTime(), Reading(13, 9, 41, 0));
  EXPECT_EQ(Runner(2)->GetOfficialTime(), Reading(13, 9, 41, 30));
}

TEST_F(RepairArrivalsTest, NewDetectionClientsAreRefusedWhileTheWindowIsOpen) {
  AddArrivedRace();
  ASSERT_TRUE(StartDetectionServer(0));
  const uint16_t port = GetDetectionServerPort();
  Repair([port](CDlgRepairArrivals& dlg) {
    detection_test::LoopbackClient refused(port);
    EXPECT_EQ(refused.ReadLine(), "ERR:1000 Connections disabled during arrivals repair");
    EXPECT_TRUE(refused.SeesEnd());
    dlg.PressEscape();
  });
  {
    detection_test::LoopbackClient accepted(port);
    EXPECT_TRUE(detection_test::WaitFor([] { return GetDetectionClientCount() == 1; }));
  }
  StopDetectionServer();
}

TEST_F(RepairArrivalsTest, AClassicRaceComparesAndKeepsThePassingTimes) {
  CCourse& classic = AddRace("Classique", {"31"});
  classic.m_startTime = Reading(13, 9, 0, 0);
  classic.GetDetector(0).m_referenceTime = Reading(13, 9, 0, 0);
  CRunner& first = AddRunner(1, classic);
  Pass(first, "31", Reading(13, 9, 30, 0));
  first.SetOfficialTime(Reading(13, 9, 30, 0));
  // A penalty puts the official time of the second after the first's passing, its own passing
  // before it: the latest passing is 09:30, whatever the official times say.
  CRunner& second = AddRunner(2, classic);
  Pass(second, "31", Reading(13, 9, 20, 0));
  second.m_manualPenalty = Reading(13, 0, 15, 0) - Reading(13, 0, 0, 0);
  second.SetOfficialTime(Reading(13, 9, 35, 0));
  Push(Reading(13, 9, 25, 0));
  Push(Reading(13, 9, 45, 0));
  Repair([](CDlgRepairArrivals& dlg) {
    EXPECT_EQ(Rows(dlg, CDlgRepairArrivals::IDC_TIMES),
              (std::vector<std::string>{"[001]  00:20:00.00", "[002]  00:30:00.00",
                                        "[003]  00:45:00.00"}));
    // The pairing written back gives each runner a passing at the classic detector too.
    ASSERT_TRUE(dlg.GetList(CDlgRepairArrivals::IDC_BIBS).UserClickRow(0));
    ASSERT_TRUE(dlg.UserClick(CDlgRepairArrivals::IDC_BIB_DOWN));
    ASSERT_TRUE(dlg.UserClick(ui::IDOK));
  });
  ASSERT_EQ(first.m_passings.size(), 1u);
  EXPECT_EQ(first.m_passings[0]->m_time, Reading(13, 9, 20, 0));
  EXPECT_EQ(first.m_passings[0]->m_strDetector, "31");
  ASSERT_EQ(second.m_passings.size(), 1u);
  EXPECT_EQ(second.m_passings[0]->m_time, Reading(13, 9, 30, 0));
  EXPECT_EQ(first.GetOfficialTime(), Reading(13, 9, 20, 0));
  // The time set aside at loading and the one left without a bib are the pushed times again.
  ASSERT_EQ(m_doc.GetPushedTimes().size(), 2u);
  EXPECT_EQ(m_doc.GetPushedTimes()[0]->m_time, Reading(13, 9, 25, 0));
  EXPECT_EQ(m_doc.GetPushedTimes()[1]->m_time, Reading(13, 9, 45, 0));
}

// The lists hold the instants on the line; a handicap or a penalty stays with its runner. The
// same pairing written back changes nothing however often, and two runners exchanged twice are
// where they started, in the file too.
TEST_F(RepairArrivalsTest, HandicapsAndPenaltiesStayWithTheirRunners) {
  struct Case {
    bool classic;
    bool exchange;
    const char* officials;  // of runners 1 to 4 after the first repair
    const char* why;
  };
  const Case kCases[] = {
      {false, false, "00:26:01.00 00:30:00.00 00:30:30.00 00:31:00.00",
       "by hand, down and up: the same pairing"},
      {true, false, "00:26:01.00 00:30:00.00 00:30:30.00 00:31:00.00",
       "classic detector, down and up: the same pairing"},
      {false, true, "00:27:00.00 00:29:01.00 00:30:30.00 00:31:00.00",
       "by hand, 1 and 2 exchanged: each takes the other's instant with its own handicap"},
      {true, true, "00:27:00.00 00:29:01.00 00:30:30.00 00:31:00.00",
       "classic detector, 1 and 2 exchanged"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_doc.DeleteContents();
    AddHandicapRace(c.classic);
    SaveAndReopen();
    std::vector<std::string> before;
    for (int32_t bib = 1; bib <= 4; ++bib) before.push_back(RaceTimes(bib));
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first repair" : "second repair");
      Repair([&c](CDlgRepairArrivals& dlg) {
        using T = CDlgRepairArrivals;
        EXPECT_EQ(Rows(dlg, T::IDC_TIMES),
                  (std::vector<std::string>{"[001]  00:28:01.00", "[002]  00:29:00.00",
                                            "[003]  00:30:00.00", "[004]  00:31:00.00"}));
        ASSERT_TRUE(dlg.GetList(T::IDC_BIBS).UserClickRow(0));
        ASSERT_TRUE(dlg.UserClick(T::IDC_BIB_DOWN));
        if (!c.exchange) {
          ASSERT_TRUE(dlg.UserClick(T::IDC_BIB_UP));
        }
        ASSERT_TRUE(dlg.GetLists().IsModified()) << "OK writes the race";
        ASSERT_TRUE(dlg.UserClick(ui::IDOK));
      });
      if (round == 0) {
        std::string officials;
        for (int32_t bib = 1; bib <= 4; ++bib) {
          const CRunner* runner = Runner(bib);
          ASSERT_NE(runner, nullptr);
          if (!officials.empty()) officials += ' ';
          officials += (runner->GetOfficialTime() - runner->m_pCourse->m_startTime).Format();
        }
        EXPECT_EQ(officials, c.officials);
      }
    }
    SaveAndReopen();
    for (int32_t bib = 1; bib <= 4; ++bib)
      EXPECT_EQ(RaceTimes(bib), before[static_cast<size_t>(bib - 1)]);
  }
}

TEST_F(RepairArrivalsTest, CtrlShiftDeleteEmptiesTheBibsHalfASecondAfterTheAnswer) {
  AddArrivedRace();
  Repair([this](CDlgRepairArrivals& dlg) {
    using T = CDlgRepairArrivals;
    ASSERT_TRUE(dlg.GetList(T::IDC_BIBS).UserClickRow(1));
    m_ui.QueueAnswer(ui::IDCANCEL, "supprimer tous les dossards");
    ASSERT_TRUE(dlg.UserClick(T::IDC_DELETE_BIB, true, true));
    m_ui.AdvanceTime(std::chrono::milliseconds(600));
    EXPECT_EQ(dlg.GetLists().GetBibCount(), 3);
    m_ui.QueueAnswer(ui::IDOK, "supprimer tous les dossards");
    ASSERT_TRUE(dlg.UserClick(T::IDC_DELETE_BIB, true, true));
    EXPECT_EQ(dlg.GetLists().GetBibCount(), 3);
    m_ui.AdvanceTime(std::chrono::milliseconds(500));
    EXPECT_EQ(dlg.GetLists().GetBibCount(), 0);
    EXPECT_EQ(dlg.GetItemText(T::IDC_BIB_COUNT), "0 Dossard");
    dlg.PressEscape();
  });
  // Cancel wrote nothing.
  EXPECT_EQ(Runner(2)->GetOfficialTime(), Reading(13, 9, 41, 0));
}

// The click's own event decides: Ctrl alone removes the selected bib only, and so does a click
// whose event carried no key while the keyboard reads Ctrl and Shift down.
TEST_F(RepairArrivalsTest, OnlyAClickCarryingCtrlAndShiftEmptiesTheBibs) {
  AddArrivedRace();
  Repair([this](CDlgRepairArrivals& dlg) {
    using T = CDlgRepairArrivals;
    ASSERT_TRUE(dlg.GetList(T::IDC_BIBS).UserClickRow(0));
    ASSERT_TRUE(dlg.UserClick(T::IDC_DELETE_BIB, true, false));
    EXPECT_EQ(Rows(dlg, T::IDC_BIBS),
              (std::vector<std::string>{"[001] n° 002", "[002] n° 003"}));
    m_ui.SetKeyDown(ui::VK_CONTROL, true);
    m_ui.SetKeyDown(ui::VK_SHIFT, true);
    ASSERT_TRUE(dlg.UserClick(T::IDC_DELETE_BIB));
    m_ui.SetKeyDown(ui::VK_CONTROL, false);
    m_ui.SetKeyDown(ui::VK_SHIFT, false);
    m_ui.AdvanceTime(std::chrono::milliseconds(600));
    EXPECT_EQ(Rows(dlg, T::IDC_BIBS), std::vector<std::string>{"[001] n° 003"});
    dlg.PressEscape();
  });
}

// What stays unpaired is red, a tie copy grey, the rest black; a selected line is white on the
// line's colour (navy for a plain one).
TEST_F(RepairArrivalsTest, LinesAreColouredByWhatTheyPairWith) {
  CCourse& race = AddArrivedRace();
  AddRunner(4, race);
  AddRunner(5, race);
  m_doc.m_bLanesCarryBibs = 1;  // cross mode: the tie copies
  Repair([](CDlgRepairArrivals& dlg) {
    using T = CDlgRepairArrivals;
    static constexpr ui::Color kWhite = ui::Rgb(255, 255, 255);
    static constexpr ui::Color kBlack = ui::Rgb(0, 0, 0);
    struct Line {
      int32_t list;
      int32_t row;
      ui::Color mark;  // the text when not selected, the background when selected
      const char* why;
    };
    const auto expectLines = [&dlg](std::initializer_list<Line> lines) {
      for (const Line& l : lines) {
        SCOPED_TRACE(l.why);
        const ui::ListRowSource* rows = dlg.GetList(l.list).GetRowSource();
        ASSERT_NE(rows, nullptr);
        ui::Color text = 0;
        ui::Color back = 0;
        ASSERT_TRUE(rows->GetCellColors(l.row, 0, false, text, back));
        EXPECT_EQ(text, l.mark == T::kNavy ? kBlack : l.mark);
        EXPECT_EQ(back, kWhite);
        ASSERT_TRUE(rows->GetCellColors(l.row, 0, true, text, back));
        EXPECT_EQ(text, kWhite);
        EXPECT_EQ(back, l.mark);
      }
    };
    ASSERT_TRUE(dlg.IsItemVisible(T::IDC_DUPLICATE_TIME));
    ASSERT_TRUE(dlg.GetList(T::IDC_TIMES).UserClickRow(0));
    ASSERT_TRUE(dlg.UserClick(T::IDC_DUPLICATE_TIME));
    ASSERT_EQ(Rows(dlg, T::IDC_TIMES),
              (std::vector<std::string>{"[001]  00:40:00.00", "[002]  00:40:00.00 +01",
                                        "[003]  00:41:00.00", "[004]  00:42:00.00"}));
    expectLines({{T::IDC_TIMES, 0, T::kNavy, "a plain time with its bib"},
                 {T::IDC_TIMES, 1, T::kGrey, "a tie copy with its bib"},
                 {T::IDC_TIMES, 3, T::kRed, "a time past the last bib"},
                 {T::IDC_BIBS, 2, T::kNavy, "a bib with its time"}});
    InsertBib(dlg, 4, T::IDC_INSERT_AFTER);
    ASSERT_TRUE(dlg.GetList(T::IDC_BIBS).UserClickRow(3));
    InsertBib(dlg, 5, T::IDC_INSERT_AFTER);
    expectLines({{T::IDC_TIMES, 3, T::kNavy, "the last time has a bib now"},
                 {T::IDC_BIBS, 4, T::kRed, "a bib past the last time"}});
    dlg.PressEscape();
  });
}

// A race change answered Yes writes the race being repaired, then shows the one chosen.
TEST_F(RepairArrivalsTest, ARaceChangeAnsweredYesWritesTheRaceFirst) {
  AddTwoArrivedRaces();
  m_doc.SetModifiedFlag(false);
  Repair([this](CDlgRepairArrivals& dlg) {
    using T = CDlgRepairArrivals;
    ASSERT_TRUE(dlg.GetList(T::IDC_BIBS).UserClickRow(0));
    ASSERT_TRUE(dlg.UserClick(T::IDC_DELETE_BIB));
    m_ui.QueueAnswer(ui::IDYES, "Vous avez modifié les données de la course\n10 km");
    ASSERT_TRUE(dlg.UserSelect(T::IDC_RACE, dlg.FindStringExact(T::IDC_RACE, "5 km")));
    EXPECT_EQ(Rows(dlg, T::IDC_BIBS), std::vector<std::string>{"[001] n° 020"});
    EXPECT_FALSE(dlg.GetLists().IsModified());
    // Written already: the runners of the 10 km have their new times while the window is open.
    EXPECT_FALSE(Runner(1)->IsClassified());
    EXPECT_EQ(Runner(2)->GetOfficialTime(), Reading(13, 9, 40, 0));
    dlg.PressEscape();
  });
  EXPECT_EQ(Runner(3)->GetOfficialTime(), Reading(13, 9, 41, 0));
  ASSERT_EQ(m_doc.GetPushedTimes().size(), 1u) << "the time left without a bib";
  EXPECT_EQ(m_doc.GetPushedTimes()[0]->m_time, Reading(13, 9, 42, 0));
  EXPECT_EQ(Runner(20)->GetOfficialTime(), Reading(13, 9, 50, 0));
  EXPECT_TRUE(m_doc.IsModified());
}

// Into an empty bib list both insert buttons put the bib at the top, with no selection; the
// others go before or after the selected one. With "Synchroniser" off the lists are selected
// apart, and the box stays off for the next opening in the run; "Décaler >>" with no time
// selected offers the first time.
TEST_F(RepairArrivalsTest, BibsInsertedAroundTheSelectionAndSelectionsApart) {
  CCourse& race = AddRace("10 km");
  race.m_startTime = Reading(13, 9, 0, 0);
  for (int32_t bib = 1; bib <= 4; ++bib) AddRunner(bib, race);
  Push(Reading(13, 9, 40, 0));
  Push(Reading(13, 9, 41, 0));
  Repair([](CDlgRepairArrivals& dlg) {
    using T = CDlgRepairArrivals;
    ASSERT_EQ(dlg.GetList(T::IDC_BIBS).GetItemCount(), 0);
    EXPECT_TRUE(dlg.IsItemEnabled(T::IDC_INSERT_BEFORE)) << "an empty list needs no selection";
    EXPECT_TRUE(dlg.IsItemEnabled(T::IDC_INSERT_AFTER));
    InsertBib(dlg, 2, T::IDC_INSERT_BEFORE);
    EXPECT_EQ(dlg.GetList(T::IDC_BIBS).GetFirstSelectedRow(), 0);
    InsertBib(dlg, 1, T::IDC_INSERT_BEFORE);
    InsertBib(dlg, 3, T::IDC_INSERT_AFTER);
    EXPECT_EQ(Rows(dlg, T::IDC_BIBS),
              (std::vector<std::string>{"[001] n° 001", "[002] n° 003", "[003] n° 002"}));
    EXPECT_EQ(dlg.GetList(T::IDC_BIBS).GetFirstSelectedRow(), 1);
    EXPECT_EQ(dlg.GetList(T::IDC_TIMES).GetFirstSelectedRow(), 1) << "synchronised";

    ASSERT_TRUE(dlg.UserClick(T::IDC_SYNCHRONIZE));
    EXPECT_EQ(dlg.GetCheck(T::IDC_SYNCHRONIZE), 0);
    ASSERT_TRUE(dlg.GetList(T::IDC_TIMES).UserClickRow(0));
    EXPECT_EQ(dlg.GetList(T::IDC_BIBS).GetFirstSelectedRow(), 1) << "left where it was";
    dlg.PressEscape();
  });
  Repair([this](CDlgRepairArrivals& dlg) {
    using T = CDlgRepairArrivals;
    EXPECT_EQ(dlg.GetCheck(T::IDC_SYNCHRONIZE), 0) << "kept for the run";
    ASSERT_EQ(dlg.GetList(T::IDC_TIMES).GetFirstSelectedRow(), -1);
    m_ui.QueueDialog(CDlgOffsetChronos::IDD, [](ui::Dialog& d) {
      EXPECT_EQ(d.GetItemText(CDlgOffsetChronos::IDC_FIRST_INDEX), "1");
      EXPECT_EQ(d.GetItemText(CDlgOffsetChronos::IDC_LAST_INDEX), "1");
      d.PressEscape();
    });
    ASSERT_TRUE(dlg.UserClick(T::IDC_SHIFT_TIMES));
    EXPECT_EQ(Rows(dlg, T::IDC_TIMES),
              (std::vector<std::string>{"[001]  00:40:00.00", "[002]  00:41:00.00"}));
    dlg.PressEscape();
  });
  EXPECT_EQ(m_doc.GetPushedTimes().size(), 2u) << "Cancel gives the times back untouched";
}

}  // namespace
