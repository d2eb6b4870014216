/*
 * Lets report templates print on the program's printer: each step of a job is forwarded to the
 * printer context that the job owns. The installed factory opens one job per request, in the
 * orientation asked for.
 */
#include "printing/report_printer.h"

CReportPrintJob::CReportPrintJob(std::unique_ptr<CPrinterDC> dc)
    : m_dc(std::move(dc)) {}

CReportDC& CReportPrintJob::GetDC() {
  // Device coordinates start at the printable area's corner, a margin in from the sheet's.
  m_reportDC.emplace(CReportDC{m_dc->GetSurface(), {kPrinterMargin, kPrinterMargin},
                               ui::PdfSurface::kDotsPerInch});
  return *m_reportDC;
}

platform::Size CReportPrintJob::GetPageSize() { return m_dc->GetSurface().GetSize(); }

bool CReportPrintJob::StartDoc(const std::string& name) { return StartPrintJob(m_dc.get(), name); }

bool CReportPrintJob::StartPage() { return PrinterStartPage(m_dc.get()); }

bool CReportPrintJob::EndPage() { return PrinterEndPage(m_dc.get()); }

bool CReportPrintJob::EndDoc() { return EndPrintJob(m_dc.get()); }

void CReportPrintJob::AbortDoc() {
  // Nothing is written: the job's pages go with the context.
}

std::unique_ptr<CReportPrintJob> OpenReportPrintJob(bool landscape) {
  PrinterPageMetrics metrics;
  // The metrics are required by the call but not used here, since the job reads its page size from
  // the surface.
  std::unique_ptr<CPrinterDC> dc = CreateDefaultPrinterDC(metrics);
  if (!dc) return nullptr;
  // The context is turned before the job takes it over, so the page size and drawing context
  // obtained later already match the orientation.
  if (dc->IsLandscape() != landscape) dc->Reset(landscape);
  return std::make_unique<CReportPrintJob>(std::move(dc));
}

void InstallReportPrinter() {
  SetReportPrinterFactory([](bool landscape) -> std::unique_ptr<CReportPrinter> {
    return OpenReportPrintJob(landscape);
  });
}
