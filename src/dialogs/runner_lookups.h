#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dialogs/runner_entry.h"
#include "model/runner_list.h"

class CRimboDoc;
class CTeam;

// What the runner dialog looks up for the operator: the towns of a postcode and the
// federation's licensees.

/// The towns of a postcode: what the town edit shows (empty: leave it) and what it proposes.
struct PostcodeTowns {
  std::string shown;
  std::vector<std::string> proposed;
};
/// The postcode file: lines postcode, tab, town; read once and again only when the file
/// changes. Lines of any length are read whole.
class CPostcodeFile {
 public:
  /// The towns of the code; reads the file first when it is new or changed. An unreadable
  /// or missing file has no towns.
  const std::vector<std::string>* Find(const std::string& path, const std::string& code);
  /// Reads the file's bytes into the table.
  void Parse(std::string_view bytes);

 private:
  std::string m_strPath;
  int64_t m_modified = -1;
  int64_t m_size = -1;
  std::unordered_map<std::string, std::vector<std::string>> m_towns;
};
/// The towns of a 4- or 5-character postcode: the runners' towns first (the last one shown),
/// then the file's (shown only when no runner had one). Nothing for another length.
std::optional<PostcodeTowns> LookupPostcodeTowns(const CRunnerList* runners,
                                                 const std::vector<std::string>* fileTowns,
                                                 const std::string& code);
/// "CodePost.txt" in the folder "Data" of the data folder.
std::string GetPostcodeFilePath();

/// A licensee chosen in the federation's licensee list.
struct CLicenseeChoice {
  std::string lastName, firstName;
  int32_t sex = 0;
  std::string license, licenseType, birthDate, clubName, clubCode, nation;
  bool withAddress = false;
  std::string address1, address2, zipCode, town, state, country, email, phone;
  std::string competitionPass;
  int32_t publicationAllowed = 1;
  /// The licensee's department number; 0 for none.
  int32_t department = 0;
};
/// The federation's licensee chooser: opened on the competition with the licence number and the
/// text searched; ui::IDOK with the licensee chosen, else ui::IDCANCEL (the last name typed
/// in `choice.lastName`, possibly).
using LicenseeChooser = std::function<int(CRimboDoc& doc, const std::string& license,
                                          const std::string& searchText, CLicenseeChoice& choice)>;
/// Installed by the federation dialogs; without one the look-up button and F12 do nothing.
void SetLicenseeChooser(LicenseeChooser chooser);
bool HasLicenseeChooser();
/// The chooser installed; empty without one.
const LicenseeChooser& GetLicenseeChooser();
/// The licensee's identity written into the entry (the address only when the chooser gave
/// it; the nation kept when it gave none); the awards typed are cleared.
void TakeLicenseeChoice(const CLicenseeChoice& choice, CRunnerEntry& entry);
/// The licensee's club (`choice.clubName`, not empty) in the competition: completed with the
/// club code and the department's postcode ("35xxx") where it has none, or added with them.
/// The competition is marked changed.
CTeam* AddLicenseeClub(CRimboDoc& doc, const CLicenseeChoice& choice);
