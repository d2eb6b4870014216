/*
 * Keeps the rows and columns of a list beside the widget that shows them. The row vector holds
 * pointers in display order and does not own the objects; the column vector holds shown and hidden
 * descriptors, each with its current place in the widget. Attach connects the widget's painting,
 * clicks and tips to this object. The widget knows its selection by row number, so operations that
 * move rows save it as pointers and then look the new numbers up. Stamps and a data version tell
 * whether the row set and the last sorted order can still be used.
 */
#include "mainwindow/app_list_ctrl.h"

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <unordered_set>

#include "services/masked_bitmap.h"
#include "services/res_strings.h"
#include "ui/services.h"

namespace {

// One shared descriptor stands for "not found", so lookups can return a reference; callers
// recognise it by its identifier of -1.
const CAppListColumnDesc& EmptyDesc() {
  static const CAppListColumnDesc empty;
  return empty;
}

ui::ListAlign ListAlignOf(int32_t alignment) {
  switch (CellAlignOf(alignment)) {
    case CellAlign::Center:
      return ui::ListAlign::Center;
    case CellAlign::Right:
      return ui::ListAlign::Right;
    default:
      return ui::ListAlign::Left;
  }
}

// Stable merge sort of the row pointers: equal rows keep their order, and a comparison that is
// no strict order can put rows in a strange order but never lose or repeat one.
template <typename T, typename Less>
void MergeSortRows(std::vector<T>& rows, Less less) {
  const size_t n = rows.size();
  std::vector<T> buffer(n);
  // Runs of 1, 2, 4 and so on are merged into the buffer, which is swapped with the rows after
  // each pass. Five rows take three passes.
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      // The last run may be short or have no partner: with 5 rows, width 2 and lo 4, both mid and
      // hi are 5 and the run is just copied.
      const size_t mid = std::min(lo + width, n);
      const size_t hi = std::min(lo + 2 * width, n);
      size_t i = lo;
      size_t j = mid;
      // The right run's element is taken only when it comes strictly before the left one's; on a
      // tie the left goes first, which keeps the sort stable.
      size_t k = lo;
      while (i < mid && j < hi) buffer[k++] = less(rows[j], rows[i]) ? rows[j++] : rows[i++];
      while (i < mid) buffer[k++] = rows[i++];
      while (j < hi) buffer[k++] = rows[j++];
    }
    rows.swap(buffer);
  }
}

}  // namespace

CAppListCtrl::CAppListCtrl() { m_header.SetOwnerList(this); }

// The widget's callbacks hold this object's address, so they are cleared here. The widget must
// still exist at this point.
CAppListCtrl::~CAppListCtrl() {
  if (m_list) {
    m_list->SetPainter(nullptr);
    m_list->SetRowSource(nullptr);
    m_list->onHeaderClickAt = nullptr;
    m_list->onHeaderRightClick = nullptr;
    m_list->onCellPress = nullptr;
    m_list->onClampColumnWidth = nullptr;
    m_list->onDividerDoubleClick = nullptr;
    m_list->onTipText = nullptr;
  }
}

// Rows added earlier are counted in here, but columns are not inserted: a column added as shown
// before this call stays hidden until it is shown again.
void CAppListCtrl::Attach(ui::ListControl& list) {
  m_list = &list;
  list.SetRowSource(this);
  list.SetPainter(this);
  list.SetTipMaxWidth(kTipMaxWidth);
  list.SetItemCount(GetRowCount());
  list.onHeaderClickAt = [this](int32_t index, platform::Point at) { OnHeaderClick(index, at); };
  list.onHeaderRightClick = [this](int32_t, platform::Point at) {
    if (m_columnMenuAllowed) TrackColumnMenu(at);
  };
  list.onCellPress = [this](int32_t row, int32_t index, platform::Point at, bool dbl) {
    return OnCellPress(row, index, at, dbl);
  };
  list.onClampColumnWidth = [this](int32_t index, int32_t width) {
    const CAppListColumnDesc& desc = FindColumnByPosition(index);
    // A column without a descriptor, or a negative width, passes through unchanged.
    return desc.columnId == -1 || width < 0 ? width : desc.ClampWidth(width);
  };
  list.onDividerDoubleClick = [this](int32_t index) {
    CAppListColumnDesc* desc = FindDescAt(index);
    if (desc) SetWidth(*desc, GetColumnContentWidth(desc->columnId));
  };
  list.onTipText = [this](int32_t row, int32_t index) { return GetCellTip(row, index); };
}

// --- Columns ---------------------------------------------------------------------------------

void CAppListCtrl::AddColumn(int32_t index, const CAppListColumnDesc& desc, bool shown) {
  CAppListColumnDesc copy = desc;
  copy.shownByDefault = shown;
  copy.position = -1;
  // Inserted into the widget before the copy joins m_columns, so that InsertColumnDesc shifts the
  // descriptors already there and the stored copy carries its final position. The index serves
  // both as the widget column and as the place in m_columns.
  if (shown) InsertColumnDesc(index, copy);
  const auto at = index >= 0 && index < GetColumnDescCount() ? m_columns.begin() + index
                                                              : m_columns.end();
  m_columns.insert(at, copy);
}

void CAppListCtrl::RemoveAllColumns() {
  if (!m_list) return;
  m_columns.clear();
  // From the last column to the first, so that the indexes still to be deleted do not move.
  for (int32_t i = m_list->GetColumnCount() - 1; i >= 0; --i) m_list->DeleteColumn(i);
  m_header.SetSortState(-1, true);
}

