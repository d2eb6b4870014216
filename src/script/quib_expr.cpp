/*
 * Turns expressions of the Quib language into trees, checks their kinds before a run, evaluates
 * them and writes them back as text. Parsing reads the interpreter's current token and goes down
 * by binding level, from `? :` through the infix and prefix operators to single operands, and
 * gives null when no expression could be read. Evaluation starts at qeEvalExp, which hands each
 * form to its own function; statuses travel back as return values, with 0 for success. Plain
 * numeric trees take a shorter path through QuibTryEvalNumber first. Variables are found by index
 * in the interpreter state at each use, so a tree stores no pointer to them.
 */
#include "script/quib_expr.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "script/quib_builtins.h"
#include "script/quib_errors.h"
#include "script/quib_state.h"
#include "script/quib_subroutines.h"

namespace {

// Truth and numeric equality of the language.
constexpr double kQuibExprTolerance = 0.001;
// The reference is to the token slot of the interpreter state, which QuibExprNext refills.
// Whatever a node needs from a token has to be copied out before moving on.
QuibToken& QuibExprTok() { return QuibGetState().input.token; }
void QuibExprNext() { QuibNextToken(); }
int QuibExprExecError(int error) { return QuibExecStatus(error); }

// Writes by length, so a `%` in the text has no special meaning and a zero byte does not cut the
// text short.
void WriteStdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Every node is made through here: a tree deeper than the bound is refused while it is built,
// so that evaluating, printing and releasing it never run the stack out.
QuibExprPtr Finish(QuibExprPtr node) {
  // Depth is one more than the deepest child: in `(1 + 2) * 3` the sum lies one level above its
  // numbers and the product one above the sum. The three fixed children may be null, but an entry
  // of `elements` must not be.
  int32_t depth = 0;
  for (const QuibExpr* child : {node->left.get(), node->right.get(), node->third.get()}) {
    if (child && child->nDepth > depth) depth = child->nDepth;
  }
  for (const QuibExprPtr& element : node->elements) {
    if (element->nDepth > depth) depth = element->nDepth;
  }
  node->nDepth = depth + 1;
  // A flat chain counts too: the loop in ParseInfix makes `1 + 1 + 1 + ...` one level deeper with
  // each operator without recursing, so the nesting guard of QuibParseExpression does not notice
  // it. The throw releases the refused node and its children through their owning pointers.
  if (node->nDepth > kQuibMaxNesting) throw QuibNestingError();
  return node;
}

// Sets the form and nothing else; the caller fills in the children and then passes the node to
// Finish, which needs them in place to work out the depth.
QuibExprPtr MakeNode(QuibExprForm form) {
  auto node = std::make_unique<QuibExpr>();
  node->form = form;
  return node;
}

struct KeywordName {
  const char* name;
  QuibListKeyword keyword;
};
constexpr KeywordName kListKeywords[] = {
    {"car", QuibListKeyword::kCar},           {"cdr", QuibListKeyword::kCdr},
    {"null", QuibListKeyword::kNull},         {"atom", QuibListKeyword::kAtom},
    {"islist", QuibListKeyword::kIsList},     {"isnum", QuibListKeyword::kIsNum},
    {"isstring", QuibListKeyword::kIsString}, {"ispointer", QuibListKeyword::kIsPointer},
};

// Binding levels of the infix operators, lowest first; -1 for any other token.
int InfixLevel(QuibTokenKind kind) {
  switch (kind) {
    case QuibTokenKind::kOr:
      return 0;
    case QuibTokenKind::kAnd:
      return 1;
    case QuibTokenKind::kGreater:
    case QuibTokenKind::kLess:
    case QuibTokenKind::kGreaterEqual:
    case QuibTokenKind::kLessEqual:
    case QuibTokenKind::kEqual:
    case QuibTokenKind::kNotEqual:
    case QuibTokenKind::kMatch:
      return 2;
    case QuibTokenKind::kPlus:
    case QuibTokenKind::kMinus:
      return 3;
    case QuibTokenKind::kTimes:
    case QuibTokenKind::kDivide:
      return 4;
    default:
      return -1;
  }
}

// Declared ahead because the grammar is circular: a parenthesis, a list or an index inside an
// operand leads back to a whole expression.
QuibExprPtr ParsePrimary();

// The chain groups to the left: `a :: b :: c` looks up `b` in `a`, then `c` in what that gave.
// Keys are single operands, so a negative key needs parentheses, as in `a :: (-1)`.
QuibExprPtr ParseAssociationChain() {
  QuibExprPtr left = ParsePrimary();
  if (!left) return nullptr;
  while (QuibExprTok().kind == QuibTokenKind::kAssociation) {
    QuibExprNext();
    QuibExprPtr right = ParsePrimary();
    if (!right) return nullptr;
    QuibExprPtr node = MakeNode(QuibExprForm::kAssociation);
    node->left = std::move(left);
    node->right = std::move(right);
    left = Finish(std::move(node));
  }
  return left;
}

// One prefix operator at most: `- -1` does not parse.
QuibExprPtr ParsePrefix() {
  // The operand is a whole association chain, so `-a :: b` negates the value found, while `-a * b`
  // multiplies the negated `a`, because this runs below the infix operators.
  const QuibTokenKind kind = QuibExprTok().kind;
  if (kind != QuibTokenKind::kPlus && kind != QuibTokenKind::kMinus &&
      kind != QuibTokenKind::kNot && kind != QuibTokenKind::kAmpersand) {
    return ParseAssociationChain();
  }
  QuibExprNext();
  QuibExprPtr operand = ParseAssociationChain();
  if (!operand) return nullptr;
  QuibExprPtr node = MakeNode(QuibExprForm::kPrefix);
  node->op = kind;
  node->left = std::move(operand);
  return Finish(std::move(node));
}

// Reads operators that bind at least as tightly as `minLevel`. For `1 + 2 * 3` the `+` (level 3)
// asks for a right side from level 4 up, which takes in `2 * 3` before the sum is built.
QuibExprPtr ParseInfix(int minLevel) {
  QuibExprPtr left = ParsePrefix();
  if (!left) return nullptr;
  for (;;) {
    const int level = InfixLevel(QuibExprTok().kind);
    // A token that is no infix operator has level -1, below any `minLevel` used here, so it ends
    // the loop and stays unread for the caller.
    if (level < minLevel) return left;
    const QuibTokenKind op = QuibExprTok().kind;
    QuibExprNext();
    // Asking for one level more on the right makes equal operators group to the left: in `10 - 4 -
    // 3` the right side of the first minus stops at the second one, which gives (10 - 4) - 3 = 3,
    // not 9.
    QuibExprPtr right = ParseInfix(level + 1);
    if (!right) return nullptr;
    QuibExprPtr node = MakeNode(QuibExprForm::kInfix);
    node->op = op;
    node->left = std::move(left);
    node->right = std::move(right);
    left = Finish(std::move(node));
  }
}

// The variable must already be in its table, since its declared size and type decide which
// brackets may follow. `left` receives the index into an array, `right` the index through a
// pointer: `a[1][2]` on an array of pointers fills both, `p[2]` on a single pointer fills `right`
// alone.
QuibExprPtr ParseVariable() {
  QuibExprPtr node = MakeNode(QuibExprForm::kVariable);
  node->nVariable = QuibExprTok().nIndex;
  node->bLocal = QuibExprTok().bLocal;
  node->text = QuibExprTok().text;
  QuibVariable* variable = QuibExprVariable(*node);
  if (!variable) return nullptr;
  QuibExprNext();
  // An array has to be indexed here: its bare name is refused with syntax error 36. A variable
  // with high index 0 takes no array index, so a bracket after it can belong only to the pointer
  // part below.
  if (variable->GetHighIndex() > 0) {
    if (QuibExprTok().kind != QuibTokenKind::kLBracket) {
      QuibRecordError(QuibErrorClass::kSyntax, 36, node->text);
      return nullptr;
    }
    QuibExprNext();
    node->left = QuibParseExpression();
    if (!node->left) return nullptr;
    if (QuibExprTok().kind != QuibTokenKind::kRBracket) {
      QuibRecordError(QuibErrorClass::kSyntax, 35);
      return nullptr;
    }
    QuibExprNext();
  }
  if (variable->GetType() == QuibStorageType::kPointer &&
      QuibExprTok().kind == QuibTokenKind::kLBracket) {
    // Indexing through a pointer needs a known pointed type; a pointer to an untyped variable is
    // refused while parsing.
    if (variable->GetPointedType() == QuibStorageType::kVar) {
      QuibRecordError(QuibErrorClass::kSyntax, 55);
      return nullptr;
    }
    QuibExprNext();
    node->right = QuibParseExpression();
    if (!node->right) return nullptr;
    if (QuibExprTok().kind != QuibTokenKind::kRBracket) {
      QuibRecordError(QuibErrorClass::kSyntax, 35);
      return nullptr;
    }
    QuibExprNext();
  }
  return Finish(std::move(node));
}

QuibExprPtr ParseList() {
  QuibExprNext();
  QuibExprPtr node = MakeNode(QuibExprForm::kList);
  // `{}` is tested before the loop because the loop demands an element after the brace and after
  // each separator. For the same reason `{1, }` is refused with error 57.
  if (QuibExprTok().kind == QuibTokenKind::kRBrace) {
    QuibExprNext();
    return Finish(std::move(node));
  }
  for (;;) {
    QuibExprPtr element = QuibParseExpression();
    if (!element) {
      QuibRecordError(QuibErrorClass::kSyntax, 57);
      return nullptr;
    }
    node->elements.push_back(std::move(element));
    // Comma and colon separate elements alike, so `{"a" : 1, "b" : 2}` is the flat list of four
    // elements that QuibFindAssociation walks in pairs. The colon of a conditional is taken by
    // QuibParseExpression before this test sees it.
    if (QuibExprTok().kind == QuibTokenKind::kComma ||
        QuibExprTok().kind == QuibTokenKind::kColon) {
      QuibExprNext();
      continue;
    }
    if (QuibExprTok().kind == QuibTokenKind::kRBrace) {
      QuibExprNext();
      return Finish(std::move(node));
    }
    QuibRecordError(QuibErrorClass::kSyntax, 57);
    return nullptr;
  }
}

QuibExprPtr ParsePrimary() {
  // `token` refers to the live slot, so each case below copies its number, text or address before
  // it calls QuibExprNext.
  QuibToken& token = QuibExprTok();
  switch (token.kind) {
    case QuibTokenKind::kLParen: {
      QuibExprNext();
      QuibExprPtr inner = QuibParseExpression();
      if (!inner) return nullptr;
      if (QuibExprTok().kind != QuibTokenKind::kRParen) {
        QuibRecordError(QuibErrorClass::kSyntax, 13);
        return nullptr;
      }
      QuibExprNext();
      // Parentheses leave no node behind; the grouping survives in the shape of the tree alone.
      return inner;
    }
    case QuibTokenKind::kLBrace:
      return ParseList();
    case QuibTokenKind::kInteger: {
      QuibExprPtr node = MakeNode(QuibExprForm::kNumber);
      node->dNumber = token.nInteger;
      QuibExprNext();
      return node;
    }
    case QuibTokenKind::kReal: {
      QuibExprPtr node = MakeNode(QuibExprForm::kNumber);
      node->dNumber = token.dReal;
      QuibExprNext();
      return node;
    }
    case QuibTokenKind::kString: {
      QuibExprPtr node = MakeNode(QuibExprForm::kString);
      node->text = token.text;
      QuibExprNext();
      return node;
    }
    case QuibTokenKind::kAddress: {
      QuibExprPtr node = MakeNode(QuibExprForm::kAddress);
      node->nAddress = token.nAddress;
      QuibExprNext();
      return node;
    }
    case QuibTokenKind::kName:
      break;
    default:
      // The token stays unread and no error is recorded at this point, so the caller can decide
      // what a missing operand means.
      return nullptr;
  }
  if (token.nameClass == QuibNameClass::kVariable) return ParseVariable();
  if (token.nameClass == QuibNameClass::kBuiltin) return QuibParseBuiltinCall();
  if (token.nameClass == QuibNameClass::kSubroutine ||
      (token.nameClass == QuibNameClass::kKeyword && QuibSameName(token.text, "fcall"))) {
    QuibExprPtr call =
        token.nameClass == QuibNameClass::kSubroutine ? QuibParseCall() : QuibParseFcall();
    return call ? Finish(std::move(call)) : nullptr;
  }
  if (token.nameClass == QuibNameClass::kConstant) {
    // A constant is replaced by its value while parsing: the tree holds a plain number or string
    // node and no longer refers to the constant table.
    const QuibConstant& constant = QuibGetState().constants[static_cast<size_t>(token.nIndex)];
    QuibExprPtr node;
    if (constant.kind == QuibValueKind::kNumber) {
      node = MakeNode(QuibExprForm::kNumber);
      node->dNumber = constant.dValue;
    } else {
      node = MakeNode(QuibExprForm::kString);
      node->text = constant.text;
    }
    QuibExprNext();
    return node;
  }
  QuibListKeyword keyword;
  if (token.nameClass == QuibNameClass::kKeyword && QuibFindListKeyword(token.text, keyword)) {
    QuibExprNext();
    // The operand is a single primary, so `car x + 1` adds 1 to `car x`, and `car cdr x` works
    // because a keyword is itself a primary. A sign after the keyword needs parentheses.
    QuibExprPtr operand = ParsePrimary();
    if (!operand) return nullptr;
    QuibExprPtr node = MakeNode(QuibExprForm::kKeyword);
    node->keyword = keyword;
    node->left = std::move(operand);
    return Finish(std::move(node));
  }
  return nullptr;
}

// Kinds as table rows and columns: unknown, number, string, list, pointer.
int KindColumn(QuibValueKind kind) {
  switch (kind) {
    case QuibValueKind::kNumber:
      return 1;
    case QuibValueKind::kString:
      return 2;
    case QuibValueKind::kList:
      return 3;
    case QuibValueKind::kPointer:
      return 4;
    default:
      return 0;
  }
}

// The letter `u` takes the default: the kind is known at run time only. The caller has to sort out
// `x` first, because here it would look the same as `u`.
QuibValueKind KindFromLetter(char letter) {
  switch (letter) {
    case 'n':
      return QuibValueKind::kNumber;
    case 's':
      return QuibValueKind::kString;
    case 'l':
      return QuibValueKind::kList;
    case 'p':
      return QuibValueKind::kPointer;
    default:
      return QuibValueKind::kUndefined;
  }
}

// Rows: left kind; columns: right kind; x refused.
constexpr const char* kArithmeticTable[5] = {"uuxxu", "unxxn", "xxxxx", "xxxxx", "unxxx"};
// Row 1, column 2 holds `s`: a number plus a string gives a string. Lists join only with lists,
// and a pointer is refused on either side, even against an unknown kind.
constexpr const char* kPlusTable[5] = {"uuuux", "unsxx", "ussxx", "uxxlx", "xxxxx"};
// Comparisons give a number. Strings compare with strings, and numbers and pointers with each
// other; a list is refused even against an unknown kind.
constexpr const char* kCompareTable[5] = {"uuuxu", "unxxn", "uxnxx", "xxxxx", "unxxn"};

// `pointed` asks for the kind behind a pointer instead of the pointer itself. An untyped variable
// stays undefined, and storage types not listed count as numbers.
QuibValueKind StorageKind(const QuibVariable& variable, bool pointed) {
  QuibStorageType type = variable.GetType();
  if (pointed && type == QuibStorageType::kPointer) type = variable.GetPointedType();
  switch (type) {
    case QuibStorageType::kChar:
    case QuibStorageType::kString:
      return QuibValueKind::kString;
    case QuibStorageType::kList:
      return QuibValueKind::kList;
    case QuibStorageType::kPointer:
      return QuibValueKind::kPointer;
    case QuibStorageType::kVar:
      return QuibValueKind::kUndefined;
    default:
      return QuibValueKind::kNumber;
  }
}

// An unknown kind passes the check made before a run; evaluation tests the real value later.
bool QuibExprNumberOrUnknown(QuibValueKind kind) {
  return kind == QuibValueKind::kNumber || kind == QuibValueKind::kUndefined;
}

bool IsTrue(double value) { return std::fabs(value) >= kQuibExprTolerance; }

// An operator on two numbers, as Infix answers it: 0 and the result, or an error status.
int NumberInfix(QuibTokenKind op, double x, double y, double& r) {
  switch (op) {
    case QuibTokenKind::kPlus:
      r = x + y;
      return 0;
    case QuibTokenKind::kMinus:
      r = x - y;
      return 0;
    case QuibTokenKind::kTimes:
      r = x * y;
      return 0;
    case QuibTokenKind::kDivide:
      // The divisor is tested with the same tolerance, so `1 / 0.0005` gives execution error 2
      // although the divisor is not exactly 0. `r` is left as it was.
      if (std::fabs(y) < kQuibExprTolerance) return QuibExprExecError(2);
      r = x / y;
      return 0;
    case QuibTokenKind::kAnd:
      r = IsTrue(x) && IsTrue(y) ? 1 : 0;
      return 0;
    case QuibTokenKind::kOr:
      r = IsTrue(x) || IsTrue(y) ? 1 : 0;
      return 0;
    // The order comparisons are exact while equality has a tolerance, so for 1 and 1.0005 both `<`
    // and `==` give 1.
    case QuibTokenKind::kLess:
      r = x < y ? 1 : 0;
      return 0;
    case QuibTokenKind::kGreater:
      r = x > y ? 1 : 0;
      return 0;
    case QuibTokenKind::kLessEqual:
      r = x <= y ? 1 : 0;
      return 0;
    case QuibTokenKind::kGreaterEqual:
      r = x >= y ? 1 : 0;
      return 0;
    case QuibTokenKind::kEqual:
      r = std::fabs(x - y) < kQuibExprTolerance ? 1 : 0;
      return 0;
    case QuibTokenKind::kNotEqual:
      r = std::fabs(x - y) >= kQuibExprTolerance ? 1 : 0;
      return 0;
    default:  // `~=` matches texts only
      r = 0;
      return 0;
  }
}

}  // namespace

