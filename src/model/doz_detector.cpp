/*
 * Sets up, copies, compares and stores one detector of a race, and works out the distance at which
 * a given passing takes place. The first passing has its own distance, and later ones draw on a
 * separate table, read either as one lap length or as one distance per passing. Storing uses a
 * single current layout, while loading follows the file's version and gives defaults to fields
 * that older files lack. The base record comes first in the longer file record, so both directions
 * must keep the same field order.
 */
#include "model/doz_detector.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace {

constexpr const char kPointsFormat[] = "DetPoints:%d";

double ReadReal(platform::Archive& ar, uint16_t fileVersion) {
  if (fileVersion >= CDozDetector::kVersionDoubles) {
    double value = 0.0;
    ar >> value;
    return value;
  }
  // Older files hold a 4-byte float: its raw bits are read as an integer, reinterpreted, then
  // widened to double.
  uint32_t bits = 0;
  ar >> bits;
  return static_cast<double>(std::bit_cast<float>(bits));
}

// "DetPoints:%d" reading exactly one number; anything else gives 0 points.
int32_t ParsePointsText(const std::string& text) {
  int points = 0;
  if (std::sscanf(text.c_str(), kPointsFormat, &points) != 1) return 0;
  return points;
}

}  // namespace

void CDozDetector::Reset() {
  m_strId = "ID";
  m_referenceTime.Clear();
  m_dFirstDistance = 0.0;
  m_nPoints = 0;
  m_wRole = kRoleIntermediate;
  m_nMaxPassings = 1;
  m_nMinPassings = 1;
  m_otherDistances.clear();
  m_bHaveLaps = 1;
  m_bUseFirstPassingAsStart = 0;
  m_bUseLastPassingAsArrival = 0;
  m_bIgnoreExtraPassings = 0;
  m_bSendToResultMonitor = 1;
  m_bHasPassingsMark = 0;
}

void CDozDetector::CopyFrom(const CDozDetector& other) {
  m_strId = other.m_strId;
  m_referenceTime = other.m_referenceTime;
  m_dFirstDistance = other.m_dFirstDistance;
  m_nPoints = other.m_nPoints;
  m_wRole = other.m_wRole;
  m_nMaxPassings = other.m_nMaxPassings;
  m_nMinPassings = other.m_nMinPassings;
  m_bHaveLaps = other.m_bHaveLaps;
  m_bUseFirstPassingAsStart = other.m_bUseFirstPassingAsStart;
  m_bUseLastPassingAsArrival = other.m_bUseLastPassingAsArrival;
  m_bIgnoreExtraPassings = other.m_bIgnoreExtraPassings;
  m_bSendToResultMonitor = other.m_bSendToResultMonitor;
  if (other.m_nMaxPassings >= 2) {
    // A maximum of 4 passings uses 3 table entries, since the first passing has its own field. The
    // table only grows here, and entries the source lacks are copied as 0.
    const int32_t used = std::min(other.m_nMaxPassings - 1, kMaxOtherDistances);
    if (m_otherDistances.size() < static_cast<size_t>(used)) {
      m_otherDistances.resize(static_cast<size_t>(used), 0.0);
    }
    for (int32_t i = 0; i < used; ++i) {
      m_otherDistances[static_cast<size_t>(i)] = other.GetOtherDistance(i);
    }
  }
}

// Passing limits, later distances, flags and the reference time don't count, and distances must
// match exactly.
bool CDozDetector::IsSameAs(const CDozDetector& other) const {
  return m_strId == other.m_strId && m_nPoints == other.m_nPoints &&
         m_dFirstDistance == other.m_dFirstDistance && m_wRole == other.m_wRole;
}

double CDozDetector::GetOtherDistance(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_otherDistances.size()) return 0.0;
  return m_otherDistances[static_cast<size_t>(index)];
}

// Passings count from 1. With laps, a first distance of 5 and a lap of 10 put passing 3 at 5 + 2 *
// 10 = 25, and the maximum isn't checked; without laps, passing 3 reads table entry 1.
double CDozDetector::GetPassageDistance(int32_t pass) const {
  if (!IsIntermediate() || pass < 1) return 0.0;
  if (pass == 1) return m_dFirstDistance;
  if (m_bHaveLaps != 0) return m_dFirstDistance + (pass - 1) * GetOtherDistance(0);
  if (pass > m_nMaxPassings) return 0.0;
  return GetOtherDistance(pass - 2);
}

