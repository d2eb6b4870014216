#pragma once

#include <wx/dcmemory.h>

#include <array>
#include <memory>
#include <string>
#include <optional>

#include "ui/surface.h"
#include "ui/wx/wx_internal.h"

namespace ui::wx {

/// The toolkit's colour of a program colour (0x00BBGGRR).
inline wxColour ToColour(Color c) { return wxColour(RedOf(c), GreenOf(c), BlueOf(c)); }
inline Color FromColour(const wxColour& c) { return Rgb(c.Red(), c.Green(), c.Blue()); }

/// A toolkit font for a program font; `fallback` stands for height 0 without a face.
wxFont FontOf(const LogFont& font, const wxFont& fallback);
/// A toolkit bitmap with alpha of a picture.
wxBitmap BitmapOf(const Picture& picture);

/// A drawing surface over a toolkit device context (a window's paint, a bitmap in memory).
class WxSurface : public Surface {
 public:
  /// `windowFont` is the font of a LogFont left at its defaults.
  WxSurface(wxDC& dc, const wxFont& windowFont);
  ~WxSurface() override;

  /// The context with the surface's clipping in force, for drawing on it directly.
  wxDC& GetDC();
  platform::Size GetSize() const override;
  std::unique_ptr<Surface> CreateCompatible(int32_t width, int32_t height) override;

 protected:
  void DoLine(platform::Point from, platform::Point to) override;
  void DoFillRect(const platform::Rect& rect, Color color) override;
  void DoFillRects(std::span<const platform::Rect> rects, Color color) override;
  void DoRectangle(const platform::Rect& rect) override;
  void DoRoundRect(const platform::Rect& rect, int32_t ellipseWidth,
                   int32_t ellipseHeight) override;
  void DoEllipse(const platform::Rect& rect) override;
  void DoPolygon(const std::vector<platform::Point>& points) override;
  void DoPicture(platform::Point at, const Picture& picture) override;
  void DoText(platform::Point at, std::string_view text) override;
  platform::Size DoTextExtent(std::string_view text) override;
  void DoClip(const std::optional<platform::Rect>& clip) override;
  bool DoBitBlt(const platform::Rect& dest, Surface& source, platform::Point from) override;
  void ToolsChanged() override;
  /// The context was made anew: every tool and the clipping go to it again.
  void Reapply();
  /// The context is let go: nothing goes to it any more.
  void LetGo() {
    m_toolsPending = false;
    m_clipShown = m_clipWanted;
    m_clipUnrecorded = false;
  }

 private:
  class TextLayouts;
  /// Puts the wanted clipping on the context before something is drawn: a clip set and
  /// put back again without drawing in between costs nothing. Where the context draws with
  /// cairo, the clip goes to cairo directly and the toolkit's record of it follows at
  /// `SyncClip`, before the toolkit's context is used by others.
  void ApplyClip();
  void SyncClip();
  /// The laid-out text, made once for its measure and its drawing; null where the toolkit
  /// draws the text itself (turned text, a context that is not the text engine's).
  TextLayouts* Layouts();
  /// Gives the context the tools selected since it was last given them.
  void SyncTools();
  /// The selected font at the device's height, and its toolkit font in `m_wxFontWanted`.
  const LogFont& WantedFont();

  struct MeasuredText {
    bool known = false;
    std::string text;
    LogFont font;
    platform::Size size;
  };

  wxDC& m_dc;
  wxFont m_windowFont;
  std::array<MeasuredText, 32> m_measured{};
  size_t m_nextMeasured = 0;
  LogFont m_fontShown{};
  bool m_fontSet = false;
  bool m_toolsPending = false;  // a tool changed since the context was given them
  LogFont m_fontWanted{};
  wxFont m_wxFontWanted;
  bool m_fontWantedMade = false;
  bool m_fontKnown = false;  // m_fontWanted is the selected font
  // The tools last given to the context, so that an unchanged one is not made again.
  std::optional<Pen> m_penShown;
  std::optional<Brush> m_brushShown;
  std::optional<Color> m_textShown;
  std::optional<Color> m_backShown;
  std::optional<bool> m_opaqueShown;
  // Clipping wanted by the surface, and what the context has (unknown: nothing). A context
  // comes with its own clipping, left as it is until the surface clips.
  std::optional<platform::Rect> m_clipWanted;
  std::optional<std::optional<platform::Rect>> m_clipShown{std::optional<platform::Rect>{}};
  bool m_clipUnrecorded = false;  // cairo has a clip the toolkit does not know
  std::unique_ptr<TextLayouts> m_layouts;
  bool m_layoutsTried = false;
};

/// A bitmap in memory with a surface to draw on it; its pixels can be read back.
class WxMemorySurface : public WxSurface {
 public:
  WxMemorySurface(int32_t width, int32_t height, const wxFont& windowFont);
  ~WxMemorySurface() override;
  const wxBitmap& GetBitmap() const { return m_holder->bitmap; }
  std::optional<Color> GetPixel(platform::Point at) override;
  /// Every pixel of the bitmap.
  wxImage GetImage();
  /// Writes the bitmap as a PNG file (CP1252 path).
  bool SaveFile(const std::string& path);

 private:
  /// Lets go of the bitmap for `use`, then draws on it again with the same tools.
  template <typename F>
  void WithBitmap(F&& use);
  // Order matters: the context is made on the bitmap and let go before it.
  struct Holder {
    wxBitmap bitmap;
    wxMemoryDC dc;
  };
  WxMemorySurface(std::unique_ptr<Holder> holder, const wxFont& windowFont);
  std::unique_ptr<Holder> m_holder;
};

}  // namespace ui::wx
