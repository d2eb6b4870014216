#include <dlfcn.h>
#include <wx/artprov.h>
#include <wx/clntdata.h>
#include <wx/display.h>
#include <wx/dateevt.h>
#include <wx/gbsizer.h>
#include <wx/generic/stattextg.h>
#include <wx/odcombo.h>
#include <wx/spinbutt.h>
#include <wx/statbmp.h>
#include <wx/tglbtn.h>
#include <wx/timectrl.h>
#include <wx/weakref.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "ui/dialog.h"
#include "ui/wx/wx_date_picker.h"
#include "ui/wx/wx_internal.h"
#include "ui/wx/wx_list.h"
#include "ui/wx/wx_painted.h"
#include "ui/wx/wx_surface.h"
#include "ui/wx/wx_tree.h"

namespace ui::wx {

namespace {

wxDateTime ToWxDateTime(const platform::LocalTime& t) {
  if (t.year < 1900 || t.month < 1 || t.month > 12 || t.day < 1) return wxDateTime::Now();
  return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(t.day),
                    static_cast<wxDateTime::Month>(t.month - 1), t.year,
                    static_cast<wxDateTime::wxDateTime_t>(t.hour),
                    static_cast<wxDateTime::wxDateTime_t>(t.minute),
                    static_cast<wxDateTime::wxDateTime_t>(t.second));
}

platform::LocalTime FromWxDateTime(const wxDateTime& d) {
  platform::LocalTime t;
  if (!d.IsValid()) return t;
  t.year = d.GetYear();
  t.month = static_cast<int>(d.GetMonth()) + 1;
  t.day = d.GetDay();
  t.hour = d.GetHour();
  t.minute = d.GetMinute();
  t.second = d.GetSecond();
  t.dayOfWeek = static_cast<int>(d.GetWeekDay());
  return t;
}

long EditStyle(const ControlState& c) {
  long style = 0;
  if (c.desc.style & CS_MULTILINE) style |= wxTE_MULTILINE;
  if (c.password && !(c.desc.style & CS_MULTILINE)) style |= wxTE_PASSWORD;
  if (c.readOnly) style |= wxTE_READONLY;
  if (c.desc.style & CS_CENTER) style |= wxTE_CENTRE;
  if (c.desc.style & CS_RIGHT) style |= wxTE_RIGHT;
  if (c.desc.style & CS_WANTTAB) style |= wxTE_PROCESS_TAB;
  return style;
}

// The window-system key code of a key event: controls hear Backspace, Delete and the arrows
// under the codes they know.
int32_t WxDialogKeyCodeOf(const wxKeyEvent& e) {
  switch (e.GetKeyCode()) {
    case WXK_BACK:
      return VK_BACK;
    case WXK_DELETE:
      return VK_DELETE;
    case WXK_UP:
      return VK_UP;
    case WXK_DOWN:
      return VK_DOWN;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      return VK_RETURN;
    // The function keys a dialog takes for itself, as the window system numbers them.
    case WXK_F11:
      return 0x7A;
    case WXK_F12:
      return 0x7B;
    default:
      return e.GetKeyCode();
  }
}

wxDEFINE_EVENT(EVT_ENTRY_ICON_PRESSED, wxCommandEvent);

// GTK's entry shows a picture inside its own right end and tells of presses on it. GTK is
// loaded with the toolkit; its headers are not needed for these few calls.
extern "C" void OnEntryIconPress(void* /*entry*/, int /*position*/, void* /*event*/,
                                 void* data) {
  auto* edit = static_cast<wxTextCtrl*>(data);
  wxCommandEvent pressed(EVT_ENTRY_ICON_PRESSED, edit->GetId());
  pressed.SetEventObject(edit);
  edit->GetEventHandler()->AddPendingEvent(pressed);
}

/// Shows the picture inside the edit's right end; `first` tells that the entry tells of presses
/// from now on (EVT_ENTRY_ICON_PRESSED). False where the edit is no GTK entry.
bool SetEntryIcon(wxTextCtrl* edit, const wxBitmap& bitmap, const std::string& tip, bool& first) {
  first = false;
  if (edit->GetWindowStyleFlag() & wxTE_MULTILINE) return false;  // a text view, no entry
  using SetPixbuf = void (*)(void*, int, void*);
  using SetTip = void (*)(void*, int, const char*);
  using IsA = int (*)(void*, unsigned long);
  using EntryType = unsigned long (*)();
  using Connect = unsigned long (*)(void*, const char*, void (*)(), void*, void*, int);
  static const auto setPixbuf =
      reinterpret_cast<SetPixbuf>(dlsym(RTLD_DEFAULT, "gtk_entry_set_icon_from_pixbuf"));
  static const auto setTip =
      reinterpret_cast<SetTip>(dlsym(RTLD_DEFAULT, "gtk_entry_set_icon_tooltip_text"));
  static const auto isA = reinterpret_cast<IsA>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
  static const auto entryType = reinterpret_cast<EntryType>(dlsym(RTLD_DEFAULT, "gtk_entry_get_type"));
  static const auto connect = reinterpret_cast<Connect>(dlsym(RTLD_DEFAULT, "g_signal_connect_data"));
  void* entry = edit->GetHandle();
  if (!setPixbuf || !setTip || !isA || !entryType || !connect || !entry) return false;
  if (!isA(entry, entryType())) return false;
  constexpr int kSecondary = 1;  // the end where the text ends
  setPixbuf(entry, kSecondary, bitmap.IsOk() ? bitmap.GetPixbuf() : nullptr);
  setTip(entry, kSecondary, tip.empty() ? nullptr : platform::Cp1252ToUtf8(tip).c_str());
  if (!edit->GetClientObject()) {
    // Connected once per entry; the marker lives and dies with the widget.
    edit->SetClientObject(new wxStringClientData("icon-press"));
    connect(entry, "icon-press", reinterpret_cast<void (*)()>(&OnEntryIconPress), edit, nullptr,
            0);
    first = true;
  }
  return true;
}

// A label that keeps its size: its text wrapped to its width, whatever the text.
void FitFixedLabel(wxStaticTextBase* label, const std::string& text) {
  const wxSize size = label->GetMinSize();
  label->SetLabel(ToWx(text));
  if (size.x > 0) label->Wrap(size.x);
  label->SetMinSize(size);
  if (size.x > 0 && size.y > 0 && label->GetSize() != size) label->SetSize(size);
}

// A drop-down list, to choose from (read-only) or to type in. Its list draws the rows that are
// seen only: the toolkit's own made a menu entry for each item, and a list of a few thousand
// clubs took seconds to open, and as long to show. The program may draw dotted lines under
// some items and make the items taller.
class DropDownList : public wxOwnerDrawnComboBox {
 public:
  DropDownList(wxWindow* parent, wxWindowID id, const wxString& text, const wxSize& size,
               bool readOnly, const Dialog& dlg)
      : wxOwnerDrawnComboBox(parent, id, text, wxDefaultPosition, size, 0, nullptr,
                             readOnly ? wxCB_READONLY : 0),
        m_dlg(dlg) {}

 protected:
  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override {
    if (item == wxNOT_FOUND) return;
    dc.DrawText(GetString(item), rect.x + 3, rect.y + (rect.height - dc.GetCharHeight()) / 2);
    if (flags & wxODCB_PAINTING_CONTROL) return;
    const ControlState* c = m_dlg.Find(GetId());
    if (!c) return;
    for (int32_t row : SeparatorLineRows(c->look.separators, static_cast<int32_t>(GetCount()))) {
      if (row != item) continue;
      dc.SetPen(wxPen(ToColour(0x404040), 1, wxPENSTYLE_DOT));
      int y = rect.GetBottom() - 2;
      dc.DrawLine(rect.GetLeft() + 2, y, rect.GetRight() - 2, y);
      break;
    }
  }
  wxCoord OnMeasureItem(size_t item) const override {
    // The toolkit answers -1 ("its own height") here: the items are one line of the
    // control's font high, plus the extra the program asked for.
    wxCoord height = wxOwnerDrawnComboBox::OnMeasureItem(item);
    if (height <= 0) height = GetCharHeight();
    const ControlState* c = m_dlg.Find(GetId());
    return height + (c ? c->look.itemHeightExtra : 0);
  }

 private:
  const Dialog& m_dlg;
};

// A group box, measured by its caption alone: the sizer around it measures the controls it holds.
// The toolkit's own measure of a box with children and no sizer of its own is where those
// children stand now, so a box once stretched with its window would hold the window at that
// width for good, and a dialog that hides a part of itself could never narrow again.
class GroupFrame : public wxStaticBox {
 public:
  GroupFrame(wxWindow* parent, const wxString& label) : wxStaticBox(parent, wxID_ANY, label) {}

 protected:
  wxSize DoGetBestSize() const override {
    int width = 0;
    int height = 0;
    GetTextExtent(wxStripMenuCodes(GetLabel()), &width, &height);
    const int margin = 3 * GetCharWidth();
    return wxSize(width + margin, height);
  }
};

// A colour swatch: filled with its colour, outlined in black.
class Swatch : public wxWindow {
 public:
  Swatch(wxWindow* parent, wxWindowID id, const wxSize& size)
      : wxWindow(parent, id, wxDefaultPosition, size) {
    SetMinSize(wxSize(std::max(size.x, 32), std::max(size.y, 18)));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      dc.SetPen(*wxBLACK_PEN);
      dc.SetBrush(wxBrush(ToColour(m_colour)));
      dc.DrawRectangle(GetClientRect());
    });
  }
  void SetColour(Color colour) {
    m_colour = colour;
    Refresh();
  }

 private:
  Color m_colour = 0;
};

// A painted area: the dialog draws it and hears the pointer's moves and presses over it.
class PaintAreaWindow : public wxWindow {
 public:
  PaintAreaWindow(wxWindow* parent, wxWindowID id, const wxSize& size, Dialog& dlg, int32_t areaId)
      : wxWindow(parent, id, wxDefaultPosition, size) {
    SetMinSize(size);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Dialog* owner = &dlg;
    Bind(wxEVT_PAINT, [this, owner, areaId](wxPaintEvent&) {
      PaintBuffered(*this, GetParent()->GetBackgroundColour(),
                    [&](Surface& surface) { owner->PaintArea(areaId, surface); });
    });
    for (const auto& type : PointerEventTypes()) {
      Bind(type, [owner, areaId](wxMouseEvent& e) {
        e.Skip();
        const std::optional<MouseEvent> mouse = MouseEventOf(e);
        if (!mouse) return;
        std::optional<AreaMouse> what;
        if (mouse->action == MouseAction::Move) what = AreaMouse::Move;
        if (mouse->action == MouseAction::LeftDown) what = AreaMouse::LeftDown;
        if (mouse->action == MouseAction::RightDown) what = AreaMouse::RightDown;
        if (what) Guarded("mouse", [&] { owner->UserAreaMouse(areaId, *what, mouse->at); });
      });
    }
  }
};

// The size grip of a resizable dialog that places its controls itself: three ridges in the
// lower right corner; dragging it sizes the dialog (GTK draws no grip of its own).
class SizeGrip : public wxWindow {
 public:
  static constexpr int kSide = 16;