// Evaluates a purely numeric tree without building any QuibValue. False means the tree is not for
// this path and the caller must evaluate it the general way; true means it is done, and `status`
// tells whether it succeeded. Callers must look at `status` before using `number`, because an
// error such as a division by zero also answers true.
bool QuibTryEvalNumber(const QuibExpr* node, double& number, int& status) {
  if (!node) return false;
  switch (node->form) {
    case QuibExprForm::kNumber:
      number = node->dNumber;
      status = 0;
      return true;
    case QuibExprForm::kVariable: {
      // An access through a pointer goes to the general path, as does a variable that
      // QuibTryReadNumber cannot give as a number.
      if (node->right) return false;
      const QuibVariable* variable = QuibExprVariable(*node);
      if (!variable) return false;
      double index = 0;
      if (node->left) {
        if (!QuibTryEvalNumber(node->left.get(), index, status)) return false;
        if (status != 0) return true;
      }
      if (!QuibTryReadNumber(*variable, index, number)) return false;
      status = 0;
      return true;
    }
    case QuibExprForm::kPrefix: {
      if (node->op == QuibTokenKind::kAmpersand) return false;
      if (!QuibTryEvalNumber(node->left.get(), number, status)) return false;
      if (status != 0) return true;
      if (node->op == QuibTokenKind::kMinus)
        number = -number;
      else if (node->op == QuibTokenKind::kNot)
        number = IsTrue(number) ? 0 : 1;
      return true;
    }
    case QuibExprForm::kInfix: {
      double x = 0, y = 0;
      if (!QuibTryEvalNumber(node->left.get(), x, status)) return false;
      if (status != 0) return true;
      // When the right side answers false, the general path evaluates the left side a second time.
      // Forms that run script code, such as calls, must therefore stay in the default branch and
      // be refused before anything has run.
      if (!QuibTryEvalNumber(node->right.get(), y, status)) return false;
      if (status != 0) return true;
      status = NumberInfix(node->op, x, y, number);
      return true;
    }
    default:
      return false;
  }
}

