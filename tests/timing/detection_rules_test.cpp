/*
 * Plays the dialogs that decide how detections are treated (hours after midnight, detector
 * substitution, acceptance options, refusal for a race, insertion by hand) on a headless backend.
 * A script is queued under the dialog's id, then the function that runs the dialog is called, and
 * the script acts as the user inside that call. Answers to message boxes are queued the same way
 * and must be there before the click that raises the box. Afterwards the tests read what came out:
 * the document, the global flags, the stored settings or the output arguments.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "document/rimbo_doc.h"
#include "operations/program_settings.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/settings.h"
#include "testkit/testkit.h"
#include "timing/dlg_detections_options.h"
#include "timing/dlg_over_midnight.h"
#include "timing/dlg_insert_detections.h"
#include "model/runner.h"
#include "timing/dlg_refuse_race_detections.h"
#include "model/course.h"
#include "model/detection_status.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/race_refusal.h"
#include "platform/clock.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

class DetectionRulesTest : public ::testing::Test {
 protected:
  // The scripts compare window texts with French strings, so the language is set before a dialog
  // is opened.
  DetectionRulesTest() { g_bLangFR = true; }
  ~DetectionRulesTest() override {
    // An answer still queued means that an expected message box never came up. Checking here fails
    // such a test even when its own body passed, and m_ui is still alive because members are
    // destroyed after this body.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    // The substitution in force is not held by the fixture, so it is emptied here or the next test
    // would start with this one's pair.
    SetDetectorSubstitution({});
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  // Declared after m_ui because it is built from it. Members are destroyed in reverse order, so
  // the backend is still there when this one goes.
  ui::ScopedBackend m_installed{m_ui};
  CRimboDoc m_doc;
};

// --- After midnight ---

TEST_F(DetectionRulesTest, ANewCompetitionOpensOnMidnightWithTheListOffAndOkKeepsIt) {
  // The dialog is expected to open on this value, so a different starting limit stops the test
  // here.
  ASSERT_EQ(m_doc.m_nMidnightLimitHour, 24);
  m_ui.QueueDialog(CDlgOverMidnight::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Courses au-delà de minuit...");
    EXPECT_EQ(d.GetItemText(CDlgOverMidnight::IDC_ADD_HOURS),
              "Ajouter 24h à toutes les détections à venir,");
    EXPECT_EQ(d.GetItemText(CDlgOverMidnight::IDC_LIMIT_LABEL), "comprises entre 0h00  et ");
    EXPECT_EQ(d.GetCheck(CDlgOverMidnight::IDC_ADD_HOURS), 0);
    EXPECT_FALSE(d.IsItemEnabled(CDlgOverMidnight::IDC_LIMIT));
    EXPECT_FALSE(d.IsItemEnabled(CDlgOverMidnight::IDC_LIMIT_LABEL));
    // The list has one item an hour, and an item's index is its hour less one: index 0 is 1h00, 22
    // is 23h00 and 23 is "minuit", whose data is 24. An ASSERT that fails inside a script leaves
    // the script only; the test function goes on after the dialog.
    ASSERT_EQ(d.GetCount(CDlgOverMidnight::IDC_LIMIT), 24);
    EXPECT_EQ(d.GetString(CDlgOverMidnight::IDC_LIMIT, 0), "1h00");
    EXPECT_EQ(d.GetString(CDlgOverMidnight::IDC_LIMIT, 22), "23h00");
    EXPECT_EQ(d.GetString(CDlgOverMidnight::IDC_LIMIT, 23), "minuit");
    EXPECT_EQ(d.GetItemData(CDlgOverMidnight::IDC_LIMIT, 23), 24);
    EXPECT_EQ(d.GetCurSel(CDlgOverMidnight::IDC_LIMIT), 23);
    // The box turns the list and its label on.
    ASSERT_TRUE(d.UserClick(CDlgOverMidnight::IDC_ADD_HOURS));
    EXPECT_TRUE(d.IsItemEnabled(CDlgOverMidnight::IDC_LIMIT));
    EXPECT_TRUE(d.IsItemEnabled(CDlgOverMidnight::IDC_LIMIT_LABEL));
    // The second click unticks the box again, so OK is pressed with the values the dialog opened
    // on.
    ASSERT_TRUE(d.UserClick(CDlgOverMidnight::IDC_ADD_HOURS));
    ASSERT_TRUE(d.UserClick(ui::IDOK));
    EXPECT_TRUE(d.HasEnded());
  });
  EXPECT_TRUE(RunOverMidnightCommand(m_doc));
  EXPECT_FALSE(m_doc.m_bAfterMidnight);
  EXPECT_EQ(m_doc.m_nMidnightLimitHour, 24);
  // OK marks the document modified even though the box and the limit end as they began; only
  // Cancel leaves the flag alone.
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(DetectionRulesTest, TheShiftAndLimitAreStoredAndClearingTheBoxKeepsTheLimit) {
  m_ui.QueueDialog(CDlgOverMidnight::IDD, [](ui::Dialog& d) {
    ASSERT_TRUE(d.UserClick(CDlgOverMidnight::IDC_ADD_HOURS));
    // Index 1 is the item 2h00, hence the 2 expected in the document.
    ASSERT_TRUE(d.UserSelect(CDlgOverMidnight::IDC_LIMIT, 1));
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  });
  ASSERT_TRUE(RunOverMidnightCommand(m_doc));
  EXPECT_TRUE(m_doc.m_bAfterMidnight);
  EXPECT_EQ(m_doc.m_nMidnightLimitHour, 2);

  m_ui.QueueDialog(CDlgOverMidnight::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(CDlgOverMidnight::IDC_ADD_HOURS), 1);
    EXPECT_EQ(d.GetCurSel(CDlgOverMidnight::IDC_LIMIT), 1);
    EXPECT_TRUE(d.IsItemEnabled(CDlgOverMidnight::IDC_LIMIT));
    // Only the box is cleared in this second opening. The limit must still come out as 2 and not
    // fall back to 24, so that ticking the box later finds the earlier choice.
    ASSERT_TRUE(d.UserClick(CDlgOverMidnight::IDC_ADD_HOURS));
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  });
  ASSERT_TRUE(RunOverMidnightCommand(m_doc));
  EXPECT_FALSE(m_doc.m_bAfterMidnight);
  EXPECT_EQ(m_doc.m_nMidnightLimitHour, 2);
}

// Both controls are changed before Escape, so a dialog that wrote to the document while being
// edited, instead of on OK, would be caught.
TEST_F(DetectionRulesTest, CancelLeavesTheCompetitionAsItWas) {
  m_ui.QueueDialog(CDlgOverMidnight::IDD, [](ui::Dialog& d) {
    ASSERT_TRUE(d.UserClick(CDlgOverMidnight::IDC_ADD_HOURS));
    ASSERT_TRUE(d.UserSelect(CDlgOverMidnight::IDC_LIMIT, 4));
    d.PressEscape();
  });
  EXPECT_FALSE(RunOverMidnightCommand(m_doc));
  EXPECT_FALSE(m_doc.m_bAfterMidnight);
  EXPECT_EQ(m_doc.m_nMidnightLimitHour, 24);
  EXPECT_FALSE(m_doc.IsModified());
}

// A race started at 23:59:17 whose finishers came after midnight before the setting was on:
// their passings are held as earlier than the start, each runner flagged. Turning the setting
// on offers to take those it would have taken; the runners get their race times and ranks. A
// passing of the evening is no finisher after midnight: it stays as it was.
TEST_F(DetectionRulesTest, TurningTheShiftOnOffersToTakeThePassingsHeldBeforeTheStart) {
  // Both answers are played on the same document, so each round first has to undo what the last
  // one left.
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    // Runners are taken out before the races, since each was given a plain pointer to its race and
    // would otherwise point at a destroyed one.
    static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
    m_doc.GetCourseList().clear();
    m_doc.m_bAfterMidnight = false;
    m_doc.m_nMidnightLimitHour = 24;
    // Hours may go past 23: 24:00:10 is how a passing at 0:00:10 is held once it has been shifted
    // by a day.
    const auto at = [](int h, int m, int s) {
      CChrono time;
      time.SetTime(h, m, s, 0);
      return time;
    };
    auto race = std::make_unique<CCourse>();
    race->m_strName = "Nocturne";
    CChrono midnight;
    midnight.SetToStartOfToday();
    // The start is today's midnight plus 23:59:17, while the passings below are given as times
    // within the day. A passing at 0:00:15 is thus read as almost a whole day before the start
    // until 24 hours are added.
    race->m_startTime = midnight + at(23, 59, 17);
    race->GetDetector(0).m_strId = "A";
    race->GetDetector(0).m_wRole = CDozDetector::kRoleArrival;
    race->GetDetector(0).m_referenceTime = at(23, 59, 17);
    race->m_wDetectorCount = 1;
    // Taken before the move: the race stays at the same address once the list owns it, but the
    // unique_ptr here becomes null.
    CCourse* nocturne = race.get();
    m_doc.GetCourseList().push_back(std::move(race));
    // Bib 1 comes in after bib 2, so the ranks checked below cannot just follow the order of the
    // bibs or of the list. Bib 3 passes at 23:50:00, which is before the start but far beyond the
    // 2h00 limit chosen below.
    for (const auto& [bib, time] : {std::pair{1, at(0, 0, 15)}, std::pair{2, at(0, 0, 10)},
                                    std::pair{3, at(23, 50, 0)}}) {
      auto runner = std::make_unique<CRunner>(true);
      runner->m_nBib = bib;
      runner->m_pCourse = nocturne;
      runner->m_passings.push_back(std::make_unique<CIntermChrono>(time, "A", bib));
      // Results are worked out while the shift is still off, which gives the state the command has
      // to repair: a flagged passing and no official time.
      runner->RecomputeResults();
      m_doc.AddRunner(std::move(runner));
    }
    std::string reason;
    for (const auto& runner : m_doc.GetRunnerList()) {
      EXPECT_FALSE(runner->GetOfficialTime().IsSet());
      EXPECT_EQ(runner->CheckDetections(reason), kCheckBeforeRaceStart);
      EXPECT_EQ(reason, "Détection antérieure au départ sur un détecteur... [A]");
    }
    m_ui.QueueDialog(CDlgOverMidnight::IDD, [](ui::Dialog& d) {
      ASSERT_TRUE(d.UserClick(CDlgOverMidnight::IDC_ADD_HOURS));
      ASSERT_TRUE(d.UserSelect(CDlgOverMidnight::IDC_LIMIT, 1));  // 2h00
      ASSERT_TRUE(d.UserClick(ui::IDOK));
    });
    // The question comes up while the command runs, so its answer is queued first. It counts 2 of
    // the 3 early passings: 0:00:15 and 0:00:10 lie under the 2h00 limit, 23:50:00 does not.
    m_ui.QueueAnswer(yes ? ui::IDYES : ui::IDNO,
                     "2 détection(s) déjà reçue(s) sont antérieures au départ de leur course.");
    ASSERT_TRUE(RunOverMidnightCommand(m_doc));
    // The setting is on after either answer; the question is only about the passings already held.
    EXPECT_TRUE(m_doc.m_bAfterMidnight);
    CRunner& second = *m_doc.FindRunnerWithBib(2);
    CRunner& first = *m_doc.FindRunnerWithBib(1);
    CRunner& evening = *m_doc.FindRunnerWithBib(3);
    if (yes) {
      // 0:00:10 plus 24 hours is 24:00:10, which is 53 seconds after the start at 23:59:17. Bib 1
      // at 0:00:15 gets 58 seconds in the same way and so ranks second.
      EXPECT_EQ(second.m_passings[0]->m_time, at(24, 0, 10));
      EXPECT_EQ(second.GetOfficialTime() - nocturne->m_startTime, at(0, 0, 53));
      EXPECT_EQ(first.GetOfficialTime() - nocturne->m_startTime, at(0, 0, 58));
      EXPECT_EQ(second.CheckDetections(reason), 0) << reason;
      EXPECT_EQ(second.m_wGeneralRank, 1);
      EXPECT_EQ(first.m_wGeneralRank, 2);
    } else {
      // After No the passing keeps its time and its flag.
      EXPECT_EQ(second.m_passings[0]->m_time, at(0, 0, 10));
      EXPECT_EQ(second.CheckDetections(reason), kCheckBeforeRaceStart);
    }
    // Holds in both rounds: a passing outside the limit is not shifted, even after Yes.
    EXPECT_EQ(evening.m_passings[0]->m_time, at(23, 50, 0));
    EXPECT_EQ(evening.CheckDetections(reason), kCheckBeforeRaceStart);
  }
}

// --- Detector substitution ---

TEST_F(DetectionRulesTest, TheSubstitutionIsTrimmedPutInForceAndSaved) {
  m_ui.QueueDialog(DlgDetectorTranslation::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Substitution de détecteur");
    EXPECT_EQ(d.GetItemText(DlgDetectorTranslation::IDC_FROM), "");
    // Blanks and tabs around the identifiers must be gone from the pair in force and from the
    // stored one, or a detector named exactly "21" would not match.
    ASSERT_TRUE(d.UserType(DlgDetectorTranslation::IDC_FROM, "  21 "));
    ASSERT_TRUE(d.UserType(DlgDetectorTranslation::IDC_TO, "\t31  "));
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  });
  ASSERT_TRUE(RunDetectorSubstitutionCommand());
  EXPECT_EQ(GetDetectorSubstitution().from, "21");
  EXPECT_EQ(GetDetectorSubstitution().to, "31");
  // Only an identifier equal to `from` is replaced; another one comes back as it was given.
  EXPECT_EQ(GetDetectorSubstitution().Apply("21"), "31");
  EXPECT_EQ(GetDetectorSubstitution().Apply("22"), "22");
  // What a restart reads.
  EXPECT_EQ(GetSettingString("DetectorsTranslation", "From.1", "?"), "21");
  EXPECT_EQ(GetSettingString("DetectorsTranslation", "To.1", "?"), "31");

  // The next opening shows the pair; both emptied turns it off.
  m_ui.QueueDialog(DlgDetectorTranslation::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetItemText(DlgDetectorTranslation::IDC_FROM), "21");
    EXPECT_EQ(d.GetItemText(DlgDetectorTranslation::IDC_TO), "31");
    // A lone space is trimmed to nothing, so both fields count as empty. That is accepted and
    // turns the substitution off, unlike a pair with one side filled.
    ASSERT_TRUE(d.UserType(DlgDetectorTranslation::IDC_FROM, " "));
    ASSERT_TRUE(d.UserType(DlgDetectorTranslation::IDC_TO, ""));
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  });
  ASSERT_TRUE(RunDetectorSubstitutionCommand());
  EXPECT_EQ(GetDetectorSubstitution().Apply("21"), "21");
  // The default "?" would come back for a key that is not there, so an empty string shows that the
  // cleared pair was written over the old one.
  EXPECT_EQ(GetSettingString("DetectorsTranslation", "From.1", "?"), "");
  EXPECT_EQ(GetSettingString("DetectorsTranslation", "To.1", "?"), "");
}

TEST_F(DetectionRulesTest, AHalfPairIsRefusedAndCancelChangesNothing) {
  // Put in force directly and not through the dialog, so the settings hold no pair and the read at
  // the end can tell whether the dialog wrote one.
  SetDetectorSubstitution({"5", "6"});
  m_ui.QueueDialog(DlgDetectorTranslation::IDD, [this](ui::Dialog& d) {
    ASSERT_TRUE(d.UserType(DlgDetectorTranslation::IDC_FROM, "21"));
    ASSERT_TRUE(d.UserType(DlgDetectorTranslation::IDC_TO, "  "));
    // Queued from inside the script because the message box is raised during the click on the next
    // line. The two blanks typed above are trimmed to an empty field, which makes half a pair.
    m_ui.QueueAnswer(ui::IDOK, "Identifiants de détecteurs invalides !");
    ASSERT_TRUE(d.UserClick(ui::IDOK));
    // The refusal leaves the window open for a correction, so the script has to close it itself.
    EXPECT_FALSE(d.HasEnded());
    d.PressEscape();
  });
  EXPECT_FALSE(RunDetectorSubstitutionCommand());
  EXPECT_EQ(GetDetectorSubstitution().from, "5");
  EXPECT_EQ(GetDetectorSubstitution().to, "6");
  EXPECT_EQ(GetSettingString("DetectorsTranslation", "From.1", "none"), "none");
}

// --- Detection options ---

class OptionsDialogs : public IProgramSettingsDialogs {
 public:
  // Hands the request of the settings command on to the real dialog, which edits `values` in
  // place. Through this, OnDetectionOptions runs the whole path from the globals to the window and
  // back.
  bool EditDetectionOptions(DetectionOptions& values) override {
    return RunDetectionsOptionsDialog(values);
  }
};

// Adds to the base fixture what the options command needs: registered dialogs and known global
// flags. The flags outlive a test, so they are reset on the way in and on the way out.
class DetectionOptionsTest : public DetectionRulesTest {
 protected:
  DetectionOptionsTest() {
    SetProgramSettingsDialogs(&m_dialogs);
    Reset();
  }
  ~DetectionOptionsTest() override {
    // The registration holds the address of m_dialogs, so it is withdrawn before that member is
    // destroyed.
    SetProgramSettingsDialogs(nullptr);
    Reset();
  }
  // Creating runners is the one flag that starts true. These values must agree with the checks
  // listed in the first test below, which opens the dialog on them.
  static void Reset() {
    g_bAutoCreateRunners = true;
    g_bRefuseDetectionsForDNS = false;
    g_bRefuseDetectionsForArrived = false;
    g_bRefuseDetectionsForNonStartedRaces = false;
    g_bDetectionsCannotChangeRunnerRace = false;
  }
  OptionsDialogs m_dialogs;
};

TEST_F(DetectionOptionsTest, AFreshWorkstationOpensOnTheDefaultsAndOkStoresEveryChoice) {
  using D = CDlgDetectionsOptions;
  m_ui.QueueDialog(D::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Options des Détections");
    // In the first three pairs the accepting choice is on by default. Two of those pairs show a
    // refusing flag reversed: "start the race" is checked while
    // g_bRefuseDetectionsForNonStartedRaces is false.
    const struct {
      int32_t id;
      const char* text;
      int check;
    } kShown[] = {
        {D::IDC_NOT_STARTED_START, "Démarrer la course automatiquement", 1},
        {D::IDC_NOT_STARTED_IGNORE, "Ignorer la détection", 0},
        {D::IDC_UNKNOWN_CREATE, "Créer un coureur automatiquement (si une course l'accepte)", 1},
        {D::IDC_UNKNOWN_IGNORE, "Ignorer la détection", 0},
        {D::IDC_DETECTOR_OTHER_RACE, "Essayer de trouver une autre course qui accepte le coureur",
         1},
        {D::IDC_DETECTOR_IGNORE, "Ignorer la détection", 0},
        {D::IDC_REFUSE_ARRIVED, "Arrivés", 0},
        {D::IDC_REFUSE_DNS, "Marqués comme non-partant (DNS)", 0},
    };
    for (const auto& c : kShown) {
      EXPECT_EQ(d.GetItemText(c.id), c.text) << c.id;
      EXPECT_EQ(d.GetCheck(c.id), c.check) << c.id;
    }
    // These five clicks turn every flag away from its default, so a choice that is not carried
    // through to its global shows up below.
    for (int32_t id : {D::IDC_NOT_STARTED_IGNORE, D::IDC_UNKNOWN_IGNORE, D::IDC_DETECTOR_IGNORE,
                       D::IDC_REFUSE_ARRIVED, D::IDC_REFUSE_DNS})
      ASSERT_TRUE(d.UserClick(id)) << id;
    // Only the "ignore" button was clicked; its partner must have been cleared by the dialog.
    EXPECT_EQ(d.GetCheck(D::IDC_UNKNOWN_CREATE), 0);
    EXPECT_EQ(d.GetCheck(D::IDC_UNKNOWN_IGNORE), 1);
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  });
  ASSERT_TRUE(OnDetectionOptions());
  EXPECT_FALSE(g_bAutoCreateRunners);
  EXPECT_TRUE(g_bRefuseDetectionsForDNS);
  EXPECT_TRUE(g_bRefuseDetectionsForArrived);
  EXPECT_TRUE(g_bRefuseDetectionsForNonStartedRaces);
  EXPECT_TRUE(g_bDetectionsCannotChangeRunnerRace);
  // What a restart reads.
  for (const char* key : {"BRefuseDetectionsForDNS", "BRefuseDetectionsForArrived",
                          "BRefuseDetectionsForNonStartedRaces",
                          "BDetectionsCannotChangeRunnerRace"})
    EXPECT_EQ(GetSettingBool("Settings", key, false), 1) << key;
  // The default passed is the opposite of the value expected, here and in the loop above, so a key
  // that was not written fails the check.
  EXPECT_EQ(GetSettingBool("Settings", "BAutoCreateRunners", true), 0);

  // The next opening shows what was stored.
  m_ui.QueueDialog(D::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetCheck(D::IDC_UNKNOWN_IGNORE), 1);
    EXPECT_EQ(d.GetCheck(D::IDC_NOT_STARTED_IGNORE), 1);
    EXPECT_EQ(d.GetCheck(D::IDC_DETECTOR_IGNORE), 1);
    EXPECT_EQ(d.GetCheck(D::IDC_REFUSE_DNS), 1);
    d.PressEscape();
  });
  EXPECT_FALSE(OnDetectionOptions());
}

TEST_F(DetectionOptionsTest, CancelChangesNeitherTheValuesNorTheSettings) {
  using D = CDlgDetectionsOptions;
  m_ui.QueueDialog(D::IDD, [](ui::Dialog& d) {
    ASSERT_TRUE(d.UserClick(D::IDC_UNKNOWN_IGNORE));
    ASSERT_TRUE(d.UserClick(D::IDC_REFUSE_ARRIVED));
    d.PressEscape();
  });
  EXPECT_FALSE(OnDetectionOptions());
  EXPECT_TRUE(g_bAutoCreateRunners);
  EXPECT_FALSE(g_bRefuseDetectionsForArrived);
  EXPECT_EQ(GetSettingBool("Settings", "BAutoCreateRunners", false), 0) << "nothing written";
}

// --- Refusal of a race's detections ---

std::chrono::system_clock::time_point LocalAt(int day, int hour, int minute, int second) {
  // Builds a moment in June 2026 from local fields, the month the fixed clocks of these tests are
  // set to. Day 1 is the evening the dialog is used and day 2 the one after it.
  return std::chrono::system_clock::time_point(std::chrono::seconds(
      platform::FromLocalTime({2026, 6, day, hour, minute, second, 0, 0})));
}

TEST_F(DetectionRulesTest, RefusalNowIsTheDefaultAndOkGivesNoTime) {
  // With the clock fixed, the moment of OK can be compared exactly.
  testkit::ScopedClock clock{2026, 6, 1, 22, 0, 0};
  using D = CDlgRefuseRaceDetections;
  m_ui.QueueDialog(D::IDD, [](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Ignorer les détections pour la course");
    EXPECT_EQ(d.GetItemText(D::IDC_RACE), "10 km");
    EXPECT_TRUE(d.GetControlLook(D::IDC_RACE).bold);
    EXPECT_EQ(d.GetItemText(D::IDC_NOW), "Maintenant");
    EXPECT_EQ(d.GetItemText(D::IDC_LATER), "Plus tard, à :");
    EXPECT_EQ(d.GetCheck(D::IDC_NOW), 1);
    EXPECT_EQ(d.GetCheck(D::IDC_LATER), 0);
    EXPECT_EQ(d.GetItemText(D::IDC_TIME), "");
    EXPECT_FALSE(d.IsItemEnabled(D::IDC_TIME));
    EXPECT_FALSE(d.IsItemEnabled(D::IDC_HINT));
    ASSERT_TRUE(d.UserClick(D::IDC_LATER));
    EXPECT_EQ(d.GetCheck(D::IDC_NOW), 0);
    EXPECT_TRUE(d.IsItemEnabled(D::IDC_TIME));
    EXPECT_TRUE(d.IsItemEnabled(D::IDC_HINT));
    ASSERT_TRUE(d.UserClick(D::IDC_NOW));
    EXPECT_FALSE(d.IsItemEnabled(D::IDC_TIME));
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  });
  // Starts with a value, so that finding it empty afterwards proves the dialog cleared it: no time
  // means "now".
  std::optional<CChrono> later = CChrono();
  std::chrono::system_clock::time_point okAt{};
  ASSERT_TRUE(RunRefuseRaceDetectionsDialog("10 km", "", later, okAt));
  EXPECT_FALSE(later.has_value());
  EXPECT_EQ(okAt, LocalAt(1, 22, 0, 0));
}

TEST_F(DetectionRulesTest, RefusalLaterReadsATimeOfDayAndRefusesAnythingElse) {
  using D = CDlgRefuseRaceDetections;
  m_ui.QueueDialog(D::IDD, [this](ui::Dialog& d) {
    // An existing schedule opens on "Plus tard".
    EXPECT_EQ(d.GetCheck(D::IDC_LATER), 1);
    EXPECT_EQ(d.GetItemText(D::IDC_TIME), "23:00:00.00");
    EXPECT_TRUE(d.IsItemEnabled(D::IDC_TIME));
    // Hours and minutes without seconds are refused, just like an empty field or a word. Each try
    // raises its own message box and needs its own answer.
    for (const char* bad : {"18:30", "18h30", "", "demain"}) {
      ASSERT_TRUE(d.UserType(D::IDC_TIME, bad));
      m_ui.QueueAnswer(ui::IDOK, "Heure invalide !");
      ASSERT_TRUE(d.UserClick(ui::IDOK));
      EXPECT_FALSE(d.HasEnded()) << bad;
    }
    // Midnight is the zero time, which must not be confused with no time at all.
    ASSERT_TRUE(d.UserType(D::IDC_TIME, "00:00:00"));
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  });
  std::optional<CChrono> later;
  std::chrono::system_clock::time_point okAt{};
  ASSERT_TRUE(RunRefuseRaceDetectionsDialog("10 km", "23:00:00.00", later, okAt));
  ASSERT_TRUE(later.has_value()) << "midnight is a time, not \"now\"";
  EXPECT_EQ(later->Format(), "00:00:00.00");
}

TEST_F(DetectionRulesTest, RefusalCancelGivesNothing) {
  m_ui.QueueDialog(CDlgRefuseRaceDetections::IDD, [](ui::Dialog& d) { d.PressEscape(); });
  std::optional<CChrono> later;
  std::chrono::system_clock::time_point okAt{};
  EXPECT_FALSE(RunRefuseRaceDetectionsDialog("10 km", "", later, okAt));
}

// A refusal set at 22:00 for 00:30 falls due after midnight, not at once.
TEST_F(DetectionRulesTest, ARefusalAfterMidnightFallsDueTheNextDay) {
  testkit::ScopedClock clock{2026, 6, 1, 22, 0, 0};
  m_ui.QueueDialog(CDlgRefuseRaceDetections::IDD, [](ui::Dialog& d) {
    ASSERT_TRUE(d.UserClick(CDlgRefuseRaceDetections::IDC_LATER));
    // Dots are read as separators as well as colons.
    ASSERT_TRUE(d.UserType(CDlgRefuseRaceDetections::IDC_TIME, "00.30.00"));
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  });
  std::optional<CChrono> later;
  std::chrono::system_clock::time_point okAt{};
  ASSERT_TRUE(RunRefuseRaceDetectionsDialog("10 km", "", later, okAt));
  ASSERT_TRUE(later.has_value());
  // The race keeps the time as text together with the moment it was set, and the day follows from
  // both: 00:30 is earlier in the day than 22:00, so it means 00:30 on day 2.
  CCourse race;
  race.m_strRefusalTime = later->Format();
  race.m_refusalSetAt = okAt;
  EXPECT_FALSE(IsRefusalDue(race, LocalAt(1, 22, 1, 0)));
  // The limit itself is not yet due; one second later is.
  EXPECT_FALSE(IsRefusalDue(race, LocalAt(2, 0, 30, 0)));
  EXPECT_TRUE(IsRefusalDue(race, LocalAt(2, 0, 30, 1)));
}

// --- Insertion of detections ---

class InsertDetectionsTest : public DetectionRulesTest {
 protected:
  // Builds one race with two detectors and three runners whose bibs are in no order. The objects
  // go into the document, and the fixture keeps a plain pointer to the race and the names the
  // tests expect.
  InsertDetectionsTest() {
    auto race = std::make_unique<CCourse>();
    race->m_strName = "10 km";
    m_race = race.get();
    m_doc.InsertObject(std::move(race));
    SetDetectors({"31", "21"});
    for (const auto& [bib, last, first] :
         std::vector<std::tuple<int32_t, std::string, std::string>>{
             {12, "MARTIN", "Léa"}, {7, "DURAND", "Paul"}, {40, "PETIT", "Anne"}}) {
      auto runner = std::make_unique<CRunner>(true);
      runner->m_nBib = bib;
      runner->m_strLastName = last;
      runner->m_strFirstName = first;
      runner->m_pCourse = m_race;
      // Taken from the runner itself, so the tests do not depend on how a full name is put
      // together.
      m_names[bib] = runner->GetFullName(false);
      m_doc.InsertObject(std::move(runner));
    }
  }
  // Fills the first slots and sets the count to match. Later slots keep their old identifiers:
  // after {"31", "21"}, a call with {"A B"} leaves "21" in slot 1, outside the count of 1.
  void SetDetectors(const std::vector<std::string>& ids) {
    m_race->m_wDetectorCount = static_cast<uint16_t>(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
      m_race->GetDetector(static_cast<int>(i)).m_strId = ids[i];
  }
  // Queues the script, runs the dialog on `bibs` and returns whether it was accepted. The chosen
  // detector and time are left in m_detector and m_time.
  bool Run(const std::vector<int32_t>& bibs, const std::function<void(ui::Dialog&)>& play) {
    m_ui.QueueDialog(CDlgInsertDetections::IDD, play);
    return RunInsertDetectionsDialog(m_doc, bibs, m_detector, m_time);
  }

  CCourse* m_race = nullptr;
  std::map<int32_t, std::string> m_names;
  std::string m_detector;
  CChrono m_time;
};

TEST_F(InsertDetectionsTest, ThreeRunnersShowTwoALineWithTheirNames) {
  using D = CDlgInsertDetections;
  // Two runners go on a line. The separator follows the first of each pair even when there is no
  // second, so the text ends with a blank, a tab and a blank after bib 40.
  const std::string expected = "12 (" + m_names[12] + ") \t 7 (" + m_names[7] + ")\n40 (" +
                               m_names[40] + ") \t ";
  ASSERT_TRUE(Run({12, 7, 40}, [&](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Insertion de détections");
    EXPECT_EQ(d.GetItemText(D::IDC_COUNT), "3 coureurs :");
    EXPECT_EQ(d.GetItemText(D::IDC_RUNNERS), expected);
    ASSERT_EQ(d.GetCount(D::IDC_DETECTOR), 2);
    EXPECT_GE(d.GetCurSel(D::IDC_DETECTOR), 0);
    EXPECT_EQ(d.GetControlLook(D::IDC_TOP_CHRONO).tooltip, "Top Chrono");
    // Found by its identifier, so the test does not depend on the order of the list.
    ASSERT_TRUE(d.UserSelect(D::IDC_DETECTOR, d.FindStringExact(D::IDC_DETECTOR, "31")));
    ASSERT_TRUE(d.UserType(D::IDC_TIME, "10.15.30.25"));
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  }));
  EXPECT_EQ(m_detector, "31");
  EXPECT_EQ(m_time.Format(), "10:15:30.25");
}

TEST_F(InsertDetectionsTest, ElevenRunnersShowTheirBibsOnly) {
  CDlgInsertDetections dlg;
  // Asks the dialog for its text without opening it. Two spaces follow each bib, the last one
  // included.
  dlg.SetRunners({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {});
  EXPECT_EQ(dlg.GetRunnersText(), "1  2  3  4  5  6  7  8  9  10  11  ");
}

TEST_F(InsertDetectionsTest, AnUnreadableTimeKeepsTheWindowOpen) {
  using D = CDlgInsertDetections;
  ASSERT_TRUE(Run({7}, [this](ui::Dialog& d) {
    for (const char* bad : {"10h15", "", "midi"}) {
      ASSERT_TRUE(d.UserType(D::IDC_TIME, bad));
      m_ui.QueueAnswer(ui::IDOK, "Chrono invalide !");
      ASSERT_TRUE(d.UserClick(ui::IDOK));
      EXPECT_FALSE(d.HasEnded()) << bad;
    }
    ASSERT_TRUE(d.UserType(D::IDC_TIME, "10:15:30.25"));
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  }));
  EXPECT_EQ(m_time.Format(), "10:15:30.25");
}

TEST_F(InsertDetectionsTest, ADetectorALineCannotCarryIsRefusedWithABalloon) {
  using D = CDlgInsertDetections;
  SetDetectors({"A B"});
  EXPECT_FALSE(Run({7}, [this](ui::Dialog& d) {
    ASSERT_TRUE(d.UserType(D::IDC_TIME, "10:15:30"));
    // The refusal is a balloon and not a message box, so no answer is queued; the number of popups
    // before and after the click shows that exactly one came up.
    const size_t before = m_ui.Popups().size();
    ASSERT_TRUE(d.UserClick(ui::IDOK));
    EXPECT_FALSE(d.HasEnded());
    ASSERT_EQ(m_ui.Popups().size(), before + 1);
    EXPECT_EQ(m_ui.Popups().back().kind, "balloon");
    d.PressEscape();
  }));
  // Escape after the refusal must leave the output untouched.
  EXPECT_EQ(m_detector, "");
}

TEST_F(InsertDetectionsTest, TopChronoGivesTheTimeOfDayCutToHundredths) {
  testkit::ScopedClock clock{2026, 6, 1, 10, 15, 30};
  // 257 ms is 25.7 hundredths: cutting gives .25 where rounding would give .26.
  clock.Clock().Advance(std::chrono::milliseconds(257));
  ASSERT_TRUE(Run({7}, [](ui::Dialog& d) {
    ASSERT_TRUE(d.UserClick(CDlgInsertDetections::IDC_TOP_CHRONO));
    EXPECT_EQ(d.GetItemText(CDlgInsertDetections::IDC_TIME), "10:15:30.25");
    ASSERT_TRUE(d.UserClick(ui::IDOK));
  }));
  EXPECT_EQ(m_time.Format(), "10:15:30.25");
}

}  // namespace
