/*
 * Holds the state of a list with columns: widths, display order, selection, focus, scrolling and
 * in-place editors. It works with a widget behind it (the peer) or without one, when the metrics
 * come from m_metrics. Setters change the state and tell the peer through Changed; the User
 * methods play what a user does and call the program's handlers; the Sync methods take over what
 * the widget did without telling it back. Cell texts and checks are not stored but asked of the
 * source by sub-item. A column index points into m_columns, while m_order lists those indexes from
 * left to right.
 */
#include "ui/list_control.h"

#include <algorithm>

#include "ui/backend.h"
#include "ui/services.h"
#include "ui/surface.h"

namespace ui {

ListControl::ListControl() = default;

ListControl::~ListControl() = default;

// An index out of range is clamped, and the one used is returned. A negative sub-item becomes that
// index and then stays with the column when others are inserted or deleted.
int32_t ListControl::InsertColumn(int32_t index, const ListColumn& column) {
  index = std::clamp(index, 0, GetColumnCount());
  ListColumn c = column;
  if (c.subItem < 0) c.subItem = index;
  m_columns.insert(m_columns.begin() + index, c);
  // Display order keeps the other columns where they are; the new one shows at its index.
  for (int32_t& o : m_order) {
    if (o >= index) ++o;
  }
  // The new column goes before the first displayed one with a higher index. Inserting at 1 into
  // the order {2, 0, 1} first gives {3, 0, 2}, then {1, 3, 0, 2}.
  auto at = std::find_if(m_order.begin(), m_order.end(), [&](int32_t o) { return o > index; });
  m_order.insert(at, index);
  Changed(ListChange::Columns);
  return index;
}

bool ListControl::DeleteColumn(int32_t index) {
  if (index < 0 || index >= GetColumnCount()) return false;
  m_columns.erase(m_columns.begin() + index);
  std::erase(m_order, index);
  // Indexes above the deleted one move down to match m_columns: deleting 1 from the order {2, 0,
  // 1} leaves {1, 0}.
  for (int32_t& o : m_order) {
    if (o > index) --o;
  }
  Changed(ListChange::Columns);
  return true;
}

void ListControl::DeleteAllColumns() {
  m_columns.clear();
  m_order.clear();
  Changed(ListChange::Columns);
}

bool ListControl::SetColumnTitle(int32_t index, const std::string& title) {
  if (index < 0 || index >= GetColumnCount()) return false;
  m_columns[index].title = title;
  Changed(ListChange::Columns);
  return true;
}

int32_t ListControl::GetColumnWidth(int32_t index) const {
  if (index < 0 || index >= GetColumnCount()) return 0;
  return m_columns[index].width;
}

bool ListControl::SetColumnWidth(int32_t index, int32_t width) {
  if (index < 0 || index >= GetColumnCount() || width < 0) return false;
  m_columns[index].width = width;
  Changed(ListChange::Columns);
  return true;
}

std::vector<int32_t> ListControl::GetColumnOrder() const { return m_order; }

// Turns a column index into its place on screen, from the left; -1 for an index that is not in the
// order.
int32_t ListControl::GetColumnPosition(int32_t index) const {
  auto it = std::find(m_order.begin(), m_order.end(), index);
  return it == m_order.end() ? -1 : static_cast<int32_t>(it - m_order.begin());
}

bool ListControl::SetColumnOrder(const std::vector<int32_t>& order) {
  // The order must name every column once.
  std::vector<int32_t> sorted = order;
  // Sorted, a valid order reads 0, 1, 2 and so on. {0, 0, 2} fails at the second entry; {0, 1} for
  // three columns passes the loop and fails on the size.
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (sorted[i] != static_cast<int32_t>(i)) return false;
  }
  if (sorted.size() != m_columns.size()) return false;
  m_order = order;
  Changed(ListChange::Columns);
  return true;
}

void ListControl::SetItemCount(int32_t count) {
  m_count = std::max(count, 0);
  bool dropped = false;
  // The set is sorted, so the rows past the new end are all at its back.
  while (!m_selection.empty() && *m_selection.rbegin() >= m_count) {
    m_selection.erase(std::prev(m_selection.end()));
    dropped = true;
  }
  if (m_focused >= m_count) m_focused = -1;
  m_top = ClampTop(m_top);
  // The peer learns the new count before the selection handler runs, so the handler finds both in
  // step.
  Changed(ListChange::ItemCount);
  if (dropped) SelectionChanged();
}

