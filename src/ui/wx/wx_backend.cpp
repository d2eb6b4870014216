#include "ui/wx/wx_backend.h"

#include <dlfcn.h>
#include <wx/artprov.h>
#include <wx/clipbrd.h>
#include <wx/colordlg.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/fontdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/utils.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <unordered_map>

#include "ui/backend.h"
#include "ui/custom_window.h"
#include "ui/dialog.h"
#include "ui/document_window.h"
#include "ui/end_signals.h"
#include "ui/frame.h"
#include "ui/key_filter.h"
#include "ui/menu.h"
#include "ui/popup.h"
#include "ui/services.h"
#include "ui/wx/wx_internal.h"
#include "ui/wx/wx_surface.h"

namespace ui::wx {

namespace {

// Players that tests queued for the next modal dialogs and program-drawn menus.
std::deque<std::function<void(Dialog&)>> g_dialogPlayers;
std::deque<std::function<platform::Point(const MenuView&)>> g_menuPlayers;
std::deque<std::function<int32_t()>> g_nativeMenuPlayers;

// GTK is loaded with the toolkit; its headers are not needed for the few calls of the tests'
// players.
template <typename F>
F GtkCall(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

// Plays a toolkit popup menu once it is on screen: the player runs, then the menu closes.
class NativeMenuPlay : public wxTimer {
 public:
  NativeMenuPlay(wxMenu& menu, std::function<int32_t()> play)
      : m_menu(menu), m_play(std::move(play)) {
    Start(50);
  }
  void Notify() override {
    using Mapped = int (*)(void*);
    using Popdown = void (*)(void*);
    static const auto mapped = GtkCall<Mapped>("gtk_widget_get_mapped");
    static const auto popdown = GtkCall<Popdown>("gtk_menu_popdown");
    if (!m_play || !mapped || !popdown) {
      Stop();
      return;
    }
    if (m_menu.m_menu == nullptr || !mapped(m_menu.m_menu)) return;
    Stop();
    // The menu is on screen; let it paint before the player looks at it.
    wxYield();
    auto play = std::move(m_play);
    m_play = nullptr;
    Guarded("menu player", [&] { m_chosen = play(); });
    popdown(m_menu.m_menu);
  }
  int32_t Chosen() const { return m_chosen; }

 private:
  wxMenu& m_menu;
  std::function<int32_t()> m_play;
  int32_t m_chosen = 0;
};


// The window message that a key, button or pointer event was, 0 for other events.
uint32_t MessageOf(const wxEvent& event) {
  const wxEventType type = event.GetEventType();
  if (type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP) {
    const auto& key = static_cast<const wxKeyEvent&>(event);
    const bool sys = key.AltDown() || key.GetKeyCode() == WXK_F10;
    if (type == wxEVT_KEY_DOWN) return sys ? WM_SYSKEYDOWN : WM_KEYDOWN;
    return sys ? WM_SYSKEYUP : WM_KEYUP;
  }
  if (type == wxEVT_LEFT_DOWN) return WM_LBUTTONDOWN;
  if (type == wxEVT_RIGHT_DOWN) return WM_RBUTTONDOWN;
  if (type == wxEVT_MIDDLE_DOWN) return WM_MBUTTONDOWN;
  if (type == wxEVT_LEFT_UP) return WM_LBUTTONUP;
  if (type == wxEVT_RIGHT_UP) return WM_RBUTTONUP;
  if (type == wxEVT_MIDDLE_UP) return WM_MBUTTONUP;
  if (type == wxEVT_MOTION) return WM_MOUSEMOVE;
  return 0;
}

// The virtual-key code of a key: the keypad digits as VK_NUMPAD0 + n, letters and digits as
// themselves, other keys as the toolkit's code (no filter of the program looks at them).
int32_t VirtualKeyOf(int code) {
  if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9) return VK_NUMPAD0 + (code - WXK_NUMPAD0);
  return code;
}

class App : public wxApp {
 public:
  // The program reads its own command line; the toolkit's parser stays out of it.
  bool OnInit() override { return true; }

  // Every input event goes to the program's input observers once the window has handled it:
  // an observer may close that very window, which must not go while its event runs.
  int FilterEvent(wxEvent& event) override {
    // The program's key filter sees a key before any window and may swallow it (Ctrl and the
    // keypad digits record times wherever the focus is).
    const wxEventType type = event.GetEventType();
    if ((type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP) && HasKeyFilter()) {
      const auto& key = static_cast<const wxKeyEvent&>(event);
      KeyStroke stroke;
      stroke.key = VirtualKeyOf(key.GetKeyCode());
      stroke.down = type == wxEVT_KEY_DOWN;
      stroke.repeat = stroke.down && IsRepeat(key.GetKeyCode());
      if (!stroke.down) m_keysDown.erase(key.GetKeyCode());
      stroke.ctrl = key.RawControlDown() || key.ControlDown();
      bool swallowed = false;
      Guarded("key filter", [&] { swallowed = RunKeyFilter(stroke); });
      if (swallowed) return Event_Processed;
    }
    if (const uint32_t message = MessageOf(event)) {
      const wxPoint at = wxGetMousePosition();
      // Numbered now, as it arrives: a balloon that the window's own handling of this event
      // launches (a refusal on a click) must not take the event for a later one.
      const InputEvent input{message, {at.x, at.y}, nullptr, GetBackend().TakeInputSequence()};
      CallAfter([input] { Guarded("input observer", [&] { GetBackend().RunInputObservers(input); }); });
    }
    return Event_Skip;
  }

 private:
  // GTK marks no key event as a repeat (the toolkit's flag is left unset there): a press of a
  // key that is still down, within a second of its last press, is the keyboard repeating it.
  // A release that went to another program leaves the key "down" here: the toolkit's own state
  // of the key decides then, so that a quick second press after a missed release (a time taken
  // on the keypad) is never lost as a repeat.
  bool IsRepeat(int code) {
    const auto now = std::chrono::steady_clock::now();
    const auto [at, added] = m_keysDown.try_emplace(code, now);
    const bool repeat = !added && now - at->second < std::chrono::seconds(1) && IsKeyDownNow(code);
    at->second = now;
    return repeat;
  }
  static bool IsKeyDownNow(int code) {
    bool down = true;
    Guarded("key state", [&] { down = wxGetKeyState(static_cast<wxKeyCode>(code)); });
    return down;
  }

