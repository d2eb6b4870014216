/*
 * Lays out and draws printed pages: a header with title, page number, optional logo and sponsor
 * banners, then lines made of cells. StartJob fixes the job's time, and InitParams selects the
 * font and derives the line height and character unit that the later measures depend on.
 * PrintPageHeader shrinks the page rectangle to what is left for the lines. For each line,
 * ResetPrintCells and AddPrintCell fill the cell list that DrawPrintLine draws, and
 * RestorePrintFont gives the surface its earlier font back. Fonts and banners come from the
 * settings.
 */
#include "printing/page_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "controls/app_message_box.h"
#include "model/course.h"
#include "model/runner.h"
#include "platform/files.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "ui/picture.h"

namespace {

constexpr int kPageString = 33381;
constexpr const char* kPageModelSettings = "Settings";

// Multiplies in double, so a * b cannot overflow 32 bits, and rounds to the nearest integer
// instead of truncating. A zero divisor gives -1.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  return static_cast<int32_t>(std::lround(static_cast<double>(a) * b / c));
}

// The part of a picture a source rectangle names, top row first.
ui::Picture CropPicture(const ui::Picture& picture, const platform::Rect& source) {
  // Each far edge is clamped to no less than its near edge, so a rectangle outside the picture or
  // turned inside out gives an empty part, never a negative size. On a picture 100 wide, columns
  // 80 to 150 become 80 to 100.
  platform::Rect r = source;
  r.left = std::clamp(r.left, 0, picture.width);
  r.right = std::clamp(r.right, r.left, picture.width);
  r.top = std::clamp(r.top, 0, picture.height);
  r.bottom = std::clamp(r.bottom, r.top, picture.height);
  if (r.left == 0 && r.top == 0 && r.right == picture.width && r.bottom == picture.height) {
    return picture;
  }
  ui::Picture part;
  part.width = r.Width();
  part.height = r.Height();
  part.argb.reserve(static_cast<size_t>(part.width) * part.height);
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) part.argb.push_back(picture.At(x, y));
  }
  return part;
}

// The banner settings of a page: file name (with "<race>" filled in), alignment, height.
struct Banner {
  std::string file;
  int32_t align = -1;
  int32_t mm = 12;
};

Banner ReadBanner(const char* prefix, const CCourse* race) {
  const std::string p(prefix);
  Banner banner;
  banner.file = GetSettingString(kPageModelSettings, p + "File", "");
  banner.align = GetSettingInt(kPageModelSettings, p + "Align", -1);
  banner.mm = GetSettingInt(kPageModelSettings, p + "MmHeight", 12);
  // The race name goes into a file path, so its separators are removed first. Without a race the
  // mark is replaced by the word "null".
  const std::string raceName = race ? MakeSafeNameForFile(race->m_strName) : "null";
  // The search resumes after the inserted name: a race whose own name contains "<race>" would
  // otherwise be replaced without end.
  for (size_t at = banner.file.find("<race>"); at != std::string::npos;
       at = banner.file.find("<race>", at + raceName.size())) {
    banner.file.replace(at, 6, raceName);
  }
  return banner;
}

// Millimetres to dots, rounded down: 12 mm at 600 dots per inch gives 283.
int32_t BannerHeight(int32_t resolution, int32_t mm) {
  return static_cast<int32_t>(resolution * (mm / 25.4));
}

// A tenth of an inch between a banner and the page's content: 60 dots at 600 per inch.
int32_t BannerGap(int32_t resolution) { return static_cast<int32_t>(resolution * 0.1); }

void DrawPictureFile(ui::Surface& dc, const platform::PackedDib* dib, const platform::Rect& rect,
                     int32_t align) {
  // A picture that could not be loaded arrives as null: its place stays blank and the page goes
  // on.
  if (dib == nullptr) return;
  CSurfaceDib target(dc);
  DrawDibFitHeight(target, dib, rect, align);
}

}  // namespace

PrintFontSetting DefaultPrintFont() {
  PrintFontSetting s;
  s.pointSize = 8;
  ui::LogFont& f = s.font;
  f.height = -21;
  f.weight = 400;
  f.pitchAndFamily = 18;
  f.face = "Times New Roman";
  f.width = 0;
  f.escapement = 0;
  f.orientation = 0;
  f.strikeOut = false;
  f.charSet = 1;
  f.outPrecision = 3;
  f.clipPrecision = 2;
  f.quality = 1;
  return s;
}

