/*
 * Tests the printing of runner sheets from a model, RTF or template, by looking at the PDF files
 * it leaves in the Prints folder. The fixture supplies a race, runners, model files and a record
 * of the progress texts; PrintRunnersWithModel does the run, and Jobs(), PageCount(), MediaBox()
 * and Selection() read back the results. Runs are cut into jobs of ten sheets. RTF runs go on
 * counting their jobs from one run to the next, while template runs start again at 1, so the tests
 * look up their jobs differently.
 */
#include "printing/certificate_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "controls/dlg_progress.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/process.h"
#include "print_fixture.h"
#include "printer/printer_routines.h"
#include "services/temp_files.h"
#include "testkit/testkit.h"

namespace {

namespace fs = std::filesystem;

// A job of sheets: "competition - Fiches coureurs - runners - HHMMSS - number.pdf".
const std::regex kJobFile(
    R"(^Foulées d'Hiver - Fiches coureurs - (Dossard \d+|\d+ coureurs) - \d{6} - (\d+)\.pdf$)");

// The jobs of the Prints folder: the job's number and the file.
std::map<int, fs::path> Jobs() {
  std::map<int, fs::path> jobs;
  const fs::path folder = GetPrintsFolder();
  // No job yet means no folder, and directory_iterator would throw on a missing one.
  if (!fs::exists(folder)) return jobs;
  const std::regex& name = kJobFile;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::smatch match;
    const std::string file = platform::FromFsPath(entry.path().filename());
    EXPECT_TRUE(std::regex_match(file, match, name)) << entry.path();
    // The map sorts the jobs by number, so begin() is the earliest. Two files with the same number
    // would share one entry, which can happen after two template runs.
    if (std::regex_match(file, match, name)) jobs[std::stoi(match[2])] = entry.path();
  }
  return jobs;
}

// The runners a job's name tells: "Dossard 7", "10 coureurs".
std::string Selection(const fs::path& pdf) {
  std::smatch match;
  const std::string file = platform::FromFsPath(pdf.filename());
  return std::regex_match(file, match, kJobFile) ? match[1].str() : "(" + file + ")";
}

int PageCount(const fs::path& pdf) {
  const std::string bytes = testkit::ReadFile(pdf);
  // The character after "Page" must not be an "s", or the page tree's own "/Type /Pages" would be
  // counted as a page.
  const std::regex page(R"(/Type\s*/Page[^s])");
  return static_cast<int>(
      std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()));
}

// The first page's size in points, as its MediaBox says.
std::pair<double, double> MediaBox(const fs::path& pdf) {
  const std::string bytes = testkit::ReadFile(pdf);
  const std::regex box(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
  std::smatch match;
  // Without a match both sides are 0, so a strict comparison of width and height fails in either
  // direction.
  if (!std::regex_search(bytes, match, box)) return {0, 0};
  return {std::stod(match[1]), std::stod(match[2])};
}

class CertificateRun : public printtest::PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    m_race = AddRace("10 km");
    CDlgProgress::SetUpdateObserver([this](CDlgProgress& progress) {
      // Keyed by the progress position, each text replacing the one before: what stays is the last
      // text shown at that position.
      m_status[progress.GetPos()] = progress.GetItemText(CDlgProgress::IDC_STATUS);
    });
  }
  void TearDown() override {
    // The observer is static and holds this fixture's address, so it has to go before the fixture
    // does.
    CDlgProgress::SetUpdateObserver({});
    PrintTest::TearDown();
  }

  std::vector<CRunner*> Runners(int count) {
    std::vector<CRunner*> runners;
    // Bibs start at 1 and match the number in the first name, so a test can tell a sheet's runner
    // from its text.
    for (int i = 1; i <= count; ++i) {
      CRunner* runner = AddRunner(m_race, i);
      runner->m_strFirstName = "Prénom" + std::to_string(i);
      runners.push_back(runner);
    }
    return runners;
  }

  fs::path Model(const std::string& name, const std::string& bytes) {
    const fs::path path = m_dir / name;
    testkit::WriteFile(path, bytes);
    return path;
  }

  CCourse* m_race = nullptr;
  std::map<int32_t, std::string> m_status;
};

