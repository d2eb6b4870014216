// One bib validated at the finish console on the competition of 60,000 runners, timed as the
// span it holds the competition lock: the checks, the time given, the three re-rankings of
// every runner and the line for the result monitors. Aim: under 150 ms per bib.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench_competition.h"
#include "detections/result_server.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "timing/console_bibs.h"
#include "timing/times_console_model.h"

namespace {

using bench::TheCompetition;

void BM_ValidateBib(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  // A race without detectors, as the console times them, with one runner still out.
  static CCourse* console = [&doc] {
    doc.GetCourseList().push_back(std::make_unique<CCourse>());
    CCourse& race = *doc.GetCourseList().back();
    race.m_strName = "Console";
    race.m_dDistance = 10.0;
    race.m_startTime = doc.GetCourseList().front()->m_startTime;
    return &race;
  }();
  CRunner& runner = *doc.GetRunnerList().front();
  runner.m_pCourse = console;
  runner.m_passings.clear();
  runner.ClearTimes();
  const CChrono arrival = console->m_startTime + bench::Seconds(2400);
  CTimesConsoleModel model;
  model.SetLists(&doc.GetRunnerList(), &doc.GetPushedTimes(), &doc.GetReservedTimes());
  for (auto _ : state) {
    state.PauseTiming();
    runner.ClearTimes();
    doc.GetPushedTimes().clear();
    doc.GetPushedTimes().push_back(std::make_unique<CPushedTime>(arrival, uint16_t{0}));
    state.ResumeTiming();
    {
      CDocLocker lock("OnChrono");
      const BibAssignment checked = CheckConsoleBib(doc, model, runner.m_nBib, false, {});
      if (checked.check != BibCheck::Ok || !GiveConsoleTime(doc, checked)) {
        state.SkipWithError("the bib was refused");
        break;
      }
      BroadcastToResultMonitors(BuildConsoleResultLine(doc, runner, arrival));
    }
  }
  state.counters["runners"] = static_cast<double>(doc.GetRunnerList().size());
}
BENCHMARK(BM_ValidateBib)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
