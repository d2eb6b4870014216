/*
 * Draws pages through one cairo context, onto either an in-memory PDF stream or a pixel image. The
 * two factories make the cairo surface and the private constructor sets its transform, so the
 * drawing methods work in printer dots for both. ToolsChanged copies the font and pen settings
 * into the context, while colours are set at each drawing call. Closed shapes build a path and
 * hand it to FillAndStroke, which leaves no path behind. For a PDF, Close must run before
 * GetPdfBytes has anything to give; it also destroys the context, so later drawing calls do
 * nothing.
 */
#include "ui/pdf_surface.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/encoding.h"

namespace ui {

namespace {

// One inch is 72 points in a PDF; the page is measured in printer dots.
constexpr double kPointsPerDot = 72.0 / PdfSurface::kDotsPerInch;
// The font of a LogFont left at its defaults: 10 points.
constexpr double kDefaultFontDots = 10.0 * PdfSurface::kDotsPerInch / 72.0;

void SetColour(cairo_t* cr, Color c) {
  cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
}

// A cairo picture of a program picture: premultiplied alpha, as cairo keeps it.
cairo_surface_t* SurfaceOfPicture(const Picture& picture) {
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
  // Cairo requires a flush before its pixels are written directly and a mark_dirty after, or it
  // may go on using stale contents.
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  // Cairo chooses the distance between rows, so it is asked for instead of taken as width * 4.
  const int stride = cairo_image_surface_get_stride(image);
  for (int32_t y = 0; y < picture.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int32_t x = 0; x < picture.width; ++x) {
      const uint32_t p = picture.At(x, y);
      const uint32_t a = p >> 24;
      // Scaling by alpha rounds down: red 200 at alpha 128 gives 200 * 128 / 255 = 100. Alpha 255
      // leaves a colour as it is.
      const uint32_t r = ((p >> 16) & 0xFF) * a / 255;
      const uint32_t g = ((p >> 8) & 0xFF) * a / 255;
      const uint32_t b = (p & 0xFF) * a / 255;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(image);
  return image;
}

// Cairo's write callback for both the PDF and the PNG output. The closure is the std::string to
// append to, since the data comes in pieces.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Keeps cairo's types out of the header and owns both cairo objects.
struct PdfSurface::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  bool pdf = false;
  double scale = 1.0;  // pixels (picture) or points (PDF) per dot
  int32_t margin = 0;  // dots between the sheet's corner and the device origin
  // Cairo keeps this string's address as its closure, so an Impl must stay where it is; moving the
  // unique_ptr that holds it is fine.
  std::string stream;  // the PDF's bytes as cairo writes them

  ~Impl() {
    // Destroying an unfinished PDF surface can still write to the stream. That works here because
    // members outlive the destructor's body.
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
};

// Takes over an Impl whose surface and scale are already set. The page is the sheet less both
// margins, but at least 1 by 1: 4961 dots with a margin of 100 leave 4761.
PdfSurface::PdfSurface(std::unique_ptr<Impl> impl, platform::Size sheetSize, int32_t margin)
    : m_impl(std::move(impl)),
      m_pageSize{std::max(1, sheetSize.cx - 2 * margin), std::max(1, sheetSize.cy - 2 * margin)} {
  m_impl->margin = margin;
  m_impl->cr = cairo_create(m_impl->surface);
  // Scaling comes first so that the margin is counted in dots: in a PDF, 100 dots move the origin
  // by 100 * 0.12 = 12 points.
  cairo_scale(m_impl->cr, m_impl->scale, m_impl->scale);
  cairo_translate(m_impl->cr, margin, margin);
  // A new context has cairo's own font and line settings until the surface's tools are copied in.
  ToolsChanged();
}

// Defined here because unique_ptr needs the complete Impl to delete it.
PdfSurface::~PdfSurface() = default;

std::unique_ptr<PdfSurface> PdfSurface::CreatePdf(bool landscape, int32_t margin) {
  const platform::Size size =
      landscape ? platform::Size{kA4Height, kA4Width} : platform::Size{kA4Width, kA4Height};
  auto impl = std::make_unique<Impl>();
  impl->pdf = true;
  impl->scale = kPointsPerDot;
  // A4 in points, exactly: 595.276 by 841.89.
  const double widthPt = 210.0 / 25.4 * 72.0;
  // Going through the rounded dots would give 7016 * 0.12 = 841.92 instead.
  const double heightPt = 297.0 / 25.4 * 72.0;
  impl->surface = cairo_pdf_surface_create_for_stream(AppendToString, &impl->stream,
                                                      landscape ? heightPt : widthPt,
                                                      landscape ? widthPt : heightPt);
  // Cairo reports failure through the surface's status, not a null pointer; the Impl frees the
  // failed surface on return.
  if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  return std::unique_ptr<PdfSurface>(new PdfSurface(std::move(impl), size, margin));
}

std::unique_ptr<PdfSurface> PdfSurface::CreateImage(platform::Size sheetSize, double scale,
                                                    int32_t margin) {
  // Written as !(scale > 0) so that a NaN is refused too.
  if (sheetSize.cx <= 0 || sheetSize.cy <= 0 || !(scale > 0)) return nullptr;
  // An upright A4 sheet at scale 0.1 gives 496 by 702 pixels. The lower bound of 1 keeps a tiny
  // scale from making an empty image.
  const int width = std::max(1, static_cast<int>(std::lround(sheetSize.cx * scale)));
  const int height = std::max(1, static_cast<int>(std::lround(sheetSize.cy * scale)));
  auto impl = std::make_unique<Impl>();
  impl->scale = scale;
  impl->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(impl->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  auto result = std::unique_ptr<PdfSurface>(new PdfSurface(std::move(impl), sheetSize, margin));
  cairo_t* cr = result->m_impl->cr;
  // A new image starts out black. Painting covers the margins as well, since it fills the whole
  // clip and not just the page; the restore puts the former source back.
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_restore(cr);
  // The picture's single page is open and counted from the start, and StartPage and EndPage leave
  // both values alone.
  result->m_pageOpen = true;
  result->m_pages = 1;
  return result;
}

bool PdfSurface::StartPage() {
  if (m_closed) return false;
  if (!m_impl->pdf) return true;  // a picture is one page
  if (m_pageOpen) EndPage();
  // Cairo has no call to begin a page, so for a PDF the flag is the whole start.
  m_pageOpen = true;
  return true;
}

bool PdfSurface::EndPage() {
  if (!m_pageOpen || m_closed) return false;
  if (!m_impl->pdf) return true;
  cairo_show_page(m_impl->cr);
  m_pageOpen = false;
  // A PDF page is counted when it ends, so one still open is not in GetPageCount.
  ++m_pages;
  return cairo_status(m_impl->cr) == CAIRO_STATUS_SUCCESS;
}

bool PdfSurface::Close() {
  if (m_closed) return true;
  if (m_pageOpen) EndPage();
  // Set only after EndPage, which refuses to work once the surface is closed.
  m_closed = true;
  if (!m_impl->pdf) return true;
  cairo_destroy(m_impl->cr);
  // The drawing methods test this pointer, and the Impl's destructor would otherwise destroy the
  // context a second time.
  m_impl->cr = nullptr;
  // Finishing writes the end of the document, so the stream may be taken only after this. If it
  // fails, m_bytes stays empty.
  cairo_surface_finish(m_impl->surface);
  const bool ok = cairo_surface_status(m_impl->surface) == CAIRO_STATUS_SUCCESS;
  if (ok && m_pages > 0) m_bytes = std::move(m_impl->stream);
  m_impl->stream.clear();
  return ok;
}

std::optional<std::string> PdfSurface::EncodePng() {
  if (m_impl->pdf) return std::nullopt;
  cairo_surface_flush(m_impl->surface);
  std::string bytes;
  if (cairo_surface_write_to_png_stream(m_impl->surface, AppendToString, &bytes) !=
      CAIRO_STATUS_SUCCESS)
    return std::nullopt;
  return bytes;
}

std::optional<Color> PdfSurface::GetPixel(platform::Point at) {
  if (m_impl->pdf) return std::nullopt;
  cairo_surface_flush(m_impl->surface);
  // Repeats the context's transform by hand: with margin 100 and scale 0.5, x = 251 gives 351 *
  // 0.5 = 175.5, so pixel 175. A plain cast would turn -0.5 into 0 and let a point off the sheet
  // pass the check below.
  const int x = static_cast<int>(std::floor((at.x + m_impl->margin) * m_impl->scale));
  const int y = static_cast<int>(std::floor((at.y + m_impl->margin) * m_impl->scale));
  if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(m_impl->surface) ||
      y >= cairo_image_surface_get_height(m_impl->surface))
    return std::nullopt;
  const unsigned char* data = cairo_image_surface_get_data(m_impl->surface);
  const int stride = cairo_image_surface_get_stride(m_impl->surface);
  // An RGB24 pixel is a 32-bit word with red in bits 16 to 23 and blue lowest; its top byte is
  // unused. The stride counts bytes, hence x * 4.
  const uint32_t p =
      *reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride + x * 4);
  return Rgb(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p));
}

void PdfSurface::ToolsChanged() {
  // The context is gone once a PDF is closed, and a tool change then has nothing to update.
  if (!m_impl || !m_impl->cr) return;
  cairo_t* cr = m_impl->cr;
  const LogFont& font = GetFont();
  const std::string face =
      font.face.empty() ? std::string("Sans") : platform::Cp1252ToUtf8(font.face);
  // Cairo's simple font selection knows just two weights, so 600 and above become bold and the
  // rest normal.
  cairo_select_font_face(cr, face.c_str(),
                         font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         font.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  // The sign of the height is dropped. A height of 0 falls back to 10 points, about 83.3 dots.
  const int32_t height = std::abs(DeviceFontHeight());
  cairo_set_font_size(cr, height != 0 ? height : kDefaultFontDots);
  const Pen& pen = GetPen();
  cairo_set_line_width(cr, std::max(pen.width, 1));
  if (pen.style == PenStyle::Dot) {
    const double dash = std::max(pen.width, 1) * 2.0;
    // A single dash length serves for both the marks and the gaps: a pen 3 wide draws 6 dots and
    // skips 6.
    cairo_set_dash(cr, &dash, 1, 0);
  } else {
    cairo_set_dash(cr, nullptr, 0, 0);
  }
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
}

void PdfSurface::DoLine(platform::Point from, platform::Point to) {
  if (!m_impl->cr) return;
  cairo_t* cr = m_impl->cr;
  SetColour(cr, GetPen().color);
  // Butt caps end the line at its two points, where square ones would run half a pen width past
  // each. The square cap is put back afterwards for the outlines.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_move_to(cr, from.x + 0.5, from.y + 0.5);
  cairo_line_to(cr, to.x + 0.5, to.y + 0.5);
  cairo_stroke(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
}

void PdfSurface::DoFillRect(const platform::Rect& rect, Color color) {
  if (!m_impl->cr) return;
  cairo_t* cr = m_impl->cr;
  SetColour(cr, color);
  // No half-dot shift here: a fill from left 5 with width 10 covers 5 to 15, edge to edge.
  cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
  cairo_fill(cr);
}

// Fills the current path with the brush, then outlines it with the pen.
void PdfSurface::FillAndStroke() {
  // Callers have already checked that the context exists and have left one finished path in it.
  cairo_t* cr = m_impl->cr;
  const Brush& brush = GetBrush();
  if (!brush.hollow) {
    if (brush.pattern && !brush.pattern->IsEmpty()) {
      cairo_surface_t* image = SurfaceOfPicture(*brush.pattern);
      cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
      // The pattern repeats from the device origin, one picture pixel per dot, so neighbouring
      // shapes line up. The nearest filter keeps its pixels sharp when scaled.
      cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
      cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
      cairo_set_source(cr, pattern);
      // The path must survive the fill, because the outline below uses it again.
      cairo_fill_preserve(cr);
      // The context holds its own reference to the pattern, and the pattern one to the image, so
      // both can be released here.
      cairo_pattern_destroy(pattern);
      cairo_surface_destroy(image);
    } else {
      SetColour(cr, brush.color);
      cairo_fill_preserve(cr);
    }
  }
  if (GetPen().style != PenStyle::Null) {
    SetColour(cr, GetPen().color);
    cairo_stroke(cr);
  }
  // With a null pen no stroke has cleared the path, and it would otherwise join the next shape.
  cairo_new_path(cr);
}

void PdfSurface::DoRectangle(const platform::Rect& rect) {
  if (!m_impl->cr) return;
  // The outline lies inside the rectangle, as the window system draws it.
  const double inset = std::max(GetPen().width, 1) / 2.0;
  // A pen 4 wide insets the path by 2 on each side, so the stroke's outer edge meets the
  // rectangle. The lower bound of 0 covers a pen wider than the rectangle.
  cairo_rectangle(m_impl->cr, rect.left + inset, rect.top + inset,
                  std::max(0.0, rect.Width() - 2 * inset),
                  std::max(0.0, rect.Height() - 2 * inset));
  FillAndStroke();
}

void PdfSurface::DoRoundRect(const platform::Rect& rect, int32_t ellipseWidth,
                             int32_t ellipseHeight) {
  if (!m_impl->cr) return;
  cairo_t* cr = m_impl->cr;
  // The corners are circular, with the smallest half measure as radius: an ellipse of 40 by 20 in
  // a large rectangle gives 10.
  const double r =
      std::min({ellipseWidth / 2.0, ellipseHeight / 2.0, rect.Width() / 2.0, rect.Height() / 2.0});
  const double l = rect.left + 0.5, t = rect.top + 0.5, rr = rect.right - 0.5,
               b = rect.bottom - 0.5;
  // Without a new sub-path, cairo would draw a line from a leftover current point to the first
  // arc.
  cairo_new_sub_path(cr);
  // The arcs run clockwise on the page from the top right corner, and cairo joins each to the last
  // with a straight side.
  cairo_arc(cr, rr - r, t + r, r, -M_PI / 2, 0);
  cairo_arc(cr, rr - r, b - r, r, 0, M_PI / 2);
  cairo_arc(cr, l + r, b - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, l + r, t + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  FillAndStroke();
}

void PdfSurface::DoEllipse(const platform::Rect& rect) {
  if (!m_impl->cr) return;
  cairo_t* cr = m_impl->cr;
  cairo_save(cr);
  cairo_translate(cr, (rect.left + rect.right) / 2.0, (rect.top + rect.bottom) / 2.0);
  // A unit circle is stretched to the rectangle. Sizes are kept at 1 or more, since a zero scale
  // would put the context into an error state.
  cairo_scale(cr, std::max(rect.Width(), 1) / 2.0, std::max(rect.Height(), 1) / 2.0);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  // The path survives the restore, but the stretching does not, so the outline gets an even width.
  cairo_restore(cr);
  FillAndStroke();
}

void PdfSurface::DoPolygon(const std::vector<platform::Point>& points) {
  if (!m_impl->cr) return;
  cairo_t* cr = m_impl->cr;
  // Reads the first point at once, so the list must not be empty.
  cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
  for (size_t i = 1; i < points.size(); ++i)
    cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
  cairo_close_path(cr);
  FillAndStroke();
}

void PdfSurface::DoPicture(platform::Point at, const Picture& picture) {
  if (!m_impl->cr) return;
  cairo_t* cr = m_impl->cr;
  cairo_surface_t* image = SurfaceOfPicture(picture);
  // Each picture pixel covers one dot, with its alpha blended over what is already there.
  cairo_set_source_surface(cr, image, at.x, at.y);
  cairo_paint(cr);
  cairo_surface_destroy(image);
}

void PdfSurface::DoPictureStretched(const platform::Rect& target, const Picture& picture) {
  if (!m_impl->cr) return;
  cairo_t* cr = m_impl->cr;
  cairo_surface_t* image = SurfaceOfPicture(picture);
  cairo_save(cr);
  cairo_rectangle(cr, target.left, target.top, target.Width(), target.Height());
  // Smoothing at the scaled picture's edges could spill over the target, so the clip holds it in.
  // It narrows any clip already set, and the restore brings that one back.
  cairo_clip(cr);
  cairo_translate(cr, target.left, target.top);
  // A picture 32 wide on a target 320 wide is scaled by 10. The picture must not be empty, as its
  // sides are divisors.
  cairo_scale(cr, static_cast<double>(target.Width()) / picture.width,
              static_cast<double>(target.Height()) / picture.height);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
}

void PdfSurface::DoText(platform::Point at, std::string_view text) {
  if (!m_impl->cr) return;
  cairo_t* cr = m_impl->cr;
  const std::string utf8 = platform::Cp1252ToUtf8(text);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  if (IsBkOpaque()) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, utf8.c_str(), &extents);
    SetColour(cr, GetBkColor());
    // The background box spans the text's advance and the full line height, the same measures
    // DoTextExtent reports.
    cairo_rectangle(cr, at.x, at.y, extents.x_advance, font.ascent + font.descent);
    cairo_fill(cr);
  }
  SetColour(cr, GetTextColor());
  // Cairo places text by its baseline while the point given is the top left corner, so the ascent
  // is added: y = 100 with ascent 80 puts the baseline at 180.
  cairo_move_to(cr, at.x, at.y + font.ascent);
  cairo_show_text(cr, utf8.c_str());
  const LogFont& logFont = GetFont();
  if (logFont.underline || logFont.strikeOut) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, utf8.c_str(), &extents);
    // The line grows with the font: an ascent of 70 gives 5 dots, with the underline centred 7.5
    // below the baseline.
    const double thickness = std::max(1.0, font.ascent / 14);
    cairo_save(cr);
    cairo_set_line_width(cr, thickness);
    // A dotted pen must not break up the underline; the restore brings back the pen's width and
    // dashes.
    cairo_set_dash(cr, nullptr, 0, 0);
    if (logFont.underline) {
      cairo_move_to(cr, at.x, at.y + font.ascent + thickness * 1.5);
      cairo_rel_line_to(cr, extents.x_advance, 0);
    }
    if (logFont.strikeOut) {
      cairo_move_to(cr, at.x, at.y + font.ascent * 0.65);
      cairo_rel_line_to(cr, extents.x_advance, 0);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
  }
}

platform::Size PdfSurface::DoTextExtent(std::string_view text) {
  if (!m_impl->cr) return {};
  cairo_t* cr = m_impl->cr;
  const std::string utf8 = platform::Cp1252ToUtf8(text);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, utf8.c_str(), &extents);
  // Uses the advance and not the inked width, so trailing spaces count.
  return {static_cast<int32_t>(std::lround(extents.x_advance)),
          static_cast<int32_t>(std::lround(font.ascent + font.descent))};
}

void PdfSurface::DoClip(const std::optional<platform::Rect>& clip) {
  if (!m_impl || !m_impl->cr) return;
  cairo_t* cr = m_impl->cr;
  // Cairo can only narrow a clip, so the old one is dropped first. Without a rectangle the drawing
  // is left unclipped.
  cairo_reset_clip(cr);
  if (clip) {
    cairo_rectangle(cr, clip->left, clip->top, clip->Width(), clip->Height());
    cairo_clip(cr);
  }
}

}  // namespace ui
