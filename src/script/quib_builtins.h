#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/quib_expr.h"
#include "script/quib_values.h"

// Builtin functions of Quib scripts: handlers of the program registered under a name with one
// or more signatures, the grammar macros that let a signature take any number of arguments,
// the matching of a call's argument kinds against a signature, and the call itself with the
// write-back into variables passed as arguments.

/// The signature character that stands for any number of further arguments.
constexpr char kQuibAnyArguments = '\xC8';
/// Arguments of one call.
constexpr size_t kQuibMaxArguments = 40;
/// Builtin names and grammar macros the tables hold.
constexpr size_t kQuibMaxFunctions = 1024;
constexpr size_t kQuibMaxGrammarMacros = 255;
/// Characters of a signature and of a grammar macro's expansion.
constexpr size_t kQuibMaxSignature = 43;
constexpr size_t kQuibMaxExpansion = 125;

/// One call as its handler sees it: the argument values (a number matched by `P` already made
/// a pointer), one letter per argument as matched, and for an extended handler its error code
/// (0 on entry) and message (empty on entry).
struct QuibBuiltinCall {
  std::vector<QuibValue>& args;
  std::string letters;
  int32_t* pError = nullptr;
  std::string* pMessage = nullptr;
  size_t Count() const { return args.size(); }
};

/// A builtin's handler: its result, turned into the function's result kind by the caller.
/// An exception thrown here ends the statement with execution error 65.
using QuibBuiltinHandler = QuibValue (*)(QuibBuiltinCall& call);

struct QuibOverload {
  std::string signature;
  QuibBuiltinHandler handler = nullptr;
};

/// A builtin name with its overloads, the newest first.
struct QuibFunction {
  QuibValueKind resultKind = QuibValueKind::kNumber;
  std::vector<QuibOverload> overloads;  // in registration order; tried from the last
  std::string name;
  bool bExtended = false;
};

/// Registers an overload of a builtin: 0, or -1 after a configuration message on the output
/// channel (name too long, table full). The first registration of a name fixes its result kind.
int QuibRegisterFunction(std::string_view name, QuibBuiltinHandler handler,
                         std::string_view signature, QuibValueKind resultKind,
                         bool extended = false);
/// Adds a grammar macro: its head character followed by its expansion. 0, or -1 with a
/// configuration message when the table is full.
int QuibAddGrammarMacro(std::string_view macro);
/// The builtin of a name (any case), or -1.
int32_t QuibFindFunction(std::string_view name);
/// True when a builtin is registered at the index.
bool QuibHasFunction(int32_t index);
/// The builtin at an index.
const QuibFunction& QuibFunctionAt(int32_t index);
/// Empties the builtin and grammar-macro tables.
void QuibClearFunctions();

/// Matches argument letters against a signature through the grammar macros. On success the
/// signature character that took each letter goes to `matched` (when given); `furthest` is the
/// furthest letter position any attempt reached.
bool qcGrammarUnify(std::string_view signature, std::string_view letters, size_t& furthest,
                    std::string* matched = nullptr);

/// Parses a builtin call from its name (the current token) into a call node; null after a
/// recorded syntax error (the rest of the statement is left to the caller).
QuibExprPtr QuibParseBuiltinCall();
/// Parses `fcall` from its keyword into a call node whose builtin is found when it runs.
QuibExprPtr QuibParseFcall();
/// Runs a call node: 0 and its value, or an error status.
[[nodiscard]] int QuibExecCall(const QuibExpr& node, QuibValue& value);
/// True when the call node's name is that of a builtin, then called bound at run time;
/// `name` is the evaluated name of an `fcall`.
bool QuibCallBuiltinByName(std::string_view name, const QuibExpr& node, QuibValue& value,
                           int& status);

/// Writes a result into the variable passed at an argument position of the running call:
/// 0, or the status of the failed store (execution error 8 when no variable was passed there).
[[nodiscard]] int QuibSetArgNumber(size_t position, double number);
[[nodiscard]] int QuibSetArgString(size_t position, std::string_view text);

/// The output builtins `print`, `prints` and `printHexa` with the five grammar macros.
void QuibRegisterOutputBuiltins();
/// The XML builtins, the last group; `files` false leaves out loading and saving.
void QuibRegisterXmlBuiltins(bool files = true);
/// Context marks, nested runs of script texts with `_errQuib`, and the list functions.
void QuibRegisterScriptBuiltins();
/// The string functions.
void QuibRegisterStringBuiltins();
/// Conversions between numbers and texts.
void QuibRegisterConversionBuiltins();
/// The mathematical functions and the interpreter's own random generator.
void QuibRegisterMathBuiltins();
/// `malloc` and `free` over the handle table's blocks.
void QuibRegisterMemoryBuiltins();
/// Dates and times with the variables `_Today`, `_Yesterday`, `_Tomorrow` and `_Now`.
void QuibRegisterDateBuiltins();
