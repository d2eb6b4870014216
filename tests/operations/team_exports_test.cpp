// The club results synthesis and the team-name split: files against lines written by hand.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "export_fixture.h"
#include "operations/team_exports.h"
#include "testkit/testkit.h"

namespace {

using optest::Hms;

class TeamExportsTest : public optest::ExportTest {};

TEST_F(TeamExportsTest, SplitTeamNumberReadsTheNumberAfterTheLastDash) {
  struct Case {
    const char* name;
    const char* club;
    int32_t number;
  };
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
    std::string club = "old";
    int32_t number = 0;
    SplitTeamNumber(c.name, club, number);
    EXPECT_EQ(club, c.club);
    EXPECT_EQ(number, c.number);
  }
}

TEST_F(TeamExportsTest, SynthesisOfTwoClubsAndThreeRacesWithEmptyPairs) {
  CCourse* tenKm = AddRace("10 km");
  tenKm->m_dDistance = 10.0;
  CCourse* semi = AddRace("Semi");
  semi->m_dDistance = 21.0975;
  CCourse* kids = AddRace("Enfants");
  kids->m_dDistance = 1.2;
  CTeam* north = AddClub("AC Nord");
  CTeam* south = AddClub("US Sud");
  const auto member = [&](CTeam* club, CCourse* race, const CChrono& time) {
    CRunner* r = AddRunner(race, 0, "N", "P", 0, time);
    r->m_pTeam = club;
    return r;
  };
  member(north, tenKm, Hms(0, 40, 0));
  member(north, tenKm, Hms(0, 45, 0));
  member(north, tenKm, Hms(0, 50, 0))->m_bStopped = 1;
  member(north, tenKm, CChrono())->m_bStarted = 0;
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

TEST_F(TeamExportsTest, SynthesisHeaderFollowsTheResourcesLanguage) {
  AddRace("10 km");
  testkit::WriteFile(m_dir / "RimboLoc.dat", "33251\tUS\n");
  LoadStringOverrides(PathOf("RimboLoc.dat"));
  EXPECT_EQ(ClubSynthesisHeader(),
            "Team\tRace\tRegistered\tStarted\tStopped\tDisqualified\tArrived\tTotalDistance\n");
  testkit::WriteFile(m_dir / "RimboLoc.dat", "33251\tFR\n");
  LoadStringOverrides(PathOf("RimboLoc.dat"));
  EXPECT_EQ(ClubSynthesisHeader().substr(0, 5), "Club\t");
}

TEST_F(TeamExportsTest, SynthesisCommandAsksTheFileAndTellsTheOutcome) {
  AddRace("10 km");
  AddClub("AC Nord");
  m_ui.QueueFile(PathOf("synthese"));
  m_ui.QueueAnswer(ui::IDOK, "Export terminé");
  OnTeamResults(m_doc);
  EXPECT_EQ(Read("synthese.txt").substr(0, 5), "Club\t");
  EXPECT_EQ(m_ui.FileChoosers().back().fileName, "");
  // A file that cannot be made: told, and nothing is left there.
  m_ui.QueueFile(PathOf("absent/synthese.txt"));
  m_ui.QueueAnswer(ui::IDOK, "Erreur d'écriture fichier");
  OnTeamResults(m_doc);
  EXPECT_FALSE(std::filesystem::exists(PathOf("absent/synthese.txt")));
}

}  // namespace