// Returns the position the widget gave, or -1 without a widget or on failure. The descriptor need
// not be in m_columns yet, as AddColumn passes a local copy.
int32_t CAppListCtrl::InsertColumnDesc(int32_t index, CAppListColumnDesc& desc) {
  if (!m_list) return -1;
  ui::ListColumn column;
  column.title = desc.title.substr(0, 255);
  column.align = ListAlignOf(desc.alignment);
  if (desc.pixelWidth > 0) column.width = desc.pixelWidth;
  // The widget column carries the identifier, which GetColumnId reads back by position.
  column.subItem = desc.columnId;
  const int32_t position = m_list->InsertColumn(index, column);
  if (position < 0) return -1;
  // Columns at or right of the new one move up by one: inserting at 1 turns positions 0, 1, 2 into
  // 0, 2, 3.
  for (CAppListColumnDesc& other : m_columns) {
    if (&other != &desc && other.position >= position) ++other.position;
  }
  const int32_t sort = m_header.GetSortColumn();
  // The sort state is kept by position, so it has to follow its column; -1 is below any position
  // and stays.
  if (sort >= position) m_header.SetSortState(sort + 1, m_header.IsSortAscending());
  desc.position = position;
  return position;
}

bool CAppListCtrl::DeleteColumnDesc(CAppListColumnDesc& desc) {
  if (!m_list || desc.columnId == -1 || desc.position == -1) return false;
  const int32_t position = desc.position;
  // Hiding the sort column drops the sort mark, while the rows stay in the order they have.
  if (m_header.GetSortColumn() == position) m_header.SetSortState(-1, true);
  // Read before the column goes, so that showing it again brings back the width the user left.
  desc.pixelWidth = m_list->GetColumnWidth(position);
  if (!m_list->DeleteColumn(position)) return false;
  // The reverse of the shift on insertion: deleting position 1 turns 0 and 2 into 0 and 1.
  for (CAppListColumnDesc& other : m_columns) {
    if (&other != &desc && other.position > position) --other.position;
  }
  const int32_t sort = m_header.GetSortColumn();
  if (sort > position) m_header.SetSortState(sort - 1, m_header.IsSortAscending());
  desc.position = -1;
  return true;
}

void CAppListCtrl::ShowColumn(CAppListColumnDesc& desc, bool show) {
  // Nothing to do when the column is already in the asked state. A column that is shown goes after
  // the present ones.
  if (!m_list || (desc.position != -1) == show) return;
  if (show) {
    InsertColumnDesc(m_list->GetColumnCount(), desc);
  } else {
    DeleteColumnDesc(desc);
  }
}

const CAppListColumnDesc& CAppListCtrl::FindColumnById(int32_t columnId) const {
  for (const CAppListColumnDesc& desc : m_columns) {
    if (desc.columnId == columnId) return desc;
  }
  return EmptyDesc();
}

const CAppListColumnDesc& CAppListCtrl::FindColumnByPosition(int32_t position) const {
  // Hidden descriptors have position -1, so without this test a search for -1 would return the
  // first hidden one.
  if (position < 0) return EmptyDesc();
  for (const CAppListColumnDesc& desc : m_columns) {
    if (desc.position == position) return desc;
  }
  return EmptyDesc();
}

// Returns null rather than the shared empty descriptor, because callers write through the result.
CAppListColumnDesc* CAppListCtrl::FindDescAt(int32_t position) {
  if (position < 0) return nullptr;
  for (CAppListColumnDesc& desc : m_columns) {
    if (desc.position == position) return &desc;
  }
  return nullptr;
}

// A position outside the widget's columns gives 0, not -1.
int32_t CAppListCtrl::GetColumnId(int32_t position) const {
  if (!m_list || position < 0 || position >= m_list->GetColumnCount()) return 0;
  return m_list->GetColumn(position).subItem;
}

int32_t CAppListCtrl::GetShownColumnCount() const { return m_list ? m_list->GetColumnCount() : 0; }

void CAppListCtrl::GetColumnOrder(std::vector<int32_t>& order) const {
  // A shown descriptor comes back as the rank (among the shown ones, in list order) of the
  // descriptor at its display position: SetColumnOrder gives the shown descriptors new list
  // columns in list order, so these values put every column back where it is on screen.
  order.clear();
  std::vector<int32_t> rankOfPosition(static_cast<size_t>(GetShownColumnCount()), -1);
  int32_t rank = 0;
  for (const CAppListColumnDesc& desc : m_columns) {
    if (desc.position >= 0 && desc.position < GetShownColumnCount()) {
      rankOfPosition[static_cast<size_t>(desc.position)] = rank++;
    }
  }
  const std::vector<int32_t> display = m_list ? m_list->GetColumnOrder() : std::vector<int32_t>{};
  // Example: A at position 1, B hidden, C at position 0, displayed as C then A. The ranks are A 0
  // and C 1, and the result is 1, -1, 0: rank 1 (C) is displayed first, then rank 0 (A).
  for (const CAppListColumnDesc& desc : m_columns) {
    int32_t value = -1;
    if (desc.position >= 0 && rank > 0) {
      // Rank of this descriptor in list order, then the column shown at that display place.
      int32_t mine = rankOfPosition[static_cast<size_t>(desc.position)];
      if (mine >= 0 && mine < static_cast<int32_t>(display.size())) {
        value = rankOfPosition[static_cast<size_t>(display[static_cast<size_t>(mine)])];
      }
    }
    order.push_back(value);
  }
}