  std::unordered_map<int, std::chrono::steady_clock::time_point> m_keysDown;
};

// Set once the session or a service manager asked the program to end: from then on no dialog
// or message box opens (each answers as if cancelled at once) and the main loop does not wait.
bool g_bEnding = false;

// Brings CloseMainWindows back once the modal loops it found running have returned.
std::unique_ptr<wxTimer> g_closeRetry;
// Brings EndModalDialogs back once the loop of the dialog it ended, the one running then,
// has returned.
std::unique_ptr<wxTimer> g_endModalRetry;
const wxEventLoopBase* g_endModalLoop = nullptr;

// Closes every main window as its close box does; once the program is ending, a window that
// stays (its owner refused) no longer keeps the main loop running. Called while a modal loop
// still runs (a dialog just told to end has not returned yet), it waits for that loop: the main
// loop cannot be ended from inside another, and no window is closed under a dialog's code.
void CloseMainWindows() {
  // Before the main loop runs (a box of the start-up), any loop running is a modal one: the
  // main windows close once it has returned, never under the box, which is their child.
  const wxEventLoopBase* active = wxEventLoopBase::GetActive();
  if (wxTheApp && active != nullptr && active != wxTheApp->GetMainLoop()) {
    if (!g_closeRetry) {
      g_closeRetry = std::make_unique<wxTimer>();
      g_closeRetry->Bind(wxEVT_TIMER, [](wxTimerEvent&) { CloseMainWindows(); });
    }
    g_closeRetry->StartOnce(20);
    return;
  }
  for (wxWindow* window : wxTopLevelWindows) {
    auto* frame = dynamic_cast<wxFrame*>(window);
    if (frame && !frame->IsBeingDeleted()) frame->Close();
  }
  if (wxTheApp && wxTheApp->IsMainLoopRunning()) wxTheApp->ExitMainLoop();
}

// Ends the innermost modal dialog as cancelled, then the one around it once the inner one's
// loop has returned, and so on outwards. The toolkit ends the innermost loop whichever dialog
// is told to end: a dialog around an open message box (a main window that is itself a modal
// dialog, asking whether to quit) told at the same time would be hidden, its loop still running,
// and the program would wait on it for ever. A dialog opened inside another is made after it.
void EndModalDialogs() {
  wxDialog* innermost = nullptr;
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog && dialog->IsModal()) innermost = dialog;
  }
  if (!innermost) {
    // A chooser of the system (files, folders) runs a loop that the toolkit lists as no modal
    // dialog: that loop ends, and the chooser answers as cancelled.
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    if (active != nullptr && wxTheApp && active != wxTheApp->GetMainLoop()) active->Exit();
    return;
  }
  g_endModalLoop = wxEventLoopBase::GetActive();
  innermost->EndModal(wxID_CANCEL);
  if (!g_endModalRetry) {
    g_endModalRetry = std::make_unique<wxTimer>();
    g_endModalRetry->Bind(wxEVT_TIMER, [](wxTimerEvent&) {
      if (wxEventLoopBase::GetActive() == g_endModalLoop) {
        g_endModalRetry->StartOnce(20);
        return;
      }
      EndModalDialogs();
    });
  }
  g_endModalRetry->StartOnce(20);
}

// The session or a service manager asks the program to end (SIGTERM): every modal loop ends as
// if cancelled, whatever is open (splash, dialog, message box, start-up not finished yet), and
// the main windows close once those loops have returned, so that no window is destroyed under
// code that still runs in it.
void RequestClose() {
  g_bEnding = true;
  SetClosingForQuestions(true);
  EndModalDialogs();
  wxTheApp->CallAfter([] { CloseMainWindows(); });
}

// Popup entries get toolkit ids from 1 in order (the toolkit refuses ids from 0x7FFF on);
// `commands` maps them back.
wxMenu* BuildPopup(const std::vector<MenuItem>& items, std::vector<int32_t>& commands) {
  auto* menu = new wxMenu;
  for (const MenuItem& item : items) {
    if (item.separator) {
      menu->AppendSeparator();
      continue;
    }
    if (item.newColumn) menu->Break();
    if (item.IsSubMenu()) {
      menu->AppendSubMenu(BuildPopup(item.subMenu, commands), ToWx(item.text))
          ->Enable(item.enabled);
      continue;
    }
    commands.push_back(item.id);
    // An entry of no text is still an entry (wx takes an empty label for a stock one).
    const wxString label = item.text.empty() ? wxString(" ") : ToWx(item.text);
    wxMenuItem* entry = menu->Append(MenuIdOfIndex(commands.size()), label, wxEmptyString,
                                     item.checked ? wxITEM_CHECK : wxITEM_NORMAL);
    if (item.checked) entry->Check(true);
    entry->Enable(item.enabled);
  }
  return menu;
}

