#pragma once

#include <cstdint>

// The two TCP servers of the first instance: the result server (result-display programs) and
// the detection server (the timing program and detection systems), and the thread that
// processes the queued detection commands.

/// Opens the result server's listening socket on every address; false when it cannot.
bool StartResultServer(int port);
/// The same for the detection server; 0 when it listens, else the error number.
int StartDetectionServer(int port);
/// Closes both servers.
void StopServers();
/// The port a server listens on; 0 when it does not run.
uint16_t GetResultServerPort();
uint16_t GetDetectionServerPort();

/// Loads the result-line settings of section "Broadcast-Settings".
void LoadBroadcastSettings();

/// Starts the detection-processing thread unless it runs already.
void StartDetectionProcessingThread();
/// Stops the detection-processing thread and waits for its end.
void StopDetectionProcessingThread();
bool IsDetectionProcessingThreadRunning();
