#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/chrono.h"
#include "platform/geometry.h"
#include "ui/dialog.h"

/// "Recalage de courses": the timekeeper types the race time that an agreed official signal
/// stands for and presses OK at the signal; the new start is the moment of the press less that
/// time.
class CDlgRecalage : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 113;
  static constexpr int32_t IDC_ELAPSED = 1041;

  CDlgRecalage();

  /// The elapsed race time at the signal, as typed.
  std::string m_strElapsed;
  /// The new start after OK: a clock reading; unset otherwise.
  CChrono m_newStart;

  /// Forgets where the window was last closed: the next one opens centred again.
  static void ForgetPosition();
  static std::optional<platform::Rect> GetRememberedPosition();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
};
