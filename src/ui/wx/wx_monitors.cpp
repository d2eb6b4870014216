/*
 * Answers the program's questions about the screens from wxDisplay, through one static source that
 * InstallMonitorSource registers or withdraws.
 */
#include <wx/display.h>

#include "ui/monitor_source.h"
#include "ui/wx/wx_internal.h"

namespace ui::wx {

namespace {

// The monitors as the toolkit sees them; a monitor's handle is its index plus one.
class WxMonitorSource : public IMonitorSource {
 public:
  std::optional<std::vector<MonitorHandle>> EnumDisplayMonitors() const override {
    std::vector<MonitorHandle> handles;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) handles.push_back(i + 1);
    return handles;
  }
  std::optional<MonitorInfo> GetMonitorInfo(MonitorHandle monitor) const override {
    // The count is asked anew, as a monitor may have gone since the handles were listed; with two
    // monitors, handle 2 reads index 1, while 0 or 3 gives none.
    if (monitor == 0 || monitor > wxDisplay::GetCount()) return std::nullopt;
    wxDisplay display(static_cast<unsigned>(monitor - 1));
    if (!display.IsOk()) return std::nullopt;
    MonitorInfo info;
    info.rcMonitor = ToRect(display.GetGeometry());
    info.rcWork = ToRect(display.GetClientArea());
    info.bPrimary = display.IsPrimary();
    info.strDeviceName = FromWx(display.GetName());
    return info;
  }
};

WxMonitorSource g_monitors;

}  // namespace

void InstallMonitorSource(bool install) { SetMonitorSource(install ? &g_monitors : nullptr); }

}  // namespace ui::wx
