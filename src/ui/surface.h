#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "ui/picture.h"
#include "ui/ui_types.h"

namespace ui {

enum class PenStyle { Solid, Dot, Null, Dash };

/// How lines and outlines are drawn.
struct Pen {
  Color color = 0;
  int32_t width = 1;
  PenStyle style = PenStyle::Solid;
  friend bool operator==(const Pen&, const Pen&) = default;
};

/// How shapes are filled; a hollow brush leaves the inside as it was. A brush with a pattern
/// fills with the picture repeated from the device's origin (the colour is then unused).
struct Brush {
  Color color = 0xFFFFFF;
  bool hollow = false;
  std::shared_ptr<const Picture> pattern{};
  friend bool operator==(const Brush&, const Brush&) = default;
};

/// A brush that fills with a picture repeated.
Brush PatternBrush(Picture picture);

// Text drawing flags, numbered as the window system's.
inline constexpr uint32_t DT_LEFT = 0x0;
inline constexpr uint32_t DT_CENTER = 0x1;
inline constexpr uint32_t DT_RIGHT = 0x2;
inline constexpr uint32_t DT_VCENTER = 0x4;
inline constexpr uint32_t DT_BOTTOM = 0x8;
inline constexpr uint32_t DT_WORDBREAK = 0x10;
inline constexpr uint32_t DT_SINGLELINE = 0x20;
inline constexpr uint32_t DT_NOCLIP = 0x100;
inline constexpr uint32_t DT_CALCRECT = 0x400;
inline constexpr uint32_t DT_END_ELLIPSIS = 0x8000;

/// What a font measures on a device, in logical units.
struct TextMetrics {
  int32_t height = 0;            ///< ascent plus descent
  int32_t externalLeading = 0;   ///< room the font wants between lines
  int32_t aveCharWidth = 0;      ///< average width of the letters
};

/// How logical coordinates land on the device (see Surface::SetMapping).
struct SurfaceMapping {
  platform::Point windowOrg{};
  platform::Size windowExt{1, 1};
  platform::Point viewportOrg{};
  platform::Size viewportExt{1, 1};
};

/// Where text, lines, shapes and pictures are drawn: a window, a bitmap in memory, or a
/// recording for the tests. Coordinates are logical: the device point is the logical one less
/// the window origin. The surface keeps the selected pen, brush, font, colours and clipping;
/// the backends draw with them.
class Surface {
 public:
  Surface();
  virtual ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Selected tools; each Select returns the previous one.
  Pen SelectPen(const Pen& pen);
  const Pen& GetPen() const { return m_pen; }
  Brush SelectBrush(const Brush& brush);
  const Brush& GetBrush() const { return m_brush; }
  /// A font with height 0 and no face is the window's own font.
  LogFont SelectFont(const LogFont& font);
  const LogFont& GetFont() const { return m_font; }
  Color SetTextColor(Color color);
  Color GetTextColor() const { return m_textColor; }
  Color SetBkColor(Color color);
  Color GetBkColor() const { return m_bkColor; }
  /// Text background: transparent (false) or filled with the background colour (true).
  bool SetBkOpaque(bool opaque);
  bool IsBkOpaque() const { return m_bkOpaque; }

  /// Logical point shown at the device's top-left corner.
  void SetWindowOrg(platform::Point origin) { m_origin = origin; }
  platform::Point GetWindowOrg() const { return m_origin; }
  /// Stretches logical coordinates: the logical rectangle at `windowOrg` of size `windowExt`
  /// lands on the device rectangle at `viewportOrg` of size `viewportExt`, each axis on its
  /// own. Font heights follow the vertical scale. Extents of 0 are refused (nothing changes).
  void SetMapping(platform::Point windowOrg, platform::Size windowExt, platform::Point viewportOrg,
                  platform::Size viewportExt);
  /// One logical unit per device pixel again, with the given window origin.
  void ResetMapping(platform::Point windowOrg = {});
  SurfaceMapping GetMapping() const {
    return {m_origin, m_windowExt, m_viewportOrg, m_viewportExt};
  }
  void SetMapping(const SurfaceMapping& m) {
    SetMapping(m.windowOrg, m.windowExt, m.viewportOrg, m.viewportExt);
  }
  /// A logical point on the device, and back.
  platform::Point ToDevicePoint(platform::Point p) const { return ToDevice(p); }
  platform::Point ToLogicalPoint(platform::Point p) const { return ToLogical(p); }
  bool IsMapped() const {
    return m_viewportOrg != platform::Point{} || m_windowExt != m_viewportExt;
  }

  // Drawing.
  /// A line with the pen from `from` up to, not including, `to`.
  void DrawLine(platform::Point from, platform::Point to);
  /// Fills the rectangle with a colour, whatever pen and brush are selected.
  void FillSolidRect(const platform::Rect& rect, Color color);
  /// Fills each rectangle with the one colour, as FillSolidRect one after the other.
  void FillSolidRects(std::span<const platform::Rect> rects, Color color);
  /// Outline with the pen, inside with the brush.
  void DrawRectangle(const platform::Rect& rect);
  void DrawRoundRect(const platform::Rect& rect, int32_t ellipseWidth, int32_t ellipseHeight);
  void DrawEllipse(const platform::Rect& rect);
  void DrawPolygon(const std::vector<platform::Point>& points);
  /// A picture at its size; its transparent pixels leave what was there.
  void DrawPicture(platform::Point at, const Picture& picture);
  /// A picture stretched over the rectangle, pixels repeated or dropped (never smoothed).
  void DrawPictureStretched(const platform::Rect& target, const Picture& picture);
  /// One line of text with its top-left corner at the point.
  void TextOut(platform::Point at, std::string_view text);
  /// Text laid out in a rectangle (DT_ flags): alignment, one line or words broken into
  /// lines, vertical centring of a single line, an ellipsis ending a text too wide.
  /// With DT_CALCRECT nothing is drawn and `rect` receives the size the text needs.
  /// Returns the height of the text drawn.
  int32_t DrawText(std::string_view text, platform::Rect& rect, uint32_t flags);
  int32_t DrawText(std::string_view text, const platform::Rect& rect, uint32_t flags);
  /// Width and height of one line of text in the selected font.
  platform::Size GetTextExtent(std::string_view text);
  /// The metrics of the selected font: the height of a line, and the average width of a
  /// character of running text (the small letters and the blank weighted by how often they
  /// come in text, as fonts state their average width).
  TextMetrics GetTextMetrics();

