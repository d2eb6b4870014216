// The triathlon team ranking and its data file: teams of three worked out by hand, the file
// against lines written by hand.

#include "operations/triathlon_teams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "model/team.h"
#include "operations/team_ranking.h"

namespace {

using optest::Hms;

// Builds one race with five clubs whose finish times are one minute apart, then checks the
// ranking, its text lines and the export command against it. SetUp enters the runners through
// Member, and each test starts from that field. The first two tests call BuildTriathlonTeamRanking
// on a CTeamRankingWork and read its teams or the ranked runners. The last two go through
// ExportTriathlonTeamCsv, so the file name and the expected message boxes have to be queued before
// the call.
class TriathlonTeamsTest : public optest::ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    // Must come before the first Member call, which enters its runner in m_race.
    m_race = AddRace("Tri");
    // Alpha, mixed: men 1, 2, 3, then woman 4 — timed on the woman, the third man left out.
    CTeam* alpha = AddClub("Alpha");
    Member(alpha, 1, 0, 60);
    Member(alpha, 2, 0, 61);
    Member(alpha, 3, 0, 62);
    Member(alpha, 4, 1, 63);
    // Beta, mixed: woman 5 first, men 6 and 7 — timed on the third.
    CTeam* beta = AddClub("Beta");
    Member(beta, 5, 1, 64);
    Member(beta, 6, 0, 65);
    Member(beta, 7, 0, 66);
    // Gamma: two women only, no team.
    CTeam* gamma = AddClub("Gamma");
    Member(gamma, 8, 1, 67);
    Member(gamma, 9, 1, 68);
    // Delta, men: the first three, timed on the third.
    CTeam* delta = AddClub("Delta");
    // Bibs 10 to 13 get 70 to 73 minutes, so the third man gives 01:12:00 and bib 13 is one too
    // many.
    for (int bib = 10; bib <= 13; ++bib) Member(delta, bib, 0, 60 + bib);
    // Epsilon, women; a fourth woman abandoned does not make it a team of four.
    CTeam* epsilon = AddClub("Epsilon");
    for (int bib = 14; bib <= 16; ++bib) Member(epsilon, bib, 1, 60 + bib);
    // Bib 17 has a time like a finisher; the stopped flag is what sets her apart.
    Member(epsilon, 17, 1, 77)->m_bStopped = 1;
  }

  // Splits the minutes into hours and minutes, so 63 becomes 01:03:00. The runner is returned so
  // that a caller can alter it further.
  CRunner* Member(CTeam* club, int32_t bib, uint16_t sex, int32_t minutes) {
    CRunner* r = AddRunner(m_race, bib, "Nom" + std::to_string(bib), "P", sex,
                           Hms(minutes / 60, minutes % 60, 0));
    r->m_pTeam = club;
    return r;
  }

  CCourse* m_race = nullptr;
};

TEST_F(TriathlonTeamsTest, TeamsOfThreeMixedThenWomenThenMen) {
  CTeamRankingWork work(m_doc);
  std::vector<CRunner*> ranked;
  // Four of the five clubs count, as Gamma has only two runners.
  EXPECT_EQ(BuildTriathlonTeamRanking(m_doc, m_race, work.Runners(), work.Teams(), ranked, {}), 4);
  std::string order;
  for (const CRunner* r : ranked) order += std::to_string(r->m_nBib) + ' ';
  // Mixed teams come first, then women, then men, although Delta's men are faster than Epsilon's
  // women. Bibs 3, 8, 9, 13 and 17 are absent.
  EXPECT_EQ(order, "1 2 4 5 6 7 14 15 16 10 11 12 ");
  struct Expect {
    const char* team;
    uint16_t sex;
    int32_t valid;
    uint16_t rank;
    int32_t minutes;
  };
  // Sex is 0 for men, 1 for women, 2 for mixed. Ranks restart in each category, so Alpha, Epsilon
  // and Delta are all first. The -1 for Gamma means there is no team time to check.
  const Expect expects[] = {{"Alpha", 2, 1, 1, 63}, {"Beta", 2, 1, 2, 66},
                            {"Gamma", 1, 0, 0, -1}, {"Delta", 0, 1, 1, 72},
                            {"Epsilon", 1, 1, 1, 76}};
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.team);
    const CTeam* team = nullptr;
    for (const auto& t : work.Teams())
      if (t->m_strName == e.team) team = t.get();
    // Stops the test here, since the checks below dereference the pointer.
    ASSERT_NE(team, nullptr);
    EXPECT_EQ(team->TriathlonSex(), e.sex);
    EXPECT_EQ(team->TriathlonTeamValid(), e.valid);
    EXPECT_EQ(team->TeamRank(e.sex), e.rank);
    if (e.minutes >= 0) {
      // Holds for times from 60 to 119 minutes: Alpha's 63 gives Hms(1, 3, 0).
      EXPECT_EQ(team->TeamTime(e.sex), Hms(1, e.minutes - 60, 0));
    }
  }
  // The competition's clubs carry nothing of it.
  for (const auto& club : m_doc.GetTeamList()) {
    // The results were read from the teams of the work object; the document's own clubs must still
    // show no category and no rank.
    EXPECT_EQ(club->TriathlonSex(), 0xFFFF);
    EXPECT_EQ(club->TeamRank(2), 0);
  }
}

