/*
 * Numbers a passing by counting those on its detector up to it; it is found by address, so an
 * equal copy gives 0.
 */
#include "model/interm_chrono.h"

int32_t GetPassingOrdinal(const std::vector<std::unique_ptr<CIntermChrono>>& list,
                          const CIntermChrono* passing) {
  if (passing == nullptr) return 0;
  int32_t ordinal = 0;
  for (const auto& item : list) {
    if (item->m_strDetector == passing->m_strDetector) ++ordinal;
    if (item.get() == passing) return ordinal;
  }
  return 0;
}
