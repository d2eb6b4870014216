/*
 * Orders the competition's teams, races and lists of times, and counts the members of each team.
 * The comparisons return a negative, zero or positive number, and the sorts turn "below zero" into
 * the order they need. SortTeams recounts members before it sorts, because some of its kinds
 * compare those counts. The lists own their objects, so sorting goes through an array of plain
 * pointers and then hands ownership back in the new order. Runners' pointers to their teams stay
 * valid throughout.
 */
#include "model/team_sort.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "model/course.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "model/team.h"
#include "ui/services.h"

namespace {

// std::string::compare promises no more than a sign, so its result is brought to -1, 0 or 1.
int32_t TeamSortSign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// Two times are equal when neither is before the other, so operator< is all this needs.
int32_t EarlierFirst(const CChrono& a, const CChrono& b) {
  if (a < b) return -1;
  if (b < a) return 1;
  return 0;
}

void ShowMemoryError(const char* number) {
  ui::MessageBox(std::string("Err #") + number + "\nCan't allocate memory for sorting", "",
                 ui::MB_OK);
}

// The tie-break time of a group chosen by the team ranking's code.
const CChrono& TieBreakTime(const CTeam& team, int group, int32_t code) {
  // A code without a row, 0 included, falls back to the team time. Code 0xF00 with group 2 reads
  // entry 3 * 3 + 2 = 11, the last arrival of block 2.
  int row = -1;
  switch (code) {
    case 0x100:
      row = 0;
      break;
    case 0x200:
      row = 1;
      break;
    case 0x300:
      row = 2;
      break;
    case 0xF00:
      row = 3;
      break;
    case 0xE00:
      row = 4;
      break;
    default:
      break;
  }
  if (row < 0) return team.m_groupTimes[static_cast<size_t>(group)];
  return team.m_tieBreakTimes[static_cast<size_t>(row * 3 + group)];
}

int32_t ByTime(const CSortContext* context, const CChrono& ta, const CChrono& tb, const CTeam& a,
               const CTeam& b) {
  // The name settles equal times, so the result is 0 only for teams that share their name as well.
  if (const int32_t r = EarlierFirst(ta, tb)) return r;
  return CompareTeamNames(context, a, b);
}

int32_t ByRank(const CSortContext* context, int group, const CTeam& a, const CTeam& b) {
  // Despite its name the array holds team points: fewer points come first, but 0 means none and
  // goes last. So 12 comes before 30, and both come before 0.
  const uint16_t ra = a.m_groupRanks[static_cast<size_t>(group)];
  const uint16_t rb = b.m_groupRanks[static_cast<size_t>(group)];
  if ((ra == 0) != (rb == 0)) return ra == 0 ? 1 : -1;
  if (ra != rb) return ra < rb ? -1 : 1;
  // The low 16 bits of the options hold the tie-break code, and they count only in a team
  // ranking's context. Without one, code 0 settles equal points by the team time.
  const int32_t code = context != nullptr && context->m_nKind == CSortContext::kTeamRanking
                           ? (context->m_nOptions & 0xFFFF)
                           : 0;
  return ByTime(context, TieBreakTime(a, group, code), TieBreakTime(b, group, code), a, b);
}

int32_t CompareTeamsByKind(int32_t kind, const CSortContext* context, const CTeam& a,
                           const CTeam& b) {
  // Kinds 0 to 3 compare names, codes and member counts; the later ones come in runs of three, one
  // per block: team times, points, three arrival times, then passings.
  switch (kind) {
    case 0:
      return CompareTeamNames(context, a, b);
    case 1:
      return CompareTeamCodes(context, a, b);
    case 2:
      return CompareTeamMembers(context, a, b);
    case 3:
      return CompareTeamClassified(context, a, b);
    default:
      break;
  }
  if (kind >= 4 && kind <= 6) {
    const size_t g = static_cast<size_t>(kind - 4);
    return ByTime(context, a.m_groupTimes[g], b.m_groupTimes[g], a, b);
  }
  if (kind >= 7 && kind <= 9) return ByRank(context, kind - 7, a, b);
  if (kind >= 10 && kind <= 18) {
    static constexpr int kRows[] = {0, 3, 4};  // tie-break rows 1, 4 and 5
    const int row = kRows[(kind - 10) / 3];
    // Kind 14 gives kRows[4 / 3] = 3 and block 4 % 3 = 1, so entry 10: the last arrival of block
    // 1.
    const size_t at = static_cast<size_t>(row * 3 + (kind - 10) % 3);
    return ByTime(context, a.m_tieBreakTimes[at], b.m_tieBreakTimes[at], a, b);
  }
  // The kind is not checked here. The arrays hold three blocks, so it must lie between 19 and 21
  // at this point.
  const int group = kind - 19;
  const uint16_t ca = a.m_groupCounters[static_cast<size_t>(group)];
  const uint16_t cb = b.m_groupCounters[static_cast<size_t>(group)];
  // More passings come first and a team with none goes last; equal totals are settled by points,
  // then time, then name.
  if ((ca == 0) != (cb == 0)) return ca == 0 ? 1 : -1;
  if (ca != cb) return ca > cb ? -1 : 1;
  return ByRank(context, group, a, b);
}

// Reorders an owning list through an array of pointers: the same objects, a new order.
template <typename T, typename Less>
void ReorderList(std::vector<std::unique_ptr<T>>& list, std::vector<T*>& array, Less less) {
  // The list still owns its objects while the sort runs, so an exception from it loses none of
  // them. The array must hold each pointer of the list exactly once.
  std::stable_sort(array.begin(), array.end(), less);
  // Every owner lets go before any takes a new pointer; otherwise reset would delete an object
  // that still waits for its place.
  for (auto& item : list) static_cast<void>(item.release());
  for (size_t i = 0; i < array.size(); ++i) list[i].reset(array[i]);
}

}  // namespace

