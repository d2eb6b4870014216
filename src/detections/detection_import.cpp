/*
 * Imports one detection file into the competition and tells the user what came of it. The file's
 * bytes are read with no lock held; under the competition lock they become records, each kept
 * record goes through AcceptDetection, and the counters gathered in one shared context become the
 * summary. Times and ranks are recomputed once, after the loop, and the message boxes collected on
 * the way are shown when the lock is gone. A flag keeps a second import from overlapping the
 * first, and the last summary stays under its own mutex for later readers.
 */
#include "detections/detection_import.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "controls/app_message_box.h"
#include "controls/dlg_progress.h"
#include "detections/detection_files.h"
#include "detections/doz_import_context.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_result_item.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/file_operations.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/settings.h"
#include "services/window_helpers.h"
#include "ui/ui_types.h"

namespace {

// Claimed by the exchange in ImportDetectionFile and released by RunningFlag. It covers the whole
// import, including the wait on its closing message boxes.
std::atomic<bool> g_bImportRunning{false};

// Files larger than this show the progress of their import.
constexpr uint32_t kProgressFileSize = 8000;

// Written to both logs, whether Cancel came during the load or between two detections.
void LogCancelled() {
  LogMessage(LOG_WINDOW, "Detection import cancelled by user",
             "Import des détections annulé par l'utilisateur");
  LogMessage(LOG_IMPORT, "Detection import cancelled by user",
             "Import des détections annulé par l'utilisateur");
}
// Guards g_lastSummary alone. The import takes it while holding the competition lock, so code that
// holds this mutex must not then ask for the competition lock.
std::mutex g_summaryLock;
DetectionImportSummary g_lastSummary;

// Clears the running flag however the import ends.
struct RunningFlag {
  ~RunningFlag() { g_bImportRunning = false; }
};

// Both separators count, whichever comes last. A path without one is returned whole, and a path
// ending in one gives an empty name, which ForcedDetectorOf tests for.
std::string DetectionImportFileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The digits after a leading "#" of the file name: the detector every record comes from.
std::string ForcedDetectorOf(const std::string& path) {
  // "#12_finish.txt" gives "12". "#finish.txt" gives an empty string, the same as a name without
  // "#": the records then keep their own detectors.
  const std::string name = DetectionImportFileNamePart(path);
  if (name.empty() || name[0] != '#') return {};
  size_t end = 1;
  while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
  return name.substr(1, end - 1);
}

// Flattens the summary for the log window and the status bar, which get it as a single line. Line
// breaks and tabs become blanks, and ">" is dropped.
std::string OneLine(std::string text) {
  std::string kept;
  for (char c : text) {
    if (c != '>') kept.push_back(c);
  }
  // Each run of four dashes becomes one.
  std::string out;
  // Runs are cut from the left in fours and the remainder is kept as it is: nine dashes give
  // three, two for the groups and one left over.
  for (size_t at = 0; at < kept.size();) {
    if (kept.compare(at, 4, "----") == 0) {
      out.push_back('-');
      at += 4;
    } else {
      out.push_back(kept[at++]);
    }
  }
  for (char& c : out) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  return out;
}

void DetectionImportSetStatus(CRimboDoc& doc, const std::string& text) {
  if (doc.GetWindows()) doc.GetWindows()->SetStatusText(text);
}

}  // namespace

