/*
 * Moves the editor's settings between the settings file and the canvas, and prints or previews the
 * canvas as a single page. At start the settings are read, the grid size is added,
 * CompleteEditorSettings fills in a page that was never set, and ApplyEditorSettings hands the
 * result to the canvas; WriteEditorSettings later reads it back from there. Printing and preview
 * both draw through CTemplatePrintout, which refers to the live canvas and owns no copy. One
 * preview is kept in a shared static object, which must be closed before its view goes away.
 */
#include "designer/editor_view_settings.h"

#include <cmath>
#include <memory>
#include <optional>

#include "designer/editor_settings_dialog.h"
#include "designer/lumadrex_texts.h"
#include "designer/lumadrex_view.h"
#include "designer/report_entity_settings.h"
#include "printer/printer_routines.h"
#include "services/settings.h"
#include "ui/dialog_templates.h"
#include "ui/pdf_surface.h"
#include "ui/preview_window.h"

namespace {

// Used for reading and writing alike; a changed name would leave stored settings unread.
constexpr const char* kSection = "Application";

int32_t ReadInt(const std::string& file, const char* key, int32_t defaultValue) {
  return ReadIniFileIntOrCreate(kSection, key, defaultValue, file);
}

// Rounds to the nearest integer, halves away from zero, unlike the plain casts used for margins
// below, which drop the fraction.
int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

// Members are destroyed in reverse order, so the window goes before the printout it was built on.
// The presenter is independent of any one preview and stays when the other two are reset.
struct OpenPreview {
  std::unique_ptr<CTemplatePrintout> printout;
  std::unique_ptr<ui::PreviewWindow> window;
  std::function<void(ui::PreviewWindow&)> presenter;
};

OpenPreview& Preview() {
  // Created on first use, so a presenter can be installed before any preview exists.
  static OpenPreview preview;
  return preview;
}

}  // namespace

EditorSettings ReadEditorSettings(const std::string& file) {
  EditorSettings s;
  s.restraint = ReadInt(file, "Restraint", 0);
  s.left = ReadInt(file, "Left", 0);
  s.right = ReadInt(file, "Right", 0);
  s.top = ReadInt(file, "Top", 0);
  s.bottom = ReadInt(file, "Bottom", 0);
  // -1 marks a page that was never set; CompleteEditorSettings looks for it in the width.
  s.width = ReadInt(file, "Width", -1);
  s.height = ReadInt(file, "Height", -1);
  // The colours are stored as decimal integers; these defaults equal 0xFFFFFF, 0xDEDEDE and
  // 0xFF0000, as in the settings dialog.
  s.colorBg = static_cast<ui::Color>(ReadInt(file, "ColorBg", 16777215));
  s.colorGrid = static_cast<ui::Color>(ReadInt(file, "ColorGrid", 14606046));
  s.colorMargin = static_cast<ui::Color>(ReadInt(file, "ColorMargin", 16711680));
  s.margin = ReadInt(file, "Margin", 0);
  s.grid = ReadInt(file, "Grid", 0);
  s.snap = ReadInt(file, "Snap", 0);
  s.units = ReadInt(file, "Units", 2);
  // The unit is not handed to the canvas. The object defaults hold it, and WriteEditorSettings
  // fetches it from there.
  GetObjectDefaults().SetDisplayUnit(s.units);
  s.zoomLevel = ReadIniFileDouble(kSection, "ZoomLevel", 1.0, file, false);
  s.zoomFactor = ReadIniFileDouble(kSection, "ZoomFactor", 0.05, file, false);
  return s;
}

// ReadEditorSettings leaves gridSize at the default of its struct, so this result must be put
// there before ApplyEditorSettings, or a stored grid size has no effect.
int32_t ReadEditorGridSize(const std::string& file) { return ReadInt(file, "GridSize", 1890); }

