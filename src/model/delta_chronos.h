#pragma once

#include <cstdint>
#include <string>

#include "model/chrono.h"

/// A runner's gaps at one point: to the first and to the runner just ahead. With whole seconds,
/// both are computed and shown in started seconds.
class CDeltaChronos {
 public:
  explicit CDeltaChronos(int32_t wholeSeconds = 0) : m_bWholeSeconds(wholeSeconds) {}
  CDeltaChronos(const CDeltaChronos&) = default;
  CDeltaChronos& operator=(const CDeltaChronos&) = default;
  virtual ~CDeltaChronos() = default;

  /// The first (resp. second) gap as the lists show it, also left in `text`: letters in whole
  /// seconds in that mode, else with the fraction below `threshold` seconds.
  virtual std::string& FormatFirst(std::string& text, int32_t threshold) const {
    return text = Format(m_first, threshold);
  }
  virtual std::string& FormatSecond(std::string& text, int32_t threshold) const {
    return text = Format(m_second, threshold);
  }

  /// The gap from `earlier` to `later` in this record's mode.
  CChrono Gap(const CChrono& later, const CChrono& earlier) const {
    return m_bWholeSeconds ? later.GetWholeSecondsGap(earlier) : later - earlier;
  }

  CChrono m_first;
  CChrono m_second;
  int32_t m_bWholeSeconds = 0;

 private:
  std::string Format(const CChrono& time, int32_t threshold) const {
    return m_bWholeSeconds ? time.FormatLetters() : time.FormatShort(threshold);
  }
};