// Translates the column index to its sub-item, which may differ from it; without a source or out
// of range the text is empty.
std::string ListControl::GetCellText(int32_t row, int32_t index) const {
  if (!m_source || row < 0 || row >= m_count || index < 0 || index >= GetColumnCount()) return {};
  return m_source->GetCellText(row, m_columns[index].subItem);
}

void ListControl::RedrawRows(int32_t first, int32_t last) {
  // The range is cut to the existing rows; in an empty list the last row becomes -1.
  Changed(ListChange::Rows, std::max(first, 0), std::min(last, m_count - 1));
}

void ListControl::RedrawAll() { Changed(ListChange::Rows, 0, m_count - 1); }

void ListControl::SetImageList(std::vector<Picture> images) {
  m_images = std::move(images);
  Changed(ListChange::Images);
}

void ListControl::SetMultipleSelection(bool multiple) {
  m_multiple = multiple;
  if (!m_multiple && m_selection.size() > 1) {
    // Of several selected rows the topmost stays, whatever row has the focus.
    int32_t keep = *m_selection.begin();
    m_selection = {keep};
    SelectionChanged();
  }
}

// In single selection the new row replaces the old one. The focus stays where it is, and the
// change is reported even when the row already had that state.
bool ListControl::SelectRow(int32_t row, bool select) {
  if (row < 0 || row >= m_count) return false;
  if (select) {
    if (!m_multiple) m_selection.clear();
    m_selection.insert(row);
  } else {
    m_selection.erase(row);
  }
  SelectionChanged();
  return true;
}

void ListControl::SelectAll() {
  if (!m_multiple) return;
  for (int32_t r = 0; r < m_count; ++r) m_selection.insert(r);
  SelectionChanged();
}

void ListControl::ClearSelection() {
  if (m_selection.empty()) return;
  m_selection.clear();
  SelectionChanged();
}

std::vector<int32_t> ListControl::GetSelectedRows() const {
  return {m_selection.begin(), m_selection.end()};
}

int32_t ListControl::GetFirstSelectedRow() const {
  return m_selection.empty() ? -1 : *m_selection.begin();
}

// -1 takes the focus from every row. Only the peer is told; onFocusChanged is left to clicks and
// the widget.
void ListControl::SetFocusedRow(int32_t row) {
  if (row < -1 || row >= m_count) return;
  m_focused = row;
  Changed(ListChange::Focus, row, row);
}

void ListControl::EnsureVisible(int32_t row) {
  if (row < 0 || row >= m_count) return;
  // At least one row, so that a list too low for a whole row still scrolls to the asked one.
  const int32_t page = std::max(GetCountPerPage(), 1);
  int32_t top = m_top;
  if (row < top) {
    top = row;
  } else if (row >= top + page) {
    // Scrolls just far enough to make the row the last one shown: with a page of 10 and top 0, row
    // 12 gives top 3, showing rows 3 to 12.
    top = row - page + 1;
  }
  SetTopRow(top);
}

void ListControl::SetTopRow(int32_t row) {
  const int32_t top = ClampTop(row);
  if (top == m_top) return;
  m_top = top;
  Changed(ListChange::Scroll);
}

// The last page stays full: 100 rows with a page of 10 allow a top of 90 at most, and a list
// shorter than a page stays at 0.
int32_t ListControl::ClampTop(int32_t top) const {
  return std::clamp(top, 0, std::max(m_count - GetCountPerPage(), 0));
}

// Counts whole rows only: a client height of 190 with a header of 20 and rows of 18 gives 9. The
// check for a height of 0 guards the division.
int32_t ListControl::GetCountPerPage() const {
  const ListMetrics m = GetMetrics();
  if (m.rowHeight <= 0) return 0;
  return std::max((m.client.cy - m.headerHeight) / m.rowHeight, 0);
}

