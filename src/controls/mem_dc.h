#pragma once

#include <memory>

#include "platform/geometry.h"
#include "ui/surface.h"

/// Paints off screen: a paint handler draws into the memory surface with the target's logical
/// coordinates; when the object goes out of scope the rectangle is copied to the target in one
/// block, so the window does not flicker. A printer (or a target that has no memory surface)
/// is drawn on directly.
class CMemDC {
 public:
  /// `rect`: the area to cover (null: the target's clip box). `copyBackground`: start from the
  /// target's pixels instead of its background colour.
  explicit CMemDC(ui::Surface& target, const platform::Rect* rect = nullptr,
                  bool copyBackground = false);
  ~CMemDC();
  CMemDC(const CMemDC&) = delete;
  CMemDC& operator=(const CMemDC&) = delete;

  /// Where the paint handler draws.
  ui::Surface& GetSurface() { return m_bitmap ? *m_bitmap : m_target; }
  ui::Surface* operator->() { return &GetSurface(); }
  ui::Surface& operator*() { return GetSurface(); }
  bool IsOffScreen() const { return m_bitmap != nullptr; }
  const platform::Rect& GetRect() const { return m_rect; }

 private:
  ui::Surface& m_target;
  platform::Rect m_rect;
  std::unique_ptr<ui::Surface> m_bitmap;
};
