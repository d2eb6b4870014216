/*
 * Turns template lines into drawable objects and back, and paints those objects on a printed page
 * or in the designer. ReadTemplateObject hands a line to the readers, which fill an object's
 * fields and give null for a line they refuse; the WriteLine methods put the same values back in
 * the order the readers expect. Printing goes through Draw, which converts inches and points with
 * one shared print resolution and shifts by the device's physical offset. The designer goes
 * through PaintDesign, which receives a ready rectangle and takes resolution and zoom from its own
 * context. A paginated grid needs its rows filled and CountPages run before Draw, because Draw
 * picks its rows from the stored page ranges.
 */
#include "reports/draw_objects.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <span>

#include "platform/clock.h"
#include "platform/files.h"
#include "reports/qr_bitmap.h"
#include "services/dib.h"
#include "services/png_loader.h"

namespace {

// Dots per inch shared by the whole process: Px and Pt load it at each conversion, so a new value
// takes effect from the next one. It stays 600 until SetPrintResolution is called.
std::atomic<int32_t> g_printResolution{600};

// The black pen and the white brush are the state several painters leave selected when they
// finish. The null pen lets a shape be filled without an outline.
constexpr ui::Pen kBlackPen{0, 1, ui::PenStyle::Solid};
constexpr ui::Pen kNullPen{0, 1, ui::PenStyle::Null};
// The second value makes the brush hollow, so NullBrush leaves what lies under a rectangle
// visible, while WhiteBrush covers it.
ui::Brush WhiteBrush() { return ui::Brush{0xFFFFFF, false, nullptr}; }
ui::Brush NullBrush() { return ui::Brush{0xFFFFFF, true, nullptr}; }

// Inches to printer pixels at the shared resolution: 0.5 inch at 600 dots gives 300.
int32_t Px(double inches) { return InchesToPixels(inches, g_printResolution.load()); }
// Points to printer pixels at the shared resolution: 12 points at 600 dots give 600 / 72 * 12 =
// 100.
int32_t Pt(double points) { return PointsToPixels(points, g_printResolution.load()); }

// The longest font face name the window system keeps.
constexpr size_t kMaxFaceLength = 31;

// Text is turned a quarter either way or not at all: any other angle (only a hand-edited file
// holds one) is drawn level, as its rectangle lays it out.
bool IsTurnedText(int32_t escapement) { return escapement == 900 || escapement == 2700; }

// A font of a text object or a grid column at a cell height: weight from bold.
template <class T>
ui::LogFont MakeFont(const T& source, int32_t height) {
  // Works for object fields and for grid columns because both carry the same font member names.
  // The height is made positive, so a negative size gives the same font as its positive
  // counterpart.
  ui::LogFont font;
  font.face = source.face.substr(0, kMaxFaceLength);
  font.height = std::abs(height);
  font.italic = source.italic != 0;
  font.underline = source.underline != 0;
  font.strikeOut = source.strikeOut != 0;
  // Only the low 8 bits of the character set are kept: 256 becomes 0.
  font.charSet = static_cast<uint8_t>(source.charset);
  font.weight = source.bold ? 700 : 400;
  return font;
}

// Font of a field or label, turned by the escapement.
ui::LogFont MakeTextFont(const CDrawObjectFields& f, int32_t height) {
  // Both angles get the same value, so the letters turn together with their base line. An angle
  // other than 900 or 2700 becomes 0, matching the level layout PaintText chooses by the same
  // test.
  ui::LogFont font = MakeFont(f, height);
  font.escapement = IsTurnedText(f.escapement) ? f.escapement : 0;
  font.orientation = font.escapement;
  return font;
}

// Values other than 1 and 2 fall back to left, so a justification out of range still draws.
uint32_t JustificationFlags(int32_t justification) {
  switch (justification) {
    case 1: return ui::DT_CENTER;
    case 2: return ui::DT_RIGHT;
    default: return ui::DT_LEFT;
  }
}

// Text turned a quarter: measured along the rectangle's height and started at the corner its
// justification names.
void DrawVerticalText(ui::Surface& surface, const std::string& text, const platform::Rect& rect,
                      int32_t escapement, int32_t justification) {
  // Works in two passes: the text is first measured level in a rectangle with its sides exchanged,
  // then drawn from a start point computed from that length. The font, already turned, must be
  // selected before the call, as PaintText does.
  const int32_t w = rect.Width();
  const int32_t h = rect.Height();
  platform::Rect measure{rect.left, rect.top, rect.left + h, rect.top + w};
  // DT_CALCRECT only adjusts the rectangle and draws nothing. Its width is then the length the
  // text takes along the height of the real rectangle.
  surface.DrawText(text, measure, ui::DT_CALCRECT | ui::DT_SINGLELINE | ui::DT_WORDBREAK);
  const int32_t length = measure.Width();
  platform::Point start;
  // At 900 the text runs upward from the left edge. With top 0, bottom 300 and a length of 100,
  // left justification starts at 300, centred at 300 - (300 - 100) / 2 = 200, and right at 0 + 100
  // = 100, so that the text ends at the top.
  if (escapement == 900) {
    switch (justification) {
      case 1: start = {rect.left, rect.bottom - (h - length) / 2}; break;
      case 2: start = {rect.left, rect.top + length}; break;
      default: start = {rect.left, rect.bottom}; break;
    }
  } else {
    // At 2700 the text runs downward from the right edge, so the starts are mirrored: with the
    // same numbers left is 0, centred 100 and right 200.
    switch (justification) {
      case 1: start = {rect.right, rect.top + (h - length) / 2}; break;
      case 2: start = {rect.right, rect.bottom - length}; break;
      default: start = {rect.right, rect.top}; break;
    }
  }
  // The rectangle passed here describes level text, while the turned glyphs run out of it. Without
  // DT_NOCLIP they would be cut off.
  surface.DrawText(text, platform::Rect{start.x, start.y, start.x + h, start.y + w},
                   ui::DT_SINGLELINE | ui::DT_WORDBREAK | ui::DT_NOCLIP);
}

// The text of a field or label in its rectangle, in the font given and the object's colour.
void PaintText(ui::Surface& surface, const CDrawObjectFields& f, const std::string& text,
               const platform::Rect& rect, const ui::LogFont& font) {
  // The former font, colour and background mode are kept and put back at the end, so one object's
  // text settings don't reach the next. The background is made transparent to leave boxes drawn
  // underneath visible around the letters.
  const ui::LogFont oldFont = surface.SelectFont(font);
  const ui::Color oldColour = surface.SetTextColor(static_cast<ui::Color>(f.colour));
  const bool oldOpaque = surface.SetBkOpaque(false);
  if (IsTurnedText(f.escapement)) {
    DrawVerticalText(surface, text, rect, f.escapement, f.justification);
  } else {
    surface.DrawText(text, rect, JustificationFlags(f.justification) | ui::DT_WORDBREAK);
  }
  surface.SetBkOpaque(oldOpaque);
  surface.SetTextColor(oldColour);
  surface.SelectFont(oldFont);
}

// Fields and labels: the text in the object's font and colour, markers expanded; only a field
// turns "[%bold%]" and "[%italic%]" into the font.
void DrawTextObject(const CDrawObject& object, int32_t page, CReportDC& dc, bool fontMarkers) {
  // Works on a copy of the text, so the markers are still in the object when the next page is
  // drawn. The size is in tenths of a point: 120 is 12 points, 100 pixels at 600 dots.
  const CDrawObjectFields& f = object.Fields();
  std::string text = f.text;
  ui::LogFont font = MakeTextFont(f, Pt(f.size / 10.0));
  // TakeMarker also removes the marker from the text, so it changes the font without being
  // printed. With `fontMarkers` off, as for a label, these markers stay in the text.
  if (fontMarkers) {
    if (TakeMarker(text, kMarkerBold) > 0) font.weight = 700;
    if (TakeMarker(text, kMarkerItalic) > 0) font.italic = true;
  }
  ExpandTemplateMarkers(page, text);
  PaintText(dc.surface, f, text, object.DeviceRect(dc), font);
}

// The designer shows a text as typed: no marker is expanded or taken.
void PaintTextDesign(CDesignDC& dc, const CDrawObjectFields& f, const std::string& text,
                     const platform::Rect& rect) {
  // The size is rounded to whole designer pixels before the zoom: 120 at 96 dots is 16 pixels, and
  // a zoom of 1.5 makes 24.
  const int32_t height = ZoomPixels(TenthPointsToPixels(f.size, dc.resolution), dc.zoom);
  PaintText(dc.surface, f, text, rect, MakeTextFont(f, height));
}

// Every value is kept, also those of a border not shown: the designer writes them back.
bool ReadBorder(CBorderLine& line, const std::vector<std::string>& values, size_t first) {
  // Reads four consecutive values starting at `first`, in the order WriteBorder writes them. Any
  // nonzero flag becomes 1. A false result means the width is out of range, which is checked even
  // for a border that is switched off.
  line.on = TemplateInt(values, first) != 0 ? 1 : 0;
  line.width = TemplateDecimal(values, first + 1);
  line.style = TemplateInt(values, first + 2);
  line.colour = TemplateInt(values, first + 3);
  return TemplateInchesInRange(line.width);
}

// Shared reader of boxes and ellipses, which differ only in keyword and type. Null comes back when
// the line doesn't split under the keyword, or when a common value or the border width is refused;
// the partly filled object is then dropped.
template <class T>
std::unique_ptr<CDrawObject> ReadBoxLike(std::string_view keyword, std::string_view line) {
  std::optional<std::vector<std::string>> values = SplitObjectLine(line, keyword);
  if (!values) return nullptr;
  auto object = std::make_unique<T>();
  if (!ParseDrawObjectCommon(*object, *values)) return nullptr;
  CDrawObjectFields& f = object->Fields();
  if (!ReadBorder(f.border, *values, tpl::kBoxBorderShown)) return nullptr;
  f.filled = TemplateInt(*values, tpl::kBoxFilled);
  f.fillColour = TemplateInt(*values, tpl::kBoxFillColour);
  return object;
}

// Shared reader of fields and labels. The positions used here must stay in step with
// WriteTextLike, which writes the same values one after another.
template <class T>
std::unique_ptr<CDrawObject> ReadTextLike(std::string_view keyword, std::string_view line) {
  std::optional<std::vector<std::string>> values = SplitObjectLine(line, keyword);
  if (!values) return nullptr;
  auto object = std::make_unique<T>();
  if (!ParseDrawObjectCommon(*object, *values)) return nullptr;
  CDrawObjectFields& f = object->Fields();
  f.face = UnescapeTemplateField(TemplateValue(*values, tpl::kTextFace), TemplateField::Face);
  f.size = TemplateInt(*values, tpl::kTextSize);
  f.bold = TemplateInt(*values, tpl::kTextBold);
  f.italic = TemplateInt(*values, tpl::kTextItalic);
  f.underline = TemplateInt(*values, tpl::kTextUnderline);
  f.strikeOut = TemplateInt(*values, tpl::kTextStrikeOut);
  f.colour = TemplateInt(*values, tpl::kTextColour);
  // One number holds both values: the last digit is the justification and the rest is the angle.
  // 902 gives right justification and 900; 2701 gives centred and 2700. WriteTextLike adds the two
  // together again.
  const int32_t combined = TemplateInt(*values, tpl::kTextJustification);
  f.justification = combined % 10;
  f.escapement = combined - f.justification;
  f.charset = TemplateInt(*values, tpl::kTextCharset);
  if (!TemplateTextSizeInRange(f.size)) return nullptr;
  return object;
}

// One column of a grid: the values are split at '#' inside a piece that ReadGridObject has already
// split at '|'. A width, text size or title length out of range gives no column, and the caller
// then refuses the whole grid.
std::optional<CColumn> ReadColumn(std::string_view text) {
  const std::vector<std::string> v = SplitText(text, '#');
  CColumn c;
  c.width = TemplateDecimal(v, tpl::kColumnWidth);
  c.face = UnescapeTemplateField(TemplateValue(v, tpl::kColumnFace), TemplateField::Face);
  c.size = TemplateInt(v, tpl::kColumnSize);
  c.italic = TemplateInt(v, tpl::kColumnItalic);
  c.underline = TemplateInt(v, tpl::kColumnUnderline);
  c.bold = TemplateInt(v, tpl::kColumnBold);
  c.strikeOut = TemplateInt(v, tpl::kColumnStrikeOut);
  c.colour = TemplateInt(v, tpl::kColumnColour);
  c.justification = TemplateInt(v, tpl::kColumnJustification);
  c.title = UnescapeTemplateField(TemplateValue(v, tpl::kColumnTitle), TemplateField::Face);
  c.charset = TemplateInt(v, tpl::kColumnCharset);
  if (!TemplateInchesInRange(c.width) || !TemplateTextSizeInRange(c.size) ||
      c.title.size() > kMaxTemplateTextLength) {
    return std::nullopt;
  }
  return c;
}

// Writes the values in the order ReadColumn finds them by position; a value added or moved here
// must be moved there too. The first separator is suppressed because the caller has already put a
// ',' or '|' in front of the column.
void WriteColumn(std::string& line, const CColumn& c) {
  CTemplateValueWriter(line, '#')
      .NoSeparatorNext()
      .Real(c.width)
      .Text(c.face, TemplateField::Face)
      .Int(c.size)
      .Int(c.italic)
      .Int(c.underline)
      .Int(c.bold)
      .Int(c.strikeOut)
      .Int(c.colour)
      .Int(c.justification)
      .Text(c.title, TemplateField::Face)
      .Int(c.charset);
}

// Keeps the last two digits and pads with a zero: 7 gives "07" and the year 2024 gives "24".
std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value % 100);
  return buffer;
}

}  // namespace

