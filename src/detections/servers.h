#pragma once

#include <cstdint>

// The detection server of the first instance (the timing program and detection systems), and
// the thread that processes the queued detection commands. The result server is in
// detections/result_server.h.

/// Opens the detection server's listening socket on every address; 0 when it listens, else
/// the error number.
int StartDetectionServer(int port);
/// Closes both servers: the detection server and the result server.
void StopServers();
/// The port the detection server listens on; 0 when it does not run.
uint16_t GetDetectionServerPort();

/// Starts the detection-processing thread unless it runs already.
void StartDetectionProcessingThread();
/// Stops the detection-processing thread and waits for its end.
void StopDetectionProcessingThread();
bool IsDetectionProcessingThreadRunning();
