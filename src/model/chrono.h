#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/archive.h"

/// The time value of the whole program: signed whole seconds, milliseconds (0 to 999) and
/// a day count kept apart from the seconds. All three zero means no time.
///
/// The seconds are either a clock reading (seconds since 1 January 1970, shown in local
/// time) or a plain time (from midnight or from a start, running past 24 hours); the caller
/// knows which. The seconds carry the sign of the whole value; a negative value of less than
/// a second, whose seconds are zero, keeps its sign in a flag of its own.
///
/// A plain value of 12 bytes without virtual functions: a runner holds a dozen, every passing
/// one, and a copy of the competition copies them all. Written with its class information it
/// goes through CChronoObject.
class CChrono {
 public:
  CChrono() = default;
  CChrono(const CChrono&) = default;
  CChrono& operator=(const CChrono&) = default;

  /// The class a time is written with: "CChrono", schema 85; it makes a CChronoObject.
  static const platform::SerialClass classCChrono;
  /// The 12-byte record (10 bytes when the archive has no day-count word). A record whose
  /// milliseconds are above 999 is damaged: reading it throws and leaves the value alone.
  /// Storing a day count outside 0 to 65535 into a record that has the word throws as well.
  void Serialize(platform::Archive& ar);

  // Fields.
  int32_t GetSecondsField() const { return m_nSeconds; }
  uint16_t GetMilliseconds() const { return m_wMilliseconds; }
  int32_t GetDayCount() const { return m_nDays; }
  void SetDayCount(int32_t days) { m_nDays = days; }

