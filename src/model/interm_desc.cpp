/*
 * Compares race sections and converts them to and from a one-line text, with FromText reading back
 * what ToText writes.
 */
#include "model/interm_desc.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>

bool CIntermDesc::operator==(const CIntermDesc& other) const {
  return m_nFromDetector == other.m_nFromDetector && m_nFromPass == other.m_nFromPass &&
         m_nToDetector == other.m_nToDetector && m_nToPass == other.m_nToPass;
}

void CIntermDesc::Reset() { *this = CIntermDesc(); }

std::string CIntermDesc::ToText() const {
  char buffer[64];
  // The default section, the whole race, gives "-1|1=-1|1".
  std::snprintf(buffer, sizeof buffer, "%d|%d=%d|%d", m_nFromDetector, m_nFromPass, m_nToDetector,
                m_nToPass);
  return buffer;
}

bool CIntermDesc::FromText(std::string_view text) {
  // Stops at the first NUL, or keeps the whole text when find returns npos. The copy gives sscanf
  // the terminated string it needs.
  const std::string s(text.substr(0, std::min(text.size(), text.find('\0'))));
  // Read as 64-bit so that 3000000000 reaches the range check as itself.
  int64_t v[4] = {0, 0, 0, 0};
  if (std::sscanf(s.c_str(), "%" SCNd64 "|%" SCNd64 "=%" SCNd64 "|%" SCNd64, &v[0], &v[1], &v[2],
                  &v[3]) != 4) {
    return false;
  }
  for (int64_t x : v) {
    // A number beyond 32 bits is no detector or pass.
    if (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max()) {
      return false;
    }
  }
  m_nFromDetector = static_cast<int32_t>(v[0]);
  m_nFromPass = static_cast<int32_t>(v[1]);
  m_nToDetector = static_cast<int32_t>(v[2]);
  m_nToPass = static_cast<int32_t>(v[3]);
  return true;
}
