// The club results synthesis of 2,000 clubs over the 20 races and 60,000 runners of the bench
// competition, and the cycling results sheet of all its runners. Each run is the whole writer
// once its questions are answered: for the sheet the lock, the recomputation of the races with
// detectors, the ranking and the lines through the replacement file.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "bench_competition.h"
#include "document/rimbo_doc.h"
#include "operations/customer_exports.h"
#include "operations/team_exports.h"
#include "services/doc_locker.h"

namespace {

using bench::TheCompetition;

constexpr int kSynthesisClubs = 2000;

std::string ExportPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          ("rimbo_" + std::string(name) + "_bench_" + std::to_string(getpid()) + ".txt"))
      .string();
}

// The bench competition with its runners spread over 2,000 clubs (fixed seed).
CRimboDoc& ClubCompetition() {
  CRimboDoc& doc = TheCompetition().m_doc;
  if (doc.GetTeamList().size() < kSynthesisClubs) {
    while (doc.GetTeamList().size() < kSynthesisClubs) {
      doc.GetTeamList().push_back(std::make_unique<CTeam>());
      doc.GetTeamList().back()->m_strName = "CLUB " + std::to_string(doc.GetTeamList().size());
    }
    std::mt19937 random(2000);
    for (const auto& runner : doc.GetRunnerList())
      runner->m_pTeam = doc.GetTeamList()[random() % kSynthesisClubs].get();
  }
  return doc;
}

void BM_ClubSynthesis(benchmark::State& state) {
  CRimboDoc& doc = ClubCompetition();
  const std::string path = ExportPath("club_synthesis");
  for (auto _ : state) {
    CDocLocker lock("bench");
    if (!WriteClubSynthesis(doc, path)) {
      state.SkipWithError("the synthesis was not written");
      break;
    }
  }
  state.counters["lines"] = static_cast<double>(kSynthesisClubs * bench::kRaces);
  state.SetItemsProcessed(state.iterations() * bench::kRunners);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ClubSynthesis)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CyclingResults(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  const std::string path = ExportPath("cycling");
  int32_t lines = 0;
  for (auto _ : state) {
    uint32_t generation = 0;
    {
      CDocLocker lock("bench");
      generation = doc.GetRaceGeneration();
    }
    const RunnerExportOutcome outcome =
        ExportUciResults(doc, path, nullptr, generation, state.range(0) != 0);
    if (outcome.status != RunnerExportOutcome::kWritten) {
      state.SkipWithError("the cycling sheet was not written");
      break;
    }
    lines = outcome.lines;
  }
  state.counters["lines"] = lines;
  state.SetItemsProcessed(state.iterations() * bench::kRunners);
  std::filesystem::remove(path);
}
// Plain, and with the sprint columns and the gaps to the leaders.
BENCHMARK(BM_CyclingResults)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
