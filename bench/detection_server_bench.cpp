// The detection link over loopback, with the server in this process and the competition of
// 60,000 generated runners open: one client sending "AddDozClock" lines as fast as the server
// answers them (every answer read), then one client sending at a steady 600 lines per second,
// with the time from sending each line to reading its answer.
//
// Last, the steady client again for 30 seconds beside a client that floods the link with 4 KB
// lines as fast as TCP lets it and 1,000 idle connections opened on top (the server keeps 256:
// each newcomer takes the place of one that never sent a line), with the process's resident
// memory read every second.
//
// Then the steady client again right after the competition was opened from its file, and the
// runner lookup of one detection right after a re-sort of the list.
//
// Last, the steady client for 60 seconds while the whole competition is exported in the
// background every 20 seconds (the shortest period), as the program's export thread runs it,
// with the spans each export held the competition lock.
//
// After the table the program prints the throughput (goal: at least 5,000 lines per second),
// the 50th and 99th percentiles of the latency at 600 lines per second (goal: p99 under 5 ms),
// the same beside the flood and the idle connections with the flood's own answers per second
// and the resident memory at its start and its end (goals: p99 under 20 ms, memory flat), and the same beside the background
// export (goal: p99 under 5 ms).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_competition.h"
#include "bench_data_root.h"
#include "bench_detection_link.h"
#include "bench_export_watch.h"
#include "detections/detection_commands.h"
#include "detections/detection_push.h"
#include "detections/servers.h"
#include "document/zel_file.h"
#include "model/runner_sort.h"
#include "operations/background_export.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sockets.h"
#include "services/doc_locker.h"
#include "services/paths.h"
#include "services/settings.h"

namespace {

using bench::Clock;
using bench::DetectionLine;
using bench::LinkClient;

uint16_t g_port = 0;
int64_t g_next = 0;
double g_throughput = 0;
double g_p50 = 0, g_p99 = 0, g_max = 0;
double g_openP50 = 0, g_openP99 = 0, g_openMax = 0, g_openFirst = 0;
std::string g_zelPath;

// One client, up to 64 lines in flight, every answer read.
void BM_AddDozClockThroughput(benchmark::State& state) {
  LinkClient client(g_port);
  constexpr int kWindow = 64;
  int64_t answered = 0;
  for (auto _ : state) {
    constexpr int kLines = 2000;
    int sent = 0, received = 0;
    const auto start = Clock::now();
    while (received < kLines) {
      std::string batch;
      while (sent < kLines && sent - received < kWindow) {
        batch += DetectionLine(g_next++);
        ++sent;
      }
      if (!batch.empty()) client.Send(batch);
      received += client.ReadAnswers(1000);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    answered += kLines;
  }
  state.SetItemsProcessed(answered);
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(answered), benchmark::Counter::kIsRate);
}

double g_floodP50 = 0, g_floodP99 = 0, g_floodMax = 0;
// The flood's answers read per second while the steady client ran.
double g_floodRate = 0;
double g_rssStartMb = 0, g_rssEndMb = 0, g_rssMaxMb = 0;

double ResidentMb() {
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (!file) return 0;
  long pages = 0, resident = 0;
  const int read = std::fscanf(file, "%ld %ld", &pages, &resident);
  std::fclose(file);
  return read == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
                         (1024.0 * 1024.0)
                   : 0;
}

constexpr int kIdleConnections = 1000;

// A connection to the server from the loopback address `from` (127.0.0.2, ...): another host,
// since one address holds only its share of the places. -1 on failure.
int ConnectFrom(uint16_t port, const std::string& from) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The steady client for 30 seconds while another floods the link with 4 KB detection lines,
// sending as fast as TCP takes them and reading its answers on a thread of its own.
void BM_SteadyBesideAFlood(benchmark::State& state) {
  LinkClient steady(g_port);
  LinkClient flood(g_port);
  // Both speak first, as timing programs do: the idle connections that follow make room among
  // themselves, never by closing these.
  for (LinkClient* client : {&steady, &flood}) {
    client->Send("Ping\r\n");
    while (client->ReadAnswers(1000) == 0) {
    }
  }
  std::vector<platform::UniqueFd> idle;
  // From eight other hosts, enough to fill every place.
  for (int i = 0; i < kIdleConnections; ++i) {
    idle.emplace_back(ConnectFrom(g_port, "127.0.0." + std::to_string(2 + i % 8)));
    if (idle.back().Get() < 0) {
      std::fprintf(stderr, "cannot open idle connection %d\n", i);
      std::exit(1);
    }
  }
  while (GetDetectionClientCount() < kMaxDetectionClients)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::atomic<bool> sent{false};
    std::thread sender([&] {
      int64_t n = 1000000;
      while (!stop) {
        std::string batch;
        for (int i = 0; i < 16; ++i) {
          std::string line = DetectionLine(n++);
          line.insert(line.size() - 2, std::string(4096 - line.size(), ' '));
          batch += line;
        }
        flood.Send(batch);
      }
    });
    std::atomic<int64_t> floodAnswers{0};
    std::thread reader([&] {
      while (!sent) floodAnswers += flood.ReadAnswers(100);
    });
    const auto start = Clock::now();
    g_rssStartMb = g_rssMaxMb = ResidentMb();
    const std::vector<double> latencies = bench::SteadyLatencies(steady, 30 * 600, g_next, [] {
      g_rssEndMb = ResidentMb();
      g_rssMaxMb = std::max(g_rssMaxMb, g_rssEndMb);
    });
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    g_floodRate = static_cast<double>(floodAnswers.load()) / seconds;
    stop = true;
    // The sender may wait in a send the server holds back: the reader drains until it ends.
    sender.join();
    sent = true;
    reader.join();
    g_floodP50 = latencies[latencies.size() / 2];
    g_floodP99 = latencies[latencies.size() * 99 / 100];
    g_floodMax = latencies.back();
  }
  state.counters["p99_ms"] = g_floodP99;
  state.counters["rss_max_mb"] = g_rssMaxMb;
  state.counters["flood_lines/s"] = g_floodRate;
}

