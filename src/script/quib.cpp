#include "script/quib.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <utility>

#include "platform/files.h"
#include "script/quib_state.h"

namespace {

std::atomic<bool> g_bCLike{false};
std::atomic<bool> g_bBuiltins{false};

void ReportError(const std::string& text) {
  if (QuibTextCallback sink = QuibGetState().error) sink(text);
}

std::string Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

constexpr char kEscape = '\xA7';

// The double-quoted string literal that starts at `pos` (on its quote), read as the lexer reads
// it; `pos` ends after the closing quote. Nothing when the literal is not closed on its line.
std::optional<std::string> ReadStringLiteral(std::string_view text, size_t& pos) {
  std::string value;
  for (size_t i = pos + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') return std::nullopt;
    if (c == '"') {
      if (i + 1 < text.size() && text[i + 1] == '"') {
        value += '"';
        ++i;
        continue;
      }
      pos = i + 1;
      return value;
    }
    if (c == kEscape && i + 1 < text.size()) {
      const char next = text[++i];
      switch (next) {
        case 'n':
          value += '\n';
          break;
        case 'r':
          value += '\r';
          break;
        case 't':
          value += '\t';
          break;
        case kEscape:
          value += kEscape;
          break;
        default:
          value += c;
          value += next;
          break;
      }
      continue;
    }
    value += c;
  }
  return std::nullopt;
}

// The path of `include ("path") ;`, or nothing when the statement is no include.
std::optional<std::string> IncludePath(const std::string& statement) {
  const std::string text = Trim(statement);
  if (text.rfind("include", 0) != 0) return std::nullopt;
  size_t pos = text.find('"');
  if (pos == std::string::npos) return std::nullopt;
  std::optional<std::string> path = ReadStringLiteral(text, pos);
  if (!path) return std::nullopt;
  // Only the closing parenthesis and the statement's end may follow.
  const std::string rest = Trim(std::string_view(text).substr(pos));
  if (rest != ")" && rest != ");" && rest != ") ;") return std::nullopt;
  return path;
}

}  // namespace

std::string QuibStringLiteral(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        literal += "\"\"";
        break;
      case kEscape:
        literal += kEscape;
        literal += kEscape;
        break;
      case '\n':
        literal += kEscape;
        literal += 'n';
        break;
      case '\r':
        literal += kEscape;
        literal += 'r';
        break;
      case '\t':
        literal += kEscape;
        literal += 't';
        break;
      default:
        literal += c;
        break;
    }
  }
  literal += '"';
  return literal;
}

void QuibInit() {
  QuibResetState();
  g_bCLike = false;
  g_bBuiltins = false;
}

void QuibRegisterBuiltins() { g_bBuiltins = true; }

QuibTextCallback QuibSetOutputCallback(QuibTextCallback callback) {
  return std::exchange(QuibGetState().output, callback);
}

QuibTextCallback QuibSetErrorCallback(QuibTextCallback callback) {
  return std::exchange(QuibGetState().error, callback);
}

int QuibExecute(const std::string& statements) {
  const std::string text = Trim(statements);
  if (text == "clikeon;") {
    g_bCLike = true;
    return 0;
  }
  if (auto path = IncludePath(text)) {
    if (!platform::ReadWholeFile(*path)) {
      ReportError("Cannot open script file " + *path);
      return 2;
    }
    // The statements of the language run once the interpreter is built into the program.
    ReportError("Script interpreter not available: " + *path);
    return 3;
  }
  ReportError("Script interpreter not available: " + text);
  return 3;
}

void QuibTerm() {
  QuibReleaseState();
  g_bCLike = false;
  g_bBuiltins = false;
}

bool QuibIsCLike() { return g_bCLike; }
