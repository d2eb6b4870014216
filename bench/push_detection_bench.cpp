// Throughput of the detection push on the competition of 60,000 runners in 20 races: every
// passing of the generated competition is taken off its runner and pushed again, in time order,
// as the detection link delivers a race day. Once without result monitors (the view re-ranks
// later), once with one monitor connected (every arrival ranked live, a "[PODIUM]" line sent).
//
// After the table the program prints the detections per second of both (goal >= 20,000 on one
// thread without monitors).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_competition.h"
#include "bench_result_monitor.h"
#include "detections/live_ranking.h"
#include "detections/result_lines.h"
#include "detections/result_server.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_result_item.h"
#include "model/runner.h"
#include "platform/files.h"

namespace {

using bench::DrainingMonitor;
using bench::TheCompetition;

// The generated passings, as detections in time order.
std::vector<CDozResultItem>& Detections() {
  static std::vector<CDozResultItem> list = [] {
    std::vector<std::pair<CChrono, CDozResultItem>> timed;
    CRimboDoc& doc = TheCompetition().m_doc;
    for (const auto& runner : doc.GetRunnerList()) {
      for (const auto& passing : runner->m_passings) {
        CDozResultItem item;
        item.m_nNumber = runner->m_nBib;
        item.m_nStoredNumber = runner->m_nBib;
        item.m_time = passing->m_time;
        item.m_strDetectorId = passing->m_strDetector;
        timed.emplace_back(passing->m_time, item);
      }
    }
    std::stable_sort(timed.begin(), timed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CDozResultItem> items;
    items.reserve(timed.size());
    for (auto& entry : timed) items.push_back(std::move(entry.second));
    return items;
  }();
  return list;
}

// The competition as it stands before the first detection of the day.
void ClearPassings() {
  for (const auto& runner : TheCompetition().m_doc.GetRunnerList()) {
    runner->m_passings.clear();
    runner->m_bStopped = 0;
    runner->m_bDisqualified = 0;
    runner->RecomputeResults();
  }
  ResetLiveRankingCaches();
}

void PushAll(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  std::vector<CDozResultItem>& items = Detections();
  ClearPassings();
  size_t next = 0;
  std::string reply;
  int32_t status = 0;
  int64_t refused = 0;
  for (auto _ : state) {
    if (next == items.size()) {
      state.PauseTiming();
      ClearPassings();
      next = 0;
      state.ResumeTiming();
    }
    CDozResultItem item = items[next++];
    if (doc.PushDetection(item, reply, status) != 1) ++refused;
    benchmark::DoNotOptimize(reply.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["refused"] = static_cast<double>(refused);
}

void BM_PushDetection(benchmark::State& state) { PushAll(state); }
BENCHMARK(BM_PushDetection)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_PushDetectionWithMonitor(benchmark::State& state) {
  if (!StartResultServer(0)) {
    state.SkipWithError("no result server");
    return;
  }
  {
    DrainingMonitor monitor(GetResultServerPort());
    while (GetResultMonitorCount() == 0) std::this_thread::yield();
    g_wBDDFlags = 2;
    g_wBDTFlags = 2;
    g_nMaxBroadcastPodium = 5;
    PushAll(state);
  }
  StopResultServer();
}
BENCHMARK(BM_PushDetectionWithMonitor)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A finish in full swing: only the arrivals of one race, in time order, with one monitor. The
// cached ranking of the race takes each arrival in, and the race is copied again only when the
// cache grows older than its limit.
void BM_PushArrivalsOfOneRaceWithMonitor(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  const CCourse* race = doc.GetCourseList()[bench::kRaces / 2].get();
  std::vector<CDozResultItem> arrivals;
  for (const CDozResultItem& item : Detections()) {
    if (item.m_strDetectorId != "A") continue;
    const CRunner* runner = doc.GetRunnerList()[static_cast<size_t>(item.m_nNumber - 1)].get();
    if (runner->m_pCourse == race) arrivals.push_back(item);
  }
  if (!StartResultServer(0)) {
    state.SkipWithError("no result server");
    return;
  }
  {
    DrainingMonitor monitor(GetResultServerPort());
    while (GetResultMonitorCount() == 0) std::this_thread::yield();
    g_wBDDFlags = 2;
    g_wBDTFlags = 2;
    g_nMaxBroadcastPodium = 5;
    ClearPassings();
    size_t next = 0;
    std::string reply;
    int32_t status = 0;
    for (auto _ : state) {
      if (next == arrivals.size()) {
        state.PauseTiming();
        ClearPassings();
        next = 0;
        state.ResumeTiming();
      }
      CDozResultItem item = arrivals[next++];
      benchmark::DoNotOptimize(doc.PushDetection(item, reply, status));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["rankings"] = GetPodiumRankingCache().m_nRankings;
  }
  StopResultServer();
}
BENCHMARK(BM_PushArrivalsOfOneRaceWithMonitor)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) m_rates[run.run_name.function_name] = rate->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double RateOf(const std::string& name) const {
    const auto it = m_rates.find(name);
    return it != m_rates.end() ? it->second.value : 0.0;
  }

 private:
  std::map<std::string, benchmark::Counter> m_rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // The push logs every detection: into a data folder of its own, not the user's.
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("push_detection_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  setenv("RIMBO_DATA_ROOT", root.c_str(), 1);
  ResetBroadcastSettings();
  Detections();

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n%zu detections of %d runners in %d races, pushed in time order:\n",
              Detections().size(), bench::kRunners, bench::kRaces);
  std::printf("  without result monitors: %.0f detections/s (goal >= 20000 on one thread)\n",
              reporter.RateOf("BM_PushDetection"));
  std::printf("  with one result monitor (live ranking, podium lines): %.0f detections/s\n",
              reporter.RateOf("BM_PushDetectionWithMonitor"));
  std::printf("  arrivals of one race with one result monitor: %.0f detections/s\n",
              reporter.RateOf("BM_PushArrivalsOfOneRaceWithMonitor"));
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
