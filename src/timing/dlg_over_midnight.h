#pragma once

#include <string>

#include "ui/dialog.h"

class CRimboDoc;

/// Races past midnight: detections stamped before the limit hour get 24 hours more.
class CDlgOverMidnight : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 332;
  static constexpr int32_t IDC_LIMIT = 1673;
  static constexpr int32_t IDC_ADD_HOURS = 1674;
  static constexpr int32_t IDC_LIMIT_LABEL = 1675;
  CDlgOverMidnight();
  /// 24 with the shift on, 0 off.
  int m_nShiftHours = 0;
  /// 1 to 24; 0 when no hour is chosen.
  int m_nLimitHour = 0;

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int32_t id, ui::Notify code) override;
  void OnOK() override;

 private:
  void OnAddHoursClicked();
};

/// The after-midnight command: the competition's values read, the window run with the
/// competition free, the values written under the lock on OK. True on OK.
bool RunOverMidnightCommand(CRimboDoc& doc, ui::Window* parent = nullptr);

/// The one detector substitution: detections of one detector counted as another's.
class DlgDetectorTranslation : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 333;
  static constexpr int32_t IDC_FROM = 1576;
  static constexpr int32_t IDC_TO = 1577;
  DlgDetectorTranslation();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

/// The substitution command: true on OK (the pair in force and saved on the workstation).
bool RunDetectorSubstitutionCommand(ui::Window* parent = nullptr);
