#pragma once

#include "ui/dialog.h"

/// Races past midnight: detections before the limit hour get 24 hours more.
class CDlgOverMidnight : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 332;
  static constexpr int32_t IDC_SWITCH = 1001;
  static constexpr int32_t IDC_LIMIT = 1002;
  CDlgOverMidnight();
  bool m_bAfterMidnight = false;
  int m_nLimitHour = 0;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

/// The one detector substitution: detections of one detector counted as another's.
class DlgDetectorTranslation : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 333;
  static constexpr int32_t IDC_FROM = 1001;
  static constexpr int32_t IDC_TO = 1002;
  DlgDetectorTranslation();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};