// The paper is 11906 by 16838 twips (1/1440 inch), which is A4 upright, with margins of 2.5 cm.
// The code \'f4 is the "ô" of the Windows-1252 code page.
constexpr const char* kModel =
    "{\\rtf1\\ansi\\ansicpg1252\\paperw11906\\paperh16838\\margl1417\\margr1417\\margt1417"
    "\\margb1417{\\fonttbl{\\f0 DejaVu Sans;}}\\pard\\qc\\fs48\\b Dipl\\'f4me\\par"
    "\\pard\\b0\\fs24 $TK#FIRSTNAME#TK$ $TK#LASTNAME#TK$\\tab $TK#NUMBER#TK$\\par}";

// The jobs of sheets lie beside the day's lists: each is named after the competition, the
// sheets and its runners; the run's start time and the job's number keep the jobs of one run
// and of later runs apart.
TEST_F(CertificateRun, SheetJobsAreNamedAfterTheCompetitionAndTheirRunners) {
  const std::string longName(150, 'x');
  struct Case {
    const char* why;
    bool french;
    std::string competition;
    size_t count;
    int32_t firstBib;
    const char* startTime;
    int32_t number;
    std::string name;
  };
  const Case kCases[] = {
      {"one runner", true, "Foulées du Lac", 1, 7, "151733", 1,
       "Foulées du Lac - Fiches coureurs - Dossard 7 - 151733 - 1"},
      {"a whole job", true, "Foulées du Lac", 10, 21, "151733", 3,
       "Foulées du Lac - Fiches coureurs - 10 coureurs - 151733 - 3"},
      {"in English", false, "Lake Run", 2, 5, "090005", 12,
       "Lake Run - Runner sheets - 2 runners - 090005 - 12"},
      {"a long competition name is shortened, what tells the jobs apart kept", true, longName, 1, 7,
       "151733", 1,
       longName.substr(0, kPrintFileNameMax - 43) + " - Fiches coureurs - Dossard 7 - 151733 - 1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    g_bLangFR = c.french;
    const std::string name =
        SheetJobName(c.competition, c.count, c.firstBib, c.startTime, c.number);
    EXPECT_EQ(name, c.name);
    EXPECT_LE(name.size(), kPrintFileNameMax);
  }
  // The language is a global, and the other tests here expect French texts.
  g_bLangFR = true;
}

TEST_F(CertificateRun, RtfSheetsTenToAJob) {
  fs::create_directories(m_dir / "tmp");
  // Points the temporary folder into the test's own, so that the search for leftovers below does
  // not meet files of other programs.
  const testkit::ScopedEnv tmp("TMPDIR", (m_dir / "tmp").string());
  const std::vector<CRunner*> runners = Runners(25);
  const fs::path model = Model("Diplome.RTF", kModel);
  PrintRunnersWithModel(m_doc, runners, model.string());
  std::map<int, fs::path> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 3u);
  // Job numbers go on through the whole process, so the first one depends on the tests that ran
  // before. The checks count from it instead of from 1.
  const int first = jobs.begin()->first;
  std::vector<int> pages;
  for (int n = first; n < first + 3; ++n) {
    ASSERT_TRUE(jobs.contains(n)) << "consecutive job numbers";
    pages.push_back(PageCount(jobs[n]));
  }
  // 25 runners at ten to a job: two full jobs and one of 5.
  EXPECT_EQ(pages, (std::vector<int>{10, 10, 5}));
  EXPECT_EQ(Selection(jobs[first]), "10 coureurs");
  EXPECT_EQ(Selection(jobs[first + 2]), "5 coureurs");
  const std::optional<std::string> text = printtest::PdfText(jobs[first]);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find(platform::Cp1252ToUtf8("Diplôme")), std::string::npos);
  EXPECT_NE(text->find(platform::Cp1252ToUtf8("Prénom1 Coureur1")), std::string::npos) << *text;
  EXPECT_EQ(text->find("$TK#"), std::string::npos);
  const auto [width, height] = MediaBox(jobs[first]);
  EXPECT_LT(width, height) << "an upright model prints upright";
  // Nothing of the runners is left in the temporary folder.
  const fs::path temp = GetTempFolder();
  if (fs::exists(temp)) {
    for (const auto& entry : fs::directory_iterator(temp)) ADD_FAILURE() << entry.path();
  }
  // A job is handed over when its sheets are complete, so after the first sheet none is counted;
  // at the end the 25 sheets have made 3.
  EXPECT_EQ(m_status[1], "1/25 fiches coureur préparées\n0 travail d'impression soumis");
  EXPECT_EQ(m_status[25], "25/25 fiches coureur préparées\n3 travaux d'impression soumis");

  // A second run numbers its job after the first run's.
  fs::remove_all(GetPrintsFolder());
  PrintRunnersWithModel(m_doc, {runners[0]}, model.string());
  jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  // If the first run made jobs 4, 5 and 6, this one is 7.
  EXPECT_EQ(jobs.begin()->first, first + 3);
  EXPECT_EQ(Selection(jobs.begin()->second), "Dossard 1");

  // The first page as a picture, for a look.
  const fs::path artifacts = fs::current_path() / "artifacts";
  fs::create_directories(artifacts);
  // Starts at -1 so that an exit code never filled in cannot pass for success.
  int exitCode = -1;
  EXPECT_EQ(platform::SpawnProcess(
                {"pdftoppm", "-png", "-r", "40", "-f", "1", "-l", "1",
                 platform::FromFsPath(jobs.begin()->second), (artifacts / "runner_sheet").string()},
                true, &exitCode),
            0);
  EXPECT_EQ(exitCode, 0);
}