// A popup menu whose entries start new columns: GTK lays every menu out in one column, so the
// program lays this one out itself. Entries of one column stand under each other, the columns
// side by side. Ends with the chosen entry's command index (from 1), 0 when dismissed.
class ColumnMenuWindow : public wxDialog {
 public:
  ColumnMenuWindow(wxWindow* parent, const std::vector<MenuItem>& items,
                   std::vector<int32_t>& commands)
      : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxBORDER_SIMPLE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const int line = GetCharHeight() + 8;
    const int check = GetCharHeight() + 6;
    int x = 0, y = 0, columnWidth = 0, height = 0;
    // Texts after a tab stand in a right-hand part of the column, one edge for all of them.
    int leftWidth = 0, rightWidth = 0;
    size_t columnStart = 0;
    // A menu higher than the screen goes on in a column beside, as a long list of variables
    // does: no entry is left below the screen's foot.
    const int screen = wxDisplay::GetFromWindow(parent);
    const int tallest =
        wxDisplay(screen == wxNOT_FOUND ? 0u : static_cast<unsigned>(screen)).GetClientArea().height -
        4;
    auto endColumn = [&] {
      if (rightWidth > 0) {
        columnWidth = std::max(columnWidth, check + leftWidth + 24 + rightWidth + 16);
      }
      for (size_t i = columnStart; i < m_entries.size(); ++i) {
        m_entries[i].rect.width = columnWidth;
        m_entries[i].rightX = check + leftWidth + 24;
      }
      x += columnWidth;
      columnWidth = 0;
      leftWidth = 0;
      rightWidth = 0;
      y = 0;
      columnStart = m_entries.size();
    };
    for (const MenuItem& item : items) {
      const int h = item.separator ? 7 : line;
      if ((item.newColumn || (y > 0 && y + h > tallest)) && !m_entries.empty()) endColumn();
      Entry e;
      e.separator = item.separator;
      e.text = ToWx(item.text);
      e.text.Replace("&", "");
      if (const int tab = e.text.Find('\t'); tab != wxNOT_FOUND) {
        e.right = e.text.Mid(static_cast<size_t>(tab) + 1);
        e.text.Truncate(static_cast<size_t>(tab));
        leftWidth = std::max(leftWidth, GetTextExtent(e.text).x);
        rightWidth = std::max(rightWidth, GetTextExtent(e.right).x);
      }
      e.checked = item.checked;
      e.enabled = item.enabled && !item.separator && !item.IsSubMenu();
      if (!item.separator && !item.IsSubMenu()) {
        commands.push_back(item.id);
        e.command = MenuIdOfIndex(commands.size());
      }
      e.rect = wxRect(x, y, 0, h);
      columnWidth = std::max(columnWidth, item.separator ? 0 : check + GetTextExtent(e.text).x + 16);
      y += h;
      height = std::max(height, y);
      m_entries.push_back(std::move(e));
    }
    endColumn();
    // Columns wider together than the screen give up width in proportion, from their texts'
    // ends (drawn shortened): the whole menu stays on the screen.
    const int widest =
        wxDisplay(screen == wxNOT_FOUND ? 0u : static_cast<unsigned>(screen)).GetClientArea().width -
        4;
    if (x > widest && widest > 0) {
      const int excess = x - widest;
      const int total = x;
      int left = 0, columnLeft = -1, newLeft = 0, width = 0;
      for (Entry& e : m_entries) {
        if (e.rect.x != columnLeft) {
          newLeft = left;
          columnLeft = e.rect.x;
          width = e.rect.width - (excess * e.rect.width + total - 1) / total;
          left += width;
        }
        e.rect.x = newLeft;
        e.rect.width = width;
        e.rightX = std::min(e.rightX, width * 2 / 3);
      }
      x = left;
    }
    SetClientSize(std::max(x, 1), std::max(height, 1));
    Bind(wxEVT_PAINT, &ColumnMenuWindow::OnPaint, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { SetHot(EntryAt(e.GetPosition())); });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { SetHot(-1); });
    // A release on an entry chooses it (the right button too: the menu opens on a right
    // click); a press outside the menu dismisses it, as Escape does.
    Bind(wxEVT_LEFT_UP, &ColumnMenuWindow::OnRelease, this);
    Bind(wxEVT_RIGHT_UP, &ColumnMenuWindow::OnRelease, this);
    Bind(wxEVT_LEFT_DOWN, &ColumnMenuWindow::OnPress, this);
    Bind(wxEVT_RIGHT_DOWN, &ColumnMenuWindow::OnPress, this);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
      if (e.GetKeyCode() == WXK_ESCAPE) {
        End(0);
        return;
      }
      e.Skip();
    });
    // The pointer belongs to the menu while it is open: presses elsewhere reach it.
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
      e.Skip();
      if (e.IsShown()) CallAfter([this] {
          if (IsModal() && !HasCapture()) CaptureMouse();
        });
    });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { End(0); });
  }

  /// What a test sees: the window and the entries on screen, with their commands.
  MenuView View(const std::vector<int32_t>& commands) const {
    MenuView view;
    view.window = ToRect(GetScreenRect());
    std::set<int> lefts;
    const wxPoint origin = ClientToScreen(wxPoint(0, 0));
    for (const Entry& e : m_entries) {
      lefts.insert(e.rect.x);
      if (e.command <= 0) continue;
      const wxRect r(e.rect.GetPosition() + origin, e.rect.GetSize());
      view.entries.emplace_back(commands[MenuIndexOfId(e.command) - 1], ToRect(r));
    }
    view.columns = static_cast<int>(lefts.size());
    return view;
  }
  /// A left click at a screen point, as the pointer gives it.
  void ClickAt(const wxPoint& screen) {
    const wxPoint at = ScreenToClient(screen);
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent e(type);
      e.m_x = at.x;
      e.m_y = at.y;
      e.SetEventObject(this);
      GetEventHandler()->ProcessEvent(e);
      if (!IsModal()) break;
    }
  }

 private:
  struct Entry {
    wxString text;
    wxString right;  // the part after a tab
    int rightX = 0;  // where it starts, from the column's left edge
    wxRect rect;
    int command = 0;
    bool separator = false;
    bool checked = false;
    bool enabled = false;
  };

  int EntryAt(const wxPoint& at) const {
    for (size_t i = 0; i < m_entries.size(); ++i) {
      if (m_entries[i].rect.Contains(at)) return static_cast<int>(i);
    }
    return -1;
  }
  void SetHot(int hot) {
    if (hot == m_hot) return;
    m_hot = hot;
    Refresh();
  }
  void End(int command) {
    if (HasCapture()) ReleaseMouse();
    if (IsModal()) EndModal(command);
  }
  void OnPress(wxMouseEvent& e) {
    if (!GetClientRect().Contains(e.GetPosition())) End(0);
  }
  void OnRelease(wxMouseEvent& e) {
    const int at = EntryAt(e.GetPosition());
    if (at >= 0 && m_entries[static_cast<size_t>(at)].enabled) {
      End(m_entries[static_cast<size_t>(at)].command);
    }
  }
  void OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetFont(GetFont());
    const wxColour back = wxSystemSettings::GetColour(wxSYS_COLOUR_MENU);
    dc.SetBackground(wxBrush(back));
    dc.Clear();
    const int check = GetCharHeight() + 6;
    for (size_t i = 0; i < m_entries.size(); ++i) {
      const Entry& e = m_entries[i];
      if (e.separator) {
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW)));
        const int y = e.rect.y + e.rect.height / 2;
        dc.DrawLine(e.rect.x + 4, y, e.rect.GetRight() - 4, y);
        continue;
      }
      const bool hot = static_cast<int>(i) == m_hot && e.enabled;
      if (hot) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
        dc.DrawRectangle(e.rect);
      }
      dc.SetTextForeground(!e.enabled ? wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)
                           : hot      ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                      : wxSystemSettings::GetColour(wxSYS_COLOUR_MENUTEXT));
      const int textY = e.rect.y + (e.rect.height - GetCharHeight()) / 2;
      if (e.checked) {
        // A tick drawn with two strokes.
        dc.SetPen(wxPen(dc.GetTextForeground(), 2));
        const int cx = e.rect.x + check / 2, cy = e.rect.y + e.rect.height / 2;
        dc.DrawLine(cx - 4, cy, cx - 1, cy + 3);
        dc.DrawLine(cx - 1, cy + 3, cx + 5, cy - 4);
      }
      const int leftRoom = (e.right.empty() ? e.rect.width : e.rightX) - check - 8;
      dc.DrawText(wxControl::Ellipsize(e.text, dc, wxELLIPSIZE_END, leftRoom), e.rect.x + check,
                  textY);
      if (!e.right.empty()) {
        dc.DrawText(
            wxControl::Ellipsize(e.right, dc, wxELLIPSIZE_END, e.rect.width - e.rightX - 8),
            e.rect.x + e.rightX, textY);
      }
    }
  }

  std::vector<Entry> m_entries;
  int m_hot = -1;
};

