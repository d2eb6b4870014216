#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int32_t cx = 0;
  int32_t cy = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

/// A rectangle as the window system gives it: right and bottom lie just outside.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  Point TopLeft() const { return {left, top}; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  /// Whether the point lies inside (right and bottom edges outside).
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  /// Moves the rectangle, keeping its size.
  void MoveTo(int32_t x, int32_t y) {
    right = x + Width();
    bottom = y + Height();
    left = x;
    top = y;
  }
  void Offset(int32_t dx, int32_t dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  void Deflate(int32_t d) {
    left += d;
    top += d;
    right -= d;
    bottom -= d;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

/// The rectangle nearest to a point (the first one containing it); `rects` must not be empty.
inline const Rect& NearestRect(const std::vector<Rect>& rects, Point p) {
  auto distance = [&](const Rect& r) {
    const int64_t dx = p.x < r.left ? int64_t{r.left} - p.x : (p.x >= r.right ? int64_t{p.x} - r.right + 1 : 0);
    const int64_t dy = p.y < r.top ? int64_t{r.top} - p.y : (p.y >= r.bottom ? int64_t{p.y} - r.bottom + 1 : 0);
    return dx * dx + dy * dy;
  };
  const Rect* best = &rects.front();
  for (const Rect& r : rects) {
    if (distance(r) < distance(*best)) best = &r;
  }
  return *best;
}

}  // namespace platform
