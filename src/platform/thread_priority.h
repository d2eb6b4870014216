#pragma once

// Scheduling priority of the calling thread, relative to the process's own.

namespace platform {

enum class ThreadPriority {
  Lowest,  ///< background work that must never slow the timekeeper down
  Normal,
  Highest,  ///< work that must keep its pace while the user-interface thread is busy
};

/// Asks the system to run the calling thread at this priority. Returns false when the system
/// refuses: raising a priority needs rights that most Linux users do not have, and the caller
/// then goes on at the priority it has.
[[nodiscard]] bool SetCurrentThreadPriority(ThreadPriority priority);

}  // namespace platform
