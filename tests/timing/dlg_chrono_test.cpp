/*
 * Plays the timekeeper at three timing windows (the race start window, the re-alignment prompt and
 * the re-alignment on a runner) and checks the race, detector and runner times they leave behind.
 * Scripts and answers are queued before the call or click that brings up their window, because
 * DoModal plays the script and comes back once the window has closed. The tests set the clock, so
 * the expected times can be worked out by hand. Windows keep state between openings, and the
 * fixtures drop it so that tests do not depend on their order.
 */
#include "timing/dlg_chrono.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "model/doz_result_item.h"
#include "services/doc_locker.h"
#include "timing/dlg_recalage.h"
#include "timing/dlg_redef_time.h"
#include "timing_fixture.h"

namespace {

using timingtest::At;
using timingtest::Reading;

// ---------------------------------------------------------------------------------------------
// Re-alignment prompt

class RecalagePromptTest : public timingtest::TimingTest {
 protected:
  // The position outlives the dialog object, as the test of the empty time shows, so one left by
  // an earlier test has to go first.
  RecalagePromptTest() { CDlgRecalage::ForgetPosition(); }

  // Types a time into the prompt, confirms with Enter and gives the start the dialog worked out,
  // or nullopt when it did not close with OK. The script is queued before DoModal, which plays it.
  // It keeps the bare pointer, so the typed text must live until the dialog has closed.
  std::optional<CChrono> Prompt(const char* typed) {
    m_ui.QueueDialog(CDlgRecalage::IDD, [typed](ui::Dialog& d) {
      EXPECT_EQ(d.GetFocusItem(), CDlgRecalage::IDC_ELAPSED);
      d.UserType(CDlgRecalage::IDC_ELAPSED, typed);
      d.PressEnter();
    });
    CDlgRecalage dlg;
    if (dlg.DoModal() != ui::IDOK) return std::nullopt;
    return dlg.m_newStart;
  }
};

TEST_F(RecalagePromptTest, NewStartIsThePressLessTheTypedTime) {
  // The clock stands on a reading finer than a hundredth: 14:00:00.456 counts as 14:00:00.450, and
  // less 10:30.0 that gives 13:49:30.450 on the 13th.
  SetClock(14, 0, 0, 456);
  struct Case {
    const char* typed;
    CChrono start;
    const char* why;
  };
  const Case kCases[] = {
      {"0:10:30.0", Reading(13, 13, 49, 30, 450), "the press cut to 450 ms, less 10:30"},
      {"0:0:0.0", Reading(13, 14, 0, 0, 450), "zero: a start at the press"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::optional<CChrono> start = Prompt(c.typed);
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(*start, c.start);
    EXPECT_EQ(start->FormatClockTimeFraction(), c.start.FormatClockTimeFraction());
  }
}

TEST_F(RecalagePromptTest, AnEmptyTimeShowsTheBalloonAndKeepsTheWindowOpen) {
  m_ui.QueueDialog(CDlgRecalage::IDD, [this](ui::Dialog& d) {
    // Popups pile up over the life of the window system, so the balloon is recognised as one more
    // than before Enter, not as a total of one.
    const size_t before = m_ui.Popups().size();
    d.PressEnter();
    EXPECT_FALSE(d.HasEnded());
    ASSERT_EQ(m_ui.Popups().size(), before + 1);
    EXPECT_EQ(m_ui.Popups().back().text,
              "Temps invalide\nLe format est hh:mm:ss.ct ou hh.mm.ss.ct");
    d.UserType(CDlgRecalage::IDC_ELAPSED, "1:2");
    // The window is moved before Escape, so the remembered place can only come from a cancelled
    // closing. The typed text gives no start either, since Escape leaves m_newStart unset.
    d.MoveWindow({40, 50, 400, 300});
    d.PressEscape();
  });
  CDlgRecalage dlg;
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  EXPECT_FALSE(dlg.m_newStart.IsSet());
  // The next opening stands where this one was closed.
  m_ui.QueueDialog(CDlgRecalage::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowRect().left, 40);
    EXPECT_EQ(d.GetWindowRect().top, 50);
    d.PressEscape();
  });
  // A second object, so the position cannot have been carried over in a member of the first one.
  CDlgRecalage again;
  EXPECT_EQ(again.DoModal(), ui::IDCANCEL);
}

// ---------------------------------------------------------------------------------------------
// Re-alignment on a runner

