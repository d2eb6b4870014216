#pragma once

#include <cstdint>

/// A runner's ranks at one point: overall, sex and category.
class CFullRanges {
 public:
  CFullRanges() = default;
  CFullRanges(const CFullRanges&) = default;
  CFullRanges& operator=(const CFullRanges&) = default;
  virtual ~CFullRanges() = default;

  void Reset() { m_nGeneral = m_nSex = m_nCategory = 0; }

  int32_t m_nGeneral = 0;
  int32_t m_nSex = 0;
  int32_t m_nCategory = 0;
};