// A timer of the program: runs its call on the user-interface thread.
class ProgramTimer : public wxTimer {
 public:
  explicit ProgramTimer(std::function<void()> fire) : m_fire(std::move(fire)) {}
  void Notify() override {
    // The call may kill or re-arm this very timer: keep the call alive meanwhile.
    std::function<void()> fire = m_fire;
    Guarded("timer", fire);
  }

 private:
  std::function<void()> m_fire;
};

class WxBackend : public Backend {
 public:
  WxBackend() : m_uiThread(std::this_thread::get_id()) {}
  ~WxBackend() override { m_timers.clear(); }

  int MessageBox(Window* owner, const std::string& text, const std::string& caption,
                 uint32_t style) override;
  std::optional<FileChoice> PromptForFile(Window* owner, const FileDialogOptions& options) override;
  bool IsKeyDown(int key) override;
  platform::Point GetMessagePoint() override;
  std::optional<std::string> PromptForFolder(Window* owner, const std::string& title,
                                             const std::string& folder) override;
  bool ChooseFont(Window* owner, FontDesc& font) override;
  bool ChooseColor(Window* owner, Color& color) override;
  int TrackPopupMenu(Window* owner, const Menu& menu, platform::Point at) override;
  void Post(std::function<void()> call) override;
  // The request reaches the windows through the event loop, as a close box's click does.
  void RequestEnd() override { wxTheApp->CallAfter([] { RequestClose(); }); }
  bool IsUiThread() const override { return std::this_thread::get_id() == m_uiThread; }
  bool RunsPostedCalls() const override { return true; }
  // The toolkit's own events reach the input observers (App::FilterEvent).
  bool HasRealInput() const override { return true; }
  bool DisableAnimations() override { return wx::DisableAnimations(); }
  void PumpMessages() override { wxTheApp->Yield(true); }
  void PumpMessagesButInput() override;
  void SetTimer(const void* owner, uint32_t id, uint32_t ms, bool repeat,
                std::function<void()> fire) override;
  bool KillTimer(const void* owner, uint32_t id) override;
  void KillTimers(const void* owner) override;
  bool SetClipboardText(const std::string& text) override;
  std::optional<std::string> GetClipboardText() override;
  void Beep(uint32_t) override { wxBell(); }
  void BeginWaitCursor() override { wxBeginBusyCursor(); }
  void EndWaitCursor() override { wxEndBusyCursor(); }
  bool PlaySound(const std::string& path) override;
  bool ShowNotification(const std::string& title, const std::string& text) override;
  bool BringToFront(Window& window) override;
  platform::Rect GetScreenRect() override;
  platform::Rect GetWorkArea() override;
  std::vector<platform::Rect> GetMonitorRects() override;
  Color GetSysColor(SysColor which) override;
  Picture GetStockIcon(MessageIcon which, int32_t side) override;
  int RunModal(Dialog& dlg, Window* parent) override;
  bool CreateModeless(Dialog& dlg, Window* parent) override;
  bool CreateFrame(Frame& frame) override;
  bool CreatePopup(Popup& popup, Window* owner) override;
  bool CreateCustomWindow(CustomWindow& window, Window* parent) override;
  bool CreateDocumentWindow(DocumentWindow& window, Frame& frame) override;
  std::unique_ptr<Surface> CreateMeasureSurface() override;
  int32_t GetScreenResolution() override { return wxGetDisplayPPI().x; }

 private:
  std::thread::id m_uiThread;
  std::map<std::pair<const void*, uint32_t>, std::unique_ptr<ProgramTimer>> m_timers;
};

