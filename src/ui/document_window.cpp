/*
 * Ties a document window to its frame and its backend peer. A non-null m_frame marks the window as
 * created: Create sets it only after the backend succeeds, and Destroy clears it.
 */
#include "ui/document_window.h"

#include <utility>

#include "ui/backend.h"
#include "ui/frame.h"
#include "ui/services.h"

namespace ui {

DocumentWindow::~DocumentWindow() { Destroy(); }

bool DocumentWindow::Create(Frame& frame, const std::string& title) {
  if (m_frame) return true;
  m_title = title;
  if (!GetBackend().CreateDocumentWindow(*this, frame)) return false;
  m_frame = &frame;
  if (m_peer) m_size = m_peer->GetClientSize();
  frame.AddDocument(this);
  return true;
}

void DocumentWindow::Destroy() {
  if (!m_frame) return;
  // Cleared before the peer is released, so a nested Destroy during teardown returns at once.
  Frame* frame = std::exchange(m_frame, nullptr);
  m_peer.reset();
  frame->RemoveDocument(this);
}

void DocumentWindow::SetTitle(const std::string& title) {
  m_title = title;
  if (m_peer) m_peer->SetTitle(title);
}

void DocumentWindow::Activate() {
  if (!m_frame) return;
  if (m_peer) m_peer->Activate();
  m_frame->SetActiveDocument(this);
}

platform::Size DocumentWindow::GetClientSize() const {
  return m_peer ? m_peer->GetClientSize() : m_size;
}

bool DocumentWindow::UserClose() {
  if (!m_frame) return false;
  return OnCloseRequest();
}

void DocumentWindow::UserActivate() {
  if (m_frame) m_frame->SetActiveDocument(this);
}

void DocumentWindow::UserResize(platform::Size size) {
  // Stored even while m_frame is null, as during backend creation; OnSize runs only once the frame
  // is set.
  m_size = size;
  if (m_frame) OnSize(size);
}

}  // namespace ui
