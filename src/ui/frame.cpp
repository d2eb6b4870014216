/*
 * Keeps the whole state of the main window (title, menu, tools, panes, documents, placement) in
 * plain members, so that it can be read and changed with or without a peer on screen. Setters
 * store the new value first and then tell the peer which part changed. The user's actions enter
 * through the User methods, which check that the window is open and, for most of them, enabled
 * before they call the program's hooks. The backend reports the open state and the placement back
 * through SetOpen and SyncPlacementFromWidget.
 */
#include "ui/frame.h"

#include <algorithm>

#include "ui/backend.h"
#include "ui/document_window.h"
#include "ui/services.h"

namespace ui {

Frame::Frame() = default;

// The timer callbacks hold this object's address, so they must go before it does. OnDestroy is not
// called from here.
Frame::~Frame() {
  GetBackend().KillTimers(this);
  m_peer.reset();
}

// A second call on an open frame makes no new window. The open flag is left to the backend, which
// sets it through SetOpen.
bool Frame::Create() {
  if (m_open) return true;
  return GetBackend().CreateFrame(*this);
}

// OnDestroy runs first, while the frame still counts as open and its peers still exist. The list's
// peer goes before that of the frame around it.
void Frame::Destroy() {
  if (!m_open) return;
  OnDestroy();
  GetBackend().KillTimers(this);
  m_list.AttachPeer(nullptr);
  m_peer.reset();
  m_open = false;
}

// Appending keeps the list oldest first. The frame stores the bare pointer and does not own the
// document, so RemoveDocument must run before the document goes.
void Frame::AddDocument(DocumentWindow* document) {
  m_documents.push_back(document);
  SetActiveDocument(document);
}

void Frame::RemoveDocument(DocumentWindow* document) {
  std::erase(m_documents, document);
  if (m_active != document) return;
  // The most recent one left comes to the front.
  DocumentWindow* next = m_documents.empty() ? nullptr : m_documents.back();
  // Cleared first, so that the removed document is not reachable as the active one while the next
  // comes forward. With A, B and C added in that order and C active, removing C activates B.
  m_active = nullptr;
  if (next) {
    next->Activate();
  } else {
    // With no document left there is none to activate, so the program is told here that the active
    // one is gone.
    OnActiveDocumentChanged();
  }
}

// Repeating the active document raises no hook, so the program hears only of real changes.
void Frame::SetActiveDocument(DocumentWindow* document) {
  if (m_active == document) return;
  m_active = document;
  OnActiveDocumentChanged();
}

void Frame::Changed(FrameChange what, int32_t index) {
  if (m_peer) m_peer->FrameChanged(what, index);
}

void Frame::SetTitle(const std::string& title) {
  m_title = title;
  Changed(FrameChange::Title);
}

void Frame::SetMenuBar(Menu menu) {
  m_menuBar = std::move(menu);
  Changed(FrameChange::MenuBar);
}

bool Frame::SetMenuItemText(int32_t id, const std::string& text) {
  if (!m_menuBar.SetItemText(id, text)) return false;
  Changed(FrameChange::MenuBar);
  return true;
}

void Frame::SetToolBar(std::vector<ToolItem> tools) {
  m_tools = std::move(tools);
  Changed(FrameChange::ToolBar);
}

// A button that shares the id is passed over. The pointer leads into the tool list and is void
// once SetToolBar replaces that list.
ToolItem* Frame::FindDropDown(int32_t id) {
  for (ToolItem& t : m_tools) {
    if (t.id == id && t.kind == ToolKind::DropDown) return &t;
  }
  return nullptr;
}

const ToolItem* Frame::FindDropDown(int32_t id) const {
  return const_cast<Frame*>(this)->FindDropDown(id);
}

bool Frame::SetToolChoices(int32_t id, std::vector<std::string> choices, int32_t selected) {
  ToolItem* box = FindDropDown(id);
  if (!box) return false;
  box->choices = std::move(choices);
  // An index outside the new choices selects nothing but is no failure: with three choices 0 to 2
  // are kept, while 3 or -5 becomes -1.
  box->selected = selected >= 0 && selected < static_cast<int32_t>(box->choices.size()) ? selected : -1;
  Changed(FrameChange::ToolChoices, id);
  return true;
}

// OnToolSelection is not raised here; that hook is for the user's choice, in UserSelectTool.
bool Frame::SetToolSelection(int32_t id, int32_t selected) {
  ToolItem* box = FindDropDown(id);
  if (!box) return false;
  box->selected = selected >= 0 && selected < static_cast<int32_t>(box->choices.size()) ? selected : -1;
  Changed(FrameChange::ToolChoices, id);
  return true;
}

int32_t Frame::GetToolSelection(int32_t id) const {
  const ToolItem* box = FindDropDown(id);
  return box ? box->selected : -1;
}

std::vector<std::string> Frame::GetToolChoices(int32_t id) const {
  const ToolItem* box = FindDropDown(id);
  return box ? box->choices : std::vector<std::string>{};
}

void Frame::SetStatusPanes(std::vector<StatusPane> panes) {
  m_panes = std::move(panes);
  Changed(FrameChange::StatusPanes);
}

// The pane is given by its position, not by its id. Unchanged text counts as success without
// troubling the peer.
bool Frame::SetStatusText(int32_t pane, const std::string& text) {
  if (pane < 0 || pane >= GetStatusPaneCount()) return false;
  if (m_panes[pane].text == text) return true;
  m_panes[pane].text = text;
  Changed(FrameChange::StatusText, pane);
  return true;
}

std::string Frame::GetStatusText(int32_t pane) const {
  if (pane < 0 || pane >= GetStatusPaneCount()) return {};
  return m_panes[pane].text;
}

void Frame::SetStatusLabel(const StatusLabel& label) {
  if (m_label == label) return;
  m_label = label;
  Changed(FrameChange::StatusLabel);
}

void Frame::SetAccelerators(std::vector<Accelerator> accelerators) {
  m_accelerators = std::move(accelerators);
  // Accelerators have no change kind of their own; the peer learns of them as a change of the menu
  // bar.
  Changed(FrameChange::MenuBar);
}

void Frame::ShowToolBar(bool show) {
  if (m_toolBarShown == show) return;
  m_toolBarShown = show;
  Changed(FrameChange::BarsShown);
}

void Frame::ShowStatusBar(bool show) {
  if (m_statusBarShown == show) return;
  m_statusBarShown = show;
  Changed(FrameChange::BarsShown);
}

// Reaches the menu entry and all tools with this id, so that they agree. The peer is told even
// when the state was already the same.
void Frame::EnableCommand(int32_t id, bool enable) {
  m_menuBar.EnableItem(id, enable);
  for (ToolItem& t : m_tools) {
    if (t.id == id && t.kind != ToolKind::Separator) t.enabled = enable;
  }
  Changed(FrameChange::Commands, id);
}

void Frame::CheckCommand(int32_t id, bool check) {
  m_menuBar.CheckItem(id, check);
  for (ToolItem& t : m_tools) {
    if (t.id == id && t.kind != ToolKind::Separator) t.checked = check;
  }
  Changed(FrameChange::Commands, id);
}

// The menu entry decides where there is one, and the tools are asked only without it.
bool Frame::IsCommandEnabled(int32_t id) const {
  if (const MenuItem* item = m_menuBar.FindItem(id)) return item->enabled;
  for (const ToolItem& t : m_tools) {
    if (t.id == id && t.kind != ToolKind::Separator) return t.enabled;
  }
  // A command reached by an accelerator only is always enabled.
  return KnowsCommand(id);
}

bool Frame::IsCommandChecked(int32_t id) const {
  if (const MenuItem* item = m_menuBar.FindItem(id)) return item->checked;
  for (const ToolItem& t : m_tools) {
    if (t.id == id && t.kind != ToolKind::Separator) return t.checked;
  }
  return false;
}

bool Frame::KnowsCommand(int32_t id) const {
  if (m_menuBar.FindItem(id)) return true;
  for (const ToolItem& t : m_tools) {
    if (t.id == id && t.kind != ToolKind::Separator) return true;
  }
  return std::any_of(m_accelerators.begin(), m_accelerators.end(),
                     [&](const Accelerator& a) { return a.command == id; });
}

platform::Rect Frame::GetWindowRect() const { return m_peer ? m_peer->GetWindowRect() : m_rect; }

void Frame::MoveWindow(const platform::Rect& rect) {
  m_rect = rect;
  m_placed = true;
  // While maximised, the rectangle to return to stays as it was.
  if (!m_maximized) m_restored = rect;
  if (m_peer) m_peer->MoveWindow(rect);
}

void Frame::Maximize(bool maximize) {
  m_maximized = maximize;
  if (m_peer) m_peer->Maximize(maximize);
}

void Frame::EnableWindow(bool enable) {
  m_enabled = enable;
  if (m_peer) m_peer->EnableWindow(enable);
}

void Frame::SetTimer(uint32_t id, uint32_t ms) {
  // The timer repeats until KillTimer, Destroy or the destructor ends it.
  GetBackend().SetTimer(this, id, ms, true, [this, id] { OnTimer(id); });
}

void Frame::KillTimer(uint32_t id) { GetBackend().KillTimer(this, id); }

bool Frame::UserCommand(int32_t id) {
  if (m_open && m_enabled) OnUpdateCommands();
  // Open and enabled are tested again, because the update hook may have closed or disabled the
  // window. The enabled state of the command is read only now, when it is up to date.
  if (!m_open || !m_enabled || !KnowsCommand(id) || !IsCommandEnabled(id)) return false;
  OnCommand(id);
  // True means that the command was passed on; the result of OnCommand is not used.
  return true;
}

bool Frame::UserSelectTool(int32_t id, int32_t selected) {
  ToolItem* box = FindDropDown(id);
  if (!m_open || !m_enabled || !box || !box->enabled || selected < 0 ||
      selected >= static_cast<int32_t>(box->choices.size())) {
    return false;
  }
  // Stored before the hook, so that GetToolSelection already gives the new choice inside it.
  box->selected = selected;
  OnToolSelection(id, selected);
  return true;
}

bool Frame::UserKey(uint32_t modifiers, int32_t key) {
  for (const Accelerator& a : m_accelerators) {
    // Modifiers must match exactly: Ctrl+Shift (3) does not run a Ctrl (1) accelerator. The first
    // match decides, even if its command turns out to be disabled.
    if (a.modifiers == modifiers && a.key == key) return UserCommand(a.command);
  }
  return false;
}

void Frame::UserMenuOpen() {
  if (m_open) OnUpdateCommands();
}

bool Frame::UserDropFiles(const std::vector<std::string>& paths) {
  if (!m_open || !m_enabled || !m_acceptFiles || paths.empty()) return false;
  return OnDropFiles(paths);
}

bool Frame::UserClose() {
  if (!m_open || !m_enabled) return false;
  if (!OnCloseRequest()) return false;
  // Does nothing when OnCloseRequest has already destroyed the window.
  Destroy();
  return true;
}

void Frame::UserMoveResize(const platform::Rect& rect) {
  m_rect = rect;
  if (m_peer) m_peer->MoveWindow(rect);
  SyncPlacementFromWidget(rect, m_maximized);
}

void Frame::UserMaximize(bool maximize) {
  if (m_peer) m_peer->Maximize(maximize);
  SyncPlacementFromWidget(m_rect, maximize);
}

// The state is complete before the hook runs, so the program can store it from there.
// HasOwnPlacement stays unchanged, since this place did not come from the program.
void Frame::SyncPlacementFromWidget(const platform::Rect& rect, bool maximized) {
  m_rect = rect;
  m_maximized = maximized;
  if (!maximized) m_restored = rect;
  OnPlacementChanged();
}

}  // namespace ui
