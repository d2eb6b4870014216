// A league file made from the national licensee file as the timekeeper makes it: the league's
// licensees under their topmost club, with or without the children, sorted, in the league and
// the numbered-field layouts against files written by hand; what the licensee list then offers
// and reads; the failures, each leaving the earlier file; and the league dialog played headless.
#include "federation/league_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "document/rimbo_doc.h"
#include "federation/federation_testkit.h"
#include "federation/licensee_list.h"

namespace {

using DlgLeague = CDlgLeague;

// The text includes its line break and is shared by two tests, which hand it to the queued answer
// as the message they expect.
const char* const kNoNationalFile =
    "Vous ne disposez pas du fichier des licenciés FFA\nou il n'est pas situé dans le bon "
    "répertoire !...";

// Adds the club list to the folders of the base fixture and reads finished files back through the
// program's own licensee list, so that a file is checked for use and not only for its bytes.
class LeagueFileTest : public fedtest::FederationTest {
 protected:
  void SetUp() override {
    FederationTest::SetUp();
    testkit::WriteFile(Common("clublal.txt"), fedtest::Fixture("clublal.txt"));
  }
  void TearDown() override {
    // The licensee list is shared by the whole process. It is emptied and its folders are dropped
    // while the base fixture still stands, so nothing of this test reaches the next.
    GetLicenseeList().ClearRunnerList();
    GetLicenseeList().SetFolders(std::nullopt);
    FederationTest::TearDown();
  }
  // The licensees of a file as the licensee list reads them.
  std::vector<std::string> ReadByLicenseeList(const std::string& path) {
    CLicenseeList& list = GetLicenseeList();
    // Emptied before loading and again before returning, so the result holds the licensees of
    // `path` alone, whatever was read earlier.
    list.ClearRunnerList();
    list.SetFolders(m_folders);
    list.SetUseMasterTeams(true);
    CRimboDoc doc;
    list.LoadRunnerFile(path, doc);
    std::vector<std::string> read;
    // One line per licensee, in the order the list holds them, for example "100005 ABALLEA ERIC 0
    // 1970 035400 AL ST-MALO". The number after the names is the sex: 0 for ERIC, 1 for HELENE.
    for (const auto& r : list.GetRunners())
      read.push_back(r->m_strLicense + " " + r->m_strLastName + " " + r->m_strFirstName + " " +
                     std::to_string(r->m_wSex) + " " + std::to_string(r->m_wBirthYear) + " " +
                     r->m_strClubNumber + " " + r->m_strClubName);
    list.ClearRunnerList();
    return read;
  }
};

TEST_F(LeagueFileTest, TheLeagueLicenseesInBothLayouts) {
  testkit::WriteFile(Program("licffa.txt"), fedtest::Fixture("licffa-league.txt"));
  struct Case {
    const char* fileName;
    bool children;
    const char* golden;
    const char* why;
  };
  // The extension of the file name selects the layout, .fhs or .ljk; no other argument differs
  // between the two for it. The children flag is separate and decides whether the BE licensee is
  // written.
  const Case kCases[] = {
      {"flist35.fhs", false, "league-bre-adults.fhs", "league layout, the child BE left out"},
      {"flist35.ljk", true, "league-bre-children.ljk", "numbered layout, the child kept"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(CreateLeagueFile("BRE", "Bretagne", c.children, c.fileName, m_folders));
    EXPECT_EQ(testkit::ReadFile(Common(c.fileName)), fedtest::Fixture(c.golden));
  }
  // Replaces the first case's file, which left the child out. The comparison at the end of the
  // test depends on it: both files must now hold the same four licensees.
  ASSERT_TRUE(CreateLeagueFile("BRE", "Bretagne", true, "flist35.fhs", m_folders));
  EXPECT_NE(testkit::ReadFile(Common("flist35.fhs")).find("100002\tDUPONT\tJEAN-LUC\tM\t2012\t035400\tAL ST-MALO\n"),
            std::string::npos)
      << "with the children the BE licensee is written";

  // The licensee list offers both and reads the same licensees from them.
  std::vector<std::string> offered;
  // Only the common folder counts, where the league files are written; files offered from
  // elsewhere, such as the program folder holding the national file, are left out of the
  // comparison.
  for (const FoundFederationFile& f : FindOfferedFederationFiles(m_folders))
    if (f.path.starts_with(m_folders.common)) offered.push_back(f.text);
  EXPECT_EQ(offered, (std::vector<std::string>{"Ligue Bretagne", "LOGICA Bretagne"}));
  const std::vector<std::string> fromLeague = ReadByLicenseeList(Common("flist35.fhs").string());
  // An ASSERT, since the indexes 0 and 3 below would be out of range in a shorter list. The first
  // and last entries also show the sorting by name.
  ASSERT_EQ(fromLeague.size(), 4u);
  EXPECT_EQ(fromLeague[0], "100005 ABALLEA ERIC 0 1970 035400 AL ST-MALO");
  EXPECT_EQ(fromLeague[3], "100001 MARTIN HELENE 1 1985 035000 ATHLE BRETAGNE");
  EXPECT_EQ(ReadByLicenseeList(Common("flist35.ljk").string()), fromLeague);
}

TEST_F(LeagueFileTest, FailuresLeaveTheEarlierFile) {
  // One target file serves all three failures and is read once at the end, so any of them that
  // emptied, replaced or removed it would show.
  testkit::WriteFile(Common("flist20.fhs"), "earlier\n");
  {
    SCOPED_TRACE("no national file");
    // Of the three failures only this one has a message queued for it.
    m_ui.QueueAnswer(ui::IDOK, kNoNationalFile);
    EXPECT_FALSE(CreateLeagueFile("COR", "Corse", false, "flist20.fhs", m_folders));
  }
  {
    SCOPED_TRACE("no licensee of that league");
    // The national file stays for the next block too, so that the failure there comes from the
    // missing club list and not from this file.
    testkit::WriteFile(Common("licffa.txt"), fedtest::Fixture("licffa-league.txt"));
    EXPECT_FALSE(CreateLeagueFile("COR", "Corse", true, "flist20.fhs", m_folders));
  }
  {
    SCOPED_TRACE("the club list missing");
    // Clubs already held in memory could still serve after the file is gone, so they are dropped
    // first.
    FreeFederationClubs();
    std::filesystem::remove(Common("clublal.txt"));
    EXPECT_FALSE(CreateLeagueFile("BRE", "Bretagne", true, "flist20.fhs", m_folders));
  }
  EXPECT_EQ(testkit::ReadFile(Common("flist20.fhs")), "earlier\n");
}

// The command: the dialog, then the file, and the two messages of a failure.
TEST_F(LeagueFileTest, TheCommandTellsAFailureAfterItsCause) {
  // Everything is queued before the command starts, because it returns only after the dialog and
  // its messages are done. Enter accepts the row selected at the start.
  m_ui.QueueDialog(DlgLeague::IDD, [](ui::Dialog& d) { EXPECT_TRUE(d.PressEnter()); });
  m_ui.QueueAnswer(ui::IDYES, "Etes vous d'accord ?");
  m_ui.QueueAnswer(ui::IDOK, kNoNationalFile);
  m_ui.QueueAnswer(ui::IDOK, "Erreur de création du fichier Ligue");
  CRimboDoc doc;
  doc.OnCreateLeagueFile();
  // The confirmation, the cause and the general failure make three; a further message or a missing
  // one fails.
  EXPECT_EQ(m_ui.Questions().size(), 3u);
}

TEST_F(LeagueFileTest, TheDialogListsTheLeagueRowsAndAsksBeforeWriting) {
  // The three answers match the three times Enter is pressed below: no row chosen, then No, then
  // Yes. They are used in this order, so a change in the steps needs the same change here.
  m_ui.QueueAnswer(ui::IDOK, "Aucune ligue n'a été sélectionnée !");
  m_ui.QueueAnswer(ui::IDNO, "Cette opération va créer le fichier\n" + m_folders.common +
                                 "/flist67.fhs\nEtes vous d'accord ?");
  m_ui.QueueAnswer(ui::IDYES);
  m_ui.QueueDialog(DlgLeague::IDD, [&](ui::Dialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Création fichier ligue");
    std::vector<std::string> rows;
    for (int32_t i = 0; i < d.GetCount(DlgLeague::IDC_LEAGUE); ++i)
      rows.push_back(d.GetString(DlgLeague::IDC_LEAGUE, i));
    // Guards front() on an empty list. Inside the lambda it leaves only the lambda, not the test.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "Ligue Alsace");
    EXPECT_EQ(d.GetCurSel(DlgLeague::IDC_LEAGUE), 0);
    EXPECT_EQ(d.GetCheck(DlgLeague::IDC_CHILDREN), 0);
    // Compares whole rows, so "Logica LOGICA Bretagne" is not confused with the archive row that
    // begins with the same text.
    const auto has = [&](const std::string& text) {
      return std::find(rows.begin(), rows.end(), text) != rows.end();
    };
    EXPECT_TRUE(has("Logica LOGICA Bretagne"));
    EXPECT_TRUE(has("Logica Ligue Bretagne"));
    EXPECT_FALSE(has("Logica LOGICA Bretagne - 2o19")) << "archives are no league rows";
    EXPECT_FALSE(has("Ligue National FFA")) << "the national file is no league";
    EXPECT_FALSE(has("Logica National FFA"));

    // Index -1 takes the selection away; the dialog opens with row 0 selected, so this state has
    // to be forced.
    d.SetCurSel(DlgLeague::IDC_LEAGUE, -1);
    EXPECT_TRUE(d.PressEnter());
    EXPECT_FALSE(d.HasEnded()) << "no league chosen";
    d.SetCurSel(DlgLeague::IDC_LEAGUE, 0);
    // The box starts unchecked, so a single click sets it. It must survive the refused
    // confirmation, as the last check of the test shows.
    EXPECT_TRUE(d.UserClick(DlgLeague::IDC_CHILDREN));
    EXPECT_TRUE(d.PressEnter());
    EXPECT_FALSE(d.HasEnded()) << "No keeps it open";
    EXPECT_TRUE(d.PressEnter());
  });
  DlgLeague dlg;
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  // Read after the dialog has closed, so the choices have to be kept in the object and not fetched
  // from its controls. Row 0, "Ligue Alsace", gives the file, the code and the label.
  EXPECT_EQ(dlg.GetFileName(), "flist67.fhs");
  EXPECT_EQ(dlg.GetLeague(), "ALS");
  EXPECT_EQ(dlg.GetLabel(), "Alsace");
  EXPECT_TRUE(dlg.GetIncludeChildren());
}

}  // namespace
