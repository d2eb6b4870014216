/*
 * Looks up what can be filled in for a runner: the towns of a postcode and the data of a licensee.
 * CPostcodeFile keeps the postcode file as a table and finds a code's towns there;
 * LookupPostcodeTowns merges such a list with the towns of the runners already entered. On the
 * licensee side, one chooser is held for the whole program, and the choice it fills is copied to
 * the entry by TakeLicenseeChoice and turned into a club by AddLicenseeClub.
 */
#include "dialogs/runner_lookups.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "document/rimbo_doc.h"
#include "model/runner.h"
#include "model/team.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/paths.h"
#include "services/text_utils.h"

namespace {

LicenseeChooser& LicenseeChooserSlot() {
  static LicenseeChooser chooser;
  return chooser;
}

}  // namespace

// Postcodes.

std::string GetPostcodeFilePath() { return GetDataFolder() + "/Data/CodePost.txt"; }

void CPostcodeFile::Parse(std::string_view bytes) {
  m_towns.clear();
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    // Without a final line feed this passes the end of the bytes, which ends the loop.
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Postcode, a tab, the town up to the next tab: both parts needed.
    const size_t tab = line.find('\t');
    if (tab == 0 || tab == std::string_view::npos) continue;
    std::string_view town = line.substr(tab + 1);
    town = town.substr(0, town.find('\t'));
    if (town.empty()) continue;
    // A code found on several lines gathers its towns in file order.
    m_towns[std::string(line.substr(0, tab))].emplace_back(town);
  }
}

const std::vector<std::string>* CPostcodeFile::Find(const std::string& path,
                                                    const std::string& code) {
  const std::optional<platform::DirEntry> status = platform::GetFileStatus(path);
  if (!status || status->isFolder) {
    // Forgetting the path forces a new read once the file is back, even with the same time and
    // size.
    m_strPath.clear();
    m_towns.clear();
    return nullptr;
  }
  // Seconds and nanoseconds joined in one number, so two writes within a second can be told apart.
  const int64_t modified = status->writeTime * 1000000000 + status->writeTimeNs;
  if (path != m_strPath || modified != m_modified || static_cast<int64_t>(status->size) != m_size) {
    const std::optional<std::string> bytes = platform::ReadWholeFile(path);
    // The path, time and size are not updated here, so the next call tries the read again.
    if (!bytes) return nullptr;
    Parse(*bytes);
    m_strPath = path;
    m_modified = modified;
    m_size = static_cast<int64_t>(status->size);
  }
  // The pointer leads into the table: it holds only until a later call reads the file again or
  // finds it missing.
  const auto it = m_towns.find(code);
  return it == m_towns.end() ? nullptr : &it->second;
}

std::optional<PostcodeTowns> LookupPostcodeTowns(const CRunnerList* runners,
                                                 const std::vector<std::string>* fileTowns,
                                                 const std::string& code) {
  if (code.size() != 4 && code.size() != 5) return std::nullopt;
  PostcodeTowns towns;
  // Proposed once each, as the town edit compares them: without regard to case.
  const auto propose = [&towns](const std::string& town) {
    // Capitals serve only the comparison; the first spelling met is the one proposed.
    std::string upper = town;
    MakeUpperAnsi(upper);
    for (const std::string& t : towns.proposed) {
      std::string other = t;
      MakeUpperAnsi(other);
      if (other == upper) return;
    }
    towns.proposed.push_back(town);
  };
  if (runners != nullptr) {
    for (const auto& runner : *runners) {
      if (runner->Details().m_strZipCode != code) continue;
      // Overwritten at each match, so the last runner in the list decides the town shown.
      towns.shown = runner->Details().m_strTown;
      propose(runner->Details().m_strTown);
    }
  }
  if (fileTowns != nullptr) {
    for (const std::string& town : *fileTowns) {
      // Filled only while empty: a runner's town keeps its place, otherwise the first town of the
      // file is shown.
      if (towns.shown.empty()) towns.shown = town;
      propose(town);
    }
  }
  return towns;
}

// Licensees.

void SetLicenseeChooser(LicenseeChooser chooser) { LicenseeChooserSlot() = std::move(chooser); }

bool HasLicenseeChooser() { return static_cast<bool>(LicenseeChooserSlot()); }

const LicenseeChooser& GetLicenseeChooser() { return LicenseeChooserSlot(); }

void TakeLicenseeChoice(const CLicenseeChoice& choice, CRunnerEntry& e) {
  e.lastName = choice.lastName;
  e.firstName = choice.firstName;
  e.sex = std::clamp(choice.sex, 0, 2);
  e.license = choice.license;
  e.licenseType = choice.licenseType;
  e.birthDate = choice.birthDate;
  if (choice.withAddress) TakeAddress(choice, e);
  e.competitionPass = choice.competitionPass;
  e.publicationAllowed = choice.publicationAllowed;
  e.awards.clear();
  if (!choice.nation.empty()) e.nation = choice.nation;
}

CTeam* AddLicenseeClub(CRimboDoc& doc, const CLicenseeChoice& choice) {
  // A club the department can place: "35xxx" for department 35.
  std::string postcode;
  if (choice.department != 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", choice.department);
    // Two digits are kept: 1 gives "01xxx" and 971 gives "97xxx".
    postcode = std::string(text).substr(0, 2) + "xxx";
  }
  CTeam* found = nullptr;
  {
    CDocLocker lock("NewRunner");
    for (const auto& club : doc.GetTeamList()) {
      if (club->m_strName != choice.clubName) continue;
      found = club.get();
      // Only blanks are filled; a postcode or club code already there is kept.
      if (!postcode.empty() && club->m_strZipCode.empty()) club->m_strZipCode = postcode;
      if (!choice.clubCode.empty() && club->m_strFedCode.empty())
        club->m_strFedCode = choice.clubCode;
      break;
    }
  }
  if (found == nullptr) {
    auto club = std::make_unique<CTeam>();
    club->m_strName = choice.clubName;
    club->m_strFedCode = choice.clubCode;
    club->m_strZipCode = postcode;
    // The document takes ownership of the new club, so the pointer returned does not own it.
    found = dynamic_cast<CTeam*>(doc.InsertObject(std::move(club)));
  }
  doc.SetModifiedFlag(true);
  return found;
}
