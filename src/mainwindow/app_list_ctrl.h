#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mainwindow/app_header_ctrl.h"
#include "mainwindow/app_list_column_desc.h"
#include "mainwindow/cell_layout.h"
#include "model/app_list_item_data.h"
#include "ui/list_control.h"
#include "ui/menu.h"

/// The program's list of runners, races or clubs: a report list whose rows are row objects
/// (never owned) and whose columns are described by `CAppListColumnDesc` records. It paints
/// every cell and its header itself, sorts by a column through the rows' own comparison,
/// offers a column menu on the header, sizes columns by their width rules and shows the text
/// of a cut cell in a tip.
class CAppListCtrl : public ui::ListRowSource, public ui::ListPainter {
 public:
  // Commands of the column menu.
  static constexpr int32_t kCmdDefaultColumns = 1500;
  static constexpr int32_t kCmdAdjustWidths = 1501;
  static constexpr int32_t kCmdFirstColumn = 1502;
  static constexpr int32_t kCmdLastColumn = 1571;
  /// Rows above which sorting shows the busy pointer.
  static constexpr int32_t kWaitCursorRows = 2000;
  /// The longest cell tip, and where a longer one is cut before "...".
  static constexpr size_t kTipMaxChars = 1022;
  static constexpr size_t kTipCutChars = 1020;
  static constexpr int32_t kTipMaxWidth = 500;
  /// Texts whose widths the list keeps before it starts again.
  static constexpr size_t kMaxMeasuredTexts = 200000;

  CAppListCtrl();
  ~CAppListCtrl() override;
  CAppListCtrl(const CAppListCtrl&) = delete;
  CAppListCtrl& operator=(const CAppListCtrl&) = delete;

  /// Takes over a report list: its rows, its painting, its header and its clicks.
  void Attach(ui::ListControl& list);
  ui::ListControl* GetListControl() const { return m_list; }
  bool HasHeader() const { return m_list != nullptr; }
  CAppHeaderCtrl& GetHeader() { return m_header; }
  const CAppHeaderCtrl& GetHeader() const { return m_header; }

  void SetColumnMenuAllowed(bool allowed) { m_columnMenuAllowed = allowed; }
  void SetCellTipsAllowed(bool allowed) { m_cellTipsAllowed = allowed; }
  const std::string& GetListName() const { return m_listName; }
  void SetListName(const std::string& name) { m_listName = name; }

  // Columns. "List order" is the order of the descriptors; "position" a list column's index.
  void AddColumn(int32_t index, const CAppListColumnDesc& desc, bool shown);
  void RemoveAllColumns();
  int32_t InsertColumnDesc(int32_t index, CAppListColumnDesc& desc);
  bool DeleteColumnDesc(CAppListColumnDesc& desc);
  void ShowColumn(CAppListColumnDesc& desc, bool show);
  /// Lookups; the empty descriptor (columnId and position -1) when nothing matches.
  const CAppListColumnDesc& FindColumnById(int32_t columnId) const;
  const CAppListColumnDesc& FindColumnByPosition(int32_t position) const;
  CAppListColumnDesc& GetColumnDesc(int32_t listIndex) { return m_columns.at(listIndex); }
  const CAppListColumnDesc& GetColumnDesc(int32_t listIndex) const {
    return m_columns.at(listIndex);
  }
  int32_t GetColumnDescCount() const { return static_cast<int32_t>(m_columns.size()); }
  /// Identifier of a list column; 0 when there is none.
  int32_t GetColumnId(int32_t position) const;
  int32_t GetShownColumnCount() const;
  /// Per descriptor: -1 when hidden, else the value that puts it back where it is on screen.
  void GetColumnOrder(std::vector<int32_t>& order) const;
  /// Shows the descriptors whose value is not -1 and orders them on screen by their values.
  /// A damaged order (shown values that are not each display position once) is refused:
  /// false, nothing changed.
  bool SetColumnOrder(const std::vector<int32_t>& order);
  void GetColumnWidths(std::vector<int32_t>& widths) const;
  /// Widths per descriptor, as far as both go, kept within each column's limits; negative
  /// entries leave the column's width as it is.
  void SetColumnWidths(const std::vector<int32_t>& widths);
  void AdjustColumnWidths();
  void FitColumnsToContent();
  void AutoSizeColumns();
  void RestoreDefaultColumns();
  int32_t GetColumnContentWidth(int32_t columnId) const;
  int32_t GetCellTextWidth(int32_t row, int32_t position) const;
  int32_t MeasureText(const std::string& text) const;
  int32_t MeasureCell(const CAppListItemData* row, int32_t columnId) const;
  /// Width the columns may share: the client width, less room for a scroll bar that may come.
  int32_t GetAvailableWidth() const;

