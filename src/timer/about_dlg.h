#pragma once

#include <cstdint>

#include "ui/dialog.h"

namespace vantorix {

/// "A propos de Vantorix" (dialog 100): the program's icon, its version and OK.
class CAboutDlg : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 100;
  static constexpr int32_t IDC_ICON = 1000;
  static constexpr int32_t IDC_VERSION = 1023;

  CAboutDlg();

 protected:
  bool OnInitDialog() override;
};

}  // namespace vantorix
