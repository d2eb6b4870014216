#pragma once

#include <compare>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/archive.h"

/// A text that most records leave empty (an address line, a phone number, a licence): one
/// null pointer while it is empty, a string of its own once it is written. It reads as a
/// `const std::string&` (the empty string while nothing is held), so the code that reads it
/// is the code that read a plain string. Copies are deep; a move hands the text over.
class LazyText {
 public:
  LazyText() = default;
  explicit LazyText(std::string_view text) { Assign(text); }
  LazyText(const LazyText& other) { Assign(other.view()); }
  LazyText(LazyText&&) noexcept = default;
  ~LazyText() = default;

  LazyText& operator=(const LazyText& other) {
    if (this != &other) Assign(other.view());
    return *this;
  }
  LazyText& operator=(LazyText&&) noexcept = default;
  LazyText& operator=(std::string&& text) {
    if (text.empty()) {
      m_text.reset();
    } else if (m_text) {
      *m_text = std::move(text);
    } else {
      m_text = std::make_unique<std::string>(std::move(text));
    }
    return *this;
  }
  LazyText& operator=(const std::string& text) { return Assign(text); }
  LazyText& operator=(std::string_view text) { return Assign(text); }
  LazyText& operator=(const char* text) { return Assign(text); }
  LazyText& operator=(char c) { return Assign(std::string_view(&c, 1)); }

  /// The text; the empty string while nothing is held.
  const std::string& str() const { return m_text ? *m_text : Empty(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  std::string_view view() const { return str(); }

  /// The text to change in place, made empty when nothing is held; Tidy gives the room back
  /// when the change leaves it empty.
  std::string& Edit() {
    if (!m_text) m_text = std::make_unique<std::string>();
    return *m_text;
  }
  void Tidy() {
    if (m_text && m_text->empty()) m_text.reset();
  }
  /// Applies a change to the text in place (to the empty string while nothing is held); a
  /// text the change leaves empty gives its room back.
  template <typename Change>
  void Update(Change change) {
    if (m_text) {
      change(*m_text);
      Tidy();
      return;
    }
    std::string text;
    change(text);
    *this = std::move(text);
  }
  /// True when the text has a string of its own.
  bool IsHeld() const { return m_text != nullptr; }

  // What the readers of a plain string ask of it.
  bool empty() const { return !m_text || m_text->empty(); }
  size_t size() const { return m_text ? m_text->size() : 0; }
  size_t length() const { return size(); }
  const char* c_str() const { return str().c_str(); }
  const char* data() const { return str().data(); }
  char operator[](size_t i) const { return str()[i]; }
  char front() const { return str().front(); }
  char back() const { return str().back(); }
  std::string::const_iterator begin() const { return str().begin(); }
  std::string::const_iterator end() const { return str().end(); }
  std::string substr(size_t pos = 0, size_t count = std::string::npos) const {
    return str().substr(pos, count);
  }
  size_t find(std::string_view what, size_t pos = 0) const { return view().find(what, pos); }
  size_t find(char c, size_t pos = 0) const { return view().find(c, pos); }
  size_t rfind(char c, size_t pos = std::string::npos) const { return view().rfind(c, pos); }
  size_t find_first_of(std::string_view what, size_t pos = 0) const {
    return view().find_first_of(what, pos);
  }
  int compare(std::string_view other) const { return view().compare(other); }
  bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
  bool starts_with(char c) const { return view().starts_with(c); }
  void clear() { m_text.reset(); }
  LazyText& operator+=(std::string_view more) {
    if (!more.empty()) Edit() += more;
    return *this;
  }
  LazyText& operator+=(char c) {
    Edit() += c;
    return *this;
  }

  friend bool operator==(const LazyText& a, const LazyText& b) { return a.view() == b.view(); }
  friend bool operator==(const LazyText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const LazyText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const LazyText& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const LazyText& a, const LazyText& b) {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const LazyText& a, std::string_view b) {
    return a.view() <=> b;
  }
  friend std::strong_ordering operator<=>(const LazyText& a, const std::string& b) {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const LazyText& a, const char* b) {
    return a.view() <=> std::string_view(b);
  }
  friend std::string operator+(const LazyText& a, std::string_view b) {
    std::string text(a.view());
    text += b;
    return text;
  }
  friend std::string operator+(std::string_view a, const LazyText& b) {
    std::string text(a);
    text += b.view();
    return text;
  }
  friend std::string operator+(const LazyText& a, const std::string& b) { return a + std::string_view(b); }
  friend std::string operator+(const std::string& a, const LazyText& b) { return std::string_view(a) + b; }
  friend std::string operator+(const LazyText& a, const char* b) { return a + std::string_view(b); }
  friend std::string operator+(const char* a, const LazyText& b) { return std::string_view(a) + b; }
  friend std::string operator+(const LazyText& a, const LazyText& b) { return a + b.view(); }
  friend std::string operator+(const LazyText& a, char b) { return a + std::string_view(&b, 1); }
  friend std::string operator+(char a, const LazyText& b) { return std::string_view(&a, 1) + b; }

 private:
  LazyText& Assign(std::string_view text) {
    if (text.empty()) {
      m_text.reset();
    } else if (m_text) {
      m_text->assign(text);
    } else {
      m_text = std::make_unique<std::string>(text);
    }
    return *this;
  }
  static const std::string& Empty() {
    static const std::string kEmpty;
    return kEmpty;
  }

  std::unique_ptr<std::string> m_text;
};

/// The text as the archive writes and reads a string.
inline platform::Archive& operator<<(platform::Archive& ar, const LazyText& text) {
  return ar << text.str();
}
inline platform::Archive& operator>>(platform::Archive& ar, LazyText& text) {
  std::string read;
  ar >> read;
  text = std::move(read);
  return ar;
}