void ListControl::SetScrollX(int32_t x) {
  // The right edge of the last column stops at the client's right edge; columns narrower than the
  // client do not scroll.
  const int32_t scrollX = std::clamp(x, 0, std::max(GetTotalWidth() - GetClientWidth(), 0));
  if (scrollX == m_scrollX) return;
  m_scrollX = scrollX;
  Changed(ListChange::Scroll);
}

int32_t ListControl::GetTotalWidth() const {
  int32_t total = 0;
  for (const ListColumn& c : m_columns) total += c.width;
  return total;
}

void ListControl::SetHeadlessPage(int32_t rows) {
  const ListMetrics m = GetMetrics();
  // Works back from the wanted rows to a client height, so that GetCountPerPage then gives `rows`.
  m_metrics.client.cy = m.headerHeight + rows * m.rowHeight;
}

void ListControl::SetEnabled(bool enabled) {
  m_enabled = enabled;
  Changed(ListChange::Enabled);
}

bool ListControl::UserClickRow(int32_t row, bool ctrl, bool shift) {
  if (!m_enabled || row < 0 || row >= m_count) return false;
  const PlayedClick click;
  // Shift selects from the focused row to the clicked one and leaves the focus as the anchor: with
  // focus on 3, clicking 6 selects 3 to 6, and clicking 1 next selects 1 to 3. Ctrl added keeps
  // what was selected before.
  if (m_multiple && shift && m_focused >= 0) {
    if (!ctrl) m_selection.clear();
    for (int32_t r = std::min(row, m_focused); r <= std::max(row, m_focused); ++r) {
      m_selection.insert(r);
    }
  } else if (m_multiple && ctrl) {
    // Erase returns 0 when the row was not selected, so one line toggles it.
    if (!m_selection.erase(row)) m_selection.insert(row);
    m_focused = row;
  } else {
    m_selection = {row};
    m_focused = row;
  }
  Changed(ListChange::Focus, m_focused, m_focused);
  SelectionChanged();
  if (onFocusChanged) onFocusChanged(m_focused);
  click.Finish();
  return true;
}

// -1 is accepted and passed on: a double click below the rows.
bool ListControl::UserDoubleClickRow(int32_t row) {
  if (!m_enabled || row < -1 || row >= m_count) return false;
  if (onDoubleClick) onDoubleClick(row);
  return true;
}

bool ListControl::UserClickHeader(int32_t index, platform::Point at) {
  if (!m_enabled || index < 0 || index >= GetColumnCount()) return false;
  // The handler that takes the position goes first; the plain one is called only when it is not
  // set.
  if (onHeaderClickAt) {
    onHeaderClickAt(index, at);
  } else if (onHeaderClick) {
    onHeaderClick(index);
  }
  return true;
}

bool ListControl::UserRightClickHeader(int32_t index, platform::Point at) {
  if (!m_enabled || index < -1 || index >= GetColumnCount()) return false;
  if (onHeaderRightClick) onHeaderRightClick(index, at);
  return true;
}

bool ListControl::UserContextMenu(int32_t row, platform::Point at) {
  if (!m_enabled || row < -1 || row >= m_count) return false;
  if (onContextMenu) onContextMenu(row, at);
  return true;
}

bool ListControl::UserClickCheck(int32_t row, int32_t index) {
  if (!m_enabled || row < 0 || row >= m_count || index < 0 || index >= GetColumnCount()) {
    return false;
  }
  int32_t state = 0;
  int32_t subItem = m_columns[index].subItem;
  // The state itself is not used here; the call only tells whether the cell has a check at all.
  if (!m_source || !m_source->GetCheck(row, subItem, state)) return false;
  if (onCheckClick) onCheckClick(row, subItem);
  // Redrawn after the handler, which may have changed what the source reports for the row.
  Changed(ListChange::Rows, row, row);
  return true;
}

bool ListControl::UserResizeColumn(int32_t index, int32_t width) {
  if (index < 0 || index >= GetColumnCount()) return false;
  // The program's limit comes first, then the floor of 0. A width that ends up unchanged counts as
  // handled but notifies nobody.
  if (onClampColumnWidth) width = onClampColumnWidth(index, width);
  width = std::max(width, 0);
  if (width == m_columns[index].width) return true;
  m_columns[index].width = width;
  // Narrower columns may leave the old scroll position past the end.
  m_scrollX = std::clamp(m_scrollX, 0, std::max(GetTotalWidth() - GetClientWidth(), 0));
  Changed(ListChange::Columns);
  return true;
}

