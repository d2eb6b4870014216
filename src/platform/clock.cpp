/*
 * Supplies the current instant from a replaceable clock and converts between instants and local
 * calendar fields. Current-time reads go through one shared atomic pointer, with the system clock
 * standing in while it is null. TickCount bypasses that pointer, so an installed clock does not
 * affect it.
 */
#include "platform/clock.h"

#include <ctime>

namespace platform {

namespace {

class SystemClock : public Clock {
 public:
  std::chrono::system_clock::time_point Now() const override {
    return std::chrono::system_clock::now();
  }
};

const SystemClock g_systemClock;
std::atomic<const Clock*> g_installedClock{nullptr};

}  // namespace

std::chrono::system_clock::time_point FixedClock::Now() const {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(m_ms.load()));
}

int64_t FixedClock::ToMs(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

const Clock& GetClock() {
  const Clock* installed = g_installedClock.load();
  return installed ? *installed : g_systemClock;
}

// Only the pointer is kept, so the clock must outlive its use through GetClock.
void SetClock(const Clock* clock) { g_installedClock.store(clock); }

LocalTime ToLocalTime(std::chrono::system_clock::time_point at) {
  const int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  int64_t secs = ms / 1000;
  int64_t rest = ms % 1000;
  // Division truncates toward zero: -1 ms gives 0 s and -1 ms, corrected here to -1 s and 999 ms.
  if (rest < 0) {
    rest += 1000;
    --secs;
  }
  const time_t t = static_cast<time_t>(secs);
  struct tm tmLocal {};
  localtime_r(&t, &tmLocal);
  LocalTime lt;
  lt.year = tmLocal.tm_year + 1900;
  lt.month = tmLocal.tm_mon + 1;
  lt.day = tmLocal.tm_mday;
  lt.hour = tmLocal.tm_hour;
  lt.minute = tmLocal.tm_min;
  lt.second = tmLocal.tm_sec;
  lt.millisecond = static_cast<int>(rest);
  lt.dayOfWeek = tmLocal.tm_wday;
  return lt;
}

LocalTime LocalNow() { return ToLocalTime(GetClock().Now()); }

int64_t FromLocalTime(const LocalTime& t) {
  struct tm tmLocal {};
  tmLocal.tm_year = t.year - 1900;
  tmLocal.tm_mon = t.month - 1;
  tmLocal.tm_mday = t.day;
  tmLocal.tm_hour = t.hour;
  tmLocal.tm_min = t.minute;
  tmLocal.tm_sec = t.second;
  // A negative value makes mktime work out daylight saving; zero would assert standard time.
  tmLocal.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tmLocal));
}

uint32_t TickCount() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  // Keeps the low 32 bits, so the count wraps after about 49.7 days; unsigned subtraction still
  // gives shorter intervals correctly.
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace platform