  // Clipping.
  /// Drawing stays inside the rectangle (and inside the clipping before it).
  void IntersectClipRect(const platform::Rect& rect);
  /// Drawing anywhere again.
  void ResetClip();
  /// The clipping rectangle in logical coordinates; nothing when drawing is not clipped.
  std::optional<platform::Rect> GetClipRect() const;
  /// The area a paint should cover: the clipping, else the whole surface.
  platform::Rect GetClipBox() const;

  // The surface itself.
  /// Size in device pixels (0, 0 when unknown).
  virtual platform::Size GetSize() const = 0;
  /// True for a printer: drawing goes there directly, never through a bitmap.
  virtual bool IsPrinting() const { return false; }
  /// A bitmap in memory of the same kind, to draw off screen; null when there is none.
  virtual std::unique_ptr<Surface> CreateCompatible(int32_t width, int32_t height) {
    (void)width, (void)height;
    return nullptr;
  }
  /// Copies a block of device pixels of `source` (its top-left at `from`) to `dest` (logical);
  /// false when the two surfaces cannot exchange pixels.
  bool BitBlt(const platform::Rect& dest, Surface& source, platform::Point from);
  /// The colour of a device pixel, where the surface can read it back.
  virtual std::optional<Color> GetPixel(platform::Point at) {
    (void)at;
    return std::nullopt;
  }

 protected:
  // What a backend draws, in device coordinates, with the selected tools.
  virtual void DoLine(platform::Point from, platform::Point to) = 0;
  virtual void DoFillRect(const platform::Rect& rect, Color color) = 0;
  /// Device rectangles of positive size in one colour: by default filled one by one.
  virtual void DoFillRects(std::span<const platform::Rect> rects, Color color);
  virtual void DoRectangle(const platform::Rect& rect) = 0;
  virtual void DoRoundRect(const platform::Rect& rect, int32_t ellipseWidth,
                           int32_t ellipseHeight) = 0;
  virtual void DoEllipse(const platform::Rect& rect) = 0;
  virtual void DoPolygon(const std::vector<platform::Point>& points) = 0;
  virtual void DoPicture(platform::Point at, const Picture& picture) = 0;
  /// A device rectangle of positive size; by default the picture is scaled here and drawn
  /// at its new size.
  virtual void DoPictureStretched(const platform::Rect& target, const Picture& picture);
  virtual void DoText(platform::Point at, std::string_view text) = 0;
  virtual platform::Size DoTextExtent(std::string_view text) = 0;
  /// Clipping changed: a device rectangle, or none for the whole surface.
  virtual void DoClip(const std::optional<platform::Rect>& clip) = 0;
  virtual bool DoBitBlt(const platform::Rect& dest, Surface& source, platform::Point from) {
    (void)dest, (void)source, (void)from;
    return false;
  }
  /// A tool changed; backends that keep toolkit objects make them anew.
  virtual void ToolsChanged() {}

  platform::Point ToDevice(platform::Point p) const;
  platform::Rect ToDevice(platform::Rect r) const;
  platform::Point ToLogical(platform::Point p) const;
  /// The selected font's height in device pixels (negative: character height, as the font's).
  int32_t DeviceFontHeight() const;

 private:
  void DrawTextLine(std::string_view line, const platform::Rect& rect, int32_t y, uint32_t flags);

  Pen m_pen{};
  Brush m_brush{};
  LogFont m_font{};
  Color m_textColor = 0;
  Color m_bkColor = 0xFFFFFF;
  bool m_bkOpaque = true;
  platform::Point m_origin{};
  platform::Size m_windowExt{1, 1};
  platform::Point m_viewportOrg{};
  platform::Size m_viewportExt{1, 1};
  std::optional<platform::Rect> m_clip;  // device coordinates
};

/// Restores the clipping a paint step had when the step ends.
class ScopedClip {
 public:
  ScopedClip(Surface& surface, const platform::Rect& rect);
  ~ScopedClip();
  ScopedClip(const ScopedClip&) = delete;
  ScopedClip& operator=(const ScopedClip&) = delete;

 private:
  Surface& m_surface;
  std::optional<platform::Rect> m_previous;
};

/// Where the lines of a text go when laid out in a rectangle: the text-layout rules shared by
/// every surface, so that a recording gives the numbers the screen shows.
struct TextLine {
  std::string text;
  platform::Point at;
};
/// Lays out `text` in `rect` with the DT_ flags, measuring with `measure`; `height` receives
/// the height of the text.
std::vector<TextLine> LayoutText(std::string_view text, const platform::Rect& rect,
                                 uint32_t flags,
                                 const std::function<platform::Size(std::string_view)>& measure,
                                 int32_t& height);

}  // namespace ui
