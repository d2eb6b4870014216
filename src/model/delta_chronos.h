#pragma once

#include <cstdint>

#include "model/chrono.h"

/// A runner's gaps at one point: to the first and to the runner just ahead. With whole seconds,
/// both are computed and shown in started seconds.
class CDeltaChronos {
 public:
  explicit CDeltaChronos(int32_t wholeSeconds = 0) : m_bWholeSeconds(wholeSeconds) {}
  CDeltaChronos(const CDeltaChronos&) = default;
  CDeltaChronos& operator=(const CDeltaChronos&) = default;
  virtual ~CDeltaChronos() = default;

  /// The gap from `earlier` to `later` in this record's mode.
  CChrono Gap(const CChrono& later, const CChrono& earlier) const {
    return m_bWholeSeconds ? later.GetWholeSecondsGap(earlier) : later - earlier;
  }

  CChrono m_first;
  CChrono m_second;
  int32_t m_bWholeSeconds = 0;
};
