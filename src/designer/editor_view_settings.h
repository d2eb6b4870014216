#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "designer/diagram_editor.h"
#include "ui/print_loop.h"
#include "ui/ui_types.h"

namespace ui {
class PreviewWindow;
class Window;
}
class CLumadrexView;

/// The editor settings of section "Application" of the designer's settings file, as the view
/// starts its canvas from them. Sizes and margins in hundredths of a screen pixel.
struct EditorSettings {
  int32_t restraint = 0;
  int32_t left = 0, right = 0, top = 0, bottom = 0;
  int32_t width = -1, height = -1;
  ui::Color colorBg = 16777215, colorGrid = 14606046, colorMargin = 16711680;
  int32_t margin = 0, grid = 0, snap = 0;
  int32_t units = 2;
  double zoomLevel = 1.0, zoomFactor = 0.05;
  int32_t gridSize = 1890;
};

/// Reads every key but "GridSize" (read once the rulers exist); "Units" goes to the object
/// defaults at once. Missing integer keys are written with their defaults.
EditorSettings ReadEditorSettings(const std::string& file);
int32_t ReadEditorGridSize(const std::string& file);
/// On the very first use ("Width" -1) the page is the default printer's, at the screen's
/// `resolution`; without a printer 8 by 11 inches and no margins.
void CompleteEditorSettings(EditorSettings& settings, int32_t resolution);
/// Gives the settings to the canvas, with the zoom limits and the wheel zooming.
void ApplyEditorSettings(CReportEditor& editor, const EditorSettings& settings);
/// Writes the canvas's settings (and the unit of the object defaults); false when the file
/// could not be written.
[[nodiscard]] bool WriteEditorSettings(const CReportEditor& editor, const std::string& file);

/// The template as one printed page: the canvas drawn at the printer's scale, the paper white.
class CTemplatePrintout : public ui::Printout {
 public:
  CTemplatePrintout(CReportEditor& editor, int32_t screenResolution)
      : m_editor(editor), m_resolution(screenResolution) {}
  void OnBeginPrinting(ui::Surface& surface, ui::PrintInfo& info) override;
  void OnPrint(ui::Surface& surface, ui::PrintInfo& info) override;
  void OnEndPrinting(ui::Surface& surface, ui::PrintInfo& info) override;
  /// Printer dots per screen pixel.
  double GetScale() const;
  /// The page's rectangle on the printer, from the printable corner.
  platform::Rect PageRect() const;

 private:
  CReportEditor& m_editor;
  int32_t m_resolution;
};

/// Prints the view's template on the program's printer as a job named `title`; the PDF
/// written, empty when none was.
std::string PrintTemplate(CLumadrexView& view, const std::string& title);
/// The preview of the same page; false when it could not start.
bool PreviewTemplate(CLumadrexView& view, const std::string& title);
/// Closes the preview (its view is going).
void CloseTemplatePreview();
/// The window system's side that shows a preview (installed by main()).
void SetTemplatePreviewPresenter(std::function<void(ui::PreviewWindow&)> presenter);
/// The preview open now; null when none.
ui::PreviewWindow* GetTemplatePreview();
/// Print Setup: the sheet's orientation for the rest of the run.
void SetTemplatePrintLandscape(bool landscape);
/// The Print Setup dialog: portrait or landscape.
void RunTemplatePrintSetup(ui::Window* parent);
