// The split-time commands and the detection exports of one large race, taken out of the
// competition of 60,000 runners: the ranking at 75 splits (10 in use) and the stage cumulation
// of a race of 20,000 runners, which hold the competition lock for their whole work, and the
// relay and chunk gatherings over 40,000 bibs.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_competition.h"
#include "document/rimbo_doc.h"
#include "model/interm_chrono.h"
#include "operations/detection_exports.h"
#include "operations/split_rankings.h"
#include "services/doc_locker.h"

namespace {

using bench::TheCompetition;

// The first `count` runners moved into the first race, which gets ten split definitions; the
// runners go back to their races at the end.
class LargeRace {
 public:
  explicit LargeRace(size_t count) : m_doc(TheCompetition().m_doc) {
    m_race = m_doc.GetRaceList().front().get();
    const CRunnerList& runners = m_doc.GetRunnerList();
    for (size_t i = 0; i < count && i < runners.size(); ++i) {
      m_moved.push_back({runners[i].get(), runners[i]->m_pCourse});
      runners[i]->m_pCourse = m_race;
    }
    const CIntermDesc sections[] = {{-1, 1, 1, 1}, {-1, 1, 2, 1}, {1, 1, 2, 1}, {1, 1, 3, 1},
                                    {2, 1, 3, 1},  {-1, 1, 3, 1}, {0, 1, 1, 1}, {0, 1, 2, 1},
                                    {0, 1, 3, 1},  {-1, 1, -1, 1}};
    for (size_t k = 0; k < std::size(sections); ++k) {
      m_race->m_splits[k].Reset("Split " + std::to_string(k + 1));
      m_race->m_splits[k].m_section = sections[k];
    }
  }
  ~LargeRace() {
    for (const auto& [runner, race] : m_moved) runner->m_pCourse = race;
    for (CTriClassement& split : m_race->m_splits) split.Reset("-");
  }
  CRimboDoc& Doc() { return m_doc; }
  CCourse& Race() { return *m_race; }

 private:
  CRimboDoc& m_doc;
  CCourse* m_race = nullptr;
  std::vector<std::pair<CRunner*, CCourse*>> m_moved;
};

void BM_RankingAtSplits(benchmark::State& state) {
  LargeRace large(20000);
  size_t lines = 0;
  for (auto _ : state) {
    CDocLocker lock("bench");
    lines = RankRaceAtSplits(large.Doc(), large.Race()).size();
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_RankingAtSplits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_StageCumulation(benchmark::State& state) {
  LargeRace large(20000);
  const CChrono start = large.Race().m_startTime;
  // The passings come back before each run: the cumulation clears them.
  std::vector<std::pair<CRunner*, std::vector<CIntermChrono>>> saved;
  for (const auto& runner : large.Doc().GetRunnerList()) {
    if (runner->m_pCourse != &large.Race()) continue;
    std::vector<CIntermChrono> passings;
    for (const auto& passing : runner->m_passings) passings.push_back(*passing);
    saved.push_back({runner.get(), std::move(passings)});
  }
  for (auto _ : state) {
    state.PauseTiming();
    large.Race().m_startTime = start;
    for (auto& [runner, passings] : saved) {
      runner->m_passings.clear();
      for (const CIntermChrono& passing : passings)
        runner->m_passings.push_back(std::make_unique<CIntermChrono>(passing));
    }
    state.ResumeTiming();
    CDocLocker lock("bench");
    CumulateRaceStage(large.Doc(), large.Race());
  }
  large.Race().m_startTime = start;
  for (auto& [runner, passings] : saved) {
    runner->m_passings.clear();
    for (const CIntermChrono& passing : passings)
      runner->m_passings.push_back(std::make_unique<CIntermChrono>(passing));
    runner->m_stageResults.Clear();
    runner->RecomputeResults();
  }
}
BENCHMARK(BM_StageCumulation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RelayAndChunkGathering(benchmark::State& state) {
  LargeRace large(40000);
  size_t lines = 0;
  for (auto _ : state) {
    CTmpRunnerTable relay;
    GatherRelayDetections(large.Race(), large.Doc().GetRunnerList(), "I1", relay);
    CTmpRunnerTable passings;
    CTmpRunnerTable chunks;
    GatherChunkDetections(large.Race(), large.Doc().GetRunnerList(), "I1", "I2", "LAP", passings,
                          chunks);
    int32_t number = 0;
    lines = MakeAccumulatedLines(relay, "OUT", number).size() +
            MakeAccumulatedLines(chunks, "LAP", number).size();
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_RelayAndChunkGathering)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
