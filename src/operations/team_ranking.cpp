// The team ranking of one race.

#include "operations/team_ranking.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "document/working_copy.h"
#include "model/chrono.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "model/team.h"
#include "model/team_sort.h"
#include "services/doc_locker.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/text_utils.h"

int32_t GetTeamGroupOfSex(uint16_t sex) { return sex == 0 ? 0 : (sex == 1 ? 1 : 2); }

// ---------------------------------------------------------------------------------------------
// Rules

TeamRankingRules TeamRankingRules::FromCompetition(const CCompetitionContents& c) {
  TeamRankingRules rules;
  rules.kind = c.m_nTeamGenderMode;
  rules.size = c.m_wTeamRunnerCount;
  rules.sizeMen = c.m_wMenTeamRunnerCount;
  rules.sizeWomen = c.m_wWomenTeamRunnerCount;
  rules.sizeMixed = c.m_wMixedTeamRunnerCount;
  rules.substitutes = c.m_nSubstituteCount;
  rules.grouped = c.m_bExtraRunnersAsTeams != 0;
  rules.rankBy = c.m_wTeamSortKind;
  rules.tieBreak = c.m_wTeamTieBreak;
  rules.pointsFromGeneralRank = c.m_bPointsFromGeneralRank != 0;
  // The competition of an old cross-country race, marked by its lanes carrying bibs.
  rules.crossCountry = c.m_bLanesCarryBibs != 0;
  // A mixed team holds at least its minimum men and women. Raised for the ranking only: the
  // competition keeps the size the timekeeper set.
  if (rules.kind == 2 && rules.size < rules.sizeMen + rules.sizeWomen)
    rules.size = rules.sizeMen + rules.sizeWomen;
  return rules;
}

int32_t TeamRankingRules::CrossMode() const {
  if (grouped) return 0;
  return substitutes == 77 || substitutes == 78 || substitutes == 79 ? substitutes : 0;
}

int32_t TeamRankingRules::KeptSubstitutes() const {
  switch (CrossMode()) {
    case 77:
      return 1;
    case 78:
    case 79:
      return 0;
    default:
      return std::max(0, substitutes);
  }
}

int32_t TeamRankingRules::BlockSize(int32_t block) const {
  if (kind != 1) return size;
  if (block == 0) return sizeMen;
  if (block == 1) return sizeWomen;
  return sizeMixed;
}

int32_t TeamRankingRules::BlockOf(const CRunner& runner) const {
  return kind == 1 ? GetTeamGroupOfSex(runner.m_wSex) : 0;
}

bool CompareByGeneralRank(const CRunner* a, const CRunner* b) {
  return a->m_wGeneralRank < b->m_wGeneralRank;
}

// ---------------------------------------------------------------------------------------------
// Mixed teams

void BuildMixedTeams(const TeamRankingRules& rules, std::vector<CRunner*>& runners) {
  std::vector<CRunner*> built;
  built.reserve(runners.size());
  const size_t size = static_cast<size_t>(std::max(0, rules.size));
  const size_t men = static_cast<size_t>(std::max(0, rules.sizeMen));
  const size_t women = static_cast<size_t>(std::max(0, rules.sizeWomen));
  size_t begin = 0;
  while (begin < runners.size()) {
    size_t end = begin;
    while (end < runners.size() && runners[end]->m_pTeam == runners[begin]->m_pTeam) ++end;
    std::vector<CRunner*> menQueue, womenQueue;
    for (size_t i = begin; i < end; ++i) {
      if (runners[i]->m_wSex == 0) menQueue.push_back(runners[i]);
      if (runners[i]->m_wSex == 1) womenQueue.push_back(runners[i]);
    }
    size_t m = 0, w = 0;  // queue heads
    while (size > 0 && menQueue.size() - m >= men && womenQueue.size() - w >= women &&
           (menQueue.size() - m) + (womenQueue.size() - w) >= size) {
      std::vector<CRunner*> team;
      for (size_t i = 0; i < men; ++i) team.push_back(menQueue[m++]);
      for (size_t i = 0; i < women; ++i) team.push_back(womenQueue[w++]);
      while (team.size() < size) {
        const bool manLeft = m < menQueue.size();
        const bool womanLeft = w < womenQueue.size();
        if (manLeft && (!womanLeft ||
                        menQueue[m]->m_wGeneralRank < womenQueue[w]->m_wGeneralRank))
          team.push_back(menQueue[m++]);
        else
          team.push_back(womenQueue[w++]);
      }
      std::stable_sort(team.begin(), team.end(), CompareByGeneralRank);
      built.insert(built.end(), team.begin(), team.end());
    }
    begin = end;
  }
  runners = std::move(built);
}

