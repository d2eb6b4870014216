// The exports of one line per runner over the competition of 60,000 runners: the race times of
// one race as a detections file, and the FFSki file of every race (every registered runner).
// Each run is the whole command once its questions are answered: the lock, the recomputation of
// the races with detectors, the lines through the replacement file, the file put in place.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench_competition.h"
#include "document/rimbo_doc.h"
#include "operations/runner_exports.h"
#include "services/doc_locker.h"

namespace {

using bench::TheCompetition;

std::string ExportPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          ("rimbo_" + std::string(name) + "_bench_" + std::to_string(getpid()) + ".txt"))
      .string();
}

uint32_t Generation(CRimboDoc& doc) {
  CDocLocker lock("bench");
  return doc.GetRaceGeneration();
}

void BM_DetectionsFileExport(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  CCourse* race = doc.GetRaceList().front().get();
  const std::string path = ExportPath("detections");
  int32_t lines = 0;
  for (auto _ : state) {
    const RunnerExportOutcome outcome =
        WriteDetectionsFile(doc, path, race, Generation(doc), "ARR");
    if (outcome.status != RunnerExportOutcome::kWritten) {
      state.SkipWithError("the detections file was not written");
      break;
    }
    lines = outcome.lines;
  }
  state.counters["lines"] = lines;
  state.SetItemsProcessed(state.iterations() * bench::kRunners);
  std::filesystem::remove(path);
}
BENCHMARK(BM_DetectionsFileExport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfsExport(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  const std::string path = ExportPath("ffs");
  int32_t lines = 0;
  for (auto _ : state) {
    int32_t withoutRace = 0;
    const RunnerExportOutcome outcome =
        WriteFfsFile(doc, path, nullptr, Generation(doc), static_cast<uint16_t>(state.range(0)),
                     withoutRace);
    if (outcome.status != RunnerExportOutcome::kWritten) {
      state.SkipWithError("the FFSki file was not written");
      break;
    }
    lines = outcome.lines;
  }
  state.counters["lines"] = lines;
  state.SetItemsProcessed(state.iterations() * bench::kRunners);
  std::filesystem::remove(path);
}
// Every registered runner (0x11), the arrived ones from the start of the race (0x12).
BENCHMARK(BM_FfsExport)->Arg(0x11)->Arg(0x12)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