  explicit SizeGrip(wxWindow* dialog)
      : wxWindow(dialog, wxID_ANY, wxDefaultPosition, wxSize(kSide, kSide), wxBORDER_NONE,
                 "size-grip") {
    SetCursor(wxCursor(wxCURSOR_SIZENWSE));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
      dc.Clear();
      const wxPen dark(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW), 1);
      const wxPen light(wxSystemSettings::GetColour(wxSYS_COLOUR_3DHIGHLIGHT), 1);
      for (int at = 3; at < kSide; at += 4) {
        dc.SetPen(dark);
        dc.DrawLine(kSide - 1, at, at, kSide - 1);
        dc.DrawLine(kSide - 1, at + 1, at + 1, kSide - 1);
        dc.SetPen(light);
        dc.DrawLine(kSide - 1, at + 2, at + 2, kSide - 1);
      }
    });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
      m_start = ClientToScreen(e.GetPosition());
      m_startSize = GetParent()->GetSize();
      m_dragging = true;
      if (!HasCapture()) CaptureMouse();
    });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
      if (!m_dragging) return;
      const wxPoint delta = ClientToScreen(e.GetPosition()) - m_start;
      GetParent()->SetSize(m_startSize + wxSize(delta.x, delta.y));
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
      m_dragging = false;
      if (HasCapture()) ReleaseMouse();
    });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_dragging = false; });
  }

 private:
  bool m_dragging = false;
  wxPoint m_start;
  wxSize m_startSize;
};

// The work area of the screen a window is on (the screen of its middle; the first screen for a
// window off every screen).
wxRect WorkAreaOf(const wxWindow* window) {
  const int display = wxDisplay::GetFromWindow(window);
  return wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
}

long StyleOf(const DialogTemplate& t) {
  if (t.popup) return wxBORDER_NONE;
  long style = wxDEFAULT_DIALOG_STYLE | (t.resizable ? wxRESIZE_BORDER : 0);
  if (!t.closeBox) style &= ~static_cast<long>(wxCLOSE_BOX);
  if (t.minMaxBoxes) style |= wxMINIMIZE_BOX | wxMAXIMIZE_BOX;
  if (t.toolWindow) style |= wxFRAME_TOOL_WINDOW;
  return style;
}

// The drop-down list that has the keyboard: itself, the edit inside a drop-down to type in, or
// its open list.
const wxOwnerDrawnComboBox* DropDownOf(const wxWindow* focus) {
  for (const wxWindow* w = focus; w != nullptr; w = w->GetParent()) {
    if (auto* drop = dynamic_cast<const wxOwnerDrawnComboBox*>(w)) return drop;
    if (dynamic_cast<const wxDialog*>(w) != nullptr) break;
  }
  return nullptr;
}

// Whether one of the drop-down lists in `parent` shows its list.
bool DropDownOpenIn(const wxWindow* parent) {
  for (const wxWindow* child : parent->GetChildren()) {
    if (auto* drop = dynamic_cast<const wxOwnerDrawnComboBox*>(child)) {
      if (drop->IsPopupShown()) return true;
    } else if (!child->IsTopLevel() && DropDownOpenIn(child)) {
      return true;
    }
  }
  return false;
}

class WxDialogWindow : public wxDialog {
 public:
  WxDialogWindow(wxWindow* parent, Dialog& dlg)
      : wxDialog(parent, wxID_ANY, ToWx(dlg.GetWindowText()), wxDefaultPosition, wxDefaultSize,
                 StyleOf(dlg.GetTemplate())),
        m_dlg(dlg) {
    if (const auto& back = dlg.GetTemplate().backColor) SetBackgroundColour(ToColour(*back));
    // The program hears of moves the user makes: balloons follow the window they point into.
    Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
      e.Skip();
      Guarded("dialog move", [&] {
        if (m_dlg.IsOpen()) m_dlg.ReportMoved();
      });
    });
    // Escape and the close box go through the dialog's own cancel handling.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
      if (e.CanVeto()) e.Veto();
      Guarded("dialog close", [&] { m_dlg.PressEscape(); });
    });
    // A dialog that places its controls itself is told the new size instead of the sizers
    // laying the controls out again.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
      if (!m_dlg.PlacesControls()) {
        e.Skip();
        return;
      }
      const SizeKind kind = IsIconized()    ? SizeKind::Minimized
                            : IsMaximized() ? SizeKind::Maximized
                                            : SizeKind::Restored;
      const wxSize client = GetClientSize();
      Guarded("dialog size", [&] { m_dlg.SizeFromWidget(kind, {client.x, client.y}); });
    });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
      // A drop-down list that is open takes Enter (the item under the bar) and Escape (closes
      // the list) itself.
      if (DropDownOpenIn(this)) {
        e.Skip();
        return;
      }
      const wxOwnerDrawnComboBox* drop = DropDownOf(wxWindow::FindFocus());
      // Ctrl+Break cancels as Escape does.
      if (e.GetKeyCode() == WXK_ESCAPE || e.GetKeyCode() == WXK_CANCEL ||
          (e.GetKeyCode() == WXK_PAUSE && e.ControlDown())) {
        Guarded("dialog escape", [&] { m_dlg.PressEscape(); });
        return;
      }
      // Enter on a closed drop-down list is the default button's, as in every other control
      // that does not take Enter (the toolkit would open the list instead).
      if ((e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) &&
          !e.HasAnyModifiers() && drop != nullptr) {
        Guarded("dialog enter", [&] { m_dlg.PressEnter(); });
        return;
      }
      e.Skip();
    });
  }

 private:
  Dialog& m_dlg;
};


// The widgets of one open dialog, built from its template with grid sizers.
class WxDialogPeerImpl : public DialogPeer, public WxPeer {
 public:
  WxDialogPeerImpl(Dialog& dlg, wxWindow* parent);
  ~WxDialogPeerImpl() override;

  void Build();
  void BuildMessageBox();
  void RunModal();
  void ShowModeless();

  void ControlChanged(int32_t id, ControlAspect what) override;
  void ItemsChanged(int32_t id, const ItemsChange& change) override;
  void CaptionChanged() override;
  void FocusChanged(int32_t id) override;
  void DefaultButtonChanged(int32_t id) override;
  void Ended(int32_t code) override;
  platform::Rect GetWindowRect() const override;
  void MoveWindow(const platform::Rect& rect) override;
  void EnableWindow(bool enable) override;
  void ShowWindow(bool show) override;
  void SetTopmost(bool topmost) override;
  void SetOpacity(uint8_t alpha) override;
  bool GetControlRect(int32_t id, platform::Rect& rect) const override;
  void MoveControl(int32_t id, const platform::Rect& rect) override;
  bool GetControlRectAt(size_t index, platform::Rect& rect) const override;
  void MoveControlAt(size_t index, const platform::Rect& rect) override;
  bool GetClientSize(platform::Size& size) const override;
  void FrameChanged() override;
  wxWindow* GetWxWindow() const override;
  platform::Point GetClientOrigin() const override;
  std::optional<platform::Rect> GetControlClientRect(int32_t id) const override;
  std::optional<platform::Size> DialogUnitsToPixels(platform::Size units) const override;

 private:
  wxWindow* CreateWidget(wxWindow* parent, const ControlState& c);
  void BindWidget(wxWindow* w, const ControlState& c);
  void Push(const ControlState& c, ControlAspect what);
  /// Makes the same change to the widget's items as the state's, then shows the selection
  /// and text of the state.
  void ApplyItems(const ControlState& c, const ItemsChange& change);
  /// The selection (and a combo's text) of the state on the widget; `reset` after the widget
  /// was emptied and filled again.
  void ShowSelection(const ControlState& c, wxWindow* w, bool reset);
  /// A drop-down list at least as wide as its longest item; it never narrows.
  void FitDropDown(wxOwnerDrawnComboBox* drop);
  void RecreateEdit(const ControlState& c);
  void ApplyLook(const ControlState& c);
  /// Brings the whole window inside the work area of the screen it opens on: no larger than
  /// the work area, moved onto it where the program or the toolkit put it partly outside.
  void KeepInsideWorkArea();
  /// Lays the controls out again after one of them changed size; the dialog grows to hold
  /// them all, never past the work area of its screen.
  void Refit();
  void RefitNow();
  void OnSizeForGrip(wxSizeEvent& e);
  /// A window that keeps no keyboard activated: the keyboard goes back to its owner.
  void OnActivateKeepingNoKeyboard(wxActivateEvent& e);
  void OnDragPress(wxMouseEvent& e);
  void OnDragMotion(wxMouseEvent& e);
  void OnDragRelease(wxMouseEvent& e);
  /// The pointer on the dialog's own surface: the window, its group boxes and labels.
  void BindSurfaceMouse();
  void OnSurfaceMouse(wxMouseEvent& e);
  void CursorChanged() override;
  void IconChanged() override;
  void HoverWatched(int32_t id) override;
  /// The pointer over a watched control, or over the window's own surface (no control).
  void OnHoverEvent(wxMouseEvent& e);
  /// Tells the dialog the pointer left the control it was over and came over `id` (-1: none).
  void SetHovered(int32_t id);
  /// The right button, the menu key or Shift+F10 anywhere in the window.
  void OnContextMenuEvent(wxContextMenuEvent& e);
  /// Shows the size grip in the lower right corner while the dialog places its controls and
  /// can be resized (not maximised); hides it otherwise.
  void PlaceGrip();
  /// Puts `widget` where the control's widget was, and forgets the old one.
  void ReplaceWidget(const ControlState& c, wxWindow* widget);

  // The toolkit may destroy the window before the peer goes (its parent went, or the program
  // is being closed): the weak reference then reads null, and the widgets are gone with it.
  bool Gone() const { return !m_window; }

  Dialog& m_dlg;
  wxWeakRef<WxDialogWindow> m_window;
  std::map<int32_t, wxWindow*> m_widgets;
  // Every control's widget by its place in the template, those without an id too.
  std::map<size_t, wxWindow*> m_byIndex;
  std::map<int32_t, wxBitmapButton*> m_iconButtons;
  SizeGrip* m_grip = nullptr;
  wxTimer m_refitTimer;
  // A message box dragged by its client area.
  bool m_dragging = false;
  wxPoint m_dragStart;
  wxPoint m_dragOrigin;
  // Pictures that already tell the dialog of their clicks.
  std::set<int32_t> m_clickablePictures;
  // Controls whose hover the dialog hears, and the one the pointer is over (-1: none).
  std::set<int32_t> m_hoverWatched;
  int32_t m_hovered = -1;
  bool m_showing = false;
};


WxDialogPeerImpl::WxDialogPeerImpl(Dialog& dlg, wxWindow* parent)
    : m_dlg(dlg), m_window(new WxDialogWindow(parent, dlg)) {
  m_window->Bind(wxEVT_SIZE, &WxDialogPeerImpl::OnSizeForGrip, this);
  m_window->Bind(wxEVT_CONTEXT_MENU, &WxDialogPeerImpl::OnContextMenuEvent, this);
  if (dlg.GetTemplate().keepsNoKeyboard)
    m_window->Bind(wxEVT_ACTIVATE, &WxDialogPeerImpl::OnActivateKeepingNoKeyboard, this);
  m_refitTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (!Gone()) RefitNow();
  });
}

void WxDialogPeerImpl::OnSizeForGrip(wxSizeEvent& e) {
  e.Skip();
  PlaceGrip();
}

void WxDialogPeerImpl::PlaceGrip() {
  if (Gone()) return;
  const bool shown = m_dlg.PlacesControls() && m_dlg.HasResizingFrame() && !m_window->IsMaximized();
  if (!shown) {
    if (m_grip) m_grip->Hide();
    return;
  }
  if (!m_grip) m_grip = new SizeGrip(m_window);
  const wxSize client = m_window->GetClientSize();
  m_grip->SetSize(client.x - SizeGrip::kSide, client.y - SizeGrip::kSide, SizeGrip::kSide,
                  SizeGrip::kSide);
  m_grip->Show();
  m_grip->Raise();
}

