#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

/// A table of N entries that keeps only the entries really written, in index order. Reading an
/// entry that was never written gives the empty value (a default T); writing through the
/// non-const operator[] stores the entry first. A runner has 76 split results, 76 stage results
/// and 25 user fields, and most runners use a handful of them: a competition of 60,000 runners
/// must fit in a modest laptop's memory: a table with no entry is one null pointer, and the
/// list of entries is made on the first write. Copies are deep; a move hands the list over.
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
    std::vector<Entry>& entries = EditEntries();
    auto it = LowerBound(entries, index);
    if (it == entries.end() || it->first != index)
      it = entries.emplace(it, static_cast<uint8_t>(index), T());
    return it->second;
  }

  SparseArray() = default;
  SparseArray(const SparseArray& other) { *this = other; }
  SparseArray(SparseArray&&) noexcept = default;
  SparseArray& operator=(const SparseArray& other) {
    if (this != &other) {
      m_entries = other.IsEmpty() ? nullptr : std::make_unique<std::vector<Entry>>(*other.m_entries);
    }
    return *this;
  }
  SparseArray& operator=(SparseArray&&) noexcept = default;

  /// The stored entry, or null.
  const T* Find(size_t index) const {
    if (!m_entries) return nullptr;
    const auto it = LowerBound(*m_entries, index);
    return it != m_entries->end() && it->first == index ? &it->second : nullptr;
  }
  /// Forgets the entry: it reads as the empty value again.
  void Erase(size_t index) {
    if (!m_entries) return;
    const auto it = LowerBound(*m_entries, index);
    if (it != m_entries->end() && it->first == index) m_entries->erase(it);
    if (m_entries->empty()) m_entries.reset();
  }
  /// Forgets the entries for which the test holds.
  template <typename Test>
  void EraseIf(Test test) {
    if (!m_entries) return;
    std::erase_if(*m_entries, [&](const Entry& e) { return test(e.second); });
    if (m_entries->empty()) m_entries.reset();
  }
  /// Every entry reads as the empty value again; the memory is given back.
  void Clear() { m_entries.reset(); }
  bool IsEmpty() const { return !m_entries || m_entries->empty(); }

  /// Where the list of entries lies, null while there is none: a copy of many tables asks
  /// memory for the next ones ahead of their turn.
  const void* ListAddress() const { return m_entries.get(); }

  /// The stored entries, in index order.
  const std::vector<Entry>& GetEntries() const { return m_entries ? *m_entries : NoEntries(); }
  /// The same to change in place, the list made when there is none; the indexes must stay in
  /// order and within the table.
  std::vector<Entry>& EditEntries() {
    if (!m_entries) m_entries = std::make_unique<std::vector<Entry>>();
    return *m_entries;
  }

 private:
  static const T& Empty() {
    static const T kEmpty{};
    return kEmpty;
  }
  static const std::vector<Entry>& NoEntries() {
    static const std::vector<Entry> kNone;
    return kNone;
  }
  template <typename Entries>
  static auto LowerBound(Entries& entries, size_t index) {
    return std::lower_bound(entries.begin(), entries.end(), index,
                            [](const Entry& e, size_t i) { return e.first < i; });
  }

  std::unique_ptr<std::vector<Entry>> m_entries;
};
