/*
 * Shows the federation's clubs as text lines, narrows them to those containing the search text and
 * returns the chosen club's code and name. OnInitDialog loads the shared club list and fills the
 * box; typing sets a timer that refills it. Each line carries its club's index in that list, which
 * OnOK uses to find the club again, so the list must not change while the box shows it.
 * GetFederationCentreArea gives the area on which this chooser and the licensee dialog are first
 * centred.
 */
#include "federation/dlg_fede_team.h"

#include <cstdio>
#include <utility>

#include "controls/run_position.h"
#include "federation/ffa_team.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"

namespace {

using DlgFedeTeam = CDlgFedeTeam;

constexpr size_t kSearchMax = 255;

// Kept in a function's static, the call exists as soon as it is first asked for, whatever the
// order in which static objects are built; the reference lets the setter replace it.
FederationMainWindowCall& MainWindowCall() {
  static FederationMainWindowCall call;
  return call;
}

// The chooser opens where the last one of this run was closed.
CRunPosition g_fedeTeamPlace;

ui::DialogTemplate FedeTeamTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgFedeTeam::IDD;
  t.caption = "Liste des Clubs de la Fédération";
  t.size = {300, 226};
  t.controls = {
      {ControlKind::Static, -1, "Rechercher :", 0, 0, 0, 1, 1, {7, 9, 60, 17}},
      {ControlKind::Edit, DlgFedeTeam::IDC_SEARCH, "", 0, 0, 1, 3, 1, {62, 7, 293, 19}},
      // As tall as drawn: the federation holds thousands of clubs.
      {ControlKind::ListBox, DlgFedeTeam::IDC_LIST, "", ui::CS_EXPAND, 1, 0, 4, 1, {7, 24, 293, 198}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 2, 2, 1, 1, {181, 205, 235, 219}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 2, 3, 1, 1, {239, 205, 293, 219}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(FedeTeamTemplate);

}  // namespace

void SetFederationMainWindowCall(FederationMainWindowCall call) { MainWindowCall() = std::move(call); }

platform::Rect GetFederationCentreArea() {
  std::optional<platform::Rect> main;
  if (MainWindowCall()) main = MainWindowCall()();
  // The screen stands in as long as no call has been set.
  return main ? *main : ui::GetScreenRect();
}

// The code is padded to six digits and the department read from them: 12345 gives "012345", whose
// leading zero is skipped for "12", while 751234 gives "75".
std::string FederationClubLine(const CFFATeam& club) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%06d", club.m_nCode);
  const std::string number = digits;
  const std::string department = number[0] == '0' ? number.substr(1, 2) : number.substr(0, 2);
  return "[" + department + "]   " + number + "    " + club.m_strName;
}

CDlgFedeTeam::CDlgFedeTeam() : ui::Dialog(FedeTeamTemplate()) {
  On(IDC_SEARCH, ui::Notify::TextChanged, [this] { SetTimer(kSearchTimer, kSearchDelayMs); });
  On(IDC_LIST, ui::Notify::DoubleClicked, [this] { OnOK(); });
}

void CDlgFedeTeam::ForgetPosition() { g_fedeTeamPlace.Forget(); }

void CDlgFedeTeam::SetSearchText(const std::string& text) {
  // The text is cut first, then loses its dots: "A.S. Paris" searches "AS PARIS".
  std::string search = text.substr(0, kSearchMax);
  std::erase(search, '.');
  // The full table folds capital letters too: "École" searches "ECOLE".
  MakeUpperNoAccent(search);
  m_strSearch = std::move(search);
}

bool CDlgFedeTeam::OnInitDialog() {
  g_fedeTeamPlace.PlaceCentredOn(*this, GetFederationCentreArea());
  {
    ui::WaitCursor wait;
    static_cast<void>(m_folders ? LoadFederationClubs(*m_folders) : LoadFederationClubs());
  }
  SetItemText(IDC_SEARCH, m_strSearch);
  SetFocusItem(IDC_SEARCH);
  SetEditSel(IDC_SEARCH, 0, -1);
  if (FillList() == 0) {
    // Nothing holds the name: every club is offered, the edit still showing what was searched.
    m_strSearch.clear();
    FillList();
  }
  return false;
}

int32_t CDlgFedeTeam::FillList() {
  ui::ItemsUpdate update(*this, IDC_LIST);
  ResetContent(IDC_LIST);
  const CFFATeamList& clubs = GetFederationClubs();
  for (size_t i = 0; i < clubs.size(); ++i) {
    const std::string line = FederationClubLine(*clubs[i]);
    // An empty search is found in every line, so it lists all the clubs.
    if (line.find(m_strSearch) == std::string::npos) continue;
    const int32_t index = AddString(IDC_LIST, line);
    SetItemData(IDC_LIST, index, static_cast<intptr_t>(i));
  }
  return GetCount(IDC_LIST);
}

void CDlgFedeTeam::OnTimer(uint32_t id) {
  if (id != kSearchTimer) return;
  KillTimer(kSearchTimer);
  m_strSearch = GetItemText(IDC_SEARCH);
  FillList();
}

void CDlgFedeTeam::OnOK() {
  int32_t index = GetCurSel(IDC_LIST);
  // A single remaining line counts as chosen without being selected; with several lines and no
  // selection, OK leaves the dialog open.
  if (index < 0 && GetCount(IDC_LIST) == 1) index = 0;
  if (index < 0) return;
  const CFFATeamList& clubs = GetFederationClubs();
  const auto at = static_cast<size_t>(GetItemData(IDC_LIST, index));
  if (at >= clubs.size()) return;
  char code[32];
  std::snprintf(code, sizeof code, "%06d", clubs[at]->m_nCode);
  m_strResultCode = code;
  m_strResultName = clubs[at]->m_strName;
  g_fedeTeamPlace.Remember(*this);
  EndDialog(ui::IDOK);
}

void CDlgFedeTeam::OnCancel() {
  // The next reader loads the club files again: they may have been replaced meanwhile.
  FreeFederationClubs();
  g_fedeTeamPlace.Remember(*this);
  EndDialog(ui::IDCANCEL);
}
