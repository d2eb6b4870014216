#include "script/quib_declarations.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "script/quib_errors.h"
#include "script/quib_state.h"
#include "script/quib_subroutines.h"

namespace {

QuibToken& QuibDeclarationsTok() { return QuibGetState().input.token; }
void QuibDeclarationsNext() { QuibNextToken(); }
bool QuibDeclarationsIs(QuibTokenKind kind) { return QuibDeclarationsTok().kind == kind; }

struct TypeKeyword {
  const char* name;
  QuibStorageType type;
};
constexpr TypeKeyword kTypeKeywords[] = {
    {"uchar", QuibStorageType::kUChar},     {"int", QuibStorageType::kInt},
    {"float", QuibStorageType::kFloat},     {"double", QuibStorageType::kDouble},
    {"char", QuibStorageType::kChar},       {"short", QuibStorageType::kShort},
    {"long", QuibStorageType::kLong},       {"var", QuibStorageType::kVar},
    {"pointer", QuibStorageType::kPointer}, {"list", QuibStorageType::kList},
    {"string", QuibStorageType::kString},   {"uint", QuibStorageType::kUInt},
    {"ulong", QuibStorageType::kULong},     {"ushort", QuibStorageType::kUShort},
};

std::optional<QuibStorageType> TypeOfToken() {
  if (!QuibDeclarationsIs(QuibTokenKind::kName) ||
      QuibDeclarationsTok().nameClass != QuibNameClass::kKeyword)
    return {};
  for (const TypeKeyword& row : kTypeKeywords) {
    if (QuibTokenIsKeyword(row.name)) return row.type;
  }
  return {};
}

// A count or length in brackets, evaluated at once; the `[` is current. 0, or a syntax error.
int ReadBracketNumber(int64_t& number) {
  QuibDeclarationsNext();
  if (!QuibCanStartExpression(QuibDeclarationsTok())) return 39;
  QuibExprPtr count = QuibParseExpression();
  if (!count) return 39;
  QuibValueKind kind;
  QuibValue value;
  if (QuibStaticKind(count.get(), kind) != 0 ||
      (kind != QuibValueKind::kNumber && kind != QuibValueKind::kUndefined) ||
      QuibEvalAs(count.get(), QuibValueKind::kNumber, value) != 0) {
    return 37;
  }
  if (!QuibDeclarationsIs(QuibTokenKind::kRBracket)) return 4;
  QuibDeclarationsNext();
  number = QuibNumberToInt64(value.dNumber);
  return 0;
}

// Declares one variable: a global, or while a subroutine is being defined one of its locals
// with its mode (1 `param`, -1 `varam`, 0 plain). 0, or a syntax error (nothing declared then).
int Declare(const std::string& name, QuibStorageType type, bool pointer, int64_t count,
            int64_t length, int8_t mode, int32_t userType) {
  if (count < 1 || (type == QuibStorageType::kChar && !pointer && length < 1)) return 10;
  // A parameter is one element.
  if (mode != 0 && count > 1) return 21;
  uint32_t capacity = 0;
  if (type == QuibStorageType::kString && !pointer) capacity = kQuibStringCapacity;
  if (type == QuibStorageType::kChar && !pointer) {
    if (length > kQuibStringCapacity) {
      QuibCountError();
      QuibWriteOutput("Quib*Config_Err : String variable " + name + " too long (max is " +
                      std::to_string(kQuibStringCapacity + 1) + ")\n");
      length = kQuibStringCapacity;
    }
    capacity = static_cast<uint32_t>(length);
  }
  const QuibStorageType stored = pointer ? QuibStorageType::kPointer : type;
  QuibStorageType pointed = QuibStorageType::kVar;
  if (pointer) pointed = type == QuibStorageType::kString ? QuibStorageType::kChar : type;
  // What the elements take here; a declaration beyond the bound, or one the machine cannot
  // hold, declares nothing instead of ending the program.
  const uint64_t element = stored == QuibStorageType::kList ? sizeof(QuibList)
                           : capacity > 0                   ? capacity
                                                            : QuibElementSize(stored);
  if (static_cast<uint64_t>(count) > kQuibMaxDeclaredBytes / (element == 0 ? 1 : element)) {
    return 10;
  }
  std::unique_ptr<QuibVariable> variable;
  const bool local = QuibGetState().pDefining != nullptr;
  std::optional<std::span<uint8_t>>& bound = QuibGetState().boundStorage;
  if (bound && !local) {
    // The host's block: numbers, pointers and strings only, and large enough for every
    // element, or nothing is declared.
    const std::span<uint8_t> storage = *bound;
    bound.reset();
    if (stored == QuibStorageType::kList || stored == QuibStorageType::kVar ||
        storage.size() / (element == 0 ? 1 : element) < static_cast<uint64_t>(count)) {
      return 10;
    }
    variable = std::make_unique<QuibVariable>(name, stored, static_cast<int32_t>(count - 1),
                                              capacity, storage, pointed);
  } else {
    try {
      variable = std::make_unique<QuibVariable>(name, stored, static_cast<int32_t>(count - 1),
                                                capacity, pointed);
    } catch (const std::bad_alloc&) {
      return 10;
    }
  }
  // A refusal has written its own message.
  if (local) {
    if (!QuibAddLocalTemplate(std::move(variable), mode)) return 0;
  } else if (QuibAddGlobal(std::move(variable)) < 0) {
    return 0;
  }
  // A variable of a user type starts as a copy of the type's template; a parameter gets its
  // argument instead.
  if (userType >= 0 && !pointer && mode == 0) QuibQueueUserTypeCopies(name, userType, count);
  return 0;
}

bool IsAssignable(const QuibExpr& target) {
  if (target.form == QuibExprForm::kVariable) return true;
  return target.form == QuibExprForm::kAssociation && target.left && IsAssignable(*target.left);
}

// The list a `::` target's base selects, evaluating keys on the way; `variable` is the
// variable at the root of the chain.
int LocateList(const QuibExpr& base, QuibList*& list, QuibVariable*& variable) {
  if (base.form == QuibExprForm::kVariable) {
    variable = QuibExprVariable(base);
    if (!variable || variable->GetType() != QuibStorageType::kList || base.right) {
      return QuibExecStatus(20);
    }
    double index = 0;
    if (base.left) {
      QuibValue value;
      if (int status = QuibEvalAs(base.left.get(), QuibValueKind::kNumber, value)) return status;
      index = value.dNumber;
    }
    const int64_t element = variable->GetHighIndex() == 0 ? 0 : QuibNumberToInt64(index);
    if (element < 0 || element > variable->GetHighIndex()) return QuibExecStatus(kQuibErrIndex);
    list = &variable->ListAt(static_cast<uint32_t>(element));
    return 0;
  }
  QuibList* outer = nullptr;
  if (int status = LocateList(*base.left, outer, variable)) return status;
  QuibValue key;
  if (int status = qeEvalExp(base.right.get(), key)) return status;
  QuibValue* found = nullptr;
  if (int status = QuibFindAssociation(*outer, key, found)) return status;
  if (found->kind != QuibValueKind::kList) return QuibExecStatus(20);
  list = &found->list;
  return 0;
}

int StoreAssociation(const QuibExpr& target, QuibValue value) {
  QuibValue key;
  if (int status = qeEvalExp(target.right.get(), key)) return status;
  if (key.kind != QuibValueKind::kNumber && key.kind != QuibValueKind::kString) {
    return QuibExecStatus(kQuibErrExpressionType);
  }
  QuibList* list = nullptr;
  QuibVariable* variable = nullptr;
  if (int status = LocateList(*target.left, list, variable)) return status;
  QuibValue* found = nullptr;
  if (int status = QuibFindAssociation(*list, key, found)) return status;
  *found = std::move(value);
  QuibRunHandlers(*variable, true);
  return 0;
}

// `l = l + ...` on a plain list variable: the statement that builds a list one element at a
// time.
bool AppendsToItself(const QuibStatement& statement) {
  const QuibExpr& target = *statement.target;
  const QuibExpr& value = *statement.expr;
  if (target.form != QuibExprForm::kVariable || target.left || target.right) return false;
  if (value.form != QuibExprForm::kInfix || value.op != QuibTokenKind::kPlus) return false;
  const QuibExpr& left = *value.left;
  return left.form == QuibExprForm::kVariable && !left.left && !left.right &&
         left.nVariable == target.nVariable && left.bLocal == target.bLocal;
}

// `l = cdr(l)` on a plain list variable: the step of a walk down the list.
bool DropsItsFirst(const QuibStatement& statement) {
  const QuibExpr& target = *statement.target;
  const QuibExpr& value = *statement.expr;
  if (target.form != QuibExprForm::kVariable || target.left || target.right) return false;
  if (value.form != QuibExprForm::kKeyword || value.keyword != QuibListKeyword::kCdr ||
      !value.left)
    return false;
  const QuibExpr& operand = *value.left;
  return operand.form == QuibExprForm::kVariable && !operand.left && !operand.right &&
         operand.nVariable == target.nVariable && operand.bLocal == target.bLocal;
}

// The elements of the right side join the list where it lies: no copy of the list at each
// append. What the general way gives is kept: the left side is the list as it was before the
// right side ran, so when the right side reached the list (read it, changed it, released its
// variable), the sum is made from the copy the watch saved and stored as any value is.
int AppendInPlace(QuibVariable& variable, const QuibStatement& statement) {
  QuibList& list = variable.ListAt(0);
  QuibValue right;
  {
    QuibListWatch watch(list);
    if (int status = qeEvalExp(statement.expr->right.get(), right)) return status;
    if (right.kind != QuibValueKind::kList) return QuibExecStatus(kQuibErrExpressionType);
    if (watch.Touched()) {
      const QuibValue sum = QuibValue::List(qfConcatList(watch.Saved(), right.list));
      QuibVariable* now = QuibExprVariable(*statement.target);
      if (!now) return QuibExecStatus(18);
      return QuibStoreVariable(*now, 0, std::nullopt, sum);
    }
  }
  for (QuibValue& element : right.list) list.push_back(std::move(element));
  QuibRunHandlers(variable, true);
  return 0;
}

// A part added by `s = s + a + b`: a literal, or a plain variable that runs nothing when read
// (no read handlers) and is not the text itself. Reading it twice gives the same.
bool IsQuietPart(const QuibExpr& part, const QuibExpr& target) {
  if (part.form == QuibExprForm::kString || part.form == QuibExprForm::kNumber) return true;
  if (part.form != QuibExprForm::kVariable || part.left || part.right) return false;
  if (part.nVariable == target.nVariable && part.bLocal == target.bLocal) return false;
  const QuibVariable* variable = QuibExprVariable(part);
  return variable != nullptr && variable->ReadHandlersEmpty() && variable->GetHighIndex() == 0;
}

// `s = s + a + b ...` on a plain string variable, every added part quiet: the chain of sums
// down its left side ends at the text itself.
bool AppendsTextToItself(const QuibStatement& statement, QuibVariable& variable) {
  const QuibExpr& target = *statement.target;
  if (target.form != QuibExprForm::kVariable || target.left || target.right) return false;
  if (variable.GetType() != QuibStorageType::kChar || variable.GetHighIndex() != 0 ||
      !variable.ReadHandlersEmpty())
    return false;
  const QuibExpr* node = statement.expr.get();
  if (node->form != QuibExprForm::kInfix) return false;
  for (; node->form == QuibExprForm::kInfix; node = node->left.get()) {
    if (node->op != QuibTokenKind::kPlus || !IsQuietPart(*node->right, target)) return false;
  }
  return node->form == QuibExprForm::kVariable && !node->left && !node->right &&
         node->nVariable == target.nVariable && node->bLocal == target.bLocal;
}

// Writes the parts of the chain after the text, in their order, from `length` on, as `+`
// joins them (a number as its whole part); false when a part is neither a text nor a number,
// or the sum would reach `limit`.
bool AppendParts(const QuibExpr& node, char* text, size_t& length, size_t limit) {
  if (node.form != QuibExprForm::kInfix) return true;  // the text itself
  if (!AppendParts(*node.left, text, length, limit)) return false;
  const QuibExpr& part = *node.right;
  std::string_view piece;
  std::array<char, 16> digits{};
  std::optional<double> number;
  if (part.form == QuibExprForm::kString) {
    piece = part.text;
  } else if (part.form == QuibExprForm::kNumber) {
    number = part.dNumber;
  } else {
    const QuibVariable* variable = QuibExprVariable(part);
    double read = 0;
    if (variable == nullptr) return false;
    if (variable->GetType() == QuibStorageType::kChar) {
      piece = variable->TextViewAt(0);
    } else if (QuibTryReadNumber(*variable, 0, read)) {
      number = read;
    } else {
      return false;
    }
  }
  if (number) {
    const auto written =
        std::to_chars(digits.data(), digits.data() + digits.size(), QuibNumberToInt32(*number));
    piece = std::string_view(digits.data(), static_cast<size_t>(written.ptr - digits.data()));
  }
  if (piece.size() >= limit - length) return false;
  std::memmove(text + length, piece.data(), piece.size());
  length += piece.size();
  return true;
}

// The parts join the text where it lies: no copy of the text is made at each append. Whatever
// the general way would refuse (a part of another kind, a sum too long) leaves the text as it
// was and is answered by the general way.
bool AppendTextInPlace(QuibVariable& variable, const QuibStatement& statement) {
  const std::string_view before = variable.TextViewAt(0);
  const size_t limit = std::min<size_t>(variable.GetCapacity(), kQuibExprMaxStringValue);
  if (before.size() >= limit || variable.Bytes().size() < variable.GetCapacity()) return false;
  char* text = reinterpret_cast<char*>(variable.Bytes().data());
  size_t length = before.size();
  if (!AppendParts(*statement.expr, text, length, limit)) {
    text[before.size()] = '\0';
    return false;
  }
  text[length] = '\0';
  QuibRunHandlers(variable, true);
  return true;
}

}  // namespace

