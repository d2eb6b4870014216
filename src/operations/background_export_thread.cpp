/*
 * Drives the timed background export from a worker thread. Run waits for one tick at a time and
 * hands it to OnTick, which copies the settings under the competition lock, counts ticks up to the
 * period, then saves the optional competition copy and exports the results after leaving that
 * lock's scope. The work runs between ticks, so its duration adds to the period. Message boxes and
 * the warning sound are posted to the user-interface thread.
 */
#include "operations/background_export_thread.h"

#include <chrono>
#include <exception>
#include <string>
#include <vector>

#include "controls/app_message_box.h"
#include "document/rimbo_doc.h"
#include "operations/background_export.h"
#include "platform/files.h"
#include "platform/process.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/settings.h"
#include "services/sounds.h"
#include "ui/services.h"
#include "ui/ui_types.h"

bool CSecondTicks::WaitTick() {
  std::unique_lock lock(m_mutex);
  // The predicate makes an early wake-up without a stop go on waiting, and returns at once when
  // Stop came before the wait.
  m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_bStop; });
  return !m_bStop;
}

void CSecondTicks::Stop() {
  {
    // Set under the mutex so that a waiter that has just tested the flag cannot miss the
    // notification.
    std::scoped_lock lock(m_mutex);
    m_bStop = true;
  }
  m_wake.notify_all();
}

bool SaveBackgroundCompetitionCopy(CRimboDoc& doc, const std::string& path) {
  LogMessage(LOG_WINDOW, "Save ZEL file during background export: %s",
             "Sauvegarde du fichier ZEL lors de l'export en tâche de fond : %s", path.c_str());
  const auto started = std::chrono::steady_clock::now();
  std::string failure;
  // Written beside the copy under a temporary name and renamed over it: a program that reads
  // the copy never finds it missing or half written. The competition is held while the bytes
  // are made, not while the disk takes them.
  const bool ok = doc.SaveCopyOutsideLock(path, "ExportThreadSaveDoc", failure);
  if (ok) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                               .count();
    LogMessage(LOG_WINDOW, "ZEL file saved. %.3f sec.", "Sauvegarde fichier ZEL terminée. %.3f sec.",
               seconds);
    return true;
  }
  LogMessage(LOG_WINDOW | LOG_ERROR, "Error saving ZEL file...",
             "Erreur lors de la sauvegarde du fichier ZEL");
  const std::string text =
      g_bLangFR ? "Erreur d'enregistrement du fichier ZEL sous le nom\n\t" + path +
                      "\nDésactivation de l'export automatique du fichier ZEL..."
                : "Error while saving the ZEL file with filename\n\t" + path +
                      "\nDesactivation of the automatic export of the ZEL file...";
  LogMessage(LOG_WINDOW | LOG_WARNING, "Desactivate ZEL file saving during background export",
             "Désactivation de la sauvegarde du fichier ZEL lors de l'export en tâche de fond");
  // Cleared in memory first, so the following ticks skip the copy even if the settings file
  // refuses the change.
  g_bExportAsZelFile = false;
  const bool saved = WriteSettingBool("Settings", "BExportAsZelFile", false);
  // The box is the user-interface thread's, shown once it holds the competition no more.
  ui::PostQuestionToUiThread([text, saved] {
    AppMessageBox(text, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    if (!saved) ReportSettingNotSaved("Settings", "BExportAsZelFile");
  });
  return false;
}

CBackgroundExportThread::CBackgroundExportThread(std::unique_ptr<IExportTicks> ticks)
    : m_pTicks(std::move(ticks)) {}

CBackgroundExportThread::~CBackgroundExportThread() { Stop(); }

void CBackgroundExportThread::Start() {
  if (m_thread.joinable()) return;
  m_thread = std::thread([this] { Run(); });
}

void CBackgroundExportThread::Stop() {
  // The stop must come before the join, which would otherwise wait forever. The join lasts as long
  // as a running export, and OnTick takes the competition lock, so a caller must not hold that
  // lock here.
  m_pTicks->Stop();
  if (m_thread.joinable()) m_thread.join();
}

void CBackgroundExportThread::Run() noexcept {
  while (m_pTicks->WaitTick()) {
    // An exception leaving this noexcept function would end the program; caught here, it costs one
    // tick's work.
    try {
      OnTick();
    } catch (const std::exception& e) {
      LogMessage(LOG_WINDOW | LOG_ERROR, "Background export: %s", "Export en tâche de fond : %s",
                 e.what());
    }
  }
}

void CBackgroundExportThread::RemoveLeftovers(const std::string& exportPath,
                                              const std::string& copyPath) {
  std::vector<std::string> files;
  if (!copyPath.empty()) files.push_back(copyPath);
  if (IsBackgroundExportPathEnabled(exportPath)) {
    const std::string target = GetBackgroundExportTarget(exportPath);
    if (!target.empty()) {
      const BackgroundExportFiles exported = GetBackgroundExportFiles(target);
      files.push_back(exported.published);
      if (!exported.written.empty()) files.push_back(exported.written);
    }
  }
  for (const std::string& file : files) {
    // Each file is cleaned once, before this thread first writes it. A path not yet enabled is not
    // recorded, so it is still cleaned after being confirmed.
    if (!m_cleaned.insert(file).second) continue;
    if (platform::RemoveLeftoverReplacements(file) > 0)
      LogMessage(LOG_WINDOW | LOG_WARNING, "Temporary files of an interrupted export removed: %s",
                 "Fichiers temporaires d'un export interrompu supprimés : %s", file.c_str());
  }
}

void CBackgroundExportThread::OnTick() {
  // Switched off on this computer: the count starts again once it is on.
  if (!g_bExpBgActiveOnComputer) {
    m_nCount = 0;
    return;
  }
  CRimboDoc* doc = nullptr;
  int32_t period = 0;
  bool active = false;
  bool hasRunners = false;
  std::string copyPath;
  std::string exportPath;
  {
    CDocLocker lock("ExportThreadProc");
    doc = g_pCurrentDoc;
    if (doc != nullptr) {
      period = doc->m_nBgExportPeriod;
      active = doc->m_bBgExportActive != 0;
      hasRunners = !doc->GetRunnerList().empty();
      copyPath = g_strZelCopyPath;
      exportPath = doc->m_strBgExportPath;
    }
  }
  if (doc == nullptr) {
    m_nCount = 0;
    return;
  }
  RemoveLeftovers(exportPath, copyPath);
  // With a period of 30 the warning sounds at count 27 and the export starts at 30; with 3 or less
  // there is no warning, since the count is already 1 when tested.
  ++m_nCount;
  if (hasRunners) {
    if (!active) {
      m_nCount = 0;
      return;
    }
    // The warning 3 s ahead, played by the user-interface thread.
    if (g_bExportBgSoundActive && m_nCount == period - 3)
      ui::PostToUiThread([] { static_cast<void>(PlayWaveResource(273)); });
  }
  if (m_nCount < period) return;
  // Reset before the work, so an export that throws is tried again after a full period, not at the
  // next tick.
  m_nCount = 0;
  // Without runners the count runs on while the export is inactive, hence this second test of
  // active; the computer's switch may also have changed since the tick began.
  if (!g_bExpBgActiveOnComputer || !active) return;
  if (g_bExportAsZelFile && !copyPath.empty())
    static_cast<void>(SaveBackgroundCompetitionCopy(*doc, copyPath));
  doc->ExportInBackground();
  // The copies of the competition the export wrote from are gone: their room goes back to the
  // system rather than stay resident until the next export.
  platform::ReleaseFreeMemory();
}
