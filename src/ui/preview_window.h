#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/geometry.h"
#include "ui/pdf_surface.h"
#include "ui/print_loop.h"

namespace ui {

/// The print preview: the pages of a printout drawn one at a time into a picture, at a zoom,
/// with its tool bar. The state lives here; a window system shows it (the wx frame) or a test
/// reads it.
class PreviewWindow {
 public:
  /// Tool bar 307 of the preview.
  static constexpr int32_t kToolbarId = 307;
  static constexpr int32_t ID_PREVIEW_PRINT = 57607;
  static constexpr int32_t ID_PREVIEW_NEXT = 57633;
  static constexpr int32_t ID_PREVIEW_PREV = 57634;
  static constexpr int32_t ID_PREVIEW_PAGES = 57635;
  static constexpr int32_t ID_PREVIEW_ZOOMIN = 57636;
  static constexpr int32_t ID_PREVIEW_ZOOMOUT = 57637;
  static constexpr int32_t ID_PREVIEW_CLOSE = 57638;
  static constexpr int32_t ID_PREVIEW_COLUMNS = 1562;
  /// Zoom steps: the whole page, then twice and four times as large.
  static constexpr int32_t kZoomSteps = 3;

  /// What the columns button asks of the print-columns panel.
  struct ColumnsButton {
    std::function<bool()> exists;   ///< the panel exists: the button is enabled
    std::function<bool()> visible;  ///< the panel is shown
    std::function<void(bool)> show;
    std::string showText = "Configurer";    ///< the caption while the panel is hidden
    std::string hideText = "Fin de conf.";  ///< the caption while it shows
  };

  /// The preview of `printout` on sheets of `sheet` dots with the printer's `margin`.
  PreviewWindow(Printout& printout, bool landscape, int32_t margin);
  ~PreviewWindow();
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  /// Prepares and begins the printout; false when it cannot start.
  bool Start();
  /// Ends the printout; the window goes. Nothing when already closed.
  void Close();
  bool IsOpen() const { return m_open; }

  /// A tool-bar button; false for an id the bar does not have or a button that is disabled.
  bool OnCommand(int32_t id);
  bool IsCommandEnabled(int32_t id) const;
  /// Texts of the tool bar's buttons, by id.
  std::string GetButtonText(int32_t id) const;

  int32_t GetPage() const { return m_info.currentPage; }
  int32_t GetPageCount() const { return m_info.GetMaxPage(); }
  int32_t GetZoom() const { return m_zoom; }
  bool IsLandscape() const { return m_landscape; }
  /// The sheet in printer dots, turned as the layout is.
  platform::Size GetSheetSize() const { return SheetSize(); }
  /// Pixels per printer dot at the zoom for a window `height` pixels high.
  double GetScale(int32_t windowHeight) const;
  /// The page shown, drawn at the zoom for a window `windowHeight` pixels high.
  std::unique_ptr<PdfSurface> RenderPage(int32_t windowHeight);

  /// The print-columns panel's button.
  void SetColumnsButton(ColumnsButton button) { m_columns = std::move(button); }
  /// "Imprimer": runs after the preview has closed.
  void SetPrintCommand(std::function<void()> print) { m_print = std::move(print); }
  /// The window system's side learns of changes here (page, zoom, closing).
  void SetChangeHandler(std::function<void()> changed) { m_changed = std::move(changed); }
  /// The layout's orientation changed: the printout is laid out again on the new sheet.
  void Relayout(bool landscape);
  /// What the pages show changed (columns, shading): drawn again, with `relayout` after the
  /// printout is laid out again on the same sheet, the page shown kept as far as it goes.
  void Refresh(bool relayout);
  /// Called once when the preview closes.
  void SetCloseHandler(std::function<void()> closed) { m_closed = std::move(closed); }

 private:
  void Changed() const;
  platform::Size SheetSize() const;

  Printout& m_printout;
  bool m_landscape;
  int32_t m_margin;
  PrintInfo m_info;
  std::unique_ptr<PdfSurface> m_measure;  // the surface the begin and end steps see
  int32_t m_zoom = 0;
  bool m_open = false;
  ColumnsButton m_columns;
  std::function<void()> m_print;
  std::function<void()> m_changed;
  std::function<void()> m_closed;
};

}  // namespace ui