// Tries the numeric path, then evaluates in full and insists on a number; nothing is converted, so
// a string gives an error instead of its numeric reading. On a failure of the full evaluation
// `number` keeps its old value.
int QuibEvalToNumber(const QuibExpr* node, double& number) {
  int status = 0;
  if (QuibTryEvalNumber(node, number, status)) return status;
  QuibValue value;
  if (int failure = QuibEvalAs(node, QuibValueKind::kNumber, value)) return failure;
  number = value.dNumber;
  return 0;
}

namespace {

// Gives a pointer's id as a number, so that it can be compared with a number or another pointer.
// The ids are whole, so the equality tolerance cannot make two different ones equal.
double PointerNumber(const QuibValue& value) {
  return value.kind == QuibValueKind::kPointer ? static_cast<double>(value.nPointer)
                                               : value.dNumber;
}

// Takes two strings, or numbers and pointers in any mix; other pairs give the expression type
// error. String order and equality are case-sensitive, so `"abc" == "ABC"` gives 0 while `"abc" ~=
// "ABC"` gives 1.
int Compare(QuibTokenKind op, const QuibValue& a, const QuibValue& b, QuibValue& result) {
  const bool strings = a.kind == QuibValueKind::kString && b.kind == QuibValueKind::kString;
  const auto numeric = [](const QuibValue& v) {
    return v.kind == QuibValueKind::kNumber || v.kind == QuibValueKind::kPointer;
  };
  bool truth = false;
  if (strings) {
    const int order = a.text.compare(b.text);  // bytes compared as unsigned values
    switch (op) {
      case QuibTokenKind::kLess:
        truth = order < 0;
        break;
      case QuibTokenKind::kGreater:
        truth = order > 0;
        break;
      case QuibTokenKind::kLessEqual:
        truth = order <= 0;
        break;
      case QuibTokenKind::kGreaterEqual:
        truth = order >= 0;
        break;
      case QuibTokenKind::kEqual:
        truth = order == 0;
        break;
      case QuibTokenKind::kNotEqual:
        truth = order != 0;
        break;
      default:
        // Either side may hold the pattern: `"a*" ~= "abc"` and `"abc" ~= "a*"` both give 1.
        truth = qfWildcardMatch(b.text, a.text) != 0 || qfWildcardMatch(a.text, b.text) != 0;
        break;
    }
  } else if (numeric(a) && numeric(b)) {
    // The status can be dropped because the comparisons that Infix sends here cannot fail on
    // numbers; division is the one operator that can. `~=` on two numbers gives 0, not an error.
    double r = 0;
    (void)NumberInfix(op, PointerNumber(a), PointerNumber(b), r);
    truth = r != 0;
  } else {
    return QuibExprExecError(kQuibErrExpressionType);
  }
  result = QuibValue::Number(truth ? 1 : 0);
  return 0;
}

// `a` is the evaluator's own copy of the left side: a text is joined onto it in place.
int Plus(QuibValue& a, const QuibValue& b, QuibValue& result) {
  using K = QuibValueKind;
  // The sum depends on the pair of kinds: numbers add, lists are concatenated, strings are joined,
  // and a number next to a string is turned into text. Other pairs, such as a list and a number,
  // give the expression type error.
  if (a.kind == K::kNumber && b.kind == K::kNumber) {
    result = QuibValue::Number(a.dNumber + b.dNumber);
    return 0;
  }
  if (a.kind == K::kList && b.kind == K::kList) {
    result = QuibValue::List(qfConcatList(a.list, b.list));
    return 0;
  }
  std::string text;
  if (a.kind == K::kString && b.kind == K::kString) {
    // The length is checked before joining, so an overlong result is refused without being built.
    // The limit itself is already too long.
    if (a.text.size() + b.text.size() >= kQuibExprMaxStringValue) return QuibExprExecError(12);
    // `result` is cleared before `a.text` is taken, so the two must be different objects. The swap
    // leaves `a` without its text, which is why the caller cannot use the left side afterwards.
    QuibClearValue(result);
    result.kind = K::kString;
    result.text.swap(a.text);
    result.text += b.text;
    return 0;
  } else if (a.kind == K::kNumber && b.kind == K::kString) {
    // The number passes through a 32-bit integer, so its text has no decimals: `1 + "a"` gives
    // `"1a"`. The two mixed cases differ only in which side comes first.
    text = std::to_string(QuibNumberToInt32(a.dNumber)) + b.text;
  } else if (a.kind == K::kString && b.kind == K::kNumber) {
    text = a.text + std::to_string(QuibNumberToInt32(b.dNumber));
  } else {
    return QuibExprExecError(kQuibErrExpressionType);
  }
  if (text.size() >= kQuibExprMaxStringValue) return QuibExprExecError(12);
  QuibClearValue(result);
  result.kind = K::kString;
  result.text = std::move(text);
  return 0;
}

// Tests the kinds of the actual values, since the check before the run lets unknown kinds through.
// Operators not listed go to Compare.
[[gnu::noinline]] int Infix(QuibTokenKind op, QuibValue& a, const QuibValue& b,
                              QuibValue& result) {
  switch (op) {
    case QuibTokenKind::kPlus:
      return Plus(a, b, result);
    case QuibTokenKind::kMinus:
    case QuibTokenKind::kTimes:
    case QuibTokenKind::kDivide:
    case QuibTokenKind::kAnd:
    case QuibTokenKind::kOr: {
      if (a.kind != QuibValueKind::kNumber || b.kind != QuibValueKind::kNumber) {
        return QuibExprExecError(kQuibErrExpressionType);
      }
      double r = 0;
      if (int status = NumberInfix(op, a.dNumber, b.dNumber, r)) return status;
      QuibSetNumber(result, r);
      return 0;
    }
    default:
      return Compare(op, a, b, result);
  }
}

namespace {

// car, null and atom of a plain list variable read the list where it lies: a walk down a long
// list costs no copy of it at each step. False when the operand is anything else.
bool KeywordOfListVariable(const QuibExpr& node, QuibValue& value) {
  // The caller makes sure that `node.left` is set. An indexed variable is refused here, because
  // its value is an element and not the whole variable.
  const QuibExpr& operand = *node.left;
  if (operand.form != QuibExprForm::kVariable || operand.left || operand.right) return false;
  if (node.keyword != QuibListKeyword::kCar && node.keyword != QuibListKeyword::kNull &&
      node.keyword != QuibListKeyword::kAtom)
    return false;
  QuibVariable* variable = QuibExprVariable(operand);
  // A variable with read handlers, or one without a list of its own, is left to the general
  // evaluation.
  if (!variable || !variable->HoldsOwnList() || !variable->ReadHandlersEmpty()) return false;
  // This is a view into the variable's storage, so the first element is copied out and not moved;
  // moving it would change the variable.
  const std::span<const QuibValue> list = variable->ListView();
  if (node.keyword == QuibListKeyword::kCar)
    value = list.empty() ? QuibValue::List({}) : list.front();
  else if (node.keyword == QuibListKeyword::kNull)
    value = QuibValue::Number(list.empty() ? 1 : 0);
  else
    value = QuibValue::Number(list.size() == 1 && list.front().kind != QuibValueKind::kList ? 1 : 0);
  return true;
}

}  // namespace

int QuibExprKeyword(const QuibExpr& node, QuibValue& value) {
  // A false answer leaves `value` untouched, and the operand is then evaluated into a copy that
  // the cases below may take apart.
  if (node.left && KeywordOfListVariable(node, value)) return 0;
  QuibValue operand;
  if (int status = qeEvalExp(node.left.get(), operand)) return status;
  const auto flag = [&](bool truth) {
    value = QuibValue::Number(truth ? 1 : 0);
    return 0;
  };
  switch (node.keyword) {
    case QuibListKeyword::kIsList:
      return flag(operand.kind == QuibValueKind::kList);
    case QuibListKeyword::kIsNum:
      return flag(operand.kind == QuibValueKind::kNumber);
    case QuibListKeyword::kIsString:
      return flag(operand.kind == QuibValueKind::kString);
    case QuibListKeyword::kIsPointer:
      return flag(operand.kind == QuibValueKind::kPointer);
    default:
      break;
  }
  // The four `is...` keywords accept any kind and have returned by now; car, cdr, null and atom
  // need a list.
  if (operand.kind != QuibValueKind::kList) return QuibExprExecError(kQuibErrExpressionType);
  QuibList& list = operand.list;
  switch (node.keyword) {
    case QuibListKeyword::kCar:
      if (list.empty()) {
        // `car` of an empty list is an empty list and not an error, so `null car {}` gives 1.
        value = QuibValue::List({});
      } else {
        value = std::move(list.front());
      }
      return 0;
    case QuibListKeyword::kCdr:
      // The test is needed because erasing at the start of an empty vector is undefined. `cdr` of
      // `{}` is `{}` again, so a walk down a list has to stop on `null`.
      if (!list.empty()) list.erase(list.begin());
      value = QuibValue::List(std::move(list));
      return 0;
    case QuibListKeyword::kNull:
      return flag(list.empty());
    default:  // atom
      // True for a list of exactly one element that is not itself a list: `{5}` gives 1, `{}` and
      // `{{5}}` give 0.
      return flag(list.size() == 1 && list.front().kind != QuibValueKind::kList);
  }
}

// The value is narrowed to single precision first, then written with six decimals, so 2 becomes
// `2.000000`. From 1e30 up, and for infinities and NaN, `%g` is used; this also keeps the text
// well within the buffer.
std::string QuibExprNumberText(double value) {
  char buffer[64];
  const double single = static_cast<double>(QuibNumberToFloat(value));
  if (std::isfinite(single) && std::fabs(single) < 1e30) {
    std::snprintf(buffer, sizeof buffer, "%f", single);
  } else {
    std::snprintf(buffer, sizeof buffer, "%g", single);
  }
  return buffer;
}

// `&` has no text here and would come out as `?`; QuibExpressionText handles it before asking.
const char* OperatorText(QuibTokenKind op) {
  switch (op) {
    case QuibTokenKind::kPlus:
      return "+";
    case QuibTokenKind::kMinus:
      return "-";
    case QuibTokenKind::kTimes:
      return "*";
    case QuibTokenKind::kDivide:
      return "/";
    case QuibTokenKind::kAnd:
      return "&&";
    case QuibTokenKind::kOr:
      return "||";
    case QuibTokenKind::kGreater:
      return ">";
    case QuibTokenKind::kLess:
      return "<";
    case QuibTokenKind::kGreaterEqual:
      return ">=";
    case QuibTokenKind::kLessEqual:
      return "<=";
    case QuibTokenKind::kEqual:
      return "==";
    case QuibTokenKind::kNotEqual:
      return "!=";
    case QuibTokenKind::kMatch:
      return "~=";
    case QuibTokenKind::kNot:
      return "!";
    default:
      return "?";
  }
}

}  // namespace

