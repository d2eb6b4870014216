#include "ui/end_signals.h"

#include <csignal>
#include <mutex>
#include <utility>

#include "ui/backend.h"
#include "ui/services.h"

namespace ui {

namespace {

// Held while the hook runs, so that whoever removes it knows it no longer runs.
std::mutex g_hookMutex;
std::function<void(int)> g_hook;

void OnEndSignal(int signal) {
  // A worker that waits for an answer while it holds the competition would keep the hook from
  // it: nobody answers once the program is asked to end.
  SetClosingForQuestions(true);
  {
    std::scoped_lock lock(g_hookMutex);
    if (g_hook) g_hook(signal);
  }
  GetBackend().RequestEnd();
}

}  // namespace

bool EndSignals::Start() { return m_watcher.Start({SIGTERM, SIGINT, SIGHUP}, &OnEndSignal); }

void SetEndSignalHook(std::function<void(int signal)> hook) {
  std::scoped_lock lock(g_hookMutex);
  g_hook = std::move(hook);
}

}  // namespace ui
