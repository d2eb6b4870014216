// The background export of the 60,000-runner competition beside the detection link: the steady
// client of the detection server bench (600 "AddDozClock" lines per second over loopback, the
// server in this process) runs once alone, then once while the program's export thread exports
// the competition every 20 s, with the program's default export settings (the text file of the
// data folder's Exports, the default content), and the transfer worker uploads each file to an
// FTP server on loopback (tests/testkit/ftp_server.py, started here, its credentials on its
// standard input). RIMBO_BENCH_ZEL_COPY=1 has the thread also write its copy of the competition
// file first, as the "BExportAsZelFile" setting asks.
//
// After the table the program prints the link's 50th and 99th percentiles and maximum with and
// without the export; for each export run, how long it held the competition lock in all, the
// longest hold of each operation and how long it took; then the program's resident memory
// before the first export, after it, and after RIMBO_BENCH_EXPORTS more exports back to back
// (20 unless set), with the largest seen after any of them.
// RIMBO_BENCH_SECONDS sets the length of each half (60 seconds unless set).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ftp_publish.h"
#include "bench_competition.h"
#include "bench_data_root.h"
#include "bench_detection_link.h"
#include "bench_export_watch.h"
#include "bench_loopback_ftp.h"
#include "detections/servers.h"
#include "document/rimbo_doc.h"
#include "federation/ftp_transfer.h"
#include "federation/test_servers.h"
#include "operations/background_export.h"
#include "operations/background_export_thread.h"
#include "platform/process.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/paths.h"
#include "services/settings.h"

namespace {

using bench::Clock;

constexpr int kExportPeriodSeconds = 20;
constexpr const char* kServerLabel = "Bench loopback";

int g_seconds = 60;
uint16_t g_port = 0;
int64_t g_next = 0;

struct Figures {
  double p50 = 0, p99 = 0, max = 0;
};
Figures g_alone, g_beside;

std::vector<bench::ExportRun> g_runs;
int g_uploads = 0;
double g_residentBefore = 0;

// The export thread's tick, its period one second: each call is one export run, with the
// competition file's copy first when asked.
CBackgroundExportThread* g_pExportThread = nullptr;
void ExportOnce() { g_pExportThread->OnTick(); }

Figures Summarize(const std::vector<double>& sorted) {
  return {bench::Percentile(sorted, 50), bench::Percentile(sorted, 99),
          sorted.empty() ? 0 : sorted.back()};
}

// The steady client alone for the whole span.
void BM_SteadyAlone(benchmark::State& state) {
  bench::LinkClient client(g_port);
  for (auto _ : state) {
    const auto start = Clock::now();
    g_alone = Summarize(bench::SteadyLatencies(client, g_seconds * 600, g_next));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["p50_ms"] = g_alone.p50;
  state.counters["p99_ms"] = g_alone.p99;
  state.counters["max_ms"] = g_alone.max;
}

// The steady client while the competition is exported in the background every 20 s, from the
// client's start on, as the export thread of the program calls it.
void BM_SteadyBesideExport(benchmark::State& state) {
  bench::LinkClient client(g_port);
  g_residentBefore = bench::ResidentMb();
  for (auto _ : state) {
    // At 0, 20 and 40 s of a minute: no run starts once the client's span is over.
    bench::ExportEvery(ExportOnce, std::chrono::seconds(kExportPeriodSeconds), g_seconds, g_runs,
                       [&] {
      const auto start = Clock::now();
      g_beside = Summarize(bench::SteadyLatencies(client, g_seconds * 600, g_next));
      state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    });
  }
  state.counters["p50_ms"] = g_beside.p50;
  state.counters["p99_ms"] = g_beside.p99;
  state.counters["max_ms"] = g_beside.max;
  state.counters["exports"] = static_cast<double>(g_runs.size());
}

BENCHMARK(BM_SteadyAlone)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SteadyBesideExport)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The competition exports where the program's settings say by default and names the loopback
// server as its only server; with `copyPath`, the competition file's copy is written there.
bool ConfigureExport(CRimboDoc& doc, const std::string& copyPath, int port,
                     const std::string& password) {
  if (!bench::WriteLoopbackFtpServer(kServerLabel, port, password)) return false;
  // The program's own export settings but the switch: on, every second.
  doc.m_bBgExportActive = 1;
  doc.m_nBgExportPeriod = 1;
  g_bExpBgActiveOnComputer = true;
  g_bExportBgSoundActive = false;
  if (!copyPath.empty()) {
    g_bExportAsZelFile = true;
    g_strZelCopyPath = copyPath;
  }
  return EnableBackgroundExportPath(doc.m_strBgExportPath) &&
         WriteSettingBool("Settings", "ExportBg.BFtpExport", true) &&
         WriteSettingString("Settings", "ExportBg.FtpServersList", kServerLabel);
}

}  // namespace

