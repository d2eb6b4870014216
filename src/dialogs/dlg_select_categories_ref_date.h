#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/dialog.h"

/// "Date de référence des catégories": the date for which the federation's categories are
/// loaded again, today or the competition's date (the one proposed).
class CDlgSelectCategoriesRefDate : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 310;
  static constexpr int32_t IDC_TODAY = 1574;
  static constexpr int32_t IDC_COMPETITION_DATE = 1575;

  CDlgSelectCategoriesRefDate();

  /// In: the competition's date, "YYYYMMDD".
  std::string m_strCompetitionDate;
  /// After OK: the chosen date, "YYYYMMDD".
  std::string m_strResult;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

/// The reference date chosen for a competition dated `competitionDate` ("YYYYMMDD"); nothing
/// on Cancel.
std::optional<std::string> ChooseCategoriesRefDate(const std::string& competitionDate);
