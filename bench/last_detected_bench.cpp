// The detector check "last runner per detector" on 60,000 runners in 20 races of 10 detectors,
// every runner seen at each detector of its race (a few twice, a few nowhere): the time the
// competition lock is held to build the lines. Goal: under 0.1 s.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_competition.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "operations/last_detected.h"
#include "services/doc_locker.h"

namespace {

constexpr int kRaces = 20;
constexpr int kDetectors = 10;
constexpr int kRunners = 60000;

using bench::Seconds;

class Competition {
 public:
  Competition() {
    // A fixed seed, so that every run on the same standard library gets the same races, gaps and
    // double readings and its figures can be compared.
    std::mt19937 random(6000010);
    for (int r = 0; r < kRaces; ++r) {
      m_doc.GetCourseList().push_back(std::make_unique<CCourse>());
      CCourse& race = *m_doc.GetCourseList().back();
      race.m_strName = "Race " + std::to_string(r);
      // Starts are 450 s apart: race 0 at 8:00:00, race 19 at 8:00:00 + 8,550 s = 10:22:30.
      race.m_startTime = Seconds(8 * 3600 + 450.0 * r);
      // The ids are START, KM1 to KM8 and FINISH in every race, so an id alone does not tell which
      // race a detector belongs to.
      for (int d = 0; d < kDetectors; ++d)
        race.GetDetector(d).m_strId = d == 0                ? "START"
                                      : d == kDetectors - 1 ? "FINISH"
                                                            : "KM" + std::to_string(d);
      race.m_wDetectorCount = kDetectors;
    }
    std::uniform_real_distribution<double> split(180.0, 900.0);
    for (int bib = 1; bib <= kRunners; ++bib) {
      m_doc.AddRunner(std::make_unique<CRunner>(true));
      CRunner& runner = *m_doc.GetRunnerList().back();
      CCourse& race = *m_doc.GetCourseList()[static_cast<size_t>(random() % kRaces)];
      runner.m_pCourse = &race;
      runner.m_nBib = bib;
      runner.m_strLastName = "RUNNER" + std::to_string(bib);
      runner.m_strFirstName = "Luc";
      // About 2 % of the runners stay in the list with a race and a name but no passing.
      if (random() % 100 < 2) continue;  // never seen
      double at = race.m_startTime.GetSeconds();
      // The split is added before the passing is made, so even START is reached 180 to 900 s after
      // the race's start.
      for (int d = 0; d < kDetectors; ++d) {
        at += split(random);
        const int times = random() % 50 == 0 ? 2 : 1;  // a few seen twice
        // A second reading comes 0.5 s after the first, far below the shortest split of 180 s, so
        // a runner's passings stay in time order.
        for (int t = 0; t < times; ++t)
          runner.m_passings.push_back(std::make_unique<CIntermChrono>(
              Seconds(at + t * 0.5), race.GetDetector(d).m_strId, bib));
      }
    }
  }
  CRimboDoc& Doc() { return m_doc; }

 private:
  CRimboDoc m_doc;
};

void BM_LastRunnerPerDetector(benchmark::State& state) {
  // Static, because the library may call this function several times to settle its iteration
  // count: the competition is built once, outside the timed loop.
  static Competition competition;
  CRimboDoc& doc = competition.Doc();
  size_t lines = 0;
  for (auto _ : state) {
    // Declared before the lines, the lock is released after they are freed: the figure covers
    // building and freeing them.
    CDocLocker lock("OnLocateLastDetected");
    const std::vector<std::string> built =
        BuildLastDetectedLines(doc.GetCourseList(), doc.GetRunnerList(), true);
    lines = built.size();
    benchmark::DoNotOptimize(built.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_LastRunnerPerDetector)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
