#include "model/doz_detector.h"

void CDozDetector::Reset() {
  m_strId = "ID";
  m_referenceTime.Clear();
  m_dFirstDistance = 0.0;
  m_wRole = kRoleIntermediate;
  m_nPoints = 0;
  m_nMaxPassings = 1;
  m_nMinPassings = 1;
  m_bLap = 0;
  m_bFirstPassingReference = 0;
  m_bIgnoreBeyondMax = 0;
  m_bSameLapDistance = 1;
  m_lapDistances.clear();
}

double CDozDetector::GetPassageDistance(int32_t pass) const {
  if (!IsIntermediate() || pass < 1) return 0.0;
  if (pass == 1) return m_dFirstDistance;
  if (m_bSameLapDistance) {
    const double lap = m_lapDistances.empty() ? 0.0 : m_lapDistances[0];
    return m_dFirstDistance + (pass - 1) * lap;
  }
  // The table lists passes 2 to the maximum.
  const size_t index = static_cast<size_t>(pass - 2);
  if (pass > m_nMaxPassings || index >= m_lapDistances.size()) return 0.0;
  return m_lapDistances[index];
}
