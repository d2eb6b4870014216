#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/chrono.h"
#include "model/runner_list.h"

class CCourse;
class CRimboDoc;
class CRunner;
class CTeam;

// The team ranking of one race, as the team exports and the printed team rankings read it.
// The runners are copies that the ranking sorts and marks; the teams are the competition's,
// and numbered teams ("Club - 2") are added to its list while the ranking lives.
//
// Teams are formed from clubs taking part in team ranking, all sexes together or, with the
// team-ranking kind 1, men's, women's and mixed teams apart; the counted runners of a team are
// its best classified runners up to the team size, then the substitutes (or, when surplus
// runners are grouped, further numbered teams of the club). Teams are ranked by team time, or
// by points (0 last, the team time breaking ties) when the competition ranks by points.
// Mixed teams with minimum numbers of men and women (kind 2) and the cross-country scoring
// modes are not formed here: kind 2 ranks as kind 0.

/// The results of one team in one group (0 men or everyone, 1 women, 2 mixed).
struct TeamRankingEntry {
  CTeam* team = nullptr;
  /// The club of a numbered team; null for a club itself.
  CTeam* originClub = nullptr;
  int32_t group = 0;
  /// 1 for the first; 0 unranked (beyond the limit).
  int32_t rank = 0;
  /// Sum of the counted members' race times; with the replacements at 99 their average.
  CChrono teamTime;
  /// With the replacements at 99: the sum; otherwise the team time.
  CChrono totalTime;
  int32_t points = 0;
  int32_t counted = 0;
};

/// One member as the ranking returns it, in ranking order.
struct TeamRankingMember {
  CRunner* runner = nullptr;
  const TeamRankingEntry* entry = nullptr;
  bool replacement = false;
};

class CTeamRanking {
 public:
  explicit CTeamRanking(CRimboDoc& doc) : m_doc(doc) {}
  /// Removes the numbered teams from the competition's list and deletes them.
  ~CTeamRanking();
  CTeamRanking(const CTeamRanking&) = delete;
  CTeamRanking& operator=(const CTeamRanking&) = delete;

  /// Ranks the teams of `race` among `runners` (copies, all races); `teamLimit` teams per group
  /// at most (0: all). The number of ranked teams with a team time.
  int32_t Compute(CCourse* race, CRunnerList& runners, int32_t teamLimit);

  const std::vector<TeamRankingMember>& Members() const { return m_members; }
  const std::vector<std::unique_ptr<TeamRankingEntry>>& Entries() const { return m_entries; }
  /// The size of a team of the group: runners per team, or per men's, women's or mixed team in
  /// kind 1.
  int32_t TeamSize(int32_t group) const;
  /// Whether teams are ranked men, women and mixed apart.
  bool BySex() const;
  /// Removes the numbered teams now (the destructor does it otherwise).
  void RemoveNumberedTeams();

 private:
  CRimboDoc& m_doc;
  std::vector<std::unique_ptr<TeamRankingEntry>> m_entries;
  std::vector<TeamRankingMember> m_members;
  std::vector<CTeam*> m_numbered;
};

/// The group of a runner's sex in kind 1: 0 men, 1 women, 2 any other value.
int32_t GetTeamGroupOfSex(uint16_t sex);
