/*
 * Edits one list cell at a time with an editor that lives in the list control and is found again
 * by its id. Beginning an edit notes the caller's string and the cell, fills the editor and shows
 * it; the editor then reports back through onEnd. The text editor stores its result when the focus
 * is lost, while the chooser also stores one as soon as a choice is picked. The target string must
 * stay alive until then, and Create must come before an edit can begin.
 */
#include "controls/list_ctrl_editors.h"

#include <cctype>

#include "services/text_utils.h"

void CListCtrlEdit::Create(ui::ListControl& list, int32_t id, CellEditedHandler onEdited) {
  m_list = &list;
  m_id = id;
  m_onEdited = std::move(onEdited);
  ui::InPlaceEditor& editor = list.AddEditor(id, ui::InPlaceKind::Text);
  editor.numeric = m_bNumeric;
  // The callback holds a bare this, so the object must stay at its address for as long as the list
  // can report on this editor.
  editor.onEnd = [this](ui::InPlaceEnd what) { OnEnd(what); };
}

// Works before Create, which copies the flag into the new editor, and after it, when the existing
// editor is changed.
void CListCtrlEdit::SetNumeric(bool numeric) {
  m_bNumeric = numeric;
  if (m_list) {
    if (ui::InPlaceEditor* editor = m_list->FindEditor(m_id)) editor->numeric = numeric;
  }
}

// A cell {10, 20, 110, 38} gives {14, 22, 110, 40}: the box starts further in and reaches 2 below
// the cell.
platform::Rect CListCtrlEdit::EditRect(const platform::Rect& cell) {
  return {cell.left + 4, cell.top + 2, cell.right, cell.bottom + 2};
}

void CListCtrlEdit::BeginEdit(std::string* target, int32_t item, int32_t subItem,
                              const platform::Rect& cell) {
  if (!m_list || !target) return;
  m_bCancelled = false;
  m_target = target;
  m_item = item;
  m_subItem = subItem;
  m_list->SetEditorContent(m_id, *target);
  m_list->ShowEditor(m_id, EditRect(cell));
}

void CListCtrlEdit::OnEnd(ui::InPlaceEnd what) {
  switch (what) {
    case ui::InPlaceEnd::Escape:
      // Set before the focus moves: the FocusLost branch reads the flag to decide whether to store
      // the text.
      m_bCancelled = true;
      m_list->FocusListFromEditor(m_id);
      break;
    case ui::InPlaceEnd::Enter:
    case ui::InPlaceEnd::Up:
    case ui::InPlaceEnd::Down:
      m_list->FocusListFromEditor(m_id);
      break;
    case ui::InPlaceEnd::FocusLost: {
      const ui::InPlaceEditor* editor = m_list->FindEditor(m_id);
      if (!m_bCancelled && m_target && editor) *m_target = editor->text;
      m_list->HideEditor(m_id);
      // Called after Escape too, with the target unchanged; the handler can ask IsCancelled to
      // tell the cases apart.
      if (m_onEdited) m_onEdited(m_id, m_item, m_subItem);
      break;
    }
    case ui::InPlaceEnd::SelChange:
    case ui::InPlaceEnd::CloseUp:
      break;
  }
}

void CListCtrlCombo::Create(ui::ListControl& list, int32_t id, CellEditedHandler onEdited) {
  m_list = &list;
  m_id = id;
  m_onEdited = std::move(onEdited);
  ui::InPlaceEditor& editor = list.AddEditor(id, ui::InPlaceKind::Choice);
  editor.onEnd = [this](ui::InPlaceEnd what) { OnEnd(what); };
}

platform::Rect CListCtrlCombo::ComboRect(const platform::Rect& cell) {
  return {cell.left, cell.top, cell.right, cell.bottom - 3};
}

void CListCtrlCombo::BeginEditChoices(std::string* target, int32_t item, int32_t subItem,
                                      const std::string& choices, const platform::Rect& cell) {
  std::vector<std::string> list;
  SplitString(choices, "\\/|", list);
  Begin(target, item, subItem, std::move(list), cell);
}

void CListCtrlCombo::BeginEditList(std::string* target, int32_t item, int32_t subItem,
                                   const std::vector<std::string>& choices,
                                   const platform::Rect& cell) {
  Begin(target, item, subItem, choices, cell);
}

void CListCtrlCombo::Begin(std::string* target, int32_t item, int32_t subItem,
                           std::vector<std::string> choices, const platform::Rect& cell) {
  if (!m_list || !target) return;
  m_target = target;
  m_item = item;
  m_subItem = subItem;
  // The first choice that begins with the target text, whatever the case.
  int32_t selection = -1;
  // Compares byte by byte, so "ca" selects "Cadet" if that comes before "CADETTE". A choice
  // shorter than the target cannot match, and an empty target matches the first choice.
  for (size_t i = 0; i < choices.size(); ++i) {
    const std::string& choice = choices[i];
    if (choice.size() < target->size()) continue;
    bool match = true;
    for (size_t k = 0; k < target->size() && match; ++k) {
      match = std::tolower(static_cast<unsigned char>(choice[k])) ==
              std::tolower(static_cast<unsigned char>((*target)[k]));
    }
    if (match) {
      selection = static_cast<int32_t>(i);
      break;
    }
  }
  // Copied here because the next call moves choices away.
  const std::string text = selection >= 0 ? choices[static_cast<size_t>(selection)] : "";
  m_list->SetEditorContent(m_id, text, std::move(choices), selection);
  m_list->ShowEditor(m_id, ComboRect(cell));
}

void CListCtrlCombo::OnEnd(ui::InPlaceEnd what) {
  const ui::InPlaceEditor* editor = m_list->FindEditor(m_id);
  if (!editor) return;
  const std::string chosen =
      editor->selection >= 0 ? editor->items[static_cast<size_t>(editor->selection)] : "";
  switch (what) {
    case ui::InPlaceEnd::SelChange:
      // Stores only what precedes the first tab: "12\tParis" gives "12". Without a tab, find
      // returns npos and substr keeps the whole text.
      if (m_target) *m_target = chosen.substr(0, chosen.find('\t'));
      m_list->HideEditor(m_id);
      if (m_onChosen) m_onChosen(m_id, m_item);
      break;
    case ui::InPlaceEnd::FocusLost:
      if (m_target) *m_target = chosen;
      m_list->HideEditor(m_id);
      if (m_onEdited) m_onEdited(m_id, m_item, m_subItem);
      break;
    case ui::InPlaceEnd::Enter:
    case ui::InPlaceEnd::Escape:
    case ui::InPlaceEnd::CloseUp:
      m_list->FocusListFromEditor(m_id);
      break;
    case ui::InPlaceEnd::Up:
    case ui::InPlaceEnd::Down:
      break;
  }
}
