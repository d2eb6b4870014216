#pragma once

#include <cstddef>
#include <memory>
#include <vector>

/// A list that most records never fill (the work lists of an export): one null pointer while
/// it is empty, a vector once something is added. Copies are deep; a move hands it over.
template <typename T>
class LazyList {
 public:
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = typename std::vector<T>::iterator;

  LazyList() = default;
  LazyList(const LazyList& other) { *this = other; }
  LazyList(LazyList&&) noexcept = default;
  LazyList& operator=(const LazyList& other) {
    if (this != &other)
      m_items = other.empty() ? nullptr : std::make_unique<std::vector<T>>(*other.m_items);
    return *this;
  }
  LazyList& operator=(LazyList&&) noexcept = default;

  bool empty() const { return !m_items || m_items->empty(); }
  size_t size() const { return m_items ? m_items->size() : 0; }
  const T& front() const { return m_items->front(); }
  const T& operator[](size_t i) const { return (*m_items)[i]; }
  const_iterator begin() const { return m_items ? m_items->cbegin() : const_iterator(); }
  const_iterator end() const { return m_items ? m_items->cend() : const_iterator(); }
  // An empty list gives two equal empty iterators: reading it makes no vector.
  iterator begin() { return m_items ? m_items->begin() : iterator(); }
  iterator end() { return m_items ? m_items->end() : iterator(); }
  void push_back(const T& item) { Edit().push_back(item); }
  iterator erase(const_iterator at) { return m_items->erase(at); }
  /// Empties the list and gives its room back.
  void clear() { m_items.reset(); }

 private:
  std::vector<T>& Edit() {
    if (!m_items) m_items = std::make_unique<std::vector<T>>();
    return *m_items;
  }

  std::unique_ptr<std::vector<T>> m_items;
};