// Starts from the default font, so fields without a setting of their own keep its values. The
// weight is one of them: it is written but not read back, and stays 400.
PrintFontSetting ReadPrintFontSettings(std::string_view section) {
  PrintFontSetting s = DefaultPrintFont();
  s.pointSize = GetSettingInt(section, "Size", 8);
  ui::LogFont& f = s.font;
  f.height = GetSettingInt(section, "Height", -21);
  f.italic = GetSettingInt(section, "Italic", 0) != 0;
  f.underline = GetSettingInt(section, "Underline", 0) != 0;
  f.pitchAndFamily = static_cast<uint8_t>(GetSettingInt(section, "PitchAndFamily", 18));
  f.face = GetSettingString(section, "FaceName", "Times New Roman");
  return s;
}

bool WritePrintFontSettings(std::string_view section, const PrintFontSetting& font) {
  const ui::LogFont& f = font.font;
  // A font of height 0 counts as nothing to store: the earlier settings stay and the call
  // succeeds.
  if (f.height == 0) return true;
  bool ok = WriteSettingInt(section, "Size", font.pointSize);
  // The write stands before "&& ok" so that it still runs when an earlier one has failed; the
  // result is true only if all succeeded.
  ok = WriteSettingInt(section, "Height", f.height) && ok;
  ok = WriteSettingInt(section, "Weight", 400) && ok;
  ok = WriteSettingInt(section, "Italic", f.italic ? 1 : 0) && ok;
  ok = WriteSettingInt(section, "Underline", f.underline ? 1 : 0) && ok;
  ok = WriteSettingInt(section, "PitchAndFamily", f.pitchAndFamily) && ok;
  ok = WriteSettingString(section, "FaceName", f.face) && ok;
  return ok;
}

// The sign follows the Windows font convention, where a negative height measures the characters
// without their internal leading. 8 points at 600 dots per inch give -67.
int32_t PrintFontHeight(int32_t points, int32_t dotsPerInch) {
  return -MulDiv(points, dotsPerInch, 72);
}

// Widths are counted in characters, the unit AddPrintCell takes. They come from the longest text
// found among the runners, so a list must be measured whole before its first line is laid out.
MeasuredWidths MeasureListWidths(const CRunnerList& runners, bool wholeSeconds) {
  MeasuredWidths w;
  bool handicap = false;
  for (const auto& runner : runners) {
    if (!runner) continue;
    w.licence = std::max(w.licence, static_cast<int32_t>(runner->Details().m_strLicense.size()));
    w.organisation = std::max(w.organisation, static_cast<int32_t>(runner->GetMarkerName().size()));
    handicap = handicap || runner->HasHandicap();
    w.bib = std::max(w.bib, static_cast<int32_t>(runner->GetBibText().size()) + 1);
  }
  // A licence or organisation column in use gets a minimum width, while a width of 0 stays 0.
  // Licences also stop at 21, so one long text cannot take the line.
  if (w.licence >= 1 && w.licence <= 5) w.licence = 6;
  if (w.licence > 21) w.licence = 21;
  if (w.organisation >= 1 && w.organisation <= 4) w.organisation = 5;
  w.handicap = handicap ? 8 : 0;
  // The status column must hold the longest of the four words in the language loaded, whether or
  // not a runner of the list has that status.
  for (const auto& [id, text] : {std::pair{33385, "ABD"}, std::pair{33386, "DSQ"},
                                 std::pair{33387, "QLF"}, std::pair{33389, "DNS"}}) {
    w.status = std::max(w.status, static_cast<int32_t>(LoadResString(id, text).size()));
  }
  // 8 characters hold a time like 12:34:56, and 11 hold one like 12:34:56.78.
  w.time = wholeSeconds ? 8 : 11;
  return w;
}

std::string MakeSafeNameForFile(std::string_view name) {
  std::string safe;
  for (char ch : name) {
    if (ch == '/' || ch == '\\' || ch == ':') continue;
    safe += ch;
  }
  // ".." could still climb out once the separators are gone from around it.
  for (size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..")) {
    safe.erase(at, 2);
  }
  return safe;
}

// The code becomes part of a flag's file name, so letters and digits alone are accepted: no dot or
// separator can lead to another folder. The cast is needed because isalnum is undefined for
// negative char values.
bool IsSafeNationCode(std::string_view code) {
  return !code.empty() && std::all_of(code.begin(), code.end(), [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) != 0;
  });
}

