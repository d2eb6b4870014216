/*
 * Shows a ListControl in a wx window that paints itself: the list holds rows, columns, selection
 * and scroll position, while this widget measures fonts, owns the scroll bars and turns mouse, key
 * and scroll events into calls on the list. The list's changes come back through ListChanged and
 * EditorChanged, which repaint or update the child widgets used for editing cells. Header drags
 * share one small state, set on press, read on motion and cleared on release or capture loss.
 * Detach clears the list pointer, so handlers test it before use and an orphaned widget paints
 * only its background.
 */
#include "ui/wx/wx_list.h"

#include <wx/combobox.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>

#include "ui/wx/wx_surface.h"

namespace ui::wx {

// m_windowFont keeps the toolkit's own font before SetFont can replace it, as later list fonts are
// built with it as their base.
WxListView::WxListView(wxWindow* parent, wxWindowID id, ListControl& list)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(300, 160),
               wxBORDER_SUNKEN | wxVSCROLL | wxHSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      m_list(&list),
      m_windowFont(GetFont()) {
  // Tells the toolkit not to erase the background itself, which wxBufferedPaintDC needs to stay
  // free of flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
  // A default LogFont means the program chose no font, so the window's own stays. Measure must
  // come after this, since it reads the character height.
  if (!(m_list->GetFont() == LogFont{})) SetFont(FontOf(m_list->GetFont(), m_windowFont));
  Measure();
  Bind(wxEVT_PAINT, &WxListView::OnPaint, this);
  Bind(wxEVT_SIZE, &WxListView::OnSize, this);
  Bind(wxEVT_SCROLLWIN_TOP, &WxListView::OnScroll, this);
  Bind(wxEVT_SCROLLWIN_BOTTOM, &WxListView::OnScroll, this);
  Bind(wxEVT_SCROLLWIN_LINEUP, &WxListView::OnScroll, this);
  Bind(wxEVT_SCROLLWIN_LINEDOWN, &WxListView::OnScroll, this);
  Bind(wxEVT_SCROLLWIN_PAGEUP, &WxListView::OnScroll, this);
  Bind(wxEVT_SCROLLWIN_PAGEDOWN, &WxListView::OnScroll, this);
  Bind(wxEVT_SCROLLWIN_THUMBTRACK, &WxListView::OnScroll, this);
  Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &WxListView::OnScroll, this);
  Bind(wxEVT_MOUSEWHEEL, &WxListView::OnWheel, this);
  Bind(wxEVT_LEFT_DOWN, &WxListView::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &WxListView::OnLeftUp, this);
  Bind(wxEVT_LEFT_DCLICK, &WxListView::OnLeftDouble, this);
  Bind(wxEVT_RIGHT_DOWN, &WxListView::OnRightDown, this);
  Bind(wxEVT_MOTION, &WxListView::OnMotion, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &WxListView::OnCaptureLost, this);
  Bind(wxEVT_KEY_DOWN, &WxListView::OnKey, this);
  // Skip lets the toolkit do its own focus handling as well.
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    e.Skip();
    Refresh();
  });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
    e.Skip();
    Refresh();
  });
  Enable(m_list->IsEnabled());
  // Attached only once fonts and heights are set. Editors the list already had get their widgets
  // in the loop that follows.
  m_list->AttachPeer(this);
  for (const InPlaceEditor& editor : m_list->GetEditors()) EditorChanged(editor.id);
  UpdateScrollBars();
}

WxListView::~WxListView() { Detach(); }

// Cuts the tie between widget and list from either side; a second call does nothing. The peer is
// cleared only if it is still this widget, so one attached since then stays in place.
void WxListView::Detach() {
  if (!m_list) return;
  if (HasCapture()) ReleaseMouse();
  if (m_list->GetPeer() == this) m_list->AttachPeer(nullptr);
  m_list = nullptr;
  Refresh();
}

// Derives the heights from the current font, so it must run again after a font change. A character
// height of 16 gives rows of 22 and a header of 26; a fixed row height from the list wins, and a
// hidden header takes 0.
void WxListView::Measure() {
  const int charHeight = GetCharHeight();
  m_rowHeight = m_list && m_list->GetFixedRowHeight() > 0 ? m_list->GetFixedRowHeight()
                                                          : charHeight + 6;
  m_headerHeight = m_list && !m_list->IsHeaderVisible() ? 0 : charHeight + 10;
}

