#include "model/chrono.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "model/serial_classes.h"
#include "platform/clock.h"
#include "services/globals.h"
#include "services/text_utils.h"

namespace {

__attribute__((format(printf, 1, 2))) std::string ChronoFmt(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(n, sizeof buffer - 1));
}

// Longest time text the parsers look at.
constexpr size_t kMaxTimeText = 63;

bool FitsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The forms of a time text: the literals between its parts (":" reads as ".").
struct TimeForm {
  std::string_view separators[3];
  int parts;
};
constexpr TimeForm kFourParts{{".", ".", "."}, 4};
constexpr TimeForm kThreeParts{{".", "."}, 3};
constexpr TimeForm kHoursQuote{{"h", "'"}, 3};
constexpr TimeForm kHoursMn{{"h", "mn"}, 3};
constexpr TimeForm kMinutesMn{{"mn"}, 2};

// Parts of a time text read against one form.
struct ScannedParts {
  int count = 0;  // parts read, from the first on
  int64_t parts[4] = {0, 0, 0, 0};
  // The fourth part's digits, as written (four-part form only).
  std::string_view fraction;
  // A fourth part with blanks or a sign before its digits: no notation of a fraction.
  bool badFraction = false;
};

// Reads the parts of a form: blanks may stand before a number, the numbers are unsigned
// (a sign ends the reading), literals match exactly and anything after the last part is
// ignored. A part beyond 32 bits counts as unread, so that no sum can overflow. The fourth
// part of the four-part form is the fraction: digits right after its separator, of any
// length.
ScannedParts ScanParts(std::string_view text, const TimeForm& form) {
  ScannedParts r;
  size_t pos = 0;
  while (r.count < form.parts) {
    if (r.count == 3) {
      size_t end = pos;
      while (end < text.size() && IsDigit(text[end])) ++end;
      if (end == pos) {
        while (end < text.size() && IsBlank(text[end])) ++end;
        if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
        r.badFraction = end < text.size() && IsDigit(text[end]);
        break;
      }
      r.fraction = text.substr(pos, end - pos);
      ++r.count;
      break;
    }
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    const size_t first = pos;
    int64_t value = 0;
    while (pos < text.size() && IsDigit(text[pos]) && FitsInt32(value)) {
      value = value * 10 + (text[pos] - '0');
      ++pos;
    }
    if (pos == first || !FitsInt32(value)) break;
    r.parts[r.count++] = value;
    if (r.count == form.parts) break;
    const std::string_view separator = form.separators[r.count - 1];
    if (text.substr(pos, separator.size()) != separator) break;
    pos += separator.size();
  }
  return r;
}

// The fraction in milliseconds: up to the precision's digits it counts in that unit (1
// tenths, 2 hundredths, 3 thousandths); a longer one is read as decimals to the
// millisecond, the digits beyond ignored. Never 1000 or more.
int64_t FractionMilliseconds(std::string_view digits, int precisionDigits) {
  int64_t value = 0;
  if (digits.size() <= static_cast<size_t>(precisionDigits)) {
    for (char c : digits) value = value * 10 + (c - '0');
    for (int i = precisionDigits; i < 3; ++i) value *= 10;
    return value;
  }
  for (size_t i = 0; i < 3; ++i) value = value * 10 + (i < digits.size() ? digits[i] - '0' : 0);
  return value;
}

// A time text ready for scanning: at most its first 63 characters, ":" read as "." (and a
// double quote as a quote for what people type), and its leading "-" taken off. Blanks
// may stand before the sign.
std::string PrepareTimeText(std::string_view text, bool quotes, bool& negative) {
  std::string s(text.substr(0, std::min(text.size(), text.find('\0'))).substr(0, kMaxTimeText));
  for (char& c : s) {
    if (c == ':') c = '.';
    if (quotes && c == '"') c = '\'';
  }
  size_t sign = 0;
  while (sign < s.size() && IsBlank(s[sign])) ++sign;
  negative = sign < s.size() && s[sign] == '-';
  if (negative) s.erase(0, sign + 1);
  return s;
}

