#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/document_host.h"
#include "model/runner_list.h"
#include "ui/dialog.h"

class CTeam;

/// Takes a club from the federation's club list: `search` is what the name field held; on a
/// pick, `code` and `name` are the chosen club's. False: cancelled.
using FederationClubChooser =
    std::function<bool(const std::string& search, std::string& code, std::string& name)>;
/// Installed by the program once the federation's club list is there; none: the button is off.
void SetFederationClubChooser(FederationClubChooser chooser);

/// "Propriétés du Club": the name, the contact and whether the club takes part in team
/// rankings. The club itself changes only through SaveToTeam after OK.
class CDlgTeam : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 103;
  static constexpr int32_t IDC_NAME = 109;
  static constexpr int32_t IDC_CONTACT_NAME = 117;
  static constexpr int32_t IDC_ADDRESS = 118;
  static constexpr int32_t IDC_POSTAL_CODE = 119;
  static constexpr int32_t IDC_TOWN = 120;
  static constexpr int32_t IDC_PHONE = 121;
  static constexpr int32_t IDC_FAX = 122;
  static constexpr int32_t IDC_EMAIL = 123;
  static constexpr int32_t IDC_FEDERATION_CODE = 1171;
  static constexpr int32_t IDC_IN_TEAM_RANKING = 1050;
  static constexpr int32_t IDC_UPPER_CASE = 1052;
  static constexpr int32_t IDC_FEDERATION = 1219;

  CDlgTeam();

  void LoadFromTeam(const CTeam& team);
  void SaveToTeam(CTeam& team) const;
  /// The clubs that the name must differ from; `self` is the club edited (null: none).
  void SetClubList(const CTeamList* teams, const CTeam* self) {
    m_pTeams = teams;
    m_pSelf = self;
  }
  /// Where the last club dialog of this run was closed (empty: none yet).
  static platform::Rect GetRememberedRect();
  static void ForgetRememberedRect();

 protected:
  bool OnInitDialog() override;
  /// Refuses an empty name, "<NoTeam>" and the name of another club of the list; "\" becomes a
  /// blank and the name is trimmed.
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnNameChange();
  void OnUpperCase();
  void OnFederation();
  void DataToControls();
  void ControlsToData();
  /// "Nom du Club en majuscule" is kept as a setting, on OK and on Cancel alike.
  void StoreUpperCaseChoice();
  void RememberRect();

  std::string m_strName, m_strContactName, m_strAddress, m_strPostalCode, m_strTown;
  std::string m_strPhone, m_strFax, m_strFederationCode, m_strEmail;
  int32_t m_bInTeamRanking = 0;
  int32_t m_bUpperCase = 0;
  const CTeamList* m_pTeams = nullptr;
  const CTeam* m_pSelf = nullptr;
};

/// "Création d'organisme": asks for the name of a new organisation.
class CDlgMarker : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 261;
  static constexpr int32_t IDC_NAME = 109;
  static constexpr int32_t IDC_UPPER_CASE = 1052;

  CDlgMarker();
  /// The text entered, read after OK.
  const std::string& GetName() const { return m_strName; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnNameChange();
  void OnUpperCase();
  void StoreUpperCaseChoice();

  std::string m_strName;
  int32_t m_bUpperCase = 0;
};

/// The object dialogs the document opens: clubs, markers, the text prompt and the race
/// choosers; a dialog that does not exist yet counts as cancelled.
class CObjectDialogs : public IObjectDialogs {
 public:
  /// The runner dialog (dlg_runner.cpp).
  bool EditRunner(CRimboDoc& doc, CRunner* runner, CCourse* defaultRace) override;
  /// The race dialog (dlg_course.cpp).
  bool EditRace(CRimboDoc& doc, CCourse& race, bool& detectorsChanged) override;
  bool EditTeam(CRimboDoc& doc, CTeam& team) override;
  std::optional<std::string> AskMarkerName() override;
  std::optional<std::string> AskText(const std::string& title, const std::string& value,
                                     bool password) override;
  bool SelectRace(CRimboDoc& doc, const std::vector<CCourse*>& races, RaceChoice& choice) override;
  bool SelectRaceAndMarker(CRimboDoc& doc, const std::vector<CCourse*>& races, RaceChoice& choice,
                           std::string& organisation) override;
  /// The displayed-time dialog of a race (printing/dlg_use_split_time.cpp).
  std::optional<CIntermDesc> EditTimedSection(CRimboDoc& doc, const CCourse& race) override;
};
