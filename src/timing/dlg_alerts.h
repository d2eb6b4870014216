#pragma once

#include <cstdint>
#include <string>

#include "ui/dialog.h"

/// "Alertes détections": which detections raise a desktop notification, the podium arrivals
/// (by sex or by category) and the passings of watched bibs. Kept in settings section
/// "Alerts"; OK writes "Numbers" then "Podium" and leaves both in GetPodium() and GetNumbers()
/// for the caller to put in force.
class CDlgAlerts : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 327;
  static constexpr int32_t IDC_PODIUM_GENDER = 1646;
  static constexpr int32_t IDC_PODIUM_CATEGORY = 1647;
  static constexpr int32_t IDC_PODIUM_NONE = 1648;
  static constexpr int32_t IDC_NUMBERS = 1649;

  CDlgAlerts();

  /// "GENDER", "CATEGORY" or empty.
  const std::string& GetPodium() const { return m_strPodium; }
  /// The watched bibs ascending, separated by single blanks.
  const std::string& GetNumbers() const { return m_strNumbers; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::string m_strPodium;
  std::string m_strNumbers;
};

/// The alerts window; on OK the podium kind and the bibs it stored. False on Cancel.
bool RunAlertsDialog(std::string& podium, std::string& numbers);