TEST_F(CertificateRun, LandscapeModelPrintsLandscape) {
  const fs::path model = Model(
      "paysage.rtf", "{\\rtf1\\paperw16838\\paperh11906\\margt1417 $TK#LASTNAME#TK$\\par}");
  PrintRunnersWithModel(m_doc, Runners(1), model.string());
  const std::map<int, fs::path> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  const auto [width, height] = MediaBox(jobs.begin()->second);
  EXPECT_GT(width, height);
  // A square paper prints upright.
  fs::remove_all(GetPrintsFolder());
  PrintRunnersWithModel(m_doc, Runners(1),
                        Model("carre.rtf", "{\\rtf1\\paperw11906\\paperh11906 x\\par}").string());
  const std::map<int, fs::path> square = Jobs();
  ASSERT_EQ(square.size(), 1u);
  // The strict comparison shows that the square model was put on a page taller than wide, not on a
  // square one.
  const auto [squareWidth, squareHeight] = MediaBox(square.begin()->second);
  EXPECT_LT(squareWidth, squareHeight);
}

TEST_F(CertificateRun, MissingOrUnreadableModelGivesOneMessageAndNoJob) {
  const std::vector<CRunner*> runners = Runners(3);
  m_ui.QueueAnswer(ui::IDOK, "Modèle non trouvé");
  PrintRunnersWithModel(m_doc, runners, (m_dir / "absent.rtf").string());
  // A folder under the model's name exists but cannot be read as a file, which separates "cannot
  // be read" from "not found".
  fs::create_directories(m_dir / "dossier.rtf");
  m_ui.QueueAnswer(ui::IDOK, "Impossible de lire le modèle");
  PrintRunnersWithModel(m_doc, runners, (m_dir / "dossier.rtf").string());
  EXPECT_TRUE(Jobs().empty());
  EXPECT_EQ(m_ui.Questions().size(), 2u);
}