bool ListControl::UserPressAt(platform::Point at, bool ctrl, bool shift, bool doubleClick) {
  if (!m_enabled) return false;
  const ListHit hit = HitTest(at);
  if (hit.header) return false;
  // The program's handler sees the press before the list does, also one below the rows (row -1);
  // returning true keeps selection, checks and double clicks out of it.
  if (onCellPress && onCellPress(hit.row, hit.index, at, doubleClick)) return true;
  if (hit.row < 0) return false;
  // Only cells the list draws itself have the plain check box; with a painter the press goes on to
  // the row.
  if (!m_painter && hit.index >= 0) {
    const platform::Rect check = GetPlainCheckRect(hit.row, hit.index);
    if (!check.IsEmpty() && at.x >= check.left && at.x < check.right && at.y >= check.top &&
        at.y < check.bottom) {
      // The check box takes the press; a double click on it is only the second press.
      return doubleClick || UserClickCheck(hit.row, hit.index);
    }
  }
  if (doubleClick) return UserDoubleClickRow(hit.row);
  return UserClickRow(hit.row, ctrl, shift);
}

bool ListControl::UserDragColumn(int32_t index, int32_t position) {
  const int32_t from = GetColumnPosition(index);
  if (from < 0 || position < 0 || position >= GetColumnCount()) return false;
  if (from == position) return true;
  // Removed before it is inserted, so `position` is the final place: moving column 0 to position 2
  // turns {0, 1, 2} into {1, 2, 0}.
  m_order.erase(m_order.begin() + from);
  m_order.insert(m_order.begin() + position, index);
  Changed(ListChange::Columns);
  if (onColumnDragged) onColumnDragged(index, position);
  return true;
}

bool ListControl::UserDoubleClickDivider(int32_t index) {
  if (!m_enabled || index < 0 || index >= GetColumnCount()) return false;
  if (onDividerDoubleClick) onDividerDoubleClick(index);
  return true;
}

void ListControl::SetPainter(ListPainter* painter) {
  m_painter = painter;
  Changed(ListChange::Rows, 0, m_count - 1);
  Changed(ListChange::Header);
}

void ListControl::SetFont(const LogFont& font) {
  m_font = font;
  // The peer hears of the font before the top row is clamped, because the clamp asks it for the
  // row height.
  Changed(ListChange::Font);
  m_top = ClampTop(m_top);
}

// A fixed row height and a hidden header override what the peer or m_metrics says, so all layout
// code has to read its sizes here.
ListMetrics ListControl::GetMetrics() const {
  ListMetrics m = m_peer ? m_peer->GetMetrics() : m_metrics;
  if (m_fixedRowHeight > 0) m.rowHeight = m_fixedRowHeight;
  if (!m_headerVisible) m.headerHeight = 0;
  return m;
}

void ListControl::SetFixedRowHeight(int32_t pixels) {
  m_fixedRowHeight = std::max(pixels, 0);
  Changed(ListChange::Font);
  m_top = ClampTop(m_top);
}

void ListControl::SetHeaderVisible(bool visible) {
  m_headerVisible = visible;
  Changed(ListChange::Font);
  m_top = ClampTop(m_top);
}

platform::Size ListControl::GetTextExtent(std::string_view text) const {
  if (m_peer) return m_peer->GetTextExtent(text);
  // Without a widget: a fixed size per character, as the recording surface measures.
  return {7 * static_cast<int32_t>(text.size()), 14};
}

// Adds up the widths of the columns displayed before this one. Scrolling is not included: callers
// subtract m_scrollX.
int32_t ListControl::ColumnLeft(int32_t index) const {
  int32_t x = 0;
  for (int32_t o : m_order) {
    if (o == index) return x;
    x += m_columns[o].width;
  }
  return x;
}

