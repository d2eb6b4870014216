/*
 * Turns tokens into statement nodes and runs them. QuibParseStatement picks a parser by the class
 * of the current token; the node it returns carries its expressions, its bodies and the function
 * that executes it. Some statements, such as `define`, `interrupt` and `onread`, act while they
 * are parsed and leave an empty node. When nodes run, zero means go on, and a nonzero status ends
 * the enclosing lists until a loop or `switch` absorbs it or the run receives it. QuibRunText
 * parses and runs one statement at a time, so a statement can change modes and tables before the
 * next one is parsed.
 */
#include "script/quib_statements.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "script/quib_builtins.h"
#include "script/quib_declarations.h"
#include "script/quib_errors.h"
#include "script/quib_include.h"
#include "script/quib_state.h"
#include "script/quib_subroutines.h"

namespace {

// Serves both as the limit of truth and as the distance within which two numbers are equal in a
// `switch`.
constexpr double kTolerance = 0.001;

// Refers to the live token, which the next read overwrites: a name or index needed later must be
// copied before calling Next.
QuibToken& Tok() { return QuibGetState().input.token; }
void Next() { QuibNextToken(); }
bool Is(QuibTokenKind kind) { return Tok().kind == kind; }
void Syntax(int error, std::string_view argument = {}) {
  QuibRecordError(QuibErrorClass::kSyntax, error, argument);
}

// Cuts the result at 4095 characters. Texts that may be longer, such as list contents and macro
// texts, are therefore appended by the callers instead of being formatted here.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// A null execute function is allowed: QuibExecStatement then does nothing and takes the status as
// 0.
QuibStatementPtr MakeStatement(QuibStatementKind kind, QuibExecFn execute) {
  auto statement = std::make_unique<QuibStatement>();
  statement->kind = kind;
  statement->execute = execute;
  return statement;
}

// What a statement that acted while it was parsed leaves behind.
QuibStatementPtr Nothing() { return MakeStatement(QuibStatementKind::kNothing, nullptr); }

// An undefined kind means that the type cannot be told while parsing, so the statement is accepted
// and the check is left to the evaluation.
bool NumberOrUnknown(QuibValueKind kind) {
  return kind == QuibValueKind::kNumber || kind == QuibValueKind::kUndefined;
}

// --- blocks ---------------------------------------------------------------------------------

bool CanStartStatement(const QuibToken& token) {
  if (token.kind != QuibTokenKind::kName) return false;
  if (token.nameClass == QuibNameClass::kVariable || token.nameClass == QuibNameClass::kBuiltin ||
      token.nameClass == QuibNameClass::kSubroutine ||
      token.nameClass == QuibNameClass::kUserType) {
    return true;
  }
  // Words such as `end`, `else` and `case` carry this flag too, although they have no parser. That
  // makes the skip below halt on them, so that a block can recognise its closing word. Words such
  // as `car`, which only start expressions, do not carry it.
  return token.nameClass == QuibNameClass::kKeyword &&
         (QuibStatementRow(token.nIndex).flags & kQuibStatementKeyword) != 0;
}

// Before each statement of a block: what can start neither a statement nor an expression is
// skipped, an unknown name with a message; `}` and the end of the input stop the skip.
void SkipToStatementStart() {
  for (;;) {
    const QuibToken& token = Tok();
    if (token.kind == QuibTokenKind::kEndOfInput || token.kind == QuibTokenKind::kRBrace) return;
    // A token that can start only an expression also stops the skip, so that QuibParseStatement
    // reports it instead of it vanishing without a message.
    if (CanStartStatement(token) || QuibCanStartExpression(token)) return;
    if (token.kind == QuibTokenKind::kName && token.nameClass == QuibNameClass::kUnknown) {
      Syntax(46, token.text);
    }
    Next();
  }
}

using CloseTest = bool (*)();
bool AtRBrace() { return Is(QuibTokenKind::kRBrace); }
bool AtEnd() { return QuibTokenIsKeyword("end"); }
bool AtEndOrElse() { return QuibTokenIsKeyword("end") || QuibTokenIsKeyword("else"); }
// A part of a `switch` ends where the next part begins or where the whole `switch` closes; the
// closing token depends on the syntax mode.
bool AtSwitchPart() {
  return QuibTokenIsKeyword("case") || QuibTokenIsKeyword("default") ||
         (QuibGetState().bCLike ? Is(QuibTokenKind::kRBrace) : QuibTokenIsKeyword("end"));
}

// Reads one statement of a block; kept unless it failed or already acted.
void ParseBlockStatement(QuibStatementList& list) {
  // Errors are written after each statement, so one bad statement does not hold back its message
  // until the block ends.
  QuibStatementPtr statement = QuibParseStatement();
  QuibWritePendingErrors();
  // Statements of kind kNothing have already had their effect. A `define` inside an `if` branch
  // therefore acts once, during parsing, even if the branch never runs.
  if (statement && statement->kind != QuibStatementKind::kNothing) {
    list.push_back(std::move(statement));
  }
}

// Statements up to the closing token, which stays current; false at the end of the input.
// Statements that a declaration queued join the block before anything else is read.
bool ParseUntil(QuibStatementList& list, CloseTest closes) {
  const QuibState& s = QuibGetState();
  for (;;) {
    // Queued statements come before the closing test because the token after the declaration may
    // already be the one that closes the block. QuibParseStatement takes them from the queue; the
    // flag keeps this from happening again while one of them is being read.
    if (!s.generated.empty() && !s.bReadingGenerated) {
      ParseBlockStatement(list);
      continue;
    }
    SkipToStatementStart();
    if (Is(QuibTokenKind::kEndOfInput)) {
      Syntax(16);
      return false;
    }
    // Tested after the skip, which has brought a possible closing token into place. A `}` that
    // does not close this block goes on to QuibParseStatement, which reports it and steps past it,
    // so the loop still advances.
    if (closes()) return true;
    ParseBlockStatement(list);
  }
}

// The branch of an `if` or the body of a `while`: with C-like syntax one statement or
// statements in braces; without, statements up to `end` (or `else` for an `if`'s first branch,
// which is left for the `if` to read).
bool ParseBlock(QuibStatementList& list, bool stopAtElse) {
  // The mode is looked at when the block starts. A `clikeoff` inside it takes effect only when it
  // runs, so it does not change how this block is delimited.
  if (QuibGetState().bCLike) {
    SkipToStatementStart();
    if (Is(QuibTokenKind::kLBrace)) {
      Next();
      if (!ParseUntil(list, AtRBrace)) return false;
      Next();
      return true;
    }
    if (Is(QuibTokenKind::kEndOfInput)) {
      Syntax(16);
      return false;
    }
    // If the single statement fails to parse, the body simply stays empty and the enclosing
    // statement is still built.
    ParseBlockStatement(list);
    return true;
  }
  if (!ParseUntil(list, stopAtElse ? AtEndOrElse : AtEnd)) return false;
  // Only `end` is read here. An `else` that closed the first branch stays current, and ParseIf
  // finds it there.
  if (QuibTokenIsKeyword("end")) Next();
  return true;
}

// Accepts either closing token whatever the syntax mode, and serves QuibParseBody.
bool AtEndOrRBrace() { return QuibTokenIsKeyword("end") || Is(QuibTokenKind::kRBrace); }

// Statements up to `end` in both syntax modes (interrupts and handlers).
bool ParseBodyToEnd(QuibStatementList& list) {
  if (!ParseUntil(list, AtEnd)) return false;
  Next();
  return true;
}

// --- control flow ---------------------------------------------------------------------------

int ExecConditionOf(const QuibExpr* condition, bool& truth) {
  // The truth value is set only when the status is 0, so callers test the status first.
  double number = 0;
  if (int status = QuibEvalToNumber(condition, number)) return status;
  // With the tolerance, 0.0005 counts as false while 0.5 and -1 count as true.
  truth = std::fabs(number) >= kTolerance;
  return 0;
}

// Records the error but skips nothing: ParseIf and ParseWhile call QuibSkipStatement themselves
// when they get null.
QuibExprPtr ParseCondition() {
  QuibExprPtr condition = QuibParseExpression();
  if (!condition) {
    Syntax(28);
    return nullptr;
  }
  QuibValueKind kind;
  if (QuibStaticKind(condition.get(), kind) != 0 || !NumberOrUnknown(kind)) {
    Syntax(27);
    return nullptr;
  }
  return condition;
}

int ExecIf(QuibStatement& statement) {
  bool truth = false;
  if (int status = ExecConditionOf(statement.expr.get(), truth)) return status;
  // Without an `else` the second list is empty and gives 0. A `break` or `continue` status from a
  // branch passes through unchanged to the loop around the `if`.
  return QuibExecStatements(truth ? statement.body : statement.elseBody);
}

QuibStatementPtr ParseIf() {
  Next();
  QuibStatementPtr statement = MakeStatement(QuibStatementKind::kIf, ExecIf);
  statement->expr = ParseCondition();
  if (!statement->expr) {
    QuibSkipStatement();
    return nullptr;
  }
  if (!ParseBlock(statement->body, true)) return nullptr;
  // In `if (a) b; else c;` the first branch leaves its statement end current. It must be read
  // before `else` can be seen; when no `else` follows, nothing is lost, since statement ends are
  // skipped before a statement anyway.
  if (Is(QuibTokenKind::kStatementEnd)) Next();
  if (QuibTokenIsKeyword("else")) {
    Next();
    if (!ParseBlock(statement->elseBody, false)) return nullptr;
  }
  return statement;
}

int ExecWhile(QuibStatement& statement) {
  for (;;) {
    bool truth = false;
    if (int status = ExecConditionOf(statement.expr.get(), truth)) return status;
    if (!truth) return 0;
    // QuibExecStatement makes this check after each statement, but an empty body runs none.
    // Without the test here, a loop with a true condition and no body could not be stopped.
    if (QuibShouldStop()) return kQuibStatusEnd;
    const int status = QuibExecStatements(statement.body);
    // The status of `continue` has already cut the body short by leaving QuibExecStatements, so
    // all that remains is to evaluate the condition again.
    if (status == 0 || status == kQuibStatusContinue) continue;
    // Turning `break` into 0 ends this loop alone. Errors and the end status go on to the
    // enclosing statements.
    return status == kQuibStatusBreak ? 0 : status;
  }
}

QuibStatementPtr ParseWhile() {
  Next();
  QuibStatementPtr statement = MakeStatement(QuibStatementKind::kWhile, ExecWhile);
  statement->expr = ParseCondition();
  if (!statement->expr) {
    QuibSkipStatement();
    return nullptr;
  }
  if (!ParseBlock(statement->body, false)) return nullptr;
  return statement;
}

// First finds the matching part, then runs from there. When nothing matches, the index reaches the
// number of parts and the second loop runs nothing.
int ExecSwitch(QuibStatement& statement) {
  QuibValue value;
  if (int status = qeEvalExp(statement.expr.get(), value)) {
    QuibRecordError(QuibErrorClass::kExecution, status);
    return 0;
  }
  size_t part = 0;
  // Case values are evaluated in order at run time, and only until one matches. Those after the
  // match, or after a `default`, are not evaluated.
  for (; part < statement.cases.size(); ++part) {
    const QuibCase& c = statement.cases[part];
    if (!c.value) break;  // `default` matches where it stands
    QuibValue candidate;
    if (int status = qeEvalExp(c.value.get(), candidate)) return status;
    // Catches the mismatches that parsing had to let through because one of the two kinds was
    // still unknown.
    if (candidate.kind != value.kind) {
      QuibRecordError(QuibErrorClass::kExecution, QuibExecStatus(15));
      return QuibExecStatus(15);
    }
    // A value of 2 matches a case of 2.0004, but not one of 2.01.
    if (value.kind == QuibValueKind::kNumber &&
        std::fabs(value.dNumber - candidate.dNumber) < kTolerance) {
      break;
    }
    // Strings must be equal byte for byte, including case. A value that is neither number nor
    // string matches no case and can only reach `default`.
    if (value.kind == QuibValueKind::kString && value.text == candidate.text) break;
  }
  // From the matching part on, every following part runs too, until a nonzero status.
  for (; part < statement.cases.size(); ++part) {
    // With parts 1, 2 and `default` and a value of 2, the bodies of 2 and `default` both run
    // unless the first of them breaks.
    const int status = QuibExecStatements(statement.cases[part].body);
    if (status == kQuibStatusBreak) return 0;
    // A `continue` is not absorbed here, so inside a `while` it goes on to that loop.
    if (status != 0) return status;
  }
  return 0;
}

QuibStatementPtr ParseSwitch() {
  Next();
  QuibStatementPtr statement = MakeStatement(QuibStatementKind::kSwitch, ExecSwitch);
  statement->expr = QuibParseExpression();
  QuibValueKind switchKind;
  if (!statement->expr || QuibStaticKind(statement->expr.get(), switchKind) != 0) {
    return QuibFailStatement(42);
  }
  const bool cLike = QuibGetState().bCLike;
  // The opening brace may be left out in C-like syntax, but the closing one is still needed to end
  // the loop below.
  if (cLike && Is(QuibTokenKind::kLBrace)) Next();
  bool seenDefault = false;
  for (;;) {
    while (Is(QuibTokenKind::kStatementEnd)) Next();
    if (Is(QuibTokenKind::kEndOfInput)) {
      Syntax(16);
      return nullptr;
    }
    if (cLike ? Is(QuibTokenKind::kRBrace) : QuibTokenIsKeyword("end")) {
      Next();
      return statement;
    }
    // The value stays null for `default`; ExecSwitch recognises it by that.
    QuibCase part;
    if (QuibTokenIsKeyword("case")) {
      Next();
      part.value = QuibParseExpression();
      QuibValueKind caseKind;
      if (!part.value || QuibStaticKind(part.value.get(), caseKind) != 0) {
        return QuibFailStatement(44);
      }
      // Two known kinds must agree at once. If either is unknown, the comparison waits until
      // ExecSwitch has both values. Lists are refused in either place, known partner or not.
      const bool bothKnown =
          caseKind != QuibValueKind::kUndefined && switchKind != QuibValueKind::kUndefined;
      if ((bothKnown && caseKind != switchKind) || caseKind == QuibValueKind::kList ||
          switchKind == QuibValueKind::kList) {
        return QuibFailStatement(45);
      }
    } else if (QuibTokenIsKeyword("default")) {
      if (seenDefault) return QuibFailStatement(54);
      seenDefault = true;
      Next();
    } else {
      return QuibFailStatement(43);
    }
    if (!Is(QuibTokenKind::kColon)) return QuibFailStatement(6);
    Next();
    // Leaves the next `case`, `default` or closing token current, which the next turn of the loop
    // reads.
    if (!ParseUntil(part.body, AtSwitchPart)) return nullptr;
    statement->cases.push_back(std::move(part));
  }
}

// These three carry no work of their own: being nonzero, their status ends each statement list on
// its way up to whatever handles it.
int ExecBreak(QuibStatement&) { return kQuibStatusBreak; }
int ExecContinue(QuibStatement&) { return kQuibStatusContinue; }
int ExecQuit(QuibStatement&) { return kQuibStatusEnd; }

QuibStatementPtr ParseSimple(QuibStatementKind kind, QuibExecFn execute) {
  Next();
  return MakeStatement(kind, execute);
}
QuibStatementPtr ParseBreak() { return ParseSimple(QuibStatementKind::kBreak, ExecBreak); }
QuibStatementPtr ParseContinue() { return ParseSimple(QuibStatementKind::kContinue, ExecContinue); }
QuibStatementPtr ParseQuit() { return ParseSimple(QuibStatementKind::kQuit, ExecQuit); }

// --- modes ----------------------------------------------------------------------------------

int ExecEchoOn(QuibStatement&) {
  QuibGetState().bEcho = true;
  return 0;
}
int ExecEchoOff(QuibStatement&) {
  QuibGetState().bEcho = false;
  return 0;
}
// The modes change when the statement runs, not when it is parsed. At top level the following
// statement is read in the new modes, except for the token right after the keyword, which
// ParseSimple has already fetched.
int ExecCLikeOn(QuibStatement&) {
  QuibGetState().bCLike = true;
  QuibGetState().bLineFeedEnds = false;
  return 0;
}
int ExecCLikeOff(QuibStatement&) {
  QuibGetState().bCLike = false;
  QuibGetState().bLineFeedEnds = true;
  return 0;
}
QuibStatementPtr ParseEchoOn() { return ParseSimple(QuibStatementKind::kEchoOn, ExecEchoOn); }
QuibStatementPtr ParseEchoOff() { return ParseSimple(QuibStatementKind::kEchoOff, ExecEchoOff); }
QuibStatementPtr ParseCLikeOn() { return ParseSimple(QuibStatementKind::kCLikeOn, ExecCLikeOn); }
QuibStatementPtr ParseCLikeOff() { return ParseSimple(QuibStatementKind::kCLikeOff, ExecCLikeOff); }

// --- macros ---------------------------------------------------------------------------------

// Macro substitution stays off while a `define` is read, whatever ends the reading.
class MacrosOff {
 public:
  // Keeps the earlier value instead of assuming false, so that one such object inside another does
  // not switch substitution back on too early.
  MacrosOff() : m_bWas(std::exchange(QuibGetState().bMacrosOff, true)) {}
  ~MacrosOff() { QuibGetState().bMacrosOff = m_bWas; }
  MacrosOff(const MacrosOff&) = delete;
  MacrosOff& operator=(const MacrosOff&) = delete;

