#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "ui/picture.h"
#include "ui/ui_types.h"

namespace ui {

enum class ListAlign { Left = 0, Right = 1, Center = 2 };

/// One column of a report list: title, width in pixels, alignment, and the sub-item number
/// that the row source receives for its cells (-1: the column's index when inserted).
struct ListColumn {
  std::string title{};
  int32_t width = 80;
  ListAlign align = ListAlign::Left;
  int32_t subItem = -1;
};

/// Where a virtual list takes its rows from. Called on the user-interface thread for the
/// rows on screen only: nothing is created per row.
class ListRowSource {
 public:
  virtual ~ListRowSource() = default;
  /// Text of a cell (`subItem` as given by the column).
  virtual std::string GetCellText(int32_t row, int32_t subItem) const = 0;
  /// Colours of a cell; false keeps the list's own.
  virtual bool GetCellColors(int32_t row, int32_t subItem, bool selected, Color& text,
                             Color& back) const {
    (void)row, (void)subItem, (void)selected, (void)text, (void)back;
    return false;
  }
  /// Check box of a cell: false when the cell has none, else `state` 0 clear, 1 partly, 2 ticked.
  virtual bool GetCheck(int32_t row, int32_t subItem, int32_t& state) const {
    (void)row, (void)subItem, (void)state;
    return false;
  }
  /// Picture of a cell in the list's image list; -1 for none.
  virtual int32_t GetImage(int32_t row, int32_t subItem) const {
    (void)row, (void)subItem;
    return -1;
  }
};

/// What changed in a list, for the backend's widget.
enum class ListChange {
  Columns,
  ItemCount,
  Rows,
  Selection,
  Focus,
  EnsureVisible,
  Enabled,
  Images
};

/// The backend's side of a list control while it is on screen.
class ListPeer {
 public:
  virtual ~ListPeer() = default;
  /// The model changed; `first`..`last` name the rows for Rows and EnsureVisible.
  virtual void ListChanged(ListChange what, int32_t first, int32_t last) = 0;
  virtual int32_t GetTopRow() const = 0;
  virtual int32_t GetCountPerPage() const = 0;
  virtual int32_t GetColumnWidth(int32_t index) const = 0;
};

/// A list control in report view with virtual rows. The control keeps columns, row count,
/// selection and focus; the rows' contents come from a ListRowSource.
class ListControl {
 public:
  ListControl();
  ~ListControl();
  ListControl(const ListControl&) = delete;
  ListControl& operator=(const ListControl&) = delete;

  // Columns.
  /// Inserts a column at a list index (past the end: appended); returns its index.
  int32_t InsertColumn(int32_t index, const ListColumn& column);
  bool DeleteColumn(int32_t index);
  void DeleteAllColumns();
  int32_t GetColumnCount() const { return static_cast<int32_t>(m_columns.size()); }
  const ListColumn& GetColumn(int32_t index) const { return m_columns.at(index); }
  bool SetColumnTitle(int32_t index, const std::string& title);
  int32_t GetColumnWidth(int32_t index) const;
  bool SetColumnWidth(int32_t index, int32_t width);
  /// Display order: list indexes from left to right.
  std::vector<int32_t> GetColumnOrder() const;
  bool SetColumnOrder(const std::vector<int32_t>& order);

  // Rows.
  void SetRowSource(const ListRowSource* source) { m_source = source; }
  const ListRowSource* GetRowSource() const { return m_source; }
  /// Sets the number of rows; selection and focus beyond it are dropped.
  void SetItemCount(int32_t count);
  int32_t GetItemCount() const { return m_count; }
  std::string GetCellText(int32_t row, int32_t index) const;
  /// Repaints rows `first` to `last` from the source (only those on screen are repainted).
  void RedrawRows(int32_t first, int32_t last);
  void RedrawAll();
  /// The pictures that GetImage indexes, all of one size.
  void SetImageList(std::vector<Picture> images);
  const std::vector<Picture>& GetImageList() const { return m_images; }

  // Selection and focus.
  void SetMultipleSelection(bool multiple);
  bool IsMultipleSelection() const { return m_multiple; }
  /// Selects or deselects a row; in single selection, selecting one deselects the others.
  bool SelectRow(int32_t row, bool select = true);
  void SelectAll();
  void ClearSelection();
  bool IsRowSelected(int32_t row) const { return m_selection.count(row) != 0; }
  std::vector<int32_t> GetSelectedRows() const;
  int32_t GetSelectedCount() const { return static_cast<int32_t>(m_selection.size()); }
  /// First selected row, -1 when none.
  int32_t GetFirstSelectedRow() const;
  int32_t GetFocusedRow() const { return m_focused; }
  void SetFocusedRow(int32_t row);
  /// Scrolls so that the row is on screen.
  void EnsureVisible(int32_t row);
  int32_t GetTopRow() const;
  int32_t GetCountPerPage() const;
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return m_enabled; }

  // What the list tells its owner.
  std::function<void(int32_t index)> onHeaderClick;
  std::function<void(int32_t index, platform::Point at)> onHeaderRightClick;
  std::function<void(int32_t row)> onDoubleClick;
  /// Right click or the context-menu key: the row under the point (-1 for none).
  std::function<void(int32_t row, platform::Point at)> onContextMenu;
  std::function<void()> onSelectionChanged;
  std::function<void(int32_t row)> onFocusChanged;
  /// A click on the check box of a cell.
  std::function<void(int32_t row, int32_t subItem)> onCheckClick;

  // The user's actions, from the widget or from a test.
  /// A click on a row: alone, with Ctrl (toggle) or Shift (range from the focused row).
  bool UserClickRow(int32_t row, bool ctrl = false, bool shift = false);
  bool UserDoubleClickRow(int32_t row);
  bool UserClickHeader(int32_t index);
  bool UserRightClickHeader(int32_t index, platform::Point at);
  bool UserContextMenu(int32_t row, platform::Point at);
  bool UserClickCheck(int32_t row, int32_t index);
  bool UserResizeColumn(int32_t index, int32_t width);

  // Backend side.
  void AttachPeer(ListPeer* peer) { m_peer = peer; }
  ListPeer* GetPeer() const { return m_peer; }
  /// The widget's selection or focus changed: takes it over without telling the widget back.
  void SyncSelectionFromWidget(const std::set<int32_t>& selection, int32_t focused);
  /// Rows per page without a widget (the headless list's page).
  void SetHeadlessPage(int32_t rows) { m_page = rows; }

 private:
  void Changed(ListChange what, int32_t first = -1, int32_t last = -1);
  void SelectionChanged();

  std::vector<ListColumn> m_columns;
  std::vector<int32_t> m_order;
  const ListRowSource* m_source = nullptr;
  std::vector<Picture> m_images;
  int32_t m_count = 0;
  bool m_multiple = false;
  bool m_enabled = true;
  std::set<int32_t> m_selection;
  int32_t m_focused = -1;
  int32_t m_top = 0;
  int32_t m_page = 20;
  ListPeer* m_peer = nullptr;
};

}  // namespace ui