int Digits2(const std::string& s, size_t pos) { return (s[pos] - '0') * 10 + (s[pos + 1] - '0'); }

std::string Fraction(uint16_t ms) {
  std::string text;
  if (g_bUseMilliIO)
    AppendZeroPadded(text, ms, 3);
  else
    AppendZeroPadded(text, ms / 10, 2);
  return text;
}

std::string DaySuffix(int32_t days) {
  return days != 0 ? ChronoFmt(" +%02d", days) : std::string();
}

std::string Hms(int64_t a) {
  std::string text;
  text.reserve(8);
  AppendZeroPadded(text, a / 3600, 2);
  text += ':';
  AppendZeroPadded(text, (a % 3600) / 60, 2);
  text += ':';
  AppendZeroPadded(text, a % 60, 2);
  return text;
}

std::string Letters(int64_t a) {
  if (a < 60) return ChronoFmt("%" PRId64 "s", a);
  if (a < 3600) return ChronoFmt("%" PRId64 "m%02" PRId64 "s", a / 60, a % 60);
  return ChronoFmt("%" PRId64 "h%02" PRId64 "m%02" PRId64 "s", a / 3600, (a % 3600) / 60, a % 60);
}

bool LocalTm(int32_t seconds, struct tm& out) {
  const time_t t = static_cast<time_t>(seconds);
  return localtime_r(&t, &out) != nullptr;
}

// A plain time of less than a day or two lands on 1 January 1970, or on 31 December 1969 in a
// time zone west of Greenwich: neither is the date of a clock reading.
bool IsDateless(const struct tm& local) { return local.tm_year + 1900 <= 1970; }

// The broken-down time a clock text shows: a clock reading's local time; a value without a
// date (a plain time, such as a start typed as a time of day) is shown as the time it is,
// which the local zone would move by its offset from UTC.
bool ClockTm(int32_t seconds, struct tm& out) {
  if (!LocalTm(seconds, out)) return false;
  if (!IsDateless(out)) return true;
  const time_t t = static_cast<time_t>(seconds);
  return gmtime_r(&t, &out) != nullptr;
}

// The C library's ctime text without its line feed: "Sun Dec 13 08:05:09 2026".
std::string CtimeText(int32_t seconds) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm t {};
  if (!ClockTm(seconds, t) || t.tm_wday < 0 || t.tm_wday > 6 || t.tm_mon < 0 || t.tm_mon > 11) {
    return "??? ??? ?? ??:??:?? ????";
  }
  return ChronoFmt("%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[t.tm_wday], kMonths[t.tm_mon], t.tm_mday,
             t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
}

// hh:mm:ss of a clock reading, as the ctime text holds it from its twelfth character.
std::string ClockHms(int32_t seconds) { return CtimeText(seconds).substr(11, 8); }

// Day and month names of the long date. They are string resources 32980 and 32979, read
// from the active resources without the override table; until the string table exists
// the built-in (French) texts stand here. Replace with the resource lookup when it does.
constexpr std::string_view kDayNames = "Dim-Lun-Mar-Mer-Jeu-Ven-Sam";  // string 32980
constexpr std::string_view kMonthNames =                               // string 32979
    "Janvier-Février-Mars-Avril-Mai-Juin-Juillet-Août-Septembre-Octobre-Novembre-Décembre";

// A distance of nothing, or one that is no number (a damaged record), has no average: the
// average and pace texts would divide by it and turn the result into an integer.
bool HasNoDistance(double distanceKm) { return !std::isfinite(distanceKm) || distanceKm <= 0.01; }

std::unique_ptr<platform::SerialObject> CreateChrono() { return std::make_unique<CChronoObject>(); }

}  // namespace

const platform::SerialClass CChrono::classCChrono{"CChrono", 85, &CreateChrono, nullptr};

