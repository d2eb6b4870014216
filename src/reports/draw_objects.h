#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"
#include "reports/template_format.h"
#include "ui/picture.h"
#include "ui/surface.h"

// The drawing objects of a report template: boxes, ellipses, lines, labels, fields, grids,
// pictures and QR codes. Geometry is in inches from the paper's top-left corner, font sizes in
// tenths of a point, colours are window-system colour values (red in the low byte).

/// Stores the resolution in dots per inch that the printed page uses (both axes). One
/// template page is drawn at a time in the process.
void SetPrintResolution(int32_t dotsPerInch);
int32_t GetPrintResolution();

// Units at a resolution R (dots per inch). Every conversion to pixels adds 0.5 and truncates
// toward zero, and stops at the 32-bit limits: a template from elsewhere may hold any number.
/// R × inches + 0.5, truncated.
int32_t InchesToPixels(double inches, int32_t resolution);
/// R / 72 × points + 0.5, truncated.
int32_t PointsToPixels(double points, int32_t resolution);
/// R / 72 × (tenths / 10) + 0.5, truncated: font sizes of the template file.
int32_t TenthPointsToPixels(int32_t tenths, int32_t resolution);
/// R / 2.54 × centimetres + 0.5, truncated.
int32_t CentimetresToPixels(double centimetres, int32_t resolution);
/// pixels / R.
double PixelsToInches(double pixels, int32_t resolution);
/// pixels × 2.54 / R.
double PixelsToCentimetres(double pixels, int32_t resolution);

/// Where a template page is drawn: the surface, the corner of its printable area on the paper
/// (device coordinates start there, template coordinates at the paper's corner) and the
/// device's own resolution.
struct CReportDC {
  ui::Surface& surface;
  platform::Point physicalOffset{};
  int32_t dotsPerInch = 600;
};

/// Where the designer paints a template object: the surface, the zoom, the reference
/// resolution the designer's pixels are counted in, and the device's own dots per inch (a
/// grid's rows are spaced by it: the screen's on screen, the printer's on paper).
struct CDesignDC {
  ui::Surface& surface;
  double zoom = 1.0;
  int32_t resolution = 96;   ///< designer pixels per inch at zoom 1
  int32_t dotsPerInch = 96;  ///< the device's vertical dots per inch
};

/// Designer pixels on the device at a zoom: × zoom + 0.5, truncated, held within 32 bits.
int32_t ZoomPixels(double pixels, double zoom);

/// One line style of a template: a border, a line, grid lines.
struct CBorderLine {
  int32_t on = 0;
  int32_t style = 0;   ///< window-system pen style: 0 solid, 1 dash, 2 dot, 5 none
  int32_t colour = 0;
  double width = 0.0;  ///< inches; 0 is the thinnest pen
  friend bool operator==(const CBorderLine&, const CBorderLine&) = default;
};

/// The pen a template line style draws with at `pixelWidth`: dashes and dots only for pens of
/// one pixel or less (wider ones draw solid, as the printers' drivers did), style 5 none.
ui::Pen MakeTemplatePen(int32_t style, int32_t pixelWidth, int32_t colour);

/// An object's rectangle in inches; for a line, its two ends.
struct CDrawRect {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

/// What every drawing object reads from its line.
struct CDrawObjectFields {
  CDrawRect rect;
  std::string name;   ///< the line's first text; labels show it
  std::string title;  ///< the second: a field's text, a QR code's data
  int32_t group = 0;  ///< the designer's group, 0 = none
  CBorderLine border;
  CBorderLine columnLine;
  CBorderLine rowLine;
  int32_t filled = 0;
  int32_t fillColour = 0;
  std::string face;
  int32_t size = 0;  ///< tenths of a point
  int32_t bold = 0;
  int32_t italic = 0;
  int32_t underline = 0;
  int32_t strikeOut = 0;
  int32_t colour = 0;
  int32_t justification = 0;  ///< 0 left, 1 centre, 2 right
  int32_t escapement = 0;     ///< 0, 900 reading upwards, 2700 reading downwards
  int32_t charset = 0;
  std::string text;
};

class CDrawObject {
 public:
  explicit CDrawObject(int32_t kind) : m_kind(kind) {}
  virtual ~CDrawObject();
  CDrawObject& operator=(const CDrawObject&) = delete;

  /// A copy of the same kind with every value.
  virtual std::unique_ptr<CDrawObject> CreateCopy() const = 0;
  /// The object's template line, without its line end: the common part, then the kind's tail.
  virtual std::string WriteLine() const;

