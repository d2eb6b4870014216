#include "printer/printer_routines.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "controls/app_message_box.h"
#include "controls/balloon_help.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/process.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "ui/services.h"

namespace {

constexpr int kPrinterDcErrorString = 4000;
constexpr int kPrinterDefaultsErrorString = 4001;
constexpr int kWriteErrorString = 32916;
constexpr int32_t kDotsPerInch = ui::PdfSurface::kDotsPerInch;

struct PrinterDefaults {
  bool landscape = false;
  std::optional<ui::LogFont> printFont;
  PrinterTextLoader loadText;
  std::function<void(const std::string&)> statusLine;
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
// The text of that number from the calling program's table.
std::string PrinterText(int stringId, std::string_view defaultText) {
  const PrinterTextLoader& load = Defaults().loadText;
  return load ? load(stringId, defaultText) : LoadResString(stringId, defaultText);
}

void ReportNoPrinter(int stringId, std::string_view defaultText, const char* step) {
  const std::string text = PrinterText(stringId, defaultText);
  static_cast<void>(AppMessageBox(text + "\n" + step + " error", ui::MB_ICONERROR));
  LogMessage(LOG_ERROR | LOG_WINDOW, "GetPrinterDC/%s error : %s", "GetPrinterDC/%s error : %s",
             step, text.c_str());
}

// What became of a job's file once written.
struct QueueOutcome {
  enum Kind { kQueued, kNoQueue, kRefused };
  Kind kind = kNoQueue;
  std::string reason;  // why lp refused it, in its own words where it gave some
};

// The first line of what a program wrote, without its blanks, in the program's encoding.
std::string FirstLineOf(const std::string& output) {
  std::string line = platform::Utf8ToCp1252(output.substr(0, output.find('\n')));
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  line.erase(0, first);
  line.erase(line.find_last_not_of(" \t\r") + 1);
  return line;
}

// Hands the job's file to the print queue; the PDF stays whatever happens.
QueueOutcome SendToPrintQueue(const std::string& jobName, const std::string& file) {
  if (FindProgramOnPath("lp").empty()) return {};
  std::string errors;
  int exitCode = 0;
  const int error =
      platform::SpawnProcessReadingErrors({"lp", "-t", jobName, "--", file}, errors, &exitCode);
  if (error == 0 && exitCode == 0) return {QueueOutcome::kQueued, {}};
  QueueOutcome refused{QueueOutcome::kRefused, FirstLineOf(errors)};
  if (refused.reason.empty()) {
    char text[80];
    if (error != 0) {
      std::snprintf(
          text, sizeof text,
          g_bLangFR ? "lp n'a pas pu démarrer, erreur %d" : "lp could not start, error %d", error);
    } else {
      std::snprintf(text, sizeof text, g_bLangFR ? "lp : code de sortie %d" : "lp: exit code %d",
                    exitCode);
    }
    refused.reason = text;
  }
  return refused;
}

// The words the user reads once a job's file is written: the file, and whether the printer has
// it.
std::string PrintOutcomeText(const std::string& file, const QueueOutcome& outcome) {
  const bool fr = g_bLangFR;
  switch (outcome.kind) {
    case QueueOutcome::kQueued:
      return file + (fr ? " écrit et envoyé à l'imprimante" : " written and sent to the printer");
    case QueueOutcome::kNoQueue:
      return file + (fr ? " écrit, non envoyé à l'imprimante : aucune file d'impression (pas de "
                          "commande lp)"
                        : " written, not sent to the printer: no print queue (no lp command)");
    case QueueOutcome::kRefused:
      break;
  }
  return file +
         (fr ? " écrit, non envoyé à l'imprimante : lp a refusé le travail ("
             : " written, not sent to the printer: lp refused the job (") +
         outcome.reason + ")";
}

// A page the printer did not take must not pass unseen: the main window may be hidden behind
// the preview, so a balloon at the pointer says it too, above every window, until its time-out.
// The balloon of a job before gives way (a run of sheets prints one job every ten runners).
void ShowUnsentBalloon(const std::string& title, const std::string& text, bool refused) {
  static CBalloonHelp* last = nullptr;
  for (const CBalloonHelp* open : CBalloonHelp::Launched()) {
    // Still that one, not another balloon made since in its place.
    if (open == last && open->GetTitle().rfind(title.substr(0, title.find('"')), 0) == 0)
      last->CloseBalloon();
  }
  last = CBalloonHelp::LaunchBalloon(
      title, text, ui::GetMessagePoint(), refused ? IDI_EXCLAMATION : IDR_APP_ICON,
      CBalloonHelp::BHO_TOPMOST, nullptr, "", refused ? 20000 : 10000, ui::Rgb(255, 255, 255),
      ui::Rgb(0, 0, 0), 500, kBalloonSmallIconSide);
}

// After every job: the status line says where the file is and whether the printer has it; the
// log keeps it; a balloon tells when the printer does not have it.
void TellPrintOutcome(const std::string& jobName, const std::string& file,
                      const QueueOutcome& outcome) {
  const std::string text = PrintOutcomeText(file, outcome);
  const bool sent = outcome.kind == QueueOutcome::kQueued;
  LogMessage(outcome.kind == QueueOutcome::kRefused ? LOG_WARNING | LOG_WINDOW : LOG_WINDOW,
             "Print job \"%s\": %s", "Impression \"%s\" : %s", jobName.c_str(), text.c_str());
  if (Defaults().statusLine) Defaults().statusLine(text);
  if (sent) return;
  const std::string title = (g_bLangFR ? "Impression \"" : "Print job \"") + jobName + "\"";
  const bool refused = outcome.kind == QueueOutcome::kRefused;
  if (ui::IsUiThread()) {
    ShowUnsentBalloon(title, text, refused);
  } else {
    ui::PostToUiThread([title, text, refused] { ShowUnsentBalloon(title, text, refused); });
  }
}

}  // namespace

CPrinterDC::CPrinterDC(bool landscape) : m_landscape(landscape) { Reset(landscape); }

CPrinterDC::~CPrinterDC() = default;

void CPrinterDC::Reset(bool landscape) {
  if (m_inJob) return;
  m_landscape = landscape;
  m_surface = ui::PdfSurface::CreatePdf(landscape, kPrinterMargin);
}

std::string GetPrintsFolder() {
  const std::string data = GetDataFolder();
  return data.empty() ? std::string() : data + "/Prints";
}

std::string MakePrintFileName(const std::string& folder, const std::string& jobName) {
  std::string base;
  for (char ch : jobName) {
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
void SetPrinterTextLoader(PrinterTextLoader load) { Defaults().loadText = std::move(load); }
void SetPrinterStatusLine(std::function<void(const std::string&)> show) {
  Defaults().statusLine = std::move(show);
}

bool IsPrinterAvailable() {
  const std::string folder = GetPrintsFolder();
  return !folder.empty() && MakeDirectoryTree(folder) && CanWriteInFolder(folder);
}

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
  metrics.printableWidth = page.cx - 2 * metrics.offsetX;
  metrics.printableHeight = page.cy - 2 * metrics.offsetY;
  metrics.landscape = dc->IsLandscape();
  return dc;
}

bool SetPrinterOrientation(CPrinterDC* dc, bool landscape) {
  if (dc == nullptr) return false;
  Defaults().landscape = landscape;
  dc->Reset(landscape);
  return true;
}

bool StartPrintJob(CPrinterDC* dc, const std::string& documentName) {
  const std::string folder = GetPrintsFolder();
  if (dc == nullptr || dc->m_inJob || folder.empty() || !CanWriteInFolder(folder)) {
    static_cast<void>(AppMessageBox("Error #76284 Starting printing", ui::MB_ICONERROR));
    return false;
  }
  dc->m_docName = documentName.substr(0, kPrintJobNameMax);
  dc->m_inJob = true;
  dc->m_outputFile.clear();
  return true;
}

bool PrinterStartPage(CPrinterDC* dc) {
  return dc != nullptr && dc->m_inJob && dc->m_surface->StartPage();
}

bool PrinterEndPage(CPrinterDC* dc) {
  return dc != nullptr && dc->m_inJob && dc->m_surface->EndPage();
}

bool EndPrintJob(CPrinterDC* dc) {
  if (dc == nullptr || !dc->m_inJob) return false;
  ui::PdfSurface& pdf = *dc->m_surface;
  bool ok = pdf.Close();
  dc->m_inJob = false;
  const std::string jobName = dc->m_docName;
  if (ok && pdf.GetPageCount() > 0) {
    const std::string folder = GetPrintsFolder();
    const std::string file = MakePrintFileName(folder, jobName);
    std::error_code error;
    ok = MakeDirectoryTree(folder) &&
         platform::ReplaceFileAtomically(file, pdf.GetPdfBytes(), &error);
    if (ok) {
      dc->m_outputFile = file;
      TellPrintOutcome(jobName, file, SendToPrintQueue(jobName, file));
    } else {
      LogMessage(LOG_ERROR | LOG_WINDOW, "Print job \"%s\" not written to %s: %s",
                 "Impression \"%s\" non écrite dans %s : %s", jobName.c_str(), file.c_str(),
                 error.message().c_str());
      static_cast<void>(AppMessageBox(
          PrinterText(kWriteErrorString,
                        "Erreur d'écriture fichier\nLe disque est-il plein ou protégé en "
                        "écriture ?"),
          ui::MB_ICONERROR));
    }
  }
  // The context can take another job on a new sheet.
  dc->Reset(dc->m_landscape);
  return ok;
}

void AbortPrintJob(CPrinterDC* dc) {
  if (dc == nullptr || !dc->m_inJob) return;
  dc->m_inJob = false;
  // A new sheet: the pages drawn so far go with the old one.
  dc->Reset(dc->m_landscape);
}

bool GetPrinterPageSize(CPrinterDC* dc, platform::Size& size) {
  if (dc == nullptr) return false;
  size = dc->GetSurface().GetSize();
  return true;
}

bool GetPrintingOffset(CPrinterDC* dc, platform::Point& offset) {
  (void)dc;
  offset = {kPrinterMargin, kPrinterMargin};
  return true;
}

uint32_t TextBoxDrawFlags(uint16_t style) {
  uint32_t flags = ui::DT_LEFT;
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

int32_t DrawTextBox(ui::Surface& surface, platform::Point offset, std::string_view text,
                    platform::Rect rect, uint16_t style, int32_t points, const char* face,
                    uint8_t charSet) {
  // The rectangle and the font in device units, whatever mapping the surface has.
  const bool bottomGiven = rect.bottom != 0;
  const platform::Point topLeft = surface.ToDevicePoint({rect.left, rect.top});
  const platform::Point bottomRight = surface.ToDevicePoint({rect.right, rect.bottom});
  platform::Rect device{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
  ui::LogFont font;
  if (face != nullptr) {
    font.face = face;
  } else if (Defaults().printFont) {
    font.face = Defaults().printFont->face;
    font.pitchAndFamily = Defaults().printFont->pitchAndFamily;
  }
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
  surface.ResetMapping();
  const ui::LogFont previous = surface.SelectFont(font);
  if (!bottomGiven) {
    platform::Rect measured = device;
    surface.DrawText(shown, measured, flags | ui::DT_CALCRECT);
    device.bottom = measured.bottom;
  }
  device.Offset(-offset.x, -offset.y);
  surface.DrawText(shown, device, flags & ~ui::DT_CALCRECT);
  surface.SelectFont(previous);
  surface.SetMapping(mapping);
  if (bottomGiven) return 2 * points;
  const platform::Point top = surface.ToLogicalPoint({device.left, device.top});
  const platform::Point bottom = surface.ToLogicalPoint({device.right, device.bottom});
  return bottom.y - top.y;
}

int32_t DrawTextBox(CPrinterDC* dc, std::string_view text, platform::Rect rect, uint16_t style,
                    int32_t points, const char* face, uint8_t charSet) {
  if (dc == nullptr) return 0;
  platform::Point offset;
  GetPrintingOffset(dc, offset);
  return DrawTextBox(dc->GetSurface(), offset, text, rect, style, points, face, charSet);
}
