#include "timer/chrono.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>

#include "platform/clock.h"

namespace vantorix {

namespace {

// The hours a time may hold: what keeps every sum of the program within 64-bit seconds.
constexpr int64_t kMaxHours = std::numeric_limits<int64_t>::max() / 3600 / 4;

// A plain run of digits (blanks before it, as the C library's scanner takes them); nothing
// for a sign, no digit or a number past the largest one kept.
std::optional<int64_t> ReadNumber(std::string_view text, size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  const size_t first = at;
  int64_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    if (value > kMaxHours) return std::nullopt;
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  if (at == first) return std::nullopt;
  return value;
}

// The fraction after its dot: up to three digits scaled to milliseconds, further ones dropped.
std::optional<uint16_t> ReadFraction(std::string_view text, size_t& at) {
  if (at >= text.size() || text[at] < '0' || text[at] > '9') return std::nullopt;
  int ms = 0, digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    if (digits < 3) {
      ms = ms * 10 + (text[at] - '0');
      ++digits;
    }
  }
  for (; digits < 3; ++digits) ms *= 10;
  return static_cast<uint16_t>(ms);
}

// Hours, minutes and seconds parted by `separator`; the place after the seconds.
std::optional<int64_t> ReadClock(std::string_view text, char separator, size_t& at) {
  const std::optional<int64_t> h = ReadNumber(text, at);
  if (!h || at >= text.size() || text[at] != separator) return std::nullopt;
  const std::optional<int64_t> m = ReadNumber(text, ++at);
  if (!m || at >= text.size() || text[at] != separator) return std::nullopt;
  const std::optional<int64_t> s = ReadNumber(text, ++at);
  if (!s || *h > kMaxHours || *m >= 60 || *s >= 60) return std::nullopt;
  return *h * 3600 + *m * 60 + *s;
}

std::string FormatHundredths(int64_t hours, int64_t minutes, int64_t seconds, int hundredths) {
  char text[48];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02d", static_cast<long long>(hours),
                static_cast<long long>(minutes), static_cast<long long>(seconds), hundredths);
  return text;
}

}  // namespace

void CChrono::SetNow() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      platform::GetClock().Now().time_since_epoch())
                      .count();
  m_nSeconds = ms / 1000;
  m_nMs = static_cast<uint16_t>(ms % 1000);
}

bool CChrono::IsEarlier(const CChrono& other) const {
  if (!IsSet()) return false;
  if (!other.IsSet()) return true;
  if (m_nSeconds != other.m_nSeconds) return m_nSeconds < other.m_nSeconds;
  return m_nMs < other.m_nMs;
}

bool CChrono::IsLater(const CChrono& other) const {
  if (!IsSet()) return other.IsSet();
  if (!other.IsSet()) return false;
  if (m_nSeconds != other.m_nSeconds) return m_nSeconds > other.m_nSeconds;
  return m_nMs > other.m_nMs;
}

CChrono CChrono::Add(const CChrono& other) const {
  int64_t seconds = m_nSeconds + other.m_nSeconds;
  int ms = m_nMs + other.m_nMs;
  seconds += ms / 1000;
  ms %= 1000;
  return CChrono(seconds, static_cast<uint16_t>(ms));
}

bool CChrono::Parse(std::string_view text) {
  // Four numbers first, then three; colons before the fraction, or dots throughout.
  for (const char separator : {':', '.'}) {
    size_t at = 0;
    const std::optional<int64_t> seconds = ReadClock(text, separator, at);
    if (!seconds || at >= text.size() || text[at] != '.') continue;
    const std::optional<uint16_t> ms = ReadFraction(text, ++at);
    if (!ms) continue;
    *this = CChrono(*seconds, *ms);
    return true;
  }
  for (const char separator : {'.', ':'}) {
    size_t at = 0;
    if (const std::optional<int64_t> seconds = ReadClock(text, separator, at)) {
      *this = CChrono(*seconds, 0);
      return true;
    }
  }
  return false;
}

std::string CChrono::FormatTimeOfDay() const {
  if (!IsSet()) return "00:00:00.00";
  const std::time_t when = static_cast<std::time_t>(m_nSeconds);
  std::tm t{};
  localtime_r(&when, &t);
  return FormatHundredths(t.tm_hour, t.tm_min, t.tm_sec, m_nMs / 10);
}

std::string CChrono::FormatDuration() const {
  if (!IsSet()) return "00:00:00.00";
  return FormatHundredths(m_nSeconds / 3600, m_nSeconds / 60 % 60, m_nSeconds % 60, m_nMs / 10);
}

}  // namespace vantorix
