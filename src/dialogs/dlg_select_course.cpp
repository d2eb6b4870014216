/*
 * Lets the user pick among races the caller supplies: one, every race or several, and in a second
 * dialog a race together with an organisation's name. Each dialog keeps m_lineRaces parallel to
 * the lines on screen, and OK maps the selected lines through it back to race pointers. The
 * CObjectDialogs methods copy a RaceChoice into a dialog's fields, run it and copy the answer
 * back. Each dialog has its own file-level position, applied on opening and recorded on both OK
 * and Cancel.
 */
#include "dialogs/dlg_select_course.h"

#include <algorithm>
#include <string>
#include <vector>

#include "controls/run_position.h"
#include "dialogs/dlg_team.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/team.h"
#include "services/doc_locker.h"
#include "services/res_strings.h"
#include "ui/dialog_templates.h"

namespace {

// Where each chooser was last left in this run.
CRunPosition g_coursePosition;
CRunPosition g_courseMarkerPosition;

ui::DialogTemplate SelectCourseTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgSelectCourse::IDD;
  t.caption = "Sélection de course";
  t.size = {186, 150};
  // The two race lists share the rectangle {7, 18, 179, 122} and the multiple one starts hidden;
  // OnInitDialog shows the one the mode calls for.
  t.controls = {
      {ControlKind::Static, -1, "Course", 0, 0, 0, 2, 1, {7, 7, 120, 15}},
      {ControlKind::ListBox, CDlgSelectCourse::IDC_LIST, "", ui::CS_EXPAND, 1, 0, 2, 1, {7, 18, 179, 122}},
      {ControlKind::ListControl, CDlgSelectCourse::IDC_LIST_MULTI, "",
       ui::CS_MULTISEL | ui::CS_HIDDEN | ui::CS_EXPAND, 2, 0, 2, 1, {7, 18, 179, 122}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 3, 0, 1, 1, {74, 129, 124, 143}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 3, 1, 1, 1, {129, 129, 179, 143}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(SelectCourseTemplate);

ui::DialogTemplate SelectCourseMarkerTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgSelectCourseMarker::IDD;
  t.caption = "Sélection de course";
  t.size = {186, 170};
  t.controls = {
      {ControlKind::Static, -1, "Course", 0, 0, 0, 2, 1, {7, 7, 120, 15}},
      {ControlKind::ListBox, CDlgSelectCourseMarker::IDC_LIST, "", ui::CS_EXPAND, 1, 0, 2, 1, {7, 18, 179, 112}},
      {ControlKind::Static, -1, "Organisme", 0, 2, 0, 2, 1, {7, 117, 120, 125}},
      {ControlKind::ComboEdit, CDlgSelectCourseMarker::IDC_ORGANISATION, "", ui::CS_SORT, 3, 0, 2, 1,
       {7, 127, 179, 139}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 4, 0, 1, 1, {74, 149, 124, 163}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 4, 1, 1, 1, {129, 149, 179, 163}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(SelectCourseMarkerTemplate);

}  // namespace

void FillSingleRaceList(ui::Dialog& dlg, int32_t id, const std::vector<CCourse*>& races,
                        bool allRaces, CCourse* chosen, std::vector<CCourse*>& lineRaces) {
  if (allRaces) {
    dlg.AddString(id, CDlgSelectCourse::AllRacesText());
    lineRaces.push_back(nullptr);
  }
  for (CCourse* race : races) {
    // A null race still gets a line, an empty one, or the lines after it would no longer match
    // `lineRaces`.
    dlg.AddString(id, race != nullptr ? race->m_strName : std::string());
    lineRaces.push_back(race);
  }
  dlg.SetCurSel(id, 0);
  const auto it = std::find(lineRaces.begin(), lineRaces.end(), chosen);
  if (it != lineRaces.end()) dlg.SetCurSel(id, static_cast<int32_t>(it - lineRaces.begin()));
}

// Null covers several cases the caller cannot tell apart: no line selected, a line out of range,
// the all-races line, or a null race in the list.
CCourse* RaceOfListLine(const std::vector<CCourse*>& lineRaces, int32_t line) {
  if (line < 0 || line >= static_cast<int32_t>(lineRaces.size())) return nullptr;
  return lineRaces[static_cast<size_t>(line)];
}

// ---------------------------------------------------------------------------------------------
// CDlgSelectCourse

CDlgSelectCourse::CDlgSelectCourse() : ui::Dialog(SelectCourseTemplate()) {
  On(IDC_LIST, ui::Notify::DoubleClicked, [this] { OnOK(); });
}

std::string CDlgSelectCourse::AllRacesText() {
  return "<" + LoadResString(32901, "Toutes les courses") + ">";
}

void CDlgSelectCourse::ForgetPosition() { g_coursePosition.Forget(); }

bool CDlgSelectCourse::OnInitDialog() {
  g_coursePosition.Place(*this);
  ShowItem(IDC_LIST, m_bSingleChoice);
  ShowItem(IDC_LIST_MULTI, !m_bSingleChoice);
  // A dialog object opened a second time starts from empty vectors; leftovers would shift each
  // line against its race.
  m_lineRaces.clear();
  m_lineTexts.clear();
  ResetContent(IDC_LIST);
  ui::ListControl& multi = GetList(IDC_LIST_MULTI);
  // The column and the row source are set up once, since opening the same object again would
  // otherwise add a second column.
  if (multi.GetColumnCount() == 0) {
    multi.SetRowSource(this);
    multi.InsertColumn(0, {"Course", 250, ui::ListAlign::Left, 0});
  }
  // The texts the rows are read from have just been cleared, so the row count goes to zero too,
  // before the early return for a missing race list.
  multi.SetItemCount(0);
  if (m_pRaces == nullptr) return true;
  if (m_bSingleChoice) {
    FillSingleRaceList(*this, IDC_LIST, *m_pRaces, m_bAllRacesEntry, m_pChosen, m_lineRaces);
    SetFocusItem(IDC_LIST);
    // The method returns false where it has set the focus itself and true where it has not.
    return false;
  }
  if (m_bAllRacesEntry) {
    m_lineTexts.push_back(AllRacesText());
    m_lineRaces.push_back(nullptr);
  }
  for (CCourse* race : *m_pRaces) {
    m_lineTexts.push_back(race != nullptr ? race->m_strName : std::string());
    m_lineRaces.push_back(race);
  }
  // The count is set after both vectors are filled, because GetCellText answers from m_lineTexts,
  // and before the preselection, which needs the rows to exist.
  multi.SetItemCount(static_cast<int32_t>(m_lineRaces.size()));
  // The preselection is read out of the list, which then waits for the answer.
  std::vector<CCourse*> preselected;
  // The swap leaves m_selected empty for OnOK, which appends to it; otherwise the preselected
  // races would come back along with the answer.
  preselected.swap(m_selected);
  for (CCourse* race : preselected) {
    // The search goes on after a match, so a race listed twice has both its lines selected. Null
    // entries are passed over, which means the all-races line is not preselected here.
    for (size_t line = 0; line < m_lineRaces.size(); ++line)
      if (m_lineRaces[line] == race && race != nullptr) multi.SelectRow(static_cast<int32_t>(line));
  }
  SetFocusItem(IDC_LIST_MULTI);
  return false;
}

std::string CDlgSelectCourse::GetCellText(int32_t row, int32_t /*subItem*/) const {
  if (row < 0 || row >= static_cast<int32_t>(m_lineTexts.size())) return {};
  return m_lineTexts[static_cast<size_t>(row)];
}

void CDlgSelectCourse::OnOK() {
  if (m_bSingleChoice) {
    m_pChosen = RaceOfListLine(m_lineRaces, GetCurSel(IDC_LIST));
  } else {
    // Lines without a race are dropped: selecting the all-races line and race B gives {B}, and the
    // all-races line alone gives an empty m_selected.
    for (int32_t row : GetList(IDC_LIST_MULTI).GetSelectedRows())
      if (CCourse* race = RaceOfListLine(m_lineRaces, row)) m_selected.push_back(race);
  }
  g_coursePosition.Remember(*this);
  EndDialog(ui::IDOK);
}

void CDlgSelectCourse::OnCancel() {
  // Where the window was left is kept on Cancel as well, as it is no part of the answer.
  g_coursePosition.Remember(*this);
  EndDialog(ui::IDCANCEL);
}

// ---------------------------------------------------------------------------------------------
// CDlgSelectCourseMarker

CDlgSelectCourseMarker::CDlgSelectCourseMarker() : ui::Dialog(SelectCourseMarkerTemplate()) {
  On(IDC_LIST, ui::Notify::DoubleClicked, [this] { OnOK(); });
}

void CDlgSelectCourseMarker::ForgetPosition() { g_courseMarkerPosition.Forget(); }

bool CDlgSelectCourseMarker::OnInitDialog() {
  g_courseMarkerPosition.Place(*this);
  m_lineRaces.clear();
  ResetContent(IDC_LIST);
  if (m_pRaces != nullptr)
    FillSingleRaceList(*this, IDC_LIST, *m_pRaces, m_bAllRacesEntry, m_pChosen, m_lineRaces);
  ResetContent(IDC_ORGANISATION);
  // The names are copied under the lock and put in the box after its release, so other threads do
  // not wait on the filling of the control.
  std::vector<std::string> organisations;
  if (m_pDoc != nullptr) {
    // Read in a short hold: the runners other threads add may bring organisations.
    CDocLocker lock("CDlgSelectCourseMarker");
    for (const auto& marker : m_pDoc->GetMarkerList()) organisations.push_back(marker->m_strName);
  }
  for (const std::string& name : organisations) AddString(IDC_ORGANISATION, name);
  // The box starts blank; OnOK takes its text as it stands, which may be empty or a name that is
  // not in the list.
  SetItemText(IDC_ORGANISATION, "");
  return true;
}

void CDlgSelectCourseMarker::OnOK() {
  m_pChosen = RaceOfListLine(m_lineRaces, GetCurSel(IDC_LIST));
  m_strOrganisation = GetItemText(IDC_ORGANISATION);
  g_courseMarkerPosition.Remember(*this);
  EndDialog(ui::IDOK);
}

void CDlgSelectCourseMarker::OnCancel() {
  g_courseMarkerPosition.Remember(*this);
  EndDialog(ui::IDCANCEL);
}

// ---------------------------------------------------------------------------------------------
// The choosers as the document opens them

bool CObjectDialogs::SelectRace(CRimboDoc& /*doc*/, const std::vector<CCourse*>& races,
                                RaceChoice& choice) {
  CDlgSelectCourse dlg;
  // The dialog borrows the vector by address, which is enough because it does not live longer than
  // this call.
  dlg.m_pRaces = &races;
  dlg.m_bAllRacesEntry = choice.allRacesEntry;
  dlg.m_bSingleChoice = !choice.multiple;
  dlg.m_pChosen = choice.chosen;
  // The preselection moves into the dialog and `choice.selected` receives the dialog's still empty
  // list.
  dlg.m_selected.swap(choice.selected);
  const bool ok = dlg.DoModal() == ui::IDOK;
  // The preselection was consumed: after Cancel the list stays empty.
  choice.selected.clear();
  if (!ok) return false;
  if (choice.multiple) {
    choice.selected = dlg.m_selected;
    // Just one of the two answers is filled: `chosen` is null after a multiple choice, and
    // `selected` stays empty after a single one.
    choice.chosen = nullptr;
  } else {
    choice.chosen = dlg.m_pChosen;
  }
  return true;
}

// This chooser is for a single race, so `choice.multiple` and `choice.selected` are neither read
// nor changed. On Cancel both `choice` and `organisation` keep what they held.
bool CObjectDialogs::SelectRaceAndMarker(CRimboDoc& doc, const std::vector<CCourse*>& races,
                                         RaceChoice& choice, std::string& organisation) {
  CDlgSelectCourseMarker dlg;
  dlg.SetDoc(&doc);
  dlg.m_pRaces = &races;
  dlg.m_bAllRacesEntry = choice.allRacesEntry;
  dlg.m_pChosen = choice.chosen;
  if (dlg.DoModal() != ui::IDOK) return false;
  choice.chosen = dlg.m_pChosen;
  organisation = dlg.m_strOrganisation;
  return true;
}
