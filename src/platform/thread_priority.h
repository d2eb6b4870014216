#pragma once

// Scheduling priority of the calling thread, relative to the process's own.

namespace platform {

enum class ThreadPriority {
  /// Work that yields to the window when both want the processor: two nice steps below the
  /// process, so that it gets about two thirds of a normal thread's share. A larger step would
  /// starve it whenever the computer is busy: at nice +10 a thread gets a tenth of the share,
  /// and the detection answers waited tens of milliseconds for each turn.
  Lowest,
  Normal,
  Highest,  ///< work that must keep its pace while the user-interface thread is busy
};

/// Asks the system to run the calling thread at this priority. Returns false when the system
/// refuses: raising a priority needs rights that most Linux users do not have, and the caller
/// then goes on at the priority it has.
[[nodiscard]] bool SetCurrentThreadPriority(ThreadPriority priority);

}  // namespace platform