// Gives code outside this file access to the depth bound for the nodes it builds.
QuibExprPtr QuibFinishNode(QuibExprPtr node) { return Finish(std::move(node)); }

QuibNestingGuard::QuibNestingGuard() {
  // The count is taken back before the throw because the destructor does not run for an object
  // whose constructor threw. Without that, each refused expression would leave the depth one too
  // high for good.
  if (++QuibGetState().nNestingDepth > kQuibMaxNesting) {
    --QuibGetState().nNestingDepth;
    throw QuibNestingError();
  }
}

QuibNestingGuard::~QuibNestingGuard() { --QuibGetState().nNestingDepth; }

// The comparison is left to QuibSameName, the same test used for `fcall`. When the name is not
// found, `keyword` stays unset and must not be read.
bool QuibFindListKeyword(std::string_view name, QuibListKeyword& keyword) {
  for (const KeywordName& row : kListKeywords) {
    if (QuibSameName(row.name, name)) {
      keyword = row.keyword;
      return true;
    }
  }
  return false;
}

// Looks at the token without consuming it. The cases mirror what ParsePrefix and ParsePrimary
// accept first, so a new kind of operand has to be added here as well. A true answer does not
// promise that the rest will parse.
bool QuibCanStartExpression(const QuibToken& token) {
  switch (token.kind) {
    case QuibTokenKind::kPlus:
    case QuibTokenKind::kMinus:
    case QuibTokenKind::kNot:
    case QuibTokenKind::kAmpersand:
    case QuibTokenKind::kLParen:
    case QuibTokenKind::kLBrace:
    case QuibTokenKind::kInteger:
    case QuibTokenKind::kReal:
    case QuibTokenKind::kString:
    case QuibTokenKind::kAddress:
      return true;
    case QuibTokenKind::kName: {
      if (token.nameClass == QuibNameClass::kVariable ||
          token.nameClass == QuibNameClass::kConstant ||
          token.nameClass == QuibNameClass::kSubroutine ||
          token.nameClass == QuibNameClass::kBuiltin) {
        return true;
      }
      if (token.nameClass == QuibNameClass::kKeyword && QuibSameName(token.text, "fcall")) {
        return true;
      }
      QuibListKeyword keyword;
      return token.nameClass == QuibNameClass::kKeyword && QuibFindListKeyword(token.text, keyword);
    }
    default:
      return false;
  }
}

