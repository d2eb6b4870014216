// The competition file opened and saved in the program's window, as the timekeeper does it:
// the benches' competition of 60,000 runners (20 races, 600 clubs) written to a .zel file, then
// the whole program started (its servers, its main window) and the file opened and saved through
// the application's own commands (goals: open under 0.6 s, save under 0.5 s). Each figure runs
// from the command until the window is painted again and its posted work done. With a display
// (DISPLAY set, or under xvfb-run) the window is a real one; without, the window system without
// a display stands in. After the table the program prints the resident memory once the file is
// open, and its peak (goal: under 200 MB).
//
// zel_file_bench gives the file's own share (BM_OpenCompetitionFile, the save ToDisk).

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/rimbo_app.h"
#include "app/startup_tables.h"
#include "bench_competition.h"
#include "document/zel_file.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_view.h"
#include "platform/process.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

#ifdef RIMBO_BENCH_WX
#include "ui/wx/wx_backend.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool g_display = false;
std::string g_file;

// Resident and peak resident memory of the process, in MB (from /proc/self/status).
struct Resident {
  double now = 0;
  double peak = 0;
};

Resident ReadResident() {
  Resident r;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) r.now = std::atof(line.c_str() + 6) / 1024.0;
    if (line.rfind("VmHWM:", 0) == 0) r.peak = std::atof(line.c_str() + 6) / 1024.0;
  }
  return r;
}

// Until the window is idle: what the command posted has run, and the main window has painted.
ui::headless::HeadlessBackend* g_headless = nullptr;

void WaitUntilIdle() {
#ifdef RIMBO_BENCH_WX
  if (g_display) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    ui::PostToUiThread([done] { *done = true; });
    ui::wx::ProcessEventsUntil([&] { return done->load(); }, 60s);
    if (CMainFrame* frame = theApp.GetMainFrame()) ui::wx::WaitUntilShown(*frame, 60s);
    return;
  }
#endif
  if (g_headless != nullptr) g_headless->RunPostedCalls();
}

void BM_OpenInTheWindow(benchmark::State& state) {
  for (auto _ : state) {
    if (!theApp.OpenCompetitionFile(g_file)) {
      state.SkipWithError("the file did not open");
      return;
    }
    WaitUntilIdle();
  }
  state.SetItemsProcessed(state.iterations() * bench::kRunners);
}

void BM_SaveInTheWindow(benchmark::State& state) {
  for (auto _ : state) {
    // What Ctrl+S runs.
    const bool saved = theApp.OnFileSave();
    WaitUntilIdle();
    if (!saved) {
      state.SkipWithError("the file was not saved");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * bench::kRunners);
}

// The competition's file, written by a child process so that the competition it was built from
// takes no room in this one.
bool WriteCompetitionFileOnce(const std::string& path) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    CRimboDoc& doc = bench::TheCompetition().m_doc;
    doc.m_strCompetitionName = "Bench";
    std::string error;
    const bool written = WriteCompetitionFile(doc, path, error);
    if (!written) std::fprintf(stderr, "%s\n", error.c_str());
    _exit(written ? 0 : 1);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program itself starts.
  platform::UseHugePagesForHeap(argv);
  // A data root, a runtime folder and the file of its own, removed at the end; the servers
  // take free ports.
  char pattern[] = "/tmp/rimbo_window_file_bench_XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) return 1;
  const fs::path work = made;
  const fs::path root = work / "root";
  fs::create_directories(root / "Taluvek" / "Rimbo");
  fs::create_directories(work / "run");
  {
    std::ofstream ini(root / "Taluvek" / "Rimbo" / "Rimbo.ini", std::ios::binary);
    ini << "[ResultServer]\r\nPort=0\r\n[DetectServer]\r\nPort=0\r\n";
  }
  setenv("RIMBO_DATA_ROOT", root.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (work / "run").c_str(), 1);
  // TMPDIR sets the folder of the file (another disk); it goes in the bench's folder otherwise.
  const char* tmp = std::getenv("TMPDIR");
  g_file = ((tmp != nullptr && *tmp != 0) ? fs::path(tmp) : work) / "window_file_bench.zel";
  if (!WriteCompetitionFileOnce(g_file)) return 1;

  benchmark::Initialize(&argc, argv);
  std::unique_ptr<ui::headless::HeadlessBackend> headless;
  std::unique_ptr<ui::ScopedBackend> installed;
#ifdef RIMBO_BENCH_WX
  g_display = std::getenv("DISPLAY") != nullptr;
  int wxArgc = 1;
  char name[] = "window_file_bench";
  char* wxArgv[] = {name, nullptr};
  if (g_display && !ui::wx::Initialize(wxArgc, wxArgv)) return 1;
#endif
  if (!g_display) {
    headless = std::make_unique<ui::headless::HeadlessBackend>(
        ui::headless::HeadlessBackend::Mode::DefaultAnswers);
    installed = std::make_unique<ui::ScopedBackend>(*headless);
    g_headless = headless.get();
  }
  InitStartupTables();
  int code = 0;
  if (theApp.InitInstance({})) {
    theApp.CloseSplash();
    WaitUntilIdle();
    // The first open, outside the figures: the resident memory of the program with the file open.
    const Resident started = ReadResident();
    if (!theApp.OpenCompetitionFile(g_file)) {
      code = 1;
    } else {
      WaitUntilIdle();
      const Resident opened = ReadResident();
      benchmark::RegisterBenchmark("BM_OpenInTheWindow", BM_OpenInTheWindow)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1)
          ->Repetitions(5);
      benchmark::RegisterBenchmark("BM_SaveInTheWindow", BM_SaveInTheWindow)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1)
          ->Repetitions(5);
      benchmark::RunSpecifiedBenchmarks();
      const Resident after = ReadResident();
      std::printf("\nResident memory of the program with the file of %d runners open (%s): "
                  "%.0f MB after the first open (%.0f MB before it), %.0f MB after the figures, peak "
                  "%.0f MB (goal: under 200 MB)\n",
                  bench::kRunners, g_display ? "real window" : "no display", opened.now,
                  started.now, after.now, after.peak);
    }
  } else {
    code = 1;
  }
  static_cast<void>(theApp.ExitInstance());
  benchmark::Shutdown();
  installed.reset();
  g_headless = nullptr;
  headless.reset();
#ifdef RIMBO_BENCH_WX
  if (g_display) ui::wx::Shutdown();
#endif
  std::error_code ignored;
  fs::remove_all(work, ignored);
  if (tmp != nullptr && *tmp != 0) fs::remove(g_file, ignored);
  return code;
}
