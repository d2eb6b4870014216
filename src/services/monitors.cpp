/*
 * Keeps one program-wide list of display monitors and works out a numeric code for the system
 * version. CreateListOfMonitors refills the list through MonitorEnumProc, which reads each handle
 * with CreateElementFromHMonitor, and marks it valid only after every handle was read.
 * GetVirtualScreenRect uses a valid list as it stands, or builds one for the length of the call.
 * The version code is separate from the list and is held in an atomic.
 */
#include "services/monitors.h"

#include <algorithm>
#include <atomic>

namespace {

// The program-wide monitor list; used on the user-interface thread only.
std::vector<std::unique_ptr<CMonitorElement>> g_monitorList;
bool g_bMonitorListValid = false;

// 0 means not computed yet, which is why GetWindowsVersionCode does not store a result of 0.
std::atomic<int> g_nWindowsVersionCode{0};

}  // namespace

std::unique_ptr<CMonitorElement> CMonitorElement::CreateElementFromHMonitor(MonitorHandle monitor) {
  const IMonitorSource* source = GetMonitorSource();
  if (monitor == 0 || !source) return nullptr;
  const std::optional<MonitorInfo> info = source->GetMonitorInfo(monitor);
  if (!info) return nullptr;
  auto element = std::make_unique<CMonitorElement>();
  element->m_rcMonitor = info->rcMonitor;
  element->m_rcWork = info->rcWork;
  element->m_bPrimary = info->bPrimary;
  element->m_strDeviceName = info->strDeviceName;
  element->m_hMonitor = monitor;
  return element;
}

bool CMonitorElement::MonitorEnumProc(MonitorHandle monitor) {
  std::unique_ptr<CMonitorElement> element = CreateElementFromHMonitor(monitor);
  if (!element) return false;
  // The empty test guards front(). With the first monitor at (0, 0), a second at (0, 0) is skipped
  // and one at (1920, 0) is added; a skipped monitor still returns true, so the enumeration goes
  // on.
  if (g_monitorList.empty() ||
      element->m_rcMonitor.TopLeft() != g_monitorList.front()->m_rcMonitor.TopLeft())
    g_monitorList.push_back(std::move(element));
  return true;
}

const std::vector<std::unique_ptr<CMonitorElement>>& CMonitorElement::CreateListOfMonitors() {
  ClearMonitorList();
  const IMonitorSource* source = GetMonitorSource();
  if (!source) return g_monitorList;
  const std::optional<std::vector<MonitorHandle>> handles = source->EnumDisplayMonitors();
  if (!handles) return g_monitorList;
  // After a failure the list keeps the monitors read so far, but the flag stays false.
  for (MonitorHandle monitor : *handles)
    if (!MonitorEnumProc(monitor)) return g_monitorList;  // the enumeration was cut short
  g_bMonitorListValid = true;
  return g_monitorList;
}

// The list owns its elements, so pointers taken from it dangle after this call, and after
// CreateListOfMonitors, which starts with it.
void ClearMonitorList() {
  g_monitorList.clear();
  g_bMonitorListValid = false;
}

bool IsMonitorListValid() { return g_bMonitorListValid; }

void GetVirtualScreenRect(platform::Rect& rect) {
  // The union grows from an empty rectangle at the origin, so the result includes (0, 0). Monitors
  // (0, 0, 1920, 1080) and (-1280, 0, 0, 1024) give (-1280, 0, 1920, 1080).
  rect = platform::Rect{};
  // A list built only for this call is emptied again at the end, so the caller finds no valid list
  // where there was none.
  const bool bBuiltHere = !IsMonitorListValid();
  if (bBuiltHere) CMonitorElement::CreateListOfMonitors();
  for (const auto& element : g_monitorList) {
    rect.left = std::min(rect.left, element->m_rcMonitor.left);
    rect.top = std::min(rect.top, element->m_rcMonitor.top);
    rect.right = std::max(rect.right, element->m_rcMonitor.right);
    rect.bottom = std::max(rect.bottom, element->m_rcMonitor.bottom);
  }
  if (bBuiltHere) ClearMonitorList();
}

int WindowsVersionCodeFor(const OsVersionReport& report) {
  const uint32_t major = report.major;
  const uint32_t minor = report.minor;
  switch (report.platform) {
    case OsVersionReport::Win32s:
      return 1;
    case OsVersionReport::Windows9x:
      if (major == 4 && minor == 0) return 2;
      if (major == 4 && minor == 10) return 3;
      if (major == 4 && minor == 90) return 4;
      return 0;
    case OsVersionReport::WindowsNT:
      break;
    default:
      return 0;
  }
  // Version 6.1 gives 10 for a server and 13 for a workstation. GetDataFolder compares the code
  // with 9, so renumbering would change where the data lies.
  const bool server = !report.bWorkstation;
  if (major <= 4) return 5;
  if (major == 5 && minor == 0) return 6;
  if (major == 5 && minor == 1) return 7;
  if (major == 5 && minor == 2) return 8;
  // Server versions share their numbers with workstation versions: test them first.
  if (server && major == 6 && (minor == 0 || minor == 1)) return 10;
  if (server && major == 6 && (minor == 2 || minor == 3)) return 11;
  if (server && major == 10 && minor == 0) return 12;
  if (major == 6 && minor == 0) return 9;
  if (major == 6 && minor == 1) return 13;
  if (major == 6 && minor == 2) return 14;
  if (major == 10 && minor == 0) return 16;
  if (major == 6 && minor == 3) return 15;
  return 17;
}

int GetWindowsVersionCode() {
  const int stored = g_nWindowsVersionCode.load();
  if (stored != 0) return stored;
  // NT 10.0 as a workstation comes out as 16. Threads that get here together compute and store the
  // same value, so no lock is needed.
  const OsVersionReport report{OsVersionReport::WindowsNT, 10, 0, true};
  const int code = WindowsVersionCodeFor(report);
  if (code != 0) g_nWindowsVersionCode.store(code);
  return code;
}