// The first reserved word of a time record marks a negative value of less than a second,
// whose seconds field cannot carry the sign. Readers that ignore the word read the value
// without its sign, as they always did.
constexpr uint16_t kNegativeFractionMark = 1;

void CChrono::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    // The record holds the day count in one unsigned word: anything else would come back as
    // another time (-1 as 65535 days), so it is refused before a byte is written.
    if (ar.IsDayCountPresent() && (m_nDays < 0 || m_nDays > 0xFFFF)) {
      throw platform::ArchiveError(platform::ArchiveError::Code::BadValue,
                                   "a time's day count of " + std::to_string(m_nDays) +
                                       " cannot be stored");
    }
    // The record in one piece: seconds, milliseconds, mark, a zero word, the day count.
    const auto seconds = static_cast<uint32_t>(m_nSeconds);
    const uint16_t mark = m_bNegativeFraction ? kNegativeFractionMark : 0;
    const auto days = static_cast<uint16_t>(m_nDays);
    // Made as two words and copied as two (a record put together byte by byte, or copied in
    // pieces of other sizes, is read back slowly, and a race day has millions of them).
    const uint64_t head = uint64_t{seconds} | (uint64_t{m_wMilliseconds} << 32) |
                          (uint64_t{mark} << 48);
    const uint32_t tail = uint32_t{days} << 16;
    unsigned char record[12];
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(record, &head, sizeof head);
      std::memcpy(record + 8, &tail, sizeof tail);
    } else {
      for (size_t i = 0; i < 8; ++i) record[i] = static_cast<unsigned char>(head >> (8 * i));
      for (size_t i = 0; i < 4; ++i) record[8 + i] = static_cast<unsigned char>(tail >> (8 * i));
    }
    ar.Write(record, 8);
    if (ar.IsDayCountPresent())
      ar.Write(record + 8, 4);
    else
      ar.Write(record + 8, 2);
    return;
  }
  unsigned char record[12] = {};
  ar.Read(record, ar.IsDayCountPresent() ? 12 : 10);
  const auto word = [&record](size_t at) {
    return static_cast<uint16_t>(record[at] | (record[at + 1] << 8));
  };
  const auto seconds = static_cast<int32_t>(static_cast<uint32_t>(word(0)) |
                                            (static_cast<uint32_t>(word(2)) << 16));
  const uint16_t milliseconds = word(4);
  const uint16_t mark = word(6);
  const uint16_t days = word(10);
  if (milliseconds > 999) {
    throw platform::ArchiveError(
        platform::ArchiveError::Code::BadValue,
        "damaged time record: " + std::to_string(milliseconds) + " milliseconds");
  }
  m_nSeconds = seconds;
  m_wMilliseconds = milliseconds;
  m_nDays = days;
  m_bNegativeFraction = mark == kNegativeFractionMark && seconds == 0 && milliseconds != 0;
}

void CChrono::Clear() {
  m_nSeconds = 0;
  m_wMilliseconds = 0;
  m_nDays = 0;
  m_bNegativeFraction = false;
}

void CChrono::SetToCurrentTimestamp() {
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         platform::GetClock().Now().time_since_epoch())
                         .count();
  m_nSeconds = static_cast<int32_t>(ms / 1000);
  m_wMilliseconds = static_cast<uint16_t>(ms % 1000);
  m_bNegativeFraction = false;
}

void CChrono::SetToCurrentTimeOfDay() {
  const platform::LocalTime t = platform::ToLocalTime(platform::GetClock().Now());
  m_nSeconds = t.hour * 3600 + t.minute * 60 + t.second;
  m_wMilliseconds = static_cast<uint16_t>(t.millisecond);
  m_bNegativeFraction = false;
}

void CChrono::SetToStartOfToday() {
  const auto now = platform::GetClock().Now();
  const int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  const platform::LocalTime t = platform::ToLocalTime(now);
  m_nSeconds = static_cast<int32_t>(seconds - (t.hour * 3600 + t.minute * 60 + t.second));
  m_wMilliseconds = 0;
  m_bNegativeFraction = false;
}

