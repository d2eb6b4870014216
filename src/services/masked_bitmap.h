#pragma once

#include <cstdint>

#include "platform/geometry.h"
#include "ui/picture.h"
#include "ui/ui_types.h"

/// A picture with a transparent colour, as the lists draw it in their cells.
class MaskedBitmap {
 public:
  bool IsLoaded() const { return !m_picture.IsEmpty(); }
  /// Width and height in pixels; 0, 0 before it is loaded.
  platform::Size GetSize() const { return {m_picture.width, m_picture.height}; }
  /// The pixels, transparent where the bitmap had the transparent colour.
  const ui::Picture& GetPicture() const { return m_picture; }
  /// The bitmap resource it was loaded from; 0 before.
  int32_t GetResourceId() const { return m_nResourceId; }

 private:
  friend bool MaskedBitmapLoadResourceMasked(MaskedBitmap& image, int32_t resourceId,
                                             ui::Color transparent);
  ui::Picture m_picture;
  int32_t m_nResourceId = 0;
};

/// Loads the built-in bitmap `resourceId` into `image`, pixels of the transparent colour
/// becoming transparent. False, leaving the image as it was, when there is no such bitmap.
bool MaskedBitmapLoadResourceMasked(MaskedBitmap& image, int32_t resourceId, ui::Color transparent);