  // State.
  bool IsSet() const { return m_nSeconds != 0 || m_wMilliseconds != 0 || m_nDays != 0; }
  /// True for a value below zero, of any magnitude.
  bool IsNegative() const { return m_nSeconds < 0 || m_bNegativeFraction; }
  void Clear();
  /// Clock reading of now, with the clock's milliseconds; the day count stays.
  void SetToCurrentTimestamp();
  /// Local time of day of now as a plain time, with milliseconds; the day count stays.
  void SetToCurrentTimeOfDay();
  /// Clock reading of the last local midnight.
  void SetToStartOfToday();
  /// Plain time from parts; 1000 ms and more carry into seconds, 60 s into minutes, 60 min
  /// into hours. Negative parts simply enter the sum. The day count stays.
  void SetTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds);
  /// Value from signed seconds, rounded to the nearest millisecond. The day count stays.
  void SetFromSeconds(double seconds);

  // Readers.
  double GetSignedSeconds() const;
  /// The signed seconds in whole milliseconds: after the day count, what Compare orders by.
  int64_t GetSignedMilliseconds() const {
    const int64_t magnitude =
        (m_nSeconds < 0 ? -int64_t{m_nSeconds} : int64_t{m_nSeconds}) * 1000 + m_wMilliseconds;
    return IsNegative() ? -magnitude : magnitude;
  }
  double GetSeconds() const;
  /// The seconds field, one more when the milliseconds are 10 or more (in 64 bits: the
  /// largest time plus its rounding does not fit the field).
  int64_t GetRoundedSeconds() const;
  double GetHours() const;
  /// True when the value, as a clock reading, has no local date or falls in 1970 or before:
  /// a plain time, not a clock reading.
  bool HasNoDate() const;

  // Arithmetic in double-precision seconds; the day counts are added apart.
  CChrono operator+(const CChrono& other) const;
  CChrono operator-(const CChrono& other) const;
  CChrono operator/(int32_t count) const;
  /// As operator/, but unset for an unset value or one with a day count.
  CChrono GetAverage(int32_t count) const;
  /// |a - b| with each side taken in whole seconds, a started second counting whole.
  CChrono GetWholeSecondsGap(const CChrono& other) const;

  // An unset value sorts after every set one; then the day count orders, then the seconds.
  bool operator<(const CChrono& other) const { return Compare(other) < 0; }
  bool operator<=(const CChrono& other) const { return Compare(other) <= 0; }
  bool operator>(const CChrono& other) const { return Compare(other) > 0; }
  bool operator>=(const CChrono& other) const { return Compare(other) >= 0; }
  bool operator==(const CChrono& other) const;
  bool operator!=(const CChrono& other) const { return !(*this == other); }

  // Parsers: each first clears the value; on failure it stays unset. "." and ":" both
  // separate hours, minutes, seconds and the fraction; a leading "-" makes it negative and
  // the parts themselves carry no sign. The fraction is the run of digits right after its
  // separator: up to the parser's precision it counts in that unit (ParseHundredths reads
  // "5" as 5 hundredths); a longer one is read as decimals to the millisecond, the digits
  // beyond ignored. A total beyond the 32-bit seconds fails.
  /// The standard time text, fraction read by its count of digits: 1 tenths, 3 thousandths,
  /// else hundredths (so that more digits read to the millisecond). The parser of nearly
  /// every time field, file column and network command.
  [[nodiscard]] bool ParseAuto(std::string_view text);
  [[nodiscard]] bool ParseHundredths(std::string_view text);
  [[nodiscard]] bool ParseTenths(std::string_view text);
  [[nodiscard]] bool ParseThousandths(std::string_view text);
  /// What a person types: 1:02:03, 1h02'03, 1h02mn03, 2mn30, hhmmss, hmmss, mmss, mm'ss.
  [[nodiscard]] bool ParseHuman(std::string_view text);

  // Plain-time texts.
  std::string Format() const;
  std::string FormatHMSRounding(bool round) const;
  std::string FormatHMS() const;
  std::string GetHMSText() const { return FormatHMS(); }
  std::string FormatHMSTruncated() const;
  std::string FormatSeconds() const;
  std::string FormatWholeSeconds() const;
  std::string FormatLetters() const;
  std::string FormatLettersFraction() const;
  /// Letters with the fraction below threshold seconds, whole letters from there on.
  std::string FormatShort(int32_t threshold) const;
  std::string FormatDigits() const;
  /// Like Format without the day suffix; the day count goes to days.
  std::string GetTimeText(int32_t& days) const;
  /// Average speed (km/h) over a distance in km, or pace per 100 m below "MinAvgKmH".
  std::string FormatAverage(double distanceKm) const;
  /// Pace per kilometre over a distance in km, or per 100 m below 3 km/h.
  std::string FormatPace(double distanceKm) const;

  // Clock-reading texts in local time.
  std::string FormatClockTime() const;
  std::string FormatClockTimeHM() const;
  std::string FormatClockTimeFraction() const;
  std::string FormatClockTimeFractionDays() const;
  std::string FormatTimestamp() const;
  std::string FormatDateYYYYMMDD() const;
  std::string FormatLongDate() const;

 private:
  int Compare(const CChrono& other) const;
  /// Sets a value of the given sign from unsigned parts, milliseconds below 1000; false
  /// (value untouched) when the total does not fit the seconds field.
  bool SetSignedParts(bool negative, int64_t hours, int64_t minutes, int64_t seconds,
                      int64_t milliseconds);
  /// SetFromSeconds of a value in whole signed milliseconds, without going through a double.
  void SetFromMilliseconds(int64_t milliseconds);
  bool ParseParts(std::string_view text, int fractionDigits, bool fractionRequired);
  bool ParseHumanForms(const std::string& text, bool negative);
  const char* SignText() const { return IsNegative() ? "-" : ""; }

  // The 4-byte fields first: 11 bytes in 12.
  int32_t m_nSeconds = 0;
  int32_t m_nDays = 0;
  uint16_t m_wMilliseconds = 0;
  // Set only for a negative value of less than a second (seconds zero, milliseconds not).
  bool m_bNegativeFraction = false;
};

/// Digits of the fraction of a text that reads as four parts once ":" counts as "."; 0 for
/// any other text.
int CountTimeTextDecimals(std::string_view text);

// Every copy of the competition copies a dozen per runner and one per passing.
static_assert(sizeof(CChrono) == 12 && std::is_trivially_copyable_v<CChrono>,
              "a time stays a plain value of 12 bytes");

/// A time as an object written with its class information.
class CChronoObject final : public platform::SerialObject {
 public:
  CChronoObject() = default;
  explicit CChronoObject(const CChrono& value) : m_value(value) {}

  const platform::SerialClass& GetRuntimeClass() const override { return CChrono::classCChrono; }
  void Serialize(platform::Archive& ar) override { m_value.Serialize(ar); }

  CChrono m_value;
};

/// Reads a time value written with its class information (null for a null reference).
platform::Archive& operator>>(platform::Archive& ar, std::unique_ptr<CChrono>& chrono);