// Takes one value per descriptor, in the form GetColumnOrder writes: -1 for hidden, else the rank
// to display at that place. Descriptors past the end of `order` end up hidden.
bool CAppListCtrl::SetColumnOrder(const std::vector<int32_t>& order) {
  if (!m_list) return false;
  const size_t count = std::min(order.size(), m_columns.size());
  std::vector<int32_t> shown;
  for (size_t i = 0; i < count; ++i) {
    if (order[i] != -1) shown.push_back(order[i]);
  }
  // The shown values must be exactly 0 to n-1, each once: 1, -1, 0 passes, while 2, -1, 0 is
  // refused. This is checked before any column is touched.
  std::vector<int32_t> sorted = shown;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (sorted[i] != static_cast<int32_t>(i)) return false;  // damaged: nothing changes
  }
  // Each column is hidden first and the wanted ones are then shown in list order, so that widget
  // positions equal ranks. Removing the sort column on the way also clears the sort state.
  for (CAppListColumnDesc& desc : m_columns) ShowColumn(desc, false);
  for (size_t i = 0; i < count; ++i) {
    if (order[i] != -1) ShowColumn(m_columns[i], true);
  }
  if (shown.empty()) return true;
  return m_list->SetColumnOrder(shown);
}

// Gives one width per descriptor in list order, hidden ones included, so SetColumnWidths can put
// them back by index.
void CAppListCtrl::GetColumnWidths(std::vector<int32_t>& widths) const {
  widths.clear();
  for (const CAppListColumnDesc& desc : m_columns) {
    widths.push_back(desc.position >= 0 && m_list ? m_list->GetColumnWidth(desc.position)
                                                  : desc.pixelWidth);
  }
}

// The width is stored for a hidden column too and used when it is next inserted. No limits are
// applied here; callers that need them use ClampWidth first.
void CAppListCtrl::SetWidth(CAppListColumnDesc& desc, int32_t width) {
  desc.pixelWidth = width;
  if (desc.position >= 0 && m_list) m_list->SetColumnWidth(desc.position, width);
}

void CAppListCtrl::SetColumnWidths(const std::vector<int32_t>& widths) {
  const size_t count = std::min(widths.size(), m_columns.size());
  for (size_t i = 0; i < count; ++i) {
    // A negative entry leaves that column's width as it is.
    if (widths[i] < 0) continue;
    SetWidth(m_columns[i], m_columns[i].ClampWidth(widths[i]));
  }
}

int32_t CAppListCtrl::GetAvailableWidth() const {
  if (!m_list) return 0;
  int32_t width = m_list->GetClientWidth();
  // Room for a scroll bar that more rows would bring.
  if (GetRowCount() <= m_list->GetCountPerPage()) width -= m_list->GetScrollBarWidth();
  return width;
}

// Works in three passes: measured and pixel rules take their widths first, fractions and equal
// shares divide what is left, and remaining space is spread over the shown columns.
void CAppListCtrl::AdjustColumnWidths() {
  if (!m_list) return;
  ui::ListPaintLock lock(*m_list);
  double fractions = 0;
  int32_t fixed = 0;
  int32_t shares = 0;
  for (CAppListColumnDesc& desc : m_columns) {
    const bool shown = desc.position >= 0;
    const float rule = desc.widthRule;
    // Stays -1 for fractions and equal shares, which need the total of the fixed widths and are
    // settled in the next pass.
    int32_t width = -1;
    if (rule == -2.0F) {
      width = m_header.MeasureItemById(desc.columnId);
    } else if (rule == -1.0F) {
      // Without rows there is no text to measure, so the header cell stands in.
      if (m_rows.empty()) {
        width = m_header.MeasureItemById(desc.columnId) + 4;
      } else {
        int32_t widest = 0;
        std::string text;
        for (const CAppListItemData* row : m_rows) {
          text.clear();
          if (row && row->GetCellText(desc.columnId, text)) {
            widest = std::max(widest, MeasureText(text));
          }
        }
        width = widest + 4;
      }
    } else if (rule > 1.0F) {
      width = static_cast<int32_t>(rule);
    } else if (rule >= 0.0F && shown) {
      // Hidden columns take no part in the division, so their fractions are not summed.
      fractions += rule;
    }
    if (width >= 0) SetWidth(desc, width);
    if (shown) {
      if (width > 1) fixed += width;
      if (rule == 0.0F) ++shares;
    }
  }
  const int32_t available = GetAvailableWidth();
  int32_t rest = available - fixed;
  // When the fixed columns already fill the list, the others divide 100 pixels instead of nothing.
  if (rest <= 0) rest = 100;
  for (CAppListColumnDesc& desc : m_columns) {
    const bool shown = desc.position >= 0;
    const float rule = desc.widthRule;
    if (rule == 0.0F) {
      int32_t width = 30;
      if (shares > 0) {
        // With 400 pixels left, one column of rule 0.25 and two of rule 0, each equal share is
        // 0.75 / 2 * 400 = 150 and the fraction gets 100.
        width = std::max(30, static_cast<int32_t>((1.0 - fractions) / shares * rest));
      }
      if (shown) SetWidth(desc, width);
    } else if (rule > 0.0F && rule <= 1.0F) {
      double width = rest * static_cast<double>(rule);
      // The fractions are scaled to fill the rest when they exceed 1 together or no equal share
      // takes the remainder: two columns of 0.25 over 400 pixels get 200 each.
      if (shown && (fractions > 1.0 || (fractions > 0.0 && shares == 0))) {
        width = rest * static_cast<double>(rule) / fractions;
      }
      SetWidth(desc, std::max(30, static_cast<int32_t>(width)));
    }
  }
  int32_t used = 0;
  for (const CAppListColumnDesc& desc : m_columns) {
    if (desc.position >= 0) used += desc.pixelWidth;
  }
  const int32_t shown = GetShownColumnCount();
  const int32_t spare = available - used;
  // Whole pixels only: 10 spare over 4 columns adds 2 to each and leaves 2 unused. When the
  // columns are too wide, nothing is changed.
  if (shown != 0 && spare / shown >= 1) {
    for (CAppListColumnDesc& desc : m_columns) {
      if (desc.position >= 0 && desc.columnId != -1) SetWidth(desc, desc.pixelWidth + spare / shown);
    }
  }
}