QuibStatementPtr QuibParseDeclaration() {
  QuibState& s = QuibGetState();
  int8_t mode = 0;
  if (QuibTokenIsKeyword("param") || QuibTokenIsKeyword("varam")) {
    // Parameters belong to a subroutine being defined.
    mode = QuibTokenIsKeyword("param") ? 1 : -1;
    if (!s.bDefiningSubroutine) return QuibFailStatement(mode == 1 ? 1005 : 1006);
    QuibDeclarationsNext();
  }
  bool isUnsigned = false;
  if (QuibTokenIsKeyword("unsigned")) {
    isUnsigned = true;
    QuibDeclarationsNext();
  }
  std::optional<QuibStorageType> type = TypeOfToken();
  int32_t userType = -1;
  bool typeRead = true;
  if (!type && QuibDeclarationsIs(QuibTokenKind::kName) &&
      QuibDeclarationsTok().nameClass == QuibNameClass::kUserType) {
    type = QuibStorageType::kList;
    userType = QuibDeclarationsTok().nIndex;
  } else if (!type && mode != 0) {
    // A parameter without a type keyword is untyped.
    type = QuibStorageType::kVar;
    typeRead = false;
  }
  if (!type) return QuibFailStatement(9);
  if (isUnsigned) {
    if (*type == QuibStorageType::kInt)
      type = QuibStorageType::kUInt;
    else if (*type == QuibStorageType::kShort)
      type = QuibStorageType::kUShort;
    else if (*type == QuibStorageType::kLong)
      type = QuibStorageType::kULong;
  }
  if (typeRead) QuibDeclarationsNext();
  bool any = false;
  for (;;) {
    if (QuibDeclarationsIs(QuibTokenKind::kStatementEnd) ||
        QuibDeclarationsIs(QuibTokenKind::kEndOfInput)) {
      if (!any) return QuibFailStatement(12, QuibTokenText(QuibDeclarationsTok()));
      break;
    }
    if (any && s.bCLike && QuibDeclarationsIs(QuibTokenKind::kComma)) QuibDeclarationsNext();
    const bool pointer = QuibDeclarationsIs(QuibTokenKind::kTimes);
    if (pointer) QuibDeclarationsNext();
    // A local may take the name of a global, which it hides inside its subroutine.
    const bool hidesGlobal = s.bDefiningSubroutine && QuibDeclarationsIs(QuibTokenKind::kName) &&
                             QuibDeclarationsTok().nameClass == QuibNameClass::kVariable &&
                             !QuibDeclarationsTok().bLocal;
    if (!QuibDeclarationsIs(QuibTokenKind::kName) ||
        (QuibDeclarationsTok().nameClass != QuibNameClass::kUnknown && !hidesGlobal)) {
      return QuibFailStatement(12, QuibTokenText(QuibDeclarationsTok()));
    }
    const std::string name = QuibDeclarationsTok().text;
    QuibDeclarationsNext();
    int64_t count = 1;
    int64_t length = 0;
    const bool isChar = *type == QuibStorageType::kChar && !pointer;
    if (*type != QuibStorageType::kVar || pointer) {
      if (QuibDeclarationsIs(QuibTokenKind::kLBracket)) {
        int64_t first = 0;
        if (int error = ReadBracketNumber(first)) return QuibFailStatement(error);
        if (isChar) {
          // char s[len] is one string; char s[n][len] is n of them.
          length = first;
          if (QuibDeclarationsIs(QuibTokenKind::kLBracket)) {
            count = first;
            if (int error = ReadBracketNumber(length)) return QuibFailStatement(error);
          }
        } else {
          count = first;
        }
      } else if (isChar) {
        return QuibFailStatement(5);
      }
    }
    if (int error = Declare(name, *type, pointer, count, length, mode, userType)) {
      return QuibFailStatement(error);
    }
    any = true;
  }
  return std::make_unique<QuibStatement>();
}

