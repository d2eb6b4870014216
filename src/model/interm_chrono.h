#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/chrono.h"
#include "model/shared_text.h"

/// One passing of a runner at a detector of its race; a plain value.
class CIntermChrono {
 public:
  CIntermChrono() = default;
  CIntermChrono(const CChrono& time, std::string_view detector, int32_t number)
      : m_time(time), m_nNumber(number), m_strDetector(detector) {}

  /// The detection time as the timing system gave it, on the detector's own clock. A passing
  /// is 24 bytes: 32 with the allocator's header, against 48 when it was a byte more.
  CChrono m_time;
  /// The runner number under which the detection arrived.
  int32_t m_nNumber = 0;
  /// Identifier of the detector: the passings of a competition share one copy of each.
  SharedText m_strDetector;
};

// A competition holds a passing for every detection kept: one byte more costs 16 of the
// allocator's for each.
static_assert(sizeof(CIntermChrono) <= 24, "a passing fits 24 bytes");

/// 1-based position of the passing among the list's passings on the same detector identifier;
/// 0 when it is not in the list.
int32_t GetPassingOrdinal(const std::vector<std::unique_ptr<CIntermChrono>>& list,
                          const CIntermChrono* passing);