void CAppListCtrl::FitColumnsToContent() {
  if (!m_list) return;
  ui::ListPaintLock lock(*m_list);
  for (CAppListColumnDesc& desc : m_columns) {
    if (desc.position >= 0 && desc.columnId != -1) {
      SetWidth(desc, GetColumnContentWidth(desc.columnId));
    }
  }
}

void CAppListCtrl::AutoSizeColumns() {
  if (!m_list) return;
  ui::ListPaintLock lock(*m_list);
  int32_t sum = 0;
  for (const CAppListColumnDesc& desc : m_columns) {
    if (desc.position >= 0) sum += GetColumnContentWidth(desc.columnId);
  }
  // Less than one spare pixel per column means the contents barely fit or do not, so each column
  // gets its content width; otherwise the rules divide the space.
  if (GetAvailableWidth() - sum < GetShownColumnCount()) {
    FitColumnsToContent();
  } else {
    AdjustColumnWidths();
  }
}

void CAppListCtrl::RestoreDefaultColumns() {
  std::vector<int32_t> order;
  int32_t next = 0;
  // Default columns are numbered in list order, for instance 0, -1, 1, which is the gapless form
  // SetColumnOrder accepts.
  for (const CAppListColumnDesc& desc : m_columns) order.push_back(desc.shownByDefault ? next++ : -1);
  SetColumnOrder(order);
  AdjustColumnWidths();
}

int32_t CAppListCtrl::GetColumnContentWidth(int32_t columnId) const {
  const CAppListColumnDesc& desc = FindColumnById(columnId);
  // A hidden column has no header cell in the widget, so 30 serves as its lower bound.
  int32_t widest = desc.position >= 0 ? m_header.MeasureItemById(columnId) : 30;
  std::string text;
  for (const CAppListItemData* row : m_rows) {
    if (!row) continue;
    int32_t width = 4;
    int32_t state = 0;
    if (row->GetCheck(columnId, state)) width += 16;
    const MaskedBitmap* picture = nullptr;
    platform::Size size{};
    if (row->GetCellImage(columnId, picture, size)) width += size.cx + 2;
    text.clear();
    if (row->GetCellText(columnId, text) && !text.empty()) width += MeasureText(text);
    widest = std::max(widest, width);
  }
  return widest;
}

// Takes a position in the widget and turns it into an identifier, unlike GetColumnContentWidth.
int32_t CAppListCtrl::GetCellTextWidth(int32_t row, int32_t position) const {
  const CAppListItemData* data = GetRowData(row);
  std::string text;
  if (!data || !data->GetCellText(GetColumnId(position), text)) return 0;
  return MeasureText(text);
}

int32_t CAppListCtrl::MeasureText(const std::string& text) const {
  // Without a widget there is no font to measure with; 7 pixels a character is assumed, so "abc"
  // gives 21.
  if (!m_list) return 7 * static_cast<int32_t>(text.size());
  // Kept widths hold for one font, so a change of font discards them all.
  if (!(m_list->GetFont() == m_measuredFont)) {
    m_textWidths.clear();
    m_measuredFont = m_list->GetFont();
  }
  // A bound on what is kept: a list that saw a great many texts starts again.
  if (m_textWidths.size() > kMaxMeasuredTexts) m_textWidths.clear();
  // One lookup serves both cases: a new text is entered with 0 and measured, a known one returns
  // its kept width.
  auto [it, added] = m_textWidths.try_emplace(text, 0);
  if (added) it->second = m_list->GetTextExtent(text).cx;
  return it->second;
}

int32_t CAppListCtrl::MeasureCell(const CAppListItemData* row, int32_t columnId) const {
  if (!row) return 0;
  int32_t width = 0;
  int32_t parts = 0;
  int32_t state = 0;
  if (row->GetCheck(columnId, state)) width += 16, ++parts;
  const MaskedBitmap* picture = nullptr;
  platform::Size size{};
  if (row->GetCellImage(columnId, picture, size)) width += size.cx, ++parts;
  std::string text;
  if (row->GetCellText(columnId, text) && !text.empty()) width += MeasureText(text), ++parts;
  if (parts == 0) return 0;
  // Four pixels of margin and 2 between neighbouring parts: a box of 16, a picture of 16 and a
  // text of 50 need 4 + 82 + 4 = 90.
  return 4 + width + 2 * (parts - 1);
}

// --- Column menu -----------------------------------------------------------------------------

ui::Menu CAppListCtrl::BuildColumnMenu() const {
  ui::Menu menu;
  menu.SetCentredOnPoint(true);
  menu.AppendItem(kCmdAdjustWidths, LoadResString(33422, "Ajuster la largeur des colonnes"));
  menu.AppendSeparator();
  for (int32_t i = 0; i < GetColumnDescCount(); ++i) {
    // The id encodes the index in m_columns, and descriptors without a text keep theirs, so
    // OnColumnMenuCommand can go straight back to the descriptor.
    const int32_t id = kCmdFirstColumn + i;
    if (id > kCmdLastColumn) break;  // no entry rather than another command's id
    const CAppListColumnDesc& desc = m_columns[static_cast<size_t>(i)];
    const std::string& text = desc.GetMenuText();
    if (text.empty()) continue;
    ui::MenuItem item;
    item.id = id;
    item.text = text;
    item.checked = desc.position >= 0;
    item.enabled = desc.userHideable;
    // The 2 counts the adjust entry and its separator, so index 15 is the first to start a new
    // menu column and index 32 the next. Skipped descriptors count as well.
    item.newColumn = (i + 2) % 17 == 0;
    menu.Items().push_back(item);
  }
  menu.AppendSeparator();
  menu.AppendItem(kCmdDefaultColumns, LoadResString(33421, "Colonnes par défaut"));
  return menu;
}

