#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/geometry.h"
#include "ui/pdf_surface.h"
#include "ui/ui_types.h"

// The program's printer: each job becomes a PDF file "<job name>.pdf" in the Prints folder of
// the data folder, handed to `lp` where the computer has it. The page is an A4 sheet at 600
// dots per inch of which a laser printer cannot reach the outer 100 dots: device coordinates
// start at the printable area's corner, as on a real printer.

/// What CreateDefaultPrinterDC tells of the page, in device units.
struct PrinterPageMetrics {
  int32_t offsetX = 0;          ///< unprintable margin at the left
  int32_t offsetY = 0;          ///< unprintable margin at the top
  int32_t printableWidth = 0;   ///< page width less twice offsetX
  int32_t printableHeight = 0;  ///< page height less twice offsetY
  int32_t pageWidth = 0;        ///< the width the printer can reach
  int32_t pageHeight = 0;       ///< the height the printer can reach
  bool landscape = false;
};

/// The unprintable margin of the program's printer on each side of the sheet, in dots.
inline constexpr int32_t kPrinterMargin = 100;
/// The longest document name a job keeps (the rest is cut).
inline constexpr size_t kPrintJobNameMax = 123;
/// The longest file name (without ".pdf") a job's file gets.
inline constexpr size_t kPrintFileNameMax = 120;

/// A printer device context: the pages of one job drawn on a PDF surface.
class CPrinterDC {
 public:
  explicit CPrinterDC(bool landscape);
  ~CPrinterDC();
  CPrinterDC(const CPrinterDC&) = delete;
  CPrinterDC& operator=(const CPrinterDC&) = delete;

  ui::Surface& GetSurface() { return *m_surface; }
  bool IsLandscape() const { return m_landscape; }
  /// Starts over with a sheet in the other orientation (before a job starts).
  void Reset(bool landscape);
  bool IsInJob() const { return m_inJob; }
  const std::string& GetDocumentName() const { return m_docName; }
  /// The PDF file the last job wrote; empty before one did.
  const std::string& GetOutputFile() const { return m_outputFile; }

 private:
  friend bool StartPrintJob(CPrinterDC* dc, const std::string& documentName);
  friend bool EndPrintJob(CPrinterDC* dc);
  friend void AbortPrintJob(CPrinterDC* dc);
  friend bool PrinterStartPage(CPrinterDC* dc);
  friend bool PrinterEndPage(CPrinterDC* dc);

  bool m_landscape;
  std::unique_ptr<ui::PdfSurface> m_surface;
  bool m_inJob = false;
  std::string m_docName;
  std::string m_outputFile;
};

/// The folder the print jobs are written to: "Prints" in the data folder (not created).
std::string GetPrintsFolder();
/// The file name a job of that name gets in `folder`: the name made safe for a file name and
/// cut to 120 bytes, then ".pdf"; "-2", "-3", ... before ".pdf" when taken.
std::string MakePrintFileName(const std::string& folder, const std::string& jobName);

/// The orientation new printer contexts take (the application keeps it in its settings).
void SetDefaultPrinterLandscape(bool landscape);
bool IsDefaultPrinterLandscape();
/// The font whose face printed texts take when none is given; without one, the dialog font.
void SetPrintFont(std::optional<ui::LogFont> font);

/// The printer's texts by number (4000 no device context, 4001 no device defaults, 32916 the
/// write error), from the calling program's table; without one, the program's string table.
using PrinterTextLoader = std::function<std::string(int id, std::string_view defaultText)>;
void SetPrinterTextLoader(PrinterTextLoader load);
/// Where the program shows the outcome of each job (its status line); none: the log only.
void SetPrinterStatusLine(std::function<void(const std::string&)> show);

/// True when the program's printer can be had (its folder made and written); nothing shown.
bool IsPrinterAvailable();

/// Opens the program's printer without asking: null (the user told and a line logged) when
/// its folder cannot be written. Fills the metrics.
std::unique_ptr<CPrinterDC> CreateDefaultPrinterDC(PrinterPageMetrics& metrics);
/// Turns the sheet: landscape or portrait, for the context and the next ones. False without
/// a context.
bool SetPrinterOrientation(CPrinterDC* dc, bool landscape);
/// Starts a one-document job; false ("Error #76284 Starting printing" shown) when it cannot.
bool StartPrintJob(CPrinterDC* dc, const std::string& documentName);
/// Ends the page open and the job: the PDF is written and handed to `lp` when there is one. The
/// status line says where the file is and whether the printer took it; a balloon says it too
/// when it did not (no `lp`, or `lp` refused it, with its reason). True when the file was
/// written (a job without a page writes none and is true).
[[nodiscard]] bool EndPrintJob(CPrinterDC* dc);
/// Ends the job without writing anything (a print cancelled): its pages are dropped.
void AbortPrintJob(CPrinterDC* dc);
bool PrinterStartPage(CPrinterDC* dc);
bool PrinterEndPage(CPrinterDC* dc);
/// The size the printer can reach in device units; false without a context.
bool GetPrinterPageSize(CPrinterDC* dc, platform::Size& size);
/// The unprintable margin at the left and at the top; always true.
bool GetPrintingOffset(CPrinterDC* dc, platform::Point& offset);

// Style bits of DrawTextBox.
inline constexpr uint16_t TB_BOLD = 0x1;
inline constexpr uint16_t TB_ITALIC = 0x2;
inline constexpr uint16_t TB_UNDERLINE = 0x4;
inline constexpr uint16_t TB_STRIKEOUT = 0x8;
inline constexpr uint16_t TB_RIGHT = 0x40;
inline constexpr uint16_t TB_CENTER = 0x80;  ///< wins over TB_RIGHT
inline constexpr uint16_t TB_EXPANDTABS = 0x100;
inline constexpr uint16_t TB_SINGLELINE = 0x200;  ///< else words wrap
inline constexpr uint16_t TB_NOCLIP = 0x400;
inline constexpr uint16_t TB_VCENTER = 0x800;

/// Draws a text in a rectangle (logical units) with a font of `points` points, moved by the
/// printing offset `offset`. A bottom of 0 is set from the text's measured height. Returns
/// twice the point size when the bottom was given, else the text's height in logical units.
/// `face` null: the print font, else the dialog font.
int32_t DrawTextBox(ui::Surface& surface, platform::Point offset, std::string_view text,
                    platform::Rect rect, uint16_t style, int32_t points, const char* face,
                    uint8_t charSet);
/// The same on a printer, with its printing offset.
int32_t DrawTextBox(CPrinterDC* dc, std::string_view text, platform::Rect rect, uint16_t style,
                    int32_t points, const char* face, uint8_t charSet);

/// The word DrawTextBox hands the surface for the style bits.
uint32_t TextBoxDrawFlags(uint16_t style);
