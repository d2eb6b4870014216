/*
 * Exercises a CLicenseeList from file to screen text: reading the formats, filtering by name,
 * completing club names by code, sorting, searching and clearing, and then the search for offered
 * files on disk. A test writes its input into the program folder or the common folder, loads it
 * through LoadRunnerFile, and reads the outcome from the list and from m_texts, where the progress
 * call leaves its texts. The file's name counts as much as its bytes, since it decides whether the
 * name filter applies. Message boxes are answered from a queue, so an answer is queued before the
 * load that needs it.
 */
#include "federation/licensee_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "federation/federation_testkit.h"
#include "platform/process.h"
#include "services/settings.h"
#include "services/temp_files.h"
#include "services/zip_files.h"

namespace fs = std::filesystem;

namespace {

// One record as a line: what a timekeeper would check of it.
std::string Summary(const CFedeRunner& r) {
  char text[512];
  // Numbers are printed without padding, so a record that has only a year of birth reads 1985-0-0
  // in the expected lines.
  std::snprintf(text, sizeof text, "%s|%s|%d-%d-%d|%s|%d|%d|%s|%s", r.m_strLastName.c_str(),
                r.m_strFirstName.c_str(), r.m_wBirthYear, r.m_wBirthMonth, r.m_wBirthDay,
                r.m_strClubNumber.c_str(), r.m_wDepartment, r.m_wSex, r.m_strLicense.c_str(),
                r.m_strClubName.c_str());
  return text;
}

// Keeps the list's own order, so comparing the result with a vector checks the order of the
// records as well as their contents.
std::vector<std::string> Summaries(const CLicenseeList& list) {
  std::vector<std::string> lines;
  for (const auto& r : list.GetRunners()) lines.push_back(Summary(*r));
  return lines;
}


class LicenseeList : public fedtest::FederationTest {
 protected:
  void SetUp() override {
    FederationTest::SetUp();
    // The settings path is a global: it is set for each test and emptied in TearDown, so one
    // test's settings do not reach the next.
    g_strSettingsPath = GetCommonDataFolder() + "/Rimbo.ini";
    m_list.SetFolders(m_folders);
    m_list.SetProgressCall([this](const std::string& text) { m_texts.push_back(text); });
  }
  void TearDown() override {
    g_strSettingsPath.clear();
    FederationTest::TearDown();
  }
  // Copies a fixture into the stand-in program folder under `name` and loads it.
  void Load(const std::string& fixture, const std::string& name) {
    // The name given here steers the reading: numbered.ljk stored as licffa.ljk goes through the
    // name filter, stored as flist35.ljk it does not.
    testkit::WriteFile(Program(name), fedtest::Fixture(fixture));
    m_list.LoadRunnerFile(Program(name).string(), m_doc);
  }

  testkit::ScopedClock m_clock{2026, 6, 1};
  CRimboDoc m_doc;
  CLicenseeList m_list;
  std::vector<std::string> m_texts;
};

}  // namespace

TEST_F(LicenseeList, EveryFormatAndItsScrambledTwinReadTheSameRecords) {
  struct Case {
    const char* fixture;
    const char* twin;
    const char* name;
    std::vector<std::string> records;
  };
  // A code that the club list lacks gives "Code 075012", while 999999 gives PASS'RUNNING. The .fhs
  // and .cal files bring club names of their own, which stay as they are, even when empty as for
  // DURAND in the .cal file.
  const Case kCases[] = {
      {"fixed-width.txt", "fixed-width-scrambled.txt", "fixed.txt",
       {"DUPONT|Anne|1985-0-0|075012|75|1|123456|Code 075012",
        "DURAND|Paul|2007-0-0|035001|35|0|234567|Code 035001",
        "MARTIN|Luc|1972-0-0|013999|13|0|345678|Code 013999"}},
      {"league.fhs", "league-scrambled.fhs", "flist35.fhs",
       {"DUPRE|JEAN|1985-0-0|075012|75|0|A1|AC PARIS",
        "DURAND|MARIE|2007-0-0|035001|35|1|A3|STADE RENNAIS"}},
      {"numbered.ljk", "numbered-scrambled.ljk", "flist35.ljk",
       {"DUPONT|EMILIE|1985-3-12|004512|45|1|B1|Code 004512",
        "DURAND|MARC|1985-0-0|999999|0|0|B2|PASS'RUNNING",
        "MARTIN|LEA|85-0-0|035001|0|1|B3|Code 035001"}},
      {"comma.cal", "comma-scrambled.cal", "club.cal",
       {"DUPONT, FILS|Anne|1985-0-0|075012|75|1|123456|Club \"Les Amis\" Rennes",
        "DURAND|Paul|2007-0-0||35|0|??????|", "PETIT|Alex|0-0-0|035001|35|2||AC Rennes"}},
  };
  // A club file without those clubs: ".txt" and ".ljk" names are completed by code.
  testkit::WriteFile(Common("clublal.txt"), "1\tUN CLUB\tBRE\n");
  for (const Case& c : kCases) {
    // Both fixtures are stored under the same name, the second over the first, so only their bytes
    // could make the records differ.
    for (const char* fixture : {c.fixture, c.twin}) {
      SCOPED_TRACE(fixture);
      m_list.ClearRunnerList();
      Load(fixture, c.name);
      EXPECT_EQ(Summaries(m_list), c.records);
    }
  }
}