class RunnerCorrectionTest : public timingtest::TimingTest {
 protected:
  // Both races start at 09:00 on the 13th. Bib 12 arrives at 10:02:03.40, a raw time of
  // 1:02:03.40; bib 13 arrives at 09:32 with a handicap of two minutes; bib 14 has not arrived;
  // bib 30 belongs to the other race. Tests choose a bib for the case they need, so a changed time
  // here changes their expected corrections.
  RunnerCorrectionTest() {
    CDlgRedefTime::ForgetPosition();
    m_race = &AddRace("A");
    m_other = &AddRace("B");
    m_race->m_startTime = Reading(13, 9, 0, 0);
    m_other->m_startTime = Reading(13, 9, 0, 0);
    AddRunner(12, *m_race).SetRawTime(Reading(13, 10, 2, 3, 400));
    CRunner& handicapped = AddRunner(13, *m_race);
    handicapped.SetRawTime(Reading(13, 9, 32, 0));
    handicapped.SetHandicap(At(0, 2, 0));
    AddRunner(14, *m_race);  // not arrived
    AddRunner(30, *m_other).SetRawTime(Reading(13, 9, 40, 0));
  }

  // Calls the calculation without its dialog, with bib and time as the texts a user would type.
  // With `official` the typed time is held against the raw time less the handicap instead of the
  // raw time.
  RunnerCorrectionResult Compute(const char* bib, const char* time, bool official = false) {
    return ComputeRunnerCorrection(m_doc, *m_race, {bib, time, official});
  }

  CCourse* m_race = nullptr;
  CCourse* m_other = nullptr;
};

TEST_F(RunnerCorrectionTest, CorrectionIsTrueLessMeasuredTime) {
  const RunnerCorrectionResult raw = Compute("12", "1:02:00");
  ASSERT_EQ(raw.nRefusal, 0);
  // 1:02:00 true less 1:02:03.40 measured is minus 3.40 s: a negative correction means the runner
  // was timed too long.
  EXPECT_EQ(raw.correction.Format(), "-00:00:03.40");

  // Raw 0:32:00 less a 2 min handicap is measured as 0:30:00.
  const RunnerCorrectionResult official = Compute(" 13 ", "0:31:00", true);
  // 0:31:00 less 0:30:00 is plus one minute. The blanks around the bib do not hinder reading it.
  ASSERT_EQ(official.nRefusal, 0);
  EXPECT_EQ(official.correction.Format(), "00:01:00.00");
}