wxWindow* OwnerOf(Window* owner) {
  if (wxWindow* w = WxWindowOf(owner)) return w;
  return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

int WxBackend::MessageBox(Window* owner, const std::string& text, const std::string& caption,
                          uint32_t style) {
  // wx offers OK, OK/Cancel, Yes/No and Yes/No/Cancel: the other sets are shown through
  // them with their own labels and mapped back.
  std::vector<int> buttons = ButtonsOfStyle(style);
  // The program is ending: nobody will answer, and the box would hold the end up.
  if (g_bEnding) return buttons.size() == 1 ? buttons[0] : buttons.back();
  long flags = 0;
  switch (buttons.size()) {
    case 1:
      flags = wxOK;
      break;
    case 2:
      flags = (buttons[0] == IDYES) ? wxYES_NO : wxOK | wxCANCEL;
      break;
    default:
      flags = wxYES_NO | wxCANCEL;
      break;
  }
  switch (IconOfStyle(style)) {
    case MessageIcon::Error:
      flags |= wxICON_ERROR;
      break;
    case MessageIcon::Question:
      flags |= wxICON_QUESTION;
      break;
    case MessageIcon::Warning:
      flags |= wxICON_WARNING;
      break;
    case MessageIcon::Information:
      flags |= wxICON_INFORMATION;
      break;
    case MessageIcon::None:
      break;
  }
  int def = DefaultButtonOfStyle(style);
  size_t defIndex = std::find(buttons.begin(), buttons.end(), def) - buttons.begin();
  if (defIndex == 1 && buttons.size() >= 2)
    flags |= (flags & wxYES_NO) ? wxNO_DEFAULT : wxCANCEL_DEFAULT;
  if (defIndex == 2) flags |= wxCANCEL_DEFAULT;
  // The generic box runs the toolkit's own modal loop, which the end of the program can stop.
  wxGenericMessageDialog box(OwnerOf(owner), ToWx(text), ToWx(caption), flags);
  auto label = [](int id) -> wxString {
    switch (id) {
      case IDABORT:
        return "&Abort";
      case IDRETRY:
        return "&Retry";
      case IDIGNORE:
        return "&Ignore";
      case IDTRYAGAIN:
        return "&Try again";
      case IDCONTINUE:
        return "&Continue";
      case IDCANCEL:
        return "Cancel";
      default:
        return "OK";
    }
  };
  if (buttons.size() == 3 && buttons[0] != IDYES) {
    box.SetYesNoCancelLabels(label(buttons[0]), label(buttons[1]), label(buttons[2]));
  } else if (buttons.size() == 2 && buttons[0] == IDRETRY) {
    box.SetOKCancelLabels(label(IDRETRY), label(IDCANCEL));
  }
  int result = box.ShowModal();
  switch (result) {
    case wxID_YES:
      return buttons[0];
    case wxID_NO:
      return buttons[1];
    case wxID_OK:
      return buttons[0];
    default:
      return buttons.size() == 1 ? buttons[0] : buttons.back();
  }
}

std::optional<FileChoice> WxBackend::PromptForFile(Window* owner,
                                                   const FileDialogOptions& options) {
  // Filters come in the original's form "Name|*.ext|...||": the toolkit wants no end mark.
  std::string filter = options.filter;
  while (!filter.empty() && filter.back() == '|') filter.pop_back();
  long style = options.save ? wxFD_SAVE | (options.overwritePrompt ? wxFD_OVERWRITE_PROMPT : 0)
                            : wxFD_OPEN | (options.mustExist ? wxFD_FILE_MUST_EXIST : 0);
  wxFileDialog box(OwnerOf(owner), ToWx(options.title), ToWx(options.folder),
                   ToWx(options.fileName), filter.empty() ? wxString("*") : ToWx(filter), style);
  if (options.filterIndex > 1) box.SetFilterIndex(options.filterIndex - 1);
  if (box.ShowModal() != wxID_OK) return std::nullopt;
  std::string path = FromWxPath(box.GetPath());
  if (options.save && !options.defaultExt.empty() &&
      std::filesystem::path(platform::Cp1252ToUtf8(path)).extension().empty()) {
    path += "." + options.defaultExt;
  }
  return FileChoice{std::move(path), box.GetFilterIndex() + 1};
}

bool WxBackend::IsKeyDown(int key) {
  switch (key) {
    case VK_SHIFT:
      return wxGetKeyState(WXK_SHIFT);
    case VK_CONTROL:
      return wxGetKeyState(WXK_CONTROL);
    // For the lock keys the toolkit tells whether the lock is on.
    case KEY_CAPITAL:
      return wxGetKeyState(WXK_CAPITAL);
    case KEY_NUMLOCK:
      return wxGetKeyState(WXK_NUMLOCK);
    case KEY_SCROLL:
      return wxGetKeyState(WXK_SCROLL);
    default:
      return key > 0 && key < 0x80 && wxGetKeyState(static_cast<wxKeyCode>(key));
  }
}

platform::Point WxBackend::GetMessagePoint() {
  const wxPoint at = wxGetMousePosition();
  return {at.x, at.y};
}

std::optional<std::string> WxBackend::PromptForFolder(Window* owner, const std::string& title,
                                                      const std::string& folder) {
  wxDirDialog box(OwnerOf(owner), ToWx(title), ToWx(folder));
  if (box.ShowModal() != wxID_OK) return std::nullopt;
  return FromWxPath(box.GetPath());
}

bool WxBackend::ChooseFont(Window* owner, FontDesc& font) {
  wxFontData data;
  wxFontInfo info(static_cast<double>(font.pointSize));
  info.FaceName(ToWx(font.face))
      .Italic(font.italic)
      .Underlined(font.underline)
      .Strikethrough(font.strikeOut)
      .Bold(font.weight >= 700);
  data.SetInitialFont(wxFont(info));
  data.SetColour(wxColour(RedOf(font.color), GreenOf(font.color), BlueOf(font.color)));
  wxFontDialog box(OwnerOf(owner), data);
  if (box.ShowModal() != wxID_OK) return false;
  wxFont chosen = box.GetFontData().GetChosenFont();
  wxColour colour = box.GetFontData().GetColour();
  font.face = FromWx(chosen.GetFaceName());
  font.pointSize = chosen.GetPointSize();
  font.weight = chosen.GetNumericWeight();
  font.italic = chosen.GetStyle() == wxFONTSTYLE_ITALIC;
  font.underline = chosen.GetUnderlined();
  font.strikeOut = chosen.GetStrikethrough();
  if (colour.IsOk()) font.color = Rgb(colour.Red(), colour.Green(), colour.Blue());
  return true;
}

bool WxBackend::ChooseColor(Window* owner, Color& color) {
  wxColourData data;
  data.SetColour(wxColour(RedOf(color), GreenOf(color), BlueOf(color)));
  wxColourDialog box(OwnerOf(owner), &data);
  if (box.ShowModal() != wxID_OK) return false;
  wxColour c = box.GetColourData().GetColour();
  color = Rgb(c.Red(), c.Green(), c.Blue());
  return true;
}

int WxBackend::TrackPopupMenu(Window* owner, const Menu& menu, platform::Point at) {
  wxWindow* w = OwnerOf(owner);
  if (!w) return 0;
  std::vector<int32_t> commands;
  const bool columns = std::any_of(menu.Items().begin(), menu.Items().end(),
                                   [](const MenuItem& item) { return item.newColumn; });
  if (columns || menu.IsCentredOnPoint()) {
    ColumnMenuWindow popup(w, menu.Items(), commands);
    const wxSize size = popup.GetSize();
    wxPoint pos(menu.IsCentredOnPoint() ? at.x - size.x / 2 : at.x, at.y);
    // Kept on the screen's work area.
    const int display = wxDisplay::GetFromPoint(wxPoint(at.x, at.y));
    const wxRect work = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display))
                            .GetClientArea();
    pos.x = std::max(work.x, std::min(pos.x, work.GetRight() + 1 - size.x));
    pos.y = std::max(work.y, std::min(pos.y, work.GetBottom() + 1 - size.y));
    popup.Move(pos);
    if (!g_menuPlayers.empty()) {
      auto play = std::move(g_menuPlayers.front());
      g_menuPlayers.pop_front();
      popup.CallAfter([&popup, &commands, play] {
        Guarded("menu player", [&] {
          const platform::Point release = play(popup.View(commands));
          popup.ClickAt(wxPoint(release.x, release.y));
        });
      });
    }
    const size_t chosen = MenuIndexOfId(popup.ShowModal());
    return chosen >= 1 && chosen <= commands.size() ? commands[chosen - 1] : 0;
  }
  std::unique_ptr<wxMenu> popup(BuildPopup(menu.Items(), commands));
  if (!g_nativeMenuPlayers.empty()) {
    auto play = std::move(g_nativeMenuPlayers.front());
    g_nativeMenuPlayers.pop_front();
    NativeMenuPlay player(*popup, std::move(play));
    w->PopupMenu(popup.get(), w->ScreenToClient(wxPoint(at.x, at.y)));
    const int32_t chosen = player.Chosen();
    return chosen != 0 && menu.IsChoosable(chosen) ? chosen : 0;
  }
  const size_t chosen = MenuIndexOfId(
      w->GetPopupMenuSelectionFromUser(*popup, w->ScreenToClient(wxPoint(at.x, at.y))));
  return chosen >= 1 && chosen <= commands.size() ? commands[chosen - 1] : 0;
}