 private:
  bool m_bWas;
};

QuibStatementPtr ParseDefine() {
  // Must exist before the next token is read, because that token is the macro's name. With
  // substitution on, a macro being redefined would arrive as its old text instead of its name.
  MacrosOff off;
  Next();
  if (!Is(QuibTokenKind::kName) || Tok().nameClass != QuibNameClass::kUnknown) {
    return QuibFailStatement(48);
  }
  // A copy, since reading the next token overwrites the text.
  const std::string name = Tok().text;
  Next();
  if (Is(QuibTokenKind::kStatementEnd) || Is(QuibTokenKind::kEndOfInput)) {
    (void)QuibDefineMacro(name, "");
    return Nothing();
  }
  // The expression is evaluated now, once, so the macro keeps the text it gives at this moment and
  // does not follow later changes of variables.
  QuibExprPtr text = QuibParseExpression();
  if (!text) return QuibFailStatement(49);
  QuibValue value;
  // Only a string defines the macro: `define D 5` defines nothing.
  if (qeEvalExp(text.get(), value) == 0 && value.kind == QuibValueKind::kString) {
    (void)QuibDefineMacro(name, value.text);
  }
  return Nothing();
}

// --- interrupts -----------------------------------------------------------------------------

void CountActiveInterrupts() {
  QuibState& s = QuibGetState();
  int32_t active = 0;
  for (const auto& interrupt : s.interrupts) active += interrupt->bActive ? 1 : 0;
  s.nActiveInterrupts = active;
}

// The pointer is borrowed from the list and holds only until that entry is replaced or the list is
// cleared.
QuibInterrupt* FindInterrupt(int32_t number) {
  for (const auto& interrupt : QuibGetState().interrupts) {
    if (interrupt->nNumber == number) return interrupt.get();
  }
  return nullptr;
}

QuibStatementPtr ParseInterrupt() {
  Next();
  QuibExprPtr numberExpr = QuibParseExpression();
  if (!numberExpr) return QuibFailStatement(50);
  QuibValueKind kind;
  QuibValue number;
  // The order matters: the number is evaluated, here and while parsing, only after its kind has
  // been found acceptable.
  if (QuibStaticKind(numberExpr.get(), kind) != 0 || !NumberOrUnknown(kind) ||
      QuibEvalAs(numberExpr.get(), QuibValueKind::kNumber, number) != 0) {
    return QuibFailStatement(8);
  }
  if (!QuibTokenIsKeyword("when")) return QuibFailStatement(51);
  Next();
  auto interrupt = std::make_shared<QuibInterrupt>();
  interrupt->nNumber = QuibNumberToInt32(number.dNumber);
  interrupt->condition = QuibParseExpression();
  if (!interrupt->condition) return QuibFailStatement(52);
  if (QuibStaticKind(interrupt->condition.get(), kind) != 0 || !NumberOrUnknown(kind)) {
    return QuibFailStatement(8);
  }
  if (!ParseBodyToEnd(interrupt->body)) return nullptr;
  QuibState& s = QuibGetState();
  bool replaced = false;
  // A replacement takes the place of the old entry, so the order in which interrupts are checked
  // stays the same.
  for (auto& existing : s.interrupts) {
    if (existing->nNumber == interrupt->nNumber) {
      // A running interrupt keeps its own statements alive until it ends.
      existing = interrupt;
      replaced = true;
      break;
    }
  }
  if (replaced) {
    std::fputs("Redefinition interruption\n", stdout);
    std::fflush(stdout);
  } else {
    s.interrupts.push_back(interrupt);
  }
  // Also needed after a replacement, because the new entry need not be active when the old one
  // was.
  CountActiveInterrupts();
  return Nothing();
}

// Serves both statements; the kind stored in the node tells whether to switch the interrupt on or
// off. A number that belongs to no interrupt is an execution error.
int ExecActivateOrMask(QuibStatement& statement) {
  QuibValue number;
  if (int status = QuibEvalAs(statement.expr.get(), QuibValueKind::kNumber, number)) {
    return status;
  }
  QuibInterrupt* interrupt = FindInterrupt(QuibNumberToInt32(number.dNumber));
  if (!interrupt) return QuibExecStatus(9);
  interrupt->bActive = statement.kind == QuibStatementKind::kActivate;
  CountActiveInterrupts();
  return 0;
}

QuibStatementPtr ParseActivateOrMask(QuibStatementKind kind) {
  Next();
  QuibStatementPtr statement = MakeStatement(kind, ExecActivateOrMask);
  // Unlike the number of an `interrupt` statement, this one is evaluated each time the statement
  // runs, so it can come from a variable that changes.
  statement->expr = QuibParseExpression();
  if (!statement->expr) return QuibFailStatement(1003);
  QuibValueKind numberKind;
  if (QuibStaticKind(statement->expr.get(), numberKind) != 0 || !NumberOrUnknown(numberKind)) {
    return QuibFailStatement(1004);
  }
  return statement;
}
QuibStatementPtr ParseActivate() { return ParseActivateOrMask(QuibStatementKind::kActivate); }
QuibStatementPtr ParseMask() { return ParseActivateOrMask(QuibStatementKind::kMask); }

// The status of statements that run beside a statement (an interrupt, a variable's handler)
// does not end that statement: its error is written at once, so that it is not lost.
int ReportAside(int status) {
  if (status != 0 && status != kQuibStatusEnd) {
    QuibRecordError(QuibErrorClass::kExecution, status);
    QuibWritePendingErrors();
  }
  return status;
}

// Marks an interrupt running for as long as its statements run.
class Running {
 public:
  // Statements in an interrupt's body are followed by the interrupt check like others. Without
  // this mark, an interrupt whose condition still holds would start itself again from inside its
  // own body. The destructor also removes the mark when an exception leaves the body.
  explicit Running(QuibInterrupt& interrupt) : m_interrupt(interrupt) {
    m_interrupt.bRunning = true;
  }
  ~Running() { m_interrupt.bRunning = false; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  QuibInterrupt& m_interrupt;
};

// --- variable handlers ----------------------------------------------------------------------

QuibStatementPtr ParseHandler(bool writes) {
  Next();
  // Locals are refused because the handler is attached to an entry of the globals, found by this
  // index.
  if (!Is(QuibTokenKind::kName) || Tok().nameClass != QuibNameClass::kVariable || Tok().bLocal) {
    return QuibFailStatement(53);
  }
  const int32_t index = Tok().nIndex;
  Next();
  auto body = std::make_shared<QuibStatementList>();
  if (!ParseBodyToEnd(*body)) return nullptr;
  QuibVariable& variable = *QuibGetState().globals[static_cast<size_t>(index)];
  QuibHandlerList& handlers = writes ? variable.WriteHandlers() : variable.ReadHandlers();
  if (!handlers.empty()) QuibWriteOutput("Redefinition interruption sur variable\n");
  // Clearing first leaves exactly one handler for this direction, the one just parsed; the other
  // direction is not touched.
  handlers.clear();
  // The closure shares ownership of the statements, which would otherwise be destroyed when this
  // function returns.
  handlers.push_back([body]() { return ReportAside(QuibExecStatements(*body)); });
  return Nothing();
}
QuibStatementPtr ParseOnRead() { return ParseHandler(false); }
QuibStatementPtr ParseOnWrite() { return ParseHandler(true); }

// --- listings -------------------------------------------------------------------------------

std::string ListingPattern(const QuibStatement& statement) {
  if (!statement.expr) return "*";
  QuibValue pattern;
  if (QuibEvalAs(statement.expr.get(), QuibValueKind::kString, pattern) != 0) {
    Syntax(18);
    return "*";
  }
  return pattern.text;
}

// Character and string storage share one word, so the listing does not tell them apart by type.
// The final return serves a value that is none of the enumerators.
const char* TypeWord(QuibStorageType type) {
  switch (type) {
    case QuibStorageType::kInt:
      return "int";
    case QuibStorageType::kFloat:
      return "float";
    case QuibStorageType::kChar:
    case QuibStorageType::kString:
      return "string";
    case QuibStorageType::kShort:
      return "short";
    case QuibStorageType::kLong:
      return "long";
    case QuibStorageType::kUChar:
      return "uchar";
    case QuibStorageType::kList:
      return "list";
    case QuibStorageType::kDouble:
      return "double";
    case QuibStorageType::kPointer:
      return "pointer";
    case QuibStorageType::kUInt:
      return "uint";
    case QuibStorageType::kULong:
      return "ulong";
    case QuibStorageType::kUShort:
      return "ushort";
    case QuibStorageType::kVar:
      return "undefined";
  }
  return "undefined";
}

// One element as the listing shows it; the listing looks at the storage without running the
// variable's handlers.
std::string ElementLine(QuibVariable& variable, uint32_t element) {
  const QuibStorageType type = variable.GetType();
  const char* word = TypeWord(type);
  if (type == QuibStorageType::kVar) return Format("%-30s\n", word);
  if (type == QuibStorageType::kList) {
    return Format("%-30s", word) + QuibListText(variable.ListAt(element)) + "\n";
  }
  if (type == QuibStorageType::kChar) {
    return Format("%-30s'%s'\n", word, variable.TextAt(element).c_str());
  }
  // The handlers are set aside for the read, so listing a variable runs no script. A moved-from
  // list may still hold entries, hence the explicit clear.
  QuibHandlerList reads = std::move(variable.ReadHandlers());
  variable.ReadHandlers().clear();
  QuibValue value;
  const int status = QuibReadVariable(variable, element, std::nullopt, value);
  // The handlers go back before the status is tested: an earlier return would lose them for good.
  variable.ReadHandlers() = std::move(reads);
  if (status != 0) return Format("%-30s\n", word);
  switch (type) {
    case QuibStorageType::kFloat:
    case QuibStorageType::kDouble:
      return Format("%-30s%f\n", word, value.dNumber);
    case QuibStorageType::kPointer:
      return Format("%-30s@%X\n", word, value.nPointer);
    case QuibStorageType::kUChar: {
      const int code = QuibNumberToInt32(value.dNumber);
      // Only printable ASCII is also shown as a character: 65 gives "65   (A)", while 10 gives
      // just "10".
      if (code >= 0x20 && code < 0x7F) return Format("%-30s%d   (%c)\n", word, code, code);
      return Format("%-30s%d\n", word, code);
    }
    default:
      // Long and unsigned long are 32-bit values here, as on the machines scripts came from.
      return Format("%-30s%d\n", word, QuibNumberToInt32(value.dNumber));
  }
}

int ExecListVar(QuibStatement& statement) {
  const std::string pattern = ListingPattern(statement);
  QuibWriteOutput(Format("%-30s%-30s%-30s\n", "Var", "Type", "Value"));
  QuibWriteOutput(Format("%-30s%-30s%-30s\n", "***", "****", "*****"));
  QuibState& s = QuibGetState();
  for (size_t i = 0; i < s.globals.size(); ++i) {
    QuibVariable& variable = *s.globals[i];
    const std::string& name = variable.GetName();
    // Names starting with an underscore are left out, which hides `_qint` and the templates of
    // user types.
    if (name.empty() || name[0] == '_' || !qfWildcardMatch(pattern, name)) continue;
    // A variable whose highest index is 0 gets one line without an element number; others get one
    // numbered line for each element.
    if (variable.GetHighIndex() == 0) {
      QuibWriteOutput(Format("%-30s", name.c_str()) + ElementLine(variable, 0));
      continue;
    }
    for (uint32_t element = 0; element < variable.GetCount(); ++element) {
      QuibWriteOutput(Format("%-30s%-10u", name.c_str(), element) + ElementLine(variable, element));
    }
  }
  QuibWriteOutput("\n");
  return 0;
}

int ExecListFn(QuibStatement& statement) {
  const std::string pattern = ListingPattern(statement);
  QuibWriteOutput(Format("%-30s%-30s\n", "Function", "Parameters"));
  QuibWriteOutput(Format("%-30s%-30s\n", "********", "**********"));
  for (int32_t index = 0; index >= 0; ++index) {
    // Functions are numbered from 0 without gaps as far as this listing is concerned: the first
    // missing number ends it.
    if (!QuibHasFunction(index)) break;
    const QuibFunction& function = QuibFunctionAt(index);
    if (function.name.empty() || function.name[0] == '_' ||
        !qfWildcardMatch(pattern, function.name)) {
      continue;
    }
    // One line per overload, the newest first.
    for (size_t i = function.overloads.size(); i-- > 0;) {
      std::string line = Format("%-30s", function.name.c_str());
      for (const char c : function.overloads[i].signature) {
        const unsigned char code = static_cast<unsigned char>(c);
        // The eight listed letters appear as themselves and any other byte as its number: 'N'
        // gives " <N>", a byte of 5 gives " <5>".
        if (std::string_view("NCLPnclp").find(c) != std::string_view::npos)
          line += Format(" <%c>", c);
        else
          line += Format(" <%d>", code);
      }
      QuibWriteOutput(line + "\n");
    }
  }
  QuibWriteOutput("\n");
  return 0;
}

int ExecListDef(QuibStatement& statement) {
  const std::string pattern = ListingPattern(statement);
  QuibWriteOutput(Format("%-40s%-20s\n", "Define", "Value"));
  QuibWriteOutput(Format("%-40s%-20s\n", "******", "*****"));
  for (const QuibMacro& macro : QuibGetState().macros) {
    // Names with a leading underscore are not hidden here, so `_qfInclude` is listed as well.
    if (!qfWildcardMatch(pattern, macro.name)) continue;
    QuibWriteOutput(Format("%-40s", macro.name.c_str()) + "'" + macro.text + "'\n");
  }
  QuibWriteOutput("\n");
  return 0;
}

QuibStatementPtr ParseListing(QuibStatementKind kind, QuibExecFn execute) {
  Next();
  QuibStatementPtr statement = MakeStatement(kind, execute);
  // The pattern is optional: if the next token cannot start an expression, the node keeps a null
  // expression and ListingPattern supplies the default.
  if (QuibCanStartExpression(Tok())) {
    statement->expr = QuibParseExpression();
    QuibValueKind patternKind;
    if (!statement->expr || QuibStaticKind(statement->expr.get(), patternKind) != 0 ||
        (patternKind != QuibValueKind::kString && patternKind != QuibValueKind::kUndefined)) {
      return QuibFailStatement(23);
    }
  }
  return statement;
}
QuibStatementPtr ParseListVar() { return ParseListing(QuibStatementKind::kListVar, ExecListVar); }
QuibStatementPtr ParseListFn() { return ParseListing(QuibStatementKind::kListFn, ExecListFn); }
QuibStatementPtr ParseListDef() { return ParseListing(QuibStatementKind::kListDef, ExecListDef); }

// --- the table ------------------------------------------------------------------------------

using K = QuibStatementKind;
// The table rows use these two flags. `fcall` has both, as it can stand as a statement or inside
// an expression. A row without a parser reserves its word: QuibParseStatement refuses a statement
// that begins with it.
constexpr uint8_t kStmt = kQuibStatementKeyword;
constexpr uint8_t kExpr = kQuibStartsExpression;

// Included files are read by a statement of its own; its keyword is reserved here so that no
// variable takes it.
const QuibStatementEntry kStatementTable[] = {
    {"if", K::kIf, kStmt, ParseIf, ExecIf},
    {"else", K::kKeywordOnly, kStmt, nullptr, nullptr},
    {"end", K::kKeywordOnly, kStmt, nullptr, nullptr},
    {"while", K::kWhile, kStmt, ParseWhile, ExecWhile},
    {"switch", K::kSwitch, kStmt, ParseSwitch, ExecSwitch},
    {"case", K::kKeywordOnly, kStmt, nullptr, nullptr},
    {"default", K::kKeywordOnly, kStmt, nullptr, nullptr},
    {"break", K::kBreak, kStmt, ParseBreak, ExecBreak},
    {"continue", K::kContinue, kStmt, ParseContinue, ExecContinue},
    {"quit", K::kQuit, kStmt, ParseQuit, ExecQuit},
    {"echoon", K::kEchoOn, kStmt, ParseEchoOn, ExecEchoOn},
    {"echooff", K::kEchoOff, kStmt, ParseEchoOff, ExecEchoOff},
    {"clikeon", K::kCLikeOn, kStmt, ParseCLikeOn, ExecCLikeOn},
    {"clikeoff", K::kCLikeOff, kStmt, ParseCLikeOff, ExecCLikeOff},
    {"define", K::kNothing, kStmt, ParseDefine, nullptr},
    {"interrupt", K::kNothing, kStmt, ParseInterrupt, nullptr},
    {"when", K::kKeywordOnly, kStmt, nullptr, nullptr},
    {"activate", K::kActivate, kStmt, ParseActivate, ExecActivateOrMask},
    {"mask", K::kMask, kStmt, ParseMask, ExecActivateOrMask},
    {"onread", K::kNothing, kStmt, ParseOnRead, nullptr},
    {"onwrite", K::kNothing, kStmt, ParseOnWrite, nullptr},
    {"listvar", K::kListVar, kStmt, ParseListVar, ExecListVar},
    {"listfn", K::kListFn, kStmt, ParseListFn, ExecListFn},
    {"listdef", K::kListDef, kStmt, ParseListDef, ExecListDef},
    {"include", K::kInclude, kStmt, QuibParseInclude, nullptr},
    {"int", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"short", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"long", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"uchar", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"uint", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"ulong", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"ushort", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"unsigned", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"float", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"double", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"char", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"string", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"list", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"pointer", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"var", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"param", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"varam", K::kNothing, kStmt, QuibParseDeclaration, nullptr},
    {"type", K::kNothing, kStmt, QuibParseType, nullptr},
    {"defun", K::kNothing, kStmt, QuibParseDefun, nullptr},
    {"return", K::kReturn, kStmt, QuibParseReturn, QuibExecReturn},
    {"fcall", K::kCall, kStmt | kExpr, QuibParseCallStatement, nullptr},
    {"car", K::kKeywordOnly, kExpr, nullptr, nullptr},
    {"cdr", K::kKeywordOnly, kExpr, nullptr, nullptr},
    {"null", K::kKeywordOnly, kExpr, nullptr, nullptr},
    {"atom", K::kKeywordOnly, kExpr, nullptr, nullptr},
    {"islist", K::kKeywordOnly, kExpr, nullptr, nullptr},
    {"isnum", K::kKeywordOnly, kExpr, nullptr, nullptr},
    {"isstring", K::kKeywordOnly, kExpr, nullptr, nullptr},
    {"ispointer", K::kKeywordOnly, kExpr, nullptr, nullptr},
};

}  // namespace

// The result is the row number that QuibLookupName stores in a keyword token. Case is ignored, so
// `While` finds the row of `while`.
int QuibFindStatementIndex(std::string_view keyword) {
  for (size_t i = 0; i < std::size(kStatementTable); ++i) {
    if (QuibSameName(kStatementTable[i].keyword, keyword)) return static_cast<int>(i);
  }
  return -1;
}

// The index is not checked: it must come from a keyword token or a successful search, not from the
// -1 of a failed one.
const QuibStatementEntry& QuibStatementRow(int index) {
  return kStatementTable[static_cast<size_t>(index)];
}

bool QuibTokenIsKeyword(std::string_view keyword) {
  const QuibToken& token = Tok();
  // The class is tested before the row is fetched, because for a variable or constant the same
  // index field counts positions in another table.
  return token.kind == QuibTokenKind::kName && token.nameClass == QuibNameClass::kKeyword &&
         QuibSameName(QuibStatementRow(token.nIndex).keyword, keyword);
}

// Leaves the closing token current, so the caller has to read it.
bool QuibParseBody(QuibStatementList& list) { return ParseUntil(list, AtEndOrRBrace); }

// Stops on the statement end without reading it.
void QuibSkipStatement() {
  // Inside a block the skip stops at its closing brace, which the block reads.
  const bool inBlock = QuibGetState().nNestingDepth > 1;
  while (!Is(QuibTokenKind::kStatementEnd) && !Is(QuibTokenKind::kEndOfInput) &&
         !(inBlock && Is(QuibTokenKind::kRBrace))) {
    Next();
  }
}

// Returns null so that a parser can report, skip and leave in one return statement.
QuibStatementPtr QuibFailStatement(int error, std::string_view argument) {
  Syntax(error, argument);
  QuibSkipStatement();
  return nullptr;
}

// Returns null after a failure. Statement ends in front are passed over, so empty statements cost
// nothing.
QuibStatementPtr QuibParseStatement() {
  // Each statement inside another counts one level of nesting, as each parenthesis does.
  QuibNestingGuard guard;
  if (!QuibGetState().generated.empty() && !QuibGetState().bReadingGenerated) {
    return QuibParseGenerated();
  }
  while (Is(QuibTokenKind::kStatementEnd)) Next();
  // The end of the input becomes a `quit` statement, so a run finishes through the same end status
  // in both cases.
  if (Is(QuibTokenKind::kEndOfInput)) return MakeStatement(K::kQuit, ExecQuit);
  const QuibToken& token = Tok();
  if (token.kind == QuibTokenKind::kName) {
    if (token.nameClass == QuibNameClass::kKeyword) {
      // A reserved word without a parser, such as a stray `else`, falls through to the error
      // below.
      if (QuibParseFn parse = QuibStatementRow(token.nIndex).parse) return parse();
    } else if (token.nameClass == QuibNameClass::kVariable) {
      return QuibParseAssignment();
    } else if (token.nameClass == QuibNameClass::kBuiltin ||
               token.nameClass == QuibNameClass::kSubroutine) {
      return QuibParseCallStatement();
    } else if (token.nameClass == QuibNameClass::kUserType) {
      return QuibParseDeclaration();
    }
  }
  Syntax(3, QuibTokenText(token));
  // Read one token before skipping: inside a block the skip would stop at once on a stray `}`, and
  // the caller would meet the same token forever.
  Next();
  QuibSkipStatement();
  return nullptr;
}

int QuibExecStatement(QuibStatement* statement) {
  // A statement that failed to parse arrives here as null when it is run directly, so the failure
  // also shows in the status.
  if (!statement) return QuibExecStatus(kQuibErrEmptyInstruction);
  const int status = statement->execute ? statement->execute(*statement) : 0;
  // Checked after nested statements too, and also when the statement itself failed; the count
  // spares the call when no interrupt is active.
  if (QuibGetState().nActiveInterrupts > 0) QuibCheckInterrupts();
  // Only a status of 0 gives way to the end status, so an error or a `break` is still passed on.
  if (status == 0 && QuibShouldStop()) return kQuibStatusEnd;
  return status;
}

int QuibExecStatements(const QuibStatementList& statements) {
  for (const QuibStatementPtr& statement : statements) {
    // The first nonzero status ends the list; the statements after it do not run.
    if (int status = QuibExecStatement(statement.get())) return status;
  }
  return 0;
}

void QuibCheckInterrupts() {
  QuibState& s = QuibGetState();
  // Works by index and reads the size on each turn, since a body that runs can lengthen the list
  // and move its storage.
  for (size_t i = 0; i < s.interrupts.size(); ++i) {
    // The interrupt stays alive while it runs, even when a statement replaces it.
    std::shared_ptr<QuibInterrupt> interrupt = s.interrupts[i];
    if (!interrupt->bActive || interrupt->bRunning) continue;
    // Declared after the shared pointer, so it is destroyed first and clears its mark while the
    // interrupt still exists. It also covers the evaluation of the condition.
    Running running(*interrupt);
    bool truth = false;
    // A condition that fails ends this round, leaving the later interrupts for the next check. A
    // body that fails, below, does not hold back the ones after it.
    if (ReportAside(ExecConditionOf(interrupt->condition.get(), truth)) != 0) return;
    if (truth) (void)ReportAside(QuibExecStatements(interrupt->body));
  }
}

int QuibParseAndRunStatement() {
  try {
    QuibStatementPtr statement = QuibParseStatement();
    return QuibExecStatement(statement.get());
  } catch (...) {
    QuibState& s = QuibGetState();
    s.nNestingDepth = 0;
    s.bMacrosOff = false;
    while (!Is(QuibTokenKind::kStatementEnd) && !Is(QuibTokenKind::kEndOfInput)) Next();
    // An exception thies becomes an ordinary execution status, and the rest of its statement has
    // been skipped, so the caller can go on with the next one.
    return QuibExecStatus(65);
  }
}

// Returns 0 whatever the statements did; the first failure is reported through the pointer, which
// may be null.
int QuibRunText(std::string_view text, int* pFirstFailure) {
  QuibState& s = QuibGetState();
  // A full copy of the line, position and token, so that a statement that runs text while it is
  // itself running finds its own input unchanged afterwards.
  const QuibInputState saved = s.input;
  // Without a line source the text is the whole input, so its end ends the run instead of asking
  // for another line.
  QuibLineSource* const savedSource = std::exchange(s.pSource, nullptr);
  QuibSetInputText(text);
  Next();
  int firstFailure = 0;
  for (;;) {
    const int status = QuibParseAndRunStatement();
    if (status == kQuibStatusEnd) break;
    if (status != 0) {
      QuibRecordError(QuibErrorClass::kExecution, status);
      // A failure does not stop the run. If the statements give 0, then one error and then
      // another, both are recorded and the first one is kept.
      if (firstFailure == 0) firstFailure = status;
    }
    QuibWritePendingErrors();
    if (QuibShouldStop()) break;
  }
  s.input = saved;
  s.pSource = savedSource;
  if (pFirstFailure) *pFirstFailure = firstFailure;
  return 0;
}
