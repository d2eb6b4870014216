#include "ui/wx/wx_surface.h"

#include <gdk/gdk.h>
#include <pango/pangocairo.h>
#include <wx/fontutil.h>
#include <wx/graphics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace ui::wx {

// A list paints each cell's text measured, placed, then drawn: the toolkit lays the text out
// anew for each of these. Here the text is laid out once for all of them with the toolkit's own
// text engine, in the same context, font and colours, so that the pixels are those the toolkit
// draws (the window tests compare them).
class WxSurface::TextLayouts {
 public:
  struct Laid {
    PangoLayout* layout = nullptr;
    int32_t width = 0;
    int32_t height = 0;
  };

  explicit TextLayouts(PangoContext* context) : m_context(context) {}
  ~TextLayouts() {
    Forget();
    g_object_unref(m_context);
  }
  TextLayouts(const TextLayouts&) = delete;
  TextLayouts& operator=(const TextLayouts&) = delete;

  /// Whether the engine lays out this font as the toolkit does.
  static bool Handles(const wxFont& font) { return font.IsOk(); }

  /// The text in the font (`key` the program font it was made of); the last texts laid out
  /// are kept, whatever their font: drawings alternate a few fonts and texts many times over.
  const Laid& Get(std::string_view text, const wxFont& font, const LogFont& key) {
    for (const Entry& entry : m_entries) {
      if (entry.laid.layout != nullptr && entry.text == text && entry.font == key) {
        return entry.laid;
      }
    }
    Entry& entry = m_entries[m_next];
    m_next = (m_next + 1) % m_entries.size();
    if (entry.laid.layout != nullptr) g_object_unref(entry.laid.layout);
    entry.text.assign(text);
    entry.font = key;
    entry.laid.layout = pango_layout_new(m_context);
    pango_layout_set_font_description(entry.laid.layout, font.GetNativeFontInfo()->description);
    const std::string utf8 = platform::Cp1252ToUtf8(entry.text);
    pango_layout_set_text(entry.laid.layout, utf8.data(), static_cast<int>(utf8.size()));
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(entry.laid.layout, &width, &height);
    entry.laid.width = width;
    entry.laid.height = height;
    // The lines under and through the text, as the toolkit adds them when it draws (it measures
    // the text without them, as above).
    font.GTKSetPangoAttrs(entry.laid.layout);
    return entry.laid;
  }

  /// Height of a line: the toolkit's is that of a "g".
  int32_t CharHeight(const wxFont& font, const LogFont& key) { return Get("g", font, key).height; }

  /// Every text is laid out again.
  void Forget() {
    for (Entry& entry : m_entries) {
      if (entry.laid.layout != nullptr) g_object_unref(entry.laid.layout);
      entry = Entry{};
    }
  }