bool CChrono::SetSignedParts(bool negative, int64_t hours, int64_t minutes, int64_t seconds,
                             int64_t milliseconds) {
  const int64_t magnitude = hours * 3600 + minutes * 60 + seconds;
  const int64_t total = negative ? -magnitude : magnitude;
  if (!FitsInt32(total)) return false;
  m_nSeconds = static_cast<int32_t>(total);
  m_wMilliseconds = static_cast<uint16_t>(milliseconds);
  m_bNegativeFraction = negative && magnitude == 0 && milliseconds != 0;
  return true;
}

void CChrono::SetTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds) {
  // Carrying seconds into minutes and minutes into hours leaves the sum as it is; beyond 32
  // bits the sum wraps as the 32-bit field does.
  const int64_t ms = static_cast<uint16_t>(milliseconds);
  const int64_t total =
      int64_t{hours} * 3600 + int64_t{minutes} * 60 + int64_t{seconds} + ms / 1000;
  m_nSeconds = static_cast<int32_t>(static_cast<uint32_t>(total));
  m_wMilliseconds = static_cast<uint16_t>(ms % 1000);
  m_bNegativeFraction = false;
}

void CChrono::SetFromSeconds(double x) {
  if (std::isnan(x)) x = 0;
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  x = std::clamp(x, -kMax, kMax);
  const double y = std::fabs(x);
  int64_t s = static_cast<int64_t>(y);
  int64_t ms = static_cast<int64_t>((y - static_cast<double>(s)) * 1000 + 0.5);
  if (ms >= 1000) {
    ++s;
    ms = 0;
  }
  if (s > std::numeric_limits<int32_t>::max()) s = std::numeric_limits<int32_t>::max();
  static_cast<void>(SetSignedParts(x < 0, 0, 0, s, ms));
}

double CChrono::GetSignedSeconds() const {
  const double magnitude = std::fabs(static_cast<double>(m_nSeconds)) + m_wMilliseconds * 0.001;
  return IsNegative() ? -magnitude : magnitude;
}

double CChrono::GetSeconds() const {
  if (!IsSet()) return 0;
  return m_nSeconds + m_wMilliseconds * 0.001;
}

int64_t CChrono::GetRoundedSeconds() const {
  if (!IsSet()) return 0;
  return int64_t{m_nSeconds} + (m_wMilliseconds >= 10 ? 1 : 0);
}

double CChrono::GetHours() const {
  if (!IsSet()) return 0;
  return static_cast<double>(GetRoundedSeconds()) / 3600.0;
}

bool CChrono::HasNoDate() const {
  struct tm t {};
  if (!LocalTm(m_nSeconds, t)) return true;
  return IsDateless(t);
}

void CChrono::SetFromMilliseconds(int64_t milliseconds) {
  // As SetFromSeconds of the same value: whole milliseconds need no rounding.
  constexpr int64_t kMax = int64_t{std::numeric_limits<int32_t>::max()} * 1000;
  const bool negative = milliseconds < 0;
  const int64_t magnitude = std::min(negative ? -milliseconds : milliseconds, kMax);
  static_cast<void>(SetSignedParts(negative, 0, 0, magnitude / 1000, magnitude % 1000));
}

CChrono CChrono::operator+(const CChrono& other) const {
  CChrono r;
  r.SetFromMilliseconds(GetSignedMilliseconds() + other.GetSignedMilliseconds());
  r.m_nDays = m_nDays + other.m_nDays;
  return r;
}

CChrono CChrono::operator-(const CChrono& other) const {
  CChrono r;
  r.SetFromMilliseconds(GetSignedMilliseconds() - other.GetSignedMilliseconds());
  r.m_nDays = m_nDays - other.m_nDays;
  return r;
}

