/*
 * Asks the user the questions of a merge with modal dialogs: whether to go on after reading the
 * rules, and what to do with a race or club the competition lacks. CMergeDialogs builds one dialog
 * per question, hands it the list and the name before DoModal, and translates the result into an
 * answer. Race and club choices share CDlgMergeChoice, whose flag picks the texts, the list
 * control and the balloon. In those two, IDOK means merging and IDCANCEL means inserting, so
 * cancelling is an answer and not an abort. Closing a dialog stores its position in a file-level
 * object that outlives it.
 */
#include "dialogs/dlg_merge.h"

#include "controls/balloon_help.h"
#include "ui/dialog_templates.h"

namespace {

// Each window opens where it was last closed in this run; centred the first time.
CRunPosition g_informationPosition, g_coursesPosition, g_teamsPosition;

ui::DialogTemplate InformationTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgMergeInformation::IDD;
  t.caption = "Information sur la fusion";
  t.size = {300, 132};
  const char* lines[] = {
      "Les coureurs du fichier choisi sont ajoutés à votre compétition.",
      "Un coureur sera rejeté lors de la fusion s'il existe dans votre liste un coureur ayant le "
      "même numéro de dossard.",
      "Les coureurs n'ayant pas retiré leur dossard (numéro 000) sont fusionnés de façon "
      "systématique.",
      "Une course ou un club absent de votre compétition est fusionné avec l'un des vôtres ou "
      "inséré, à votre choix.",
  };
  t.controls.push_back({ControlKind::Picture, -1, "", 0, 0, 0, 1, 4, {7, 7, 27, 27}});
  int32_t row = 0;
  for (const char* line : lines) {
    // Rows are 24 units apart and 20 high: row 0 spans 7 to 27 and row 3 spans 79 to 99, which
    // clears the buttons at 111. A fifth line would reach 123 and run into them.
    const int32_t top = 7 + row * 24;
    t.controls.push_back({ControlKind::Static, -1, line, 0, row, 1, 2, 1, {35, top, 293, top + 20}});
    ++row;
  }
  t.controls.push_back({ControlKind::DefPushButton, ui::IDOK, "OK", 0, row, 1, 1, 1, {183, 111, 235, 125}});
  t.controls.push_back({ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, row, 2, 1, 1, {241, 111, 293, 125}});
  return t;
}
RIMBO_DIALOG_TEMPLATE(InformationTemplate);

ui::DialogTemplate ChoiceTemplate(bool clubs) {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = clubs ? CDlgMergeTeams::IDD : CDlgMergeCourses::IDD;
  t.caption = clubs ? "Fusion de Clubs" : "Fusion de Courses";
  t.size = {280, 200};
  // The list id depends on the variant, so code that touches the list must make the same choice,
  // as the constructor, OnInitDialog and OnOK do.
  const int32_t list = clubs ? CDlgMergeChoice::IDC_CLUBS : CDlgMergeChoice::IDC_RACES;
  t.controls = {
      {ControlKind::Static, -1, clubs ? "Le club" : "La Course", 0, 0, 0, 3, 1, {7, 7, 273, 17}},
      {ControlKind::Static, CDlgMergeChoice::IDC_NAME, "XXX XXX XXX XXX XXX XXX", ui::CS_CENTER, 1, 0, 3, 1,
       {7, 19, 273, 29}},
      {ControlKind::Static, -1,
       clubs ? "ne figure pas dans la liste des clubs de votre base de données."
             : "ne figure pas dans la liste des courses de votre base de données.",
       0, 2, 0, 3, 1, {7, 31, 273, 41}},
      {ControlKind::ListBox, list, "", ui::CS_SORT, 3, 0, 3, 1, {7, 45, 273, 125}},
      {ControlKind::Static, -1,
       clubs ? "Fusionner : le club est remplacé par le club choisi dans la liste."
             : "Fusionner : la course est remplacée par la course choisie dans la liste.",
       0, 4, 0, 3, 1, {7, 130, 273, 148}},
      {ControlKind::Static, -1,
       clubs ? "Insérer : le club est ajouté à votre compétition."
             : "Insérer : la course est ajoutée à votre compétition.",
       0, 5, 0, 3, 1, {7, 150, 273, 168}},
      {ControlKind::DefPushButton, ui::IDOK, "Fusionner", 0, 6, 0, 1, 1, {105, 178, 157, 192}},
      {ControlKind::PushButton, ui::IDCANCEL, "Insérer", 0, 6, 1, 1, 1, {163, 178, 215, 192}},
  };
  if (clubs) {
    t.controls.push_back(
        {ControlKind::PushButton, CDlgMergeChoice::IDC_INSERT_ALL, "Insérer tous", 0, 6, 2, 1, 1, {221, 178, 273, 192}});
  }
  return t;
}
RIMBO_DIALOG_TEMPLATE([] { return ChoiceTemplate(false); });
RIMBO_DIALOG_TEMPLATE([] { return ChoiceTemplate(true); });

}  // namespace

