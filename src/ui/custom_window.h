#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "platform/geometry.h"
#include "ui/ui_types.h"
#include "ui/window.h"

namespace ui {

// Further keys a window that takes every key hears (window-system key codes).
inline constexpr int32_t VK_ESCAPE = 0x1B;
inline constexpr int32_t VK_PRIOR = 0x21;  // Page Up
inline constexpr int32_t VK_NEXT = 0x22;   // Page Down
inline constexpr int32_t VK_END = 0x23;
inline constexpr int32_t VK_HOME = 0x24;
inline constexpr int32_t VK_LEFT = 0x25;
inline constexpr int32_t VK_RIGHT = 0x27;
inline constexpr int32_t VK_INSERT = 0x2D;
inline constexpr int32_t VK_ADD = 0x6B;       // keypad +
inline constexpr int32_t VK_SUBTRACT = 0x6D;  // keypad -
inline constexpr int32_t VK_F1 = 0x70;        // F1..F12 follow

class Surface;

/// The screen's horizontal pixels per inch (the window system's logical resolution); 96
/// without a display.
int32_t GetScreenResolution();

/// The keys held with a mouse, wheel or key event, as the event said.
struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class MouseAction {
  Move,
  LeftDown,
  LeftUp,
  LeftDoubleClick,  // comes after the press of its first click
  RightDown,
  RightUp,
  MiddleDown
};

/// A pointer event over a window, at a point of its client area.
struct MouseEvent {
  MouseAction action = MouseAction::Move;
  platform::Point at{};
  Modifiers mods{};
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

/// The wheel turned by `delta` units of 1/120 notch (a fine-grained wheel gives less than 120
/// an event: the program sums); positive away from the user.
struct WheelEvent {
  int32_t delta = 0;
  platform::Point at{};
  Modifiers mods{};
  friend bool operator==(const WheelEvent&, const WheelEvent&) = default;
};

/// A key went down: its window-system key code (VK_*, letters and digits as their upper-case
/// character).
struct KeyEvent {
  int32_t key = 0;
  Modifiers mods{};
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

enum class ScrollBar { Horizontal, Vertical };

/// What the user did with a scroll bar.
enum class ScrollAction {
  LineUp,
  LineDown,
  PageUp,
  PageDown,
  ThumbTrack,     // the thumb is being dragged
  ThumbPosition,  // the thumb was let go
  Top,
  Bottom,
  EndScroll  // the move is over
};

/// A move of a scroll bar: `pos` is the position the bar shows now (for a thumb, the
/// position it was dragged to).
struct ScrollEvent {
  ScrollBar bar = ScrollBar::Vertical;
  ScrollAction action = ScrollAction::LineDown;
  int32_t pos = 0;
  friend bool operator==(const ScrollEvent&, const ScrollEvent&) = default;
};

/// A scroll bar of a custom window: positions run from 0 to range − page.
struct ScrollBarState {
  bool shown = false;
  int32_t range = 0;
  int32_t page = 0;
  int32_t pos = 0;
};

enum class Cursor { Arrow, Cross, Move, SizeNWSE, SizeNESW, SizeWE, SizeNS };

/// The backend's side of a custom window on screen. The window system keeps what the user can
/// change (the bars' positions, the size, capture, focus); the rest the window keeps itself.
class CustomWindowPeer : public WindowPeer {
 public:
  virtual void MoveWindow(const platform::Rect& rect) = 0;
  virtual void Show(bool show) = 0;
  /// A paint is asked for; asks made before it comes make one paint.
  virtual void Refresh() = 0;
  /// A paint asked for happens now.
  virtual void Update() = 0;
  virtual platform::Size GetClientSize() const = 0;
  /// Applies the bar's shown state, range and page (its position kept inside the range).
  virtual void SetScrollBar(ScrollBar bar, const ScrollBarState& state) = 0;
  virtual void SetScrollPos(ScrollBar bar, int32_t pos) = 0;
  virtual int32_t GetScrollPos(ScrollBar bar) const = 0;
  virtual void SetCapture(bool capture) = 0;
  virtual bool HasCapture() const = 0;
  virtual void SetFocus() = 0;
  virtual bool HasFocus() const = 0;
  virtual void SetCursor(Cursor cursor) = 0;
  /// Where the pointer is now, in client coordinates.
  virtual platform::Point GetPointerPos() const = 0;
};

/// A child window that the program paints itself and that tells it of every mouse, wheel, key
/// and scroll-bar event: the ground of a drawing canvas, rulers and the like. Painting is
/// buffered: what OnPaint draws reaches the screen in one piece.
class CustomWindow : public Window {
 public:
  CustomWindow() = default;
  ~CustomWindow() override;
  CustomWindow(const CustomWindow&) = delete;
  CustomWindow& operator=(const CustomWindow&) = delete;