void CDozDetector::Serialize(platform::Archive& ar, uint16_t fileVersion) {
  if (ar.IsStoring()) {
    // The distance is stored as it is held, whatever the version passed; the version matters only
    // when loading.
    ar << m_strId << m_wRole << m_dFirstDistance;
    m_referenceTime.Serialize(ar);
    return;
  }
  ar >> m_strId >> m_wRole;
  m_dFirstDistance = ReadReal(ar, fileVersion);
  m_referenceTime.Serialize(ar);
}

void CDozDetector::SerializeFileRecord(platform::Archive& ar, uint16_t fileVersion) {
  if (ar.IsStoring()) {
    Serialize(ar, fileVersion);
    char points[32];
    std::snprintf(points, sizeof points, kPointsFormat, static_cast<int>(m_nPoints));
    ar << std::string_view(points) << m_nMaxPassings
       << static_cast<uint8_t>(m_bHaveLaps != 0 ? 1 : 0);
    // Writes exactly one distance fewer than the maximum, with 0 for missing entries, because the
    // reader derives its count from that maximum.
    for (int32_t i = 0; i + 1 < m_nMaxPassings; ++i) ar << GetOtherDistance(i);
    ar << m_nMinPassings << static_cast<uint8_t>(m_bUseFirstPassingAsStart != 0 ? 1 : 0);
    uint8_t flags = 0;
    if (m_bUseLastPassingAsArrival != 0) flags |= 0x01;
    // This bit is inverted: set means not sent, so a zero flags byte gives the same settings as a
    // file without flags.
    if (m_bSendToResultMonitor == 0) flags |= 0x02;
    if (m_bIgnoreExtraPassings != 0) flags |= 0x10;
    ar << flags;
    return;
  }

  Serialize(ar, fileVersion);
  if (fileVersion >= kVersionPoints) {
    std::string points;
    ar >> points;
    m_nPoints = ParsePointsText(points);
  } else {
    m_nPoints = 0;
  }
  if (fileVersion >= kVersionPassings) {
    int32_t maxPassings = 0;
    uint8_t laps = 0;
    ar >> maxPassings >> laps;
    const size_t realSize = fileVersion >= kVersionDoubles ? 8 : 4;
    if (maxPassings > 1) {
      // The table holds 10,000 distances; a larger count, or one the rest of the file cannot
      // hold, is a damaged record: refused before anything is allocated for it.
      const size_t count = static_cast<size_t>(maxPassings) - 1;
      const size_t left = ar.GetBytesLeft();
      // Dividing the bytes left avoids overflow in a multiplication: with 40 bytes left and 8-byte
      // distances, 5 fit, so a maximum of 6 passes and 7 throws.
      if (count > static_cast<size_t>(kMaxOtherDistances) || count > left / realSize) {
        throw platform::ArchiveError(platform::ArchiveError::Code::BadCount,
                                     "detector " + m_strId + ": " + std::to_string(maxPassings) +
                                         " passings");
      }
      m_otherDistances.assign(count, 0.0);
      for (double& distance : m_otherDistances) distance = ReadReal(ar, fileVersion);
    }
    m_nMaxPassings = maxPassings;
    m_bHaveLaps = laps != 0 ? 1 : 0;
  } else {
    m_nMaxPassings = 1;
    m_bHaveLaps = 1;
  }
  if (fileVersion >= kVersionMinPassings) {
    ar >> m_nMinPassings;
  } else {
    // Files without this field load 0, whereas Reset gives 1.
    m_nMinPassings = 0;
  }
  if (fileVersion >= kVersionFirstAsStart) {
    uint8_t first = 0;
    ar >> first;
    m_bUseFirstPassingAsStart = first != 0 ? 1 : 0;
  } else {
    m_bUseFirstPassingAsStart = 0;
  }
  if (fileVersion >= kVersionFlags) {
    uint8_t flags = 0;
    ar >> flags;
    m_bUseLastPassingAsArrival = (flags & 0x01) != 0 ? 1 : 0;
    m_bSendToResultMonitor = (flags & 0x02) != 0 ? 0 : 1;
    m_bIgnoreExtraPassings = (flags & 0x10) != 0 ? 1 : 0;
  } else {
    m_bUseLastPassingAsArrival = 0;
    m_bSendToResultMonitor = 1;
    m_bIgnoreExtraPassings = 0;
  }
}
