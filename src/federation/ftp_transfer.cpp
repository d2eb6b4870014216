#include "federation/ftp_transfer.h"

#include <atomic>

namespace {
// The worker's thread and job queue come with the transfer jobs; until then nothing is queued.
std::atomic<bool> g_bStarted{false};
}  // namespace

void StartFtpTransferThread() { g_bStarted = true; }
void StopFtpTransferThread() { g_bStarted = false; }
bool IsFtpTransferThreadRunning() { return g_bStarted; }
