// Saving and loading the competition file of a competition of 60,000 runners in 20 races with
// 4 detectors each and passings on each: the document's Save and Open (goals: save under
// 0.25 s, open under 0.5 s), and what the open recomputes once the file is read. The file save
// writes a
// real file beside the program's temporary files (set TMPDIR to measure another disk), flushed to
// disk and renamed over the last one, as a save does.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_competition.h"
#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

using bench::kRunners;
using bench::TheCompetition;

void BM_SaveCompetitionFile(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string file = BuildCompetitionBytes(doc);
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
  state.SetItemsProcessed(state.iterations() * kRunners);
}
BENCHMARK(BM_SaveCompetitionFile)->Unit(benchmark::kMillisecond);

void BM_SaveCompetitionFileToDisk(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  const std::string path = platform::GetSystemTempFolder() + "/zel_file_bench.zel";
  for (auto _ : state) {
    std::string error;
    if (!WriteCompetitionFile(doc, path, error)) state.SkipWithError(error.c_str());
  }
  if (const auto status = platform::GetFileStatus(path)) {
    state.counters["file_MB"] = static_cast<double>(status->size) / 1e6;
  }
  platform::RemoveFile(path);
  state.SetItemsProcessed(state.iterations() * kRunners);
}
BENCHMARK(BM_SaveCompetitionFileToDisk)->Unit(benchmark::kMillisecond);

void BM_LoadCompetitionFile(benchmark::State& state) {
  const std::string file = BuildCompetitionBytes(TheCompetition().m_doc);
  CRimboDoc& doc = TheCompetition().m_doc;
  for (auto _ : state) {
    // The copy handed to the reader is the bench's own work, not the reader's.
    state.PauseTiming();
    std::string bytes = file;
    state.ResumeTiming();
    std::string error;
    if (!ReadCompetitionBytes(doc, std::move(bytes), "", error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(doc.m_runners.data());
  }
  state.SetItemsProcessed(state.iterations() * kRunners);
}
BENCHMARK(BM_LoadCompetitionFile)->Unit(benchmark::kMillisecond);

// Opening the file as the program does: read from the disk (from the page cache once the
// first run has read it), then loaded into the document.
void BM_OpenCompetitionFile(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  const std::string path = platform::GetSystemTempFolder() + "/zel_file_bench_open.zel";
  std::string error;
  if (!WriteCompetitionFile(doc, path, error)) state.SkipWithError(error.c_str());
  for (auto _ : state) {
    if (!ReadCompetitionFile(doc, path, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(doc.m_runners.data());
  }
  platform::RemoveFile(path);
  state.SetItemsProcessed(state.iterations() * kRunners);
}
BENCHMARK(BM_OpenCompetitionFile)->Unit(benchmark::kMillisecond);

// What the open recomputes once the file is read: every runner's results from its passings, the
// split times of each race, then the ranks (without a window: no list to fill).
void BM_RecomputeAfterOpen(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  for (auto _ : state) {
    static_cast<void>(doc.DozRecompute());
    doc.RecomputeRunnerRanks();
    benchmark::DoNotOptimize(doc.m_runners.data());
  }
  state.SetItemsProcessed(state.iterations() * kRunners);
}
BENCHMARK(BM_RecomputeAfterOpen)->Unit(benchmark::kMillisecond);

}  // namespace

// With RIMBO_BENCH_ZEL_OUT set, the program writes the file of the competition there, then the
// same file opened and saved again to that name + ".again", for comparing writers byte by byte.
int main(int argc, char** argv) {
  // As the program itself starts.
  platform::UseHugePagesForHeap(argv);
  if (const char* out = std::getenv("RIMBO_BENCH_ZEL_OUT")) {
    CRimboDoc& doc = TheCompetition().m_doc;
    std::string error;
    if (!WriteCompetitionFile(doc, out, error) || !ReadCompetitionFile(doc, out, error) ||
        !WriteCompetitionFile(doc, std::string(out) + ".again", error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