void CompleteEditorSettings(EditorSettings& settings, int32_t resolution) {
  // Only the width decides: once it is stored, the height and margins stay as read, whatever they
  // are.
  if (settings.width != -1) return;
  if (const std::optional<DefaultPrinterPage> printer = ProbeDefaultPrinter()) {
    // The resolution must be positive, since it divides here. With 300 printer dots and 96 screen
    // dots the scale is 3.125: a side of 2480 dots becomes 79360, while a border of 118 dots,
    // 37.76 pixels, is cut to 37 and stored as 3700.
    const double scale = static_cast<double>(printer->dotsPerInch) / resolution;
    settings.width = Round(printer->physicalWidth / scale * 100);
    settings.height = Round(printer->physicalHeight / scale * 100);
    settings.left = static_cast<int32_t>(printer->offsetX / scale) * 100;
    settings.top = static_cast<int32_t>(printer->offsetY / scale) * 100;
    // The right border is what the sheet has left after the left offset and the printable width.
    settings.right = static_cast<int32_t>((printer->physicalWidth - printer->printableWidth -
                                           printer->offsetX) / scale) * 100;
    settings.bottom = static_cast<int32_t>((printer->physicalHeight - printer->printableHeight -
                                            printer->offsetY) / scale) * 100;
  } else {
    // 8 by 11 inches, as the designer always had it without a printer.
    settings.width = resolution * 800;
    settings.height = resolution * 1100;
    settings.left = settings.top = settings.right = settings.bottom = 0;
  }
}

void ApplyEditorSettings(CReportEditor& editor, const EditorSettings& s) {
  editor.SetZoom(s.zoomLevel);
  // zoomFactor is the step of one zoom change, not the zoom itself: 0.05 stands for 5 percent.
  editor.SetZoomStep(s.zoomFactor);
  editor.SetPageSize(s.width, s.height);
  editor.SetMargins(s.left, s.top, s.right, s.bottom);
  editor.SetSnap(s.snap != 0);
  editor.SetGridShown(s.grid != 0);
  editor.SetMarginsShown(s.margin != 0);
  editor.SetRestraint(s.restraint);
  editor.SetPaperColor(s.colorBg);
  editor.SetGridColor(s.colorGrid);
  editor.SetMarginColor(s.colorMargin);
  editor.SetWheelMode(1);
  editor.SetGridSize(s.gridSize);
  // The same limits as the 5 to 400 percent that the settings dialog accepts.
  editor.SetZoomMinimum(0.05);
  editor.SetZoomMaximum(4.0);
}

bool WriteEditorSettings(const CReportEditor& editor, const std::string& file) {
  const platform::Size page = editor.GetPageSize();
  const auto writeInt = [&file](const char* key, int32_t value) {
    return WriteIniFileInt(kSection, key, value, file);
  };
  bool ok = writeInt("Restraint", editor.GetRestraint());
  // The write stands before "&& ok" so that it runs even after an earlier one failed. If "Left"
  // fails, the remaining keys are still written and the result is false.
  ok = writeInt("Left", static_cast<int32_t>(editor.GetMarginLeft())) && ok;
  ok = writeInt("Right", static_cast<int32_t>(editor.GetMarginRight())) && ok;
  ok = writeInt("Top", static_cast<int32_t>(editor.GetMarginTop())) && ok;
  ok = writeInt("Bottom", static_cast<int32_t>(editor.GetMarginBottom())) && ok;
  ok = writeInt("Width", page.cx) && ok;
  ok = writeInt("Height", page.cy) && ok;
  ok = writeInt("ColorBg", static_cast<int32_t>(editor.GetPaperColor())) && ok;
  ok = writeInt("ColorGrid", static_cast<int32_t>(editor.GetGridColor())) && ok;
  ok = writeInt("ColorMargin", static_cast<int32_t>(editor.GetMarginColor())) && ok;
  ok = writeInt("Margin", editor.GetMarginsShown() ? 1 : 0) && ok;
  ok = writeInt("Grid", editor.GetGridShown() ? 1 : 0) && ok;
  ok = writeInt("Snap", editor.GetSnap() ? 1 : 0) && ok;
  ok = WriteIniFileDouble(kSection, "ZoomFactor", editor.GetZoomStep(), file) && ok;
  ok = WriteIniFileDouble(kSection, "ZoomLevel", editor.GetZoom(), file) && ok;
  ok = writeInt("Units", GetObjectDefaults().GetDisplayUnit()) && ok;
  ok = writeInt("GridSize", static_cast<int32_t>(editor.GetGridSize())) && ok;
  return ok;
}

