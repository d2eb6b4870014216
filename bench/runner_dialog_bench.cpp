// One runner typed in the runner dialog's console over the 60,000-runner competition, headless:
// the checks of OK, the runner inserted, its row added to the runner list, and the dialog
// filled again for the next runner with 2,000 clubs; and the same without the runner list
// (argument 0), the dialog's own share.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench_data_root.h"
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

// A first name of letters only, different for each bib: the same name twice would stop the
// typing on the duplicate-runner question.
std::string FirstNameFor(int32_t bib) {
  std::string name = "Anne";
  for (; bib > 0; bib /= 26) name += static_cast<char>('a' + bib % 26);
  return name;
}

void BM_NewRunnerCommit(benchmark::State& state) {
  static bench::HeadlessMainWindow window(AddClubs);
  CRimboDoc& doc = window.competition.m_doc;
  int32_t bib = 100000 + static_cast<int32_t>(doc.GetRunnerList().size());
  // The dialog is played as the operator would: a backend that runs the queued dialog.
  ui::headless::HeadlessBackend player;
  ui::ScopedBackend playing(player);
  player.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    for (auto _ : state) {
      dlg.UserType(CDlgRunner::IDC_LAST_NAME, "BENCH");
      dlg.UserType(CDlgRunner::IDC_FIRST_NAME, FirstNameFor(++bib));
      dlg.UserType(CDlgRunner::IDC_BIB, std::to_string(bib));
      dlg.PressEnter();
    }
    dlg.PressEscape();
  });
  const size_t before = doc.GetRunnerList().size();
  // Arg 0: the dialog's own share, without the runner list's row.
  IDocumentWindows* const windows = doc.GetWindows();
  if (state.range(0) == 0) doc.SetWindows(nullptr);
  static_cast<void>(RunRunnerDialog(doc, nullptr, nullptr));
  doc.SetWindows(windows);
  if (doc.GetRunnerList().size() - before != static_cast<size_t>(state.iterations()))
    state.SkipWithError("a runner was not committed");
  state.counters["runners"] = static_cast<double>(doc.GetRunnerList().size());
}
BENCHMARK(BM_NewRunnerCommit)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One postcode typed in the dialog over the same competition, with a postcode file of 40,000
// lines: the runners' towns and the file's (read once, kept while it is unchanged).
void BM_PostcodeKeystroke(benchmark::State& state) {
  static bench::HeadlessMainWindow window(AddClubs);
  CRimboDoc& doc = window.competition.m_doc;
  static const bool written = [] {
    std::string file;
    for (int i = 0; i < 40000; ++i)
      file += std::to_string(10000 + i * 2) + "\tVILLE " + std::to_string(i) + "\r\n";
    (void)platform::CreateFolders(GetDataFolder() + "/Data");
    return platform::ReplaceFileAtomically(GetPostcodeFilePath(), file);
  }();
  if (!written) state.SkipWithError("no postcode file");
  for (size_t i = 0; i < doc.GetRunnerList().size(); i += 7) {
    doc.GetRunnerList()[i]->EditDetails().m_strZipCode = "35000";
    doc.GetRunnerList()[i]->EditDetails().m_strTown = i % 2 == 0 ? "Rennes" : "RENNES";
  }
  ui::headless::HeadlessBackend player;
  ui::ScopedBackend playing(player);
  bool shown = true;
  player.QueueDialog(CDlgRunner::IDD, [&](ui::Dialog& dlg) {
    int n = 0;
    for (auto _ : state) {
      dlg.UserType(CDlgRunner::IDC_ZIP_CODE, (++n % 2) == 0 ? "35000" : "10020");
      shown = shown && !dlg.GetItemText(CDlgRunner::IDC_TOWN).empty();
    }
    dlg.PressEscape();
  });
  static_cast<void>(RunRunnerDialog(doc, nullptr, nullptr));
  if (!shown) state.SkipWithError("no town shown");
}
BENCHMARK(BM_PostcodeKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A data root of its own: the field locks and the run's log go there, not into the user's.
  return bench::RunInOwnDataRoot(argc, argv);
}
