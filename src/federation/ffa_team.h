#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "federation/federation_files.h"

/// One club of the federation's club file: its number, its master club and its league.
class CFFATeam {
 public:
  virtual ~CFFATeam() = default;

  /// Federation club number.
  int32_t m_nCode = 0;
  /// Number of the master club, 0 for none.
  int32_t m_nParentCode = 0;
  std::string m_strName;
  /// League code, as the third column of the federation file table gives it ("ALS", "I-F").
  std::string m_strLeague;
  /// The master club, a club of the same list; null for none.
  CFFATeam* m_pParent = nullptr;
  /// The club reached by climbing the master clubs: the first club without master, or, when the
  /// masters of a damaged file go round in a circle, the first club met a second time.
  CFFATeam* m_pTopmost = nullptr;
};

using CFFATeamList = std::vector<std::unique_ptr<CFFATeam>>;

/// Fills the process-wide club list from the club files of the two folders ("clublal.zip", then
/// "clublal.ljk", else "clublal.txt"), when it is empty. True when the list holds the clubs (also
/// when it already did, or when a numbered file could not be opened and it stays empty); false
/// when the plain file cannot be opened or an archive cannot be unpacked (said to the user).
/// User-interface thread only, as every reader of the list.
[[nodiscard]] bool LoadFederationClubs();
[[nodiscard]] bool LoadFederationClubs(const FederationFolders& folders);
/// Deletes every club and empties the list.
void FreeFederationClubs();
const CFFATeamList& GetFederationClubs();
/// The last club of the list with that number (the file's last line for it wins); null when none.
const CFFATeam* FindLastFederationClub(int32_t code);
/// The first club of the list with that number; null when none.
const CFFATeam* FindFirstFederationClub(int32_t code);
/// The club at the top of the club's masters (the club itself when it has none). The climb never
/// loops: a circle of masters stops at the first club met twice, and was logged once at loading.
const CFFATeam& GetTopmostClub(const CFFATeam& club);
