#include "app/background_threads.h"

#include <memory>
#include <mutex>
#include <string>

#include "controls/app_message_box.h"
#include "operations/background_export_thread.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/version.h"
#include "ui/ui_types.h"

namespace {

// What start-up asked for is kept for the second-instance rule; the export thread runs, the
// update check and the downloads of the imports come with their subsystem.
std::mutex g_stateLock;
CBackgroundThreadState g_state;
std::unique_ptr<CBackgroundExportThread> g_pExportThread;  // under g_stateLock

}  // namespace

void StartUpdateCheckThread() {
  std::scoped_lock lock(g_stateLock);
  g_state.updateCheck = true;
}

void CheckForUpdates(bool interactive) {
  if (!interactive) return;
  // The user asked: an answer, even while this version cannot ask the web site.
  LogMessage(LOG_WINDOW | LOG_WARNING, "Update check not available in this version",
             "Recherche des mises à jour indisponible dans cette version");
  AppMessageBox(std::string(g_bLangFR ? "La recherche des mises à jour n'est pas disponible "
                                        "dans cette version.\nVersion installée : "
                                      : "Checking for updates is not available in this "
                                        "version.\nInstalled version: ") +
                    RIMBO_VERSION_TEXT,
                ui::MB_OK | ui::MB_ICONINFORMATION);
}

void StartBackgroundExportThread() {
  std::scoped_lock lock(g_stateLock);
  g_state.exportThread = true;
  if (!g_pExportThread) {
    g_pExportThread = std::make_unique<CBackgroundExportThread>();
    g_pExportThread->Start();
  }
}

void StartBackgroundImportDetThread() {
  std::scoped_lock lock(g_stateLock);
  g_state.importDet = true;
}

void StartBackgroundImportRegThread() {
  std::scoped_lock lock(g_stateLock);
  g_state.importReg = true;
}

void StopBackgroundThreads() {
  std::unique_ptr<CBackgroundExportThread> exportThread;
  {
    std::scoped_lock lock(g_stateLock);
    g_state = CBackgroundThreadState{};
    exportThread = std::move(g_pExportThread);
  }
  // Joined here, before the document goes: the thread reads it every second.
  if (exportThread) exportThread->Stop();
}

CBackgroundThreadState GetBackgroundThreadState() {
  std::scoped_lock lock(g_stateLock);
  return g_state;
}
