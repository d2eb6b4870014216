#include <memory>
#include <utility>

#include "ui/custom_window.h"
#include "ui/key_filter.h"
#include "ui/wx/wx_internal.h"
#include "ui/wx/wx_painted.h"

namespace ui::wx {

namespace {

// The window-system key code of a key the window hears.
int32_t KeyOf(const wxKeyEvent& e) {
  const int code = e.GetKeyCode();
  if (code >= WXK_F1 && code <= WXK_F12) return VK_F1 + (code - WXK_F1);
  if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9) return VK_NUMPAD0 + (code - WXK_NUMPAD0);
  switch (code) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      return VK_RETURN;
    case WXK_ESCAPE:
      return VK_ESCAPE;
    case WXK_TAB:
    case WXK_NUMPAD_TAB:
      return VK_TAB;
    case WXK_BACK:
      return VK_BACK;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
      return VK_LEFT;
    case WXK_UP:
    case WXK_NUMPAD_UP:
      return VK_UP;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
      return VK_RIGHT;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      return VK_DOWN;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      return VK_PRIOR;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      return VK_NEXT;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
      return VK_HOME;
    case WXK_END:
    case WXK_NUMPAD_END:
      return VK_END;
    case WXK_INSERT:
    case WXK_NUMPAD_INSERT:
      return VK_INSERT;
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
      return VK_DELETE;
    case WXK_NUMPAD_ADD:
      return VK_ADD;
    case WXK_NUMPAD_SUBTRACT:
      return VK_SUBTRACT;
    case WXK_SHIFT:
      return VK_SHIFT;
    case WXK_CONTROL:
      return VK_CONTROL;
    default:
      // Letters and digits come as their upper-case character already.
      return code;
  }
}

wxStockCursor StockOf(Cursor cursor) {
  switch (cursor) {
    case Cursor::Cross:
      return wxCURSOR_CROSS;
    case Cursor::Move:
      return wxCURSOR_SIZING;
    case Cursor::SizeNWSE:
      return wxCURSOR_SIZENWSE;
    case Cursor::SizeNESW:
      return wxCURSOR_SIZENESW;
    case Cursor::SizeWE:
      return wxCURSOR_SIZEWE;
    case Cursor::SizeNS:
      return wxCURSOR_SIZENS;
    case Cursor::Arrow:
      break;
  }
  return wxCURSOR_ARROW;
}

ScrollAction ScrollActionOf(wxEventType type) {
  if (type == wxEVT_SCROLLWIN_LINEUP) return ScrollAction::LineUp;
  if (type == wxEVT_SCROLLWIN_LINEDOWN) return ScrollAction::LineDown;
  if (type == wxEVT_SCROLLWIN_PAGEUP) return ScrollAction::PageUp;
  if (type == wxEVT_SCROLLWIN_PAGEDOWN) return ScrollAction::PageDown;
  if (type == wxEVT_SCROLLWIN_THUMBTRACK) return ScrollAction::ThumbTrack;
  if (type == wxEVT_SCROLLWIN_THUMBRELEASE) return ScrollAction::ThumbPosition;
  if (type == wxEVT_SCROLLWIN_TOP) return ScrollAction::Top;
  return ScrollAction::Bottom;
}

int OrientOf(ScrollBar bar) { return bar == ScrollBar::Horizontal ? wxHORIZONTAL : wxVERTICAL; }

