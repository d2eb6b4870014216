// The team ranking of the bench competition (60,000 runners, 20 races) with 2,000 clubs, men's,
// women's and mixed teams apart, surplus runners grouped into numbered teams: the ranking of
// the largest race on copies of the clubs and runners, as the team prints and exports run it
// under the competition lock. The copies are made outside the timing.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_competition.h"
#include "document/rimbo_doc.h"
#include "operations/team_ranking.h"

namespace {

using bench::TheCompetition;

void BM_TeamRankingKind1Grouped(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  while (doc.GetTeamList().size() < 2000) {
    doc.GetTeamList().push_back(std::make_unique<CTeam>());
    doc.GetTeamList().back()->m_strName = "CLUB " + std::to_string(doc.GetTeamList().size());
  }
  std::mt19937 random(78);
  for (const auto& runner : doc.GetRunnerList())
    if (runner->m_pTeam != nullptr)
      runner->m_pTeam = doc.GetTeamList()[random() % doc.GetTeamList().size()].get();
  doc.m_nTeamGenderMode = 1;
  doc.m_bExtraRunnersAsTeams = 1;
  doc.m_wMenTeamRunnerCount = 3;
  doc.m_wWomenTeamRunnerCount = 3;
  doc.m_wMixedTeamRunnerCount = 2;
  // The race with the most runners.
  CCourse* race = nullptr;
  size_t most = 0;
  for (const auto& candidate : doc.GetCourseList()) {
    size_t count = 0;
    for (const auto& runner : doc.GetRunnerList()) count += runner->m_pCourse == candidate.get();
    if (count > most) {
      most = count;
      race = candidate.get();
    }
  }
  size_t returned = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto work = std::make_unique<CTeamRankingWork>(doc);
    std::vector<CRunner*> out;
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        ComputeTeamRanking(doc, race, work->Runners(), work->Teams(), out, 0, false, {}));
    returned = out.size();
    state.PauseTiming();
    work.reset();
    state.ResumeTiming();
  }
  if (returned == 0) state.SkipWithError("no team was ranked");
  state.SetItemsProcessed(state.iterations() * bench::kRunners);
}
BENCHMARK(BM_TeamRankingKind1Grouped)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
