// The detectors dialog opened on a race of the 60,000-runner competition with 50 detectors: the
// working copies taken, the has-passings pass over the runners, and the dialog opened with its
// list filled (headless window system), then closed.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_competition.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "timing/dlg_detectors.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using bench::TheCompetition;

void BM_OpenDetectorsDialog(benchmark::State& state) {
  CRimboDoc& doc = TheCompetition().m_doc;
  CCourse& race = *doc.GetCourseList().back();
  // The race's four detectors (with passings) and 46 more intermediates without any.
  DetectorsDialogValues values;
  for (int i = 0; i < CCourse::kMaxDetectors; ++i) {
    CDozDetector detector = race.GetDetector(i);
    if (i >= race.GetDetectorCount()) {
      detector.Reset();
      detector.m_strId = "P" + std::to_string(i);
      detector.m_dFirstDistance = race.m_dDistance * i / CCourse::kMaxDetectors;
    }
    values.detectors.push_back(detector);
  }
  values.nCount = CCourse::kMaxDetectors;
  values.dDistance = race.m_dDistance;

  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed{backend};
  int32_t lines = 0;
  for (auto _ : state) {
    CDlgDetectors dlg;
    dlg.SetDoc(&doc);
    dlg.SetRace(&race);
    dlg.SetDetectors(values.detectors, values.nCount, values.dDistance);
    backend.QueueDialog(CDlgDetectors::IDD, [&](ui::Dialog& d) {
      lines = static_cast<CDlgDetectors&>(d).GetLineCount();
      d.PressEscape();
    });
    benchmark::DoNotOptimize(dlg.DoModal());
  }
  state.counters["lines"] = lines;
}
BENCHMARK(BM_OpenDetectorsDialog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
