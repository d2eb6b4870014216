/*
 * Keeps the state of a child window that the program paints itself and passes it on to a peer, the
 * window system's side. With a peer attached, client size, scroll positions, capture, focus and
 * pointer are read from it; without one the window answers from its own fields. Input enters
 * through the User methods, which refuse it unless the window is open and then call the matching
 * On hook. Timers run through FireTimer, and size changes through ReportClientSize, which drops
 * repeats.
 */
#include "ui/custom_window.h"

#include <algorithm>

#include "ui/backend.h"
#include "ui/services.h"

namespace ui {

int32_t GetScreenResolution() { return GetBackend().GetScreenResolution(); }

CustomWindow::~CustomWindow() { Destroy(); }

// A second call on an open window returns true and ignores the new parent and rectangle.
bool CustomWindow::Create(Window* parent, const platform::Rect& rect) {
  if (m_open) return true;
  m_parent = parent;
  m_rect = rect;
  m_visible = true;
  if (!GetBackend().CreateCustomWindow(*this, parent)) return false;
  m_open = true;
  // Takes the first size as the baseline, so OnSize is called for later changes and not for the
  // creation itself.
  m_lastClient = GetClientSize();
  return true;
}

void CustomWindow::Destroy() {
  // Timers go before the open check, so one started on a window that was not opened is ended too.
  ui::KillTimers(this);
  m_timers.clear();
  if (!m_open) return;
  // Cleared before the capture is released: a loss reported back through UserLoseCapture is then
  // refused and no hook runs on a closing window.
  m_open = false;
  m_visible = false;
  if (m_peer && m_peer->HasCapture()) m_peer->SetCapture(false);
  m_peer.reset();
}

platform::Point CustomWindow::ClientToScreen(platform::Point p) const {
  const platform::Point inParent{m_rect.left + p.x, m_rect.top + p.y};
  return m_parent ? m_parent->ClientToScreen(inParent) : inParent;
}

void CustomWindow::MoveWindow(const platform::Rect& rect) {
  m_rect = rect;
  if (!m_peer) return;
  m_peer->MoveWindow(rect);
  ReportClientSize();
}

void CustomWindow::Show(bool show) {
  m_visible = show;
  if (m_peer) m_peer->Show(show);
}

platform::Size CustomWindow::GetClientSize() const {
  if (m_peer) return m_peer->GetClientSize();
  return {m_rect.Width(), m_rect.Height()};
}

void CustomWindow::Refresh() {
  if (m_peer) m_peer->Refresh();
}

void CustomWindow::Update() {
  if (m_peer) m_peer->Update();
}

void CustomWindow::ApplyBar(ScrollBar bar) {
  if (!m_peer) return;
  m_peer->SetScrollBar(bar, Bar(bar));
  // Showing or hiding a bar changes the client area: the program lays its page out again.
  ReportClientSize();
}

void CustomWindow::ShowScrollBar(ScrollBar bar, bool show) {
  if (Bar(bar).shown == show) return;
  Bar(bar).shown = show;
  ApplyBar(bar);
}

void CustomWindow::SetScrollRange(ScrollBar bar, int32_t range, int32_t page) {
  ScrollBarState& state = Bar(bar);
  state.range = std::max(range, 0);
  state.page = std::max(page, 0);
  // Takes over the live position first, since the user may have moved the bar and the whole state
  // is handed to the peer next.
  state.pos = GetScrollPos(bar);
  ApplyBar(bar);
}

int32_t CustomWindow::SetScrollPos(ScrollBar bar, int32_t pos) {
  ScrollBarState& state = Bar(bar);
  if (m_peer) {
    m_peer->SetScrollPos(bar, pos);
    state.pos = m_peer->GetScrollPos(bar);
  } else {
    // With range 100 and page 30 a position of 90 becomes 70; a page larger than the range leaves
    // 0 as the one position.
    state.pos = std::clamp(pos, 0, std::max(state.range - state.page, 0));
  }
  return state.pos;
}

int32_t CustomWindow::GetScrollPos(ScrollBar bar) const {
  return m_peer ? m_peer->GetScrollPos(bar) : Bar(bar).pos;
}

ScrollBarState CustomWindow::GetScrollBar(ScrollBar bar) const {
  ScrollBarState state = Bar(bar);
  state.pos = GetScrollPos(bar);
  return state;
}

void CustomWindow::SetCapture() {
  if (m_peer) m_peer->SetCapture(true);
}

void CustomWindow::ReleaseCapture() {
  if (m_peer && m_peer->HasCapture()) m_peer->SetCapture(false);
}

bool CustomWindow::HasCapture() const { return m_peer && m_peer->HasCapture(); }

void CustomWindow::SetFocus() {
  if (m_peer) m_peer->SetFocus();
}

bool CustomWindow::HasFocus() const { return m_peer && m_peer->HasFocus(); }

void CustomWindow::SetCursor(Cursor cursor) {
  m_cursor = cursor;
  if (m_peer) m_peer->SetCursor(cursor);
}

platform::Point CustomWindow::GetPointerPos() const {
  return m_peer ? m_peer->GetPointerPos() : m_pointer;
}

void CustomWindow::SetTimer(uint32_t id, uint32_t ms) {
  m_timers.insert(id);
  // The call goes through FireTimer, which does nothing if the id was killed meanwhile.
  ui::SetOneShotTimer(this, id, ms, [this, id] { FireTimer(id); });
}

void CustomWindow::KillTimer(uint32_t id) {
  if (m_timers.erase(id) != 0) ui::KillTimer(this, id);
}

bool CustomWindow::UserMouse(const MouseEvent& event) {
  if (!m_open) return false;
  m_pointer = event.at;
  OnMouse(event);
  return true;
}

bool CustomWindow::UserDoubleClick(platform::Point at, Modifiers mods) {
  if (!m_open) return false;
  for (const MouseAction action : {MouseAction::LeftDown, MouseAction::LeftUp,
                                   MouseAction::LeftDoubleClick, MouseAction::LeftUp}) {
    // Stops when a handler closes the window partway, so the remaining events of the double click
    // are not delivered.
    if (!UserMouse({action, at, mods})) return false;
  }
  return true;
}

bool CustomWindow::UserWheel(const WheelEvent& event) {
  if (!m_open) return false;
  m_pointer = event.at;
  OnWheel(event);
  return true;
}

bool CustomWindow::UserKey(const KeyEvent& event) {
  if (!m_open) return false;
  OnKeyDown(event);
  return true;
}

bool CustomWindow::UserChar(char c) {
  if (!m_open) return false;
  OnChar(c);
  return true;
}

bool CustomWindow::UserScroll(const ScrollEvent& event) {
  if (!m_open) return false;
  OnScroll(event);
  return true;
}

bool CustomWindow::UserResize(platform::Size size) {
  if (!m_open) return false;
  MoveWindow({m_rect.left, m_rect.top, m_rect.left + size.cx, m_rect.top + size.cy});
  return true;
}

bool CustomWindow::UserFocus(bool gained) {
  if (!m_open) return false;
  OnFocus(gained);
  return true;
}

bool CustomWindow::UserLoseCapture() {
  if (!m_open) return false;
  // The peer lets go before the hook runs, so OnCaptureLost does not find the capture still held
  // here.
  if (m_peer && m_peer->HasCapture()) m_peer->SetCapture(false);
  OnCaptureLost();
  return true;
}

bool CustomWindow::FireTimer(uint32_t id) {
  // The id is erased, and the backend's timer killed, before OnTimer: the hook may start the same
  // id again without losing the new timer.
  if (!m_open || m_timers.erase(id) == 0) return false;
  // One shot: the backend's timer goes too (a test may fire it before it falls due).
  ui::KillTimer(this, id);
  OnTimer(id);
  return true;
}

void CustomWindow::PaintTo(Surface& surface) { OnPaint(surface); }

void CustomWindow::ReportClientSize() {
  if (!m_open) return;
  const platform::Size client = GetClientSize();
  if (client.cx == m_lastClient.cx && client.cy == m_lastClient.cy) return;
  // Stored before the hook: OnSize may show or hide a bar, which leads back here, and an unchanged
  // size then ends the recursion.
  m_lastClient = client;
  OnSize(client);
}

}  // namespace ui
