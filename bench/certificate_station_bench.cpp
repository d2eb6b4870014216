// One bib typed at the certificate print station over the 60,000-runner competition, headless,
// as the station does it for every bib: the competition file read afresh from disk, its results
// recomputed, its runners sorted three times, the runner found and the certificate written as a
// PDF in the Prints folder from a rich-text model (goal: under 1.5 s).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "bench_competition.h"
#include "bench_data_root.h"
#include "certificates/dlg_runner_diploma.h"
#include "document/zel_file.h"
#include "model/runner_sort.h"
#include "platform/files.h"
#include "printer/printer_routines.h"
#include "services/paths.h"
#include "services/settings.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

namespace fs = std::filesystem;
using D = CDlgRunnerDiploma;

size_t PdfCount() {
  size_t n = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(GetPrintsFolder()), ec))
    n += entry.path().extension() == ".pdf" ? 1 : 0;
  return n;
}

// The competition saved where the station's settings name it, with a one-page model.
struct StationFiles {
  StationFiles() {
    CRimboDoc& doc = bench::TheCompetition().m_doc;
    const std::string folder = GetCommonDataFolder();
    const std::string zel = folder + "/station.zel";
    const std::string rtf = folder + "/diplome.rtf";
    std::string error;
    if (!WriteCompetitionFile(doc, zel, error)) {
      this->error = error;
      return;
    }
    static_cast<void>(platform::ReplaceFileAtomically(
        rtf,
        "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 DejaVu Sans;}}"
        "\\pard\\qc\\fs48 Bravo $TK#NAME#TK$\\par\\fs32 $TK#CHRONO#TK$ ($TK#RG#TK$)\\par}"));
    static_cast<void>(WriteSettingString("RunnerDiploma", "ZelFile", zel));
    static_cast<void>(WriteSettingString("RunnerDiploma", "RtfFile", rtf));
    // A runner of the middle of the list who finished.
    for (size_t i = doc.GetRunnerList().size() / 2; i < doc.GetRunnerList().size(); ++i)
      if (doc.GetRunnerList()[i]->IsClassified()) {
        bib = doc.GetRunnerList()[i]->m_nBib;
        break;
      }
  }
  int32_t bib = 0;
  std::string error;
};

void BM_StationBib(benchmark::State& state) {
  static StationFiles files;
  if (!files.error.empty() || files.bib == 0) {
    state.SkipWithError(files.error.empty() ? "no finished runner" : files.error.c_str());
    return;
  }
  ui::headless::HeadlessBackend player;
  ui::ScopedBackend playing(player);
  D::SetPasswordPrompt([](const std::string&) { return std::optional<std::string>("morv"); });
  const size_t before = PdfCount();
  CRimboDoc host;
  D station(&host);
  player.QueueDialog(D::IDD, [&](ui::Dialog& dlg) {
    for (auto _ : state) {
      dlg.UserType(D::IDC_BIB, std::to_string(files.bib));
      dlg.PressEnter();
    }
    dlg.PressEscape();
  });
  static_cast<void>(station.DoModal());
  D::SetPasswordPrompt({});
  if (PdfCount() - before != static_cast<size_t>(state.iterations()))
    state.SkipWithError("a certificate was not printed");
  state.counters["runners"] = static_cast<double>(bench::kRunners);
}
BENCHMARK(BM_StationBib)->Unit(benchmark::kMillisecond)->Iterations(5);

// The station's share before the print: the file read under the lock, the results recomputed
// and the runners sorted as the station does it.
void BM_StationRead(benchmark::State& state) {
  static StationFiles files;
  ui::headless::HeadlessBackend player;
  ui::ScopedBackend playing(player);
  CRimboDoc host;
  const std::string zel = GetSettingString("RunnerDiploma", "ZelFile", "");
  for (auto _ : state) {
    std::unique_ptr<CRimboDoc> results = host.LoadDocument(zel);
    if (!results) {
      state.SkipWithError("not read");
      break;
    }
    static_cast<void>(results->DozRecompute());
    for (const int32_t kind : {3, 6, 2})
      static_cast<void>(results->SortRunners(kind, nullptr));
    results->DeleteAllObjects();
  }
}
BENCHMARK(BM_StationRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // A data root of its own: the settings, the competition file and the prints go there.
  return bench::RunInOwnDataRoot(argc, argv);
}
