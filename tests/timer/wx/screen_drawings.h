#pragma once

// The drawings the X server makes on the screen, seen from a connection of the test's own to
// the display (the damage extension): what a window draws again, whoever asked for it, the
// toolkit's animations as well.

#include <vector>

#include "platform/geometry.h"

namespace timer_display_test {

class ScreenDrawings {
 public:
  ScreenDrawings();
  ~ScreenDrawings();
  ScreenDrawings(const ScreenDrawings&) = delete;
  ScreenDrawings& operator=(const ScreenDrawings&) = delete;

  /// Whether the display has the damage extension and the watch is on.
  bool IsOpen() const { return m_display != nullptr; }
  /// The drawings made since the last call (or the watch began) that touch `area` and are not
  /// wholly inside `ignored` (screen pixels).
  int Take(const platform::Rect& area, const platform::Rect& ignored) {
    return Take(area, std::vector<platform::Rect>{ignored});
  }
  /// The same, a drawing wholly inside any of `ignored` left out.
  int Take(const platform::Rect& area, const std::vector<platform::Rect>& ignored);

 private:
  void* m_display = nullptr;
  int m_eventBase = 0;
};

}  // namespace timer_display_test