// Draws at the picture's own size: only the left and top of dest count. Returns the number of
// source rows drawn, 0 when the cropped part is empty.
int32_t CSurfaceDib::SetDibBitsToDevice(const platform::Rect& dest, const platform::PackedDib& dib,
                                        const platform::Rect& source) {
  const ui::Picture picture = CropPicture(ui::PictureFromDib(dib), source);
  if (picture.IsEmpty()) return 0;
  m_surface.DrawPicture({dest.left, dest.top}, picture);
  return picture.height;
}

int32_t CSurfaceDib::StretchDibBits(const platform::Rect& dest, const platform::PackedDib& dib,
                                    const platform::Rect& source) {
  const ui::Picture picture = CropPicture(ui::PictureFromDib(dib), source);
  if (picture.IsEmpty()) return 0;
  m_surface.DrawPictureStretched(dest, picture);
  return picture.height;
}

void CSurfaceDib::MessageBoxOk(uint32_t stringId, std::string_view builtInText) {
  static_cast<void>(
      AppMessageBox(LoadResString(static_cast<int>(stringId), builtInText), ui::MB_OK));
}

void CPageModel::LoadPrintFont() { m_printFont = ReadPrintFontSettings(kPrintFontSection); }

bool CPageModel::SavePrintFont() const {
  return WritePrintFontSettings(kPrintFontSection, m_printFont);
}

// Works from m_printFont, so LoadPrintFont must come first for the stored font to be used.
void CPageModel::InitParams(ui::Surface& dc, int32_t dotsPerInch) {
  m_normalFont = m_printFont.font;
  // The stored height is replaced by one computed from the point size, so the text keeps its
  // physical size at any resolution.
  m_normalFont.height = PrintFontHeight(m_printFont.pointSize, dotsPerInch);
  m_boldFont = m_normalFont;
  m_boldFont.weight = 700;
  const ui::LogFont previous = dc.SelectFont(m_normalFont);
  // A second InitParams before RestorePrintFont (the dry run's) keeps the font the first one
  // replaced.
  if (!m_fontKept || (previous != m_normalFont && previous != m_boldFont)) {
    m_keptFont = previous;
    m_fontKept = true;
  }
  const ui::TextMetrics tm = dc.GetTextMetrics();
  // The metrics are those of the normal font selected above. The minimum of 1 matters because
  // LinesPerPage divides by the line height.
  m_lineHeight = std::max(1, tm.height + tm.externalLeading);
  m_charUnit = std::max(1, static_cast<int32_t>(tm.aveCharWidth * 1.65));
}

void CPageModel::RestorePrintFont(ui::Surface& dc) {
  if (!m_fontKept) return;
  dc.SelectFont(m_keptFont);
  m_fontKept = false;
}

// Must add up the same room as PrintPageHeader takes, or lines would run into the bottom banner. A
// banner counts as soon as its file is set, even if the picture fails to load. At 600 dots per
// inch, one of 12 mm takes 283 + 60 = 343 dots.
int32_t CPageModel::GetSponsorBannersHeight(bool flag) const {
  if (!flag) return 0;
  int32_t height = 0;
  for (const char* prefix : {"SponsorTop", "SponsorBottom"}) {
    const std::string p(prefix);
    if (GetSettingString(kPageModelSettings, p + "File", "").empty()) continue;
    height += BannerHeight(m_printerResolution, GetSettingInt(kPageModelSettings, p + "MmHeight", 12)) +
              BannerGap(m_printerResolution);
  }
  return height;
}

// Expects the full page rectangle: after PrintPageHeader has shrunk it, the banners would be
// deducted twice. The reserve is in lines, and that header takes six besides the banners. With a
// height of 7000, lines of 70, no banner and a reserve of 6, the page holds 94.
int32_t CPageModel::LinesPerPage(const ui::PrintInfo& info, int32_t reserve) const {
  const int32_t lines =
      (info.drawRect.Height() - GetSponsorBannersHeight(true)) / m_lineHeight - reserve;
  // A page holds a line at least, however large the font or the banners.
  return std::max(1, lines);
}

