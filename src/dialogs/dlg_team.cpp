#include "dialogs/dlg_team.h"

#include <algorithm>

#include "controls/app_message_box.h"
#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "model/team.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_utils.h"

namespace {

ui::DialogTemplate TeamTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgTeam::IDD;
  t.caption = "Propriétés du Club";
  t.size = {260, 200};
  int32_t row = 0;
  auto field = [&t, &row](const char* label, int32_t id) {
    const int32_t top = 7 + row * 15;
    t.controls.push_back({ControlKind::Static, -1, label, 0, row, 0, 1, 1, {7, top + 2, 80, top + 12}});
    t.controls.push_back({ControlKind::Edit, id, "", 0, row, 1, 1, 1, {85, top, 250, top + 12}});
    ++row;
  };
  field("Nom :", CDlgTeam::IDC_NAME);
  t.controls.push_back({ControlKind::CheckBox, CDlgTeam::IDC_UPPER_CASE, "Nom du Club en majuscule", 0,
                        row, 1, 1, 1, {85, 7 + row * 15, 250, 17 + row * 15}});
  ++row;
  field("Code FFA :", CDlgTeam::IDC_FEDERATION_CODE);
  field("Responsable, Nom :", CDlgTeam::IDC_CONTACT_NAME);
  field("Adresse :", CDlgTeam::IDC_ADDRESS);
  field("Code Postal :", CDlgTeam::IDC_POSTAL_CODE);
  field("Ville :", CDlgTeam::IDC_TOWN);
  field("Tel :", CDlgTeam::IDC_PHONE);
  field("Fax :", CDlgTeam::IDC_FAX);
  field("e-mail :", CDlgTeam::IDC_EMAIL);
  t.controls.push_back({ControlKind::CheckBox, CDlgTeam::IDC_IN_TEAM_RANKING,
                        "Inclure le club dans le classement par équipe", 0, row, 0, 2, 1,
                        {7, 7 + row * 15, 250, 17 + row * 15}});
  ++row;
  const int32_t top = 12 + row * 15;
  t.controls.push_back({ControlKind::DefPushButton, ui::IDOK, "OK", 0, row, 0, 1, 1, {140, top, 190, top + 14}});
  t.controls.push_back({ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, row, 1, 1, 1, {200, top, 250, top + 14}});
  return t;
}

ui::DialogTemplate MarkerTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgMarker::IDD;
  t.caption = "Organisme";
  t.size = {200, 50};
  t.controls = {
      {ControlKind::Static, -1, "Nom :", 0, 0, 0, 1, 1, {7, 9, 50, 19}},
      {ControlKind::Edit, CDlgMarker::IDC_NAME, "", 0, 0, 1, 1, 1, {55, 7, 190, 19}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 1, 0, 1, 1, {85, 30, 135, 44}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 1, 1, 1, 1, {140, 30, 190, 44}},
  };
  return t;
}

}  // namespace

CDlgTeam::CDlgTeam() : ui::Dialog(TeamTemplate()) {}

void CDlgTeam::LoadFromTeam(const CTeam& team) {
  m_strName = team.m_strName;
  m_strContactName = team.m_strManager;
  m_strAddress = team.m_strAddress;
  m_strPostalCode = team.m_strZipCode;
  m_strTown = team.m_strTown;
  m_bInTeamRanking = team.m_bInTeamRanking;
  m_strPhone = team.m_strPhone;
  m_strFax = team.m_strFax;
  m_strFederationCode = team.m_strFedCode;
  m_strEmail = team.m_strEmail;
}

void CDlgTeam::SaveToTeam(CTeam& team) const {
  team.m_strName = m_strName;
  team.m_strManager = m_strContactName;
  team.m_strAddress = m_strAddress;
  team.m_strZipCode = m_strPostalCode;
  team.m_strTown = m_strTown;
  team.m_bInTeamRanking = static_cast<uint16_t>(m_bInTeamRanking != 0 ? 1 : 0);
  team.m_strPhone = m_strPhone;
  team.m_strFax = m_strFax;
  team.m_strFedCode = m_strFederationCode;
  team.m_strEmail = m_strEmail;
}

