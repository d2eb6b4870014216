// The team ranking builder: small races per kind and scoring mode, ranks and points worked out
// by hand.

#include "operations/team_ranking.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "model/team.h"

namespace {

using optest::Hms;

// A test fills m_doc with clubs and runners; Rank then copies them into m_work and ranks the
// copies. m_out receives pointers to the copied runners, which Order and Teams turn into text to
// compare, so it can be read only while the same m_work lives. The names below are made public
// because a TEST_F body belongs to a derived class, whose lambdas could not reach protected
// members through a TeamRankingTest reference.
class TeamRankingTest : public optest::ExportTest {
 public:
  // The table's rows build their races through these.
  using ExportTest::AddClub;
  using ExportTest::m_doc;

 protected:
  void SetUp() override {
    ExportTest::SetUp();
    Restart();
  }

  // An empty race and the settings every row starts from: kind 0, teams of 3, no substitutes,
  // ranked by time, points from the general rank.
  void Restart() {
    // The copies and the pointers into them go first. Runners then leave the document before the
    // clubs, markers and races they point to.
    m_work.reset();
    m_out.clear();
    static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
    m_doc.GetTeamList().clear();
    m_doc.GetMarkerList().clear();
    m_doc.GetCourseList().clear();
    // Clearing the course list ends the former race, so m_race has to be set again before a runner
    // is added.
    m_race = AddRace("Cross");
    m_doc.m_nTeamGenderMode = 0;
    m_doc.m_wTeamRunnerCount = 3;
    m_doc.m_wMenTeamRunnerCount = 3;
    m_doc.m_wWomenTeamRunnerCount = 3;
    m_doc.m_wMixedTeamRunnerCount = 3;
    // A small value is a number of substitutes; 77, 78, 79 and 99 select a scoring mode in the
    // tests below.
    m_doc.m_nSubstituteCount = 0;
    m_doc.m_bExtraRunnersAsTeams = 0;
    // 1 ranks by time, 2 by points.
    m_doc.m_wTeamSortKind = 1;
    m_doc.m_wTeamTieBreak = 0;
    m_doc.m_bPointsFromGeneralRank = 1;
    // Set to 1, this makes points decide even when the sort kind says time, as the last table row
    // shows.
    m_doc.m_bLanesCarryBibs = 0;
  }

 public:
  /// A runner of the club; `minutes` < 0 leaves it without time.
  CRunner* Member(CTeam* club, int32_t bib, uint16_t sex, int32_t minutes) {
    // Minutes are split into hours and minutes, so 214 gives 3:34:00. The bib goes into the name
    // to keep runners apart.
    CRunner* r = AddRunner(m_race, bib, "N" + std::to_string(bib), "P", sex,
                           minutes >= 0 ? Hms(minutes / 60, minutes % 60, 0) : CChrono());
    r->m_pTeam = club;
    return r;
  }
  // Both marks are needed to describe a non-starter: no time, and the started flag off.
  CRunner* NonStarter(CTeam* club, int32_t bib) {
    CRunner* r = Member(club, bib, 0, -1);
    r->m_bStarted = 0;
    return r;
  }

 protected:
  int32_t Rank(int32_t limit = 0, std::string_view filter = {}) {
    // Fresh copies at each call, so a run sees the document as it is now and no result of an
    // earlier run. Pointers taken from the former m_work are dead after this line.
    m_work = std::make_unique<CTeamRankingWork>(m_doc);
    // The false passed here keeps substitutes out of the counted members; they are still returned
    // and marked.
    return ComputeTeamRanking(m_doc, m_race, m_work->Runners(), m_work->Teams(), m_out, limit,
                              false, filter);
  }

  /// "bib:team:position" per returned runner, "*" after a substitute.
  std::string Order() const {
    std::string text;
    for (const CRunner* r : m_out) {
      if (!text.empty()) text += ' ';
      // Positions start at 1 in each team and run on through the substitutes: Beta's third, a
      // substitute with bib 7, reads 7:Beta:3*.
      text += std::to_string(r->m_nBib) + ':' + r->m_pTeam->m_strName + ':' +
              std::to_string(r->m_wTeamRankingValue) + (r->m_bTeamSubstitute ? "*" : "");
    }
    return text;
  }

