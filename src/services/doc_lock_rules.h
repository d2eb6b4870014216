#pragma once

// The rules of the competition lock that a routine checks for its callers.

/// A routine that takes the competition lock in short holds, the waiting detections let in
/// between (LetDocLockWaitersIn), runs with the lock free: inside an outer hold its holds would
/// make one long hold, every detection waiting for the whole routine. Throws std::logic_error,
/// naming `routine` and the outer holder, when the calling thread holds the lock.
void RequireDocLockFree(const char* routine);

/// Whether the calling thread holds the competition lock now: a routine of short holds lets the
/// detections in between them only when no outer hold keeps them out anyway.
bool HoldsDocLock();
