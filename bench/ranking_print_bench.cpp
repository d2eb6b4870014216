// The general ranking of one race of the 60,000-runner competition, sexes apart: the begin
// step with the competition lock held (copies, split results, three sorts, selection; goal:
// under 0.5 s) and a page drawn on the printer's PDF surface (goal: under 20 ms).

#include <benchmark/benchmark.h>

#include <memory>

#include "bench_competition.h"
#include "printing/print_frame.h"
#include "printing/printer_routines.h"
#include "printing/ranking_lists.h"
#include "ui/pdf_surface.h"

namespace {

struct Printing {
  Printing() {
    CRimboDoc& doc = bench::TheCompetition().m_doc;
    InstallRankingLists(frame);
    frame.SetDocument(&doc);
    frame.SetType(kPrintGeneralRanking);
    frame.SetPrintRace(doc.GetCourseList().front().get());
    frame.GetOptions().separateSexes = 1;
    frame.GetOptions().pageBreakBetweenSexes = 0;
  }
  ui::PrintInfo Begin(ui::Surface& dc) {
    ui::PrintInfo info;
    info.drawRect = {0, 0, dc.GetSize().cx, dc.GetSize().cy};
    frame.OnBeginPrinting(dc, info);
    return info;
  }
  CPrintFrame frame;
};

void BM_GeneralRankingBegin(benchmark::State& state) {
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
BENCHMARK(BM_GeneralRankingBegin)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GeneralRankingPage(benchmark::State& state) {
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
    page = page < info.GetMaxPage() ? page + 1 : 1;
  }
  printing.frame.OnEndPrinting(*pdf, info);
}
BENCHMARK(BM_GeneralRankingPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
