/*
 * Checks the manual entry of finish times by bib number, from the text parser through the entry
 * window to the command that opens it. The window tests queue a scripted user first and then open
 * the window; the script types pairs and checks fields, and the runners are examined once the
 * window has closed. The fixture supplies three races in different states, since the way a time is
 * written or refused depends on the runner's race. The last fixture also runs the detection link,
 * to show that the competition lock is free while the window or its question waits.
 */
#include "timing/dlg_time_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "detections/detection_queue.h"
#include "detections/loopback_client.h"
#include "detections/servers.h"
#include "operations/document_dialogs.h"
#include "services/doc_locker.h"
#include "services/settings.h"
#include "timing_fixture.h"

namespace {

using timingtest::At;
using timingtest::Reading;
using DlgTimeNumber = CDlgTimeNumber;

// Table test of the parser alone, with no window or document. Accepted text is compared through
// Format, so "1.23.45" must come back as "01:23:45.00"; refused text must give an empty optional.
TEST(ParseTypedRaceTime, ReadsThePaperListsForms) {
  struct Case {
    const char* text;
    bool hundredths;
    // Hours passed as the correction: 2 turns "0:10:00" into "02:10:00.00".
    int32_t hours;
    const char* expected;  // nullptr: refused
    const char* why;
  };
  const Case kCases[] = {
      {"1.23.45", false, 0, "01:23:45.00", "dots stand for colons"},
      {"23:45", false, 0, "00:23:45.00", "minutes and seconds only"},
      {" 1:02:03 ", false, 0, "01:02:03.00", "blanks around"},
      {"1:23:45.7", true, 0, "01:23:45.70", "one digit: tenths"},
      {"1:23:45.07", true, 0, "01:23:45.07", "two digits: hundredths"},
      {"1:23:45.123", true, 0, "01:23:45.12", "three digits: thousandths"},
      {"23.45.5", true, 0, "00:23:45.50", "minutes and seconds with a fraction, dots"},
      {"0:10:00", false, 2, "02:10:00.00", "the correction adds whole hours"},
      {"75:00", false, 0, "01:15:00.00", "minutes alone may pass the hour"},
      {"1:23:45", true, 0, nullptr, "hundredths without '.'"},
      {"1:23:45.", true, 0, nullptr, "no digit after the '.'"},
      {"1:23:45.x", true, 0, nullptr, "no number after the '.'"},
      {"1:60:00", false, 0, nullptr, "minutes after hours stay under 60"},
      {"1:00:60", false, 0, nullptr, "seconds stay under 60"},
      {"-1:00", false, 0, nullptr, "no sign"},
      {"12", false, 0, nullptr, "one part"},
      {"1:2:3:4", false, 0, nullptr, "four parts"},
      {"1:2x:3", false, 0, nullptr, "letters"},
      {"99999999:00:00", false, 0, nullptr, "beyond a 32-bit time"},
  };
  for (const Case& c : kCases) {
    // Adds the reason of the current row to a failure message, since the rows share the same
    // assertions.
    SCOPED_TRACE(c.why);
    const std::optional<CChrono> time = ParseTypedRaceTime(c.text, c.hundredths, c.hours);
    if (c.expected == nullptr) {
      // The streamed Format runs only when the expectation fails, that is when a time is present,
      // so an empty optional is not dereferenced here.
      EXPECT_FALSE(time.has_value()) << time->Format();
    } else {
      // ASSERT leaves the test at once, which keeps the next line from reading an empty optional.
      ASSERT_TRUE(time.has_value());
      EXPECT_EQ(time->Format(), c.expected);
    }
  }
}

// A started race without detectors ("A"), a started race timed by its arrival detector ("B"),
// a race not started ("C").
class TimeNumberTest : public timingtest::TimingTest {
 protected:
  TimeNumberTest() {
    // The window remembers its place, the hundredths box and the correction between openings in
    // one process. Without this reset a test would start with what an earlier one left.
    DlgTimeNumber::ForgetSession();
    m_plain = &AddRace("A");
    // Both started races leave at 9:00:00, so a typed 0:30:00 means a raw time of 9:30:00 before
    // any handicap.
    m_plain->m_startTime = Reading(13, 9, 0, 0);
    m_timed = &AddRace("B", {"ARR"});
    m_timed->m_startTime = Reading(13, 9, 0, 0);
    m_later = &AddRace("C");
  }

