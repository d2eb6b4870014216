/*
 * Offers the columns of a results file in a list box and hands back the one picked. Opening the
 * dialog upper-cases the titles, decides which columns appear and stores each one's index as item
 * data, which OK reads back into m_nResult. The free function at the end runs the dialog on a copy
 * and turns the index into a pointer into the caller's own vector.
 */
#include "dialogs/dlg_sel_import_column.h"

#include "controls/app_message_box.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/dialog_templates.h"

namespace {

ui::DialogTemplate SelImportColumnTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = CDlgSelImportColumn::IDD;
  t.caption = "Sélection temps intermédiaire";
  t.size = {228, 160};
  t.controls = {
      {ControlKind::Static, -1,
       "Sélectionnez dans la liste ci-dessous le temps intermédiaire à cumuler :", 0, 0, 0, 2, 1,
       {7, 7, 221, 25}},
      {ControlKind::ListBox, CDlgSelImportColumn::IDC_COLUMNS, "", ui::CS_SORT | ui::CS_EXPAND, 1,
       0, 2, 1, {7, 28, 221, 134}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 2, 0, 1, 1, {110, 139, 162, 153}},
      {ControlKind::PushButton, ui::IDCANCEL, "Annuler", 0, 2, 1, 1, 1, {169, 139, 221, 153}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(SelImportColumnTemplate);

}  // namespace

CDlgSelImportColumn::CDlgSelImportColumn() : ui::Dialog(SelImportColumnTemplate()) {
  On(IDC_COLUMNS, ui::Notify::DoubleClicked, [this] { OnOK(); });
}

// The pointer leads into the dialog's own copy, so it must not be used once the dialog is gone or
// SetColumns is called again.
const CImportColumnItem* CDlgSelImportColumn::GetResult() const {
  if (m_nResult < 0 || m_nResult >= static_cast<int32_t>(m_columns.size())) return nullptr;
  return &m_columns[static_cast<size_t>(m_nResult)];
}

bool CDlgSelImportColumn::OnInitDialog() {
  m_nResult = -1;
  std::string official = LoadResString(32308, "Temps Officiel");
  if (official.empty()) official = "Temps officiel";
  ResetContent(IDC_COLUMNS);
  for (size_t i = 0; i < m_columns.size(); ++i) {
    CImportColumnItem& column = m_columns[i];
    MakeUpper(column.m_strTitle);
    std::string text;
    // "TEMPS" is accepted whatever the flag says, "TIME" only with it, and neither has to match
    // the pattern. The comparison relies on the title having just been upper-cased.
    if ((m_bTimeIsOfficial && column.m_strTitle == "TIME") || column.m_strTitle == "TEMPS") {
      text = column.m_strTitle + ">  " + official;
      if (column.m_strDetail.empty()) column.m_strDetail = official;
    } else if (MatchWildcard(m_strPattern, column.m_strTitle)) {
      text = column.m_strTitle + ">  " + column.m_strDetail;
    } else {
      continue;
    }
    const int32_t line = AddString(IDC_COLUMNS, text);
    SetItemData(IDC_COLUMNS, line, static_cast<intptr_t>(i));
  }
  return true;
}

void CDlgSelImportColumn::OnOK() {
  const int32_t line = GetCurSel(IDC_COLUMNS);
  if (line < 0) {
    AppMessageBoxOwned(this, LoadResString(33603, "Sélectionner un résultat à importer..."),
                       ui::MB_ICONEXCLAMATION);
    // Without a selection the dialog stays open and m_nResult is still -1.
    return;
  }
  m_nResult = static_cast<int32_t>(GetItemData(IDC_COLUMNS, line));
  EndDialog(ui::IDOK);
}

void CDlgSelImportColumn::OnCancel() {
  m_nResult = -1;
  EndDialog(ui::IDCANCEL);
}

const CImportColumnItem* ChooseImportColumnInDialog(const std::vector<CImportColumnItem>& columns,
                                                    const std::string& pattern) {
  CDlgSelImportColumn dlg;
  dlg.SetColumns(columns);
  dlg.SetPattern(pattern);
  if (dlg.DoModal() != ui::IDOK) return nullptr;
  const int32_t index = dlg.GetResultIndex();
  if (index < 0 || index >= static_cast<int32_t>(columns.size())) return nullptr;
  // The copy has the order and size of `columns`, so the index holds for both; the caller gets the
  // title and detail as it gave them.
  return &columns[static_cast<size_t>(index)];
}
