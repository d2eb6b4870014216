// The ITRA results file of one individual race: tab-separated, ranked on the whole race.

#include <cstdio>
#include <memory>
#include <string>

#include "controls/app_message_box.h"
#include "controls/dlg_progress.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "document/working_copy.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/runner.h"
#include "operations/export_support.h"
#include "operations/export_text_options.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/window_helpers.h"
#include "ui/services.h"

namespace {

// The folder chosen at the previous use of the command, for the run of the program.
std::string g_strItraFolder;

std::string FillPath(const std::string& format, const std::string& path) {
  const size_t at = format.find("%s");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + path + format.substr(at + 2);
}

}  // namespace

// Shared by the federation exports: the refusals of a race that cannot be exported.
bool CanExportIndividualRace(const CCourse& race) {
  if (!race.HasStartTime()) {
    AppMessageBox(LoadResString(33820, "Race is not started!"), ui::MB_ICONEXCLAMATION);
    return false;
  }
  if (race.m_nRaceType != CCourse::kIndividual) {
    AppMessageBox(LoadResString(33821, "Race is a relay!"), ui::MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

std::string MakeCreateFileError(const std::string& path) {
  return FillPath(LoadResString(33228, "Erreur création de fichier\n%s"), path);
}

std::string MakeWriteFileError(const std::string& path) {
  return LoadResString(32916, "Erreur d'écriture fichier\nLe disque est-il plein ou protégé en "
                              "écriture ?") +
         "\n" + path;
}

void CRimboDoc::OnExportItra() {
  CCourse* race = ChooseIndividualRaceToExport(*this);
  if (race == nullptr) return;
  std::string path = MakeExportFileName(race, "ITRA", "txt");
  if (!AskExportFile(path, g_strItraFolder, LoadResString(33700, "Exporter au format ITRA sous..."),
                     "txt"))
    return;
  // The export takes the competition lock for its copy only.
  std::string error;
  static_cast<void>(ExportItra(path, race, error));
}

int32_t CRimboDoc::ExportItra(const std::string& path, CCourse* race, std::string& errorText) {
  errorText.clear();
  const bool mainView = m_pWindows != nullptr && m_pWindows->HasMainView();
  CExportTextFile file;
  if (!file.Create(path)) {
    errorText = MakeCreateFileError(path);
    AppMessageBox(errorText, ui::MB_OK);
    CDocLocker lock("OnExportItra");
    ShowStatusText({});
    return 0;
  }
  bool cancelled = false;
  bool closed = false;
  bool swapped = false;
  {
    // The progress shows from the start: the copy, the timing and the ranking come first.
    ui::WaitCursor wait;
    CDlgProgress progress(32917);
    const bool shown = progress.Create(nullptr);
    progress.EnableCancel(true);
    progress.SetRange(0, 100);
    progress.SetPos(0);
    progress.SetStatus({});
    // What the file is made of is copied under a short hold of the lock; the timing, the
    // ranking and the writing work on the copy, so detections keep arriving meanwhile.
    const ExportTextStages stages = GetExportTextStages();
    CCourse* only = nullptr;
    const std::unique_ptr<CRimboDoc> copy =
        TakeExportCopy(*this, "OnExportItra", race, only, [this, &swapped] {
          swapped = m_nTeamSwapMode != 0;
          UndoTeamInversion();
        });
    CRimboDoc& source = *copy;
    const CWorkingCopyScope scope(source);
    CExportWorkList work(source, true);
    work.UseWholeRaces();
    work.Rank(true);
    if (mainView)
      source.ShowStatusText(LoadResString(33231, "Recalcul des temps et classements..."));
    file.Put(
        "Ranking\tTime\tFamily name\tFirst name\tGender\tBirthdate\tNationality\tBib number"
        "\tCity\n");

    const CRunnerList& runners = work.Runners();
    const int32_t size = static_cast<int32_t>(runners.size());
    int32_t count = 0;
    int32_t written = 0;
    for (const auto& runner : runners) {
      ++count;
      if (count % 10 == 0) {
        // The window changes with its percentage only (a rewrite costs more than a line).
        const int32_t pos = count * 100 / size;
        if (pos != progress.GetPos()) {
          char status[64];
          std::snprintf(status, sizeof status, "%d / %d", count, size);
          progress.SetStatus(status);
          progress.SetPos(pos);
        }
        if (shown && progress.IsCancelled()) {
          cancelled = true;
          break;
        }
      }
      if (only == nullptr || runner->m_pCourse != only) continue;
      std::string rank;
      std::string time;
      if (runner->IsClassified()) {
        rank = std::to_string(runner->m_wGeneralRank);
        time = runner->GetRaceTimeSecondsText("??:??:??");
      } else if (runner->m_bStopped != 0) {
        rank = "DNF";
      } else {
        continue;
      }
      char bib[16];
      std::snprintf(bib, sizeof bib, "%d", runner->GetBibInRace());
      std::string line = rank + '\t' + time + '\t' + runner->m_strLastName + '\t' +
                         runner->m_strFirstName + '\t' + GetSexInitial(runner->m_wSex) + '\t' +
                         runner->GetBirthDateIso() + '\t' + runner->m_strNation + '\t' + bib +
                         '\t' + runner->Details().m_strTown + '\n';
      file.Put(line);
      if (++written == 1 && stages.writing) stages.writing();
    }
    progress.DestroyWindow();
    closed = file.Close();
    work.RestoreSections();
  }
  {
    CDocLocker lock("OnExportItra");
    if (mainView) ShowStatusText({});
    SetModifiedFlag(true);
    // The ranking was made on the copy: the competition's runners changed only when their
    // clubs were swapped back for it, and only then are they ranked and shown again.
    if (swapped) {
      RecomputeRunnerRanks();
      if (mainView) m_pWindows->RefreshView(true);
    }
  }
  // A file that could not be written whole is no export: the previous one stays, and the
  // user is told instead of "Export terminé".
  if (!closed) {
    errorText = MakeWriteFileError(path);
    AppMessageBox(errorText, ui::MB_ICONEXCLAMATION);
    return 0;
  }
  // A cancelled export says so: the file holds only part of the runners.
  if (cancelled)
    TellExportCancelled();
  else
    AppMessageBox(LoadResString(33229, "Export terminé"), ui::MB_ICONINFORMATION);
  return 1;
}