// One client at a steady 600 lines per second for 5 seconds.
void BM_AddDozClockLatencyAt600(benchmark::State& state) {
  LinkClient client(g_port);
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::vector<double> latencies = bench::SteadyLatencies(client, 3000, g_next);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    g_p50 = latencies[latencies.size() / 2];
    g_p99 = latencies[latencies.size() * 99 / 100];
    g_max = latencies.back();
  }
  state.counters["p50_ms"] = g_p50;
  state.counters["p99_ms"] = g_p99;
  state.counters["max_ms"] = g_max;
}

// The same steady client, the competition just opened from its file: the first detection after
// the open is counted.
void BM_AddDozClockLatencyAfterOpen(benchmark::State& state) {
  LinkClient client(g_port);
  CRimboDoc& doc = bench::TheCompetition().m_doc;
  for (auto _ : state) {
    std::string error;
    if (!ReadCompetitionFile(doc, g_zelPath, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    const auto start = Clock::now();
    const std::vector<double> latencies =
        bench::SteadyLatencies(client, 3000, g_next, {}, &g_openFirst);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    g_openP50 = latencies[latencies.size() / 2];
    g_openP99 = latencies[latencies.size() * 99 / 100];
    g_openMax = latencies.back();
  }
  state.counters["p50_ms"] = g_openP50;
  state.counters["p99_ms"] = g_openP99;
  state.counters["max_ms"] = g_openMax;
  state.counters["first_ms"] = g_openFirst;
}

// The runner lookup of a detection right after the list was re-sorted (the sort itself is not
// timed): what a detection pays for a sort of the list view beside the sort's own time.
void BM_FindRunnerAfterSort(benchmark::State& state) {
  CRimboDoc& doc = bench::TheCompetition().m_doc;
  int32_t bib = 1;
  int kind = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      CDocLocker lock("BenchSort");
      static_cast<void>(
          doc.SortRunners(kind++ % 2 == 0 ? RunnerSortByName : RunnerSortByBib, nullptr));
    }
    state.ResumeTiming();
    CDocLocker lock("BenchFind");
    benchmark::DoNotOptimize(FindRunnerForBib(doc.GetRunnerList(), bib));
    bib = (bib + 7919) % bench::kRunners + 1;
  }
}

constexpr int kExportSeconds = 60;
constexpr int kExportPeriodSeconds = 20;
double g_exportP50 = 0, g_exportP99 = 0, g_exportMax = 0;
std::vector<bench::ExportRun> g_exportRuns;

