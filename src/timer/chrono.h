#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantorix {

/// A time of the timing program: whole seconds and milliseconds, both zero meaning no time.
/// A clock reading holds seconds since 1 January 1970 (64 bits: 32 would wrap in 2038); a
/// duration plain seconds, which may run past 24 hours.
class CChrono {
 public:
  CChrono() = default;
  CChrono(int64_t seconds, uint16_t milliseconds) : m_nSeconds(seconds), m_nMs(milliseconds) {}

  /// The system time now (the installed clock).
  void SetNow();
  bool IsSet() const { return m_nSeconds != 0 || m_nMs != 0; }
  void Clear() { *this = CChrono(); }
  bool operator==(const CChrono& other) const = default;

  int64_t GetSeconds() const { return m_nSeconds; }
  uint16_t GetMilliseconds() const { return m_nMs; }

  /// Strictly earlier; a time not set comes after every set one.
  bool IsEarlier(const CChrono& other) const;
  /// Strictly later; a time not set counts as later than every set one, and a set one is
  /// never later than one not set.
  bool IsLater(const CChrono& other) const;
  /// The sum, milliseconds of 1000 and more carried into the seconds.
  CChrono Add(const CChrono& other) const;

  /// Reads "h:m:s.f", "h.m.s.f", "h.m.s" or "h:m:s". The fraction counts by its digits as
  /// the main program reads it (".5" half a second, ".05" 50 ms, digits past the third
  /// dropped). Signs, minutes or seconds of 60 or more and hours beyond any clock are refused.
  /// False leaves the time as it was.
  [[nodiscard]] bool Parse(std::string_view text);

  /// "HH:MM:SS.hh" of the clock reading in local time; "00:00:00.00" when not set.
  std::string FormatTimeOfDay() const;
  /// "HH:MM:SS.hh" with the hours not wrapped at 24; "00:00:00.00" when not set.
  std::string FormatDuration() const;

 private:
  int64_t m_nSeconds = 0;
  uint16_t m_nMs = 0;  // 0 to 999
};

}  // namespace vantorix
