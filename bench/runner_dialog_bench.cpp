// One runner typed in the runner dialog's console over the 60,000-runner competition, headless:
// the checks of OK, the runner inserted, its row added to the runner list, and the dialog
// filled again for the next runner with 2,000 clubs.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench_window.h"
#include "dialogs/dlg_runner.h"
#include "platform/files.h"
#include "services/paths.h"
#include "services/settings.h"

namespace {

void AddClubs(CRimboDoc& doc) {
  for (int i = static_cast<int>(doc.GetTeamList().size()); i < 2000; ++i) {
    doc.GetTeamList().push_back(std::make_unique<CTeam>());
    doc.GetTeamList().back()->m_strName = "CLUB " + std::to_string(i);
  }
}

void BM_NewRunnerCommit(benchmark::State& state) {
  static bench::HeadlessMainWindow window(AddClubs);
  CRimboDoc& doc = window.competition.m_doc;
  int32_t bib = 100000 + static_cast<int32_t>(doc.GetRunnerList().size());
  window.backend.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    for (auto _ : state) {
      dlg.UserType(CDlgRunner::IDC_LAST_NAME, "BENCH");
      dlg.UserType(CDlgRunner::IDC_FIRST_NAME, "Anne");
      dlg.UserType(CDlgRunner::IDC_BIB, std::to_string(++bib));
      dlg.PressEnter();
    }
    dlg.PressEscape();
  });
  const size_t before = doc.GetRunnerList().size();
  static_cast<void>(RunRunnerDialog(doc, nullptr, nullptr));
  if (doc.GetRunnerList().size() - before != static_cast<size_t>(state.iterations()))
    state.SkipWithError("a runner was not committed");
  state.counters["runners"] = static_cast<double>(doc.GetRunnerList().size());
}
BENCHMARK(BM_NewRunnerCommit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A data root of its own: the field locks and the run's log go there, not into the user's.
  char root[] = "/tmp/rimbo-bench-XXXXXX";
  if (!mkdtemp(root)) return 1;
  setenv("RIMBO_DATA_ROOT", root, 1);
  (void)platform::CreateFolders(GetCommonDataFolder());
  g_strSettingsPath = GetCommonDataFolder() + "/Rimbo.ini";
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
