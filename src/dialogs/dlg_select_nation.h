#pragma once

#include <string>

#include "ui/dialog.h"

/// "Nationalites affiliées IAAF": picks a nation code from the nations file. The nations list
/// is read when the dialog opens and cleared when it closes, whichever way.
class CDlgSelectNation : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 204;
  static constexpr int32_t IDC_NATIONS = 1317;

  CDlgSelectNation();

  /// In: the code to select; out: the chosen code, empty on Cancel or without a line.
  std::string m_strNation;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
};
