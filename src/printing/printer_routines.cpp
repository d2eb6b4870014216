/*
 * Prints by drawing on a PDF surface and saving the result in the prints folder, then passing the
 * file to the print queue when lp is found. A caller gets a context from CreateDefaultPrinterDC,
 * opens a job with StartPrintJob, brackets each page with PrinterStartPage and PrinterEndPage, and
 * finishes with EndPrintJob, which writes the file. The context's m_inJob flag enforces that
 * order: page calls fail outside a job, and Reset does nothing inside one. The default orientation
 * and print font are shared by the whole process; DrawTextBox reads the font at each call.
 */
#include "printing/printer_routines.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "controls/app_message_box.h"
#include "platform/files.h"
#include "platform/process.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "ui/services.h"

namespace {

constexpr int kPrinterDcErrorString = 4000;
constexpr int kPrinterDefaultsErrorString = 4001;
constexpr int kWriteErrorString = 32916;
constexpr int32_t kDotsPerInch = ui::PdfSurface::kDotsPerInch;

// The orientation is read when a context is created. Of the print font, DrawTextBox takes just the
// face and the pitch and family; size and style come from its own arguments.
struct PrinterDefaults {
  bool landscape = false;
  std::optional<ui::LogFont> printFont;
};

PrinterDefaults& Defaults() {
  static PrinterDefaults defaults;
  return defaults;
}

// The first executable file of that name in the folders of PATH; empty when there is none.
std::string FindProgramOnPath(const std::string& name) {
  const std::optional<std::string> path = platform::GetEnvText("PATH");
  if (!path) return {};
  size_t start = 0;
  // The test is <= so that a start equal to the size, left by a trailing colon, reads one last
  // empty part. For "/a:/b" the parts start at 0 and 3, then start becomes 6, past the size of 5,
  // and the loop ends. Empty parts are skipped, not taken as the current folder.
  while (start <= path->size()) {
    size_t end = path->find(':', start);
    if (end == std::string::npos) end = path->size();
    const std::string folder = path->substr(start, end - start);
    if (!folder.empty()) {
      const std::string candidate = folder + "/" + name;
      if (platform::FileExists(candidate) &&
          access(platform::ToFsPath(candidate).c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return {};
}

// Whether files can be made in the folder: one is made there and taken away again (the access
// rights alone do not tell for every user).
bool CanWriteInFolder(const std::string& folder) {
  if (!platform::IsFolder(folder)) return false;
  platform::ReplacementFile probe(folder + "/.print-probe");
  return probe.IsOpen();
}

// Tells the user and the log window that the printer could not be had at that step.
void ReportNoPrinter(int stringId, std::string_view defaultText, const char* step) {
  const std::string text = LoadResString(stringId, defaultText);
  static_cast<void>(AppMessageBox(text + "\n" + step + " error", ui::MB_ICONERROR));
  LogMessage(LOG_ERROR | LOG_WINDOW, "GetPrinterDC/%s error : %s", "GetPrinterDC/%s error : %s",
             step, text.c_str());
}

// Hands the job's file to the print queue; the PDF stays whatever happens.
void SendToPrintQueue(const std::string& jobName, const std::string& file) {
  // Without lp nothing is sent or logged: the PDF is then the whole result of the job.
  if (FindProgramOnPath("lp").empty()) return;
  int exitCode = 0;
  // The "--" ends lp's options, so the path is read as a file whatever its first character.
  const int error = platform::SpawnProcess({"lp", "-t", jobName, "--", file}, true, &exitCode);
  if (error != 0 || exitCode != 0) {
    LogMessage(LOG_WARNING, "Print job \"%s\" not queued (lp: error %d, exit code %d)",
               "Impression \"%s\" non transmise (lp : erreur %d, code de sortie %d)",
               jobName.c_str(), error, exitCode);
  } else {
    LogMessage(0, "Print job \"%s\" queued (lp)", "Impression \"%s\" transmise (lp)",
               jobName.c_str());
  }
}

}  // namespace

CPrinterDC::CPrinterDC(bool landscape) : m_landscape(landscape) { Reset(landscape); }

CPrinterDC::~CPrinterDC() = default;

void CPrinterDC::Reset(bool landscape) {
  // The surface holds the pages drawn so far; replacing it during a job would lose them.
  if (m_inJob) return;
  m_landscape = landscape;
  m_surface = ui::PdfSurface::CreatePdf(landscape, kPrinterMargin);
}

// Empty when there is no data folder; CreateDefaultPrinterDC and StartPrintJob take that as having
// no printer.
std::string GetPrintsFolder() {
  const std::string data = GetDataFolder();
  return data.empty() ? std::string() : data + "/Prints";
}

// Turns a job name into a free file path. "10 km: H/F." becomes "10 km_ H_F": the colon and the
// slash are replaced, then the final dot is dropped.
std::string MakePrintFileName(const std::string& folder, const std::string& jobName) {
  std::string base;
  for (char ch : jobName) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control characters
    // below 0x20; the cast keeps accented letters in the name.
    const auto c = static_cast<unsigned char>(ch);
    const bool unsafe =
        c < 0x20 || c == 0x7F || std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos;
    base += unsafe ? '_' : ch;
  }
  // No hidden file, no name of dots or spaces only.
  const size_t first = base.find_first_not_of(" .");
  base = first == std::string::npos ? std::string() : base.substr(first);
  while (!base.empty() && (base.back() == ' ' || base.back() == '.')) base.pop_back();
  if (base.empty()) base = "Impression";
  if (base.size() > kPrintFileNameMax) base.resize(kPrintFileNameMax);
  return platform::FirstFreeFileName(folder, base, ".pdf");
}

void SetDefaultPrinterLandscape(bool landscape) { Defaults().landscape = landscape; }
bool IsDefaultPrinterLandscape() { return Defaults().landscape; }
void SetPrintFont(std::optional<ui::LogFont> font) { Defaults().printFont = std::move(font); }

// Returns null after telling the user, with `metrics` untouched, when there is no prints folder or
// no file can be made in it. Otherwise the metrics describe the surface just created, in its own
// units.
std::unique_ptr<CPrinterDC> CreateDefaultPrinterDC(PrinterPageMetrics& metrics) {
  const std::string folder = GetPrintsFolder();
  if (folder.empty()) {
    ReportNoPrinter(kPrinterDefaultsErrorString, "Cannot get printer device defaults.",
                    "GetPrinterDeviceDefaults");
    return nullptr;
  }
  if (!MakeDirectoryTree(folder) || !CanWriteInFolder(folder)) {
    ReportNoPrinter(kPrinterDcErrorString, "Cannot get printer device context.", "CreatePrinterDC");
    return nullptr;
  }
  auto dc = std::make_unique<CPrinterDC>(Defaults().landscape);
  const platform::Size page = dc->GetSurface().GetSize();
  metrics.offsetX = kPrinterMargin;
  metrics.offsetY = kPrinterMargin;
  metrics.pageWidth = page.cx;
  metrics.pageHeight = page.cy;
  // The margin comes off both sides: a page 800 wide with an offset of 20 would leave 760.
  metrics.printableWidth = page.cx - 2 * metrics.offsetX;
  metrics.printableHeight = page.cy - 2 * metrics.offsetY;
  metrics.landscape = dc->IsLandscape();
  return dc;
}

// During a job Reset is ignored, so the context keeps its orientation while the new default waits
// for the next context created.
bool SetPrinterOrientation(CPrinterDC* dc, bool landscape) {
  if (dc == nullptr) return false;
  Defaults().landscape = landscape;
  dc->Reset(landscape);
  return true;
}

bool StartPrintJob(CPrinterDC* dc, const std::string& documentName) {
  const std::string folder = GetPrintsFolder();
  // The folder is probed again because it may have changed since the context was created. A job
  // already running refuses a second one and is left as it is.
  if (dc == nullptr || dc->m_inJob || folder.empty() || !CanWriteInFolder(folder)) {
    static_cast<void>(AppMessageBox("Error #76284 Starting printing", ui::MB_ICONERROR));
    return false;
  }
  dc->m_docName = documentName.substr(0, kPrintJobNameMax);
  dc->m_inJob = true;
  // Cleared here and set once the file is written, so a path in it belongs to a job that
  // succeeded.
  dc->m_outputFile.clear();
  return true;
}

bool PrinterStartPage(CPrinterDC* dc) {
  return dc != nullptr && dc->m_inJob && dc->m_surface->StartPage();
}

bool PrinterEndPage(CPrinterDC* dc) {
  return dc != nullptr && dc->m_inJob && dc->m_surface->EndPage();
}

// Closes the PDF, writes it if it has pages, and readies the context for another job. A job
// without pages leaves no file and returns the result of Close. A failure of the print queue is
// logged but does not change the result.
bool EndPrintJob(CPrinterDC* dc) {
  if (dc == nullptr || !dc->m_inJob) return false;
  ui::PdfSurface& pdf = *dc->m_surface;
  bool ok = pdf.Close();
  // Must be false before the Reset at the end, which does nothing while a job runs. That Reset
  // also replaces the surface `pdf` refers to, so `pdf` cannot be used after it.
  dc->m_inJob = false;
  const std::string jobName = dc->m_docName;
  if (ok && pdf.GetPageCount() > 0) {
    const std::string folder = GetPrintsFolder();
    const std::string file = MakePrintFileName(folder, jobName);
    std::error_code error;
    // The folder is made again in case it disappeared while the pages were drawn.
    ok = MakeDirectoryTree(folder) &&
         platform::ReplaceFileAtomically(file, pdf.GetPdfBytes(), &error);
    if (ok) {
      dc->m_outputFile = file;
      LogMessage(LOG_WINDOW, "Print job \"%s\": %s", "Impression \"%s\" : %s", jobName.c_str(),
                 file.c_str());
      SendToPrintQueue(jobName, file);
    } else {
      LogMessage(LOG_ERROR | LOG_WINDOW, "Print job \"%s\" not written to %s: %s",
                 "Impression \"%s\" non écrite dans %s : %s", jobName.c_str(), file.c_str(),
                 error.message().c_str());
      static_cast<void>(AppMessageBox(
          LoadResString(kWriteErrorString,
                        "Erreur d'écriture fichier\nLe disque est-il plein ou protégé en "
                        "écriture ?"),
          ui::MB_ICONERROR));
    }
  }
  // The context can take another job on a new sheet.
  dc->Reset(dc->m_landscape);
  return ok;
}

bool GetPrinterPageSize(CPrinterDC* dc, platform::Size& size) {
  if (dc == nullptr) return false;
  size = dc->GetSurface().GetSize();
  return true;
}

// The offset is the same for any context, null included.
bool GetPrintingOffset(CPrinterDC* dc, platform::Point& offset) {
  (void)dc;
  offset = {kPrinterMargin, kPrinterMargin};
  return true;
}

uint32_t TextBoxDrawFlags(uint16_t style) {
  uint32_t flags = ui::DT_LEFT;
  // Centring wins when a style carries both the centre and the right bits.
  if (style & TB_CENTER) {
    flags |= ui::DT_CENTER;
  } else if (style & TB_RIGHT) {
    flags |= ui::DT_RIGHT;
  }
  flags |= (style & TB_SINGLELINE) ? ui::DT_SINGLELINE : ui::DT_WORDBREAK;
  if (style & TB_NOCLIP) flags |= ui::DT_NOCLIP;
  if (style & TB_VCENTER) flags |= ui::DT_VCENTER;
  return flags;
}

// Draws text in a logical rectangle with a font sized in points, leaving the surface's font and
// mapping as they were. A bottom of 0 means the height is not known: it is measured and returned
// in logical units. With a bottom given, the result is 2 * points whatever the text needs.
int32_t DrawTextBox(ui::Surface& surface, platform::Point offset, std::string_view text,
                    platform::Rect rect, uint16_t style, int32_t points, const char* face,
                    uint8_t charSet) {
  // The rectangle and the font in device units, whatever mapping the surface has.
  const bool bottomGiven = rect.bottom != 0;
  const platform::Point topLeft = surface.ToDevicePoint({rect.left, rect.top});
  const platform::Point bottomRight = surface.ToDevicePoint({rect.right, rect.bottom});
  platform::Rect device{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  ui::LogFont font;
  // The caller's face comes first, then the chosen print font, then the default of LogFont.
  if (face != nullptr) {
    font.face = face;
  } else if (Defaults().printFont) {
    font.face = Defaults().printFont->face;
    font.pitchAndFamily = Defaults().printFont->pitchAndFamily;
  }
  // Negative asks for a character height, not a cell height. Multiplying first keeps the precision
  // of the integer division: at 300 dots per inch, 10 points would give 3000 / 72 = 41, so -41.
  font.height = -(points * kDotsPerInch / 72);
  font.weight = (style & TB_BOLD) ? 700 : 400;
  font.italic = (style & TB_ITALIC) != 0;
  font.underline = (style & TB_UNDERLINE) != 0;
  font.strikeOut = (style & TB_STRIKEOUT) != 0;
  font.charSet = charSet;
  font.quality = 1;

  std::string shown(text);
  if (style & TB_EXPANDTABS) std::replace(shown.begin(), shown.end(), '\t', ' ');
  const uint32_t flags = TextBoxDrawFlags(style);
  const ui::SurfaceMapping mapping = surface.GetMapping();
  // The rectangle and font are already in device units; with the mapping still on they would be
  // scaled twice.
  surface.ResetMapping();
  const ui::LogFont previous = surface.SelectFont(font);
  if (!bottomGiven) {
    platform::Rect measured = device;
    surface.DrawText(shown, measured, flags | ui::DT_CALCRECT);
    // Just the bottom is taken from the measure: the right edge stays the caller's, so centred and
    // right-aligned text still lines up on the full width.
    device.bottom = measured.bottom;
  }
  device.Offset(-offset.x, -offset.y);
  surface.DrawText(shown, device, flags & ~ui::DT_CALCRECT);
  surface.SelectFont(previous);
  // The mapping has to be back before the ToLogicalPoint calls below, which convert through it.
  surface.SetMapping(mapping);
  if (bottomGiven) return 2 * points;
  const platform::Point top = surface.ToLogicalPoint({device.left, device.top});
  const platform::Point bottom = surface.ToLogicalPoint({device.right, device.bottom});
  // Both points carry the same shift by the printing offset, so it cancels out in the difference.
  return bottom.y - top.y;
}

int32_t DrawTextBox(CPrinterDC* dc, std::string_view text, platform::Rect rect, uint16_t style,
                    int32_t points, const char* face, uint8_t charSet) {
  // Nothing is drawn without a context, and the height of 0 leaves a caller that adds up heights
  // where it was.
  if (dc == nullptr) return 0;
  platform::Point offset;
  GetPrintingOffset(dc, offset);
  return DrawTextBox(dc->GetSurface(), offset, text, rect, style, points, face, charSet);
}