QuibExprPtr QuibParseExpression() {
  // Parentheses, list elements and indices come back through this function, so the guard bounds
  // the recursion of the parser itself, before there is a tree for Finish to measure.
  QuibNestingGuard guard;
  QuibExprPtr condition = ParseInfix(0);
  if (!condition || QuibExprTok().kind != QuibTokenKind::kQuestion) return condition;
  QuibExprNext();
  // The condition and both branches are read without a conditional of their own. In `a ? b : c ? d
  // : e` the second `?` is left unread; a nested conditional needs parentheses.
  QuibExprPtr then = ParseInfix(0);
  if (!then) return nullptr;
  if (QuibExprTok().kind != QuibTokenKind::kColon) {
    QuibRecordError(QuibErrorClass::kSyntax, 6);
    return nullptr;
  }
  QuibExprNext();
  QuibExprPtr otherwise = ParseInfix(0);
  if (!otherwise) return nullptr;
  QuibExprPtr node = MakeNode(QuibExprForm::kConditional);
  node->left = std::move(condition);
  node->right = std::move(then);
  node->third = std::move(otherwise);
  return Finish(std::move(node));
}

// The table is looked up anew at each call, so the same node refers to whichever locals are
// current. The table owns the variable; null is given for an index outside it.
QuibVariable* QuibExprVariable(const QuibExpr& node) {
  QuibState& s = QuibGetState();
  auto& table = node.bLocal ? s.locals : s.globals;
  if (node.nVariable < 0 || static_cast<size_t>(node.nVariable) >= table.size()) return nullptr;
  return table[static_cast<size_t>(node.nVariable)].get();
}

