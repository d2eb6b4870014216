/*
 * Answers bit tests, prints a value in binary and compares printf formats by the arguments they
 * take. Both FormatBits overloads share one writer. FormatsMatch reduces each format to a
 * signature through FormatSignature and compares the results, so texts may differ freely as long
 * as their arguments agree.
 */
#include "services/bit_functions.h"

#include <string_view>

namespace {

bool IsOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The shift is taken modulo 32, which keeps it within the width of the value: n = 1 shifts by 0, n
// = 0 wraps round to 31, and n = 33 tests bit 1 again. The result is the bit in place, not 1: bit
// 4 gives 8.
uint32_t IsBitSet(uint32_t value, int32_t n) {
  return value & (uint32_t{1} << ((static_cast<uint32_t>(n) - 1) & 31));
}

char* FormatBits(char* buffer, uint32_t value) {
  if (!buffer) return nullptr;
  char* out = buffer;
  for (int bit = 31; bit >= 0; --bit) {
    *out++ = (value >> bit) & 1 ? '1' : '0';
    if (bit % 8 == 0) *out++ = ' ';
  }
  *out = '\0';
  return buffer;
}

std::string FormatBits(uint32_t value) {
  char buffer[kFormatBitsSize];
  return FormatBits(buffer, value);
}

// The scan follows the order of a conversion: flags, width and precision, length modifiers,
// letter. "%-5.*ld%%" gives "*;ld;" and returns 2, as the star takes an argument of its own.
int32_t FormatSignature(std::string_view format, std::string& signature) {
  signature.clear();
  int32_t count = 0;
  size_t i = 0;
  while (i < format.size()) {
    if (format[i++] != '%') continue;
    if (i < format.size() && format[i] == '%') {
      ++i;
      continue;
    }
    // Flags, then width and precision: digits, or '*' for one more argument.
    while (i < format.size() && IsOneOf(format[i], "-+ #0'")) ++i;
    bool precision = false;
    while (i < format.size()) {
      const char c = format[i];
      if (c == '*') {
        signature += "*;";
        ++count;
      } else if (c == '.' && !precision) {
        precision = true;
      } else if (!IsDigit(c)) {
        break;
      }
      ++i;
    }
    // Length modifiers belong to the argument's type; the conversion letter ends it.
    std::string entry;
    while (i < format.size() && IsOneOf(format[i], "hlLqjzt")) entry += format[i++];
    if (i < format.size() && format[i] == 'I') {
      entry += format[i++];  // I64, I32
      while (i < format.size() && IsDigit(format[i])) entry += format[i++];
    }
    if (i < format.size()) entry += format[i++];
    signature += entry;
    signature += ';';
    ++count;
  }
  return count;
}

int32_t FormatsMatch(std::string_view format1, std::string_view format2) {
  std::string signature1;
  std::string signature2;
  const int32_t count1 = FormatSignature(format1, signature1);
  const int32_t count2 = FormatSignature(format2, signature2);
  return count1 == count2 && signature1 == signature2 ? 1 : 0;
}
