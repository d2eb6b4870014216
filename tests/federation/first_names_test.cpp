#include "federation/first_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "services/globals.h"
#include "services/logging.h"
#include "testkit/testkit.h"

namespace {

// The log window: the warnings of the list are shown there.
struct RecordingLogWindow : ILogWindowOutput {
  void EnsureCreated() override {}
  void PostLine(uint16_t /*flags*/, std::string line) override { lines.push_back(std::move(line)); }
  int Count(const std::string& text) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  }
  std::vector<std::string> lines;
};

class FirstNamesTest : public ::testing::Test {
 protected:
  FirstNamesTest() {
    g_strFirstNamesPath = (m_dir / "fstnames.txt").string();
    SetLogWindowOutput(&m_log);
    g_bLangFR = false;
  }
  ~FirstNamesTest() override {
    g_bLangFR = m_bWasFrench;
    SetLogWindowOutput(nullptr);
    FreeFirstNames();
    g_strFirstNamesPath.clear();
  }
  // The list file as the format has it: the name, a tab and the sex set (1 men, 2 women, 3 both).
  void WriteList(const std::string& bytes) {
    std::ofstream(m_dir / "fstnames.txt", std::ios::binary) << bytes;
    FreeFirstNames();
    LoadFirstNames();
  }
  std::string ReadBack() {
    return testkit::ReadFile(m_dir / "fstnames.txt");
  }

  const bool m_bWasFrench = g_bLangFR;
  testkit::DataRoot m_root;  // the run log
  testkit::TempDir m_dir;
  RecordingLogWindow m_log;
};

TEST(NormalizeFirstName, PlainUpperCaseWithoutDashes) {
  struct Case {
    const char* name;
    const char* normalized;
  };
  const Case kCases[] = {
      {"Jean-Pierre", "JEAN PIERRE"},
      {"Hélène", "HELENE"},
      {"  françois ", "FRANCOIS"},
      {"ÇÉLINE", "CELINE"},
      {"KÉVIN", "KEVIN"},
      {"Zoë", "ZOE"},
      {"", ""},
      {"-", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormalizeFirstName(c.name), c.normalized);
  }
}