int main(int argc, char** argv) {
  // As the program itself starts.
  platform::UseHugePagesForHeap(argv);
  if (const char* seconds = std::getenv("RIMBO_BENCH_SECONDS"); seconds != nullptr)
    g_seconds = std::max(1, std::atoi(seconds));
  // A data root of its own: the run's log, settings, servers file and export go there.
  const bench::DataRoot root;
  if (!root.Made()) return 1;
  benchmark::Initialize(&argc, argv);
  CRimboDoc& doc = bench::TheCompetition().m_doc;  // built before the clock runs

  const std::filesystem::path serverFolder = std::filesystem::path(root.Path()) / "ftp";
  std::filesystem::create_directories(serverFolder);
  const std::string password = bench::RandomPassword();
  fedtest::FtpTestServer server(serverFolder, "bench", password);
  if (!server.Running()) {
    std::fprintf(stderr, "the FTP server did not start (is pyftpdlib installed?)\n");
    return 1;
  }
  std::filesystem::create_directories(root.Path() + "/export");
  const char* zelCopy = std::getenv("RIMBO_BENCH_ZEL_COPY");
  const bool withCopy = zelCopy != nullptr && std::atoi(zelCopy) != 0;
  if (!ConfigureExport(doc, withCopy ? root.Path() + "/export/Copy.zel" : std::string(),
                       server.Port(), password))
    return 1;
  const std::string published = GetFileNamePart(GetBackgroundExportTarget(doc.m_strBgExportPath));
  g_pCurrentDoc = &doc;
  CBackgroundExportThread exportThread;  // never started: the bench gives its ticks
  g_pExportThread = &exportThread;
  int exports = 20;
  if (const char* count = std::getenv("RIMBO_BENCH_EXPORTS"); count != nullptr)
    exports = std::max(1, std::atoi(count));
  InstallFtpTransfers();
  StartFtpTransferThread();

  if (!StartDetectionServer(0)) return 1;
  g_port = GetDetectionServerPort();
  StartDetectionProcessingThread();

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // The memory through many more exports, back to back.
  std::vector<bench::ExportRun> more;
  // On one thread, as the program's export thread.
  std::thread([&] {
    for (int i = 0; i < exports; ++i) more.push_back(bench::TimeExport(ExportOnce));
  }).join();

  // The last upload finishes before the servers stop.
  for (int waited = 0;
       waited < 600 && (CountQueuedFtpJobs() > 0 ||
                        bench::CountUploads(server.Commands()) <
                            static_cast<int>(g_runs.size() + more.size()));
       ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The last upload replaces the file under its name once whole.
  for (int waited = 0; waited < 100 && !std::filesystem::exists(server.Home() / published);
       ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  g_uploads = bench::CountUploads(server.Commands());
  std::error_code ignored;
  const auto uploadedBytes = std::filesystem::file_size(server.Home() / published, ignored);

  std::printf(
      "\nDetection link at 600 lines per second, 60,000 runners, %d s each: alone p50 %.3f "
      "ms, p99 %.3f ms, max %.3f ms; beside the background export every %d s p50 %.3f ms, "
      "p99 %.3f ms, max %.3f ms\n",
      g_seconds, g_alone.p50, g_alone.p99, g_alone.max, kExportPeriodSeconds, g_beside.p50,
      g_beside.p99, g_beside.max);
  for (size_t i = 0; i < g_runs.size(); ++i) {
    std::printf("Export %zu: competition lock held %.1f ms (longest hold %.1f ms), run %.1f ms;",
                i + 1, g_runs[i].lockMs, g_runs[i].longestLockMs, g_runs[i].totalMs);
    for (const auto& [operation, ms] : g_runs[i].longestByOperation)
      std::printf(" %s %.1f ms", operation.c_str(), ms);
    std::printf("\n");
  }
  std::printf("Uploads to the loopback FTP server: %d of %zu runs; last file %s, %llu bytes\n",
              g_uploads, g_runs.size() + more.size(), published.c_str(),
              static_cast<unsigned long long>(uploadedBytes));
  double largest = 0, longest = 0;
  for (const auto* runs : {&g_runs, &more})
    for (const bench::ExportRun& run : *runs) largest = std::max(largest, run.residentMb);
  std::printf("Resident memory after each export (MB):");
  for (const auto* runs : {&g_runs, &more})
    for (const bench::ExportRun& run : *runs) std::printf(" %.0f", run.residentMb);
  std::printf("\n");
  for (const bench::ExportRun& run : more) longest = std::max(longest, run.longestLockMs);
  std::printf(
      "Resident memory: %.0f MB before the first export, %.0f MB after it, %.0f MB after %zu "
      "exports (largest after any %.0f MB); longest lock hold of the %d exports back to back "
      "%.1f ms\n",
      g_residentBefore, g_runs.empty() ? 0.0 : g_runs.front().residentMb,
      more.empty() ? 0.0 : more.back().residentMb, g_runs.size() + more.size(), largest,
      exports, longest);

  g_pExportThread = nullptr;
  g_pCurrentDoc = nullptr;
  StopDetectionProcessingThread();
  StopDetectionServer();
  StopFtpTransferThread();
  RemoveFtpTransfers();
  server.Stop();
  return 0;
}