  // The column menu.
  ui::Menu BuildColumnMenu() const;
  void OnColumnMenuCommand(int32_t id);
  /// Shows the column menu at a screen point and carries out the chosen command.
  void TrackColumnMenu(platform::Point at);

  // Rows, in display order.
  int32_t InsertRow(int32_t index, CAppListItemData* row, int32_t columnId = -1);
  int32_t AppendRow(CAppListItemData* row) { return InsertRow(GetRowCount(), row); }
  /// Appends many rows at once (a list being filled).
  void AppendRows(const std::vector<CAppListItemData*>& rows);
  bool DeleteRow(int32_t row);
  /// Deletes the rows of the objects in `rows` in one pass, the others keeping their
  /// selection; `progress` hears the percentage of the rows gone through. The smallest index
  /// deleted, -1 when no row was deleted.
  int32_t DeleteRows(const std::unordered_set<const CAppListItemData*>& rows,
                     const std::function<void(int32_t percent)>& progress = {});
  void DeleteAllRows();
  int32_t GetRowCount() const { return static_cast<int32_t>(m_rows.size()); }
  CAppListItemData* GetRowData(int32_t row) const;
  /// Returns the previous row object.
  CAppListItemData* SetRowData(int32_t row, CAppListItemData* data);
  int32_t FindRow(const CAppListItemData* data) const;
  /// Whether the object has a row: answered from a set of the rows kept across appends and
  /// sorts, so that a runner created by a detection is not looked for through 60,000 rows.
  bool HasRow(const CAppListItemData* data) const;
  int32_t GetFirstSelectedRow() const;
  /// Makes `rows` the whole selection and `focus` the focused row (-1: none) in one step: the
  /// list's owner hears of it once however many rows there are, even when the same rows are
  /// selected (they may hold other objects now), and the rows are painted again.
  void SetSelection(const std::set<int32_t>& rows, int32_t focus);
  void RedrawRow(int32_t row, bool paintNow);
  void RedrawVisibleRows(bool paintNow);

  // Sorting.
  bool SortByColumnPosition(int32_t position, bool ascending);
  bool SortByColumn(int32_t columnId, bool ascending);
  void ReSort();
  /// Inserts a row where the current sort puts it, after the rows it equals (appended when the
  /// list is not sorted); the other rows keep their order. One row costs a search, not a sort.
  int32_t InsertRowSorted(CAppListItemData* row);
  /// Identifier of the sort column, -1 when the list is not sorted.
  int32_t GetSortColumn(bool& ascending) const;
  /// What the rows' order depends on besides the rows themselves: a version that changes
  /// whenever the rows' objects may have changed. With it, sorting again by the column the list
  /// is sorted by, on the same rows and data, costs no sort: the same direction keeps the
  /// order, the other one turns the runs of equal rows round (as the stable sort would). None:
  /// every sort is made afresh.
  void SetDataVersionSource(std::function<uint64_t()> source) { m_dataVersion = std::move(source); }
  /// Runs a piece of work that reads the rows' objects under the lock that guards them.
  using RowReadHold = std::function<void(const std::function<void()>& read)>;
  /// How a sort reads the rows' objects: the sort keys are taken a piece of `kRowsAHold` rows
  /// a hold, `between` called between two pieces, and put in order outside any hold; rows
  /// without keys are compared under one hold. None: the objects are the window's own and read
  /// as they stand.
  void SetRowReadHold(RowReadHold hold, std::function<void()> between = {}) {
    m_readHold = std::move(hold);
    m_betweenHolds = std::move(between);
  }
  /// Rows whose sort keys one hold takes.
  static constexpr size_t kRowsAHold = 4096;

