#include "dialogs/dlg_notes.h"

#include <algorithm>
#include <string>

#include "document/rimbo_doc.h"
#include "services/doc_locker.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

ui::DialogTemplate NotesTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgNotes::IDD;
  t.caption = "Notes";
  t.size = {320, 220};
  t.resizable = true;
  t.controls = {
      {ControlKind::Edit, CDlgNotes::IDC_NOTES, "",
       ui::CS_MULTILINE | ui::CS_WANTTAB | ui::CS_EXPAND, 0, 0, 3, 1, {7, 7, 313, 190}},
      // The buttons keep their size: the last column, under the edit only, takes the width.
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 1, 0, 1, 1, {206, 198, 256, 212}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 1, 1, 1, 1, {263, 198, 313, 212}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(NotesTemplate);

}  // namespace

CDlgNotes::CDlgNotes() : ui::Dialog(NotesTemplate()) {}

bool CDlgNotes::OnInitDialog() {
  m_edit.SubclassDlgItem(IDC_NOTES, *this);
  // The window opens at the template's size, the edit taking what the buttons leave.
  const platform::Size want = MapDialogUnits(GetTemplate().size);
  platform::Rect r = GetWindowRect();
  if (r.Width() < want.cx || r.Height() < want.cy) {
    r.right = r.left + std::max(r.Width(), want.cx);
    r.bottom = r.top + std::max(r.Height(), want.cy);
    MoveWindow(r);
    CenterWindow();
  }
  if (m_pDoc == nullptr) return true;
  std::string notes;
  {
    // A save in the background may be reading them.
    CDocLocker lock("OnCompetitionNotes");
    notes = m_pDoc->m_strCompetitionNotes;
  }
  SetItemText(IDC_NOTES, notes);
  SetFocusItem(IDC_NOTES);
  const auto end = static_cast<int32_t>(notes.size());
  SetEditSel(IDC_NOTES, end, end);
  return false;
}

void CDlgNotes::OnOK() {
  if (m_pDoc != nullptr) {
    // Line ends as the competition file has always held them.
    const std::string notes = WithCrLf(GetItemText(IDC_NOTES));
    CDocLocker lock("OnCompetitionNotes");
    m_pDoc->m_strCompetitionNotes = notes;
  }
  EndDialog(ui::IDOK);
}