  // Types one pair and presses Enter, as the timekeeper does.
  static void Type(ui::Dialog& d, const char* time, const char* bib) {
    // Typing replaces the field's content, so the helper can be called again after a refusal that
    // left the old text in place.
    d.UserType(DlgTimeNumber::IDC_TIME, time);
    d.UserType(DlgTimeNumber::IDC_BIB, bib);
    // Enter reaches the default button, which the opening test checks to be IDC_VALIDATE.
    d.PressEnter();
  }

  // Opens the window, plays `play` in it, then leaves with "Quitter".
  void Run(const std::function<void(ui::Dialog&)>& play) {
    // The script must be queued before the window opens. It runs inside RunTimeNumberDialog, so
    // holding `play` by reference is enough.
    m_ui.QueueDialog(DlgTimeNumber::IDD, [&play](ui::Dialog& d) {
      play(d);
      // A script must leave the window open, because the click on "Quitter" belongs to this
      // helper.
      EXPECT_FALSE(d.HasEnded());
      d.UserClick(ui::IDOK);
    });
    RunTimeNumberDialog(m_doc);
  }

  std::string LastPopup() const {
    // Gives an empty string when nothing has popped up, since back() on an empty list is
    // undefined.
    return m_ui.Popups().empty() ? std::string() : m_ui.Popups().back().text;
  }

  CCourse* m_plain = nullptr;
  CCourse* m_timed = nullptr;
  CCourse* m_later = nullptr;
};

TEST_F(TimeNumberTest, OpensWithEveryControlAndTheStoredChoice) {
  // Stored before the opening so that the window has a known choice to read: false must show as
  // the official time checked and the raw time unchecked.
  ASSERT_TRUE(WriteSettingBool("Settings", "BUseArrivedTimeInManualInput", false));
  Run([](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Saisie Manuelle des Arrivées");
    EXPECT_EQ(d.GetFocusItem(), DlgTimeNumber::IDC_TIME);
    EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_VALIDATE), "Valider");
    EXPECT_EQ(d.GetDefaultButton(), DlgTimeNumber::IDC_VALIDATE);
    EXPECT_EQ(d.GetItemText(ui::IDOK), "Quitter");
    EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_HUNDREDTHS), "Saisie des centièmes de seconde");
    EXPECT_EQ(d.GetCheck(DlgTimeNumber::IDC_HUNDREDTHS), 0);
    EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_FORMAT), "H:MN:S  ou  MN:S");
    // The list index equals the hours to add: 0 for none, up to 3.
    ASSERT_EQ(d.GetCount(DlgTimeNumber::IDC_CORRECTION), 4);
    EXPECT_EQ(d.GetString(DlgTimeNumber::IDC_CORRECTION, 0), "(aucune)");
    EXPECT_EQ(d.GetString(DlgTimeNumber::IDC_CORRECTION, 3), "Ajouter 3 heures");
    EXPECT_EQ(d.GetCurSel(DlgTimeNumber::IDC_CORRECTION), 0);
    EXPECT_EQ(d.GetCheck(DlgTimeNumber::IDC_OFFICIAL), 1);
    EXPECT_EQ(d.GetCheck(DlgTimeNumber::IDC_RAW), 0);
    EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_TIME_CAPTION), "Temps Officiel:");
    EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_LAST_BIB), "000");
    EXPECT_FALSE(d.IsItemVisible(DlgTimeNumber::IDC_IMPORT));
    // The choice is stored at once.
    d.UserClick(DlgTimeNumber::IDC_RAW);
    EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_TIME_CAPTION), "Top Chrono Détection ::");
    // Read with a default of false, so a nonzero result can only come from the stored value. The
    // window is still open here, which shows that the click itself saves it.
    EXPECT_NE(GetSettingBool("Settings", "BUseArrivedTimeInManualInput", false), 0);
    d.UserClick(DlgTimeNumber::IDC_HUNDREDTHS);
    EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_FORMAT), "H:MN:S.ct  ou  MN:S.ct");
    // The last time shown follows the hundredths box as well, and gains its fraction before any
    // time is entered.
    EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_LAST_TIME), "00:00:00.00");
    d.UserSelect(DlgTimeNumber::IDC_CORRECTION, 1);
    d.MoveWindow({30, 40, 500, 400});
  });
  // The next opening takes the place, the hundredths and the correction back.
  Run([](ui::Dialog& d) {
    // These values come from the first opening of this same test; no ForgetSession runs between
    // the two.
    EXPECT_EQ(d.GetWindowRect().left, 30);
    EXPECT_EQ(d.GetWindowRect().top, 40);
    EXPECT_EQ(d.GetCheck(DlgTimeNumber::IDC_HUNDREDTHS), 1);
    EXPECT_EQ(d.GetCurSel(DlgTimeNumber::IDC_CORRECTION), 1);
    EXPECT_EQ(d.GetCheck(DlgTimeNumber::IDC_RAW), 1);
  });
}

