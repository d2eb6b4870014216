/*
 * Builds small competitions in memory, runs the consistency test or the duplicate purge of
 * CRimboDoc on them, and compares the counters, dialog texts and report file with fixed values.
 * Race and Runner fill the fixture's document, then RunConsistencyTest, OnCheckBase or
 * PurifyDoubleRunners runs and the report is read back from GetCheckDataPath. Dialog answers have
 * to be queued before the call that asks for them, because the fixture's destructor fails a test
 * that leaves one unused. The language flag, the first names and their path are globals, so the
 * destructor resets them for the next test.
 */
#include "operations/check_data.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "controls/dlg_progress.h"
#include "document/doc_fakes.h"
#include "document/rimbo_doc.h"
#include "federation/first_names.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/pr_perso.h"
#include "model/pushed_time.h"
#include "model/runner.h"
#include "model/team.h"
#include "platform/files.h"
#include "services/default_data_files.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "testkit/testkit.h"
#include "ui/services.h"

namespace {

CChrono CheckDataAt(int h, int m, int s = 0) {
  CChrono time;
  time.SetTime(h, m, s, 0);
  return time;
}

// An unreadable file gives the text "<missing>", so an absent report shows up as a failed
// comparison instead of an exception.
std::string CheckDataReadFile(const std::string& path) {
  return platform::ReadWholeFile(path).value_or("<missing>");
}

// The order of the members matters: m_bin exists before m_path puts its folder in front of PATH,
// m_ui before m_installed refers to it, and m_windows before m_doc, so that each outlives its user
// when they are destroyed in reverse.
class CheckDataTest : public ::testing::Test {
 protected:
  // The members are initialised before this body runs, so m_bWasFrench already holds the earlier
  // language when the flag is forced to French, the language of the expected texts.
  CheckDataTest() {
    g_bLangFR = true;
    // The report is opened with the desktop's opener: a stand-in that does nothing (a link to
    // a program, so that nothing is left to read once it has started).
    std::filesystem::create_symlink("/bin/true", m_bin / "xdg-open");
    m_doc.SetWindows(&m_windows);
  }
  // Runs after each test body, so these two checks apply to every test of the fixture: no queued
  // answer is left over, and no question was asked while the watched lock was held.
  ~CheckDataTest() override {
    g_bLangFR = m_bWasFrench;
    FreeFirstNames();
    g_strFirstNamesPath.clear();
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    for (bool held : m_ui.lockHeldDuringQuestion) EXPECT_FALSE(held);
  }

