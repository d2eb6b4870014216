#pragma once

#include <optional>
#include <string>
#include <vector>

#include "document/document_host.h"
#include "model/runner_list.h"
#include "ui/dialog.h"

class CTeam;

/// "Propriétés du Club": the name, the contact and whether the club takes part in team
/// rankings. The club itself changes only through SaveToTeam after OK.
class CDlgTeam : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 103;
  static constexpr int32_t IDC_NAME = 1001;
  static constexpr int32_t IDC_CONTACT_NAME = 1002;
  static constexpr int32_t IDC_ADDRESS = 1003;
  static constexpr int32_t IDC_POSTAL_CODE = 1004;
  static constexpr int32_t IDC_TOWN = 1005;
  static constexpr int32_t IDC_PHONE = 1006;
  static constexpr int32_t IDC_FAX = 1007;
  static constexpr int32_t IDC_FEDERATION_CODE = 1008;
  static constexpr int32_t IDC_EMAIL = 1009;
  static constexpr int32_t IDC_IN_TEAM_RANKING = 1010;
  static constexpr int32_t IDC_UPPER_CASE = 1011;

  CDlgTeam();

  void LoadFromTeam(const CTeam& team);
  void SaveToTeam(CTeam& team) const;
  /// The clubs that the name must differ from; `self` is the club edited (null: none).
  void SetClubList(const CTeamList* teams, const CTeam* self) {
    m_pTeams = teams;
    m_pSelf = self;
  }

 protected:
  bool OnInitDialog() override;
  /// Refuses an empty name, "<NoTeam>" and the name of another club of the list; "\" becomes a
  /// blank and the name is trimmed.
  void OnOK() override;
  void OnCancel() override;

 private:
  /// "Nom du Club en majuscule" is kept as a setting, on OK and on Cancel alike.
  void StoreUpperCaseChoice() const;

  std::string m_strName, m_strContactName, m_strAddress, m_strPostalCode, m_strTown;
  std::string m_strPhone, m_strFax, m_strFederationCode, m_strEmail;
  int32_t m_bInTeamRanking = 1;
  const CTeamList* m_pTeams = nullptr;
  const CTeam* m_pSelf = nullptr;
};

/// Asks for the name of a new marker.
class CDlgMarker : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 261;
  static constexpr int32_t IDC_NAME = 1001;

  CDlgMarker();
  /// The text entered, read after OK.
  const std::string& GetName() const { return m_strName; }

 protected:
  void OnOK() override;

 private:
  std::string m_strName;
};

/// The object dialogs the document opens: clubs, markers, the text prompt and the race
/// choosers; a dialog that does not exist yet counts as cancelled.
class CObjectDialogs : public IObjectDialogs {
 public:
  bool EditTeam(CRimboDoc& doc, CTeam& team) override;
  std::optional<std::string> AskMarkerName() override;
  std::optional<std::string> AskText(const std::string& title, const std::string& value,
                                     bool password) override;
  bool SelectRace(CRimboDoc& doc, const std::vector<CCourse*>& races, RaceChoice& choice) override;
  bool SelectRaceAndMarker(CRimboDoc& doc, const std::vector<CCourse*>& races, RaceChoice& choice,
                           std::string& organisation) override;
};
