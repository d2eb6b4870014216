#pragma once

#include <cstdint>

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
