#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

/// A table of N entries that keeps only the entries really written, in index order. Reading an
/// entry that was never written gives the empty value (a default T); writing through the
/// non-const operator[] stores the entry first. A runner has 76 split results, 76 stage results
/// and 25 user fields, and most runners use a handful of them: a competition of 60,000 runners
/// must fit in a modest laptop's memory.
template <typename T, size_t N>
class SparseArray {
 public:
  static_assert(N > 0 && N <= 256, "entries are numbered by one byte");
  using Entry = std::pair<uint8_t, T>;

  static constexpr size_t size() { return N; }

  /// The entry; the empty value when it was never written or the index is beyond the table.
  const T& operator[](size_t index) const {
    const T* value = Find(index);
    return value != nullptr ? *value : Empty();
  }
  /// The entry, stored with the empty value first when it was never written.
  T& operator[](size_t index) {
    if (index >= N) throw std::out_of_range("SparseArray index");
    auto it = LowerBound(index);
    if (it == m_entries.end() || it->first != index)
      it = m_entries.emplace(it, static_cast<uint8_t>(index), T());
    return it->second;
  }

  /// The stored entry, or null.
  const T* Find(size_t index) const {
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), index,
                                     [](const Entry& e, size_t i) { return e.first < i; });
    return it != m_entries.end() && it->first == index ? &it->second : nullptr;
  }
  /// Forgets the entry: it reads as the empty value again.
  void Erase(size_t index) {
    const auto it = LowerBound(index);
    if (it != m_entries.end() && it->first == index) m_entries.erase(it);
  }
  /// Forgets the entries for which the test holds.
  template <typename Test>
  void EraseIf(Test test) {
    std::erase_if(m_entries, [&](const Entry& e) { return test(e.second); });
  }
  /// Every entry reads as the empty value again; the memory is given back.
  void Clear() { std::vector<Entry>().swap(m_entries); }
  bool IsEmpty() const { return m_entries.empty(); }

  /// The stored entries, in index order. Their indexes must not be changed.
  const std::vector<Entry>& GetEntries() const { return m_entries; }
  std::vector<Entry>& GetEntries() { return m_entries; }

 private:
  static const T& Empty() {
    static const T kEmpty{};
    return kEmpty;
  }
  typename std::vector<Entry>::iterator LowerBound(size_t index) {
    return std::lower_bound(m_entries.begin(), m_entries.end(), index,
                            [](const Entry& e, size_t i) { return e.first < i; });
  }

  std::vector<Entry> m_entries;
};