// Affects the Px and Pt conversions that follow, in whichever thread they run. Sizes already
// computed are not revised, so set it before the drawing starts.
void SetPrintResolution(int32_t dotsPerInch) { g_printResolution.store(dotsPerInch); }

int32_t GetPrintResolution() { return g_printResolution.load(); }

namespace {

// + 0.5 and truncated toward zero, held within 32 bits; nothing readable gives 0.
int32_t ToPixels(double value) {
  // 2.5 becomes 3, while -1.2 becomes -0.7 and then 0, since the cast drops the fraction toward
  // zero.
  const double rounded = value + 0.5;
  // Only NaN differs from itself. It has to be caught first, because it would pass both range
  // tests below and reach the cast.
  if (!(rounded == rounded)) return 0;
  // Converting a double outside the range of the integer is undefined in C++, so both ends are
  // clamped before the cast.
  if (rounded >= 2147483647.0) return INT32_MAX;
  if (rounded <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(rounded);
}

}  // namespace

int32_t InchesToPixels(double inches, int32_t resolution) { return ToPixels(resolution * inches); }

// The divisor is a double on purpose: an integer 600 / 72 would be 8 and turn 12 points into 96
// pixels instead of 100.
int32_t PointsToPixels(double points, int32_t resolution) {
  return ToPixels(resolution / 72.0 * points);
}

// Takes the size unit of the template's texts directly: 105 tenths are 10.5 points, which at 96
// dots is exactly 14 pixels.
int32_t TenthPointsToPixels(int32_t tenths, int32_t resolution) {
  return ToPixels(resolution / 72.0 * (tenths / 10.0));
}

// There are 2.54 centimetres to the inch, so 2.54 at 600 dots gives 600 pixels.
int32_t CentimetresToPixels(double centimetres, int32_t resolution) {
  return ToPixels(resolution / 2.54 * centimetres);
}

// A resolution of 0 gives 0 instead of dividing by it. The result isn't rounded, unlike the
// conversions to pixels.
double PixelsToInches(double pixels, int32_t resolution) {
  return resolution != 0 ? pixels / resolution : 0.0;
}

double PixelsToCentimetres(double pixels, int32_t resolution) {
  return resolution != 0 ? pixels * 2.54 / resolution : 0.0;
}

// Patterns are kept only for pens up to one pixel wide, as Windows' simple pens draw them; a wider
// pen becomes solid. Style 1 at width 1 is dashed, and at width 6 it is a solid line. Styles 3 and
// 4 share the plain dash, and an unknown style is solid.
ui::Pen MakeTemplatePen(int32_t style, int32_t pixelWidth, int32_t colour) {
  ui::Pen pen{static_cast<ui::Color>(colour), pixelWidth, ui::PenStyle::Solid};
  const bool thin = pixelWidth <= 1;
  switch (style) {
    case 1:  // dash
    case 3:  // dash dot
    case 4:  // dash dot dot
      if (thin) pen.style = ui::PenStyle::Dash;
      break;
    case 2:
      if (thin) pen.style = ui::PenStyle::Dot;
      break;
    // Style 5 draws nothing at any width.
    case 5:
      pen.style = ui::PenStyle::Null;
      break;
    default:
      break;
  }
  return pen;
}

CDrawObject::~CDrawObject() = default;

// Page positions are measured from the paper's edge, while the surface starts at the physical
// offset, hence the subtraction. With an offset of 100, a left edge at 1 inch and 600 dots lands
// on 500. Edges are converted one by one, so two objects that share an edge in the template share
// its pixel.
platform::Rect CDrawObject::DeviceRect(const CReportDC& dc) const {
  const CDrawRect& r = m_fields.rect;
  return {Px(r.left) - dc.physicalOffset.x, Px(r.top) - dc.physicalOffset.y,
          Px(r.right) - dc.physicalOffset.x,
          Px(r.bottom) - dc.physicalOffset.y};
}

// Fills the values every kind of object has and then reports whether they are in range. The fields
// are already written when it returns false, so the caller has to discard the object.
bool ParseDrawObjectCommon(CDrawObject& object, const std::vector<std::string>& values) {
  CDrawObjectFields& f = object.Fields();
  f.rect.left = TemplateDecimal(values, tpl::kLeft);
  f.rect.top = TemplateDecimal(values, tpl::kTop);
  f.rect.right = TemplateDecimal(values, tpl::kRight);
  f.rect.bottom = TemplateDecimal(values, tpl::kBottom);
  f.name = UnescapeTemplateText(TemplateValue(values, tpl::kName));
  // The printed text starts out as the name; a field or label that receives no other text prints
  // that.
  f.text = f.name;
  f.title = UnescapeTemplateText(TemplateValue(values, tpl::kTitle));
  f.group = TemplateInt(values, tpl::kGroup);
  return f.name.size() <= kMaxTemplateTextLength && f.title.size() <= kMaxTemplateTextLength &&
         TemplateInchesInRange(f.rect.left) && TemplateInchesInRange(f.rect.top) &&
         TemplateInchesInRange(f.rect.right) && TemplateInchesInRange(f.rect.bottom);
}

// Ends without the closing ";" so that the writers of the kinds can append their own values.
std::string CDrawObject::FormatBasePart() const {
  const CDrawObjectFields& f = m_fields;
  return FormatTemplateBasePart(TemplateKeyword(m_kind), f.rect.left, f.rect.top, f.rect.right,
                                f.rect.bottom, f.name, f.title, f.group);
}

std::string CDrawObject::WriteLine() const { return FormatBasePart() + ";"; }

namespace {

// The order has to match the four positions ReadBorder takes from its first index.
void WriteBorder(CTemplateValueWriter& w, const CBorderLine& b) {
  w.Int(b.on).Real(b.width).Int(b.style).Int(b.colour);
}

// Box and ellipse share it; the keyword comes from the object's kind through the base part.
std::string WriteBoxLike(const CDrawObject& object) {
  const CDrawObjectFields& f = object.Fields();
  // The qualified name picks the base writer whatever the object's own type, so the call can't
  // come back here through CDrawBox::WriteLine. The ";" it adds is removed to make room for more
  // values and put back at the end.
  std::string line = object.CDrawObject::WriteLine();  // base part and ";"
  line.pop_back();
  CTemplateValueWriter w(line);
  WriteBorder(w, f.border);
  w.Int(f.filled).Int(f.fillColour);
  return line + ";";
}

std::string WriteTextLike(const CDrawObject& object) {
  const CDrawObjectFields& f = object.Fields();
  std::string line = object.CDrawObject::WriteLine();
  line.pop_back();
  // The writer appends to `line` directly, so the string is complete once the chain has run.
  // Justification and angle go out as one sum: 2 and 900 are written as 902.
  CTemplateValueWriter(line)
      .Text(f.face, TemplateField::Face)
      .Int(f.size)
      .Int(f.bold)
      .Int(f.italic)
      .Int(f.underline)
      .Int(f.strikeOut)
      .Int(f.colour)
      .Int(f.justification + f.escapement)
      .Int(f.charset);
  return line + ";";
}

}  // namespace

// Replaces the markers in place. Text without "[%" leaves at once, and the clock is read only when
// a date or time marker is present.
void ExpandTemplateMarkers(int32_t page, std::string& text) {
  if (text.find("[%") == std::string::npos) return;
  text = ReplaceAllText(std::move(text), "[%page%]", std::to_string(page));
  if (text.find("[%date%]") != std::string::npos || text.find("[%time%]") != std::string::npos) {
    // One reading serves both markers, so date and time can't come from either side of midnight. 7
    // March 2024 at 14:05:09 gives "03/07/24" and "14:05:09".
    const platform::LocalTime now = platform::LocalNow();
    // The C locale's "%x" and "%X": the program never switches the process's locale.
    const std::string date = TwoDigits(now.month) + "/" + TwoDigits(now.day) + "/" +
                             TwoDigits(now.year);
    const std::string time =
        TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second);
    text = ReplaceAllText(std::move(text), "[%date%]", date);
    text = ReplaceAllText(std::move(text), "[%time%]", time);
  }
}