CChrono CChrono::operator/(int32_t count) const {
  CChrono r;
  if (count == 0) return r;
  r.SetFromSeconds(GetSignedSeconds() / count);
  return r;
}

CChrono CChrono::GetAverage(int32_t count) const {
  if (count == 0 || !IsSet() || m_nDays != 0) return CChrono();
  return *this / count;
}

CChrono CChrono::GetWholeSecondsGap(const CChrono& other) const {
  const int64_t a = int64_t{m_nSeconds} + (m_wMilliseconds != 0 ? 1 : 0);
  const int64_t b = int64_t{other.m_nSeconds} + (other.m_wMilliseconds != 0 ? 1 : 0);
  const int64_t gap = a > b ? a - b : b - a;
  CChrono r;
  r.m_nSeconds = static_cast<int32_t>(std::min<int64_t>(gap, std::numeric_limits<int32_t>::max()));
  return r;
}

int CChrono::Compare(const CChrono& other) const {
  const bool set = IsSet();
  const bool otherSet = other.IsSet();
  if (set != otherSet) return set ? -1 : 1;
  // A later day is later whatever the time of day: 10:00:00 +1 day comes after 11:00:00.
  if (m_nDays != other.m_nDays) return m_nDays < other.m_nDays ? -1 : 1;
  const double a = GetSignedSeconds();
  const double b = other.GetSignedSeconds();
  if (a != b) return a < b ? -1 : 1;
  return 0;
}

bool CChrono::operator==(const CChrono& other) const {
  return m_nSeconds == other.m_nSeconds && m_wMilliseconds == other.m_wMilliseconds &&
         m_nDays == other.m_nDays && m_bNegativeFraction == other.m_bNegativeFraction;
}

int CountTimeTextDecimals(std::string_view text) {
  bool negative = false;
  const ScannedParts scanned = ScanParts(PrepareTimeText(text, false, negative), kFourParts);
  return scanned.count == 4 ? static_cast<int>(scanned.fraction.size()) : 0;
}

bool CChrono::ParseParts(std::string_view text, int fractionDigits, bool fractionRequired) {
  Clear();
  bool negative = false;
  const std::string s = PrepareTimeText(text, false, negative);
  const ScannedParts scanned = ScanParts(s, kFourParts);
  int64_t ms = 0;
  if (scanned.count == 4) {
    ms = FractionMilliseconds(scanned.fraction, fractionDigits);
  } else if (scanned.count != 3 || fractionRequired || scanned.badFraction) {
    return false;
  }
  const int64_t(&p)[4] = scanned.parts;
  return SetSignedParts(negative, p[0], p[1], p[2], ms);
}

bool CChrono::ParseHundredths(std::string_view text) { return ParseParts(text, 2, false); }

bool CChrono::ParseTenths(std::string_view text) { return ParseParts(text, 1, false); }

bool CChrono::ParseThousandths(std::string_view text) { return ParseParts(text, 3, true); }

bool CChrono::ParseAuto(std::string_view text) {
  switch (CountTimeTextDecimals(text)) {
    case 1:
      return ParseTenths(text);
    case 3:
      return ParseThousandths(text);
    default:
      return ParseHundredths(text);
  }
}

bool CChrono::ParseHuman(std::string_view text) {
  Clear();
  bool negative = false;
  const std::string s = PrepareTimeText(text, true, negative);
  const ScannedParts four = ScanParts(s, kFourParts);
  if (four.count == 4 || four.badFraction) return ParseAuto(text);
  if (!ParseHumanForms(s, negative)) {
    Clear();
    return false;
  }
  return true;
}

