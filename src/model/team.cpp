/*
 * Saves and loads a team's contact data, gives the list of teams its cell texts, colours and row
 * order, derives a region code and clears ranking results. Saving and loading pass through
 * Serialize, which cleans the name in both directions. Sorting by a column goes through Compare,
 * which leaves the first four columns to the comparisons shared with the team sorts, so both order
 * teams alike.
 */
#include "model/team.h"

#include <algorithm>

#include "model/color_shades.h"
#include "model/serial_classes.h"
#include "model/team_sort.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/text_utils.h"

namespace {

std::unique_ptr<platform::SerialObject> CreateTeam() { return std::make_unique<CTeam>(); }

// Runners refer to their team by name in the competition file, where "\" separates fields.
void TeamCleanName(std::string& name) {
  // The backslash goes first, so the blank it leaves at an end is trimmed too: "Club\" becomes
  // "Club ", then "Club".
  std::replace(name.begin(), name.end(), '\\', ' ');
  TrimBlanks(name);
}

std::string CountText(int count, int singularId, const char* singular, int pluralId,
                      const char* plural) {
  // A count of zero gives an empty cell; 1 takes the singular text, as in "1 Coureur".
  if (count == 0) return {};
  return std::to_string(count) + " " +
         (count == 1 ? LoadResString(singularId, singular) : LoadResString(pluralId, plural));
}

}  // namespace

const platform::SerialClass CTeam::classCTeam{"CTeam", 20, &CreateTeam, &CItem::classCItem};

CTeam::CTeam() : CItem(kTeam) {}

void CTeam::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    TeamCleanName(m_strName);
    ar << m_strName << m_strManager << m_strAddress << m_strZipCode << m_strTown;
  } else {
    // The five texts carry no tags, so they must be read in the order in which they are written
    // above.
    ar >> m_strName;
    TeamCleanName(m_strName);
    ar >> m_strManager >> m_strAddress >> m_strZipCode >> m_strTown;
  }
}

bool CTeam::GetCellText(int32_t column, std::string& text) const {
  switch (column) {
    case 0:
      text = " " + m_strName;
      return true;
    case 1:
      text = m_strFedCode;
      return true;
    case 2:
      text = CountText(m_wMembers, 32961, "Coureur", 32962, "Coureurs");
      return true;
    case 3:
      text = CountText(m_wClassifiedMembers, 33078, "arrivé", 33079, "arrivés");
      return true;
    case 4:
      text = m_bInTeamRanking ? LoadResString(33053, "Oui") : LoadResString(33054, "Non");
      return true;
    default:
      text.clear();
      return false;
  }
}

int32_t CTeam::Compare(const CAppListItemData& other, int32_t column, bool ascending) const {
  const auto* team = dynamic_cast<const CTeam*>(&other);
  if (team == nullptr) return 0;
  int32_t result = 0;
  switch (column) {
    case 0:
      result = CompareTeamNames(nullptr, *this, *team);
      break;
    case 1:
      result = CompareTeamCodes(nullptr, *this, *team);
      break;
    case 2:
      result = CompareTeamMembers(nullptr, *this, *team);
      break;
    case 3:
      result = CompareTeamClassified(nullptr, *this, *team);
      break;
    case 4:
      // Ascending order puts teams outside the ranking first: 0 - 1 is -1.
      result = (m_bInTeamRanking ? 1 : 0) - (team->m_bInTeamRanking ? 1 : 0);
      break;
    default: {
      // GetCellText clears the text of a column it does not know, so both sides are empty here.
      std::string mine, theirs;
      static_cast<void>(GetCellText(column, mine));
      static_cast<void>(team->GetCellText(column, theirs));
      result = CompareNoCaseNoAccent(mine, theirs);
      break;
    }
  }
  // Descending order negates the whole result, so teams with equal counts or codes also come in
  // reverse name order.
  return ascending ? result : -result;
}

bool CTeam::GetCellColors(int32_t row, int32_t /*column*/, bool selected, uint32_t& textColor,
                          uint32_t& backColor) const {
  // Teams outside the ranking are grey. The same colour becomes the background of a selected row,
  // so they can still be told apart there.
  const uint32_t ink = m_bInTeamRanking ? 0x000000 : 0x808080;
  if (selected) {
    textColor = 0xFFFFFF;
    backColor = ink;
  } else {
    textColor = ink;
    backColor = g_clrListBackground;
    if (row % 2 == 1) backColor = DarkenColor(backColor, 10);
  }
  return true;
}

void CTeam::GetRegionCode(std::string& region) const {
  // The length of the code decides where the region lies: "075123" and "75123" both give "75".
  // With any other length, a ZIP code "69003" gives "69".
  switch (m_strFedCode.size()) {
    case 6:
      region = m_strFedCode.substr(1, 2);
      return;
    case 5:
      region = m_strFedCode.substr(0, 2);
      return;
    case 2:
      region = m_strFedCode;
      return;
    default:
      region = m_strZipCode.substr(0, std::min<size_t>(2, m_strZipCode.size()));
      return;
  }
}

// The triathlon block and its valid flag also keep their values; a ranking that needs them fresh
// must set them itself.
void CTeam::ResetResults() {
  for (CChrono& time : m_groupTimes) time.Clear();
  for (CChrono& time : m_workTimes) time.Clear();
  for (CChrono& time : m_tieBreakTimes) time.Clear();
  m_countersA.fill(0);
  m_valuesB.fill(0);
  m_countersC.fill(0);
  m_groupRanks.fill(0);
  m_countersE.fill(0);
  m_groupCounters.fill(0);
}

platform::Archive& operator>>(platform::Archive& ar, std::unique_ptr<CTeam>& team) {
  std::unique_ptr<CItem> item;
  ar >> item;
  auto* record = dynamic_cast<CTeam*>(item.get());
  if (item && record == nullptr) {
    throw platform::ArchiveError(platform::ArchiveError::Code::BadClass, "object is not a team");
  }
  // Until here item owns the object, so the throw above frees it. It must let go before team takes
  // over, or both would delete it; a null reference passes through and leaves team null.
  static_cast<void>(item.release());
  team.reset(record);
  return ar;
}
