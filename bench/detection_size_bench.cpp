// What one detection costs beside the competition's size: the same detections pushed into a
// competition of 60,000 runners and into one ten times larger (600,000 runners, 20 races with
// 4 detectors each). A detection's work must not grow with the runners it does not concern:
//   known           an arrival of a runner of the competition (each runner's first, then the
//                   same again, which changes nothing);
//   unknown         a bib nobody wears, refused (no runner is created for it);
//   created         a bib nobody wears, for which a runner "?Dossard" is created and listed;
//   global distance a runner's first passing at an intermediate detector with a result monitor
//                   connected that shows each runner's line with the "global distance": the
//                   passings of the runner's whole race at that detector. Pushed through the
//                   detection server's command ("AddDozClock"), as the link's detections come,
//                   which marks the competition modified before each push.
//
// After the table the program prints, for each, the time at 600,000 runners over the time at
// 60,000 (aim: under 1.5: the cost flat in the competition's size).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_competition.h"
#include "bench_data_root.h"
#include "bench_reporter.h"
#include "bench_result_monitor.h"
#include "detections/detection_commands.h"
#include "detections/live_ranking.h"
#include "detections/result_lines.h"
#include "detections/result_server.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_result_item.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "model/runner_bib_index.h"
#include "services/globals.h"

namespace {

using bench::kRaces;
using bench::Seconds;

constexpr int kSmall = 60000;
constexpr int kLarge = 600000;

// A competition of `runners` runners spread over the races, each with its start passing, its
// bib the index has seen (as after opening a file).
std::unique_ptr<CRimboDoc> MakeCompetition(int runners) {
  auto doc = std::make_unique<CRimboDoc>();
  bench::AddRaces(*doc);
  std::mt19937 random(600000);
  CRunnerList list;
  list.reserve(static_cast<size_t>(runners) + 1000000);
  for (int bib = 1; bib <= runners; ++bib) {
    list.push_back(std::make_unique<CRunner>(true));
    CRunner& runner = *list.back();
    CCourse& race = *doc->GetCourseList()[static_cast<size_t>(random() % kRaces)];
    runner.m_pCourse = &race;
    runner.m_nBib = bib;
    runner.m_strLastName = "RUNNER" + std::to_string(bib % 997);
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(race.m_startTime, "S", bib));
  }
  doc->SwapRunnerList(list);
  IndexRunnerBibs(doc->GetRunnerList());
  return doc;
}

CRimboDoc& Competition(int runners) {
  static std::unique_ptr<CRimboDoc> doc;
  static int size = 0;
  if (size != runners) {
    doc.reset();
    doc = MakeCompetition(runners);
    size = runners;
  }
  return *doc;
}

CDozResultItem Detection(int32_t bib, const char* detector, double secondsOfDay) {
  CDozResultItem item;
  item.m_nNumber = bib;
  item.m_nStoredNumber = bib;
  item.m_time = Seconds(secondsOfDay);
  item.m_strDetectorId = detector;
  return item;
}

void Push(benchmark::State& state, CRimboDoc& doc, CDozResultItem item) {
  std::string reply;
  int32_t status = 0;
  benchmark::DoNotOptimize(doc.PushDetection(item, reply, status));
  benchmark::DoNotOptimize(reply.data());
  static_cast<void>(state);
}

// The same detection as the detection server's "AddDozClock" command hands it to the
// competition: the command's own work (reading the line, marking the competition modified)
// included.
void PushThroughCommand(const CDozResultItem& item) {
  const std::string line =
      item.m_strDetectorId + " " + std::to_string(item.m_nNumber) + " " + item.m_time.Format();
  std::string reply;
  int32_t status = 0;
  benchmark::DoNotOptimize(AddDozTimeCommand(line, reply, status, true));
  benchmark::DoNotOptimize(reply.data());
}

