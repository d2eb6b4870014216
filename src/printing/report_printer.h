#pragma once

#include <memory>
#include <optional>
#include <string>

#include "printer/printer_routines.h"
#include "reports/report_generator.h"

/// A template print job on the program's printer: a PDF in the Prints folder, queued with
/// `lp` where there is one.
class CReportPrintJob : public CReportPrinter {
 public:
  explicit CReportPrintJob(std::unique_ptr<CPrinterDC> dc);
  CReportDC& GetDC() override;
  platform::Size GetPageSize() override;
  bool StartDoc(const std::string& name) override;
  bool StartPage() override;
  bool EndPage() override;
  bool EndDoc() override;
  void AbortDoc() override;
  CPrinterDC& GetPrinterDC() { return *m_dc; }

 private:
  std::unique_ptr<CPrinterDC> m_dc;
  std::optional<CReportDC> m_reportDC;  // made anew: each job draws on a fresh sheet
};

/// Opens the program's printer, turned as asked, for one template job; null when its folder
/// cannot be written (the user was told).
std::unique_ptr<CReportPrintJob> OpenReportPrintJob(bool landscape);
/// Makes the program's printer the templates' default printer.
void InstallReportPrinter();
