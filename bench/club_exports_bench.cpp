// The clubs-only competition file of the bench competition (60,000 runners, 20 races) with
// 2,000 clubs: the lists set aside and put back under the lock, the file written through the
// replacement file. The runners and races never reach the file, so the time is the clubs' and
// the settings'.
// Also the Sport-Info text of one race: the 60,000 runners ranked by time, the race's classified
// runners written, the standard ranking put back.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench_competition.h"
#include "document/rimbo_doc.h"
#include "operations/club_exports.h"
#include "operations/publisher_texts.h"

namespace {

using bench::TheCompetition;

void BM_ClubsCompetitionFile(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  while (doc.GetTeamList().size() < 2000) {
    doc.GetTeamList().push_back(std::make_unique<CTeam>());
    doc.GetTeamList().back()->m_strName = "CLUB " + std::to_string(doc.GetTeamList().size());
  }
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("rimbo_clubs_bench_" + std::to_string(getpid()) + ".zel"))
                               .string();
  for (auto _ : state) {
    std::string error;
    if (!WriteClubsCompetitionFile(doc, path, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  if (doc.GetRunnerList().size() != static_cast<size_t>(bench::kRunners)) state.SkipWithError("the runners were lost");
  state.SetItemsProcessed(state.iterations() * 2000);
  std::filesystem::remove(path);
}
BENCHMARK(BM_ClubsCompetitionFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SportInfoText(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  CCourse* race = doc.GetCourseList().front().get();
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("rimbo_sportinfo_bench_" + std::to_string(getpid()) + ".txt"))
                               .string();
  int32_t lines = 0;
  for (auto _ : state) {
    const RunnerExportOutcome outcome =
        WritePublisherText(doc, PublisherText::kSportInfo, path, race, doc.GetRaceGeneration());
    if (outcome.status != RunnerExportOutcome::kWritten) {
      state.SkipWithError("the text was not written");
      break;
    }
    lines = outcome.lines;
  }
  state.counters["lines"] = lines;
  std::filesystem::remove(path);
}
BENCHMARK(BM_SportInfoText)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