TEST_F(FirstNamesTest, TheSexSetOfTheFileDecides) {
  WriteList("JEAN\t1\r\nMARIE\t2\nCAMILLE\t3\nJEAN PIERRE\t1\n");
  struct Case {
    const char* name;
    uint16_t sex;
    int answer;
    const char* why;
  };
  const Case kCases[] = {
      {"Jean", 0, 1, "known for men"},
      {"Jean", 1, 3, "known for men only"},
      {"Marie", 1, 1, "known for women"},
      {"Marie", 0, 3, "a set of 2 is women, not both"},
      {"Camille", 0, 1, "both"},
      {"Camille", 1, 1, "both"},
      {"Jean-Pierre", 0, 1, "looked up as JEAN PIERRE"},
      {"Kévin", 0, 2, "not in the list"},
      {"#Jean", 1, 1, "a name starting with # is never checked"},
      {"", 1, 1, "no name"},
      {"Jean", 2, 1, "a mixed runner has no sex to check"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(CheckFirstNameSex(c.name, c.sex), c.answer);
  }
}

TEST_F(FirstNamesTest, LearningAddsTheSexOrTheName) {
  WriteList("CAMILLE\t1\n");
  EXPECT_EQ(AddFirstName("Camille", 1), 3);
  EXPECT_EQ(AddFirstName("camille", 1), 1);
  EXPECT_EQ(AddFirstName("Hélène", 1), 2);
  EXPECT_EQ(AddFirstName("Dominique", 2), 2);
  EXPECT_EQ(CheckFirstNameSex("Dominique", 0), 2) << "a mixed code teaches nothing";
  EXPECT_EQ(CheckFirstNameSex("HELENE", 1), 1);
  ASSERT_TRUE(SaveFirstNames());
  EXPECT_EQ(ReadBack(), "CAMILLE\t3\nHELENE\t2\n");
}

// A missing list is looked for once a run and told once, however many runners are checked.
TEST_F(FirstNamesTest, WithoutAListEveryCheckAnswersFourAndTheWarningComesOnce) {
  for (int runner = 0; runner < 250; ++runner) EXPECT_EQ(CheckFirstNameSex("Jean", 0), 4);
  EXPECT_EQ(m_log.Count("FirstName file not found: " + g_strFirstNamesPath), 1);
  // A file put there meanwhile is read at the next start.
  std::ofstream(m_dir / "fstnames.txt", std::ios::binary) << "JEAN\t1\n";
  EXPECT_EQ(CheckFirstNameSex("Jean", 0), 4);
  FreeFirstNames();
  LoadFirstNames();
  EXPECT_EQ(CheckFirstNameSex("Jean", 0), 1);
  EXPECT_EQ(m_log.lines.size(), 1u);
}

// A file that holds no valid line is told once too.
TEST_F(FirstNamesTest, AnInvalidListIsToldOnce) {
  std::ofstream(m_dir / "fstnames.txt", std::ios::binary) << "JEAN\n";
  for (int runner = 0; runner < 10; ++runner) EXPECT_EQ(CheckFirstNameSex("Jean", 0), 4);
  EXPECT_EQ(m_log.Count("FirstName file seems empty or invalid"), 1);
  EXPECT_EQ(m_log.lines.size(), 1u);
}

// The draws of fixed values: where the walk starts and which names it takes.
TEST_F(FirstNamesTest, DrawsStartAtTheDrawnShareAndTakePlainNamesOfOneSex) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) {
    // Entry 75 is the first man's name from there on; 76 to 99 are women's names.
    const char* name = i == 75 ? "LUC" : i < 75 ? "PAUL" : "ANNE";
    hundred += std::string(name) + (i < 75 ? "\t3\n" : i == 75 ? "\t1\n" : "\t2\n");
  }
  WriteList(hundred);
  std::string name;
  // 31129 / 32767 x 100 = 95.0003: position 95, lowered to 75.
  EXPECT_EQ(PickRandomFirstName(0, name, [] { return 31129; }), 1);
  EXPECT_EQ(name, "LUC");
  EXPECT_EQ(PickRandomFirstName(1, name, [] { return 32767; }), 1) << "the last position, 80";
  EXPECT_EQ(name, "ANNE");

  WriteList("CAMILLE\t3\nJEAN PIERRE\t1\nJEAN-LUC\t1\nJ.\t1\nA/B\t1\nMARIE\t2\nPAUL\t1\n");
  struct Case {
    uint16_t sex;
    int draw;
    int answer;
    const char* name;
    const char* why;
  };
  const Case kCases[] = {
      {0, 0, 1, "PAUL", "a man: neither both sexes nor a compound name"},
      {1, 0, 1, "MARIE", "a woman"},
      {2, 0, 1, "CAMILLE", "any sex: the first plain name"},
      {1, 32767, 4, "", "fewer than 21 entries: the walk starts at the drawn position itself"},
      {0, 28086, 1, "PAUL", "position 6 of 7"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    name.clear();
    EXPECT_EQ(PickRandomFirstName(c.sex, name, [&c] { return c.draw; }), c.answer);
    EXPECT_EQ(name, c.name);
  }
}

// A file that is there but holds no valid line stays unloaded: what is learnt meanwhile is not
// written over it at the exit. Without a file, the learnt names make a new one.
TEST_F(FirstNamesTest, AnInvalidFileIsNeverWrittenOver) {
  const std::string invalid = "JEAN\nMARIE 2\n";
  std::ofstream(m_dir / "fstnames.txt", std::ios::binary) << invalid;
  FreeFirstNames();
  EXPECT_FALSE(LoadFirstNames());
  EXPECT_EQ(m_log.Count("FirstName file seems empty or invalid"), 1);
  EXPECT_FALSE(AreFirstNamesLoaded());
  EXPECT_EQ(AddFirstName("Paul", 0), 2);
  EXPECT_FALSE(AreFirstNamesLoaded());
  std::string name;
  EXPECT_EQ(PickRandomFirstName(0, name, [] { return 0; }), 1) << "the learnt name is drawn";
  // The exit.
  if (AreFirstNamesLoaded()) {
    EXPECT_TRUE(SaveFirstNames());
  }
  FreeFirstNames();
  EXPECT_EQ(ReadBack(), invalid);

  std::filesystem::remove(m_dir / "fstnames.txt");
  EXPECT_EQ(PickRandomFirstName(0, name, [] { return 0; }), 4) << "no list";
  EXPECT_EQ(AddFirstName("Paul", 0), 2);
  ASSERT_TRUE(AreFirstNamesLoaded());
  EXPECT_TRUE(SaveFirstNames());
  EXPECT_EQ(ReadBack(), "PAUL\t1\n");
}

}  // namespace