// Works out the kind of a tree without running it. It answers 0 when the kinds fit, 1 for a
// missing node, 2 for kinds that clash and 3 for a variable that is not there. With 0, an
// undefined `kind` means that the kind shows only at run time.
int QuibStaticKind(const QuibExpr* node, QuibValueKind& kind) {
  using K = QuibValueKind;
  kind = K::kUndefined;
  if (!node) return 1;
  switch (node->form) {
    case QuibExprForm::kNumber:
      kind = K::kNumber;
      return 0;
    case QuibExprForm::kString:
      kind = K::kString;
      return 0;
    case QuibExprForm::kAddress:
      kind = K::kPointer;
      return 0;
    case QuibExprForm::kList:
      // The elements are checked for faults inside them, but their kinds may differ from one
      // another.
      for (const QuibExprPtr& element : node->elements) {
        K ignored;
        if (int failure = QuibStaticKind(element.get(), ignored)) return failure;
      }
      kind = K::kList;
      return 0;
    case QuibExprForm::kVariable: {
      const QuibVariable* variable = QuibExprVariable(*node);
      if (!variable) return 3;
      // Both indices, into the array and through the pointer, must be numbers or of unknown kind.
      for (const QuibExpr* index : {node->left.get(), node->right.get()}) {
        if (!index) continue;
        K indexKind;
        if (int failure = QuibStaticKind(index, indexKind)) return failure;
        if (!QuibExprNumberOrUnknown(indexKind)) return 2;
      }
      kind = StorageKind(*variable, node->right != nullptr);
      return 0;
    }
    case QuibExprForm::kPrefix: {
      if (node->op == QuibTokenKind::kAmpersand) {
        // An address can be taken of a variable only, with or without indices: `&a[2]` passes,
        // `&(a + 1)` gives 2.
        if (node->left->form != QuibExprForm::kVariable) return 2;
        K ignored;
        if (int failure = QuibStaticKind(node->left.get(), ignored)) return failure;
        kind = K::kPointer;
        return 0;
      }
      K operand;
      if (int failure = QuibStaticKind(node->left.get(), operand)) return failure;
      if (!QuibExprNumberOrUnknown(operand)) return 2;
      kind = K::kNumber;
      return 0;
    }
    case QuibExprForm::kInfix: {
      K a, b;
      if (int failure = QuibStaticKind(node->left.get(), a)) return failure;
      if (int failure = QuibStaticKind(node->right.get(), b)) return failure;
      // Binding level 2 holds exactly the comparisons. For `"a" + 1` the plus table gives `s` in
      // row 2, column 1; for `"a" * 1` the arithmetic table gives `x`, and the tree is refused.
      const char* const* table = node->op == QuibTokenKind::kPlus ? kPlusTable
                                 : InfixLevel(node->op) == 2      ? kCompareTable
                                                                  : kArithmeticTable;
      const char letter = table[KindColumn(a)][KindColumn(b)];
      if (letter == 'x') return 2;
      kind = KindFromLetter(letter);
      return 0;
    }
    case QuibExprForm::kConditional: {
      K condition, then, otherwise;
      if (int failure = QuibStaticKind(node->left.get(), condition)) return failure;
      if (!QuibExprNumberOrUnknown(condition)) return 2;
      if (int failure = QuibStaticKind(node->right.get(), then)) return failure;
      if (int failure = QuibStaticKind(node->third.get(), otherwise)) return failure;
      // The branches have to agree only when the condition is surely a number and both kinds are
      // known: `1 ? 2 : "a"` is refused. In all other cases the kind stays unknown, even if both
      // branches are numbers.
      if (condition == K::kNumber && then != K::kUndefined && otherwise != K::kUndefined) {
        if (then != otherwise) return 2;
        kind = then;
      }
      return 0;
    }
    case QuibExprForm::kAssociation: {
      K ignored;
      if (int failure = QuibStaticKind(node->left.get(), ignored)) return failure;
      // What a list holds under a key is not known before the run, so `kind` stays undefined; the
      // kind of the left side is tested in EvalAssociationNode.
      return QuibStaticKind(node->right.get(), ignored);
    }
    case QuibExprForm::kCall:
    case QuibExprForm::kFcall:
      // Checked when the call was read; what a subroutine gives is known when it runs.
      return 0;
    case QuibExprForm::kBuiltinCall:
      // The arguments were checked when the call was read.
      kind = QuibFunctionAt(node->nVariable).resultKind;
      return 0;
    case QuibExprForm::kKeyword: {
      K ignored;
      if (int failure = QuibStaticKind(node->left.get(), ignored)) return failure;
      // `cdr` gives a list, `car` may give any kind and stays undefined, and the others answer 1
      // or 0.
      if (node->keyword == QuibListKeyword::kCdr)
        kind = K::kList;
      else if (node->keyword != QuibListKeyword::kCar)
        kind = K::kNumber;
      return 0;
    }
  }
  return 3;
}

