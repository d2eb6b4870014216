// One certificate page from a report template: the template file read, a runner's name and bib
// put into its field and QR code, and the page drawn on the PDF surface of the program's printer
// (goal: under 20 ms). The template is written to the system's temporary folder first.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/files.h"
#include "reports/report_generator.h"
#include "ui/pdf_surface.h"

namespace {

constexpr const char* kTemplate =
    "paper:85000,110000;\r\n"
    "report_box:0.500000,0.500000,7.750000,10.500000,Frame,frame,0,1,0.020000,0,0,0,0;\r\n"
    "report_box:1.000000,1.000000,7.000000,2.000000,Band,band,0,0,0.000000,0,0,1,16711680;\r\n"
    "report_label:1.000000,2.500000,7.000000,3.200000,Certificate of finish,heading,0,"
    "DejaVu Sans,240,1,0,0,0,0,1,0;\r\n"
    "report_field:1.000000,3.500000,7.000000,4.000000,[Name],[Name],0,DejaVu Sans,180,0,0,0,0,0,"
    "1,0;\r\n"
    "report_field:1.000000,4.200000,7.000000,4.700000,[Race],[Race],0,DejaVu Sans,140,0,1,0,0,0,"
    "1,0;\r\n"
    "report_field:1.000000,5.000000,7.000000,5.500000,Time,[Time],0,DejaVu Sans,160,1,0,0,0,255,"
    "1,0;\r\n"
    "report_line:1.000000,6.000000,7.000000,6.000000,Rule,rule,0,0.010000,0,0;\r\n"
    "report_field:0.700000,6.500000,1.000000,9.500000,Side,side,0,DejaVu Sans,100,0,0,0,0,0,901,"
    "0;\r\n"
    "report_label:1.000000,10.000000,7.000000,10.300000,Printed [%date%] [%time%],printed,0,"
    "DejaVu Sans,80,0,0,0,0,0,2,0;\r\n"
    "report_qrcode:5.500000,6.500000,7.000000,8.000000,QR,[Bib],0;\r\n";

void BM_CertificatePage(benchmark::State& state) {
  const std::string path = platform::GetSystemTempFolder() + "/report_page_bench.tarn";
  if (!platform::ReplaceFileAtomically(path, kTemplate, nullptr)) {
    state.SkipWithError("cannot write the template");
    return;
  }
  for (auto _ : state) {
    CReportGenerator generator;
    if (!generator.Load(path)) {
      state.SkipWithError("template not read");
      break;
    }
    static_cast<void>(generator.SetFieldText("[Name]", "Anna Zephyr"));
    static_cast<void>(generator.SetFieldText("[Race]", "10 km"));
    static_cast<void>(generator.SetFieldText("[Time]", "0:41:07"));
    generator.FindObject("[Bib]", -1)->SetText("https://example.org/r/1234");
    auto pdf = ui::PdfSurface::CreatePdf(false, 100);
    pdf->StartPage();
    CReportDC dc{*pdf, {100, 100}, ui::PdfSurface::kDotsPerInch};
    generator.PrintPage(dc, {0, 0, pdf->GetSize().cx, pdf->GetSize().cy}, 0, 0);
    pdf->EndPage();
    static_cast<void>(pdf->Close());
    benchmark::DoNotOptimize(pdf->GetPdfBytes().data());
  }
}
BENCHMARK(BM_CertificatePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
