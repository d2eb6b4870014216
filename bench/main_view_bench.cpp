// The main view over the 60,000-runner competition, without a display: the runner list filled
// again (rows and one sort), a switch of the race filter, a header click sorting by rank, header
// clicks on every kind of column with every row selected, the runner sheets' copies made at
// "Imprimer", a runner search that wraps round the list, and 10,000 selected rows removed at
// once.

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_data_root.h"
#include "bench_window.h"
#include "controls/balloon_help.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "operations/document_dialogs.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using Window = bench::HeadlessMainWindow;

Window& TheWindow() {
  static Window window;
  return window;
}

void BM_RefillRunnerList(benchmark::State& state) {
  Window& w = TheWindow();
  for (auto _ : state) {
    w.View().RefillList(kViewRunners);
    benchmark::DoNotOptimize(w.View().GetListCtrl().GetRowCount());
  }
  state.counters["rows"] = w.View().GetListCtrl().GetRowCount();
}
BENCHMARK(BM_RefillRunnerList)->Unit(benchmark::kMillisecond);

void BM_RaceFilterSwitch(benchmark::State& state) {
  Window& w = TheWindow();
  CCourse* race = w.competition.m_doc.GetCourseList()[3].get();
  bool filtered = false;
  for (auto _ : state) {
    filtered = !filtered;
    w.View().SetRaceFilter(filtered ? race : nullptr);
    w.View().OnCbCourseChange();
  }
  w.View().SetRaceFilter(nullptr);
  w.View().RefillList(kViewRunners);
}
BENCHMARK(BM_RaceFilterSwitch)->Unit(benchmark::kMillisecond);