CDlgMergeInformation::CDlgMergeInformation() : ui::Dialog(InformationTemplate()) {}

bool CDlgMergeInformation::OnInitDialog() {
  g_informationPosition.Place(*this);
  return true;
}

void CDlgMergeInformation::OnOK() {
  g_informationPosition.Remember(*this);
  EndDialog(ui::IDOK);
}

void CDlgMergeInformation::OnCancel() {
  g_informationPosition.Remember(*this);
  EndDialog(ui::IDCANCEL);
}

CDlgMergeChoice::CDlgMergeChoice(bool clubs, CRunPosition& position)
    : ui::Dialog(ChoiceTemplate(clubs)), m_bClubs(clubs), m_position(position) {
  // A double click takes the same path as the "Fusionner" button, selection check included.
  On(clubs ? IDC_CLUBS : IDC_RACES, ui::Notify::DoubleClicked, [this] { OnOK(); });
}

bool CDlgMergeChoice::OnInitDialog() {
  m_position.Place(*this);
  const int32_t list = m_bClubs ? IDC_CLUBS : IDC_RACES;
  ResetContent(list);
  if (m_pNames != nullptr) {
    for (size_t i = 0; i < m_pNames->size(); ++i) {
      const int32_t line = AddString(list, (*m_pNames)[i]);
      // The sorted list places a line by its text, so its position says nothing about the caller's
      // index; the item data carries it. With Zeta at 0 and Alpha at 1, Alpha is shown first but
      // still gives 1.
      SetItemData(list, line, static_cast<intptr_t>(i));
    }
  }
  SetItemText(IDC_NAME, m_strName);
  m_chosen.reset();
  // With nothing to merge into, only inserting stays available.
  EnableItem(ui::IDOK, GetCount(list) > 0);
  return true;
}

void CDlgMergeChoice::RememberRect() { m_position.Remember(*this); }

void CDlgMergeChoice::OnOK() {
  const int32_t list = m_bClubs ? IDC_CLUBS : IDC_RACES;
  const int32_t line = GetCurSel(list);
  // A negative line means no selection: the dialog stays open, m_chosen stays empty and the
  // balloon points at the list.
  if (line < 0) {
    ShowControlBalloon(*this, m_bClubs ? 32876 : 32875, list);
    return;
  }
  m_chosen = static_cast<size_t>(GetItemData(list, line));
  RememberRect();
  EndDialog(ui::IDOK);
}

void CDlgMergeChoice::OnCancel() {
  RememberRect();
  EndDialog(ui::IDCANCEL);
}

CDlgMergeCourses::CDlgMergeCourses() : CDlgMergeChoice(false, g_coursesPosition) {}

CDlgMergeTeams::CDlgMergeTeams() : CDlgMergeChoice(true, g_teamsPosition) {
  OnClicked(IDC_INSERT_ALL, [this] { OnInsertAll(); });
}

void CDlgMergeTeams::OnInsertAll() {
  // Set before OnCancel ends the dialog, since the result IDCANCEL is the same for one insertion
  // and for all; the flag alone tells them apart.
  m_bInsertAll = true;
  OnCancel();
}

bool CMergeDialogs::ShowMergeInformation() {
  CDlgMergeInformation dlg;
  return dlg.DoModal() == ui::IDOK;
}

std::optional<size_t> CMergeDialogs::ChooseMergeRace(const std::vector<std::string>& races,
                                                     const std::string& name) {
  CDlgMergeCourses dlg;
  // The dialog keeps only the address of the list, which is enough because the caller's vector
  // outlives this modal call.
  dlg.SetRaceList(&races);
  dlg.SetTeamName(name);
  if (dlg.DoModal() != ui::IDOK) return std::nullopt;
  return dlg.GetChosen();
}

MergeClubChoice CMergeDialogs::ChooseMergeClub(const std::vector<std::string>& clubs,
                                               const std::string& name) {
  CDlgMergeTeams dlg;
  dlg.SetClubList(&clubs);
  dlg.SetTeamName(name);
  MergeClubChoice choice;
  if (dlg.DoModal() == ui::IDOK && dlg.GetChosen()) {
    choice.answer = MergeClubChoice::Answer::Merge;
    choice.index = *dlg.GetChosen();
  } else {
    // Reached by either insert button; index is not set here and has a meaning only with Merge.
    choice.answer = dlg.m_bInsertAll ? MergeClubChoice::Answer::InsertAll : MergeClubChoice::Answer::Insert;
  }
  return choice;
}