TEST_F(RunnerCorrectionTest, RefusesWithTheStringOfTheFieldToCorrect) {
  struct Case {
    const char* bib;
    const char* time;
    int32_t refusal;
    int32_t focus;
    const char* why;
  };
  // 4294967308 is 2^32 + 12, so a bib cut to 32 bits would become 12, a runner who exists and has
  // a time, and would be corrected by mistake. An unreadable bib and an unknown one share a
  // refusal, while a bib of another race has its own. A missing finish time gives -1 instead of a
  // string number.
  const Case kCases[] = {
      {"1a", "1:00:00", 32905, CDlgRedefTime::IDC_BIB, "letters"},
      {"4294967308", "1:00:00", 32905, CDlgRedefTime::IDC_BIB, "ten digits beyond 32 bits"},
      {"0", "1:00:00", 32905, CDlgRedefTime::IDC_BIB, "no bib"},
      {"99", "1:00:00", 32905, CDlgRedefTime::IDC_BIB, "a bib nobody has"},
      {"30", "1:00:00", 32989, CDlgRedefTime::IDC_BIB, "a runner of another race"},
      {"14", "1:00:00", -1, CDlgRedefTime::IDC_BIB, "a runner without a finish time"},
      {"12", "x", 32937, CDlgRedefTime::IDC_TIME, "not a time"},
      {"12", "0:00:00", 33101, CDlgRedefTime::IDC_TIME, "a true time of zero"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const RunnerCorrectionResult r = Compute(c.bib, c.time);
    EXPECT_EQ(r.nRefusal, c.refusal);
    EXPECT_EQ(r.nFocus, c.focus);
    // A refusal leaves the correction unset, so it cannot be mistaken for a correction of zero.
    EXPECT_FALSE(r.correction.IsSet());
  }
}

TEST_F(RunnerCorrectionTest, DialogRefusesWithAPlainMessageThenGivesTheCorrection) {
  // Answers are used in the order they are queued: this one meets bib 14, the next one the time of
  // zero typed for bib 13.
  m_ui.QueueAnswer(ui::IDOK, "Ce coureur n'a pas de temps d'arrivée !");
  m_ui.QueueAnswer(ui::IDOK, "Le temps spécifié est invalide !");
  m_ui.QueueDialog(CDlgRedefTime::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Recalage sur coureur");
    // The subject is hidden but still filled, and the test reads it to see that SetSubject reached
    // the window.
    EXPECT_FALSE(d.IsItemVisible(CDlgRedefTime::IDC_SUBJECT));
    EXPECT_EQ(d.GetItemText(CDlgRedefTime::IDC_SUBJECT), "l'heure de départ de la course");
    EXPECT_EQ(d.GetItemText(CDlgRedefTime::IDC_BIB), "0");
    EXPECT_EQ(d.GetCheck(CDlgRedefTime::IDC_RAW_TIME), 1);
    EXPECT_EQ(d.GetItemText(CDlgRedefTime::IDC_TIME_LABEL), "Top Chrono Arrivée:");
    EXPECT_EQ(d.GetFocusItem(), CDlgRedefTime::IDC_BIB);
    d.UserType(CDlgRedefTime::IDC_BIB, "14");
    d.UserType(CDlgRedefTime::IDC_TIME, "1:00:00");
    d.PressEnter();
    EXPECT_FALSE(d.HasEnded());
    // After a refusal the focus goes to the field at fault: the bib here, the time after the
    // second refusal.
    EXPECT_EQ(d.GetFocusItem(), CDlgRedefTime::IDC_BIB);
    d.UserType(CDlgRedefTime::IDC_BIB, "13");
    d.UserType(CDlgRedefTime::IDC_TIME, "0:00:00");
    d.PressEnter();
    EXPECT_FALSE(d.HasEnded());
    EXPECT_EQ(d.GetFocusItem(), CDlgRedefTime::IDC_TIME);
    d.UserClick(CDlgRedefTime::IDC_OFFICIAL_TIME);
    EXPECT_EQ(d.GetCheck(CDlgRedefTime::IDC_RAW_TIME), 0);
    EXPECT_EQ(d.GetItemText(CDlgRedefTime::IDC_TIME_LABEL), "Temps Officiel:");
    // Bib 13 has an official time of 0:32:00 less 0:02:00, so 0:30:00. The typed 0:29:59.50 is
    // half a second less, hence the correction of -0.50. Against the raw time it would have been
    // -2:00.50.
    d.UserType(CDlgRedefTime::IDC_TIME, "0:29:59.50");
    d.PressEnter();
  });
  CDlgRedefTime dlg;
  dlg.SetDoc(&m_doc);
  dlg.SetRace(m_race);
  dlg.SetDetector(nullptr);
  dlg.SetSubject("l'heure de départ de la course");
  ASSERT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.GetCorrection().Format(), "-00:00:00.50");
}

// ---------------------------------------------------------------------------------------------
// Race start window

class RaceStartWindowTest : public timingtest::TimingTest {
 protected:
  // All three windows are reset because the start window opens the other two. The hint test also
  // counts on beginning at the first hint.
  RaceStartWindowTest() {
    CDlgChrono::ForgetRunState();
    CDlgRecalage::ForgetPosition();
    CDlgRedefTime::ForgetPosition();
  }

  // Opens the start window on the document's own race list, not on a copy, plays the script in it
  // and returns the end code. A null `selected` opens it with no race selected. The script is
  // moved into the queue before DoModal, which runs it.
  int Run(const CCourse* selected, std::function<void(ui::Dialog&)> play) {
    m_ui.QueueDialog(CDlgChrono::IDD, std::move(play));
    CDlgChrono dlg;
    dlg.SetRaceList(&m_doc.GetRaceList());
    dlg.SetSelectedRace(selected);
    dlg.SetDoc(&m_doc);
    return dlg.DoModal();
  }

  static ui::ListControl& Races(ui::Dialog& d) { return d.GetList(CDlgChrono::IDC_RACES); }
};