double CTemplatePrintout::GetScale() const {
  // A resolution of 0 or less counts as 96, which also avoids a division by zero.
  return static_cast<double>(ui::PdfSurface::kDotsPerInch) / (m_resolution > 0 ? m_resolution : 96);
}

platform::Rect CTemplatePrintout::PageRect() const {
  const platform::Size page = m_editor.GetPageSize();
  const double scale = GetScale();
  // Hundredths of a pixel become pixels, then printer dots: at a scale of 3.125, a width of 79360
  // gives 793.6 pixels and 2480 dots.
  return {0, 0, Round(page.cx / 100.0 * scale), Round(page.cy / 100.0 * scale)};
}

void CTemplatePrintout::OnBeginPrinting(ui::Surface& surface, ui::PrintInfo& info) {
  static_cast<void>(surface);
  // A template always prints as one page.
  info.SetMaxPage(1);
}

void CTemplatePrintout::OnPrint(ui::Surface& surface, ui::PrintInfo& info) {
  static_cast<void>(info);
  const ui::Color paper = m_editor.GetPaperColor();
  // PrintPage draws with the canvas's own paper colour, so it is set to white for the page and put
  // back afterwards. A return between the two would leave the canvas white on screen.
  m_editor.SetPaperColor(0xFFFFFF);
  m_editor.PrintPage(surface, PageRect(), GetScale());
  m_editor.SetPaperColor(paper);
}

void CTemplatePrintout::OnEndPrinting(ui::Surface& surface, ui::PrintInfo& info) {
  static_cast<void>(surface);
  static_cast<void>(info);
}

std::string PrintTemplate(CLumadrexView& view, const std::string& title) {
  PrinterPageMetrics metrics;
  const std::unique_ptr<CPrinterDC> dc = CreateDefaultPrinterDC(metrics);
  // Without a device or a started job there is nothing to close, so the empty result is returned
  // at once.
  if (!dc || !StartPrintJob(dc.get(), title)) return {};
  CTemplatePrintout printout(view.GetEditor(), view.GetScreenResolution());
  ui::PrintInfo info;
  printout.OnBeginPrinting(dc->GetSurface(), info);
  // If the page cannot start, drawing is skipped, but the printout and the job are still ended, so
  // each start keeps its matching end.
  if (PrinterStartPage(dc.get())) {
    printout.OnPrint(dc->GetSurface(), info);
    static_cast<void>(PrinterEndPage(dc.get()));
  }
  printout.OnEndPrinting(dc->GetSurface(), info);
  if (!EndPrintJob(dc.get())) return {};
  return dc->GetOutputFile();
}

bool PreviewTemplate(CLumadrexView& view, const std::string& title) {
  OpenPreview& preview = Preview();
  if (preview.window) preview.window->Close();
  // The old window is built on the old printout, so it must be gone before the printout is
  // replaced.
  preview.window.reset();
  preview.printout =
      std::make_unique<CTemplatePrintout>(view.GetEditor(), view.GetScreenResolution());
  preview.window = std::make_unique<ui::PreviewWindow>(
      *preview.printout, IsDefaultPrinterLandscape(), kPrinterMargin);
  CLumadrexView* printed = &view;
  // The title is copied and the view is kept as a plain pointer, so the view must outlive the
  // window. Printing builds its own printout and does not use the one being previewed.
  preview.window->SetPrintCommand(
      [printed, title] { static_cast<void>(PrintTemplate(*printed, title)); });
  if (!preview.window->Start()) {
    // A failed start leaves no half-built preview, again with the window released before the
    // printout.
    preview.window.reset();
    preview.printout.reset();
    return false;
  }
  // The presenter sees only a window that has started; without one the preview still counts as
  // open.
  if (preview.presenter) preview.presenter(*preview.window);
  return true;
}

