// The runner dialog's list of additional information: one row a field the competition defines,
// its value typed in place or chosen among the allowed ones; the column widths kept in the
// settings.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/dlg_runner.h"
#include "dialogs/dlg_runner_internal.h"
#include "document/rimbo_doc.h"
#include "model/ori_desc.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "ui/list_control.h"

using runner_dialog::kRunnerSettings;

namespace {

// The information list's rows: number, label, value.
class InfoRowSource : public ui::ListRowSource {
 public:
  // Keeps a reference and no copy: edits made in the rows show at the next redraw, and the vector
  // must outlive this object.
  explicit InfoRowSource(const std::vector<COriEntry>& rows) : m_rows(rows) {}
  std::string GetCellText(int32_t row, int32_t subItem) const override {
    // A row outside the vector gives an empty text, so a list that still counts more rows than
    // there are does not read past the end.
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return {};
    const COriEntry& entry = m_rows[static_cast<size_t>(row)];
    switch (subItem) {
      case 0:
        return std::to_string(row + 1);
      case 1:
        return entry.m_strLabel;
      default:
        return entry.m_strValue;
    }
  }

 private:
  const std::vector<COriEntry>& m_rows;
};

}  // namespace

// Takes the default as the value; FillInfoList then replaces it with the runner's own.
void COriEntry::AssignFrom(const COriDesc& desc) {
  m_strLabel = desc.m_strLabel;
  m_strValue = desc.m_strDefault;
  m_strAllowed = desc.m_strAllowed;
}

// Prepares columns, row source, editors and callbacks. The rows themselves come from FillInfoList.
void CDlgRunner::SetupInfoList() {
  ui::ListControl& list = GetList(IDC_INFO_LIST);
  // Rows 16 pixels high, as a 1 x 16 image list makes them.
  ui::Picture row;
  row.width = 1;
  row.height = 16;
  // One pixel wide and sixteen high makes 16 values; zero is fully transparent, so the image sets
  // the height without being seen.
  row.argb.assign(16, 0);
  list.SetImageList({row});
  const int32_t width = list.GetClientWidth();
  // Default widths for a list without saved ones. With a client width of 400 the columns get 40,
  // 360 * 5 / 10 - 5 = 175 and 360 * 4 / 10 - 5 = 139, which together stay below the width.
  const int32_t w0 = GetSettingInt(kRunnerSettings, "OriColumnWidth.WColumn0", width / 10);
  const int32_t w1 =
      GetSettingInt(kRunnerSettings, "OriColumnWidth.WColumn1", (width - width / 10) * 5 / 10 - 5);
  const int32_t w2 =
      GetSettingInt(kRunnerSettings, "OriColumnWidth.WColumn2", (width - width / 10) * 4 / 10 - 5);
  list.InsertColumn(0, {"#", w0});
  list.InsertColumn(1, {LoadResString(32353, "Autres infos"), w1});
  list.InsertColumn(2, {LoadResString(32354, "Valeurs"), w2});
  // The list is given a plain pointer; the member keeps the source alive.
  m_infoSource = std::make_unique<InfoRowSource>(m_infoRows);
  list.SetRowSource(m_infoSource.get());
  m_infoEdit.Create(list, CListCtrlEdit::kDefaultId,
                    [this](int32_t, int32_t item, int32_t) { OnInfoEdited(item); });
  m_infoCombo.Create(list, CListCtrlCombo::kDefaultId,
                     [this](int32_t, int32_t item, int32_t) { OnInfoEdited(item); });
  list.onCellPress = [this](int32_t row, int32_t, platform::Point, bool) {
    return OnInfoCellPress(row);
  };
  // A row without label is no field: the keyboard cannot select it either.
  list.onSelectionChanged = [this] {
    ui::ListControl& l = GetList(IDC_INFO_LIST);
    const int32_t row = l.GetFirstSelectedRow();
    if (row >= 0 && static_cast<size_t>(row) < m_infoRows.size() &&
        m_infoRows[static_cast<size_t>(row)].m_strLabel.empty())
      l.ClearSelection();
  };
}

