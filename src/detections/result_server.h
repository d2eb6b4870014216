#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The result server: result-display programs ("Result Monitors") connect to it and receive,
// without asking, the lines that the program pushes to all of them. A monitor only listens:
// any byte it sends, or the end of its stream, ends its connection.
//
// One network thread serves the listening socket and every monitor. Broadcasting only appends
// to each monitor's queue, so building a line never waits on the network, and a monitor that
// reads slowly delays no other one.

/// A monitor whose queue would pass either limit is disconnected: it has not read its lines
/// for a long time (about 25 minutes of a busy finish), and keeping them would let one dead
/// screen eat the program's memory.
constexpr size_t kResultMonitorMaxQueuedLines = 10000;
constexpr size_t kResultMonitorMaxQueuedBytes = 8 * 1024 * 1024;
/// The lines queued for all the monitors together: a line that would pass it disconnects the
/// monitor furthest behind first.
constexpr size_t kResultMonitorsMaxQueuedBytesInAll = 32 * 1024 * 1024;
/// Connections beyond this number of monitors are closed at once (one log line a second), and
/// so is any connection that would leave fewer descriptors free than the detection server's
/// clients, the log and the saves need: idle connections by the thousand must never keep the
/// timing programs out.
constexpr int32_t kMaxResultMonitors = 64;

/// Opens the listening socket on every address of the computer on `port` (0: any free port)
/// and starts serving monitors. A failure is shown in a message box and logged, and the
/// program goes on without a result server; false then. True when it runs (or ran already).
bool StartResultServer(int port);
/// Disconnects every monitor and closes the listening socket (program exit, tests).
void StopResultServer();
/// True while the server listens.
bool IsResultServerRunning();
/// The port the server listens on; 0 when it does not run.
uint16_t GetResultServerPort();

/// Number of connected monitors.
int32_t GetResultMonitorCount();

/// Queues the line, ended by CRLF, for every connected monitor; nothing when the server is
/// suspended or not running, or the line is empty. A CR or LF inside the line becomes a blank,
/// so that one call is always one line on the wire.
void BroadcastToResultMonitors(std::string_view line);

/// While suspended, lines offered for broadcast are dropped (monitors stay connected, lines
/// already queued still leave).
void SetResultServerSuspended(bool suspended);
bool IsResultServerSuspended();

/// Called on the user-interface thread when a monitor connects (true) or leaves (false); an
/// empty function removes it.
void SetResultMonitorsChangedHandler(std::function<void(bool connected)> handler);

/// What the server knows of one connected monitor.
struct ResultMonitorState {
  std::string strPeer;  ///< "address:port"
  size_t nQueuedLines = 0;
  size_t nQueuedBytes = 0;
};
/// The connected monitors, in order of connection.
std::vector<ResultMonitorState> GetResultMonitorStates();
