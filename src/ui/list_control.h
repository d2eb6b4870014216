#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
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

class ListControl;
class Surface;

/// What changed in a list, for the backend's widget.
enum class ListChange {
  Columns,
  ItemCount,
  Rows,
  Selection,
  Focus,
  Scroll,
  Enabled,
  Images,
  Header,
  Font
};

/// The sizes a list is drawn with, in pixels.
struct ListMetrics {
  int32_t rowHeight = 17;
  int32_t headerHeight = 20;
  /// The list's client area: header and rows, without the scroll bars.
  platform::Size client{600, 400};
  int32_t scrollBarWidth = 16;
};

/// Kind of an editor shown over a rectangle of the list.
enum class InPlaceKind { Text, Choice };

/// How an in-place edit ended, or a step towards its end.
enum class InPlaceEnd {
  Enter,      // key Enter
  Escape,     // key Escape
  Up,         // arrow key up (text box)
  Down,       // arrow key down (text box)
  FocusLost,  // the editor lost the focus
  SelChange,  // a choice was picked (drop-down list)
  CloseUp     // the drop-down closed (drop-down list)
};

/// A text box or a drop-down list over a rectangle of the list, in the list's font. Hidden
/// until shown; reused for every cell.
struct InPlaceEditor {
  int32_t id = 0;
  InPlaceKind kind = InPlaceKind::Text;
  bool visible = false;
  bool focused = false;
  /// Text box: only digits (and backspace, Enter, Escape) pass; others beep.
  bool numeric = false;
  std::string text{};
  std::vector<std::string> items;  // drop-down list
  int32_t selection = -1;          // drop-down list: -1 none
  platform::Rect rect{};           // list client coordinates
  std::function<void(InPlaceEnd)> onEnd;
};

/// The backend's side of a list control while it is on screen.
class ListPeer {
 public:
  virtual ~ListPeer() = default;
  /// The model changed; `first`..`last` name the rows for Rows.
  virtual void ListChanged(ListChange what, int32_t first, int32_t last) = 0;
  virtual ListMetrics GetMetrics() const = 0;
  /// Size of a text in the list's font.
  virtual platform::Size GetTextExtent(std::string_view text) const = 0;
  /// Painting stops (false) until it is turned on again (true).
  virtual void SetRedraw(bool redraw) = 0;
  /// An in-place editor was shown, hidden or filled.
  virtual void EditorChanged(int32_t id) { (void)id; }
  /// Gives the focus back to the list; true when the widget reports the editor's loss itself.
  virtual bool FocusListFromEditor(int32_t id) {
    (void)id;
    return false;
  }
};

/// Paints a list in the owner's way. Coordinates are the list's: the header at the top,
/// the rows below it.
class ListPainter {
 public:
  virtual ~ListPainter() = default;
  /// The whole header (background, every cell from GetHeaderCellRect, dividers); false: the
  /// plain header.
  virtual bool PaintHeader(Surface& surface, const ListControl& list,
                           const platform::Rect& header) = 0;
  /// One cell; false: the plain cell.
  virtual bool PaintCell(Surface& surface, const ListControl& list, int32_t row, int32_t index,
                         const platform::Rect& cell, bool selected) = 0;
};

/// What lies under a point of the list.
struct ListHit {
  int32_t row = -1;        // -1: no row
  int32_t index = -1;      // list index of the column; -1: none
  bool header = false;     // the point is on the header
  int32_t divider = -1;    // header: the column whose right divider is under the point
};

