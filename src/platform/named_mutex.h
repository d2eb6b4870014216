#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// System-wide named mutexes: a lock file per name in the runtime folder, locked with flock.
// The system releases the lock when its holder dies, so a crashed program never blocks the next.
// Within one process the mutex is owned by a thread and may be taken again by that thread, as
// the Windows programs expected; two objects of one name share one mutex.

namespace platform {

/// Wait without limit.
constexpr uint32_t kInfinite = 0xFFFFFFFF;

/// Folder of the lock files: $XDG_RUNTIME_DIR, else the common application-data folder, each
/// followed by "/Taluvek" (created owner-only). Empty when neither is known.
std::string GetRuntimeFolder();

class NamedMutex {
 public:
  /// Opens (creating when missing) the lock file of the name, owner-only. Invalid on failure.
  explicit NamedMutex(std::string_view name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  bool IsValid() const { return m_state != nullptr; }
  /// Waits up to `timeoutMs` (kInfinite: no limit). True when the calling thread owns it.
  bool Lock(uint32_t timeoutMs);
  /// Releases one ownership of the calling thread. False when it does not own it.
  bool Unlock();

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

/// True when some process (this one included) holds the named mutex.
bool IsNamedMutexHeld(std::string_view name);

/// A lock of the whole computer, seen by every user: an abstract local socket name bound while
/// the object holds it. It writes no file, so no user can lay a trap for another, and the
/// system frees it when the holder ends, crashed or not. A program run with its own
/// $RIMBO_DATA_ROOT is an installation of its own: its locks are told apart by that folder.
class ComputerLock {
 public:
  explicit ComputerLock(std::string_view name);
  ~ComputerLock();
  ComputerLock(const ComputerLock&) = delete;
  ComputerLock& operator=(const ComputerLock&) = delete;

  /// Takes the lock without waiting; true when this object holds it (already or now).
  bool TryLock();
  bool IsHeld() const { return m_fd >= 0; }
  /// Frees the lock.
  void Unlock();

 private:
  std::string m_address;  // the abstract name, without its leading NUL
  int m_fd = -1;
};

}  // namespace platform
