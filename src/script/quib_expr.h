#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "script/quib_lexer.h"
#include "script/quib_values.h"

// Expressions of Quib scripts: parsed into trees whose static kind is checked when their
// statement is parsed, and evaluated each time the statement runs.

/// The forms of an expression node.
enum class QuibExprForm : uint8_t {
  kPrefix,       // op, left
  kInfix,        // op, left, right
  kConditional,  // left ? right : third
  kAssociation,  // left :: right
  kVariable,     // nVariable (bLocal), left: index, right: pointer index
  kNumber,
  kString,
  kAddress,
  kList,     // elements
  kKeyword,  // keyword, left
  kCall,         // subroutine nVariable (text: its name), elements: arguments
  kFcall,        // third: the name expression, elements: arguments; a builtin of that name
                 // first, else a subroutine
  kBuiltinCall,  // builtin nVariable, elements: arguments, letters: their static kinds
};

/// The list keywords of expressions.
enum class QuibListKeyword : uint8_t {
  kCar,
  kCdr,
  kNull,
  kAtom,
  kIsList,
  kIsNum,
  kIsString,
  kIsPointer,
};

struct QuibExpr {
  QuibExprForm form = QuibExprForm::kNumber;
  QuibTokenKind op = QuibTokenKind::kInvalid;
  QuibListKeyword keyword = QuibListKeyword::kCar;
  std::unique_ptr<QuibExpr> left;
  std::unique_ptr<QuibExpr> right;
  std::unique_ptr<QuibExpr> third;
  std::vector<std::unique_ptr<QuibExpr>> elements;
  int32_t nVariable = -1;
  bool bLocal = false;
  double dNumber = 0;
  std::string text;  // string literal; a variable's name for the printer
  uint32_t nAddress = 0;
  int32_t nDepth = 1;  // levels of the tree below and with this node
  std::string letters;     // a call's argument kinds as parsed
  int32_t nOverload = -1;  // a call's overload bound when parsed; -1: bound when it runs
};
using QuibExprPtr = std::unique_ptr<QuibExpr>;

/// A string made by `+` must stay shorter than this.
constexpr size_t kQuibExprMaxStringValue = 2046;

/// Levels a text may nest (parentheses, list literals, blocks, chains of operators) before the
/// statement is given up: deeper texts would run the machine stack out.
constexpr int32_t kQuibMaxNesting = 1000;
/// Raised when a text nests deeper than kQuibMaxNesting; the statement loop catches it.
class QuibNestingError : public std::runtime_error {
 public:
  QuibNestingError() : std::runtime_error("script nesting too deep") {}
};
/// Counts one level of the parser's nesting while it lives.
class QuibNestingGuard {
 public:
  QuibNestingGuard();
  ~QuibNestingGuard();
  QuibNestingGuard(const QuibNestingGuard&) = delete;
  QuibNestingGuard& operator=(const QuibNestingGuard&) = delete;
};

/// Makes a node built outside the parser part of the tree: its depth is counted, and a tree
/// deeper than the bound is refused (QuibNestingError).
QuibExprPtr QuibFinishNode(QuibExprPtr node);
/// The index and pointer index of a variable node, evaluated.
[[nodiscard]] int QuibEvalPlace(const QuibExpr& node, double& index,
                                std::optional<double>& pointerIndex);

/// The list keyword a name stands for, or false.
bool QuibFindListKeyword(std::string_view name, QuibListKeyword& keyword);
/// True when the token can start an expression.
bool QuibCanStartExpression(const QuibToken& token);
/// Parses an expression from the current token; null when none parses (the errors met inside,
/// such as a missing ')', are recorded; the caller records its own).
QuibExprPtr QuibParseExpression();
/// The static kind of an expression: 0 and the kind (kUndefined when known only at run time),
/// or a nonzero failure that the calling statement turns into its own syntax error.
int QuibStaticKind(const QuibExpr* node, QuibValueKind& kind);
/// The variable a variable node refers to (null when it is gone).
QuibVariable* QuibExprVariable(const QuibExpr& node);

/// Evaluates one node: 0 and the value with its kind, or an error status.
[[nodiscard]] int qeEvalExp(const QuibExpr* node, QuibValue& value);
/// Evaluates a list literal element by element.
[[nodiscard]] int qeEvalListExp(const QuibExpr& node, QuibList& list);
/// Evaluates the index and the pointer index of a variable node as numbers.
[[nodiscard]] int QuibEvalPlace(const QuibExpr& node, double& index,
                                std::optional<double>& pointerIndex);
/// A number from a node that needs no value built on the way (a literal, a number variable
/// without read handlers, a sign or an operator on such nodes): true with the number, or with
/// the error status; false for any other node, with nothing run that has an effect, so that
/// the general evaluator answers it from the start.
bool QuibTryEvalNumber(const QuibExpr* node, double& number, int& status);
/// Evaluates a node that must give a number: 0 and the number, or an error status (execution
/// error 10 for a value of another kind).
[[nodiscard]] int QuibEvalToNumber(const QuibExpr* node, double& number);
/// Evaluates and requires a kind: execution error 10 for another.
[[nodiscard]] int QuibEvalAs(const QuibExpr* node, QuibValueKind kind, QuibValue& value);
/// The element of `list` that follows the key element equal to `key`: 0, or execution error
/// 20 (a key without a value), 21 (no such key) or 10 (a key neither number nor string).
[[nodiscard]] int QuibFindAssociation(QuibList& list, const QuibValue& key, QuibValue*& found);

/// 1 when the text matches the pattern (`*` any run, `%` any one character, letters a to z
/// taken as upper case), else 0.
int qfWildcardMatch(std::string_view pattern, std::string_view text);
/// Writes an expression to the standard output stream, as diagnostics show it.
void QuibPrintExpression(const QuibExpr* node);
/// The text QuibPrintExpression writes.
std::string QuibExpressionText(const QuibExpr* node);
