// The timing program's replay window sending a detection file to rimbo32's detection server (the
// test's host process, a generated competition of 2,000 runners), the main window and the replay
// window in the headless window system:
//   - BM_ReplayTurbo20ms: "50 par seconde" with Turbo, its timer run by the real clock: lines sent
//     per second from Play to the last answer read (nominal 150; goal at least 142), every line
//     answered;
//   - BM_SendNextBackToBack: "Envoyer Suivante" clicked back to back, the answers read: the
//     ceiling of the link (goal 2,000 lines per second);
//   - BM_LoadSortDeduplicate: a file of 100,000 lines read, sorted and rid of its doubles (goal
//     under 1 s).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "timer/detection_host.h"
#include "timer/dlg_replay.h"
#include "timer/replay_list.h"
#include "timer/timer_services.h"
#include "timer/timing_link.h"
#include "timer/winkestrum_app.h"
#include "timer/winkestrum_dlg.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using Clock = std::chrono::steady_clock;
using vantorix::CDlgReplay;
using vantorix::CWinKestrumDlg;
using R = CDlgReplay;

constexpr int kRunners = 2000;
constexpr int kBigFileLines = 100000;

ui::headless::HeadlessBackend* g_ui = nullptr;
CWinKestrumDlg* g_main = nullptr;
CDlgReplay* g_replay = nullptr;
std::string g_bigFile;

// "n\t31\tbib\t1\ttime" for each runner, a tenth of a second apart from 10:00, once more every
// tenth line (a double the load removes), the later half first.
void WriteRunFile(const std::string& path, int lines) {
  std::ofstream out(path, std::ios::binary);
  char line[96];
  for (int i = 0; i < lines; ++i) {
    const int n = (i + lines / 2) % lines;
    const int tenths = 36000 * 10 + n;
    std::snprintf(line, sizeof line, "%d\t31\t%d\t1\t%02d:%02d:%02d.%d0\n", i + 1, n % kRunners + 1,
                  tenths / 36000, tenths / 600 % 60, tenths / 10 % 60, tenths % 10);
    out << line;
    if (i % 10 == 0) out << line;
  }
}

void RunPosted() { g_ui->RunPostedCalls(); }