WxDialogPeerImpl::~WxDialogPeerImpl() {
  m_refitTimer.Stop();
  if (Gone()) return;
  m_window->Unbind(wxEVT_SIZE, &WxDialogPeerImpl::OnSizeForGrip, this);
  m_window->Unbind(wxEVT_LEFT_DOWN, &WxDialogPeerImpl::OnDragPress, this);
  m_window->Unbind(wxEVT_MOTION, &WxDialogPeerImpl::OnDragMotion, this);
  m_window->Unbind(wxEVT_LEFT_UP, &WxDialogPeerImpl::OnDragRelease, this);
  m_window->Unbind(wxEVT_CONTEXT_MENU, &WxDialogPeerImpl::OnContextMenuEvent, this);
  m_window->Unbind(wxEVT_ACTIVATE, &WxDialogPeerImpl::OnActivateKeepingNoKeyboard, this);
  if (!m_hoverWatched.empty()) {
    m_window->Unbind(wxEVT_MOTION, &WxDialogPeerImpl::OnHoverEvent, this);
    m_window->Unbind(wxEVT_LEAVE_WINDOW, &WxDialogPeerImpl::OnHoverEvent, this);
  }
  for (int32_t id : m_hoverWatched) {
    auto it = m_widgets.find(id);
    if (it == m_widgets.end()) continue;
    it->second->Unbind(wxEVT_MOTION, &WxDialogPeerImpl::OnHoverEvent, this);
    it->second->Unbind(wxEVT_ENTER_WINDOW, &WxDialogPeerImpl::OnHoverEvent, this);
    it->second->Unbind(wxEVT_LEAVE_WINDOW, &WxDialogPeerImpl::OnHoverEvent, this);
  }
  // The toolkit deletes its windows later: nothing of them may reach the dialog meanwhile.
  for (const ControlState& c : m_dlg.GetControls()) {
    auto it = m_widgets.find(c.desc.id);
    if (c.list && it != m_widgets.end()) {
      if (auto* view = dynamic_cast<WxListView*>(it->second)) view->Detach();
    }
    if (it != m_widgets.end()) {
      if (auto* tree = dynamic_cast<WxTreeView*>(it->second)) tree->Detach();
      if (auto* web = dynamic_cast<WebPagePeer*>(it->second)) web->Detach();
    }
  }
  if (m_window->IsModal()) m_window->EndModal(wxID_CANCEL);
  m_window->Hide();
  m_window->DestroyChildren();
  m_window->Destroy();
}

wxWindow* WxDialogPeerImpl::GetWxWindow() const { return m_window.get(); }

wxWindow* WxDialogPeerImpl::CreateWidget(wxWindow* parent, const ControlState& c) {
  const ControlDesc& d = c.desc;
  wxWindowID id = d.id == -1 ? wxID_ANY : d.id;
  wxString text = ToWx(c.text);
  wxWindow* w = nullptr;
  switch (d.kind) {
    case ControlKind::Static: {
      long style = (d.style & CS_CENTER)  ? wxALIGN_CENTRE_HORIZONTAL
                   : (d.style & CS_RIGHT) ? wxALIGN_RIGHT
                                          : wxALIGN_LEFT;
      wxSize size = wxDefaultSize;
      if ((d.style & CS_FIXEDSIZE) && !d.rect.IsEmpty()) {
        style |= wxST_NO_AUTORESIZE;
        size = m_window->ConvertDialogToPixels(wxSize(d.rect.Width(), d.rect.Height()));
      }
      w = new wxStaticText(parent, id, text, wxDefaultPosition, size, style);
      if (d.style & CS_FIXEDSIZE) FitFixedLabel(static_cast<wxStaticText*>(w), c.text);
      if (d.style & CS_GREYED) w->Disable();
      break;
    }
    case ControlKind::Edit: {
      wxSize size = (d.style & CS_MULTILINE) ? wxSize(240, 60) : wxSize(140, -1);
      if (d.rect.Width() > 0) size.x = m_window->ConvertDialogToPixels(wxSize(d.rect.Width(), 0)).x;
      w = new wxTextCtrl(parent, id, text, wxDefaultPosition, size, EditStyle(c));
      break;
    }
    case ControlKind::CheckBox:
      w = new wxCheckBox(parent, id, text, wxDefaultPosition, wxDefaultSize,
                         (d.style & CS_3STATE) ? wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER : 0);
      break;
    case ControlKind::RadioButton: {
      bool first = true;
      for (const ControlState& other : m_dlg.GetControls()) {
        if (&other == &c) break;
        if (other.radioGroup == c.radioGroup && other.desc.kind == ControlKind::RadioButton) {
          first = false;
        }
      }
      w = new wxRadioButton(parent, id, text, wxDefaultPosition, wxDefaultSize,
                            first ? wxRB_GROUP : 0);
      break;
    }
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
      if (c.text.empty() && !d.rect.IsEmpty()) {
        // A button that shows a picture only (an arrow, a plus): as small as the template draws
        // it, not as wide as a button with a word.
        w = new wxButton(parent, id, text, wxDefaultPosition,
                         m_window->ConvertDialogToPixels(wxSize(d.rect.Width(), d.rect.Height())),
                         wxBU_EXACTFIT);
      } else {
        w = new wxButton(parent, id, text);
      }
      break;
    case ControlKind::GroupBox:
      break;
    case ControlKind::ComboDropList:
    case ControlKind::ComboEdit:
      w = new DropDownList(parent, id, d.kind == ControlKind::ComboEdit ? text : wxString(),
                           wxSize(120, -1), d.kind == ControlKind::ComboDropList, m_dlg);
      break;
    case ControlKind::ListBox: {
      // As wide as the template draws it, so that its lines are read whole beside their
      // columns; as tall too, unless it runs down beside other rows, which then give its height.
      wxSize size(120, 70);
      if (d.rect.Width() > 0 && d.rect.Height() > 0) {
        const wxSize drawn = m_window->ConvertDialogToPixels(wxSize(d.rect.Width(), d.rect.Height()));
        size.x = drawn.x;
        if (d.rowSpan <= 1) size.y = drawn.y;
      }
      w = new wxListBox(parent, id, wxDefaultPosition, size);
      break;
    }
    case ControlKind::Spin:
      w = new wxSpinButton(parent, id, wxDefaultPosition, wxDefaultSize, wxSP_HORIZONTAL);
      break;
    case ControlKind::Progress:
      w = new wxGauge(parent, id, 100, wxDefaultPosition, wxSize(120, -1));
      break;
    case ControlKind::Slider:
      w = new wxSlider(parent, id, 0, 0, 100, wxDefaultPosition, wxSize(120, -1));
      break;
    case ControlKind::DatePicker:
      // Day first whatever the display's locale: the toolkit's own picker follows it.
      w = new DayFirstDatePicker(parent, id);
      break;
    case ControlKind::TimePicker:
      w = new wxTimePickerCtrl(parent, id);
      break;
    case ControlKind::Picture:
      w = new wxStaticBitmap(parent, id, wxArtProvider::GetBitmap(wxART_INFORMATION));
      // A picture shown later keeps its room from the start, where the template draws it.
      if ((d.style & CS_FIXEDSIZE) && !d.rect.IsEmpty())
        w->SetMinSize(m_window->ConvertDialogToPixels(wxSize(d.rect.Width(), d.rect.Height())));
      break;
    case ControlKind::ListControl:
      w = new WxListView(parent, id, *c.list);
      // As large as the template draws it: the lines a user reads at once, below the headers.
      if (!d.rect.IsEmpty())
        w->SetMinSize(m_window->ConvertDialogToPixels(wxSize(d.rect.Width(), d.rect.Height())));
      break;
    case ControlKind::PaintArea: {
      wxSize size = m_window->ConvertDialogToPixels(wxSize(d.rect.Width(), d.rect.Height()));
      if (size.x <= 0 || size.y <= 0) size = wxSize(200, 150);
      w = new PaintAreaWindow(parent, id, size, m_dlg, d.id);
      break;
    }
    case ControlKind::Tree:
      w = new WxTreeView(parent, id, *c.tree);
      break;
    case ControlKind::WebView: {
      w = CreateWebPage(parent, id, m_dlg, d.id);
      if (auto* web = dynamic_cast<WebPagePeer*>(w)) web->LoadAddress(c.text);
      break;
    }
  }
  if (!w) return nullptr;
  if (d.id != -1) m_widgets[d.id] = w;
  m_byIndex[static_cast<size_t>(&c - m_dlg.GetControls().data())] = w;
  for (ControlAspect a : {ControlAspect::Check, ControlAspect::Items, ControlAspect::Range,
                          ControlAspect::DateTime}) {
    Push(c, a);
  }
  if (!c.enabled) w->Disable();
  if (!c.visible) w->Hide();
  BindWidget(w, c);
  return w;
}

