// The results files of the modern pentathlon (FFPM) and triathlon (FFTRI) federations.

#include "operations/federation_exports.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "controls/app_message_box.h"
#include "controls/dlg_progress.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "document/working_copy.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/team.h"
#include "model/tri_classement.h"
#include "operations/export_support.h"
#include "operations/export_text_options.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/services.h"

namespace {

std::mutex g_federationExportsDialogMutex;
FfpmExportDialog g_ffpmDialog;
FftriExportDialog g_fftriDialog;
std::string g_strFfpmFolder;
std::string g_strFftriFolder;

constexpr const char* kFftri = "FFTRI";

// A whole number, with leading zeros up to `zeroWidth` digits when given.
std::string FederationExportsInt(int64_t value, int zeroWidth = 0) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*" PRId64, zeroWidth, value);
  return buffer;
}

// A time of the FFTRI file: whole seconds, or hours, minutes and seconds.
std::string FftriTime(const CChrono& time, uint32_t bits) {
  if (bits & 0x10000) return FederationExportsInt(time.GetRoundedSeconds());
  return time.FormatHMS();
}

// The split definitions that the FFTRI file has columns for, by slot.
bool IsFftriSplit(const CTriClassement& split) {
  return IsDisplayedSplit(split) && !split.m_strFedDiscipline.empty() &&
         !split.m_strFedTimeType.empty();
}

}  // namespace

void SetFfpmExportDialog(FfpmExportDialog dialog) {
  std::lock_guard lock(g_federationExportsDialogMutex);
  g_ffpmDialog = std::move(dialog);
}

void SetFftriExportDialog(FftriExportDialog dialog) {
  std::lock_guard lock(g_federationExportsDialogMutex);
  g_fftriDialog = std::move(dialog);
}

std::string GetFftriRaceKey(const CCourse& race) { return race.m_strSpare1; }
std::string GetFftriDistanceCode(const CCourse& race) { return race.m_strSpare2; }

// ---------------------------------------------------------------------------------------------
// FFPM

void CRimboDoc::OnExportPM() {
  FfpmExportDialog dialog;
  {
    std::lock_guard lock(g_federationExportsDialogMutex);
    dialog = g_ffpmDialog;
  }
  FfpmExportChoice choice;
  if (!dialog || !dialog(*this, GetSelectedRace(), choice)) return;
  std::string pattern = choice.series;
  if (pattern == "<tous>" || pattern == "<aucun>") pattern.clear();
  CCourse* race = choice.race;
  if (race == nullptr) return;
  if (!CanExportIndividualRace(*race)) return;
  std::string path = MakeExportFileName(race, pattern.empty() ? "FFPM" : "FFPM-" + pattern, "txt");
  if (!AskExportFile(path, g_strFfpmFolder,
                     "Exporter au format Fédération Française de Pentathlon Moderne (Cardsys)",
                     "txt"))
    return;
  // The export takes the competition lock for its copy only.
  std::string error;
  static_cast<void>(ExportPM(path, race, pattern, choice.optionBits, error));
  // Told once the competition is free again: the file could not be made or written whole.
  if (!error.empty()) AppMessageBox(error, ui::MB_ICONEXCLAMATION);
}

