#pragma once

// The rules of the competition lock that a routine checks for its callers.

/// A routine that takes the competition lock in short holds, the waiting detections let in
/// between (LetDocLockWaitersIn), runs with the lock free: inside an outer hold its holds would
/// make one long hold, every detection waiting for the whole routine. When the calling thread
/// holds the lock, the broken rule is reported (ui::ReportRuleBreach), naming `routine` and the
/// outer holder: logged by the program, a failure in tests. Returns false then, and the routine
/// goes on inside the outer hold.
[[nodiscard]] bool RequireDocLockFree(const char* routine);

/// Whether the calling thread holds the competition lock now: a routine of short holds lets the
/// detections in between them only when no outer hold keeps them out anyway.
bool HoldsDocLock();