void CAppListCtrl::OnColumnMenuCommand(int32_t id) {
  if (id == kCmdDefaultColumns) {
    RestoreDefaultColumns();
  } else if (id == kCmdAdjustWidths) {
    AutoSizeColumns();
  } else if (id >= kCmdFirstColumn && id <= kCmdLastColumn) {
    const int32_t index = id - kCmdFirstColumn;
    // The ids reserved for columns can outnumber the descriptors.
    if (index >= GetColumnDescCount()) return;
    CAppListColumnDesc& desc = m_columns[static_cast<size_t>(index)];
    ShowColumn(desc, desc.position == -1);
  }
}

void CAppListCtrl::TrackColumnMenu(platform::Point at) {
  const int command = ui::TrackPopupMenu(BuildColumnMenu(), {at.x, at.y + 10});
  // Zero means that the menu closed without a choice.
  if (command != 0) OnColumnMenuCommand(command);
}

// --- Rows ------------------------------------------------------------------------------------

std::vector<CAppListItemData*> CAppListCtrl::SelectedRows() const {
  std::vector<CAppListItemData*> selected;
  if (!m_list) return selected;
  for (int32_t row : m_list->GetSelectedRows()) selected.push_back(GetRowData(row));
  return selected;
}

// Finds the new numbers of rows saved as pointers. It must run after m_rows and the widget's item
// count are up to date, and `selected` should hold no row that has been removed.
void CAppListCtrl::Reselect(const std::vector<CAppListItemData*>& selected,
                            const CAppListItemData* focused) {
  if (!m_list) return;
  std::set<int32_t> rows;
  int32_t focus = -1;
  if (selected.size() == m_rows.size()) {
    // Every row (Ctrl+A): none to look up.
    for (int32_t r = 0; r < GetRowCount(); ++r) rows.insert(rows.end(), r);
    focus = focused ? FindRow(focused) : -1;
  } else {
    const std::unordered_set<const CAppListItemData*> wanted(selected.begin(), selected.end());
    // Stops once the wanted rows and the focus are found; without a focused row it goes through to
    // the end. Numbers come in rising order, so inserting at the end of the set is cheap.
    for (int32_t r = 0; r < GetRowCount() && (rows.size() < wanted.size() || focus < 0); ++r) {
      const CAppListItemData* data = m_rows[static_cast<size_t>(r)];
      if (wanted.count(data)) rows.insert(rows.end(), r);
      if (focused && data == focused) focus = r;
    }
  }
  const std::vector<int32_t> current = m_list->GetSelectedRows();
  // The same numbers and focus need no notice. Callers redraw the rows themselves, as other
  // objects may now stand under those numbers.
  if (std::equal(rows.begin(), rows.end(), current.begin(), current.end()) &&
      focus == m_list->GetFocusedRow()) {
    return;
  }
  // Once, not once a row: every row selected and sorted by a header, the owner checked the
  // commands and a runner's detections 60,000 times.
  SetSelection(rows, focus);
}

void CAppListCtrl::SetSelection(const std::set<int32_t>& rows, int32_t focus) {
  if (!m_list) return;
  const std::vector<int32_t> current = m_list->GetSelectedRows();
  const bool same = std::equal(rows.begin(), rows.end(), current.begin(), current.end());
  // Taken over in one step, as a change the widget made: one notice when the rows differ.
  m_list->SyncSelectionFromWidget(rows, focus);
  // The widget sends no notice when the numbers are unchanged, yet the focus or the rows behind
  // them may differ, so it is sent from here.
  if (same && m_list->onSelectionChanged) m_list->onSelectionChanged();
  m_list->RedrawAll();
}

int32_t CAppListCtrl::InsertRow(int32_t index, CAppListItemData* row, int32_t /*columnId*/) {
  // The row object gives every text itself, the first column's included.
  index = std::clamp(index, 0, GetRowCount());
  // Only an insertion before the last row moves the numbers of rows behind it; an append, or a
  // list without a selection, skips the saving.
  const bool shifts = m_list && index < GetRowCount() && m_list->GetSelectedCount() > 0;
  std::vector<CAppListItemData*> selected;
  CAppListItemData* focused = nullptr;
  if (shifts) {
    selected = SelectedRows();
    focused = GetRowData(m_list->GetFocusedRow());
  }
  // Asked before RowsChanged, while the stamps still describe the old rows. A current set then
  // gets the one new row instead of being rebuilt by the next HasRow.
  const bool rowSetCurrent = m_rowSetStamp == m_rowsStamp;
  m_rows.insert(m_rows.begin() + index, row);
  RowsChanged();
  if (rowSetCurrent) {
    m_rowSet.insert(row);
    m_rowSetStamp = m_rowsStamp;
  }
  if (m_list) {
    // The widget must know the new count before Reselect uses row numbers that may reach it.
    m_list->SetItemCount(GetRowCount());
    if (shifts) Reselect(selected, focused);
    m_list->RedrawRows(index, GetRowCount() - 1);
  }
  return index;
}

// Rows go to the end whatever the sort order. Existing numbers do not move, so the selection needs
// no saving.
void CAppListCtrl::AppendRows(const std::vector<CAppListItemData*>& rows) {
  if (rows.empty()) return;
  const int32_t first = GetRowCount();
  m_rows.insert(m_rows.end(), rows.begin(), rows.end());
  RowsChanged();
  if (m_list) {
    m_list->SetItemCount(GetRowCount());
    m_list->RedrawRows(first, GetRowCount() - 1);
  }
}

