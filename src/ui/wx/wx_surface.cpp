#include "ui/wx/wx_surface.h"

#include <cstdlib>

namespace ui::wx {

wxFont FontOf(const LogFont& font, const wxFont& fallback) {
  wxFont result = fallback.IsOk() ? fallback : *wxNORMAL_FONT;
  if (!font.face.empty()) {
    // A face the computer does not have leaves the toolkit's font invalid: the fallback's
    // face stays then.
    wxFont named = result;
    if (named.SetFaceName(ToWx(font.face)) && named.IsOk()) result = named;
  }
  if (font.height != 0) result.SetPixelSize(wxSize(0, std::abs(font.height)));
  if (font.weight >= 600) {
    result.SetWeight(wxFONTWEIGHT_BOLD);
  } else if (font.weight != 400 && font.weight > 0) {
    result.SetNumericWeight(font.weight);
  }
  if (font.italic) result.SetStyle(wxFONTSTYLE_ITALIC);
  if (font.underline) result.SetUnderlined(true);
  if (font.strikeOut) result.SetStrikethrough(true);
  return result;
}

wxBitmap BitmapOf(const Picture& picture) {
  wxImage image(picture.width, picture.height);
  image.InitAlpha();
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t p = picture.At(x, y);
      image.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
      image.SetAlpha(x, y, static_cast<unsigned char>(p >> 24));
    }
  }
  return wxBitmap(image, 32);
}

WxSurface::WxSurface(wxDC& dc, const wxFont& windowFont) : m_dc(dc), m_windowFont(windowFont) {
  ToolsChanged();
}

WxSurface::~WxSurface() = default;

platform::Size WxSurface::GetSize() const {
  const wxSize size = m_dc.GetSize();
  return {size.x, size.y};
}

std::unique_ptr<Surface> WxSurface::CreateCompatible(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  return std::make_unique<WxMemorySurface>(width, height, m_windowFont);
}

void WxSurface::ToolsChanged() {
  const Pen& pen = GetPen();
  if (pen.style == PenStyle::Null) {
    m_dc.SetPen(*wxTRANSPARENT_PEN);
  } else {
    m_dc.SetPen(wxPen(ToColour(pen.color), std::max(pen.width, 1),
                      pen.style == PenStyle::Dot    ? wxPENSTYLE_DOT
                      : pen.style == PenStyle::Dash ? wxPENSTYLE_LONG_DASH
                                                    : wxPENSTYLE_SOLID));
  }
  const Brush& brush = GetBrush();
  if (brush.hollow) {
    m_dc.SetBrush(*wxTRANSPARENT_BRUSH);
  } else if (brush.pattern && !brush.pattern->IsEmpty()) {
    m_dc.SetBrush(wxBrush(BitmapOf(*brush.pattern)));
  } else {
    m_dc.SetBrush(wxBrush(ToColour(brush.color)));
  }
  LogFont font = GetFont();
  font.height = DeviceFontHeight();
  if (!m_fontSet || !(font == m_fontShown)) {
    m_dc.SetFont(FontOf(font, m_windowFont));
    m_fontShown = font;
    m_fontSet = true;
  }
  m_dc.SetTextForeground(ToColour(GetTextColor()));
  m_dc.SetTextBackground(ToColour(GetBkColor()));
  m_dc.SetBackgroundMode(IsBkOpaque() ? wxBRUSHSTYLE_SOLID : wxBRUSHSTYLE_TRANSPARENT);
}

void WxSurface::Reapply() {
  m_fontSet = false;
  ToolsChanged();
  const std::optional<platform::Rect> clip = GetClipRect();
  DoClip(clip ? std::optional<platform::Rect>(ToDevice(*clip)) : std::nullopt);
}

void WxSurface::DoLine(platform::Point from, platform::Point to) {
  m_dc.DrawLine(from.x, from.y, to.x, to.y);
}

void WxSurface::DoFillRect(const platform::Rect& rect, Color color) {
  const wxPen pen = m_dc.GetPen();
  const wxBrush brush = m_dc.GetBrush();
  m_dc.SetPen(*wxTRANSPARENT_PEN);
  m_dc.SetBrush(wxBrush(ToColour(color)));
  m_dc.DrawRectangle(rect.left, rect.top, rect.Width(), rect.Height());
  m_dc.SetPen(pen);
  m_dc.SetBrush(brush);
}

