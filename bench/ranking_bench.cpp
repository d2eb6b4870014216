// The re-ranking that follows every detection, on a competition of 60,000 runners in 20 races
// with 4 detectors each, and one runner's result recomputation.

#include <benchmark/benchmark.h>

#include "bench_competition.h"

namespace {

using bench::kRunners;
using bench::TheCompetition;

// What follows every detection: clear the ranks, then sort kinds 3, 6 and 2 with ranks written.
void BM_RecomputeRunnerRanks(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  for (auto _ : state) {
    doc.RecomputeRunnerRanks();
    benchmark::DoNotOptimize(doc.GetRunnerList().front().get());
  }
  state.SetItemsProcessed(state.iterations() * kRunners);
}
BENCHMARK(BM_RecomputeRunnerRanks)->Unit(benchmark::kMillisecond);

// The recomputation of the runner that a detection reached.
void BM_RunnerRecomputeResults(benchmark::State& state) {
  CRunner& runner = *TheCompetition().m_doc.GetRunnerList()[kRunners / 2];
  for (auto _ : state) {
    runner.RecomputeResults();
    benchmark::DoNotOptimize(runner.GetRawTime());
  }
}
BENCHMARK(BM_RunnerRecomputeResults)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
