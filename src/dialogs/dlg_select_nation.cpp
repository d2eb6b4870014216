/*
 * Picks a nation's code from a list read out of the nations file. Opening the dialog loads the
 * shared nation list, works out the tab stops and adds one line per nation in list order; the box
 * does not sort, so a line number is also an index into that list. OK turns the line into a code,
 * and both ways out clear the shared list.
 */
#include "dialogs/dlg_select_nation.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "model/reference_lists.h"
#include "ui/dialog_templates.h"
#include "ui/services.h"
#include "ui/surface.h"

namespace {

ui::DialogTemplate SelectNationTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgSelectNation::IDD;
  t.caption = "Nationalites affiliées IAAF";
  t.size = {200, 220};
  t.controls = {
      {ControlKind::ListBox, CDlgSelectNation::IDC_NATIONS, "", 0, 0, 0, 2, 1, {7, 7, 193, 192}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 1, 0, 1, 1, {83, 199, 135, 213}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 1, 1, 1, 1, {141, 199, 193, 213}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(SelectNationTemplate);

}  // namespace

std::vector<int32_t> NationListTabStops(int32_t labelWidth, int32_t codeWidth, int32_t fourUnits) {
  // A width of zero or less counts as 1, which keeps the divisions below valid.
  const int32_t units = std::max(fourUnits, 1);
  // Multiplying before dividing keeps the precision of whole numbers. With a label of 200 pixels,
  // a code of 30 and 8 pixels for 4 units, the first stop is 200 * 4 / 8 + 15 = 115 and the second
  // 115 + 15 + 15 = 145.
  const int32_t first = labelWidth * 4 / units + 15;
  return {first, first + 15 + codeWidth * 4 / units};
}

CDlgSelectNation::CDlgSelectNation() : ui::Dialog(SelectNationTemplate()) {
  On(IDC_NATIONS, ui::Notify::DoubleClicked, [this] { OnOK(); });
}

bool CDlgSelectNation::OnInitDialog() {
  // A file that cannot be read leaves the list empty; the reader tells the user.
  static_cast<void>(LoadNationsFile(GetNationsFilePath(), false));
  const std::string caption = GetNationsListText();
  // Without a text from the file, the template's caption stays.
  if (!caption.empty()) SetWindowText(caption);
  if (!GetNationList().empty()) {
    // The code's column starts past the longest label, measured a little short of its length
    // in the widest letters.
    std::unique_ptr<ui::Surface> surface = ui::CreateMeasureSurface();
    // The floor of 0 matters for labels shorter than 2: a length of 1 would give -1, which becomes
    // a huge string size once cast.
    const int32_t letters = std::max(GetMaxNationLabelLength() - 2, 0);
    const int32_t labelWidth = surface->GetTextExtent(std::string(static_cast<size_t>(letters), 'X')).cx;
    const int32_t codeWidth = surface->GetTextExtent("XXX").cx;
    ui::ControlLook look = GetControlLook(IDC_NATIONS);
    look.tabStops = NationListTabStops(labelWidth, codeWidth, MapDialogUnits({4, 0}).cx);
    SetControlLook(IDC_NATIONS, std::move(look));
  }
  ResetContent(IDC_NATIONS);
  int32_t selected = 0;
  int32_t line = 0;
  for (const auto& nation : GetNationList()) {
    AddString(IDC_NATIONS, nation->m_strLabel + "\t" + nation->m_strCode);
    if (nation->m_strCode == m_strNation && selected == 0 && line > 0) selected = line;
    ++line;
  }
  SetCurSel(IDC_NATIONS, selected);
  return true;
}

void CDlgSelectNation::OnOK() {
  const int32_t line = GetCurSel(IDC_NATIONS);
  const auto& nations = GetNationList();
  // The code has to be copied out before ClearNationList empties the list it comes from.
  m_strNation = line >= 0 && line < static_cast<int32_t>(nations.size()) ? nations[static_cast<size_t>(line)]->m_strCode
                                                                         : std::string();
  ClearNationList();
  EndDialog(ui::IDOK);
}

void CDlgSelectNation::OnCancel() {
  m_strNation.clear();
  ClearNationList();
  EndDialog(ui::IDCANCEL);
}
