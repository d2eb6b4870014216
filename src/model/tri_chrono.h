#pragma once

#include <cstdint>

#include "model/chrono.h"
#include "platform/archive.h"

/// A result at one point: a time and its overall, sex and category ranks. A plain value: a
/// runner holds up to 152 of them, so they carry no virtual functions.
class CTriChrono {
 public:
  /// Time unset, ranks 0.
  void Reset();
  /// The time, then the three ranks as signed 32-bit numbers.
  void Serialize(platform::Archive& ar);

  // 24 bytes in all.
  CChrono m_time;
  int32_t m_nRank = 0;
  int32_t m_nSexRank = 0;
  int32_t m_nCategoryRank = 0;
};

/// A cumulated result: a CTriChrono with the number of stages cumulated.
class CFullChrono : public CTriChrono {
 public:
  /// Time unset, ranks and stage count 0.
  void Reset();
  /// The CTriChrono record, then the stage count as a signed 32-bit number.
  void Serialize(platform::Archive& ar);

  int32_t m_nStages = 0;
};