void WxDialogPeerImpl::BindWidget(wxWindow* w, const ControlState& c) {
  int32_t id = c.desc.id;
  if (id == -1) return;
  Dialog* dlg = &m_dlg;
  w->Bind(wxEVT_KEY_DOWN, [dlg, id, w](wxKeyEvent& e) {
    bool consumed = false;
    Guarded("key", [&] {
      // The caret moves without telling (arrows, clicks): a hook that edits at the selection
      // reads it as the edit has it now.
      if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
        long from = 0;
        long to = 0;
        edit->GetSelection(&from, &to);
        dlg->SyncEditSelFromWidget(id, static_cast<int32_t>(from), static_cast<int32_t>(to));
      }
      consumed = dlg->RunKeyHook(id, WxDialogKeyCodeOf(e));
      // Enter in a one-line edit is the dialog's own at once: the toolkit would first show the
      // default button pressed for a quarter of a second, and a timekeeper typing bibs feels it.
      if (!consumed && (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) &&
          !e.HasAnyModifiers()) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(w);
            edit != nullptr && !(edit->GetWindowStyleFlag() & wxTE_MULTILINE)) {
          consumed = dlg->PressEnter();
        }
      }
    });
    if (!consumed) e.Skip();
  });
  w->Bind(wxEVT_SET_FOCUS, [dlg, id](wxFocusEvent& e) {
    e.Skip();
    Guarded("focus", [&] {
      if (dlg->GetFocusItem() != id) dlg->SyncFocusFromWidget(id);
    });
  });
  switch (c.desc.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    {
      // The button's click event has no key state: the release of the mouse button that
      // makes the click has it.
      struct Held {
        bool ctrl = false;
        bool shift = false;
      };
      auto keys = std::make_shared<Held>();
      w->Bind(wxEVT_LEFT_UP, [keys](wxMouseEvent& e) {
        keys->ctrl = e.ControlDown();
        keys->shift = e.ShiftDown();
        e.Skip();
      });
      w->Bind(wxEVT_BUTTON, [dlg, id, keys](wxCommandEvent&) {
        const Held held = *keys;
        *keys = Held{};
        Guarded("button", [&] { dlg->SendClick(id, held.ctrl, held.shift); });
      });
      break;
    }
    case ControlKind::CheckBox:
      // A push-like check box: a button that stays pressed while checked.
      w->Bind(wxEVT_TOGGLEBUTTON, [dlg, id, w](wxCommandEvent&) {
        Guarded("push-like check box", [&] {
          dlg->SyncCheckFromWidget(id, static_cast<wxToggleButton*>(w)->GetValue() ? 1 : 0);
          dlg->SendNotify(id, Notify::Clicked);
        });
      });
      w->Bind(wxEVT_CHECKBOX, [dlg, id, w](wxCommandEvent&) {
        Guarded("check box", [&] {
          dlg->SyncCheckFromWidget(
              id, static_cast<int32_t>(static_cast<wxCheckBox*>(w)->Get3StateValue()));
          dlg->SendNotify(id, Notify::Clicked);
        });
      });
      break;
    case ControlKind::RadioButton:
      w->Bind(wxEVT_RADIOBUTTON, [dlg, id](wxCommandEvent&) {
        Guarded("radio", [&] {
          dlg->SyncCheckFromWidget(id, 1);
          dlg->SendNotify(id, Notify::Clicked);
        });
      });
      break;
    case ControlKind::Edit:
      // A click moves the caret without telling: the selection the edit leaves with is the
      // one a button beside it (one that types into it) reads.
      w->Bind(wxEVT_KILL_FOCUS, [dlg, id, w](wxFocusEvent& e) {
        e.Skip();
        Guarded("edit focus", [&] {
          auto* edit = dynamic_cast<wxTextCtrl*>(w);
          if (edit == nullptr) return;
          long from = 0;
          long to = 0;
          edit->GetSelection(&from, &to);
          dlg->SyncEditSelFromWidget(id, static_cast<int32_t>(from), static_cast<int32_t>(to));
        });
      });
      w->Bind(wxEVT_TEXT, [dlg, id, w](wxCommandEvent&) {
        Guarded("edit", [&] {
          auto* edit = static_cast<wxTextCtrl*>(w);
          std::string was = dlg->GetItemText(id);
          std::string now = FromWx(edit->GetValue());
          dlg->SyncTextFromWidget(id, now);
          // GTK moves the caret only after telling of the change: the caret is where the
          // changed part of the text ends.
          size_t shorter = std::min(was.size(), now.size());
          size_t prefix = 0;
          while (prefix < shorter && was[prefix] == now[prefix]) ++prefix;
          size_t suffix = 0;
          while (prefix + suffix < shorter &&
                 was[was.size() - 1 - suffix] == now[now.size() - 1 - suffix]) {
            ++suffix;
          }
          auto caret = static_cast<int32_t>(now.size() - suffix);
          dlg->SyncEditSelFromWidget(id, caret, caret);
          dlg->SendNotify(id, Notify::TextChanged);
        });
      });
      break;
    case ControlKind::ComboEdit:
      w->Bind(wxEVT_TEXT, [dlg, id, w](wxCommandEvent&) {
        Guarded("combo text", [&] {
          dlg->SyncTextFromWidget(id, FromWx(static_cast<wxOwnerDrawnComboBox*>(w)->GetValue()));
          dlg->SendNotify(id, Notify::TextChanged);
        });
      });
      w->Bind(wxEVT_COMBOBOX, [dlg, id](wxCommandEvent& e) {
        Guarded("combo", [&] {
          dlg->SyncSelFromWidget(id, e.GetSelection());
          dlg->SendNotify(id, Notify::SelChanged);
        });
      });
      break;
    case ControlKind::ComboDropList:
      w->Bind(wxEVT_COMBOBOX, [dlg, id](wxCommandEvent& e) {
        Guarded("drop-down list", [&] {
          dlg->SyncSelFromWidget(id, e.GetSelection());
          dlg->SendNotify(id, Notify::SelChanged);
        });
      });
      break;
    case ControlKind::ListBox:
      w->Bind(wxEVT_LISTBOX, [dlg, id](wxCommandEvent& e) {
        Guarded("list box", [&] {
          dlg->SyncSelFromWidget(id, e.GetSelection());
          dlg->SendNotify(id, Notify::SelChanged);
        });
      });
      w->Bind(wxEVT_LISTBOX_DCLICK, [dlg, id](wxCommandEvent&) {
        Guarded("list box", [&] { dlg->SendNotify(id, Notify::DoubleClicked); });
      });
      {
        // The left button for a dialog that drags rows: the press, the moves while held (the
        // toolkit keeps them coming to the list outside it too) and the release.
        auto held = std::make_shared<bool>(false);
        auto report = [dlg, id, w](ListMouse what, const wxMouseEvent& e) {
          const int row = static_cast<wxListBox*>(w)->HitTest(e.GetPosition());
          Guarded("list box mouse",
                  [&] { dlg->UserListMouse(id, what, row == wxNOT_FOUND ? -1 : row); });
        };
        w->Bind(wxEVT_LEFT_DOWN, [dlg, id, held, report](wxMouseEvent& e) {
          e.Skip();
          if (!dlg->HasListMouseHook(id)) return;
          *held = true;
          report(ListMouse::LeftDown, e);
        });
        w->Bind(wxEVT_MOTION, [dlg, id, held, report](wxMouseEvent& e) {
          e.Skip();
          if (!*held || !dlg->HasListMouseHook(id)) return;
          report(ListMouse::Move, e);
        });
        w->Bind(wxEVT_LEFT_UP, [dlg, id, held, report](wxMouseEvent& e) {
          e.Skip();
          if (!*held) return;
          *held = false;
          if (dlg->HasListMouseHook(id)) report(ListMouse::LeftUp, e);
        });
      }
      break;
    case ControlKind::Spin:
      w->Bind(wxEVT_SPIN, [dlg, id](wxSpinEvent& e) {
        Guarded("spin", [&] {
          dlg->SyncPosFromWidget(id, e.GetPosition());
          dlg->SendNotify(id, Notify::PosChanged);
        });
      });
      break;
    case ControlKind::Slider:
      w->Bind(wxEVT_SLIDER, [dlg, id](wxCommandEvent& e) {
        Guarded("slider", [&] {
          dlg->SyncPosFromWidget(id, e.GetInt());
          dlg->SendNotify(id, Notify::PosChanged);
        });
      });
      break;
    case ControlKind::DatePicker:
    case ControlKind::TimePicker:
      w->Bind(c.desc.kind == ControlKind::DatePicker ? wxEVT_DATE_CHANGED : wxEVT_TIME_CHANGED,
              [dlg, id](wxDateEvent& e) {
                Guarded("date", [&] {
                  // The picker shows one half: keep the other half of the value.
                  platform::LocalTime was = dlg->GetDateTime(id);
                  platform::LocalTime now = FromWxDateTime(e.GetDate());
                  if (dlg->Find(id)->desc.kind == ControlKind::DatePicker) {
                    now.hour = was.hour;
                    now.minute = was.minute;
                    now.second = was.second;
                  } else {
                    now.year = was.year;
                    now.month = was.month;
                    now.day = was.day;
                  }
                  dlg->SyncDateTimeFromWidget(id, now);
                  dlg->SendNotify(id, Notify::DateTimeChanged);
                });
              });
      break;
    default:
      break;
  }
}

// The message box: the icon left of the wrapped text and the check box, then one row of
// buttons of one size, centred or right-aligned.
void WxDialogPeerImpl::BuildMessageBox() {
  const DialogTemplate& t = m_dlg.GetTemplate();
  const wxSize unit8 = m_window->ConvertDialogToPixels(wxSize(8, 8));
  const wxSize unit4 = m_window->ConvertDialogToPixels(wxSize(4, 4));
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* content = new wxBoxSizer(wxHORIZONTAL);
  int wrap = t.wrapWidth;
  const wxArtID art = ArtIdOf(t.icon);
  if (!art.empty()) {
    auto* icon = new wxStaticBitmap(m_window, wxID_ANY, wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX));
    content->Add(icon, 0, wxLEFT | wxTOP, unit8.x);
    wrap -= icon->GetBestSize().x + 2 * unit8.x;
  }
  auto* column = new wxBoxSizer(wxVERTICAL);
  std::vector<wxWindow*> buttons;
  for (const ControlState& c : m_dlg.GetControls()) {
    wxWindow* w = CreateWidget(m_window, c);
    if (!w) continue;
    switch (c.desc.kind) {
      case ControlKind::Static: {
        auto* text = static_cast<wxStaticText*>(w);
        if (t.boldText) text->SetFont(text->GetFont().Bold());
        if (t.rightToLeft) text->SetLayoutDirection(wxLayout_RightToLeft);
        text->SetLabelText(ToWx(c.text));  // an ampersand is shown as it is
        if (wrap > 0) text->Wrap(wrap);
        column->Add(text, 0, wxBOTTOM, unit4.y);
        break;
      }
      case ControlKind::PushButton:
      case ControlKind::DefPushButton:
        buttons.push_back(w);
        break;
      default:
        column->Add(w, 0, wxTOP, unit4.y);
        break;
    }
  }
  content->Add(column, 1, wxALL, unit8.x);
  top->Add(content, 1, wxEXPAND);
  // Every button as wide as the widest label, count-down labels included.
  wxSize common = m_window->ConvertDialogToPixels(wxSize(40, 14));
  for (wxWindow* b : buttons) {
    common.IncTo(b->GetBestSize());
  }
  for (const std::string& fit : t.buttonFitTexts) {
    wxSize extent = m_window->GetTextExtent(ToWx(fit));
    common.IncTo(wxSize(extent.x + 2 * unit8.x, extent.y));
  }
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (size_t i = 0; i < buttons.size(); ++i) {
    buttons[i]->SetMinSize(common);
    row->Add(buttons[i], 0, i > 0 ? wxLEFT : 0, unit4.x);
  }
  top->Add(row, 0, (t.buttonsRight ? wxALIGN_RIGHT : wxALIGN_CENTER_HORIZONTAL) | wxALL, unit8.x);
  m_window->SetSizerAndFit(top);
  if (auto* b = dynamic_cast<wxButton*>(m_widgets[m_dlg.GetDefaultButton()])) b->SetDefault();
  m_window->CentreOnParent();
  // The box has no caption to hold: a press anywhere on it (text, icon, free space) drags it.
  for (wxWindow* w : m_window->GetChildren()) {
    if (!dynamic_cast<wxStaticText*>(w) && !dynamic_cast<wxStaticBitmap*>(w)) continue;
    w->Bind(wxEVT_LEFT_DOWN, &WxDialogPeerImpl::OnDragPress, this);
    w->Bind(wxEVT_MOTION, &WxDialogPeerImpl::OnDragMotion, this);
    w->Bind(wxEVT_LEFT_UP, &WxDialogPeerImpl::OnDragRelease, this);
  }
  m_window->Bind(wxEVT_LEFT_DOWN, &WxDialogPeerImpl::OnDragPress, this);
  m_window->Bind(wxEVT_MOTION, &WxDialogPeerImpl::OnDragMotion, this);
  m_window->Bind(wxEVT_LEFT_UP, &WxDialogPeerImpl::OnDragRelease, this);
  if (t.foreground) {
    m_window->Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
      e.Skip();
      if (e.IsShown()) m_window->Raise();
    });
  }
}

void WxDialogPeerImpl::OnDragPress(wxMouseEvent& e) {
  auto* from = static_cast<wxWindow*>(e.GetEventObject());
  m_dragStart = from->ClientToScreen(e.GetPosition());
  m_dragOrigin = m_window->GetPosition();
  m_dragging = true;
  if (!from->HasCapture()) from->CaptureMouse();
}

void WxDialogPeerImpl::OnDragMotion(wxMouseEvent& e) {
  e.Skip();
  if (!m_dragging) return;
  auto* from = static_cast<wxWindow*>(e.GetEventObject());
  m_window->Move(m_dragOrigin + (from->ClientToScreen(e.GetPosition()) - m_dragStart));
}

void WxDialogPeerImpl::OnDragRelease(wxMouseEvent& e) {
  e.Skip();
  m_dragging = false;
  auto* from = static_cast<wxWindow*>(e.GetEventObject());
  if (from->HasCapture()) from->ReleaseMouse();
}