TEST_F(RaceStartWindowTest, TwoRacesStartAtThePressAndTheClockRuns) {
  CCourse& classic = AddRace("10 km", {"31"});
  CCourse& plain = AddRace("5 km");
  // 987 ms is cut to 98 hundredths, not rounded to 99, and the start, the detector's reference and
  // the displayed start all have to agree on 12:00:00.98.
  SetClock(12, 0, 0, 987);
  ASSERT_EQ(Run(&plain,
                [this, &classic, &plain](ui::Dialog& d) {
                  ui::ListControl& list = Races(d);
                  ASSERT_EQ(list.GetItemCount(), 2);
                  EXPECT_EQ(list.GetCellText(0, 0), "[Detections] 10 km");
                  EXPECT_EQ(list.GetCellText(1, 0), "5 km");
                  EXPECT_EQ(list.GetSelectedRows(), std::vector<int32_t>{1});
                  EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_START), "Démarrer Chronomètre");
                  EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_START_TIME), "00:00:00.00");
                  EXPECT_FALSE(d.IsItemEnabled(CDlgChrono::IDC_RECAL));
                  EXPECT_FALSE(d.IsItemEnabled(CDlgChrono::IDC_RECAL_RUNNER));

                  // The second argument adds the row to the selection as a Ctrl click does;
                  // without it the row would replace the "5 km" already selected.
                  ASSERT_TRUE(list.UserClickRow(0, true));
                  // Only the classic detector: no question.
                  ASSERT_TRUE(d.UserClick(CDlgChrono::IDC_START));
                  EXPECT_EQ(classic.m_startTime.FormatClockTimeFraction(), "12:00:00.98");
                  EXPECT_EQ(plain.m_startTime, classic.m_startTime);
                  EXPECT_EQ(classic.GetDetector(0).m_referenceTime.Format(), "12:00:00.98");
                  EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_START), "Arrêter Chronomètre");
                  EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_START_TIME), "12:00:00.98");
                  EXPECT_TRUE(d.IsItemEnabled(CDlgChrono::IDC_RECAL));
                  EXPECT_FALSE(d.IsItemEnabled(CDlgChrono::IDC_RECAL_RUNNER))
                      << "two races selected";

                  // Setting the clock does not redraw anything: the display follows when time
                  // advances far enough for the window's timer. 12:10:00.98 less 12:00:00.98 gives
                  // exactly ten minutes.
                  SetClock(12, 10, 0, 980);
                  m_ui.AdvanceTime(std::chrono::milliseconds(111));
                  EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_ELAPSED), "00:10:00.00");
                  // The elapsed time is now 1:30:00.01, and from this size on it is shown without
                  // hundredths.
                  SetClock(13, 30, 0, 999);
                  m_ui.AdvanceTime(std::chrono::milliseconds(111));
                  EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_ELAPSED), "01:30:00");

                  // A mixed selection.
                  classic.m_startTime.Clear();
                  // One race is started and the other is not, so the button could mean starting or
                  // stopping and is disabled. The start was cleared behind the window's back,
                  // which therefore has to notice it while time passes.
                  m_ui.AdvanceTime(std::chrono::milliseconds(1000));
                  EXPECT_FALSE(d.IsItemEnabled(CDlgChrono::IDC_START));
                  EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_START), "Démarrer/Arrêter");
                  EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_START_TIME), "");
                  EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_ELAPSED), "");
                  d.PressEnter();
                }),
            ui::IDOK);
  ASSERT_TRUE(CDlgChrono::GetRememberedPosition().has_value());
}

TEST_F(RaceStartWindowTest, StoppingAsksTwiceAndChangesNothingOnNo) {
  CCourse& race = AddRace("10 km", {"A"});
  race.m_startTime = Reading(13, 9, 0, 0);
  race.GetDetector(0).m_referenceTime = At(9, 0, 0);
  CRunner& runner = AddRunner(12, race);
  runner.SetRawTime(Reading(13, 9, 40, 0));
  Run(&race, [this, &race, &runner](ui::Dialog& d) {
    // Stopping a race with detections asks first about the times being reset, then about the
    // stopwatch. A Yes to the first must not clear anything yet, because the second can still say
    // No.
    m_ui.QueueAnswer(ui::IDYES, "va être remis à 0");
    m_ui.QueueAnswer(ui::IDNO, "chronomètre de cette course");
    d.UserClick(CDlgChrono::IDC_START);
    // The last question asked is the one about the stopwatch. Its default is the second button,
    // No, so a stray Enter does not wipe the times.
    const auto& q = m_ui.Questions().back();
    EXPECT_EQ(q.style & ui::MB_ICONMASK, ui::MB_ICONERROR);
    EXPECT_EQ(q.style & ui::MB_DEFMASK, ui::MB_DEFBUTTON2);
    EXPECT_TRUE(race.HasStartTime());
    EXPECT_TRUE(runner.GetRawTime().IsSet());

    // A single answer is queued, as No to the first question must end the matter without the
    // second.
    m_ui.QueueAnswer(ui::IDNO, "va être remis à 0");
    d.UserClick(CDlgChrono::IDC_START);
    EXPECT_TRUE(race.HasStartTime());

    m_ui.QueueAnswer(ui::IDYES, "va être remis à 0");
    m_ui.QueueAnswer(ui::IDYES, "chronomètre de cette course");
    d.UserClick(CDlgChrono::IDC_START);
    EXPECT_FALSE(race.HasStartTime());
    // The start, the detector's reference and the runner's raw time go together; a reference left
    // behind would belong to a start that no longer exists.
    EXPECT_FALSE(race.GetDetector(0).m_referenceTime.IsSet());
    EXPECT_FALSE(runner.GetRawTime().IsSet());
    EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_START), "Démarrer Chronomètre");
    d.PressEscape();
  });
}

