// The deletion of the runners selected in the list ("Supprimer", DelSelObjects): two thirds of
// a competition of 15,000, 30,000 and 60,000 runners selected and deleted at once, the time the
// competition is held for it. The detections wait for all of it: it must grow as the runners do
// (aim: "BigO" about N, the time a runner deleted at 40,000 within 1.5 times the time at 10,000,
// and 40,000 under 50 ms).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench_competition.h"
#include "bench_data_root.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"

namespace {

// The main view as the deletion sees it: the runners selected in the list.
class SelectedRunners : public IDocumentWindows {
 public:
  int32_t GetSelectedItems(std::vector<CItem*>& items) override {
    items.insert(items.end(), selection.begin(), selection.end());
    return selection.empty() ? 0 : CItem::kRunner;
  }
  std::vector<CItem*> selection;
};

void BM_DeleteSelectedRunners(benchmark::State& state) {
  const auto runners = static_cast<int32_t>(state.range(0));
  CRimboDoc doc;
  bench::AddRaces(doc);
  SelectedRunners windows;
  doc.SetWindows(&windows);
  int32_t nextBib = 1;
  size_t deleted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The competition filled up again to its size; two runners in three selected, spread over
    // the whole list as a selection of a sorted column is.
    while (static_cast<int32_t>(doc.GetRunnerList().size()) < runners) {
      auto runner = std::make_unique<CRunner>(true);
      runner->m_nBib = nextBib++;
      runner->m_pCourse = doc.GetCourseList()[static_cast<size_t>(nextBib) % bench::kRaces].get();
      runner->m_strLastName = "RUNNER" + std::to_string(nextBib % 997);
      doc.AddRunner(std::move(runner));
    }
    windows.selection.clear();
    for (size_t i = 0; i < doc.GetRunnerList().size(); ++i)
      if (i % 3 != 0) windows.selection.push_back(doc.GetRunnerList()[i].get());
    state.ResumeTiming();
    deleted = static_cast<size_t>(doc.DelSelObjects(false));
  }
  doc.SetWindows(nullptr);
  state.SetComplexityN(static_cast<int64_t>(deleted));
  state.counters["deleted"] = static_cast<double>(deleted);
  // Seconds a runner deleted (printed as "n" for nanoseconds).
  state.counters["per_runner"] = benchmark::Counter(
      static_cast<double>(deleted) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DeleteSelectedRunners)
    ->Arg(15000)
    ->Arg(30000)
    ->Arg(60000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
  // A data root of its own: nothing the document writes goes into the user's.
  return bench::RunInOwnDataRoot(argc, argv);
}
