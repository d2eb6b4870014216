#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/chrono.h"

/// One timing point of a race: its identifier, reference time, role and the distance of each
/// of its passings.
class CDozDetector {
 public:
  // Role bits.
  static constexpr uint16_t kRoleStart = 1;
  static constexpr uint16_t kRoleIntermediate = 2;
  static constexpr uint16_t kRoleArrival = 4;
  static constexpr uint16_t kRoleStartMark = 8;

  CDozDetector() { Reset(); }
  CDozDetector(const CDozDetector&) = default;
  CDozDetector& operator=(const CDozDetector&) = default;
  virtual ~CDozDetector() = default;

  /// The default detector: identifier "ID", intermediate, one passing, the same distance for
  /// every lap.
  void Reset();
  /// Copies identifier, role, distances, flags and passings.
  void CopyFrom(const CDozDetector& other) { *this = other; }

  bool IsStart() const { return (m_wRole & kRoleStart) != 0; }
  bool IsIntermediate() const { return (m_wRole & kRoleIntermediate) != 0; }
  bool IsArrival() const { return (m_wRole & kRoleArrival) != 0; }
  /// An intermediate detector whose passings count toward the arrival.
  bool IsLapDetector() const { return IsIntermediate() && m_bLap != 0; }

  /// Distance in km of the n-th passing (1 = first); 0 unless intermediate and n >= 1.
  double GetPassageDistance(int32_t pass) const;

  std::string m_strId;
  /// The detector's handicap: subtracted from its passing times.
  CChrono m_referenceTime;
  double m_dFirstDistance = 0.0;
  uint16_t m_wRole = kRoleIntermediate;
  int32_t m_nPoints = 0;
  int32_t m_nMaxPassings = 1;
  int32_t m_nMinPassings = 1;
  int32_t m_bLap = 0;
  int32_t m_bFirstPassingReference = 0;
  int32_t m_bIgnoreBeyondMax = 0;
  /// Every lap has the first entry of the lap-distance table.
  int32_t m_bSameLapDistance = 1;
  /// Distances of passes 2 to the maximum passings (or the lap distance first).
  std::vector<double> m_lapDistances;
};
