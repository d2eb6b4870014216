#include "app/background_threads.h"

#include <mutex>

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

void CheckForUpdates(bool interactive) { (void)interactive; }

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
