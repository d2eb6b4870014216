// What one detection costs beside the competition's size: the same detections pushed into a
// competition of 60,000 runners and into one ten times larger (600,000 runners, 20 races with
// 4 detectors each). A detection's work must not grow with the runners it does not concern:
//   known     an arrival of a runner of the competition (each runner's first, then the same
//             again, which changes nothing);
//   unknown   a bib nobody wears, refused (no runner is created for it);
//   created   a bib nobody wears, for which a runner "?Dossard" is created and listed.
//
// After the table the program prints, for each, the time at 600,000 runners over the time at
// 60,000 (aim: under 1.5: the cost flat in the competition's size).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "detections/live_ranking.h"
#include "detections/result_lines.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/doz_result_item.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "model/runner_bib_index.h"
#include "services/globals.h"

namespace {

constexpr int kRaces = 20;
constexpr int kSmall = 60000;
constexpr int kLarge = 600000;

CChrono Seconds(double seconds) {
  CChrono time;
  time.SetFromSeconds(seconds);
  return time;
}

// A competition of `runners` runners spread over the races, each with its start passing, its
// bib the index has seen (as after opening a file).
std::unique_ptr<CRimboDoc> MakeCompetition(int runners) {
  auto doc = std::make_unique<CRimboDoc>();
  for (int r = 0; r < kRaces; ++r) {
    doc->GetCourseList().push_back(std::make_unique<CCourse>());
    CCourse& race = *doc->GetCourseList().back();
    race.m_strName = "Race " + std::to_string(r);
    race.m_dDistance = 10.0;
    race.m_startTime = Seconds(8 * 3600 + 450.0 * r);
    const char* ids[] = {"S", "I1", "I2", "A"};
    const uint16_t roles[] = {CDozDetector::kRoleStart, CDozDetector::kRoleIntermediate,
                              CDozDetector::kRoleIntermediate, CDozDetector::kRoleArrival};
    for (int d = 0; d < 4; ++d) {
      CDozDetector& detector = race.GetDetector(d);
      detector.m_strId = ids[d];
      detector.m_wRole = roles[d];
      detector.m_referenceTime = race.m_startTime;
    }
    race.m_wDetectorCount = 4;
  }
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

class SizeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      m_times[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double TimeOf(const std::string& name) const {
    const auto it = m_times.find(name);
    return it != m_times.end() ? it->second : 0.0;
  }

 private:
  std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The push logs every detection: into a data folder of its own, not the user's.
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("detection_size_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  setenv("RIMBO_DATA_ROOT", root.c_str(), 1);
  ResetBroadcastSettings();

  SizeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nA detection at %d runners over the same at %d (aim: under 1.5):\n", kLarge,
              kSmall);
  for (const char* name : {"BM_Known", "BM_Unknown", "BM_Created"}) {
    const double a = reporter.TimeOf(std::string(name) + "/" + std::to_string(kSmall));
    const double b = reporter.TimeOf(std::string(name) + "/" + std::to_string(kLarge));
    std::printf("  %-8s %8.2f us at %d, %8.2f us at %d: %.2f\n", name + 3, a, kSmall, b, kLarge,
                a > 0 ? b / a : 0.0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
