/*
 * Lets a race either follow the competition's categories or have a table of its own. The dialog
 * edits a copy held by the category editor, and the two radio buttons decide whether OK keeps that
 * copy. The outcome is m_pOwnCategories, where null means the competition's categories.
 * EditRaceCategories wraps the whole exchange and replaces the caller's table on OK only.
 */
#include "dialogs/dlg_course_categ.h"

#include <utility>
#include <vector>

#include "document/rimbo_doc.h"
#include "ui/dialog_templates.h"

namespace {

using DlgCourseCateg = CDlgCourseCateg;
using CategoryEditor = CCategoryEditor;

ui::DialogTemplate CourseCategTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = DlgCourseCateg::IDD;
  t.caption = "Catégories spécifiques à une course";
  t.size = {345, 342};
  t.controls = {
      {ControlKind::Static, -1, "Course :", 0, 0, 0, 1, 1, {7, 7, 40, 15}},
      {ControlKind::Static, DlgCourseCateg::IDC_COURSE_NAME, "<CourseName>", 0, 0, 1, 3, 1, {45, 7, 338, 15}},
      {ControlKind::RadioButton, DlgCourseCateg::IDC_USE_COMPETITION,
       "Utiliser les catégories définies pour la compétition", ui::CS_GROUP, 1, 0, 4, 1,
       {7, 20, 338, 30}},
      {ControlKind::RadioButton, DlgCourseCateg::IDC_USE_OWN,
       "Utiliser des catégories spécifiques pour cette course", 0, 2, 0, 4, 1, {7, 32, 338, 42}},
  };
  // The editor adds its own controls between the radio buttons, which end at 42, and the OK and
  // Annuler buttons at 321.
  CategoryEditor::AppendControls(t.controls, 3, 46);
  t.controls.push_back(
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 12, 2, 1, 1, {226, 321, 278, 335}});
  t.controls.push_back(
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 12, 3, 1, 1, {286, 321, 338, 335}});
  return t;
}
RIMBO_DIALOG_TEMPLATE(CourseCategTemplate);

}  // namespace

CDlgCourseCateg::CDlgCourseCateg() : ui::Dialog(CourseCategTemplate()) {
  OnClicked(IDC_USE_COMPETITION, [this] { OnUseCompetitionCategories(); });
  OnClicked(IDC_USE_OWN, [this] { OnUseRaceCategories(); });
}

void CDlgCourseCateg::SetDoc(const CRimboDoc* doc) {
  // Keeps a pointer to the document's table, not a copy, so the document must outlive the dialog.
  m_pCompetition = doc != nullptr ? &doc->GetCategories() : nullptr;
}

bool CDlgCourseCateg::OnInitDialog() {
  SetItemText(IDC_COURSE_NAME, m_strCourseName);
  m_pEditor = std::make_unique<CCategoryEditor>(*this, CCategoryEditor::Host::Race, m_strRefDate);
  // The table must be filled before Open, whose argument is worked out from its content. It is the
  // editor's own, so edits reach neither m_pOwnCategories nor the competition.
  CCategoryTable& table = m_pEditor->Table();
  if (m_pOwnCategories) {
    table = *m_pOwnCategories;
  } else if (m_pCompetition != nullptr) {
    table.CopyFrom(*m_pCompetition);
  }
  m_pEditor->Open(table.HasSexSpecificCategories());
  if (m_pOwnCategories) {
    OnUseRaceCategories();
  } else {
    OnUseCompetitionCategories();
  }
  return true;
}

// Loads no table: a race without its own categories starts from the copy of the competition's made
// in OnInitDialog.
void CDlgCourseCateg::OnUseRaceCategories() {
  CheckRadioButton(IDC_USE_COMPETITION, IDC_USE_OWN, IDC_USE_OWN);
  m_pEditor->OnCategorySelChange();
  m_pEditor->ReloadList();
  m_pEditor->EnableAll(true);
  m_pEditor->OnCategorySelChange();
}

void CDlgCourseCateg::OnUseCompetitionCategories() {
  CheckRadioButton(IDC_USE_COMPETITION, IDC_USE_OWN, IDC_USE_COMPETITION);
  // The editor is only disabled and its table is not replaced here.
  m_pEditor->EnableAll(false);
}

void CDlgCourseCateg::OnOK() {
  const bool own = GetCheck(IDC_USE_OWN) != 0;
  // The race's own table is checked as the competition's is: a refused category or overlapping
  // ranges keep the dialog open with the edit, instead of closing on the stored values.
  if (own && !m_pEditor->CommitForOK()) return;
  // With the competition's categories chosen, the pointer stays null and any edits in the editor
  // are dropped.
  m_pOwnCategories.reset();
  if (own) m_pOwnCategories = std::make_unique<CCategoryTable>(m_pEditor->Table());
  EndDialog(ui::IDOK);
}

bool EditRaceCategories(const std::string& courseName, const CCategoryTable& competition,
                        const std::string& refDate, std::unique_ptr<CCategoryTable>& ownTable) {
  CDlgCourseCateg dlg;
  dlg.m_strCourseName = courseName;
  dlg.m_strRefDate = refDate;
  dlg.SetCompetitionCategories(&competition);
  // The dialog gets a copy, so Cancel leaves the caller's table as it was.
  if (ownTable) dlg.m_pOwnCategories = std::make_unique<CCategoryTable>(*ownTable);
  if (dlg.DoModal() != ui::IDOK) return false;
  // Also moves a null, which removes the race's own table when the user went back to the
  // competition's.
  ownTable = std::move(dlg.m_pOwnCategories);
  return true;
}
