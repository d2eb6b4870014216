#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "script/quib_expr.h"

// Statements of Quib scripts: the statement table that maps keywords to their operations, the
// statement loop with its recovery after errors, blocks and control flow, macros, interrupts,
// variable handlers and the listings.

enum class QuibStatementKind : uint8_t {
  kNothing,  // what a statement that acted while it was parsed leaves
  kIf,
  kWhile,
  kSwitch,
  kBreak,
  kContinue,
  kQuit,
  kEchoOn,
  kEchoOff,
  kCLikeOn,
  kCLikeOff,
  kActivate,
  kMask,
  kListVar,
  kListFn,
  kListDef,
  kAssignment,
  kCall,    // a builtin or subroutine call, or `fcall`, its value dropped
  kReturn,
  kInclude,
  kKeywordOnly,  // `else`, `end`, `case`, ...: read by the statements they belong to
};

struct QuibStatement;
using QuibStatementPtr = std::unique_ptr<QuibStatement>;
using QuibStatementList = std::vector<QuibStatementPtr>;

/// One part of a `switch`: a case value (none for `default`) and its statements.
struct QuibCase {
  QuibExprPtr value;
  QuibStatementList body;
};

using QuibExecFn = int (*)(QuibStatement& statement);

struct QuibStatement {
  QuibStatementKind kind = QuibStatementKind::kNothing;
  QuibExecFn execute = nullptr;
  QuibExprPtr expr;    // condition, switch value, pattern, interrupt number, assigned value
  QuibExprPtr target;  // the assignment's target
  QuibStatementList body;
  QuibStatementList elseBody;
  std::vector<QuibCase> cases;
};

using QuibParseFn = QuibStatementPtr (*)();

/// Flags of a statement-table row.
constexpr uint8_t kQuibStatementKeyword = 1;
constexpr uint8_t kQuibStartsExpression = 2;

/// One row of the statement table: keyword (matched without regard to case), kind, flags,
/// parse operation (none: the keyword only belongs to another statement), execute operation.
struct QuibStatementEntry {
  const char* keyword;
  QuibStatementKind kind;
  uint8_t flags;
  QuibParseFn parse;
  QuibExecFn execute;
};

/// The row of a keyword, or -1.
int QuibFindStatementIndex(std::string_view keyword);
const QuibStatementEntry& QuibStatementRow(int index);
/// True when the current token is the keyword.
bool QuibTokenIsKeyword(std::string_view keyword);

/// An interrupt: statements run after any statement once its condition holds.
struct QuibInterrupt {
  int32_t nNumber = 0;
  bool bActive = true;
  bool bRunning = false;
  QuibExprPtr condition;
  QuibStatementList body;
};

/// Parses one statement from the current token: null when it failed (its errors recorded and
/// the rest of it skipped), a statement of kind kNothing when it acted while parsed.
QuibStatementPtr QuibParseStatement();
/// Runs one statement, then the interrupts: its status (execution error 4 for no statement).
[[nodiscard]] int QuibExecStatement(QuibStatement* statement);
/// Runs statements in order up to the first nonzero status, which it returns.
[[nodiscard]] int QuibExecStatements(const QuibStatementList& statements);
/// Runs the interrupts whose condition holds, in the order they were created.
void QuibCheckInterrupts();
/// Statements up to `end` or `}` (either closes it in both syntax modes), which stays
/// current: a subroutine's body. False at the end of the input (syntax error 16 recorded).
bool QuibParseBody(QuibStatementList& list);
/// Skips the tokens of a statement that failed, up to its end.
void QuibSkipStatement();
/// A failed statement: records the syntax error and skips the rest of the statement.
QuibStatementPtr QuibFailStatement(int error, std::string_view argument = {});

/// Parses the statement at the current token and runs it: its status. A statement that throws
/// (nested too deep, memory gone, a builtin that threw) ends with execution error 65 and its
/// remaining tokens skipped.
[[nodiscard]] int QuibParseAndRunStatement();

/// The statement loop: parses and runs the statements of a text one after the other, writing
/// the pending errors after each; an error does not stop the statements that follow it, `quit`
/// and the end of the text do. The input being read is saved and restored around it.
/// `pFirstFailure`, when given, gets the first failing status (0 when none failed).
int QuibRunText(std::string_view text, int* pFirstFailure = nullptr);