// Covers both kinds of time in both kinds of race. An official time has the handicap already taken
// off, so it is added back: start 9:00 + 0:31 + handicap 0:02 gives a raw time of 9:33.
TEST_F(TimeNumberTest, WritesTheFinishAsRawOrOfficialTime) {
  CRunner& plainRaw = AddRunner(1, *m_plain);
  CRunner& plainOfficial = AddRunner(2, *m_plain);
  plainOfficial.SetHandicap(At(0, 2, 0));
  CRunner& timedRaw = AddRunner(3, *m_timed);
  CRunner& timedOfficial = AddRunner(4, *m_timed);
  timedOfficial.SetHandicap(At(0, 2, 0));
  struct Case {
    CRunner* runner;
    const char* time;
    bool official;
    CChrono raw;  // the runner's raw time afterwards
    const char* why;
  };
  // The typed times rise from row to row within each race, so no row gives cause for the question
  // about an earlier arrival.
  const Case kCases[] = {
      {&plainRaw, "0:30:00", false, Reading(13, 9, 30, 0), "no detectors, raw: start + T"},
      {&plainOfficial, "0:31:00", true, Reading(13, 9, 33, 0),
       "no detectors, official: start + T + handicap"},
      {&timedRaw, "0:32:00", false, Reading(13, 9, 32, 0), "arrival detector, raw"},
      {&timedOfficial, "0:33:00", true, Reading(13, 9, 35, 0),
       "arrival detector, official: the passing lies the handicap later"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Run([&c](ui::Dialog& d) {
      // Clicked for each row, because the choice made in one opening is carried over to the next.
      d.UserClick(c.official ? DlgTimeNumber::IDC_OFFICIAL : DlgTimeNumber::IDC_RAW);
      Type(d, c.time, std::to_string(c.runner->m_nBib).c_str());
      EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_TIME), "");
      EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_BIB), "");
      EXPECT_EQ(d.GetFocusItem(), DlgTimeNumber::IDC_TIME);
      // The typed "0:30:00" is shown with two-digit hours, "00:30:00", and without a fraction
      // because hundredths are off.
      EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_LAST_TIME), std::string(c.time).insert(0, "0"));
    });
    EXPECT_EQ(c.runner->GetRawTime(), c.raw) << c.runner->GetRawTime().FormatClockTimeFraction();
    EXPECT_TRUE(c.runner->IsClassified());
    // With an arrival detector the finish is kept as one passing at "ARR"; without detectors the
    // raw time is set and no passing is made.
    if (c.runner->m_pCourse == m_timed) {
      ASSERT_EQ(c.runner->m_passings.size(), 1u);
      EXPECT_EQ(c.runner->m_passings[0]->m_strDetector, "ARR");
    } else {
      EXPECT_TRUE(c.runner->m_passings.empty());
    }
  }
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(TimeNumberTest, EqualTimesAreOneMillisecondApartAndAnEarlierOneIsAsked) {
  CRunner& first = AddRunner(12, *m_plain);
  CRunner& second = AddRunner(13, *m_plain);
  CRunner& third = AddRunner(14, *m_plain);
  Run([&](ui::Dialog& d) {
    Type(d, "0:30:00", "12");
    // "30:00" is the same time as "0:30:00". The second runner is moved one millisecond on, to
    // 9:30:00.001, which keeps the order of entry.
    Type(d, "30:00", "13");  // no question
    EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_LAST_BIB), "013");
    // An earlier time: Cancel keeps what was typed.
    m_ui.QueueAnswer(ui::IDCANCEL, "serait arrivé avant le");
    Type(d, "0:20:00", "14");
    EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_TIME), "0:20:00");
    EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_BIB), "14");
    EXPECT_EQ(d.GetFocusItem(), DlgTimeNumber::IDC_TIME);
    EXPECT_FALSE(third.GetRawTime().IsSet());
    // The answer has to be queued before Enter, because the question comes up while the key is
    // being handled.
    m_ui.QueueAnswer(ui::IDOK, "serait arrivé avant le");
    // Nothing is typed again: the fields kept by the cancelled question are enough to submit the
    // same pair.
    d.PressEnter();
  });
  EXPECT_EQ(first.GetRawTime(), Reading(13, 9, 30, 0));
  EXPECT_EQ(second.GetRawTime(), Reading(13, 9, 30, 0, 1));
  EXPECT_EQ(third.GetRawTime(), Reading(13, 9, 20, 0));
}

