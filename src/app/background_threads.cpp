#include "app/background_threads.h"

#include <mutex>
#include <string>

#include "controls/app_message_box.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/version.h"
#include "ui/ui_types.h"

namespace {

// The threads' work comes with the update check, the export and the imports; what start-up
// asked for is kept so that shut-down and the second-instance rule are in place.
std::mutex g_stateLock;
CBackgroundThreadState g_state;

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
  std::scoped_lock lock(g_stateLock);
  g_state = CBackgroundThreadState{};
}

CBackgroundThreadState GetBackgroundThreadState() {
  std::scoped_lock lock(g_stateLock);
  return g_state;
}