// ---------------------------------------------------------------------------------------------
// The ranking

namespace {

// The sums of one team block while the members are added: 32 bits wide, stored in the team
// saturated to its 16-bit fields once every member is in.
struct BlockSums {
  int64_t counted = 0;
  int64_t points = 0;
  int64_t generalRankSum = 0;
  int64_t passings = 0;
  int64_t lastPoints = 0;
  int64_t previousLastPoints = 0;
};

uint16_t Saturated(int64_t value) {
  return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<uint16_t>::max()));
}

// The runs of consecutive runners of one team (and one block in kind 1): [begin, end).
template <typename Visit>
void ForEachRun(const std::vector<CRunner*>& runners, const TeamRankingRules& rules, Visit visit) {
  size_t begin = 0;
  while (begin < runners.size()) {
    const CTeam* team = runners[begin]->m_pTeam;
    const int32_t block = rules.BlockOf(*runners[begin]);
    size_t end = begin + 1;
    while (end < runners.size() && runners[end]->m_pTeam == team &&
           rules.BlockOf(*runners[end]) == block)
      ++end;
    visit(begin, end, block);
    begin = end;
  }
}

// The team sort of the block for the competition's rank-by setting, and whether the
// tie-break applies.
int32_t TeamSortKind(const TeamRankingRules& rules, int32_t block, bool& withTieBreak) {
  withTieBreak = false;
  if (rules.crossCountry) return 7 + block;
  switch (rules.rankBy) {
    case 1:
      return 4 + block;
    case 4:
      return 10 + block;
    case 8:
      return 13 + block;
    case 16:
      return 16 + block;
    case 32:
      return 19 + block;
    default:
      withTieBreak = true;
      return 7 + block;
  }
}

// A classified runner whose time stands as a result. A race without start time gives times of
// day as race times: its runners count as they are.
bool IsValidResult(const CRunner& runner) {
  if (!runner.IsClassified()) return false;
  std::string reason;
  return runner.CheckResult(reason) ||
         (runner.m_pCourse != nullptr && !runner.m_pCourse->HasStartTime());
}

void SetStatus(const CRimboDoc& doc, int id, const char* text) {
  IDocumentWindows* windows = doc.GetWindows();
  if (windows == nullptr) return;
  windows->SetStatusText(id == 0 ? std::string() : LoadResString(id, text));
}

