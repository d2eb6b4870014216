#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/chrono.h"
#include "platform/archive.h"

/// One detector (one timing line) of a race: the identifier the timing hardware reports, its
/// role on the course, the distances of its successive passings, how many passings a runner may
/// and must make on it, its behaviour flags, its detection points and its reference time.
class CDozDetector {
 public:
  // Roles: one value, each role test looks at its own bit.
  static constexpr uint16_t kRoleStart = 1;
  static constexpr uint16_t kRoleIntermediate = 2;
  static constexpr uint16_t kRoleArrival = 4;
  static constexpr uint16_t kRoleStartMark = 8;
  /// Room of the distance table: passings 2 to 10,001, or the lap length first.
  static constexpr int32_t kMaxOtherDistances = 10000;
  /// Competition-file versions from which the record gained its later items.
  static constexpr uint16_t kVersionPoints = 0xEF50;
  static constexpr uint16_t kVersionPassings = 0xEF51;
  static constexpr uint16_t kVersionMinPassings = 0xEF55;
  static constexpr uint16_t kVersionFirstAsStart = 0xEF70;
  static constexpr uint16_t kVersionFlags = 0xEF73;
  static constexpr uint16_t kVersionDoubles = 0xEF80;

  CDozDetector() { Reset(); }
  CDozDetector(const CDozDetector&) = default;
  CDozDetector& operator=(const CDozDetector&) = default;
  virtual ~CDozDetector() = default;

  /// The default detector: "ID", intermediate, one passing, laps on, sent to the result
  /// monitors, everything else 0 or off.
  void Reset();
  /// Copies every field but the dialog's passings mark; of the distance table only the
  /// entries in use (passings 2 to the maximum), the others keep their values.
  void CopyFrom(const CDozDetector& other);
  /// Same identifier, points, first distance and role: what the detectors dialog compares.
  bool IsSameAs(const CDozDetector& other) const;

  bool IsStart() const { return (m_wRole & kRoleStart) != 0; }
  bool IsIntermediate() const { return (m_wRole & kRoleIntermediate) != 0; }
  bool IsFinish() const { return (m_wRole & kRoleArrival) != 0; }
  bool IsArrival() const { return IsFinish(); }
  /// An intermediate detector whose most passings give the final time when the race has no
  /// arrival detector.
  bool IsLapDetector() const { return IsIntermediate() && m_bUseLastPassingAsArrival != 0; }
  /// A passing time on this detector earlier than the race's start on its clock (the reference
  /// time): it ends no lap.
  bool IsBeforeReference(const CChrono& time) const {
    return time.IsSet() && m_referenceTime.IsSet() && time < m_referenceTime;
  }
  /// The same on a detector other than a start line: not a race time. A start line's early
  /// passing counts as the start itself.
  bool IsBeforeRaceStart(const CChrono& time) const {
    return !IsStart() && IsBeforeReference(time);
  }

  /// Distance in km covered at the n-th passing (1 = first); 0 unless intermediate and n >= 1.
  double GetPassageDistance(int32_t pass) const;
  /// Entry of the distance table; 0 past its end.
  double GetOtherDistance(int32_t index) const;

  /// Items 1 to 4 of the competition-file record: identifier, role, first distance (a 4-byte
  /// real before 0xEF80) and reference time.
  void Serialize(platform::Archive& ar, uint16_t fileVersion);
  /// The whole competition-file record of the given version. Storing always writes the current
  /// form. Loading reads the items that version has; a passings count that the distance table
  /// cannot hold, or that the bytes left cannot hold, stops the archive with BadCount.
  void SerializeFileRecord(platform::Archive& ar, uint16_t fileVersion);

  std::string m_strId;
  /// Shown as "Handicap": a passing's race-clock time is its time less this plus the start.
  CChrono m_referenceTime;
  double m_dFirstDistance = 0.0;
  int32_t m_nPoints = 0;
  uint16_t m_wRole = kRoleIntermediate;
  int32_t m_nMaxPassings = 1;
  int32_t m_nMinPassings = 1;
  /// With laps on, entry 0 is the lap length; with laps off, entry k is the distance of
  /// passing k + 2. At most kMaxOtherDistances entries; missing entries read as 0.
  std::vector<double> m_otherDistances;
  /// Later passings add a constant lap length to the first distance.
  int32_t m_bHaveLaps = 1;
  int32_t m_bUseFirstPassingAsStart = 0;
  int32_t m_bUseLastPassingAsArrival = 0;
  int32_t m_bIgnoreExtraPassings = 0;
  int32_t m_bSendToResultMonitor = 1;
  /// Working mark of the detectors dialog: the race has passings here. Never copied or stored.
  int32_t m_bHasPassingsMark = 0;
};
