#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/chrono.h"
#include "model/runner_list.h"

/// -1 when a's time comes first, 1 when b's does, 0 for equal times; an unset time comes after
/// every set one.
int32_t CompareChronoRecords(const CChrono& a, const CChrono& b);

/// Sorts time records (a passing, or any record that holds its time in `m_time`) by time, unset
/// times last. Records with equal times keep no defined order.
template <typename Record>
void SortChronoListByTime(std::vector<std::unique_ptr<Record>>& list) {
  std::sort(list.begin(), list.end(),
            [](const std::unique_ptr<Record>& a, const std::unique_ptr<Record>& b) {
              return CompareChronoRecords(a->m_time, b->m_time) < 0;
            });
}

/// Appends every detector identifier of the races, each once, in the order of its first
/// appearance (race by race, detector by detector).
void CollectDetectorIds(const CCourseList& races, std::vector<std::string>& ids);