// Removes all the given rows in one pass and returns the lowest index removed, or -1 when none was
// in the list. The row objects are left to their owner.
int32_t CAppListCtrl::DeleteRows(const std::unordered_set<const CAppListItemData*>& rows,
                                 const std::function<void(int32_t)>& progress) {
  if (rows.empty() || m_rows.empty()) return -1;
  std::vector<CAppListItemData*> selected;
  CAppListItemData* focused = nullptr;
  if (m_list) {
    selected = SelectedRows();
    focused = GetRowData(m_list->GetFocusedRow());
  }
  const size_t total = m_rows.size();
  // Progress every twentieth of the rows: enough to see it move, too little to slow it.
  const size_t step = std::max<size_t>(total / 20, 1);
  int32_t smallest = -1;
  size_t kept = 0;
  for (size_t i = 0; i < total; ++i) {
    CAppListItemData* row = m_rows[i];
    if (rows.count(row) != 0) {
      if (smallest < 0) smallest = static_cast<int32_t>(i);
    } else {
      // Kept rows slide down over removed ones. `kept` does not pass `i`, so no unread row is
      // overwritten, and when nothing is removed each row lands on its own place.
      m_rows[kept++] = row;
    }
    // With 200 rows the step is 10 and the callback gets 5, 10 and so on to 100; below 40 rows it
    // is called for each row.
    if (progress && (i + 1) % step == 0) progress(static_cast<int32_t>((i + 1) * 100 / total));
  }
  if (smallest < 0) return -1;
  m_rows.resize(kept);
  RowsChanged();
  if (m_list) {
    // Removed rows leave the saved selection first: Reselect could not find them and would scan
    // the whole list for them.
    std::erase_if(selected, [&rows](const CAppListItemData* row) { return rows.count(row) != 0; });
    if (focused && rows.count(focused) != 0) focused = nullptr;
    m_list->ClearSelection();
    m_list->SetItemCount(GetRowCount());
    Reselect(selected, focused);
    m_list->RedrawRows(smallest, GetRowCount() - 1);
  }
  return smallest;
}

bool CAppListCtrl::DeleteRow(int32_t row) {
  if (row < 0 || row >= GetRowCount()) return false;
  std::vector<CAppListItemData*> selected;
  CAppListItemData* focused = nullptr;
  if (m_list) {
    selected = SelectedRows();
    focused = GetRowData(m_list->GetFocusedRow());
  }
  CAppListItemData* gone = m_rows[static_cast<size_t>(row)];
  m_rows.erase(m_rows.begin() + row);
  RowsChanged();
  if (m_list) {
    // The removed row must not be looked up again; the rows after it have moved up by one and get
    // their selection back by pointer.
    std::erase(selected, gone);
    m_list->SetItemCount(GetRowCount());
    Reselect(selected, focused == gone ? nullptr : focused);
    m_list->RedrawRows(row, GetRowCount() - 1);
  }
  return true;
}

void CAppListCtrl::DeleteAllRows() {
  m_rows.clear();
  RowsChanged();
  if (m_list) {
    m_list->ClearSelection();
    m_list->SetItemCount(0);
    m_list->RedrawAll();
  }
}

// Out of range gives null, so callers can pass -1 for "no focused row" without a test of their
// own.
CAppListItemData* CAppListCtrl::GetRowData(int32_t row) const {
  return row >= 0 && row < GetRowCount() ? m_rows[static_cast<size_t>(row)] : nullptr;
}

// Returns the row that was replaced, so the caller can deal with it; null can also mean an index
// out of range.
CAppListItemData* CAppListCtrl::SetRowData(int32_t row, CAppListItemData* data) {
  if (row < 0 || row >= GetRowCount()) return nullptr;
  CAppListItemData* previous = m_rows[static_cast<size_t>(row)];
  m_rows[static_cast<size_t>(row)] = data;
  RowsChanged();
  if (m_list) m_list->RedrawRows(row, row);
  return previous;
}

int32_t CAppListCtrl::FindRow(const CAppListItemData* data) const {
  const auto it = std::find(m_rows.begin(), m_rows.end(), data);
  return it == m_rows.end() ? -1 : static_cast<int32_t>(it - m_rows.begin());
}

// The set is rebuilt on the first question after a change of rows, and later questions are single
// lookups. FindRow searches the vector each time but gives the index.
bool CAppListCtrl::HasRow(const CAppListItemData* data) const {
  if (m_rowSetStamp != m_rowsStamp) {
    m_rowSet.clear();
    m_rowSet.insert(m_rows.begin(), m_rows.end());
    m_rowSetStamp = m_rowsStamp;
  }
  return m_rowSet.contains(data);
}

int32_t CAppListCtrl::GetFirstSelectedRow() const {
  return m_list ? m_list->GetFirstSelectedRow() : -1;
}

void CAppListCtrl::RedrawRow(int32_t row, bool /*paintNow*/) {
  if (!m_list) return;
  const int32_t top = m_list->GetTopRow();
  // Rows outside the view need no redraw: with top row 5 and 10 rows a page, 5 to 16 are passed
  // on.
  if (row < top || row > top + m_list->GetCountPerPage() + 1) return;
  m_list->RedrawRows(row, row);
}

void CAppListCtrl::RedrawVisibleRows(bool /*paintNow*/) {
  if (!m_list) return;
  const int32_t top = m_list->GetTopRow();
  m_list->RedrawRows(top, top + m_list->GetCountPerPage() + 1);
}

// --- Sorting ---------------------------------------------------------------------------------

