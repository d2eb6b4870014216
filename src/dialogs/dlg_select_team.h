#pragma once

#include <string>
#include <vector>

#include "ui/dialog.h"
#include "ui/list_control.h"

class CRimboDoc;
class CTeam;

/// "Sélection de Club": picks one or several clubs by name, each shown with its number of
/// classified members.
class CDlgSelectTeam : public ui::Dialog, private ui::ListRowSource {
 public:
  static constexpr int32_t IDD = 208;
  static constexpr int32_t IDC_CLUBS = 1220;
  static constexpr int32_t IDC_ALL = 1348;
  static constexpr int32_t IDC_NONE = 1349;
  static constexpr int32_t IDC_COUNT = 1350;

  CDlgSelectTeam();

  /// Set before DoModal.
  CRimboDoc* m_pDoc = nullptr;
  /// After IDOK: the names of the chosen clubs, from the top of the list down.
  std::vector<std::string> m_chosenNames;

 protected:
  bool OnInitDialog() override;
  /// Stays open while no club is selected.
  void OnOK() override;

 private:
  std::string GetCellText(int32_t row, int32_t subItem) const override;
  void UpdateCount();
  void OnAll();
  void OnNone();

  std::vector<std::string> m_lineTexts;
  std::vector<const CTeam*> m_lineTeams;
};