TEST_F(CertificateRun, RelayMembersFromTheirOwnFile) {
  // The members of a relay race kept in another competition file are looked up there.
  m_race->m_nRaceType = CCourse::kRelay;
  m_race->m_nRelayNumbering = 2;  // member bib = team bib + leg
  // Bib 102 is leg 2 of team 100: 100 + 2. The model below asks for that leg with the _2_ behind
  // its keyword.
  CRunner* member = AddRunner(m_race, 102);
  member->m_strFirstName = "Luc";
  const fs::path members = m_dir / "relais.zel";
  std::string failure;
  // The copy is saved while the member is still "Luc". The name is changed afterwards in the open
  // competition, so the printed name tells which of the two was searched.
  ASSERT_TRUE(m_doc.SaveCopy(members.string(), failure)) << failure;
  member->m_strFirstName = "Autre";  // the open competition's runner of that bib
  CRunner* team = AddRunner(m_race, 100);
  const fs::path model = Model("relais.rtf", "{\\rtf1 [$TK#FIRSTNAME#TK$_2_]\\par}");
  // The first run comes before the race names a members file and must find "Autre"; the second
  // comes after and must find "Luc".
  PrintRunnersWithModel(m_doc, {team}, model.string());
  m_race->m_strRelayMembersFile = members.string();
  PrintRunnersWithModel(m_doc, {team}, model.string());
  std::vector<std::string> texts;
  // Sorted by job number, and RTF numbers rise from run to run, so texts[0] belongs to the first
  // run.
  for (const auto& [number, pdf] : Jobs()) texts.push_back(printtest::PdfText(pdf).value_or(""));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("[Autre]"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("[Luc]"), std::string::npos) << texts[1];
  EXPECT_EQ(m_doc.FindRunnerWithBib(102)->m_strFirstName, "Autre") << "the open one unchanged";

  // Runners of two relay races: the open competition serves.
  fs::remove_all(GetPrintsFolder());
  CCourse* second = AddRace("Relais 2");
  second->m_nRaceType = CCourse::kRelay;
  second->m_strRelayMembersFile = members.string();
  // Both races name the same members file, yet with runners of more than one race it is not used:
  // "Autre" is expected again.
  PrintRunnersWithModel(m_doc, {team, AddRunner(second, 300)}, model.string());
  const std::map<int, fs::path> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  const std::string both = printtest::PdfText(jobs.begin()->second).value_or("");
  EXPECT_NE(both.find("[Autre]"), std::string::npos) << both;
}

TEST_F(CertificateRun, TemplateSheetsWithTheRunnersKeywords) {
  const std::vector<CRunner*> runners = Runners(12);
  const fs::path model = m_dir / "fiche.tarn";
  fs::copy_file(testkit::DataDir() / "printing" / "runner-sheet.tarn", model);
  PrintRunnersWithModel(m_doc, runners, model.string());
  std::map<int, fs::path> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  ASSERT_TRUE(jobs.contains(1) && jobs.contains(2)) << "the count starts at 1";
  EXPECT_EQ(PageCount(jobs[1]), 10);
  EXPECT_EQ(PageCount(jobs[2]), 2);
  const std::optional<std::string> text = printtest::PdfText(jobs[1]);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find(platform::Cp1252ToUtf8("Prénom1 Coureur1")), std::string::npos) << *text;
  EXPECT_NE(text->find("Certificat"), std::string::npos);
  EXPECT_NE(text->find("[Ouvert"), std::string::npos) << "a \"[\" without \"]\" stays";
  EXPECT_EQ(text->find("[FNAME]"), std::string::npos);
  // The first job is still being filled at sheet 1, as with the RTF models.
  EXPECT_EQ(m_status[1], "1/12 fiches coureur préparées\n0 travail d'impression soumis");

  EXPECT_EQ(Selection(jobs[1]), "10 coureurs");
  EXPECT_EQ(Selection(jobs[2]), "2 coureurs");

  // Each template run counts its jobs from 1 again, beside the earlier run's jobs.
  PrintRunnersWithModel(m_doc, {runners[11]}, model.string());
  std::vector<std::string> ones;
  // Reads the folder directly: both runs now have a job 1, and Jobs() would keep just one of them.
  for (const auto& entry : fs::directory_iterator(GetPrintsFolder())) {
    const std::string file = platform::FromFsPath(entry.path().filename());
    std::smatch match;
    if (std::regex_match(file, match, kJobFile) && match[2] == "1") ones.push_back(match[1]);
  }
  // The order of a directory listing is not defined, so the names are sorted before the
  // comparison; digits come before letters.
  std::sort(ones.begin(), ones.end());
  EXPECT_EQ(ones, (std::vector<std::string>{"10 coureurs", "Dossard 12"}));
}