// The steady client for 60 seconds while the whole competition is exported in the background
// every 20 seconds, from the client's start on.
void BM_SteadyBesideBackgroundExport(benchmark::State& state) {
  LinkClient client(g_port);
  CRimboDoc& doc = bench::TheCompetition().m_doc;
  for (auto _ : state) {
    bench::ExportEvery(doc, std::chrono::seconds(kExportPeriodSeconds), kExportSeconds,
                       g_exportRuns, [&] {
                         const auto start = Clock::now();
                         const std::vector<double> latencies =
                             bench::SteadyLatencies(client, kExportSeconds * 600, g_next);
                         state.SetIterationTime(
                             std::chrono::duration<double>(Clock::now() - start).count());
                         g_exportP50 = bench::Percentile(latencies, 50);
                         g_exportP99 = bench::Percentile(latencies, 99);
                         g_exportMax = latencies.back();
                       });
  }
  state.counters["p99_ms"] = g_exportP99;
  state.counters["exports"] = static_cast<double>(g_exportRuns.size());
}

// The interpreter and the detection push alone, without the network or the queue: what each
// line costs the processing thread when no other line waits.
void BM_ExecuteAddDozClock(benchmark::State& state) {
  for (auto _ : state) {
    std::string line = DetectionLine(g_next++);
    line.resize(line.size() - 2);
    std::string reply;
    int32_t code = 0, status = 0;
    benchmark::DoNotOptimize(ExecuteDetectionCommand(line, reply, code, status));
  }
}

BENCHMARK(BM_ExecuteAddDozClock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindRunnerAfterSort)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_AddDozClockThroughput)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_AddDozClockLatencyAt600)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddDozClockLatencyAfterOpen)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SteadyBesideAFlood)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SteadyBesideBackgroundExport)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.benchmark_name().find("Throughput") != std::string::npos) {
        const auto it = run.counters.find("lines/s");
        if (it != run.counters.end()) g_throughput = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // As the program itself starts.
  platform::UseHugePagesForHeap(argv);
  // A data root of its own: the run's log and settings go there, not into the user's.
  const bench::DataRoot root;
  if (!root.Made()) return 1;

  benchmark::Initialize(&argc, argv);
  bench::TheCompetition();  // built before the clock runs
  g_zelPath = root.Path() + "/bench.zel";
  if (std::string error; !WriteCompetitionFile(bench::TheCompetition().m_doc, g_zelPath, error)) {
    std::fprintf(stderr, "cannot write %s: %s\n", g_zelPath.c_str(), error.c_str());
    return 1;
  }
  // The background export writes the whole competition as text into the bench's data root.
  std::filesystem::create_directories(root.Path() + "/export");
  bench::TheCompetition().m_doc.m_strBgExportPath = root.Path() + "/export/Results.txt";
  if (!EnableBackgroundExportPath(bench::TheCompetition().m_doc.m_strBgExportPath)) return 1;
  if (!StartDetectionServer(0)) return 1;
  g_port = GetDetectionServerPort();
  StartDetectionProcessingThread();

  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf(
      "\nDetection link over loopback, 60,000 runners: %.0f AddDozClock lines per second "
      "with every answer read (goal >= 5000); at 600 lines per second p50 %.3f ms, p99 "
      "%.3f ms, max %.3f ms (goal p99 < 5 ms)\n",
      g_throughput, g_p50, g_p99, g_max);
  std::printf(
      "Just opened from its file, first detection included: p50 %.3f ms, p99 %.3f ms, max "
      "%.3f ms, the first detection %.3f ms (goal p99 < 5 ms)\n",
      g_openP50, g_openP99, g_openMax, g_openFirst);
  std::printf(
      "Beside a client flooding 4 KB lines and 1,000 idle connections opened: p50 %.3f ms, "
      "p99 %.3f ms, max %.3f ms (goal p99 < 20 ms), every line answered; the flood answered at %.0f lines "
      "per second; resident memory %.1f MB at the start, %.1f MB at the end, %.1f MB at most (goal: flat)\n",
      g_floodP50, g_floodP99, g_floodMax, g_floodRate, g_rssStartMb, g_rssEndMb, g_rssMaxMb);
  if (!g_exportRuns.empty()) {
    std::printf(
        "Beside the background export of the whole competition every %d s: p50 %.3f ms, p99 "
        "%.3f ms, max %.3f ms (goal p99 < 5 ms)\n",
        kExportPeriodSeconds, g_exportP50, g_exportP99, g_exportMax);
    for (size_t i = 0; i < g_exportRuns.size(); ++i)
      std::printf("Export %zu: competition lock held %.1f ms (longest hold %.1f ms), run %.1f ms\n",
                  i + 1, g_exportRuns[i].lockMs, g_exportRuns[i].longestLockMs,
                  g_exportRuns[i].totalMs);
  }
  StopDetectionProcessingThread();
  StopDetectionServer();
  return 0;
}
