#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>

/// Holds the competition lock for the span of one operation. The lock is process-wide and
/// re-entrant: a thread that holds it may take it again. Waits without limit unless given a
/// bound. Always take it before any other lock.
class CDocLocker {
 public:
  /// Returns once the calling thread owns the lock; `operation` names the holder ("PushDetection").
  explicit CDocLocker(std::string operation);
  /// Waits at most `wait` for the lock: OwnsLock tells whether the calling thread got it.
  CDocLocker(std::string operation, std::chrono::milliseconds wait);
  ~CDocLocker();
  CDocLocker(const CDocLocker&) = delete;
  CDocLocker& operator=(const CDocLocker&) = delete;

  const std::string& GetOperation() const { return m_strOperation; }
  bool OwnsLock() const { return m_bOwns; }

 private:
  std::string m_strOperation;
  bool m_bOwns = true;
};

/// Who holds the competition lock, for diagnostics: the outermost operation of the owning thread.
struct DocLockHolder {
  std::string operation;
  std::thread::id thread;
  std::chrono::steady_clock::time_point since;
};

/// The current holder; nullopt while the lock is free.
std::optional<DocLockHolder> GetDocLockHolder();

/// Between two short holds of a long job on one thread: the threads that wait for the lock
/// (the detections) take it before the job's next hold, instead of that hold coming first
/// again and again, and so does the work queued for the lock (SetDocLockWorkProbe), until none
/// is left or 20 ms have gone. A broken rule while the calling thread holds the lock
/// (RequireDocLockFree): a job of short holds inside an outer hold is one long hold.
void LetDocLockWaitersIn();
/// True while work that takes the lock a piece at a time is queued and its thread runs (the
/// detections waiting for the processing thread, which takes the lock once a command).
using DocLockWorkProbe = bool (*)();
/// Set by the layer that owns the queued work when its thread starts; nullptr for none.
void SetDocLockWorkProbe(DocLockWorkProbe probe);
/// How long LetDocLockWaitersIn waits at most for the waiters and the queued work (20 ms). A
/// test that shows the whole queue going in sets it longer, so that a loaded machine which is
/// slow to wake the worker shows no fault that is not there.
void SetDocLockLetInBound(std::chrono::milliseconds bound);

/// Enters the competition lock without a holder. Every call must be matched by
/// LeaveDocCriticalSection on the same thread; use CDocLocker wherever a scope will do.
void EnterDocCriticalSection();
void LeaveDocCriticalSection();