  /// Draws the object for the page printed (used by markers and grids).
  virtual void Draw(int32_t page, CReportDC& dc) = 0;
  /// Forgets the data callers put in.
  virtual void ClearData() {}
  /// Draws the object as the designer shows it in `rect` (device pixels at the zoom): as it
  /// prints, with its texts as typed and a grid's column titles instead of data. The base
  /// draws a rectangle with the black pen and the white brush.
  virtual void PaintDesign(CDesignDC& dc, const platform::Rect& rect) const;

  void SetText(std::string text) { m_fields.text = std::move(text); }
  const std::string& GetText() const { return m_fields.text; }
  const std::string& GetTitle() const { return m_fields.title; }
  int32_t GetKind() const { return m_kind; }
  const CDrawObjectFields& Fields() const { return m_fields; }
  CDrawObjectFields& Fields() { return m_fields; }

  /// The rectangle in device pixels, moved onto the printable area.
  platform::Rect DeviceRect(const CReportDC& dc) const;

 protected:
  CDrawObjectFields m_fields;

 protected:
  CDrawObject(const CDrawObject&) = default;
  /// The common part "keyword:left,top,right,bottom,name,title,group".
  std::string FormatBasePart() const;

 private:
  int32_t m_kind;
};

/// Reads the seven common values (rectangle, name, also as the text, title, group); false when
/// a coordinate lies beyond kMaxTemplateInches (the line is refused).
[[nodiscard]] bool ParseDrawObjectCommon(CDrawObject& object,
                                         const std::vector<std::string>& values);

/// "[%page%]" becomes the page number, "[%date%]" and "[%time%]" the clock's local date and
/// time as the C locale writes them ("%x": 12/14/26, "%X": 14:05:09).
void ExpandTemplateMarkers(int32_t page, std::string& text);
/// Removes every occurrence of a marker; returns how many there were.
int32_t TakeMarker(std::string& text, std::string_view marker);

inline constexpr std::string_view kMarkerBold = "[%bold%]";
inline constexpr std::string_view kMarkerItalic = "[%italic%]";
inline constexpr std::string_view kMarkerBoldSeparator = "[%bold-separator%]";
inline constexpr std::string_view kMarkerSeparator = "[%separator%]";
inline constexpr std::string_view kMarkerDoubleSeparator = "[%double-separator%]";
inline constexpr std::string_view kMarkerPageBreak = "[%pagebreak%]";

class CDrawBox : public CDrawObject {
 public:
  CDrawBox() : CDrawObject(REPORT_KIND_BOX) {}
  std::unique_ptr<CDrawObject> CreateCopy() const override {
    return std::unique_ptr<CDrawObject>(new CDrawBox(*this));
  }
  std::string WriteLine() const override;
  void Draw(int32_t page, CReportDC& dc) override;
  void PaintDesign(CDesignDC& dc, const platform::Rect& rect) const override;
};

class CDrawEllipse : public CDrawObject {
 public:
  CDrawEllipse() : CDrawObject(REPORT_KIND_ELLIPSE) {}
  std::unique_ptr<CDrawObject> CreateCopy() const override {
    return std::unique_ptr<CDrawObject>(new CDrawEllipse(*this));
  }
  std::string WriteLine() const override;
  void Draw(int32_t page, CReportDC& dc) override;
  void PaintDesign(CDesignDC& dc, const platform::Rect& rect) const override;
};

class CDrawLine : public CDrawObject {
 public:
  CDrawLine() : CDrawObject(REPORT_KIND_LINE) {}
  std::unique_ptr<CDrawObject> CreateCopy() const override {
    return std::unique_ptr<CDrawObject>(new CDrawLine(*this));
  }
  std::string WriteLine() const override;
  void Draw(int32_t page, CReportDC& dc) override;
  void PaintDesign(CDesignDC& dc, const platform::Rect& rect) const override;
};

/// Fixed text: its markers for the page, date and time are expanded, "[%bold%]" is printed as
/// written.
class CDrawLabel : public CDrawObject {
 public:
  CDrawLabel() : CDrawObject(REPORT_KIND_LABEL) {}
  std::unique_ptr<CDrawObject> CreateCopy() const override {
    return std::unique_ptr<CDrawObject>(new CDrawLabel(*this));
  }
  std::string WriteLine() const override;
  void Draw(int32_t page, CReportDC& dc) override;
  void PaintDesign(CDesignDC& dc, const platform::Rect& rect) const override;
};

/// Text filled with data; "[%bold%]" and "[%italic%]" in it choose the font.
class CDrawField : public CDrawObject {
 public:
  CDrawField() : CDrawObject(REPORT_KIND_FIELD) {}
  std::unique_ptr<CDrawObject> CreateCopy() const override {
    return std::unique_ptr<CDrawObject>(new CDrawField(*this));
  }
  std::string WriteLine() const override;
  void Draw(int32_t page, CReportDC& dc) override;
  void PaintDesign(CDesignDC& dc, const platform::Rect& rect) const override;
  void ClearData() override { m_fields.text.clear(); }
};

/// One column of a grid.
struct CColumn {
  double width = 0.0;  ///< inches; 0 takes the width the others leave
  std::string face;
  int32_t size = 0;  ///< tenths of a point
  int32_t italic = 0;
  int32_t underline = 0;
  int32_t bold = 0;
  int32_t strikeOut = 0;
  int32_t colour = 0;
  int32_t justification = 0;
  std::string title;  ///< kept, never printed
  int32_t charset = 0;

