#pragma once

#include <cstdint>
#include <vector>

#include "model/runner_list.h"

class CChrono;
class CSortContext;
class CTeam;

// Team orders shared by the team list, the team sorts and the runner comparisons. Each returns
// a negative, zero or positive number; the context may be null.

/// Names byte by byte, case-sensitive.
int32_t CompareTeamNames(const CSortContext* context, const CTeam& a, const CTeam& b);
/// Federation codes byte by byte, case-sensitive, then names.
int32_t CompareTeamCodes(const CSortContext* context, const CTeam& a, const CTeam& b);
/// More members first, then names.
int32_t CompareTeamMembers(const CSortContext* context, const CTeam& a, const CTeam& b);
/// More classified members first, then names.
int32_t CompareTeamClassified(const CSortContext* context, const CTeam& a, const CTeam& b);

/// Team orders: 0 names, 1 codes, 2 members, 3 classified members, 4-6 team time of group 1-3,
/// 7-9 team rank of group 1-3 (ties broken by the context's code), 10-12, 13-15 and 16-18
/// tie-break rows 1, 4 and 5 of group 1-3, 19-21 counter of group 1-3.
constexpr int32_t kTeamSortKinds = 22;

/// Members, classified members and started members of every team, counted from the runners.
void CountTeamMembers(const CRunnerList& runners, CTeamList& teams);
/// The two steps of CountTeamMembers, for a caller that visits the runners anyway: clear the
/// counts, then count each runner once.
void ClearTeamMemberCounts(CTeamList& teams);
void CountTeamMember(const CRunner& runner);
/// Recounts members and classified members, then reorders the teams by the kind; the number of
/// teams, 0 for an empty list or when memory fails.
int32_t SortTeams(const CRunnerList& runners, CTeamList& teams, int32_t kind,
                  const CSortContext* context);
/// Races by name (0), distance (1) or start time (2); the number of races.
int32_t SortRaces(CCourseList& races, int32_t kind, const CSortContext* context);
/// Earlier first, unset last; the number of values.
int32_t SortChronoList(std::vector<CChrono>& times);

int32_t CompareRacesByName(const CSortContext* context, const CCourse& a, const CCourse& b);
/// Shorter first; equal distances compare equal.
int32_t CompareRacesByDistance(const CSortContext* context, const CCourse& a, const CCourse& b);
/// Earlier first, a race that has not started last.
int32_t CompareRacesByStartTime(const CSortContext* context, const CCourse& a, const CCourse& b);
int32_t CompareChronos(const CChrono& a, const CChrono& b);