QuibStatementPtr QuibParseAssignment() {
  auto statement = std::make_unique<QuibStatement>();
  statement->kind = QuibStatementKind::kAssignment;
  statement->execute = QuibExecAssignment;
  statement->target = QuibParseExpression();
  if (!statement->target || !IsAssignable(*statement->target)) return QuibFailStatement(59);
  if (!QuibDeclarationsIs(QuibTokenKind::kAssign)) return QuibFailStatement(31);
  QuibDeclarationsNext();
  statement->expr = QuibParseExpression();
  QuibValueKind right;
  if (!statement->expr || QuibStaticKind(statement->expr.get(), right) != 0) {
    return QuibFailStatement(30);
  }
  QuibValueKind left;
  if (QuibStaticKind(statement->target.get(), left) != 0) return QuibFailStatement(59);
  if (right != QuibValueKind::kUndefined && left != QuibValueKind::kUndefined &&
      left != QuibValueKind::kPointer && left != right) {
    return QuibFailStatement(29);
  }
  return statement;
}

int QuibExecAssignment(QuibStatement& statement) {
  const QuibExpr& target = *statement.target;
  if (target.form == QuibExprForm::kAssociation) {
    // The new value first, then the keys.
    QuibValue value;
    if (int status = qeEvalExp(statement.expr.get(), value)) return status;
    return StoreAssociation(target, std::move(value));
  }
  QuibVariable* variable = QuibExprVariable(target);
  if (!variable) return QuibExecStatus(18);
  if (variable->GetType() == QuibStorageType::kList && variable->GetHighIndex() == 0 &&
      variable->ReadHandlersEmpty() && AppendsToItself(statement)) {
    return AppendInPlace(*variable, statement);
  }
  if (AppendsTextToItself(statement, *variable) && AppendTextInPlace(*variable, statement))
    return 0;
  // The list's first element goes where it lies, not through a copy of the rest.
  if (variable->HoldsOwnList() && variable->ReadHandlersEmpty() && DropsItsFirst(statement)) {
    variable->DropFront();
    QuibRunHandlers(*variable, true);
    return 0;
  }
  double index = 0;
  std::optional<double> pointerIndex;
  if (int status = QuibEvalPlace(target, index, pointerIndex)) return status;
  // A number into a number variable, the most frequent statement of a loop, builds no value.
  double number = 0;
  int status = 0;
  if (!pointerIndex && QuibTryEvalNumber(statement.expr.get(), number, status)) {
    if (status != 0) return status;
    if (QuibTryStoreNumber(*variable, index, number)) return 0;
    return QuibStoreVariable(*variable, index, pointerIndex, QuibValue::Number(number));
  }
  QuibValue value;
  if (int status = qeEvalExp(statement.expr.get(), value)) return status;
  return QuibStoreVariable(*variable, index, pointerIndex, value);
}
