#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "ui/list_control.h"
#include "ui/menu.h"
#include "ui/picture.h"
#include "ui/ui_types.h"
#include "ui/window.h"

namespace ui {

class DocumentWindow;

enum class ToolKind { Button, Check, Separator, DropDown };

/// One tool-bar entry: a command with its tip, a gap, or a drop-down list box (`width` pixels
/// wide) whose choice the program reads and follows.
struct ToolItem {
  int32_t id = 0;
  std::string tip{};
  ToolKind kind = ToolKind::Button;
  bool enabled = true;
  bool checked = false;
  int32_t width = 0;
  std::vector<std::string> choices{};
  int32_t selected = -1;
  /// The picture of a button: "new", "open", "save", "print", "list", "report", "folder",
  /// "clock", "add", "start", "top", "bottom", "find", "help"; empty: a plain page.
  std::string icon{};
  /// The program's own picture of the button; when set it wins over `icon`.
  Picture picture{};
  /// The text the status bar's first pane shows while the pointer is over the button.
  std::string status{};
};

/// A coloured label laid over one pane of the status bar, one pixel inside it.
struct StatusLabel {
  int32_t pane = -1;
  std::string text{};
  Color background = 0;
  Color foreground = 0;
  bool bold = false;
  bool visible = false;

  bool operator==(const StatusLabel&) const = default;
};

/// One pane of the status bar; `width` -1 stretches.
struct StatusPane {
  int32_t id = 0;
  int32_t width = -1;
  std::string text{};
};

// Keys of accelerators, as the window system's key codes: letters and digits as their
// upper-case character, others below (F1 is 0x70, so a lower-case letter names no key).
inline constexpr uint32_t ACC_CTRL = 1;
inline constexpr uint32_t ACC_SHIFT = 2;
inline constexpr uint32_t ACC_ALT = 4;
inline constexpr int32_t KEY_F1 = 0x70;  // F1..F12 follow
inline constexpr int32_t KEY_DELETE = 0x2E;
inline constexpr int32_t KEY_INSERT = 0x2D;
inline constexpr int32_t KEY_RETURN = 0x0D;
inline constexpr int32_t KEY_ESCAPE = 0x1B;
// The keys of the characters "+" and "-" (of the main keyboard; the keypad's are its own): their
// window-system codes, not the characters, which are those of Insert and of another key.
inline constexpr int32_t KEY_PLUS_SIGN = 0xBB;
inline constexpr int32_t KEY_MINUS_SIGN = 0xBD;
// The lock keys: IsKeyDown tells whether the lock is on (the status bar's indicators).
inline constexpr int32_t KEY_CAPITAL = 0x14;
inline constexpr int32_t KEY_NUMLOCK = 0x90;
inline constexpr int32_t KEY_SCROLL = 0x91;

struct Accelerator {
  uint32_t modifiers = 0;
  int32_t key = 0;
  int32_t command = 0;
};

enum class FrameChange {
  Title,
  MenuBar,
  ToolBar,
  StatusPanes,
  StatusText,
  Commands,
  ToolChoices,
  StatusLabel,
  /// The tool bar or the status bar was shown or hidden.
  BarsShown
};

/// The backend's side of a frame while it is on screen.
class FramePeer : public WindowPeer {
 public:
  virtual void FrameChanged(FrameChange what, int32_t index) = 0;
  virtual platform::Rect GetWindowRect() const = 0;
  virtual void MoveWindow(const platform::Rect& rect) = 0;
  virtual void Maximize(bool maximize) = 0;
  virtual void EnableWindow(bool enable) = 0;
  virtual void Show(bool show) = 0;
};

/// The program's main window: menu bar, tool bar, status bar, a list control as client area,
/// accelerators, a close request the program may refuse, and its place on screen.
class Frame : public Window {
 public:
  Frame();
  ~Frame() override;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  /// Creates the window (shown restored); false when it cannot be created.
  bool Create();
  /// Closes the window without asking.
  void Destroy();
  bool IsOpen() const { return m_open; }
  WindowPeer* GetPeer() const override { return m_peer.get(); }

  void SetTitle(const std::string& title);
  const std::string& GetTitle() const { return m_title; }
  void SetMenuBar(Menu menu);
  const Menu& GetMenuBar() const { return m_menuBar; }
  bool SetMenuItemText(int32_t id, const std::string& text);
  void SetToolBar(std::vector<ToolItem> tools);
  const std::vector<ToolItem>& GetToolBar() const { return m_tools; }
  /// Replaces the choices of drop-down `id` and selects one (-1: none); false without it.
  bool SetToolChoices(int32_t id, std::vector<std::string> choices, int32_t selected);
  bool SetToolSelection(int32_t id, int32_t selected);
  /// The choice shown by drop-down `id`; -1 for none or without it.
  int32_t GetToolSelection(int32_t id) const;
  std::vector<std::string> GetToolChoices(int32_t id) const;
  void SetStatusPanes(std::vector<StatusPane> panes);
  int32_t GetStatusPaneCount() const { return static_cast<int32_t>(m_panes.size()); }
  const std::vector<StatusPane>& GetStatusPanes() const { return m_panes; }
  bool SetStatusText(int32_t pane, const std::string& text);
  std::string GetStatusText(int32_t pane) const;
  void SetStatusLabel(const StatusLabel& label);
  const StatusLabel& GetStatusLabel() const { return m_label; }
  void SetAccelerators(std::vector<Accelerator> accelerators);
  const std::vector<Accelerator>& GetAccelerators() const { return m_accelerators; }
  /// Shows or hides the tool bar and the status bar; the client area takes the room they
  /// leave. Both are shown at first; a bar keeps its state when its content is replaced.
  void ShowToolBar(bool show);
  bool IsToolBarShown() const { return m_toolBarShown; }
  void ShowStatusBar(bool show);
  bool IsStatusBarShown() const { return m_statusBarShown; }
  ListControl& GetClientList() { return m_list; }
  /// The document windows in the frame, oldest first; the client list gives way to them.
  const std::vector<DocumentWindow*>& GetDocuments() const { return m_documents; }
  /// The document window in front; null when there is none.
  DocumentWindow* GetActiveDocument() const { return m_active; }