// The widget: every key is the program's (arrows, Return, Escape and Tab too, inside a dialog as
// well), and its paint goes through the one buffered path.
class WxCustomCanvas : public wxWindow {
 public:
  WxCustomCanvas(wxWindow* parent, CustomWindow& window, const platform::Rect& rect)
      : wxWindow(parent, wxID_ANY, wxPoint(rect.left, rect.top),
                 wxSize(rect.Width(), rect.Height()),
                 wxWANTS_CHARS | wxHSCROLL | wxVSCROLL | wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
        m_window(window) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetScrollbar(wxHORIZONTAL, 0, 0, 0);
    SetScrollbar(wxVERTICAL, 0, 0, 0);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      PaintBuffered(*this, wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW),
                    [this](Surface& surface) { m_window.PaintTo(surface); });
    });
    for (const auto& type : PointerEventTypes()) {
      Bind(type, [this](wxMouseEvent& e) {
        e.Skip();
        if (const std::optional<MouseEvent> mouse = MouseEventOf(e)) {
          Guarded("mouse", [&] { m_window.UserMouse(*mouse); });
        }
      });
    }
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
      // The program hears the vertical wheel, in units of 1/120 notch as the toolkit gives them.
      if (e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) return;
      const WheelEvent wheel{e.GetWheelRotation(), {e.GetX(), e.GetY()}, ModifiersOf(e)};
      Guarded("wheel", [&] { m_window.UserWheel(wheel); });
    });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
      // Passed on so that the character comes too.
      e.Skip();
      // The keypad's "+" and "-" are keys the window hears (a zoom step): the character they
      // type is then no shortcut of its own, or one press would do the step twice.
      const int code = e.GetKeyCode();
      m_bKeypadSignHeard = code == WXK_NUMPAD_ADD || code == WXK_NUMPAD_SUBTRACT;
      Guarded("key", [&] { m_window.UserKey({KeyOf(e), ModifiersOf(e)}); });
    });
    Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
      // Alt and a letter (Ctrl+Alt is AltGr on some keyboards) are the window's menus' and the
      // dialog's mnemonics, not characters typed here: passed on, so that Alt+F still opens the
      // File menu once the widget has the keyboard.
      if (e.AltDown() && !e.ControlDown()) {
        e.Skip();
        return;
      }
      // Taken here, so that no dialog around makes a default button of Return.
      const wxChar typed = e.GetUnicodeKey();
      if (typed == WXK_NONE || typed < 32 || typed == 127) return;
      // A window that types nothing leaves the character to the shortcuts around it: the key
      // "+" is Shift and "=" on many keyboards, which no shortcut of "+" alone matches.
      if (!m_window.TakesChars()) {
        const bool heard = m_bKeypadSignHeard && (typed == '+' || typed == '-');
        m_bKeypadSignHeard = false;
        if (heard) return;
        if (!RunCharShortcut(typed)) e.Skip();
        return;
      }
      const std::string text = FromWx(wxString(typed));
      if (text.size() == 1 && (text[0] != '?' || typed == '?')) {
        Guarded("char", [&] { m_window.UserChar(text[0]); });
      }
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
      e.Skip();
      Guarded("focus", [&] { m_window.UserFocus(true); });
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
      e.Skip();
      Guarded("focus", [&] { m_window.UserFocus(false); });
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
      e.Skip();
      Guarded("size", [&] { m_window.ReportClientSize(); });
    });
    // A dialog opened during a drag, or the window manager, took the pointer.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
      Guarded("capture lost", [&] { m_window.UserLoseCapture(); });
    });
    for (const auto& type :
         {wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP,
          wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE,
          wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM}) {
      Bind(type, [this](wxScrollWinEvent& e) {
        const ScrollBar bar =
            e.GetOrientation() == wxHORIZONTAL ? ScrollBar::Horizontal : ScrollBar::Vertical;
        const ScrollAction action = ScrollActionOf(e.GetEventType());
        Guarded("scroll", [&] {
          m_window.UserScroll({bar, action, e.GetPosition()});
          if (action == ScrollAction::ThumbPosition) {
            m_window.UserScroll({bar, ScrollAction::EndScroll, e.GetPosition()});
          }
        });
      });
    }
  }
  ~WxCustomCanvas() override {
    if (HasCapture()) ReleaseMouse();
    if (m_watcher) *m_watcher = nullptr;
  }
  /// The pointer that is cleared when the widget goes.
  void SetWatcher(WxCustomCanvas** watcher) { m_watcher = watcher; }

 private:
  // The command of the first window around this one (up to its dialog or its main window)
  // whose shortcuts hold the character alone; whether one ran it.
  bool RunCharShortcut(wxChar typed) {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = static_cast<int>(typed);
    key.m_uniChar = typed;
    for (wxWindow* w = GetParent(); w != nullptr; w = w->GetParent()) {
      const wxAcceleratorTable* table = w->GetAcceleratorTable();
      const int command = table != nullptr && table->IsOk() ? table->GetCommand(key) : -1;
      if (command != -1) {
        wxCommandEvent menu(wxEVT_MENU, command);
        menu.SetEventObject(w);
        return w->HandleWindowEvent(menu);
      }
      if (wxDynamicCast(w, wxDialog) != nullptr) break;
    }
    return false;
  }
  CustomWindow& m_window;
  WxCustomCanvas** m_watcher = nullptr;
  bool m_bKeypadSignHeard = false;  // the last key down was the keypad's "+" or "-"
};