// The blocks build on one another and must stay in this order: the filter DU given in the second
// is the one the third finds already there.
TEST_F(LicenseeList, TheNationalFileLoadsOnlyThroughTheNameFilter) {
  std::vector<std::string> asked;
  std::optional<std::string> answer;
  // The question receives the current filter and returns an optional: no value means Cancel, a
  // text becomes the filter. It reads `answer` by reference, so a block changes the reply by
  // assigning to it.
  m_list.SetFilterQuestion([&](const std::string& current) {
    asked.push_back(current);
    return answer;
  });
  {
    SCOPED_TRACE("Cancel reads nothing");
    Load("fixed-width.txt", "licffa.txt");
    EXPECT_EQ(asked, std::vector<std::string>{""});
    EXPECT_EQ(m_list.GetCount(), 0u);
    EXPECT_TRUE(m_texts.empty());
  }
  {
    SCOPED_TRACE("DU keeps the names that begin with it; counts after each record and at the end");
    answer = "DU";
    Load("fixed-width.txt", "licffa.txt");
    EXPECT_EQ(Summaries(m_list).size(), 2u);
    EXPECT_EQ(m_list.GetRunners()[0]->m_strLastName, "DUPONT");
    EXPECT_EQ(m_list.GetRunners()[1]->m_strLastName, "DURAND");
    // The left number is the count of records kept. It stays at 2 in the closing text, while the
    // right one has gone on to 6.
    EXPECT_EQ(m_texts, (std::vector<std::string>{"1/1 Coureurs", "2/2 Coureurs", "2/6 Coureurs"}));
    EXPECT_EQ(m_list.GetNameFilter(), "DU");
  }
  {
    SCOPED_TRACE("a filter already given is not asked again");
    // Clearing the runners leaves the name filter alone, so DU still applies to this load.
    m_list.ClearRunnerList();
    asked.clear();
    Load("fixed-width-scrambled.txt", "licffa.txt");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(m_list.GetCount(), 2u);
  }
  struct Case {
    const char* fixture;
    const char* name;
    size_t count;
    const char* why;
  };
  // The reply is "du" for each row. DUPONT and DURAND do not match it byte for byte, which gives
  // 0; without regard to case both match and MARTIN does not, which gives 2.
  const Case kCases[] = {
      {"fixed-width.txt", "licffa.txt", 0, "the national file compares case and all"},
      {"numbered.ljk", "licffa.ljk", 2, "the numbered file compares without case"},
      {"numbered.ljk", "LICFFA.LJK", 2, "the name's case does not matter"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_list.ClearRunnerList();
    // An empty filter counts as not given, so the question is put again. Without this line the DU
    // of the earlier blocks would be used and "du" never tried.
    m_list.SetNameFilter("");
    answer = "du";
    Load(c.fixture, c.name);
    EXPECT_EQ(m_list.GetCount(), c.count);
  }
  // The filter is still "du" from the last row when this load starts. The load has to drop it and
  // bring MARTIN back as the third record.
  m_list.ClearRunnerList();
  Load("numbered.ljk", "flist35.ljk");
  EXPECT_EQ(m_list.GetNameFilter(), "") << "any other file empties the filter";
  EXPECT_EQ(m_list.GetCount(), 3u);
}

TEST_F(LicenseeList, StopsAtTheRecordLimitWithTheMessage) {
  std::string bytes;
  bytes.reserve(200000 * 40);
  char line[96];
  // Writes 50000 lines more than the limit, so a stop at 150000 cannot be mistaken for the end of
  // the file. Numbering starts at 0, which makes NAME149999 the last record kept.
  for (int i = 0; i < 200000; ++i) {
    std::snprintf(line, sizeof line, "L%d\tNAME%06d\tANNE\tF\t1985\t75012\tAC PARIS\n", i, i);
    bytes += line;
  }
  testkit::WriteFile(Program("flist75.fhs"), bytes);
  m_ui.QueueAnswer(ui::IDOK, "Nombre maximum de coureurs par fichier atteint (150000)");
  m_list.LoadRunnerFile(Program("flist75.fhs").string(), m_doc);
  EXPECT_EQ(m_list.GetCount(), CLicenseeList::kMaxRecords);
  EXPECT_EQ(m_list.GetRunners().back()->m_strLastName, "NAME149999");
  ASSERT_FALSE(m_texts.empty());
  EXPECT_EQ(m_texts.front(), "500 Coureurs");
  EXPECT_EQ(m_texts.back(), "150000 Coureurs");
  // 150000 / 500 gives 300 texts, and the closing one makes 301, so "150000 Coureurs" comes twice
  // at the end.
  EXPECT_EQ(m_texts.size(), 301u) << "every 500th record, then the final count";
}

TEST_F(LicenseeList, ArchivesMadeHereAreReadAndLeaveNothingBehind) {
  testkit::TempDir stage;
  testkit::WriteFile(stage / "flist35.ljk", fedtest::Fixture("numbered.ljk"));
  const std::string member = (stage / "flist35.ljk").string();
  // The count is taken before the first load and compared after each one, so a folder left behind
  // shows in the block that left it, and folders that were there already do not matter.
  const size_t before = fedtest::ExtractionFolders();
  const auto loadAndCount = [&](const fs::path& path) {
    m_list.ClearRunnerList();
    m_list.LoadRunnerFile(path.string(), m_doc);
    EXPECT_EQ(fedtest::ExtractionFolders(), before) << "the private folder is gone";
    return m_list.GetCount();
  };
  {
    SCOPED_TRACE("a zip");
    ASSERT_EQ(zpZipFile(member, Program("flist35.zip").string()), 0);
    EXPECT_EQ(loadAndCount(Program("flist35.zip")), 3u);
  }
  {
    SCOPED_TRACE("a zip made with the password, read with the setting's password");
    ASSERT_TRUE(WriteSettingString("Settings", "FederationArchivePassword", "Saison-2026"));
    const fs::path zip = Program("flistBRE.zip");
    // Starts at -1 so that an exit status that was never written cannot pass for success. The
    // return value tells of the start of 7z, the status of its work.
    int status = -1;
    // The password goes on 7z's standard input, never in its arguments.
    ASSERT_EQ(platform::SpawnProcessWithInput({"7z", "a", "-tzip", "-p", zip.string(), member},
                                              "Saison-2026\n", &status),
              0);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(loadAndCount(zip), 3u);
  }
  {
    SCOPED_TRACE("a .ljk holding a zip");
    // The content decides, not the extension: this zip named .ljk is unpacked, and the text named
    // .zip in the next block is read as text.
    ASSERT_EQ(zpZipFile(member, Program("flistARA.ljk").string()), 0);
    EXPECT_EQ(loadAndCount(Program("flistARA.ljk")), 3u);
  }
  {
    SCOPED_TRACE("a .zip holding text");
    testkit::WriteFile(Program("flistOCC.zip"), fedtest::Fixture("numbered.ljk"));
    EXPECT_EQ(loadAndCount(Program("flistOCC.zip")), 3u);
  }
  for (bool french : {true, false}) {
    SCOPED_TRACE(french ? "a damaged archive, in French" : "a damaged archive, in English");
    g_bLangFR = french;
    // The archive is made again on each pass, because inverting the same 50 bytes a second time
    // would restore them.
    ASSERT_EQ(zpZipFile(member, Program("flistCOR.zip").string()), 0);
    std::string bytes = testkit::ReadFile(Program("flistCOR.zip"));
    // The first 40 bytes stay whole, signature included, so the file still begins like a zip.
    // Inverting changes a byte whatever its value.
    for (size_t i = 40; i < 90; ++i) bytes[i] = static_cast<char>(~bytes[i]);
    testkit::WriteFile(Program("flistCOR.zip"), bytes);
    // The expected text stops after the colon and leaves open the reason that follows.
    m_ui.QueueAnswer(ui::IDOK, (french ? "Archive ZIP invalide [" : "Invalid ZIP file [") +
                                   Program("flistCOR.zip").string() + "] : ");
    // Clearing a list that holds records sends progress texts, so the list is emptied first and
    // the texts after it. The clear inside loadAndCount then finds an empty list and adds none.
    m_list.ClearRunnerList();
    m_texts.clear();
    EXPECT_EQ(loadAndCount(Program("flistCOR.zip")), 0u);
    EXPECT_TRUE(m_texts.empty()) << "nothing loaded";
  }
}

// The file is not written on purpose. After the message the load still sends its closing count,
// unlike a cancelled filter question or a damaged archive, which send no text.
TEST_F(LicenseeList, AFileThatDoesNotOpenSaysSoAndCountsNothing) {
  m_ui.QueueAnswer(ui::IDOK, "Error #87111\nOpening file");
  m_list.LoadRunnerFile(Program("flist35.fhs").string(), m_doc);
  EXPECT_EQ(m_list.GetCount(), 0u);
  EXPECT_EQ(m_texts, std::vector<std::string>{"0 Coureurs"});
}

TEST_F(LicenseeList, ClubNamesFromTheClubListByCode) {
  // 012345 a section of 035000; 000001 -> 000002 -> 000003 -> 000001 a circle, where the climb
  // from 000002 stops at the first club met twice, 000002 itself; 999999 has a name.
  testkit::WriteFile(Common("clublal.ljk"),
                     "035000\t\tATHLE BRETAGNE\t\tBRE\n"
                     "012345\t\tATHLE 35\t\tBRE\t\t035000\n"
                     "1\t\tCIRCLE A\t\tX\t\t2\n2\t\tCIRCLE B\t\tX\t\t3\n3\t\tCIRCLE C\t\tX\t\t1\n"
                     "999999\t\tAUTRE NOM\t\tIHS\n");
  const std::string licensees =
      "S1\tSection\tAnne\t1985\tx\tF\t12345\n"
      "S2\tCircle\tPaul\t1985\tx\tM\t2\n"
      "S3\tPass\tLuc\t1985\tx\tM\t999999\n"
      "S4\tUnknown\tEve\t1985\tx\tF\t54321\n";
  testkit::WriteFile(Program("flist35.ljk"), licensees);
  struct Case {
    bool master;
    std::vector<std::string> clubs;
  };
  // Codes are padded to six digits, so 12345 becomes 012345. With master clubs that runner takes
  // both the number and the name of 035000; without them the section keeps its own. PASS'RUNNING
  // wins over the list's AUTRE NOM for 999999, and 54321 is not in the list.
  const Case kCases[] = {
      {true, {"035000 ATHLE BRETAGNE", "000002 CIRCLE B", "999999 PASS'RUNNING", "054321 Code 054321"}},
      {false, {"012345 ATHLE 35", "000002 CIRCLE B", "999999 PASS'RUNNING", "054321 Code 054321"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.master ? "master clubs" : "own clubs");
    m_list.ClearRunnerList();
    m_list.SetUseMasterTeams(c.master);
    m_list.LoadRunnerFile(Program("flist35.ljk").string(), m_doc);
    std::vector<std::string> clubs;
    for (const auto& r : m_list.GetRunners()) clubs.push_back(r->m_strClubNumber + " " + r->m_strClubName);
    EXPECT_EQ(clubs, c.clubs);
  }
  {
    SCOPED_TRACE("a league file is not completed");
    m_list.ClearRunnerList();
    // The code is 999999 because a .ljk file would turn it into PASS'RUNNING; here the name
    // written in the file has to survive.
    testkit::WriteFile(Program("flist35.fhs"), "A1\tDupont\tAnne\tF\t85\t999999\tMON CLUB\n");
    m_list.LoadRunnerFile(Program("flist35.fhs").string(), m_doc);
    ASSERT_EQ(m_list.GetCount(), 1u);
    EXPECT_EQ(m_list.GetRunners()[0]->m_strClubName, "MON CLUB");
  }
}

TEST_F(LicenseeList, SortedByteByByteAndSearchedByPrefix) {
  // The first line names the columns and gives no record. Last names are put in capitals by the
  // load, so Zola is sorted and searched as ZOLA.
  testkit::WriteFile(Program("names.cal"),
                     "NOM;PRENOM\nZola;Emile\nÉlie;Anne\nDupont;Anne\nDupont;Alain\nMartin;Luc\n");
  m_list.LoadRunnerFile(Program("names.cal").string(), m_doc);
  m_list.SortRunnerList();
  std::vector<std::string> names;
  for (const auto& r : m_list.GetRunners()) names.push_back(r->m_strLastName + " " + r->m_strFirstName);
  EXPECT_EQ(names, (std::vector<std::string>{"DUPONT Alain", "DUPONT Anne", "MARTIN Luc",
                                             "ZOLA Emile", "ÉLIE Anne"}))
      << "É comes after Z";
  struct Case {
    const char* text;
    size_t index;
  };
  // The index is that of the first name not below the text. "E" falls between DUPONT and MARTIN
  // and gives 2, "DUPONT" gives the first of its two records, and "ZZZZ" lies after ZOLA but
  // before ÉLIE, which gives 4.
  const Case kCases[] = {{"DU", 0}, {"DUPONT", 0}, {"E", 2}, {"MA", 2}, {"N", 3}, {"ZZZZ", 4}, {"É", 4}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(m_list.FindFirstAtOrAfter(c.text), c.index);
  }
  // Without ÉLIE no name follows ZZZZ, and the result is the count itself, which is no valid
  // index: a caller has to compare before using it.
  m_list.ClearRunnerList();
  testkit::WriteFile(Program("names.cal"), "NOM;PRENOM\nDupont;Anne\nMartin;Luc\n");
  m_list.LoadRunnerFile(Program("names.cal").string(), m_doc);
  m_list.SortRunnerList();
  EXPECT_EQ(m_list.FindFirstAtOrAfter("ZZZZ"), m_list.GetCount()) << "ZZZZ gives the end";
}

TEST_F(LicenseeList, ClearingCountsByHundredsAndAnEmptyListDoesNothing) {
  m_list.ClearRunnerList();
  EXPECT_TRUE(m_texts.empty()) << "an empty list: nothing, not even an empty text";
  std::string bytes;
  // The 250 lines are identical and each still becomes a record, as the total in the texts below
  // shows.
  for (int i = 0; i < 250; ++i) bytes += "L\tNAME\tANNE\tF\t1985\t75012\tC\n";
  testkit::WriteFile(Program("flist75.fhs"), bytes);
  m_list.LoadRunnerFile(Program("flist75.fhs").string(), m_doc);
  m_texts.clear();
  m_list.ClearRunnerList();
  // One text comes for each full hundred, so the last 50 records have none; the empty text closes
  // the run.
  EXPECT_EQ(m_texts, (std::vector<std::string>{"Clearing 100/250 ", "Clearing 200/250 ", ""}));
  EXPECT_EQ(m_list.GetCount(), 0u);
}

TEST_F(LicenseeList, OfferedTableAndTheFilesFoundInBothFolders) {
  const auto& offered = GetOfferedFederationFiles();
  ASSERT_EQ(GetFederationFileTable().size(), 80u);
  ASSERT_EQ(offered.size(), 136u);
  EXPECT_EQ(offered.front().fileName, "flist67.fhs");
  EXPECT_EQ(offered.back().fileName, "licffa.txt");
  // A .ljk entry must be followed at once by its .zip twin. The bound i + 1 keeps the look at the
  // next entry inside the table.
  for (size_t i = 0; i + 1 < offered.size(); ++i) {
    if (!offered[i].fileName.ends_with("ljk")) continue;
    SCOPED_TRACE(offered[i].fileName);
    EXPECT_EQ(offered[i + 1].fileName.substr(0, offered[i].fileName.size() - 3) + "ljk",
              offered[i].fileName);
    EXPECT_TRUE(offered[i + 1].fileName.ends_with("zip"));
    // The suffix is spelled with a letter o, "2o19", and is compared as it stands.
    EXPECT_EQ(offered[i + 1].label, offered[i].label + " - 2o19");
    EXPECT_EQ(offered[i + 1].league, offered[i].league);
  }

  // One letter is enough content, because a file is found by its name alone.
  testkit::WriteFile(Program("flist35.ljk"), "x");
  testkit::WriteFile(Common("flist35.zip"), "x");
  testkit::WriteFile(Common("flist67.fhs"), "x");
  testkit::WriteFile(Program("flist67.fhs"), "x");
  testkit::WriteFile(Common("Mon fichier.cal"), "x");
  testkit::WriteFile(Program("autre.CAL"), "x");
  const auto found = FindOfferedFederationFiles(m_folders);
  std::vector<std::string> lines;
  for (const auto& f : found) lines.push_back(f.text + " <" + f.path + ">");
  // Files of the offered table come first, under their labels. flist67.fhs is in both folders and
  // is listed once, with the common path. The .cal files outside the table follow, shown by their
  // names without the extension, whose case does not matter.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Ligue Alsace <" + Common("flist67.fhs").string() + ">",
                       "LOGICA Bretagne <" + Program("flist35.ljk").string() + ">",
                       "LOGICA Bretagne - 2o19 <" + Common("flist35.zip").string() + ">",
                       "Mon fichier <" + Common("Mon fichier.cal").string() + ">",
                       "autre <" + Program("autre.CAL").string() + ">",
                   }));
}