void CloseTemplatePreview() {
  OpenPreview& preview = Preview();
  if (preview.window) preview.window->Close();
  preview.window.reset();
  preview.printout.reset();
}

void SetTemplatePreviewPresenter(std::function<void(ui::PreviewWindow&)> presenter) {
  Preview().presenter = std::move(presenter);
}

ui::PreviewWindow* GetTemplatePreview() {
  ui::PreviewWindow* window = Preview().window.get();
  // The object can outlast its closing, so it is reported only while open. The pointer stays owned
  // here and ends with the next PreviewTemplate or CloseTemplatePreview.
  return window && window->IsOpen() ? window : nullptr;
}

// ProbeDefaultPrinter reads the same orientation, so this also turns the page that new settings
// and the Default button take. An open preview got its orientation when it was built.
void SetTemplatePrintLandscape(bool landscape) { SetDefaultPrinterLandscape(landscape); }

namespace {

// Ids need to differ only within one dialog. These two must stay consecutive because they are used
// as a radio range.
constexpr int32_t IDC_PORTRAIT = 1001;
constexpr int32_t IDC_LANDSCAPE = 1002;

ui::DialogTemplate PrintSetupTemplate() {
  using ui::ControlKind;
  ui::DialogTemplate t;
  t.id = 1538;
  t.caption = DesignerText("Print Setup", "Configuration de l'impression");
  t.size = {180, 60};
  t.controls = {
      {ControlKind::RadioButton, IDC_PORTRAIT, DesignerText("Portrait", "Portrait"), ui::CS_GROUP,
       0, 0, 1, 1, {}},
      {ControlKind::RadioButton, IDC_LANDSCAPE, DesignerText("Landscape", "Paysage"), 0, 1, 0, 1,
       1, {}},
      {ControlKind::DefPushButton, ui::IDOK, "OK", 0, 0, 1, 1, 1, {}},
      {ControlKind::PushButton, ui::IDCANCEL, DesignerText("Cancel", "Annuler"), 0, 1, 1, 1, 1,
       {}},
  };
  return t;
}
RIMBO_DIALOG_TEMPLATE(PrintSetupTemplate);

// The program's printer is a PDF file: its orientation is all there is to set.
class CPrintSetupDialog : public ui::Dialog {
 public:
  CPrintSetupDialog() : ui::Dialog(PrintSetupTemplate()) {}
  // Set by the caller before DoModal, since OnInitDialog checks a button from it, and changed only
  // by OK.
  bool m_landscape = false;

 protected:
  bool OnInitDialog() override {
    CheckRadioButton(IDC_PORTRAIT, IDC_LANDSCAPE, m_landscape ? IDC_LANDSCAPE : IDC_PORTRAIT);
    return true;
  }
  void OnOK() override {
    // Anything but a checked landscape button counts as portrait.
    m_landscape = GetCheckedRadioButton(IDC_PORTRAIT, IDC_LANDSCAPE) == IDC_LANDSCAPE;
    EndDialog(ui::IDOK);
  }
};

}  // namespace

void RunTemplatePrintSetup(ui::Window* parent) {
  CPrintSetupDialog dialog;
  dialog.m_landscape = IsDefaultPrinterLandscape();
  // Cancelling leaves the printer's orientation as it was.
  if (dialog.DoModal(parent) == ui::IDOK) SetDefaultPrinterLandscape(dialog.m_landscape);
}