void CPageModel::PrintPageHeader(ui::Surface& dc, ui::PrintInfo& info, const CCourse* race,
                                 const std::string& title, const std::string& footer,
                                 bool logoWanted, bool last) {
  (void)last;
  // A reference: what is cut off here stays cut off in info.drawRect, which on return is the area
  // left for the lines.
  platform::Rect& r = info.drawRect;
  const Banner top = ReadBanner("SponsorTop", race);
  const Banner bottom = ReadBanner("SponsorBottom", race);
  const int32_t gap = BannerGap(m_printerResolution);
  if (!top.file.empty()) {
    const int32_t height = BannerHeight(m_printerResolution, top.mm);
    const platform::DibHandle dib = LoadPictureFileAsDib(top.file);
    DrawPictureFile(dc, dib.get(), {r.left, r.top, r.right, r.top + height}, top.align);
    r.top += height + gap;
  }
  r.top += m_lineHeight;
  SelectBoldFont(dc);
  int32_t logoWidth = 0;
  const std::string logoFile = GetCustomFolder() + "/prnLogo.bmp";
  if (logoWanted && platform::FileExists(logoFile)) {
    const platform::DibHandle logo = ReadDibFile(logoFile);
    if (logo) {
      const int32_t height = static_cast<int32_t>(m_lineHeight * 2.2);
      DrawPictureFile(dc, logo.get(), {r.left, r.top, r.right, r.top + height}, 1);
      logoWidth = height + 2 * m_lineHeight;
    }
  }
  // The right edge moves in for the title and page number, so that the right-aligned page number
  // stays clear of the logo, and moves back afterwards.
  r.right -= logoWidth;
  const bool opaque = dc.SetBkOpaque(false);
  dc.DrawText(title, r, ui::DT_LEFT | ui::DT_NOCLIP);
  char page[64];
  // The line break puts the time under the page number. That time is the one StartJob took, so it
  // is the same on every page of the job.
  std::snprintf(page, sizeof page, " %d/%d\n", info.currentPage, info.GetMaxPage());
  const std::string pageLine =
      LoadResString(kPageString, "Page") + page + m_timestamp.FormatClockTimeHM();
  dc.DrawText(pageLine, r, ui::DT_RIGHT | ui::DT_NOCLIP);
  r.right += logoWidth;
  r.top += 3 * m_lineHeight;
  const ui::Color color = dc.SetTextColor(kFooterColor);
  dc.DrawText(footer, r, ui::DT_LEFT | ui::DT_BOTTOM | ui::DT_SINGLELINE | ui::DT_NOCLIP);
  dc.SetTextColor(color);
  dc.SetBkOpaque(opaque);
  // The footer has just been drawn at the very bottom. Its two lines are taken off before the
  // bottom banner is placed, so the banner stands above the footer, with the gap between it and
  // the lines.
  r.bottom -= 2 * m_lineHeight;
  if (!bottom.file.empty()) {
    const int32_t height = BannerHeight(m_printerResolution, bottom.mm);
    r.bottom -= height + gap;
    const platform::DibHandle dib = LoadPictureFileAsDib(bottom.file);
    DrawPictureFile(dc, dib.get(), {r.left, r.bottom + gap, r.right, r.bottom + gap + height},
                    bottom.align);
  }
  // The title needed the bold font; the lines that follow expect the normal one.
  SelectNormalFont(dc);
}

// Begins a new line. The colour given applies to each cell added until the next reset.
void CPageModel::ResetPrintCells(ui::Color color) {
  m_cells.clear();
  m_cells.reserve(kMaxPrintCells);
  m_resetColor = color;
}

void CPageModel::AddPrintCell(std::string_view text, int32_t width, uint32_t flags) {
  if (static_cast<int32_t>(m_cells.size()) >= kMaxPrintCells) {
    // A layout of more columns than a line holds: the rest of the line is left out, and the
    // log tells it once a job.
    if (!m_droppedReported) {
      m_droppedReported = true;
      LogMessage(LOG_WARNING, "Printed line of more than %d cells: the cells past it are left out",
                 "Ligne imprimée de plus de %d cellules : les cellules suivantes sont ignorées",
                 kMaxPrintCells);
    }
    return;
  }
  PrintCell& cell = m_cells.emplace_back();
  cell.text = std::string(text);
  cell.width = width;
  cell.flags = ui::DT_SINGLELINE | flags;
  cell.color = m_resetColor;
}

void CPageModel::DrawPrintLine(ui::Surface& dc, const platform::Rect& line, int32_t index,
                               bool noDecoration) {
  DrawPrintLineItems(dc, line, index, noDecoration, nullptr);
}

