// The timing program's capture, from the moment a bib is entered (the time taken) to the moment
// the whole "AddDozClock" line was read by a peer on loopback: the main window in the headless
// window system, the run detection file and the log file written on disk as in a race, the
// duplicate test over every bib recorded so far.
//
// After the table the program prints the 50th and 99th percentiles of that time (goal: p99
// under 2 ms).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench_line_peer.h"
#include "platform/sockets.h"
#include "timer/timer_services.h"
#include "timer/timing_link.h"
#include "timer/winkestrum_app.h"
#include "timer/winkestrum_dlg.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using bench_line_peer::Clock;
using vantorix::CWinKestrumDlg;

using bench_line_peer::Peer;

Peer* g_peer = nullptr;
ui::headless::HeadlessBackend* g_ui = nullptr;
CWinKestrumDlg* g_main = nullptr;
std::vector<double> g_latencyMs;
int32_t g_nextBib = 1;

void BM_RecordDetectionToPeer(benchmark::State& state) {
  for (auto _ : state) {
    const std::string bib = std::to_string(g_nextBib++);
    g_main->SetItemText(CWinKestrumDlg::IDC_BIB, "");
    static_cast<void>(g_main->UserType(CWinKestrumDlg::IDC_BIB, bib));
    const size_t expected = g_peer->Count() + 1;
    const auto start = Clock::now();
    static_cast<void>(g_main->PressEnter());
    while (g_peer->Count() < expected) std::this_thread::yield();
    const auto took = g_peer->At(expected - 1) - start;
    g_latencyMs.push_back(std::chrono::duration<double, std::milli>(took).count());
    g_ui->RunPostedCalls();
  }
}
BENCHMARK(BM_RecordDetectionToPeer)->Iterations(3000)->Unit(benchmark::kMicrosecond);

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char root[] = "/tmp/vantorix-bench-XXXXXX";
  if (mkdtemp(root) == nullptr) return 1;
  setenv("RIMBO_DATA_ROOT", root, 1);
  setenv("XDG_RUNTIME_DIR", root, 1);
  vantorix::SetProgramFolder(root);
  int result = 0;
  {
    Peer peer;
    g_peer = &peer;
    ui::headless::HeadlessBackend backend;
    ui::ScopedBackend installed(backend);
    g_ui = &backend;
    const std::string data = std::string(root) + "/Taluvek/Vantorix";
    std::filesystem::create_directories(data);
    vantorix::SetSettingsFile(data + "/Vantorix.ini");
    if (!vantorix::WriteSettingInt("DirectConnection", "Port", peer.Port())) return 1;
    vantorix::CWinKestrumApp app;
    backend.QueueDialog(CWinKestrumDlg::IDD, [&](ui::Dialog& dlg) {
      auto& main = dynamic_cast<CWinKestrumDlg&>(dlg);
      g_main = &main;
      static_cast<void>(main.UserClick(CWinKestrumDlg::IDC_DIRECT_CONNECTION));
      const auto until = Clock::now() + std::chrono::seconds(10);
      while (!vantorix::IsTimingLinkConnected() && Clock::now() < until) {
        backend.RunPostedCalls();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      backend.RunPostedCalls();
      if (!vantorix::IsTimingLinkConnected()) {
        std::fprintf(stderr, "no connection to the peer\n");
        result = 1;
      } else {
        benchmark::RunSpecifiedBenchmarks();
      }
      backend.QueueAnswer(ui::IDYES, "Souhaitez vraiment quitter Vantorix ?");
      static_cast<void>(main.PressEscape());
    });
    static_cast<void>(app.InitInstance());
    static_cast<void>(app.ExitInstance());
    g_main = nullptr;
  }
  benchmark::Shutdown();
  if (!g_latencyMs.empty())
    std::printf(
        "bib entered to line read: p50 %.3f ms, p99 %.3f ms over %zu detections (goal: p99 "
        "under 2 ms)\n",
        Percentile(g_latencyMs, 0.50), Percentile(g_latencyMs, 0.99), g_latencyMs.size());
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return result;
}