platform::Rect ListControl::GetHeaderCellRect(int32_t index) const {
  if (index < 0 || index >= GetColumnCount()) return {};
  const int32_t left = ColumnLeft(index) - m_scrollX;
  return {left, 0, left + m_columns[index].width, GetHeaderHeight()};
}

platform::Rect ListControl::GetCellRect(int32_t row, int32_t index) const {
  if (index < 0 || index >= GetColumnCount() || row < 0 || row >= m_count) return {};
  const ListMetrics m = GetMetrics();
  const int32_t left = ColumnLeft(index) - m_scrollX;
  // Rows above the top one get a position above the header's lower edge. With a header of 20, rows
  // of 18 and top 5, row 7 spans 56 to 74.
  const int32_t top = m.headerHeight + (row - m_top) * m.rowHeight;
  return {left, top, left + m_columns[index].width, top + m.rowHeight};
}

ListHit ListControl::HitTest(platform::Point at) const {
  ListHit hit;
  const ListMetrics m = GetMetrics();
  if (at.x < 0 || at.y < 0 || at.x >= m.client.cx || at.y >= m.client.cy) return hit;
  int32_t x = -m_scrollX;
  for (int32_t index : m_order) {
    const int32_t right = x + m_columns[index].width;
    if (at.x >= x && at.x < right) hit.index = index;
    // The divider reaches over both neighbours: for a first column 100 wide it covers x 96 to 103,
    // so x 102 hits column 1 but divider 0. The loop runs on, so where dividers overlap the later
    // column wins, which keeps a column of width 0 within reach.
    if (at.y < m.headerHeight && at.x >= right - 4 && at.x <= right + 3) hit.divider = index;
    x = right;
  }
  if (at.y < m.headerHeight) {
    hit.header = true;
    return hit;
  }
  if (m.rowHeight > 0) {
    const int32_t row = m_top + (at.y - m.headerHeight) / m.rowHeight;
    if (row < m_count) hit.row = row;
  }
  return hit;
}

// Locks nest: only the first one stops the peer's drawing and only the last unlock starts it
// again. An unlock without a lock is ignored.
void ListControl::LockPainting() {
  if (m_paintLocks++ == 0 && m_peer) m_peer->SetRedraw(false);
}

void ListControl::UnlockPainting() {
  if (m_paintLocks == 0) return;
  if (--m_paintLocks == 0 && m_peer) m_peer->SetRedraw(true);
}

void ListControl::SyncSelectionFromWidget(const std::set<int32_t>& selection, int32_t focused) {
  bool selChanged = selection != m_selection;
  bool focusChanged = focused != m_focused;
  // Both values are stored before any handler runs, so each handler sees the new selection
  // together with the new focus.
  m_selection = selection;
  m_focused = focused;
  if (selChanged && onSelectionChanged) onSelectionChanged();
  if (focusChanged && onFocusChanged) onFocusChanged(focused);
}

void ListControl::Changed(ListChange what, int32_t first, int32_t last) {
  if (m_peer) m_peer->ListChanged(what, first, last);
}

// The peer is updated before the program's handler, which may change the list again.
void ListControl::SelectionChanged() {
  Changed(ListChange::Selection);
  if (onSelectionChanged) onSelectionChanged();
}

}  // namespace ui

