// The text export of the competition of 60,000 runners, silent (no progress window) and with
// the progress window open, moved every tenth runner as the export does. With a display
// (DISPLAY set, or under xvfb-run) the window is a real one; without, the window system
// without a display stands in and the figures show what the window costs the export itself.
//
// After the table the program prints the cost of the window as a share of the silent export
// (goal: at most 5 %).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_competition.h"
#include "document/rimbo_doc.h"
#include "services/doc_locker.h"

#ifdef RIMBO_BENCH_WX
#include "ui/wx/wx_backend.h"
#endif

namespace {

using bench::TheCompetition;

std::string ExportPath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("rimbo_export_bench_" + std::to_string(getpid()) + ".txt"))
          .string();
  return path;
}

// Option word of the export: every runner (0x01); 0x100 adds silent (no window, no status).
void Export(benchmark::State& state, uint16_t optionWord) {
  CRimboDoc& doc = TheCompetition().m_doc;
  for (auto _ : state) {
    CDocLocker lock("OnExportTextData 1");
    std::string error;
    if (doc.ExportAsText(ExportPath(), nullptr, 0, optionWord, error) != 1) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * bench::kRunners);
}

void BM_TextExportSilent(benchmark::State& state) { Export(state, 0x101); }
BENCHMARK(BM_TextExportSilent)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_TextExportWithProgress(benchmark::State& state) { Export(state, 0x01); }
BENCHMARK(BM_TextExportWithProgress)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Keeps the fastest real time per iteration of each benchmark, for the share printed at the end.
class ShareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const double ms = run.GetAdjustedRealTime();
      auto it = m_best.find(run.benchmark_name());
      if (it == m_best.end() || ms < it->second) m_best[run.benchmark_name()] = ms;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintShare() const {
    const auto silent = m_best.find("BM_TextExportSilent/process_time/real_time");
    const auto shown = m_best.find("BM_TextExportWithProgress/process_time/real_time");
    if (silent == m_best.end() || shown == m_best.end() || silent->second <= 0) return;
    std::printf("\nText export of %d runners: silent %.1f ms, with the progress window %.1f ms: "
                "the window adds %.1f %% (goal <= 5 %%)\n",
                bench::kRunners, silent->second, shown->second,
                (shown->second - silent->second) * 100.0 / silent->second);
  }

 private:
  std::map<std::string, double> m_best;
};

}  // namespace

int main(int argc, char** argv) {
#ifdef RIMBO_BENCH_WX
  const bool display = std::getenv("DISPLAY") != nullptr;
  int wxArgc = 1;
  char name[] = "export_progress_bench";
  char* wxArgv[] = {name, nullptr};
  if (display && !ui::wx::Initialize(wxArgc, wxArgv)) return 1;
#endif
  benchmark::Initialize(&argc, argv);
  // The competition is built, and written once, before any figure is taken.
  {
    CDocLocker lock("OnExportTextData 1");
    std::string error;
    if (TheCompetition().m_doc.ExportAsText(ExportPath(), nullptr, 0, 0x101, error) != 1) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  ShareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintShare();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove(ExportPath(), ignored);
#ifdef RIMBO_BENCH_WX
  if (display) ui::wx::Shutdown();
#endif
  return 0;
}
