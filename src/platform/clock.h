#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace platform {

/// Source of the current instant. The programs use the system clock; tests install a fixed one
/// so that dates in file names, logs and year windows do not depend on the day the test runs.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point Now() const = 0;
};

/// A clock that stands still until told to move.
class FixedClock : public Clock {
 public:
  explicit FixedClock(std::chrono::system_clock::time_point at) : m_ms(ToMs(at)) {}
  std::chrono::system_clock::time_point Now() const override;
  void Set(std::chrono::system_clock::time_point at) { m_ms.store(ToMs(at)); }
  void Advance(std::chrono::milliseconds by) { m_ms.fetch_add(by.count()); }

 private:
  static int64_t ToMs(std::chrono::system_clock::time_point at);
  std::atomic<int64_t> m_ms;
};

/// The clock in use: the installed one, else the system clock.
const Clock& GetClock();
/// Installs a clock (not owned; nullptr puts the system clock back).
void SetClock(const Clock* clock);

/// Broken-down local time, in the time zone the C library gives (TZ).
struct LocalTime {
  int year = 0;    // 2026
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..60
  int millisecond = 0;
  int dayOfWeek = 0;  // 0 Sunday .. 6 Saturday
};

LocalTime ToLocalTime(std::chrono::system_clock::time_point at);
/// Local time of the installed clock.
LocalTime LocalNow();
/// Seconds since 1 January 1970 of a local date and time (mktime rules: fields may overflow).
int64_t FromLocalTime(const LocalTime& t);

/// Milliseconds of a monotonic counter, for intervals (what GetTickCount gave).
uint32_t TickCount();

}  // namespace platform
