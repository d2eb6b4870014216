#pragma once

// The FTP/SFTP transfer worker that runs the queued transfer jobs.

/// Starts the transfer worker unless it runs already.
void StartFtpTransferThread();
/// Stops the worker and waits for its end.
void StopFtpTransferThread();
bool IsFtpTransferThreadRunning();
