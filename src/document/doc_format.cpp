/*
 * Formats, translates and converts the line ends of the texts that document commands use.
 */
#include "document/doc_format.h"

#include <cstdarg>
#include <cstdio>

#include "services/globals.h"

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy.
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  va_end(args);
  return text;
}

const char* LangText(const char* en, const char* fr) { return g_bLangFR ? fr : en; }

std::string ToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  for (const char c : text) {
    // The input must have bare line feeds: an existing "\r\n" would become "\r\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}