// Makes one row for each possible user field, defined or not, so that row i always matches
// userFields[i]. StoreInfoValues relies on this.
void CDlgRunner::FillInfoList() {
  m_infoRows.clear();
  m_infoRows.reserve(CRunnerEntry::kUserFieldCount);
  for (int i = 0; i < CRunnerEntry::kUserFieldCount; ++i) {
    COriEntry entry;
    // Without a document the labels stay empty, and OnInfoCellPress then refuses the rows.
    if (m_pDoc != nullptr) entry.AssignFrom(m_pDoc->m_userFieldDescs[static_cast<size_t>(i)]);
    // The runner's value wins over the default even when it is empty.
    entry.m_strValue = m_entry.userFields[static_cast<size_t>(i)];
    m_infoRows.push_back(std::move(entry));
  }
  ui::ListControl& list = GetList(IDC_INFO_LIST);
  list.SetItemCount(static_cast<int32_t>(m_infoRows.size()));
  list.RedrawAll();
}

// The fields are emptied first, then filled from the rows. After ClearInfoList there are no rows,
// so a call then would blank them all: store before clearing.
void CDlgRunner::StoreInfoValues() {
  m_entry.userFields = {};
  for (size_t i = 0; i < m_infoRows.size() && i < m_entry.userFields.size(); ++i)
    m_entry.userFields[i] = m_infoRows[i].m_strValue;
}

void CDlgRunner::ClearInfoList() {
  ui::ListControl& list = GetList(IDC_INFO_LIST);
  // The editors work on a pointer to a row's value, so they are hidden before the rows are
  // destroyed.
  list.HideEditor(CListCtrlEdit::kDefaultId);
  list.HideEditor(CListCtrlCombo::kDefaultId);
  list.SetItemCount(0);
  m_infoRows.clear();
}

// Opens the editor on the value whichever column was pressed. True means the press was dealt with
// here, which includes refusing a row without label; false is for a press outside the rows.
bool CDlgRunner::OnInfoCellPress(int32_t row) {
  ui::ListControl& list = GetList(IDC_INFO_LIST);
  list.HideEditor(CListCtrlEdit::kDefaultId);
  list.HideEditor(CListCtrlCombo::kDefaultId);
  if (row < 0 || static_cast<size_t>(row) >= m_infoRows.size()) return false;
  COriEntry& entry = m_infoRows[static_cast<size_t>(row)];
  // Refused: the selection stays where it was.
  if (entry.m_strLabel.empty()) return true;
  list.SelectRow(row);
  list.SetFocusedRow(row);
  // The value cell is cut at the visible edge, so that an editor in a column wider than the list
  // does not reach beyond it.
  platform::Rect cell = list.GetCellRect(row, 2);
  cell.right = std::min(cell.right, list.GetClientWidth());
  cell.left += 2;
  // Free text when the field has no allowed values, else a choice among them. Both editors get the
  // address of the value in m_infoRows, so the vector must not grow or be cleared while one is
  // open.
  if (entry.m_strAllowed.empty())
    m_infoEdit.BeginEdit(&entry.m_strValue, row, 2, cell);
  else
    m_infoCombo.BeginEditChoices(&entry.m_strValue, row, 2, entry.m_strAllowed, cell);
  return true;
}

void CDlgRunner::OnInfoEdited(int32_t row) { GetList(IDC_INFO_LIST).RedrawRows(row, row); }

void CDlgRunner::WriteColumnWidths() {
  const ui::ListControl& list = GetList(IDC_INFO_LIST);
  // Fewer than three columns means SetupInfoList has not completed them; the saved widths are then
  // left alone.
  if (list.GetColumnCount() < 3) return;
  const char* keys[] = {"OriColumnWidth.WColumn0", "OriColumnWidth.WColumn1",
                        "OriColumnWidth.WColumn2"};
  // The keys follow the column order and match those read in SetupInfoList. A failed write is
  // reported and the loop goes on to the next width.
  for (int32_t i = 0; i < 3; ++i)
    if (!WriteSettingInt(kRunnerSettings, keys[i], list.GetColumnWidth(i)))
      ReportSettingNotSaved(kRunnerSettings, keys[i]);
}
