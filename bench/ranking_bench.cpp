// The re-ranking that follows every detection, on a competition of 60,000 runners in 20 races
// with 4 detectors each, beside a bare baseline measured in the same run; the resident memory
// of that competition; one runner's result recomputation.
//
// After the table the program prints the ratio of the re-ranking to the baseline and the
// resident memory of the generated competition with its bytes per runner.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_competition.h"
#include "bench_detection_link.h"
#include "bench_reporter.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "services/doc_locker.h"

namespace {

using bench::kRaces;
using bench::kRunners;
using bench::TheCompetition;

// Resident memory of this process in bytes (0 when /proc cannot tell).
int64_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return 0;
}

// What follows every detection: clear the ranks, then sort kinds 3, 6 and 2 with ranks written.
void BM_RecomputeRunnerRanks(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  for (auto _ : state) {
    doc.RecomputeRunnerRanks();
    benchmark::DoNotOptimize(doc.GetRunnerList().front().get());
  }
  state.SetItemsProcessed(state.iterations() * kRunners);
}
BENCHMARK(BM_RecomputeRunnerRanks)->Unit(benchmark::kMillisecond)->Repetitions(10)->MinTime(0.2);

// What a detection waits for while the deferred re-ranking runs: a thread takes the competition
// every half millisecond, as the push does, and times its wait for the lock. Argument 0 ranks
// inside an outer hold, as the re-ranking held the competition before, for the whole sort;
// argument 1 as the program ranks now, the competition let go while the keys sort. Counters:
// the longest wait and the 99th percentile of the waits taken during the rankings.
void BM_DetectionWaitDuringReRanking(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  const bool letGo = state.range(0) != 0;
  std::atomic<bool> stop{false};
  std::atomic<bool> ranking{false};
  std::vector<double> waits;
  std::thread detections([&] {
    while (!stop) {
      const bool during = ranking;
      const auto asked = std::chrono::steady_clock::now();
      {
        CDocLocker lock("PushDetection");
        const std::chrono::duration<double, std::milli> waited =
            std::chrono::steady_clock::now() - asked;
        if (during) waits.push_back(waited.count());
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  for (auto _ : state) {
    ranking = true;
    if (letGo) {
      doc.ReRankAfterDetections();
    } else {
      CDocLocker held("TimerRecompute");
      doc.ReRankAfterDetections();
    }
    ranking = false;
    benchmark::DoNotOptimize(doc.GetRunnerList().front().get());
    // The program ranks once a pause in the arrivals: the detections have the lock between two
    // rankings, as they have it between two pauses.
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    state.ResumeTiming();
  }
  stop = true;
  detections.join();
  std::sort(waits.begin(), waits.end());
  state.counters["wait_max_ms"] = waits.empty() ? 0.0 : waits.back();
  state.counters["wait_p99_ms"] = bench::Percentile(waits, 99);
  state.counters["waits"] = static_cast<double>(waits.size());
}
BENCHMARK(BM_DetectionWaitDuringReRanking)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->MinTime(1.0);

// The same three orders as three sorts of the list one after the other, each reading and writing
// every runner: what the deferred re-ranking and the finish console held the competition for
// before they ranked in one pass.
void BM_ThreeSeparateSorts(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  for (auto _ : state) {
    for (const int32_t kind : {RunnerSortByCategory, RunnerSortBySex, RunnerSortByTime})
      doc.SortRunners(kind, nullptr);
    benchmark::DoNotOptimize(doc.GetRunnerList().front().get());
  }
  state.SetItemsProcessed(state.iterations() * kRunners);
}
BENCHMARK(BM_ThreeSeparateSorts)->Unit(benchmark::kMillisecond)->Repetitions(10)->MinTime(0.2);

// The floor the re-ranking is measured against: the same three orders as three plain std::sort
// passes over packed key records of the classified runners (sex, category, time in whole
// milliseconds, position, race), each pass followed by its ranks counted race by race into an
// array. No runner is read or written.
struct BareRecord {
  uint64_t m_nTime;
  uint32_t m_nIndex;
  uint16_t m_wRace;
  uint8_t m_bySex;
  uint8_t m_byCategory;
};

std::vector<BareRecord> MakeBareRecords() {
  std::vector<BareRecord> records;
  const CRimboDoc& doc = TheCompetition().m_doc;
  std::map<const CCourse*, uint16_t> raceIndex;
  for (const auto& race : doc.GetCourseList())
    raceIndex.emplace(race.get(), static_cast<uint16_t>(raceIndex.size()));
  for (const auto& runner : doc.GetRunnerList()) {
    if (!runner->IsClassified()) continue;
    const int64_t ms = runner->GetOfficialTime().GetSignedMilliseconds();
    records.push_back(BareRecord{static_cast<uint64_t>(ms) + (uint64_t{1} << 62),
                                 static_cast<uint32_t>(records.size()),
                                 raceIndex[runner->m_pCourse],
                                 static_cast<uint8_t>(runner->m_wSex),
                                 static_cast<uint8_t>(runner->GetCategory())});
  }
  // In the order of the list, as the re-ranking finds it.
  std::shuffle(records.begin(), records.end(), std::mt19937(17));
  for (size_t i = 0; i < records.size(); ++i) records[i].m_nIndex = static_cast<uint32_t>(i);
  return records;
}

template <typename Less, typename Group>
void BareSortAndRank(std::vector<BareRecord>& records, std::vector<uint16_t>& ranks, Less less,
                     Group group) {
  std::sort(records.begin(), records.end(), less);
  struct Counter {
    uint32_t m_nGroup = ~0u;
    uint16_t m_wNext = 1;
  };
  Counter counters[kRaces];
  for (const BareRecord& r : records) {
    Counter& c = counters[r.m_wRace];
    const uint32_t g = group(r);
    if (g != c.m_nGroup) {
      c.m_nGroup = g;
      c.m_wNext = 1;
    }
    ranks[r.m_nIndex] = c.m_wNext++;
  }
}

void BM_BareBaseline(benchmark::State& state) {
  const std::vector<BareRecord> list = MakeBareRecords();
  std::vector<BareRecord> records;
  std::vector<uint16_t> category(list.size()), sex(list.size()), general(list.size());
  const auto sexCategory = [](const BareRecord& r) { return uint32_t((2 - r.m_bySex) << 8) | r.m_byCategory; };
  const auto sexOnly = [](const BareRecord& r) { return uint32_t(2 - r.m_bySex); };
  const auto none = [](const BareRecord&) { return 0u; };
  for (auto _ : state) {
    records = list;
    BareSortAndRank(
        records, category,
        [&](const BareRecord& a, const BareRecord& b) {
          const uint32_t ga = sexCategory(a), gb = sexCategory(b);
          if (ga != gb) return ga < gb;
          return a.m_nTime != b.m_nTime ? a.m_nTime < b.m_nTime : a.m_nIndex < b.m_nIndex;
        },
        sexCategory);
    BareSortAndRank(
        records, sex,
        [&](const BareRecord& a, const BareRecord& b) {
          if (a.m_bySex != b.m_bySex) return a.m_bySex > b.m_bySex;
          return a.m_nTime != b.m_nTime ? a.m_nTime < b.m_nTime : a.m_nIndex < b.m_nIndex;
        },
        sexOnly);
    BareSortAndRank(
        records, general,
        [](const BareRecord& a, const BareRecord& b) {
          return a.m_nTime != b.m_nTime ? a.m_nTime < b.m_nTime : a.m_nIndex < b.m_nIndex;
        },
        none);
    benchmark::DoNotOptimize(general.data());
  }
  state.SetItemsProcessed(state.iterations() * kRunners);
}
BENCHMARK(BM_BareBaseline)->Unit(benchmark::kMillisecond)->Repetitions(10)->MinTime(0.2);

// The recomputation of the runner that a detection reached.
void BM_RunnerRecomputeResults(benchmark::State& state) {
  CRunner& runner = *TheCompetition().m_doc.GetRunnerList()[kRunners / 2];
  for (auto _ : state) {
    runner.RecomputeResults();
    benchmark::DoNotOptimize(runner.GetRawTime());
  }
}
BENCHMARK(BM_RunnerRecomputeResults)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const int64_t before = ResidentBytes();
  TheCompetition();
  const int64_t after = ResidentBytes();

  bench::BestTimeReporter reporter(bench::BestTimeReporter::Clock::Processor);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nCompetition of %d runners: resident %.1f MB in all (goal < 150 MB), %" PRId64 " bytes "
              "per runner; a runner object is %zu bytes\n",
              kRunners, static_cast<double>(after) / (1024.0 * 1024.0),
              (after - before) / kRunners, sizeof(CRunner));
  const double ranking = reporter.TimeOf("BM_RecomputeRunnerRanks");
  const double bare = reporter.TimeOf("BM_BareBaseline");
  if (ranking > 0 && bare > 0) {
    std::printf("Re-ranking %.2f ms, bare baseline %.2f ms (processor time, fastest runs): ratio %.2f (goal <= 1.5)\n",
                ranking, bare, ranking / bare);
  }
  const double separate = reporter.TimeOf("BM_ThreeSeparateSorts");
  if (ranking > 0 && separate > 0) {
    std::printf("Three separate sorts %.2f ms: %.2f times the re-ranking in one pass\n", separate,
                separate / ranking);
  }
  return 0;
}
