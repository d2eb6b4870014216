#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "ui/window.h"

namespace ui {

class Surface;

/// What a popup was opened with, as the program gave it: a backend without a display keeps
/// these so that a test reads which balloon a refused field showed.
struct PopupRecord {
  std::string kind;  // "balloon", "tip"
  std::string title;
  std::string text;
  platform::Point anchor{};  // screen point the popup points at
  uint32_t options = 0;
  uint32_t timeoutMs = 0;
  std::string link;
};

/// Outline of a popup in window coordinates: a rectangle with rounded corners and, when
/// `tail` has points, a polygon joined to it. An empty body is the whole window.
struct PopupShape {
  platform::Rect body{};
  int32_t corner = 0;  // width and height of the corner ellipse; 0: square corners
  std::vector<platform::Point> tail;
  friend bool operator==(const PopupShape&, const PopupShape&) = default;
};

/// The backend's side of a popup on screen.
class PopupPeer : public WindowPeer {
 public:
  virtual void MoveWindow(const platform::Rect& rect) = 0;
  virtual void SetShape(const PopupShape& shape) = 0;
  virtual void Show(bool show, bool fade) = 0;
  /// Paint the whole window again.
  virtual void Invalidate() = 0;
};

/// A small window above the program's windows that never takes the focus: balloons and tips.
/// It lives on the thread that made it; the program sees input through the input observers.
class Popup : public Window {
 public:
  Popup() = default;
  ~Popup() override;
  Popup(const Popup&) = delete;
  Popup& operator=(const Popup&) = delete;

  /// Makes the window, hidden, owned by `owner`; false when it cannot be made.
  bool Create(Window* owner, const PopupRecord& record, bool topmost);
  /// Hides and removes the window.
  void Destroy();
  bool IsOpen() const { return m_open; }
  bool IsTopmost() const { return m_topmost; }
  Window* GetOwner() const { return m_owner; }
  const PopupRecord& GetRecord() const { return m_record; }

  void MoveWindow(const platform::Rect& rect);
  platform::Rect GetWindowRect() const { return m_rect; }
  void SetShape(const PopupShape& shape);
  const PopupShape& GetShape() const { return m_shape; }
  /// Shows or hides the window, faded in or out when `fade` and the system can.
  void Show(bool show, bool fade);
  bool IsVisible() const { return m_open && m_visible; }
  void Invalidate();
  WindowPeer* GetPeer() const override { return m_peer.get(); }
  platform::Point ClientToScreen(platform::Point p) const override {
    return {m_rect.left + p.x, m_rect.top + p.y};
  }
  /// The call that paints the whole window, in window coordinates.
  void SetPainter(std::function<void(Surface&)> paint) { m_paint = std::move(paint); }
  /// Paints the window on `surface` (the backend's paint, or a test's recording).
  void Paint(Surface& surface) const {
    if (m_paint) m_paint(surface);
  }

  // Backend side.
  void AttachPeer(std::unique_ptr<PopupPeer> peer) { m_peer = std::move(peer); }

 private:
  std::unique_ptr<PopupPeer> m_peer;
  std::function<void(Surface&)> m_paint;
  Window* m_owner = nullptr;
  PopupRecord m_record;
  platform::Rect m_rect{};
  PopupShape m_shape{};
  bool m_open = false;
  bool m_visible = false;
  bool m_topmost = false;
};

}  // namespace ui
