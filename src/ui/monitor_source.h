#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"

// Where the program's monitor list comes from: the window backend installs its queries here.

/// Opaque handle of a display monitor, as the window system names it.
using MonitorHandle = uintptr_t;

/// What the window system reports of one monitor.
struct MonitorInfo {
  platform::Rect rcMonitor;
  platform::Rect rcWork;
  bool bPrimary = false;
  std::string strDeviceName;
};

/// The window system's monitor queries. The window backend installs the real one; without it
/// there is no monitor and the enumeration fails.
class IMonitorSource {
 public:
  virtual ~IMonitorSource() = default;
  /// Handles of every monitor, or nullopt when the enumeration fails.
  virtual std::optional<std::vector<MonitorHandle>> EnumDisplayMonitors() const = 0;
  virtual std::optional<MonitorInfo> GetMonitorInfo(MonitorHandle monitor) const = 0;
};

/// Installs the monitor source (not owned; nullptr removes it).
void SetMonitorSource(const IMonitorSource* source);
/// The installed monitor source; null when there is none.
const IMonitorSource* GetMonitorSource();