// The two texts take their arguments by position, so a counter added or moved must change at the
// same place in both formats and both argument lists. A result longer than the buffer would be
// cut, not overrun.
std::string FormatDetectionImportSummary(const DetectionImportSummary& s, bool french) {
  char text[1024];
  if (french) {
    std::snprintf(text, sizeof text,
                  "\n--------------------------------\n>>>>> Bilan de cet import\n"
                  "--------------------------------\n\t%d détection(s) analysée(s)\n"
                  "\t%d détection(s) en erreur\n\t%d nouveau(x) temps pris en compte\n"
                  "\t%d temps corrigé(s)\n\t%d temps inchangé(s)\n\t%d abandon(s)\n"
                  "\t%d disqualification(s)\n\t%d coureur(s) ajouté(s)\n"
                  "\t%d coureur(s) marqué(s) partant(s)\n\t%d course(s) démarrée(s)\n"
                  "\t%d coureur(s) changé(s) de course\n",
                  s.nProcessed, s.nDiscarded, s.nNewTimes, s.nCorrectedTimes, s.nUnchangedTimes,
                  s.nStopped, s.nDisqualified, s.nRunnersAdded, s.nRunnersStarted,
                  s.nRacesStarted, s.nRaceChanges);
  } else {
    std::snprintf(text, sizeof text,
                  "\n--------------------------------\n>>>>> Import result\n"
                  "--------------------------------\n\t%d detections processed\n"
                  "\t%d detections discarded\n\t%d new times taken into account\n"
                  "\t%d corrected times\n\t%d unchanged times\n\t%d runner(s) stopped\n"
                  "\t%d runner(s) disqualified\n\t%d runners(s) added\n\t%d runners(s) started\n"
                  "\t%d race(s) started\n\t%d runner(s) moved to another race\n",
                  s.nProcessed, s.nDiscarded, s.nNewTimes, s.nCorrectedTimes, s.nUnchangedTimes,
                  s.nStopped, s.nDisqualified, s.nRunnersAdded, s.nRunnersStarted,
                  s.nRacesStarted, s.nRaceChanges);
  }
  return text;
}

// Returns a copy, so the caller may keep it while another import replaces the original. An import
// that returned early leaves the previous summary in place.
DetectionImportSummary GetLastDetectionImportSummary() {
  std::scoped_lock lock(g_summaryLock);
  return g_lastSummary;
}

