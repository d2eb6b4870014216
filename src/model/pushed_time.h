#pragma once

#include <cstdint>

#include "model/chrono.h"

/// A time pushed by the keypad, a button box or the manual timing window, waiting for its bib.
class CPushedTime {
 public:
  CPushedTime() = default;
  CPushedTime(const CChrono& time, uint16_t controlBib) : m_time(time), m_wControlBib(controlBib) {}
  CPushedTime(const CPushedTime&) = default;
  CPushedTime& operator=(const CPushedTime&) = default;
  virtual ~CPushedTime() = default;

  CChrono m_time;
  /// The bib typed with the time as a check; 0 for none.
  uint16_t m_wControlBib = 0;
};

/// A reserved number given to one pushed time of the competition's list (not owned).
class CReservedChrono {
 public:
  CReservedChrono() = default;
  CReservedChrono(uint16_t number, CPushedTime* pushedTime)
      : m_wNumber(number), m_pPushedTime(pushedTime) {}
  CReservedChrono(const CReservedChrono&) = default;
  CReservedChrono& operator=(const CReservedChrono&) = default;
  virtual ~CReservedChrono() = default;

  uint16_t m_wNumber = 0;
  CPushedTime* m_pPushedTime = nullptr;
};