bool CAppListCtrl::SortByColumnPosition(int32_t position, bool ascending) {
  const CAppListColumnDesc& desc = FindColumnByPosition(position);
  if (desc.columnId == -1 || !desc.sortable) return false;
  std::unique_ptr<ui::WaitCursor> wait;
  if (GetRowCount() > kWaitCursorRows) wait = std::make_unique<ui::WaitCursor>();
  m_header.SetSortState(position, ascending);
  // The selection, the focus and the first selected row are saved as pointers, because their
  // numbers mean other rows after the sort.
  const std::vector<CAppListItemData*> selected = SelectedRows();
  CAppListItemData* focused = m_list ? GetRowData(m_list->GetFocusedRow()) : nullptr;
  CAppListItemData* first = GetRowData(GetFirstSelectedRow());
  const int32_t columnId = GetColumnId(position);
  if (!ReuseSortedOrder(columnId, ascending)) {
    // The version before the rows are read: a change made while they are read is one the order
    // may not show, and the next sort by this column is made afresh.
    const uint64_t dataVersion = m_dataVersion ? m_dataVersion() : 0;
    std::vector<bool> starts;
    // Only the keys' order is turned round exactly by the other direction: a row's own Compare
    // may keep some rows last both ways.
    const bool keyed = SortByKeys(columnId, ascending, starts);
    if (!keyed) {
      ReadRows([&] {
        MergeSortRows(m_rows, [&](const CAppListItemData* a, const CAppListItemData* b) {
          // Null rows compare as equal to any row. That is no strict order, which MergeSortRows
          // tolerates.
          if (!a || !b) return false;
          return a->Compare(*b, columnId, ascending) < 0;
        });
      });
    }
    // An order is kept for reuse only when keys made it and a data version exists to show whether
    // the rows have changed since.
    m_sorted.valid = keyed && m_dataVersion;
    m_sorted.columnId = columnId;
    m_sorted.ascending = ascending;
    // Sorting moves the same rows about without calling RowsChanged, so the stamp still holds;
    // adding or removing a row makes this order outdated.
    m_sorted.rowsStamp = m_rowsStamp;
    m_sorted.dataVersion = dataVersion;
    m_sorted.starts = std::move(starts);
  }
  if (m_list) {
    Reselect(selected, focused);
    m_list->RedrawAll();
    // Looked up after the sort, to bring the row that was first in the selection into view at its
    // new place.
    if (first) m_list->EnsureVisible(FindRow(first));
  }
  return true;
}

// Returns false with m_rows untouched when a row is null, gives no key or uses another comparison
// than the rest; the caller then sorts with Compare. On success `starts` marks each row that
// begins a run of equal ones.
bool CAppListCtrl::SortByKeys(int32_t columnId, bool ascending, std::vector<bool>& starts) {
  // Every row's fields are gathered once, and the same merge sort runs over the keys: the
  // order is the one Compare gives, without reaching into each row twice per comparison. The
  // sort moves small records (the key's lead, its class and its place) and reads the whole key
  // only when two leads cannot tell.
  // Made for each sort and let go after it: at some 260 bytes a row, a list of 60,000 rows
  // would otherwise hold 16 MB between sorts.
  std::vector<CAppListSortKey> keys(m_rows.size());
  CAppListSortKey::CompareFn compare = nullptr;
  // The rows' objects lie anywhere in memory: the ones a few rows ahead are read early so that
  // their fields are at hand when their turn comes.
  constexpr size_t kAhead = 8;
  constexpr size_t kLine = 64;
  // Zero until the first key reports its row's size, so nothing is read ahead for the first row.
  // The size is later capped at 16 lines, or 1024 bytes.
  size_t rowBytes = 0;
  bool keyed = true;
  // The keys are all the sort reads of the rows' objects: taken in short holds of the owner's
  // lock (the detections change runners meanwhile), then put in order with no hold.
  for (size_t first = 0; keyed && first < m_rows.size(); first += kRowsAHold) {
    // Called between two holds, not before the first one.
    if (first > 0 && m_betweenHolds) m_betweenHolds();
    ReadRows([&] {
      const size_t end = std::min(m_rows.size(), first + kRowsAHold);
      for (size_t i = first; keyed && i < end; ++i) {
        if (i + kAhead < m_rows.size() && m_rows[i + kAhead] != nullptr) {
          const char* ahead = reinterpret_cast<const char*>(m_rows[i + kAhead]);
          for (size_t at = 0; at < rowBytes; at += kLine) __builtin_prefetch(ahead + at);
        }
        CAppListSortKey& key = keys[i];
        key.compare = nullptr;
        key.lead = {};
        key.leadClass = 0;
        keyed = m_rows[i] && m_rows[i]->GetSortKey(columnId, key) && key.compare &&
                (!compare || key.compare == compare);  // rows of one kind
        compare = key.compare;
        rowBytes = std::min<size_t>(key.rowBytes, 16 * kLine);
      }
    });
  }
  // An empty list has no comparison either and falls back to the other sort, which has nothing to
  // move.
  if (!keyed || !compare) return false;
  struct Entry {
    std::array<uint64_t, 4> lead;
    uint32_t index;
    uint8_t leadClass;
  };
  // Leads decide only when both are of the same class, that class is not kNoLead, and they differ.
  // In other cases the full keys are compared.
  const auto leadsTell = [](const Entry& a, const Entry& b) {
    return a.leadClass == b.leadClass && a.leadClass != CAppListSortKey::kNoLead &&
           a.lead != b.lead;
  };
  std::vector<Entry> order(keys.size());
  for (size_t i = 0; i < keys.size(); ++i)
    order[i] = {keys[i].lead, static_cast<uint32_t>(i), keys[i].leadClass};
  MergeSortRows(order, [&keys, compare, ascending, &leadsTell](const Entry& a, const Entry& b) {
    // Arrays compare word by word, so a later word counts only when the earlier ones are equal.
    if (leadsTell(a, b)) return ascending ? a.lead < b.lead : a.lead > b.lead;
    const int32_t r = compare(keys[a.index], keys[b.index]);
    // Descending asks for r > 0 rather than negating the ascending answer, so equal rows stay
    // equal and keep their order both ways.
    return ascending ? r < 0 : r > 0;
  });
  // A copy of the pointers is needed because the loop overwrites m_rows while it still reads the
  // old places.
  const std::vector<CAppListItemData*> rows = m_rows;
  for (size_t i = 0; i < order.size(); ++i) m_rows[i] = rows[order[i].index];
  starts.assign(order.size(), true);
  for (size_t i = 1; i < order.size(); ++i) {
    const Entry& a = order[i - 1];
    const Entry& b = order[i];
    // Sorted values 3, 3, 5 give true, false, true. ReuseSortedOrder turns the order round by
    // these marks.
    starts[i] = leadsTell(a, b) || compare(keys[a.index], keys[b.index]) != 0;
  }
  return true;
}

