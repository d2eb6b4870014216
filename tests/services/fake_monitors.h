#pragma once

#include <vector>

#include "services/monitors.h"

namespace testkit {

/// Monitors of a test, installed as the window system's for the life of the object.
class FakeMonitors : public IMonitorSource {
 public:
  FakeMonitors() { SetMonitorSource(this); }
  ~FakeMonitors() override { SetMonitorSource(nullptr); }
  FakeMonitors(const FakeMonitors&) = delete;
  FakeMonitors& operator=(const FakeMonitors&) = delete;

  std::optional<std::vector<MonitorHandle>> EnumDisplayMonitors() const override {
    ++m_enumerations;
    if (m_failEnumeration) return std::nullopt;
    std::vector<MonitorHandle> handles;
    for (size_t i = 0; i < m_monitors.size(); ++i) handles.push_back(i + 1);
    return handles;
  }
  std::optional<MonitorInfo> GetMonitorInfo(MonitorHandle monitor) const override {
    if (monitor == m_unreadable || monitor == 0 || monitor > m_monitors.size()) return std::nullopt;
    return m_monitors[monitor - 1];
  }
  /// Adds a monitor; the first one added is the primary.
  void Add(platform::Rect rc) { m_monitors.push_back({rc, rc, m_monitors.empty(), "screen"}); }

  std::vector<MonitorInfo> m_monitors;
  bool m_failEnumeration = false;
  MonitorHandle m_unreadable = 0;
  mutable int m_enumerations = 0;
};

}  // namespace testkit
