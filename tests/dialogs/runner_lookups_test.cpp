// The runner dialog's look-ups without the dialog: the towns of a postcode, the licensee's
// fields and club.
#include "dialogs/runner_lookups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/paths.h"
#include "testkit/testkit.h"

namespace {

void RunnerLookupsAddRunner(CRunnerList& runners, const char* zip, const char* town) {
  runners.push_back(std::make_unique<CRunner>(true));
  runners.back()->EditDetails().m_strZipCode = zip;
  runners.back()->EditDetails().m_strTown = town;
}

}  // namespace

// The runners' towns come first, the last one shown; the file's towns are shown only when no
// runner had one; each town is proposed once, whatever its case.
TEST(PostcodeTowns, RunnersThenTheFile) {
  CRunnerList runners;
  RunnerLookupsAddRunner(runners, "35000", "Rennes");
  RunnerLookupsAddRunner(runners, "29200", "Brest");
  RunnerLookupsAddRunner(runners, "35000", "RENNES");
  RunnerLookupsAddRunner(runners, "35000", "Cesson");
  const std::vector<std::string> file = {"rennes", "Saint-Jacques"};
  struct Case {
    const CRunnerList* runners;
    const std::vector<std::string>* file;
    const char* code;
    const char* shown;
    std::vector<std::string> proposed;
    const char* why;
  };
  const Case kCases[] = {
      {&runners,
       &file,
       "35000",
       "Cesson",
       {"Rennes", "Cesson", "Saint-Jacques"},
       "the last runner's town shown; Rennes once"},
      {&runners, nullptr, "35000", "Cesson", {"Rennes", "Cesson"}, "no file"},
      {nullptr, &file, "35000", "rennes", {"rennes", "Saint-Jacques"}, "the file's first town"},
      {&runners, nullptr, "2900", "", {}, "four characters: looked up, nothing known"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const std::optional<PostcodeTowns> towns = LookupPostcodeTowns(c.runners, c.file, c.code);
    ASSERT_TRUE(towns);
    EXPECT_EQ(towns->shown, c.shown);
    EXPECT_EQ(towns->proposed, c.proposed);
  }
  for (const char* code : {"", "350", "350000"}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(LookupPostcodeTowns(&runners, &file, code)) << "only 4 or 5 characters";
  }
}

// The postcode file: lines of any length, CRLF ends, lines without a code or a town passed
// over, the town up to the next tab; read again when it changes, nothing when it is gone.
TEST(PostcodeTowns, TheFileReadAndReadAgain) {
  const testkit::DataRoot root;
  const std::string path = GetPostcodeFilePath();
  EXPECT_EQ(path, GetDataFolder() + "/Data/CodePost.txt");
  testkit::WriteFile(path, "35000\tRennes\r\n" + std::string(300, '9') + "\t" +
                               std::string(300, 'x') +
                               "\r\n35000\r\n\tNowhere\r\n29200\t\r\n2900\tQuimper\tFinistère\n"
                               "35000\tCesson");
  CPostcodeFile file;
  const std::vector<std::string>* rennes = file.Find(path, "35000");
  ASSERT_NE(rennes, nullptr);
  EXPECT_EQ(*rennes, (std::vector<std::string>{"Rennes", "Cesson"})) << "the last line unended";
  const std::vector<std::string>* longLine = file.Find(path, std::string(300, '9'));
  ASSERT_NE(longLine, nullptr) << "a long line is read whole";
  EXPECT_EQ(longLine->front(), std::string(300, 'x'));
  ASSERT_NE(file.Find(path, "2900"), nullptr);
  EXPECT_EQ(file.Find(path, "2900")->front(), "Quimper") << "the town ends at a tab";
  EXPECT_EQ(file.Find(path, "29200"), nullptr) << "a code without town";
  EXPECT_EQ(file.Find(path, ""), nullptr) << "a town without code";
  testkit::WriteFile(path, "29200\tBrest Centre\n");
  ASSERT_NE(file.Find(path, "29200"), nullptr) << "the file changed: read again";
  EXPECT_EQ(file.Find(path, "29200")->front(), "Brest Centre");
  EXPECT_EQ(file.Find(path, "35000"), nullptr);
  std::filesystem::remove(path);
  EXPECT_EQ(file.Find(path, "29200"), nullptr) << "the file gone: no towns";
}

// The licensee's identity replaces the entry's; the address only when the chooser gave it,
// the nation only when it has one.
TEST(LicenseeLookup, ChoiceTakenIntoTheEntry) {
  CRunnerEntry entry;
  entry.nation = "BEL";
  entry.town = "Dinan";
  entry.awards = "1er 2019";
  entry.bib = 12;
  CLicenseeChoice choice;
  choice.lastName = "LEROUX";
  choice.firstName = "Julie";
  choice.sex = 7;
  choice.license = "123456";
  choice.licenseType = "C";
  choice.birthDate = "02/03/1984";
  choice.town = "Lannion";
  choice.competitionPass = "P9";
  choice.publicationAllowed = 0;
  TakeLicenseeChoice(choice, entry);
  EXPECT_EQ(entry.lastName + " " + entry.firstName, "LEROUX Julie");
  EXPECT_EQ(entry.sex, 2) << "a sex out of range is mixed";
  EXPECT_EQ(entry.license + " " + entry.licenseType + " " + entry.birthDate, "123456 C 02/03/1984");
  EXPECT_EQ(entry.town, "Dinan") << "no address asked for";
  EXPECT_EQ(entry.nation, "BEL") << "no nation given";
  EXPECT_EQ(entry.competitionPass, "P9");
  EXPECT_EQ(entry.publicationAllowed, 0);
  EXPECT_EQ(entry.awards, "");
  EXPECT_EQ(entry.bib, 12);
  choice.withAddress = true;
  choice.nation = "FRA";
  choice.sex = -1;
  TakeLicenseeChoice(choice, entry);
  EXPECT_EQ(entry.town, "Lannion");
  EXPECT_EQ(entry.nation, "FRA");
  EXPECT_EQ(entry.sex, 0);
}

// The licensee's club: a club of that exact name is completed where it has no code or
// postcode, another name adds a club; the competition is changed either way.
TEST(LicenseeLookup, ClubCompletedOrAdded) {
  const testkit::DataRoot root;
  CRimboDoc doc;
  doc.GetTeamList().push_back(std::make_unique<CTeam>());
  CTeam* dinan = doc.GetTeamList().back().get();
  dinan->m_strName = "US DINAN";
  doc.GetTeamList().push_back(std::make_unique<CTeam>());
  CTeam* known = doc.GetTeamList().back().get();
  known->m_strName = "CA LANNION";
  known->m_strZipCode = "22300";
  known->m_strFedCode = "022001";
  CLicenseeChoice choice;
  choice.clubName = "US DINAN";
  choice.clubCode = "022014";
  choice.department = 5;
  EXPECT_EQ(AddLicenseeClub(doc, choice), dinan);
  EXPECT_EQ(dinan->m_strZipCode, "05xxx");
  EXPECT_EQ(dinan->m_strFedCode, "022014");
  EXPECT_TRUE(doc.IsModified());
  choice.clubName = "CA LANNION";
  EXPECT_EQ(AddLicenseeClub(doc, choice), known);
  EXPECT_EQ(known->m_strZipCode, "22300") << "a postcode is kept";
  EXPECT_EQ(known->m_strFedCode, "022001") << "a code is kept";
  choice.clubName = "us dinan";
  choice.department = 0;
  CTeam* added = AddLicenseeClub(doc, choice);
  ASSERT_NE(added, nullptr);
  EXPECT_NE(added, dinan) << "the name must be the same to the letter";
  EXPECT_EQ(doc.GetTeamList().size(), 3u);
  EXPECT_EQ(added->m_strName, "us dinan");
  EXPECT_EQ(added->m_strFedCode, "022014");
  EXPECT_EQ(added->m_strZipCode, "") << "no department, no postcode";
}
