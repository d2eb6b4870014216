/*
 * Hands out one steady clock for the whole process: the installed one, or the system's while the
 * atomic pointer is null. An installed clock must outlive its installation and every use of a
 * reference already handed out.
 */
#include "platform/monotonic_clock.h"

namespace platform {

namespace {

class SystemMonotonicClock : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point Now() const override {
    return std::chrono::steady_clock::now();
  }
};

const SystemMonotonicClock g_systemMonotonicClock;
std::atomic<const MonotonicClock*> g_installedMonotonicClock{nullptr};

}  // namespace

std::chrono::steady_clock::time_point FixedMonotonicClock::Now() const {
  // Far from the zero of the clock, as a running system's steady clock is.
  return std::chrono::steady_clock::time_point(std::chrono::hours(24) +
                                               std::chrono::milliseconds(m_ms.load()));
}

const MonotonicClock& GetMonotonicClock() {
  // Loaded once, so the null test and the dereference see the same pointer even if another thread
  // swaps it.
  const MonotonicClock* installed = g_installedMonotonicClock.load();
  return installed ? *installed : g_systemMonotonicClock;
}

void SetMonotonicClock(const MonotonicClock* clock) { g_installedMonotonicClock.store(clock); }

}  // namespace platform
