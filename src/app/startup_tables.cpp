/*
 * Fills the program-wide values needed before start-up and presents the window system's screens
 * through the services' monitor interface. InitStartupTables drives it all; until it runs, the
 * three message variables are 0. Message numbers come from a table inside this process, so they
 * mean nothing to another one.
 */
#include "app/startup_tables.h"

#include <map>
#include <mutex>
#include <string>

#include "services/globals.h"
#include "services/monitors.h"
#include "services/paths.h"
#include "ui/services.h"

namespace {

// The monitors as the installed window system reports them, the primary first.
class CUiMonitorSource : public IMonitorSource {
 public:
  std::optional<std::vector<MonitorHandle>> EnumDisplayMonitors() const override {
    const std::vector<platform::Rect> rects = ui::GetMonitorRects();
    if (rects.empty()) return std::nullopt;
    std::vector<MonitorHandle> handles;
    // Handles are positions counted from 1, which leaves 0 to mean no monitor.
    for (size_t i = 0; i < rects.size(); ++i) handles.push_back(i + 1);
    return handles;
  }
  std::optional<MonitorInfo> GetMonitorInfo(MonitorHandle monitor) const override {
    const std::vector<platform::Rect> rects = ui::GetMonitorRects();
    // The screens are read afresh on each call, so a handle given out earlier may now lie past the
    // end.
    if (monitor == 0 || monitor > rects.size()) return std::nullopt;
    MonitorInfo info;
    info.rcMonitor = rects[monitor - 1];
    info.rcWork = monitor == 1 ? ui::GetWorkArea() : info.rcMonitor;
    info.bPrimary = monitor == 1;
    info.strDeviceName = "DISPLAY" + std::to_string(monitor);
    return info;
  }
};

}  // namespace

uint32_t WM_TK_POPFRONT = 0;
uint32_t WM_SUBCLASS_HEADER_LISTCTRL = 0;
uint32_t WM_ZEL_LOG_WINDOW_TEXT = 0;
CChrono g_timeProgramStart;
CResourceMutex* g_pLogsMutex = nullptr;

uint32_t RegisterWindowMessage(std::string_view name) {
  static std::mutex lock;
  static std::map<std::string, uint32_t, std::less<>> numbers;
  std::scoped_lock guard(lock);
  auto it = numbers.find(name);
  if (it != numbers.end()) return it->second;
  // Names are never removed, so the table's size gives an unused number: the first name gets
  // 0xC000, the second 0xC001.
  const uint32_t number = 0xC000 + static_cast<uint32_t>(numbers.size());
  numbers.emplace(std::string(name), number);
  return number;
}

void InitStartChrono() { g_timeProgramStart.SetToCurrentTimestamp(); }

void InitStartupTables() {
  WM_TK_POPFRONT = RegisterWindowMessage("WM_TK_POPFRONT");
  WM_SUBCLASS_HEADER_LISTCTRL = RegisterWindowMessage("WM_SUBCLASS_HEADER_LISTCTRL");
  WM_ZEL_LOG_WINDOW_TEXT = RegisterWindowMessage("WM_ZEL_LOG_WINDOW_TEXT");
  // Static because its address is handed over below and must outlive this call.
  static const CUiMonitorSource monitors;
  SetMonitorSource(&monitors);
  InitStartChrono();
  g_strFirstNamesPath = GetDataFolder() + "/Data/fstnames.txt";
  ReadListColors();
}
