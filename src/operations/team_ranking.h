#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/runner_list.h"

class CCompetitionContents;
class CCourse;
class CRimboDoc;
class CRunner;
class CTeam;

// The team ranking of one race, as the team exports and the printed team rankings read it.
//
// Teams are formed from the clubs taking part in team ranking: all sexes together (kind 0),
// men's, women's and mixed teams apart (kind 1), or mixed teams with minimum numbers of men and
// women (kind 2). A club is one team with its substitutes, or is cut into numbered teams
// ("Club - 2") when surplus runners are grouped. The results go into the team blocks of `CTeam`
// (block 0: the men's team in kind 1, the whole team otherwise; 1 women; 2 mixed).
//
// The ranking works on copies: it sorts and marks the runners, relinks them to numbered teams
// and writes into the clubs they point to. `CTeamRankingWork` makes those copies, so that the
// competition's clubs, runners and settings stay as they are.

/// The team ranking settings of the competition, as one ranking run uses them.
struct TeamRankingRules {
  /// 0 all sexes together, 1 men, women and mixed apart, 2 mixed teams with minimums.
  int32_t kind = 0;
  /// Runners counted per team; in kind 2 at least the two minimums (raised for this run only).
  int32_t size = 5;
  /// Kind 1: runners per men's team; kind 2: minimum number of men.
  int32_t sizeMen = 5;
  /// Kind 1: runners per women's team; kind 2: minimum number of women.
  int32_t sizeWomen = 5;
  /// Kind 1: runners per mixed team.
  int32_t sizeMixed = 5;
  /// Substitutes as set, or 77, 78, 79, 99 for the scoring modes (with `grouped` off).
  int32_t substitutes = 0;
  /// Surplus runners form further numbered teams of their club.
  bool grouped = false;
  /// 1 team time, 2 points, 4 first arrived, 8 last arrived, 16 last but one, 32 passings.
  int32_t rankBy = 1;
  /// Points ties: 0 team time, 256/512/768 first/second/third arrived, 3584 last but one, 3840 last.
  int32_t tieBreak = 0;
  /// Points of a member: its general rank, else its rank within its sex.
  bool pointsFromGeneralRank = true;
  /// A cross-country race competition: teams always ranked by points, the team time
  /// breaking ties.
  bool crossCountry = false;

  /// The competition's settings; kind 2 raises the team size to the two minimums.
  static TeamRankingRules FromCompetition(const CCompetitionContents& competition);
  /// Every member of a complete team counts; the team time is their average.
  bool IsAverageMode() const { return !grouped && substitutes == 99; }
  /// The cross mode (77, 78 or 79); 0 outside the cross modes.
  int32_t CrossMode() const;
  /// The substitutes kept after the counted members of a team.
  int32_t KeptSubstitutes() const;
  /// The counted members of a team of the block (the block's size in kind 1).
  int32_t BlockSize(int32_t block) const;
  /// The block of a runner: its sex block in kind 1, block 0 otherwise.
  int32_t BlockOf(const CRunner& runner) const;
};

/// The block of a sex in kind 1: 0 men, 1 women, 2 any other value.
int32_t GetTeamGroupOfSex(uint16_t sex);

/// Ranks the teams of `race` among `runners` (all races; sorted, marked and relinked in place)
/// whose clubs are in `teams` (numbered teams are appended there, the list ends in name order).
/// `teamLimit` teams per block at most (0: all); `countSubstitutePassings` counts the passings
/// and arrivals of members beyond the team size; `organisationFilter` keeps the runners whose
/// organisation matches ("*", "?"; empty: all). `outRunners` receives the counted runners team
/// after team in rank order (kind 1: mixed, women's, then men's teams). The number of ranked
/// teams with a team time.
int32_t ComputeTeamRanking(const CRimboDoc& doc, CCourse* race, CRunnerList& runners,
                           CTeamList& teams, std::vector<CRunner*>& outRunners, int32_t teamLimit,
                           bool countSubstitutePassings, std::string_view organisationFilter);

/// Kind 2: forms the mixed teams of each club's run of runners (in general order): the
/// minimum men, the minimum women, then the better of the two up to the team size. Only whole
/// teams stay, each in general order, still linked to their club.
void BuildMixedTeams(const TeamRankingRules& rules, std::vector<CRunner*>& runners);

/// The order of the members of a mixed team: lower general rank first.
bool CompareByGeneralRank(const CRunner* a, const CRunner* b);

/// Copies of the competition's clubs and of its runners, the runner copies linked to the club
/// copies: what a team ranking works on. The numbered teams it forms die with the copies.
class CTeamRankingWork {
 public:
  explicit CTeamRankingWork(const CRimboDoc& doc);
  ~CTeamRankingWork();
  CTeamRankingWork(const CTeamRankingWork&) = delete;
  CTeamRankingWork& operator=(const CTeamRankingWork&) = delete;

  CRunnerList& Runners() { return m_runners; }
  CTeamList& Teams() { return m_teams; }

 private:
  CTeamList m_teams;
  CRunnerList m_runners;
};
