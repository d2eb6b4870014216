#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/dialog.h"

namespace vantorix {

/// The link's bar (dialog 187): a small window beside the direct connection's button that tells
/// what the link holds back, shown without taking the keyboard from the bib being typed, its
/// keys never answered by a key: the detections stored and not sent, the question to send
/// them ("Oui", "Non"), and the notice that the link stopped ("Vu"). Made by the main window,
/// modeless; hidden when it has nothing to tell.
class CDlgLinkBar : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 187;
  static constexpr int32_t IDC_TEXT = 1060;
  static constexpr int32_t IDC_SEEN = 1061;
  static constexpr int32_t IDC_YES = 1062;
  static constexpr int32_t IDC_NO = 1063;

  /// `onClick` receives the button clicked (IDC_SEEN, IDC_YES or IDC_NO).
  explicit CDlgLinkBar(std::function<void(int32_t id)> onClick);

  /// What the bar tells: its text, and which of its buttons it offers.
  void Tell(const std::string& text, bool question, bool notice);

 protected:
  /// Enter and Escape answer nothing: only a click does.
  void OnOK() override {}
  void OnCancel() override {}

 private:
  std::function<void(int32_t id)> m_onClick;
};

}  // namespace vantorix