bool CDlgTeam::OnInitDialog() {
  SetItemText(IDC_NAME, m_strName);
  SetItemText(IDC_CONTACT_NAME, m_strContactName);
  SetItemText(IDC_ADDRESS, m_strAddress);
  SetItemText(IDC_POSTAL_CODE, m_strPostalCode);
  SetItemText(IDC_TOWN, m_strTown);
  SetItemText(IDC_PHONE, m_strPhone);
  SetItemText(IDC_FAX, m_strFax);
  SetItemText(IDC_FEDERATION_CODE, m_strFederationCode);
  SetItemText(IDC_EMAIL, m_strEmail);
  CheckButton(IDC_IN_TEAM_RANKING, m_bInTeamRanking != 0 ? 1 : 0);
  CheckButton(IDC_UPPER_CASE, GetSettingBool("Options", "TeamUpperCase", false) != 0 ? 1 : 0);
  return true;
}

void CDlgTeam::StoreUpperCaseChoice() const {
  if (!WriteSettingBool("Options", "TeamUpperCase", GetCheck(IDC_UPPER_CASE) != 0))
    ReportSettingNotSaved("Options", "TeamUpperCase");
}

void CDlgTeam::OnOK() {
  // The competition file separates fields with "\": a club name never holds one.
  std::string name = GetItemText(IDC_NAME);
  std::replace(name.begin(), name.end(), '\\', ' ');
  TrimBlanks(name);
  if (GetCheck(IDC_UPPER_CASE) != 0) MakeUpperAnsi(name);
  StoreUpperCaseChoice();
  if (name.empty()) {
    AppMessageBox(LoadResString(32894, "La saisie du nom du club est obligatoire !"),
                  ui::MB_ICONEXCLAMATION);
    SetFocusItem(IDC_NAME);
    return;
  }
  // Runners find their club by name when the file is read: two clubs of one name would mix.
  std::string error;
  if (m_pTeams != nullptr && !CheckClubName(*m_pTeams, name, m_pSelf, error)) {
    AppMessageBox(error, ui::MB_ICONEXCLAMATION);
    SetFocusItem(IDC_NAME);
    return;
  }
  m_strName = name;
  m_strContactName = GetItemText(IDC_CONTACT_NAME);
  m_strAddress = GetItemText(IDC_ADDRESS);
  m_strPostalCode = GetItemText(IDC_POSTAL_CODE);
  m_strTown = GetItemText(IDC_TOWN);
  m_strPhone = GetItemText(IDC_PHONE);
  m_strFax = GetItemText(IDC_FAX);
  m_strFederationCode = GetItemText(IDC_FEDERATION_CODE);
  m_strEmail = GetItemText(IDC_EMAIL);
  m_bInTeamRanking = GetCheck(IDC_IN_TEAM_RANKING) != 0 ? 1 : 0;
  EndDialog(ui::IDOK);
}

void CDlgTeam::OnCancel() {
  StoreUpperCaseChoice();
  EndDialog(ui::IDCANCEL);
}

CDlgMarker::CDlgMarker() : ui::Dialog(MarkerTemplate()) {}

void CDlgMarker::OnOK() {
  m_strName = GetItemText(IDC_NAME);
  EndDialog(ui::IDOK);
}

bool CObjectDialogs::EditTeam(CRimboDoc& doc, CTeam& team) {
  CDlgTeam dlg;
  dlg.LoadFromTeam(team);
  dlg.SetClubList(&doc.GetTeamList(), &team);
  if (dlg.DoModal() != ui::IDOK) return false;
  dlg.SaveToTeam(team);
  return true;
}

std::optional<std::string> CObjectDialogs::AskMarkerName() {
  CDlgMarker dlg;
  if (dlg.DoModal() != ui::IDOK) return std::nullopt;
  return dlg.GetName();
}
