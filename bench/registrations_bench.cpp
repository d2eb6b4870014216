// The registrations list of the 60,000-runner competition, all races, alphabetical: the begin
// step with the competition lock held (copies, split results, sort, selection; goal: under
// 0.3 s), a page drawn on the printer's PDF surface (goal: under 20 ms), and the keyword texts
// of a page's rows when every keyword is computed (about 80 a row).

#include <benchmark/benchmark.h>

#include "bench_competition.h"
#include "bench_list_printing.h"
#include "printing/column_keywords.h"
#include "printing/print_frame.h"
#include "printing/registrations_list.h"

namespace {

struct Printing {
  Printing() {
    InstallRegistrationsList(frame);
    frame.SetDocument(&bench::TheCompetition().m_doc);
    frame.SetType(kPrintRegistrations);
    frame.SetPrintRace(nullptr);
  }
  CPrintFrame frame;
};

void BM_RegistrationsBegin(benchmark::State& state) {
  Printing printing;
  bench::MeasureListBegin(state, printing.frame);
}
BENCHMARK(BM_RegistrationsBegin)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RegistrationsPage(benchmark::State& state) {
  Printing printing;
  bench::MeasureListPages(state, printing.frame);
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
