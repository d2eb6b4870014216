/*
 * Edits the record of a club or an organisation in a modal dialog, and asks for the name of a new
 * organisation in a smaller one. EditTeam copies the record into the dialog's members,
 * DataToControls shows them, ControlsToData reads them back on OK, and SaveToTeam writes them to
 * the record only after the name has passed its checks. Both dialogs share the upper-case
 * rewriting of the name, whose on/off choice goes to the settings even on Cancel. The federation
 * button works only once a chooser has been registered through SetFederationClubChooser.
 */
#include "dialogs/dlg_team.h"

#include <algorithm>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "controls/run_position.h"
#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "model/team.h"
#include "printing/dlg_use_split_time.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

// A name field reads at most this many characters, as the edit's buffer did.
constexpr size_t kNameMax = 119;

// Built on first use, so a chooser can be registered during start-up whatever the order of
// initialisation. Until then it is empty and tests false, which disables the button.
FederationClubChooser& FederationChooser() {
  static FederationClubChooser chooser;
  return chooser;
}

// The club dialog opens where the last one of this run was closed.
CRunPosition g_teamPosition;

ui::DialogTemplate TeamTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgTeam::IDD;
  t.caption = "Propriétés du Club";
  t.size = {260, 236};
  auto label = [&t](const char* text, int32_t row, int32_t top) {
    t.controls.push_back({ControlKind::Static, -1, text, 0, row, 0, 1, 1, {7, top + 2, 62, top + 12}});
  };
  // The right edge is given per field: the federation code stops at 150 to leave room for the
  // button at 160.
  auto edit = [&t](int32_t id, int32_t row, int32_t top, int32_t right) {
    t.controls.push_back({ControlKind::Edit, id, "", 0, row, 1, 1, 1, {65, top, right, top + 12}});
  };
  label("Nom :", 0, 7);
  edit(CDlgTeam::IDC_NAME, 0, 7, 252);
  label("Code FFA :", 1, 23);
  edit(CDlgTeam::IDC_FEDERATION_CODE, 1, 23, 150);
  t.controls.push_back({ControlKind::PushButton, CDlgTeam::IDC_FEDERATION, "&Fédération...", 0, 1, 2, 1, 1,
                        {160, 22, 252, 36}});
  t.controls.push_back({ControlKind::CheckBox, CDlgTeam::IDC_IN_TEAM_RANKING,
                        "Inclure le club dans le classement par équipe", 0, 2, 0, 3, 1, {7, 40, 252, 50}});
  t.controls.push_back({ControlKind::CheckBox, CDlgTeam::IDC_UPPER_CASE, "Nom du Club en majuscule", 0, 3,
                        0, 3, 1, {7, 53, 252, 63}});
  // Takes in seven rows from row 4 on, one per contact field below; a field added there needs a
  // taller frame.
  t.controls.push_back({ControlKind::GroupBox, -1, "Responsable", 0, 4, 0, 3, 7, {4, 68, 256, 208}});
  const struct {
    const char* text;
    int32_t id;
  } contact[] = {{"Nom :", CDlgTeam::IDC_CONTACT_NAME},     {"Adresse :", CDlgTeam::IDC_ADDRESS},
                 {"Code Postal :", CDlgTeam::IDC_POSTAL_CODE}, {"Ville :", CDlgTeam::IDC_TOWN},
                 {"Tel :", CDlgTeam::IDC_PHONE},            {"Fax :", CDlgTeam::IDC_FAX},
                 {"e-mail :", CDlgTeam::IDC_EMAIL}};
  int32_t row = 4;
  for (const auto& c : contact) {
    // Rows stand 18 apart from 80 on: the postal code, row 6, has its top at 116, and the last
    // field, row 10, at 188 with its edit ending at 200, inside the frame's 208.
    const int32_t top = 80 + (row - 4) * 18;
    label(c.text, row, top);
    edit(c.id, row, top, 250);
    ++row;
  }
  t.controls.push_back({ControlKind::DefPushButton, ui::IDOK, "OK", 0, row, 1, 1, 1, {140, 214, 192, 228}});
  t.controls.push_back({ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, row, 2, 1, 1, {200, 214, 252, 228}});
  return t;
}
RIMBO_DIALOG_TEMPLATE(TeamTemplate);

