#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/geometry.h"
#include "platform/packed_dib.h"
#include "ui/picture.h"

// Pictures held as device-independent bitmaps (DIBs): .bmp files, bitmaps of the window
// system, and drawing a DIB into a rectangle. JPEG files are read in services/jpeg_loader.h.
// Paths are Windows-1252 text, as everywhere inside the program.

/// String shown when a picture to draw has no height.
inline constexpr uint32_t IDS_INVALID_PICTURE_FILE = 32867;

/// What drawing a DIB needs of a device: the window layer's drawing surfaces provide it.
/// Source rectangles are in picture coordinates, the top row being row 0.
class CDibSurface {
 public:
  virtual ~CDibSurface() = default;
  /// Copies the source rectangle unscaled to the destination's top-left corner; returns the
  /// number of scan lines drawn.
  virtual int32_t SetDibBitsToDevice(const platform::Rect& dest, const platform::PackedDib& dib,
                                     const platform::Rect& source) = 0;
  /// Stretches the source rectangle over the destination, colour on colour (rows and columns
  /// dropped or repeated, never blended); returns the number of scan lines drawn.
  virtual int32_t StretchDibBits(const platform::Rect& dest, const platform::PackedDib& dib,
                                 const platform::Rect& source) = 0;
  /// Tells the user the text of a resource string in a message box with an OK button.
  virtual void MessageBoxOk(uint32_t stringId, std::string_view builtInText) = 0;
};

/// True when the file opens and its 14-byte file header reads whole and begins with "BM".
[[nodiscard]] bool IsBitmapFile(const std::string& path);
/// Reads a .bmp file with a 40-byte information header or a 12-byte core header; null on any
/// failure, a hostile or truncated file included.
[[nodiscard]] platform::DibHandle ReadDibFile(const std::string& path);
/// As ReadDibFile, from the bytes of a .bmp file held in memory (the built-in bitmaps).
[[nodiscard]] platform::DibHandle ReadDibBytes(std::span<const unsigned char> bytes);
/// As ReadDibFile, 40-byte information headers only (template backgrounds).
[[nodiscard]] platform::DibHandle ReadDibFileStrict(const std::string& path);
/// A picture file of the user's: null for an empty path or a missing file, a .bmp file read as
/// such, any other file read as JPEG.
[[nodiscard]] platform::DibHandle LoadPictureFileAsDib(const std::string& path);

/// A bitmap of the window system as a DIB of its own bit depth, with a full colour table for
/// 8 bits per pixel or fewer (a monochrome bitmap without palette is black on white); null for
/// none or for a bitmap whose rows or depth are not what it says.
[[nodiscard]] platform::DibHandle BitmapToDib(const platform::Bitmap* bitmap);
/// The same conversion, under the name the template objects use.
[[nodiscard]] platform::DibHandle DibFromBitmap(const platform::Bitmap* bitmap);

using platform::DibNumColors;
/// Width of a DIB as a 16-bit value.
uint16_t DibWidth(const platform::PackedDib& dib);
/// Height (number of rows) of a DIB as a 16-bit value.
uint16_t DibHeight(const platform::PackedDib& dib);
/// Width and height of a DIB; both 0 for none.
void GetDibSize(const platform::PackedDib* dib, int32_t& width, int32_t& height);
int32_t GetDibWidth(const platform::PackedDib* dib);
int32_t GetDibHeight(const platform::PackedDib* dib);

/// Draws the source rectangle of a DIB into the destination: copied when both have one size,
/// stretched otherwise. Returns the scan lines drawn; 0 for no DIB.
int32_t PaintDib(CDibSurface& surface, const platform::Rect& dest, const platform::PackedDib* dib,
                 const platform::Rect& source);
/// As PaintDib, always stretching.
int32_t StretchDib(CDibSurface& surface, const platform::Rect& dest, const platform::PackedDib* dib,
                   const platform::Rect& source);

/// Where a picture of this size goes when drawn at the rectangle's full height, proportions
/// kept: alignment 0 centres it on the rectangle's width, 1 puts it at the right, any other
/// value at the left. It may come out wider than the rectangle. The height must not be 0.
platform::Rect FitRectToHeight(const platform::Rect& rect, int32_t width, int32_t height,
                               int32_t alignment);
/// Draws a DIB at the rectangle's full height, proportions kept (see FitRectToHeight); a
/// picture without height (or none) draws nothing and tells the user that it is invalid.
void DrawDibFitHeight(CDibSurface& surface, const platform::PackedDib* dib,
                      const platform::Rect& rect, int32_t alignment);
