#include "script/quib.h"

#include <utility>

#include "script/quib_builtins.h"
#include "script/quib_errors.h"
#include "script/quib_include.h"
#include "script/quib_state.h"
#include "script/quib_statements.h"

namespace {

// Characters of one statement text: what the line buffer holds.
constexpr size_t kMaxStatementText = 2045;

constexpr char kEscape = '\xA7';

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

int QuibInit() {
  QuibResetState();
  return 0;
}

void QuibRegisterBuiltins() { QuibRegisterOutputBuiltins(); }

QuibTextCallback QuibSetOutputCallback(QuibTextCallback callback) {
  return std::exchange(QuibGetState().output, callback);
}

QuibTextCallback QuibSetErrorCallback(QuibTextCallback callback) {
  return std::exchange(QuibGetState().error, callback);
}

int QuibExecute(const std::string& statements) {
  size_t first = 0;
  while (first < statements.size() &&
         (statements[first] == ' ' || statements[first] == '\t' || statements[first] == '\r')) {
    ++first;
  }
  if (first == statements.size() || statements[first] == '\n') {
    return QuibExecStatus(kQuibErrEmptyInstruction);
  }
  if (statements.size() > kMaxStatementText) {
    // The line buffer would cut it, and half a statement is not what the caller meant.
    QuibWriteError("Quib*Config_Err : Instruction trop longue (max = " +
                   std::to_string(kMaxStatementText) + "), rien n'est execute\n");
    return QuibExecStatus(kQuibErrEmptyInstruction);
  }
  int firstFailure = 0;
  (void)QuibRunText(statements, &firstFailure);
  return firstFailure;
}

int QuibTerm() {
  QuibReleaseState();
  return 0;
}
