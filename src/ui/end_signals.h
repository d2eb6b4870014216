#pragma once

#include <functional>

#include "platform/signal_watcher.h"

// The session, a service manager or the terminal ends the program with a signal (SIGTERM,
// SIGINT, SIGHUP), and a service manager follows it with SIGKILL when the program is slow to
// go. These signals are served on a thread of their own: a user-interface thread busy with a
// long command delays neither what the program keeps at the end nor the windows' close.

namespace ui {

/// Serves the signals that end the program while it lives. On each one, on its own thread:
/// the questions of workers get their fallback (nobody answers any more), the program's end
/// hook runs, then the window system is asked to end (Backend::RequestEnd).
class EndSignals {
 public:
  EndSignals() = default;
  ~EndSignals() { Stop(); }
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

  /// False when the signals cannot be served (another server serves them).
  [[nodiscard]] bool Start();
  /// Gives the signals back their default action.
  void Stop() { m_watcher.Stop(); }

 private:
  platform::SignalWatcher m_watcher;
};

/// What the program does on an end signal before its windows are asked to close, on the
/// signal's thread: it keeps what nobody saved. Empty removes it; the removal waits until a
/// running call has returned.
void SetEndSignalHook(std::function<void(int signal)> hook);

}  // namespace ui
