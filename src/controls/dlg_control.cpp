/*
 * Ties an object to one dialog control through callbacks that capture this, and takes them back on
 * detaching, so the dialog must outlive the attachment.
 */
#include "controls/dlg_control.h"

CDlgControl::~CDlgControl() { Detach(); }

void CDlgControl::Detach() {
  if (!m_pDialog) return;
  m_pDialog->RemoveNotifyFilter(m_nFilter);
  if (m_bKeys) m_pDialog->SetKeyHook(m_nId, nullptr);
  m_pDialog = nullptr;
  m_nId = -1;
  m_bKeys = false;
}

bool CDlgControl::SubclassDlgItem(int32_t id, ui::Dialog& dialog) {
  if (!dialog.HasControl(id)) return false;
  // Comes after the check, so a failed call keeps the present attachment; without it the old
  // filter would stay registered.
  Detach();
  m_pDialog = &dialog;
  m_nId = id;
  m_nFilter = dialog.AddNotifyFilter(id, [this](ui::Notify code) { return OnNotify(code); });
  PreSubclassWindow();
  return true;
}

void CDlgControl::HookKeys() {
  if (!m_pDialog) return;
  m_bKeys = true;
  m_pDialog->SetKeyHook(m_nId, [this](int32_t key) { return OnKeyDown(key); });
}

std::string CDlgControl::GetWindowText() const {
  return m_pDialog ? m_pDialog->GetItemText(m_nId) : std::string();
}

void CDlgControl::SetWindowText(const std::string& text) {
  if (m_pDialog) m_pDialog->SetItemText(m_nId, text);
}
