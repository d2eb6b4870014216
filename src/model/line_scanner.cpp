/*
 * Reads fields off one line from left to right, each call starting where the one before left
 * m_pos. ReadInt and ReadWord first skip leading white space, and that skip stays even when they
 * return false; ReadUntil skips nothing.
 */
#include "model/line_scanner.h"

#include <algorithm>
#include <limits>

namespace {

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

void CLineScanner::SkipWhiteSpace() {
  while (m_pos < m_line.size() && IsWhiteSpace(m_line[m_pos])) ++m_pos;
}

bool CLineScanner::ReadInt(int32_t& value) {
  SkipWhiteSpace();
  // Works on a local position, so a sign with no digit after it is not consumed.
  size_t pos = m_pos;
  bool negative = false;
  if (pos < m_line.size() && (m_line[pos] == '-' || m_line[pos] == '+')) {
    negative = m_line[pos] == '-';
    ++pos;
  }
  if (pos >= m_line.size() || m_line[pos] < '0' || m_line[pos] > '9') return false;
  int64_t number = 0;
  while (pos < m_line.size() && m_line[pos] >= '0' && m_line[pos] <= '9') {
    // Saturate: an absurd number must stay absurd, not wrap into a plausible one.
    if (number <= std::numeric_limits<int32_t>::max()) number = number * 10 + (m_line[pos] - '0');
    ++pos;
  }
  if (negative) number = -number;
  // 99999999999 stops growing at 9999999999 and is clamped here to 2147483647.
  if (number > std::numeric_limits<int32_t>::max()) number = std::numeric_limits<int32_t>::max();
  if (number < std::numeric_limits<int32_t>::min()) number = std::numeric_limits<int32_t>::min();
  value = static_cast<int32_t>(number);
  m_pos = pos;
  return true;
}

bool CLineScanner::ReadUntil(std::string_view stoppers, std::string& text, size_t maxWidth) {
  size_t end = m_pos;
  while (end < m_line.size() && stoppers.find(m_line[end]) == std::string_view::npos) ++end;
  if (end == m_pos) return false;
  text.assign(m_line.substr(m_pos, std::min(end - m_pos, maxWidth)));
  // Moves past the whole run, so characters cut by maxWidth do not turn up in the next field.
  m_pos = end;
  return true;
}

bool CLineScanner::ReadWord(std::string& text, size_t maxWidth) {
  SkipWhiteSpace();
  return ReadUntil(" \t\n\r\v\f", text, maxWidth);
}
