// The general ranking of one race of the 60,000-runner competition, sexes apart: the begin
// step (copies taken in short holds of the competition lock, split results, three sorts,
// selection; goal: under 0.5 s) and a page drawn on the printer's PDF surface (goal: under 20 ms).

#include <benchmark/benchmark.h>

#include "bench_competition.h"
#include "bench_list_printing.h"
#include "printing/print_frame.h"
#include "printing/ranking_lists.h"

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
  CPrintFrame frame;
};

void BM_GeneralRankingBegin(benchmark::State& state) {
  Printing printing;
  bench::MeasureListBegin(state, printing.frame);
}
BENCHMARK(BM_GeneralRankingBegin)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GeneralRankingPage(benchmark::State& state) {
  Printing printing;
  bench::MeasureListPages(state, printing.frame);
}
BENCHMARK(BM_GeneralRankingPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