  ui::LogFont CreateColumnFont() const;
};

/// The columns of a grid, in order.
using CColumnContainer = std::vector<CColumn>;

/// Rows of one page of a grid: from the first row up to, not including, the end row.
struct CPageLength {
  int32_t firstRow = 0;
  int32_t endRow = 0;
  friend bool operator==(const CPageLength&, const CPageLength&) = default;
};

/// A table of data rows, cells joined by "|", that runs over as many pages as it needs.
class CDrawGrid : public CDrawObject {
 public:
  CDrawGrid() : CDrawObject(REPORT_KIND_GRID) {}
  std::unique_ptr<CDrawObject> CreateCopy() const override {
    return std::unique_ptr<CDrawObject>(new CDrawGrid(*this));
  }
  std::string WriteLine() const override;
  void Draw(int32_t page, CReportDC& dc) override;
  void PaintDesign(CDesignDC& dc, const platform::Rect& rect) const override;
  void ClearData() override { m_rows.clear(); }

  void AddRow(std::string row) { m_rows.push_back(std::move(row)); }
  int32_t GetRowCount() const { return static_cast<int32_t>(m_rows.size()); }
  const std::vector<std::string>& GetRows() const { return m_rows; }
  int32_t GetColumnCount() const { return static_cast<int32_t>(m_columns.size()); }
  const CColumnContainer& GetColumns() const { return m_columns; }
  CColumnContainer& Columns() { return m_columns; }
  /// Rows a page holds: lines per inch × height in inches, truncated; at least 1, so that a
  /// grid lower than one line still moves on row by row.
  int32_t GetRowsPerPage() const;
  int32_t GetLinesPerInch() const { return m_linesPerInch; }
  void SetLinesPerInch(int32_t linesPerInch) { m_linesPerInch = linesPerInch; }
  /// Builds the rows of each page and returns how many pages there are.
  int32_t CountPages();
  const std::vector<CPageLength>& GetPageRanges() const { return m_pageRanges; }
  void SetFirstPage(int32_t page) { m_firstPage = page; }
  int32_t GetFirstPage() const { return m_firstPage; }
  /// Replaces the rows by `rowCount` rows of `columnCount` copies of the text.
  void FillRows(int32_t rowCount, int32_t columnCount, const std::string& text);
  /// Replaces one cell; false when the row does not exist.
  bool SetCell(int32_t row, int32_t column, const std::string& text);

  static bool IsPageBreak(std::string_view row) { return row == kMarkerPageBreak; }

 private:
  std::vector<std::string> m_rows;
  int32_t m_linesPerInch = 0;
  int32_t m_firstPage = 0;
  CColumnContainer m_columns;
  std::vector<CPageLength> m_pageRanges;
};

/// A picture file, decoded when its line is read.
class CDrawPicture : public CDrawObject {
 public:
  CDrawPicture() : CDrawObject(REPORT_KIND_PICTURE) {}
  std::unique_ptr<CDrawObject> CreateCopy() const override {
    return std::unique_ptr<CDrawObject>(new CDrawPicture(*this));
  }
  std::string WriteLine() const override;
  void Draw(int32_t page, CReportDC& dc) override;
  void PaintDesign(CDesignDC& dc, const platform::Rect& rect) const override;
  /// The same with the image given (none: only the border and the white area).
  void PaintDesign(CDesignDC& dc, const platform::Rect& rect, const ui::Picture* image) const;