// Returns -1 when the import cannot start (one is already running, the file is missing, or there
// is no race), otherwise the number of new times, corrected times and added runners. Zero
// therefore also covers a cancelled question, a failed load and a file whose times were all known.
// The caller must not hold the competition lock, since boxes are shown from here.
int32_t CRimboDoc::ImportDetectionFile(const std::string& path, bool quiet) {
  CRimboDoc& doc = *this;
  // A quick refusal only; the flag is really claimed by the exchange below.
  if (g_bImportRunning) return -1;
  CDozImportContext context;
  context.m_bQuiet = quiet ? 1 : 0;
  context.m_bDirect = 0;
  if (!platform::FileExists(path)) return -1;
  {
    // Held just for this test and released before the detector question, which may wait long for
    // an answer.
    CDocLocker lock("ImportDetectionFile");
    if (doc.GetRaceList().empty()) return -1;
  }
  // Two threads can both pass the first test; the exchange gives false to just one of them, and
  // the other leaves here.
  if (g_bImportRunning.exchange(true)) return -1;
  // Must come after the exchange succeeded: declared earlier, its destructor would clear the flag
  // of the import that is running.
  RunningFlag running;
  SettingMayStayUnsaved(DeleteSetting("MessageBoxes", "966"));

  std::string forced = ForcedDetectorOf(path);
  if (!forced.empty() && !quiet) {
    const std::string question = [&] {
      std::string text = LoadResString(
          32350,
          "Voulez-vous prendre en compte toutes les détections de ce fichier\ncomme si elles "
          "venaient du détecteur %s ?");
      const size_t at = text.find("%s");
      // The number is put in by replacement, so the resource text is not used as a format. A
      // translation lacking "%s" is shown unchanged.
      if (at != std::string::npos) text.replace(at, 2, forced);
      return text;
    }();
    const int answer = AppMessageBox(question, ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION);
    // Nothing has been locked, logged or changed yet, so leaving here needs no undoing. The answer
    // No goes on with the detectors written in the file.
    if (answer == ui::IDCANCEL) return 0;
    if (answer == ui::IDNO) forced.clear();
  }

  // Live detections wait while the import runs, never while a box waits for a click: the boxes
  // of the import are shown once the lock is released. The unknown-detector question is the
  // one that means detections to wait, and is asked during the load.
  struct Box {
    std::string text;
    uint32_t style;
  };
  // Declared outside the locked block below so that the boxes outlive it.
  std::vector<Box> boxes;
  int32_t result = 0;
  // The file's passings are of its last change: a race the file starts is started on that
  // day, however much later the file is imported.
  if (const std::optional<platform::DirEntry> status = platform::GetFileStatus(path))
    context.m_nFileModified = status->writeTime;
  // The file is read with no lock held: a slow disk or a large file never holds detections up.
  std::string bytes;
  // Still empty after a failed read when the file could not be opened; the general load error
  // below then tells the user.
  std::string refusal;
  const bool read = ReadDetectionFile(path, bytes, refusal);
  {
    // Held from here until the summary is stored, so the load, the marks and the detections apply
    // as one step for other holders of the lock.
    CDocLocker lock("ImportDetectionFile");
    doc.SetModifiedFlag();
    BeginImportLog("Import-Detections");
    LogMessage(LOG_WINDOW, "Import detection file %s", "Import du fichier de détections %s",
               path.c_str());
    LogMessage(LOG_IMPORT, "Import detection file %s", "Import du fichier de détections %s",
               path.c_str());

    DetectionImportSummary summary;
    // A large file shows its progress; Cancel stops the import between detections.
    std::unique_ptr<CDlgProgress> progress;
    // A null pointer means no progress window, so each later use tests it. Exactly 8000 bytes
    // still shows none.
    if (!quiet && bytes.size() > kProgressFileSize) {
      progress = std::make_unique<CDlgProgress>();
      if (progress->Create(nullptr)) {
        progress->EnableCancel(true);
        progress->SetRange(0, 100);
        progress->SetWindowText(g_bLangFR ? "Import de détections" : "Detections import");
        progress->SetStatus(g_bLangFR ? "Chargement des détections..."
                                      : "Loading detections\nPlease wait...");
        progress->SetPos(0);
      } else {
        // The import goes on without a progress window when it cannot be created.
        progress.reset();
      }
    }
    DetectionImportSetStatus(doc, LoadResString(32858, "Chargement du fichier d'import"));
    CDozResultList list;
    std::vector<DetectionRunnerMark> marks;
    std::vector<std::string> loadBoxes;
    // Starts as failed so that a file that could not be read takes the error branch without a
    // load.
    int loaded = kLoadDetectionsFailed;
    if (read) {
      loaded = LoadDetectionText(doc, path, bytes, list, forced, marks, quiet, &loadBoxes);
    } else if (!refusal.empty()) {
      // The text goes in as an argument, not as the format: it names the file, and a "%" in a path
      // would otherwise be read as a conversion.
      LogMessage(LOG_WINDOW | LOG_ERROR, "%s", "%s", refusal.c_str());
      LogMessage(LOG_IMPORT | LOG_ERROR, "%s", "%s", refusal.c_str());
      if (!quiet) loadBoxes.push_back(refusal);
    }
    for (std::string& text : loadBoxes)
      boxes.push_back({std::move(text), ui::MB_OK | ui::MB_ICONWARNING});
    bool told = false;
    // Covers a declined detector as well as a failed load. The marks are left unapplied in both
    // cases.
    if (loaded != kLoadDetectionsDone) {
      FreeDetectionList(list);
      progress.reset();
      // Quiet (the watched folders): nobody at the screen, the log says it.
      if (!quiet)
        boxes.push_back({LoadResString(32859, "Erreur lors du chargement des détections"),
                         ui::MB_OK | ui::MB_ICONERROR});
      const std::string error = LoadResString(
          33023, "Erreur lors du chargement des résultats : Import non effectué\n");
      LogMessage(LOG_WINDOW, "%s", "%s", error.c_str());
      LogMessage(LOG_IMPORT, "%s", "%s", error.c_str());
    } else if (progress && progress->IsCancelled()) {
      // Cancel pressed while the file was read: nothing of it reaches the competition.
      FreeDetectionList(list);
      progress.reset();
      boxes.push_back({g_bLangFR ? "Import de detections annulé..." : "Detection import has been cancelled...",
                       ui::MB_OK | ui::MB_ICONINFORMATION});
      LogCancelled();
    } else {
      // The runners' stopped and disqualified marks wait until the load went through: a load
      // that the user declined changes nothing.
      ApplyDetectionRunnerMarks(doc, marks, summary.nStopped, summary.nDisqualified);
      DetectionImportSetStatus(doc, LoadResString(32860, "Parcours des données importées"));
      // Plain pointers into `list`, which keeps ownership: the list must not be freed before the
      // loop over them ends.
      std::vector<CDozResultItem*> kept;
      for (const auto& item : list) {
        // A maximum of 0 means no limit. With 500, bib 500 is kept and 501 is logged and left out,
        // so it does not count as processed.
        if (doc.m_wMaxBibNumber != 0 && item->m_nNumber > doc.m_wMaxBibNumber) {
          LogMessage(LOG_WINDOW | LOG_ERROR,
                     "Runner with bib number incompatible with competition: #%d",
                     "Coureur de dossard incompatible avec la compétition: n°%d", item->m_nNumber);
          continue;
        }
        kept.push_back(item.get());
      }
      const auto start = std::chrono::steady_clock::now();
      if (progress) {
        progress->SetStatus((g_bLangFR ? "Import des détections en cours...\n"
                                       : "Detections import in progress...\n") +
                            std::to_string(kept.size()) + " détections");
      }
      for (CDozResultItem* item : kept) {
        // This only logs. The record still goes to AcceptDetection and counts as processed.
        if (!item->m_time.IsSet()) {
          LogMessage(LOG_WINDOW | LOG_ERROR, "%s", "%s",
                     FormatResString(
                         33811, "La détection du coureur #%d a un temps invalide (00:00:00.00)",
                         item->m_nNumber)
                         .c_str());
        }
        CRunner* runner = nullptr;
        int32_t passings = 0;
        CChrono raceTime;
        // The returned code feeds four counters here; other codes add only to the processed count.
        // The same context is passed each time, so what AcceptDetection counts in it adds up over
        // the file.
        const int32_t code = doc.AcceptDetection(*item, runner, passings, raceTime, context);
        ++context.m_nProcessed;
        switch (code) {
          case 3: ++context.m_nNewTimes; break;
          case 1: ++context.m_nCorrectedTimes; break;
          case 0: ++context.m_nUnchangedTimes; break;
          case 4: ++context.m_nRunnersStarted; break;
          default: break;
        }
        if (context.m_nProcessed % 200 == 0) {
          // At least 1 ms, so that the rate never divides by zero. 400 detections in 250 ms give
          // 1600/s.
          const int64_t ms = std::max<int64_t>(
              1, std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count());
          LogMessage(LOG_WINDOW, "%d detections processed in %dms (%d/s)",
                     "%d détections traitées en %dms (%d/s)", context.m_nProcessed,
                     static_cast<int>(ms),
                     static_cast<int>(std::lround(context.m_nProcessed * 1000.0 / ms)));
        }
        if (progress && context.m_nProcessed % 20 == 0) {
          // Multiplied in 64 bits before dividing: 60 of 240 gives 25. The divisor cannot be 0
          // inside this loop.
          progress->SetPos(static_cast<int32_t>(int64_t{context.m_nProcessed} * 100 /
                                                static_cast<int64_t>(kept.size())));
          // Looked at every 20 detections, so up to 19 more may be accepted after the click.
          // Leaving the loop undoes nothing: the accepted detections stay, and the recomputing and
          // the summary below still follow.
          if (progress->IsCancelled()) {
            LogCancelled();
            break;
          }
        }
      }
      FreeDetectionList(list);
      progress.reset();
      // Done once for the whole file rather than per detection, and skipped when the import met
      // only unchanged times.
      if (context.m_nNewTimes + context.m_nCorrectedTimes + context.m_nRunnersAdded != 0) {
        doc.DozRecompute();
        doc.RecomputeRunnerRanks();
        if (doc.GetWindows()) doc.GetWindows()->RefreshView(false);
      }
      // Both must be empty: a file holding only stopped or disqualified runners did have an effect
      // and gets the normal summary.
      if (kept.empty() && marks.empty()) {
        // Nothing in the file reached the competition: say so instead of a summary of zeros.
        const std::string text =
            g_bLangFR ? "Le fichier " + path + " ne contient aucune détection utilisable"
                      : "The file " + path + " holds no usable detection";
        LogMessage(LOG_WINDOW | LOG_ERROR, "%s", "%s", text.c_str());
        LogMessage(LOG_IMPORT | LOG_ERROR, "%s", "%s", text.c_str());
        if (!quiet) boxes.push_back({text, ui::MB_OK | ui::MB_ICONWARNING});
        // Keeps the summary box from following this warning.
        told = true;
      }
    }
    DetectionImportSetStatus(doc, std::string());

    // The stopped and disqualified counts are already in place, written by
    // ApplyDetectionRunnerMarks. After a failed or cancelled load the counters copied here are
    // still zero.
    summary.nProcessed = context.m_nProcessed;
    summary.nDiscarded = context.m_nDiscarded;
    summary.nNewTimes = context.m_nNewTimes;
    summary.nCorrectedTimes = context.m_nCorrectedTimes;
    summary.nUnchangedTimes = context.m_nUnchangedTimes;
    summary.nRunnersAdded = context.m_nRunnersAdded;
    summary.nRunnersStarted = context.m_nRunnersStarted;
    summary.nRacesStarted = context.m_nRacesStarted;
    summary.nRaceChanges = context.m_nRaceChanges;
    const std::string text = FormatDetectionImportSummary(summary, g_bLangFR);
    LogMessage(LOG_IMPORT, "%s", "%s", text.c_str());
    summary.strOneLine = OneLine(text);
    // Taken while the import log is still open, because the line that quotes it is written after
    // EndImportLog.
    const std::string importLog = GetImportLogFile();
    EndImportLog();
    LogMessage(LOG_WINDOW, "%s", "%s", summary.strOneLine.c_str());
    LogMessage(LOG_WINDOW, "Import detail may be found in file %s",
               "Le détail de cet import est dans le fichier %s", importLog.c_str());
    if (quiet)
      DetectionImportSetStatus(doc, summary.strOneLine);
    else if (!told && loaded == kLoadDetectionsDone)
      boxes.push_back({text, ui::MB_OK | ui::MB_ICONINFORMATION});
    {
      // A second, inner lock: the competition lock of the enclosing block is still held here.
      std::scoped_lock lock(g_summaryLock);
      g_lastSummary = summary;
    }
    result = context.m_nNewTimes + context.m_nCorrectedTimes + context.m_nRunnersAdded;
  }
  // Shown in the order they were added, load warnings before the outcome. The running flag is
  // still set, so an import asked for while a box is open returns -1.
  for (const Box& box : boxes) AppMessageBox(box.text, box.style);
  return result;
}

