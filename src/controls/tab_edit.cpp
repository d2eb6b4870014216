/*
 * Answers Tab in an edit by rewriting its text with a tab character in place of the selection.
 */
#include "controls/tab_edit.h"

#include <algorithm>
#include <string>

bool CTabEdit::OnKeyDown(int32_t key) {
  ui::Dialog* dialog = GetDialog();
  if (key != ui::VK_TAB || dialog == nullptr || dialog->IsReadOnly(GetDlgCtrlID())) return false;
  const int32_t id = GetDlgCtrlID();
  const std::string text = dialog->GetItemText(id);
  const platform::Point sel = dialog->GetEditSel(id);
  const auto length = static_cast<int32_t>(text.size());
  // The selection may run backwards: in "abcd", 3 to 1 gives start 1 and end 3, so "a", tab, "d",
  // caret 2.
  const int32_t start = std::clamp(std::min(sel.x, sel.y), 0, length);
  const int32_t end = std::clamp(std::max(sel.x, sel.y), 0, length);
  std::string typed = text.substr(0, static_cast<size_t>(start));
  typed += '\t';
  typed.append(text, static_cast<size_t>(end));
  dialog->SetItemText(id, typed);
  dialog->SetEditSel(id, start + 1, start + 1);
  return true;
}