// Removes each occurrence found and returns how many there were. After an erase the search goes on
// at the same position, where the following text has moved up, so markers in a row are all found.
// The marker must not be empty: an empty one matches at every position and the loop would not end.
int32_t TakeMarker(std::string& text, std::string_view marker) {
  int32_t count = 0;
  size_t pos = 0;
  while ((pos = text.find(marker, pos)) != std::string::npos) {
    text.erase(pos, marker.size());
    ++count;
  }
  return count;
}

namespace {

// A rectangle or an ellipse with its border pen (`penWidth` device pixels) and its fill.
void PaintBoxOrEllipse(ui::Surface& surface, const CDrawObjectFields& f, const platform::Rect& rect,
                       int32_t penWidth, bool ellipse) {
  // A missing border or fill is replaced by a null pen or brush, so a single drawing call covers
  // every combination. The black pen and white brush are selected again at the end for whatever is
  // painted next.
  surface.SelectPen(f.border.on ? MakeTemplatePen(f.border.style, penWidth, f.border.colour)
                                : kNullPen);
  surface.SelectBrush(f.filled ? ui::Brush{static_cast<ui::Color>(f.fillColour), false, nullptr}
                               : NullBrush());
  if (ellipse) {
    surface.DrawEllipse(rect);
  } else {
    surface.DrawRectangle(rect);
  }
  surface.SelectPen(kBlackPen);
  surface.SelectBrush(WhiteBrush());
}

void DrawBoxOrEllipse(const CDrawObject& object, CReportDC& dc, bool ellipse) {
  const CDrawObjectFields& f = object.Fields();
  PaintBoxOrEllipse(dc.surface, f, object.DeviceRect(dc), Px(f.border.width), ellipse);
}

// A pen width of the template (inches) as the designer draws it: whole designer pixels, zoomed.
int32_t DesignPenWidth(const CDesignDC& dc, double inches) {
  // Rounding comes before the zoom, so the width grows in whole steps: 0.015 inch at 96 dots is 1
  // pixel and 3 at a zoom of 3, where converting in one go would give 4.
  return ZoomPixels(InchesToPixels(inches, dc.resolution), dc.zoom);
}

// The rectangle is used as two end points, from left and top to right and bottom, not as an area.
// The border's `on` flag isn't consulted, since ReadLineObject sets it to 0 for a line that must
// still appear.
void PaintSegment(ui::Surface& surface, const CBorderLine& b, const platform::Rect& r,
                  int32_t penWidth) {
  surface.SelectPen(MakeTemplatePen(b.style, penWidth, b.colour));
  surface.DrawLine({r.left, r.top}, {r.right, r.bottom});
  surface.SelectPen(kBlackPen);
}

}  // namespace