bool CChrono::ParseHumanForms(const std::string& s, bool negative) {
  int64_t h = 0, m = 0, sec = 0;
  auto allDigits = [&s](size_t skip) {
    for (size_t i = 0; i < s.size(); ++i) {
      if (i != skip && !IsDigit(s[i])) return false;
    }
    return true;
  };
  ScannedParts scanned;
  const auto fits = [&s, &scanned](const TimeForm& form) {
    scanned = ScanParts(s, form);
    return scanned.count == form.parts;
  };
  if (fits(kThreeParts) || fits(kHoursQuote) || fits(kHoursMn)) {
    h = scanned.parts[0];
    m = scanned.parts[1];
    sec = scanned.parts[2];
  } else if (fits(kMinutesMn)) {
    m = scanned.parts[0];
    sec = scanned.parts[1];
  } else if (s.size() == 6) {  // hhmmss
    if (!allDigits(std::string::npos)) return false;
    h = Digits2(s, 0);
    m = Digits2(s, 2);
    sec = Digits2(s, 4);
  } else if (s.size() == 5 && s[2] == '\'') {  // mm'ss
    if (!allDigits(2)) return false;
    m = Digits2(s, 0);
    sec = Digits2(s, 3);
  } else if (s.size() == 5) {  // hmmss
    if (!allDigits(std::string::npos)) return false;
    h = s[0] - '0';
    m = Digits2(s, 1);
    sec = Digits2(s, 3);
  } else if (s.size() == 4) {  // mmss
    if (!allDigits(std::string::npos)) return false;
    m = Digits2(s, 0);
    sec = Digits2(s, 2);
  } else {
    return false;
  }
  return SetSignedParts(negative, h, m, sec, 0);
}

std::string CChrono::Format() const {
  if (!IsSet()) return g_bUseMilliIO ? "00:00:00.000" : "00:00:00.00";
  const int64_t a = std::llabs(m_nSeconds);
  return SignText() + Hms(a) + "." + Fraction(m_wMilliseconds) + DaySuffix(m_nDays);
}

std::string CChrono::FormatHMSRounding(bool round) const {
  if (!IsSet()) return "00:00:00";
  int64_t a = std::llabs(m_nSeconds);
  if (round && m_wMilliseconds != 0) ++a;
  return SignText() + Hms(a) + DaySuffix(m_nDays);
}

std::string CChrono::FormatHMS() const { return FormatHMSRounding(!g_bIsSecondsRoundingLower); }

std::string CChrono::FormatHMSTruncated() const { return FormatHMSRounding(false); }

std::string CChrono::FormatSeconds() const {
  if (!IsSet()) return "0.00";
  return (m_bNegativeFraction ? "-" : "") + ChronoFmt("%d.", m_nSeconds) + Fraction(m_wMilliseconds) +
         DaySuffix(m_nDays);
}

std::string CChrono::FormatWholeSeconds() const {
  if (!IsSet()) return "0";
  int64_t s = m_nSeconds;
  // A started second counts whole, away from zero on both sides.
  if (m_wMilliseconds != 0 && !g_bIsSecondsRoundingLower) s += IsNegative() ? -1 : 1;
  return ChronoFmt("%" PRId64, s) + DaySuffix(m_nDays);
}

std::string CChrono::FormatLetters() const {
  if (!IsSet()) return "0m00s";
  int64_t a = std::llabs(m_nSeconds);
  if (m_wMilliseconds > 500) ++a;
  return SignText() + Letters(a);
}

std::string CChrono::FormatLettersFraction() const {
  if (!IsSet()) return g_bUseMilliIO ? "0m00s000" : "0m00s00";
  return SignText() + Letters(std::llabs(m_nSeconds)) + Fraction(m_wMilliseconds);
}

std::string CChrono::FormatShort(int32_t threshold) const {
  if (!IsSet()) return "00:00";
  return m_nSeconds < threshold ? FormatLettersFraction() : FormatLetters();
}

std::string CChrono::FormatDigits() const {
  if (!IsSet()) return "00000";
  int64_t a = std::llabs(m_nSeconds);
  if (m_wMilliseconds != 0) ++a;
  return SignText() +
         ChronoFmt("%" PRId64 "%02" PRId64 "%02" PRId64, a / 3600, (a % 3600) / 60, a % 60);
}

