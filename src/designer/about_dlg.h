#pragma once

#include <cstdint>

#include "ui/dialog.h"

/// The designer's about box (dialog 100): the program line in the designer's language, the
/// version and the maker. OK pressed with Ctrl held first shows the program folder.
class CAboutDlg : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 100;
  static constexpr int32_t IDC_PROGRAM = 1000;
  static constexpr int32_t IDC_VERSION = 1001;
  static constexpr int32_t IDC_MAKER = 1002;

  CAboutDlg();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};