void CDrawBox::Draw(int32_t, CReportDC& dc) { DrawBoxOrEllipse(*this, dc, false); }

void CDrawEllipse::Draw(int32_t, CReportDC& dc) { DrawBoxOrEllipse(*this, dc, true); }

void CDrawLine::Draw(int32_t, CReportDC& dc) {
  PaintSegment(dc.surface, m_fields.border, DeviceRect(dc), Px(m_fields.border.width));
}

int32_t ZoomPixels(double pixels, double zoom) { return ToPixels(pixels * zoom); }

// The plain appearance of an object in the designer: a white rectangle with a black outline.
void CDrawObject::PaintDesign(CDesignDC& dc, const platform::Rect& rect) const {
  dc.surface.SelectPen(kBlackPen);
  dc.surface.SelectBrush(WhiteBrush());
  dc.surface.DrawRectangle(rect);
}

void CDrawBox::PaintDesign(CDesignDC& dc, const platform::Rect& rect) const {
  PaintBoxOrEllipse(dc.surface, m_fields, rect, DesignPenWidth(dc, m_fields.border.width), false);
}

void CDrawEllipse::PaintDesign(CDesignDC& dc, const platform::Rect& rect) const {
  PaintBoxOrEllipse(dc.surface, m_fields, rect, DesignPenWidth(dc, m_fields.border.width), true);
}

void CDrawLine::PaintDesign(CDesignDC& dc, const platform::Rect& rect) const {
  PaintSegment(dc.surface, m_fields.border, rect, DesignPenWidth(dc, m_fields.border.width));
}

// The designer shows the name, which is also what the printed text starts from.
void CDrawLabel::PaintDesign(CDesignDC& dc, const platform::Rect& rect) const {
  PaintTextDesign(dc, m_fields, m_fields.name, rect);
}

// The designer shows the title, whereas printing uses `text`, which starts out as the name.
void CDrawField::PaintDesign(CDesignDC& dc, const platform::Rect& rect) const {
  PaintTextDesign(dc, m_fields, m_fields.title, rect);
}