TEST_F(TriathlonTeamsTest, DataLinesInWholeSecondsOrHundredths) {
  CTeamRankingWork work(m_doc);
  std::vector<CRunner*> ranked;
  ASSERT_EQ(BuildTriathlonTeamRanking(m_doc, m_race, work.Runners(), work.Teams(), ranked, {}), 4);
  // Set after the ranking is built: the same ranked list is formatted both ways.
  m_doc.m_bWholeSeconds = 1;
  // Each runner's line carries their own time and, at the end, the team's: Nom1 has 01:00:00 but
  // repeats Alpha's 01:03:00.
  EXPECT_EQ(FormatTriathlonTeamCsv(m_doc, ranked),
            "Nom1 P\tM\t1\t01:00:00\tAlpha\t1\tMIXTE\t01:03:00\n"
            "Nom2 P\tM\t2\t01:01:00\tAlpha\t1\tMIXTE\t01:03:00\n"
            "Nom4 P\tF\t4\t01:03:00\tAlpha\t1\tMIXTE\t01:03:00\n"
            "Nom5 P\tF\t5\t01:04:00\tBeta\t2\tMIXTE\t01:06:00\n"
            "Nom6 P\tM\t6\t01:05:00\tBeta\t2\tMIXTE\t01:06:00\n"
            "Nom7 P\tM\t7\t01:06:00\tBeta\t2\tMIXTE\t01:06:00\n"
            "Nom14 P\tF\t14\t01:14:00\tEpsilon\t1\tFEM\t01:16:00\n"
            "Nom15 P\tF\t15\t01:15:00\tEpsilon\t1\tFEM\t01:16:00\n"
            "Nom16 P\tF\t16\t01:16:00\tEpsilon\t1\tFEM\t01:16:00\n"
            "Nom10 P\tM\t10\t01:10:00\tDelta\t1\tMASC\t01:12:00\n"
            "Nom11 P\tM\t11\t01:11:00\tDelta\t1\tMASC\t01:12:00\n"
            "Nom12 P\tM\t12\t01:12:00\tDelta\t1\tMASC\t01:12:00\n");
  m_doc.m_bWholeSeconds = 0;
  const std::vector<CRunner*> first(ranked.begin(), ranked.begin() + 1);
  EXPECT_EQ(FormatTriathlonTeamCsv(m_doc, first),
            "Nom1 P\tM\t1\t01:00:00.00\tAlpha\t1\tMIXTE\t01:03:00.00\n");
}

TEST_F(TriathlonTeamsTest, FileAskedWithItsFilterAndWrittenWithCrLf) {
  m_doc.m_bWholeSeconds = 1;
  // Given without an extension; the result is read back below as tri.txt.
  m_ui.QueueFile(PathOf("tri"));
  m_ui.QueueAnswer(ui::IDOK, "Export terminé avec succès");
  ExportTriathlonTeamCsv(m_doc, m_race, "");
  ASSERT_FALSE(m_ui.FileChoosers().empty());
  const ui::FileDialogOptions& chooser = m_ui.FileChoosers().back();
  // A save chooser: a new name must be accepted.
  EXPECT_TRUE(chooser.save);
  EXPECT_EQ(chooser.title, "Export des données CSV");
  EXPECT_NE(chooser.filter.find("*.txt;*.csv"), std::string::npos) << chooser.filter;
  const std::string text = Read("tri.txt");
  // The lines end in CR LF in the file, where FormatTriathlonTeamCsv gives a bare line feed.
  const std::string first = "Nom1 P\tM\t1\t01:00:00\tAlpha\t1\tMIXTE\t01:03:00\r\n";
  EXPECT_EQ(text.substr(0, first.size()), first);
  size_t lines = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
    ++lines;
  // Four teams of three runners, one line each, with no heading line.
  EXPECT_EQ(lines, 12u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // A file that cannot be made is told, and nothing is left.
  m_ui.QueueFile(PathOf("absent/tri.csv"));
  // The folder "absent" is not created by the test, so the file has nowhere to go.
  m_ui.QueueAnswer(ui::IDOK, "Erreur de creation de fichier !");
  ExportTriathlonTeamCsv(m_doc, m_race, "");
  EXPECT_FALSE(std::filesystem::exists(PathOf("absent/tri.csv")));
}

TEST_F(TriathlonTeamsTest, NoCompleteTeamIsToldWithoutAskingAFile) {
  const CRunner* third = m_doc.GetRunnerList()[2].get();
  bool leaving = false;
  // Once the third runner is met, the flag stays set and the later ones leave too. Only Alpha's
  // first two men remain, one short of a team.
  static_cast<void>(m_doc.TakeRunnersOut([&](const CRunner& r) {
    leaving = leaving || &r == third;
    return leaving;
  }));
  m_ui.QueueAnswer(ui::IDOK, "Aucune équipe (complète) n'est arrivée...");
  ExportTriathlonTeamCsv(m_doc, m_race, "");
  // The refusal has to come before the file chooser is opened.
  EXPECT_TRUE(m_ui.FileChoosers().empty());
}

}  // namespace