  /// Stores the path, also as the path its line writes, and decodes the file (PNG, JPEG or
  /// BMP); a file that does not decode leaves the picture without image.
  void SetImagePath(const std::string& path);
  /// The file shown: the line's path or a file found in its place.
  const std::string& GetImagePath() const { return m_imagePath; }
  /// The path as the line holds it, written back as it was read.
  const std::string& GetLinePath() const { return m_linePath; }
  void SetLinePath(std::string path) { m_linePath = std::move(path); }
  void SetPicture(std::optional<ui::Picture> picture) { m_image = std::move(picture); }
  const std::optional<ui::Picture>& GetPicture() const { return m_image; }
  int32_t GetKeepRatio() const { return m_keepRatio; }
  void SetKeepRatio(int32_t keep) { m_keepRatio = keep; }
  /// The name value of the line: a second place the picture is looked for.
  const std::string& GetName() const { return m_fields.name; }
  void SetName(std::string name) { m_fields.name = std::move(name); }

 private:
  int32_t m_keepRatio = 0;
  std::string m_imagePath;
  std::string m_linePath;
  std::optional<ui::Picture> m_image;
};

/// The text's QR code, made in memory at every draw.
class CDrawQRCode : public CDrawObject {
 public:
  CDrawQRCode() : CDrawObject(REPORT_KIND_QRCODE) {}
  std::unique_ptr<CDrawObject> CreateCopy() const override {
    return std::unique_ptr<CDrawObject>(new CDrawQRCode(*this));
  }
  std::string WriteLine() const override;
  void Draw(int32_t page, CReportDC& dc) override;
  void ClearData() override { m_fields.text.clear(); }
  /// Draws a code made before (none: nothing) square in `rect`, 1 pixel inside, from its
  /// top-left corner.
  static void PaintCode(ui::Surface& surface, const platform::Rect& rect, const ui::Picture* code);
};

/// The QR code of a text as a picture, one module 8 pixels square; nothing when the text
/// cannot be encoded.
std::optional<ui::Picture> MakeQrCodePicture(std::string_view text);

/// A picture file of a template: PNG, JPEG or BMP; nothing when it does not decode.
std::optional<ui::Picture> LoadTemplatePicture(const std::string& path);

/// Where a picture of `width` × `height` pixels goes in `dest` with its proportions kept: from
/// the top-left corner, the (W − 1) / (H − 1) rule of the printed certificates.
platform::Rect FitPictureRect(const platform::Rect& dest, int32_t width, int32_t height);
/// The size of a picture of `width` × `height` pixels fitted into `dest` × `destHeight` with
/// its proportions kept by that rule; a picture 1 pixel wide or high divides by 1.
platform::Size FitPictureSize(int32_t destWidth, int32_t destHeight, int32_t width,
                              int32_t height);

/// Which grids a reader takes: the main program refuses a grid of less than one line per inch
/// (it has no row height to print with); the designer keeps it, so that it can be mended.
enum class GridLines { AtLeastOne, Any };

// Readers: a new object for a line of their kind, nothing for any other line and for a line
// with a value beyond kMaxTemplateInches. Only pictures use the template's folder.
std::unique_ptr<CDrawObject> ReadBoxObject(const std::string& folder, std::string_view line);
std::unique_ptr<CDrawObject> ReadEllipseObject(const std::string& folder, std::string_view line);
std::unique_ptr<CDrawObject> ReadGridObject(const std::string& folder, std::string_view line,
                                            GridLines gridLines = GridLines::AtLeastOne);
std::unique_ptr<CDrawObject> ReadLineObject(const std::string& folder, std::string_view line);
std::unique_ptr<CDrawObject> ReadPictureObject(const std::string& folder, std::string_view line);
std::unique_ptr<CDrawObject> ReadFieldObject(const std::string& folder, std::string_view line);
std::unique_ptr<CDrawObject> ReadQRCodeObject(const std::string& folder, std::string_view line);
std::unique_ptr<CDrawObject> ReadLabelObject(const std::string& folder, std::string_view line);
/// The readers in their fixed order; the first that takes the line wins.
std::unique_ptr<CDrawObject> ReadTemplateObject(const std::string& folder, std::string_view line,
                                                GridLines gridLines = GridLines::AtLeastOne);

/// The background file of a template line: the path as written, else in the template's
/// folder, else its file name there; empty when none exists.
std::string FindTemplateBackground(const std::string& folder, const std::string& path);

/// True when the path names a regular file (a folder is no picture).
bool TemplateFileExists(const std::string& path);
/// A path in a template's folder, joined the way this system's paths are.
std::string JoinTemplatePath(const std::string& folder, std::string_view name);