// Paints in layers: white ground, row lines, column separators, titles and finally the border over
// them. The rows themselves aren't shown, and the columns stay unchanged, since the adjusted
// widths live only in this call.
void CDrawGrid::PaintDesign(CDesignDC& dc, const platform::Rect& rect) const {
  ui::Surface& surface = dc.surface;
  const double z = dc.zoom;
  const int32_t L = rect.left;
  const int32_t T = rect.top;
  const int32_t R = rect.right;
  const int32_t B = rect.bottom;
  // Widths are added up in 64 bits because a single zoomed width may already sit at the 32-bit
  // limit.
  const int64_t areaWidth = int64_t{R} - L;
  surface.SelectPen(ui::Pen{0xFFFFFF, 1, ui::PenStyle::Solid});
  surface.SelectBrush(WhiteBrush());
  surface.DrawRectangle(rect);

  // Zoomed widths; the last column of width 0 takes what the others leave, for this painting.
  std::vector<int64_t> widths;
  int64_t sum = 0;
  // The column count stands for "no column of width 0".
  size_t lastZero = m_columns.size();
  for (size_t i = 0; i < m_columns.size(); ++i) {
    const int32_t pixels = InchesToPixels(m_columns[i].width, dc.resolution);
    widths.push_back(ZoomPixels(pixels, z));
    sum += widths.back();
    // The test uses the width before the zoom, so a narrow column that only the zoom shrinks to 0
    // isn't taken for one that fills the rest.
    if (pixels == 0) lastZero = i;
  }
  if (lastZero < m_columns.size() && sum < areaWidth && z > 0.0) {
    // The rest is brought back to whole designer pixels and zoomed again, like the other widths.
    // With 600 pixels, 400 of them used and a zoom of 1.5, 200 / 1.5 rounds to 133, and 133 * 1.5
    // = 199.5 rounds to 200.
    widths[lastZero] = ZoomPixels(ToPixels(static_cast<double>(areaWidth - sum) / z), z);
  }

  const CBorderLine& rows = m_fields.rowLine;
  // Rows per inch beyond the device's dots per inch would space the lines 0 apart, and 0
  // rows per inch has no spacing at all: neither draws a row line.
  if (rows.on && m_linesPerInch >= 1 && m_linesPerInch <= dc.dotsPerInch) {
    // The test above keeps this at 1 or more, without which the loop would never advance. 96 dots
    // and 6 lines per inch give a line every 16 pixels.
    const int32_t spacing = dc.dotsPerInch / m_linesPerInch;
    surface.SelectPen(MakeTemplatePen(rows.style, DesignPenWidth(dc, rows.width), rows.colour));
    // The counter is 64 bits wide so that adding the spacing can't overflow when the bottom edge
    // is near the 32-bit limit.
    for (int64_t y = T; y < B; y += spacing) {
      surface.DrawLine({L, static_cast<int32_t>(y)}, {R, static_cast<int32_t>(y)});
    }
  }

  const CBorderLine& separators = m_fields.columnLine;
  if (separators.on) {
    surface.SelectPen(MakeTemplatePen(separators.style, DesignPenWidth(dc, separators.width),
                                      separators.colour));
    int64_t running = 0;
    for (const int64_t w : widths) {
      running += w;
      // Stops at the right edge, where the border runs. Widths 100, 200 and 300 in an area of 600
      // give separators at 100 and 300 and none at 600.
      if (running >= areaWidth) break;
      const auto x = static_cast<int32_t>(L + running);
      surface.DrawLine({x, T}, {x, B});
    }
  }

  // Kept once before the loop, because each column selects its own font and colour.
  const ui::LogFont oldFont = surface.GetFont();
  const ui::Color oldColour = surface.GetTextColor();
  const bool oldOpaque = surface.SetBkOpaque(false);
  int64_t left = L;
  for (size_t i = 0; i < m_columns.size(); ++i) {
    const CColumn& column = m_columns[i];
    // A column reaching past the grid is cut at the right edge; one that starts beyond it gets an
    // empty cell and is skipped below.
    const int64_t right = std::min<int64_t>(left + widths[i], R);
    platform::Rect cell{static_cast<int32_t>(std::min<int64_t>(left, R)), T,
                        static_cast<int32_t>(right), B};
    // Has to come before the skip, otherwise the next columns would start too far left.
    left += widths[i];
    if (cell.Width() <= 0 || cell.Height() <= 0) continue;
    // Two pixels on each side keep the title off the separators.
    cell = {cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
    surface.SelectFont(
        MakeFont(column, ZoomPixels(TenthPointsToPixels(column.size, dc.resolution), z)));
    surface.SetTextColor(static_cast<ui::Color>(column.colour));
    surface.DrawText(column.title, cell, JustificationFlags(column.justification));
  }
  surface.SetBkOpaque(oldOpaque);
  surface.SetTextColor(oldColour);
  surface.SelectFont(oldFont);

  const CBorderLine& border = m_fields.border;
  surface.SelectPen(border.on
                        ? MakeTemplatePen(border.style, DesignPenWidth(dc, border.width),
                                          border.colour)
                        : kNullPen);
  // The hollow brush keeps this last rectangle from covering the lines and titles already painted.
  surface.SelectBrush(NullBrush());
  surface.DrawRectangle(rect);
  surface.SelectPen(kBlackPen);
  surface.SelectBrush(WhiteBrush());
}

void CDrawLabel::Draw(int32_t page, CReportDC& dc) { DrawTextObject(*this, page, dc, false); }

void CDrawField::Draw(int32_t page, CReportDC& dc) { DrawTextObject(*this, page, dc, true); }

// Uses the shared print resolution, so it suits the printed grid; the designer builds its column
// fonts with its own resolution and zoom.
ui::LogFont CColumn::CreateColumnFont() const { return MakeFont(*this, Pt(size / 10.0)); }

// Whole rows that fit the grid's height: 6 lines per inch over 9.5 inches give 57. At least 1 is
// returned, so a very flat grid still moves forward by a row per page.
int32_t CDrawGrid::GetRowsPerPage() const {
  const auto rows =
      static_cast<int32_t>(m_linesPerInch * (m_fields.rect.bottom - m_fields.rect.top));
  return std::max(rows, 1);
}

// Splits the rows into ranges whose end row is excluded. With 3 rows per page and rows A, B, C, D,
// break, E, the ranges are 0 to 3, 3 to 4 and 5 to 6, so 3 pages. Without rows there are no ranges
// and the result is 0.
int32_t CDrawGrid::CountPages() {
  m_pageRanges.clear();
  const int32_t capacity = GetRowsPerPage();
  CPageLength current{0, 0};
  for (int32_t i = 0; i < GetRowCount(); ++i) {
    // Tested before the capacity: a break right after a full page ends that page only. The other
    // way round, the full page would be closed first and the break would then add an empty one.
    if (IsPageBreak(m_rows[static_cast<size_t>(i)])) {
      // A break ends the page even when it is empty; it is never printed.
      current.endRow = i;
      m_pageRanges.push_back(current);
      current = {i + 1, i + 1};
      continue;
    }
    // The page is full, so this row opens the next one.
    if (i - current.firstRow >= capacity) {
      current.endRow = i;
      m_pageRanges.push_back(current);
      current = {i, i};
    }
    current.endRow = i + 1;
  }
  // The last page is stored only when it holds a row, so a break at the very end adds no blank
  // page.
  if (current.endRow > current.firstRow) m_pageRanges.push_back(current);
  return static_cast<int32_t>(m_pageRanges.size());
}

// Replaces the rows by identical ones, with `text` in each cell: three columns of "x" give
// "x|x|x". Negative counts act as 0. The page ranges are left alone, so a grid already paginated
// needs CountPages again before Draw.
void CDrawGrid::FillRows(int32_t rowCount, int32_t columnCount, const std::string& text) {
  m_rows.clear();
  std::vector<std::string> cells(static_cast<size_t>(std::max(columnCount, 0)), text);
  const std::string row = JoinText(cells, '|');
  for (int32_t i = 0; i < rowCount; ++i) m_rows.push_back(row);
}

// False means that the row doesn't exist; a column outside the row changes nothing and still gives
// true. The text must not contain '|', which would split it into further cells at the next
// reading.
bool CDrawGrid::SetCell(int32_t row, int32_t column, const std::string& text) {
  if (row < 0 || row >= GetRowCount()) return false;
  std::vector<std::string> cells = SplitText(m_rows[static_cast<size_t>(row)], '|');
  if (column >= 0 && static_cast<size_t>(column) < cells.size()) {
    cells[static_cast<size_t>(column)] = text;
  }
  m_rows[static_cast<size_t>(row)] = JoinText(cells, '|');
  return true;
}

// Prints the frame and separators first, then the rows that belong to `page`, moving down one row
// height at a time. It finishes with the null pen selected.
void CDrawGrid::Draw(int32_t page, CReportDC& dc) {
  ui::Surface& surface = dc.surface;
  const platform::Rect rect = DeviceRect(dc);
  const int32_t lines = std::max(m_linesPerInch, 1);
  // Row height in device pixels, rounded: 600 dots and 7 lines per inch give 85.7, so 86. Fewer
  // than one line per inch counts as one, which avoids a division by zero.
  const auto r = static_cast<int32_t>(static_cast<double>(dc.dotsPerInch) / lines + 0.5);

  // Column widths in pixels; a column of width 0 takes what the others leave.
  std::vector<int32_t> widths;
  int32_t used = 0;
  for (const CColumn& c : m_columns) {
    widths.push_back(Px(c.width));
    used += widths.back();
  }
  const int32_t remaining = rect.Width() - used;
  for (int32_t& w : widths) {
    if (w == 0) w = remaining;
  }

  // Rows of this page. A grid never paginated (a certificate, a header or footer) draws its
  // first rows, as many as a page holds; a paginated one past its pages draws none.
  int32_t first = 0;
  int32_t end = std::min(GetRowCount(), GetRowsPerPage());
  if (!m_pageRanges.empty()) {
    // The grid may begin later in the document than page 1: with a first page of 3, page 4 shows
    // the second range.
    const int32_t index = page - m_firstPage;
    if (index >= 0 && static_cast<size_t>(index) < m_pageRanges.size()) {
      first = m_pageRanges[static_cast<size_t>(index)].firstRow;
      end = m_pageRanges[static_cast<size_t>(index)].endRow;
    } else {
      end = 0;
    }
  }

  const bool oldOpaque = surface.SetBkOpaque(false);
  const ui::Color oldColour = surface.GetTextColor();
  const ui::LogFont oldFont = surface.GetFont();

  const CBorderLine& border = m_fields.border;
  const CBorderLine& columnLine = m_fields.columnLine;
  const CBorderLine& rowLine = m_fields.rowLine;
  if (border.on) {
    surface.SelectPen(MakeTemplatePen(border.style, Px(border.width), border.colour));
    // A hollow brush, so the frame leaves what is already on the page visible.
    surface.SelectBrush(NullBrush());
    surface.DrawRectangle(rect);
    surface.SelectPen(kNullPen);
  }
  if (columnLine.on && !m_columns.empty()) {
    surface.SelectPen(
        MakeTemplatePen(columnLine.style, Px(columnLine.width), columnLine.colour));
    int32_t x = rect.left;
    // Stops before the last column, whose right side belongs to the grid's border.
    for (size_t i = 0; i + 1 < widths.size(); ++i) {
      x += widths[i];
      surface.DrawLine({x, rect.top}, {x, rect.bottom});
    }
    surface.SelectPen(kNullPen);
  }

  // Places the separator lines at quarters of the row. For a height of 100 the first is 25 below
  // the top and the second of a double one at 50; the bold one uses a pen of 25 / 2 = 12.
  const int32_t q = r / 4;
  const int32_t borderIndent = border.on ? std::max(Px(border.width), 1) : 0;
  const int32_t columnIndent = columnLine.on ? std::max(Px(columnLine.width), 1) : 0;
  int32_t y = rect.top;
  for (int32_t i = first; i < end; ++i) {
    std::string row = m_rows[static_cast<size_t>(i)];
    // A row carrying a separator marker becomes a line and its cells aren't printed, but it still
    // takes a full row height. The marker is removed from a copy, so the grid can be drawn again.
    if (TakeMarker(row, kMarkerSeparator) > 0) {
      surface.SelectPen(kBlackPen);
      surface.DrawLine({rect.left, y + q}, {rect.right, y + q});
    } else if (TakeMarker(row, kMarkerDoubleSeparator) > 0) {
      surface.SelectPen(kBlackPen);
      surface.DrawLine({rect.left, y + q}, {rect.right, y + q});
      surface.DrawLine({rect.left, y + 2 * q}, {rect.right, y + 2 * q});
    } else if (TakeMarker(row, kMarkerBoldSeparator) > 0) {
      surface.SelectPen(ui::Pen{0, q / 2, ui::PenStyle::Solid});
      surface.DrawLine({rect.left, y + q}, {rect.right, y + q});
      surface.SelectPen(kBlackPen);
    } else {
      const std::vector<std::string> cells = SplitText(row, '|');
      int32_t x = rect.left;
      for (size_t c = 0; c < m_columns.size(); ++c) {
        const CColumn& column = m_columns[c];
        // A row with fewer cells than columns is filled up with blanks; cells beyond the last
        // column are ignored.
        std::string cell = c < cells.size() ? cells[c] : std::string();
        ui::LogFont font = column.CreateColumnFont();
        // The markers act on this cell alone, since the font is built afresh for each cell.
        if (TakeMarker(cell, kMarkerBold) > 0) font.weight = 700;
        if (TakeMarker(cell, kMarkerItalic) > 0) font.italic = true;
        surface.SelectFont(font);
        surface.SetTextColor(static_cast<ui::Color>(column.colour));
        // The size is in tenths of a point, so dividing by 40 gives a quarter of the letter size:
        // 120 makes 3 points, 25 pixels at 600 dots. The thickness of the border or separator is
        // added so the text keeps clear of it.
        int32_t indent = Pt(column.size / 40.0);
        indent += c == 0 ? borderIndent : columnIndent;
        const platform::Rect cellRect{x + indent, y, x + widths[c] - indent, y + r};
        surface.DrawText(cell, cellRect,
                         JustificationFlags(column.justification) | ui::DT_VCENTER |
                             ui::DT_WORDBREAK);
        x += widths[c];
      }
      // Drawn at the bottom edge of the row; separator rows don't come through here and get none.
      if (rowLine.on && !m_columns.empty()) {
        surface.SelectPen(
            MakeTemplatePen(rowLine.style, Px(rowLine.width), rowLine.colour));
        surface.DrawLine({rect.left, y + r}, {rect.right, y + r});
        surface.SelectPen(kNullPen);
      }
    }
    y += r;
  }

  surface.SetBkOpaque(oldOpaque);
  surface.SetTextColor(oldColour);
  surface.SelectFont(oldFont);
  surface.SelectPen(kNullPen);
}

// Recognises a PNG by its content, not its extension, and leaves other formats to the DIB loader,
// which takes the path. An empty path, an unreadable file or an empty picture gives no value. A
// PNG that can't be decoded isn't tried with the other loader.
std::optional<ui::Picture> LoadTemplatePicture(const std::string& path) {
  if (path.empty()) return std::nullopt;
  std::optional<std::string> bytes = platform::ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  if (IsPngBytes(*bytes)) return DecodePng(*bytes);
  platform::DibHandle dib = LoadPictureFileAsDib(path);
  if (!dib) return std::nullopt;
  ui::Picture picture = ui::PictureFromDib(*dib);
  if (picture.IsEmpty()) return std::nullopt;
  return picture;
}

// Sets the path that will be written as well as the one loaded, so a caller that wants another
// written path must call SetLinePath afterwards. An empty path or a failed load leaves the object
// without a picture.
void CDrawPicture::SetImagePath(const std::string& path) {
  m_imagePath = path;
  m_linePath = path;
  m_image.reset();
  if (!path.empty()) m_image = LoadTemplatePicture(path);
}

// Largest size with the picture's proportions inside the destination, computed on the sides less
// one pixel. Products are taken in 64 bits so that large sizes don't overflow before the division.
platform::Size FitPictureSize(int32_t destWidth, int32_t destHeight, int32_t width,
                              int32_t height) {
  // A picture one pixel wide or high keeps 1 as its divisor.
  const int64_t sw = std::max(width - 1, 1);
  const int64_t sh = std::max(height - 1, 1);
  const int64_t dw = destWidth;
  const int64_t dh = destHeight;
  int64_t w = dw;
  int64_t h = dh;
  // Tries the full width first and falls back to the full height when the picture would be too
  // tall. For 200 by 100, a picture of 401 by 101 needs a height of 100 * 200 / 400 = 50 and keeps
  // the width; one of 101 by 101 would need 200, so it becomes 100 by 100.
  if (sh * dw / sw > dh) {
    w = sw * dh / sh;
  } else {
    h = sh * dw / sw;
  }
  return {static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

// Keeps the picture at the top left corner, not centred. The right and bottom edges are the fitted
// size less one pixel: a size of 100 by 100 from 0 ends at 99.
platform::Rect FitPictureRect(const platform::Rect& dest, int32_t width, int32_t height) {
  const platform::Size size = FitPictureSize(dest.Width(), dest.Height(), width, height);
  return {dest.left, dest.top, dest.left + size.cx - 1, dest.top + size.cy - 1};
}

void CDrawPicture::Draw(int32_t, CReportDC& dc) {
  ui::Surface& surface = dc.surface;
  const platform::Rect rect = DeviceRect(dc);
  const CBorderLine& b = m_fields.border;
  if (b.on) {
    surface.SelectPen(MakeTemplatePen(b.style, Px(b.width), b.colour));
    surface.DrawRectangle(rect);
  } else {
    surface.SelectPen(kNullPen);
  }
  if (m_image && !m_image->IsEmpty()) {
    // One pixel is left free on each side so the picture doesn't cover the outline. Without the
    // fixed ratio it is stretched to the whole inner rectangle.
    platform::Rect dest{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    if (m_keepRatio) dest = FitPictureRect(dest, m_image->width, m_image->height);
    surface.DrawPictureStretched(dest, *m_image);
  }
  surface.SelectPen(kBlackPen);
  surface.SelectBrush(WhiteBrush());
}

// Shows the picture the object has loaded; null when there is none, which leaves just the frame.
void CDrawPicture::PaintDesign(CDesignDC& dc, const platform::Rect& rect) const {
  PaintDesign(dc, rect, m_image ? &*m_image : nullptr);
}

// Variant for a picture supplied by the caller; it is read only during the call. A null or empty
// one paints the white ground and the border alone.
void CDrawPicture::PaintDesign(CDesignDC& dc, const platform::Rect& rect,
                               const ui::Picture* image) const {
  ui::Surface& surface = dc.surface;
  const CBorderLine& b = m_fields.border;
  surface.SelectPen(b.on ? MakeTemplatePen(b.style, DesignPenWidth(dc, b.width), b.colour)
                         : kNullPen);
  surface.SelectBrush(WhiteBrush());
  surface.DrawRectangle(rect);
  if (image != nullptr && !image->IsEmpty()) {
    const platform::Rect inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    platform::Size size{inner.Width(), inner.Height()};
    if (m_keepRatio) size = FitPictureSize(size.cx, size.cy, image->width, image->height);
    // In a rectangle only a few pixels wide the inner size can reach 0 or less, and there is then
    // nothing to stretch.
    if (size.cx > 0 && size.cy > 0) {
      surface.DrawPictureStretched(
          {inner.left, inner.top, inner.left + size.cx, inner.top + size.cy}, *image);
    }
  }
  surface.SelectPen(kBlackPen);
  surface.SelectBrush(WhiteBrush());
}

// Builds the code as bitmap bytes in memory and decodes them through the same DIB route as picture
// files. Failure at any stage gives no value, and the callers then draw nothing.
std::optional<ui::Picture> MakeQrCodePicture(std::string_view text) {
  std::vector<uint8_t> bytes;
  if (MakeQrCodeBitmap(text, bytes) != kQrWritten) return std::nullopt;
  platform::DibHandle dib = ReadDibBytes(std::span<const unsigned char>(bytes.data(), bytes.size()));
  if (!dib) return std::nullopt;
  ui::Picture picture = ui::PictureFromDib(*dib);
  if (picture.IsEmpty()) return std::nullopt;
  return picture;
}

void CDrawQRCode::Draw(int32_t page, CReportDC& dc) {
  // The copy lets "[%page%]" be expanded anew for each page, so the code can differ from page to
  // page. It is therefore generated at each drawing.
  std::string text = m_fields.text;
  ExpandTemplateMarkers(page, text);
  const std::optional<ui::Picture> picture = MakeQrCodePicture(text);
  if (!picture) return;
  const platform::Rect rect = DeviceRect(dc);
  const platform::Rect dest = FitPictureRect(
      {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1}, picture->width,
      picture->height);
  dc.surface.DrawPictureStretched(dest, *picture);
}

// Paints a code the caller has already made, so repainting doesn't generate it again. The
// proportions are kept and the code sits at the top left of the inner rectangle.
void CDrawQRCode::PaintCode(ui::Surface& surface, const platform::Rect& rect,
                            const ui::Picture* code) {
  if (code == nullptr || code->IsEmpty()) return;
  const platform::Rect inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  const platform::Size size = FitPictureSize(inner.Width(), inner.Height(), code->width,
                                             code->height);
  if (size.cx <= 0 || size.cy <= 0) return;
  surface.DrawPictureStretched({inner.left, inner.top, inner.left + size.cx, inner.top + size.cy},
                               *code);
}

// True only for an ordinary file, so a folder of that name doesn't count. The error code form
// reports a failed query as false instead of throwing.
bool TemplateFileExists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(platform::ToFsPath(path), ec);
}

// Adds a '/' unless the folder already ends in one of the two separators. Without a folder the
// name is returned as it is.
std::string JoinTemplatePath(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string path = folder;
  if (path.back() != '/' && path.back() != '\\') path += '/';
  path += name;
  return path;
}

std::unique_ptr<CDrawObject> ReadBoxObject(const std::string&, std::string_view line) {
  return ReadBoxLike<CDrawBox>(kKeywordBox, line);
}

std::unique_ptr<CDrawObject> ReadEllipseObject(const std::string&, std::string_view line) {
  return ReadBoxLike<CDrawEllipse>(kKeywordEllipse, line);
}

// A line has its own value positions, with neither a shown flag nor a fill, so the box reader
// can't be used for it.
std::unique_ptr<CDrawObject> ReadLineObject(const std::string&, std::string_view line) {
  std::optional<std::vector<std::string>> values = SplitObjectLine(line, kKeywordLine);
  if (!values) return nullptr;
  auto object = std::make_unique<CDrawLine>();
  if (!ParseDrawObjectCommon(*object, *values)) return nullptr;
  CBorderLine& b = object->Fields().border;
  b.on = 0;  // a line is always drawn
  b.width = TemplateDecimal(*values, tpl::kLineWidth);
  b.style = TemplateInt(*values, tpl::kLineStyle);
  b.colour = TemplateInt(*values, tpl::kLineColour);
  if (!TemplateInchesInRange(b.width)) return nullptr;
  return object;
}

std::unique_ptr<CDrawObject> ReadFieldObject(const std::string&, std::string_view line) {
  return ReadTextLike<CDrawField>(kKeywordField, line);
}

std::unique_ptr<CDrawObject> ReadLabelObject(const std::string&, std::string_view line) {
  return ReadTextLike<CDrawLabel>(kKeywordLabel, line);
}

// Only the common values exist for a code; the text it encodes starts out as the object's name.
std::unique_ptr<CDrawObject> ReadQRCodeObject(const std::string&, std::string_view line) {
  std::optional<std::vector<std::string>> values = SplitObjectLine(line, kKeywordQRCode);
  if (!values) return nullptr;
  auto object = std::make_unique<CDrawQRCode>();
  if (!ParseDrawObjectCommon(*object, *values)) return nullptr;
  return object;
}

// The caller decides through `gridLines` whether fewer than one line per inch is refused. When
// accepted, such a grid shows no row lines in the designer and prints as if it had one line per
// inch. One bad border or column refuses the whole grid.
std::unique_ptr<CDrawObject> ReadGridObject(const std::string&, std::string_view line,
                                            GridLines gridLines) {
  std::optional<std::vector<std::string>> values = SplitObjectLine(line, kKeywordGrid);
  if (!values) return nullptr;
  // Without at least one line per inch a grid has no row height to print with.
  const int32_t linesPerInch = TemplateInt(*values, tpl::kGridLinesPerInch);
  if (linesPerInch < 1 && gridLines == GridLines::AtLeastOne) return nullptr;
  auto object = std::make_unique<CDrawGrid>();
  if (!ParseDrawObjectCommon(*object, *values)) return nullptr;
  CDrawObjectFields& f = object->Fields();
  if (!ReadBorder(f.border, *values, tpl::kGridBorder) ||
      !ReadBorder(f.columnLine, *values, tpl::kGridColumnLine) ||
      !ReadBorder(f.rowLine, *values, tpl::kGridRowLine)) {
    return nullptr;
  }
  object->SetLinesPerInch(linesPerInch);
  for (const std::string& piece : SplitText(TemplateValue(*values, tpl::kGridColumns), '|')) {
    std::optional<CColumn> column = ReadColumn(piece);
    if (!column) return nullptr;
    object->Columns().push_back(std::move(*column));
  }
  return object;
}

std::unique_ptr<CDrawObject> ReadPictureObject(const std::string& folder, std::string_view line) {
  std::optional<std::vector<std::string>> split = SplitObjectLine(line, kKeywordPicture);
  if (!split) return nullptr;
  std::vector<std::string>& values = *split;
  // Older writers put more than one ";" after the path.
  while (!values.back().empty() && values.back().back() == ';') values.back().pop_back();
  auto object = std::make_unique<CDrawPicture>();
  if (!ParseDrawObjectCommon(*object, values)) return nullptr;
  CDrawObjectFields& f = object->Fields();
  f.text.clear();  // a picture shows no text
  if (!ReadBorder(f.border, values, tpl::kPictureBorderShown)) return nullptr;
  std::string path;
  // The exact number of values tells the two layouts apart. The older one has no ratio value and
  // holds its path at another position, so the object keeps its initial ratio setting.
  if (values.size() == tpl::kPictureValues) {
    object->SetKeepRatio(TemplateInt(values, tpl::kPictureKeepRatio));
    path = UnescapeTemplatePath(TemplateValue(values, tpl::kPicturePath));
  } else {
    path = UnescapeTemplatePath(TemplateValue(values, tpl::kPictureOldPath));
  }
  // The file as written, else beside the template: a template made on another computer
  // names the picture with that computer's folders.
  const std::string& name = object->GetName();
  // Tried in this order, the first existing file winning. With the folder "T" and the written path
  // "D:/pics/logo.png", that path comes first and "T/logo.png" is reached later. Empty entries are
  // harmless, as TemplateFileExists rejects them.
  const std::string candidates[] = {
      path,
      name,
      name.empty() ? std::string() : JoinTemplatePath(folder, name),
      path.empty() ? std::string() : JoinTemplatePath(folder, TemplateFileNamePart(path)),
      name.empty() ? std::string() : JoinTemplatePath(folder, TemplateFileNamePart(name)),
  };
  std::string chosen;
  for (const std::string& candidate : candidates) {
    if (TemplateFileExists(candidate)) {
      chosen = candidate;
      break;
    }
  }
  // Nothing found leaves the path empty: the object is still returned, without a picture.
  object->SetImagePath(chosen);
  // Must follow SetImagePath, which overwrites this path. Saving then writes the path as it stood
  // in the template, not the place where the file was found.
  object->SetLinePath(std::move(path));
  return object;
}

// Offers the line to the readers until one accepts it. Null can mean an unknown keyword as well as
// a known one with refused values; the caller can't tell which.
std::unique_ptr<CDrawObject> ReadTemplateObject(const std::string& folder, std::string_view line,
                                                GridLines gridLines) {
  using Reader = std::unique_ptr<CDrawObject> (*)(const std::string&, std::string_view);
  static constexpr Reader kReaders[] = {ReadBoxObject,    ReadEllipseObject, ReadLineObject,
                                        ReadPictureObject, ReadFieldObject,   ReadQRCodeObject,
                                        ReadLabelObject};
  // Keywords differ, so the order only saves work; grids take the caller's rule.
  if (std::unique_ptr<CDrawObject> grid = ReadGridObject(folder, line, gridLines)) return grid;
  for (Reader reader : kReaders) {
    if (std::unique_ptr<CDrawObject> object = reader(folder, line)) return object;
  }
  return nullptr;
}

// Looks for the path as written, then below the template's folder, then for its file name alone in
// that folder. Returns an empty string when none of them is a file.
std::string FindTemplateBackground(const std::string& folder, const std::string& path) {
  if (path.empty()) return {};
  const std::string candidates[] = {path, JoinTemplatePath(folder, path),
                                    JoinTemplatePath(folder, TemplateFileNamePart(path))};
  for (const std::string& candidate : candidates) {
    if (TemplateFileExists(candidate)) return candidate;
  }
  return {};
}

std::string CDrawBox::WriteLine() const { return WriteBoxLike(*this); }

std::string CDrawEllipse::WriteLine() const { return WriteBoxLike(*this); }

// Writes just width, style and colour, the three values ReadLineObject expects; the `on` flag
// isn't stored.
std::string CDrawLine::WriteLine() const {
  std::string line = FormatBasePart();
  const CBorderLine& b = m_fields.border;
  CTemplateValueWriter(line).Real(b.width).Int(b.style).Int(b.colour);
  return line + ";";
}

std::string CDrawLabel::WriteLine() const { return WriteTextLike(*this); }

std::string CDrawField::WriteLine() const { return WriteTextLike(*this); }

// Three borders in the order the reader checks them, then the lines per inch, then all columns as
// one value joined by '|'.
std::string CDrawGrid::WriteLine() const {
  std::string line = FormatBasePart();
  CTemplateValueWriter w(line);
  WriteBorder(w, m_fields.border);
  WriteBorder(w, m_fields.columnLine);
  WriteBorder(w, m_fields.rowLine);
  w.Int(m_linesPerInch);
  // Put in by hand, because WriteColumn starts a column without a separator.
  line += ',';
  for (size_t i = 0; i < m_columns.size(); ++i) {
    if (i > 0) line += '|';
    WriteColumn(line, m_columns[i]);
  }
  return line + ";";
}

// Writes the path kept from the template instead of the file actually loaded, so opening and
// saving on another computer doesn't change it. The ratio value is always written, so the line
// takes the newer layout.
std::string CDrawPicture::WriteLine() const {
  std::string line = FormatBasePart();
  CTemplateValueWriter w(line);
  WriteBorder(w, m_fields.border);
  w.Int(m_keepRatio).Text(m_linePath, TemplateField::Path);
  return line + ";";
}

std::string CDrawQRCode::WriteLine() const { return FormatBasePart() + ";"; }
