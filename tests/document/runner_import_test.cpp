/*
 * Checks the import of runners from delimited text, first the helpers that split a line and match
 * header titles, then whole files read into a competition document. The header parser stores
 * column positions in a table shared by the program, and the row reader looks cells up through it,
 * so a header has to be parsed before its data lines. The file tests write or pick a file, run the
 * import under a log, and compare the document, the log and the message boxes with what is
 * expected. Language, the update switch, user field labels and the log files are global state,
 * which is why the fixtures reset them around the tests. Boxes and file choosers are answered from
 * queues filled beforehand, so a test must queue its answers before the call that asks.
 */
#include "document/runner_import.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "document/doc_fakes.h"
#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/passings_aside.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "testkit/testkit.h"
#include "ui/services.h"

namespace {

using doctest::FakeWindows;

// ----------------------------------------------------------------------------------------
// The vocabulary: cells, delimiters and the header.

TEST(DelimitedLineToTabs, SplitsLikeASpreadsheet) {
  struct Case {
    const char* line;
    char delimiter;
    const char* tabs;
    const char* why;
  };
  // In the first row the semicolon between b and c stands inside quotes, so it stays as text,
  // while the two outside become tabs: four pieces by a naive split, three cells here. The row
  // with a tab inside quotes turns that tab into a blank, because the output uses tabs as its own
  // separators and an inner one would be counted as a column.
  const Case kCases[] = {
      {"a;\"b;c\";d", ';', "a\tb;c\td", "a quoted cell keeps its delimiter"},
      {"\"\"\"hi\"\"\"", ';', "\"hi\"", "doubled quotes inside quotes stand for one"},
      {";a", ';', "\ta", "a leading delimiter gives an empty first field"},
      {"a;", ';', "a\t", "a final delimiter gives an empty last field"},
      {"a,\"Lauftreff, Köln\",b", ',', "a\tLauftreff, Köln\tb", "comma inside quotes"},
      {"x\"y;z", ';', "x\"y\tz", "a quote inside an unquoted cell is a character"},
      {"\"ab\"cd;e", ';', "abcd\te", "text after a closing quote joins the cell"},
      {"a\r\nb", ';', "a", "a line end outside quotes ends the line"},
      {"\"a\tb\";c", ';', "a b\tc", "a tab inside a cell would shift every later column"},
      {"", ';', "", "an empty line stays empty"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // The output starts with text in it, so a call that appends to it, or returns early on the
    // empty line without clearing it, fails the comparison.
    std::string out = "junk";
    DelimitedLineToTabs(out, c.line, c.delimiter);
    EXPECT_EQ(out, c.tabs);
  }
}

// A cell has three ways of saying something other than a plain value. The marker for an absent
// column and the empty string both leave the field alone and return false; the clearing marker
// returns true although the field ends up empty, so the result means "the field was written", not
// "the field has text".
TEST(SetIfProvided, EmptyCellNeverErases) {
  struct Case {
    const char* value;
    bool assigned;
    const char* field;
    const char* why;
  };
  const Case kCases[] = {
      {"<not-provided>", false, "old", "absent column leaves the field"},
      {"", false, "old", "an empty cell never erases"},
      {"<empty>", true, "", "the marker clears"},
      {"abc", true, "abc", "a value replaces"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::string field = "old";
    EXPECT_EQ(SetIfProvided(field, c.value), c.assigned);
    EXPECT_EQ(field, c.field);
  }
}

// An empty text is no yes, so a blank cell cannot switch a mark on. Yes and no are tested by
// separate functions, which leaves room for text that is neither.
TEST(IsYesText, ReadsFirstCharacter) {
  EXPECT_TRUE(IsYesText("oui"));
  EXPECT_TRUE(IsYesText("Yes"));
  EXPECT_TRUE(IsYesText("1"));
  EXPECT_FALSE(IsYesText("no"));
  EXPECT_FALSE(IsYesText(""));
  EXPECT_TRUE(IsNoText("0"));
  EXPECT_TRUE(IsNoText("non"));
  EXPECT_FALSE(IsNoText("Oui"));
}

// The codes are 0 for M and H, 1 for F and D, and 2 for X. The letters cover the French and
// English initials, and the sex tests on whole files further down expect the same codes.
TEST(SexFromImportLetter, ReadsTheLettersInAnyCase) {
  struct Case {
    char letter;
    uint16_t sex;
  };
  for (const Case& c : {Case{'M', 0}, Case{'m', 0}, Case{'H', 0}, Case{'h', 0}, Case{'F', 1},
                        Case{'f', 1}, Case{'D', 1}, Case{'X', 2}, Case{'x', 2}}) {
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(SexFromImportLetter(c.letter), c.sex);
  }
}

// Fields are numbered from 1, so field 0 and a field past the last tab give an empty text. The
// same string is passed to several calls on purpose: it holds "a" before field 3 of a two-field
// line is asked for, and must come back cleared. The 300-character cell is cut to the field limit.
TEST(GetTabField, TrimsAndCuts) {
  std::string out;
  GetTabField(out, "  a  \tb\t", 1);
  EXPECT_EQ(out, "a");
  GetTabField(out, "a\tb", 3);
  EXPECT_EQ(out, "");
  GetTabField(out, "a\tb", 0);
  EXPECT_EQ(out, "");
  GetTabField(out, "a\t\tc", 2);
  EXPECT_EQ(out, "");
  GetTabField(out, std::string(300, 'x'), 1);
  EXPECT_EQ(out.size(), kImportFieldLimit);
}

class ImportHeaderTest : public ::testing::Test {
 protected:
  // Titles are matched in either language, but the refusal texts depend on this global flag, and
  // most expectations below are in English. TearDown puts it to true rather than to a remembered
  // value.
  void SetUp() override { g_bLangFR = false; }
  void TearDown() override { g_bLangFR = true; }
  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  // Declared after the backend it installs, because members are destroyed in reverse order: the
  // installation ends while the backend still exists.
  ui::ScopedBackend m_installed{m_ui};
};

TEST_F(ImportHeaderTest, AccentsAndCaseDoNotMatter) {
  std::string line = "Nom;Prénom;Course\r\n";
  int32_t delimiter = 0;
  ASSERT_EQ(ParseImportHeader(line, delimiter, true, nullptr), 1);
  EXPECT_EQ(delimiter, ID_SEMICOLON);
  // The header is rewritten in place: its delimiters become tabs and the line end is gone. The
  // columns found are then numbered from 1 in the shared table, and a title that did not occur,
  // such as the bib's, counts as not present.
  EXPECT_EQ(line, "Nom\tPrénom\tCourse");
  EXPECT_EQ(ImportColumnTable()[IC_LASTNAME].column, 1);
  EXPECT_EQ(ImportColumnTable()[IC_FIRSTNAME].column, 2);
  EXPECT_EQ(ImportColumnTable()[IC_RACE].column, 3);
  EXPECT_FALSE(IsImportColumnPresent(IC_NUMBER));
}

TEST_F(ImportHeaderTest, ParenthesisTextGoesToTheColumnList) {
  std::string line = "NOM\tPRENOM\tNaissance (année)\tClub\tClub\tTaille T-shirt";
  int32_t delimiter = 0;
  std::vector<CImportColumnItem> columns;
  // Six titles give six list entries, including the second Club and the title the import does not
  // know, while the shared table takes the first Club alone. The list is thus a record of what the
  // file contains, and the table a record of what the import will read.
  ASSERT_EQ(ParseImportHeader(line, delimiter, true, &columns), 1);
  EXPECT_EQ(delimiter, ID_TAB);
  EXPECT_EQ(ImportColumnTable()[IC_BIRTHYEAR].column, 3);
  EXPECT_EQ(ImportColumnTable()[IC_TEAM].column, 4) << "the first of two Club columns wins";
  ASSERT_EQ(columns.size(), 6u);
  EXPECT_EQ(columns[2].m_strTitle, "Naissance");
  EXPECT_EQ(columns[2].m_strDetail, "année");
  EXPECT_EQ(columns[2].m_nColumn, 3);
  EXPECT_EQ(columns[5].m_strTitle, "Taille T-shirt") << "unknown titles are listed, not matched";
}

TEST_F(ImportHeaderTest, LeadingEmptyTitleKeepsTheDataColumns) {
  // Data lines keep their leading tab: the header must number its columns the same way.
  std::string line = "\tNOM\tPRENOM";
  int32_t delimiter = 0;
  ASSERT_EQ(ParseImportHeader(line, delimiter, true, nullptr), 1);
  EXPECT_EQ(ImportColumnTable()[IC_LASTNAME].column, 2);
  std::string cell;
  // The header put the last name in column 2. The data line also begins with a tab, so its field 1
  // is empty and field 2 is DUPONT; had the header dropped its leading empty title, column 1 would
  // be read and the name lost.
  GetImportColumnText(cell, "\tDUPONT\tJean", IC_LASTNAME);
  EXPECT_EQ(cell, "DUPONT");
}

TEST_F(ImportHeaderTest, RefusalsNameTheTitlesTheImportReads) {
  // The box says the message alone (the date and time stay in the log line), and what the
  // first line should have said.
  const std::string needed = "Needed: NOM or LASTNAME, PRENOM or FIRSTNAME.";
  struct Case {
    const char* header;
    const char* first;     // the box's first line
    const char* accepted;  // the titles of the missing column; nullptr: none is named
    const char* why;
  };
  // The last row has no delimiter, so no column can be called missing and the message is about the
  // line itself; that is why it has no list of accepted titles. The third row contains a valid
  // last name, which moves the complaint on to the first name.
  const Case kCases[] = {
      {"Last name\tFirst name\tRace",
       "Error importing text file: Mandatory column not found in imported file: NOM\\LASTNAME",
       "Accepted titles for this column: NOM, LASTNAME.", "English words with a blank"},
      {"Prénom;Course",
       "Error importing text file: Mandatory column not found in imported file: NOM\\LASTNAME",
       "Accepted titles for this column: NOM, LASTNAME.", "no last name"},
      {"LASTNAME,Given name",
       "Error importing text file: Mandatory column not found in imported file: "
       "PRENOM\\FIRSTNAME",
       "Accepted titles for this column: PRENOM, FIRSTNAME.", "no first name"},
      {"Last name First name Race", "Error importing text file: the first line names no columns",
       nullptr, "no tab, semicolon or comma: nothing was ever said"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::string line = c.header;
    int32_t delimiter = 0;
    // The box is answered from the queue, so the answer must be there before the header is parsed.
    // An answer still unused afterwards would mean that the box did not come up.
    m_ui.QueueAnswer(ui::IDOK, c.first);
    EXPECT_EQ(ParseImportHeader(line, delimiter, false, nullptr), 0);
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    ASSERT_FALSE(m_ui.Questions().empty());
    const std::string box = m_ui.Questions().back().text;
    // Everything up to the first line break is compared exactly, so a date or time put before the
    // message would fail here. Without a line break, find returns npos and the whole text is
    // compared.
    EXPECT_EQ(box.substr(0, box.find('\n')), c.first);
    if (c.accepted != nullptr) {
      EXPECT_NE(box.find(c.accepted), std::string::npos) << box;
    }
    EXPECT_NE(box.find(needed), std::string::npos) << box;
    EXPECT_NE(box.find("COURSE, EPREUVE or RACE"), std::string::npos) << box;
  }
  // Told in the program's language too.
  g_bLangFR = true;
  std::string line = "Last name;First name";
  int32_t delimiter = 0;
  m_ui.QueueAnswer(ui::IDOK, "Colonne obligatoire");
  EXPECT_EQ(ParseImportHeader(line, delimiter, false, nullptr), 0);
  const std::string french = m_ui.Questions().back().text;
  EXPECT_NE(french.find("Obligatoires : NOM ou LASTNAME, PRENOM ou FIRSTNAME."), std::string::npos)
      << french;
  // A silent import says nothing.
  const size_t asked = m_ui.Questions().size();
  // The number of boxes taken before this call is compared with the number after it, since the
  // earlier refusals have already left entries in the list. The header is still refused with 0,
  // and the delimiter reports that none was found.
  std::string silent = "Last name";
  EXPECT_EQ(ParseImportHeader(silent, delimiter, true, nullptr), 0);
  EXPECT_EQ(delimiter, ID_NONE);
  EXPECT_EQ(m_ui.Questions().size(), asked);
}

TEST(FindImportColumn, MatchesAnyAlternative) {
  EXPECT_EQ(FindImportColumn("organisme"), IC_ORGANIZATION);
  EXPECT_EQ(FindImportColumn("Épreuve"), IC_RACE);
  // User fields are numbered from 1 in titles and from 0 as offsets, so title 25 is found 24
  // places after the first user column.
  EXPECT_EQ(FindImportColumn("#U25"), IC_USER1 + 24);
  EXPECT_EQ(FindImportColumn("BIB"), -1);
  // The size of the table is pinned, so adding or removing an import column means changing this
  // number too.
  EXPECT_EQ(ImportColumnTable().size(), 78u);
}

// ----------------------------------------------------------------------------------------
// The import of whole files.

class RunnerImportTest : public ::testing::Test {
 public:
  // The members are public because the check functions in the case tables reach them through a
  // reference to this fixture class. Each test body belongs to a class derived from it, and C++
  // does not let a derived class use protected members through a reference to its base.
  RunnerImportTest() { m_doc.SetWindows(&m_windows); }
  void SetUp() override {
    // The run log of an earlier test lies in that test's data root.
    CloseLogFile();
    g_bLangFR = false;
    // Updating identified runners is a program-wide switch. It starts off here, so a test that
    // needs updates turns it on itself and TearDown turns it off again for the next one.
    g_bUpdateImportedIdentifiedRunners = false;
    ResetOriDescs();
  }
  void TearDown() override {
    g_bLangFR = true;
    g_bUpdateImportedIdentifiedRunners = false;
    ResetOriDescs();
    // Answers left over fail the test, so each test that queues answers on this backend also
    // proves that its boxes appeared. A test that installs a backend of its own has to check that
    // one itself.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    const auto path = m_dir / name;
    testkit::WriteFile(path, bytes);
    return path.string();
  }
  std::string Fixture(const std::string& name) {
    return (testkit::DataDir() / "document" / name).string();
  }
  /// Imports in an import log of its own; the log's text comes back in `log`.
  int32_t Import(const std::string& path, bool importTimes, bool silent, std::string& log) {
    // The import writes to whichever log is open, so the log is begun first. It may already be
    // closed when the import returns, hence the test on the name before ending it. The text is
    // read through the name of the last log, because the name of the current one is empty once the
    // log is closed.
    BeginImportLog("Import-Runners");
    const int32_t added = m_doc.ImportRunnersFromText(path, importTimes, silent);
    if (!GetImportLogFile().empty()) EndImportLog();
    log = testkit::ReadFile(GetLastImportLogFile());
    return added;
  }
  // The comparison is exact and returns the first match. The import stores last names in capitals,
  // so a line with Durand is looked up as DURAND; a missing runner gives nullptr, which the
  // callers assert on before using the result.
  CRunner* Find(const std::string& lastName) const {
    for (const auto& runner : m_doc.GetRunnerList())
      if (runner->m_strLastName == lastName) return runner.get();
    return nullptr;
  }
  // The runner is added at the end of the list, whereas imported runners go to the head. The list
  // owns its runners through unique_ptr, so the returned reference stays good when later runners
  // move the entries around, but not after DeleteContents.
  CRunner& AddRunner(const std::string& last, const std::string& first, int32_t bib) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& runner = *m_doc.GetRunnerList().back();
    runner.m_strLastName = last;
    runner.m_strFirstName = first;
    runner.m_nBib = bib;
    return runner;
  }
  // Races are owned through unique_ptr as well, so a reference to one race survives adding the
  // next. The order of the calls matters to the tests: the race added first is the one that
  // runners without a race are put in.
  CCourse& AddRace(const std::string& name) {
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    m_doc.GetRaceList().back()->m_strName = name;
    return *m_doc.GetRaceList().back();
  }

  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  FakeWindows m_windows;
  CRimboDoc m_doc;
};

TEST_F(RunnerImportTest, RealFilesBecomeRunners) {
  struct Case {
    const char* file;
    // The number of runners added. 0 is a successful import of a file with a header and no data
    // lines; -1 is a refused file, and those rows have nullptr for the summary.
    int32_t result;
    const char* summary;  // runners added, updated, teams, races in the import log
    std::vector<std::string> logged;
    std::function<void(RunnerImportTest&)> check;
  };
  const std::vector<Case> kCases = {
      {"tab-cp1252-crlf.txt", 3, "\t3 runner(s) added\n\t0 runner(s) updated\n\t1 team(s) added\n\t2 race(s) added",
       {"Import of runner #101 (DUPRÉ Hélène)"},
       [](RunnerImportTest& t) {
         CRunner* r = t.Find("DUPRÉ");
         // A failed ASSERT inside a check function leaves that function alone, not the test, so
         // the loop still goes on to the remaining files.
         ASSERT_NE(r, nullptr) << "CP1252 letters arrive as they are";
         EXPECT_EQ(r->m_strFirstName, "Hélène");
         EXPECT_EQ(r->m_wSex, 1);
         EXPECT_EQ(r->m_wBirthYear, 1985);
         ASSERT_NE(r->m_pTeam, nullptr);
         EXPECT_EQ(r->m_pTeam->m_strName, "AC Nantes");
         EXPECT_EQ(r->m_nBib, 101);
         CRunner* martin = t.Find("MARTIN");
         ASSERT_NE(martin, nullptr);
         EXPECT_EQ(martin->m_wBirthYear, 1972) << "two-digit years are 19xx";
         EXPECT_EQ(martin->m_pTeam, nullptr) << "Individuel is no club";
         CRunner* boeuf = t.Find("BŒUF");
         ASSERT_NE(boeuf, nullptr);
         EXPECT_EQ(boeuf->m_wSex, 0) << "H is a man";
         EXPECT_EQ(boeuf->m_pTeam, r->m_pTeam) << "one club for both lines";
         ASSERT_NE(boeuf->m_pCourse, nullptr);
         EXPECT_EQ(boeuf->m_pCourse->m_strName, "Semi-marathon");
         // New objects go to the head of their lists, the last one first.
         EXPECT_EQ(t.m_doc.GetRunnerList().front()->m_nBib, 103);
         EXPECT_EQ(t.m_doc.GetRaceList().front()->m_strName, "Semi-marathon");
       }},
      {"semicolon-utf8-bom-lf.txt", 3, "\t3 runner(s) added\n\t0 runner(s) updated\n\t2 team(s) added\n\t2 race(s) added",
       {"Line 5: 2 character(s) without an ANSI form replaced by \"?\"",
        "Line 6: 2 character(s) without an ANSI form replaced by \"?\"",
        "4 character(s) of the file without an ANSI form were replaced by \"?\""},
       [](RunnerImportTest& t) {
         CRunner* r = t.Find("LEFÈVRE");
         ASSERT_NE(r, nullptr) << "UTF-8 letters arrive in ANSI";
         EXPECT_EQ(r->m_strFirstName, "Zoé");
         ASSERT_NE(r->m_pTeam, nullptr);
         EXPECT_EQ(r->m_pTeam->m_strName, "Running; Club \"Les Gazelles\" Nantes");
         EXPECT_EQ(r->Details().m_strEmail, "zoe@example.org");
         EXPECT_EQ(r->m_nBib, 201);
         CRunner* n = t.Find("NGUY?N");
         ASSERT_NE(n, nullptr) << "a letter ANSI lacks is replaced where it stood";
         EXPECT_EQ(n->m_strFirstName, "V?n");
         CRunner* o = t.Find("O?OWSKI");
         ASSERT_NE(o, nullptr);
         EXPECT_EQ(o->m_strFirstName, "?ukasz");
         EXPECT_EQ(o->m_pTeam, nullptr);
         ASSERT_NE(o->m_pCourse, nullptr);
         EXPECT_EQ(o->m_pCourse->m_strName, "Trail La Bête") << "quotes leave race names";
       }},
      {"comma-quoted-utf8-crlf.txt", 3, "\t3 runner(s) added\n\t0 runner(s) updated\n\t1 team(s) added\n\t1 race(s) added",
       {"Import of runner #303 (SMITH John \"Jack\")"},
       [](RunnerImportTest& t) {
         CRunner* m = t.Find("MÜLLER");
         ASSERT_NE(m, nullptr);
         ASSERT_NE(m->m_pTeam, nullptr);
         EXPECT_EQ(m->m_pTeam->m_strName, "Lauftreff, Köln");
         EXPECT_EQ(m->Details().m_strTown, "Köln");
         CRunner* o = t.Find("O'BRIEN");
         ASSERT_NE(o, nullptr);
         EXPECT_EQ(o->Details().m_strTown, "Dublin, IE");
         EXPECT_EQ(o->m_wSex, 1);
         CRunner* s = t.Find("SMITH");
         ASSERT_NE(s, nullptr) << "the last line has no line end";
         // 0 is the value of an unknown birth year; a birth year cleared by an update ends up with
         // it too.
         EXPECT_EQ(s->m_wBirthYear, 0);
       }},
      {"header-only.txt", 0, "\t0 runner(s) added\n\t0 runner(s) updated\n\t0 team(s) added\n\t0 race(s) added", {},
       [](RunnerImportTest& t) { EXPECT_TRUE(t.m_doc.GetRunnerList().empty()); }},
      {"empty.txt", -1, nullptr, {"Error loading file", "Empty file?", "Error opening file to guess its encoding"},
       nullptr},
      {"two-bytes.txt", -1, nullptr, {"Empty file?"}, nullptr},
      {"utf16-le-bom.txt", -1, nullptr, {"File is encoded in UTF16-LE and not in ANSI"}, nullptr},
      {"utf16-be-bom.txt", -1, nullptr, {"File is encoded in UTF16-BE and not in ANSI"}, nullptr},
      {"utf16-le-no-bom.txt", -1, nullptr, {"File is encoded in UTF16-LE and not in ANSI"}, nullptr},
      {"no-lastname-column.txt", -1, nullptr, {"Mandatory column not found in imported file: NOM\\LASTNAME"},
       nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    m_doc.DeleteContents();
    // The flag is cleared after the document is emptied, so whatever it says later comes from this
    // import. A refused file must leave it off, while a file with a header alone is expected to
    // set it although no runner is added.
    m_doc.SetModifiedFlag(false);
    std::string log;
    const int32_t added = Import(Fixture(c.file), false, true, log);
    // Lines logged only to the window and the run log are looked for there.
    const std::string runLog = testkit::ReadFile(GetLogFileName());
    EXPECT_EQ(added, c.result);
    if (c.summary != nullptr) {
      EXPECT_NE(log.find(c.summary), std::string::npos) << log;
      EXPECT_TRUE(m_doc.IsModified());
    } else {
      EXPECT_FALSE(m_doc.IsModified()) << "a refused file changes nothing";
      EXPECT_TRUE(m_doc.GetRunnerList().empty());
    }
    for (const std::string& text : c.logged)
      EXPECT_TRUE(log.find(text) != std::string::npos || runLog.find(text) != std::string::npos)
          << text;
    if (c.check) c.check(*this);
  }
}

// A file without a race column puts its runners in the first race of the list; a competition
// without races gets one, "Course".
TEST_F(RunnerImportTest, RunnersWithoutARaceColumnGoToTheFirstRace) {
  const std::string path =
      Write("no-race.txt", "Nom\tPrénom\r\nDUPONT\tJean\r\nMARTIN\tAnne\r\n");
  std::string log;
  AddRace("Semi-marathon");
  AddRace("10 km");
  ASSERT_EQ(Import(path, false, true, log), 2);
  for (const char* name : {"DUPONT", "MARTIN"}) {
    CRunner* runner = Find(name);
    ASSERT_NE(runner, nullptr) << name;
    // Races are compared by address: the runner must point to the very race in the list, not to
    // another one of the same name.
    EXPECT_EQ(runner->m_pCourse, m_doc.GetRaceList().front().get()) << name;
  }
  EXPECT_EQ(m_doc.GetRaceList().size(), 2u);

  // Emptying the document frees its races and runners, so the second half starts with no race and
  // looks everything up again.
  m_doc.DeleteContents();
  ASSERT_EQ(Import(path, false, true, log), 2);
  ASSERT_EQ(m_doc.GetRaceList().size(), 1u);
  EXPECT_EQ(m_doc.GetRaceList().front()->m_strName, "Course");
  EXPECT_EQ(Find("MARTIN")->m_pCourse, m_doc.GetRaceList().front().get());
}

TEST_F(RunnerImportTest, UpdateKeepsWhatTheFileDoesNotSay) {
  // One identified runner, updated by a file whose last column is present, empty, "<empty>"
  // or absent.
  g_bUpdateImportedIdentifiedRunners = true;
  struct Case {
    const char* title;  // nullptr: the column is absent
    const char* cell;
    std::function<void(const CRunner&)> check;
    const char* why;
  };
  // For club, birth year, time and town the rows go through the same four situations: a value
  // replaces, an empty cell keeps, the clearing marker erases, an absent column keeps. Sex, race
  // and nation are checked for the keeping cases, where a default could take the place of the
  // runner's own value.
  const std::vector<Case> kCases = {
      {"CLUB", "Stade",
       [](const CRunner& r) {
         ASSERT_NE(r.m_pTeam, nullptr);
         EXPECT_EQ(r.m_pTeam->m_strName, "Stade");
       },
       "club given"},
      {"CLUB", "",
       [](const CRunner& r) {
         ASSERT_NE(r.m_pTeam, nullptr);
         EXPECT_EQ(r.m_pTeam->m_strName, "AC");
       },
       "club cell empty keeps"},
      {"CLUB", "<empty>", [](const CRunner& r) { EXPECT_EQ(r.m_pTeam, nullptr); }, "club cleared"},
      {nullptr, "",
       [](const CRunner& r) {
         ASSERT_NE(r.m_pTeam, nullptr);
         EXPECT_EQ(r.m_pTeam->m_strName, "AC");
       },
       "club column absent keeps"},
      {"NAISSANCE", "1990", [](const CRunner& r) { EXPECT_EQ(r.m_wBirthYear, 1990); },
       "birth year given"},
      {"NAISSANCE", "", [](const CRunner& r) { EXPECT_EQ(r.m_wBirthYear, 1980); },
       "birth year cell empty keeps"},
      {"NAISSANCE", "<empty>", [](const CRunner& r) { EXPECT_EQ(r.m_wBirthYear, 0); },
       "birth year cleared"},
      {nullptr, "", [](const CRunner& r) { EXPECT_EQ(r.m_wBirthYear, 1980); },
       "birth year column absent keeps"},
      {"TEMPS", "0:45:00",
       [](const CRunner& r) { EXPECT_EQ(r.GetOfficialTime().FormatHMS(), "10:45:00"); },
       "time given"},
      {"TEMPS", "",
       [](const CRunner& r) { EXPECT_EQ(r.GetOfficialTime().FormatHMS(), "10:30:00"); },
       "time cell empty keeps"},
      {"TEMPS", "<empty>", [](const CRunner& r) { EXPECT_FALSE(r.GetRawTime().IsSet()); },
       "time cleared"},
      {nullptr, "",
       [](const CRunner& r) { EXPECT_EQ(r.GetOfficialTime().FormatHMS(), "10:30:00"); },
       "time column absent keeps"},
      {"VILLE", "Lyon", [](const CRunner& r) { EXPECT_EQ(r.Details().m_strTown, "Lyon"); },
       "town given"},
      {"VILLE", "", [](const CRunner& r) { EXPECT_EQ(r.Details().m_strTown, "Nantes"); },
       "town cell empty keeps"},
      {"VILLE", "<empty>", [](const CRunner& r) { EXPECT_EQ(r.Details().m_strTown, ""); },
       "town cleared"},
      {"SEXE", "", [](const CRunner& r) { EXPECT_EQ(r.m_wSex, 1); }, "sex cell empty keeps"},
      {nullptr, "", [](const CRunner& r) { EXPECT_EQ(r.m_wSex, 1); }, "sex column absent keeps"},
      {"COURSE", "",
       [](const CRunner& r) {
         ASSERT_NE(r.m_pCourse, nullptr);
         EXPECT_EQ(r.m_pCourse->m_strName, "Second");
       },
       "race cell empty keeps the runner's race"},
      {"NATION", "", [](const CRunner& r) { EXPECT_EQ(r.m_strNation, "BEL"); },
       "nation cell empty keeps"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_doc.DeleteContents();
    // The competition's nation differs from the runner's on purpose, so an empty nation cell that
    // fell back to the competition's value would show up as FRA instead of BEL.
    m_doc.m_strNation = "FRA";
    AddRace("First");
    // The runner is put in the second race because a runner without a race goes to the first one.
    // If an empty race cell were treated that way during an update, he would be moved and the
    // check would see it.
    CCourse& second = AddRace("Second");
    second.m_startTime.SetTime(10, 0, 0, 0);
    m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
    m_doc.GetTeamList().back()->m_strName = "AC";
    CRunner& r = AddRunner("DUPONT", "Jean", 7);
    // The identifier ties the file's line to this runner. The file writes the name as Dupont, and
    // the line still has to update him rather than add a second runner.
    r.EditDetails().m_strRunnerId = "R1";
    r.m_pTeam = m_doc.GetTeamList().back().get();
    r.m_pCourse = &second;
    r.m_wBirthYear = 1980;
    r.m_wSex = 1;
    r.EditDetails().m_strTown = "Nantes";
    r.m_strNation = "BEL";
    CChrono time;
    time.SetTime(0, 30, 0, 0);
    // The official time is a time of day, not a duration: start 10:00:00 plus 0:30:00 gives
    // 10:30:00. The file gives durations, so a time cell of 0:45:00 is expected to come back as
    // 10:45:00.
    r.SetOfficialTime(second.m_startTime + time);
    std::string header = "ID\tNOM\tPRENOM";
    std::string line = "R1\tDupont\tJean";
    if (c.title != nullptr) {
      header += std::string("\t") + c.title;
      line += std::string("\t") + c.cell;
    }
    std::string log;
    // The result counts added runners, so a pure update returns 0 and the log tells how many were
    // updated. Times are imported in this test, otherwise the rows with a time column would have
    // nothing to act on.
    EXPECT_EQ(Import(Write("update.txt", header + "\r\n" + line + "\r\n"), true, true, log), 0);
    EXPECT_NE(log.find("\t0 runner(s) added\n\t1 runner(s) updated"), std::string::npos) << log;
    ASSERT_EQ(m_doc.GetRunnerList().size(), 1u);
    c.check(*m_doc.GetRunnerList().front());
  }
}

// The update switch is off here, as SetUp leaves it. The line is recognized by its identifier and
// adds nobody, the town stays Nantes, but the paid and medical marks go up to 1. Raising marks
// does not count as an update, so the summary shows 0 for both numbers.
TEST_F(RunnerImportTest, KnownIdentifierOnlyRaisesMarksUnlessUpdatesAreOn) {
  CRunner& r = AddRunner("DUPONT", "Jean", 7);
  r.EditDetails().m_strRunnerId = "R1";
  r.EditDetails().m_strTown = "Nantes";
  AddRace("10 km");
  const std::string path =
      Write("ids.txt", "ID\tNOM\tPRENOM\tVILLE\tPAYE\tCERTIF MEDICAL\nR1\tDupont\tJean\tLyon\tO\tO\n");
  std::string log;
  EXPECT_EQ(Import(path, false, true, log), 0);
  EXPECT_NE(log.find("\t0 runner(s) added\n\t0 runner(s) updated"), std::string::npos) << log;
  EXPECT_EQ(r.Details().m_strTown, "Nantes");
  EXPECT_EQ(r.m_bPaid, 1);
  EXPECT_EQ(r.m_bMedicalCertificate, 1);
}

// With the updates of identified runners on, a 10 km finisher the file puts in the 5 km changes
// race as in his own dialog: his 10 km finish counts nowhere in the 5 km, kept aside, and the
// 5 km winner keeps his rank, also after the next ranking. Back in the 10 km he has his time.
TEST_F(RunnerImportTest, ARaceChangeOfAnIdentifiedRunnerTimesHimInHisNewRace) {
  // The start below is built from local calendar time, so the zone has to be fixed before it is
  // computed; the fixed clock then puts the test one hour after the start on the same day.
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  const testkit::ScopedClock clock(2026, 5, 10, 10, 0, 0);
  g_bUpdateImportedIdentifiedRunners = true;
  CChrono nine;
  nine.SetTime(9, 0, 0, 0);
  CChrono start;
  start.SetTime(0, 0, testkit::LocalSeconds(2026, 5, 10, 9, 0), 0);
  const auto race = [&](const char* name, const char* finish) -> CCourse& {
    CCourse& added = AddRace(name);
    added.m_startTime = start;
    // The count before the increment is the index of the new detector, and the increment makes the
    // race include it. Each race gets a finish detector with its own name, which is what later
    // tells a 10 km finish from a 5 km one.
    CDozDetector& detector = added.GetDetector(added.m_wDetectorCount++);
    detector.m_strId = finish;
    detector.m_wRole = CDozDetector::kRoleArrival;
    detector.m_referenceTime = nine;
    return added;
  };
  CCourse& ten = race("10 km", "F10");
  CCourse& five = race("5 km", "F5");
  const auto runner = [&](const char* last, const char* id, int32_t bib, CCourse& in,
                          const char* finish, int minutes) -> CRunner& {
    CRunner& added = AddRunner(last, "X", bib);
    added.EditDetails().m_strRunnerId = id;
    added.m_pCourse = &in;
    CChrono time;
    time.SetTime(9, minutes, 0, 0);
    // The passing carries the name of the detector that saw it, and the results are derived from
    // the passings. MARTIN passes F10 at 9:20 after a 9:00 start, so his race time is 20 minutes;
    // DUPONT passes F5 at 9:25.
    added.m_passings.push_back(std::make_unique<CIntermChrono>(time, finish, bib));
    added.RecomputeResults();
    return added;
  };
  CRunner& martin = runner("MARTIN", "R1", 1, ten, "F10", 20);
  CRunner& dupont = runner("DUPONT", "R2", 2, five, "F5", 25);
  m_doc.RecomputeRunnerRanks();
  ASSERT_EQ(martin.GetRaceTimeText(""), "00:20:00.00");
  ASSERT_EQ(martin.m_wGeneralRank, 1);
  ASSERT_EQ(dupont.m_wGeneralRank, 1);

  struct Case {
    const char* race;
    const CCourse* in;
    const char* time;
    uint16_t martinRank;
    size_t aside;
    const char* why;
  };
  // The rows depend on each other: the second starts from the state the first left, with the
  // document not emptied in between. In the 5 km the F10 passing is put aside, so MARTIN has no
  // time and rank 0; back in the 10 km the passing returns, the aside list is empty and the 20
  // minutes count again.
  const Case kCases[] = {
      {"5 km", &five, "00:00:00.00", 0, 1, "his 10 km finish is no 5 km time"},
      {"10 km", &ten, "00:20:00.00", 1, 0, "back in the 10 km with his time"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::string path =
        Write("race.txt", std::string("ID\tNOM\tPRENOM\tCOURSE\nR1\tMartin\tX\t") + c.race + "\n");
    std::string log;
    EXPECT_EQ(Import(path, false, true, log), 0);
    ASSERT_EQ(martin.m_pCourse, c.in);
    EXPECT_EQ(martin.GetRaceTimeText(""), c.time);
    EXPECT_EQ(GetPassingsAside(martin).size(), c.aside);
    EXPECT_EQ(martin.m_wGeneralRank, c.martinRank);
    EXPECT_EQ(dupont.m_wGeneralRank, 1);
    // The ranking of the next pause.
    m_doc.RecomputeRunnerRanks();
    EXPECT_EQ(martin.m_wGeneralRank, c.martinRank);
    EXPECT_EQ(dupont.m_wGeneralRank, 1) << "the 5 km winner stays first";
  }
}

TEST_F(RunnerImportTest, PlaceholderOfADetectionIsFilledNotDoubled) {
  AddRace("10 km");
  // Question marks for the last name and the bib as first name mark a runner made for a detection
  // whose bib nobody wore. The line with bib 57 fills this same object, so the reference shows the
  // new name; the line with bib 58 adds a runner. That gives 1 added, 1 updated and 2 in the list,
  // with the update switch off.
  CRunner& placeholder = AddRunner("??????", "#57", 57);
  const std::string path = Write("p.txt", "NOM\tPRENOM\tNUMERO\nDurand\tPaul\t57\nMoreau\tAnne\t58\n");
  std::string log;
  EXPECT_EQ(Import(path, false, true, log), 1);
  EXPECT_EQ(placeholder.m_strLastName, "DURAND");
  EXPECT_EQ(placeholder.m_strFirstName, "Paul");
  EXPECT_EQ(m_doc.GetRunnerList().size(), 2u);
  EXPECT_NE(log.find("Import of runner #57 (DURAND Paul)   -> Identification of runner created "
                     "automatically"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\t1 runner(s) added\n\t1 runner(s) updated"), std::string::npos);
}

// A bib on two lines, or already worn in the competition, would make two runners wearing it: a
// detection of that bib goes to the first runner found, and the other one's time is lost. The
// runner of the later line comes without a bib (a known runner keeps its own), the line is named
// and the summary counts it.
TEST_F(RunnerImportTest, ABibAlreadyWornIsNotGivenASecondTime) {
  struct Case {
    const char* why;
    const char* file;
    bool updates;
    int32_t bib;
    const char* wearer;       // last name of the runner who must wear the bib
    const char* without;      // last name of the runner who did not take it (or nullptr)
    // 0 means the runner has no bib, as for one newly created by the file. An identified runner
    // refused a new bib keeps the old one, so PETIT stays at 8.
    int32_t withoutBib;       // that runner's bib after the import
    const char* logged;       // the line named in the import log (or nullptr)
    const char* counted;
  };
  const Case kCases[] = {
      {"the bib twice in the file: the second line goes without",
       "NOM\tPRENOM\tNUMERO\tCOURSE\nMartin\tPaul\t21\t10 km\nDurand\tLuc\t22\t10 km\n"
       "Moreau\tAnne\t21\t10 km\n",
       false, 21, "MARTIN", "MOREAU", 0,
       "Line 4: bib 21 is worn by MARTIN Paul of race 10 km: runner MOREAU Anne imported without a "
       "bib",
       "\t1 runner(s) without the bib of their line (worn by another runner)"},
      {"the bib worn in the competition already",
       "NOM\tPRENOM\tNUMERO\nMoreau\tAnne\t7\n", false, 7, "DUPONT", "MOREAU", 0,
       "Line 2: bib 7 is worn by DUPONT Jean of race 10 km: runner MOREAU Anne imported without a "
       "bib",
       "\t1 runner(s) without the bib"},
      {"an identified runner updated to a worn bib keeps its own",
       "ID\tNOM\tPRENOM\tNUMERO\nR2\tPetit\tLuc\t7\n", true, 7, "DUPONT", "PETIT", 8,
       "Line 2: bib 7 is worn by DUPONT Jean of race 10 km: runner PETIT Luc keeps bib 8",
       "\t1 runner(s) without the bib"},
      {"an identified runner given its own bib again is no duplicate",
       "ID\tNOM\tPRENOM\tNUMERO\nR1\tDupont\tJean\t7\n", true, 7, "DUPONT", nullptr, 0, nullptr,
       "\t0 runner(s) without the bib"},
      {"a placeholder of the bib is filled, not doubled",
       "NOM\tPRENOM\tNUMERO\nMoreau\tAnne\t9\nBlanc\tEve\t9\n", false, 9, "MOREAU", "BLANC", 0,
       "Line 3: bib 9 is worn by MOREAU Anne of race 10 km: runner BLANC Eve imported without a "
       "bib",
       "\t1 runner(s) without the bib"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_doc.DeleteContents();
    g_bUpdateImportedIdentifiedRunners = c.updates;
    AddRace("10 km");
    // The same three runners stand in each case: DUPONT with identifier R1 and bib 7, PETIT with
    // R2 and bib 8, and a detection's placeholder with bib 9. DUPONT gets his race explicitly
    // because the expected log line names the race of the wearer.
    CRunner& dupont = AddRunner("DUPONT", "Jean", 7);
    dupont.EditDetails().m_strRunnerId = "R1";
    dupont.m_pCourse = m_doc.GetRaceList().front().get();
    AddRunner("PETIT", "Luc", 8).EditDetails().m_strRunnerId = "R2";
    AddRunner("??????", "#9", 9).m_pCourse = m_doc.GetRaceList().front().get();
    std::string log;
    // The number added differs between the cases and is not what this test is about; the search
    // and the count of wearers below decide.
    static_cast<void>(Import(Write("bibs.txt", c.file), false, true, log));
    ASSERT_NE(Find(c.wearer), nullptr);
    EXPECT_EQ(m_doc.FindRunnerByNumber(c.bib), Find(c.wearer))
        << "a detection of the bib goes to its wearer";
    int32_t wearers = 0;
    // Finding the right runner is not enough, since a search stops at one result. Counting over
    // the whole list shows that nobody else wears the bib.
    for (const auto& runner : m_doc.GetRunnerList()) wearers += runner->m_nBib == c.bib ? 1 : 0;
    EXPECT_EQ(wearers, 1);
    if (c.without != nullptr) {
      ASSERT_NE(Find(c.without), nullptr);
      EXPECT_EQ(Find(c.without)->m_nBib, c.withoutBib);
    }
    if (c.logged != nullptr) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    EXPECT_NE(log.find(c.counted), std::string::npos) << log;
  }
}

// The summary box counts the characters replaced by "?" as the log does: the timekeeper who
// reads only the box knows that names were changed.
TEST_F(RunnerImportTest, TheSummaryBoxCountsTheCharactersReplaced) {
  const std::pair<const char*, const char*> kCases[] = {
      {"semicolon-utf8-bom-lf.txt", "\t4 character(s) without an ANSI form replaced by \"?\""},
      {"tab-cp1252-crlf.txt", "\t0 character(s) without an ANSI form replaced by \"?\""},
  };
  for (const auto& [file, counted] : kCases) {
    SCOPED_TRACE(file);
    m_doc.DeleteContents();
    m_ui.QueueAnswer(ui::IDOK, "runner(s) added");
    std::string log;
    // Both files hold three runners. The import is not silent here, so the summary box appears and
    // takes the queued answer; the same count is then looked for in the log.
    ASSERT_EQ(Import(Fixture(file), false, false, log), 3);
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    ASSERT_FALSE(m_ui.Questions().empty());
    EXPECT_NE(m_ui.Questions().back().text.find(counted), std::string::npos)
        << m_ui.Questions().back().text;
    EXPECT_NE(log.find(counted), std::string::npos) << "the log's summary says it too";
  }
}

TEST_F(RunnerImportTest, CancelAfterABadBibKeepsTheRunnersAddedAndClosesTheLog) {
  AddRace("10 km");
  const std::string path =
      Write("bad.txt", "NOM\tPRENOM\tNUMERO\nDurand\tPaul\t1\nMoreau\tAnne\tabc\nPetit\tLuc\t3\n");
  m_ui.QueueAnswer(ui::IDCANCEL, "Numéro de dossard invalide (abc)\nCoureur MOREAU Ligne 3\n-----\n"
                                 "Moreau<tab>Anne<tab>abc");
  m_ui.QueueAnswer(ui::IDOK, "1 runner(s) added");
  std::string log;
  EXPECT_EQ(Import(path, false, false, log), 1);
  ASSERT_EQ(m_doc.GetRunnerList().size(), 1u);
  EXPECT_EQ(m_doc.GetRunnerList().front()->m_strLastName, "DURAND");
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_NE(log.find("Line 3: invalid runner number: [abc]"), std::string::npos) << log;
  EXPECT_NE(log.find("\t1 runner(s) added"), std::string::npos) << "the import ends with its summary";
  ASSERT_FALSE(m_windows.statuses.empty());
  EXPECT_NE(m_windows.statuses.back().find("1 runner(s) added"), std::string::npos);
  EXPECT_EQ(GetImportLogFile(), "") << "the import log is closed";
}

TEST_F(RunnerImportTest, LineErrorsSayTheRealCategoryRange) {
  AddRace("10 km");
  const std::string path = Write(
      "cat.txt",
      "NOM\tPRENOM\tCATEGORIE\tNAISSANCE\nA\tx\t26\nB\tx\tabc\nC\tx\t0\nD\tx\t25\nE\tx\t\t19z5\n"
      "F\tx\t\txyz\n");
  m_ui.QueueAnswer(ui::IDOK, "Catégorie hors bornes (1..25)");
  m_ui.QueueAnswer(ui::IDOK, "Saisissez un numéro d'ordre (1..25)");
  m_ui.QueueAnswer(ui::IDOK, "Catégorie hors bornes (1..25)");
  m_ui.QueueAnswer(ui::IDOK, "Erreur année de naissance\nCoureur F Ligne 7");
  m_ui.QueueAnswer(ui::IDOK, "2 runner(s) added");
  std::string log;
  EXPECT_EQ(Import(path, false, false, log), 2);
  EXPECT_NE(log.find("Line 2: invalid category index: [26]. Should be between 1 and 25."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Line 3: invalid category index: [abc]"), std::string::npos);
  ASSERT_NE(Find("D"), nullptr);
  // Files number the categories from 1 and the runner stores them from 0, so 25, the highest
  // allowed, becomes 24.
  EXPECT_EQ(Find("D")->GetCategory(), 24);
  ASSERT_NE(Find("E"), nullptr) << "\"%d\" reads the year's leading digits";
  // Reading stops at the z of 19z5, which leaves 19, and a two-digit year gets 1900 added: 1919.
  // The text xyz has no leading digits and is refused instead.
  EXPECT_EQ(Find("E")->m_wBirthYear, 1919);
  EXPECT_EQ(Find("A"), nullptr) << "a runner created for a wrong line is not kept";
}

// The question of a wrong line is asked with the competition free, and the runners the import
// read before that line stand in the competition already: a detection of one of their bibs
// while the box is up finds the imported runner, instead of making a second runner with the
// same bib.
TEST_F(RunnerImportTest, ALineQuestionIsAskedWithTheRunnersReadBeforeInPlace) {
  // This backend looks at the document at the moment a box is up, then answers like the headless
  // one. That moment cannot be examined from the test body, which is blocked inside the import
  // until it returns.
  struct Detecting : ui::headless::HeadlessBackend {
    CRimboDoc* doc = nullptr;
    // At the first box, the line's question: whether a hold was kept, and whom a detection of
    // bib 12 finds.
    std::vector<std::string> seen;
    int RunModal(ui::Dialog& dlg, ui::Window* parent) override {
      // Only the first box is examined. The summary box arrives later through the same method and
      // must not add a second entry.
      if (seen.empty()) {
        std::string found = GetDocLockHolder().has_value() ? "held" : "free";
        // The search runs in another thread, as a detection would, so it has to obtain the
        // document lock for itself. The wait is limited: if the import still held the lock, the
        // thread would give up after 5 seconds and report nobody instead of hanging the test. The
        // join comes before the text is stored, because the thread writes to a local variable by
        // reference.
        std::thread([this, &found] {
          CDocLocker lock("PushDetection", std::chrono::milliseconds(5000));
          const CRunner* runner = lock.OwnsLock() ? doc->FindRunnerWithBib(12) : nullptr;
          found += runner != nullptr ? " " + runner->m_strLastName : " nobody";
        }).join();
        seen.push_back(found);
      }
      return HeadlessBackend::RunModal(dlg, parent);
    }
  };
  struct Case {
    const char* why;
    std::string wrongLine;
    const char* question;
  };
  const Case kCases[] = {
      {"a bib that is no number", "Moreau\tAnne\tabc", "Numéro de dossard invalide (abc)"},
      {"a line too long to be a runner's", "Long\tLine\t" + std::string(20000, 'x'),
       "Line too long"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Detecting detecting;
    detecting.doc = &m_doc;
    // Installed for one pass of the loop in place of the fixture's backend. Its queue is separate,
    // so the answers go to it and its leftovers are checked below.
    const ui::ScopedBackend installed{detecting};
    m_doc.DeleteContents();
    AddRace("10 km");
    const std::string path = Write("wrong-line.txt", "NOM\tPRENOM\tNUMERO\nDurand\tPaul\t12\n" +
                                                         c.wrongLine + "\nPetit\tLuc\t13\n");
    detecting.QueueAnswer(ui::IDOK, c.question);
    detecting.QueueAnswer(ui::IDOK, "2 runner(s) added");
    std::string log;
    // The wrong line is answered with OK, so the import skips it and reads on: Durand before it
    // and Petit after it make 2. Cancel at the same question would have ended the reading.
    EXPECT_EQ(Import(path, false, false, log), 2);
    EXPECT_EQ(detecting.UnusedAnswers(), "");
    EXPECT_EQ(detecting.seen, std::vector<std::string>{"free DURAND"});
    ASSERT_EQ(m_doc.GetRunnerList().size(), 2u);
    EXPECT_EQ(m_doc.GetRunnerList()[0]->m_strLastName, "PETIT") << "the last read comes first";
    EXPECT_EQ(m_doc.GetRunnerList()[1]->m_strLastName, "DURAND");
  }
}

TEST_F(RunnerImportTest, OverlongLineIsOneErrorNotSeveralRunners) {
  AddRace("10 km");
  const std::string path =
      Write("long.txt", "NOM\tPRENOM\tVILLE\nDurand\tPaul\tNantes\nLong\tLine\t" +
                            std::string(20000, 'x') + "\nPetit\tLuc\tLyon\n");
  std::string log;
  EXPECT_EQ(Import(path, false, true, log), 2);
  EXPECT_EQ(m_doc.GetRunnerList().size(), 2u);
  EXPECT_EQ(Find("LONG"), nullptr);
  EXPECT_NE(log.find("Line 3: line longer than 15999 characters, ignored"), std::string::npos)
      << log.substr(0, 500);
}

TEST_F(RunnerImportTest, EmptyLinesCountInLineNumbers) {
  AddRace("10 km");
  const std::string path = Write("gaps.txt", "\n\nNOM\tPRENOM\tNUMERO\n\nDurand\tPaul\tx1\n");
  std::string log;
  EXPECT_EQ(Import(path, false, true, log), 0);
  EXPECT_NE(log.find("Line 5: invalid runner number: [x1]"), std::string::npos) << log;
}

TEST_F(RunnerImportTest, TimesNeedARaceStart) {
  const std::string path = Write("t.txt", "NOM\tPRENOM\tTEMPS\nDurand\tPaul\t1:02:03\n");
  std::string log;
  EXPECT_EQ(Import(path, true, true, log), 1);
  ASSERT_EQ(m_doc.GetRaceList().size(), 1u);
  const CCourse& race = *m_doc.GetRaceList().front();
  EXPECT_EQ(race.m_strName, "Course") << "a file without races gets one";
  // The created race has no start from the file, and the import gives it one of 00:00:01.00.
  // Imported times are stored relative to the start, so the runner's official time is 1:02:03
  // after that, and the check subtracts the start to get the duration back.
  EXPECT_EQ(race.m_startTime.Format(), "00:00:01.00");
  const CRunner& r = *m_doc.GetRunnerList().front();
  EXPECT_EQ((r.GetOfficialTime() - race.m_startTime).FormatHMS(), "01:02:03");
}

TEST_F(RunnerImportTest, UserFieldLabelsComeFromTheHeader) {
  AddRace("10 km");
  const std::string path =
      Write("u.txt", "NOM\tPRENOM\t#U3 (Taille)\t#U4(Pointure)\nDurand\tPaul\tL\t42\n");
  std::string log;
  EXPECT_EQ(Import(path, false, true, log), 1);
  // The text in parentheses after a user column's title becomes the label of that field. Title
  // number 3 is index 2, both for the label and for the runner's value. These labels live outside
  // the document, which is why the fixture resets them.
  EXPECT_EQ(GetOriDesc(2).m_strLabel, "Taille");
  EXPECT_EQ(GetOriDesc(3).m_strLabel, "") << "without a blank before the parenthesis";
  EXPECT_EQ(m_doc.GetRunnerList().front()->GetUserField(2), "L");
}

TEST_F(RunnerImportTest, ClubsCompareWithCaseRacesWithout) {
  AddRace("10 KM");
  const std::string path = Write("c.txt",
                                 "NOM;PRENOM;CLUB;CODE CLUB;COURSE\nA;x;AC Nantes;123;10 km\n"
                                 "B;x;ac nantes;;10 Km\n");
  std::string log;
  EXPECT_EQ(Import(path, false, true, log), 2);
  // The two spellings of AC Nantes differ in case and make two clubs, while 10 KM, 10 km and 10 Km
  // are one race, the one already in the list.
  EXPECT_EQ(m_doc.GetTeamList().size(), 2u);
  ASSERT_NE(Find("A")->m_pTeam, nullptr);
  // The federation code 123 is filled up with zeros on the left to six digits.
  EXPECT_EQ(Find("A")->m_pTeam->m_strFedCode, "000123");
  EXPECT_EQ(m_doc.GetRaceList().size(), 1u);
}

// Clubs are made with the name the competition file keeps: what the timekeeper sees after the
// import is what the saved file gives back.
TEST_F(RunnerImportTest, ClubsSurviveSaveAndReopen) {
  std::string log;
  EXPECT_EQ(Import(Fixture("clubs-stored-names.txt"), false, true, log), 5);
  // Names are copied as strings, with a text of its own for a runner without a club, so that the
  // lists can be compared between two documents whose objects have different addresses. The order
  // is that of the runner list, last read first, and has to survive the file as well.
  std::vector<std::pair<std::string, std::string>> before;
  for (const auto& runner : m_doc.GetRunnerList())
    before.emplace_back(runner->m_strLastName,
                        runner->m_pTeam != nullptr ? runner->m_pTeam->m_strName : "(none)");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"ESTE", "Stade"}, {"DORE", "AC Sud"}, {"CHEVAL", "AC Sud"}, {"BRUN", "AC Sud"},
      {"ABEL", "(none)"}};
  EXPECT_EQ(before, expected);
  // Three runners are in AC Sud, though one spelling in the file had a backslash. The name is
  // changed before the club is looked up, so the spellings meet in one club and the total with
  // Stade is 2.
  EXPECT_EQ(m_doc.GetTeamList().size(), 2u);
  EXPECT_NE(log.find("<NoTeam>"), std::string::npos) << "the refused name is in the import log";
  EXPECT_NE(log.find("club [AC\\Sud] is kept as [AC Sud]"), std::string::npos) << log;

  const std::string path = (m_dir / "clubs.zel").string();
  std::string error;
  ASSERT_TRUE(WriteCompetitionFile(m_doc, path, error)) << error;
  // The file is read into a second document, so the clubs compared below come from what was saved
  // and not from the objects still in memory.
  CRimboDoc reopened;
  ASSERT_TRUE(ReadCompetitionFile(reopened, path, error)) << error;
  std::vector<std::pair<std::string, std::string>> after;
  for (const auto& runner : reopened.GetRunnerList())
    after.emplace_back(runner->m_strLastName,
                       runner->m_pTeam != nullptr ? runner->m_pTeam->m_strName : "(none)");
  EXPECT_EQ(after, before);
}

TEST_F(RunnerImportTest, SexLettersAreReadInAnyCase) {
  std::string log;
  // The fixture goes through the whole import, not just the letter function, and expects the same
  // codes: 0, 1 and 2.
  EXPECT_EQ(Import(Fixture("sex-letters-lower-case.txt"), false, true, log), 5);
  struct Case {
    const char* last;
    uint16_t sex;
  };
  for (const Case& c : {Case{"AUBRY", 0}, Case{"BODIN", 1}, Case{"CARON", 0}, Case{"DUVAL", 2},
                        Case{"FABRE", 0}}) {
    SCOPED_TRACE(c.last);
    ASSERT_NE(Find(c.last), nullptr);
    EXPECT_EQ(Find(c.last)->m_wSex, c.sex);
  }
}

TEST_F(RunnerImportTest, CarriageReturnsAloneEndLines) {
  std::string log;
  // With carriage returns as the sole line ends, a reader that split on line feeds would see one
  // long header and no runners. Three runners, with the last one's bib intact, show that the lines
  // were separated.
  EXPECT_EQ(Import(Fixture("cr-only-lines.txt"), false, true, log), 3);
  ASSERT_NE(Find("CARON"), nullptr);
  EXPECT_EQ(Find("CARON")->m_nBib, 3);
  EXPECT_EQ(Find("BODIN")->m_wSex, 1);
  EXPECT_NE(log.find("Import of runner #3 (CARON Hugo)"), std::string::npos) << log;
}

TEST_F(RunnerImportTest, CommandAsksForTheFileAndClosesItsLog) {
  const std::string path = Write("cmd.txt", "NOM\tPRENOM\nDurand\tPaul\n");
  // The document has no race yet, so the command first raises this question. Answering No does not
  // end the command: the file chooser follows, then the summary, and the answers are queued in
  // that order.
  m_ui.QueueAnswer(ui::IDNO, "votre compétition doit comporter une course");
  m_ui.QueueFile(path);
  m_ui.QueueAnswer(ui::IDOK, "1 runner(s) added");
  m_doc.OnImportTextData();
  EXPECT_EQ(m_doc.GetRunnerList().size(), 1u);
  EXPECT_EQ(GetImportLogFile(), "");
  const std::string log = testkit::ReadFile(GetLastImportLogFile());
  EXPECT_NE(log.find("Import runner file " + path), std::string::npos) << log;
  // The file has no bib column, so the runner is logged with number 0.
  EXPECT_NE(log.find("Import of runner #0 (DURAND Paul)"), std::string::npos);

  // A file refused before its lines closes the import log as well.
  AddRace("10 km");
  m_ui.QueueFile(Fixture("utf16-le-bom.txt"));
  m_ui.QueueAnswer(ui::IDOK, "File is encoded in UTF16-LE and not in ANSI");
  // Called directly, this step returns the import's own result, -1 for a refused file. It must
  // leave no import log open, or later messages would go into the log of a file that was never
  // read.
  EXPECT_EQ(m_doc.ChooseAndImportRunnerFile(false), -1);
  EXPECT_EQ(GetImportLogFile(), "");
}

// The file is chosen with the competition free: detections keep coming in while the
// timekeeper looks for the file.
TEST_F(RunnerImportTest, TheFileIsChosenWithoutTheLock) {
  struct Recording : ui::headless::HeadlessBackend {
    std::vector<bool> held;
    std::optional<ui::FileChoice> PromptForFile(ui::Window* owner,
                                                const ui::FileDialogOptions& options) override {
      // The state of the lock is noted at the instant the chooser is opened, before the base class
      // takes the queued choice. The comparison below therefore also proves that exactly one
      // chooser was shown.
      held.push_back(GetDocLockHolder().has_value());
      return HeadlessBackend::PromptForFile(owner, options);
    }
  } recording;
  ui::ScopedBackend installed{recording};
  // A race is needed so that the command goes straight to the chooser; without one it would ask
  // its question first, and no answer is queued for that.
  AddRace("10 km");
  // A choice without a value is a chooser that was cancelled. The command must then end without
  // importing, so the runner list stays empty.
  recording.QueueFile(std::nullopt);
  m_doc.OnImportTextData();
  EXPECT_EQ(recording.held, std::vector<bool>{false});
  EXPECT_TRUE(m_doc.GetRunnerList().empty());
}

TEST_F(RunnerImportTest, EmptyCategoryFollowsTheBirthYear) {
  AddRace("10 km");
  CCategoryTable& table = m_doc.m_categories;
  // The year ranges of both sexes are cleared first, so that just the three ranges set below can
  // match and the expected indexes do not depend on the table's defaults.
  for (int i = 0; i < CCategoryTable::kCategoryCount; ++i) {
    table.SetYears(0, i, 0, 0);
    table.SetYears(1, i, 0, 0);
  }
  table.SetYears(0, 3, 1990, 2010);
  table.SetYears(0, 4, 1970, 1989);
  table.SetYears(1, 6, 1970, 1989);
  const std::string path = Write("cat.txt",
                                 "NOM\tPRENOM\tSEXE\tNAISSANCE\tCATEGORIE\nA\tx\tM\t1985\t\n"
                                 "B\tx\tF\t1985\t\nC\tx\tM\t1950\t\nD\tx\tM\t1985\t2\n");
  std::string log;
  EXPECT_EQ(Import(path, false, true, log), 4);
  // A, a man born in 1985, falls in the men's range 1970 to 1989 at index 4; B has the same year
  // but gets index 6 from the women's table. C keeps the category of a newly made runner, since
  // 1950 lies in no range. D was born in 1985 too, but his cell says 2, which is stored as index 1
  // and takes precedence over the year.
  EXPECT_EQ(Find("A")->GetCategory(), 4);
  EXPECT_EQ(Find("B")->GetCategory(), 6) << "the table of the runner's sex";
  EXPECT_EQ(Find("C")->GetCategory(), CRunner(true).GetCategory()) << "no category holds 1950";
  EXPECT_EQ(Find("D")->GetCategory(), 1) << "a given category wins";
}

}  // namespace