// Each refusal must show one popup, put the focus on the faulty field, keep both texts and leave
// the document unmodified.
TEST_F(TimeNumberTest, RefusalsKeepTheFieldsAndTheRunner) {
  CRunner& waiting = AddRunner(12, *m_plain);
  // Having a raw time is what makes runner 20 count as already arrived.
  AddRunner(20, *m_plain).SetRawTime(Reading(13, 9, 10, 0));
  AddRunner(30, *m_later);
  // Built by hand rather than with AddRunner, which would enter the runner in a race; bib 40 must
  // have none.
  auto loose = std::make_unique<CRunner>();
  loose->m_nBib = 40;
  m_doc.InsertObject(std::move(loose));
  // Target for bibs that would wrap: 4294967338 is 2^32 + 42 and 65578 is 2^16 + 42. A number cut
  // to 32 or 16 bits would find this runner and give him a time.
  AddRunner(42, *m_plain);
  struct Case {
    const char* time;
    const char* bib;
    bool hundredths;
    const char* balloon;
    // Control that must have the focus after the refusal.
    int32_t field;
    const char* why;
  };
  const Case kCases[] = {
      {"", "12", false, "Temps obligatoire !", DlgTimeNumber::IDC_TIME, "no time"},
      {"1:2x:3", "12", false, "Temps invalide !", DlgTimeNumber::IDC_TIME, "not a time"},
      {"1:23:45", "12", true, "Temps invalide !", DlgTimeNumber::IDC_TIME, "hundredths without '.'"},
      {"0:40:00", "1a", false, "Numéro de dossard invalide !", DlgTimeNumber::IDC_BIB, "letters"},
      {"0:40:00", "0", false, "Numéro de dossard invalide !", DlgTimeNumber::IDC_BIB, "bib 0"},
      {"0:40:00", "4294967338", false, "Numéro de dossard invalide !", DlgTimeNumber::IDC_BIB,
       "beyond 32 bits"},
      {"0:40:00", "65578", false, "Ce coureur ne figure pas dans la liste des inscrits !",
       DlgTimeNumber::IDC_BIB, "65578 is not 42"},
      {"0:40:00", "20", false, "Coureur déjà arrivé !", DlgTimeNumber::IDC_BIB, "classified"},
      {"0:40:00", "40", false, "Ce coureur n'est inscrit dans aucune course !", DlgTimeNumber::IDC_BIB,
       "no race"},
      {"0:40:00", "30", false,
       "La course de ce coureur est C\net elle n'est pas encore partie !\nVous devez la démarrer "
       "avant d'affecter des\ntemps à des coureurs qui y sont inscrits...\n",
       DlgTimeNumber::IDC_BIB, "race not started"},
  };
  Run([&](ui::Dialog& d) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.why);
      // A click flips the box, so it is clicked only when its state differs from what the row
      // needs.
      if ((d.GetCheck(DlgTimeNumber::IDC_HUNDREDTHS) != 0) != c.hundredths)
        d.UserClick(DlgTimeNumber::IDC_HUNDREDTHS);
      const size_t before = m_ui.Popups().size();
      Type(d, c.time, c.bib);
      // Inside the lambda ASSERT leaves only the script; Run still clicks "Quitter" and closes the
      // window.
      ASSERT_EQ(m_ui.Popups().size(), before + 1);
      EXPECT_EQ(LastPopup(), c.balloon);
      EXPECT_EQ(d.GetFocusItem(), c.field);
      EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_TIME), c.time);
      EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_BIB), c.bib);
    }
    // An empty bib only moves the focus to it.
    const size_t before = m_ui.Popups().size();
    Type(d, "0:40:00", "");
    EXPECT_EQ(m_ui.Popups().size(), before);
    EXPECT_EQ(d.GetFocusItem(), DlgTimeNumber::IDC_BIB);
    EXPECT_EQ(d.GetItemText(DlgTimeNumber::IDC_TIME), "0:40:00");
  });
  EXPECT_FALSE(waiting.GetRawTime().IsSet());
  // Runner 42 must still have no time, which shows that neither of the oversized bibs reached him.
  EXPECT_FALSE(m_doc.FindRunnerWithBib(42)->GetRawTime().IsSet());
  EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(TimeNumberTest, CorrectionAddsWholeHours) {
  CRunner& runner = AddRunner(12, *m_plain);
  Run([](ui::Dialog& d) {
    // Index 2 adds two hours: 9:00 + 0:10 + 2:00 gives 11:10.
    d.UserSelect(DlgTimeNumber::IDC_CORRECTION, 2);
    Type(d, "0:10:00", "12");
  });
  EXPECT_EQ(runner.GetRawTime(), Reading(13, 11, 10, 0));
}

