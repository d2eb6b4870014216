// The registrations list of the 60,000-runner competition, all races, alphabetical: the begin
// step with the competition lock held (copies, split results, sort, selection; goal: under
// 0.3 s), a page drawn on the printer's PDF surface (goal: under 20 ms), and the keyword texts
// of a page's rows when every keyword is computed (about 80 a row).

#include <benchmark/benchmark.h>

#include <memory>

#include "bench_competition.h"
#include "printing/column_keywords.h"
#include "printing/print_frame.h"
#include "printing/printer_routines.h"
#include "printing/registrations_list.h"
#include "ui/pdf_surface.h"

namespace {

struct Printing {
  Printing() {
    InstallRegistrationsList(frame);
    frame.SetDocument(&bench::TheCompetition().m_doc);
    frame.SetType(kPrintRegistrations);
    frame.SetPrintRace(nullptr);
  }
  ui::PrintInfo Begin(ui::Surface& dc) {
    ui::PrintInfo info;
    info.drawRect = {0, 0, dc.GetSize().cx, dc.GetSize().cy};
    frame.OnBeginPrinting(dc, info);
    return info;
  }
  CPrintFrame frame;
};

void BM_RegistrationsBegin(benchmark::State& state) {
  Printing printing;
  auto pdf = ui::PdfSurface::CreatePdf(false, kPrinterMargin);
  for (auto _ : state) {
    ui::PrintInfo info = printing.Begin(*pdf);
    benchmark::DoNotOptimize(info.maxPage);
    state.PauseTiming();
    printing.frame.OnEndPrinting(*pdf, info);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RegistrationsBegin)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RegistrationsPage(benchmark::State& state) {
  Printing printing;
  auto pdf = ui::PdfSurface::CreatePdf(false, kPrinterMargin);
  ui::PrintInfo info = printing.Begin(*pdf);
  int32_t page = 1;
  for (auto _ : state) {
    info.currentPage = page;
    info.drawRect = {0, 0, pdf->GetSize().cx, pdf->GetSize().cy};
    pdf->StartPage();
    printing.frame.OnPrint(*pdf, info);
    pdf->EndPage();
    // Pages in order, as a job prints them.
    page = page < info.GetMaxPage() ? page + 1 : 1;
  }
  printing.frame.OnEndPrinting(*pdf, info);
}
BENCHMARK(BM_RegistrationsPage)->Unit(benchmark::kMillisecond);

void BM_AllKeywordTextsOfAPage(benchmark::State& state) {
  CRimboDoc& doc = bench::TheCompetition().m_doc;
  const RunnerTextOptions options = MakePrintTextOptions(doc, nullptr);
  const CRunnerList& runners = doc.GetRunnerList();
  constexpr size_t kRowsOfAPage = 80;
  size_t first = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < kRowsOfAPage; ++i) {
      const CLineInfoList texts =
          MakeRunnerLineInfos(doc, *runners[(first + i) % runners.size()], options);
      benchmark::DoNotOptimize(texts.data());
    }
    first += kRowsOfAPage;
  }
}
BENCHMARK(BM_AllKeywordTextsOfAPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
