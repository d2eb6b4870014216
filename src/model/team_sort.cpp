#include "model/team_sort.h"

#include "model/team.h"

namespace {

int32_t Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

}  // namespace

int32_t CompareTeamNames(const CSortContext* /*context*/, const CTeam& a, const CTeam& b) {
  return Sign(a.m_strName.compare(b.m_strName));
}

int32_t CompareTeamCodes(const CSortContext* context, const CTeam& a, const CTeam& b) {
  if (const int32_t byCode = Sign(a.m_strFedCode.compare(b.m_strFedCode))) return byCode;
  return CompareTeamNames(context, a, b);
}

int32_t CompareTeamMembers(const CSortContext* context, const CTeam& a, const CTeam& b) {
  if (a.m_wMembers != b.m_wMembers) return a.m_wMembers > b.m_wMembers ? -1 : 1;
  return CompareTeamNames(context, a, b);
}

int32_t CompareTeamClassified(const CSortContext* context, const CTeam& a, const CTeam& b) {
  if (a.m_wClassifiedMembers != b.m_wClassifiedMembers)
    return a.m_wClassifiedMembers > b.m_wClassifiedMembers ? -1 : 1;
  return CompareTeamNames(context, a, b);
}
