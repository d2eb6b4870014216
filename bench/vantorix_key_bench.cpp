// The timing program's bib entry in its real window (the wx backend; run it under xvfb-run):
// the bib typed into the edit and the Return key sent through the toolkit's input simulator, as
// a keyboard sends them, timed from the Return key until the whole "AddDozClock" line was read
// by a peer on loopback.
//
// After the table the program prints the 50th and 99th percentiles of that time, and of the
// part after the simulator's call returned (goal: p99 under 16 ms, one frame). The simulator's
// call itself blocks some 40 ms a key before the program sees the key; the second figure is
// what the timing program takes from there.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/uiaction.h>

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
#include "ui/services.h"
#include "ui/wx/wx_backend.h"

namespace {

using bench_line_peer::Clock;
using vantorix::CWinKestrumDlg;

using bench_line_peer::Peer;

Peer* g_peer = nullptr;
CWinKestrumDlg* g_main = nullptr;
std::vector<double> g_latencyMs;
std::vector<double> g_afterSimulatorMs;
int32_t g_nextBib = 1;
bool g_lost = false;

void BM_ReturnKeyToPeer(benchmark::State& state) {
  wxUIActionSimulator keyboard;
  for (auto _ : state) {
    const std::string bib = std::to_string(g_nextBib++);
    for (const char digit : bib) keyboard.Char(digit);
    // The digits are in the edit before the Return key is timed.
    ui::wx::ProcessEventsUntil(
        [&] { return g_main->GetItemText(CWinKestrumDlg::IDC_BIB) == bib; },
        std::chrono::seconds(10));
    const size_t expected = g_peer->Count() + 1;
    const auto start = Clock::now();
    keyboard.Char(WXK_RETURN);
    const auto returned = Clock::now();
    if (!ui::wx::ProcessEventsUntil([&] { return g_peer->Count() >= expected; },
                                    std::chrono::seconds(10))) {
      g_lost = true;
      state.SkipWithError("the line never reached the peer");
      break;
    }
    const auto took = g_peer->At(expected - 1) - start;
    g_latencyMs.push_back(std::chrono::duration<double, std::milli>(took).count());
    // A line already read when the call returned counts as nothing after it.
    const auto after = g_peer->At(expected - 1) - returned;
    g_afterSimulatorMs.push_back(
        std::max(0.0, std::chrono::duration<double, std::milli>(after).count()));
  }
}
BENCHMARK(BM_ReturnKeyToPeer)->Iterations(100)->Unit(benchmark::kMicrosecond);

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * values.size()));
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "a display is needed: run it under xvfb-run\n");
    return 1;
  }
  int wxArgc = 1;
  char name[] = "vantorix_key_bench";
  char* wxArgv[] = {name, nullptr};
  if (!ui::wx::Initialize(wxArgc, wxArgv)) return 1;
  benchmark::Initialize(&argc, argv);
  char root[] = "/tmp/vantorix-key-bench-XXXXXX";
  if (mkdtemp(root) == nullptr) return 1;
  setenv("RIMBO_DATA_ROOT", root, 1);
  setenv("XDG_RUNTIME_DIR", root, 1);
  vantorix::SetProgramFolder(root);
  int result = 0;
  {
    Peer peer;
    g_peer = &peer;
    const std::string data = std::string(root) + "/Taluvek/Vantorix";
    std::filesystem::create_directories(data);
    vantorix::SetSettingsFile(data + "/Vantorix.ini");
    // The bibs repeat no check of duplicates; the beep is off (a display without a sound card).
    if (!vantorix::WriteSettingInt("DirectConnection", "Port", peer.Port()) ||
        !vantorix::WriteSettingInt("Settings", "BForbidDuplicates", 0) ||
        !vantorix::WriteSettingInt("Settings", "BBeepTime", 0))
      return 1;
    vantorix::CWinKestrumApp app;
    // Runs inside the main window's own loop, once it is on screen.
    ui::PostToUiThread([&] {
      CWinKestrumDlg* main = app.GetMainWnd();
      g_main = main;
      if (main == nullptr) {
        result = 1;
        return;
      }
      static_cast<void>(main->UserClick(CWinKestrumDlg::IDC_DIRECT_CONNECTION));
      if (!ui::wx::ProcessEventsUntil([] { return vantorix::IsTimingLinkConnected(); },
                                      std::chrono::seconds(10))) {
        std::fprintf(stderr, "no connection to the peer\n");
        result = 1;
      } else {
        // Without a window manager the keyboard goes where the pointer is.
        const platform::Rect bib = main->GetControlRect(CWinKestrumDlg::IDC_BIB);
        const platform::Point at =
            main->ClientToScreen({(bib.left + bib.right) / 2, (bib.top + bib.bottom) / 2});
        wxUIActionSimulator pointer;
        pointer.MouseMove(at.x, at.y);
        pointer.MouseClick();
        ui::wx::ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(300));
        benchmark::RunSpecifiedBenchmarks();
        if (g_lost) result = 1;
      }
      main->EndDialog(ui::IDCANCEL);
    });
    static_cast<void>(app.InitInstance());
    static_cast<void>(app.ExitInstance());
    g_main = nullptr;
  }
  benchmark::Shutdown();
  if (!g_latencyMs.empty()) {
    std::printf("Return key to line read: p50 %.3f ms, p99 %.3f ms over %zu detections\n",
                Percentile(g_latencyMs, 0.50), Percentile(g_latencyMs, 0.99), g_latencyMs.size());
    std::printf(
        "after the simulator's call returned: p50 %.3f ms, p99 %.3f ms (goal: p99 under 16 ms)\n",
        Percentile(g_afterSimulatorMs, 0.50), Percentile(g_afterSimulatorMs, 0.99));
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  ui::wx::Shutdown();
  return result;
}
