// The watched folder of the 60,000-runner competition receives 50 detection files of 1,200
// lines each (arrivals of 1,200 runners per file, every runner of the competition once); one
// pass imports them all. Reported: the time each file holds the competition lock (the pass
// takes it once per file; live detections and the view wait that long). Aim: under 0.1 s.
//
// Two cases: files that correct every arrival they name (each file then re-ranks the whole
// competition before it lets the lock go), and files whose times the competition already has.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_competition.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "operations/watched_folders.h"
#include "services/globals.h"

namespace {

constexpr int kFiles = 50;
constexpr int kLinesPerFile = 1200;

struct Workspace {
  Workspace() {
    root = std::filesystem::temp_directory_path() /
           ("rimbo-watched-bench-" + std::to_string(::getpid()));
    folder = root / "incoming";
    std::filesystem::create_directories(folder);
    setenv("RIMBO_DATA_ROOT", root.string().c_str(), 1);
  }
  ~Workspace() {
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }
  std::filesystem::path root;
  std::filesystem::path folder;
};

Workspace& TheWorkspace() {
  static Workspace workspace;
  return workspace;
}

// The 50 files: one arrival per runner, as "A <bib> <time>", moved by `shift` seconds.
void DropFiles(CRimboDoc& doc, const std::filesystem::path& folder, int shift) {
  const auto& runners = doc.GetRunnerList();
  const auto written = std::chrono::file_clock::now() - std::chrono::minutes(1);
  for (int f = 0; f < kFiles; ++f) {
    char name[32];
    std::snprintf(name, sizeof name, "det-%02d.doz", f);
    const std::filesystem::path path = folder / name;
    {
      std::ofstream out(path, std::ios::binary);
      for (int l = 0; l < kLinesPerFile; ++l) {
        const size_t index = static_cast<size_t>(f * kLinesPerFile + l) % runners.size();
        const CRunner& runner = *runners[index];
        const int seconds = 8 * 3600 + 900 + shift + static_cast<int>(runner.m_nBib % 14000);
        char line[64];
        std::snprintf(line, sizeof line, "A %d %02d:%02d:%02d.00\n", static_cast<int>(runner.m_nBib),
                      seconds / 3600, (seconds / 60) % 60, seconds % 60);
        out << line;
      }
    }
    std::filesystem::last_write_time(path, written);
  }
}

// state.range(0): 1 new times at every pass, 0 the same times again.
void BM_WatchedFolderPass(benchmark::State& state) {
  Workspace& workspace = TheWorkspace();
  CRimboDoc& doc = bench::TheCompetition().m_doc;
  g_bLangFR = false;
  g_bImportBgDetActiveOnComputer = true;
  g_bImportBgDetSoundActive = false;
  doc.m_bBgImportDetActive = 1;
  doc.m_strBgImportDetFolder = workspace.folder.string();
  if (!EnableWatchedFolder(WatchedFolderKind::Detections, workspace.folder.string())) {
    state.SkipWithError("the folder could not be enabled");
    return;
  }
  CWatchedFolderPass pass(WatchedFolderKind::Detections);
  static int shift = 0;
  if (state.range(0) == 0) {
    // The times are in the competition before the measure starts.
    DropFiles(doc, workspace.folder, shift);
    static_cast<void>(pass.Run(doc));
  }
  double worst = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(workspace.folder / "processed");
    if (state.range(0) != 0) ++shift;
    DropFiles(doc, workspace.folder, shift);
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    const std::vector<WatchedFileResult> done = pass.Run(doc);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (done.size() != kFiles) state.SkipWithError("not every file was taken");
    worst = std::max(worst, seconds / kFiles);
  }
  state.counters["lock_s_per_file"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFiles,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["worst_pass_s_per_file"] = worst;
}

}  // namespace

BENCHMARK(BM_WatchedFolderPass)
    ->ArgName("new_times")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

BENCHMARK_MAIN();