  /// Enables or ticks a command in the menu bar and the tool bar.
  void EnableCommand(int32_t id, bool enable);
  void CheckCommand(int32_t id, bool check);
  bool IsCommandEnabled(int32_t id) const;
  bool IsCommandChecked(int32_t id) const;

  platform::Rect GetWindowRect() const;
  void MoveWindow(const platform::Rect& rect);
  /// Whether the program gave the window its place (MoveWindow, a place kept from an earlier
  /// run): that place is kept as given. A window without one opens wide enough for its whole
  /// tool bar.
  bool HasOwnPlacement() const { return m_placed; }
  /// The last rectangle the window had while neither maximised nor minimised.
  platform::Rect GetRestoredRect() const { return m_restored; }
  void Maximize(bool maximize);
  bool IsMaximized() const { return m_maximized; }
  void EnableWindow(bool enable) override;
  bool IsWindowEnabled() const override { return m_enabled; }

  void SetTimer(uint32_t id, uint32_t ms);
  void KillTimer(uint32_t id);

  // The user's actions, from the widgets or from a test.
  /// A menu entry, tool or accelerator: false when the command is unknown or disabled.
  bool UserCommand(int32_t id);
  /// The user picked entry `selected` of drop-down `id`: false when it has no such entry.
  bool UserSelectTool(int32_t id, int32_t selected);
  /// A key with modifiers: runs the accelerator's command; false when none matches.
  bool UserKey(uint32_t modifiers, int32_t key);
  /// A menu of the menu bar opens: its items are brought up to date first.
  void UserMenuOpen();
  /// The window takes files dropped on it; set before Create.
  void DragAcceptFiles(bool accept) { m_acceptFiles = accept; }
  bool AcceptsDroppedFiles() const { return m_acceptFiles; }
  /// Files dropped on the window (when it accepts them): false when it does not.
  bool UserDropFiles(const std::vector<std::string>& paths);
  /// The close box: true when the program let the window close.
  bool UserClose();
  void UserMoveResize(const platform::Rect& rect);
  void UserMaximize(bool maximize);

  // Backend side.
  void AttachPeer(std::unique_ptr<FramePeer> peer) { m_peer = std::move(peer); }
  void SetOpen(bool open) { m_open = open; }
  /// The window moved, was resized or (un)maximised on screen.
  void SyncPlacementFromWidget(const platform::Rect& rect, bool maximized);

 protected:
  /// A command of the menu, tool bar or accelerators; true when handled.
  virtual bool OnCommand(int32_t id) {
    (void)id;
    return false;
  }
  /// Brings the enabled and checked states of the commands up to date: before a menu opens and
  /// before a command runs from its item or key.
  virtual void OnUpdateCommands() {}
  /// The user asks to close; false keeps the window open.
  virtual bool OnCloseRequest() { return true; }
  virtual void OnTimer(uint32_t id) { (void)id; }
  /// The user changed the choice of a tool-bar drop-down.
  virtual void OnToolSelection(int32_t id, int32_t selected) {
    (void)id;
    (void)selected;
  }
  /// The window moved, was resized, maximised or restored.
  virtual void OnPlacementChanged() {}
  virtual void OnDestroy() {}
  /// Another document window came to the front, or the last one went (none).
  virtual void OnActiveDocumentChanged() {}
  /// Files dropped on the window (DragAcceptFiles); true when taken.
  virtual bool OnDropFiles(const std::vector<std::string>& paths) {
    (void)paths;
    return false;
  }

 private:
  friend class DocumentWindow;
  void AddDocument(DocumentWindow* document);
  void RemoveDocument(DocumentWindow* document);
  void SetActiveDocument(DocumentWindow* document);

  void Changed(FrameChange what, int32_t index = -1);
  bool KnowsCommand(int32_t id) const;
  ToolItem* FindDropDown(int32_t id);
  const ToolItem* FindDropDown(int32_t id) const;

  std::string m_title;
  Menu m_menuBar;
  std::vector<ToolItem> m_tools;
  std::vector<StatusPane> m_panes;
  StatusLabel m_label;
  std::vector<Accelerator> m_accelerators;
  ListControl m_list;
  std::vector<DocumentWindow*> m_documents;
  DocumentWindow* m_active = nullptr;
  platform::Rect m_rect{0, 0, 800, 600};
  platform::Rect m_restored{0, 0, 800, 600};
  bool m_maximized = false;
  bool m_placed = false;
  bool m_enabled = true;
  bool m_open = false;
  bool m_acceptFiles = false;
  bool m_toolBarShown = true;
  bool m_statusBarShown = true;
  std::unique_ptr<FramePeer> m_peer;
};

}  // namespace ui
