#pragma once

#include <cstdint>

#include "ui/dialog.h"

/// What the control classes share: the dialog control they are attached to by id, and the
/// notification filter and key hook they leave on it. Detached when destroyed.
class CDlgControl {
 public:
  CDlgControl() = default;
  virtual ~CDlgControl();
  CDlgControl(const CDlgControl&) = delete;
  CDlgControl& operator=(const CDlgControl&) = delete;

  /// Attaches the object to control `id` of the dialog; false when the dialog has no such control.
  bool SubclassDlgItem(int32_t id, ui::Dialog& dialog);
  bool IsAttached() const { return m_pDialog != nullptr; }
  int32_t GetDlgCtrlID() const { return m_nId; }
  ui::Dialog* GetDialog() const { return m_pDialog; }

  std::string GetWindowText() const;
  void SetWindowText(const std::string& text);

 protected:
  /// After attaching: the control's own set-up.
  virtual void PreSubclassWindow() {}
  /// A notification of the control, before the dialog sees it; true keeps it from the dialog.
  virtual bool OnNotify(ui::Notify code) {
    (void)code;
    return false;
  }
  /// Asks for the keys of the control (OnKeyDown) from now on.
  void HookKeys();
  /// A key pressed in the control; true consumes it.
  virtual bool OnKeyDown(int32_t key) {
    (void)key;
    return false;
  }
  /// Changes the control's looks when attached.
  template <typename F>
  void ChangeLook(F change) {
    if (!m_pDialog) return;
    ui::ControlLook look = m_pDialog->GetControlLook(m_nId);
    change(look);
    m_pDialog->SetControlLook(m_nId, std::move(look));
  }

 private:
  void Detach();

  ui::Dialog* m_pDialog = nullptr;
  int32_t m_nId = -1;
  int32_t m_nFilter = 0;
  bool m_bKeys = false;
};