ListMetrics WxListView::GetMetrics() const {
  ListMetrics m;
  m.rowHeight = m_rowHeight;
  m.headerHeight = m_headerHeight;
  const wxSize client = GetClientSize();
  m.client = {client.x, client.y};
  m.scrollBarWidth = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  // GetMetric gives -1 for a metric the platform does not know.
  if (m.scrollBarWidth <= 0) m.scrollBarWidth = 16;
  return m;
}

platform::Size WxListView::GetTextExtent(std::string_view text) const {
  int width = 0;
  int height = 0;
  // Qualified because this class's overload hides the toolkit's; it measures in the window's
  // current font.
  wxWindow::GetTextExtent(ToWx(std::string(text)), &width, &height);
  return {width, height};
}

// Freeze and Thaw nest in the toolkit, but m_frozen makes this a plain switch: after two calls
// with false, a single true thaws. Scroll bars and contents are then brought up to date in one go.
void WxListView::SetRedraw(bool redraw) {
  if (!redraw && !m_frozen) {
    Freeze();
    m_frozen = true;
  } else if (redraw && m_frozen) {
    m_frozen = false;
    Thaw();
    UpdateScrollBars();
    Refresh();
  }
}

// Repaints as little as the change allows. With top row 10, 5 rows per page, header 26 and row
// height 22, a change of rows 8 to 30 is cut to 10 to 16 and repaints y 26 to 180.
void WxListView::ListChanged(ListChange what, int32_t first, int32_t last) {
  if (!m_list) return;
  switch (what) {
    case ListChange::Rows: {
      if (first < 0 || first > last) break;
      const int32_t top = m_list->GetTopRow();
      // The extra row covers one that is only partly visible at the bottom.
      const int32_t bottom = top + m_list->GetCountPerPage() + 1;
      if (last < top || first > bottom) break;
      const int y0 = m_headerHeight + (std::max(first, top) - top) * m_rowHeight;
      const int y1 = m_headerHeight + (std::min(last, bottom) - top + 1) * m_rowHeight;
      RefreshRect(wxRect(0, y0, GetClientSize().x, y1 - y0), false);
      break;
    }
    case ListChange::Enabled:
      Enable(m_list->IsEnabled());
      Refresh();
      break;
    case ListChange::Font:
      // The order matters: Measure reads the new font, and the scroll bars follow from the new row
      // height.
      SetFont(FontOf(m_list->GetFont(), m_windowFont));
      Measure();
      UpdateScrollBars();
      Refresh();
      break;
    case ListChange::Header:
      RefreshRect(wxRect(0, 0, GetClientSize().x, m_headerHeight), false);
      break;
    default:
      UpdateScrollBars();
      Refresh();
      break;
  }
}

