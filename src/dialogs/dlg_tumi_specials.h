#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "operations/customer_specials.h"
#include "ui/dialog.h"

/// "Tumi Specials": one button per special operation of the customer. A button ends the dialog
/// with its special's code; the command runs the operation. Buttons of specials outside the
/// set given stay disabled.
class CDlgTumiSpecials : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 316;
  static constexpr int32_t IDC_SORT_TEAMS_WITH_WOMEN = 1598;
  static constexpr int32_t IDC_EXPORT_UPHILL = 1599;
  static constexpr int32_t IDC_BIRTH_DATE_FLAG = 1600;
  static constexpr int32_t IDC_AUTOMATIC_PENALTIES = 1601;
  static constexpr int32_t IDC_EXPORT_UCI = 1602;
  static constexpr int32_t IDC_EXPORT_TRIATHLON_LIGA = 1603;
  static constexpr int32_t IDC_EXPORT_PRESS = 1604;
  static constexpr int32_t IDC_RELAY_DIPLOMAS = 1605;
  static constexpr int32_t IDC_SHORT_TEAM_RANKINGS = 1606;

  CDlgTumiSpecials();

  /// The specials whose buttons are enabled (all eight unless set).
  std::set<CustomerSpecial> m_available;

  /// The button of a special.
  static int32_t ButtonOf(CustomerSpecial special);
  /// The special a dialog result stands for; nothing for Cancel and other results.
  static std::optional<CustomerSpecial> SpecialOfResult(int result);

 protected:
  bool OnInitDialog() override;

 private:
  void OnToggleBirthDate();
};

/// The specials chooser the command calls: the special chosen, nothing on Cancel.
std::optional<CustomerSpecial> ChooseCustomerSpecial(const std::set<CustomerSpecial>& available);
