/*
 * Gives the host its way into the interpreter: it runs statement texts, evaluates single
 * expressions and binds script variables to host memory, all on the one state from QuibGetState.
 * QuibExecute passes statements to QuibRunText, and QuibDeclareBound goes through it with a
 * storage block set aside in the state. The two evaluators share EvalExpressionText, which parses
 * on a borrowed input and puts the interrupted one back. QuibInit resets the state and QuibTerm
 * releases it.
 */
#include "script/quib.h"

#include <utility>

#include "script/quib_builtins.h"
#include "script/quib_builtins_files.h"
#include "script/quib_builtins_folders.h"
#include "script/quib_builtins_process.h"
#include "script/quib_builtins_profiles.h"
#include "script/quib_errors.h"
#include "script/quib_expr.h"
#include "script/quib_include.h"
#include "script/quib_state.h"
#include "script/quib_statements.h"

namespace {

// Characters of one statement text: what the line buffer holds.
constexpr size_t kMaxStatementText = 2045;

constexpr char kEscape = '\xA7';

// Parses one expression from a text of its own, the input being read kept aside meanwhile.
QuibExprPtr ParseExpressionText(const std::string& text) {
  QuibState& s = QuibGetState();
  // The host may evaluate while a script is being read, so the current token and text are kept
  // here and restored below, along with the line source.
  const QuibInputState saved = s.input;
  QuibLineSource* const savedSource = std::exchange(s.pSource, nullptr);
  // The added ` ; ` gives the expression a statement end to stop at; anything else found after it
  // is error 34.
  QuibSetInputText(text + " ; ");
  QuibNextToken();
  if (!QuibCanStartExpression(s.input.token)) QuibWriteErrorNow(33);
  QuibExprPtr expr;
  try {
    expr = QuibParseExpression();
  } catch (const QuibNestingError&) {
    // The depth restarts at 0 after the abandoned parse, and the null expression becomes status 1
    // in EvalExpressionText.
    s.nNestingDepth = 0;
  }
  if (s.input.token.kind != QuibTokenKind::kStatementEnd) QuibWriteErrorNow(34);
  s.input = saved;
  s.pSource = savedSource;
  return expr;
}

int EvalExpressionText(const std::string& text, QuibValueKind wanted, QuibValue& value) {
  QuibExprPtr expr = ParseExpressionText(text);
  QuibValueKind kind;
  int status = expr ? QuibStaticKind(expr.get(), kind) : 1;
  if (status == 0) status = QuibEvalAs(expr.get(), wanted, value);
  expr.reset();
  QuibWritePendingErrors();
  return status;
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

int QuibInit() {
  QuibResetState();
  return 0;
}

void QuibRegisterBuiltins() {
  QuibRegisterScriptBuiltins();
  QuibRegisterStringBuiltins();
  QuibRegisterConversionBuiltins();
  QuibRegisterOutputBuiltins();
  QuibRegisterFileBuiltins();
  QuibRegisterFolderBuiltins();
  QuibRegisterProfileBuiltins();
  QuibRegisterProcessBuiltins();
  QuibRegisterMathBuiltins();
  QuibRegisterMemoryBuiltins();
  QuibRegisterDateBuiltins();
  QuibRegisterXmlBuiltins();
}

std::optional<int> QuibExitCode() { return QuibGetState().exitCode; }

int64_t QuibErrorCount() { return QuibGetState().nErrorsMet; }

QuibTextCallback QuibSetOutputCallback(QuibTextCallback callback) {
  return std::exchange(QuibGetState().output, callback);
}

QuibTextCallback QuibSetErrorCallback(QuibTextCallback callback) {
  return std::exchange(QuibGetState().error, callback);
}

int QuibExecute(const std::string& statements) {
  size_t first = 0;
  // Line feeds are not skipped: a text whose first line is blank, such as "  \nx", counts as empty
  // and its later lines do not run.
  while (first < statements.size() &&
         (statements[first] == ' ' || statements[first] == '\t' || statements[first] == '\r')) {
    ++first;
  }
  if (first == statements.size() || statements[first] == '\n') {
    return QuibExecStatus(kQuibErrEmptyInstruction);
  }
  // The whole text is measured, leading blanks and every line included: 2045 characters run, 2046
  // are refused.
  if (statements.size() > kMaxStatementText) {
    // The line buffer would cut it, and half a statement is not what the caller meant.
    QuibCountError();
    QuibWriteError("Quib*Config_Err : Instruction trop longue (max = " +
                   std::to_string(kMaxStatementText) + "), rien n'est execute\n");
    return QuibExecStatus(kQuibErrEmptyInstruction);
  }
  int firstFailure = 0;
  (void)QuibRunText(statements, &firstFailure);
  return firstFailure;
}

int QuibDeclareBound(const std::string& declaration, std::span<uint8_t> storage) {
  QuibState& s = QuibGetState();
  // A declaration takes the block by emptying boundStorage, which is how `taken` knows it was
  // used.
  s.boundStorage = storage;
  const size_t globals = s.globals.size();
  int status = QuibExecute(declaration);
  // A declaration that did not take the block declared nothing on it.
  const bool taken = !s.boundStorage.has_value();
  // Withdrawn in either case, or a later declaration could land on this block.
  s.boundStorage.reset();
  // Success also needs exactly one new global; a statement that runs with status 0 but leaves the
  // block untaken is refused here.
  if (status == 0 && (!taken || s.globals.size() != globals + 1)) {
    status = QuibExecStatus(kQuibErrEmptyInstruction);
  }
  return status;
}

int QuibEvalNumber(const std::string& expression, float& number) {
  QuibValue value;
  const int status = EvalExpressionText(expression, QuibValueKind::kNumber, value);
  // On failure `number` keeps its old value, so the caller must look at the status.
  if (status == 0) number = QuibNumberToFloat(value.dNumber);
  return status;
}

int QuibEvalString(const std::string& expression, std::string& text) {
  QuibValue value;
  const int status = EvalExpressionText(expression, QuibValueKind::kString, value);
  if (status == 0) text = value.text;
  return status;
}

int QuibTerm() {
  QuibReleaseState();
  return 0;
}
