#pragma once

#include <functional>
#include <initializer_list>
#include <memory>

// Signals served on a thread of their own. A signal handler may do almost nothing safely, and
// a loop that serves signals between its other events leaves them waiting while it is busy: the
// handler only writes the signal's number into a pipe, and the watcher's thread reads it there
// and runs the reaction as ordinary code, whatever the other threads are doing.

namespace platform {

class SignalWatcher {
 public:
  /// Runs on the watcher's thread, one signal after the other: a signal that comes while the
  /// reaction runs waits for it, and never ends the process meanwhile.
  using Reaction = std::function<void(int signal)>;

  SignalWatcher();
  /// Stops watching, as Stop.
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  /// Catches `signals` from now on and serves them with `reaction`. One watcher serves the
  /// process at a time: false when another one does, or the pipe or the thread cannot be had
  /// (the signals then keep what they did).
  [[nodiscard]] bool Start(std::initializer_list<int> signals, Reaction reaction);
  /// Gives the signals back what they did before Start, lets a running reaction end, and stops
  /// the thread. Signals that came meanwhile and were not served yet are dropped.
  void Stop();
  bool IsWatching() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace platform