int32_t Rank(const CRimboDoc& doc, CCourse* race, CRunnerList& runners, CTeamList& teams,
             std::vector<CRunner*>& outRunners, int32_t teamLimit, bool countSubstitutePassings,
             std::string_view filter) {
  // 1. Fresh results; every rank too, so that no team keeps one from an earlier ranking.
  for (const auto& team : teams) {
    team->ResetResults();
    team->m_countersD.fill(0);
  }
  // 2. Only the runners of the organisation rank among themselves.
  const auto matches = [&](const CRunner& runner) {
    return filter.empty() || MatchWildcard(filter, runner.GetMarkerName());
  };
  if (!filter.empty())
    for (const auto& runner : runners)
      if (!matches(*runner)) runner->m_bRankingMark = 1;
  // 3. Results at every split and at the finish.
  if (race != nullptr) race->RecomputeRunnerResults(runners);

  // 4. General and sex ranks, then club after club.
  const TeamRankingRules rules = TeamRankingRules::FromCompetition(doc);
  const CCourseList& races = doc.GetRaceList();
  SetStatus(doc, 32863, "Tri par Temps...");
  static constexpr int32_t kRankKinds[] = {RunnerSortByTime, RunnerSortBySex};
  if (ZelSortRunnersGeneral(races, runners, kRankKinds) == 0) {
    ZelSortRunners(races, runners, RunnerSortByTime, nullptr);
    ZelSortRunners(races, runners, RunnerSortBySex, nullptr);
  }
  if (rules.kind == 1) {
    SetStatus(doc, 32862, "Tri par Sexe...");
    ZelSortRunners(races, runners, RunnerSortBySexTeam, nullptr);
  } else {
    SetStatus(doc, 32865, "Tri par Club...");
    ZelSortRunners(races, runners, RunnerSortByTeam, nullptr);
  }
  SetStatus(doc, 0, "");

  // 5. Scoring mode.
  const bool average = rules.IsAverageMode();
  const int32_t cross = rules.CrossMode();
  const bool allRunners = cross != 0;
  const bool beyondSize = cross == 77 || cross == 79 || countSubstitutePassings;
  const int32_t kept = average ? rules.substitutes : rules.KeptSubstitutes();

  // 6. and 7. The entrants, in the order of the sorts, with their block's entrant and finisher
  // counts.
  std::array<int64_t, 3> entrants{}, finishers{};
  std::vector<CRunner*> array;
  array.reserve(runners.size());
  for (const auto& runner : runners) {
    runner->m_wTeamRankingValue = 0;
    runner->m_bTeamSubstitute = 0;
    const bool isValid = IsValidResult(*runner);
    if (!(isValid || allRunners) || runner->m_nBib == 0 || runner->m_pTeam == nullptr ||
        runner->m_pTeam->m_bInTeamRanking != 1 || runner->m_pCourse != race ||
        !matches(*runner))
      continue;
    const size_t block = static_cast<size_t>(rules.BlockOf(*runner));
    ++entrants[block];
    if (isValid) ++finishers[block];
    array.push_back(runner.get());
  }

  // 8. and 9. Mixed teams.
  if (rules.kind == 2) BuildMixedTeams(rules, array);

  // 10. A club cut into numbered teams of the team size.
  if (rules.grouped) {
    std::vector<std::unique_ptr<CTeam>> numbered;
    ForEachRun(array, rules, [&](size_t begin, size_t end, int32_t block) {
      const size_t n = static_cast<size_t>(std::max(1, rules.BlockSize(block)));
      CTeam* club = array[begin]->m_pTeam;
      CTeam* current = nullptr;
      for (size_t i = begin; i < end; ++i) {
        if ((i - begin) % n == 0) {
          auto team = std::make_unique<CTeam>(*club);
          team->ResetResults();
          team->m_countersD.fill(0);
          team->m_bInTeamRanking = 1;
          team->m_bNumberedTeam = 1;
          team->m_pParentTeam = club;
          team->m_strName = club->m_strName + " - " + std::to_string((i - begin) / n + 1);
          current = team.get();
          numbered.push_back(std::move(team));
        }
        array[i]->m_pTeam = current;
      }
    });
    for (auto& team : numbered) teams.push_back(std::move(team));
  }

  // 11. Only complete teams, each with its substitutes at most.
  {
    std::vector<CRunner*> complete;
    complete.reserve(array.size());
    ForEachRun(array, rules, [&](size_t begin, size_t end, int32_t block) {
      const size_t n = static_cast<size_t>(std::max(0, rules.BlockSize(block)));
      if (end - begin < n) return;
      const size_t keep = std::min(end - begin, n + static_cast<size_t>(std::max(0, kept)));
      complete.insert(complete.end(), array.begin() + static_cast<std::ptrdiff_t>(begin),
                      array.begin() + static_cast<std::ptrdiff_t>(begin + keep));
    });
    array = std::move(complete);
  }

  // 12. Team results.
  std::unordered_map<CTeam*, std::array<BlockSums, 3>> sums;
  for (CRunner* runner : array) {
    CTeam& team = *runner->m_pTeam;
    const int32_t b = rules.BlockOf(*runner);
    BlockSums& s = sums[&team][static_cast<size_t>(b)];
    const int64_t n = rules.BlockSize(b);
    const int64_t e = entrants[static_cast<size_t>(b)];
    const int64_t f = finishers[static_cast<size_t>(b)];
    CChrono t;
    if (IsValidResult(*runner)) t = runner->GetOfficialTime() - race->m_startTime;
    const int64_t p = rules.pointsFromGeneralRank ? runner->m_wGeneralRank : runner->m_wSexRank;
    const auto arrive = [&] {
      if (!team.FirstArrivalTime(b).IsSet()) team.FirstArrivalTime(b) = t;
      if (s.counted == 2) team.SecondArrivalTime(b) = t;
      if (s.counted == 3) team.ThirdArrivalTime(b) = t;
      team.LastButOneArrivalTime(b) = team.LastArrivalTime(b);
      team.LastArrivalTime(b) = t;
    };
    if (average) {
      ++s.counted;
      team.TeamTime(b) = team.TeamTime(b) + t;
      s.points += rules.kind == 1 ? runner->m_wSexRank : runner->m_wGeneralRank;
      if (rules.kind == 1) s.generalRankSum += runner->m_wGeneralRank;
      s.passings += runner->CountPassings(-1);
      arrive();
      runner->m_bTeamSubstitute = 0;
      continue;
    }
    if (s.counted >= n && !beyondSize) {
      runner->m_bTeamSubstitute = 1;
      continue;
    }
    ++s.counted;
    if (s.counted <= n) {
      team.TeamTime(b) = team.TeamTime(b) + t;
      s.points += p;
      s.generalRankSum += runner->m_wGeneralRank;
    }
    s.passings += runner->CountPassings(-1);
    arrive();
    runner->m_bTeamSubstitute = s.counted > n ? 1 : 0;
    if (p != 0) {
      s.previousLastPoints = s.lastPoints;
      s.lastPoints = p;
      continue;
    }
    if (!allRunners) continue;
    // A member without points in the cross modes: charged by what kept it from points.
    const bool started = runner->m_bStarted != 0;
    if (s.counted <= n) {
      if (!started) {
        ++team.NonStarterCount(b);
        if (cross == 78) s.points += e + 2;
      } else if (runner->m_bDisqualified != 0) {
        ++team.DisqualifiedCount(b);
        s.points += e + 6;
      } else if (runner->m_bStopped != 0) {
        ++team.AbandonCount(b);
        s.points += f + 2;
      }
    } else if (cross == 77 || cross == 79) {
      if (!started) {
        ++team.NonStarterCount(b);
        if (team.NonStarterCount(b) > 1) {
          s.points = n * e;
          s.lastPoints = 0;
        }
      } else if (runner->m_bDisqualified != 0) {
        ++team.DisqualifiedCount(b);
        s.points += e + 6;
        if (team.NonStarterCount(b) == 0) {
          s.points -= s.lastPoints;
          s.lastPoints = s.previousLastPoints;
        }
      } else if (runner->m_bStopped != 0) {
        ++team.AbandonCount(b);
        if (team.NonStarterCount(b) > 0) s.points += f + 2;
      }
    }
  }
  for (auto& [team, blocks] : sums) {
    for (int32_t b = 0; b < 3; ++b) {
      const BlockSums& s = blocks[static_cast<size_t>(b)];
      team->CountedMembers(b) = Saturated(s.counted);
      team->TeamPoints(b) = Saturated(s.points);
      team->GeneralRankSum(b) = Saturated(s.generalRankSum);
      team->PassingsTotal(b) = Saturated(s.passings);
      team->LastMemberPoints(b) = Saturated(s.lastPoints);
      team->PreviousLastMemberPoints(b) = Saturated(s.previousLastPoints);
    }
  }

  // 13. Average mode: the team time is the average of the members' times.
  if (average) {
    for (const auto& team : teams) {
      for (int32_t b = 0; b < (rules.kind == 1 ? 3 : 1); ++b) {
        team->TeamTotalTime(b) = team->TeamTime(b);
        team->TeamTime(b) = team->TeamTime(b).GetAverage(team->CountedMembers(b));
      }
    }
  }

  // 14. The ranking of each block: kind 1 mixed teams first, then women's, then men's.
  std::vector<std::pair<CTeam*, int32_t>> slots;  // team (null: empty slot), block
  const std::vector<int32_t> blocks = rules.kind == 1 ? std::vector<int32_t>{2, 1, 0}
                                                      : std::vector<int32_t>{0};
  const CSortContext tieBreak(nullptr, CSortContext::kTeamRanking, rules.tieBreak);
  for (const int32_t block : blocks) {
    bool withTieBreak = false;
    const int32_t kind = TeamSortKind(rules, block, withTieBreak);
    SortTeams(runners, teams, kind, withTieBreak ? &tieBreak : nullptr);
    int32_t taken = 0;
    for (const auto& team : teams) {
      const bool inside = teamLimit < 1 || taken < teamLimit;
      slots.emplace_back(inside ? team.get() : nullptr, block);
      if (inside) ++taken;
    }
  }

  // 15. and 16. The members team after team in slot order, with their positions.
  std::unordered_map<const CTeam*, std::array<std::vector<CRunner*>, 3>> members;
  for (CRunner* runner : array)
    members[runner->m_pTeam][static_cast<size_t>(rules.BlockOf(*runner))].push_back(runner);
  outRunners.clear();
  outRunners.reserve(array.size());
  int32_t ranked = 0;
  std::array<int32_t, 3> slotInBlock{};
  for (const auto& [team, block] : slots) {
    const int32_t index = slotInBlock[static_cast<size_t>(block)]++;
    if (team == nullptr) continue;
    // 17. The rank of the slot within its block.
    team->TeamRank(block) = static_cast<uint16_t>(std::min(index + 1, 0xFFFF));
    if (team->TeamTime(block).IsSet()) ++ranked;
    const auto found = members.find(team);
    if (found == members.end()) continue;
    uint16_t position = 0;
    for (CRunner* runner : found->second[static_cast<size_t>(block)]) {
      runner->m_wTeamRankingValue = ++position;
      outRunners.push_back(runner);
    }
  }

  // 18. The teams back in name order.
  SortTeams(runners, teams, 0, nullptr);
  return ranked;
}

}  // namespace