int32_t CompareTeamNames(const CSortContext* /*context*/, const CTeam& a, const CTeam& b) {
  // The comparison goes byte by byte, so case and accents count: "Zebra" comes before "alpha".
  return TeamSortSign(a.m_strName.compare(b.m_strName));
}

int32_t CompareTeamCodes(const CSortContext* context, const CTeam& a, const CTeam& b) {
  // An empty code sorts before any other, so teams without one come first.
  if (const int32_t byCode = TeamSortSign(a.m_strFedCode.compare(b.m_strFedCode))) return byCode;
  return CompareTeamNames(context, a, b);
}

int32_t CompareTeamMembers(const CSortContext* context, const CTeam& a, const CTeam& b) {
  // The larger team comes first: 30 members against 12 gives -1.
  if (a.m_wMembers != b.m_wMembers) return a.m_wMembers > b.m_wMembers ? -1 : 1;
  return CompareTeamNames(context, a, b);
}

int32_t CompareTeamClassified(const CSortContext* context, const CTeam& a, const CTeam& b) {
  if (a.m_wClassifiedMembers != b.m_wClassifiedMembers)
    return a.m_wClassifiedMembers > b.m_wClassifiedMembers ? -1 : 1;
  return CompareTeamNames(context, a, b);
}

int32_t CompareRacesByName(const CSortContext*, const CCourse& a, const CCourse& b) {
  return TeamSortSign(a.m_strName.compare(b.m_strName));
}

int32_t CompareRacesByDistance(const CSortContext*, const CCourse& a, const CCourse& b) {
  // Races of equal distance compare as equal, and the stable sort keeps them in their present
  // order.
  if (a.m_dDistance == b.m_dDistance) return 0;
  return a.m_dDistance < b.m_dDistance ? -1 : 1;
}

int32_t CompareRacesByStartTime(const CSortContext*, const CCourse& a, const CCourse& b) {
  return EarlierFirst(a.m_startTime, b.m_startTime);
}