class WxCustomWindowPeer : public CustomWindowPeer, public WxPeer {
 public:
  WxCustomWindowPeer(CustomWindow& window, wxWindow* parent)
      : m_canvas(new WxCustomCanvas(parent, window, window.GetWindowRect())) {
    // The widget goes with its parent (a dialog closed) while the program's window may stay.
    m_canvas->SetWatcher(&m_canvas);
  }
  ~WxCustomWindowPeer() override {
    if (!m_canvas) return;
    m_canvas->SetWatcher(nullptr);
    if (m_canvas->HasCapture()) m_canvas->ReleaseMouse();
    m_canvas->Destroy();
  }
  WxCustomWindowPeer(const WxCustomWindowPeer&) = delete;
  WxCustomWindowPeer& operator=(const WxCustomWindowPeer&) = delete;
  wxWindow* GetWxWindow() const override { return m_canvas; }

  void MoveWindow(const platform::Rect& rect) override {
    if (m_canvas) m_canvas->SetSize(rect.left, rect.top, rect.Width(), rect.Height());
  }
  void Show(bool show) override {
    if (m_canvas) m_canvas->Show(show);
  }
  void Refresh() override {
    if (m_canvas) m_canvas->Refresh();
  }
  void Update() override {
    if (m_canvas) m_canvas->Update();
  }
  platform::Size GetClientSize() const override {
    if (!m_canvas) return {};
    const wxSize size = m_canvas->GetClientSize();
    return {size.x, size.y};
  }
  void SetScrollBar(ScrollBar bar, const ScrollBarState& state) override {
    if (!m_canvas) return;
    // A hidden bar has nothing to scroll; the toolkit hides it.
    if (state.shown) {
      m_canvas->SetScrollbar(OrientOf(bar), m_canvas->GetScrollPos(OrientOf(bar)), state.page,
                             state.range);
    } else {
      m_canvas->SetScrollbar(OrientOf(bar), 0, 0, 0);
    }
  }
  void SetScrollPos(ScrollBar bar, int32_t pos) override {
    if (m_canvas) m_canvas->SetScrollPos(OrientOf(bar), std::max(pos, 0));
  }
  int32_t GetScrollPos(ScrollBar bar) const override {
    return m_canvas ? m_canvas->GetScrollPos(OrientOf(bar)) : 0;
  }
  void SetCapture(bool capture) override {
    if (!m_canvas || m_canvas->HasCapture() == capture) return;
    if (capture) {
      m_canvas->CaptureMouse();
    } else {
      m_canvas->ReleaseMouse();
    }
  }
  bool HasCapture() const override { return m_canvas && m_canvas->HasCapture(); }
  void SetFocus() override {
    if (m_canvas) m_canvas->SetFocus();
  }
  bool HasFocus() const override { return m_canvas && m_canvas->HasFocus(); }
  void SetCursor(Cursor cursor) override {
    if (m_canvas) m_canvas->SetCursor(wxCursor(StockOf(cursor)));
  }
  platform::Point GetPointerPos() const override {
    if (!m_canvas) return {};
    const wxPoint at = m_canvas->ScreenToClient(wxGetMousePosition());
    return {at.x, at.y};
  }

 private:
  WxCustomCanvas* m_canvas;
};

}  // namespace

std::unique_ptr<CustomWindowPeer> MakeCustomWindowPeer(CustomWindow& window, wxWindow* parent) {
  return std::make_unique<WxCustomWindowPeer>(window, parent);
}

}  // namespace ui::wx
