/*
 * Exercises the export of relay laps to a tab-separated text file, comparing the written rows and
 * the returned number with values worked out by hand. The fixture builds relay races and, where a
 * test needs one, saves a separate competition file of members. Each test then pushes passings
 * straight into a team and calls ExportRelayLaps. The bib stored in a passing is what links a lap
 * to a member, looked up in the members file or in the open competition.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "export_fixture.h"
#include "model/competition_options.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/ori_desc.h"

namespace {

using optest::Hms;

class RelayLapsTest : public optest::ExportTest {
 protected:
  /// A competition file holding the members (bib, last name, first name).
  void WriteMembersFile(const std::string& name,
                        std::initializer_list<std::tuple<int32_t, const char*, const char*>> members) {
    {
      // The inner block destroys members_doc before the globals below are pointed at m_doc again.
      CRimboDoc members_doc;
      members_doc.GetCourseList().push_back(std::make_unique<CCourse>());
      CCourse* race = members_doc.GetCourseList().back().get();
      race->m_strName = "Membres";
      for (const auto& [bib, last, first] : members) {
        members_doc.AddRunner(std::make_unique<CRunner>(true));
        CRunner* r = members_doc.GetRunnerList().back().get();
        r->m_pCourse = race;
        r->m_nBib = bib;
        r->m_strLastName = last;
        r->m_strFirstName = first;
      }
      // The members file has its own additional-information labels.
      members_doc.m_userFieldDescs[0].m_strLabel = "Relayeur";
      // A failed assertion returns from this helper only: the calling test goes on, and the two
      // lines that restore the globals are skipped.
      ASSERT_TRUE(members_doc.SaveDocument(PathOf(name), false));
    }
    g_pCurrentDoc = &m_doc;
    SetCompetitionOptions(&m_doc);
  }

  // An empty membersFile means that members are looked up among the runners of the open
  // competition.
  CCourse* AddRelayRace(const std::string& name, const std::string& membersFile) {
    CCourse* race = AddRace(name, Hms(9, 0, 0));
    race->m_nRaceType = CCourse::kRelay;
    race->m_strRelayMembersFile = membersFile;
    race->m_wDetectorCount = 2;
    race->GetDetector(0).m_strId = "REL";
    race->GetDetector(0).m_wRole = CDozDetector::kRoleIntermediate;
    race->GetDetector(0).m_nMaxPassings = 10;
    race->GetDetector(1).m_strId = "ARR";
    race->GetDetector(1).m_wRole = CDozDetector::kRoleArrival;
    for (int d = 0; d < 2; ++d) race->GetDetector(d).m_referenceTime = race->m_startTime;
    return race;
  }
};

TEST_F(RelayLapsTest, EveryPassingWithItsMemberFromTheMembersFileOrTheOpenCompetition) {
  WriteMembersFile("members.zel", {{101, "Rapide", "Ana"}, {102, "Vive", "Bea"}});
  // Differs from the "Relayeur" label saved in the members file, so a label left behind by loading
  // that file would show at the end of the test.
  GetOriDesc(0).m_strLabel = "Taille";
  CCourse* solo = AddRace("Individuel");
  CCourse* relay = AddRelayRace("Relais A", PathOf("members.zel"));
  CCourse* local = AddRelayRace("Relais B", "");

  CRunner* team = AddRunner(relay, 10, "Les Rapides", "Equipe", 0);
  // The handicap shortens the first lap only: 9:10:00 less the 9:00:00 start less 1 minute gives
  // 00:09:00. The later laps run from passing to passing, 9:25:30 less 9:10:00 giving 00:15:30.
  team->m_handicap = Hms(0, 1, 0);
  team->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 10, 0), "REL", 101));
  team->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 25, 30), "REL", 102));
  // Bib 999 belongs to no member, so the expected row falls back to the team's own bib 10 and
  // name.
  team->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 41, 0, 500), "ARR", 999));
  AddRunner(relay, 20, "Les Absents", "", 0);  // no passing: counted, no line
  CRunner* other = AddRunner(local, 30, "Locaux", "B", 1);
  other->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 20, 0), "REL", 301));
  AddRunner(local, 301, "Local", "Louise", 1);
  AddRunner(solo, 1, "Solo", "S", 0, Hms(0, 30, 0));
  const std::string categoriesBefore = m_doc.m_categories.GetName(0, 7);

  // The result counts the runners of the relay races, not the lines: bibs 10 and 20 in one race,
  // 30 and 301 in the other. That the file also has four lap lines is a coincidence.
  EXPECT_EQ(m_doc.ExportRelayLaps(PathOf("laps.txt")), 4);
  EXPECT_EQ(Read("laps.txt"),
            "Race\tRanking\tTeamBib\tTeamLastname\tTeamFirstname\tDetectionIndex\tRunnerBib"
            "\tRunnerLastname\tRunnerFirstname\tLapTime\r\n"
            "Relais A\t1\t10\tLes Rapides\tEquipe\t1\t101\tRapide\tAna\t00:09:00.00\r\n"
            "Relais A\t1\t10\tLes Rapides\tEquipe\t2\t102\tVive\tBea\t00:15:30.00\r\n"
            "Relais A\t1\t10\tLes Rapides\tEquipe\t3\t10\tLes Rapides\tEquipe\t00:15:30.50\r\n"
            "Relais B\t0\t30\tLocaux\tB\t1\t301\tLocal\tLouise\t00:20:00.00\r\n");
  // What loading the members file replaced is back.
  EXPECT_EQ(GetOriDesc(0).m_strLabel, "Taille");
  EXPECT_EQ(m_doc.m_categories.GetName(0, 7), categoriesBefore);
  EXPECT_EQ(g_pCurrentDoc, &m_doc);
  // Emptied again so that the label does not outlive this test.
  GetOriDesc(0).m_strLabel.clear();
}

TEST_F(RelayLapsTest, NoRelayTeamGivesTheHeaderOnlyAndAMissingFolderMinusTwo) {
  AddRunner(AddRace("Individuel"), 1, "Solo", "S", 0, Hms(0, 30, 0));
  // The individual runner is not counted, yet the file is still written with its header.
  EXPECT_EQ(m_doc.ExportRelayLaps(PathOf("laps.txt")), 0);
  EXPECT_EQ(Read("laps.txt"),
            "Race\tRanking\tTeamBib\tTeamLastname\tTeamFirstname\tDetectionIndex\tRunnerBib"
            "\tRunnerLastname\tRunnerFirstname\tLapTime\r\n");
  EXPECT_EQ(m_doc.ExportRelayLaps(PathOf("missing/laps.txt")), -2);
}

TEST_F(RelayLapsTest, MembersFileThatCannotBeReadFallsBackToTheOpenCompetition) {
  CCourse* relay = AddRelayRace("Relais", PathOf("absent.zel"));
  CRunner* team = AddRunner(relay, 10, "Equipe", "E", 0);
  team->m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 10, 0), "REL", 11));
  AddRunner(relay, 11, "Membre", "Local", 0);
  m_ui.QueueAnswer(ui::IDOK, "absent.zel");
  // Bibs 10 and 11 both count, although only the first has a passing and thus a line.
  EXPECT_EQ(m_doc.ExportRelayLaps(PathOf("laps.txt")), 2);
  EXPECT_NE(Read("laps.txt").find("Relais\t0\t10\tEquipe\tE\t1\t11\tMembre\tLocal\t00:10:00.00\r\n"),
            std::string::npos)
      << Read("laps.txt");
}

}  // namespace