std::string CChrono::GetTimeText(int32_t& days) const {
  days = m_nDays;
  if (!IsSet()) return g_bUseMilliIO ? "00:00:00.000" : "00:00:00.00";
  return SignText() + Hms(std::llabs(m_nSeconds)) + "." + Fraction(m_wMilliseconds);
}

std::string CChrono::FormatAverage(double distanceKm) const {
  if (HasNoDistance(distanceKm)) return "?'??";
  if (!IsSet()) return "??.??";
  if (m_nDays != 0) return "";
  const double t = m_nSeconds + m_wMilliseconds * 0.001;
  const double speed = distanceKm * 3600 / t;
  if (speed >= 90) return ">>.>>";
  if (speed >= g_dMinAvgKmH)
    return ChronoFmt("%5.2f", static_cast<double>(static_cast<float>(speed)));
  const auto p = static_cast<int64_t>(static_cast<float>(t) / (10 * distanceKm) + 0.5);
  return ChronoFmt("%02" PRId64 ":%02" PRId64 "/100m", p / 60, p % 60);
}

std::string CChrono::FormatPace(double distanceKm) const {
  if (HasNoDistance(distanceKm) || !IsSet()) return "?'??";
  if (m_nDays != 0) return "";
  const double t = m_nSeconds + m_wMilliseconds * 0.001;
  const double speed = distanceKm * 3600 / t;
  if (speed >= 90) return ">'>>";
  if (speed >= 3) {
    const auto p = static_cast<int64_t>(t / distanceKm + 0.5);
    return ChronoFmt("%" PRId64 "'%02" PRId64, p / 60, p % 60);
  }
  const auto p = static_cast<int64_t>(t / (10 * distanceKm) + 0.5);
  return ChronoFmt("%02" PRId64 ":%02" PRId64 "/100m", p / 60, p % 60);
}

std::string CChrono::FormatClockTime() const {
  if (!IsSet()) return "00:00:00";
  return ClockHms(m_nSeconds) + DaySuffix(m_nDays);
}

std::string CChrono::FormatClockTimeHM() const {
  if (!IsSet()) return "??h??";
  return ClockHms(m_nSeconds).substr(0, 5) + DaySuffix(m_nDays);
}

std::string CChrono::FormatClockTimeFraction() const {
  if (!IsSet()) return "00:00:00.00";
  return ClockHms(m_nSeconds) + "." + Fraction(m_wMilliseconds);
}

std::string CChrono::FormatClockTimeFractionDays() const {
  if (!IsSet()) return g_bUseMilliIO ? "00:00:00.000" : "00:00:00.00";
  return ClockHms(m_nSeconds) + "." + Fraction(m_wMilliseconds) + DaySuffix(m_nDays);
}

std::string CChrono::FormatTimestamp() const {
  if (!IsSet()) return g_bUseMilliIO ? "00-00-00.000" : "00-00-00.00";
  return CtimeText(m_nSeconds);
}

std::string CChrono::FormatDateYYYYMMDD() const {
  struct tm t {};
  if (!LocalTm(m_nSeconds, t)) return "00000000";
  return ChronoFmt("%4d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

std::string CChrono::FormatLongDate() const {
  struct tm t {};
  if (HasNoDate() || !LocalTm(m_nSeconds, t)) return {};
  return ChronoFmt("%s %02d %s %4d", GetField(kDayNames, t.tm_wday, '-').c_str(), t.tm_mday,
             GetField(kMonthNames, t.tm_mon, '-').c_str(), t.tm_year + 1900);
}

platform::Archive& operator>>(platform::Archive& ar, std::unique_ptr<CChrono>& chrono) {
  const std::unique_ptr<CChronoObject> object =
      ReadSerialObject<CChronoObject>(ar, CChrono::classCChrono);
  chrono = object ? std::make_unique<CChrono>(object->m_value) : nullptr;
  return ar;
}
