/*
 * Lets the user select several clubs and gathers their names. Opening the dialog builds a line
 * "name (n arr.)" per team of the document, sorts the lines and splits them into two parallel
 * vectors: the texts feed the list through GetCellText, the team pointers let OK turn rows into
 * names. The counter beside the list is refreshed by the list's selection callback and by both
 * buttons.
 */
#include "dialogs/dlg_select_team.h"

#include <algorithm>
#include <string>
#include <utility>

#include "document/rimbo_doc.h"
#include "model/team.h"
#include "model/team_sort.h"
#include "ui/dialog_templates.h"

namespace {

ui::DialogTemplate SelectTeamTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgSelectTeam::IDD;
  t.caption = "Sélection de Club";
  t.size = {250, 220};
  t.controls = {
      {ControlKind::Static, -1, "Liste des Clubs", 0, 0, 0, 2, 1, {7, 7, 180, 15}},
      {ControlKind::ListControl, CDlgSelectTeam::IDC_CLUBS, "", ui::CS_MULTISEL | ui::CS_EXPAND, 1, 0, 2, 4,
       {7, 18, 180, 213}},
      {ControlKind::PushButton, CDlgSelectTeam::IDC_ALL, "Tous", 0, 1, 2, 1, 1, {188, 18, 243, 32}},
      {ControlKind::PushButton, CDlgSelectTeam::IDC_NONE, "Aucun", 0, 2, 2, 1, 1, {188, 36, 243, 50}},
      {ControlKind::Static, CDlgSelectTeam::IDC_COUNT, "", ui::CS_CENTER, 3, 2, 1, 1, {188, 60, 243, 70}},
      {ControlKind::Static, -1, "Sélection(s)", ui::CS_CENTER, 4, 2, 1, 1, {188, 72, 243, 82}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 5, 2, 1, 1, {188, 180, 243, 194}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 6, 2, 1, 1, {188, 199, 243, 213}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(SelectTeamTemplate);

}  // namespace

CDlgSelectTeam::CDlgSelectTeam() : ui::Dialog(SelectTeamTemplate()) {
  OnClicked(IDC_ALL, [this] { OnAll(); });
  OnClicked(IDC_NONE, [this] { OnNone(); });
}

bool CDlgSelectTeam::OnInitDialog() {
  ui::ListControl& list = GetList(IDC_CLUBS);
  // The row source, column and callback are set up once, even if the same dialog object is opened
  // again.
  if (list.GetColumnCount() == 0) {
    list.SetRowSource(this);
    list.SetMultipleSelection(true);
    list.InsertColumn(0, {"Club", 240, ui::ListAlign::Left, 0});
    list.onSelectionChanged = [this] { UpdateCount(); };
  }
  m_lineTexts.clear();
  m_lineTeams.clear();
  if (m_pDoc != nullptr) {
    CTeamList& teams = m_pDoc->GetTeamList();
    // This is given the document's own team list, not a copy, and runs before the member counts
    // are read. The order on screen does not come from it but from the text sort further down.
    static_cast<void>(SortTeams(m_pDoc->GetRunnerList(), teams, 0, nullptr));
    std::vector<std::pair<std::string, const CTeam*>> lines;
    for (const auto& team : teams) {
      lines.emplace_back(team->m_strName + " (" + std::to_string(team->m_wClassifiedMembers) + " arr.)",
                         team.get());
    }
    // The list keeps its lines sorted by their text.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Filling both vectors in one pass after the sort makes row n stand for entry n of each. The
    // sort compares character codes, so "Zeta" comes before "alpha". The pointers are borrowed
    // from the document, whose teams must stay in place while the dialog is open.
    for (auto& [text, team] : lines) {
      m_lineTexts.push_back(std::move(text));
      m_lineTeams.push_back(team);
    }
  }
  // The vectors must be complete here, since GetCellText reads from them as soon as the list asks
  // for a row.
  list.SetItemCount(static_cast<int32_t>(m_lineTexts.size()));
  list.ClearSelection();
  UpdateCount();
  return true;
}

std::string CDlgSelectTeam::GetCellText(int32_t row, int32_t /*subItem*/) const {
  if (row < 0 || row >= static_cast<int32_t>(m_lineTexts.size())) return {};
  return m_lineTexts[static_cast<size_t>(row)];
}

void CDlgSelectTeam::UpdateCount() {
  SetItemText(IDC_COUNT, std::to_string(GetList(IDC_CLUBS).GetSelectedCount()));
}

void CDlgSelectTeam::OnAll() {
  ui::ListControl& list = GetList(IDC_CLUBS);
  // The first visible row is put back after SelectAll so that the button does not scroll the list.
  const int32_t top = list.GetTopRow();
  list.SelectAll();
  list.SetTopRow(top);
  UpdateCount();
}

void CDlgSelectTeam::OnNone() {
  GetList(IDC_CLUBS).ClearSelection();
  // The counter is refreshed here directly, whether or not ClearSelection triggers the callback.
  UpdateCount();
}

void CDlgSelectTeam::OnOK() {
  const std::vector<int32_t> rows = GetList(IDC_CLUBS).GetSelectedRows();
  // With nothing selected OK does nothing, and the dialog stays open until a club is selected or
  // it is cancelled.
  if (rows.empty()) return;
  // Names come from the teams, because the line's text also holds the count: "Alpha (3 arr.)" must
  // give "Alpha".
  for (int32_t row : rows) {
    if (row >= 0 && row < static_cast<int32_t>(m_lineTeams.size()))
      m_chosenNames.push_back(m_lineTeams[static_cast<size_t>(row)]->m_strName);
  }
  EndDialog(ui::IDOK);
}
