// The race times as a detections file and the FFSki results file: the files against lines
// written by hand from their formats, the questions asked before the competition is locked,
// and what a failed write leaves.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detections/captured_log.h"
#include "detections/detection_import.h"
#include "detections/loopback_client.h"
#include "detections/servers.h"
#include "document/document_host.h"
#include "export_fixture.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "operations/export_text_options.h"
#include "operations/runner_exports.h"
#include "services/doc_locker.h"
#include "services/logging.h"

namespace {

using optest::Hms;

// The race chooser answers with the race the test names; Cancel with none.
class ChooserDialogs : public IObjectDialogs {
 public:
  bool SelectRace(CRimboDoc&, const std::vector<CCourse*>& races, RaceChoice& choice) override {
    offered = races;
    proposed = choice.chosen;
    ++asked;
    if (answer == nullptr) return false;
    choice.chosen = answer;
    return true;
  }
  CCourse* answer = nullptr;
  CCourse* proposed = nullptr;
  std::vector<CCourse*> offered;
  int asked = 0;
};

// The main view: whether the list got the keyboard back.
class FocusWindows : public IDocumentWindows {
 public:
  bool HasMainView() const override { return view; }
  void FocusList() override { ++focused; }
  bool view = false;
  int focused = 0;
};

class RunnerExportsTest : public optest::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    m_doc.SetObjectDialogs(&m_dialogs);
    m_savedWord = GetExportOptionWord();
  }
  void TearDown() override {
    SetDetectorIdPrompt({});
    SetExportTextOptionsDialog({});
    SetExportOptionWord(m_savedWord);
    m_doc.SetObjectDialogs(nullptr);
    g_bUseMilliIO = false;
    ExportTest::TearDown();
  }

  /// The detector-id prompt answers `id` (nothing: Cancel), counting its calls.
  void PromptAnswers(std::optional<std::string> id) {
    SetDetectorIdPrompt([this, id](CRimboDoc&) {
      ++m_prompts;
      return id;
    });
  }
  /// The options dialog answers `word` and `race`.
  void OptionsAnswer(uint16_t word, CCourse* race = nullptr) {
    SetExportTextOptionsDialog([word, race](CRimboDoc&, ExportTextChoice& choice) {
      EXPECT_FALSE(choice.full);
      choice.optionWord = word;
      choice.race = race;
      return true;
    });
  }

  // A race of the detections file, in list order: one arrived, one stopped and one
  // disqualified with times, one of another race, one not arrived, one arrived a day later.
  CCourse* DetectionsCompetition() {
    CCourse* race = AddRace("10 km", Hms(9, 0, 0));
    CCourse* other = AddRace("5 km", Hms(9, 30, 0));
    AddRunner(race, 5, "Durand", "Luc", 0, Hms(0, 41, 2, 370));
    AddRunner(race, 7, "Stop", "A", 0, Hms(0, 50, 0))->m_bStopped = 1;
    AddRunner(race, 8, "Disq", "B", 0, Hms(0, 52, 0))->m_bDisqualified = 1;
    AddRunner(other, 9, "Autre", "C", 1, Hms(0, 20, 0));
    AddRunner(race, 12, "Pas", "Arrivé", 1);
    CRunner* late = AddRunner(race, 3, "Tard", "D", 1);
    late->m_rawTime = Hms(10, 0, 0, 5);
    late->m_rawTime.SetDayCount(1);
    return race;
  }

  ChooserDialogs m_dialogs;
  FocusWindows m_windows;
  uint16_t m_savedWord = 0x11;
  int m_prompts = 0;
};

// --- Times as a detections file ---------------------------------------------------------------

TEST_F(RunnerExportsTest, DetectionsFileNumbersTheWrittenLinesOnly) {
  struct Case {
    bool milli;
    const char* expected;
  };
  const Case kCases[] = {
      {false,
       "0001\tARR\t5\t01\t00:41:02.37\r\n"
       "0002\tARR\t3\t01\t01:00:00.00 +01\r\n"},
      {true,
       "0001\tARR\t5\t01\t00:41:02.370\r\n"
       "0002\tARR\t3\t01\t01:00:00.005 +01\r\n"},
  };
  DetectionsCompetition();
  m_dialogs.answer = m_doc.GetRaceList()[0].get();
  PromptAnswers("ARR");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.milli);
    g_bUseMilliIO = c.milli;
    const std::string name = c.milli ? "milli" : "hundredths";
    m_ui.QueueFile(PathOf(name));  // typed without an extension
    m_ui.QueueAnswer(ui::IDOK, "Export terminé");
    m_doc.OnExportAsDozInput();
    EXPECT_EQ(Read(name + ".doz"), c.expected);
  }
  EXPECT_EQ(m_dialogs.asked, 2);
}