  // Without a start time the course keeps the one it was constructed with, which the tests use for
  // a race that has not started. The list holds pointers, so the returned reference stays valid
  // when more races are added.
  CCourse& Race(const char* name, std::optional<CChrono> start) {
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    CCourse& race = *m_doc.GetRaceList().back();
    race.m_strName = name;
    if (start) race.m_startTime = *start;
    return race;
  }
  // Takes the new runner from the end of the list, so it relies on AddRunner appending. A runner
  // without a finish gets no official time. The reference lasts until the runner is removed from
  // the document, which the purge can do.
  CRunner& Runner(int32_t bib, const char* last, const char* first, uint16_t sex,
                  uint16_t birthYear, CCourse* race, std::optional<CChrono> finish = {}) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& runner = *m_doc.GetRunnerList().back();
    runner.m_nBib = bib;
    runner.m_strLastName = last;
    runner.m_strFirstName = first;
    runner.m_wSex = sex;
    runner.m_wBirthYear = birthYear;
    runner.m_pCourse = race;
    if (finish) runner.SetOfficialTime(*finish);
    return runner;
  }
  void WriteDataFile(const std::string& relative, const std::string& text) {
    const std::filesystem::path path = platform::ToFsPath(GetDataFolder() + "/" + relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  const bool m_bWasFrench = g_bLangFR;
  testkit::DataRoot m_root;
  testkit::TempDir m_bin;
  testkit::ScopedEnv m_path{"PATH", m_bin.Path().string() + ":" + std::getenv("PATH")};
  doctest::LockWatchingBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  doctest::FakeWindows m_windows;
  CRimboDoc m_doc;
};

// One competition with each kind of problem the test looks for.
TEST_F(CheckDataTest, ReportNamesEveryKindOfProblem) {
  WriteDataFile("Data/Nations.txt", "France\tFRA\n");
  WriteDataFile("Data/fstnames.txt", "JEAN\t1\nPAUL\t1\nANNE\t2\nLUC\t1\n");
  g_strFirstNamesPath = GetDataFolder() + "/Data/fstnames.txt";
  LoadFirstNames();

  CCategoryTable& categories = m_doc.m_categories;
  categories.Reset();
  categories.SetUseBirthYears(true);
  // Sex 0 gets two categories, sex 1 only the years 1980 to 1989. Anne, born in 1975, is therefore
  // outside the years set for her sex.
  categories.SetYears(0, 0, 1980, 1989);
  categories.SetYears(0, 1, 1990, 0);
  categories.SetYears(1, 0, 1980, 1989);

  CCourse& tenKm = Race("10 km", CheckDataAt(9, 0));
  CCourse& trail = Race("Trail", std::nullopt);
  CCourse& relay = Race("Relais", CheckDataAt(9, 0));
  Race("Vide", CheckDataAt(9, 0));
  // The index is the count before the increment, here 0, and the count becomes 1 in the same step.
  // Without the increment the detector would be filled in but not counted as one of the race's.
  CDozDetector& arrival = relay.GetDetector(relay.m_wDetectorCount++);
  arrival.m_strId = "ARR";
  arrival.m_wRole = CDozDetector::kRoleArrival;
  m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
  // A plain pointer for linking a runner to the club; the team list remains the owner.
  CTeam* club = m_doc.GetTeamList().back().get();

  CRunner& jean = Runner(10, "DUPONT", "Jean", 0, 85, &tenKm, CheckDataAt(9, 40));
  jean.EditDetails().m_strLicense = "123";
  jean.m_strNation = "FRA";
  jean.m_wCategory = 0;
  // Shares both bib 10 and licence 123 with Jean, which gives the one duplicate bib and a
  // duplicate licence.
  CRunner& paul = Runner(10, "MARTIN", "Paul", 0, 1995, &tenKm, CheckDataAt(9, 45));
  paul.EditDetails().m_strLicense = "123";
  paul.m_wCategory = 1;
  // Has the same name as the first runner once case and accents are ignored, which makes the one
  // duplicate name. This runner also has a finish time in Trail, the race without a start.
  CRunner& jean2 = Runner(11, "Dupont", "Jéan", 0, 85, &trail, CheckDataAt(9, 50));
  jean2.m_pTeam = club;  // a club but no licence
  jean2.m_wCategory = 0;
  // Finishes at 8:50 in a race that starts at 9:00, the one arrival before the start.
  Runner(12, "LEROY", "Anne", 1, 1975, &tenKm, CheckDataAt(8, 50));
  Runner(0, "SANS", "Course", 0, 0, nullptr);
  // Has sex 1, as Anne does, while the first names file gives LUC the same code as JEAN and PAUL,
  // who have sex 0. The two passings below, one minute apart at the same detector, make the
  // intermediate time anomaly.
  CRunner& luc = Runner(13, "ROUX", "Luc", 1, 0, &relay, CheckDataAt(9, 55));
  luc.m_passings.push_back(std::make_unique<CIntermChrono>(CheckDataAt(9, 55), "ARR", 13));
  luc.m_passings.push_back(std::make_unique<CIntermChrono>(CheckDataAt(9, 56), "ARR", 13));
  CRunner& noir = Runner(14, "NOIR", "Zorglub", 0, 0, &tenKm);
  // Nations.txt holds only FRA, so this code is the single error counted under "Autre(s)
  // erreur(s)".
  noir.m_strNation = "XYZ";
  noir.EditDetails().m_strLicense = "A1";
  Runner(15, "BLANC", "Jean", 0, 1987, &tenKm).EditDetails().m_strLicense = "A1";
  m_doc.GetPushedTimes().push_back(std::make_unique<CPushedTime>());
  m_doc.GetPushedTimes().push_back(std::make_unique<CPushedTime>());
  m_doc.GetReservedTimes().push_back(std::make_unique<CReservedChrono>());
  m_doc.m_bHasDetections = 1;

  // The questions come in this order: the summary, then the offer to see the details, which is
  // refused here. The report is compared below all the same, so it must be written whatever the
  // answer.
  m_ui.QueueAnswer(ui::IDOK, "Inscrit");
  m_ui.QueueAnswer(ui::IDNO, "Des anomalies");
  m_doc.OnCheckBase();

  const std::string expected =
      CheckDataReadFile((testkit::DataDir() / "operations" / "CheckData-every-problem.txt").string());
  EXPECT_EQ(CheckDataReadFile(GetCheckDataPath()), expected);
  ASSERT_GE(m_ui.Questions().size(), 1u);
  // The figures can be traced to the runners above. Eight are registered, and five have a finish:
  // 9:40, 9:45, 9:50, 8:50 and 9:55. Two pairs share a licence, 123 and A1, yet the expected count
  // of duplicate licences is 1.
  EXPECT_EQ(m_ui.Questions()[0].text,
            "8\t Inscrit(s)\n1\t Sans dossard\n5\t Arrivé(s)\n1\t Avec club mais sans licence\n\n"
            "2\t Temps enregistré(s)\n1\t Temps réservé(s)\n\n1\t Nom(s) en double\n1\t Dossard(s) "
            "en double\n1\t Licence(s) en double\n1\t Coureur(s) sans course\n1\t Coureur(s) "
            "arrivé(s) dans une course non démarrée\n1\t Coureur(s) arrivé(s) avant le départ de "
            "leur course\n2\t Coureur(s) dans mauvaise catégorie / année de naissance\n1\t "
            "Course(s) sans coureurs\n1\t Anomalie(s) temps intermédiaires\n1\t Autre(s) "
            "erreur(s)");
  // Nothing of the runners changed: the test only re-sorts them and recomputes the ranks.
  EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(CheckDataTest, EmptyCompetitionHasNoAnomalyAndNoQuestion) {
  Race("Seule", std::nullopt);
  m_doc.GetPushedTimes().push_back(std::make_unique<CPushedTime>());
  const CheckDataCounters c = m_doc.RunConsistencyTest();
  // The race without runners has its own counter, checked below, but does not count as an anomaly;
  // that is why no second question follows.
  EXPECT_EQ(c.anomalies, 0);
  EXPECT_EQ(c.registered, 0);
  EXPECT_EQ(c.recordedTimes, 1);
  EXPECT_EQ(c.racesWithoutRunner, 1);
  m_ui.QueueAnswer(ui::IDOK, "Inscrit");
  m_doc.OnCheckBase();  // the summary only: no question about the details
}

// The test shows its progress: caption 33181, no Cancel, the bar over the runners again in each
// section, and the titles of the last four sections in the status line.
TEST_F(CheckDataTest, ProgressShowsTheLastFourSectionTitles) {
  CCourse& race = Race("10 km", {});
  for (int32_t bib = 1; bib <= 4; ++bib) Runner(bib, "NOM", "Jean", 0, 1980, &race);
  std::vector<std::string> statuses;
  int32_t highest = 0;
  // The observer captures locals of this test by reference, so it has to be removed before they go
  // out of scope.
  CDlgProgress::SetUpdateObserver([&](CDlgProgress& progress) {
    EXPECT_EQ(progress.GetWindowText(), "Test de Cohérence");
    EXPECT_FALSE(progress.IsItemEnabled(ui::IDCANCEL));
    // The upper end of the bar's range is the number of runners, 4 here.
    EXPECT_EQ(progress.ui::Dialog::GetRange(CDlgProgress::IDC_PROGRESS).y, 4);
    highest = std::max(highest, progress.GetPos());
    // Position 0 marks the start of a section, so the status text is recorded there, with the
    // titles shown up to that moment.
    if (progress.GetPos() == 0) statuses.push_back(progress.GetItemText(CDlgProgress::IDC_STATUS));
  });
  static_cast<void>(m_doc.RunConsistencyTest());
  CDlgProgress::SetUpdateObserver({});
  EXPECT_EQ(highest, 4) << "one step a runner, from 0 again in each section";
  // Stops the test before the indexes up to 4 are used on a shorter list.
  ASSERT_GE(statuses.size(), 5u);
  EXPECT_EQ(statuses[1], "Test n° de licence en double");
  EXPECT_EQ(statuses[2], "Test n° de licence en double\nTest n° de dossards en double");
  // Four lines at most: the first title went out when the fifth came.
  EXPECT_EQ(statuses[4],
            "Test n° de dossards en double\n\nVérification des noms en double\n"
            "Test des coureurs individuellement");
  EXPECT_FALSE(ui::IsProgressPumping());
}

TEST_F(CheckDataTest, CustomPrintsNamingUnknownDetectorsAreReported) {
  CCourse& race = Race("R", CheckDataAt(9, 0));
  CDozDetector& d = race.GetDetector(race.m_wDetectorCount++);
  d.m_strId = "KM5";
  // Adds the print first and then fills it in through back(), so each call works on the entry it
  // has just added.
  auto print = [&](const char* title, const char* from, const char* to) {
    m_doc.GetCustomPrints().push_back(std::make_unique<CPrPerso>());
    m_doc.GetCustomPrints().back()->m_strTitle = title;
    m_doc.GetCustomPrints().back()->m_strFromDetector = from;
    m_doc.GetCustomPrints().back()->m_strToDetector = to;
  };
  // The starred start and finish names and "<None>" are accepted although no detector bears them.
  // KM5 is the race's own detector, which leaves KM9 as the only unknown name.
  print("Bon", "*Départ", "*Arrivée");
  print("Km", "KM5", "<None>");
  print("Faux", "KM9", "KM5");
  const CheckDataCounters c = m_doc.RunConsistencyTest();
  EXPECT_EQ(c.other, 1);
  EXPECT_NE(CheckDataReadFile(GetCheckDataPath())
                .find("** Détecteur [KM9] inconnu dans l'impression personnalisée : <Faux>\r\n"),
            std::string::npos);
  // A race without detectors accepts any name.
  Race("Sans", CheckDataAt(9, 0));
  // The print naming KM9 is still in the document, and race R still lacks that detector: one race
  // without detectors is enough to clear the error.
  EXPECT_EQ(m_doc.RunConsistencyTest().other, 0);
}

TEST(KeepLastLines, KeepsTheLastLines) {
  // Five lines with a limit of 4 lose the first one. A text with fewer lines, or an empty one,
  // comes back unchanged.
  EXPECT_EQ(KeepLastLines("a\nb\nc\nd\ne", 4), "b\nc\nd\ne");
  EXPECT_EQ(KeepLastLines("a\nb", 4), "a\nb");
  EXPECT_EQ(KeepLastLines("", 4), "");
}

TEST_F(CheckDataTest, PurgeMergesDuplicatesAndMarksTheCompetitionModified) {
  CCourse& race = Race("R", CheckDataAt(9, 0));
  // Stands first in the list and has no passing. It is still the one kept, and it receives the
  // passing of its double added below.
  CRunner& first = Runner(5, "A", "B", 0, 1990, &race);
  Runner(6, "C", "D", 0, 1990, &race);
  CRunner& ghost = Runner(5, "A", "B", 0, 1990, &race);
  ghost.m_passings.push_back(std::make_unique<CIntermChrono>(CheckDataAt(9, 30), "ARR", 5));
  Runner(7, "E", "F", 0, 1990, &race).EditDetails().m_strRunnerId = "X1";
  Runner(7, "E", "F", 0, 1990, &race).EditDetails().m_strRunnerId =
      "X2";  // other identifier: kept apart
  Runner(8, "G", "H", 0, 1990, &race);
  Runner(8, "G", "H", 0, 1990, &race);  // no passings on either side: both stay

  m_ui.QueueAnswer(ui::IDYES, "coureurs en double");
  m_doc.PurifyDoubleRunners();

  // Seven runners go in and only the second bib 5 is removed. The pair with bib 7 differs by
  // identifier, and the pair with bib 8 has no detection to tell which one to keep.
  ASSERT_EQ(m_doc.GetRunnerList().size(), 6u);
  EXPECT_EQ(m_doc.GetRunnerList()[0].get(), &first);
  ASSERT_EQ(first.m_passings.size(), 1u);
  EXPECT_EQ(first.m_passings[0]->m_time, CheckDataAt(9, 30));
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_EQ(CheckDataReadFile(GetCheckDataPath()),
            "************ SUPPRESSION DES DOUBLONS ************\r\n\r\n"
            "Suppression coureur fantôme 5   (1 détections) A B\r\n"
            "Coureur en double mais aucun des coureurs n'a de détection  8   : G H\r\n\r\n"
            "Initialement : 7 coureurs. Reste 6 coureurs uniques\r\n");

  // Nothing to purge: the competition is not marked modified.
  m_doc.SetModifiedFlag(false);
  // The question is asked again even though nothing can be merged. The pairs with bibs 7 and 8 are
  // still there and must again be left alone.
  m_ui.QueueAnswer(ui::IDYES, "coureurs en double");
  m_doc.PurifyDoubleRunners();
  EXPECT_FALSE(m_doc.IsModified());
}

// A finish passing earlier than the race's start ranks nothing, but the test lists the runner
// among those arrived before the start, beside one whose hand-typed time is before it.
TEST_F(CheckDataTest, APassingBeforeTheStartIsListedNotCountedAsArrived) {
  CCourse& race = Race("10 km", CheckDataAt(9, 0));
  CDozDetector& arrival = race.GetDetector(race.m_wDetectorCount++);
  arrival.m_strId = "ARR";
  arrival.m_wRole = CDozDetector::kRoleArrival;
  arrival.m_referenceTime = CheckDataAt(9, 0);
  CCourse& handTimed = Race("5 km", CheckDataAt(10, 0));
  const auto pass = [](CRunner& runner, const CChrono& time) {
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(time, "ARR", runner.m_nBib));
  };
  // Runner 1 has only a passing at 8:55, before the 9:00 start, so this runner is listed but has
  // not arrived. Runner 2 passes at 8:58 and again at 9:41, and so falls in both groups.
  pass(Runner(1, "AVANT", "Jean", 0, 0, &race), CheckDataAt(8, 55));
  CRunner& both = Runner(2, "PUIS", "Paul", 0, 0, &race);
  pass(both, CheckDataAt(8, 58));
  pass(both, CheckDataAt(9, 41));
  pass(Runner(3, "APRES", "Luc", 0, 0, &race), CheckDataAt(9, 40));
  Runner(4, "TOT", "Anne", 1, 0, &handTimed, CheckDataAt(9, 59));
  // The passings were put straight into the runners' lists, so the results have to be recomputed
  // before the test can count arrivals.
  m_doc.DozRecompute();

  const CheckDataCounters c = m_doc.RunConsistencyTest();
  EXPECT_EQ(c.arrived, 3) << "2 and 3 on their finish after the start, 4 on the typed time";
  // These are runners 1, 2 and 4; the last has a typed time of 9:59 for a 10:00 start. The total
  // equals that of the arrived, but the runners differ.
  EXPECT_EQ(c.arrivedBeforeStart, 3);
  const std::string report = CheckDataReadFile(GetCheckDataPath());
  for (const char* line : {"** Coureur arrivé avant le départ de sa course : [1] Jean AVANT\r\n",
                           "** Coureur arrivé avant le départ de sa course : [2] Paul PUIS\r\n",
                           "** Coureur arrivé avant le départ de sa course : [4] Anne TOT\r\n"})
    EXPECT_NE(report.find(line), std::string::npos) << line << report;
  EXPECT_EQ(report.find("course : [3] Luc APRES"), std::string::npos) << report;
}

}  // namespace

namespace {

// The log window: the lists' warnings are shown there.
struct RecordingLogWindow : ILogWindowOutput {
  void EnsureCreated() override {}
  void PostLine(uint16_t /*flags*/, std::string line) override { lines.push_back(std::move(line)); }
  std::vector<std::string> lines;
};

// The search resumes one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa".
int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A fresh install: the shipped nations list knows the runners' nation, so the duplicate bib is
// the one error left; a code no nation has is still found.
TEST_F(CheckDataTest, ShippedNationsListLeavesOnlyTheRealErrors) {
  ASSERT_TRUE(InstallDefaultDataFile(GetDataFolder(), "Nations.txt"));
  CCourse& race = Race("10 km", CheckDataAt(9, 0));
  for (int32_t bib = 1; bib <= 6; ++bib) Runner(bib, "COUREUR", "Jean", 0, 1980, &race);
  // A second runner with bib 6, the only duplicate among the eight runners.
  Runner(6, "DOUBLE", "Luc", 0, 1980, &race);
  Runner(7, "SUISSE", "Anne", 1, 1980, &race).m_strNation = "SUI";
  Runner(8, "INCONNU", "Paul", 0, 1980, &race).m_strNation = "XYZ";
  ASSERT_EQ(m_doc.GetRunnerList()[0]->m_strNation, "FRA") << "every runner's nation at first";

  const CheckDataCounters c = m_doc.RunConsistencyTest();
  EXPECT_EQ(c.duplicateBibs, 1);
  EXPECT_EQ(c.other, 1);
  const std::string report = CheckDataReadFile(GetCheckDataPath());
  // Counting the message without a code shows that neither FRA nor SUI was reported; the next
  // check ties the one message to XYZ.
  EXPECT_EQ(CountOf(report, "Nationalité inconnue"), 1) << report;
  EXPECT_EQ(CountOf(report, "** Nationalité inconnue (XYZ) pour le coureur : [8] Paul INCONNU"),
            1);
}

// No nations list: one line says the nations were not checked, not one line per runner.
TEST_F(CheckDataTest, AbsentNationsListIsOneLine) {
  CCourse& race = Race("10 km", CheckDataAt(9, 0));
  for (int32_t bib = 1; bib <= 6; ++bib) Runner(bib, "COUREUR", "Jean", 0, 1980, &race);
  Runner(6, "DOUBLE", "Luc", 0, 1980, &race);
  const CheckDataCounters c = m_doc.RunConsistencyTest();
  EXPECT_EQ(c.duplicateBibs, 1);
  EXPECT_EQ(c.other, 1);
  const std::string report = CheckDataReadFile(GetCheckDataPath());
  EXPECT_EQ(CountOf(report, "Nationalité inconnue"), 0) << report;
  EXPECT_EQ(CountOf(report, "** Liste des nations [" + GetDataFolder() +
                                "/Data/Nations.txt] absente ou vide : les nationalités ne sont "
                                "pas vérifiées\r\n"),
            1)
      << report;
  // An empty list is no list either.
  WriteDataFile("Data/Nations.txt", "; rien\r\n#default FRA\r\n");
  // The file now exists, but its two lines name no nation, so the single line about the list is
  // again the only other error.
  EXPECT_EQ(m_doc.RunConsistencyTest().other, 1);
  EXPECT_EQ(CountOf(CheckDataReadFile(GetCheckDataPath()), "Nationalité inconnue"), 0);
}

// Without a first-names file the test checks every runner's first name and tells the missing
// file once.
TEST_F(CheckDataTest, MissingFirstNamesFileIsToldOnce) {
  g_strFirstNamesPath = GetDataFolder() + "/Data/fstnames.txt";
  // Drops any names already loaded, so that the test has to look for the file, which is absent.
  FreeFirstNames();
  RecordingLogWindow window;
  SetLogWindowOutput(&window);
  CCourse& race = Race("10 km", CheckDataAt(9, 0));
  for (int32_t bib = 1; bib <= 40; ++bib) Runner(bib, "COUREUR", "Jean", 0, 1980, &race);
  const CheckDataCounters c = m_doc.RunConsistencyTest();
  static_cast<void>(m_doc.RunConsistencyTest());
  // The window is a local object, so the log must stop pointing to it before the test returns.
  SetLogWindowOutput(nullptr);
  EXPECT_EQ(c.firstNames, 0);
  const auto missing = std::count_if(window.lines.begin(), window.lines.end(), [](const auto& l) {
    return l.find("Fichier des prénoms non trouvé") != std::string::npos;
  });
  // Two runs over 40 runners need a first name 80 times, yet the missing file is logged once.
  EXPECT_EQ(missing, 1);
}

}  // namespace