int32_t ComputeTeamRanking(const CRimboDoc& doc, CCourse* race, CRunnerList& runners,
                           CTeamList& teams, std::vector<CRunner*>& outRunners, int32_t teamLimit,
                           bool countSubstitutePassings, std::string_view organisationFilter) {
  outRunners.clear();
  try {
    return Rank(doc, race, runners, teams, outRunners, teamLimit, countSubstitutePassings,
                organisationFilter);
  } catch (const std::bad_alloc&) {
    // Told in the log only: the callers hold the competition lock.
    outRunners.clear();
    LogMessage(LOG_ERROR, "Error #1937267: not enough memory for the team ranking",
               "Erreur #1937267 : mémoire insuffisante pour le classement par équipe");
    return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Copies

CTeamRankingWork::CTeamRankingWork(const CRimboDoc& doc) {
  std::unordered_map<const CTeam*, CTeam*> copyOf;
  {
    CDocLocker lock("CopyTeamRankingWork");
    for (const auto& club : doc.GetTeamList()) {
      m_teams.push_back(std::make_unique<CTeam>(*club));
      copyOf.emplace(club.get(), m_teams.back().get());
    }
  }
  // The runners in short holds: detections come in between. The caller holds no lock: inside
  // an outer hold the copy would be one long hold, a broken rule that is told.
  CopyRunnerListInShortHolds(doc, m_runners);
  for (const auto& runner : m_runners) {
    const auto found = copyOf.find(runner->m_pTeam);
    if (found != copyOf.end()) runner->m_pTeam = found->second;
  }
}

CTeamRankingWork::~CTeamRankingWork() { CRimboDoc::DeleteItemList(m_runners); }
