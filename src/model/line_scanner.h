#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reads the fields of one line of a reference file the way the files have always been read
// (the rules of the C library's scanf conversions), but never past a field's width: a long name
// is cut instead of overflowing anything.
class CLineScanner {
 public:
  explicit CLineScanner(std::string_view line) : m_line(line) {}

  /// Skips blanks, tabs and line ends (a white-space directive of the format).
  void SkipWhiteSpace();
  /// "%d": white space, an optional sign, at least one digit. False leaves the value.
  [[nodiscard]] bool ReadInt(int32_t& value);
  /// "%[^...]": at least one character that is not one of the stoppers; characters beyond
  /// maxWidth are read but not kept.
  [[nodiscard]] bool ReadUntil(std::string_view stoppers, std::string& text, size_t maxWidth);
  /// "%s": white space, then at least one character up to the next white space.
  [[nodiscard]] bool ReadWord(std::string& text, size_t maxWidth);
  /// Passes over characters; false when fewer are left.
  [[nodiscard]] bool Skip(size_t count) {
    if (m_line.size() - m_pos < count) return false;
    m_pos += count;
    return true;
  }
  /// What is left of the line.
  std::string_view Rest() const { return m_line.substr(m_pos); }
  bool AtEnd() const { return m_pos >= m_line.size(); }

 private:
  std::string_view m_line;
  size_t m_pos = 0;
};