  // Header and cells.
  /// A click on a header cell at a point of the list: its check box, else sorting.
  void OnHeaderClick(int32_t position, platform::Point at);
  bool GetCellRect(int32_t row, int32_t index, platform::Rect& rect) const;
  /// Layout of a cell; measured with the list's font when `surface` is null.
  bool ComputeCellLayout(ui::Surface* surface, const platform::Rect& cell, int32_t row,
                         int32_t index, CellLayout& layout) const;
  bool DrawCell(int32_t row, int32_t index, ui::Surface& surface, bool selected) const;
  static void DrawCheckBox(ui::Surface& surface, ui::Color color, const platform::Rect& box,
                           int32_t state);
  bool HitCheckBox(int32_t row, int32_t index, platform::Point at) const;
  void UpdateHeaderCheck(int32_t columnId);
  /// A left press on the rows; true when it is taken here (the selection stays).
  bool OnCellPress(int32_t row, int32_t index, platform::Point at, bool doubleClick);
  /// The tip of a cell too narrow for what it shows; empty for none.
  std::string GetCellTip(int32_t row, int32_t index) const;

  // ui::ListRowSource
  std::string GetCellText(int32_t row, int32_t subItem) const override;
  bool GetCheck(int32_t row, int32_t subItem, int32_t& state) const override;
  // ui::ListPainter
  bool PaintHeader(ui::Surface& surface, const ui::ListControl& list,
                   const platform::Rect& header) override;
  bool PaintCell(ui::Surface& surface, const ui::ListControl& list, int32_t row, int32_t index,
                 const platform::Rect& cell, bool selected) override;

 private:
  CAppListColumnDesc* FindDescAt(int32_t position);
  std::vector<CAppListItemData*> SelectedRows() const;
  void Reselect(const std::vector<CAppListItemData*>& selected, const CAppListItemData* focused);
  void SetWidth(CAppListColumnDesc& desc, int32_t width);
  /// Orders the rows on their sort keys; false (nothing moved) when a row has none. `starts`
  /// receives, for each row in the new order, whether it differs from the row before it.
  bool SortByKeys(int32_t columnId, bool ascending, std::vector<bool>& starts);
  /// Runs `read` under the owner's hold of the rows' objects, or as it is without one.
  void ReadRows(const std::function<void()>& read) const;
  /// The rows changed (added, removed, replaced): what was known of their order goes.
  void RowsChanged() { ++m_rowsStamp; }
  /// The rows in the order of `columnId` and `ascending` from the last sort when neither the
  /// rows nor their data changed since; false when a sort is needed.
  bool ReuseSortedOrder(int32_t columnId, bool ascending);

  ui::ListControl* m_list = nullptr;
  CAppHeaderCtrl m_header;
  std::vector<CAppListColumnDesc> m_columns;
  std::vector<CAppListItemData*> m_rows;
  uint64_t m_rowsStamp = 0;
  // The rows' objects for HasRow, as of m_rowSetStamp (a row appended joins it; any other change
  // of the rows makes the next question gather it again). Sorts leave it as it is.
  mutable std::unordered_set<const CAppListItemData*> m_rowSet;
  mutable uint64_t m_rowSetStamp = ~uint64_t{0};
  std::function<uint64_t()> m_dataVersion;
  RowReadHold m_readHold;
  std::function<void()> m_betweenHolds;
  // The last sort: its column and direction, the rows and data it was made on, and where each
  // run of equal rows starts in the order it left.
  struct SortedOrder {
    bool valid = false;
    int32_t columnId = -1;
    bool ascending = true;
    uint64_t rowsStamp = 0;
    uint64_t dataVersion = 0;
    std::vector<bool> starts;
  };
  SortedOrder m_sorted;
  std::string m_listName;
  bool m_columnMenuAllowed = true;
  bool m_cellTipsAllowed = true;
  // Widths of texts measured in the list's font: a column of many rows holds few distinct
  // texts. Emptied when the font changes.
  mutable std::unordered_map<std::string, int32_t> m_textWidths;
  mutable ui::LogFont m_measuredFont;
};