namespace ui {

InPlaceEditor& ListControl::AddEditor(int32_t id, InPlaceKind kind) {
  // An id already in use gives back its editor as it is; `kind` is then ignored.
  if (InPlaceEditor* existing = FindEditor(id)) return *existing;
  InPlaceEditor editor;
  editor.id = id;
  editor.kind = kind;
  m_editors.push_back(std::move(editor));
  if (m_peer) m_peer->EditorChanged(id);
  return m_editors.back();
}

InPlaceEditor* ListControl::FindEditor(int32_t id) {
  for (InPlaceEditor& e : m_editors) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

const InPlaceEditor* ListControl::FindEditor(int32_t id) const {
  for (const InPlaceEditor& e : m_editors) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

void ListControl::SetEditorContent(int32_t id, const std::string& text,
                                   std::vector<std::string> items, int32_t selection) {
  InPlaceEditor* e = FindEditor(id);
  if (!e) return;
  e->text = text;
  e->items = std::move(items);
  // Checked against the new items: with three of them 0 to 2 are kept, anything else means no
  // selection (-1).
  e->selection = selection >= 0 && selection < static_cast<int32_t>(e->items.size()) ? selection
                                                                                     : -1;
  if (m_peer) m_peer->EditorChanged(id);
}

void ListControl::ShowEditor(int32_t id, const platform::Rect& rect) {
  InPlaceEditor* e = FindEditor(id);
  if (!e) return;
  // One editor has the focus at a time. The others only lose the flag: they stay visible and get
  // no FocusLost event.
  for (InPlaceEditor& other : m_editors) other.focused = false;
  e->rect = rect;
  e->visible = true;
  e->focused = true;
  if (m_peer) m_peer->EditorChanged(id);
}

// The focus flag is left alone, so a FocusLost that follows the hiding still reaches onEnd.
void ListControl::HideEditor(int32_t id) {
  InPlaceEditor* e = FindEditor(id);
  if (!e || !e->visible) return;
  e->visible = false;
  if (m_peer) m_peer->EditorChanged(id);
}

void ListControl::FocusListFromEditor(int32_t id) {
  InPlaceEditor* e = FindEditor(id);
  if (!e || !e->focused) return;
  // A peer that returns true has dealt with the focus itself; otherwise the loss is played here.
  if (m_peer && m_peer->FocusListFromEditor(id)) return;
  UserEditorEvent(id, InPlaceEnd::FocusLost);
}

bool ListControl::EditorAcceptsChar(int32_t id, char ch) const {
  const InPlaceEditor* e = FindEditor(id);
  if (!e) return false;
  // Only numeric text editors filter. They take digits, Backspace, Enter and Esc, so a minus sign
  // or a decimal point is refused with a beep.
  if (!e->numeric || e->kind != InPlaceKind::Text) return true;
  if ((ch >= '0' && ch <= '9') || ch == '\b' || ch == '\r' || ch == '\x1b') return true;
  MessageBeep(MB_OK);
  return false;
}

bool ListControl::UserEditorType(int32_t id, const std::string& text) {
  InPlaceEditor* e = FindEditor(id);
  if (!e || !e->visible || e->kind != InPlaceKind::Text) return false;
  for (char ch : text) {
    // A refused character is skipped and the rest still typed: "1a2" in an empty numeric editor
    // gives "12". Enter and Esc are accepted but add no text.
    if (!EditorAcceptsChar(id, ch)) continue;
    e = FindEditor(id);
    if (ch == '\b') {
      if (!e->text.empty()) e->text.pop_back();
    } else if (ch != '\r' && ch != '\x1b') {
      e->text += ch;
    }
  }
  if (m_peer) m_peer->EditorChanged(id);
  return true;
}

bool ListControl::UserEditorEvent(int32_t id, InPlaceEnd what, int32_t index) {
  InPlaceEditor* e = FindEditor(id);
  if (!e) return false;
  // FocusLost depends on the focus flag, the other events on being visible. The flag is cleared
  // before the handler runs, so a second FocusLost raised from it is turned away and the edit ends
  // once.
  if (what == InPlaceEnd::FocusLost) {
    if (!e->focused) return false;
    e->focused = false;
  } else if (!e->visible) {
    return false;
  }
  if (what == InPlaceEnd::SelChange) {
    if (e->kind != InPlaceKind::Choice || index < 0 ||
        index >= static_cast<int32_t>(e->items.size())) {
      return false;
    }
    // The choice is stored before the handler is called, so it can read the new text from the
    // editor.
    e->selection = index;
    e->text = e->items[static_cast<size_t>(index)];
  }
  // The handler may hide the editor or start the next edit: it gets a copy to call.
  std::function<void(InPlaceEnd)> handler = e->onEnd;
  if (handler) handler(what);
  return true;
}

// The values come from the widget, so the peer is not told; the selection matters only for a
// choice.
void ListControl::SyncEditorFromWidget(int32_t id, const std::string& text, int32_t selection) {
  InPlaceEditor* e = FindEditor(id);
  if (!e) return;
  e->text = text;
  if (e->kind == InPlaceKind::Choice) e->selection = selection;
}

}  // namespace ui