void WxSurface::DoRectangle(const platform::Rect& rect) {
  m_dc.DrawRectangle(rect.left, rect.top, rect.Width(), rect.Height());
}

void WxSurface::DoRoundRect(const platform::Rect& rect, int32_t ellipseWidth,
                            int32_t ellipseHeight) {
  m_dc.DrawRoundedRectangle(rect.left, rect.top, rect.Width(), rect.Height(),
                            std::min(ellipseWidth, ellipseHeight) / 2.0);
}

void WxSurface::DoEllipse(const platform::Rect& rect) {
  m_dc.DrawEllipse(rect.left, rect.top, rect.Width(), rect.Height());
}

void WxSurface::DoPolygon(const std::vector<platform::Point>& points) {
  std::vector<wxPoint> wxPoints;
  wxPoints.reserve(points.size());
  for (const platform::Point& p : points) wxPoints.emplace_back(p.x, p.y);
  m_dc.DrawPolygon(static_cast<int>(wxPoints.size()), wxPoints.data());
}

void WxSurface::DoPicture(platform::Point at, const Picture& picture) {
  m_dc.DrawBitmap(BitmapOf(picture), at.x, at.y, true);
}

void WxSurface::DoText(platform::Point at, std::string_view text) {
  const int32_t escapement = GetFont().escapement;
  if (escapement % 3600 != 0) {
    m_dc.DrawRotatedText(ToWx(std::string(text)), at.x, at.y, escapement / 10.0);
    return;
  }
  m_dc.DrawText(ToWx(std::string(text)), at.x, at.y);
}

platform::Size WxSurface::DoTextExtent(std::string_view text) {
  if (text.empty()) return {0, m_dc.GetCharHeight()};
  wxCoord width = 0;
  wxCoord height = 0;
  m_dc.GetTextExtent(ToWx(std::string(text)), &width, &height);
  return {width, height};
}

void WxSurface::DoClip(const std::optional<platform::Rect>& clip) {
  m_dc.DestroyClippingRegion();
  if (clip) m_dc.SetClippingRegion(clip->left, clip->top, clip->Width(), clip->Height());
}

bool WxSurface::DoBitBlt(const platform::Rect& dest, Surface& source, platform::Point from) {
  auto* wxSource = dynamic_cast<WxSurface*>(&source);
  if (!wxSource) return false;
  return m_dc.Blit(dest.left, dest.top, dest.Width(), dest.Height(), &wxSource->m_dc, from.x,
                   from.y);
}

WxMemorySurface::WxMemorySurface(int32_t width, int32_t height, const wxFont& windowFont)
    : WxMemorySurface(
          [&] {
            auto holder = std::make_unique<Holder>();
            holder->bitmap.Create(std::max(width, 1), std::max(height, 1), 24);
            holder->dc.SelectObject(holder->bitmap);
            return holder;
          }(),
          windowFont) {}

WxMemorySurface::WxMemorySurface(std::unique_ptr<Holder> holder, const wxFont& windowFont)
    : WxSurface(holder->dc, windowFont), m_holder(std::move(holder)) {}

WxMemorySurface::~WxMemorySurface() { m_holder->dc.SelectObject(wxNullBitmap); }

template <typename F>
void WxMemorySurface::WithBitmap(F&& use) {
  // The bitmap is read while no context draws on it.
  m_holder->dc.SelectObject(wxNullBitmap);
  use(m_holder->bitmap);
  m_holder->dc.SelectObject(m_holder->bitmap);
  Reapply();
}

std::optional<Color> WxMemorySurface::GetPixel(platform::Point at) {
  const wxSize size = m_holder->bitmap.GetSize();
  if (at.x < 0 || at.y < 0 || at.x >= size.x || at.y >= size.y) return std::nullopt;
  Color color = 0;
  WithBitmap([&](const wxBitmap& bitmap) {
    const wxImage image = bitmap.ConvertToImage();
    color = Rgb(image.GetRed(at.x, at.y), image.GetGreen(at.x, at.y), image.GetBlue(at.x, at.y));
  });
  return color;
}

bool WxMemorySurface::SaveFile(const std::string& path) {
  bool saved = false;
  WithBitmap([&](const wxBitmap& bitmap) {
    saved = bitmap.ConvertToImage().SaveFile(ToWx(path), wxBITMAP_TYPE_PNG);
  });
  return saved;
}

}  // namespace ui::wx
