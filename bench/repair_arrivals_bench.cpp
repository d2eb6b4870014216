// The arrivals repair of a race of 20,000 runners taken from the 60,000-runner competition:
// the lists loaded, the pairing written back, and one time inserted at the head of the list
// (every line paired again). Aim: load and write-back under 0.3 s, one edit within a frame
// (16 ms).

#include <benchmark/benchmark.h>

#include <memory>

#include "bench_competition.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "timing/repair_lists.h"

namespace {

using bench::TheCompetition;

constexpr int kRepairRunners = 20000;

// A race without detectors holding the first 20,000 runners, each with an official time.
CCourse& RepairRace() {
  static CCourse* race = [] {
    CRimboDoc& doc = TheCompetition().m_doc;
    doc.GetCourseList().push_back(std::make_unique<CCourse>());
    CCourse& repaired = *doc.GetCourseList().back();
    repaired.m_strName = "Repair";
    repaired.m_dDistance = 10.0;
    repaired.m_startTime = doc.GetCourseList().front()->m_startTime;
    for (int i = 0; i < kRepairRunners; ++i) {
      CRunner& runner = *doc.GetRunnerList()[static_cast<size_t>(i)];
      runner.m_pCourse = &repaired;
      runner.m_passings.clear();
      runner.ClearTimes();
      runner.m_bStopped = 0;
      runner.m_bDisqualified = 0;
      runner.SetOfficialTime(repaired.m_startTime + bench::Seconds(1800.0 + 0.37 * i));
    }
    return &repaired;
  }();
  return *race;
}

CRepairLists& Lists() {
  static CRepairLists lists;
  CRimboDoc& doc = TheCompetition().m_doc;
  lists.SetLists(&doc.GetRunnerList(), &doc.GetPushedTimes(), &doc.GetReservedTimes());
  return lists;
}

void BM_LoadLists(benchmark::State& state) {
  CCourse& race = RepairRace();
  CRepairLists& lists = Lists();
  for (auto _ : state) {
    lists.LoadLists(&race);
    benchmark::DoNotOptimize(lists.GetTimeCount());
  }
  state.counters["times"] = lists.GetTimeCount();
}
BENCHMARK(BM_LoadLists)->Unit(benchmark::kMillisecond);

void BM_ApplyRepair(benchmark::State& state) {
  CCourse& race = RepairRace();
  CRepairLists& lists = Lists();
  for (auto _ : state) {
    state.PauseTiming();
    lists.LoadLists(&race);
    state.ResumeTiming();
    lists.ApplyRepair();
  }
}
BENCHMARK(BM_ApplyRepair)->Unit(benchmark::kMillisecond);

void BM_InsertTimeAtHead(benchmark::State& state) {
  CCourse& race = RepairRace();
  CRepairLists& lists = Lists();
  for (auto _ : state) {
    state.PauseTiming();
    lists.LoadLists(&race);
    state.ResumeTiming();
    const CRepairLists::Result result = lists.InsertTime("00:00:01.00");
    benchmark::DoNotOptimize(result.select);
  }
}
BENCHMARK(BM_InsertTimeAtHead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
