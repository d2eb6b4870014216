#pragma once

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
};

}  // namespace ui
