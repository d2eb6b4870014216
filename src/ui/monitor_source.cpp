/*
 * Holds the installed monitor source in an atomic pointer, so threads can set and read it without
 * a data race.
 */
#include "ui/monitor_source.h"

#include <atomic>

namespace {

std::atomic<const IMonitorSource*> g_monitorSource{nullptr};

}  // namespace

void SetMonitorSource(const IMonitorSource* source) { g_monitorSource.store(source); }

const IMonitorSource* GetMonitorSource() { return g_monitorSource.load(); }
