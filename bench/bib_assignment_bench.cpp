// The bib assignment on the competition of 60,000 runners, half of them without a bib in one
// race: the whole command with the dialog's OK (free numbers from 1 past an excluded list and
// the 30,000 bibs still worn), the snapshot and the apply under the competition lock.
// Aim: under 0.1 s.

#include <benchmark/benchmark.h>

#include "bench_competition.h"
#include "dialogs/dlg_set_bib_numbers.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "operations/object_commands.h"

namespace {

using bench::TheCompetition;

void BM_AssignBibs(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  CCourse* race = doc.GetCourseList().front().get();
  const std::string excluded = "100-199/5000-5999/20000-20500/7;9;11";
  const auto unnumber = [&] {
    // Every other runner in the first race, without a bib; the others keep theirs.
    int32_t i = 0;
    for (const auto& runner : doc.GetRunnerList()) {
      if (i++ % 2 != 0) continue;
      runner->m_pCourse = race;
      runner->m_nBib = 0;
    }
  };
  unnumber();
  for (auto _ : state) {
    const bool ok = RunBibAssignmentCommand(
        doc, [&excluded](const BibAssignmentSnapshot& snapshot, BibAssignmentResult& result) {
          std::vector<std::pair<int32_t, int32_t>> ranges;
          if (!ParseExcludedBibText(excluded, ranges)) return false;
          result.bibs.clear();
          for (const BibAssignmentSnapshot::Runner& r : snapshot.runners)
            result.bibs.push_back(r.nBib);
          int32_t given = 0;
          result.nLeftWithoutBib = AssignFreeBibs(snapshot, 0, 1, SortExcludedRanges(ranges),
                                                  result.bibs, given);
          result.nRace = 0;
          result.strExcludedBibs = excluded;
          return given == bench::kRunners / 2;
        });
    if (!ok) state.SkipWithError("not every runner was numbered");
    state.PauseTiming();
    unnumber();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AssignBibs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