// From row 1 forward to the only runner of its name, at row 0: every row once, then row 0.
void BM_FindRunnerWrapping(benchmark::State& state) {
  Window& w = TheWindow();
  CAppListCtrl& list = w.View().GetListCtrl();
  CItem* first = static_cast<CItem*>(list.GetRowData(0));
  static_cast<CRunner*>(first)->m_strLastName = "ZZUNIQUE";
  for (auto _ : state) {
    w.frame->GetClientList().ClearSelection();
    w.frame->GetClientList().SelectRow(1);
    w.View().OnFindRunner("zzunique", true);
    state.PauseTiming();
    CBalloonHelp::CloseAllBalloons();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FindRunnerWrapping)->Unit(benchmark::kMillisecond);

// A header click on the rank column, one row selected, as the user sorts the list: the sort and
// the detection-error check of the new selection. /0: on unchanged data (the click turns the
// order round); /1: a runner changed before each click (a whole sort).
void BM_HeaderClickSort(benchmark::State& state) {
  Window& w = TheWindow();
  w.View().RefillList(kViewRunners);
  CAppListCtrl& list = w.View().GetListCtrl();
  CItem* runner = static_cast<CItem*>(list.GetRowData(0));
  const bool changed = state.range(0) != 0;
  bool ascending = true;
  for (auto _ : state) {
    if (changed) w.View().MarkItemChanged(*runner);
    w.frame->GetClientList().ClearSelection();
    w.frame->GetClientList().SelectRow(0);
    ascending = !ascending;
    list.SortByColumn(0, ascending);
    benchmark::DoNotOptimize(w.View().OnUpdateNextDozRunnerInError());
  }
}
BENCHMARK(BM_HeaderClickSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A header click with every row selected (Ctrl+A), as the user sorts the whole list while the
// detections come in: the click on the list's header, the sort, the selection set again on the
// sorted rows and the view's notice of it (the commands, the first runner's detection check).
// A runner changed before each click, as a detection changes one: every click sorts afresh.
// The argument is the column: 0 rank, 1 name, 15 passings, 16 detection check, 17 start
// passing, 23 category, 28 birth date, 31 club, 33 town, 39 the first user field.
void BM_HeaderClickAllSelected(benchmark::State& state) {
  Window& w = TheWindow();
  CRimboDoc& doc = w.competition.m_doc;
  const int32_t hadDetections = doc.m_bHasDetections;
  doc.m_bHasDetections = 1;
  w.View().RefillList(kViewRunners);
  CAppListCtrl& list = w.View().GetListCtrl();
  ui::ListControl& control = w.frame->GetClientList();
  const auto columnId = static_cast<int32_t>(state.range(0));
  for (int32_t i = 0; i < list.GetColumnDescCount(); ++i) {
    if (list.GetColumnDesc(i).columnId == columnId && list.GetColumnDesc(i).position < 0)
      list.OnColumnMenuCommand(CAppListCtrl::kCmdFirstColumn + i);  // the header's column menu
  }
  const int32_t position = list.FindColumnById(columnId).position;
  const platform::Rect cell = control.GetHeaderCellRect(position);
  const platform::Point at{(cell.left + cell.right) / 2, cell.top + 8};
  static_cast<void>(w.frame->UserKey(ui::ACC_CTRL, 'A'));
  int64_t notices = 0;
  const std::function<void()> viewNotice = control.onSelectionChanged;
  control.onSelectionChanged = [&notices, &viewNotice] {
    ++notices;
    viewNotice();
  };
  CItem* runner = static_cast<CItem*>(list.GetRowData(0));
  for (auto _ : state) {
    w.View().MarkItemChanged(*runner);
    control.UserClickHeader(position, at);
  }
  control.onSelectionChanged = viewNotice;
  state.counters["notices_a_click"] =
      static_cast<double>(notices) / static_cast<double>(state.iterations());
  state.counters["selected"] = control.GetSelectedCount();
  doc.m_bHasDetections = hadDetections;
  control.ClearSelection();
}
BENCHMARK(BM_HeaderClickAllSelected)
    ->Arg(0)
    ->Arg(1)
    ->Arg(15)
    ->Arg(16)
    ->Arg(17)
    ->Arg(23)
    ->Arg(28)
    ->Arg(31)
    ->Arg(33)
    ->Arg(39)
    ->Unit(benchmark::kMillisecond);

// The runner sheets' "Imprimer": every runner copied, ranked and sorted under the competition
// lock (the span the lock is held); the dialog itself opened before any of it.
class SheetCopies : public ICompetitionDialogs {
 public:
  explicit SheetCopies(benchmark::State& state) : m_state(state) {}
  void PrintRunnerSheets(CRimboDoc& /*doc*/, const RunnerSheetCopier& makeCopies,
                         const RunnerSheetTarget& /*target*/) override {
    CRunnerList copies;
    m_state.ResumeTiming();
    benchmark::DoNotOptimize(makeCopies(copies));
    m_state.PauseTiming();
    copied = copies.size();
  }
  size_t copied = 0;

 private:
  benchmark::State& m_state;
};

void BM_RunnerSheetsCopiesAtPrint(benchmark::State& state) {
  Window& w = TheWindow();
  SheetCopies dialogs(state);
  SetCompetitionDialogs(&dialogs);
  for (auto _ : state) {
    state.PauseTiming();
    w.competition.m_doc.OnRunnerForm();
    state.ResumeTiming();
  }
  SetCompetitionDialogs(nullptr);
  state.counters["runners"] = static_cast<double>(dialogs.copied);
}
BENCHMARK(BM_RunnerSheetsCopiesAtPrint)->Unit(benchmark::kMillisecond);

void BM_RemoveTenThousandSelectedRows(benchmark::State& state) {
  Window& w = TheWindow();
  for (auto _ : state) {
    state.PauseTiming();
    w.View().RefillList(kViewRunners);
    CAppListCtrl& list = w.View().GetListCtrl();
    std::vector<CItem*> selected;
    for (int32_t row = 0; row < list.GetRowCount() && selected.size() < 10000; row += 6)
      selected.push_back(static_cast<CItem*>(list.GetRowData(row)));
    w.View().SelectObjects(selected);
    state.ResumeTiming();
    w.View().RemoveObjectRows(selected);
  }
}
BENCHMARK(BM_RemoveTenThousandSelectedRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A data root of its own: the main window's settings go there, not into the user's.
  return bench::RunInOwnDataRoot(argc, argv);
}
