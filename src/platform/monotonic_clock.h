#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

/// Source of the time that passes, for durations (time-outs, idle times, once-a-second limits):
/// unlike the time of day it is never stepped (NTP on race morning). The programs use the
/// steady clock; tests install one that moves only when told.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::steady_clock::time_point Now() const = 0;
};

/// A steady clock that stands still until told to move.
class FixedMonotonicClock : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point Now() const override;
  void Advance(std::chrono::milliseconds by) { m_ms.fetch_add(by.count()); }

 private:
  std::atomic<int64_t> m_ms{0};
};

/// The steady clock in use: the installed one, else the system's.
const MonotonicClock& GetMonotonicClock();
/// Installs a steady clock (not owned; nullptr puts the system's back).
void SetMonotonicClock(const MonotonicClock* clock);

/// Installs a steady clock that stands still until told to move, for the life of the object
/// (tests).
class ScopedMonotonicClock {
 public:
  ScopedMonotonicClock() { SetMonotonicClock(&m_clock); }
  ~ScopedMonotonicClock() { SetMonotonicClock(nullptr); }
  ScopedMonotonicClock(const ScopedMonotonicClock&) = delete;
  ScopedMonotonicClock& operator=(const ScopedMonotonicClock&) = delete;

  FixedMonotonicClock& Clock() { return m_clock; }

 private:
  FixedMonotonicClock m_clock;
};

}  // namespace platform