// Interactive entry point: the folder remembered from the last import is handed to the file
// prompt, and a negative answer ends here with no setting written.
void OnImportDozResults(CRimboDoc& doc) {
  std::string folder = GetSettingString("Settings", "DozResultsImportDir", "");
  std::string path;
  const std::string filters = LoadResString(
      33304,
      "Détections  *.doz\t*.doz\tDétections  *.txt\t*.txt\tDétections  *.csv\t*.csv\tTout type  "
      "*.*\t*.*\t");
  if (PromptForFileEx(path, folder, true, LoadResString(33301, "Fichier de détections..."),
                      filters, 4, 0, 0) < 0)
    return;
  // Saved before the import, so the folder is remembered even if the file fails to load. A failed
  // save is reported but does not stop the import.
  if (!WriteSettingString("Settings", "DozResultsImportDir", folder))
    ReportSettingNotSaved("Settings", "DozResultsImportDir");
  // The import takes the competition lock itself, and shows its boxes once it let it go.
  (void)doc.ImportDetectionFile(path, false);
}

// One race with detectors is enough. A competition without races gives false, in line with the
// import, which refuses to start there.
bool OnUpdateImportDozResults(const CRimboDoc& doc) {
  for (const auto& race : doc.GetRaceList()) {
    if (race->HasDetectors()) return true;
  }
  return false;
}
