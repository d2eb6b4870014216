#pragma once

// A printed list of the bench competition on the printer's PDF surface: its begin step (the
// copies, sorts and selection, as the list takes the competition lock) and its pages, as a job
// prints them.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "printing/print_frame.h"
#include "printer/printer_routines.h"
#include "ui/pdf_surface.h"

namespace bench {

// The list's begin step on a page of `dc`: the pages counted.
inline ui::PrintInfo BeginList(CPrintFrame& frame, ui::Surface& dc) {
  ui::PrintInfo info;
  info.drawRect = {0, 0, dc.GetSize().cx, dc.GetSize().cy};
  frame.OnBeginPrinting(dc, info);
  return info;
}

// The begin step alone, timed; each run ended again outside the clock.
inline void MeasureListBegin(benchmark::State& state, CPrintFrame& frame) {
  auto pdf = ui::PdfSurface::CreatePdf(false, kPrinterMargin);
  for (auto _ : state) {
    ui::PrintInfo info = BeginList(frame, *pdf);
    benchmark::DoNotOptimize(info.maxPage);
    state.PauseTiming();
    frame.OnEndPrinting(*pdf, info);
    state.ResumeTiming();
  }
}

// One page a run: the pages in order, as a job prints them, from the first again after the last.
inline void MeasureListPages(benchmark::State& state, CPrintFrame& frame) {
  auto pdf = ui::PdfSurface::CreatePdf(false, kPrinterMargin);
  ui::PrintInfo info = BeginList(frame, *pdf);
  int32_t page = 1;
  for (auto _ : state) {
    info.currentPage = page;
    info.drawRect = {0, 0, pdf->GetSize().cx, pdf->GetSize().cy};
    pdf->StartPage();
    frame.OnPrint(*pdf, info);
    pdf->EndPage();
    page = page < info.GetMaxPage() ? page + 1 : 1;
  }
  frame.OnEndPrinting(*pdf, info);
}

}  // namespace bench
