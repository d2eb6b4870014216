#pragma once

#include <compare>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

/// A short text that many records repeat, such as the identifier of the detector a passing was
/// taken on: one pointer to the single program-wide copy of that text. The copies are never
/// changed nor freed, so a text stays valid on every thread while others make new ones; making
/// one takes a lock only for a text the thread has not met lately. Two shared texts are equal
/// exactly when they point to the same copy. It reads as a `const std::string&`.
class SharedText {
 public:
  SharedText() = default;
  explicit SharedText(std::string_view text) : m_text(&Share(text)) {}

  SharedText& operator=(std::string_view text) {
    m_text = &Share(text);
    return *this;
  }
  SharedText& operator=(const std::string& text) { return *this = std::string_view(text); }
  SharedText& operator=(const char* text) { return *this = std::string_view(text); }

  const std::string& str() const { return *m_text; }
  operator const std::string&() const { return *m_text; }
  operator std::string_view() const { return *m_text; }
  std::string_view view() const { return *m_text; }

  // What the readers of a plain string ask of it.
  bool empty() const { return m_text->empty(); }
  size_t size() const { return m_text->size(); }
  size_t length() const { return m_text->size(); }
  const char* c_str() const { return m_text->c_str(); }
  const char* data() const { return m_text->data(); }
  char operator[](size_t i) const { return (*m_text)[i]; }
  std::string substr(size_t pos = 0, size_t count = std::string::npos) const {
    return m_text->substr(pos, count);
  }
  int compare(std::string_view other) const { return view().compare(other); }
  int compare(size_t pos, size_t count, std::string_view other) const {
    return view().compare(pos, count, other);
  }
  int compare(size_t pos, size_t count, const char* other) const {
    return view().compare(pos, count, other);
  }
  bool starts_with(std::string_view prefix) const { return view().starts_with(prefix); }
  void clear() { m_text = &Share({}); }

  friend bool operator==(const SharedText& a, const SharedText& b) { return a.m_text == b.m_text; }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const SharedText& a, std::string_view b) {
    return a.view() <=> b;
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const std::string& b) {
    return a.view() <=> std::string_view(b);
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const char* b) {
    return a.view() <=> std::string_view(b);
  }
  friend std::string operator+(const SharedText& a, std::string_view b) {
    std::string text(a.view());
    text += b;
    return text;
  }
  friend std::string operator+(std::string_view a, const SharedText& b) {
    std::string text(a);
    text += b.view();
    return text;
  }
  friend std::string operator+(const SharedText& a, const std::string& b) {
    return a + std::string_view(b);
  }
  friend std::string operator+(const std::string& a, const SharedText& b) {
    return std::string_view(a) + b;
  }
  friend std::string operator+(const SharedText& a, const char* b) {
    return a + std::string_view(b);
  }
  friend std::string operator+(const char* a, const SharedText& b) {
    return std::string_view(a) + b;
  }
  friend std::string operator+(const SharedText& a, char b) { return a + std::string_view(&b, 1); }

 private:
  /// The program-wide copy of the text.
  static const std::string& Share(std::string_view text);

  const std::string* m_text = &Share({});
};

std::ostream& operator<<(std::ostream& out, const SharedText& text);
