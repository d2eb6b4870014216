// The race start window's two long operations on the competition of 60,000 runners, each timed
// as the span it holds the competition lock: stopping one race (its runners' times cleared, the
// results recomputed) and re-aligning a race with detectors on an official signal (references
// moved, the results recomputed).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_competition.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "timing/race_start.h"

namespace {

using bench::TheCompetition;

// One race's start, references and its runners' passings, put back after each stop.
class SavedRace {
 public:
  explicit SavedRace(CRimboDoc& doc, CCourse& race) : m_race(race), m_start(race.m_startTime) {
    for (int32_t i = 0; i < race.GetDetectorCount(); ++i)
      m_references.push_back(race.GetDetector(i).m_referenceTime);
    for (const auto& runner : doc.GetRunnerList()) {
      if (runner->m_pCourse != &race) continue;
      std::vector<CIntermChrono> passings;
      for (const auto& p : runner->m_passings) passings.push_back(*p);
      m_runners.push_back({runner.get(), std::move(passings)});
    }
  }

  void Restore() const {
    m_race.m_startTime = m_start;
    for (size_t i = 0; i < m_references.size(); ++i)
      m_race.GetDetector(static_cast<int>(i)).m_referenceTime = m_references[i];
    for (const auto& [runner, passings] : m_runners) {
      runner->m_passings.clear();
      for (const CIntermChrono& p : passings)
        runner->m_passings.push_back(std::make_unique<CIntermChrono>(p));
      runner->RecomputeResults();
    }
  }

  size_t RunnerCount() const { return m_runners.size(); }

 private:
  CCourse& m_race;
  CChrono m_start;
  std::vector<CChrono> m_references;
  std::vector<std::pair<CRunner*, std::vector<CIntermChrono>>> m_runners;
};

// "Arrêter Chronomètre" on one race of twenty: the whole stop under the lock.
void BM_StopRace(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  CCourse& race = *doc.GetRaceList().front();
  const SavedRace saved(doc, race);
  RaceStartCore core(doc);
  for (auto _ : state) {
    {
      CDocLocker lock("OnStart");
      core.Stop({&race});
    }
    state.PauseTiming();
    saved.Restore();
    state.ResumeTiming();
  }
  state.counters["runners of the race"] = static_cast<double>(saved.RunnerCount());
}
BENCHMARK(BM_StopRace)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3);

// "Recaler sur Top Chrono..." on a race with four detectors: the runner check and the writes,
// under the one lock they share.
void BM_RealignDetectorRace(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  CCourse& race = *doc.GetRaceList().front();
  const SavedRace saved(doc, race);
  RaceStartCore core(doc);
  const CChrono start = race.m_startTime;
  CChrono earlier;
  earlier.SetFromSeconds(-1.5);
  bool moved = false;
  for (auto _ : state) {
    const CChrono newStart = moved ? start : start + earlier;
    {
      CDocLocker lock("RecalRace");
      if (core.CanRealign({&race}, newStart)) core.Realign({&race}, newStart);
    }
    moved = !moved;
  }
  saved.Restore();
}
BENCHMARK(BM_RealignDetectorRace)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
