#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialog.h"

/// The two tab stops of the nations list, in dialog units: the code's column just past the
/// longest label (`labelWidth` pixels), then a column as wide as a code (`codeWidth` pixels);
/// `fourUnits` is the width of 4 dialog units in pixels.
std::vector<int32_t> NationListTabStops(int32_t labelWidth, int32_t codeWidth, int32_t fourUnits);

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
