#include "printing/print_items.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "document/rimbo_doc.h"
#include "document/working_copy.h"
#include "model/runner.h"
#include "printing/print_frame.h"
#include "printer/printer_routines.h"
#include "ui/pdf_surface.h"

CPrintItem MakePrintItem(std::string text, int32_t width, uint32_t format, ui::Color color) {
  CPrintItem item;
  item.text = std::move(text);
  item.width = width;
  item.flags = format | ui::DT_SINGLELINE;
  item.color = color;
  return item;
}

void CPrintLine::AddItem(std::string text, int32_t width, uint32_t format) {
  m_items.push_back(MakePrintItem(std::move(text), width, format, m_color));
}

void CPrintLine::Reset(ui::Color color) {
  m_items.clear();
  m_color = color;
}

void CListPrintRun::Reset() {
  m_items.clear();
  CRimboDoc::DeleteItemList(m_copies);
  m_cursor = 0;
  m_pageStarts.clear();
  m_rangeEnd = 0;
}

void CListPrintRun::CopyRunners(const CRunnerList& runners) {
  CRimboDoc::CopyRunnerList(runners, m_copies);
}

void CListPrintRun::CopyRunnersInShortHolds(const CRimboDoc& doc) {
  CopyRunnerListInShortHolds(doc, m_copies);
}

int32_t CListPrintRun::GetPageStart(int32_t page) const {
  if (page < 1) return -1;
  if (page == 1) return 0;
  const auto index = static_cast<size_t>(page - 1);
  return index < m_pageStarts.size() ? m_pageStarts[index] : -1;
}

void CListPrintRun::PositionPage(int32_t page, const PageLayout& layOut) {
  page = std::max(1, page);
  if (m_pageStarts.empty()) m_pageStarts.push_back(0);
  const auto wanted = static_cast<size_t>(page);
  while (m_pageStarts.size() < wanted) {
    const size_t known = m_pageStarts.size();
    const int32_t start = m_pageStarts.back();
    if (start >= GetCount()) {
      // The rows ended before: every page from here starts past the last row.
      m_pageStarts.push_back(GetCount());
      continue;
    }
    if (layOut) layOut(static_cast<int32_t>(known));
    if (m_pageStarts.size() == known) {
      // The layout could not tell where the next page starts: the rows it reached.
      if (m_cursor <= start) break;
      m_pageStarts.push_back(m_cursor);
    }
  }
  m_cursor = m_pageStarts[std::min(wanted, m_pageStarts.size()) - 1];
}

void CListPrintRun::EndPage(ui::PrintInfo& info) {
  const int32_t page = std::max(1, info.currentPage);
  if (m_pageStarts.empty()) m_pageStarts.push_back(0);
  if (m_pageStarts.size() == static_cast<size_t>(page)) m_pageStarts.push_back(m_cursor);
  if (m_cursor < GetCount()) {
    // The estimate was short: one more page at least.
    if (info.GetMaxPage() <= page && (m_rangeEnd <= 0 || page < m_rangeEnd)) {
      info.SetMaxPage(page + 1);
    }
    return;
  }
  // No row left: the last page is the last one that printed rows.
  int32_t last = 1;
  for (size_t i = 0; i < m_pageStarts.size() && i < static_cast<size_t>(page); ++i) {
    if (m_pageStarts[i] < GetCount()) last = static_cast<int32_t>(i) + 1;
  }
  info.SetMaxPage(last);
}

void BeginListPage(CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info, CListPrintRun& rows) {
  const ui::PrintInfo pageStart = info;
  rows.PositionPage(info.currentPage, [&frame, &dc, &pageStart](int32_t page) {
    LayOutPagesForMeasure(frame, dc, pageStart, page, page);
  });
  const CPageModel& model = GetPageModel();
  info.drawRect.left += 2 * model.GetCharUnit();
  info.drawRect.right -= 3 * model.GetCharUnit();
}

void DrawPrintRule(ui::Surface& dc, int32_t left, int32_t right, int32_t y) {
  const ui::Pen pen = dc.SelectPen({0, 1, ui::PenStyle::Solid});
  dc.DrawLine({left, y}, {right, y});
  dc.SelectPen(pen);
}

void LayOutPagesForMeasure(CPrintFrame& frame, ui::Surface& dc, const ui::PrintInfo& info,
                           int32_t firstPage, int32_t lastPage) {
  const PrintKind& kind = frame.GetKind();
  if (!kind.page || firstPage > lastPage) return;
  CPageModel& model = GetPageModel();
  // A surface of the page's own kind measures text as the page does; else a sheet like the
  // printer's.
  const platform::Size size = dc.GetSize();
  std::unique_ptr<ui::Surface> measure = dc.CreateCompatible(size.cx, size.cy);
  if (!measure) measure = ui::PdfSurface::CreatePdf(size.cx > size.cy, kPrinterMargin);
  if (!measure) return;
  // The page's surface gets its own font back before the measuring sheet takes the model's.
  model.RestorePrintFont(dc);
  for (int32_t page = firstPage; page <= lastPage; ++page) {
    ui::PrintInfo measured = info;
    measured.currentPage = page;
    model.InitParams(*measure, ui::PdfSurface::kDotsPerInch);
    kind.page(frame, *measure, measured);
    model.RestorePrintFont(*measure);
  }
  model.InitParams(dc, ui::PdfSurface::kDotsPerInch);
}
