// The team ranking of one race.

#include "operations/team_ranking.h"

#include <algorithm>
#include <map>
#include <utility>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "model/team.h"

int32_t GetTeamGroupOfSex(uint16_t sex) { return sex == 0 ? 0 : (sex == 1 ? 1 : 2); }

CTeamRanking::~CTeamRanking() { RemoveNumberedTeams(); }

void CTeamRanking::RemoveNumberedTeams() {
  if (m_numbered.empty()) return;
  CTeamList& teams = m_doc.GetTeamList();
  teams.erase(std::remove_if(teams.begin(), teams.end(),
                             [&](const std::unique_ptr<CTeam>& team) {
                               return std::find(m_numbered.begin(), m_numbered.end(), team.get()) !=
                                      m_numbered.end();
                             }),
              teams.end());
  m_numbered.clear();
}

bool CTeamRanking::BySex() const { return m_doc.m_nTeamGenderMode == 1; }

int32_t CTeamRanking::TeamSize(int32_t group) const {
  if (!BySex()) return m_doc.m_wTeamRunnerCount;
  if (group == 0) return m_doc.m_wMenTeamRunnerCount;
  if (group == 1) return m_doc.m_wWomenTeamRunnerCount;
  return m_doc.m_wMixedTeamRunnerCount;
}

int32_t CTeamRanking::Compute(CCourse* race, CRunnerList& runners, int32_t teamLimit) {
  m_entries.clear();
  m_members.clear();
  const bool bySex = BySex();
  const bool grouped = m_doc.m_bExtraRunnersAsTeams != 0;
  const bool average = !grouped && m_doc.m_nSubstituteCount == 99;
  const int32_t substitutes = grouped ? 0 : std::max(0, m_doc.m_nSubstituteCount);
  const bool byPoints = m_doc.m_wTeamSortKind == 2;

  // General and sex ranks.
  ZelSortRunners(m_doc.GetRaceList(), runners, RunnerSortByTime, nullptr);
  ZelSortRunners(m_doc.GetRaceList(), runners, RunnerSortBySex, nullptr);
  std::vector<CRunner*> entrants;
  for (const auto& runner : runners) {
    runner->m_bTeamSubstitute = 0;
    runner->m_wTeamRankingValue = 0;
    if (runner->m_pCourse != race || runner->m_nBib == 0 || runner->m_pTeam == nullptr ||
        runner->m_pTeam->m_bInTeamRanking != 1 || !runner->IsClassified())
      continue;
    entrants.push_back(runner.get());
  }
  // Inside a club, in general order (the sex sort left the list sex after sex).
  std::stable_sort(entrants.begin(), entrants.end(), [](const CRunner* a, const CRunner* b) {
    return a->m_wGeneralRank < b->m_wGeneralRank;
  });
  // Club after club in the order of their best runners.
  std::map<std::pair<const CTeam*, int32_t>, std::vector<CRunner*>> byClub;
  std::vector<std::pair<const CTeam*, int32_t>> clubOrder;
  for (CRunner* runner : entrants) {
    const std::pair<const CTeam*, int32_t> key(runner->m_pTeam,
                                               bySex ? GetTeamGroupOfSex(runner->m_wSex) : 0);
    auto& list = byClub[key];
    if (list.empty()) clubOrder.push_back(key);
    list.push_back(runner);
  }

  for (const auto& key : clubOrder) {
    const std::vector<CRunner*>& club = byClub[key];
    const int32_t group = key.second;
    const int32_t size = std::max(1, TeamSize(group));
    CTeam* clubTeam = club.front()->m_pTeam;
    // The runs of the club: one team, or numbered teams of `size` runners each.
    std::vector<std::pair<CTeam*, std::vector<CRunner*>>> runs;
    if (grouped) {
      for (size_t i = 0; i < club.size(); i += static_cast<size_t>(size)) {
        auto numbered = std::make_unique<CTeam>(*clubTeam);
        numbered->ResetResults();
        numbered->m_bInTeamRanking = 1;
        numbered->m_strName =
            clubTeam->m_strName + " - " + std::to_string(i / static_cast<size_t>(size) + 1);
        CTeam* team = numbered.get();
        m_doc.GetTeamList().push_back(std::move(numbered));
        m_numbered.push_back(team);
        const size_t end = std::min(club.size(), i + static_cast<size_t>(size));
        runs.emplace_back(team,
                          std::vector<CRunner*>(club.begin() + static_cast<std::ptrdiff_t>(i),
                                                club.begin() + static_cast<std::ptrdiff_t>(end)));
      }
    } else {
      runs.emplace_back(clubTeam, club);
    }
    for (auto& [team, members] : runs) {
      // An incomplete team is not ranked; a complete one keeps its substitutes at most.
      if (static_cast<int32_t>(members.size()) < size) continue;
      const size_t kept = average ? members.size() : static_cast<size_t>(size + substitutes);
      if (members.size() > kept) members.resize(kept);
      auto entry = std::make_unique<TeamRankingEntry>();
      entry->team = team;
      entry->originClub = team != clubTeam ? clubTeam : nullptr;
      entry->group = group;
      for (CRunner* runner : members) {
        runner->m_pTeam = team;
        const CChrono time = runner->GetOfficialTime() - race->m_startTime;
        const int32_t points = m_doc.m_bPointsFromGeneralRank != 0 || (average && !bySex)
                                   ? runner->m_wGeneralRank
                                   : runner->m_wSexRank;
        const bool counted = average || entry->counted < size;
        runner->m_bTeamSubstitute = counted ? 0 : 1;
        if (!counted) continue;
        ++entry->counted;
        entry->teamTime = entry->teamTime.IsSet() ? entry->teamTime + time : time;
        entry->points += points;
      }
      entry->totalTime = entry->teamTime;
      if (average) entry->teamTime = entry->teamTime.GetAverage(entry->counted);
      m_entries.push_back(std::move(entry));
      for (CRunner* runner : members) m_members.push_back({runner, m_entries.back().get(), false});
    }
  }

  // The ranking of each group: by time, or by points (none last) with the time breaking ties.
  std::vector<TeamRankingEntry*> order;
  for (const auto& entry : m_entries) order.push_back(entry.get());
  std::stable_sort(order.begin(), order.end(),
                   [&](const TeamRankingEntry* a, const TeamRankingEntry* b) {
                     if (byPoints && (a->points == 0) != (b->points == 0)) return b->points == 0;
                     if (byPoints && a->points != b->points) return a->points < b->points;
                     if (a->teamTime.IsSet() != b->teamTime.IsSet()) return a->teamTime.IsSet();
                     return a->teamTime < b->teamTime;
                   });
  int32_t ranked = 0;
  std::vector<TeamRankingMember> members;
  // Mixed teams first, then women's, then men's (one group without split).
  const int32_t groups[] = {2, 1, 0};
  for (const int32_t group : groups) {
    int32_t rank = 0;
    for (TeamRankingEntry* entry : order) {
      if (entry->group != group) continue;
      if (teamLimit > 0 && rank >= teamLimit) break;
      entry->rank = ++rank;
      if (entry->teamTime.IsSet()) ++ranked;
      int32_t position = 0;
      for (const TeamRankingMember& member : m_members) {
        if (member.entry != entry) continue;
        TeamRankingMember out = member;
        out.replacement = member.runner->m_bTeamSubstitute != 0;
        out.runner->m_wTeamRankingValue = static_cast<uint16_t>(++position);
        members.push_back(out);
      }
    }
  }
  m_members = std::move(members);
  return ranked;
}