  /// "team rank points time" per returned team, in order, " | " between teams.
  std::string Teams() const {
    std::string text;
    for (const CRunner* r : m_out) {
      // The member in position 1 stands for its team, so a team is printed once, in the order of
      // m_out.
      if (r->m_wTeamRankingValue != 1) continue;
      const CTeam& t = *r->m_pTeam;
      // In kind 1 a club can have one result per sex group, so the index follows the sex of the
      // team's first member; in the other kinds results are at index 0. This is how club A can
      // appear three times in one row, each time with its own points and time.
      const int32_t b = m_doc.m_nTeamGenderMode == 1 ? GetTeamGroupOfSex(r->m_wSex) : 0;
      if (!text.empty()) text += " | ";
      text += t.m_strName + " #" + std::to_string(t.TeamRank(b)) + " p" +
              std::to_string(t.TeamPoints(b)) + " " + t.TeamTime(b).FormatHMS();
    }
    return text;
  }

  // Searches the copies, numbered teams included, and gives null for an unknown name. Results have
  // to be read here, since the document's own clubs receive none.
  const CTeam* Find(const std::string& name) const {
    for (const auto& team : m_work->Teams())
      if (team->m_strName == name) return team.get();
    return nullptr;
  }

  CCourse* m_race = nullptr;
  std::unique_ptr<CTeamRankingWork> m_work;
  std::vector<CRunner*> m_out;
};

TEST_F(TeamRankingTest, TeamsFormedAndRankedInEachKindAndMode) {
  struct Case {
    const char* why;
    std::function<void(TeamRankingTest&)> build;
    // The number of teams kept in each ranked block; 0 sets no limit.
    int32_t limit;
    const char* order;
    const char* teams;
    // What ComputeTeamRanking returns, added up over the blocks: 6 for two teams in each of three.
    // The row of mode 79 expects 1 although two teams are listed.
    int32_t result;
  };
  using T = TeamRankingTest;
  const Case cases[] = {
      {"kind 0, size 3, one substitute: 5 finishers give 3 counted and a substitute; a club of "
       "2 finishers is left out",
       [](T& t) {
         // Times are 10 to 14 minutes: the first three give 33 minutes and 1 + 2 + 3 = 6 points.
         // Bib 4 is returned as substitute and adds to neither; bib 5 is not returned.
         t.m_doc.m_nSubstituteCount = 1;
         CTeam* a = t.AddClub("A");
         for (int i = 1; i <= 5; ++i) t.Member(a, i, 0, 9 + i);
         CTeam* b = t.AddClub("B");
         t.Member(b, 6, 0, 15);
         t.Member(b, 7, 0, 16);
       },
       0, "1:A:1 2:A:2 3:A:3 4:A:4*", "A #1 p6 00:33:00", 1},
      {"grouping: the club's first 3 form its team 1, its team 2 of 2 is incomplete",
       [](T& t) {
         // Although one substitute is allowed, bib 4 is not returned as one: grouping puts it in
         // the club's second team, which is one runner short.
         t.m_doc.m_nSubstituteCount = 1;
         t.m_doc.m_bExtraRunnersAsTeams = 1;
         CTeam* a = t.AddClub("A");
         for (int i = 1; i <= 5; ++i) t.Member(a, i, 0, 9 + i);
       },
       0, "1:A - 1:1 2:A - 1:2 3:A - 1:3", "A - 1 #1 p6 00:33:00", 1},
      {"kind 2, at least 1 man and 1 woman, size 3: men 1, 2, 7 and women 3, 9 give one team "
       "of ranks 1, 2, 3; man 7 and woman 9 are too few for another",
       [](T& t) {
         t.m_doc.m_nTeamGenderMode = 2;
         t.m_doc.m_wMenTeamRunnerCount = 1;
         t.m_doc.m_wWomenTeamRunnerCount = 1;
         CTeam* a = t.AddClub("A");
         CTeam* other = t.AddClub("Z");
         // Z fills the ranks between A's runners and, being outside team ranking, forms no team
         // itself.
         other->m_bInTeamRanking = 0;
         const int sexes[] = {0, 0, 1, 0, 0, 0, 0, 0, 1};
         for (int rank = 1; rank <= 9; ++rank) {
           const bool ofA = rank == 1 || rank == 2 || rank == 7 || rank == 3 || rank == 9;
           t.Member(ofA ? a : other, rank, static_cast<uint16_t>(sexes[rank - 1]), 9 + rank);
         }
       },
       0, "1:A:1 2:A:2 3:A:3", "A #1 p6 00:33:00", 1},
      {"kind 2 with a size below the two minimums: teams of 2 for this ranking, the first kept",
       [](T& t) {
         // A size of 1 cannot hold one man and one woman, so 1 + 1 = 2 is used. Man 1 and woman 3
         // give 1 + 3 = 4 points and 22 minutes. Bibs 2 and 4 could form a second team, but
         // without grouping the club keeps one.
         t.m_doc.m_nTeamGenderMode = 2;
         t.m_doc.m_wTeamRunnerCount = 1;
         t.m_doc.m_wMenTeamRunnerCount = 1;
         t.m_doc.m_wWomenTeamRunnerCount = 1;
         CTeam* a = t.AddClub("A");
         t.Member(a, 1, 0, 10);
         t.Member(a, 2, 0, 11);
         t.Member(a, 3, 1, 12);
         t.Member(a, 4, 1, 13);
       },
       0, "1:A:1 3:A:2", "A #1 p4 00:22:00", 1},
      {"a runner without bib and the runners of a club outside team ranking never count",
       [](T& t) {
         t.m_doc.m_wTeamRunnerCount = 2;
         CTeam* a = t.AddClub("A");
         t.Member(a, 0, 0, 10);
         t.Member(a, 2, 0, 11);
         t.Member(a, 3, 0, 12);
         CTeam* x = t.AddClub("X");
         // X still takes general ranks 1 and 2, and the runner without bib rank 3, though none of
         // them can be in a team. Bibs 2 and 3 are therefore fourth and fifth: 9 points.
         x->m_bInTeamRanking = 0;
         t.Member(x, 4, 0, 8);
         t.Member(x, 5, 0, 9);
       },
       0, "2:A:1 3:A:2", "A #1 p9 00:23:00", 1},
      {"points, tie broken by the team time",
       [](T& t) {
         // A has 1 + 4 points and B 2 + 3, so 5 each; B leads with 23 minutes against 30.
         t.m_doc.m_wTeamRunnerCount = 2;
         t.m_doc.m_wTeamSortKind = 2;
         CTeam* a = t.AddClub("A");
         CTeam* b = t.AddClub("B");
         t.Member(a, 1, 0, 10);
         t.Member(b, 2, 0, 11);
         t.Member(b, 3, 0, 12);
         t.Member(a, 4, 0, 20);
       },
       0, "2:B:1 3:B:2 1:A:1 4:A:2", "B #1 p5 00:23:00 | A #2 p5 00:30:00", 2},
      {"points in cross mode 79: a team of two non-starters has 0 points and comes last",
       [](T& t) {
         t.m_doc.m_wTeamRunnerCount = 2;
         t.m_doc.m_wTeamSortKind = 2;
         // AAA is entered first, sorts first by name and has fewer points than B's 3, so none of
         // these explains its last place: a team with 0 points goes behind one that has points.
         t.m_doc.m_nSubstituteCount = 79;
         CTeam* aaa = t.AddClub("AAA");
         CTeam* b = t.AddClub("B");
         t.Member(b, 1, 0, 10);
         t.Member(b, 2, 0, 11);
         t.NonStarter(aaa, 3);
         t.NonStarter(aaa, 4);
       },
       0, "1:B:1 2:B:2 3:AAA:1 4:AAA:2", "B #1 p3 00:21:00 | AAA #2 p0 00:00:00", 1},
      {"points tied (7 each, 25 minutes each), tie-break by the third arrival: the team whose "
       "third is a non-starter (unset) comes last",
       [](T& t) {
         t.m_doc.m_wTeamRunnerCount = 2;
         t.m_doc.m_wTeamSortKind = 2;
         // Alpha has ranks 1 + 6 and 10 + 15 minutes, Beta 3 + 4 and 12 + 13, so points and time
         // are equal. The third arrival decides, and Alpha's unset one has to rank after Beta's 16
         // minutes instead of passing for a smaller time.
         t.m_doc.m_wTeamTieBreak = 768;
         t.m_doc.m_nSubstituteCount = 77;
         CTeam* alpha = t.AddClub("Alpha");
         CTeam* beta = t.AddClub("Beta");
         // Ranks 1 to 8: Alpha 1 and 6, Beta 3, 4 and 7, clubs of one runner 2, 5 and 8.
         const int32_t owner[] = {0, 2, 1, 1, 2, 0, 1, 2};
         for (int rank = 1; rank <= 8; ++rank) {
           // Owner 2 stands for a new club at that rank. With a single runner it cannot form a
           // team of 2 and only spaces out the ranks.
           CTeam* club = owner[rank - 1] == 0   ? alpha
                         : owner[rank - 1] == 1 ? beta
                                                : t.AddClub("C" + std::to_string(rank));
           t.Member(club, rank, 0, 9 + rank);
         }
         t.NonStarter(alpha, 9);
       },
       0, "3:Beta:1 4:Beta:2 7:Beta:3* 1:Alpha:1 6:Alpha:2 9:Alpha:3*",
       "Beta #1 p7 00:25:00 | Alpha #2 p7 00:25:00", 2},
      {"average mode, teams of 4: 10, 12, 14 and 16 minutes average 13 minutes",
       [](T& t) {
         t.m_doc.m_wTeamRunnerCount = 4;
         // (10 + 12 + 14 + 16) / 4 = 13 minutes, while the points remain a sum: 1 + 2 + 3 + 4 =
         // 10.
         t.m_doc.m_nSubstituteCount = 99;
         CTeam* a = t.AddClub("A");
         t.Member(a, 1, 0, 10);
         t.Member(a, 2, 0, 12);
         t.Member(a, 3, 0, 14);
         t.Member(a, 4, 0, 16);
       },
       0, "1:A:1 2:A:2 3:A:3 4:A:4", "A #1 p10 00:13:00", 1},
      {"cross mode 78, 6 entrants, 3 finishers: a non-starter costs E+2, a disqualified "
       "member E+6, an abandon F+2",
       [](T& t) {
         t.m_doc.m_wTeamSortKind = 2;
         // With E = 6 and F = 3, A has 1 + 8 + 12 = 21 points and B 2 + 3 + 5 = 10. The
         // disqualified and the stopped runner have times, yet they take no rank and add nothing
         // to the team time, so A stays at 10 minutes.
         t.m_doc.m_nSubstituteCount = 78;
         CTeam* a = t.AddClub("A");
         CTeam* b = t.AddClub("B");
         t.Member(a, 1, 0, 10);
         t.NonStarter(a, 2);
         t.Member(a, 3, 0, 11)->m_bDisqualified = 1;
         t.Member(b, 4, 0, 12);
         t.Member(b, 5, 0, 13);
         t.Member(b, 6, 0, 14)->m_bStopped = 1;
       },
       0, "4:B:1 5:B:2 6:B:3 1:A:1 2:A:2 3:A:3",
       "B #1 p10 00:25:00 | A #2 p21 00:10:00", 2},
      {"cross mode 77, 5 entrants, teams of 2: a second non-starter makes the points 2 x 5",
       [](T& t) {
         t.m_doc.m_wTeamRunnerCount = 2;
         t.m_doc.m_wTeamSortKind = 2;
         // A's points are not the sum of its members' here: with two non-starters the whole is set
         // to 10. B has 2 + 3 = 5. A's third member, beyond the team size, is returned as a
         // substitute in this mode.
         t.m_doc.m_nSubstituteCount = 77;
         CTeam* a = t.AddClub("A");
         CTeam* b = t.AddClub("B");
         t.Member(a, 1, 0, 10);
         t.NonStarter(a, 2);
         t.NonStarter(a, 3);
         t.Member(b, 4, 0, 11);
         t.Member(b, 5, 0, 12);
       },
       0, "4:B:1 5:B:2 1:A:1 2:A:2 3:A:3*", "B #1 p5 00:23:00 | A #2 p10 00:10:00", 2},
      {"kind 1: mixed, women's then men's teams, each ranked from 1, two a block at most",
       [](T& t) {
         t.m_doc.m_nTeamGenderMode = 1;
         t.m_doc.m_wMenTeamRunnerCount = 2;
         t.m_doc.m_wWomenTeamRunnerCount = 1;
         t.m_doc.m_wMixedTeamRunnerCount = 1;
         // Bibs run on across the clubs, a minute apart: A has 1 to 4, B 5 to 8, C 9 to 12. The
         // limit of 2 holds in each block, so C is cut from all three. Points are general ranks:
         // A's woman scores 3, not 1.
         int32_t bib = 0;
         for (const char* name : {"A", "B", "C"}) {
           CTeam* club = t.AddClub(name);
           for (const uint16_t sex : {0, 0, 1, 2}) {
             ++bib;
             t.Member(club, bib, sex, 10 + bib);
           }
         }
       },
       2, "4:A:1 8:B:1 3:A:1 7:B:1 1:A:1 2:A:2 5:B:1 6:B:2",
       "A #1 p4 00:14:00 | B #2 p8 00:18:00 | A #1 p3 00:13:00 | B #2 p7 00:17:00 | "
       "A #1 p3 00:23:00 | B #2 p11 00:31:00",
       6},
      {"kind 1, average mode: women's team on sex ranks, men's team averaged",
       [](T& t) {
         t.m_doc.m_nTeamGenderMode = 1;
         t.m_doc.m_wMenTeamRunnerCount = 2;
         t.m_doc.m_wWomenTeamRunnerCount = 1;
         // In this mode the woman, third overall, scores her rank among women, 1, although the
         // settings ask for the general rank. The men average (10 + 12) / 2 = 11 minutes.
         t.m_doc.m_nSubstituteCount = 99;
         CTeam* a = t.AddClub("A");
         t.Member(a, 1, 0, 10);
         t.Member(a, 2, 0, 12);
         t.Member(a, 3, 1, 14);
       },
       0, "3:A:1 1:A:1 2:A:2", "A #1 p1 00:14:00 | A #1 p3 00:11:00", 2},
      {"kind 1 with grouping: the men and the women of a club numbered apart",
       [](T& t) {
         t.m_doc.m_nTeamGenderMode = 1;
         t.m_doc.m_wMenTeamRunnerCount = 2;
         t.m_doc.m_wWomenTeamRunnerCount = 1;
         // Numbering restarts in each group, so A - 1 names both a women's team, bib 5, and a
         // men's team, bibs 1 and 2. A name alone does not identify a team in this combination.
         t.m_doc.m_bExtraRunnersAsTeams = 1;
         CTeam* a = t.AddClub("A");
         for (int bib = 1; bib <= 6; ++bib)
           t.Member(a, bib, static_cast<uint16_t>(bib <= 4 ? 0 : 1), 9 + bib);
       },
       0, "5:A - 1:1 6:A - 2:1 1:A - 1:1 2:A - 1:2 3:A - 2:1 4:A - 2:2",
       "A - 1 #1 p5 00:14:00 | A - 2 #2 p6 00:15:00 | A - 1 #1 p3 00:21:00 | "
       "A - 2 #2 p7 00:25:00",
       4},
      {"a cross-country race competition ranks by points whatever the setting",
       [](T& t) {
         t.m_doc.m_wTeamRunnerCount = 2;
         // The sort kind is still 1, by which A would win with 21 minutes against 22. B leads with
         // 2 + 3 = 5 points against 1 + 5 = 6, as C's runner takes rank 4.
         t.m_doc.m_bLanesCarryBibs = 1;
         CTeam* a = t.AddClub("A");
         CTeam* b = t.AddClub("B");
         t.Member(a, 1, 0, 5);
         t.Member(b, 2, 0, 10);
         t.Member(b, 3, 0, 12);
         t.Member(t.AddClub("C"), 4, 0, 14);
         t.Member(a, 5, 0, 16);
       },
       0, "2:B:1 3:B:2 1:A:1 5:A:2", "B #1 p5 00:22:00 | A #2 p6 00:21:00", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The rows share one fixture object, so each starts again from the base settings and build
    // changes only what it needs. Rank has to run before Order and Teams, which read what it
    // leaves in m_out.
    Restart();
    c.build(*this);
    EXPECT_EQ(Rank(c.limit), c.result);
    EXPECT_EQ(Order(), c.order);
    EXPECT_EQ(Teams(), c.teams);
  }
}

TEST_F(TeamRankingTest, AverageModeKeepsTheSumAsTotal) {
  m_doc.m_wTeamRunnerCount = 4;
  m_doc.m_nSubstituteCount = 99;
  CTeam* a = AddClub("A");
  for (int i = 0; i < 4; ++i) Member(a, i + 1, 0, 10 + 2 * i);
  ASSERT_EQ(Rank(), 1);
  const CTeam* team = Find("A");
  ASSERT_NE(team, nullptr);
  // TeamTime holds the average, 52 / 4, and TeamTotalTime keeps the sum.
  EXPECT_EQ(team->TeamTime(0), Hms(0, 13, 0));
  EXPECT_EQ(team->TeamTotalTime(0), Hms(0, 52, 0));
  EXPECT_EQ(team->CountedMembers(0), 4);
  EXPECT_EQ(team->FirstArrivalTime(0), Hms(0, 10, 0));
  EXPECT_EQ(team->SecondArrivalTime(0), Hms(0, 12, 0));
  EXPECT_EQ(team->ThirdArrivalTime(0), Hms(0, 14, 0));
  // With four members, the last but one is also the third: 14 minutes.
  EXPECT_EQ(team->LastButOneArrivalTime(0), Hms(0, 14, 0));
  EXPECT_EQ(team->LastArrivalTime(0), Hms(0, 16, 0));
}

TEST_F(TeamRankingTest, CrossPenaltiesAreCountedPerKind) {
  // The race of the mode 78 table row again, this time checked by kind of penalty, which the total
  // points cannot show.
  m_doc.m_wTeamSortKind = 2;
  m_doc.m_nSubstituteCount = 78;
  CTeam* a = AddClub("A");
  Member(a, 1, 0, 10);
  NonStarter(a, 2);
  Member(a, 3, 0, 11)->m_bDisqualified = 1;
  CTeam* b = AddClub("B");
  Member(b, 4, 0, 12);
  Member(b, 5, 0, 13);
  Member(b, 6, 0, 14)->m_bStopped = 1;
  ASSERT_EQ(Rank(), 2);
  EXPECT_EQ(Find("A")->NonStarterCount(0), 1);
  EXPECT_EQ(Find("A")->DisqualifiedCount(0), 1);
  EXPECT_EQ(Find("A")->AbandonCount(0), 0);
  EXPECT_EQ(Find("B")->AbandonCount(0), 1);
  // Only ranks 2 and 3 are summed here: the abandon's penalty of 3 + 2 goes into B's 10 points but
  // not into this field.
  EXPECT_EQ(Find("B")->GeneralRankSum(0), 2 + 3);
}

TEST_F(TeamRankingTest, PointsPastTheSixteenBitFieldStayAtItsTop) {
  // Mode 77, teams of 250, 266 entrants: the second non-starter makes 250 x 266 = 66,500
  // points, more than the field holds.
  m_doc.m_wTeamRunnerCount = 250;
  m_doc.m_nSubstituteCount = 77;
  m_doc.m_wTeamSortKind = 2;
  CTeam* a = AddClub("A");
  // The minutes repeat every 50 runners and stay below 60, so A's finishers are all ahead of B's.
  for (int i = 1; i <= 249; ++i) Member(a, i, 0, 10 + i % 50);
  NonStarter(a, 250);
  NonStarter(a, 251);
  CTeam* b = AddClub("B");
  // Fifteen runners cannot form a team of 250; they are here to bring the entrants from 251 to
  // 266.
  for (int i = 0; i < 15; ++i) Member(b, 300 + i, 0, 200 + i);
  Rank();
  // Cut to 16 bits, 66,500 would wrap round to 964 and rank the team far too well; it has to stop
  // at the largest value.
  EXPECT_EQ(Find("A")->TeamPoints(0), 65535);
  EXPECT_EQ(Find("A")->NonStarterCount(0), 2);
}

TEST_F(TeamRankingTest, OrganisationFilterRanksAmongTheMatchingRunners) {
  m_doc.m_wTeamRunnerCount = 2;
  m_doc.m_wTeamSortKind = 2;
  m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
  // The list holds owning pointers, so adding the second marker does not move this one and the
  // address stays valid.
  CTeam* acme = m_doc.GetMarkerList().back().get();
  acme->m_strName = "ACME";
  m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
  CTeam* other = m_doc.GetMarkerList().back().get();
  other->m_strName = "Other";
  CTeam* a = AddClub("A");
  Member(a, 1, 0, 10)->m_pMarker = acme;
  Member(a, 2, 0, 11)->m_pMarker = other;
  Member(a, 3, 0, 12)->m_pMarker = acme;
  // The pattern is matched against the name of the runner's marker. Bib 2 drops out before ranks
  // are given, which makes 1 + 2 = 3 points and 10 + 12 = 22 minutes.
  ASSERT_EQ(Rank(0, "AC*"), 1);
  // Bib 3 is second among the runners of ACME.
  EXPECT_EQ(Order(), "1:A:1 3:A:2");
  EXPECT_EQ(Teams(), "A #1 p3 00:22:00");
  // An empty filter takes everyone, so bib 2 is back in the team.
  ASSERT_EQ(Rank(0, ""), 1);
  EXPECT_EQ(Order(), "1:A:1 2:A:2");
}

TEST_F(TeamRankingTest, TeamLimitLeavesNoStaleRank) {
  m_doc.m_wTeamRunnerCount = 1;
  CTeam* a = AddClub("A");
  CTeam* b = AddClub("B");
  Member(a, 1, 0, 10);
  Member(b, 2, 0, 11);
  // Rank would make new copies at each call; a leftover rank can show only when both runs use the
  // same m_work.
  m_work = std::make_unique<CTeamRankingWork>(m_doc);
  ASSERT_EQ(ComputeTeamRanking(m_doc, m_race, m_work->Runners(), m_work->Teams(), m_out, 0,
                               false, {}),
            2);
  // The same clubs ranked again with a limit of 1: B's rank of the first run is gone.
  ASSERT_EQ(ComputeTeamRanking(m_doc, m_race, m_work->Runners(), m_work->Teams(), m_out, 1,
                               false, {}),
            1);
  EXPECT_EQ(Order(), "1:A:1");
  // 0 stands for unranked. B was second after the first run, so the second run has to clear the
  // rank and not merely skip the team.
  EXPECT_EQ(Find("B")->TeamRank(0), 0);
}

TEST_F(TeamRankingTest, CompetitionClubsRunnersAndSettingsStayAsTheyWere) {
  // These settings make the run change as much as it can: size 1 is below the minimums 1 + 1, so a
  // larger size is used, and grouping creates numbered teams. Both changes have to stay in the
  // working copies.
  m_doc.m_nTeamGenderMode = 2;
  m_doc.m_wTeamRunnerCount = 1;
  m_doc.m_wMenTeamRunnerCount = 1;
  m_doc.m_wWomenTeamRunnerCount = 1;
  m_doc.m_bExtraRunnersAsTeams = 1;
  CTeam* a = AddClub("A");
  std::vector<CRunner*> runners;
  // Sexes alternate, so neighbouring bibs are one man and one woman, which gives three teams of 2.
  for (int i = 0; i < 6; ++i) runners.push_back(Member(a, i + 1, static_cast<uint16_t>(i % 2), 10 + i));
  m_doc.RecomputeRunnerRanks();
  // Saved before the run, to be compared with the document's ranks after it.
  std::vector<uint16_t> ranks;
  for (const CRunner* r : runners) ranks.push_back(r->m_wGeneralRank);
  ASSERT_EQ(Rank(), 3);
  EXPECT_EQ(Order(), "1:A - 1:1 2:A - 1:2 3:A - 2:1 4:A - 2:2 5:A - 3:1 6:A - 3:2");
  // The run used teams of 2; the competition keeps its setting of 1.
  EXPECT_EQ(m_doc.m_wTeamRunnerCount, 1);
  ASSERT_EQ(m_doc.GetTeamList().size(), 1u);
  EXPECT_EQ(m_doc.GetTeamList().front().get(), a);
  EXPECT_EQ(a->m_strName, "A");
  // The copied club was ranked under its numbered names; the document's club must show neither a
  // rank nor a time.
  EXPECT_EQ(a->TeamRank(0), 0);
  EXPECT_FALSE(a->TeamTime(0).IsSet());
  for (size_t i = 0; i < runners.size(); ++i) {
    EXPECT_EQ(runners[i]->m_pTeam, a);
    EXPECT_EQ(runners[i]->m_wGeneralRank, ranks[i]);
    EXPECT_EQ(runners[i]->m_bTeamSubstitute, 0);
    EXPECT_EQ(runners[i]->m_wTeamRankingValue, 0);
  }
  // The numbered teams are the copies', linked to the copied club.
  const CTeam* numbered = Find("A - 2");
  ASSERT_NE(numbered, nullptr);
  EXPECT_EQ(numbered->m_bNumberedTeam, 1);
  EXPECT_EQ(numbered->m_pParentTeam, Find("A"));
}

TEST_F(TeamRankingTest, MixedTeamsTakeTheMinimumsThenTheBetterHead) {
  TeamRankingRules rules;
  rules.kind = 2;
  rules.size = 3;
  rules.sizeMen = 1;
  rules.sizeWomen = 1;
  CTeam a;
  // BuildMixedTeams needs no document. This vector keeps the runners alive, while the list of
  // plain pointers, given in general order, is reduced by the call to the chosen ones.
  std::vector<std::unique_ptr<CRunner>> owned;
  std::vector<CRunner*> runners;
  // General order inside the club: men 1, 2, 7, women 3, 9, a mixed-sex entry 4.
  const struct {
    uint16_t rank;
    uint16_t sex;
  } members[] = {{1, 0}, {2, 0}, {3, 1}, {4, 2}, {7, 0}, {9, 1}};
  for (const auto& m : members) {
    owned.push_back(std::make_unique<CRunner>(true));
    owned.back()->m_pTeam = &a;
    owned.back()->m_wGeneralRank = m.rank;
    owned.back()->m_wSex = m.sex;
    runners.push_back(owned.back().get());
  }
  // The minimums take man 1 and woman 3, then the last place goes to the better of the next two,
  // man 2 against woman 9. The entry of sex 2 is not taken, though its rank 4 is better than 9.
  BuildMixedTeams(rules, runners);
  std::vector<uint16_t> ranks;
  for (const CRunner* r : runners) ranks.push_back(r->m_wGeneralRank);
  EXPECT_EQ(ranks, (std::vector<uint16_t>{1, 2, 3}));
  // Two women at least: the second team cannot be formed, the first takes women 3 and 9.
  rules.sizeWomen = 2;
  // The first call cut the list down to three, so it is filled again from the owners.
  runners.clear();
  for (const auto& r : owned) runners.push_back(r.get());
  // Man 1 and the two women fill the 3 places, which leaves man 2 out despite his better rank.
  BuildMixedTeams(rules, runners);
  ranks.clear();
  for (const CRunner* r : runners) ranks.push_back(r->m_wGeneralRank);
  EXPECT_EQ(ranks, (std::vector<uint16_t>{1, 3, 9}));
}

TEST_F(TeamRankingTest, CountedSubstitutesGiveArrivalsButNeverTimeOrPoints) {
  m_doc.m_wTeamRunnerCount = 2;
  m_doc.m_nSubstituteCount = 1;
  CTeam* a = AddClub("A");
  Member(a, 1, 0, 10);
  Member(a, 2, 0, 11);
  Member(a, 3, 0, 12);
  // Rank passes false for the counting of substitutes, so the ranking is called directly here with
  // true.
  m_work = std::make_unique<CTeamRankingWork>(m_doc);
  ASSERT_EQ(ComputeTeamRanking(m_doc, m_race, m_work->Runners(), m_work->Teams(), m_out, 0, true,
                               {}),
            1);
  EXPECT_EQ(Order(), "1:A:1 2:A:2 3:A:3*");
  const CTeam* team = Find("A");
  // Bib 3 counts as a member and gives the third and last arrival, yet the time stays 10 + 11
  // minutes and the points 1 + 2.
  EXPECT_EQ(team->CountedMembers(0), 3);
  EXPECT_EQ(team->TeamTime(0), Hms(0, 21, 0));
  EXPECT_EQ(team->TeamPoints(0), 3);
  EXPECT_EQ(team->ThirdArrivalTime(0), Hms(0, 12, 0));
  EXPECT_EQ(team->LastArrivalTime(0), Hms(0, 12, 0));
  // Without them, the substitute is marked and nothing of it counts.
  ASSERT_EQ(Rank(), 1);
  EXPECT_EQ(Order(), "1:A:1 2:A:2 3:A:3*");
  EXPECT_EQ(Find("A")->CountedMembers(0), 2);
  // With the substitute not counted, the last arrival falls back to bib 2's 11 minutes.
  EXPECT_EQ(Find("A")->LastArrivalTime(0), Hms(0, 11, 0));
}

}  // namespace