namespace {

// Each form with values of its own is evaluated in a function of its own: the evaluator
// recurses through subroutine calls, and a frame holding the locals of every form would
// take that much more machine stack at each level.

[[gnu::noinline]] int EvalListNode(const QuibExpr& node, QuibValue& value) {
  QuibList list;
  // With nested lists each level adds its own message on the way out, after the one qeEvalListExp
  // writes for the failing element.
  if (int status = qeEvalListExp(node, list)) {
    WriteStdout("qeEvalExp : ERREUR Retour qeEvalListExp = " + std::to_string(status) + "\n");
    return status;
  }
  value = QuibValue::List(std::move(list));
  return 0;
}

[[gnu::noinline]] int EvalVariableNode(const QuibExpr& node, QuibValue& value) {
  double number = 0;
  int status = 0;
  if (QuibTryEvalNumber(&node, number, status)) {
    if (status == 0) QuibSetNumber(value, number);
    return status;
  }
  QuibVariable* variable = QuibExprVariable(node);
  if (!variable) return QuibExprExecError(kQuibErrUntyped);
  double index = 0;
  // Stays empty unless the node has an index through a pointer, which is how QuibReadVariable can
  // tell `p` from `p[0]`.
  std::optional<double> pointerIndex;
  if (int status = QuibEvalPlace(node, index, pointerIndex)) return status;
  return QuibReadVariable(*variable, index, pointerIndex, value);
}

[[gnu::noinline]] int EvalPrefixNode(const QuibExpr& node, QuibValue& value) {
  if (node.op == QuibTokenKind::kAmpersand) {
    QuibVariable* variable =
        node.left->form == QuibExprForm::kVariable ? QuibExprVariable(*node.left) : nullptr;
    if (!variable) return QuibExprExecError(18);
    double index = 0;
    std::optional<double> pointerIndex;
    // Evaluates just the indices of the operand; the variable's value is not read to take its
    // address.
    if (int status = QuibEvalPlace(*node.left, index, pointerIndex)) return status;
    uint32_t id = 0;
    if (int status = QuibAddressOf(*variable, index, pointerIndex, id)) return status;
    value = QuibValue::Pointer(id);
    return 0;
  }
  double number = 0;
  // A leading `+` changes nothing but still demands a number, so `+"a"` is an error.
  if (int status = QuibEvalToNumber(node.left.get(), number)) return status;
  if (node.op == QuibTokenKind::kMinus)
    number = -number;
  else if (node.op == QuibTokenKind::kNot)
    number = IsTrue(number) ? 0 : 1;
  value = QuibValue::Number(number);
  return 0;
}

[[gnu::noinline]] int EvalInfixNode(const QuibExpr& node, QuibValue& value) {
  double number = 0;
  int status = 0;
  // If this answers false, the operands are evaluated again below from the start. If it answers
  // true with an error, that status is final and nothing is tried again.
  if (QuibTryEvalNumber(&node, number, status)) {
    if (status == 0) QuibSetNumber(value, number);
    return status;
  }
  // Both sides run, the left first, whatever the operator: `0 && f()` still calls f.
  QuibValue a, b;
  if (int status = qeEvalExp(node.left.get(), a)) return status;
  if (int status = qeEvalExp(node.right.get(), b)) return status;
  return Infix(node.op, a, b, value);
}

[[gnu::noinline]] int EvalConditionalNode(const QuibExpr& node, QuibValue& value) {
  double condition = 0;
  if (int status = QuibEvalToNumber(node.left.get(), condition)) return status;
  // Just the chosen branch runs, unlike the operands of `&&` and `||`, so a conditional is the way
  // to keep a call from happening.
  return qeEvalExp(IsTrue(condition) ? node.right.get() : node.third.get(), value);
}

[[gnu::noinline]] int EvalAssociationNode(const QuibExpr& node, QuibValue& value) {
  QuibValue base, key;
  if (int status = qeEvalExp(node.left.get(), base)) return status;
  // The base is tested before the key is evaluated, so a key with calls in it does not run when
  // there is no list to search.
  if (base.kind != QuibValueKind::kList) return QuibExprExecError(kQuibErrExpressionType);
  if (int status = qeEvalExp(node.right.get(), key)) return status;
  QuibValue* found = nullptr;
  if (int status = QuibFindAssociation(base.list, key, found)) return status;
  // `found` points into the local `base`, so the element can be moved out instead of copied, as
  // long as this happens before the function returns.
  value = std::move(*found);
  return 0;
}

[[gnu::noinline]] int EvalKeywordNode(const QuibExpr& node, QuibValue& value) {
  return QuibExprKeyword(node, value);
}

[[gnu::noinline]] int UnknownForm(const QuibExpr& node) {
  WriteStdout("Erreur interne qeEvalExp : type = " + std::to_string(static_cast<int>(node.form)) +
              "\n");
  return QuibExprExecError(kQuibErrExpressionType);
}

}  // namespace

int qeEvalExp(const QuibExpr* node, QuibValue& value) {
  // `value` starts out empty for every form, so the cases below fill in only the fields of their
  // own kind, and nothing from an earlier use shows through.
  QuibClearValue(value);
  if (!node) return QuibExprExecError(1);
  switch (node->form) {
    case QuibExprForm::kNumber:
      value.kind = QuibValueKind::kNumber;
      value.dNumber = node->dNumber;
      return 0;
    case QuibExprForm::kString:
      value.kind = QuibValueKind::kString;
      value.text = node->text;
      return 0;
    case QuibExprForm::kAddress:
      value.kind = QuibValueKind::kPointer;
      value.nPointer = node->nAddress;
      return 0;
    case QuibExprForm::kList:
      return EvalListNode(*node, value);
    case QuibExprForm::kVariable:
      return EvalVariableNode(*node, value);
    case QuibExprForm::kPrefix:
      return EvalPrefixNode(*node, value);
    case QuibExprForm::kInfix:
      return EvalInfixNode(*node, value);
    case QuibExprForm::kConditional:
      return EvalConditionalNode(*node, value);
    case QuibExprForm::kAssociation:
      return EvalAssociationNode(*node, value);
    case QuibExprForm::kKeyword:
      return EvalKeywordNode(*node, value);
    case QuibExprForm::kCall:
      // A call keeps the subroutine's index in `nVariable` and its arguments, still unevaluated,
      // in `elements`.
      return QuibCallSubroutine(node->nVariable, node->elements, value);
    case QuibExprForm::kFcall:
      return QuibCallByName(*node, value);
    case QuibExprForm::kBuiltinCall:
      return QuibExecCall(*node, value);
  }
  // Reached only when `form` holds a value that has no case above.
  return UnknownForm(*node);
}

int qeEvalListExp(const QuibExpr& node, QuibList& list) {
  list.clear();
  for (const QuibExprPtr& element : node.elements) {
    QuibValue value;
    if (int status = qeEvalExp(element.get(), value)) {
      WriteStdout("Err Eval. Liste : " + QuibExpressionText(element.get()) + "\n");
      // The elements read so far are dropped, so the caller gets a complete list or an empty one.
      // In `{1, f(), 3}` with a failing `f`, the 1 is discarded and the 3 is not evaluated.
      list.clear();
      return status;
    }
    list.push_back(std::move(value));
  }
  return 0;
}