// Waits until the summary holds `rows` rows (one per answer); false after 30 s.
bool WaitForAnswers(size_t rows) {
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (g_main->GetSummaryRows().GetCount() < rows) {
    if (Clock::now() > until) return false;
    RunPosted();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void StartOver() {
  static_cast<void>(g_main->UserClick(CWinKestrumDlg::IDC_CLEAR_SUMMARY));
  static_cast<void>(g_replay->UserClick(R::IDC_REWIND));
}

void SelectRate(int32_t ms) {
  for (int32_t i = 0; i < g_replay->GetCount(R::IDC_FREQUENCY); ++i)
    if (g_replay->GetItemData(R::IDC_FREQUENCY, i) == ms)
      static_cast<void>(g_replay->UserSelect(R::IDC_FREQUENCY, i));
}

void BM_ReplayTurbo20ms(benchmark::State& state) {
  const int lines = g_replay->GetCount(R::IDC_DETECTIONS);
  for (auto _ : state) {
    StartOver();
    SelectRate(20);
    if (g_replay->GetCheck(R::IDC_TURBO) == 0)
      static_cast<void>(g_replay->UserClick(R::IDC_TURBO));
    const auto start = Clock::now();
    static_cast<void>(g_replay->UserClick(R::IDC_PLAY));
    // The timer's clock follows the real one.
    auto due = start;
    while (g_replay->IsPlaying()) {
      due += std::chrono::milliseconds(20);
      while (Clock::now() < due) {
        RunPosted();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      g_ui->AdvanceTime(std::chrono::milliseconds(20));
    }
    const bool answered = WaitForAnswers(static_cast<size_t>(lines));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["lines_per_s"] = lines / seconds;
    state.counters["answered"] = static_cast<double>(g_main->GetSummaryRows().GetCount());
    if (!answered) state.SkipWithError("not every line was answered");
  }
}
BENCHMARK(BM_ReplayTurbo20ms)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SendNextBackToBack(benchmark::State& state) {
  const int lines = g_replay->GetCount(R::IDC_DETECTIONS);
  for (auto _ : state) {
    StartOver();
    const auto start = Clock::now();
    for (int i = 0; i < lines; ++i) static_cast<void>(g_replay->UserClick(R::IDC_SEND_NEXT));
    const bool answered = WaitForAnswers(static_cast<size_t>(lines));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["lines_per_s"] = lines / seconds;
    state.counters["answered"] = static_cast<double>(g_main->GetSummaryRows().GetCount());
    if (!answered) state.SkipWithError("not every line was answered");
  }
}
BENCHMARK(BM_SendNextBackToBack)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadSortDeduplicate(benchmark::State& state) {
  for (auto _ : state) {
    const vantorix::CReplayLoad load = vantorix::LoadDetectionFile(g_bigFile);
    benchmark::DoNotOptimize(load.m_records.size());
    state.counters["listed"] = static_cast<double>(load.m_records.size());
  }
}
BENCHMARK(BM_LoadSortDeduplicate)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char root[] = "/tmp/vantorix-replay-bench-XXXXXX";
  if (mkdtemp(root) == nullptr) return 1;
  setenv("RIMBO_DATA_ROOT", root, 1);
  setenv("XDG_RUNTIME_DIR", root, 1);
  vantorix::SetProgramFolder(root);
  int result = 0;
  {
    timer_test::Host host(std::string(root) + "/course.zel", root, 0,
                          {"--new", std::to_string(kRunners), "31"});
    if (host.Port() <= 0) {
      std::fprintf(stderr, "the detection server did not start\n");
      return 1;
    }
    const std::string replayFile = std::string(root) + "/replay.doz";
    WriteRunFile(replayFile, kRunners);
    g_bigFile = std::string(root) + "/big.doz";
    WriteRunFile(g_bigFile, kBigFileLines);

    ui::headless::HeadlessBackend backend;
    ui::ScopedBackend installed(backend);
    g_ui = &backend;
    const std::string data = std::string(root) + "/Taluvek/Vantorix";
    std::filesystem::create_directories(data);
    vantorix::SetSettingsFile(data + "/Vantorix.ini");
    if (!vantorix::WriteSettingInt("DirectConnection", "Port", host.Port()) ||
        !vantorix::WriteSettingString("Replay", "ReplayFile", replayFile))
      return 1;
    vantorix::CWinKestrumApp app;
    backend.QueueDialog(CWinKestrumDlg::IDD, [&](ui::Dialog& dlg) {
      auto& main = dynamic_cast<CWinKestrumDlg&>(dlg);
      g_main = &main;
      static_cast<void>(main.UserClick(CWinKestrumDlg::IDC_DIRECT_CONNECTION));
      const auto until = Clock::now() + std::chrono::seconds(10);
      while (!vantorix::IsTimingLinkConnected() && Clock::now() < until) {
        RunPosted();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      static_cast<void>(main.UserClick(CWinKestrumDlg::IDC_REPLAY));
      backend.AdvanceTime(std::chrono::milliseconds(300));
      g_replay = main.GetReplayWindow();
      if (!vantorix::IsTimingLinkConnected() || g_replay == nullptr ||
          g_replay->GetCount(R::IDC_DETECTIONS) != kRunners) {
        std::fprintf(stderr, "no connection to the server or no file listed\n");
        result = 1;
      } else {
        // The answers to the connection's requests are in before the measures start.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        RunPosted();
        benchmark::RunSpecifiedBenchmarks();
      }
      backend.QueueAnswer(ui::IDYES, "Souhaitez vraiment quitter Vantorix ?");
      static_cast<void>(main.PressEscape());
    });
    static_cast<void>(app.InitInstance());
    static_cast<void>(app.ExitInstance());
    g_main = nullptr;
    g_replay = nullptr;
  }
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return result;
}