void WxBackend::PumpMessagesButInput() {
  // The toolkit keeps the input it passes over and hands it on at the next turn of the loop.
  const long events = wxEVT_CATEGORY_ALL & ~wxEVT_CATEGORY_USER_INPUT;
  if (wxEventLoopBase* active = wxEventLoopBase::GetActive()) {
    active->YieldFor(events);
  } else {
    // Outside any loop (before the first one runs): one of its own, as the toolkit's Yield does.
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    loop.YieldFor(events);
  }
  // A filtered yield leaves the queued calls of the program (posted calls) for later.
  wxTheApp->ProcessPendingEvents();
}

void WxBackend::Post(std::function<void()> call) {
  // Queued events of the application object are thread-safe and keep their order.
  wxTheApp->CallAfter([call = std::move(call)] { Guarded("posted call", call); });
}

void WxBackend::SetTimer(const void* owner, uint32_t id, uint32_t ms, bool repeat,
                         std::function<void()> fire) {
  auto key = std::make_pair(owner, id);
  auto timer = std::make_unique<ProgramTimer>(std::move(fire));
  timer->Start(static_cast<int>(std::max<uint32_t>(ms, 1)),
               repeat ? wxTIMER_CONTINUOUS : wxTIMER_ONE_SHOT);
  auto it = m_timers.find(key);
  if (it != m_timers.end()) {
    // Re-arming from the timer's own call: the running timer object must outlive the call.
    it->second->Stop();
    std::unique_ptr<ProgramTimer> old = std::move(it->second);
    it->second = std::move(timer);
    wxTheApp->CallAfter([dead = std::shared_ptr<ProgramTimer>(std::move(old))] {});
    return;
  }
  m_timers.emplace(key, std::move(timer));
}

bool WxBackend::KillTimer(const void* owner, uint32_t id) {
  auto it = m_timers.find({owner, id});
  if (it == m_timers.end()) return false;
  it->second->Stop();
  // The timer may be the one whose call is running: delete it once that call returned.
  wxTheApp->CallAfter([dead = std::shared_ptr<ProgramTimer>(std::move(it->second))] {});
  m_timers.erase(it);
  return true;
}

void WxBackend::KillTimers(const void* owner) {
  for (auto it = m_timers.begin(); it != m_timers.end();) {
    if (it->first.first == owner) {
      it->second->Stop();
      if (wxTheApp)
        wxTheApp->CallAfter([dead = std::shared_ptr<ProgramTimer>(std::move(it->second))] {});
      it = m_timers.erase(it);
    } else {
      ++it;
    }
  }
}

bool WxBackend::SetClipboardText(const std::string& text) {
  wxClipboardLocker lock;
  if (!lock) return false;
  return wxTheClipboard->SetData(new wxTextDataObject(ToWx(text)));
}

std::optional<std::string> WxBackend::GetClipboardText() {
  wxClipboardLocker lock;
  if (!lock || !wxTheClipboard->IsSupported(wxDF_UNICODETEXT)) return std::nullopt;
  wxTextDataObject data;
  if (!wxTheClipboard->GetData(data)) return std::nullopt;
  return FromWx(data.GetText());
}

bool WxBackend::PlaySound(const std::string& path) { return PlaySoundFile(path); }

bool WxBackend::ShowNotification(const std::string& title, const std::string& text) {
  const wxString argv0 = "notify-send", argv1 = ToWx(title), argv2 = ToWx(text);
  const wchar_t* argv[] = {argv0.wc_str(), argv1.wc_str(), argv2.wc_str(), nullptr};
  return wxExecute(argv, wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE) > 0;
}

bool WxBackend::BringToFront(Window& window) {
  auto* top = wxDynamicCast(WxWindowOf(&window), wxTopLevelWindow);
  if (!top) return false;
  if (top->IsIconized()) top->Iconize(false);
  top->Show(true);
  // On GTK, Raise presents the window: the desktop moves it to the front and gives it the
  // keyboard, or marks it as asking for attention where it refuses to let a window jump ahead.
  top->Raise();
  return true;
}

platform::Rect WxBackend::GetScreenRect() { return ToRect(wxDisplay(0u).GetGeometry()); }

platform::Rect WxBackend::GetWorkArea() { return ToRect(wxDisplay(0u).GetClientArea()); }

std::vector<platform::Rect> WxBackend::GetMonitorRects() {
  std::vector<platform::Rect> rects;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
    wxDisplay display(i);
    if (display.IsPrimary()) {
      rects.insert(rects.begin(), ToRect(display.GetGeometry()));
    } else {
      rects.push_back(ToRect(display.GetGeometry()));
    }
  }
  return rects;
}