TEST_F(RaceStartWindowTest, ARaceWithChipsAsksBeforeStartingAndSeveralRacesStopTogether) {
  CCourse& chips = AddRace("10 km", {"A"});
  CCourse& plain = AddRace("5 km");
  SetClock(10, 0, 0, 0);
  Run(&chips, [this, &chips, &plain](ui::Dialog& d) {
    Races(d).UserClickRow(1, true);
    // One race with a chip detector is enough to bring up the question, and No holds back the
    // whole selection, including the race without detectors.
    m_ui.QueueAnswer(ui::IDNO, "va être modifié");
    d.UserClick(CDlgChrono::IDC_START);
    EXPECT_FALSE(chips.HasStartTime());
    EXPECT_FALSE(plain.HasStartTime());

    m_ui.QueueAnswer(ui::IDYES, "va être modifié");
    d.UserClick(CDlgChrono::IDC_START);
    EXPECT_EQ(chips.m_startTime, Reading(13, 10, 0, 0));
    EXPECT_EQ(plain.m_startTime, Reading(13, 10, 0, 0));
    EXPECT_EQ(chips.GetDetector(0).m_referenceTime.Format(), "10:00:00.00");

    m_ui.QueueAnswer(ui::IDYES, "va être remis à 0");
    m_ui.QueueAnswer(ui::IDYES, "chronomètre de ces courses");
    d.UserClick(CDlgChrono::IDC_START);
    EXPECT_FALSE(chips.HasStartTime());
    EXPECT_FALSE(plain.HasStartTime());
    d.PressEscape();
  });
}

TEST_F(RaceStartWindowTest, ARaceDeletedWhileTheQuestionWaitsIsLeftAlone) {
  CCourse& kept = AddRace("10 km");
  AddRace("5 km");
  for (const auto& race : m_doc.GetRaceList()) race->m_startTime = Reading(13, 9, 0, 0);
  // Runs while the question is on screen and takes the last race, "5 km", out of the list. The
  // selection made before the question still names it, so the stop has to check its races again
  // after the answer. `kept` stays valid because it is the first race.
  m_ui.onQuestion = [this](const std::string&) {
    CDocLocker lock("test");
    m_doc.GetRaceList().pop_back();
  };
  Run(&kept, [this](ui::Dialog& d) {
    Races(d).UserClickRow(1, true);
    m_ui.QueueAnswer(ui::IDYES, "chronomètre de ces courses");
    d.UserClick(CDlgChrono::IDC_START);
    // The hook must go now, otherwise a further question would remove the remaining race as well.
    m_ui.onQuestion = nullptr;
    EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_START), "Démarrer Chronomètre");
    d.PressEscape();
  });
  EXPECT_FALSE(kept.HasStartTime());
  EXPECT_NE(m_log.Text().find("Course 10 km : heure de départ remise à zéro"), std::string::npos);
  EXPECT_EQ(m_log.Text().find("Course 5 km"), std::string::npos);
}