// Gives the child widget of an editor, made hidden on first use and then kept by id. The kind is
// read only at creation. Handlers capture the id rather than the editor, and the key handler looks
// it up again for each event.
wxWindow* WxListView::EditorWidget(const InPlaceEditor& editor) {
  auto it = m_editors.find(editor.id);
  if (it != m_editors.end()) return it->second;
  const int32_t id = editor.id;
  wxWindow* w = nullptr;
  // Enter, Escape and the arrows end a text edit before the dialog sees them.
  auto keys = [this, id](wxKeyEvent& e) {
    const InPlaceEditor* ed = m_list ? m_list->FindEditor(id) : nullptr;
    if (!ed) return;
    InPlaceEnd what;
    switch (e.GetKeyCode()) {
      case WXK_RETURN:
      case WXK_NUMPAD_ENTER:
        what = InPlaceEnd::Enter;
        break;
      case WXK_ESCAPE:
        what = InPlaceEnd::Escape;
        break;
      case WXK_UP:
        what = InPlaceEnd::Up;
        break;
      case WXK_DOWN:
        what = InPlaceEnd::Down;
        break;
      default:
        e.Skip();
        return;
    }
    // In a chooser, Up and Down move through its items, so they stay with the combo box; Enter and
    // Escape still end the edit.
    if (ed->kind == InPlaceKind::Choice && (what == InPlaceEnd::Up || what == InPlaceEnd::Down)) {
      e.Skip();
      return;
    }
    Guarded("cell editor key", [&] { m_list->UserEditorEvent(id, what); });
  };
  if (editor.kind == InPlaceKind::Text) {
    // Editor ids may pass the toolkit's range of window ids: the widget takes none.
    auto* text = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxSize(120, 10),
                                wxTE_PROCESS_ENTER);
    text->Bind(wxEVT_CHAR_HOOK, keys);
    text->Bind(wxEVT_CHAR, [this, id](wxKeyEvent& e) {
      // Only printable codes are put to the list: 'a' (97) is asked about, while Backspace (8) and
      // the arrow keys (above WXK_START) pass straight through. A refused character is dropped by
      // not calling Skip.
      const int code = e.GetKeyCode();
      // Control keys (moving, deleting) are not typed characters.
      if (code < 32 || code == WXK_DELETE || code >= WXK_START || !m_list ||
          m_list->EditorAcceptsChar(id, static_cast<char>(code))) {
        e.Skip();
      }
    });
    text->Bind(wxEVT_TEXT, [this, id, text](wxCommandEvent&) {
      // m_syncingEditor is set while EditorChanged writes to the widget, so only the user's typing
      // is reported.
      if (m_list && !m_syncingEditor) m_list->SyncEditorFromWidget(id, FromWx(text->GetValue()), -1);
    });
    w = text;
  } else {
    auto* combo = new wxComboBox(this, wxID_ANY, wxEmptyString, wxPoint(0, 50), wxSize(130, 264), 0,
                                 nullptr, wxCB_READONLY);
    combo->Bind(wxEVT_CHAR_HOOK, keys);
    combo->Bind(wxEVT_COMBOBOX, [this, id](wxCommandEvent& e) {
      if (!m_list || m_syncingEditor) return;
      Guarded("cell chooser", [&] { m_list->UserEditorEvent(id, InPlaceEnd::SelChange, e.GetSelection()); });
    });
    combo->Bind(wxEVT_COMBOBOX_CLOSEUP, [this, id](wxCommandEvent& e) {
      e.Skip();
      if (m_list) Guarded("cell chooser", [&] { m_list->UserEditorEvent(id, InPlaceEnd::CloseUp); });
    });
    w = combo;
  }
  w->Bind(wxEVT_KILL_FOCUS, [this, id](wxFocusEvent& e) {
    e.Skip();
    // The list's focus flag keeps a loss from being reported twice.
    if (m_list) Guarded("cell editor focus", [&] { m_list->UserEditorEvent(id, InPlaceEnd::FocusLost); });
  });
  // The widget has no id of its own, so its name carries the editor's: id 7 becomes
  // "cell-editor-7".
  w->SetName(wxString::Format("cell-editor-%d", id));
  w->Hide();
  m_editors[id] = w;
  return w;
}

// Copies an editor's state from the list to its widget: contents first, then place, then
// visibility, so it never appears with old text or in an old spot.
void WxListView::EditorChanged(int32_t id) {
  const InPlaceEditor* editor = m_list ? m_list->FindEditor(id) : nullptr;
  if (!editor) return;
  wxWindow* w = EditorWidget(*editor);
  m_syncingEditor = true;
  w->SetFont(GetFont());
  if (auto* text = dynamic_cast<wxTextCtrl*>(w)) {
    // Writing only a differing text leaves the caret alone while the user types; ChangeValue,
    // unlike SetValue, sends no text event.
    if (FromWx(text->GetValue()) != editor->text) text->ChangeValue(ToWx(editor->text));
  } else if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
    wxArrayString items;
    for (const std::string& item : editor->items) items.Add(ToWx(item));
    // Filling the combo box again would drop its selection, so it is done only for changed items;
    // the selection is set afterwards in either case.
    if (combo->GetStrings() != items) combo->Set(items);
    combo->SetSelection(editor->selection >= 0 ? editor->selection : wxNOT_FOUND);
  }
  m_syncingEditor = false;
  if (editor->visible) {
    const platform::Rect& r = editor->rect;
    w->SetSize(r.left, r.top, r.Width(), r.Height());
    // Focus and select-all happen only as the widget appears; later changes to a shown editor keep
    // the caret where it is. Show comes first because a hidden window cannot take the focus.
    if (!w->IsShown()) {
      w->Show();
      if (editor->focused) {
        w->SetFocus();
        if (auto* text = dynamic_cast<wxTextCtrl*>(w)) text->SelectAll();
      }
    }
  } else if (w->IsShown()) {
    w->Hide();
    Refresh();
  }
}