int32_t CRimboDoc::ExportPM(const std::string& path, CCourse* race,
                            const std::string& seriesPattern, uint32_t optionBits,
                            std::string& errorText) {
  errorText.clear();
  CExportTextFile file;
  if (!file.Create(path)) {
    errorText = MakeCreateFileError(path);
    return 0;
  }
  std::string summary;
  bool restored = false;
  bool cancelled = false;
  {
    ui::WaitCursor wait;
    // The progress shows from the start, with Cancel: the copy, the timing of every race and
    // the ranking take a second at the largest races, before the first line.
    CDlgProgress progress(32917);
    const bool shown = progress.Create(nullptr);
    if (shown) {
      progress.EnableCancel(true);
      progress.SetRange(0, 100);
      progress.SetStatus(FormatExportProgress(0, 1));
      progress.SetPos(0);
    }
    const auto stopped = [&] { return shown && progress.IsCancelled(); };
    // What the file is made of is copied under short holds of the lock; the timing, the
    // ranking and the writing work on the copy, so detections keep arriving meanwhile.
    const ExportTextStages stages = GetExportTextStages();
    CCourse* only = nullptr;
    const std::unique_ptr<CRimboDoc> copy =
        TakeExportCopy(*this, "OnExportPM", race, only, [this] { UndoTeamInversion(); });
    CRimboDoc& source = *copy;
    const CWorkingCopyScope scope(source);
    // The copy is thrown away after the export: its own runners are timed and ranked.
    CExportWorkList work(source, CExportWorkList::OwnRunners{});
    CRunnerList& runners = work.Runners();
    if (!seriesPattern.empty()) {
      // Only the series' runners are ranked, among themselves.
      std::erase_if(runners, [&](const std::unique_ptr<CRunner>& copied) {
        return !MatchWildcard(seriesPattern, copied->GetMarkerName());
      });
    }
    // The timing of the races is most of the time: the window moves with each race timed.
    int32_t timedRaces = 0;
    int32_t detectorRaces = 0;
    for (const auto& r : source.GetRaceList()) detectorRaces += r->HasDetectors() ? 1 : 0;
    work.UseWholeRaces([&](CCourse& r) {
      if (stopped()) return;
      source.ComputeRaceSplitTimes(&r, &runners, true);
      if (shown) {
        ++timedRaces;
        progress.SetStatus(FormatExportProgress(timedRaces, detectorRaces));
        progress.SetPos(timedRaces * 100 / std::max(detectorRaces, 1));
      }
    });
    cancelled = stopped();
    if (!cancelled) work.Rank(true);
    summary = seriesPattern.empty() ? "Toutes les séries\n\n" : "Série: " + seriesPattern + "\n\n";
    int32_t written = 0;
    for (const auto& runner : runners) {
      if (cancelled) break;
      if (only == nullptr || runner->m_pCourse != only || !runner->IsClassified()) continue;
      CChrono time = runner->GetOfficialTime() - only->m_startTime;
      if (!(optionBits & 0x100000)) time = time + runner->GetHandicap();
      if (!(optionBits & 0x200000)) time = time - runner->m_manualPenalty;
      const int32_t bib = (optionBits & 0x400000) ? runner->m_nBib : runner->m_nBib % 100;
      const std::string line =
          FederationExportsInt(runner->m_wGeneralRank, 3) + ";" + FederationExportsInt(bib, 3) + ";" + time.Format() + "\n";
      summary += line;
      file.Put(line);
      if (++written == 1 && stages.writing) stages.writing();
    }
    if (shown) progress.DestroyWindow();
    // Cancelled, the export leaves no file of part of the runners: the previous one stays.
    if (cancelled)
      file.Discard();
    else if (!file.Close())
      errorText = MakeWriteFileError(path);
    restored = work.RestoreSections();
  }
  if (cancelled) {
    TellExportCancelled();
    return 0;
  }
  // As the export always left it: the competition ranked afresh after the whole-race timing.
  if (restored) RankCompetitionAfterExport(*this);
  if (IsCtrlDown()) AppMessageBox(summary, ui::MB_OK);
  return errorText.empty() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// FFTRI

void CRimboDoc::OnExportFFTri() {
  CCourse* race = ChooseIndividualRaceToExport(*this);
  if (race == nullptr) return;
  FftriExportKeys keys;
  keys.eventKey = m_strFftriEventKey.empty() ? GetSettingString(kFftri, "LastCleManifestation", "")
                                             : m_strFftriEventKey;
  keys.raceKey = GetFftriRaceKey(*race);
  if (keys.raceKey.empty()) keys.raceKey = GetSettingString(kFftri, "LastCleEpreuve", "");
  keys.distanceCode = GetFftriDistanceCode(*race);
  if (keys.distanceCode.empty()) keys.distanceCode = GetSettingString(kFftri, "LastCodeDistance", "");
  keys.providerKey = GetSettingString(kFftri, "LastClePrestataire", "");
  keys.optionBits = static_cast<uint32_t>(GetSettingInt(kFftri, "LastExportFlags", 0x20000));
  FftriExportDialog dialog;
  {
    std::lock_guard lock(g_federationExportsDialogMutex);
    dialog = g_fftriDialog;
  }
  if (!dialog || !dialog(*this, *race, keys)) return;
  // The keys confirmed are proposed next time; a settings file that cannot take them is told
  // once, and the export goes on.
  if (!WriteSettingString(kFftri, "LastCleManifestation", keys.eventKey) ||
      !WriteSettingString(kFftri, "LastCleEpreuve", keys.raceKey) ||
      !WriteSettingString(kFftri, "LastCodeDistance", keys.distanceCode) ||
      !WriteSettingString(kFftri, "LastClePrestataire", keys.providerKey) ||
      !WriteSettingInt(kFftri, "LastExportFlags", static_cast<int32_t>(keys.optionBits)))
    ReportSettingNotSaved(kFftri, "LastCleManifestation");
  std::string path = MakeExportFileName(race, "FFTri", "csv");
  if (!AskExportFile(path, g_strFftriFolder,
                     LoadResString(33701, "Exporter au format FFTRI sous..."), "csv"))
    return;
  // The export takes the competition lock for its copy only.
  std::string error;
  const int32_t done = ExportFFTri(path, race, keys.eventKey, keys.raceKey, keys.providerKey,
                                   keys.distanceCode, keys.optionBits, error);
  // A file that could not be created was told at once; one cut short is told here.
  if (done == 0 && !error.empty() && error != MakeCreateFileError(path))
    AppMessageBox(error, ui::MB_ICONEXCLAMATION);
}

int32_t CRimboDoc::ExportFFTri(const std::string& path, CCourse* race, const std::string& eventKey,
                               const std::string& raceKey, const std::string& providerKey,
                               const std::string& distanceCode, uint32_t optionBits,
                               std::string& errorText) {
  errorText.clear();
  const bool mainView = m_pWindows != nullptr && m_pWindows->HasMainView();
  CExportTextFile file;
  if (!file.Create(path)) {
    errorText = MakeCreateFileError(path);
    AppMessageBox(errorText, ui::MB_OK);
    CDocLocker lock("OnExportFFTri");
    ShowStatusText({});
    return 0;
  }
  file.PutRaw("\xEF\xBB\xBF");
  const auto put = [&file](const std::string& ansi) {
    std::string utf8;
    AnsiToUtf8(ansi, utf8);
    file.Put(utf8);
  };
  bool restored = false;
  {
    ui::WaitCursor wait;
    // What the file is made of is copied under a short hold of the lock; the timing, the
    // ranking and the writing work on the copy, so detections keep arriving meanwhile.
    const ExportTextStages stages = GetExportTextStages();
    CCourse* only = nullptr;
    const std::unique_ptr<CRimboDoc> working =
        TakeExportCopy(*this, "OnExportFFTri", race, only, [this] { UndoTeamInversion(); });
    CRimboDoc& source = *working;
    const CWorkingCopyScope scope(source);
    // The copy is thrown away after the export: its own runners are timed and ranked.
    CExportWorkList work(source, CExportWorkList::OwnRunners{});
    CRunnerList& runners = work.Runners();
    work.UseWholeRaces([&](CCourse& r) { source.ComputeRaceSplitTimes(&r, &runners, true); });
    work.Rank(true);
    if (mainView)
      source.ShowStatusText(LoadResString(33231, "Recalcul des temps et classements..."));
    std::vector<size_t> splits;
    if (only != nullptr && only->HasDetectors()) {
      for (size_t i = 0; i < only->m_splits.size(); ++i)
        if (IsFftriSplit(only->m_splits[i])) splits.push_back(i);
    }
    if (optionBits & 0x20000) {
      std::string header =
          "Clé manifestation;Clé épreuve;Licence N°;Pass Compétition;Dossard;Statut;Nom;Prénom;"
          "Sexe;Date de naissance;Catégorie d'âge;Clé club;Clé prestataire;Rang club;Point club;"
          "Rang Final;Temps Final;Rang par sexe;Rang par catégorie;Distance épreuve";
      for (size_t i = 0; i < splits.size(); ++i)
        header += ";Type discipline épreuve;Type de temps;Temps;Rang temps";
      put(header + "\n");
    }
    int32_t written = 0;
    for (const auto& copy : runners) {
      if (only == nullptr || copy->m_pCourse != only) continue;
      const bool classified = copy->IsClassified();
      const std::string status = copy->GetStatusText();
      const CChrono time = copy->GetOfficialTime() - only->m_startTime;
      std::string line =
          eventKey + ";" + raceKey + ";" + copy->Details().m_strLicense + ";;" +
          FederationExportsInt(copy->GetBibInRace()) + ";" + status + ";" + copy->m_strLastName + ";" +
          copy->m_strFirstName + ";" + GetSexInitial(copy->m_wSex) + ";" + copy->GetBirthDateIso() +
          ";" + copy->GetCategoryAbbreviation(source.m_categories) + ";" +
          (copy->m_pTeam != nullptr ? copy->m_pTeam->m_strZipCode : std::string()) + ";" +
          providerKey + ";;;" + (classified ? FederationExportsInt(copy->m_wGeneralRank) : status) + ";" +
          (classified ? FftriTime(time, optionBits) : std::string()) + ";" +
          (classified ? FederationExportsInt(copy->m_wSexRank) : status) + ";" +
          (classified ? FederationExportsInt(copy->m_wCategoryRank) : status) + ";" + distanceCode;
      for (const size_t i : splits) {
        const CTriClassement& split = only->m_splits[i];
        const CTriChrono& entry = copy->m_splitResults[i];
        line += ";" + split.m_strFedDiscipline + ";" + split.m_strFedTimeType + ";";
        if (entry.m_time.IsSet()) line += FftriTime(entry.m_time, optionBits);
        line += ";";
        if (split.m_bShowRunnerRank != 0 && entry.m_time.IsSet())
          line += FederationExportsInt(entry.m_nRank);
      }
      put(line + "\n");
      if (++written == 1 && stages.writing) stages.writing();
    }
    if (!file.Close()) errorText = MakeWriteFileError(path);
    restored = work.RestoreSections();
  }
  {
    CDocLocker lock("OnExportFFTri");
    if (mainView) ShowStatusText({});
  }
  // As the export always left it: the competition ranked afresh after the whole-race timing.
  if (restored) RankCompetitionAfterExport(*this);
  return errorText.empty() ? 1 : 0;
}