void WxDialogPeerImpl::Build() {
  if (Gone()) return;
  if (m_dlg.GetTemplate().layout == DialogLayout::MessageBox) {
    BuildMessageBox();
    return;
  }
  const std::vector<ControlState>& controls = m_dlg.GetControls();
  std::map<int32_t, std::vector<const ControlState*>> rows;
  // Group boxes by their first row; several starting on one row stand side by side, each
  // holding the controls of its own columns.
  std::map<int32_t, std::vector<const ControlState*>> groupStarts;
  for (const ControlState& c : controls) {
    if (c.desc.kind == ControlKind::GroupBox) {
      groupStarts[c.desc.row].push_back(&c);
    } else {
      rows[c.desc.row].push_back(&c);
    }
  }
  auto* top = new wxBoxSizer(wxVERTICAL);
  wxGridBagSizer* grid = nullptr;
  int32_t gridBase = 0;
  // The grids that hold a control growing with the window; the others keep their own height
  // (a box sizer would make every grid it stretches as tall as the tallest).
  std::set<wxSizer*> growing;
  // Adds one template row to a grid whose first row is `base`: the controls of columns
  // `colFirst` to `colEnd` (excluded), the first of them in the grid's first column.
  auto addRow = [&](wxGridBagSizer* into, wxWindow* parent, int32_t base, int32_t row,
                    int32_t colFirst = 0, int32_t colEnd = INT32_MAX) {
    for (const ControlState* c : rows[row]) {
      if (c->desc.col < colFirst || c->desc.col >= colEnd) continue;
      wxWindow* w = CreateWidget(parent, *c);
      if (!w) continue;
      // A label stands in its cell on the side its text is aligned to; a button that shows a
      // picture only (an arrow, a plus) keeps its own size at the cell's left.
      int flags = wxALL | wxEXPAND;
      const bool pictureButton = (c->desc.kind == ControlKind::PushButton ||
                                  c->desc.kind == ControlKind::DefPushButton) &&
                                 c->text.empty();
      if (pictureButton) flags = wxALL | wxALIGN_CENTER_VERTICAL;
      if (c->desc.kind == ControlKind::Static) {
        flags = wxALL | wxALIGN_CENTER_VERTICAL;
        if (c->desc.style & CS_CENTER)
          flags |= wxALIGN_CENTER_HORIZONTAL;
        else if (c->desc.style & CS_RIGHT)
          flags |= wxALIGN_RIGHT;
      }
      if (c->desc.style & CS_FIXEDSIZE) flags |= wxRESERVE_SPACE_EVEN_IF_HIDDEN;
      // A list box or a list control may run down beside several rows of other controls.
      const bool spans =
          c->desc.kind == ControlKind::ListBox || c->desc.kind == ControlKind::ListControl;
      const int rowSpan = spans ? std::max(c->desc.rowSpan, 1) : 1;
      into->Add(w, wxGBPosition(row - base, c->desc.col - colFirst),
                wxGBSpan(rowSpan, std::max(c->desc.colSpan, 1)), flags, 3);
      if (c->desc.style & CS_EXPAND) {
        int col = c->desc.col - colFirst + std::max(c->desc.colSpan, 1) - 1;
        if (!into->IsColGrowable(col)) into->AddGrowableCol(col, 1);
      }
      bool tall = c->desc.kind == ControlKind::ListControl || c->desc.kind == ControlKind::Tree ||
                  c->desc.kind == ControlKind::WebView || c->desc.kind == ControlKind::PaintArea ||
                  (c->desc.kind == ControlKind::Edit && (c->desc.style & CS_MULTILINE));
      // A tall control grows with its last row: the controls beside it keep their height.
      const int grows = row - base + rowSpan - 1;
      if (tall && (c->desc.style & CS_EXPAND) && !into->IsRowGrowable(grows)) {
        into->AddGrowableRow(grows, 1);
        growing.insert(into);
      }
    }
  };
  std::vector<int32_t> order;
  for (const auto& [row, unused] : rows) order.push_back(row);
  for (const auto& [row, unused] : groupStarts) order.push_back(row);
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  int32_t groupEnd = INT32_MIN;
  for (int32_t row : order) {
    if (row < groupEnd) continue;
    auto g = groupStarts.find(row);
    if (g != groupStarts.end()) {
      std::vector<const ControlState*> boxes = g->second;
      std::sort(boxes.begin(), boxes.end(),
                [](const ControlState* a, const ControlState* b) { return a->desc.col < b->desc.col; });
      const bool sideBySide = boxes.size() > 1;
      wxBoxSizer* across = sideBySide ? new wxBoxSizer(wxHORIZONTAL) : nullptr;
      for (const ControlState* boxState : boxes) {
        const ControlState& box = *boxState;
        auto* boxSizer = new wxStaticBoxSizer(new GroupFrame(m_window, ToWx(box.text)), wxVERTICAL);
        if (box.desc.id != -1) m_widgets[box.desc.id] = boxSizer->GetStaticBox();
        m_byIndex[static_cast<size_t>(&box - controls.data())] = boxSizer->GetStaticBox();
        // A frame hidden by its template stays hidden with the controls it holds.
        if (!box.visible) boxSizer->GetStaticBox()->Hide();
        auto* inner = new wxGridBagSizer(2, 4);
        const int32_t end = row + std::max(box.desc.rowSpan, 1);
        groupEnd = std::max(groupEnd, end);
        const int32_t colFirst = sideBySide ? box.desc.col : 0;
        const int32_t colEnd = sideBySide ? box.desc.col + std::max(box.desc.colSpan, 1) : INT32_MAX;
        for (int32_t r = row; r < end; ++r) {
          if (rows.count(r)) addRow(inner, boxSizer->GetStaticBox(), row, r, colFirst, colEnd);
        }
        boxSizer->Add(inner, 1, wxEXPAND | wxALL, 2);
        if (across)
          across->Add(boxSizer, 1, wxEXPAND | wxALL, 5);
        else
          top->Add(boxSizer, 0, wxEXPAND | wxALL, 5);
      }
      if (across) top->Add(across, 1, wxEXPAND);
      grid = nullptr;
      continue;
    }
    if (!grid) {
      grid = new wxGridBagSizer(2, 4);
      gridBase = row;
      top->Add(grid, 1, wxEXPAND | wxALL, 5);
    }
    addRow(grid, m_window, gridBase, row);
  }
  for (wxSizerItem* item : top->GetChildren()) {
    if (auto* g = dynamic_cast<wxGridBagSizer*>(item->GetSizer()); g && !growing.count(g))
      item->SetProportion(0);
  }
  m_window->SetSizerAndFit(top);
  for (const ControlState& c : controls) {
    if (c.desc.kind == ControlKind::DefPushButton) {
      if (auto* b = dynamic_cast<wxButton*>(m_widgets[c.desc.id])) b->SetDefault();
    }
  }
  BindSurfaceMouse();
  if (!m_dlg.GetIcon().IsEmpty()) IconChanged();
  m_window->Centre();
}

void WxDialogPeerImpl::BindSurfaceMouse() {
  std::vector<wxWindow*> surfaces = {m_window};
  for (size_t i = 0; i < surfaces.size(); ++i) {
    for (wxWindow* child : surfaces[i]->GetChildren()) {
      if (dynamic_cast<wxStaticBox*>(child) || dynamic_cast<wxStaticText*>(child))
        surfaces.push_back(child);
    }
  }
  for (wxWindow* w : surfaces) {
    w->Bind(wxEVT_MOTION, &WxDialogPeerImpl::OnSurfaceMouse, this);
    w->Bind(wxEVT_LEFT_DOWN, &WxDialogPeerImpl::OnSurfaceMouse, this);
  }
}

void WxDialogPeerImpl::OnSurfaceMouse(wxMouseEvent& e) {
  e.Skip();
  if (Gone()) return;
  auto* from = static_cast<wxWindow*>(e.GetEventObject());
  // Counted from the window's corner up through its parents: a group box's own screen position
  // and client origin are off by its caption under GTK, its events' positions are not.
  wxPoint at = e.GetPosition();
  for (wxWindow* w = from; w != nullptr && w != static_cast<wxWindow*>(m_window.get());
       w = w->GetParent())
    at += w->GetPosition();
  // Ctrl as the event carries it: the keyboard state asked apart is unreliable under Wayland.
  const bool ctrl = e.ControlDown() || e.RawControlDown();
  Guarded("dialog mouse", [&] {
    if (e.GetEventType() == wxEVT_LEFT_DOWN)
      m_dlg.UserLButtonDown({at.x, at.y}, ctrl);
    else
      m_dlg.UserMouseMove({at.x, at.y}, ctrl);
  });
}

void WxDialogPeerImpl::IconChanged() {
  if (Gone()) return;
  wxIcon icon;
  if (!m_dlg.GetIcon().IsEmpty()) icon.CopyFromBitmap(BitmapOf(m_dlg.GetIcon()));
  m_window->SetIcon(icon);
}

void WxDialogPeerImpl::HoverWatched(int32_t id) {
  if (Gone() || m_hoverWatched.count(id) != 0) return;
  auto it = m_widgets.find(id);
  if (it == m_widgets.end()) return;
  // Motion too, not only entering and leaving: a control without a window of its own (a
  // picture, a label) gets the toolkit's motion events but no enter or leave event; the
  // window's own surface then tells that the pointer left it.
  if (m_hoverWatched.empty()) {
    m_window->Bind(wxEVT_MOTION, &WxDialogPeerImpl::OnHoverEvent, this);
    m_window->Bind(wxEVT_LEAVE_WINDOW, &WxDialogPeerImpl::OnHoverEvent, this);
  }
  m_hoverWatched.insert(id);
  it->second->Bind(wxEVT_MOTION, &WxDialogPeerImpl::OnHoverEvent, this);
  it->second->Bind(wxEVT_ENTER_WINDOW, &WxDialogPeerImpl::OnHoverEvent, this);
  it->second->Bind(wxEVT_LEAVE_WINDOW, &WxDialogPeerImpl::OnHoverEvent, this);
}

void WxDialogPeerImpl::OnHoverEvent(wxMouseEvent& e) {
  e.Skip();
  if (Gone()) return;
  const auto* from = static_cast<const wxWindow*>(e.GetEventObject());
  int32_t id = -1;
  for (int32_t watched : m_hoverWatched) {
    auto it = m_widgets.find(watched);
    if (it != m_widgets.end() && it->second == from) id = watched;
  }
  if (e.GetEventType() == wxEVT_LEAVE_WINDOW) {
    if (id == -1 || id == m_hovered) SetHovered(-1);
    return;
  }
  SetHovered(id);
}

void WxDialogPeerImpl::SetHovered(int32_t id) {
  if (id == m_hovered) return;
  const int32_t left = m_hovered;
  m_hovered = id;
  const wxPoint at = wxGetMousePosition();
  Guarded("hover", [&] {
    if (left != -1) m_dlg.UserHover(left, false, {at.x, at.y});
    if (id != -1) m_dlg.UserHover(id, true, {at.x, at.y});
  });
}

void WxDialogPeerImpl::OnContextMenuEvent(wxContextMenuEvent& e) {
  if (Gone()) return;
  wxPoint at = e.GetPosition();
  // From the keyboard: at the focused control, else at the window's top-left corner.
  if (at == wxDefaultPosition) {
    const wxWindow* focus = wxWindow::FindFocus();
    at = focus ? focus->GetScreenRect().GetBottomLeft() : m_window->GetScreenPosition();
  }
  Guarded("context menu", [&] { m_dlg.UserContextMenu({at.x, at.y}); });
}

void WxDialogPeerImpl::CursorChanged() {
  if (Gone()) return;
  wxCursor cursor = wxNullCursor;
  switch (m_dlg.GetDialogCursor()) {
    case DialogCursor::Hand:
      cursor = wxCursor(wxCURSOR_HAND);
      break;
    case DialogCursor::NoEntry:
      cursor = wxCursor(wxCURSOR_NO_ENTRY);
      break;
    case DialogCursor::Arrow:
      break;
  }
  if (const Picture& picture = m_dlg.GetDialogCursorPicture(); !picture.IsEmpty()) {
    wxImage image = BitmapOf(picture).ConvertToImage();
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, m_dlg.GetDialogCursorHotSpot().x);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, m_dlg.GetDialogCursorHotSpot().y);
    cursor = wxCursor(image);
  }
  m_window->SetCursor(cursor);
  for (wxWindow* child : m_window->GetChildren()) {
    if (dynamic_cast<wxStaticBox*>(child) || dynamic_cast<wxStaticText*>(child))
      child->SetCursor(cursor);
  }
}