TEST_F(RaceStartWindowTest, RealignmentOnASignalIsRefusedWhenARunnerWouldArriveBeforeTheStart) {
  CCourse& race = AddRace("10 km");
  race.m_startTime = Reading(13, 9, 0, 0);
  AddRunner(12, race).SetRawTime(Reading(13, 9, 30, 0));
  SetClock(9, 40, 0);
  Run(&race, [this, &race](ui::Dialog& d) {
    // The signal is given at 09:40, so an elapsed time of five minutes would put the start at
    // 09:35, after runner 12 arrived at 09:30. The start must then stay at 09:00.
    m_ui.QueueDialog(CDlgRecalage::IDD, [](ui::Dialog& p) {
      p.UserType(CDlgRecalage::IDC_ELAPSED, "0:05:00");
      p.PressEnter();
    });
    m_ui.QueueAnswer(ui::IDOK, "Des courseurs seraient arrivés avant d'être partis");
    // Sounds and beeps are counted together, since either may carry the error signal.
    const size_t sounds = m_ui.Sounds().size() + m_ui.Beeps().size();
    d.UserClick(CDlgChrono::IDC_RECAL);
    EXPECT_GT(m_ui.Sounds().size() + m_ui.Beeps().size(), sounds) << "the error sound";
    EXPECT_EQ(race.m_startTime, Reading(13, 9, 0, 0));

    // 09:40 less 39 minutes is 09:01, before the arrival at 09:30, so this one is accepted.
    m_ui.QueueDialog(CDlgRecalage::IDD, [](ui::Dialog& p) {
      p.UserType(CDlgRecalage::IDC_ELAPSED, "0:39:00.0");
      p.PressEnter();
    });
    d.UserClick(CDlgChrono::IDC_RECAL);
    EXPECT_EQ(race.m_startTime, Reading(13, 9, 1, 0));
    EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_START_TIME), "09:01:00.00");
    d.PressEscape();
  });
  EXPECT_NE(m_log.Text().find("Course 10 km : recalée à 09:01:00.00"), std::string::npos);
}

TEST_F(RaceStartWindowTest, RealignmentOnARunnerMovesTheClassicDetectorNotTheStart) {
  CCourse& race = AddRace("10 km", {"31"});
  race.m_startTime = Reading(13, 9, 0, 0);
  race.GetDetector(0).m_referenceTime = At(9, 0, 0);
  CRunner& runner = AddRunner(12, race);
  Pass(runner, "31", At(10, 2, 3, 400));
  // The raw time comes from the passing: 10:02:03.40 less the detector's reference of 09:00:00 is
  // 1:02:03.40, the value the re-alignment starts from.
  static_cast<void>(m_doc.DozRecompute());
  ASSERT_EQ((runner.GetRawTime() - race.m_startTime).Format(), "01:02:03.40");
  Run(&race, [this](ui::Dialog& d) {
    EXPECT_TRUE(d.IsItemEnabled(CDlgChrono::IDC_RECAL_RUNNER));
    m_ui.QueueDialog(CDlgRedefTime::IDD, [](ui::Dialog& p) {
      EXPECT_EQ(p.GetItemText(CDlgRedefTime::IDC_SUBJECT), "l'heure de départ de la course");
      p.UserType(CDlgRedefTime::IDC_BIB, "12");
      p.UserType(CDlgRedefTime::IDC_TIME, "1:02:00");
      p.PressEnter();
    });
    d.UserClick(CDlgChrono::IDC_RECAL_RUNNER);
    d.PressEscape();
  });
  EXPECT_EQ(race.m_startTime, Reading(13, 9, 0, 0));
  // The correction is 1:02:00 less 1:02:03.40, so -3.40 s. Taking it from the reference moves that
  // to 09:00:03.40, which shortens the runner's time by the same amount while the race start
  // stays.
  EXPECT_EQ(race.GetDetector(0).m_referenceTime.Format(), "09:00:03.40");
  EXPECT_EQ((runner.GetRawTime() - race.m_startTime).Format(), "01:02:00.00");
}

