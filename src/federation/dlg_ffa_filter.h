#pragma once

#include <cstdint>
#include <string>

#include "ui/dialog.h"

/// "Filtre de recherche licencié": the first letters of the names to read from the national
/// licensee file, which is too large to load whole. At least two characters, kept as typed.
class CDlgFfaFilter : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 184;
  static constexpr int32_t IDC_FILTER = 1243;

  CDlgFfaFilter();

  void SetFilter(std::string filter) { m_strFilter = std::move(filter); }
  /// After OK: the text entered.
  const std::string& GetFilter() const { return m_strFilter; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::string m_strFilter;
};