void WxDialogPeerImpl::KeepInsideWorkArea() {
  if (Gone()) return;
  const wxRect work = WorkAreaOf(m_window);
  wxRect rect = m_window->GetRect();
  if (rect.width > work.width || rect.height > work.height) {
    // Smaller than its controls want: the sizers must not grow it back past the screen.
    wxSize min = m_window->GetMinSize();
    min.DecTo(work.GetSize());
    m_window->SetMinSize(min);
    rect.width = std::min(rect.width, work.width);
    rect.height = std::min(rect.height, work.height);
  }
  rect.x = std::clamp(rect.x, work.x, work.GetRight() - rect.width + 1);
  rect.y = std::clamp(rect.y, work.y, work.GetBottom() - rect.height + 1);
  if (rect != m_window->GetRect()) m_window->SetSize(rect);
}

// Whether a window of the program holds the keyboard.
bool HoldsKeyboard(wxWindow* window) {
  auto* top = dynamic_cast<wxTopLevelWindow*>(window);
  return top && top->IsShown() && top->IsActive();
}

// A window of the program closed or hidden while it held the keyboard gives it to the window
// under it, its owner. A window manager would; without one (a timing computer in kiosk mode)
// the keyboard is left to the screen's root, and the keys go wherever the pointer is.
void GiveKeyboardToOwner(wxWindow* window) {
  wxWindow* owner = window->GetParent() ? wxGetTopLevelParent(window->GetParent()) : nullptr;
  auto* top = dynamic_cast<wxTopLevelWindow*>(owner);
  if (!top || !top->IsShown() || HoldsKeyboard(top)) return;
  // The toolkit presents it: raised and given the keyboard, with the control that had it.
  top->Raise();
}

// Puts a shown window above the others without giving it the keyboard.
void RaiseWithoutActivating(wxWindow* window) {
  using WidgetWindow = void* (*)(void*);
  using WindowRaise = void (*)(void*);
  static const auto widgetWindow =
      reinterpret_cast<WidgetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
  static const auto windowRaise =
      reinterpret_cast<WindowRaise>(dlsym(RTLD_DEFAULT, "gdk_window_raise"));
  void* widget = window->GetHandle();
  if (!widgetWindow || !windowRaise || !widget) return;
  if (void* surface = widgetWindow(widget)) windowRaise(surface);
}

void WxDialogPeerImpl::OnActivateKeepingNoKeyboard(wxActivateEvent& e) {
  e.Skip();
  if (!e.GetActive() || Gone()) return;
  // A click activates the window (a window manager does, and the toolkit without one): the keys
  // typed next would be lost to it. Once the toolkit is done with the click, the owner takes the
  // keyboard back and the window is put back above it; a button's click goes on, the pointer's
  // grab being the window's own.
  wxWeakRef<WxDialogWindow> window = m_window;
  m_window->CallAfter([window] {
    if (!window || !window->IsShown() || !HoldsKeyboard(window.get())) return;
    GiveKeyboardToOwner(window.get());
    RaiseWithoutActivating(window.get());
  });
}

void WxDialogPeerImpl::RunModal() {
  if (Gone() || m_dlg.HasEnded()) return;
  KeepInsideWorkArea();
  m_showing = true;
  m_window->ShowModal();
  m_showing = false;
}

// A modeless window owned by a modal one (the main window of a program that runs its main
// window modally) takes input of its own: the toolkit's grab of the modal window holds every
// window of its group, so the modeless one gets a group of its own. This is done once the
// window is shown, and again at each showing: while a modal window runs, wx puts a window whose
// scroll bar is realized (as the window maps) back into its owner's group with a grab of its
// own, which then takes every key and click from the modal window, even once the modeless one
// is hidden. That grab is given back first.
void TakeOutOfModalGrab(wxWindow* window) {
  bool underModal = false;
  for (wxWindow* owner = window->GetParent(); owner && !underModal; owner = owner->GetParent()) {
    auto* dialog = dynamic_cast<wxDialog*>(owner);
    underModal = dialog && dialog->IsModal();
  }
  if (!underModal) return;
  using GroupNew = void* (*)();
  using GroupAdd = void (*)(void*, void*);
  using Unref = void (*)(void*);
  using GrabRemove = void (*)(void*);
  static const auto groupNew = reinterpret_cast<GroupNew>(dlsym(RTLD_DEFAULT, "gtk_window_group_new"));
  static const auto groupAdd =
      reinterpret_cast<GroupAdd>(dlsym(RTLD_DEFAULT, "gtk_window_group_add_window"));
  static const auto unref = reinterpret_cast<Unref>(dlsym(RTLD_DEFAULT, "g_object_unref"));
  static const auto grabRemove =
      reinterpret_cast<GrabRemove>(dlsym(RTLD_DEFAULT, "gtk_grab_remove"));
  void* widget = window->GetHandle();
  if (!groupNew || !groupAdd || !unref || !grabRemove || !widget) return;
  // Nothing when the window holds no grab.
  grabRemove(widget);
  void* group = groupNew();
  groupAdd(group, widget);
  unref(group);  // the window keeps it
}

void WxDialogPeerImpl::ShowModeless() {
  if (Gone()) return;
  KeepInsideWorkArea();
  if (m_dlg.GetTemplate().showWithoutActivating) {
    m_window->ShowWithoutActivating();
  } else {
    m_window->Show();
  }
  TakeOutOfModalGrab(m_window.get());
}

void WxDialogPeerImpl::Push(const ControlState& c, ControlAspect what) {
  auto it = m_widgets.find(c.desc.id);
  if (it == m_widgets.end()) return;
  wxWindow* w = it->second;
  switch (what) {
    case ControlAspect::Text:
      if (auto* web = dynamic_cast<WebPagePeer*>(w)) {
        web->LoadAddress(c.text);
      } else if (auto* t = dynamic_cast<wxTextCtrl*>(w)) {
        t->ChangeValue(ToWx(c.text));
      } else if (auto* cb = dynamic_cast<wxOwnerDrawnComboBox*>(w)) {
        // A list to choose from shows its chosen item, nothing else.
        if (!cb->HasFlag(wxCB_READONLY)) cb->ChangeValue(ToWx(c.text));
      } else if (auto* st = dynamic_cast<wxStaticTextBase*>(w);
                 st && (c.desc.style & CS_FIXEDSIZE)) {
        FitFixedLabel(st, c.text);
      } else if (auto* st = dynamic_cast<wxStaticTextBase*>(w)) {
        // The toolkit sizes a label to its new text at once, from its top-left corner: the
        // room the layout gave it is the size before the change.
        const wxSize have = st->GetSize();
        st->SetLabel(ToWx(c.text));
        const wxSize best = st->GetBestSize();
        // Laid out again only when the text needs more room than it has: a label rewritten
        // many times a second (a progress window's percentage) costs no layout each time, and
        // a shorter text keeps the label's room (a centred text stays centred).
        if (best.x > have.x || best.y > have.y)
          Refit();
        else if (st->GetSize() != have)
          st->SetSize(have);
      } else {
        // A caption that grows (a button that names its detector on a third line) gets its
        // room: the old size would cut it.
        const wxSize have = w->GetSize();
        w->SetLabel(ToWx(c.text));
        if (dynamic_cast<wxAnyButton*>(w) || dynamic_cast<wxCheckBox*>(w) ||
            dynamic_cast<wxRadioButton*>(w)) {
          w->InvalidateBestSize();
          const wxSize best = w->GetBestSize();
          if (best.x > have.x || best.y > have.y) Refit();
        }
      }
      break;
    case ControlAspect::Check:
      if (auto* cb = dynamic_cast<wxCheckBox*>(w)) {
        cb->Set3StateValue(static_cast<wxCheckBoxState>(std::clamp(c.check, 0, 2)));
      } else if (auto* toggle = dynamic_cast<wxToggleButton*>(w)) {
        toggle->SetValue(c.check != 0);
      } else if (auto* rb = dynamic_cast<wxRadioButton*>(w)) {
        rb->SetValue(c.check != 0);
      }
      break;
    case ControlAspect::Enabled:
      w->Enable(c.enabled);
      break;
    case ControlAspect::Visible:
      w->Show(c.visible);
      Refit();
      break;
    case ControlAspect::Items:
      ApplyItems(c, ItemsChange{});
      break;
    case ControlAspect::Selection:
      ShowSelection(c, w, false);
      break;
    case ControlAspect::Range:
    case ControlAspect::Pos: {
      int lower = std::min(c.rangeMin, c.rangeMax);
      int upper = std::max(c.rangeMin, c.rangeMax);
      if (auto* spin = dynamic_cast<wxSpinButton*>(w)) {
        spin->SetRange(lower, upper);
        spin->SetValue(std::clamp(c.pos, lower, upper));
      } else if (auto* gauge = dynamic_cast<wxGauge*>(w)) {
        // The bar wraps past its upper bound, as the original's did.
        int range = std::max(upper - lower, 1);
        gauge->SetRange(range);
        int value = c.pos - lower;
        gauge->SetValue(value == range ? range : ((value % range) + range) % range);
      } else if (auto* slider = dynamic_cast<wxSlider*>(w)) {
        slider->SetRange(lower, upper);
        slider->SetValue(std::clamp(c.pos, lower, upper));
      }
      break;
    }
    case ControlAspect::DateTime:
      if (auto* date = dynamic_cast<DayFirstDatePicker*>(w)) {
        date->SetDate(ToWxDateTime(c.dateTime));
      } else if (auto* time = dynamic_cast<wxTimePickerCtrl*>(w)) {
        time->SetValue(ToWxDateTime(c.dateTime));
      }
      break;
    case ControlAspect::ReadOnly:
      if (auto* t = dynamic_cast<wxTextCtrl*>(w)) t->SetEditable(!c.readOnly);
      break;
    case ControlAspect::EditSel:
      if (auto* t = dynamic_cast<wxTextCtrl*>(w)) {
        t->SetSelection(c.selStart, c.selEnd);
        // Set from within a text change, the toolkit moves the caret after the typed text
        // afterwards: the selection is made again once the change is over, but only on the
        // text it was made for. Keys typed meanwhile stay where the user put them: selecting
        // again would move the caret back and put the next key in front of them.
        long start = c.selStart;
        long end = c.selEnd;
        t->CallAfter([t, start, end, text = t->GetValue()] {
          if (t->GetValue() == text) t->SetSelection(start, end);
        });
      }
      break;
    case ControlAspect::Password:
      RecreateEdit(c);
      break;
    case ControlAspect::Look:
      ApplyLook(c);
      break;
    case ControlAspect::Paint:
      w->Refresh();
      break;
  }
}

