// The runner list's context menu and navigation over the 60,000-runner competition, without a
// display: the runner menu built with 2,000 clubs, 2,000 markers and 25 user fields; a status
// mark on 60,000 selected runners; the runners of one race put in another and back (their
// passings offered to it, both races timed again); the update of "next runner with detection errors" over
// 60,000 runners without error, first (every row examined) and repeated (the kept answer).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_data_root.h"
#include "bench_window.h"
#include "mainwindow/list_menus.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// The runner list with 2,000 clubs, 2,000 markers and 25 user fields.
struct Window : bench::HeadlessMainWindow {
  Window() : HeadlessMainWindow(Prepare) {}
  static void Prepare(CRimboDoc& doc) {
    // Runners with detection errors are left out: the search then examines every row.
    static_cast<void>(doc.TakeRunnersOut([](const CRunner& runner) {
      std::string reason;
      return runner.CheckDetections(reason) != 0;
    }));
    for (int i = static_cast<int>(doc.GetTeamList().size()); i < 2000; ++i) {
      doc.GetTeamList().push_back(std::make_unique<CTeam>());
      doc.GetTeamList().back()->m_strName = "CLUB " + std::to_string(i);
    }
    for (int i = 0; i < 2000; ++i) {
      doc.GetMarkerList().push_back(std::make_unique<CTeam>());
      doc.GetMarkerList().back()->m_strName = "MARKER " + std::to_string(i);
    }
    for (int f = 0; f < 25; ++f) {
      COriDesc& desc = doc.m_userFieldDescs[static_cast<size_t>(f)];
      desc.m_strLabel = "Field " + std::to_string(f + 1);
      desc.m_strAllowed = f % 2 == 0 ? "S/M/L/XL" : "";
    }
  }
};

Window& TheWindow() {
  static Window window;
  return window;
}

void BM_BuildRunnerMenu(benchmark::State& state) {
  Window& w = TheWindow();
  w.View().SelectAllRows();
  std::vector<CItem*> items;
  w.View().GetSelectedObjects(items);
  std::vector<CRunner*> selection;
  for (CItem* item : items) selection.push_back(static_cast<CRunner*>(item));
  for (auto _ : state) {
    ClearMenuOps();
    const RunnerMenuLists lists = MakeRunnerMenuLists(w.competition.m_doc);
    ui::Menu menu;
    benchmark::DoNotOptimize(BuildRunnerMenu(w.competition.m_doc, selection,
                                             static_cast<int32_t>(selection.size()), lists, menu));
  }
  state.counters["items"] = static_cast<double>(GetMenuOpCount());
  ClearMenuOps();
}
BENCHMARK(BM_BuildRunnerMenu)->Unit(benchmark::kMillisecond);

// "Marquer Disqualifié" then "Marquer NON Disqualifié" on every runner: flags, ranks, sort.
void BM_MarkSixtyThousand(benchmark::State& state) {
  Window& w = TheWindow();
  w.View().SelectAllRows();
  const RunnerMenuLists lists = MakeRunnerMenuLists(w.competition.m_doc);
  int32_t code = runner_menu::kMarkFirst;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ExecuteRunnerMenuOp(w.competition.m_doc, w.View(), code, "mark", lists).count);
    code = code == runner_menu::kMarkFirst ? code + 1 : runner_menu::kMarkFirst;
  }
  state.counters["runners"] = w.View().GetSelectedCount();
}
BENCHMARK(BM_MarkSixtyThousand)->Unit(benchmark::kMillisecond);

// The race menu's entry for every runner of the first race, then the entry of that race for the
// same runners: each a race change with its passings offered to the race and both races timed.
void BM_RaceChosenForARaceOfRunners(benchmark::State& state) {
  Window& w = TheWindow();
  CRimboDoc& doc = w.competition.m_doc;
  CCourse* const first = doc.GetCourseList()[0].get();
  CCourse* const second = doc.GetCourseList()[1].get();
  std::vector<CItem*> moved;
  for (const auto& runner : doc.GetRunnerList())
    if (runner->m_pCourse == first) moved.push_back(runner.get());
  const RunnerMenuLists lists = MakeRunnerMenuLists(doc);
  const auto code = [&lists](const CCourse* race) {
    for (size_t i = 0; i < lists.races.size(); ++i)
      if (lists.races[i] == race) return runner_menu::kRaceFirst + static_cast<int32_t>(i);
    return int32_t{-1};
  };
  bool there = false;
  for (auto _ : state) {
    w.View().SelectObjects(moved);
    benchmark::DoNotOptimize(
        ExecuteRunnerMenuOp(doc, w.View(), code(there ? first : second), "race", lists).count);
    there = !there;
  }
  if (there) {
    w.View().SelectObjects(moved);
    static_cast<void>(ExecuteRunnerMenuOp(doc, w.View(), code(first), "race", lists));
  }
  state.counters["runners"] = static_cast<double>(moved.size());
}
BENCHMARK(BM_RaceChosenForARaceOfRunners)->Unit(benchmark::kMillisecond);

void BM_NextErrorUpdateFirst(benchmark::State& state) {
  Window& w = TheWindow();
  w.frame->GetClientList().ClearSelection();
  w.frame->GetClientList().SelectRow(0);
  for (auto _ : state) {
    // Any change of the runners makes the next update search again.
    w.View().MarkItemChanged(*static_cast<CItem*>(w.View().GetListCtrl().GetRowData(0)));
    benchmark::DoNotOptimize(w.View().OnUpdateNextDozRunnerInError());
  }
  state.counters["rows"] = w.View().GetRowCount();
}
BENCHMARK(BM_NextErrorUpdateFirst)->Unit(benchmark::kMillisecond);

void BM_NextErrorUpdateRepeated(benchmark::State& state) {
  Window& w = TheWindow();
  w.frame->GetClientList().ClearSelection();
  w.frame->GetClientList().SelectRow(0);
  static_cast<void>(w.View().OnUpdateNextDozRunnerInError());
  for (auto _ : state) benchmark::DoNotOptimize(w.View().OnUpdateNextDozRunnerInError());
}
BENCHMARK(BM_NextErrorUpdateRepeated)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // A data root of its own: the main window's settings go there, not into the user's.
  return bench::RunInOwnDataRoot(argc, argv);
}
