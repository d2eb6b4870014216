/*
 * Holds the designer's reference resolution and the values new drawing objects start with. The
 * conversions read the resolution at each call, so a change affects later results but not inches
 * already stored. The Apply methods copy the defaults into an object's fields, turning a negative
 * line or border width into one pixel at that moment.
 */
#include "designer/report_entity_settings.h"

#include <atomic>

namespace {

std::atomic<int32_t> g_referenceResolution{96};

// Widths at start are one pixel, whatever the reference resolution is by then.
double ReportEntitySettingsWidthInches(double width) {
  // Only a negative width is the marker; 0 stays 0. At 96 pixels per inch, -1 becomes 1/96 inch.
  return width < 0.0 ? DesignerPixelsToInches(1.0) : width;
}

}  // namespace

void SetReferenceResolution(int32_t pixelsPerInch) {
  // Zero and negative values are ignored and the former resolution stays, so the conversions
  // always get a positive one.
  if (pixelsPerInch > 0) g_referenceResolution.store(pixelsPerInch);
}

int32_t GetReferenceResolution() { return g_referenceResolution.load(); }

double DesignerPixelsToInches(double pixels) {
  return PixelsToInches(pixels, GetReferenceResolution());
}
double DesignerPixelsToCentimetres(double pixels) {
  return PixelsToCentimetres(pixels, GetReferenceResolution());
}
int32_t DesignerInchesToPixels(double inches) {
  return InchesToPixels(inches, GetReferenceResolution());
}
int32_t DesignerCentimetresToPixels(double centimetres) {
  return CentimetresToPixels(centimetres, GetReferenceResolution());
}
int32_t DesignerTenthPointsToPixels(int32_t tenths) {
  return TenthPointsToPixels(tenths, GetReferenceResolution());
}

template <class T>
void CReportEntitySettings::ApplyFont(T& target) const {
  PutFontFields(target, m_font);
  // PutFontFields leaves bold to its caller. Here any weight but 400 counts, so 600 gives 1,
  // whereas the text dialog's ApplyTo accepts 700 alone.
  target.bold = m_font.weight != 400 ? 1 : 0;
  target.colour = m_textColour;
}

void CReportEntitySettings::ApplyTextDefaults(CDrawObjectFields& f) const { ApplyFont(f); }

void CReportEntitySettings::ApplyColumnDefaults(CColumn& c) const {
  ApplyFont(c);
  c.justification = m_justification;
}

void CReportEntitySettings::ApplyLineDefaults(CDrawObjectFields& f) const {
  f.border.on = 0;
  f.border.colour = m_line.colour;
  f.border.style = m_line.style;
  f.border.width = ReportEntitySettingsWidthInches(m_line.width);
}

void CReportEntitySettings::ApplyBorderDefaults(CBorderLine& border) const {
  border = m_border;
  // The whole-struct copy may bring the negative marker along, so the width is set after it.
  border.width = ReportEntitySettingsWidthInches(m_border.width);
}

void CReportEntitySettings::ApplyFillDefaults(CDrawObjectFields& f) const {
  f.filled = m_filled;
  f.fillColour = m_fillColour;
}

void CReportEntitySettings::ApplyGridLineDefaults(CBorderLine& separators) const {
  separators = m_separators;
}

void CReportEntitySettings::ApplyGridRowDefaults(CBorderLine& rows) const { rows = m_rows; }

CReportEntitySettings& GetObjectDefaults() {
  static CReportEntitySettings settings;
  return settings;
}