  /// Draws as the toolkit does: the background box first when it is opaque, then the text
  /// over whatever the context's drawing mode.
  static void Draw(cairo_t* cr, const Laid& laid, wxPoint at, const wxColour& text,
                   const wxColour* back) {
    const cairo_operator_t mode = cairo_get_operator(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (back != nullptr) {
      cairo_set_source_rgba(cr, back->Red() / 255.0, back->Green() / 255.0, back->Blue() / 255.0,
                            back->Alpha() / 255.0);
      cairo_rectangle(cr, at.x, at.y, laid.width, laid.height);
      cairo_fill(cr);
    }
    cairo_set_source_rgba(cr, text.Red() / 255.0, text.Green() / 255.0, text.Blue() / 255.0,
                          text.Alpha() / 255.0);
    cairo_move_to(cr, at.x, at.y);
    pango_cairo_show_layout(cr, laid.layout);
    cairo_set_operator(cr, mode);
  }

 private:
  struct Entry {
    std::string text;
    LogFont font;
    Laid laid;
  };
  PangoContext* m_context;
  std::array<Entry, 64> m_entries{};
  size_t m_next = 0;
};

namespace {

// The cairo context under a toolkit context, where the surface can draw as the toolkit would
// draw there: text with its text engine and the font sizes as given (no font scaling of the
// desktop), rectangles and clipping with cairo.
cairo_t* CairoOf(const wxDC& dc) {
  wxGraphicsContext* gc = dc.GetGraphicsContext();
  if (gc == nullptr || gc->GetRenderer() != wxGraphicsRenderer::GetCairoRenderer()) {
    return nullptr;
  }
  GdkScreen* screen = gdk_screen_get_default();
  const float scaling = screen ? float(gdk_screen_get_resolution(screen) / 96.0) : 1.0f;
  if (scaling != 1.0f) return nullptr;
  return static_cast<cairo_t*>(gc->GetNativeContext());
}

}  // namespace

namespace {

// The toolkit font of a program font, made anew. Costly: the toolkit finds the size for a pixel
// height by measuring text at one size after another.
wxFont MakeFontOf(const LogFont& font, const wxFont& fallback) {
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

// The fonts made last, on this thread: a template alternates a few fonts over thousands of
// objects, and each paint asks for them again.
struct MadeFont {
  LogFont font;
  wxFont fallback;
  wxFont made;
};
constexpr size_t kFontsKept = 64;

}  // namespace

wxFont FontOf(const LogFont& font, const wxFont& fallback) {
  thread_local std::vector<MadeFont> made;
  thread_local size_t next = 0;
  for (const MadeFont& m : made) {
    if (m.font == font && m.fallback.IsSameAs(fallback)) return m.made;
  }
  wxFont result = MakeFontOf(font, fallback);
  if (made.size() < kFontsKept) {
    made.push_back({font, fallback, result});
  } else {
    made[next] = {font, fallback, result};
    next = (next + 1) % kFontsKept;
  }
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

WxSurface::~WxSurface() {
  // Whoever draws on the context next finds the tools and the clipping the surface was left
  // with.
  SyncTools();
  ApplyClip();
  SyncClip();
}

wxDC& WxSurface::GetDC() {
  SyncTools();
  ApplyClip();
  SyncClip();
  return m_dc;
}

platform::Size WxSurface::GetSize() const {
  const wxSize size = m_dc.GetSize();
  return {size.x, size.y};
}

std::unique_ptr<Surface> WxSurface::CreateCompatible(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  return std::make_unique<WxMemorySurface>(width, height, m_windowFont);
}

void WxSurface::ToolsChanged() {
  // The tools go to the context when something is drawn with them (SyncTools): each object
  // of a drawing selects its pen and font, draws, and selects the ones before it again, and
  // the text the surface lays out itself needs no font on the context at all. The toolkit
  // makes its own pen or font anew each time one is given.
  m_toolsPending = true;
  m_fontKnown = false;
}

const LogFont& WxSurface::WantedFont() {
  if (!m_fontKnown) {
    LogFont font = GetFont();
    font.height = DeviceFontHeight();
    if (!m_fontWantedMade || !(font == m_fontWanted)) {
      m_wxFontWanted = FontOf(font, m_windowFont);
      m_fontWanted = std::move(font);
      m_fontWantedMade = true;
    }
    m_fontKnown = true;
  }
  return m_fontWanted;
}

void WxSurface::SyncTools() {
  if (!m_toolsPending) return;
  m_toolsPending = false;
  // Only what changed goes to the context: a cell changes its text colour, not the pen.
  const Pen& pen = GetPen();
  if (!m_penShown || !(*m_penShown == pen)) {
    if (pen.style == PenStyle::Null) {
      m_dc.SetPen(*wxTRANSPARENT_PEN);
    } else {
      m_dc.SetPen(wxPen(ToColour(pen.color), std::max(pen.width, 1),
                        pen.style == PenStyle::Dot    ? wxPENSTYLE_DOT
                        : pen.style == PenStyle::Dash ? wxPENSTYLE_LONG_DASH
                                                      : wxPENSTYLE_SOLID));
    }
    m_penShown = pen;
  }
  const Brush& brush = GetBrush();
  if (!m_brushShown || !(*m_brushShown == brush)) {
    if (brush.hollow) {
      m_dc.SetBrush(*wxTRANSPARENT_BRUSH);
    } else if (brush.pattern && !brush.pattern->IsEmpty()) {
      m_dc.SetBrush(wxBrush(BitmapOf(*brush.pattern)));
    } else {
      m_dc.SetBrush(wxBrush(ToColour(brush.color)));
    }
    m_brushShown = brush;
  }
  const LogFont& font = WantedFont();
  if (!m_fontSet || !(font == m_fontShown)) {
    m_dc.SetFont(m_wxFontWanted);
    m_fontShown = font;
    m_fontSet = true;
  }
  if (m_textShown != GetTextColor()) {
    m_dc.SetTextForeground(ToColour(GetTextColor()));
    m_textShown = GetTextColor();
  }
  if (m_backShown != GetBkColor()) {
    m_dc.SetTextBackground(ToColour(GetBkColor()));
    m_backShown = GetBkColor();
  }
  if (m_opaqueShown != IsBkOpaque()) {
    m_dc.SetBackgroundMode(IsBkOpaque() ? wxBRUSHSTYLE_SOLID : wxBRUSHSTYLE_TRANSPARENT);
    m_opaqueShown = IsBkOpaque();
  }
}

void WxSurface::Reapply() {
  m_fontSet = false;
  m_penShown.reset();
  m_brushShown.reset();
  m_textShown.reset();
  m_backShown.reset();
  m_opaqueShown.reset();
  m_layouts.reset();
  m_layoutsTried = false;
  m_measured = {};
  ToolsChanged();
  m_clipShown.reset();
  m_clipUnrecorded = false;
  ApplyClip();
}

void WxSurface::ApplyClip() {
  if (m_clipShown && *m_clipShown == m_clipWanted) return;
  m_clipShown = m_clipWanted;
  if (cairo_t* cr = CairoOf(m_dc)) {
    // What the toolkit does, without making its pen, brush and paths anew each time: the
    // clipping let go, the context's own area, then the wanted rectangle.
    cairo_reset_clip(cr);
    const wxSize size = m_dc.GetSize();
    cairo_rectangle(cr, m_dc.DeviceToLogicalX(0), m_dc.DeviceToLogicalY(0),
                    m_dc.DeviceToLogicalXRel(size.x), m_dc.DeviceToLogicalYRel(size.y));
    cairo_clip(cr);
    if (m_clipWanted) {
      cairo_rectangle(cr, m_clipWanted->left, m_clipWanted->top, m_clipWanted->Width(),
                      m_clipWanted->Height());
      cairo_clip(cr);
    }
    m_clipUnrecorded = true;
    return;
  }
  m_dc.DestroyClippingRegion();
  if (m_clipWanted) {
    m_dc.SetClippingRegion(m_clipWanted->left, m_clipWanted->top, m_clipWanted->Width(),
                           m_clipWanted->Height());
  }
}

void WxSurface::SyncClip() {
  if (!m_clipUnrecorded) return;
  m_clipUnrecorded = false;
  m_dc.DestroyClippingRegion();
  if (m_clipShown && *m_clipShown) {
    const platform::Rect& clip = **m_clipShown;
    m_dc.SetClippingRegion(clip.left, clip.top, clip.Width(), clip.Height());
  }
}

WxSurface::TextLayouts* WxSurface::Layouts() {
  if (!m_layoutsTried) {
    m_layoutsTried = true;
    if (cairo_t* cr = CairoOf(m_dc)) {
      m_layouts = std::make_unique<TextLayouts>(pango_cairo_create_context(cr));
    }
  }
  WantedFont();
  if (!m_layouts || !TextLayouts::Handles(m_wxFontWanted)) return nullptr;
  return m_layouts.get();
}

void WxSurface::DoLine(platform::Point from, platform::Point to) {
  SyncTools();
  ApplyClip();
  m_dc.DrawLine(from.x, from.y, to.x, to.y);
}

void WxSurface::DoFillRect(const platform::Rect& rect, Color color) {
  ApplyClip();
  if (cairo_t* cr = CairoOf(m_dc)) {
    // The toolkit's rectangle without a pen, with no brush made for it.
    if (rect.Width() == 0 || rect.Height() == 0) return;
    cairo_set_source_rgba(cr, RedOf(color) / 255.0, GreenOf(color) / 255.0,
                          BlueOf(color) / 255.0, 1.0);
    cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_fill(cr);
    m_dc.CalcBoundingBox(rect.left, rect.top);
    m_dc.CalcBoundingBox(rect.right, rect.bottom);
    return;
  }
  const wxPen pen = m_dc.GetPen();
  const wxBrush brush = m_dc.GetBrush();
  m_dc.SetPen(*wxTRANSPARENT_PEN);
  m_dc.SetBrush(wxBrush(ToColour(color)));
  m_dc.DrawRectangle(rect.left, rect.top, rect.Width(), rect.Height());
  m_dc.SetPen(pen);
  m_dc.SetBrush(brush);
}

namespace {

// Fills the rectangles (user space) in the image that `cr` draws on, pixel by pixel, where
// cairo would cover whole pixels with the opaque colour: an image target, no group, a plain
// shift of whole pixels, the operator over or source, a clipping of rectangles. False, with
// nothing drawn, where it cannot tell so.
bool FillImagePixels(cairo_t* cr, std::span<const platform::Rect> rects, Color color) {
  cairo_surface_t* target = cairo_get_target(cr);
  if (cairo_get_group_target(cr) != target ||
      cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) {
    return false;
  }
  const cairo_format_t format = cairo_image_surface_get_format(target);
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return false;
  const cairo_operator_t op = cairo_get_operator(cr);
  if (op != CAIRO_OPERATOR_OVER && op != CAIRO_OPERATOR_SOURCE) return false;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  double offsetX = 0;
  double offsetY = 0;
  double scaleX = 0;
  double scaleY = 0;
  cairo_surface_get_device_offset(target, &offsetX, &offsetY);
  cairo_surface_get_device_scale(target, &scaleX, &scaleY);
  const double shiftX = m.x0 + offsetX;
  const double shiftY = m.y0 + offsetY;
  if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || scaleX != 1 || scaleY != 1 ||
      shiftX != std::floor(shiftX) || shiftY != std::floor(shiftY)) {
    return false;
  }
  cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
  const bool clipped = clip->status == CAIRO_STATUS_SUCCESS;
  std::vector<platform::Rect> areas;
  for (int i = 0; clipped && i < clip->num_rectangles; ++i) {
    const cairo_rectangle_t& c = clip->rectangles[i];
    const double right = c.x + c.width;
    const double bottom = c.y + c.height;
    // A clipping edge inside a pixel leaves it partly covered: cairo's affair.
    if (c.x != std::floor(c.x) || c.y != std::floor(c.y) || right != std::floor(right) ||
        bottom != std::floor(bottom)) {
      areas.clear();
      break;
    }
    areas.push_back({static_cast<int32_t>(c.x + shiftX), static_cast<int32_t>(c.y + shiftY),
                     static_cast<int32_t>(right + shiftX), static_cast<int32_t>(bottom + shiftY)});
  }
  const bool known = clipped && static_cast<int>(areas.size()) == clip->num_rectangles;
  cairo_rectangle_list_destroy(clip);
  if (!known) return false;

  const platform::Rect image{0, 0, cairo_image_surface_get_width(target),
                             cairo_image_surface_get_height(target)};
  const int stride = cairo_image_surface_get_stride(target);
  const uint32_t pixel = 0xFF000000u | (uint32_t{RedOf(color)} << 16) |
                         (uint32_t{GreenOf(color)} << 8) | BlueOf(color);
  cairo_surface_flush(target);
  unsigned char* data = cairo_image_surface_get_data(target);
  if (data == nullptr) return false;
  const auto shiftedX = static_cast<int32_t>(shiftX);
  const auto shiftedY = static_cast<int32_t>(shiftY);
  for (const platform::Rect& r : rects) {
    const platform::Rect shifted{std::min(r.left, r.right) + shiftedX,
                                 std::min(r.top, r.bottom) + shiftedY,
                                 std::max(r.left, r.right) + shiftedX,
                                 std::max(r.top, r.bottom) + shiftedY};
    for (const platform::Rect& area : areas) {
      const int32_t left = std::max({shifted.left, area.left, image.left});
      const int32_t top = std::max({shifted.top, area.top, image.top});
      const int32_t right = std::min({shifted.right, area.right, image.right});
      const int32_t bottom = std::min({shifted.bottom, area.bottom, image.bottom});
      if (left >= right || top >= bottom) continue;
      for (int32_t y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        std::fill(row + left, row + right, pixel);
      }
      // Given as the target's own coordinates, before its device offset.
      cairo_surface_mark_dirty_rectangle(target, left - static_cast<int32_t>(offsetX),
                                         top - static_cast<int32_t>(offsetY), right - left,
                                         bottom - top);
    }
  }
  return true;
}

}  // namespace

void WxSurface::DoFillRects(std::span<const platform::Rect> rects, Color color) {
  ApplyClip();
  cairo_t* cr = CairoOf(m_dc);
  if (cr == nullptr) {
    Surface::DoFillRects(rects, color);
    return;
  }
  // The selection handles of thousands of objects: an opaque colour on whole pixels is
  // written straight into the pixels where the context draws on a picture in memory.
  if (FillImagePixels(cr, rects, color)) {
    // The context's record of where it drew takes their corners, as rectangle by rectangle.
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (const platform::Rect& rect : rects) {
      if (rect.Width() == 0 || rect.Height() == 0) continue;
      left = std::min({left, rect.left, rect.right});
      top = std::min({top, rect.top, rect.bottom});
      right = std::max({right, rect.left, rect.right});
      bottom = std::max({bottom, rect.top, rect.bottom});
    }
    if (left <= right) {
      m_dc.CalcBoundingBox(left, top);
      m_dc.CalcBoundingBox(right, bottom);
    }
    return;
  }
  // One path filled once (the selection handles of thousands of objects): rectangles on whole
  // pixels in one colour cover the same pixels together as one after the other. Each goes the
  // same way round, so that where two overlap the path stays filled.
  cairo_set_source_rgba(cr, RedOf(color) / 255.0, GreenOf(color) / 255.0, BlueOf(color) / 255.0,
                        1.0);
  for (const platform::Rect& rect : rects) {
    if (rect.Width() == 0 || rect.Height() == 0) continue;
    const int32_t left = std::min(rect.left, rect.right);
    const int32_t top = std::min(rect.top, rect.bottom);
    cairo_rectangle(cr, left, top, std::abs(rect.Width()), std::abs(rect.Height()));
    m_dc.CalcBoundingBox(rect.left, rect.top);
    m_dc.CalcBoundingBox(rect.right, rect.bottom);
  }
  cairo_fill(cr);
}

void WxSurface::DoRectangle(const platform::Rect& rect) {
  SyncTools();
  ApplyClip();
  m_dc.DrawRectangle(rect.left, rect.top, rect.Width(), rect.Height());
}

void WxSurface::DoRoundRect(const platform::Rect& rect, int32_t ellipseWidth,
                            int32_t ellipseHeight) {
  SyncTools();
  ApplyClip();
  m_dc.DrawRoundedRectangle(rect.left, rect.top, rect.Width(), rect.Height(),
                            std::min(ellipseWidth, ellipseHeight) / 2.0);
}

void WxSurface::DoEllipse(const platform::Rect& rect) {
  SyncTools();
  ApplyClip();
  m_dc.DrawEllipse(rect.left, rect.top, rect.Width(), rect.Height());
}

void WxSurface::DoPolygon(const std::vector<platform::Point>& points) {
  SyncTools();
  ApplyClip();
  std::vector<wxPoint> wxPoints;
  wxPoints.reserve(points.size());
  for (const platform::Point& p : points) wxPoints.emplace_back(p.x, p.y);
  m_dc.DrawPolygon(static_cast<int>(wxPoints.size()), wxPoints.data());
}

namespace {

// Small pictures drawn again and again (the codes and logos of a template, at each paint) keep
// their toolkit bitmap, made pixel by pixel: the last ones made, on this thread.
constexpr int64_t kKeptBitmapPixels = 256 * 256;
constexpr size_t kBitmapsKept = 16;

struct MadeBitmap {
  Picture picture;
  wxBitmap bitmap;
};

wxBitmap KeptBitmapOf(const Picture& picture) {
  if (int64_t{picture.width} * picture.height > kKeptBitmapPixels) return BitmapOf(picture);
  thread_local std::vector<MadeBitmap> made;
  thread_local size_t next = 0;
  for (const MadeBitmap& m : made) {
    if (m.picture.width == picture.width && m.picture.height == picture.height &&
        m.picture.argb == picture.argb) {
      return m.bitmap;
    }
  }
  wxBitmap bitmap = BitmapOf(picture);
  if (made.size() < kBitmapsKept) {
    made.push_back({picture, bitmap});
  } else {
    made[next] = {picture, bitmap};
    next = (next + 1) % kBitmapsKept;
  }
  return bitmap;
}

}  // namespace

void WxSurface::DoPicture(platform::Point at, const Picture& picture) {
  ApplyClip();
  m_dc.DrawBitmap(KeptBitmapOf(picture), at.x, at.y, true);
}

void WxSurface::DoText(platform::Point at, std::string_view text) {
  ApplyClip();
  const int32_t escapement = GetFont().escapement;
  if (escapement % 3600 != 0) {
    SyncTools();
    m_dc.DrawRotatedText(ToWx(std::string(text)), at.x, at.y, escapement / 10.0);
    return;
  }
  TextLayouts* layouts = text.find('\n') == std::string_view::npos ? Layouts() : nullptr;
  cairo_t* cr = layouts ? CairoOf(m_dc) : nullptr;
  if (cr == nullptr) {
    SyncTools();
    m_dc.DrawText(ToWx(std::string(text)), at.x, at.y);
    return;
  }
  // The font and colours the context would have, without giving them to it.
  const TextLayouts::Laid& laid = layouts->Get(text, m_wxFontWanted, WantedFont());
  const wxColour back = ToColour(GetBkColor());
  TextLayouts::Draw(cr, laid, wxPoint(at.x, at.y), ToColour(GetTextColor()),
                    IsBkOpaque() ? &back : nullptr);
  m_dc.CalcBoundingBox(at.x, at.y);
  m_dc.CalcBoundingBox(at.x + laid.width, at.y + laid.height);
}

platform::Size WxSurface::DoTextExtent(std::string_view text) {
  TextLayouts* layouts = text.find('\n') == std::string_view::npos ? Layouts() : nullptr;
  if (layouts != nullptr) {
    if (text.empty()) return {0, layouts->CharHeight(m_wxFontWanted, WantedFont())};
    const TextLayouts::Laid& laid = layouts->Get(text, m_wxFontWanted, WantedFont());
    return {laid.width, laid.height};
  }
  SyncTools();
  // The toolkit lays the text out to measure it: the measures taken last are kept, whatever
  // their font, as drawings alternate a few fonts and texts many times over.
  for (const MeasuredText& m : m_measured) {
    if (m.known && m.text == text && m.font == m_fontShown) return m.size;
  }
  platform::Size size;
  if (text.empty()) {
    size = {0, m_dc.GetCharHeight()};
  } else {
    wxCoord width = 0;
    wxCoord height = 0;
    m_dc.GetTextExtent(ToWx(std::string(text)), &width, &height);
    size = {width, height};
  }
  MeasuredText& kept = m_measured[m_nextMeasured];
  m_nextMeasured = (m_nextMeasured + 1) % m_measured.size();
  kept = {true, std::string(text), m_fontShown, size};
  return size;
}

void WxSurface::DoClip(const std::optional<platform::Rect>& clip) {
  // Put on the context when something is drawn (see ApplyClip).
  m_clipWanted = clip;
}

bool WxSurface::DoBitBlt(const platform::Rect& dest, Surface& source, platform::Point from) {
  auto* wxSource = dynamic_cast<WxSurface*>(&source);
  if (!wxSource) return false;
  ApplyClip();
  SyncClip();
  wxSource->SyncClip();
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

WxMemorySurface::~WxMemorySurface() {
  LetGo();
  m_holder->dc.SelectObject(wxNullBitmap);
}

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

wxImage WxMemorySurface::GetImage() {
  wxImage image;
  WithBitmap([&](const wxBitmap& bitmap) { image = bitmap.ConvertToImage(); });
  return image;
}

bool WxMemorySurface::SaveFile(const std::string& path) {
  bool saved = false;
  WithBitmap([&](const wxBitmap& bitmap) {
    saved = bitmap.ConvertToImage().SaveFile(ToWx(path), wxBITMAP_TYPE_PNG);
  });
  return saved;
}

}  // namespace ui::wx