/// A list control in report view with virtual rows. The control keeps columns, row count,
/// selection and focus; the rows' contents come from a ListRowSource.
/// Text broken into lines (at blanks, long words where the line is full) that `measure` finds
/// no wider than `maxWidth`; lines the text had stay. 0 or less: the text as it is.
std::string WrapTextToWidth(std::string_view text, int32_t maxWidth,
                            const std::function<int32_t(std::string_view)>& measure);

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
  /// Display position of a column; -1 when there is none.
  int32_t GetColumnPosition(int32_t index) const;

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
  /// Repaints the header.
  void RedrawHeader() { Changed(ListChange::Header); }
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
  int32_t GetTopRow() const { return m_top; }
  /// Scrolls so that the row is the first on screen, as far as the rows go.
  void SetTopRow(int32_t row);
  /// Rows that fit the client area below the header.
  int32_t GetCountPerPage() const;
  /// Pixels the columns are scrolled to the left.
  int32_t GetScrollX() const { return m_scrollX; }
  void SetScrollX(int32_t x);
  /// Width of all columns together.
  int32_t GetTotalWidth() const;
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return m_enabled; }

  // Drawing and geometry (the list's coordinates: header at the top, rows below).
  /// The owner's painter (not owned); null: plain header and cells.
  void SetPainter(ListPainter* painter);
  ListPainter* GetPainter() const { return m_painter; }
  /// The font of the header and rows; a LogFont left at its defaults is the window's own.
  void SetFont(const LogFont& font);
  const LogFont& GetFont() const { return m_font; }
  ListMetrics GetMetrics() const;
  /// Rows of a fixed height in pixels whatever the font, as an owner-drawn list box has; 0:
  /// from the font.
  void SetFixedRowHeight(int32_t pixels);
  int32_t GetFixedRowHeight() const { return m_fixedRowHeight; }
  /// A list without a header (a list box): the rows start at the top.
  void SetHeaderVisible(bool visible);
  bool IsHeaderVisible() const { return m_headerVisible; }
  int32_t GetRowHeight() const { return GetMetrics().rowHeight; }
  int32_t GetHeaderHeight() const { return GetMetrics().headerHeight; }
  int32_t GetClientWidth() const { return GetMetrics().client.cx; }
  int32_t GetScrollBarWidth() const { return GetMetrics().scrollBarWidth; }
  /// Size of a text in the list's font.
  platform::Size GetTextExtent(std::string_view text) const;
  /// Rectangle of a column's header cell (empty for no column).
  platform::Rect GetHeaderCellRect(int32_t index) const;
  /// Rectangle of a cell as it is on screen (or would be, scrolled there).
  platform::Rect GetCellRect(int32_t row, int32_t index) const;
  ListHit HitTest(platform::Point at) const;
  /// The check box of a plain cell; empty when the cell has none.
  platform::Rect GetPlainCheckRect(int32_t row, int32_t index) const;
  /// Paints the header and the rows that meet `update`.
  void Paint(Surface& surface, const platform::Rect& update) const;
  /// The plain header and cell, for painters that draw some cells their own way.
  void PaintPlainHeader(Surface& surface, const platform::Rect& header) const;
  void PaintPlainCell(Surface& surface, int32_t row, int32_t index, const platform::Rect& cell,
                      bool selected) const;
  /// Tip for the cell under the point: the owner's text, else the cell text when it does not
  /// fit its cell; empty for none. Lines wider than the tip width are broken.
  std::string GetTipTextAt(platform::Point at) const;
  /// Widest line of a tip in pixels, long words broken too; 0: no limit.
  void SetTipMaxWidth(int32_t pixels) { m_tipMaxWidth = pixels; }
  int32_t GetTipMaxWidth() const { return m_tipMaxWidth; }
  /// Stops painting while a scope fills the list (ListPaintLock); counted.
  void LockPainting();
  void UnlockPainting();
  bool IsPaintingLocked() const { return m_paintLocks > 0; }

  // What the list tells its owner.
  std::function<void(int32_t index)> onHeaderClick;
  /// A click on a header cell at a point of the list; when set, it replaces onHeaderClick.
  std::function<void(int32_t index, platform::Point at)> onHeaderClickAt;
  std::function<void(int32_t index, platform::Point at)> onHeaderRightClick;
  std::function<void(int32_t row)> onDoubleClick;
  /// Right click or the context-menu key: the row under the point (-1 for none).
  std::function<void(int32_t row, platform::Point at)> onContextMenu;
  std::function<void()> onSelectionChanged;
  std::function<void(int32_t row)> onFocusChanged;
  /// A click on the check box of a cell.
  std::function<void(int32_t row, int32_t subItem)> onCheckClick;
  /// A press of the left button on the rows' area (row and index -1 when on none); true
  /// swallows it: the selection stays as it was.
  std::function<bool(int32_t row, int32_t index, platform::Point at, bool doubleClick)>
      onCellPress;
  /// The user dragged a column to another display position.
  std::function<void(int32_t index, int32_t position)> onColumnDragged;
  /// The width a column may take when the user drags its divider.
  std::function<int32_t(int32_t index, int32_t width)> onClampColumnWidth;
  std::function<void(int32_t index)> onDividerDoubleClick;
  /// Tip text of a cell; empty for none. Without it, cells too narrow for their text show it.
  std::function<std::string(int32_t row, int32_t index)> onTipText;

  // The user's actions, from the widget or from a test.
  /// A click on a row: alone, with Ctrl (toggle) or Shift (range from the focused row).
  bool UserClickRow(int32_t row, bool ctrl = false, bool shift = false);
  bool UserDoubleClickRow(int32_t row);
  bool UserClickHeader(int32_t index, platform::Point at = {-1, -1});
  bool UserRightClickHeader(int32_t index, platform::Point at);
  bool UserContextMenu(int32_t row, platform::Point at);
  bool UserClickCheck(int32_t row, int32_t index);
  /// The user drags a divider: the width, clamped by the owner, is taken.
  bool UserResizeColumn(int32_t index, int32_t width);
  /// A left press on the rows at a point (or the second press of a double click).
  bool UserPressAt(platform::Point at, bool ctrl = false, bool shift = false,
                   bool doubleClick = false);
  /// The user dropped a column at a display position.
  bool UserDragColumn(int32_t index, int32_t position);
  bool UserDoubleClickDivider(int32_t index);

  // In-place editors over cells.
  /// Adds a hidden editor with that id (an existing one is returned as it is).
  InPlaceEditor& AddEditor(int32_t id, InPlaceKind kind);
  InPlaceEditor* FindEditor(int32_t id);
  const InPlaceEditor* FindEditor(int32_t id) const;
  const std::vector<InPlaceEditor>& GetEditors() const { return m_editors; }
  /// Sets the text, and for a drop-down list its choices and selection (-1: none).
  void SetEditorContent(int32_t id, const std::string& text, std::vector<std::string> items = {},
                        int32_t selection = -1);
  /// Shows the editor over the rectangle with the focus and its text selected.
  void ShowEditor(int32_t id, const platform::Rect& rect);
  void HideEditor(int32_t id);
  /// The list takes the focus back; the editor reports FocusLost.
  void FocusListFromEditor(int32_t id);
  /// Whether a typed character may reach the editor; a refused one beeps.
  bool EditorAcceptsChar(int32_t id, char ch) const;
  // The user's actions in an editor, from the widget or from a test.
  /// Types characters at the end of the text, each filtered as EditorAcceptsChar says.
  bool UserEditorType(int32_t id, const std::string& text);
  /// Enter, Escape, Up, Down, a picked choice's index for SelChange (else ignored), FocusLost,
  /// CloseUp.
  bool UserEditorEvent(int32_t id, InPlaceEnd what, int32_t index = -1);
  /// The widget's text or choice changed: taken over without telling the widget back.
  void SyncEditorFromWidget(int32_t id, const std::string& text, int32_t selection);

  // Backend side.
  void AttachPeer(ListPeer* peer) { m_peer = peer; }
  ListPeer* GetPeer() const { return m_peer; }
  /// The widget's selection or focus changed: takes it over without telling the widget back.
  void SyncSelectionFromWidget(const std::set<int32_t>& selection, int32_t focused);
  /// Rows per page without a widget (the headless list's page).
  void SetHeadlessPage(int32_t rows);
  /// Sizes without a widget.
  void SetHeadlessMetrics(const ListMetrics& metrics) { m_metrics = metrics; }

 private:
  std::string GetTipTextUnwrapped(platform::Point at) const;
  void Changed(ListChange what, int32_t first = -1, int32_t last = -1);
  void SelectionChanged();
  int32_t ColumnLeft(int32_t index) const;
  int32_t ClampTop(int32_t top) const;

  std::vector<ListColumn> m_columns;
  std::vector<int32_t> m_order;
  const ListRowSource* m_source = nullptr;
  std::vector<Picture> m_images;
  int32_t m_count = 0;
  bool m_multiple = false;
  int32_t m_tipMaxWidth = 0;
  bool m_enabled = true;
  std::set<int32_t> m_selection;
  int32_t m_focused = -1;
  int32_t m_top = 0;
  int32_t m_scrollX = 0;
  int32_t m_paintLocks = 0;
  ListMetrics m_metrics{};
  LogFont m_font{};
  int32_t m_fixedRowHeight = 0;
  bool m_headerVisible = true;
  ListPainter* m_painter = nullptr;
  ListPeer* m_peer = nullptr;
  std::vector<InPlaceEditor> m_editors;
};

/// No painting while the list is filled; painted once at the end of the scope.
class ListPaintLock {
 public:
  explicit ListPaintLock(ListControl& list) : m_list(list) { m_list.LockPainting(); }
  ~ListPaintLock() { m_list.UnlockPainting(); }
  ListPaintLock(const ListPaintLock&) = delete;
  ListPaintLock& operator=(const ListPaintLock&) = delete;

 private:
  ListControl& m_list;
};

}  // namespace ui