// Runs the reading inside the owner's hold when one is set. The hold has to run `read` before it
// returns, as callers use the results at once.
void CAppListCtrl::ReadRows(const std::function<void()>& read) const {
  if (m_readHold) {
    m_readHold(read);
  } else {
    read();
  }
}

// Brings the rows into the asked order without comparing them, or returns false when the column,
// rows or data differ from the last keyed sort.
bool CAppListCtrl::ReuseSortedOrder(int32_t columnId, bool ascending) {
  if (!m_sorted.valid || !m_dataVersion || m_sorted.columnId != columnId ||
      m_sorted.rowsStamp != m_rowsStamp || m_sorted.dataVersion != m_dataVersion() ||
      m_sorted.starts.size() != m_rows.size())
    return false;
  if (m_sorted.ascending == ascending) return true;  // a stable sort of sorted rows moves none
  // The other direction: the runs of equal rows in the reverse order, each run's rows in the
  // order they have (the stable sort keeps equal rows where they were).
  const size_t n = m_rows.size();
  std::vector<CAppListItemData*> rows;
  std::vector<bool> starts;
  rows.reserve(n);
  starts.reserve(n);
  // Walks the runs from the last to the first: A1 A2 B C1 C2 becomes C1 C2 B A1 A2, with the marks
  // true, false, true, true, false.
  size_t end = n;
  while (end > 0) {
    size_t begin = end - 1;
    while (begin > 0 && !m_sorted.starts[begin]) --begin;
    for (size_t i = begin; i < end; ++i) {
      rows.push_back(m_rows[i]);
      starts.push_back(i == begin);
    }
    end = begin;
  }
  m_rows.swap(rows);
  // The marks must match the new order, or the next change of direction would cut the runs in the
  // wrong places.
  m_sorted.starts.swap(starts);
  m_sorted.ascending = ascending;
  return true;
}



bool CAppListCtrl::SortByColumn(int32_t columnId, bool ascending) {
  const CAppListColumnDesc& desc = FindColumnById(columnId);
  // A hidden column has no position and cannot be sorted by.
  if (desc.columnId == -1 || desc.position == -1) return false;
  return SortByColumnPosition(desc.position, ascending);
}

void CAppListCtrl::ReSort() {
  if (m_header.GetSortColumn() < 0) return;
  SortByColumnPosition(m_header.GetSortColumn(), m_header.IsSortAscending());
}

// Without a usable sort column, or for a null row, the row goes to the end. Otherwise the rows
// must already be in the current sort order, because the place is found by binary search.
int32_t CAppListCtrl::InsertRowSorted(CAppListItemData* row) {
  const int32_t position = m_header.GetSortColumn();
  const CAppListColumnDesc& desc = FindColumnByPosition(position);
  if (position < 0 || row == nullptr || desc.columnId == -1 || !desc.sortable)
    return InsertRow(GetRowCount(), row);
  const int32_t columnId = desc.columnId;
  const bool ascending = m_header.IsSortAscending();
  // The place the stable sort would give it: after every row that does not come after it.
  const auto comesBefore = [columnId, ascending](const CAppListItemData* a,
                                                 const CAppListItemData* b) {
    return a && b && a->Compare(*b, columnId, ascending) < 0;
  };
  auto at = m_rows.end();
  // Finds the place after any equal rows: 2 put into 1, 2, 2, 3 gets index 3. The rows are
  // compared inside the hold, and m_rows is changed only after it.
  ReadRows([&] { at = std::upper_bound(m_rows.begin(), m_rows.end(), row, comesBefore); });
  return InsertRow(static_cast<int32_t>(at - m_rows.begin()), row, columnId);
}

// Returns the column's identifier, where the header keeps its position; `ascending` is set even
// when the result is -1.
int32_t CAppListCtrl::GetSortColumn(bool& ascending) const {
  ascending = m_header.IsSortAscending();
  const int32_t position = m_header.GetSortColumn();
  return position < 0 ? -1 : GetColumnId(position);
}

// --- Header clicks ---------------------------------------------------------------------------

void CAppListCtrl::OnHeaderClick(int32_t position, platform::Point at) {
  CAppListColumnDesc* desc = FindDescAt(position);
  if (desc && m_header.HitCheckBox(position, at)) {
    // A clear box becomes ticked and a ticked one clear, and the new state is then written to each
    // row.
    desc->headerCheck = desc->headerCheck < 1 ? 2 : 0;
    // The ticks may be what the list is sorted by, so the kept order must not be reused after they
    // change.
    RowsChanged();
    for (CAppListItemData* row : m_rows) {
      if (row) row->SetCheck(desc->columnId, desc->headerCheck);
    }
    if (m_list) {
      m_list->RedrawHeader();
      m_list->RedrawAll();
    }
    return;
  }
  // A click on the column sorted ascending turns it descending; a click on another column, or on
  // one sorted descending, sorts ascending.
  const bool ascending = !(m_header.GetSortColumn() == position && m_header.IsSortAscending());
  SortByColumnPosition(position, ascending);
}
