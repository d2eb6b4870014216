#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/chrono.h"
#include "model/runner_list.h"
#include "platform/geometry.h"
#include "services/dib.h"
#include "ui/print_loop.h"
#include "ui/surface.h"

class CCourse;

// The page model every printed list shares: the print font in a normal and a bold cut, the
// line height and width unit taken from it on the printer, the page frame (sponsor banners,
// title block, logo, footer), the table of cells of the line being printed and the line
// drawer.

/// Settings section of the print font.
inline constexpr const char* kPrintFontSection = "PrintFont";
/// Cells of one printed line.
inline constexpr int32_t kMaxPrintCells = 100;
/// Colours of the page model.
inline constexpr ui::Color kFooterColor = ui::Rgb(0, 0, 64);
inline constexpr ui::Color kShadedLineColor = ui::Rgb(235, 235, 250);
inline constexpr ui::Color kUnderlineColor = ui::Rgb(192, 192, 192);
inline constexpr ui::Color kHighlightedColumnColor = ui::Rgb(255, 255, 192);

/// The print font: the font record and its size in points.
struct PrintFontSetting {
  ui::LogFont font{};
  int32_t pointSize = 8;
};

/// The print font before the settings are read: 8 points of Times New Roman.
PrintFontSetting DefaultPrintFont();
/// The font record a section of the settings holds (the defaults where a key is missing); the
/// weight is always 400.
PrintFontSetting ReadPrintFontSettings(std::string_view section);
/// Writes the record (weight 400); nothing is written for a height of 0 (true then).
[[nodiscard]] bool WritePrintFontSettings(std::string_view section, const PrintFontSetting& font);
/// The font height of a point size on a device of that many dots per inch: −(points × dpi / 72)
/// rounded.
int32_t PrintFontHeight(int32_t points, int32_t dotsPerInch);
/// The point size a font chooser's size in tenths of a point gives (11.5 points: 11).
inline int32_t PrintPointSizeFromTenths(int32_t tenths) { return tenths / 10; }

/// A cell of a printed line.
struct PrintCell {
  std::string text{};  ///< "|" a vertical rule, "@" + nation code a flag
  int32_t width = 0;   ///< in character units
  uint32_t flags = ui::DT_SINGLELINE;
  ui::Color color = 0;
};

/// Text widths measured over the competition's runners, in characters.
struct MeasuredWidths {
  int32_t licence = 0;
  int32_t organisation = 0;
  int32_t handicap = 0;
  int32_t bib = 0;
  int32_t status = 0;
  int32_t time = 11;
};
/// The widths over the runners; `wholeSeconds` is the competition's rounding to the second.
MeasuredWidths MeasureListWidths(const CRunnerList& runners, bool wholeSeconds);

/// A race name as it may stand in a banner's file name: without folder separators and "..".
std::string MakeSafeNameForFile(std::string_view name);
/// Whether a nation code may name a flag file: letters and digits only, not empty.
bool IsSafeNationCode(std::string_view code);

/// Draws device-independent bitmaps on a drawing surface.
class CSurfaceDib : public CDibSurface {
 public:
  explicit CSurfaceDib(ui::Surface& surface) : m_surface(surface) {}
  int32_t SetDibBitsToDevice(const platform::Rect& dest, const platform::PackedDib& dib,
                             const platform::Rect& source) override;
  int32_t StretchDibBits(const platform::Rect& dest, const platform::PackedDib& dib,
                         const platform::Rect& source) override;
  void MessageBoxOk(uint32_t stringId, std::string_view builtInText) override;

 private:
  ui::Surface& m_surface;
};

/// The page model of the print jobs: one for the process.
class CPageModel {
 public:
  // The print font.
  void LoadPrintFont();
  [[nodiscard]] bool SavePrintFont() const;
  const PrintFontSetting& GetPrintFont() const { return m_printFont; }
  void SetPrintFont(const PrintFontSetting& font) { m_printFont = font; }

  /// Builds the metrics for the device and selects the normal font.
  void InitParams(ui::Surface& dc, int32_t dotsPerInch);
  /// Selects back the font InitParams replaced.
  void RestorePrintFont(ui::Surface& dc);
  void SelectNormalFont(ui::Surface& dc) { dc.SelectFont(m_normalFont); }
  void SelectBoldFont(ui::Surface& dc) { dc.SelectFont(m_boldFont); }
  const ui::LogFont& GetNormalFont() const { return m_normalFont; }
  int32_t GetLineHeight() const { return m_lineHeight; }
  int32_t GetCharUnit() const { return m_charUnit; }
  void SetPrinterResolution(int32_t dotsPerInch) { m_printerResolution = dotsPerInch; }
  int32_t GetPrinterResolution() const { return m_printerResolution; }

  /// 0 for a flag of 0; else the height in printer dots the two banners take, gaps included.
  int32_t GetSponsorBannersHeight(bool flag) const;
  /// Draws the page frame and leaves the page body in `info.drawRect`.
  void PrintPageHeader(ui::Surface& dc, ui::PrintInfo& info, const CCourse* race,
                       const std::string& title, const std::string& footer, bool logoWanted,
                       bool last);
  /// Lines of a list's page: (body height − banners) / line height − `reserve`.
  int32_t LinesPerPage(const ui::PrintInfo& info, int32_t reserve) const;

  // The line table.
  void ResetPrintCells(ui::Color color);
  /// Empties the line table; the cells added next keep the colour of the last reset.
  void ClearPrintCells() { ResetPrintCells(m_resetColor); }
  void AddPrintCell(std::string_view text, int32_t width, uint32_t flags);
  const std::vector<PrintCell>& GetPrintCells() const { return m_cells; }
  /// Draws the cells of the line table across the line's rectangle.
  void DrawPrintLine(ui::Surface& dc, const platform::Rect& line, int32_t index, bool noDecoration);
  /// The same with the given items (the line table when null).
  void DrawPrintLineItems(ui::Surface& dc, const platform::Rect& line, int32_t index,
                          bool noDecoration, const std::vector<PrintCell>* items);
  void SetHighlightedColumn(int32_t column) { m_highlightedColumn = column; }
  int32_t GetHighlightedColumn() const { return m_highlightedColumn; }

  // Per job.
  /// A new job: the timestamp is now, the dropped-cell report may come once more.
  void StartJob();
  const CChrono& GetTimestamp() const { return m_timestamp; }
  void SetMeasuredWidths(const MeasuredWidths& widths) { m_widths = widths; }
  const MeasuredWidths& GetMeasuredWidths() const { return m_widths; }

  /// Where the flag pictures are ("Flags" of the program folder unless set).
  void SetFlagsFolder(std::string folder) { m_flagsFolder = std::move(folder); }
  std::string GetFlagsFolder() const;

 private:
  PrintFontSetting m_printFont = DefaultPrintFont();
  ui::LogFont m_normalFont{};
  ui::LogFont m_boldFont{};
  ui::LogFont m_keptFont{};
  bool m_fontKept = false;
  int32_t m_lineHeight = 1;
  int32_t m_charUnit = 1;
  int32_t m_printerResolution = 600;
  std::vector<PrintCell> m_cells;
  ui::Color m_resetColor = 0;
  int32_t m_highlightedColumn = -1;
  bool m_droppedReported = false;
  CChrono m_timestamp;
  MeasuredWidths m_widths{};
  std::string m_flagsFolder;
};

/// The page model of the process.
CPageModel& GetPageModel();