void CPageModel::DrawPrintLineItems(ui::Surface& dc, const platform::Rect& line, int32_t index,
                                    bool noDecoration, const std::vector<PrintCell>* items) {
  const std::vector<PrintCell>& cells = items ? *items : m_cells;
  const ui::Color bk = dc.SetBkColor(ui::Rgb(255, 255, 255));
  const bool opaque = dc.SetBkOpaque(false);
  if (!noDecoration) {
    // Shading falls on odd indexes, so the caller's numbering of the lines decides which are
    // shaded.
    if (GetSettingBool(kPageModelSettings, "BHighlightedPrinting", false) && index % 2 != 0) {
      dc.FillSolidRect({line.left, line.top + 5, line.right, line.bottom - 5}, kShadedLineColor);
    }
    if (GetSettingBool(kPageModelSettings, "BUnderlinedPrinting", true)) {
      const ui::Pen pen = dc.SelectPen({kUnderlineColor, 1, ui::PenStyle::Solid});
      dc.DrawLine({line.left, line.bottom}, {line.right, line.bottom});
      dc.SelectPen(pen);
    }
  }
  int32_t x = line.left;
  // A list passed in by the caller has not gone through AddPrintCell's limit, so it is applied
  // again here.
  const int32_t count = std::min<int32_t>(static_cast<int32_t>(cells.size()), kMaxPrintCells);
  // The line ends at its rule: a cell running past it (the club, last and widest) is cut there
  // and its text ends in an ellipsis; the cells that would start past it are not drawn.
  for (int32_t i = 0; i < count && x < line.right; ++i) {
    const PrintCell& cell = cells[static_cast<size_t>(i)];
    // Cell widths are in character units: with a unit of 30, a cell of width 10 starting at 0 ends
    // at 300, and the next starts at 310, a third of a unit further.
    const int32_t full = x + cell.width * m_charUnit;
    const bool cut = full > line.right;
    const int32_t right = cut ? line.right : full;
    const platform::Rect box{x, line.top, right, line.bottom};
    if (i == m_highlightedColumn) dc.FillSolidRect(box, kHighlightedColumnColor);
    // A cell holding only "|" is drawn as a vertical rule in its middle.
    if (cell.text == "|") {
      const ui::Pen pen = dc.SelectPen({0, 1, ui::PenStyle::Solid});
      dc.DrawLine({(x + right) / 2, line.top}, {(x + right) / 2, line.bottom});
      dc.SelectPen(pen);
    } else if (!cell.text.empty() && cell.text[0] == '@') {
      // "@" announces a flag: "@FRA" draws FRA.jpg from the flags folder. With an unfit code or no
      // such file the cell stays blank but keeps its width, so the later columns do not shift.
      const std::string code = cell.text.substr(1);
      const std::string file = GetFlagsFolder() + "/" + code + ".jpg";
      if (IsSafeNationCode(code) && platform::FileExists(file)) {
        const platform::DibHandle flag = LoadPictureFileAsDib(file);
        // The text flags become the picture's alignment: 0 centred, 1 right, -1 left.
        const int32_t align = (cell.flags & ui::DT_CENTER)  ? 0
                              : (cell.flags & ui::DT_RIGHT) ? 1
                                                            : -1;
        DrawPictureFile(dc, flag.get(), {x + 4, line.top + 4, right - 4, line.bottom - 4}, align);
      }
    } else {
      const ui::Color color = dc.SetTextColor(cell.color);
      dc.DrawText(cell.text, box, cut ? cell.flags | ui::DT_END_ELLIPSIS : cell.flags);
      dc.SetTextColor(color);
    }
    x = right + m_charUnit / 3;
  }
  dc.SetBkOpaque(opaque);
  dc.SetBkColor(bk);
}

// Call once before the first page: it sets the time printed in the headers and lets the warning
// about dropped cells be logged again.
void CPageModel::StartJob() {
  m_timestamp.SetToCurrentTimestamp();
  m_droppedReported = false;
}

std::string CPageModel::GetFlagsFolder() const {
  return m_flagsFolder.empty() ? GetProgramFolder() + "/Flags" : m_flagsFolder;
}

// One model, built at the first call and shared by all callers, along with its fonts, cells and
// timestamp.
CPageModel& GetPageModel() {
  static CPageModel model;
  return model;
}
