#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/interm_desc.h"
#include "ui/dialog.h"
#include "ui/list_control.h"

class CRimboDoc;

/// One line of the split-time expression window: a race (its title) or one of its split labels
/// with the effect chosen for it.
struct CIntermItem {
  std::string title;  ///< race line: the race's name; empty on a split line
  std::string label;  ///< split line: the split's label, trimmed; empty on a race line
  CIntermDesc descriptor;
  int32_t effect = 0;  ///< +1 add, -1 deduct, 0 no effect
  bool IsRace() const { return label.empty(); }
};

/// "Ajouter / Déduire des temps": the split-time expression of a custom print, built by
/// choosing for each split label of the competition's races to add it, deduct it or leave it.
/// A choice applies to every split of that label in every race, without regard to case. OK
/// rewrites the expression as "+label" and "-label" terms joined by "£"; terms naming no label
/// are dropped.
class CDlgAlterChronos : public ui::Dialog, private ui::ListRowSource, private ui::ListPainter {
 public:
  static constexpr int32_t IDD = 271;
  static constexpr int32_t IDC_DEDUCT = 1399;
  static constexpr int32_t IDC_ADD = 1398;
  static constexpr int32_t IDC_LIST = 1446;
  static constexpr int32_t IDC_NO_EFFECT = 1468;
  static constexpr int32_t IDC_TITLE = 1473;

  CDlgAlterChronos();

  void SetDoc(CRimboDoc* doc) { m_pDoc = doc; }
  void SetExpression(const std::string& expression) { m_strExpression = expression; }
  const std::string& GetExpression() const { return m_strExpression; }
  void SetTitle(const std::string& title) { m_strTitle = title; }
  const std::vector<CIntermItem>& GetItems() const { return m_items; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  std::string GetCellText(int32_t row, int32_t subItem) const override;
  bool GetCellColors(int32_t row, int32_t subItem, bool selected, ui::Color& text,
                     ui::Color& back) const override;
  bool PaintHeader(ui::Surface& surface, const ui::ListControl& list,
                   const platform::Rect& header) override;
  bool PaintCell(ui::Surface& surface, const ui::ListControl& list, int32_t row, int32_t index,
                 const platform::Rect& cell, bool selected) override;
  const CIntermItem* SelectedItem();
  void UpdateEffectButtons();
  void SetEffect(int32_t effect);

  CRimboDoc* m_pDoc = nullptr;
  std::string m_strExpression;
  std::string m_strTitle;
  std::vector<CIntermItem> m_items;
};

/// The expression of a custom print (named `title`) edited in the window; true on OK.
bool RunAlterChronosDialog(CRimboDoc& doc, const std::string& title, std::string& expression);
