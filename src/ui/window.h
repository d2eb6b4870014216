#pragma once

#include "platform/geometry.h"

namespace ui {

/// What a backend keeps behind a window while it is on screen (widgets, handles).
class WindowPeer {
 public:
  virtual ~WindowPeer() = default;
};

/// A top-level window of the program: a dialog or a frame. Used as owner of boxes and choosers.
class Window {
 public:
  virtual ~Window() = default;
  /// The backend's object while the window is shown; null when closed or without a display.
  virtual WindowPeer* GetPeer() const = 0;
  /// A point of the window's client area on the screen.
  virtual platform::Point ClientToScreen(platform::Point p) const { return p; }
  /// Lets the user act in the window, or not (a window that owns a progress window).
  virtual void EnableWindow(bool enable) { (void)enable; }
  virtual bool IsWindowEnabled() const { return true; }
};

}  // namespace ui
