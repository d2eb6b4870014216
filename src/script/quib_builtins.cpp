/*
 * Keeps the table of builtin functions, parses calls to them and runs their handlers. Each
 * argument is reduced to a letter for its kind, and a call fits an overload when its letters match
 * the signature, with grammar macros expanded on the way. QuibParseBuiltinCall picks the overload
 * while parsing if the kinds are known; CallFunction evaluates the arguments, settles the overload
 * on their real kinds and runs the handler. Meanwhile g_pCall points at the call's arguments, so
 * that QuibSetArgNumber and QuibSetArgString can write to the caller's variables. Parsed nodes
 * store table indexes, so entries are only appended until QuibClearFunctions empties both tables.
 */
#include "script/quib_builtins.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "script/quib_errors.h"
#include "script/quib_state.h"
#include "script/quib_statements.h"

namespace {

// A string result must stay shorter than this, as a string made by `+` must.
constexpr size_t kQuibBuiltinsMaxStringValue = 2046;

struct GrammarMacro {
  char head = 0;
  std::string expansion;
};

std::vector<QuibFunction>& Functions() {
  static std::vector<QuibFunction> functions;
  return functions;
}

std::vector<GrammarMacro>& GrammarMacros() {
  static std::vector<GrammarMacro> macros;
  return macros;
}

QuibToken& QuibBuiltinsTok() { return QuibGetState().input.token; }
void QuibBuiltinsNext() { QuibNextToken(); }
bool QuibBuiltinsIs(QuibTokenKind kind) { return QuibBuiltinsTok().kind == kind; }
void QuibBuiltinsSyntax(int error, std::string_view argument = {}) {
  QuibRecordError(QuibErrorClass::kSyntax, error, argument);
}

// What a signature character accepts of the argument letters.
bool Accepts(char signature, char letter) {
  // An uppercase letter takes a value or a plain variable, a lowercase one only the variable: `n`
  // refuses `N`. `P` also takes `N`, a number that CallFunction turns into a pointer, but not `n`.
  switch (signature) {
    case 'N':
      return letter == 'N' || letter == 'n';
    case 'C':
      return letter == 'C' || letter == 'c';
    case 'L':
      return letter == 'L' || letter == 'l';
    case 'P':
      return letter == 'P' || letter == 'p' || letter == 'N';
    default:
      return signature == letter;
  }
}

// Matches letter by letter, then expands the character that stopped it through each macro with
// that head and recurses on what is left. With `X` standing for `NX` or for nothing, `CX` fits
// `CNN`: C matches, `X` gives two N, then the empty expansion ends it. A macro that repeats its
// head needs a letter before it, so that each round uses up an argument.
bool Unify(std::string_view signature, std::string_view letters, size_t offset, size_t& furthest,
           std::string* matched) {
  size_t i = 0;
  while (i < signature.size() && i < letters.size() && Accepts(signature[i], letters[i])) ++i;
  // Kept as a maximum over the branches tried, since it later decides between errors 14 and 15.
  furthest = std::max(furthest, offset + i);
  if (i == signature.size() && i == letters.size()) {
    if (matched) matched->append(signature.substr(0, i));
    return true;
  }
  if (i == signature.size()) return false;
  for (const GrammarMacro& macro : GrammarMacros()) {
    if (macro.head != signature[i]) continue;
    const std::string expanded = macro.expansion + std::string(signature.substr(i + 1));
    std::string rest;
    if (Unify(expanded, letters.substr(i), offset + i, furthest, matched ? &rest : nullptr)) {
      // Prefix and rest are joined only once the branch has fitted, so a failed branch leaves
      // nothing in `matched`.
      if (matched) matched->append(signature.substr(0, i)).append(rest);
      return true;
    }
  }
  return false;
}

// The letter of a kind: N, C, L, P, lowercase for a plain variable, `?` when only the run
// tells.
char KindLetter(QuibValueKind kind, bool variable) {
  char letter = '?';
  switch (kind) {
    case QuibValueKind::kNumber:
      letter = 'N';
      break;
    case QuibValueKind::kString:
      letter = 'C';
      break;
    case QuibValueKind::kList:
      letter = 'L';
      break;
    case QuibValueKind::kPointer:
      letter = 'P';
      break;
    default:
      return '?';
  }
  return variable ? static_cast<char>(letter - 'A' + 'a') : letter;
}

// The letter of an argument as the parser sees it; 0 when its kind check fails.
char StaticLetter(const QuibExpr& arg) {
  QuibValueKind kind;
  if (QuibStaticKind(&arg, kind) != 0) return 0;
  return KindLetter(kind, arg.form == QuibExprForm::kVariable);
}

// Tries the overloads, newest first: the index of the one that fits, or -1 with the furthest
// letter position reached.
int32_t Bind(const QuibFunction& function, std::string_view letters, size_t& furthest,
             std::string* matched) {
  furthest = 0;
  // Counting down lets an overload registered later win over an earlier one that also fits.
  for (size_t i = function.overloads.size(); i-- > 0;) {
    if (matched) matched->clear();
    if (qcGrammarUnify(function.overloads[i].signature, letters, furthest, matched)) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// The arguments of a call: in C-like syntax an optional `(`, then expressions separated by
// optional commas up to a token that cannot start one (or the `)`). Letters go to `letters`.
bool QuibBuiltinsParseArguments(QuibExpr& node, bool nameFirst) {
  // Fills `node.letters` and `node.elements` in step, one letter per argument. With `nameFirst`
  // the first expression is the function's name and goes to `node.third`, outside both and outside
  // the argument limit. On false the error has been recorded.
  const bool cLike = QuibGetState().bCLike;
  bool paren = false;
  if (cLike && QuibBuiltinsIs(QuibTokenKind::kLParen)) {
    paren = true;
    QuibBuiltinsNext();
  }
  if (nameFirst) {
    if (!QuibCanStartExpression(QuibBuiltinsTok())) {
      QuibBuiltinsSyntax(26);
      return false;
    }
    node.third = QuibParseExpression();
    QuibValueKind kind;
    if (!node.third || QuibStaticKind(node.third.get(), kind) != 0) {
      QuibBuiltinsSyntax(26);
      return false;
    }
    // An undefined kind passes here, as only the run can tell whether it is a string.
    if (kind != QuibValueKind::kString && kind != QuibValueKind::kUndefined) {
      QuibBuiltinsSyntax(58);
      return false;
    }
    if (QuibBuiltinsIs(QuibTokenKind::kComma)) QuibBuiltinsNext();
  }
  for (;;) {
    if (paren && QuibBuiltinsIs(QuibTokenKind::kRParen)) break;
    if (QuibBuiltinsIs(QuibTokenKind::kName) &&
        QuibBuiltinsTok().nameClass == QuibNameClass::kUnknown) {
      // An unknown name takes a letter that no signature accepts.
      node.letters += 'I';
      // The placeholder keeps the letters and the elements the same length; CallFunction refuses
      // an `I` before evaluating it.
      auto placeholder = std::make_unique<QuibExpr>();
      placeholder->form = QuibExprForm::kString;
      placeholder->text = QuibBuiltinsTok().text;
      node.elements.push_back(std::move(placeholder));
      QuibBuiltinsNext();
    } else if (QuibCanStartExpression(QuibBuiltinsTok())) {
      QuibExprPtr arg = QuibParseExpression();
      if (!arg) {
        QuibBuiltinsSyntax(38);
        return false;
      }
      const char letter = StaticLetter(*arg);
      if (letter == 0) {
        QuibBuiltinsSyntax(26);
        return false;
      }
      node.letters += letter;
      node.elements.push_back(std::move(arg));
    } else {
      break;
    }
    // Tested after the push, so kQuibMaxArguments itself is still allowed.
    if (node.elements.size() > kQuibMaxArguments) {
      QuibBuiltinsSyntax(38);
      return false;
    }
    if (QuibBuiltinsIs(QuibTokenKind::kComma)) QuibBuiltinsNext();
  }
  if (paren) {
    if (!QuibBuiltinsIs(QuibTokenKind::kRParen)) {
      QuibBuiltinsSyntax(13);
      return false;
    }
    QuibBuiltinsNext();
  }
  return true;
}

// What a call passes at one position: its value, and for a plain variable where it lives.
struct CallArgument {
  // Null for anything but a plain variable, and the write-backs then refuse the position with
  // error 8.
  QuibVariable* pVariable = nullptr;
  double dIndex = 0;
  std::optional<double> pointerIndex;
};

// The running call's context, for the write-backs of its handler.
struct CallContext {
  std::vector<CallArgument> places;
  std::vector<QuibValue>* pValues = nullptr;
  int nWriteBackStatus = 0;  // the first write-back that failed ends the call
};
// The innermost running handler's context, null when none runs. InstallContext saves the outer
// one, so a handler that ends up in another builtin gets its own back.
CallContext* g_pCall = nullptr;

class InstallContext {
 public:
  explicit InstallContext(CallContext& context) : m_pOuter(std::exchange(g_pCall, &context)) {}
  ~InstallContext() { g_pCall = m_pOuter; }
  InstallContext(const InstallContext&) = delete;
  InstallContext& operator=(const InstallContext&) = delete;

 private:
  CallContext* m_pOuter;
};

// Evaluates the arguments, settles the overload, runs its handler and shapes the result to the
// declared kind. `bound` is the overload picked at parse time, or negative to pick now. Arguments
// that fit no signature are recorded as syntax error 15 while the return is 0 and `value` stays as
// reset, so the status alone does not show them.
int CallFunction(const QuibFunction& function, const QuibExpr& node, int32_t bound,
                 QuibValue& value) {
  value = QuibValue();
  if (node.letters.find('I') != std::string::npos) {
    // An unknown name among the arguments of a call bound now fits no signature either.
    QuibBuiltinsSyntax(15, function.name);
    return 0;
  }
  CallContext context;
  std::vector<QuibValue> values;
  std::string letters;
  for (const QuibExprPtr& arg : node.elements) {
    CallArgument place;
    QuibValue argValue;
    if (int status = qeEvalExp(arg.get(), argValue)) return status;
    if (arg->form == QuibExprForm::kVariable) {
      place.pVariable = QuibExprVariable(*arg);
      if (int status = QuibEvalPlace(*arg, place.dIndex, place.pointerIndex)) return status;
    }
    letters += KindLetter(argValue.kind, place.pVariable != nullptr);
    values.push_back(std::move(argValue));
    context.places.push_back(place);
  }
  std::string matched;
  size_t furthest = 0;
  if (bound < 0) {
    bound = Bind(function, letters, furthest, &matched);
    if (bound < 0) {
      QuibBuiltinsSyntax(15, function.name);
      return 0;
    }
  } else if (!qcGrammarUnify(function.overloads[static_cast<size_t>(bound)].signature, letters,
                             furthest, &matched)) {
    // The overload chosen while parsing does not fit the kinds met at run time; no other overload
    // is tried.
    QuibBuiltinsSyntax(1002);
    QuibBuiltinsSyntax(15, function.name);
    return 0;
  }
  // The letters as matched: a variable taken by an uppercase letter is passed as a value, and
  // a number taken by `P` as the pointer it names.
  for (size_t i = 0; i < letters.size() && i < matched.size(); ++i) {
    // For letters `nn` matched by `Nn` the handler gets `Nn`: the first is a plain value, the
    // second a variable to write to.
    const char s = matched[i];
    if (s == 'N' || s == 'C' || s == 'L' || s == 'P') {
      if (s == 'P' && values[i].kind == QuibValueKind::kNumber) {
        values[i] = QuibValue::Pointer(QuibNumberToUInt32(values[i].dNumber));
      }
      letters[i] = s;
    }
  }
  int32_t error = 0;
  std::string message;
  QuibBuiltinCall call{values, letters, function.bExtended ? &error : nullptr,
                       function.bExtended ? &message : nullptr};
  context.pValues = &values;
  QuibValue result;
  {
    // Installed only now that the arguments are evaluated, so builtin calls inside them ran under
    // their own contexts.
    InstallContext install(context);
    try {
      result = function.overloads[static_cast<size_t>(bound)].handler(call);
    } catch (const std::exception&) {
      // A handler that refuses its arguments ends the statement like any execution error, also
      // when the host evaluates an expression rather than a statement.
      return QuibExecStatus(65);
    }
  }
  if (context.nWriteBackStatus != 0) return context.nWriteBackStatus;
  switch (function.resultKind) {
    case QuibValueKind::kNumber:
      // The declared kind wins over what the handler returned: a result of another kind becomes 0.
      value = QuibValue::Number(result.kind == QuibValueKind::kNumber ? result.dNumber : 0);
      break;
    case QuibValueKind::kString:
      // 2045 characters pass, 2046 give error 12.
      if (result.text.size() >= kQuibBuiltinsMaxStringValue) return QuibExecStatus(12);
      value = QuibValue::String(result.text);
      break;
    case QuibValueKind::kList:
      value = QuibValue::List(std::move(result.list));
      break;
    case QuibValueKind::kPointer:
      value = QuibValue::Pointer(result.kind == QuibValueKind::kPointer
                                     ? result.nPointer
                                     : QuibNumberToUInt32(result.dNumber));
      break;
    default:
      break;
  }
  // `value` is already set at this point; the handler's own code becomes the status. A message
  // with code 0 is dropped.
  if (function.bExtended && error != 0) {
    QuibRecordError(QuibErrorClass::kExternal, error, message);
    return error;
  }
  return 0;
}

// A write-back that failed is the call's status: a result lost must not pass for one given.
int WriteBackFailure(int status) {
  // Later failures do not replace the first, and the status goes back to the handler, which may
  // ignore it.
  if (status != 0 && g_pCall && g_pCall->nWriteBackStatus == 0) g_pCall->nWriteBackStatus = status;
  return status;
}


}  // namespace

int QuibRegisterFunction(std::string_view name, QuibBuiltinHandler handler,
                         std::string_view signature, QuibValueKind resultKind, bool extended) {
  if (name.size() > kQuibMaxName) {
    QuibCountError();
    QuibWriteOutput("Quib*Config_Err : Identificateur " + std::string(name) +
                    " trop long (max = " + std::to_string(kQuibMaxName + 1) + ")\n");
    return -1;
  }
  auto& functions = Functions();
  const int32_t index = QuibFindFunction(name);
  // The limit is for new names only; a known name can still gain overloads in a full table.
  if (index < 0 && functions.size() >= kQuibMaxFunctions) {
    QuibCountError();
    QuibWriteOutput("Quib*Config_Err : Nombre maximum de fonctions atteint : " +
                    std::to_string(kQuibMaxFunctions) + "\n");
    return -1;
  }
  QuibOverload overload{std::string(signature.substr(0, kQuibMaxSignature)), handler};
  if (index >= 0) {
    // `resultKind` and `extended` are not looked at here: the first registration of a name fixes
    // them for all its overloads.
    functions[static_cast<size_t>(index)].overloads.push_back(std::move(overload));
    return 0;
  }
  QuibFunction function;
  function.resultKind = resultKind;
  function.name = name;
  function.bExtended = extended;
  function.overloads.push_back(std::move(overload));
  functions.push_back(std::move(function));
  return 0;
}

int QuibAddGrammarMacro(std::string_view macro) {
  auto& macros = GrammarMacros();
  if (macros.size() >= kQuibMaxGrammarMacros) {
    QuibCountError();
    QuibWriteOutput("Quib*Config_Err : Nombre maximum de macros atteint : " +
                    std::to_string(kQuibMaxGrammarMacros) + "\n");
    return -1;
  }
  if (macro.empty()) return -1;
  // `XNX` is head `X` with expansion `NX`; `X` alone has an empty expansion, which lets the head
  // match no argument.
  macros.push_back({macro[0], std::string(macro.substr(1, kQuibMaxExpansion))});
  return 0;
}

int32_t QuibFindFunction(std::string_view name) {
  const auto& functions = Functions();
  for (size_t i = 0; i < functions.size(); ++i) {
    if (QuibSameName(functions[i].name, name)) return static_cast<int32_t>(i);
  }
  return -1;
}

bool QuibHasFunction(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < Functions().size();
}

const QuibFunction& QuibFunctionAt(int32_t index) {
  // The index must be in range, which QuibHasFunction tells. The reference ends with the next new
  // function, as the vector may move its elements.
  return Functions()[static_cast<size_t>(index)];
}

void QuibClearFunctions() {
  Functions().clear();
  GrammarMacros().clear();
}

bool qcGrammarUnify(std::string_view signature, std::string_view letters, size_t& furthest,
                    std::string* matched) {
  // `furthest` is only raised, never reset, so that Bind can collect it over several overloads;
  // the caller sets it to 0.
  return Unify(signature, letters, 0, furthest, matched);
}

QuibExprPtr QuibParseBuiltinCall() {
  auto node = std::make_unique<QuibExpr>();
  node->form = QuibExprForm::kBuiltinCall;
  node->nVariable = QuibBuiltinsTok().nIndex;
  node->text = QuibBuiltinsTok().text;
  QuibBuiltinsNext();
  if (!QuibBuiltinsParseArguments(*node, false)) return nullptr;
  const QuibFunction& function = QuibFunctionAt(node->nVariable);
  node->text = function.name;
  // A kind known only at run time binds then, unless an unknown name already refuses the call.
  if (node->letters.find('?') == std::string::npos ||
      node->letters.find('I') != std::string::npos) {
    // When this is skipped, nOverload keeps its initial value, and CallFunction picks the overload
    // at run time if that is negative.
    size_t furthest = 0;
    node->nOverload = Bind(function, node->letters, furthest, nullptr);
    if (node->nOverload < 0) {
      // With signature `NC`, letters `N` reach position 1 of 1 and give 14, an argument missing;
      // `NN` stop at 1 of 2 and give 15.
      QuibBuiltinsSyntax(furthest < node->letters.size() ? 15 : 14, function.name);
      return nullptr;
    }
  }
  return QuibFinishNode(std::move(node));
}

QuibExprPtr QuibParseFcall() {
  auto node = std::make_unique<QuibExpr>();
  node->form = QuibExprForm::kFcall;
  node->text = QuibBuiltinsTok().text;
  QuibBuiltinsNext();
  // No binding here: the function name is an expression, known only at run time, so the letters
  // wait for QuibCallBuiltinByName.
  if (!QuibBuiltinsParseArguments(*node, true)) return nullptr;
  return QuibFinishNode(std::move(node));
}

bool QuibCallBuiltinByName(std::string_view name, const QuibExpr& node, QuibValue& value,
                           int& status) {
  const int32_t index = QuibFindFunction(name);
  if (index < 0) return false;
  status = CallFunction(QuibFunctionAt(index), node, -1, value);
  return true;
}

int QuibExecCall(const QuibExpr& node, QuibValue& value) {
  if (node.nVariable < 0 || static_cast<size_t>(node.nVariable) >= Functions().size()) {
    return QuibExecStatus(17);
  }
  return CallFunction(QuibFunctionAt(node.nVariable), node, node.nOverload, value);
}

int QuibSetArgNumber(size_t position, double number) {
  // These refusals are returned to the handler only; unlike a failed store they do not end the
  // call.
  if (!g_pCall || position >= g_pCall->places.size() || !g_pCall->places[position].pVariable) {
    return QuibExecStatus(8);
  }
  const CallArgument& place = g_pCall->places[position];
  const QuibStorageType type = place.pVariable->GetType();
  if (!place.pointerIndex && (type == QuibStorageType::kChar || type == QuibStorageType::kVar)) {
    return WriteBackFailure(QuibExecStatus(kQuibErrTypeConflict));
  }
  return WriteBackFailure(QuibStoreVariable(*place.pVariable, place.dIndex, place.pointerIndex,
                                            QuibValue::Number(number)));
}

int QuibSetArgString(size_t position, std::string_view text) {
  if (!g_pCall || position >= g_pCall->places.size() || !g_pCall->places[position].pVariable) {
    return QuibExecStatus(8);
  }
  const CallArgument& place = g_pCall->places[position];
  if (int status = QuibStoreVariable(*place.pVariable, place.dIndex, place.pointerIndex,
                                     QuibValue::String(text))) {
    return WriteBackFailure(status);
  }
  // Keeps the argument list in line with the variable, once the store has succeeded.
  if (g_pCall->pValues && position < g_pCall->pValues->size()) {
    (*g_pCall->pValues)[position] = QuibValue::String(text);
  }
  return 0;
}