// What one competition writes, another reads back: one passing per runner at its race time.
TEST_F(RunnerExportsTest, DetectionsFileFeedsAnotherCompetition) {
  CCourse* race = AddRace("10 km", Hms(9, 0, 0));
  AddRunner(race, 5, "Durand", "Luc", 0, Hms(0, 41, 2, 370));
  AddRunner(race, 6, "Martin", "Lou", 1, Hms(0, 45, 10));
  PromptAnswers("ARR");
  m_ui.QueueFile(PathOf("times.doz"));
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  m_doc.OnExportAsDozInput();
  EXPECT_EQ(m_dialogs.asked, 0) << "a single race is exported without asking";
  ASSERT_EQ(Read("times.doz"),
            "0001\tARR\t5\t01\t00:41:02.37\r\n0002\tARR\t6\t01\t00:45:10.00\r\n");

  CRimboDoc other;
  {
    CDocLocker lock("test");
    auto timed = std::make_unique<CCourse>();
    timed->m_strName = "Chrono";
    CDozDetector& arrival = timed->GetDetector(0);
    arrival.m_strId = "ARR";
    arrival.m_wRole = CDozDetector::kRoleArrival;
    timed->m_wDetectorCount = 1;
    for (const int32_t bib : {5, 6}) {
      other.AddRunner(std::make_unique<CRunner>(true));
      other.GetRunnerList().back()->m_nBib = bib;
      other.GetRunnerList().back()->m_pCourse = timed.get();
    }
    other.GetCourseList().push_back(std::move(timed));
    EXPECT_GT(other.ImportDetectionFile(PathOf("times.doz"), true), 0);
  }
  const char* const kTimes[] = {"00:41:02.37", "00:45:10.00"};
  for (size_t i = 0; i < 2; ++i) {
    const CRunner& runner = *other.GetRunnerList()[i];
    ASSERT_EQ(runner.m_passings.size(), 1u) << runner.m_nBib;
    EXPECT_EQ(runner.m_passings[0]->m_strDetector, "ARR");
    EXPECT_EQ(runner.m_passings[0]->m_time.Format(), kTimes[i]);
  }
}

// Every question may end the command before anything is written; a refused id is told.
TEST_F(RunnerExportsTest, DetectionsFileQuestionsEndTheCommandWithoutAFile) {
  CCourse* race = AddRace("10 km", Hms(9, 0, 0));
  CCourse* notStarted = AddRace("5 km", CChrono());
  AddRunner(race, 5, "Durand", "Luc", 0, Hms(0, 41, 2));
  m_windows.view = true;
  m_doc.SetWindows(&m_windows);

  // Cancel in the race chooser: nothing else is asked.
  m_dialogs.answer = nullptr;
  PromptAnswers("ARR");
  m_doc.OnExportAsDozInput();
  EXPECT_EQ(m_prompts, 0);
  EXPECT_EQ(m_dialogs.offered, (std::vector<CCourse*>{race, notStarted}));

  // Cancel in the detector-id prompt.
  m_dialogs.answer = race;
  PromptAnswers(std::nullopt);
  m_doc.OnExportAsDozInput();
  EXPECT_EQ(m_prompts, 1);

  // Ids the file could not carry.
  for (const char* bad : {"", "A B", "A(1)", "A\tB", "A\x01"}) {
    SCOPED_TRACE(bad);
    PromptAnswers(bad);
    m_ui.QueueAnswer(ui::IDOK, "identifiant du détecteur");
    m_doc.OnExportAsDozInput();
  }

  // A race that has not started ends the command before the file is asked for.
  m_dialogs.answer = notStarted;
  PromptAnswers("ARR");
  m_ui.QueueAnswer(ui::IDOK, "La course n'est pas encore partie !");
  m_doc.OnExportAsDozInput();

  // Cancel in the file chooser.
  m_dialogs.answer = race;
  m_ui.QueueFile(std::nullopt);
  m_doc.OnExportAsDozInput();
  EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
  EXPECT_EQ(m_ui.UnusedAnswers(), "");

  // A name with an extension keeps it; the list gets the keyboard back.
  m_ui.QueueFile(PathOf("times.txt"));
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  m_doc.OnExportAsDozInput();
  EXPECT_EQ(Read("times.txt"), "0001\tARR\t5\t01\t00:41:02.00\r\n");
  EXPECT_EQ(m_windows.focused, 1);
  m_doc.SetWindows(nullptr);
}