Color WxBackend::GetSysColor(SysColor which) {
  wxSystemColour role = wxSYS_COLOUR_WINDOW;
  switch (which) {
    case SysColor::Window:
      role = wxSYS_COLOUR_WINDOW;
      break;
    case SysColor::WindowText:
      role = wxSYS_COLOUR_WINDOWTEXT;
      break;
    case SysColor::Highlight:
      role = wxSYS_COLOUR_HIGHLIGHT;
      break;
    case SysColor::HighlightText:
      role = wxSYS_COLOUR_HIGHLIGHTTEXT;
      break;
    case SysColor::GrayText:
      role = wxSYS_COLOUR_GRAYTEXT;
      break;
    case SysColor::BtnFace:
      role = wxSYS_COLOUR_BTNFACE;
      break;
    case SysColor::BtnText:
      role = wxSYS_COLOUR_BTNTEXT;
      break;
    case SysColor::InfoBk:
      role = wxSYS_COLOUR_INFOBK;
      break;
    case SysColor::InfoText:
      role = wxSYS_COLOUR_INFOTEXT;
      break;
  }
  const wxColour c = wxSystemSettings::GetColour(role);
  if (!c.IsOk()) return Backend::GetSysColor(which);
  return Rgb(c.Red(), c.Green(), c.Blue());
}

Picture WxBackend::GetStockIcon(MessageIcon which, int32_t side) {
  const wxArtID art = ArtIdOf(which);
  if (art.empty()) return {};
  const wxBitmap bitmap = wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX, wxSize(side, side));
  if (!bitmap.IsOk()) return Backend::GetStockIcon(which, side);
  wxImage image = bitmap.ConvertToImage();
  if (image.GetWidth() != side || image.GetHeight() != side) {
    image.Rescale(side, side, wxIMAGE_QUALITY_HIGH);
  }
  Picture p;
  p.width = p.height = side;
  p.argb.resize(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      uint32_t alpha = image.HasAlpha() ? image.GetAlpha(x, y) : 0xFF;
      if (image.HasMask() && image.GetRed(x, y) == image.GetMaskRed() &&
          image.GetGreen(x, y) == image.GetMaskGreen() &&
          image.GetBlue(x, y) == image.GetMaskBlue()) {
        alpha = 0;
      }
      p.argb[static_cast<size_t>(y) * side + x] =
          (alpha << 24) | (static_cast<uint32_t>(image.GetRed(x, y)) << 16) |
          (static_cast<uint32_t>(image.GetGreen(x, y)) << 8) | image.GetBlue(x, y);
    }
  }
  return p;
}

int WxBackend::RunModal(Dialog& dlg, Window* parent) {
  if (dlg.IsOpen() || g_bEnding) return IDCANCEL;
  dlg.CreateControls();
  dlg.AttachPeer(MakeDialogPeer(dlg, OwnerOf(parent)));
  dlg.SetOpen(true, true, parent);
  int code = IDCANCEL;
  try {
    BuildDialogPeer(dlg);
    dlg.InitDialog();
    // A dialog that ends by itself before its player's turn (its own timer) is gone by then:
    // the player is dropped rather than handed a dialog that no longer exists.
    auto open = std::make_shared<bool>(true);
    if (!g_dialogPlayers.empty()) {
      std::function<void(Dialog&)> play = std::move(g_dialogPlayers.front());
      g_dialogPlayers.pop_front();
      wxTheApp->CallAfter([&dlg, play, open] {
        if (*open) Guarded("dialog player", [&] { play(dlg); });
      });
    }
    struct Closed {
      std::shared_ptr<bool>& open;
      ~Closed() { *open = false; }
    } closed{open};
    ShowDialogPeer(dlg, true);
    code = dlg.HasEnded() ? dlg.GetEndCode() : IDCANCEL;
  } catch (...) {
    dlg.SetOpen(false, false, nullptr);
    dlg.DetachPeer();
    throw;
  }
  dlg.SetOpen(false, false, nullptr);
  dlg.DetachPeer();
  return code;
}

bool WxBackend::CreateModeless(Dialog& dlg, Window* parent) {
  if (dlg.IsOpen()) return true;
  dlg.CreateControls();
  dlg.AttachPeer(MakeDialogPeer(dlg, OwnerOf(parent)));
  dlg.SetOpen(true, false, parent);
  BuildDialogPeer(dlg);
  dlg.InitDialog();
  ShowDialogPeer(dlg, false);
  return true;
}

bool WxBackend::CreatePopup(Popup& popup, Window* owner) {
  wxWindow* parent = OwnerOf(owner);
  if (!parent) return false;
  popup.AttachPeer(MakePopupPeer(popup, parent));
  return true;
}

bool WxBackend::CreateCustomWindow(CustomWindow& window, Window* parent) {
  wxWindow* widget = WxWindowOf(parent);
  if (!widget) return false;
  window.AttachPeer(MakeCustomWindowPeer(window, widget));
  return true;
}

bool WxBackend::CreateDocumentWindow(DocumentWindow& window, Frame& frame) {
  std::unique_ptr<DocumentWindowPeer> peer = MakeDocumentWindowPeer(window, frame);
  if (!peer) return false;
  window.AttachPeer(std::move(peer));
  return true;
}

std::unique_ptr<Surface> WxBackend::CreateMeasureSurface() {
  return std::make_unique<WxMemorySurface>(1, 1, *wxNORMAL_FONT);
}

bool WxBackend::CreateFrame(Frame& frame) {
  std::unique_ptr<FramePeer> peer = MakeFramePeer(frame);
  FramePeer* shown = peer.get();
  frame.AttachPeer(std::move(peer));
  frame.SetOpen(true);
  shown->Show(true);
  if (frame.IsMaximized()) shown->Maximize(true);
  return true;
}

std::unique_ptr<WxBackend> g_wxBackend;
wxLog* g_previousLog = nullptr;
// Served off the event loop: a busy window thread must not hold back what the program keeps.
EndSignals g_endSignals;

void LogAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
               const wxString& msg) {
  wxLogError("assert %s failed in %s (%s:%d) %s", cond, func, file, line, msg);
}

}  // namespace

wxString ArtIdOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error:
      return wxART_ERROR;
    case MessageIcon::Question:
      return wxART_QUESTION;
    case MessageIcon::Warning:
      return wxART_WARNING;
    case MessageIcon::Information:
      return wxART_INFORMATION;
    case MessageIcon::None:
      break;
  }
  return {};
}

wxWindow* WxWindowOf(const Window* window) {
  if (!window) return nullptr;
  auto* peer = dynamic_cast<WxPeer*>(window->GetPeer());
  return peer ? peer->GetWxWindow() : nullptr;
}

