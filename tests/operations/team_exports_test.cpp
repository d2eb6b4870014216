// The club results synthesis and the team-name split: files against lines written by hand.

#include "operations/team_exports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "model/category_table.h"
#include "testkit/testkit.h"

namespace {

using optest::Hms;

// Each test builds a small competition in m_doc, runs an export and compares the written text with
// lines worked out by hand. The writers are called directly and return a success flag; the
// commands take their file name and dialog answer from m_ui, so both are queued before the command
// runs. PathOf gives the path to write and Read takes the same bare name.
class TeamExportsTest : public optest::ExportTest {};

TEST_F(TeamExportsTest, SplitTeamNumberReadsTheNumberAfterTheLastDash) {
  struct Case {
    const char* name;
    const char* club;
    int32_t number;
  };
  // A dash separates only when a number follows it: Saint-Malo AC has letters after its last dash
  // and keeps its whole name with number 1, and Club C- keeps even the dash. Spaces before the
  // separator are dropped, so Club B -3 gives Club B and 3.
  const Case cases[] = {
      {"Club A - 2", "Club A", 2},
      {"Saint-Malo AC", "Saint-Malo AC", 1},
      {"Saint-Malo AC - 12", "Saint-Malo AC", 12},
      {"Club B -3", "Club B", 3},
      {"Club C-", "Club C-", 1},
      {"Sans tiret", "Sans tiret", 1},
      {"", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both outputs start from values that no row expects, so a row passes only if SplitTeamNumber
    // writes both, even for the empty name.
    std::string club = "old";
    int32_t number = 0;
    SplitTeamNumber(c.name, club, number);
    EXPECT_EQ(club, c.club);
    EXPECT_EQ(number, c.number);
  }
}

// A club gets a line for each race even without an entrant there: 2 clubs by 3 races give 6 lines,
// 3 of them all zeros.
TEST_F(TeamExportsTest, SynthesisOfTwoClubsAndThreeRacesWithEmptyPairs) {
  CCourse* tenKm = AddRace("10 km");
  tenKm->m_dDistance = 10.0;
  CCourse* semi = AddRace("Semi");
  semi->m_dDistance = 21.0975;
  CCourse* kids = AddRace("Enfants");
  kids->m_dDistance = 1.2;
  CTeam* north = AddClub("AC Nord");
  CTeam* south = AddClub("US Sud");
  // Everyone has bib 0, as the counts do not depend on bibs. The runner is returned so that the
  // call can set its status flag at once.
  const auto member = [&](CTeam* club, CCourse* race, const CChrono& time) {
    CRunner* r = AddRunner(race, 0, "N", "P", 0, time);
    r->m_pTeam = club;
    return r;
  };
  member(north, tenKm, Hms(0, 40, 0));
  member(north, tenKm, Hms(0, 45, 0));
  // A stopped runner keeps its 50 minutes but is no arrival. The 10 km line thus has 4 registered,
  // 3 started, 1 stopped and 2 arrived, and its distance is 2 x 10 = 20.000, from the arrivals
  // alone.
  member(north, tenKm, Hms(0, 50, 0))->m_bStopped = 1;
  member(north, tenKm, CChrono())->m_bStarted = 0;
  // Disqualification also takes the arrival away despite the time: the Semi line has 1 started, 0
  // arrived and 0.000.
  member(north, semi, Hms(1, 30, 0))->m_bDisqualified = 1;
  member(south, kids, Hms(0, 6, 0));
  AddRunner(semi, 0, "Sans", "Club", 0, Hms(1, 40, 0));  // no club: in no line

  ASSERT_TRUE(WriteClubSynthesis(m_doc, PathOf("clubs.txt")));
  EXPECT_EQ(Read("clubs.txt"),
            "Club\tCourse\tInscrits\tPartis\tAbandons\tDisqualifiés\tArrivés\tParcouru\r\n"
            "AC Nord\t10 km\t4\t3\t1\t0\t2\t20.000\r\n"
            "AC Nord\tSemi\t1\t1\t0\t1\t0\t0.000\r\n"
            "AC Nord\tEnfants\t0\t0\t0\t0\t0\t0.000\r\n"
            "US Sud\t10 km\t0\t0\t0\t0\t0\t0.000\r\n"
            "US Sud\tSemi\t0\t0\t0\t0\t0\t0.000\r\n"
            "US Sud\tEnfants\t1\t1\t0\t0\t1\t1.200\r\n");
}

TEST_F(TeamExportsTest, SynthesisCommandListsTheClubsWhileMarkersAreSwappedIn) {
  CCourse* race = AddRace("10 km");
  CTeam* club = AddClub("AC Nord");
  m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
  CTeam* marker = m_doc.GetMarkerList().back().get();
  marker->m_strName = "Entreprise";
  CRunner* runner = AddRunner(race, 1, "N", "P", 0, Hms(0, 40, 0));
  runner->m_pTeam = club;
  runner->m_pMarker = marker;
  // The document enters the command swapped, in mode 1, and must leave it in mode 0. The runner
  // has both a club and a marker, so the name on its line tells which of the two was listed.
  m_doc.InvertTeamsAndMarkers();
  ASSERT_EQ(m_doc.GetTeamSwapMode(), 1);
  m_ui.QueueFile(PathOf("synthese.txt"));
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  OnTeamResults(m_doc);
  EXPECT_EQ(m_doc.GetTeamSwapMode(), 0);
  const std::string text = Read("synthese.txt");
  // The leading line break ties the match to the start of a line. The race has no distance set, so
  // one arrival still totals 0.000.
  EXPECT_NE(text.find("\r\nAC Nord\t10 km\t1\t1\t0\t0\t1\t0.000\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Entreprise"), std::string::npos) << text;
}

TEST_F(TeamExportsTest, SynthesisHeaderFollowsTheResourcesLanguage) {
  AddRace("10 km");
  // The file is read again at each LoadStringOverrides call, so rewriting and reloading it
  // switches the header from English back to French within one run.
  testkit::WriteFile(m_dir / "RimboLoc.dat", "33251\tUS\n");
  LoadStringOverrides(PathOf("RimboLoc.dat"));
  // The header function ends with a single line feed; the files read back have a carriage return
  // before it.
  EXPECT_EQ(ClubSynthesisHeader(),
            "Team\tRace\tRegistered\tStarted\tStopped\tDisqualified\tArrived\tTotalDistance\n");
  testkit::WriteFile(m_dir / "RimboLoc.dat", "33251\tFR\n");
  LoadStringOverrides(PathOf("RimboLoc.dat"));
  EXPECT_EQ(ClubSynthesisHeader().substr(0, 5), "Club\t");
}

TEST_F(TeamExportsTest, SynthesisCommandAsksTheFileAndTellsTheOutcome) {
  AddRace("10 km");
  AddClub("AC Nord");
  // The chosen name has no extension, yet the result is read from synthese.txt: the command adds
  // it.
  m_ui.QueueFile(PathOf("synthese"));
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  OnTeamResults(m_doc);
  EXPECT_EQ(Read("synthese.txt").substr(0, 5), "Club\t");
  // Nothing to name it after: the program's name.
  EXPECT_EQ(m_ui.FileChoosers().back().fileName, "Rimbo.txt");
  // A file that cannot be made: told, and nothing is left there.
  m_ui.QueueFile(PathOf("absent/synthese.txt"));
  // The folder does not exist, so the file cannot be opened, and the queued text is the write
  // error in place of the success message.
  m_ui.QueueAnswer(ui::IDOK, "Erreur d'écriture fichier");
  OnTeamResults(m_doc);
  EXPECT_FALSE(std::filesystem::exists(PathOf("absent/synthese.txt")));
}

// ---------------------------------------------------------------------------------------------
// Team rankings

class TeamRankingExportTest : public optest::ExportTest {
 protected:
  // Teams of 2 with one substitute, ranked by time. The general order is Abel 59.996 s, Dupont
  // 1:00, Blanc 1:10, Carre 1:20, so AC Nord counts Abel and Blanc for 1 + 3 = 4 points and has
  // Carre as substitute. The expected lines below rest on these numbers.
  void SetUp() override {
    ExportTest::SetUp();
    m_doc.m_strCompetitionName = "Cross de Noël";
    m_doc.m_strTown = "Rennes";
    m_doc.m_strPostalCode = "35000";
    m_doc.m_strCompetitionDate = "12/12/2026";
    m_doc.m_wTeamRunnerCount = 2;
    m_doc.m_nSubstituteCount = 1;
    m_doc.m_bExtraRunnersAsTeams = 0;
    m_doc.m_nTeamGenderMode = 0;
    m_doc.m_wTeamSortKind = 1;
    m_race = AddRace("Cross");
    // Just under 10, so that the distance field has to round to its three decimals: 10.000.
    m_race->m_dDistance = 9.9996;
    m_north = AddClub("AC Nord");
    m_north->m_strFedCode = "ACN";
    m_north->m_strZipCode = "35700";
    m_south = AddClub("US Sud");
    // The 996 milliseconds tell cutting from rounding: hundredths are cut to 00:00:59.99, whole
    // seconds rounded to 00:01:00.
    m_a = Member(m_north, 1, "Abel", "Jean", 0, Hms(0, 0, 59, 996));
    m_a->EditDetails().m_strLicense = "L1";
    m_a->m_wBirthYear = 1980;
    m_b = Member(m_north, 2, "Blanc", "Anne", 1, Hms(0, 1, 10));
    m_c = Member(m_north, 3, "Carre", "Luc", 0, Hms(0, 1, 20));
    Member(m_south, 4, "Dupont", "Paul", 0, Hms(0, 1, 0));
    Member(m_south, 5, "Durand", "Marc", 0, CChrono());  // not classified: the club is one short
    // Ranks are worked out once everyone is entered; a test that adds a runner later calls this
    // again.
    m_doc.RecomputeRunnerRanks();
  }
  CRunner* Member(CTeam* club, int32_t bib, const char* last, const char* first, uint16_t sex,
                  const CChrono& time) {
    CRunner* r = AddRunner(m_race, bib, last, first, sex, time);
    r->m_pTeam = club;
    return r;
  }
  // A snapshot of the club addresses in list order: comparing two of them shows an added, removed
  // or reordered club.
  std::vector<const CTeam*> Teams() {
    std::vector<const CTeam*> teams;
    for (const auto& team : m_doc.GetTeamList()) teams.push_back(team.get());
    return teams;
  }
  std::string Category(const CRunner* r) { return r->GetCategoryName(m_doc.GetCategories()); }
  std::string Abbrev(const CRunner* r) { return r->GetCategoryAbbreviation(m_doc.GetCategories()); }

  CCourse* m_race = nullptr;
  CTeam* m_north = nullptr;
  CTeam* m_south = nullptr;
  CRunner* m_a = nullptr;
  CRunner* m_b = nullptr;
  CRunner* m_c = nullptr;
};

// A member line has 10 team fields, 18 of the member, 6 of the competition and 11 of the result:
// 45 with the empty one after the last tab. US Sud, with one finisher, has no line.
TEST_F(TeamRankingExportTest, FortyFiveFieldsAMemberWithTheSubstituteMarked) {
  const std::vector<const CTeam*> before = Teams();
  ASSERT_TRUE(WriteTeamRanking(m_doc, PathOf("equipes.txt"), m_race, false));
  // The sum 2:09.996 stands twice, as time and as total, since the two differ only when times are
  // averaged. Ten km in 2:10 would be about 277 km/h, and the speed field shows >>.>> in its
  // place.
  const std::string team =
      "AC Nord\tACN\t1\tX\t>>.>>\t00:02:09.99\t00:02:10\t00:02:09.99"
      "\t00:02:10\t4\t";
  const std::string competition = "\tCross\t10.000\tCross de Noël\tRennes\t35000\t12/12/2026\t";
  // The header's line feed is cut off and replaced by the file's line end. Carre has O as a
  // substitute, the others N. Hours are fractions with a comma: 60 / 3600 gives 0,0167. Blanc,
  // third overall, is the first woman, hence 3 then 1.
  EXPECT_EQ(Read("equipes.txt"),
            TeamRankingHeader().substr(0, TeamRankingHeader().size() - 1) + "\r\n" + team +
                "N\tAbel\tJean\tM\t1\tL1\t\t\t\t35700\t\t\t\t1980\t8\t" + Category(m_a) + "\t" +
                Abbrev(m_a) + "\tFRA" + competition +
                "00:00:59.99\t60,00\t00:01:00\t60\t0,0167\t1\t1\t1\t\t00:00:00\t\r\n" + team +
                "N\tBlanc\tAnne\tF\t2\t\t\t\t\t35700\t\t\t\t0\t8\t" + Category(m_b) + "\t" +
                Abbrev(m_b) + "\tFRA" + competition +
                "00:01:10.00\t70,00\t00:01:10\t70\t0,0194\t3\t1\t1\t\t00:00:00\t\r\n" + team +
                "O\tCarre\tLuc\tM\t3\t\t\t\t\t35700\t\t\t\t0\t8\t" + Category(m_c) + "\t" +
                Abbrev(m_c) + "\tFRA" + competition +
                "00:01:20.00\t80,00\t00:01:20\t80\t0,0222\t4\t3\t3\t\t00:00:00\t\r\n");
  // The runners of the competition keep their clubs; no team was added.
  EXPECT_EQ(Teams(), before);
  // Carre was written as a substitute, yet the document's own runner stays unmarked, since the
  // ranking works on copies.
  EXPECT_EQ(m_c->m_pTeam, m_north);
  EXPECT_EQ(m_c->m_bTeamSubstitute, 0);
}

TEST_F(TeamRankingExportTest, MembersOfARaceWithoutStartGetTheZeroTexts) {
  // Saved before Clear, because the loop takes it off the raw times, which are start plus run
  // time. Unset times stay unset.
  const CChrono start = m_race->m_startTime;
  m_race->m_startTime.Clear();
  for (const auto& runner : m_doc.GetRunnerList())
    if (runner->m_rawTime.IsSet()) runner->m_rawTime = runner->m_rawTime - start;
  ASSERT_TRUE(WriteTeamRanking(m_doc, PathOf("equipes.txt"), m_race, false));
  const std::string text = Read("equipes.txt");
  EXPECT_NE(text.find("\tAbel\t"), std::string::npos) << text;
  // Without a start the time fields hold zero texts, while the rank after them is still 1.
  EXPECT_NE(text.find("\t12/12/2026\t00:00:00.00\t0,00\t00:00:00\t0\t0,0000\t1\t"),
            std::string::npos)
      << text;
}

TEST_F(TeamRankingExportTest, ReplacementsAt99AverageTheTeamOverOneMembersDistance) {
  // 99 selects averaging, not a number of substitutes: all three times count although the team
  // size is 2. The first two alone would average 45 minutes, not 50.
  m_doc.m_nSubstituteCount = 99;
  m_race->m_dDistance = 10.0;
  m_a->m_rawTime = m_race->m_startTime + Hms(0, 40, 0);
  m_b->m_rawTime = m_race->m_startTime + Hms(0, 50, 0);
  m_c->m_rawTime = m_race->m_startTime + Hms(1, 0, 0);
  ASSERT_TRUE(WriteTeamRanking(m_doc, PathOf("equipes.txt"), m_race, false));
  const std::string text = Read("equipes.txt");
  // Average 50 minutes over 10 km; the sum 2:30:00; no points.
  EXPECT_NE(text.find("\r\nAC Nord\tACN\t1\tX\t12.00\t00:50:00.00\t00:50:00\t02:30:00.00\t02:30:00"
                      "\t\tN\tAbel\t"),
            std::string::npos)
      << text;
}

TEST_F(TeamRankingExportTest, GroupedSurplusRunnersAndTheShortRanking) {
  m_doc.m_bExtraRunnersAsTeams = 1;
  // Dupont's club gets a second finisher: two numbered teams of two ranked, AC Nord's second
  // team of one runner left out.
  Member(m_south, 6, "Roux", "Eric", 0, Hms(0, 1, 30));
  m_doc.RecomputeRunnerRanks();
  const std::vector<const CTeam*> before = Teams();
  // The last argument picks the short layout, where the team number has its own column; the full
  // file writes it into the name, as AC Nord - 1. The times are 59.996 s + 1:10 = 2:10 and 1:00 +
  // 1:30 = 2:30.
  ASSERT_TRUE(WriteTeamRanking(m_doc, PathOf("court.txt"), m_race, true));
  EXPECT_EQ(Read("court.txt"),
            "Platz\tTeam\tTeamNumber\tZeit\r\n"
            "1\tAC Nord\t1\t00:02:10\r\n"
            "2\tUS Sud\t1\t00:02:30\r\n");
  // Numbered teams exist for the run alone, so the club list has to be the same afterwards.
  EXPECT_EQ(Teams(), before);
  ASSERT_TRUE(WriteTeamRanking(m_doc, PathOf("equipes.txt"), m_race, false));
  const std::string text = Read("equipes.txt");
  // The numbered team carries its club's code, ACN.
  EXPECT_NE(text.find("\r\nAC Nord - 1\tACN\t1\t"), std::string::npos) << text;
  EXPECT_EQ(text.find("AC Nord - 2"), std::string::npos) << text;
  EXPECT_EQ(Teams(), before);
  // A file that cannot be made leaves no numbered team behind either.
  EXPECT_FALSE(WriteTeamRanking(m_doc, PathOf("absent/court.txt"), m_race, true));
  EXPECT_EQ(Teams(), before);
}

TEST_F(TeamRankingExportTest, MenWomenAndMixedTeamsApartMixedFirst) {
  // Mode 1 forms teams by sex, each group with its own size. The entrant of sex 2 is a mixed team
  // alone, Blanc a women's team, and Abel with Carre a men's team of 59.996 s + 1:20 = 2:20.
  m_doc.m_nTeamGenderMode = 1;
  m_doc.m_wMenTeamRunnerCount = 2;
  m_doc.m_wWomenTeamRunnerCount = 1;
  m_doc.m_wMixedTeamRunnerCount = 1;
  Member(m_south, 7, "Mixte", "Duo", 2, Hms(0, 2, 0));
  m_doc.RecomputeRunnerRanks();
  ASSERT_TRUE(WriteTeamRanking(m_doc, PathOf("court.txt"), m_race, true));
  // Each group ranked from 1: the mixed team, the women's, then the men's (US Sud has one man
  // only).
  EXPECT_EQ(Read("court.txt"),
            "Platz\tTeam\tTeamNumber\tZeit\r\n"
            "1\tUS Sud\t1\t00:02:00\r\n"
            "1\tAC Nord\t1\t00:01:10\r\n"
            "1\tAC Nord\t1\t00:02:20\r\n");
  ASSERT_TRUE(WriteTeamRanking(m_doc, PathOf("equipes.txt"), m_race, false));
  const std::string text = Read("equipes.txt");
  // The fourth field tells the groups apart: X, F or M. US Sud has no code, hence two tabs in a
  // row.
  EXPECT_NE(text.find("\r\nUS Sud\t\t1\tX\t"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nAC Nord\tACN\t1\tF\t"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nAC Nord\tACN\t1\tM\t"), std::string::npos) << text;
}

TEST_F(TeamRankingExportTest, CommandsAskRaceAndFileAndWriteInEnglishWithUsResources) {
  testkit::WriteFile(m_dir / "RimboLoc.dat", "33251\tUS\n");
  LoadStringOverrides(PathOf("RimboLoc.dat"));
  m_ui.QueueFile(PathOf("teams"));
  OnExportTeamClt(m_doc);
  EXPECT_EQ(Read("teams.txt").substr(0, 17), "Team\tTeamCode\tTea");
  EXPECT_EQ(m_ui.FileChoosers().back().fileName, "Cross de Noël.txt") << "the competition's name";
  m_ui.QueueFile(PathOf("short"));
  TumiExportTeamClt(m_doc);
  // The short export proposes a prefix and the race's name, where the full one proposes the
  // competition's.
  EXPECT_EQ(m_ui.FileChoosers().back().fileName, "Short-TeamRk-Cross.txt");
  // This header starts with Platz under the US resources too.
  EXPECT_EQ(Read("short.txt").substr(0, 6), "Platz\t");
  // A file that cannot be made is told.
  m_ui.QueueFile(PathOf("absent/teams.txt"));
  // The queued text is the end of the path here, not the write-error text that the club synthesis
  // is given.
  m_ui.QueueAnswer(ui::IDOK, "absent/teams.txt");
  OnExportTeamClt(m_doc);
}

}  // namespace