ui::DialogTemplate MarkerTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgMarker::IDD;
  t.caption = "Création d'organisme";
  t.size = {240, 66};
  t.controls = {
      {ControlKind::Static, -1, "Nom de l'organisme : ", 0, 0, 0, 1, 1, {7, 9, 80, 19}},
      {ControlKind::Edit, CDlgMarker::IDC_NAME, "", 0, 0, 1, 2, 1, {82, 7, 232, 19}},
      {ControlKind::CheckBox, CDlgMarker::IDC_UPPER_CASE, "Nom de l'organisme en majuscule", 0, 1, 0, 3, 1,
       {7, 25, 232, 35}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 2, 1, 1, 1, {122, 45, 174, 59}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 2, 2, 1, 1, {180, 45, 232, 59}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(MarkerTemplate);

// Rewrites the name edit in upper case without accents, the caret and selection kept. The
// flag is off while the text is written so that the change it raises is not handled again.
void RewriteUpperCase(ui::Dialog& dlg, int32_t id, int32_t& upperCase) {
  // Zero means either that the option is off or that a rewrite is under way: the callers pass
  // their own member by reference, so the nested change notification sees it at 0.
  if (upperCase == 0) return;
  upperCase = 0;
  const platform::Point sel = dlg.GetEditSel(id);
  // The whole text: a long name typed is never cut while it is being rewritten.
  std::string text = dlg.GetItemText(id);
  if (!text.empty()) {
    MakeUpperNoAccent(text);
    if (text != dlg.GetItemText(id)) dlg.SetItemText(id, text);
    // Both ends are clamped to the length of the rewritten text, so a caret at 7 in a text now 5
    // long lands at 5, its end.
    const int32_t length = static_cast<int32_t>(text.size());
    dlg.SetEditSel(id, std::min(sel.x, length), std::min(sel.y, length));
  }
  // The flag was non-zero on entry, so this restores it; a return added above would leave the
  // rewriting off until the box is clicked again.
  upperCase = 1;
}

std::string ReadName(const ui::Dialog& dlg, int32_t id) {
  // Cuts the copy only: the text in the edit stays whole. A name of 130 is returned as its first
  // 119.
  std::string text = dlg.GetItemText(id);
  if (text.size() > kNameMax) text.resize(kNameMax);
  return text;
}

}  // namespace

void SetFederationClubChooser(FederationClubChooser chooser) { FederationChooser() = std::move(chooser); }

CDlgTeam::CDlgTeam() : ui::Dialog(TeamTemplate()) {
  On(IDC_NAME, ui::Notify::TextChanged, [this] { OnNameChange(); });
  OnClicked(IDC_UPPER_CASE, [this] { OnUpperCase(); });
  OnClicked(IDC_FEDERATION, [this] { OnFederation(); });
}

// A default rectangle stands for no remembered place.
platform::Rect CDlgTeam::GetRememberedRect() { return g_teamPosition.Get().value_or(platform::Rect{}); }
void CDlgTeam::ForgetRememberedRect() { g_teamPosition.Forget(); }

// The dialog works on copies, so that Cancel has nothing to undo in the club. The ranking flag is
// reduced to 0 or 1, whatever non-zero value the club holds.
void CDlgTeam::LoadFromTeam(const CTeam& team) {
  m_strName = team.m_strName;
  m_strContactName = team.m_strManager;
  m_strAddress = team.m_strAddress;
  m_strPostalCode = team.m_strZipCode;
  m_strTown = team.m_strTown;
  m_bInTeamRanking = team.m_bInTeamRanking != 0 ? 1 : 0;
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

void CDlgTeam::DataToControls() {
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
  CheckButton(IDC_UPPER_CASE, m_bUpperCase != 0 ? 1 : 0);
}

void CDlgTeam::ControlsToData() {
  m_strName = GetItemText(IDC_NAME);
  m_strContactName = GetItemText(IDC_CONTACT_NAME);
  m_strAddress = GetItemText(IDC_ADDRESS);
  m_strPostalCode = GetItemText(IDC_POSTAL_CODE);
  m_strTown = GetItemText(IDC_TOWN);
  m_strPhone = GetItemText(IDC_PHONE);
  m_strFax = GetItemText(IDC_FAX);
  m_strFederationCode = GetItemText(IDC_FEDERATION_CODE);
  m_strEmail = GetItemText(IDC_EMAIL);
  m_bInTeamRanking = GetCheck(IDC_IN_TEAM_RANKING) != 0 ? 1 : 0;
}

bool CDlgTeam::OnInitDialog() {
  g_teamPosition.Place(*this);
  m_bUpperCase = GetSettingBool("Options", "TeamUpperCase", false) != 0 ? 1 : 0;
  DataToControls();
  EnableItem(IDC_FEDERATION, static_cast<bool>(FederationChooser()));
  // Brings a name stored in mixed case to capitals at opening when the option is on, without
  // waiting for a keystroke.
  OnNameChange();
  return true;
}

void CDlgTeam::OnNameChange() { RewriteUpperCase(*this, IDC_NAME, m_bUpperCase); }

void CDlgTeam::OnUpperCase() {
  // Unticking only stops the rewriting: letters already turned to capitals stay so.
  m_bUpperCase = GetCheck(IDC_UPPER_CASE) != 0 ? 1 : 0;
  OnNameChange();
  SetFocusItem(IDC_NAME);
}

void CDlgTeam::OnFederation() {
  const FederationClubChooser& chooser = FederationChooser();
  if (!chooser) return;
  // What was typed into the other fields stays: it is taken before the pick fills the name.
  ControlsToData();
  std::string code, name;
  // The chooser receives the name as it stands in the edit. When it returns false, code and name
  // are dropped and the controls stay as they were.
  if (!chooser(ReadName(*this, IDC_NAME), code, name)) return;
  m_strFederationCode = code;
  m_strName = name;
  DataToControls();
  OnNameChange();
}

// Called from both OK and Cancel, so the choice holds even when the changes to the club are
// dropped. A failed write is reported and does not keep the dialog open.
void CDlgTeam::StoreUpperCaseChoice() {
  m_bUpperCase = GetCheck(IDC_UPPER_CASE) != 0 ? 1 : 0;
  if (!WriteSettingBool("Options", "TeamUpperCase", m_bUpperCase != 0))
    ReportSettingNotSaved("Options", "TeamUpperCase");
}

void CDlgTeam::RememberRect() { g_teamPosition.Remember(*this); }

void CDlgTeam::OnOK() {
  ControlsToData();
  // The competition file separates fields with "\": a club name never holds one.
  std::replace(m_strName.begin(), m_strName.end(), '\\', ' ');
  // Trimmed after the replacement, since a "\" at either end has just become a blank; a name made
  // only of them then counts as empty.
  TrimBlanks(m_strName);
  SetItemText(IDC_NAME, m_strName);
  if (m_strName.empty()) {
    ShowControlBalloon(*this, 32894, IDC_NAME);
    SetFocusItem(IDC_NAME);
    return;
  }
  // Runners find their club by name when the file is read: two clubs of one name would mix.
  std::string error;
  // Without a list of clubs this check is skipped. On refusal the dialog stays open, with what was
  // typed into the other fields intact.
  if (m_pTeams != nullptr && !CheckClubName(*m_pTeams, m_strName, m_pSelf, error)) {
    AppMessageBox(error, ui::MB_ICONEXCLAMATION);
    SetFocusItem(IDC_NAME);
    return;
  }
  StoreUpperCaseChoice();
  RememberRect();
  EndDialog(ui::IDOK);
}

void CDlgTeam::OnCancel() {
  StoreUpperCaseChoice();
  RememberRect();
  EndDialog(ui::IDCANCEL);
}

CDlgMarker::CDlgMarker() : ui::Dialog(MarkerTemplate()) {
  On(IDC_NAME, ui::Notify::TextChanged, [this] { OnNameChange(); });
  OnClicked(IDC_UPPER_CASE, [this] { OnUpperCase(); });
}

bool CDlgMarker::OnInitDialog() {
  // Starts blank at each opening, as this dialog only creates and has no record to load.
  m_strName.clear();
  m_bUpperCase = GetSettingBool("Options", "MarkerUpperCase", false) != 0 ? 1 : 0;
  SetItemText(IDC_NAME, m_strName);
  CheckButton(IDC_UPPER_CASE, m_bUpperCase);
  OnNameChange();
  return true;
}

void CDlgMarker::OnNameChange() { RewriteUpperCase(*this, IDC_NAME, m_bUpperCase); }

void CDlgMarker::OnUpperCase() {
  m_bUpperCase = GetCheck(IDC_UPPER_CASE) != 0 ? 1 : 0;
  OnNameChange();
  SetFocusItem(IDC_NAME);
}

// Kept under its own key, apart from the club dialog's: one can be on while the other is off.
void CDlgMarker::StoreUpperCaseChoice() {
  m_bUpperCase = GetCheck(IDC_UPPER_CASE) != 0 ? 1 : 0;
  if (!WriteSettingBool("Options", "MarkerUpperCase", m_bUpperCase != 0))
    ReportSettingNotSaved("Options", "MarkerUpperCase");
}

void CDlgMarker::OnOK() {
  m_strName = ReadName(*this, IDC_NAME);
  // Organisations are stored as club records: the same field separator rule applies.
  std::replace(m_strName.begin(), m_strName.end(), '\\', ' ');
  TrimBlanks(m_strName);
  if (m_strName.empty()) {
    AppMessageBox("Le nom de l'organisme est vide !", ui::MB_ICONEXCLAMATION);
    SetFocusItem(IDC_NAME);
    return;
  }
  StoreUpperCaseChoice();
  EndDialog(ui::IDOK);
}

void CDlgMarker::OnCancel() {
  m_strName.clear();
  StoreUpperCaseChoice();
  EndDialog(ui::IDCANCEL);
}

bool CObjectDialogs::EditTeam(CRimboDoc& doc, CTeam& team) {
  CDlgTeam dlg;
  dlg.LoadFromTeam(team);
  const bool marker = team.GetItemKind() == CItem::kMarker;
  // The list handed over is of the record's own kind: organisations for an organisation, clubs for
  // a club.
  dlg.SetClubList(marker ? &doc.GetMarkerList() : &doc.GetTeamList(), &team);
  if (dlg.DoModal() != ui::IDOK) return false;
  dlg.SaveToTeam(team);
  return true;
}

std::optional<CIntermDesc> CObjectDialogs::EditTimedSection(CRimboDoc& doc, const CCourse& race) {
  return RunUseSplitTimeDialog(doc, race);
}

// A returned name is never empty, because OnOK refuses an empty one; Cancel gives no value.
std::optional<std::string> CObjectDialogs::AskMarkerName() {
  CDlgMarker dlg;
  if (dlg.DoModal() != ui::IDOK) return std::nullopt;
  return dlg.GetName();
}
