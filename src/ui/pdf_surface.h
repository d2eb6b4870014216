#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ui/surface.h"

namespace ui {

/// A printed page drawn with cairo, without a display: the pages of a PDF file, or one page
/// as a picture in memory (the print preview, PNG files). Device units are printer dots,
/// 600 per inch; an A4 page is 4961 by 7016 dots upright.
class PdfSurface : public Surface {
 public:
  static constexpr int32_t kDotsPerInch = 600;
  static constexpr int32_t kA4Width = 4961;   // 210 mm
  static constexpr int32_t kA4Height = 7016;  // 297 mm

  /// A4 pages of a PDF document, upright or lying. The bytes stay in memory until Close().
  /// With a margin, device coordinates start `margin` dots in from the sheet's corner and the
  /// surface's size is the sheet less the margin on each side (a printer's printable area).
  static std::unique_ptr<PdfSurface> CreatePdf(bool landscape, int32_t margin = 0);
  /// One sheet of `sheetSize` dots drawn into a white picture of `scale` pixels per dot, with
  /// the same margin as a PDF's.
  static std::unique_ptr<PdfSurface> CreateImage(platform::Size sheetSize, double scale,
                                                 int32_t margin = 0);
  ~PdfSurface() override;

  /// Starts a page (a page already started is ended first); false once closed.
  bool StartPage();
  /// Ends the page started; false when none was.
  bool EndPage();
  int32_t GetPageCount() const { return m_pages; }
  bool IsPageOpen() const { return m_pageOpen; }
  /// Ends the document: the page open is ended and the PDF's bytes are complete. A document
  /// without a page has no bytes (cairo would make one blank page of it).
  bool Close();
  /// The PDF's bytes once closed; empty before, or for a document without a page.
  const std::string& GetPdfBytes() const { return m_bytes; }
  /// The picture's pixels as PNG bytes; nothing for a PDF.
  std::optional<std::string> EncodePng();

  platform::Size GetSize() const override { return m_pageSize; }
  bool IsPrinting() const override { return true; }
  bool IsLandscape() const { return m_pageSize.cx > m_pageSize.cy; }
  /// The picture's colour under a dot of the page; nothing for a PDF.
  std::optional<Color> GetPixel(platform::Point at) override;

 protected:
  void DoLine(platform::Point from, platform::Point to) override;
  void DoFillRect(const platform::Rect& rect, Color color) override;
  void DoRectangle(const platform::Rect& rect) override;
  void DoRoundRect(const platform::Rect& rect, int32_t ellipseWidth,
                   int32_t ellipseHeight) override;
  void DoEllipse(const platform::Rect& rect) override;
  void DoPolygon(const std::vector<platform::Point>& points) override;
  void DoPicture(platform::Point at, const Picture& picture) override;
  void DoPictureStretched(const platform::Rect& target, const Picture& picture) override;
  void DoText(platform::Point at, std::string_view text) override;
  platform::Size DoTextExtent(std::string_view text) override;
  void DoClip(const std::optional<platform::Rect>& clip) override;
  void ToolsChanged() override;

 private:
  struct Impl;
  PdfSurface(std::unique_ptr<Impl> impl, platform::Size sheetSize, int32_t margin);
  void FillAndStroke();

  std::unique_ptr<Impl> m_impl;
  platform::Size m_pageSize;
  int32_t m_pages = 0;
  bool m_pageOpen = false;
  bool m_closed = false;
  std::string m_bytes;
};

}  // namespace ui
