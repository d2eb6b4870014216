#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/button_st.h"
#include "controls/list_ctrl_editors.h"
#include "controls/rich_tooltip.h"
#include "printing/print_columns_model.h"
#include "ui/dialog.h"

class CPrPerso;
class CRimboDoc;

/// "Imprimer > Configuration des pages imprimées...".
constexpr int32_t ID_PRINTED_PAGES_CONFIG = 33931;

/// The print-column layout a dialog edits: a print type (1, 2, 4 or 5) or a user print.
struct PrintColumnsLayout {
  int32_t type = 1;
  CPrPerso* print = nullptr;
  friend bool operator==(const PrintColumnsLayout&, const PrintColumnsLayout&) = default;
};

/// "Colonnes pour impression": which columns the registrations, the general, category and team
/// rankings and the user prints show, in which order, titles, widths and alignments, and in
/// which orientation each prints. Modal from the menu and the settings dialogs; modeless as the
/// panel beside the print preview, where each change shows at once.
class CDlgPrintColumns : public ui::Dialog {
 public:
  static constexpr int32_t IDD = 303;
  static constexpr int32_t IDC_LAYOUT = 1446;
  static constexpr int32_t IDC_REFRESH = 1548;
  static constexpr int32_t IDC_DEFAULT_COLUMNS = 1552;
  static constexpr int32_t IDC_CUSTOM_COLUMNS = 1553;
  static constexpr int32_t IDC_INFO = 1554;
  static constexpr int32_t IDC_LIST = 1538;
  static constexpr int32_t IDC_UP = 1546;
  static constexpr int32_t IDC_DOWN = 1547;
  static constexpr int32_t IDC_WIDEN = 1551;
  static constexpr int32_t IDC_NARROW = 1550;
  static constexpr int32_t IDC_IMPORT = 1427;
  static constexpr int32_t IDC_EXPORT = 1385;
  static constexpr int32_t IDC_ORIENTATION = 1660;

  /// The text of the information button's tip (RTF).
  static std::string InfoTipText();

  CDlgPrintColumns();
  ~CDlgPrintColumns() override;

  /// The competition whose layouts are edited; before the dialog is shown.
  void SetDocument(CRimboDoc* doc) { m_pDoc = doc; }
  CRimboDoc* GetDocument() const { return m_pDoc; }
  /// A user print offered after the four print types (not owned).
  void AddUserPrint(CPrPerso* print);
  /// The user prints offered; the panel replaces them with the competition's at every fill.
  void SetUserPrints(std::vector<CPrPerso*> prints) { m_userPrints = std::move(prints); }
  const std::vector<CPrPerso*>& GetUserPrints() const { return m_userPrints; }
  /// The layout selected when the chooser is filled.
  void SelectLayout(PrintColumnsLayout layout) { m_toSelect = layout; }
  /// The layout shown.
  const PrintColumnsLayout& GetCurrentLayout() const { return m_current; }
  /// Creates the dialog modeless and hidden, as the panel.
  bool CreatePanel(ui::Window* parent);
  bool IsPanel() const { return !m_bModal; }
  /// Rebuilds the chooser, selects the layout to select (else the first entry) and shows it.
  void Fill();
  /// Stores the layout shown; in the panel, shades the selected column in the preview.
  void RefreshLayout();
  /// Empties the rows (before the panel goes, or a print it shows is deleted).
  void ClearRows();
  const CPrintColumnsModel& GetModel() const { return m_model; }

 protected:
  bool OnInitDialog() override;
  /// Enter never closes the dialog.
  void OnOK() override {}
  void OnCancel() override;

 private:
  class RowSource;

  PrintColumnsLayout ChosenLayout() const;
  /// A user print the dialog may read and write: offered, and in the panel still the
  /// competition's; call with the competition held.
  bool IsLivePrint(const CPrPerso* print) const;
  bool HasChosenLayout() const { return GetCurSel(IDC_LAYOUT) >= 0; }
  void LoadLayout();
  void SaveLayout();
  void UpdateControls();
  void RedrawRows();
  void Changed();
  void SetHighlightedColumn(int32_t column);

  void OnLayoutChange();
  void OnDefaultColumns();
  void OnCustomColumns();
  void OnOrientation();
  void OnMove(bool up);
  void OnWidth(bool wider);
  void OnImport();
  void OnExport();
  void OnInfo();
  bool OnCellPress(int32_t row, int32_t index);
  /// The column menu, at a right click on the list.
  void ShowColumnMenu(platform::Point at);
  void OnCellEdited(int32_t item, int32_t subItem);
  void ResetToDefaultColumns(bool ask);

  CRimboDoc* m_pDoc = nullptr;
  bool m_bModal = true;
  PrintColumnsLayout m_toSelect;
  PrintColumnsLayout m_current;
  std::vector<CPrPerso*> m_userPrints;
  CPrintColumnsModel m_model;
  std::unique_ptr<RowSource> m_source;
  CListCtrlEdit m_edit;
  CListCtrlCombo m_combo;
  std::string m_editText;
  std::array<std::unique_ptr<CXPStyleButtonST>, 4> m_arrows;
  CRichToolTipCtrl m_infoTip;
  bool m_bFilling = false;
  bool m_bSyncingList = false;
};

/// The print-columns dialog, modal, over the four print types.
void RunPrintColumnsDialog(CRimboDoc& doc);
/// The same from the user-print dialog: its prints offered too, `edited` selected; true.
bool RunUserPrintColumnsDialog(CRimboDoc& doc, const std::vector<CPrPerso*>& prints,
                               CPrPerso& edited);
