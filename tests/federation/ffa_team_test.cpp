/*
 * Loads club files of several layouts from two folders and checks the resulting list, which is
 * shared by the whole process. A load looks for an archive, then a numbered file, then a plain
 * one, reads the lines into clubs and links them to their parents. The tests then search by code
 * and climb from a club to its topmost one. Since the list outlives a load, tests that load
 * repeatedly free it in between.
 */
#include "federation/ffa_team.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "federation/federation_testkit.h"
#include "services/logging.h"
#include "services/temp_files.h"
#include "services/text_utils.h"
#include "services/zip_files.h"

namespace fs = std::filesystem;

namespace {

// The log window as the logging feeds it: its lines kept.
class LogWindowLines : public ILogWindowOutput {
 public:
  void EnsureCreated() override {}
  void PostLine(uint16_t /*flags*/, std::string line) override {
    // The lock lets one thread post a line while another counts.
    std::scoped_lock lock(m_mutex);
    m_lines.push_back(std::move(line));
  }
  size_t Count(const std::string& part) const {
    std::scoped_lock lock(m_mutex);
    size_t n = 0;
    // A match adds 1 per line, however often the text occurs in it.
    for (const std::string& line : m_lines) n += line.find(part) != std::string::npos;
    return n;
  }

 private:
  // Mutable so that the const Count can lock it.
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// Where a code occurs on several lines this gives the last one, and null when the code is unknown.
// Look the club up again after a new load.
const CFFATeam* Club(int32_t code) { return FindLastFederationClub(code); }

class FederationClubs : public fedtest::FederationTest {};

}  // namespace

TEST_F(FederationClubs, PlainFileLayoutsSectionsAndParents) {
  testkit::WriteFile(Program("clublal.txt"), fedtest::Fixture("clublal.txt"));
  LogWindowLines window;
  // Attached for the load alone. It is detached before the climbs below, so the circle counted at
  // the end was logged by the load and not by GetTopmostClub.
  SetLogWindowOutput(&window);
  ASSERT_TRUE(LoadFederationClubs(m_folders));
  SetLogWindowOutput(nullptr);
  EXPECT_EQ(GetFederationClubs().size(), 12u) << "the line without a number is skipped";

  struct Case {
    int32_t code;
    const char* name;
    int32_t parent;
    const char* league;
    const char* why;
  };
  // A parent code survives just when it leads to another club in the file. For a club that is its
  // own master, or whose master is absent, the code becomes 0 and the pointer null, so the two
  // agree.
  const Case kCases[] = {
      {35000, "ATHLE BRETAGNE", 0, "BRE", "three fields"},
      {12345, "ATHLE 35", 35000, "BRE", "a section of a master club loses S/S, the star and blank"},
      {35001, "S/S ATHLE 35", 0, "BRE", "without a parent the S/S stays"},
      {11111, "SELF CLUB", 0, "BRE", "a club its own master has none"},
      {22222, "ORPHAN CLUB", 0, "BRE", "a master missing from the file"},
      {75012, "AC PARIS", 0, "I-F", "the league code is one word"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const CFFATeam* club = Club(c.code);
    ASSERT_NE(club, nullptr);
    EXPECT_EQ(club->m_strName, c.name);
    EXPECT_EQ(club->m_nParentCode, c.parent);
    EXPECT_EQ(club->m_strLeague, c.league);
    EXPECT_EQ(club->m_pParent == nullptr, c.parent == 0);
  }
  EXPECT_EQ(Club(12345)->m_pParent, Club(35000));
  // A section climbs to its master, and a club without a parent is its own topmost club.
  EXPECT_EQ(&GetTopmostClub(*Club(12345)), Club(35000));
  EXPECT_EQ(&GetTopmostClub(*Club(35000)), Club(35000));

  // The circle 1 -> 2 -> 3 -> 1: every climb ends, at the first club met twice.
  for (int32_t code : {1, 2, 3}) {
    SCOPED_TRACE(code);
    // From 2 the climb goes 3, 1 and back to 2, so the starting club is the answer wherever in the
    // circle it begins.
    EXPECT_EQ(&GetTopmostClub(*Club(code)), Club(code));
  }
  EXPECT_EQ(window.Count("000001 > 000002 > 000003 > 000001"), 1u) << "the circle logged once";
}

TEST_F(FederationClubs, NumberedFileAndItsScrambledTwinGiveTheSameClubs) {
  for (const char* fixture : {"clublal.ljk", "clublal-scrambled.ljk"}) {
    SCOPED_TRACE(fixture);
    // Emptied so that the clubs checked for the second fixture cannot be those of the first.
    FreeFederationClubs();
    // Both fixtures are written under the same name, so the reader has to tell the scrambled form
    // by its content.
    testkit::WriteFile(Common("clublal.ljk"), fedtest::Fixture(fixture));
    ASSERT_TRUE(LoadFederationClubs(m_folders));
    ASSERT_EQ(GetFederationClubs().size(), 5u);
    const CFFATeam* section = Club(12345);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->m_strName, "ATHLE 35");
    EXPECT_EQ(section->m_nParentCode, 35000);
    EXPECT_EQ(section->m_pParent, Club(35000));
    EXPECT_EQ(Club(35000)->m_strName, "ATHLE BRETAGNE") << "name in field 3, accents folded";
    EXPECT_EQ(Club(35000)->m_strLeague, "BRE");
    EXPECT_EQ(Club(75012)->m_strName, "AC PARIS") << "fields 2, 4 and 6 empty";
    // Both lines of 4512 stay in the list; the direction of the search decides which is found.
    EXPECT_EQ(Club(4512)->m_strName, "US ORLEANS LOIRET") << "the last line of a number wins";
    EXPECT_EQ(FindFirstFederationClub(4512)->m_strName, "US ORLEANS");
  }
}

// One club a file, its name telling which file was read: the archive first, the common data
// folder before the program folder, the plain file last.
TEST_F(FederationClubs, ArchiveBeforeNumberedBeforePlainAcrossBothFolders) {
  struct Case {
    std::vector<const char*> files;  // "common/name" or "program/name"
    const char* read;
  };
  // The kind of file counts before the folder: an archive in the program folder beats a numbered
  // file in the common one. Within one kind the common folder wins.
  const Case kCases[] = {
      {{"common/clublal.zip", "program/clublal.zip", "common/clublal.ljk", "common/clublal.txt"},
       "common/clublal.zip"},
      {{"program/clublal.zip", "common/clublal.ljk", "program/clublal.ljk"}, "program/clublal.zip"},
      {{"program/clublal.ljk", "common/clublal.ljk", "common/clublal.txt"}, "common/clublal.ljk"},
      {{"program/clublal.ljk", "common/clublal.txt"}, "program/clublal.ljk"},
      {{"program/clublal.txt", "common/clublal.txt"}, "common/clublal.txt"},
      {{"program/clublal.txt"}, "program/clublal.txt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.read);
    FreeFederationClubs();
    for (const char* file : c.files) {
      const std::string where(file);
      const std::string name = where.substr(where.find('/') + 1);
      const fs::path path = where.starts_with("common") ? Common(name) : Program(name);
      // A ".zip" that holds text is read as text: the content decides, not the name.
      const std::string line = name.ends_with(".txt") ? "7\t" + where + "\tBRE\n"
                                                      : "7\t\t" + where + "\t\tBRE\n";
      testkit::WriteFile(path, line);
    }
    ASSERT_TRUE(LoadFederationClubs(m_folders));
    ASSERT_NE(Club(7), nullptr);
    std::string expected = c.read;
    // Names from the numbered layout are folded to capitals, so "common/clublal.ljk" is read as
    // "COMMON/CLUBLAL.LJK"; a plain file keeps them as written.
    if (!expected.ends_with(".txt")) MakeUpperNoAccent(expected);
    EXPECT_EQ(Club(7)->m_strName, expected);
    // A file left behind could outrank those of the next case. After the last case both folders
    // are empty, which the final check relies on.
    for (const char* file : c.files) {
      const std::string where(file);
      const std::string name = where.substr(where.find('/') + 1);
      fs::remove(where.starts_with("common") ? Common(name) : Program(name));
    }
  }
  FreeFederationClubs();
  EXPECT_FALSE(LoadFederationClubs(m_folders)) << "no club file at all";
}

TEST_F(FederationClubs, ArchivesAreUnpackedIntoAPrivateFolderThatGoes) {
  // A third folder, outside the two that are searched, so the unpacked source cannot be loaded by
  // itself.
  testkit::TempDir stage;
  testkit::WriteFile(stage / "clublal.ljk", fedtest::Fixture("clublal.ljk"));
  // Compared with later counts instead of expecting zero, since the temporary folder may already
  // hold such folders.
  const size_t before = fedtest::ExtractionFolders();
  {
    SCOPED_TRACE("a .ljk holding an archive");
    ASSERT_EQ(zpZipFile((stage / "clublal.ljk").string(), Program("clublal.ljk").string()), 0);
    ASSERT_TRUE(LoadFederationClubs(m_folders));
    EXPECT_EQ(GetFederationClubs().size(), 5u);
    EXPECT_EQ(fedtest::ExtractionFolders(), before);
    // Removed so that the damaged archive below is the one club file left to find.
    fs::remove(Program("clublal.ljk"));
  }
  {
    SCOPED_TRACE("a damaged archive: said, nothing read, nothing left");
    FreeFederationClubs();
    ASSERT_EQ(zpZipFile((stage / "clublal.ljk").string(), Common("clublal.zip").string()), 0);
    std::string bytes = testkit::ReadFile(Common("clublal.zip"));
    // Inverts bytes 40 to 89, or up to the end of a shorter file. The signature at the start stays
    // intact, so the file is still taken for an archive and fails during unpacking.
    for (size_t i = 40; i < 90 && i < bytes.size(); ++i) bytes[i] = static_cast<char>(~bytes[i]);
    testkit::WriteFile(Common("clublal.zip"), bytes);
    ASSERT_TRUE(IsZipFile(Common("clublal.zip").string()));
    m_ui.QueueAnswer(ui::IDOK, "Invalid zipped file: " + Common("clublal.zip").string());
    EXPECT_FALSE(LoadFederationClubs(m_folders));
    EXPECT_TRUE(GetFederationClubs().empty());
    EXPECT_EQ(fedtest::ExtractionFolders(), before);
  }
}