bool WxListView::FocusListFromEditor(int32_t id) {
  (void)id;
  SetFocus();
  // Focus events may come late or not at all without a window manager: the list reports
  // the loss itself, and a late event finds the editor without the focus.
  return false;
}

// The vertical bar counts rows and the horizontal one pixels; OnScroll reads thumb positions in
// the same units. With 100 rows, 10 per page and top row 20, the thumb sits at 20 with size 10 in
// a range of 100.
void WxListView::UpdateScrollBars() {
  if (!m_list) return;
  const int page = std::max(m_list->GetCountPerPage(), 1);
  SetScrollbar(wxVERTICAL, m_list->GetTopRow(), page, m_list->GetItemCount());
  const int width = std::max(GetClientSize().x, 1);
  SetScrollbar(wxHORIZONTAL, m_list->GetScrollX(), width, m_list->GetTotalWidth());
}

void WxListView::OnPaint(wxPaintEvent&) {
  // Drawn off screen, then copied to the window at once: no flicker while rows change.
  wxBufferedPaintDC dc(this);
  Guarded("list paint", [&] {
    const wxSize client = GetClientSize();
    if (!m_list) {
      dc.SetBackground(wxBrush(GetBackgroundColour()));
      dc.Clear();
      return;
    }
    WxSurface surface(dc, GetFont());
    wxRect update = GetUpdateClientRect();
    // An empty update region is taken as the whole client area.
    if (update.IsEmpty()) update = wxRect(client);
    m_list->Paint(surface, ToRect(update));
    if (m_drag == Drag::Column && m_dragMoved) {
      // Where the dragged column would land.
      const int32_t position = DropPosition(ScreenToClient(wxGetMousePosition()).x);
      const std::vector<int32_t> order = m_list->GetColumnOrder();
      int32_t x = -m_list->GetScrollX();
      for (int32_t p = 0; p < position && p < static_cast<int32_t>(order.size()); ++p) {
        if (order[p] != m_dragIndex) x += m_list->GetColumnWidth(order[p]);
      }
      surface.FillSolidRect({x - 1, 0, x + 2, m_headerHeight},
                            FromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
    }
  });
}

void WxListView::OnSize(wxSizeEvent& e) {
  e.Skip();
  Guarded("list size", [&] {
    if (!m_list) return;
    // A taller window may show rows above the top one at the end of the list.
    m_list->SetTopRow(m_list->GetTopRow());
    // Likewise for a wider window at the right end of the columns.
    m_list->SetScrollX(m_list->GetScrollX());
    UpdateScrollBars();
    Refresh();
  });
}

// Works out the target from the list's position, not the bar's. It may fall below 0 or past the
// end; limiting it is left to SetTopRow and SetScrollX.
void WxListView::OnScroll(wxScrollWinEvent& e) {
  Guarded("list scroll", [&] {
    if (!m_list) return;
    const bool vertical = e.GetOrientation() == wxVERTICAL;
    const int32_t pos = vertical ? m_list->GetTopRow() : m_list->GetScrollX();
    const int32_t line = vertical ? 1 : 16;
    // A page is one row short of a full one, for continuity: with 10 rows per page, paging down
    // from row 20 goes to 29, the last full row before. Sideways, 16 pixels overlap.
    const int32_t page = vertical ? std::max(m_list->GetCountPerPage() - 1, 1)
                                  : std::max(GetClientSize().x - 16, 16);
    int32_t to = pos;
    const wxEventType type = e.GetEventType();
    if (type == wxEVT_SCROLLWIN_TOP) {
      to = 0;
    } else if (type == wxEVT_SCROLLWIN_BOTTOM) {
      // Beyond any real end, yet halved so that sums with it have room before overflowing.
      to = INT32_MAX / 2;
    } else if (type == wxEVT_SCROLLWIN_LINEUP) {
      to = pos - line;
    } else if (type == wxEVT_SCROLLWIN_LINEDOWN) {
      to = pos + line;
    } else if (type == wxEVT_SCROLLWIN_PAGEUP) {
      to = pos - page;
    } else if (type == wxEVT_SCROLLWIN_PAGEDOWN) {
      to = pos + page;
    } else {
      to = e.GetPosition();
    }
    if (vertical) {
      m_list->SetTopRow(to);
    } else {
      m_list->SetScrollX(to);
    }
  });
}

void WxListView::OnWheel(wxMouseEvent& e) {
  Guarded("list wheel", [&] {
    if (!m_list || e.GetWheelRotation() == 0) return;
    // Only the direction counts, not the amount: a positive rotation moves the top row by -3, or
    // the horizontal position by +48 pixels.
    const int32_t lines = e.GetWheelRotation() > 0 ? -3 : 3;
    if (e.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL) {
      m_list->SetScrollX(m_list->GetScrollX() - lines * 16);
    } else {
      m_list->SetTopRow(m_list->GetTopRow() + lines);
    }
  });
}

// Gives the place for the dragged column, counted among the other columns; a column is passed once
// x reaches its middle. With widths 100, 60 and 80, the first one dragged and no scrolling, x = 50
// passes the second (middle 30) but not the third (middle 100), giving 1. Needs m_list and
// m_dragIndex set.
int32_t WxListView::DropPosition(int32_t x) const {
  const std::vector<int32_t> order = m_list->GetColumnOrder();
  int32_t left = -m_list->GetScrollX();
  int32_t position = 0;
  for (int32_t index : order) {
    if (index == m_dragIndex) continue;
    const int32_t width = m_list->GetColumnWidth(index);
    if (x < left + width / 2) break;
    left += width;
    ++position;
  }
  return position;
}

void WxListView::OnLeftDown(wxMouseEvent& e) {
  Guarded("list press", [&] {
    SetFocus();
    if (!m_list || !m_list->IsEnabled()) return;
    const platform::Point at{e.GetX(), e.GetY()};
    const ListHit hit = m_list->HitTest(at);
    if (!hit.header) {
      m_list->UserPressAt(at, e.ControlDown(), e.ShiftDown());
      return;
    }
    // A divider wins over the column it borders. A press on the header beyond both starts no drag.
    if (hit.divider >= 0) {
      m_drag = Drag::Width;
      m_dragIndex = hit.divider;
      m_dragStartWidth = m_list->GetColumnWidth(hit.divider);
    } else if (hit.index >= 0) {
      m_drag = Drag::Column;
      m_dragIndex = hit.index;
    } else {
      return;
    }
    m_dragStartX = at.x;
    m_dragMoved = false;
    // Keeps motion and release coming when the pointer leaves the window. EndDrag gives the
    // capture back.
    CaptureMouse();
  });
}

void WxListView::OnMotion(wxMouseEvent& e) {
  Guarded("list motion", [&] {
    if (!m_list) return;
    const platform::Point at{e.GetX(), e.GetY()};
    if (m_drag == Drag::Width) {
      // Counted from the width and x at the press, so steps do not add up errors: width 80,
      // pressed at 200 and now at 215, gives 95.
      m_list->UserResizeColumn(m_dragIndex, m_dragStartWidth + at.x - m_dragStartX);
      return;
    }
    if (m_drag == Drag::Column) {
      // Up to 4 pixels still count as a click. Once passed, the press stays a drag even if the
      // pointer returns.
      if (std::abs(at.x - m_dragStartX) > 4) m_dragMoved = true;
      if (m_dragMoved) RefreshRect(wxRect(0, 0, GetClientSize().x, m_headerHeight), false);
      return;
    }
    const ListHit hit = m_list->HitTest(at);
    SetCursor(hit.header && hit.divider >= 0 ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
    const std::string tip = m_list->GetTipTextAt(at);
    // The tip is set only when its text changes, not on every motion.
    if (tip != m_tip) {
      m_tip = tip;
      if (tip.empty()) {
        UnsetToolTip();
      } else {
        SetToolTip(ToWx(tip));
      }
    }
  });
}

void WxListView::OnLeftUp(wxMouseEvent& e) {
  Guarded("list release", [&] {
    if (!m_list || m_drag == Drag::None) return;
    // Copied, and the drop position taken, before EndDrag resets them. The drag ends before the
    // list is called, so program code run from there finds the mouse released. A width drag needs
    // nothing more, as OnMotion has already applied it.
    const Drag drag = m_drag;
    const int32_t index = m_dragIndex;
    const bool moved = m_dragMoved;
    const int32_t position = DropPosition(e.GetX());
    EndDrag();
    if (drag == Drag::Column) {
      if (moved) {
        m_list->UserDragColumn(index, position);
      } else {
        m_list->UserClickHeader(index, {e.GetX(), e.GetY()});
      }
    }
    Refresh();
  });
}

void WxListView::EndDrag() {
  m_drag = Drag::None;
  m_dragIndex = -1;
  m_dragMoved = false;
  // Releasing a mouse that is not captured is an error in the toolkit.
  if (HasCapture()) ReleaseMouse();
}

// The toolkit requires a window that captures the mouse to handle this. The capture is already
// gone, so nothing is released; a column drag is dropped, while a width drag keeps the width
// reached.
void WxListView::OnCaptureLost(wxMouseCaptureLostEvent&) {
  m_drag = Drag::None;
  m_dragIndex = -1;
  m_dragMoved = false;
  Refresh();
}

// The toolkit sends this in place of the second press, so OnLeftDown does not see that one; the
// final true marks it as a double click.
void WxListView::OnLeftDouble(wxMouseEvent& e) {
  Guarded("list double click", [&] {
    if (!m_list) return;
    const platform::Point at{e.GetX(), e.GetY()};
    const ListHit hit = m_list->HitTest(at);
    if (hit.header) {
      if (hit.divider >= 0) m_list->UserDoubleClickDivider(hit.divider);
      return;
    }
    m_list->UserPressAt(at, e.ControlDown(), e.ShiftDown(), true);
  });
}

void WxListView::OnRightDown(wxMouseEvent& e) {
  Guarded("list menu", [&] {
    SetFocus();
    if (!m_list) return;
    const platform::Point at{e.GetX(), e.GetY()};
    const ListHit hit = m_list->HitTest(at);
    // Hit tests use client coordinates, but the menu handlers are given screen ones.
    const wxPoint screen = ClientToScreen(e.GetPosition());
    if (hit.header) {
      m_list->UserRightClickHeader(hit.index, {screen.x, screen.y});
      return;
    }
    // A right click on a row outside the selection selects it first, as lists do.
    if (hit.row >= 0 && !m_list->IsRowSelected(hit.row)) m_list->UserClickRow(hit.row);
    m_list->UserContextMenu(hit.row, {screen.x, screen.y});
  });
}

void WxListView::OnKey(wxKeyEvent& e) {
  Guarded("list key", [&] {
    if (e.GetKeyCode() == WXK_TAB) {
      // The list wants its keys, so it passes Tab on itself.
      Navigate(e.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
      return;
    }
    // Past this point there is at least one row, which the clamp below relies on.
    if (!m_list || m_list->GetItemCount() == 0) {
      e.Skip();
      return;
    }
    const int32_t count = m_list->GetItemCount();
    const int32_t page = std::max(m_list->GetCountPerPage() - 1, 1);
    const int32_t focused = m_list->GetFocusedRow();
    int32_t to = -1;
    switch (e.GetKeyCode()) {
      case WXK_UP:
        to = focused - 1;
        break;
      case WXK_DOWN:
        to = focused + 1;
        break;
      case WXK_PAGEUP:
        to = focused - page;
        break;
      case WXK_PAGEDOWN:
        to = focused + page;
        break;
      case WXK_HOME:
        to = 0;
        break;
      case WXK_END:
        to = count - 1;
        break;
      case WXK_RETURN:
      case WXK_NUMPAD_ENTER:
        if (focused >= 0) m_list->UserDoubleClickRow(focused);
        return;
      // Key-down events give letters as capitals, whether or not Shift is held.
      case 'A':
        if (e.ControlDown()) {
          m_list->SelectAll();
          return;
        }
        e.Skip();
        return;
      default:
        e.Skip();
        return;
    }
    // Steps past either end stop at the first or last row: Page Down from row 95 of 100 lands on
    // 99.
    to = std::clamp(to, 0, count - 1);
    // Shift is passed on, but Ctrl is not: with Ctrl held, the arrows act as they do without it.
    m_list->UserClickRow(to, false, e.ShiftDown());
    m_list->EnsureVisible(to);
  });
}

}  // namespace ui::wx