void BM_Known(benchmark::State& state) {
  const int runners = static_cast<int>(state.range(0));
  CRimboDoc& doc = Competition(runners);
  g_bAutoCreateRunners = false;
  int64_t n = 0;
  for (auto _ : state) {
    const int32_t bib = static_cast<int32_t>((n++ * 7919) % runners) + 1;
    Push(state, doc, Detection(bib, "A", 12 * 3600.0 + bib % 3600));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Known)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_Unknown(benchmark::State& state) {
  const int runners = static_cast<int>(state.range(0));
  CRimboDoc& doc = Competition(runners);
  g_bAutoCreateRunners = false;
  int64_t n = 0;
  for (auto _ : state) {
    const int32_t bib = 2000000 + static_cast<int32_t>(n++ % 100000);
    Push(state, doc, Detection(bib, "A", 12 * 3600.0));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Unknown)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_Created(benchmark::State& state) {
  const int runners = static_cast<int>(state.range(0));
  CRimboDoc& doc = Competition(runners);
  g_bAutoCreateRunners = true;
  static int32_t next = 3000000;
  for (auto _ : state) Push(state, doc, Detection(next++, "A", 12 * 3600.0));
  g_bAutoCreateRunners = false;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Created)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// Each runner's first passing at I1, with one result monitor in the runner-line mode showing
// the global distance, through the detection server's command. Before the clock runs, the first
// detections of the sequence reach every race once: its live ranking at I1 is made and its
// passings there counted, as after the first minutes of a race day. The counters tell how many
// rankings and counts the timed detections made afresh (none are wanted).
void BM_GlobalDistance(benchmark::State& state) {
  const int runners = static_cast<int>(state.range(0));
  CRimboDoc& doc = Competition(runners);
  g_bAutoCreateRunners = false;
  if (g_pCurrentDoc != &doc) {
    state.SkipWithError("the server's command reaches another competition");
    return;
  }
  if (!StartResultServer(0)) {
    state.SkipWithError("no result server");
    return;
  }
  {
    const bench::DrainingMonitor monitor(GetResultServerPort());
    while (GetResultMonitorCount() == 0) std::this_thread::yield();
    const uint16_t mode = g_wBDDFlags;
    g_wBDDFlags = 1;
    g_bBroadcastGlobalDist = true;
    // Distinct runners: a runner seen again would rank his race afresh.
    int64_t n = 0;
    const auto next = [&]() {
      const auto bib = static_cast<int32_t>((n++ * 7919) % runners) + 1;
      return Detection(bib, "I1", 12 * 3600.0 + bib % 3600);
    };
    std::vector<bool> reached(static_cast<size_t>(kRaces), false);
    for (int left = kRaces; left > 0;) {
      CDozResultItem item = next();
      const CCourse* race = FindRunnerForBib(doc.GetRunnerList(), item.m_nNumber)->m_pCourse;
      size_t index = 0;
      while (doc.GetCourseList()[index].get() != race) ++index;
      if (!reached[index]) {
        reached[index] = true;
        --left;
      }
      PushThroughCommand(item);
    }
    const int32_t rankings = GetRunnerRankingCache().m_nRankings;
    const uint64_t counts = doc.GetRacePassingsWalks();
    for (auto _ : state) PushThroughCommand(next());
    state.counters["rankings"] = GetRunnerRankingCache().m_nRankings - rankings;
    state.counters["counts"] = static_cast<double>(doc.GetRacePassingsWalks() - counts);
    g_bBroadcastGlobalDist = false;
    g_wBDDFlags = mode;
  }
  StopResultServer();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlobalDistance)
    ->Arg(kSmall)
    ->Arg(kLarge)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20000);

}  // namespace

int main(int argc, char** argv) {
  // The push logs every detection: into a data folder of its own, not the user's.
  const bench::DataRoot root;
  if (!root.Made()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ResetBroadcastSettings();

  bench::BestTimeReporter reporter(bench::BestTimeReporter::Clock::Real);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nA detection at %d runners over the same at %d (aim: under 1.5):\n", kLarge,
              kSmall);
  for (const char* name : {"BM_Known", "BM_Unknown", "BM_Created", "BM_GlobalDistance"}) {
    const double a = reporter.TimeOf(std::string(name) + "/" + std::to_string(kSmall));
    const double b = reporter.TimeOf(std::string(name) + "/" + std::to_string(kLarge));
    std::printf("  %-15s %8.2f us at %d, %8.2f us at %d: %.2f\n", name + 3, a, kSmall, b,
                kLarge, a > 0 ? b / a : 0.0);
  }
  return 0;
}