TEST_F(RaceStartWindowTest, RealignmentOnARunnerWithNoGapWritesNothing) {
  CCourse& race = AddRace("10 km");
  race.m_startTime = Reading(13, 9, 0, 0);
  AddRunner(12, race).SetRawTime(Reading(13, 10, 0, 0));
  CCourse& chips = AddRace("chips", {"A"});
  chips.m_startTime = Reading(13, 9, 0, 0);
  const std::string logBefore = m_log.Text();
  Run(&race, [this, &chips](ui::Dialog& d) {
    // The typed hour is exactly the measured one, so the correction is zero and neither the start
    // nor the log may change.
    m_ui.QueueDialog(CDlgRedefTime::IDD, [](ui::Dialog& p) {
      p.UserType(CDlgRedefTime::IDC_BIB, "12");
      p.UserType(CDlgRedefTime::IDC_TIME, "1:00:00");
      p.PressEnter();
    });
    d.UserClick(CDlgChrono::IDC_RECAL_RUNNER);
    // A race with chips is re-timed at its detectors, not here.
    Races(d).UserClickRow(1);
    // No dialog is queued for this click: the message must come instead of the re-alignment
    // window.
    m_ui.QueueAnswer(ui::IDOK, "incompatible avec la détection électronique");
    d.UserClick(CDlgChrono::IDC_RECAL_RUNNER);
    EXPECT_EQ(chips.m_startTime, Reading(13, 9, 0, 0));
    d.PressEscape();
  });
  EXPECT_EQ(race.m_startTime, Reading(13, 9, 0, 0));
  EXPECT_EQ(m_log.Text(), logBefore);
}

TEST_F(RaceStartWindowTest, HintsRotateAndCarryOnAtTheNextOpening) {
  AddRace("10 km");
  Run(nullptr, [this](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_HINT),
              "Vous pouvez démarrer simultanément plusieurs courses...");
    EXPECT_FALSE(d.IsItemEnabled(CDlgChrono::IDC_START)) << "nothing selected";
    m_ui.AdvanceTime(std::chrono::milliseconds(7000));
    EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_HINT),
              "Pour sélectionner plusieurs courses,\nmaintenez la touche Ctrl appuyée");
    d.PressEscape();
  });
  // The second opening goes on with the third hint. Its text contains the date, so the expected
  // text is built from the current clock.
  Run(nullptr, [](ui::Dialog& d) {
    CChrono today;
    today.SetToCurrentTimestamp();
    EXPECT_EQ(d.GetItemText(CDlgChrono::IDC_HINT),
              "Votre PC est-il à la bonne date ?\nPour moi il indique: " + today.FormatLongDate());
    d.PressEscape();
  });
  // After the third hint the counter is back at its beginning.
  EXPECT_EQ(CDlgChrono::GetHintCounter(), 0);
}

// Detections are not meant to wait on the timekeeper: while the stop's question is on screen,
// a detection from another thread goes through at once.
TEST_F(RaceStartWindowTest, DetectionPushedDuringTheStopQuestionIsProcessedBeforeTheAnswer) {
  CCourse& race = AddRace("10 km", {"A"});
  race.m_startTime = Reading(13, 9, 0, 0);
  race.GetDetector(0).m_referenceTime = At(9, 0, 0);
  CRunner& runner = AddRunner(12, race);
  bool pushedBeforeAnswer = false;
  bool lockFree = false;
  // Called on the window's thread while the question waits. It leaves its findings in the two
  // flags, which are checked after the window has closed.
  m_ui.onQuestion = [&](const std::string& text) {
    if (text.find("va être remis à 0") == std::string::npos) return;
    lockFree = !GetDocLockHolder().has_value();
    if (!lockFree) return;  // the detection would wait for the answer, and the answer for it
    // The future of std::async waits in its destructor for its thread, so even a timeout below
    // could not get past a blocked detection. That is why the lock is tested before the thread is
    // started.
    std::future<void> pushed = std::async(std::launch::async, [&] {
      CDozResultItem item;
      item.m_nNumber = 12;
      item.m_nStoredNumber = 12;
      item.m_time = At(9, 41, 0);
      item.m_strDetectorId = "A";
      std::string reply;
      int32_t status = 0;
      static_cast<void>(m_doc.PushDetection(item, reply, status));
    });
    // A generous deadline: a held lock would keep the detection waiting for good.
    pushedBeforeAnswer = pushed.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (pushedBeforeAnswer) {
      // The passing was written by another thread, so the list is read under the document lock.
      // Finding it there shows the detection was processed, not merely accepted.
      CDocLocker lock("test");
      pushedBeforeAnswer = !runner.m_passings.empty();
    }
  };
  Run(&race, [this](ui::Dialog& d) {
    m_ui.QueueAnswer(ui::IDNO, "va être remis à 0");
    d.UserClick(CDlgChrono::IDC_START);
    d.PressEscape();
  });
  // The hook refers to locals of this test and must not outlive them.
  m_ui.onQuestion = nullptr;
  EXPECT_TRUE(lockFree);
  EXPECT_TRUE(pushedBeforeAnswer);
  EXPECT_TRUE(race.HasStartTime());
}

}  // namespace
