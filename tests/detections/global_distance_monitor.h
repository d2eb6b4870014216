#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "detections/detection_fixture.h"
#include "detections/loopback_client.h"
#include "detections/result_lines.h"
#include "detections/result_server.h"

namespace detection_test {

/// A result server on loopback with one monitor connected that shows each runner's line with the
/// "global distance" (mode 1 with "BroadcastGlobalDist"): the passings of the runner's race at
/// the detector. The server stopped and the modes put back at the end.
class GlobalDistanceMonitor {
 public:
  GlobalDistanceMonitor() {
    g_wBDDFlags = 1;
    g_bBroadcastGlobalDist = true;
    if (!StartResultServer(0)) return;
    m_started = true;
    m_monitor.emplace(GetResultServerPort());
    m_connected = WaitFor([] { return GetResultMonitorCount() == 1; });
  }
  ~GlobalDistanceMonitor() {
    m_monitor.reset();
    if (m_started) StopResultServer();
    g_wBDDFlags = m_mode;
    g_bBroadcastGlobalDist = m_global;
  }
  GlobalDistanceMonitor(const GlobalDistanceMonitor&) = delete;
  GlobalDistanceMonitor& operator=(const GlobalDistanceMonitor&) = delete;

  /// Whether the monitor is connected.
  bool Ready() const { return m_connected; }
  /// The race's passings count of the next line the monitor is sent ("no line" when none comes).
  std::string NextCount() {
    const std::optional<std::string> line = m_monitor ? m_monitor->ReadLine() : std::nullopt;
    if (!line) return "no line";
    const auto fields = Fields(*line);
    return fields.size() > kFieldPassings ? fields[kFieldPassings] : "short line " + *line;
  }

 private:
  const uint16_t m_mode = g_wBDDFlags;
  const bool m_global = g_bBroadcastGlobalDist;
  bool m_started = false;
  bool m_connected = false;
  std::optional<LoopbackClient> m_monitor;
};

}  // namespace detection_test
