#include "document/doc_format.h"

#include <cstdarg>
#include <cstdio>

#include "services/globals.h"

std::string FormatString(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

const char* LangText(const char* en, const char* fr) { return g_bLangFR ? fr : en; }

std::string ToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}
