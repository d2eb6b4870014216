/*
 * Checks the two exports of a competition's clubs: a tab-separated text table and a competition
 * file that holds the clubs without races, runners or times. Each test starts from the two clubs
 * added in SetUp, queues the chosen file and the dialog answers, runs the export, then reads the
 * result back as text or by opening it in a second CRimboDoc. The source document is examined too,
 * because the exports must leave its races, runners and times as they were.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "export_fixture.h"
#include "model/pushed_time.h"
#include "operations/club_exports.h"
#include "platform/files.h"

namespace {

using optest::Hms;

// One club has all nine fields filled in and the other only its name, so both full and empty
// columns are covered.
class ClubExportsTest : public optest::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    CTeam* asm_ = AddClub("AS Montbrison");
    asm_->m_strFedCode = "042017";
    asm_->m_strManager = "Jean Dupont";
    asm_->m_strAddress = "3 rue des Écoles";
    asm_->m_strZipCode = "42600";
    asm_->m_strTown = "Montbrison";
    asm_->m_strPhone = "0477000000";
    asm_->m_strFax = "0477000001";
    asm_->m_strEmail = "asm@exemple.fr";
    AddClub("Sans rien");
  }
};

TEST_F(ClubExportsTest, TextTableHasTheHeaderOfTheLanguageAndNineFieldsPerClub) {
  const std::string rows =
      "AS Montbrison\t042017\tJean Dupont\t3 rue des Écoles\t42600\tMontbrison\t0477000000\t"
      "0477000001\tasm@exemple.fr\n"
      "Sans rien\t\t\t\t\t\t\t\t\n";
  int32_t replaced = 0;
  EXPECT_EQ(MakeClubsText(m_doc.GetTeamList(), replaced),
            "Club\tCode Club\tResponsable\tAdresse\tCode\tVille\tTel\tFax\tEMail\n" + rows);
  // The header follows string 33251: once it is overridden with "US" the column titles are
  // English, while the rows stay the same.
  testkit::WriteFile(PathOf("strings.dat"), "33251\tUS\n");
  LoadStringOverrides(PathOf("strings.dat"));
  EXPECT_EQ(MakeClubsText(m_doc.GetTeamList(), replaced),
            "Team\tTeamCode\tTeamManager\tAddress\tZipCode\tTown\tPhone\tFax\tEMail\n" + rows);
  EXPECT_EQ(replaced, 0);
  // A tab or a line end inside a field would shift the columns.
  m_doc.GetTeamList()[1]->m_strTown = "Saint\tÉtienne\r\n";
  const std::string text = MakeClubsText(m_doc.GetTeamList(), replaced);
  // The tab, the carriage return and the line feed each become one space, so the town ends with
  // two spaces and replaced is 3.
  EXPECT_EQ(text.substr(text.find("Sans rien")), "Sans rien\t\t\t\t\tSaint Étienne  \t\t\t\n");
  EXPECT_EQ(replaced, 3);
}

// After the swap the team list holds the marker "Entreprise", but the table must still contain the
// two clubs.
TEST_F(ClubExportsTest, TextCommandWritesTheClubsNotTheMarkersOfASwap) {
  m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
  m_doc.GetMarkerList().back()->m_strName = "Entreprise";
  m_doc.InvertTeamsAndMarkers();
  // The chosen name has no extension; the export adds ".txt", as the read below shows.
  m_ui.QueueFile(PathOf("clubs"));
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  ExportTextTeams(m_doc);
  // Lines end with a carriage return and line feed in the file, whereas MakeClubsText returns them
  // with a line feed only.
  EXPECT_EQ(Read("clubs.txt"),
            "Club\tCode Club\tResponsable\tAdresse\tCode\tVille\tTel\tFax\tEMail\r\n"
            "AS Montbrison\t042017\tJean Dupont\t3 rue des Écoles\t42600\tMontbrison\t"
            "0477000000\t0477000001\tasm@exemple.fr\r\n"
            "Sans rien\t\t\t\t\t\t\t\t\r\n");
}

TEST_F(ClubExportsTest, ClubsFileHoldsTheClubsOnlyAndTheSourceKeepsItsListsInOrder) {
  CCourse* dix = AddRace("10 km");
  CCourse* cinq = AddRace("5 km");
  // Bib 20 is added before bib 10, so a list that came back sorted by bib or name would fail the
  // order checks below.
  CRunner* b = AddRunner(cinq, 20, "Bernard", "Luc", 0, Hms(0, 20, 0));
  CRunner* a = AddRunner(dix, 10, "Aubert", "Léa", 1, Hms(0, 40, 0));
  m_doc.GetPushedTimes().push_back(std::make_unique<CPushedTime>(Hms(10, 0, 0), 0));
  m_doc.GetPushedTimes().push_back(std::make_unique<CPushedTime>(Hms(10, 0, 1), 7));
  CPushedTime* pushed = m_doc.GetPushedTimes().back().get();
  // The reserved time refers to the second pushed time by pointer; this link has to hold after the
  // export as well.
  m_doc.GetReservedTimes().push_back(std::make_unique<CReservedChrono>(3, pushed));

  m_doc.m_strCompetitionName = "Foulées de Montbrison";
  m_ui.QueueFile(PathOf("clubs.zel"));
  ExportTeamsFile(m_doc);
  ASSERT_EQ(m_ui.FileChoosers().size(), 1u);
  EXPECT_EQ(m_ui.FileChoosers()[0].fileName, "");

  ASSERT_EQ(m_doc.GetCourseList().size(), 2u);
  // Comparing addresses shows that the source has its own objects back in their places, not equal
  // copies.
  EXPECT_EQ(m_doc.GetCourseList()[0].get(), dix);
  EXPECT_EQ(m_doc.GetCourseList()[1].get(), cinq);
  ASSERT_EQ(m_doc.GetRunnerList().size(), 2u);
  EXPECT_EQ(m_doc.GetRunnerList()[0].get(), b);
  EXPECT_EQ(m_doc.GetRunnerList()[1].get(), a);
  ASSERT_EQ(m_doc.GetPushedTimes().size(), 2u);
  EXPECT_EQ(m_doc.GetPushedTimes()[1].get(), pushed);
  ASSERT_EQ(m_doc.GetReservedTimes().size(), 1u);
  EXPECT_EQ(m_doc.GetReservedTimes()[0]->m_pPushedTime, pushed);

  CRimboDoc copy;
  ASSERT_TRUE(copy.OnOpenDocument(PathOf("clubs.zel")));
  EXPECT_EQ(copy.m_strCompetitionName, "Foulées de Montbrison");
  ASSERT_EQ(copy.GetTeamList().size(), 2u);
  EXPECT_EQ(copy.GetTeamList()[0]->m_strName, "AS Montbrison");
  EXPECT_EQ(copy.GetTeamList()[0]->m_strEmail, "asm@exemple.fr");
  EXPECT_EQ(copy.GetTeamList()[1]->m_strName, "Sans rien");
  EXPECT_TRUE(copy.GetCourseList().empty());
  EXPECT_TRUE(copy.GetRunnerList().empty());
  EXPECT_TRUE(copy.GetPushedTimes().empty());
  EXPECT_TRUE(copy.GetReservedTimes().empty());
}

// A swap of clubs and markers in force is undone first: the file keeps the clubs as clubs and
// the markers as markers.
TEST_F(ClubExportsTest, ClubsFileAfterASwapKeepsClubsAndMarkersApart) {
  m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
  m_doc.GetMarkerList().back()->m_strName = "Entreprise";
  m_doc.InvertTeamsAndMarkers();
  // Makes sure the swap is really in force; otherwise the export would have nothing to undo and
  // the test would prove nothing.
  ASSERT_EQ(m_doc.GetTeamList().front()->m_strName, "Entreprise");
  m_doc.m_strCompetitionName = "Foulées de Montbrison";
  m_ui.QueueFile(PathOf("clubs.zel"));
  ExportTeamsFile(m_doc);

  CRimboDoc copy;
  ASSERT_TRUE(copy.OnOpenDocument(PathOf("clubs.zel")));
  ASSERT_EQ(copy.GetTeamList().size(), 2u);
  EXPECT_EQ(copy.GetTeamList()[0]->m_strName, "AS Montbrison");
  EXPECT_EQ(copy.GetTeamList()[1]->m_strName, "Sans rien");
  ASSERT_EQ(copy.GetMarkerList().size(), 1u);
  EXPECT_EQ(copy.GetMarkerList()[0]->m_strName, "Entreprise");
}

TEST_F(ClubExportsTest, ExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  const std::string path = PathOf("clubs.zel");
  testkit::WriteFile(path, "previous");
  // The file is chosen first and the overwrite question follows. Cancel leaves the old content,
  // and the second round with OK replaces it.
  m_ui.QueueFile(path);
  m_ui.QueueAnswer(ui::IDCANCEL, "existe déjà. L'écraser ?");
  ExportTeamsFile(m_doc);
  EXPECT_EQ(Read("clubs.zel"), "previous");
  m_ui.QueueFile(path);
  m_ui.QueueAnswer(ui::IDOK, "existe déjà. L'écraser ?");
  ExportTeamsFile(m_doc);
  EXPECT_NE(Read("clubs.zel"), "previous");
}

TEST_F(ClubExportsTest, FailedWriteIsToldAndTheListsComeBack) {
  AddRunner(AddRace("10 km"), 1, "Aubert", "Léa", 1);
  // A folder stands where the file should go: the file cannot take its place.
  const std::string path = PathOf("clubs.zel");
  // The subfolder keeps the target folder from being empty, so a file cannot be renamed over it.
  std::filesystem::create_directories(std::filesystem::path(path) / "inside");
  m_ui.QueueFile(path);
  m_ui.QueueAnswer(ui::IDOK, "existe déjà. L'écraser ?");
  // Queued without a text, so this answer is not tied to any wording, unlike the ones around it.
  m_ui.QueueAnswer(ui::IDOK);
  m_ui.QueueAnswer(ui::IDOK, "Erreur d'écriture fichier");
  ExportTeamsFile(m_doc);
  // The race and the runner must be in the document again even though the write failed, or a
  // failed export would lose them.
  EXPECT_EQ(m_doc.GetCourseList().size(), 1u);
  EXPECT_EQ(m_doc.GetRunnerList().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

}  // namespace