// A race deleted while the prompt is open is told, and nothing is written.
TEST_F(RunnerExportsTest, DetectionsFileOfARaceDeletedMeanwhile) {
  AddRunner(AddRace("10 km"), 5, "Durand", "Luc", 0, Hms(0, 41, 2));
  CCourse* gone = AddRace("5 km");
  m_dialogs.answer = gone;
  SetDetectorIdPrompt([this, gone](CRimboDoc& doc) {
    EXPECT_TRUE(doc.DelObject(gone, false));
    return std::optional<std::string>("ARR");
  });
  m_ui.QueueAnswer(ui::IDOK, "n'existe plus");
  m_doc.OnExportAsDozInput();
  EXPECT_EQ(m_doc.GetRaceList().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
}

// --- FFSki results ----------------------------------------------------------------------------

class FfsExportTest : public RunnerExportsTest {
 protected:
  // The 23 fields of a runner of the fixture, the time last.
  std::string Line(const char* lead, const CRunner& runner, const char* time) const {
    return std::string(lead) + "\t" + runner.GetCategoryName(m_doc.m_categories) + "\t10\t" +
           time + "\r\n";
  }
  void SetUp() override {
    RunnerExportsTest::SetUp();
    m_race = AddRace("10 km", Hms(9, 0, 0));
    m_race->m_dDistance = 10.9;
    m_club = AddClub("AC Rennes");
    m_a = AddRunner(m_race, 12, "Dupont", "Jean", 0, Hms(0, 41, 2, 370));
    m_a->EditDetails().m_strLicense = "123456";
    m_a->m_wBirthYear = 1979;
    m_a->EditDetails().m_strAddress1 = "1 rue\tdu Port";  // a tab would shift the columns
    m_a->EditDetails().m_strZipCode = "35000";
    m_a->EditDetails().m_strTown = "Rennes";
    m_a->EditDetails().m_strPhone = "0299";
    m_a->EditDetails().m_strEmail = "j@d.fr";
    m_a->m_strNation = "FRA";
    m_a->m_pTeam = m_club;
    m_b = AddRunner(m_race, 13, "Martin", "Lou\r\nX", 1);  // not arrived
    m_c = AddRunner(m_race, 14, "Bernard", "Léa", 1, Hms(0, 45, 0));
  }

  std::string LineA(const char* time = "00:41:02.37") const {
    return Line("123456\tM\tDupont\tJean\t1979\t1 rue du Port\t\t35000\tRennes\t\t0299\tj@d.fr\t12"
                "\tFRA\t\tAC Rennes\t\t\t\t",
                *m_a, time);
  }
  std::string LineB() const {
    return Line("\tF\tMartin\tLou  X\t0\t\t\t\t\t\t\t\t13\tFRA\t\t\t\t\t\t", *m_b, "00:00:00.00");
  }
  std::string LineC() const {
    return Line("\tF\tBernard\tLéa\t0\t\t\t\t\t\t\t\t14\tFRA\t\t\t\t\t\t", *m_c, "00:45:00.00");
  }

  /// One run of the command to `name` with the options; the box expected at the end.
  void Export(uint16_t word, const std::string& name, const std::string& box) {
    OptionsAnswer(word);
    m_ui.QueueFile(PathOf(name));
    m_ui.QueueAnswer(ui::IDOK, box);
    m_doc.OnExportFFS();
    EXPECT_EQ(GetExportOptionWord(), word);
  }

  CCourse* m_race = nullptr;
  CTeam* m_club = nullptr;
  CRunner* m_a = nullptr;
  CRunner* m_b = nullptr;
  CRunner* m_c = nullptr;
};

TEST_F(FfsExportTest, EveryRegisteredRunnerWithZeroTimesForThoseNotArrived) {
  CapturedLog log;
  SetLogWindowOutput(&log);
  Export(0x11, "all", "Export terminé");
  SetLogWindowOutput(nullptr);
  EXPECT_EQ(Read("all.txt"), LineA() + LineB() + LineC());
  // The tab of the address, the CR and LF of the first name.
  EXPECT_NE(log.Text().find("3 tabulations ou fins de ligne remplacées"), std::string::npos)
      << log.Text();
  EXPECT_FALSE(m_doc.m_lastExportedTime.IsSet());
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(FfsExportTest, ArrivedRunnersSinceTheLastExport) {
  // The first export since the last one, none made yet: every arrival is new.
  Export(0x22, "first.txt", "Coureurs exportés : 2\nHeure de la dernière arrivée exportée: 09:45:00");
  EXPECT_EQ(Read("first.txt"), LineA() + LineC());
  EXPECT_EQ(m_doc.m_lastExportedTime.Format(), "09:45:00.00");
  // Nothing new: an empty file and the same last arrival.
  Export(0x22, "second.txt", "Coureurs exportés : 0\nHeure de la dernière arrivée exportée: 09:45:00");
  EXPECT_EQ(Read("second.txt"), "");
  EXPECT_EQ(m_doc.m_lastExportedTime.Format(), "09:45:00.00");
  // One more arrival.
  m_b->m_rawTime = m_race->m_startTime + Hms(0, 50, 0);
  Export(0x22, "third.txt", "Coureurs exportés : 1");
  EXPECT_EQ(Read("third.txt"), LineB().substr(0, LineB().size() - 13) + "00:50:00.00\r\n");
  // From the start of the race: everyone arrived, and the last arrival is the latest written.
  m_doc.m_lastExportedTime = Hms(23, 0, 0);
  Export(0x12, "again.txt", "Coureurs exportés : 3");
  EXPECT_EQ(Read("again.txt"), LineA() + Read("third.txt") + LineC());
  EXPECT_EQ(m_doc.m_lastExportedTime.Format(), "09:50:00.00");
}

TEST_F(FfsExportTest, QualifiedRunnersIgnoreTheLastExport) {
  m_race->m_qualifyingTimes[m_a->m_wCategory][0] = Hms(0, 42, 0);
  m_race->m_qualifyingTimes[m_c->m_wCategory][1] = Hms(0, 44, 0);  // too slow
  m_doc.m_lastExportedTime = Hms(23, 0, 0);
  Export(0x24, "qualified.txt", "Export terminé");
  EXPECT_EQ(Read("qualified.txt"), LineA());
  EXPECT_EQ(m_doc.m_lastExportedTime.Format(), "23:00:00.00");
}

// All races: the runner of another race is written with its race's distance; a runner without a
// race is left out and counted in the final box.
TEST_F(FfsExportTest, AllRacesLeaveOutTheRunnersWithoutARace) {
  CCourse* other = AddRace("5 km", CChrono());
  other->m_dDistance = 5.2;
  CRunner* d = AddRunner(other, 20, "Autre", "E", 0);
  d->m_rawTime = Hms(9, 20, 0);  // its race has no start: zero time
  AddRunner(nullptr, 21, "Sans", "Course", 0, CChrono());
  Export(0x11, "races.txt", "1 coureur(s) sans course non exporté(s)");
  const std::string lineD = "\tM\tAutre\tE\t0\t\t\t\t\t\t\t\t20\tFRA\t\t\t\t\t\t\t" +
                            d->GetCategoryName(m_doc.m_categories) + "\t5\t00:00:00.00\r\n";
  EXPECT_EQ(Read("races.txt"), LineA() + LineB() + LineC() + lineD);
  // One race chosen: only its runners.
  OptionsAnswer(0x11, other);
  m_ui.QueueFile(PathOf("other.txt"));
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  m_doc.OnExportFFS();
  EXPECT_EQ(Read("other.txt"), lineD);
}

TEST_F(FfsExportTest, CancelWritesNothingAndChangesNothing) {
  SetExportTextOptionsDialog([](CRimboDoc&, ExportTextChoice&) { return false; });
  m_doc.OnExportFFS();
  EXPECT_EQ(GetExportOptionWord(), m_savedWord);
  OptionsAnswer(0x22);
  m_ui.QueueFile(std::nullopt);
  m_doc.OnExportFFS();
  EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
  EXPECT_FALSE(m_doc.m_lastExportedTime.IsSet());
  EXPECT_FALSE(m_doc.IsModified());
}

// A file cut short by the disk is told, the previous file stays, and the last exported arrival
// stays where it was: the runners left out are sent again at the next export.
TEST_F(FfsExportTest, AFailedWriteAdvancesNothing) {
  const std::string previous = "previous file, written whole\r\n";
  testkit::WriteFile(m_dir / "ffs.txt", previous);
  for (int i = 0; i < 40; ++i) AddRunner(m_race, 100 + i, "Coureur", "X", 0, Hms(1, 0, i));
  m_doc.m_lastExportedTime = Hms(9, 30, 0);
  {
    testkit::FileSizeLimit limit(64);
    Export(0x22, "ffs.txt", "Erreur d'écriture fichier");
  }
  EXPECT_EQ(Read("ffs.txt"), previous);
  EXPECT_EQ(m_doc.m_lastExportedTime.Format(), "09:30:00.00");
}

// Exports read the clubs, never a swap's markers, and leave the program unswapped.
TEST_F(FfsExportTest, ASwapIsUndoneBeforeTheExport) {
  m_a->m_pMarker = m_doc.AddMarkerByName("Mairie");
  m_doc.OnInvertTeamsMarkers();
  Export(0x11, "swapped.txt", "Export terminé");
  EXPECT_EQ(Read("swapped.txt"), LineA() + LineB() + LineC());
  EXPECT_EQ(m_doc.GetTeamSwapMode(), 0);
}

// --- The competition is free while the questions are on screen ---------------------------------

class PromptingBackend : public ui::headless::HeadlessBackend {
 public:
  std::optional<ui::FileChoice> PromptForFile(ui::Window* owner,
                                              const ui::FileDialogOptions& options) override {
    if (beforeAnswer) beforeAnswer();
    return HeadlessBackend::PromptForFile(owner, options);
  }
  std::function<void()> beforeAnswer;
};

// A timing program sends a detection while the file chooser is open: it is answered, and the
// passing is in the competition before the export writes.
TEST(RunnerExportsLoopback, ADetectionIsAnsweredWhileTheFileIsAsked) {
  testkit::DataRoot root;
  testkit::TempDir dir;
  testkit::ScopedClock clock{2026, 5, 12, 10, 0, 0};
  PromptingBackend ui;
  ui::ScopedBackend installed{ui};
  CRimboDoc doc;
  CRunner* runner = nullptr;
  {
    CDocLocker lock("test");
    doc.GetCourseList().push_back(std::make_unique<CCourse>());
    CCourse& race = *doc.GetCourseList().back();
    race.m_strName = "10 km";
    race.GetDetector(0).m_strId = "31";
    race.GetDetector(0).m_wRole = CDozDetector::kRoleArrival;
    race.m_wDetectorCount = 1;
    CChrono midnight;
    midnight.SetToStartOfToday();
    race.m_startTime = midnight + Hms(9, 0, 0);
    race.GetDetector(0).m_referenceTime = Hms(9, 0, 0);
    doc.AddRunner(std::make_unique<CRunner>(true));
    runner = doc.GetRunnerList().back().get();
    runner->m_nBib = 1;
    runner->m_pCourse = &race;
  }
  ASSERT_TRUE(StartDetectionServer(0));
  const uint16_t port = GetDetectionServerPort();
  StartDetectionProcessingThread();
  std::optional<std::string> reply;
  size_t passingsWhileAsked = 0;
  ui.beforeAnswer = [&] {
    detection_test::LoopbackClient client(port);
    reply = client.Ask("AddDozTime 31 1 10:00:00\n");
    CDocLocker lock("test");
    passingsWhileAsked = runner->m_passings.size();
  };
  SetDetectorIdPrompt([](CRimboDoc&) { return std::optional<std::string>("ARR"); });
  ui.QueueFile((dir / "times.doz").string());
  ui.QueueAnswer(ui::IDOK, "Export terminé");
  doc.OnExportAsDozInput();
  StopDetectionProcessingThread();
  StopDetectionServer();
  SetDetectorIdPrompt({});
  ASSERT_TRUE(reply.has_value()) << "no answer while the file chooser was open";
  EXPECT_EQ(passingsWhileAsked, 1u);
  EXPECT_EQ(testkit::ReadFile(dir / "times.doz"), "0001\tARR\t1\t01\t01:00:00.00\r\n");
  EXPECT_EQ(ui.UnusedAnswers(), "");
}

}  // namespace
