// The conversion builtins of the script library: numbers read from texts and written as texts.
// A format a script gives is its own text, so it is checked before printf sees it: exactly one
// conversion of the kind the number is passed as, with flags, width and precision.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "script/quib_builtins.h"

namespace {

// What printf may write for one call; a longer text is cut, as every string result is.
constexpr size_t kMaxFormatted = 2046;

bool QuibConversionBuiltinsIsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text after the blanks that "%d" and "%f" scanning skip.
const char* QuibConversionBuiltinsSkipBlanks(const std::string& text) {
  const char* p = text.c_str();
  while (*p != 0 && QuibConversionBuiltinsIsBlank(*p)) ++p;
  return p;
}

// True when "%d" scanning reads an integer from the start of the text.
bool ReadsInt(const std::string& text) {
  const char* p = QuibConversionBuiltinsSkipBlanks(text);
  if (*p == '+' || *p == '-') ++p;
  return *p >= '0' && *p <= '9';
}

// An integer as "%d" reads it; beyond 32 bits it stops at the nearest limit.
int32_t QuibConversionBuiltinsReadInt(const std::string& text) {
  if (!ReadsInt(text)) return 0;
  errno = 0;
  const long long value = std::strtoll(QuibConversionBuiltinsSkipBlanks(text), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// A number as "%f" reads it; false when none starts the text.
bool ReadFloat(const std::string& text, double& value) {
  const char* start = QuibConversionBuiltinsSkipBlanks(text);
  char* end = nullptr;
  value = std::strtod(start, &end);
  return end != start;
}

// True when the format holds exactly one conversion and its letter is one of `kinds`: flags
// "-+ #0", a width and a precision of digits, and "%%" anywhere; nothing else.
bool IsCheckedFormat(std::string_view format, std::string_view kinds) {
  int conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos)
      ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    if (i < format.size() && format[i] == '.') {
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    }
    if (i >= format.size() || kinds.find(format[i]) == std::string_view::npos) return false;
    ++conversions;
  }
  return conversions == 1;
}

template <typename T>
std::string FormatChecked(const std::string& format, std::string_view kinds, T value) {
  if (format.find('\0') != std::string::npos || !IsCheckedFormat(format, kinds)) {
    throw std::invalid_argument("format");
  }
  char text[kMaxFormatted];
  // The format holds one conversion of the argument's kind and nothing that reads more.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int written = std::snprintf(text, sizeof text, format.c_str(), value);
#pragma GCC diagnostic pop
  if (written < 0) throw std::invalid_argument("format");
  return text;
}

QuibValue IsInt(QuibBuiltinCall& call) {
  return QuibValue::Number(ReadsInt(call.args[0].text) ? 1 : 0);
}

QuibValue IsFloat(QuibBuiltinCall& call) {
  double value = 0;
  return QuibValue::Number(ReadFloat(call.args[0].text, value) ? 1 : 0);
}

QuibValue Atoi(QuibBuiltinCall& call) {
  return QuibValue::Number(QuibConversionBuiltinsReadInt(call.args[0].text));
}

QuibValue Atof(QuibBuiltinCall& call) {
  double value = 0;
  if (!ReadFloat(call.args[0].text, value)) value = 0;
  return QuibValue::Number(QuibNumberToFloat(value));
}

QuibValue Ord(QuibBuiltinCall& call) {
  const std::string& text = call.args[0].text;
  return QuibValue::Number(text.empty() ? 0 : static_cast<signed char>(text[0]));
}

QuibValue Chr(QuibBuiltinCall& call) {
  const char code = static_cast<char>(QuibNumberToUInt32(call.args[0].dNumber) & 0xFF);
  return QuibValue::String(code == 0 ? std::string() : std::string(1, code));
}

QuibValue Ftoa(QuibBuiltinCall& call) {
  const double value = QuibNumberToFloat(call.args.back().dNumber);
  if (call.Count() == 1) {
    char text[400];
    std::snprintf(text, sizeof text, "%f", value);
    return QuibValue::String(text);
  }
  return QuibValue::String(FormatChecked(call.args[0].text, "fFeEgG", value));
}

QuibValue Itoa(QuibBuiltinCall& call) {
  const int32_t value = QuibNumberToInt32(call.args.back().dNumber);
  if (call.Count() == 1) return QuibValue::String(std::to_string(value));
  const std::string& format = call.args[0].text;
  if (IsCheckedFormat(format, "di")) return QuibValue::String(FormatChecked(format, "di", value));
  return QuibValue::String(FormatChecked(format, "ouxX", static_cast<uint32_t>(value)));
}

QuibValue Rgb(QuibBuiltinCall& call) {
  uint32_t colour = 0;
  for (size_t i = 0; i < 3; ++i) {
    colour |= (QuibNumberToUInt32(call.args[i].dNumber) & 0xFF) << (8 * i);
  }
  return QuibValue::Number(colour);
}

}  // namespace

void QuibRegisterConversionBuiltins() {
  using K = QuibValueKind;
  (void)QuibRegisterFunction("IsFloat", IsFloat, "C", K::kNumber);
  (void)QuibRegisterFunction("IsInt", IsInt, "C", K::kNumber);
  (void)QuibRegisterFunction("atof", Atof, "C", K::kNumber);
  (void)QuibRegisterFunction("atoi", Atoi, "C", K::kNumber);
  (void)QuibRegisterFunction("ord", Ord, "C", K::kNumber);
  (void)QuibRegisterFunction("chr", Chr, "N", K::kString);
  (void)QuibRegisterFunction("ftoa", Ftoa, "N", K::kString);
  (void)QuibRegisterFunction("ftoa", Ftoa, "CN", K::kString);
  (void)QuibRegisterFunction("itoa", Itoa, "N", K::kString);
  (void)QuibRegisterFunction("itoa", Itoa, "CN", K::kString);
  (void)QuibRegisterFunction("RGB", Rgb, "NNN", K::kNumber);
}