bool Initialize(int& argc, char** argv) {
  if (g_wxBackend) return true;
  // Every window is drawn by cairo: GTK would otherwise load the OpenGL driver to choose its
  // visuals (with a software renderer, some 50 MB resident for nothing). A GDK_GL setting of
  // the user's own stays.
  setenv("GDK_GL", "disable", 0);
  wxApp::SetInstance(new App);
  if (!wxEntryStart(argc, argv)) return false;
  if (!wxTheApp->CallOnInit()) {
    wxEntryCleanup();
    return false;
  }
  // Modal error boxes and assert boxes would hang a run without anybody at the screen.
  g_previousLog = wxLog::SetActiveTarget(new wxLogStderr);
  wxSetAssertHandler(LogAssert);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  g_wxBackend = std::make_unique<WxBackend>();
  SetBackend(g_wxBackend.get());
  // Ctrl+C in the terminal that started the program and the terminal closing end it as the
  // session does.
  if (!g_endSignals.Start()) wxLogError("the end signals cannot be served");
  InstallMonitorSource(true);
  InstallSoundOutput(true);
  return true;
}

void Shutdown() {
  if (!g_wxBackend) return;
  g_endSignals.Stop();
  g_closeRetry.reset();
  g_endModalRetry.reset();
  g_bEnding = false;
  SetClosingForQuestions(false);
  InstallSoundOutput(false);
  InstallMonitorSource(false);
  SetBackend(nullptr);
  g_wxBackend.reset();
  delete wxLog::SetActiveTarget(g_previousLog);
  wxEntryCleanup();
}

int RunMainLoop() {
  if (!wxTheApp) return 1;
  // Asked to end during start-up: the windows close now, no loop is waited for.
  if (g_bEnding) {
    CloseMainWindows();
    return 0;
  }
  const int code = wxTheApp->OnRun();
  // Nothing answers once the loop is over: a worker that asks gets its default.
  SetClosingForQuestions(true);
  return code;
}

bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  wxGUIEventLoop loop;
  // The loop wakes up now and then to look at the condition; events run meanwhile.
  wxTimer check;
  check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (done() || std::chrono::steady_clock::now() >= end) loop.Exit();
  });
  if (done()) return true;
  check.Start(5);
  loop.Run();
  check.Stop();
  return done();
}

void QueueDialogPlayer(std::function<void(Dialog&)> play) {
  g_dialogPlayers.push_back(std::move(play));
}

void QueueMenuPlayer(std::function<platform::Point(const MenuView&)> play) {
  g_menuPlayers.push_back(std::move(play));
}

bool WaitUntilShown(const Window& window, std::chrono::milliseconds deadline) {
  wxWindow* w = WxWindowOf(&window);
  if (!w) return false;
  struct PaintWatch {
    bool painted = false;
    void OnPaint(wxPaintEvent& e) {
      painted = true;
      e.Skip();
    }
  } watch;
  w->Bind(wxEVT_PAINT, &PaintWatch::OnPaint, &watch);
  w->Refresh();
  ProcessEventsUntil([&] { return w->IsShownOnScreen() && watch.painted; }, deadline);
  w->Unbind(wxEVT_PAINT, &PaintWatch::OnPaint, &watch);
  w->Update();
  return w->IsShownOnScreen();
}

bool DisableAnimations() { return SetAnimations(false); }

bool SetAnimations(bool on) {
  // GTK is loaded with the toolkit; its headers are not needed for one setting.
  using GetSettings = void* (*)();
  using SetProperty = void (*)(void*, const char*, ...);
  auto getSettings = reinterpret_cast<GetSettings>(dlsym(RTLD_DEFAULT, "gtk_settings_get_default"));
  auto setProperty = reinterpret_cast<SetProperty>(dlsym(RTLD_DEFAULT, "g_object_set"));
  if (!getSettings || !setProperty) return false;
  void* settings = getSettings();
  if (!settings) return false;
  setProperty(settings, "gtk-enable-animations", on ? 1 : 0, nullptr);
  return true;
}

void QueueNativeMenuPlayer(std::function<int32_t()> play) {
  g_nativeMenuPlayers.push_back(std::move(play));
}

bool SaveScreenPicture(const std::string& path) {
  using RootWindow = void* (*)();
  using WindowSize = int (*)(void*);
  using FromWindow = void* (*)(void*, int, int, int, int);
  using SavePixbuf = int (*)(void*, const char*, const char*, void**, ...);
  using Unref = void (*)(void*);
  static const auto root = GtkCall<RootWindow>("gdk_get_default_root_window");
  static const auto width = GtkCall<WindowSize>("gdk_window_get_width");
  static const auto height = GtkCall<WindowSize>("gdk_window_get_height");
  static const auto fromWindow = GtkCall<FromWindow>("gdk_pixbuf_get_from_window");
  static const auto save = GtkCall<SavePixbuf>("gdk_pixbuf_save");
  static const auto unref = GtkCall<Unref>("g_object_unref");
  if (!root || !width || !height || !fromWindow || !save || !unref) return false;
  void* screen = root();
  if (screen == nullptr) return false;
  void* pixbuf = fromWindow(screen, 0, 0, width(screen), height(screen));
  if (pixbuf == nullptr) return false;
  const bool saved = save(pixbuf, path.c_str(), "png", nullptr, nullptr) != 0;
  unref(pixbuf);
  return saved;
}

bool SaveWindowPicture(const Window& window, const std::string& path) {
  wxWindow* w = WxWindowOf(&window);
  if (!w || !w->IsShown()) return false;
  w->Update();
  wxSize size = w->GetClientSize();
  if (size.x <= 0 || size.y <= 0) return false;
  wxBitmap bitmap(size);
  {
    wxClientDC screen(w);
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, size.x, size.y, &screen, 0, 0);
  }
  return bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(platform::Cp1252ToUtf8(path)),
                                          wxBITMAP_TYPE_PNG);
}

std::unique_ptr<Surface> CreateMemorySurface(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto surface = std::make_unique<WxMemorySurface>(width, height, *wxNORMAL_FONT);
  surface->FillSolidRect({0, 0, width, height}, Rgb(255, 255, 255));
  return surface;
}

bool SaveSurfacePicture(Surface& surface, const std::string& path) {
  auto* memory = dynamic_cast<WxMemorySurface*>(&surface);
  if (!memory) return false;
  return memory->SaveFile(path);
}

}  // namespace ui::wx
