#include "script/quib.h"

#include <atomic>
#include <cstdio>
#include <optional>

#include "platform/files.h"

namespace {

std::atomic<QuibTextCallback> g_output{nullptr};
std::atomic<QuibTextCallback> g_error{nullptr};
std::atomic<bool> g_bCLike{false};
std::atomic<bool> g_bBuiltins{false};

void ReportError(const std::string& text) {
  if (QuibTextCallback sink = g_error.load()) sink(text);
}

std::string Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

// The path of `include ("path") ;`, or nothing when the statement is no include.
std::optional<std::string> IncludePath(const std::string& statement) {
  const std::string text = Trim(statement);
  if (text.rfind("include", 0) != 0) return std::nullopt;
  const size_t open = text.find('"');
  const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
  if (close == std::string::npos) return std::nullopt;
  return text.substr(open + 1, close - open - 1);
}

}  // namespace

void QuibInit() {
  g_bCLike = false;
  g_bBuiltins = false;
}

void QuibRegisterBuiltins() { g_bBuiltins = true; }

QuibTextCallback QuibSetOutputCallback(QuibTextCallback callback) {
  return g_output.exchange(callback);
}

QuibTextCallback QuibSetErrorCallback(QuibTextCallback callback) {
  return g_error.exchange(callback);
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
  g_bCLike = false;
  g_bBuiltins = false;
}

bool QuibIsCLike() { return g_bCLike; }
