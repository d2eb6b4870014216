#pragma once

#include <cstdint>
#include <string>

#include "reports/draw_objects.h"

// The values every new drawing object starts with, and the designer's units. Designer pixels
// are pixels of the screen's reference resolution at zoom 1; the template file holds inches.

/// Sets the reference resolution (pixels per inch of the screen) the designer converts with.
void SetReferenceResolution(int32_t pixelsPerInch);
int32_t GetReferenceResolution();

/// Units at the reference resolution (see the conversions of reports/draw_objects.h).
double DesignerPixelsToInches(double pixels);
double DesignerPixelsToCentimetres(double pixels);
int32_t DesignerInchesToPixels(double inches);
int32_t DesignerCentimetresToPixels(double centimetres);
int32_t DesignerTenthPointsToPixels(int32_t tenths);

/// Unit of the size fields of the dialogs and of the setting "Units".
enum : int32_t { UNITS_PIXELS = 0, UNITS_INCHES = 1, UNITS_CENTIMETRES = 2 };

/// A font as the designer keeps it (the window system's logical-font layout, in part).
struct CReportFont {
  int32_t height = 120;  ///< tenths of a point
  int32_t weight = 400;
  std::string face = "Times New Roman";
  int32_t italic = 0;
  int32_t underline = 0;
  int32_t strikeOut = 0;
  int32_t charset = 0;
};

/// The font fields (face, size, italic, underline, strike-out, character set) of a text object
/// or a grid column as the designer holds them; bold is the weight 700.
template <class Fields>
CReportFont FontOfFields(const Fields& f) {
  CReportFont font;
  font.face = f.face;
  font.height = f.size;
  font.weight = f.bold != 0 ? 700 : 400;
  font.italic = f.italic;
  font.underline = f.underline;
  font.strikeOut = f.strikeOut;
  font.charset = f.charset;
  return font;
}
/// Writes the font back into the fields, all but bold: each writer reads the weight its own way.
template <class Fields>
void PutFontFields(Fields& f, const CReportFont& font) {
  f.face = font.face;
  f.size = font.height;
  f.italic = font.italic;
  f.underline = font.underline;
  f.strikeOut = font.strikeOut;
  f.charset = font.charset;
}
/// The values given to every new object, and the dialogs' unit; the property dialogs store the
/// values the user confirmed last.
class CReportEntitySettings {
 public:
  virtual ~CReportEntitySettings() = default;

  void SetFont(const CReportFont& font) { m_font = font; }
  const CReportFont& GetFont() const { return m_font; }
  void SetJustification(int32_t justification) { m_justification = justification; }
  void SetTextColour(int32_t colour) { m_textColour = colour; }
  void SetLine(const CBorderLine& line) { m_line = line; }            ///< width in inches
  const CBorderLine& GetLine() const { return m_line; }
  void SetFill(int32_t shown, int32_t colour) {
    m_filled = shown;
    m_fillColour = colour;
  }
  void SetBorder(const CBorderLine& border) { m_border = border; }    ///< width in inches
  const CBorderLine& GetBorder() const { return m_border; }
  void SetGridLines(const CBorderLine& separators) { m_separators = separators; }
  void SetGridRows(const CBorderLine& rows) { m_rows = rows; }
  void SetDisplayUnit(int32_t unit) { m_displayUnit = unit; }
  int32_t GetDisplayUnit() const { return m_displayUnit; }

  /// Face, size, bold (weight other than 400), italic, underline, strike-out, character set
  /// and colour of labels and fields (they start left-aligned).
  void ApplyTextDefaults(CDrawObjectFields& fields) const;
  /// The same for a grid column, with the justification.
  void ApplyColumnDefaults(CColumn& column) const;
  /// Colour, style and width of a line.
  void ApplyLineDefaults(CDrawObjectFields& fields) const;
  /// The four border values: rectangles, ellipses, pictures, a grid's outer border.
  void ApplyBorderDefaults(CBorderLine& border) const;
  /// Fill shown and fill colour of rectangles and ellipses.
  void ApplyFillDefaults(CDrawObjectFields& fields) const;
  void ApplyGridLineDefaults(CBorderLine& separators) const;
  void ApplyGridRowDefaults(CBorderLine& rows) const;

 private:
  /// The font values and the text colour, on an object's fields or a column.
  template <class T>
  void ApplyFont(T& target) const;

  CReportFont m_font;
  int32_t m_justification = 0;
  int32_t m_textColour = 0;
  CBorderLine m_line{0, 0, 0, -1.0};  ///< width -1: one pixel at the reference resolution
  int32_t m_filled = 0;
  int32_t m_fillColour = 0xFFFFFF;
  CBorderLine m_border{1, 0, 0, -1.0};
  CBorderLine m_separators{};
  CBorderLine m_rows{};
  int32_t m_displayUnit = UNITS_CENTIMETRES;
};

/// The one instance of the whole run.
CReportEntitySettings& GetObjectDefaults();
