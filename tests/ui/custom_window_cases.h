#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "ui/custom_window.h"
#include "ui/surface.h"
#include "ui/ui_types.h"

// The input a custom window hears, as one table for the window without a display and for the
// real one: each case must reach the program with the same point, code and modifiers.
namespace custom_window_cases {

using Event = std::variant<ui::MouseEvent, ui::WheelEvent, ui::KeyEvent>;

struct Case {
  Event event;
  const char* why;
};

inline const std::vector<Case>& Cases() {
  using ui::MouseAction;
  static const std::vector<Case> cases = {
      {ui::MouseEvent{MouseAction::Move, {17, 23}, {}}, "a move"},
      {ui::MouseEvent{MouseAction::LeftDown, {40, 12}, {.ctrl = true}}, "Ctrl+press selects more"},
      {ui::MouseEvent{MouseAction::LeftUp, {41, 13}, {}}, "the release"},
      {ui::MouseEvent{MouseAction::LeftDoubleClick, {41, 13}, {}}, "a double click"},
      {ui::MouseEvent{MouseAction::RightDown, {5, 70}, {.shift = true}}, "right press"},
      {ui::MouseEvent{MouseAction::RightUp, {5, 70}, {}}, "right release"},
      {ui::MouseEvent{MouseAction::MiddleDown, {90, 60}, {.alt = true}}, "middle press pans"},
      {ui::WheelEvent{40, {30, 30}, {.shift = true}}, "a fine wheel's 40 units with Shift"},
      {ui::WheelEvent{-120, {30, 31}, {}}, "one notch towards the user"},
      {ui::KeyEvent{ui::VK_RETURN, {.ctrl = true}}, "Ctrl+Return"},
      {ui::KeyEvent{ui::VK_ESCAPE, {}}, "Escape"},
      {ui::KeyEvent{ui::VK_LEFT, {}}, "Left"},
      {ui::KeyEvent{ui::VK_UP, {.shift = true}}, "Shift+Up resizes"},
      {ui::KeyEvent{ui::VK_RIGHT, {}}, "Right"},
      {ui::KeyEvent{ui::VK_DOWN, {}}, "Down"},
      {ui::KeyEvent{ui::VK_NEXT, {}}, "Page Down"},
      {ui::KeyEvent{ui::VK_ADD, {}}, "keypad + zooms in"},
      {ui::KeyEvent{ui::VK_SUBTRACT, {}}, "keypad - zooms out"},
  };
  return cases;
}

/// A window that keeps every event it hears, in order.
class RecordingWindow : public ui::CustomWindow {
 public:
  std::vector<Event> events;
  std::vector<ui::ScrollEvent> scrolls;
  std::vector<platform::Size> sizes;
  std::vector<bool> focus;
  std::string typed;
  std::vector<uint32_t> timers;
  int captureLost = 0;
  int paints = 0;
  /// The size each paint's surface gave.
  std::vector<platform::Size> paintSizes;
  /// What a paint draws: the client area white and this rectangle red.
  platform::Rect square{10, 10, 50, 50};
  /// Rectangles drawn after the square, each in `extraColor`.
  int32_t extraRects = 0;
  ui::Color extraColor = ui::Rgb(0, 160, 0);
  /// Runs in the middle of the extra rectangles.
  std::function<void()> midPaint;
  /// Timer restarted from its own call, this many times.
  int restarts = 0;

 protected:
  void OnPaint(ui::Surface& surface) override {
    ++paints;
    paintSizes.push_back(surface.GetSize());
    const platform::Size client = GetClientSize();
    surface.FillSolidRect({0, 0, client.cx, client.cy}, ui::Rgb(255, 255, 255));
    surface.FillSolidRect(square, ui::Rgb(255, 0, 0));
    for (int32_t i = 0; i < extraRects; ++i) {
      if (i == extraRects / 2 && midPaint) midPaint();
      const int32_t x = (i % 40) * 5, y = (i / 40) * 5;
      surface.FillSolidRect({x, y, x + 5, y + 5}, extraColor);
    }
  }
  void OnMouse(const ui::MouseEvent& event) override { events.emplace_back(event); }
  void OnWheel(const ui::WheelEvent& event) override { events.emplace_back(event); }
  void OnKeyDown(const ui::KeyEvent& event) override { events.emplace_back(event); }
  void OnChar(char c) override { typed += c; }
  void OnScroll(const ui::ScrollEvent& event) override { scrolls.push_back(event); }
  void OnSize(platform::Size client) override { sizes.push_back(client); }
  void OnFocus(bool gained) override { focus.push_back(gained); }
  void OnCaptureLost() override { ++captureLost; }
  void OnTimer(uint32_t id) override {
    timers.push_back(id);
    if (restarts > 0) {
      --restarts;
      SetTimer(id, 10);
    }
  }
};

}  // namespace custom_window_cases
