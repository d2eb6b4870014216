/*
 * Takes a printout through its steps for the screen: Start prepares and begins it on a measuring
 * surface, RenderPage draws the current page into a new image, and Close ends it. The measuring
 * surface is kept from begin to end, so both steps see the same one, while m_info carries the page
 * number and count between calls. Tool-bar commands change this state and notify the change
 * handler; the drawing itself waits for RenderPage.
 */
#include "ui/preview_window.h"

#include <algorithm>

namespace ui {

namespace {

platform::Rect WholePage(Surface& dc) {
  const platform::Size size = dc.GetSize();
  return {0, 0, size.cx, size.cy};
}

}  // namespace

PreviewWindow::PreviewWindow(Printout& printout, bool landscape, int32_t margin)
    : m_printout(printout), m_landscape(landscape), m_margin(margin) {
  m_info.preview = true;
}

// An open preview still runs its close and change handlers here, so what they capture must outlive
// it.
PreviewWindow::~PreviewWindow() { Close(); }

platform::Size PreviewWindow::SheetSize() const {
  return m_landscape ? platform::Size{PdfSurface::kA4Height, PdfSurface::kA4Width}
                     : platform::Size{PdfSurface::kA4Width, PdfSurface::kA4Height};
}

bool PreviewWindow::Start() {
  if (m_open) return true;
  m_info = PrintInfo{};
  m_info.preview = true;
  if (!m_printout.OnPreparePrinting(m_info)) return false;
  m_measure = PdfSurface::CreatePdf(m_landscape, m_margin);
  if (!m_measure) return false;
  m_printout.OnBeginPrinting(*m_measure, m_info);
  m_info.currentPage = 1;
  m_open = true;
  Changed();
  return true;
}

void PreviewWindow::Close() {
  if (!m_open) return;
  // Cleared first, so a Close made from OnEndPrinting or from a handler finds nothing left to do.
  m_open = false;
  m_printout.OnEndPrinting(*m_measure, m_info);
  m_measure.reset();
  const std::function<void()> closed = std::move(m_closed);
  m_closed = nullptr;
  if (closed) closed();
  Changed();
}

void PreviewWindow::Refresh(bool relayout) {
  if (!m_open) return;
  if (relayout) {
    const int32_t page = m_info.currentPage;
    Relayout(m_landscape);
    if (!m_open) return;
    // Relayout went back to page 1. From page 5, a new count of 3 shows page 3; the inner max
    // keeps the bounds of clamp in order when the count is 0.
    m_info.currentPage = std::clamp(page, 1, std::max(1, m_info.GetMaxPage()));
  }
  Changed();
}

void PreviewWindow::Relayout(bool landscape) {
  if (!m_open) return;
  m_landscape = landscape;
  // The old layout ends with the surface and info it began with, before both are replaced.
  m_printout.OnEndPrinting(*m_measure, m_info);
  m_measure = PdfSurface::CreatePdf(m_landscape, m_margin);
  m_info = PrintInfo{};
  m_info.preview = true;
  if (!m_measure) {
    m_open = false;
    Changed();
    return;
  }
  m_printout.OnBeginPrinting(*m_measure, m_info);
  m_info.currentPage = 1;
  Changed();
}

bool PreviewWindow::IsCommandEnabled(int32_t id) const {
  if (!m_open) return false;
  switch (id) {
    case ID_PREVIEW_PRINT:
    case ID_PREVIEW_CLOSE:
    case ID_PREVIEW_PAGES:
      return true;
    case ID_PREVIEW_NEXT:
      return m_info.currentPage < m_info.GetMaxPage();
    case ID_PREVIEW_PREV:
      return m_info.currentPage > 1;
    case ID_PREVIEW_ZOOMIN:
      return m_zoom + 1 < kZoomSteps;
    case ID_PREVIEW_ZOOMOUT:
      return m_zoom > 0;
    case ID_PREVIEW_COLUMNS:
      return m_columns.exists && m_columns.exists();
    default:
      return false;
  }
}

std::string PreviewWindow::GetButtonText(int32_t id) const {
  switch (id) {
    case ID_PREVIEW_PRINT:
      return "Imprimer";
    case ID_PREVIEW_NEXT:
      return "Suivante";
    case ID_PREVIEW_PREV:
      return "Précédente";
    case ID_PREVIEW_PAGES:
      return "Page";
    case ID_PREVIEW_ZOOMIN:
      return "Agrandir";
    case ID_PREVIEW_ZOOMOUT:
      return "Réduire";
    case ID_PREVIEW_CLOSE:
      return "Fermer";
    case ID_PREVIEW_COLUMNS:
      return m_columns.visible && m_columns.visible() ? m_columns.hideText : m_columns.showText;
    default:
      return {};
  }
}

bool PreviewWindow::OnCommand(int32_t id) {
  // This check also guards the steps below: the page moves only while a neighbour exists, and the
  // zoom stays between 0 and 2.
  if (!IsCommandEnabled(id)) return false;
  switch (id) {
    case ID_PREVIEW_PRINT: {
      // The preview goes first: the job prints with the state it leaves.
      const std::function<void()> print = m_print;
      Close();
      if (print) print();
      return true;
    }
    case ID_PREVIEW_CLOSE:
      Close();
      return true;
    case ID_PREVIEW_NEXT:
      ++m_info.currentPage;
      break;
    case ID_PREVIEW_PREV:
      --m_info.currentPage;
      break;
    case ID_PREVIEW_PAGES:
      break;
    case ID_PREVIEW_ZOOMIN:
      ++m_zoom;
      break;
    case ID_PREVIEW_ZOOMOUT:
      --m_zoom;
      break;
    case ID_PREVIEW_COLUMNS:
      // Without a visible callback the panel counts as hidden, so the button asks to show it.
      if (m_columns.show) m_columns.show(!(m_columns.visible && m_columns.visible()));
      break;
    default:
      return false;
  }
  Changed();
  return true;
}

double PreviewWindow::GetScale(int32_t windowHeight) const {
  // At zoom 0 the sheet's height fills the window, and a window 50 pixels high counts as 100. Zoom
  // 2 multiplies the fit by 1 << 2, which is 4.
  const double fit = static_cast<double>(std::max(100, windowHeight)) / SheetSize().cy;
  return fit * (1 << m_zoom);
}

std::unique_ptr<PdfSurface> PreviewWindow::RenderPage(int32_t windowHeight) {
  if (!m_open) return nullptr;
  std::unique_ptr<PdfSurface> page =
      PdfSurface::CreateImage(SheetSize(), GetScale(windowHeight), m_margin);
  if (!page) return nullptr;
  // The page sees the same print info as on paper, its drawing rectangle the whole page.
  PrintInfo info = m_info;
  info.drawRect = WholePage(*page);
  // The page works on the copy: a drawing rectangle it narrows is forgotten for the next drawing,
  // and maxPage alone is taken back.
  m_printout.OnPrint(*page, info);
  // A page may lower the count.
  m_info.maxPage = info.maxPage;
  m_info.currentPage = std::min(m_info.currentPage, std::max(1, m_info.maxPage));
  return page;
}

void PreviewWindow::Changed() const {
  // The handler may replace itself (the window goes with the preview).
  const std::function<void()> changed = m_changed;
  if (changed) changed();
}

}  // namespace ui