void WxDialogPeerImpl::ApplyItems(const ControlState& c, const ItemsChange& change) {
  auto it = m_widgets.find(c.desc.id);
  if (it == m_widgets.end()) return;
  wxWindow* w = it->second;
  auto* items = dynamic_cast<wxItemContainer*>(w);
  if (items == nullptr) return;
  // The toolkit's list knows no tab stops of its own: blanks bring each column of a list box's
  // line there.
  std::vector<int32_t> stops;
  auto* box = dynamic_cast<wxListBox*>(w);
  if (box != nullptr) {
    for (int32_t stop : c.look.tabStops)
      stops.push_back(m_window->ConvertDialogToPixels(wxSize(stop, 0)).x);
  }
  const auto shown = [&](const std::string& item) {
    if (stops.empty()) return ToWx(item);
    return ToWx(ExpandTabStops(item, stops, [box](std::string_view text) {
      return static_cast<int32_t>(box->GetTextExtent(ToWx(std::string(text))).x);
    }));
  };
  const auto count = static_cast<int32_t>(c.items.size());
  const auto had = static_cast<int32_t>(items->GetCount());
  bool whole = change.kind == ItemsChange::Kind::Reset;
  // A change that does not lead from the widget's items to the state's (a change the widget
  // missed) gives the widget the whole list.
  if (change.kind == ItemsChange::Kind::Insert) {
    whole = change.count <= 0 || change.index < 0 || change.index > had ||
            had + change.count != count;
  } else if (change.kind == ItemsChange::Kind::Delete) {
    whole = change.index < 0 || change.index >= had || had - 1 != count;
  }
  auto* drop = dynamic_cast<wxOwnerDrawnComboBox*>(w);
  // The state already holds the change: the drop-down list's own events for it would write it
  // back (emptied, a combo to type in would lose the text the dialog had set).
  std::optional<wxEventBlocker> quiet;
  if (drop != nullptr) {
    quiet.emplace(w, wxEVT_TEXT);
    quiet->Block(wxEVT_COMBOBOX);
  }
  if (whole) {
    wxArrayString all;
    all.reserve(c.items.size());
    for (const std::string& item : c.items) all.Add(shown(item));
    {
      // One batch into a frozen widget: laid out and drawn once.
      wxWindowUpdateLocker frozen(w);
      items->Clear();
      if (!all.IsEmpty()) items->Append(all);
    }
    ShowSelection(c, w, true);
    if (drop != nullptr) FitDropDown(drop);
    return;
  }
  if (change.kind == ItemsChange::Kind::Insert) {
    wxArrayString added;
    for (int32_t i = change.index; i < change.index + change.count; ++i)
      added.Add(shown(c.items[static_cast<size_t>(i)]));
    items->Insert(added, static_cast<unsigned int>(change.index));
    ShowSelection(c, w, false);
    if (drop != nullptr) FitDropDown(drop);
  } else {
    items->Delete(static_cast<unsigned int>(change.index));
    ShowSelection(c, w, false);
  }
}

void WxDialogPeerImpl::ShowSelection(const ControlState& c, wxWindow* w, bool reset) {
  auto* combo = dynamic_cast<wxOwnerDrawnComboBox*>(w);
  if (combo != nullptr && !combo->HasFlag(wxCB_READONLY)) {
    if (c.selection >= 0) {
      if (reset || combo->GetSelection() != c.selection) combo->SetSelection(c.selection);
    } else if (!reset && combo->GetSelection() != wxNOT_FOUND) {
      combo->SetSelection(wxNOT_FOUND);
    }
    // The text typed stays as the state has it, caret and all, when an item comes or goes.
    const wxString text = ToWx(c.text);
    if (reset || combo->GetValue() != text) combo->ChangeValue(text);
  } else if (combo != nullptr) {
    if (reset || combo->GetSelection() != c.selection) combo->SetSelection(c.selection);
  } else if (auto* box = dynamic_cast<wxListBox*>(w)) {
    if (c.selection >= 0) {
      box->SetSelection(c.selection);
    } else {
      box->DeselectAll();
    }
  }
}

void WxDialogPeerImpl::FitDropDown(wxOwnerDrawnComboBox* drop) {
  // A drop-down list is at least as wide as its longest item: a cut item cannot be told from
  // another one. Its list keeps the width of each item: only the items that came are measured.
  drop->InvalidateBestSize();
  const int wide = std::max(120, drop->GetBestSize().x);
  if (wide > drop->GetMinSize().x) drop->SetMinSize(wxSize(wide, -1));
}

void WxDialogPeerImpl::Refit() {
  if (Gone()) return;
  RefitNow();
  // GTK measures a label in a new font only once it applied the font's style, a moment after
  // the change: once more when the changes have come to rest.
  m_refitTimer.StartOnce(40);
}

void WxDialogPeerImpl::RefitNow() {
  // A dialog that places its controls itself keeps them where it put them (the sizers would
  // move them back to the template's grid) and the size the user gave it.
  if (m_dlg.PlacesControls()) return;
  m_window->Layout();
  wxSizer* sizer = m_window->GetSizer();
  if (!sizer) return;
  const wxRect work = WorkAreaOf(m_window);
  wxSize need = sizer->ComputeFittingWindowSize(m_window);
  need.DecTo(work.GetSize());
  const wxSize now = m_window->GetSize();
  wxSize grown = now;
  grown.IncTo(need);
  m_window->SetMinSize(need);
  if (grown == now) return;
  wxRect rect(m_window->GetPosition(), grown);
  // Grown past the work area's right or bottom edge: moved back onto it.
  if (rect.GetRight() > work.GetRight()) rect.x = std::max(work.x, work.GetRight() - rect.width + 1);
  if (rect.GetBottom() > work.GetBottom()) {
    rect.y = std::max(work.y, work.GetBottom() - rect.height + 1);
  }
  m_window->SetSize(rect);
  m_window->Layout();
}

void WxDialogPeerImpl::ReplaceWidget(const ControlState& c, wxWindow* widget) {
  auto it = m_widgets.find(c.desc.id);
  wxWindow* old = it->second;
  if (wxSizer* sizer = old->GetContainingSizer()) sizer->Replace(old, widget, true);
  it->second = widget;
  m_byIndex[static_cast<size_t>(&c - m_dlg.GetControls().data())] = widget;
  // A dialog that places its controls itself lays nothing out again: the new widget takes the
  // old one's place and size.
  if (m_dlg.PlacesControls()) widget->SetSize(old->GetRect());
  widget->Enable(c.enabled);
  widget->Show(c.visible);
  BindWidget(widget, c);
  old->Destroy();
  Refit();
}

