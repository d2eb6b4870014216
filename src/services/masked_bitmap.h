#pragma once

#include <cstdint>
#include <string>

#include "platform/geometry.h"
#include "ui/picture.h"
#include "ui/ui_types.h"

namespace platform {
struct PackedDib;
}
namespace ui {
class Dialog;
class Surface;
}

/// The pixels of an uncompressed DIB; empty for none or when its rows do not hold what the
/// header says.
ui::Picture PictureOfDib(const platform::PackedDib* dib);

/// A picture drawn through its mask, as the lists and the timing dialogs draw them: where the
/// mask is set the picture is transparent. Without a mask the picture is copied whole.
class MaskedBitmap {
 public:
  bool IsLoaded() const { return !m_picture.IsEmpty(); }
  bool HasMask() const { return m_bMasked; }
  /// Width and height in pixels; 0, 0 before it is loaded.
  platform::Size GetSize() const { return {m_picture.width, m_picture.height}; }
  /// The pixels, transparent where the mask is set.
  const ui::Picture& GetPicture() const { return m_picture; }
  /// The bitmap resource it was loaded from; 0 for none.
  int32_t GetResourceId() const { return m_nResourceId; }

 private:
  friend void MaskedBitmapFree(MaskedBitmap& image);
  friend bool MaskedBitmapLoadResource(MaskedBitmap& image, int32_t resourceId);
  friend bool MaskedBitmapLoadFile(MaskedBitmap& image, const std::string& path,
                                   ui::Color transparent);
  friend bool MaskedBitmapLoadIconFile(MaskedBitmap& image, const std::string& path);
  friend bool MaskedBitmapMakeMask(MaskedBitmap& image, ui::Color transparent);
  friend bool MaskedBitmapLoadIconBytes(MaskedBitmap& image, const std::string& bytes);
  ui::Picture m_picture;
  bool m_bMasked = false;
  int32_t m_nResourceId = 0;
};

/// Empties the record (both bitmaps gone).
void MaskedBitmapInit(MaskedBitmap& image);
void MaskedBitmapDestroy(MaskedBitmap& image);
void MaskedBitmapFree(MaskedBitmap& image);
/// The built-in bitmap `resourceId`, without a mask; false, the image unchanged, when there is
/// no such bitmap.
bool MaskedBitmapLoadResource(MaskedBitmap& image, int32_t resourceId);
/// The built-in bitmap `resourceId`, pixels of the transparent colour becoming transparent.
/// False, leaving the image as it was, when there is no such bitmap.
bool MaskedBitmapLoadResourceMasked(MaskedBitmap& image, int32_t resourceId, ui::Color transparent);
/// Button `id` of `dialog` drawn flat with the built-in bitmap `resourceId` (white transparent)
/// and the tip `tooltip`; without that bitmap the button keeps its text.
void SetMaskedButtonLook(ui::Dialog& dialog, int32_t id, int32_t resourceId,
                         const std::string& tooltip);
/// A .bmp file of the user's, pixels of the transparent colour becoming transparent; false,
/// the image unchanged, for a file that cannot be read or is truncated or malformed.
bool MaskedBitmapLoadFile(MaskedBitmap& image, const std::string& path, ui::Color transparent);
/// An .ico file: its colour pixels and its mask (or its alpha channel). The entry nearest
/// 32 by 32 pixels is taken, the deepest of those; false, the image unchanged, for a file that
/// cannot be read, is truncated, or whose counts, sizes or offsets lie outside it.
bool MaskedBitmapLoadIconFile(MaskedBitmap& image, const std::string& path);
/// The same from the bytes of an .ico file.
bool MaskedBitmapLoadIconBytes(MaskedBitmap& image, const std::string& bytes);
/// The built-in icon `resourceId` as MaskedBitmapLoadIconBytes reads it; false, the image
/// unchanged, when there is no such icon.
bool MaskedBitmapLoadIconResource(MaskedBitmap& image, int32_t resourceId);
platform::Size MaskedBitmapGetSize(const MaskedBitmap& image);
/// Makes the pixels of the transparent colour transparent; false when there is no image.
bool MaskedBitmapMakeMask(MaskedBitmap& image, ui::Color transparent);
/// Draws the picture with its top-left corner at (x, y); transparent pixels keep what was there.
void MaskedBitmapDraw(const MaskedBitmap& image, ui::Surface& surface, int32_t x, int32_t y);
