#pragma once

#include <cstdint>
#include <string>

#include "federation/federation_files.h"
#include "ui/dialog.h"

// The licensees of one league, taken from the federation's national file into a league file of
// their own, which the licensee list then offers like any federation file.

/// The document's command that makes a league file.
constexpr int32_t ID_CREATE_LEAGUE_FILE = 32837;

/// Writes the league file `fileName` into the common data folder from the national file
/// "licffa.txt" (the common data folder, else the program folder): the licensees of the clubs of
/// `league` (a club section counts as its topmost club), the children too when asked, sorted by
/// name. A name ending in "ljk" is written in the numbered-field layout, any other in the league
/// layout. True when the file holds at least one licensee; on false the file is as it was.
[[nodiscard]] bool CreateLeagueFile(const std::string& league, const std::string& label,
                                    bool includeChildren, const std::string& fileName);
[[nodiscard]] bool CreateLeagueFile(const std::string& league, const std::string& label,
                                    bool includeChildren, const std::string& fileName,
                                    const FederationFolders& folders);

/// "Création fichier ligue": the league to take from the national file (the league rows of the
/// offered federation files) and whether the children go with it.
class CDlgLeague : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 185;
  static constexpr int32_t IDC_LEAGUE = 1134;
  static constexpr int32_t IDC_CHILDREN = 1254;

  CDlgLeague();

  /// The folder the league file goes to (the common data folder unless told otherwise).
  void SetFolder(std::string folder) { m_strFolder = std::move(folder); }

  /// After OK.
  const std::string& GetFileName() const { return m_strFileName; }
  const std::string& GetLeague() const { return m_strLeague; }
  const std::string& GetLabel() const { return m_strLabel; }
  bool GetIncludeChildren() const { return m_bIncludeChildren; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::string m_strFolder;
  std::string m_strFileName;
  std::string m_strLeague;
  std::string m_strLabel;
  bool m_bIncludeChildren = false;
};
