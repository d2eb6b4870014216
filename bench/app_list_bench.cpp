// The runner list of 60,000 runners on screen: one page painted (into an off-screen surface,
// and by the list's own window on screen), page-down scrolling, sorting by name and by time,
// and sizing a column by its widest text. Needs a display (xvfb-run). Goal: a page under 16 ms.

#include <benchmark/benchmark.h>
#include <wx/font.h>
#include <wx/settings.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mainwindow/app_list_ctrl.h"
#include "model/chrono.h"
#include "model/runner.h"
#include "ui/frame.h"
#include "ui/services.h"
#include "ui/wx/wx_backend.h"
#include "ui/wx/wx_internal.h"
#include "ui/wx/wx_list.h"
#include "ui/wx/wx_surface.h"

namespace {

using namespace std::chrono_literals;

constexpr int kRunners = 60000;

class ListFrame : public ui::Frame {
 protected:
  bool OnCommand(int32_t) override { return true; }
  bool OnCloseRequest() override { return true; }
};

struct Fixture {
  Fixture() {
    std::mt19937 random(7);
    for (int i = 0; i < kRunners; ++i) {
      runners.push_back(std::make_unique<CRunner>(true));
      CRunner& r = *runners.back();
      r.m_nBib = i + 1;
      r.m_strLastName = "Coureur" + std::to_string(random() % 20000);
      r.m_strFirstName = i % 2 ? "Anne" : "Paul";
      r.EditDetails().m_strTown = i % 3 ? "Quimper" : "Brest";
      r.m_wSex = static_cast<uint16_t>(i % 2);
      CChrono handicap;
      handicap.SetFromSeconds(static_cast<double>(random() % 36000));
      r.SetHandicap(handicap);
    }
    frame.MoveWindow({0, 0, 1200, 900});
    ui::ListControl& list = frame.GetClientList();
    ctrl.Attach(list);
    const int32_t ids[] = {0, 2, 1, 26, 29, 33, 10, 16, 20, 3, 6, 9};
    const float rules[] = {60, 60, -1, 40, 50, 0, 40, 50, 90, 40, 40, 40};
    for (int32_t i = 0; i < 12; ++i) {
      CAppListColumnDesc d(ids[i], "Colonne" + std::to_string(i), 2, 0, nullptr, i == 9 ? 0 : -1,
                           true, true);
      d.widthRule = rules[i];
      ctrl.AddColumn(i, d, true);
    }
    for (auto& r : runners) ctrl.AppendRow(r.get());
    frame.Create();
    ui::wx::WaitUntilShown(frame, 10s);
    ctrl.AdjustColumnWidths();
  }
  std::vector<std::unique_ptr<CRunner>> runners;
  ListFrame frame;
  CAppListCtrl ctrl;
};

// Made on first use, let go before the window system ends.
std::unique_ptr<Fixture> g_fixture;

Fixture& Get() {
  if (!g_fixture) g_fixture = std::make_unique<Fixture>();
  return *g_fixture;
}

void PaintPage(Fixture& f) {
  ui::ListControl& list = f.frame.GetClientList();
  const platform::Size size = list.GetMetrics().client;
  ui::wx::WxMemorySurface surface(size.cx, size.cy, *wxNORMAL_FONT);
  list.Paint(surface, {0, 0, size.cx, size.cy});
}

void BM_PaintOnePage(benchmark::State& state) {
  Fixture& f = Get();
  for (auto _ : state) PaintPage(f);
}
BENCHMARK(BM_PaintOnePage)->Unit(benchmark::kMillisecond);

// The list's own window painted on screen by the window system, as the user sees it: the whole
// window invalidated, then its paint handled before the call returns (CPU time of the process).
ui::wx::WxListView* OnScreenList(Fixture& f) {
  wxWindow* frame = ui::wx::WxWindowOf(&f.frame);
  if (frame == nullptr) return nullptr;
  for (wxWindow* child : frame->GetChildren()) {
    if (auto* view = dynamic_cast<ui::wx::WxListView*>(child)) return view;
  }
  return nullptr;
}

void BM_PaintOnePageOnScreen(benchmark::State& state) {
  Fixture& f = Get();
  ui::wx::WxListView* view = OnScreenList(f);
  if (view == nullptr) {
    state.SkipWithError("no list window");
    return;
  }
  for (auto _ : state) {
    view->Refresh(false);
    view->Update();
  }
}
BENCHMARK(BM_PaintOnePageOnScreen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_PageDown(benchmark::State& state) {
  Fixture& f = Get();
  ui::ListControl& list = f.frame.GetClientList();
  for (auto _ : state) {
    int32_t top = list.GetTopRow() + list.GetCountPerPage();
    if (top >= kRunners - list.GetCountPerPage()) top = 0;
    list.SetTopRow(top);
    PaintPage(f);
  }
}
BENCHMARK(BM_PageDown)->Unit(benchmark::kMillisecond);

void BM_SortByName(benchmark::State& state) {
  Fixture& f = Get();
  bool ascending = true;
  for (auto _ : state) {
    f.ctrl.SortByColumn(1, ascending);
    ascending = !ascending;
  }
}
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond);

void BM_SortByTime(benchmark::State& state) {
  Fixture& f = Get();
  bool ascending = true;
  for (auto _ : state) {
    f.ctrl.SortByColumn(20, ascending);
    ascending = !ascending;
  }
}
BENCHMARK(BM_SortByTime)->Unit(benchmark::kMillisecond);

void BM_AdjustColumnWidths(benchmark::State& state) {
  Fixture& f = Get();
  for (auto _ : state) f.ctrl.AdjustColumnWidths();
}
BENCHMARK(BM_AdjustColumnWidths)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  int wxArgc = 1;
  char name[] = "app_list_bench";
  char* wxArgv[] = {name, nullptr};
  if (!ui::wx::Initialize(wxArgc, wxArgv)) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_fixture.reset();
  ui::wx::Shutdown();
  return 0;
}
