/*
 * Resets and archives timed results. Serialize writes bare integers without tag or version, so the
 * storing and loading branches must keep the same order and integer widths.
 */
#include "model/tri_chrono.h"

void CTriChrono::Reset() {
  m_time.Clear();
  m_nRank = 0;
  m_nSexRank = 0;
  m_nCategoryRank = 0;
}

void CTriChrono::Serialize(platform::Archive& ar) {
  m_time.Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_nRank << m_nSexRank << m_nCategoryRank;
  } else {
    ar >> m_nRank >> m_nSexRank >> m_nCategoryRank;
  }
}

void CFullChrono::Reset() {
  CTriChrono::Reset();
  m_nStages = 0;
}

void CFullChrono::Serialize(platform::Archive& ar) {
  CTriChrono::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_nStages;
  } else {
    ar >> m_nStages;
  }
}