// Evaluates the array index first, then the index through the pointer. A missing array index
// counts as 0, but `pointerIndex` is not reset when there is none, so the caller must pass it in
// empty.
int QuibEvalPlace(const QuibExpr& node, double& index, std::optional<double>& pointerIndex) {
  index = 0;
  if (node.left) {
    if (int status = QuibEvalToNumber(node.left.get(), index)) return status;
  }
  if (node.right) {
    double k = 0;
    if (int status = QuibEvalToNumber(node.right.get(), k)) return status;
    pointerIndex = k;
  }
  return 0;
}

int QuibEvalAs(const QuibExpr* node, QuibValueKind kind, QuibValue& value) {
  if (int status = qeEvalExp(node, value)) return status;
  if (value.kind != kind) {
    // A value of the wrong kind is thrown away, so the caller cannot use it by mistake after the
    // error.
    value = QuibValue();
    return QuibExprExecError(kQuibErrExpressionType);
  }
  return 0;
}

int QuibFindAssociation(QuibList& list, const QuibValue& key, QuibValue*& found) {
  found = nullptr;
  if (key.kind != QuibValueKind::kNumber && key.kind != QuibValueKind::kString) {
    return QuibExprExecError(kQuibErrExpressionType);
  }
  // Even positions hold keys and the next ones their values; the first match wins when a key
  // occurs twice. The result points into `list` and is good only until that list changes.
  for (size_t i = 0; i < list.size(); i += 2) {
    // A key without a value gives error 20, but only once the search reaches it: in `{"a", 1,
    // "b"}` the key `"a"` is found, while `"c"` ends here. An empty list gives error 21.
    if (i + 1 >= list.size()) return QuibExprExecError(20);
    const QuibValue& candidate = list[i];
    if (candidate.kind != key.kind) continue;
    // Numbers must be exactly equal here, without the tolerance of `==`: the key 1.0004 does not
    // find 1.
    const bool same = key.kind == QuibValueKind::kNumber ? candidate.dNumber == key.dNumber
                                                         : candidate.text == key.text;
    if (same) {
      found = &list[i + 1];
      return 0;
    }
  }
  return QuibExprExecError(21);
}

// Returns 1 when the pattern covers the whole text, else 0. `*` stands for any run of characters,
// also an empty one, and `%` for exactly one; letters a to z match in either case.
int qfWildcardMatch(std::string_view pattern, std::string_view text) {
  const auto upper = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  // A `*` that is not last tries the rest of the pattern at every later position; keeping only
  // the last `*` met gives the same answer without trying the positions again and again.
  size_t p = 0, t = 0;
  size_t star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // A `*` at the end takes all that is left of the text.
      if (p + 1 == pattern.size()) return 1;
      star = p++;
      mark = t;
      continue;
    }
    if (p < pattern.size() && (pattern[p] == '%' || upper(pattern[p]) == upper(text[t]))) {
      ++p;
      ++t;
      continue;
    }
    // Without an earlier `*` there is nothing to retry, so the first mismatch decides.
    if (star == std::string_view::npos) return 0;
    // Goes back to just after the last `*` and lets it take in one more character. For `a*c` and
    // `abcc`, `mark` moves from 1 to 2 when `b` is not `c`, then to 3 when text remains after the
    // first `c`; the last `c` then ends both.
    p = star + 1;
    t = ++mark;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up; what is left of the pattern may be only `*`. So `ab*` matches `ab`, but
  // `ab%` does not.
  return p == pattern.size() ? 1 : 0;
}

// Writes the tree for messages and not for parsing again: numbers go through QuibExprNumberText,
// and infix nodes get parentheses, so `1 + 2 * 3` becomes `(1.000000 + (2.000000 * 3.000000))`.
std::string QuibExpressionText(const QuibExpr* node) {
  if (!node) return " (nil) ";
  switch (node->form) {
    case QuibExprForm::kPrefix:
      // The `&` itself is left out, so `&x` is written as `x`.
      if (node->op == QuibTokenKind::kAmpersand) return QuibExpressionText(node->left.get());
      return std::string(OperatorText(node->op)) + QuibExpressionText(node->left.get());
    case QuibExprForm::kInfix:
      return "(" + QuibExpressionText(node->left.get()) + " " + OperatorText(node->op) + " " +
             QuibExpressionText(node->right.get()) + ")";
    case QuibExprForm::kConditional:
      return "( " + QuibExpressionText(node->left.get()) + " ? " +
             QuibExpressionText(node->right.get()) + " : " + QuibExpressionText(node->third.get()) +
             " )";
    case QuibExprForm::kAssociation:
      return QuibExpressionText(node->left.get()) + " :: " + QuibExpressionText(node->right.get());
    case QuibExprForm::kVariable: {
      std::string text = node->text;
      if (node->left) text += " [" + QuibExpressionText(node->left.get()) + "]";
      if (node->right) text += " [" + QuibExpressionText(node->right.get()) + "]";
      return text;
    }
    case QuibExprForm::kNumber:
      return QuibExprNumberText(node->dNumber);
    case QuibExprForm::kString:
      return "\"" + node->text + "\"";
    case QuibExprForm::kAddress: {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "@%X", node->nAddress);
      return buffer;
    }
    case QuibExprForm::kList: {
      std::string text = "{";
      for (size_t i = 0; i < node->elements.size(); ++i) {
        if (i > 0) text += ", ";
        text += QuibExpressionText(node->elements[i].get());
      }
      return text + "}";
    }
    case QuibExprForm::kCall:
      return "## APPEL SUBROUTINE " + node->text + "\n";
    case QuibExprForm::kFcall:
      // The name to call is itself an expression, kept in `third`, so its text is written as the
      // expression stands and not as the name it would give.
      return "## APPEL SUBROUTINE " + QuibExpressionText(node->third.get()) + "\n";
    case QuibExprForm::kKeyword: {
      // Indexed by the numeric value of the keyword, so the names must stay in the order of the
      // QuibListKeyword values.
      static constexpr const char* kNames[] = {"car",    "cdr",   "null",     "atom",
                                               "islist", "isnum", "isstring", "ispointer"};
      return std::string("(") + kNames[static_cast<int>(node->keyword)] + " " +
             QuibExpressionText(node->left.get()) + ")";
    }
    case QuibExprForm::kBuiltinCall: {
      std::string text = "## " + node->text + " ";
      for (const QuibExprPtr& arg : node->elements) {
        text += "(" + QuibExpressionText(arg.get()) + ")  ";
      }
      return text + "\n";
    }
  }
  return " (nil) ";
}

// Adds no line feed of its own; only the call forms end their text with one.
void QuibPrintExpression(const QuibExpr* node) { WriteStdout(QuibExpressionText(node)); }
