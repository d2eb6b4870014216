#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "ui/monitor_source.h"

// The display monitors and the version of the system the program runs on.

/// One display monitor.
class CMonitorElement {
 public:
  virtual ~CMonitorElement() = default;

  /// A new element filled from the monitor's information, or null when the handle is null or
  /// the information cannot be read.
  static std::unique_ptr<CMonitorElement> CreateElementFromHMonitor(MonitorHandle monitor);
  /// Empties the monitor list, enumerates the monitors into it, sets its validity flag when the
  /// enumeration succeeds, and returns the list in either case.
  static const std::vector<std::unique_ptr<CMonitorElement>>& CreateListOfMonitors();
  /// Adds the monitor unless its top-left corner equals the first listed monitor's (a duplicated
  /// display). False ends the enumeration: the monitor could not be read.
  static bool MonitorEnumProc(MonitorHandle monitor);

  platform::Rect m_rcMonitor;
  platform::Rect m_rcWork;
  bool m_bPrimary = false;
  std::string m_strDeviceName;
  MonitorHandle m_hMonitor = 0;
};

/// Deletes every element of the monitor list and clears its validity flag.
void ClearMonitorList();
/// True while the list holds the result of a successful enumeration.
bool IsMonitorListValid();
/// The rectangle that bounds every monitor; (0, 0, 0, 0) without monitors.
void GetVirtualScreenRect(platform::Rect& rect);

/// What the system reports of its version.
struct OsVersionReport {
  enum Platform { Win32s = 0, Windows9x = 1, WindowsNT = 2, Other = 3 };
  Platform platform = Other;
  uint32_t major = 0;
  uint32_t minor = 0;
  bool bWorkstation = true;
};

/// The program's code for a reported version: 0 not determined, 9 Vista, 13 Windows 7,
/// 16 Windows 10, 17 any other NT version, server codes 8, 10, 11, 12.
int WindowsVersionCodeFor(const OsVersionReport& report);
/// The code of the running system, computed once. Linux reports itself as the newest version
/// the program knows, so that every branch meant for current systems applies.
int GetWindowsVersionCode();
