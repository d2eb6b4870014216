// The main window and its view of the competition of 60,000 generated runners, headless, with
// the detection link over loopback:
// - a client sends 5,000 "AddDozClock" lines while the user-interface thread runs its queue
//   and its timers on real time, with "DirectRecomputeInactive" at 0 and at 5: the re-rankings
//   counted (goal: one after the burst at 5) and the user-interface time of one re-ranking with
//   the redraw of the rows on screen (goal: within the ranking bench's figure and one frame);
// - the 1 s pass of scheduled refusals and changed rows with 200 marked runners (goal < 1 ms);
// - the status panes' update with 20,000 rows selected (goal < 1 ms).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_competition.h"
#include "bench_data_root.h"
#include "detections/detection_queue.h"
#include "detections/result_lines.h"
#include "detections/servers.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "mainwindow/view_timers.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "services/paths.h"
#include "services/settings.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string DetectionLine(int n) {
  static const char* kDetectors[] = {"S", "I1", "I2", "A"};
  const int bib = n % bench::kRunners + 1;
  const int seconds = 9 * 3600 + n % 36000;
  char line[128];
  std::snprintf(line, sizeof line, "AddDozClock(%04d\t%s\t%d\t01\t%02d:%02d:%02d.%02d)\r\n",
                n % 10000, kDetectors[n % 4], bib, seconds / 3600, seconds / 60 % 60,
                seconds % 60, n % 100);
  return line;
}

ui::headless::HeadlessBackend* g_backend = nullptr;
CMainFrame* g_frame = nullptr;
CRimboView* g_view = nullptr;
uint16_t g_port = 0;
int g_line = 0;

// The user-interface thread's turn: posted calls, then the timers on the time that passed.
void RunUiThread(Clock::time_point& last) {
  g_backend->RunPostedCalls();
  const auto now = Clock::now();
  g_backend->AdvanceTime(std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
  last += std::chrono::duration_cast<std::chrono::milliseconds>(now - last);
}

void BM_BurstOf5000Detections(benchmark::State& state) {
  g_nDirectRecomputeInactive = static_cast<int32_t>(state.range(0));
  std::error_code error;
  platform::UniqueFd fd(platform::ConnectTcpLoopback(g_port, error));
  if (fd.Get() < 0) {
    state.SkipWithError("cannot connect");
    return;
  }
  double rankings = 0;
  double rankingMs = 0;
  double burstUiMs = 0;
  for (auto _ : state) {
    const int before = g_view->GetTimers().GetRecomputeCount();
    auto last = Clock::now();
    int answers = 0;
    double uiSeconds = 0;
    for (int sent = 0; sent < 5000; sent += 50) {
      std::string batch;
      for (int i = 0; i < 50; ++i) batch += DetectionLine(g_line++);
      if (!platform::SendAll(fd.Get(), batch, error)) {
        state.SkipWithError("send failed");
        return;
      }
      const int wanted = sent + 50;
      while (answers < wanted) {
        std::vector<platform::PollEntry> entries = {{.fd = fd.Get(), .wantRead = true}};
        if (platform::WaitForEvents(entries, 5, error) > 0) {
          char chunk[65536];
          const auto got = platform::ReceiveSome(fd.Get(), chunk, sizeof chunk, error);
          if (!got || *got == 0) {
            state.SkipWithError("connection ended");
            return;
          }
          for (size_t i = 0; i < *got; ++i) answers += chunk[i] == '\n';
        }
        const auto start = Clock::now();
        RunUiThread(last);
        uiSeconds += std::chrono::duration<double>(Clock::now() - start).count();
      }
    }
    // The detections pause: the deferred re-ranking comes, with the rows on screen redrawn.
    g_backend->RunPostedCalls();
    const auto start = Clock::now();
    g_backend->AdvanceTime(std::chrono::milliseconds(g_nDirectRecomputeInactive * 1000 + 30));
    rankingMs = std::chrono::duration<double>(Clock::now() - start).count() * 1000.0;
    rankings = g_view->GetTimers().GetRecomputeCount() - before;
    burstUiMs = uiSeconds * 1000.0;
  }
  state.counters["rankings"] = rankings;
  state.counters["ranking_ms"] = rankingMs;
  state.counters["burst_ui_ms"] = burstUiMs;
}

void BM_MarkedRowPass(benchmark::State& state) {
  CRimboDoc& doc = bench::TheCompetition().m_doc;
  for (auto _ : state) {
    state.PauseTiming();
    // 200 runners changed by detections, the first ten of them on screen.
    for (int i = 0; i < 200; ++i) {
      g_view->MarkItemChanged(*doc.GetRunnerList()[static_cast<size_t>(i < 10 ? i : i * 300)]);
    }
    state.ResumeTiming();
    g_view->OnRowRepaintTimer();
  }
}

void BM_StatusPanesWith20000Selected(benchmark::State& state) {
  g_view->SelectRow(-1, false);
  for (int32_t row = 0; row < 20000; ++row) g_view->SelectRow(row * 3, true);
  for (auto _ : state) g_frame->UpdateStatusPanes();
  benchmark::DoNotOptimize(g_frame->GetStatusText(kPaneCount));
  if (g_frame->GetStatusText(kPaneCount).find("(20000 sel)") == std::string::npos) {
    state.SkipWithError("the selection did not reach the pane");
  }
}

BENCHMARK(BM_BurstOf5000Detections)
    ->Arg(0)
    ->Arg(5)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkedRowPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusPanesWith20000Selected)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // A data root of its own: the run's log and settings go there, not into the user's.
  const bench::DataRoot root;
  if (!root.Made()) return 1;

  benchmark::Initialize(&argc, argv);
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed(backend);
  g_backend = &backend;
  bench::TheCompetition();  // built before the window, which shows it
  // The main window with its view of every runner, as the program shows it.
  CMainFrame frame;
  g_frame = &frame;
  g_view = frame.GetView();
  if (!frame.Create() || g_view == nullptr) return 1;
  g_view->OnInitialUpdate();
  backend.RunPostedCalls();
  if (!StartDetectionServer(0)) return 1;
  g_port = GetDetectionServerPort();
  StartDetectionProcessingThread();

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  StopDetectionProcessingThread();
  StopDetectionServer();
  return 0;
}