// The command: the window runs with the competition free; with every runner arrived it says
// so, the lock free, and opens nothing.
class TimesNumberCommandTest : public TimeNumberTest {
 protected:
  // Stands in for the application's dialogs: it notes who holds the competition when the command
  // calls it, then opens the real window. An empty heldBy means that the lock was free.
  struct Dialogs : ICompetitionDialogs {
    void EnterTimesWithBibs(CRimboDoc& doc) override {
      const std::optional<DocLockHolder> holder = GetDocLockHolder();
      heldBy = holder ? holder->operation : "";
      RunTimeNumberDialog(doc);
    }
    std::string heldBy;
  } m_dialogs;
  TimesNumberCommandTest() { SetCompetitionDialogs(&m_dialogs); }
  // Unregisters before m_dialogs is destroyed, so no pointer to it is left behind.
  ~TimesNumberCommandTest() override { SetCompetitionDialogs(nullptr); }
};

// A timing program on the detection link gets its answers while the window is open and while
// its question waits: each pair holds the competition only to be checked and written, and the
// question is asked with the competition free.
TEST_F(TimesNumberCommandTest, TheLinkIsAnsweredWhileTheWindowAndItsQuestionAreOpen) {
  CRunner& first = AddRunner(12, *m_plain);
  CRunner& second = AddRunner(13, *m_plain);
  CRunner& chipped = AddRunner(7, *m_timed);
  CRunner& chippedLater = AddRunner(8, *m_timed);
  // Port 0 lets the system pick a free port; the client asks for the chosen one below.
  ASSERT_TRUE(StartDetectionServer(0));
  StartDetectionProcessingThread();
  // Stopped on every way out, a failure included.
  struct LinkGuard {
    ~LinkGuard() {
      // The processing thread stops first, then the server, and only then are the leftover
      // commands cleared, so nothing can add or take one meanwhile.
      StopDetectionProcessingThread();
      StopDetectionServer();
      ClearDetectionCommands();
    }
  } link;
  {
    detection_test::LoopbackClient client(GetDetectionServerPort());
    std::optional<DocLockHolder> holderAtQuestion;
    // The outer optional tells whether the question was asked, the inner one whether the link
    // replied to it.
    std::optional<std::optional<std::string>> answerAtQuestion;
    // Runs while the question is waiting for its answer. If the lock were held at that moment, the
    // request sent here could not be served.
    m_ui.onQuestion = [&](const std::string&) {
      holderAtQuestion = GetDocLockHolder();
      answerAtQuestion = client.Ask("AddDozClock ARR 8 09:41:00.00\n");
    };
    m_ui.QueueDialog(DlgTimeNumber::IDD, [&](ui::Dialog& d) {
      const std::optional<std::string> answer = client.Ask("AddDozClock ARR 7 09:40:00.00\n");
      EXPECT_EQ(answer.value_or("no answer while the window is open").substr(0, 4), "RES:")
          << answer.value_or("no answer while the window is open");
      Type(d, "0:30:00", "12");
      // Queued between the two pairs because only the second, 0:20:00 after 0:30:00, raises the
      // question.
      m_ui.QueueAnswer(ui::IDOK, "serait arrivé avant le");
      Type(d, "0:20:00", "13");
      d.UserClick(ui::IDOK);
    });
    m_doc.OnTimesNumber();
    // The handler refers to the client and to locals of this block, so it is removed before they
    // go out of scope.
    m_ui.onQuestion = nullptr;
    EXPECT_EQ(m_dialogs.heldBy, "");
    EXPECT_FALSE(holderAtQuestion.has_value());
    ASSERT_TRUE(answerAtQuestion.has_value()) << "the question was not asked";
    EXPECT_EQ(answerAtQuestion->value_or("no answer while the question waits").substr(0, 4), "RES:")
        << answerAtQuestion->value_or("no answer while the question waits");
  }
  EXPECT_FALSE(GetDocLockHolder().has_value());
  {
    // The processing thread is still running, so the runners are read and changed under the lock.
    CDocLocker lock("test");
    EXPECT_EQ(first.GetRawTime(), Reading(13, 9, 30, 0));
    EXPECT_EQ(second.GetRawTime(), Reading(13, 9, 20, 0));
    EXPECT_EQ(chipped.m_passings.size(), 1u);
    // This passing was sent while the question was open, so it shows that the command was carried
    // out as well as answered.
    EXPECT_EQ(chippedLater.m_passings.size(), 1u);
    // Every runner arrived.
    for (CRunner* runner : {&chipped, &chippedLater}) runner->SetRawTime(Reading(13, 9, 40, 0));
  }
  // A marker the command must leave alone: opening the window would overwrite it with the holder's
  // operation or an empty string.
  m_dialogs.heldBy = "none";
  std::optional<DocLockHolder> holderAtBox;
  m_ui.onQuestion = [&](const std::string&) { holderAtBox = GetDocLockHolder(); };
  m_ui.QueueAnswer(ui::IDOK, "Tous les coureurs sont arrivés");
  m_doc.OnTimesNumber();
  EXPECT_EQ(m_dialogs.heldBy, "none");
  EXPECT_FALSE(holderAtBox.has_value());
}

// The command needs at least one runner and a started race without detectors, and the two need not
// go together.
TEST_F(TimesNumberCommandTest, IsOfferedWithRunnersAndAStartedRaceWithoutDetectors) {
  EXPECT_FALSE(CanEnterTimesWithBibs(m_doc)) << "no runner";
  // The runner is in the race with a detector, yet the command is offered because race A is
  // started.
  AddRunner(12, *m_timed);
  EXPECT_TRUE(CanEnterTimesWithBibs(m_doc));
  // Takes away the start of the only started race without detectors; B is still running, but that
  // is not enough.
  m_plain->m_startTime.Clear();
  EXPECT_FALSE(CanEnterTimesWithBibs(m_doc)) << "only the race with detectors is started";
}

}  // namespace
