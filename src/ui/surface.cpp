/*
 * Lays out text and maps drawing from logical to device coordinates. Drawing calls on a surface
 * turn away input with nothing to draw, convert positions with ToDevice(), and hand the result to
 * a Do... method that does the painting. The mapping, the clip and the selected tools are state
 * shared by these calls; the clip is kept in device units and converted back when asked for.
 * DrawText() ties the parts together: LayoutText() breaks and places the lines using the surface's
 * own text measurement, then TextOut() paints them inside a temporary clip.
 */
#include "ui/surface.h"

#include <algorithm>
#include <cstdlib>

namespace ui {

namespace {

constexpr std::string_view kEllipsis = "...";

// The longest start of `text` that fits `width` with the ellipsis after it.
std::string WithEllipsis(std::string_view text, int32_t width,
                         const std::function<platform::Size(std::string_view)>& measure) {
  // Binary search on the number of characters kept: `lo` fits or is 0, and nothing above `hi`
  // fits. Zero is never measured, so a width too small even for the ellipsis still gives "...".
  size_t lo = 0;
  size_t hi = text.size();
  while (lo < hi) {
    // Rounded up, so that lo = 3, hi = 4 tries 4; rounding down would try 3 for ever.
    const size_t mid = (lo + hi + 1) / 2;
    std::string candidate(text.substr(0, mid));
    candidate += kEllipsis;
    if (measure(candidate).cx <= width) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  std::string result(text.substr(0, lo));
  result += kEllipsis;
  return result;
}

// Lines of a text broken at its line ends (a CR before LF belongs to the line end).
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Runs at least once: an empty text gives one empty line, and "a\n" gives "a" and an empty line.
  while (true) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Breaks one line between words so that each piece fits `width`; a word wider than the
// width keeps a line of its own.
void BreakWords(std::string_view line, int32_t width,
                const std::function<platform::Size(std::string_view)>& measure,
                std::vector<std::string>& out) {
  std::string current;
  size_t pos = 0;
  // `<=` lets an empty line through once, so that it still yields one empty piece and keeps its
  // height in the layout.
  while (pos <= line.size()) {
    size_t space = line.find(' ', pos);
    if (space == std::string_view::npos) space = line.size();
    std::string_view word = line.substr(pos, space - pos);
    std::string candidate = current.empty() ? std::string(word) : current + " " + std::string(word);
    // The blank at a break is dropped, as the next piece starts with the word alone. An empty
    // `current` is never pushed here, which is why a word that is too wide stays whole.
    if (!current.empty() && measure(candidate).cx > width) {
      out.push_back(current);
      current = std::string(word);
    } else {
      current = std::move(candidate);
    }
    pos = space + 1;
  }
  out.push_back(current);
}

}  // namespace

std::vector<TextLine> LayoutText(std::string_view text, const platform::Rect& rect,
                                 uint32_t flags,
                                 const std::function<platform::Size(std::string_view)>& measure,
                                 int32_t& height) {
  std::vector<std::string> lines;
  if (flags & DT_SINGLELINE) {
    lines.emplace_back(text);
  } else {
    for (std::string_view line : SplitLines(text)) {
      if (flags & DT_WORDBREAK) {
        BreakWords(line, rect.Width(), measure, lines);
      } else {
        lines.emplace_back(line);
      }
    }
  }
  // An empty text must measure with the full line height, since every line is spaced by it.
  const int32_t lineHeight = measure("").cy;
  height = lineHeight * static_cast<int32_t>(lines.size());
  int32_t y = rect.top;
  // Vertical alignment applies to single-line text only; broken text starts at the top whatever
  // the flags say.
  if (flags & DT_SINGLELINE) {
    if (flags & DT_VCENTER) {
      y = rect.top + (rect.Height() - lineHeight) / 2;
    } else if (flags & DT_BOTTOM) {
      y = rect.bottom - lineHeight;
    }
  }
  std::vector<TextLine> result;
  for (std::string& line : lines) {
    int32_t width = measure(line).cx;
    if ((flags & DT_END_ELLIPSIS) && width > rect.Width()) {
      line = WithEllipsis(line, rect.Width(), measure);
      // Measured again because centring and right alignment below need the width of the shortened
      // text.
      width = measure(line).cx;
    }
    int32_t x = rect.left;
    if (flags & DT_CENTER) {
      // With left 10, a rectangle 100 wide and a text 40 wide, x is 10 + 60 / 2 = 40.
      x = rect.left + (rect.Width() - width) / 2;
    } else if (flags & DT_RIGHT) {
      x = rect.right - width;
    }
    result.push_back({std::move(line), {x, y}});
    y += lineHeight;
  }
  return result;
}

Brush PatternBrush(Picture picture) {
  Brush brush;
  // The picture is held by a shared pointer to const, so copies of the brush share one picture
  // instead of duplicating it.
  brush.pattern = std::make_shared<const Picture>(std::move(picture));
  return brush;
}

namespace {

// v * num / den rounded to the nearest whole number, halves away from zero.
int32_t Scale(int64_t v, int64_t num, int64_t den) {
  if (num == den) return static_cast<int32_t>(v);
  // The sign moves to `num`, so that the sign of `product` alone decides which way to round.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  const int64_t product = v * num;
  // Half the divisor is added away from zero before the truncating division: 5 * 1 / 2 gives (5 +
  // 1) / 2 = 3, and -5 gives -3. `den` must not be 0, which SetMapping() sees to.
  const int64_t half = den / 2;
  return static_cast<int32_t>(product >= 0 ? (product + half) / den : (product - half) / den);
}

}  // namespace

Surface::Surface() = default;

Surface::~Surface() = default;

// Returns the pen it replaces, so the caller can put it back later. ToolsChanged() comes after the
// new value is stored; the other setters below keep the same order.
Pen Surface::SelectPen(const Pen& pen) {
  Pen previous = m_pen;
  m_pen = pen;
  ToolsChanged();
  return previous;
}

Brush Surface::SelectBrush(const Brush& brush) {
  Brush previous = m_brush;
  m_brush = brush;
  ToolsChanged();
  return previous;
}

LogFont Surface::SelectFont(const LogFont& font) {
  LogFont previous = m_font;
  m_font = font;
  ToolsChanged();
  return previous;
}

Color Surface::SetTextColor(Color color) {
  Color previous = m_textColor;
  m_textColor = color;
  ToolsChanged();
  return previous;
}

Color Surface::SetBkColor(Color color) {
  Color previous = m_bkColor;
  m_bkColor = color;
  ToolsChanged();
  return previous;
}

bool Surface::SetBkOpaque(bool opaque) {
  bool previous = m_bkOpaque;
  m_bkOpaque = opaque;
  ToolsChanged();
  return previous;
}

void Surface::DrawLine(platform::Point from, platform::Point to) {
  if (m_pen.style != PenStyle::Null) DoLine(ToDevice(from), ToDevice(to));
}

void Surface::FillSolidRect(const platform::Rect& rect, Color color) {
  if (!rect.IsEmpty()) DoFillRect(ToDevice(rect), color);
}

// Converts all the rectangles first and passes them on in one call; empty ones are left out, and
// no call is made when none remain.
void Surface::FillSolidRects(std::span<const platform::Rect> rects, Color color) {
  std::vector<platform::Rect> device;
  device.reserve(rects.size());
  for (const platform::Rect& rect : rects) {
    if (!rect.IsEmpty()) device.push_back(ToDevice(rect));
  }
  if (!device.empty()) DoFillRects(device, color);
}

// Fills one rectangle at a time; they are already in device units and must not be converted again.
void Surface::DoFillRects(std::span<const platform::Rect> rects, Color color) {
  for (const platform::Rect& rect : rects) DoFillRect(rect, color);
}

void Surface::DrawRectangle(const platform::Rect& rect) {
  if (!rect.IsEmpty()) DoRectangle(ToDevice(rect));
}

void Surface::DrawRoundRect(const platform::Rect& rect, int32_t ellipseWidth,
                            int32_t ellipseHeight) {
  if (!rect.IsEmpty()) DoRoundRect(ToDevice(rect), ellipseWidth, ellipseHeight);
}

void Surface::DrawEllipse(const platform::Rect& rect) {
  if (!rect.IsEmpty()) DoEllipse(ToDevice(rect));
}

void Surface::DrawPolygon(const std::vector<platform::Point>& points) {
  if (points.size() < 2) return;
  std::vector<platform::Point> device;
  device.reserve(points.size());
  for (const platform::Point& p : points) device.push_back(ToDevice(p));
  DoPolygon(device);
}

void Surface::DrawPicture(platform::Point at, const Picture& picture) {
  if (!picture.IsEmpty()) DoPicture(ToDevice(at), picture);
}

void Surface::DrawPictureStretched(const platform::Rect& target, const Picture& picture) {
  if (picture.IsEmpty() || target.IsEmpty()) return;
  platform::Rect device = ToDevice(target);
  // Window and viewport extents of opposite sign mirror an axis, which leaves the converted edges
  // in reverse order.
  if (device.left > device.right) std::swap(device.left, device.right);
  if (device.top > device.bottom) std::swap(device.top, device.bottom);
  // Checked again after conversion, because a small target can round down to nothing when the
  // mapping shrinks it.
  if (device.IsEmpty()) return;
  DoPictureStretched(device, picture);
}

void Surface::DoPictureStretched(const platform::Rect& target, const Picture& picture) {
  // Guard against a rectangle that would make a picture of absurd size.
  const int64_t pixels = int64_t{target.Width()} * target.Height();
  // The product is computed in 64 bits so that it cannot overflow before the test. The limit is
  // 67,108,864 pixels: 8192 by 8192 still passes.
  if (pixels <= 0 || pixels > (int64_t{1} << 26)) return;
  if (target.Width() == picture.width && target.Height() == picture.height) {
    DoPicture({target.left, target.top}, picture);
    return;
  }
  DoPicture({target.left, target.top}, StretchPicture(picture, target.Width(), target.Height()));
}

void Surface::TextOut(platform::Point at, std::string_view text) {
  if (!text.empty()) DoText(ToDevice(at), text);
}

platform::Size Surface::GetTextExtent(std::string_view text) {
  const platform::Size device = DoTextExtent(text);
  if (!IsMapped()) return device;
  // Converts back from device to logical units, the reverse of ToDevice(). With a window extent of
  // 1000 over a viewport extent of 500, 40 device units become 80. The absolute value keeps sizes
  // positive on a mirrored axis.
  return {std::abs(Scale(device.cx, m_windowExt.cx, m_viewportExt.cx)),
          std::abs(Scale(device.cy, m_windowExt.cy, m_viewportExt.cy))};
}

TextMetrics Surface::GetTextMetrics() {
  // How often each small letter, then the blank, comes in a thousand characters of text.
  static constexpr int32_t kWeights[27] = {64, 14, 27, 35, 100, 20, 14, 42, 63, 3,  6,  35, 20, 56,
                                           56, 17, 4,  49, 56,  71, 31, 10, 18, 3, 18, 2,  166};
  TextMetrics metrics;
  metrics.height = GetTextExtent("Xg").cy;
  metrics.externalLeading = 0;
  int64_t sum = 0;
  for (int32_t i = 0; i < 27; ++i) {
    const char ch = i < 26 ? static_cast<char>('a' + i) : ' ';
    sum += int64_t{GetTextExtent(std::string_view(&ch, 1)).cx} * kWeights[i];
  }
  // The weights add up to 1000, so this is a weighted mean rounded to nearest: if every character
  // is 7 wide, (7000 + 500) / 1000 gives 7.
  metrics.aveCharWidth = static_cast<int32_t>((sum + 500) / 1000);
  return metrics;
}

void Surface::SetMapping(platform::Point windowOrg, platform::Size windowExt,
                         platform::Point viewportOrg, platform::Size viewportExt) {
  // Each extent serves as a divisor in one direction or the other, so a zero leaves the old
  // mapping in place.
  if (windowExt.cx == 0 || windowExt.cy == 0 || viewportExt.cx == 0 || viewportExt.cy == 0) return;
  // Must be read before the mapping changes: it gives the clip in the old logical coordinates, and
  // these are converted again with the new mapping below. The clip thus keeps its logical
  // position, not its device one.
  const std::optional<platform::Rect> clip = GetClipRect();
  m_origin = windowOrg;
  m_windowExt = windowExt;
  m_viewportOrg = viewportOrg;
  m_viewportExt = viewportExt;
  ToolsChanged();  // font heights follow the scale
  if (clip) {
    m_clip = ToDevice(*clip);
    DoClip(m_clip);
  }
}

// One logical unit becomes one device unit, with `windowOrg` at the device origin.
void Surface::ResetMapping(platform::Point windowOrg) { SetMapping(windowOrg, {1, 1}, {}, {1, 1}); }

platform::Point Surface::ToDevice(platform::Point p) const {
  // Offset from the window origin, scaled, then moved to the viewport origin. With origin 100,
  // window extent 1000, viewport extent 500 and viewport origin 10, x = 300 gives 200 * 500 / 1000
  // + 10 = 110. The subtraction is widened to 64 bits so that it cannot overflow.
  return {Scale(int64_t{p.x} - m_origin.x, m_viewportExt.cx, m_windowExt.cx) + m_viewportOrg.x,
          Scale(int64_t{p.y} - m_origin.y, m_viewportExt.cy, m_windowExt.cy) + m_viewportOrg.y};
}

platform::Rect Surface::ToDevice(platform::Rect r) const {
  // Corners are converted separately rather than the size being scaled, so rectangles that share
  // an edge still share it after rounding. On a mirrored axis the edges come out reversed.
  const platform::Point topLeft = ToDevice(platform::Point{r.left, r.top});
  const platform::Point bottomRight = ToDevice(platform::Point{r.right, r.bottom});
  return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// Inverse of ToDevice() up to rounding: at three logical units to one device unit, 4 becomes 1 and
// comes back as 3.
platform::Point Surface::ToLogical(platform::Point p) const {
  return {Scale(int64_t{p.x} - m_viewportOrg.x, m_windowExt.cx, m_viewportExt.cx) + m_origin.x,
          Scale(int64_t{p.y} - m_viewportOrg.y, m_windowExt.cy, m_viewportExt.cy) + m_origin.y};
}

int32_t Surface::DeviceFontHeight() const {
  if (!IsMapped()) return m_font.height;
  // Only the extents lose their sign; the sign of the font height itself is kept, even on a
  // mirrored axis.
  return Scale(m_font.height, std::abs(m_viewportExt.cy), std::abs(m_windowExt.cy));
}

int32_t Surface::DrawText(std::string_view text, const platform::Rect& rect, uint32_t flags) {
  platform::Rect copy = rect;
  // The flag is removed because a measured rectangle would be lost with the copy and nothing would
  // be drawn. The non-const copy selects the other overload.
  return DrawText(text, copy, flags & ~DT_CALCRECT);
}

int32_t Surface::DrawText(std::string_view text, platform::Rect& rect, uint32_t flags) {
  int32_t height = 0;
  const auto measure = [this](std::string_view t) { return GetTextExtent(t); };
  std::vector<TextLine> lines = LayoutText(text, rect, flags, measure, height);
  // Measuring only: the right and bottom edges are moved to enclose the laid-out lines, the top
  // left corner stays, and nothing is drawn.
  if (flags & DT_CALCRECT) {
    int32_t width = 0;
    for (const TextLine& line : lines) width = std::max(width, measure(line.text).cx);
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    return height;
  }
  std::optional<ScopedClip> clip;
  // Held in an optional so that the clip lasts until the lines are drawn and the previous one
  // returns on leaving the method.
  if (!(flags & DT_NOCLIP)) clip.emplace(*this, rect);
  for (const TextLine& line : lines) TextOut(line.at, line.text);
  return height;
}

void Surface::IntersectClipRect(const platform::Rect& rect) {
  platform::Rect device = ToDevice(rect);
  if (m_clip) {
    device.left = std::max(device.left, m_clip->left);
    device.top = std::max(device.top, m_clip->top);
    device.right = std::min(device.right, m_clip->right);
    device.bottom = std::min(device.bottom, m_clip->bottom);
    // Without overlap the result is collapsed to zero size instead of inverted: 0 to 10 with 20 to
    // 30 gives left 20, right 10, so right becomes 20.
    if (device.right < device.left) device.right = device.left;
    if (device.bottom < device.top) device.bottom = device.top;
  }
  m_clip = device;
  DoClip(m_clip);
}

// An empty optional means no clip at all, unlike a clip of zero size.
void Surface::ResetClip() {
  m_clip.reset();
  DoClip(m_clip);
}

std::optional<platform::Rect> Surface::GetClipRect() const {
  if (!m_clip) return std::nullopt;
  const platform::Point topLeft = ToLogical({m_clip->left, m_clip->top});
  const platform::Point bottomRight = ToLogical({m_clip->right, m_clip->bottom});
  return platform::Rect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

platform::Rect Surface::GetClipBox() const {
  // Without a clip the whole surface counts, its device size converted to logical coordinates.
  if (auto clip = GetClipRect()) return *clip;
  const platform::Size size = GetSize();
  const platform::Point topLeft = ToLogical({0, 0});
  const platform::Point bottomRight = ToLogical({size.cx, size.cy});
  return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

bool Surface::BitBlt(const platform::Rect& dest, Surface& source, platform::Point from) {
  // An empty destination counts as success, as there is nothing to copy.
  if (dest.IsEmpty()) return true;
  return DoBitBlt(ToDevice(dest), source, from);
}

// The previous clip is saved in the initialiser, before the body narrows it. The surface is held
// by reference and must outlive this object.
ScopedClip::ScopedClip(Surface& surface, const platform::Rect& rect)
    : m_surface(surface), m_previous(surface.GetClipRect()) {
  m_surface.IntersectClipRect(rect);
}

ScopedClip::~ScopedClip() {
  // The clip is removed first because IntersectClipRect() can only narrow it. Nested scopes must
  // end in reverse order, or an outer clip is restored too early.
  m_surface.ResetClip();
  if (m_previous) m_surface.IntersectClipRect(*m_previous);
}

}  // namespace ui