TEST_F(CertificateRun, NoPrinterIsToldOnceAndTheSheetsCounted) {
  // The Prints folder cannot be made: the printer's message once, then one count of the
  // sheets not printed, never "success".
  fs::create_directories(fs::path(GetPrintsFolder()).parent_path());
  // An ordinary file takes the folder's path, so the folder cannot be created. Its parent has to
  // exist first for the file to be written.
  testkit::WriteFile(GetPrintsFolder(), "not a folder");
  m_ui.QueueAnswer(ui::IDOK, "printer device context");
  m_ui.QueueAnswer(ui::IDOK, "25 fiche(s) coureur non imprimée(s)");
  PrintRunnersWithModel(m_doc, Runners(25), Model("m.rtf", kModel).string());
  EXPECT_EQ(m_ui.Questions().size(), 2u);
  // Preparing goes on to the last sheet although no job can be submitted, so the two counts part:
  // 25 prepared, 0 submitted.
  EXPECT_EQ(m_status[25], "25/25 fiches coureur préparées\n0 travail d'impression soumis");
}

TEST_F(CertificateRun, TemplateWithoutPaperGivesOneMessageAndNoJob) {
  const fs::path model = m_dir / "sans-papier.tarn";
  fs::copy_file(testkit::DataDir() / "printing" / "runner-sheet-no-paper.tarn", model);
  m_ui.QueueAnswer(ui::IDOK, "ne peut pas être chargé");
  PrintRunnersWithModel(m_doc, Runners(3), model.string());
  // The model is turned down as a whole: one message for the run, not one for each of the three
  // runners.
  EXPECT_TRUE(Jobs().empty());
  EXPECT_EQ(m_ui.Questions().size(), 1u);
}

TEST_F(CertificateRun, ThroughTheDocumentHook) {
  const fs::path model = Model("m.rtf", kModel);
  const std::vector<CRunner*> runners = Runners(2);
  m_doc.PrintRunnersWithModel(runners, model.string());
  EXPECT_TRUE(Jobs().empty()) << "nothing installed: nothing printed";
  // The hook is static, shared by all documents of the process. It is emptied again after the call
  // so that later tests start with none installed.
  CRimboDoc::SetRunnerSheetPrinter(&::PrintRunnersWithModel);
  m_doc.PrintRunnersWithModel(runners, model.string());
  CRimboDoc::SetRunnerSheetPrinter({});
  const std::map<int, fs::path> jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(PageCount(jobs.begin()->second), 2);
}

TEST(CertificateKeywords, BracketKeywordsAndTheirReplacement) {
  struct Case {
    const char* text;
    std::vector<std::string> pairs;
    const char* result;
    const char* why;
  };
  // The list holds key and value in turn. Each pair works on the result of the one before: "[A]
  // [B]" becomes "[B] [B]" with the first pair and "y y" with the second. With an odd count the
  // last key has no value and is replaced by nothing.
  const Case kCases[] = {
      {"[A] et [B]", {"[A]", "1", "[B]", "2"}, "1 et 2", "two keys"},
      {"[A][A]", {"[A]", "x", "[A]", "x"}, "xx", "a key twice"},
      {"[A] [B]", {"[A]", "[B]", "[B]", "y"}, "y y", "pairs apply in order"},
      {"[A] fin", {"[A]"}, " fin", "a last key without value is removed"},
      {"rien", {}, "rien", "no pair"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ReplaceKeywordPairs(c.text, c.pairs), c.result);
  }
}

TEST_F(CertificateRun, CollectsKeysAndRaces) {
  CRunner* runner = Runners(1).front();
  std::vector<std::string> pairs;
  // Three openings but two keys: the second "[" of "[[LNAME]" belongs to its key, and "[x" is
  // never closed. Two keys with their values make the 4 entries.
  CollectBracketKeywords(m_doc, *runner, "[FNAME] [[LNAME] [x", pairs);
  ASSERT_EQ(pairs.size(), 4u);
  EXPECT_EQ(pairs[0], "[FNAME]");
  EXPECT_EQ(pairs[2], "[[LNAME]") << "a \"[\" inside a key is part of it";
  CCourse* other = AddRace("5 km");
  CRunner* second = AddRunner(other, 50);
  // A runner without a race adds nothing to the list below.
  CRunner* third = AddRunner(nullptr, 51);
  std::vector<CCourse*> races;
  // The races come in the order of their first runner, each once: `runner` is given twice, yet
  // m_race appears a single time, ahead of the other race.
  CollectRacesOfRunners({runner, third, second, runner}, races);
  EXPECT_EQ(races, (std::vector<CCourse*>{m_race, other}));
}

}  // namespace
