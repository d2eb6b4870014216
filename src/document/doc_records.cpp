/*
 * Collects detections by runner key in a caller-owned array and releases them again. The array,
 * its count and the optional index describe the same entries, so both functions must be given the
 * same three.
 */
#include "document/doc_records.h"

#include <algorithm>

CTmpRunner* FindOrAddTmpRunner(int32_t key, const CChrono& time, const std::string& text,
                               std::vector<std::unique_ptr<CTmpRunner>>& entries, size_t& count,
                               size_t capacity, TmpRunnerIndex* index) {
  count = std::min(count, entries.size());
  CTmpRunner* entry = nullptr;
  if (index != nullptr) {
    const auto found = index->find(key);
    // An index position at or past count is treated as missing.
    if (found != index->end() && found->second < count) entry = entries[found->second].get();
  } else {
    // From the first entry up: runners keep the order of their first detection.
    for (size_t i = 0; i < count; ++i) {
      if (entries[i] && entries[i]->m_nKey == key) {
        entry = entries[i].get();
        break;
      }
    }
  }
  if (entry == nullptr) {
    // A full array takes no further runner: an export must never write past it.
    if (count >= capacity) return nullptr;
    // The array grows only when no freed slot remains at count: with 3 slots and count 3 it grows
    // to 4, but after FreeTmpRunners the old slots are filled again from 0.
    if (entries.size() <= count) entries.resize(count + 1);
    entries[count] = std::make_unique<CTmpRunner>(key);
    entry = entries[count].get();
    if (index != nullptr) (*index)[key] = count;
    ++count;
  }
  entry->m_detections.push_back(std::make_unique<CDetection>(time, text));
  return entry;
}

void FreeTmpRunners(std::vector<std::unique_ptr<CTmpRunner>>& entries, size_t& count,
                    TmpRunnerIndex* index) {
  const size_t n = std::min(count, entries.size());
  for (size_t i = 0; i < n; ++i) entries[i].reset();
  count = 0;
  if (index != nullptr) index->clear();
}