int32_t CompareChronos(const CChrono& a, const CChrono& b) { return EarlierFirst(a, b); }

void ClearTeamMemberCounts(CTeamList& teams) {
  for (const auto& team : teams) {
    team->m_wMembers = 0;
    team->m_wClassifiedMembers = 0;
    team->m_wStartedMembers = 0;
  }
}

// Adds one runner to the counts already there, so they must be cleared before a full count or
// members are counted twice. A runner without a team changes nothing.
void CountTeamMember(const CRunner& runner) {
  CTeam* team = runner.m_pTeam;
  if (team == nullptr) return;
  ++team->m_wMembers;
  if (runner.IsClassified()) ++team->m_wClassifiedMembers;
  if (runner.m_bStarted != 0) ++team->m_wStartedMembers;
}

void CountTeamMembers(const CRunnerList& runners, CTeamList& teams) {
  // Clearing reaches the teams of this list, so the runners' teams must belong to it for their
  // counts to start from zero.
  ClearTeamMemberCounts(teams);
  for (const auto& runner : runners) CountTeamMember(*runner);
}

// Returns the number of teams, or 0 when the list is empty or memory runs out. The started members
// are neither cleared nor counted here.
int32_t SortTeams(const CRunnerList& runners, CTeamList& teams, int32_t kind,
                  const CSortContext* context) {
  if (teams.empty()) return 0;
  std::vector<CTeam*> array;
  try {
    // Memory is asked for before anything changes, so a failure leaves the order and the counts as
    // they were.
    array.reserve(teams.size());
  } catch (const std::bad_alloc&) {
    ShowMemoryError("972");
    return 0;
  }
  for (const auto& team : teams) {
    team->m_wMembers = 0;
    team->m_wClassifiedMembers = 0;
    array.push_back(team.get());
  }
  for (const auto& runner : runners) {
    CTeam* team = runner->m_pTeam;
    if (team == nullptr) continue;
    ++team->m_wMembers;
    if (runner->IsClassified()) ++team->m_wClassifiedMembers;
  }
  const int32_t count = static_cast<int32_t>(teams.size());
  // A kind outside the range still refreshes the member counts; it just leaves the order alone.
  if (kind < 0 || kind >= kTeamSortKinds) return count;
  ReorderList(teams, array, [kind, context](const CTeam* a, const CTeam* b) {
    return CompareTeamsByKind(kind, context, *a, *b) < 0;
  });
  return count;
}

int32_t SortRaces(CCourseList& races, int32_t kind, const CSortContext* context) {
  if (races.empty()) return 0;
  std::vector<CCourse*> array;
  try {
    array.reserve(races.size());
  } catch (const std::bad_alloc&) {
    ShowMemoryError("942");
    return 0;
  }
  for (const auto& race : races) array.push_back(race.get());
  using Comparison = int32_t (*)(const CSortContext*, const CCourse&, const CCourse&);
  // The kind is the index into this table, so the order of its entries must match the numbers
  // callers pass: 0 name, 1 distance, 2 start time.
  static constexpr Comparison kTable[] = {CompareRacesByName, CompareRacesByDistance,
                                          CompareRacesByStartTime};
  const int32_t count = static_cast<int32_t>(races.size());
  if (kind < 0 || kind >= static_cast<int32_t>(std::size(kTable))) return count;
  const Comparison compare = kTable[kind];
  ReorderList(races, array, [compare, context](const CCourse* a, const CCourse* b) {
    return compare(context, *a, *b) < 0;
  });
  return count;
}

int32_t SortChronoList(std::vector<CChrono>& times) {
  if (times.empty()) return 0;
  // The times are sorted in place, earliest first, since the list holds values and has no
  // ownership to hand over.
  std::stable_sort(times.begin(), times.end(),
                   [](const CChrono& a, const CChrono& b) { return CompareChronos(a, b) < 0; });
  return static_cast<int32_t>(times.size());
}