void WxDialogPeerImpl::ApplyLook(const ControlState& c) {
  auto it = m_widgets.find(c.desc.id);
  if (it == m_widgets.end()) return;
  const ControlLook& look = c.look;
  // Widgets that the toolkit draws otherwise are made again in their place.
  if (look.swatch && !dynamic_cast<Swatch*>(it->second)) {
    auto* swatch = new Swatch(it->second->GetParent(), it->second->GetId(), it->second->GetSize());
    ReplaceWidget(c, swatch);
    // A swatch that hears clicks (a colour to choose).
    Dialog* dlg = &m_dlg;
    int32_t id = c.desc.id;
    swatch->Bind(wxEVT_LEFT_DOWN, [dlg, id](wxMouseEvent& e) {
      e.Skip();
      Guarded("swatch", [&] {
        if (dlg->GetControlLook(id).clickable) dlg->UserClick(id, e.ControlDown());
      });
    });
    it = m_widgets.find(c.desc.id);
  }
  // Dotted lines and taller items: drawn by the drop-down list itself.
  if (auto* drop = dynamic_cast<DropDownList*>(it->second)) drop->Refresh();
  if (look.clickable && dynamic_cast<wxStaticText*>(it->second)) {
    // The toolkit's label has no window of its own to hear the mouse. A label of fixed size
    // keeps it: an empty one must still be there to click.
    wxWindow* old = it->second;
    const bool fixed = (c.desc.style & CS_FIXEDSIZE) != 0;
    auto* label = new wxGenericStaticText(
        old->GetParent(), old->GetId(), ToWx(c.text), wxDefaultPosition,
        fixed ? old->GetMinSize() : wxDefaultSize,
        (old->GetWindowStyleFlag() & wxALIGN_MASK) | (fixed ? wxST_NO_AUTORESIZE : 0));
    if (fixed) label->SetMinSize(old->GetMinSize());
    ReplaceWidget(c, label);
    Dialog* dlg = &m_dlg;
    int32_t id = c.desc.id;
    // Ctrl as the click's event carries it: the keyboard state asked apart is unreliable.
    label->Bind(wxEVT_LEFT_DOWN, [dlg, id](wxMouseEvent& e) {
      e.Skip();
      Guarded("label", [&] { dlg->UserClick(id, e.ControlDown() || e.RawControlDown()); });
    });
  }
  if (look.pushLike && dynamic_cast<wxCheckBox*>(it->second)) {
    // A push-like check box: a button that stays pressed while checked, showing its picture.
    wxWindow* old = it->second;
    auto* toggle = new wxToggleButton(old->GetParent(), old->GetId(), ToWx(c.text));
    toggle->SetValue(c.check != 0);
    ReplaceWidget(c, toggle);
    it = m_widgets.find(c.desc.id);
  }
  wxWindow* w = m_widgets[c.desc.id];
  if (auto* swatch = dynamic_cast<Swatch*>(w)) swatch->SetColour(look.swatchColor);
  w->SetForegroundColour(look.textColor ? ToColour(*look.textColor) : wxNullColour);
  w->SetBackgroundColour(look.backColor ? ToColour(*look.backColor) : wxNullColour);
  wxFont font = m_window->GetFont();
  if (look.bold) font.SetWeight(wxFONTWEIGHT_BOLD);
  if (look.underline) font.SetUnderlined(true);
  if (look.points > 0) font.SetPointSize(look.points);
  w->SetFont(font);
  // Lines with tabs are laid out again in the list's font.
  if (dynamic_cast<wxListBox*>(w) && !look.tabStops.empty()) Push(c, ControlAspect::Items);
  if (look.tooltip.empty()) {
    w->UnsetToolTip();
  } else {
    w->SetToolTip(ToWx(look.tooltip));
  }
  w->SetCursor(look.handCursor ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
  if (auto* button = dynamic_cast<wxAnyButton*>(w); button && !look.picture.IsEmpty()) {
    button->SetBitmap(BitmapOf(look.picture));
    const Picture& hot = look.hotPicture.IsEmpty() ? look.picture : look.hotPicture;
    button->SetBitmapCurrent(BitmapOf(hot));
    button->SetBitmapPressed(BitmapOf(hot));
    button->SetBitmapPosition(look.pictureSide == PictureSide::Top     ? wxTOP
                              : look.pictureSide == PictureSide::Right ? wxRIGHT
                                                                       : wxLEFT);
  }
  // A picture control shows the program's picture, and may hear clicks (a status icon).
  if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(w)) {
    if (!look.picture.IsEmpty()) bitmap->SetBitmap(BitmapOf(look.picture));
    if (look.clickable && m_clickablePictures.insert(c.desc.id).second) {
      Dialog* dlg = &m_dlg;
      int32_t id = c.desc.id;
      bitmap->Bind(wxEVT_LEFT_DOWN, [dlg, id](wxMouseEvent& e) {
        e.Skip();
        Guarded("picture", [&] { dlg->UserClick(id); });
      });
    }
  }
  // An edit shows its picture inside its right end; where the toolkit cannot, a picture
  // button beside the edit.
  auto* edit = dynamic_cast<wxTextCtrl*>(w);
  bool first = false;
  if (edit && !look.editIcon.IsEmpty() && !m_iconButtons.count(c.desc.id) &&
      SetEntryIcon(edit, BitmapOf(look.editIcon), look.editIconTooltip, first)) {
    if (first) {
      Dialog* dlg = &m_dlg;
      int32_t id = c.desc.id;
      edit->Bind(EVT_ENTRY_ICON_PRESSED, [dlg, id](wxCommandEvent&) {
        Guarded("edit icon", [&] { dlg->UserClickIcon(id); });
      });
    }
  } else if (edit && look.editIcon.IsEmpty() && edit->GetClientObject()) {
    SetEntryIcon(edit, wxNullBitmap, {}, first);  // the picture goes
  } else if (edit && !look.editIcon.IsEmpty()) {
    wxBitmapButton*& icon = m_iconButtons[c.desc.id];
    if (!icon) {
      icon = new wxBitmapButton(edit->GetParent(), wxID_ANY, BitmapOf(look.editIcon),
                                wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
      Dialog* dlg = &m_dlg;
      int32_t id = c.desc.id;
      icon->Bind(wxEVT_BUTTON, [dlg, id](wxCommandEvent&) {
        Guarded("edit icon", [&] { dlg->UserClickIcon(id); });
      });
      if (auto* grid = dynamic_cast<wxGridBagSizer*>(edit->GetContainingSizer())) {
        wxGBPosition pos = grid->GetItemPosition(edit);
        wxGBSpan span = grid->GetItemSpan(edit);
        grid->Detach(edit);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(edit, 1, wxALIGN_CENTER_VERTICAL);
        row->Add(icon, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
        grid->Add(row, pos, span, wxALL | wxEXPAND, 3);
      }
    } else {
      icon->SetBitmap(BitmapOf(look.editIcon));
    }
    if (look.editIconTooltip.empty()) {
      icon->UnsetToolTip();
    } else {
      icon->SetToolTip(ToWx(look.editIconTooltip));
    }
  }
  w->Refresh();
  Refit();
}

// GTK cannot switch an entry between masked and clear: the edit is made again in its place.
void WxDialogPeerImpl::RecreateEdit(const ControlState& c) {
  auto it = m_widgets.find(c.desc.id);
  auto* old = dynamic_cast<wxTextCtrl*>(it->second);
  if (!old) return;
  auto* edit = new wxTextCtrl(old->GetParent(), old->GetId(), ToWx(c.text), wxDefaultPosition,
                              old->GetSize(), EditStyle(c));
  if (wxSizer* sizer = old->GetContainingSizer()) sizer->Replace(old, edit, true);
  it->second = edit;
  m_byIndex[static_cast<size_t>(&c - m_dlg.GetControls().data())] = edit;
  edit->Enable(c.enabled);
  edit->Show(c.visible);
  BindWidget(edit, c);
  old->Destroy();
  // The new entry shows the picture again.
  if (!c.look.editIcon.IsEmpty()) ApplyLook(c);
  Refit();
}

void WxDialogPeerImpl::ControlChanged(int32_t id, ControlAspect what) {
  if (Gone()) return;
  if (const ControlState* c = m_dlg.Find(id)) Push(*c, what);
}

void WxDialogPeerImpl::ItemsChanged(int32_t id, const ItemsChange& change) {
  if (Gone()) return;
  if (const ControlState* c = m_dlg.Find(id)) ApplyItems(*c, change);
}

void WxDialogPeerImpl::CaptionChanged() {
  if (!Gone()) m_window->SetTitle(ToWx(m_dlg.GetWindowText()));
}

// A program's own focus call. An edit given the keyboard, or given it again, keeps its text, its
// selection and its caret: the toolkit's entry selects its whole text whenever it takes the
// focus, even the focus it has, so that the next key would replace a half-typed bib. Tab
// navigation goes through the toolkit and still selects; a window that wants the text selected
// says so (SetEditSel).
void WxDialogPeerImpl::FocusChanged(int32_t id) {
  if (Gone()) return;
  auto it = m_widgets.find(id);
  if (it == m_widgets.end()) return;
  wxWindow* w = it->second;
  auto* edit = dynamic_cast<wxTextCtrl*>(w);
  if (!edit) {
    w->SetFocus();
    return;
  }
  long from = 0, to = 0;
  edit->GetSelection(&from, &to);
  const long caret = edit->GetInsertionPoint();
  w->SetFocus();
  // The caret stays at the end of the selection it was on.
  edit->SetSelection(caret == from ? to : from, caret);
}

void WxDialogPeerImpl::DefaultButtonChanged(int32_t id) {
  if (Gone()) return;
  auto it = m_widgets.find(id);
  if (it == m_widgets.end()) return;
  if (auto* b = dynamic_cast<wxButton*>(it->second)) b->SetDefault();
}

void WxDialogPeerImpl::Ended(int32_t code) {
  if (Gone()) return;
  if (m_window->IsModal()) {
    m_window->EndModal(code);
  } else {
    const bool keyboard = HoldsKeyboard(m_window.get());
    m_window->Hide();
    if (keyboard) GiveKeyboardToOwner(m_window.get());
  }
}

platform::Rect WxDialogPeerImpl::GetWindowRect() const {
  return Gone() ? platform::Rect{} : ToRect(m_window->GetScreenRect());
}

platform::Point WxDialogPeerImpl::GetClientOrigin() const {
  const wxPoint p = m_window->ClientToScreen(wxPoint(0, 0));
  return {p.x, p.y};
}

std::optional<platform::Rect> WxDialogPeerImpl::GetControlClientRect(int32_t id) const {
  auto it = m_widgets.find(id);
  if (it == m_widgets.end()) return std::nullopt;
  const wxRect screen = it->second->GetScreenRect();
  const wxPoint origin = m_window->ClientToScreen(wxPoint(0, 0));
  return platform::Rect{screen.x - origin.x, screen.y - origin.y, screen.x - origin.x + screen.width,
                        screen.y - origin.y + screen.height};
}

std::optional<platform::Size> WxDialogPeerImpl::DialogUnitsToPixels(platform::Size units) const {
  if (Gone()) return std::nullopt;
  const wxSize px = m_window->ConvertDialogToPixels(wxSize(units.cx, units.cy));
  return platform::Size{px.x, px.y};
}

void WxDialogPeerImpl::MoveWindow(const platform::Rect& rect) {
  if (Gone()) return;
  m_window->SetSize(rect.left, rect.top, rect.Width(), rect.Height());
  // The toolkit keeps the client size the dialog was first fitted to as the natural size of its
  // client area, and gives the window that size back at its next layout: a dialog that hides a
  // part of itself and narrows would open out again at once. The size the dialog chose is the
  // natural one from now on.
  using SetSizeRequest = void (*)(void*, int, int);
  static const auto setSizeRequest =
      reinterpret_cast<SetSizeRequest>(dlsym(RTLD_DEFAULT, "gtk_widget_set_size_request"));
  if (setSizeRequest != nullptr && m_window->m_wxwindow != nullptr) {
    const wxSize client = m_window->GetClientSize();
    setSizeRequest(m_window->m_wxwindow, client.x, client.y);
  }
}

void WxDialogPeerImpl::EnableWindow(bool enable) {
  if (!Gone()) m_window->Enable(enable);
}

namespace {

// Offset of a widget's parent's client area in the dialog's client area (group boxes are
// parents of their controls).
wxPoint ParentOffset(const wxWindow* w, const wxWindow* dialog) {
  wxPoint offset(0, 0);
  for (const wxWindow* p = w->GetParent(); p && p != dialog; p = p->GetParent()) {
    offset += p->GetPosition() + p->GetClientAreaOrigin();
  }
  return offset;
}

// Rectangle of a widget in the dialog's client area.
platform::Rect WidgetRect(const wxWindow* w, const wxWindow* dialog) {
  const wxRect r = w->GetRect();
  const wxPoint at = r.GetPosition() + ParentOffset(w, dialog);
  return {at.x, at.y, at.x + r.width, at.y + r.height};
}

void MoveWidget(wxWindow* w, const wxWindow* dialog, const platform::Rect& rect) {
  const wxPoint at = wxPoint(rect.left, rect.top) - ParentOffset(w, dialog);
  w->SetSize(at.x, at.y, rect.Width(), rect.Height(), wxSIZE_ALLOW_MINUS_ONE);
}

}  // namespace

bool WxDialogPeerImpl::GetControlRect(int32_t id, platform::Rect& rect) const {
  if (Gone()) return false;
  auto it = m_widgets.find(id);
  if (it == m_widgets.end()) return false;
  rect = WidgetRect(it->second, m_window);
  return true;
}

void WxDialogPeerImpl::MoveControl(int32_t id, const platform::Rect& rect) {
  if (Gone()) return;
  auto it = m_widgets.find(id);
  if (it != m_widgets.end()) MoveWidget(it->second, m_window, rect);
}

bool WxDialogPeerImpl::GetControlRectAt(size_t index, platform::Rect& rect) const {
  if (Gone()) return false;
  auto it = m_byIndex.find(index);
  if (it == m_byIndex.end()) return false;
  rect = WidgetRect(it->second, m_window);
  return true;
}

void WxDialogPeerImpl::MoveControlAt(size_t index, const platform::Rect& rect) {
  if (Gone()) return;
  auto it = m_byIndex.find(index);
  if (it != m_byIndex.end()) MoveWidget(it->second, m_window, rect);
}

bool WxDialogPeerImpl::GetClientSize(platform::Size& size) const {
  if (Gone()) return false;
  const wxSize client = m_window->GetClientSize();
  size = {client.x, client.y};
  return true;
}

void WxDialogPeerImpl::FrameChanged() {
  if (Gone()) return;
  long style = m_window->GetWindowStyleFlag() & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX | wxMINIMIZE_BOX);
  if (m_dlg.HasResizingFrame()) style |= wxRESIZE_BORDER;
  if (m_dlg.HasMaximizeBox()) style |= wxMAXIMIZE_BOX | wxMINIMIZE_BOX;
  m_window->SetWindowStyleFlag(style);
  const MinMaxInfo info = m_dlg.QueryMinMaxInfo();
  const wxSize min = info.minTrack.cx > 0 ? wxSize(info.minTrack.cx, info.minTrack.cy)
                                          : wxDefaultSize;
  const wxSize max = info.maxTrack.cx > 0 ? wxSize(info.maxTrack.cx, info.maxTrack.cy)
                                          : wxDefaultSize;
  m_window->SetSizeHints(min, max);
  PlaceGrip();
  m_window->Refresh();
}

void WxDialogPeerImpl::ShowWindow(bool show) {
  if (Gone() || m_window->IsModal()) return;
  if (show && !m_window->IsShown()) KeepInsideWorkArea();
  if (show && m_dlg.GetTemplate().showWithoutActivating) {
    m_window->ShowWithoutActivating();
    TakeOutOfModalGrab(m_window.get());
    return;
  }
  const bool keyboard = !show && HoldsKeyboard(m_window.get());
  m_window->Show(show);
  if (!show) {
    if (keyboard) GiveKeyboardToOwner(m_window.get());
    return;
  }
  m_window->Raise();
  TakeOutOfModalGrab(m_window.get());
}

void WxDialogPeerImpl::SetTopmost(bool topmost) {
  if (Gone()) return;
  // The toolkit asks the window manager to keep the window above the others; place and
  // size stay as they are.
  long style = m_window->GetWindowStyleFlag();
  style = topmost ? (style | wxSTAY_ON_TOP) : (style & ~static_cast<long>(wxSTAY_ON_TOP));
  m_window->SetWindowStyleFlag(style);
}

void WxDialogPeerImpl::SetOpacity(uint8_t alpha) {
  if (Gone()) return;
  // Without a compositing window manager the window stays opaque: nothing else to do.
  if (m_window->CanSetTransparent()) m_window->SetTransparent(alpha);
}

}  // namespace

std::unique_ptr<DialogPeer> MakeDialogPeer(Dialog& dlg, wxWindow* parent) {
  return std::make_unique<WxDialogPeerImpl>(dlg, parent);
}

void BuildDialogPeer(Dialog& dlg) {
  if (auto* peer = dynamic_cast<WxDialogPeerImpl*>(dlg.GetPeer())) peer->Build();
}

void ShowDialogPeer(Dialog& dlg, bool modal) {
  auto* peer = dynamic_cast<WxDialogPeerImpl*>(dlg.GetPeer());
  if (!peer) return;
  if (modal) {
    peer->RunModal();
  } else {
    peer->ShowModeless();
  }
}

}  // namespace ui::wx
