#pragma once

#include <cstdint>

#include "model/chrono.h"
#include "platform/archive.h"

/// A result at one point: a time and its overall, sex and category ranks.
class CTriChrono {
 public:
  CTriChrono() = default;
  CTriChrono(const CTriChrono&) = default;
  CTriChrono& operator=(const CTriChrono&) = default;
  virtual ~CTriChrono() = default;

  /// Time unset, ranks 0.
  virtual void Reset();
  /// The time, then the three ranks as signed 32-bit numbers.
  virtual void Serialize(platform::Archive& ar);

  CChrono m_time;
  int32_t m_nRank = 0;
  int32_t m_nSexRank = 0;
  int32_t m_nCategoryRank = 0;
};

/// A cumulated result: a CTriChrono with the number of stages cumulated.
class CFullChrono : public CTriChrono {
 public:
  void Reset() override;
  void Serialize(platform::Archive& ar) override;

  int32_t m_nStages = 0;
};
