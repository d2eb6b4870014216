#include "dialogs/dlg_select_nation.h"

#include "model/reference_lists.h"

namespace {

ui::DialogTemplate SelectNationTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgSelectNation::IDD;
  t.caption = "Nationalites affiliées IAAF";
  t.size = {200, 220};
  t.controls = {
      {ControlKind::ListBox, CDlgSelectNation::IDC_NATIONS, "", 0, 0, 0, 2, 1, {7, 7, 193, 192}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 1, 0, 1, 1, {83, 199, 135, 213}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 1, 1, 1, 1, {141, 199, 193, 213}},
  };
  return t;
}

}  // namespace

CDlgSelectNation::CDlgSelectNation() : ui::Dialog(SelectNationTemplate()) {
  On(IDC_NATIONS, ui::Notify::DoubleClicked, [this] { OnOK(); });
}

bool CDlgSelectNation::OnInitDialog() {
  // A file that cannot be read leaves the list empty; the reader tells the user.
  static_cast<void>(LoadNationsFile(GetNationsFilePath(), false));
  const std::string caption = GetNationsListText();
  if (!caption.empty()) SetWindowText(caption);
  ResetContent(IDC_NATIONS);
  int32_t selected = 0;
  int32_t line = 0;
  for (const auto& nation : GetNationList()) {
    AddString(IDC_NATIONS, nation->m_strLabel + "\t" + nation->m_strCode);
    if (nation->m_strCode == m_strNation && selected == 0 && line > 0) selected = line;
    ++line;
  }
  SetCurSel(IDC_NATIONS, selected);
  return true;
}

void CDlgSelectNation::OnOK() {
  const int32_t line = GetCurSel(IDC_NATIONS);
  const auto& nations = GetNationList();
  m_strNation = line >= 0 && line < static_cast<int32_t>(nations.size()) ? nations[static_cast<size_t>(line)]->m_strCode
                                                                         : std::string();
  ClearNationList();
  EndDialog(ui::IDOK);
}

void CDlgSelectNation::OnCancel() {
  m_strNation.clear();
  ClearNationList();
  EndDialog(ui::IDCANCEL);
}
