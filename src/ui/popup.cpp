/*
 * Keeps a popup's rectangle, outline and visibility here and passes changes on to the backend's
 * peer when one is attached, so the state stays readable without one.
 */
#include "ui/popup.h"

#include "ui/backend.h"
#include "ui/services.h"

namespace ui {

Popup::~Popup() { Destroy(); }

bool Popup::Create(Window* owner, const PopupRecord& record, bool topmost) {
  if (m_open) return true;
  m_owner = owner;
  m_record = record;
  m_topmost = topmost;
  m_visible = false;
  if (!GetBackend().CreatePopup(*this, owner)) return false;
  m_open = true;
  return true;
}

void Popup::Destroy() {
  if (!m_open) return;
  GetBackend().KillTimers(this);
  // Lowered before the peer goes, so a Destroy called again from the peer's teardown returns at
  // once.
  m_open = false;
  m_visible = false;
  m_peer.reset();
}

void Popup::MoveWindow(const platform::Rect& rect) {
  m_rect = rect;
  if (m_peer) m_peer->MoveWindow(rect);
}

void Popup::SetShape(const PopupShape& shape) {
  m_shape = shape;
  if (m_peer) m_peer->SetShape(shape);
}

void Popup::Show(bool show, bool fade) {
  m_visible = show;
  if (m_peer) m_peer->Show(show, fade);
}

void Popup::Invalidate() {
  if (m_peer) m_peer->Invalidate();
}

}  // namespace ui