  /// Makes the window at `rect` of `parent`'s client area, shown; false when it cannot be made.
  bool Create(Window* parent, const platform::Rect& rect);
  /// Removes the window: its timers never fire, a capture it holds is released.
  void Destroy();
  bool IsOpen() const { return m_open; }
  Window* GetParent() const { return m_parent; }
  WindowPeer* GetPeer() const override { return m_peer.get(); }
  platform::Point ClientToScreen(platform::Point p) const override;

  void MoveWindow(const platform::Rect& rect);
  /// The place in the parent's client area.
  platform::Rect GetWindowRect() const { return m_rect; }
  void Show(bool show);
  bool IsVisible() const { return m_open && m_visible; }
  /// The part the program paints: the window less its shown scroll bars.
  platform::Size GetClientSize() const;

  /// Asks for a paint; several before it comes make one.
  void Refresh();
  /// Paints at once what was asked for.
  void Update();

  void ShowScrollBar(ScrollBar bar, bool show);
  void SetScrollRange(ScrollBar bar, int32_t range, int32_t page);
  /// Moves the bar; the position it took (kept between 0 and range − page).
  int32_t SetScrollPos(ScrollBar bar, int32_t pos);
  int32_t GetScrollPos(ScrollBar bar) const;
  /// The bar as it is now, its position included.
  ScrollBarState GetScrollBar(ScrollBar bar) const;

  /// The mouse events go to this window, over it or not, until released or lost.
  void SetCapture();
  void ReleaseCapture();
  bool HasCapture() const;
  void SetFocus();
  bool HasFocus() const;
  void SetCursor(Cursor cursor);
  Cursor GetCursor() const { return m_cursor; }
  /// Where the pointer is now, in client coordinates.
  platform::Point GetPointerPos() const;

  /// Starts timer `id` again: OnTimer runs once after `ms` unless it is started again or killed
  /// meanwhile.
  void SetTimer(uint32_t id, uint32_t ms);
  void KillTimer(uint32_t id);
  bool HasTimer(uint32_t id) const { return m_timers.contains(id); }

  // The user's actions, from the window system or from a test; false when the window is not
  // open.
  bool UserMouse(const MouseEvent& event);
  /// A double click of the left button as the window system brings it: press, release, the
  /// double click in place of the second press, release.
  bool UserDoubleClick(platform::Point at, Modifiers mods = {});
  bool UserWheel(const WheelEvent& event);
  bool UserKey(const KeyEvent& event);
  /// A typed character (Windows-1252), apart from its key.
  bool UserChar(char c);
  /// Whether typed characters are the window's own; a window that takes none leaves them to the
  /// shortcuts of the window around it ("+" on a drawing zooms it).
  virtual bool TakesChars() const { return true; }
  bool UserScroll(const ScrollEvent& event);
  /// The window's size changed (its parent resized it); the program hears the new client size.
  bool UserResize(platform::Size size);
  bool UserFocus(bool gained);
  /// The capture went to another window: the program hears it once, and no longer holds it.
  bool UserLoseCapture();
  /// Timer `id` falls due now; false when it is not running.
  bool FireTimer(uint32_t id);
  /// Paints the window on `surface` (the backend's paint, or a test's recording).
  void PaintTo(Surface& surface);

  // Backend side.
  void AttachPeer(std::unique_ptr<CustomWindowPeer> peer) { m_peer = std::move(peer); }
  /// The client size changed on screen (a scroll bar came or went, the parent's layout).
  void ReportClientSize();
  /// The pointer was last seen here (client coordinates).
  platform::Point LastPointer() const { return m_pointer; }

 protected:
  virtual void OnPaint(Surface& surface) { (void)surface; }
  virtual void OnMouse(const MouseEvent& event) { (void)event; }
  virtual void OnWheel(const WheelEvent& event) { (void)event; }
  virtual void OnKeyDown(const KeyEvent& event) { (void)event; }
  virtual void OnChar(char c) { (void)c; }
  virtual void OnScroll(const ScrollEvent& event) { (void)event; }
  virtual void OnSize(platform::Size client) { (void)client; }
  virtual void OnFocus(bool gained) { (void)gained; }
  virtual void OnCaptureLost() {}
  virtual void OnTimer(uint32_t id) { (void)id; }

 private:
  ScrollBarState& Bar(ScrollBar bar) { return m_bars[bar == ScrollBar::Horizontal ? 0 : 1]; }
  const ScrollBarState& Bar(ScrollBar bar) const {
    return m_bars[bar == ScrollBar::Horizontal ? 0 : 1];
  }
  void ApplyBar(ScrollBar bar);

  std::unique_ptr<CustomWindowPeer> m_peer;
  Window* m_parent = nullptr;
  platform::Rect m_rect{};
  ScrollBarState m_bars[2]{};
  Cursor m_cursor = Cursor::Arrow;
  platform::Point m_pointer{};
  platform::Size m_lastClient{};
  std::set<uint32_t> m_timers;
  bool m_open = false;
  bool m_visible = false;
};

}  // namespace ui
