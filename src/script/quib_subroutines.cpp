#include "script/quib_subroutines.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/thread_stack.h"
#include "script/quib_builtins.h"
#include "script/quib_errors.h"
#include "script/quib_state.h"

namespace {

QuibToken& QuibSubroutinesTok() { return QuibGetState().input.token; }
void QuibSubroutinesNext() { QuibNextToken(); }
bool QuibSubroutinesIs(QuibTokenKind kind) { return QuibSubroutinesTok().kind == kind; }
void QuibSubroutinesSyntax(int error, std::string_view argument = {}) {
  QuibRecordError(QuibErrorClass::kSyntax, error, argument);
}
int QuibSubroutinesExecError(int error) { return QuibExecStatus(error); }

QuibStatementPtr QuibSubroutinesNothing() { return std::make_unique<QuibStatement>(); }

// --- generated statements -------------------------------------------------------------------

// A queued statement is read from its own text with C-like syntax, whatever the script chose:
// the loop that fills an array of a user type is written with parentheses and braces. The
// input being read is put back afterwards.
class GeneratedInput {
 public:
  GeneratedInput()
      : m_state(QuibGetState()),
        m_input(m_state.input),
        m_pSource(std::exchange(m_state.pSource, nullptr)),
        m_bCLike(std::exchange(m_state.bCLike, true)),
        m_bLineFeedEnds(std::exchange(m_state.bLineFeedEnds, false)) {
    m_state.bReadingGenerated = true;
  }
  ~GeneratedInput() {
    m_state.bReadingGenerated = false;
    m_state.input = std::move(m_input);
    m_state.pSource = m_pSource;
    m_state.bCLike = m_bCLike;
    m_state.bLineFeedEnds = m_bLineFeedEnds;
  }
  GeneratedInput(const GeneratedInput&) = delete;
  GeneratedInput& operator=(const GeneratedInput&) = delete;

 private:
  QuibState& m_state;
  QuibInputState m_input;
  QuibLineSource* m_pSource;
  bool m_bCLike;
  bool m_bLineFeedEnds;
};

// --- definitions ----------------------------------------------------------------------------

// While a body is read, the locals table is the new subroutine's; the table it replaces (the
// locals of a running call, when a nested run defines a subroutine) comes back afterwards.
class Defining {
 public:
  explicit Defining(QuibSubroutine& subroutine) : m_state(QuibGetState()) {
    m_saved.swap(m_state.locals);
    m_state.pDefining = &subroutine;
    m_state.bDefiningSubroutine = true;
  }
  ~Defining() {
    m_state.pDefining = nullptr;
    m_state.bDefiningSubroutine = false;
    m_state.locals.swap(m_saved);
  }
  Defining(const Defining&) = delete;
  Defining& operator=(const Defining&) = delete;

 private:
  QuibState& m_state;
  std::vector<std::unique_ptr<QuibVariable>> m_saved;
};

// --- calls ----------------------------------------------------------------------------------

// Stack kept free below the deepest call: a statement of the body may still nest its
// expressions as deep as the parser allows.
constexpr size_t kStackReserve = 2 * 1024 * 1024;

// A body that nests a recursive call inside a deep expression takes far more stack per level
// than the count foresees: calls also stop while the reserve is still free.
bool StackNearlyFull() {
  const std::optional<size_t> left = platform::StackBytesLeft();
  const std::optional<size_t> size = platform::StackSize();
  if (!left || !size) return false;
  return *left < std::min(kStackReserve, *size / 4);
}

// The call's locals are the current table while its body runs; the caller's come back after,
// so that every level of a recursion keeps its own.
class RunningLocals {
 public:
  explicit RunningLocals(std::vector<std::unique_ptr<QuibVariable>>& locals)
      : m_state(QuibGetState()), m_locals(locals) {
    m_state.locals.swap(m_locals);
  }
  ~RunningLocals() { m_state.locals.swap(m_locals); }
  RunningLocals(const RunningLocals&) = delete;
  RunningLocals& operator=(const RunningLocals&) = delete;

 private:
  QuibState& m_state;
  std::vector<std::unique_ptr<QuibVariable>>& m_locals;
};

bool HoldsSlots(QuibStorageType type) {
  return type == QuibStorageType::kChar || type == QuibStorageType::kList;
}

// A local on element `element` of a variable, of the variable's own storage type.
std::unique_ptr<QuibVariable> AliasElement(const QuibLocalTemplate& local, QuibVariable& target,
                                           uint32_t element) {
  const QuibStorageType type = target.GetType();
  if (type == QuibStorageType::kList) {
    return std::make_unique<QuibVariable>(local.name, target.ListAt(element));
  }
  if (type == QuibStorageType::kVar) {
    return std::make_unique<QuibVariable>(local.name, type, 0, 0, std::span<uint8_t>());
  }
  if (type == QuibStorageType::kChar) {
    // The smaller of the two capacities: the local never writes past the caller's string.
    uint32_t capacity = target.GetCapacity();
    if (local.type == QuibStorageType::kChar && local.nCapacity > 0) {
      capacity = std::min(capacity, local.nCapacity);
    }
    const size_t start = static_cast<size_t>(element) * target.GetCapacity();
    return std::make_unique<QuibVariable>(local.name, type, 0, capacity,
                                          target.Bytes().subspan(start, capacity));
  }
  const uint32_t size = QuibElementSize(type);
  const QuibStorageType pointed =
      local.pointedType != QuibStorageType::kVar ? local.pointedType : target.GetPointedType();
  return std::make_unique<QuibVariable>(local.name, type, 0, 0,
                                        target.Bytes().subspan(size_t{element} * size, size),
                                        pointed);
}

// A local of `type` on element `k` of the block a pointer id names, inside the block only.
int AliasPointed(const QuibLocalTemplate& local, QuibStorageType type, uint32_t id, double k,
                 std::unique_ptr<QuibVariable>& alias) {
  QuibHandleTable& handles = QuibGetState().handles;
  const QuibHandleEntry* entry = handles.Find(id);
  if (!entry || type == QuibStorageType::kVar) return QuibSubroutinesExecError(kQuibErrIndex);
  const int64_t n = QuibNumberToInt64(k);
  const uint32_t size = QuibElementSize(type);
  if (n < 0 || n > entry->nSize) return QuibSubroutinesExecError(kQuibErrIndex);
  const uint64_t start = static_cast<uint64_t>(n) * size;
  if (start + size > entry->nSize) return QuibSubroutinesExecError(kQuibErrIndex);

  if (entry->kind == QuibHandleKind::kMemoryBlock) {
    if (HoldsSlots(type)) return QuibSubroutinesExecError(kQuibErrIndex);
    std::span<uint8_t> bytes = handles.BlockBytes(entry->pObject);
    const uint64_t offset = entry->nOffset + start;
    if (offset + size > bytes.size()) return QuibSubroutinesExecError(kQuibErrIndex);
    alias = std::make_unique<QuibVariable>(local.name, type, 0, 0, bytes.subspan(offset, size),
                                           local.pointedType);
    return 0;
  }
  if (entry->kind != QuibHandleKind::kVariableElement)
    return QuibSubroutinesExecError(kQuibErrIndex);
  auto& target = *static_cast<QuibVariable*>(entry->pObject);
  if (HoldsSlots(type) != HoldsSlots(target.GetType()))
    return QuibSubroutinesExecError(kQuibErrIndex);
  if (HoldsSlots(type)) {
    if (target.GetType() != type) return QuibSubroutinesExecError(kQuibErrIndex);
    const uint64_t slot = (entry->nOffset + start) / size;
    if (slot >= target.GetCount()) return QuibSubroutinesExecError(kQuibErrIndex);
    alias = AliasElement(local, target, static_cast<uint32_t>(slot));
    return 0;
  }
  std::span<uint8_t> bytes = target.Bytes();
  const uint64_t offset = entry->nOffset + start;
  if (offset + size > bytes.size()) return QuibSubroutinesExecError(kQuibErrIndex);
  alias = std::make_unique<QuibVariable>(local.name, type, 0, 0, bytes.subspan(offset, size),
                                         local.pointedType);
  return 0;
}

// A `varam` local: the caller's variable element itself, with no storage of its own.
int MakeAlias(const QuibLocalTemplate& local, const QuibExpr& argument,
              std::unique_ptr<QuibVariable>& alias) {
  if (argument.form != QuibExprForm::kVariable) return QuibSubroutinesExecError(18);
  QuibVariable* target = QuibExprVariable(argument);
  if (!target) return QuibSubroutinesExecError(18);
  double index = 0;
  std::optional<double> pointerIndex;
  if (int status = QuibEvalPlace(argument, index, pointerIndex)) return status;
  uint32_t element = 0;
  if (target->GetHighIndex() > 0) {
    const int64_t n = QuibNumberToInt64(index);
    if (n < 0 || n > target->GetHighIndex()) return QuibSubroutinesExecError(kQuibErrIndex);
    element = static_cast<uint32_t>(n);
  }
  const QuibStorageType callerType = target->GetType();
  const bool untyped = local.type == QuibStorageType::kVar;
  if (!pointerIndex && (untyped || local.type == callerType)) {
    alias = AliasElement(local, *target, element);
    return 0;
  }
  // A pointer is accepted for any type: the local lies in the block the pointer names.
  if (callerType != QuibStorageType::kPointer)
    return QuibSubroutinesExecError(kQuibErrTypeConflict);
  QuibValue pointer;
  if (int status = QuibReadVariable(*target, element, std::nullopt, pointer)) return status;
  const QuibStorageType type = untyped ? target->GetPointedType() : local.type;
  return AliasPointed(local, type, pointer.nPointer, pointerIndex.value_or(0), alias);
}

// The arguments are read in the caller's context; what is made so far goes with a failure.
// Kept apart from the call itself, so that its values take no stack while the body runs.
[[gnu::noinline]] int MakeLocals(const QuibSubroutine& subroutine,
                                 const std::vector<QuibExprPtr>& arguments,
                                 std::vector<std::unique_ptr<QuibVariable>>& locals) {
  locals.reserve(subroutine.locals.size());
  size_t next = 0;
  for (const QuibLocalTemplate& local : subroutine.locals) {
    if (local.nMode == kQuibLocalVaram) {
      std::unique_ptr<QuibVariable> alias;
      if (int status = MakeAlias(local, *arguments[next++], alias)) return status;
      locals.push_back(std::move(alias));
      continue;
    }
    auto variable = std::make_unique<QuibVariable>(local.name, local.type, local.nHighIndex,
                                                   local.nCapacity, local.pointedType);
    if (local.nMode == kQuibLocalParam) {
      QuibValue argument;
      if (int status = qeEvalExp(arguments[next++].get(), argument)) return status;
      if (int status = QuibStoreVariable(*variable, 0, std::nullopt, argument)) return status;
    }
    locals.push_back(std::move(variable));
  }
  return 0;
}

int Call(const QuibSubroutine& subroutine, const std::vector<QuibExprPtr>& arguments,
         QuibValue& value) {
  QuibState& s = QuibGetState();
  const auto parameters = std::count_if(
      subroutine.locals.begin(), subroutine.locals.end(),
      [](const QuibLocalTemplate& local) { return local.nMode != kQuibLocalPlain; });
  if (static_cast<size_t>(parameters) != arguments.size()) return QuibSubroutinesExecError(8);
  std::vector<std::unique_ptr<QuibVariable>> locals;
  if (int status = MakeLocals(subroutine, arguments, locals)) return status;

  RunningLocals running(locals);
  // Interrupts run after every statement, a `return` too, before its call has taken the
  // value: a call they make keeps that value aside for it.
  QuibValue pending = std::move(s.returnValue);
  s.returnValue = QuibValue();
  const int status = QuibExecStatements(subroutine.body);
  // The pending value is taken by this call, whatever ended it.
  if (status == kQuibStatusReturn) value = std::move(s.returnValue);
  s.returnValue = std::move(pending);
  return status == kQuibStatusReturn ? 0 : status;
}

// Arguments of a call, up to a token that cannot start one or, when `parenthesised`, the `)`
// that must close them. False when they fail (errors recorded).
bool QuibSubroutinesParseArguments(std::vector<QuibExprPtr>& arguments, bool parenthesised) {
  for (;;) {
    if (parenthesised && QuibSubroutinesIs(QuibTokenKind::kRParen)) break;
    if (!QuibCanStartExpression(QuibSubroutinesTok())) break;
    QuibExprPtr argument = QuibParseExpression();
    if (!argument) {
      QuibSubroutinesSyntax(38);
      return false;
    }
    QuibValueKind kind;
    if (QuibStaticKind(argument.get(), kind) != 0) {
      QuibSubroutinesSyntax(24);
      return false;
    }
    arguments.push_back(std::move(argument));
    if (QuibSubroutinesIs(QuibTokenKind::kComma)) QuibSubroutinesNext();
  }
  if (parenthesised) {
    if (!QuibSubroutinesIs(QuibTokenKind::kRParen)) {
      QuibSubroutinesSyntax(13);
      return false;
    }
    QuibSubroutinesNext();
  }
  return true;
}

bool OpensArguments() {
  if (!QuibGetState().bCLike || !QuibSubroutinesIs(QuibTokenKind::kLParen)) return false;
  QuibSubroutinesNext();
  return true;
}

}  // namespace

QuibCallDepth::QuibCallDepth() : m_state(QuibGetState()) { ++m_state.nCallDepth; }
QuibCallDepth::~QuibCallDepth() { --m_state.nCallDepth; }
bool QuibCallDepth::TooDeep() const {
  return m_state.nCallDepth > kQuibMaxCallDepth || StackNearlyFull();
}

int QuibFindSubroutine(std::string_view name) {
  const auto& subroutines = QuibGetState().subroutines;
  for (size_t i = 0; i < subroutines.size(); ++i) {
    if (QuibSameName(subroutines[i]->name, name)) return static_cast<int>(i);
  }
  return -1;
}

int QuibFindUserType(std::string_view name) {
  const auto& types = QuibGetState().userTypes;
  for (size_t i = 0; i < types.size(); ++i) {
    if (QuibSameName(types[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

bool QuibAddLocalTemplate(std::unique_ptr<QuibVariable> variable, int8_t mode) {
  QuibState& s = QuibGetState();
  QuibLocalTemplate local;
  local.name = variable->GetName();
  local.nMode = mode;
  local.type = variable->GetType();
  local.pointedType = variable->GetPointedType();
  local.nHighIndex = variable->GetHighIndex();
  local.nCapacity = variable->GetCapacity();
  if (QuibAddLocal(std::move(variable)) < 0) return false;
  if (s.pDefining) s.pDefining->locals.push_back(std::move(local));
  return true;
}

void QuibQueueUserTypeCopies(const std::string& name, int32_t userType, int64_t count) {
  QuibState& s = QuibGetState();
  const std::string& type = s.userTypes[static_cast<size_t>(userType)].name;
  if (count <= 1) {
    s.generated.push_back(name + " = _" + type + " ; ");
    return;
  }
  s.generated.push_back("_qint = 0 ;");
  s.generated.push_back("while (_qint < " + std::to_string(count) + ") { " + name +
                        " [_qint] = _" + type + " ; _qint=_qint+1 ; } ; ");
}

QuibStatementPtr QuibParseGenerated() {
  QuibState& s = QuibGetState();
  const std::string text = std::move(s.generated.front());
  s.generated.pop_front();
  GeneratedInput input;
  QuibSetInputText(text);
  QuibSubroutinesNext();
  return QuibParseStatement();
}

QuibStatementPtr QuibParseType() {
  QuibSubroutinesNext();
  if (!QuibSubroutinesIs(QuibTokenKind::kName) ||
      QuibSubroutinesTok().nameClass != QuibNameClass::kUnknown) {
    return QuibFailStatement(12, QuibTokenText(QuibSubroutinesTok()));
  }
  const std::string name = QuibSubroutinesTok().text;
  QuibSubroutinesNext();
  if (!QuibSubroutinesIs(QuibTokenKind::kAssign)) return QuibFailStatement(31);
  QuibSubroutinesNext();
  if (!QuibCanStartExpression(QuibSubroutinesTok())) return QuibFailStatement(803);
  QuibExprPtr expression = QuibParseExpression();
  if (!expression) return QuibFailStatement(803);
  QuibValueKind kind;
  if (QuibStaticKind(expression.get(), kind) != 0 ||
      (kind != QuibValueKind::kList && kind != QuibValueKind::kUndefined)) {
    return QuibFailStatement(804);
  }
  QuibValue value;
  if (QuibEvalAs(expression.get(), QuibValueKind::kList, value) != 0) {
    return QuibFailStatement(805);
  }
  const std::string templateName = "_" + name;
  if (QuibLookupName(templateName).nameClass != QuibNameClass::kUnknown) {
    return QuibFailStatement(12, templateName);
  }
  auto variable = std::make_unique<QuibVariable>(templateName, QuibStorageType::kList, 0);
  variable->ListAt(0) = std::move(value.list);
  const int index = QuibAddGlobal(std::move(variable));
  if (index < 0) return nullptr;
  QuibGetState().userTypes.push_back({name, index});
  return QuibSubroutinesNothing();
}

QuibStatementPtr QuibParseDefun() {
  QuibState& s = QuibGetState();
  if (s.pDefining) return QuibFailStatement(20);
  QuibSubroutinesNext();
  std::string name = "noname";
  const bool named = QuibSubroutinesIs(QuibTokenKind::kName) && (QuibSubroutinesTok().nameClass == QuibNameClass::kUnknown ||
                                                  QuibSubroutinesTok().nameClass == QuibNameClass::kSubroutine);
  if (named) {
    name = QuibSubroutinesTok().text;
  } else {
    QuibSubroutinesSyntax(19);
  }

  // Registered before its body is read (before the token after the name is, too), so that
  // the body can call it. A second definition takes the place of the first: its calls run
  // the new body.
  auto subroutine = std::make_shared<QuibSubroutine>();
  subroutine->name = name;
  if (const int index = QuibFindSubroutine(name); index >= 0) {
    s.subroutines[static_cast<size_t>(index)] = subroutine;
  } else if (s.subroutines.size() >= kQuibMaxSubroutines) {
    QuibCountError();
    QuibWriteError("Nombre max de subroutines atteint\n");
  } else {
    s.subroutines.push_back(subroutine);
  }

  QuibStatementList body;
  bool closed = false;
  {
    Defining defining(*subroutine);
    if (QuibSubroutinesIs(QuibTokenKind::kName)) QuibSubroutinesNext();
    closed = QuibParseBody(body);
  }
  if (!closed) {
    subroutine->locals.clear();
    return QuibSubroutinesNothing();
  }
  subroutine->body = std::move(body);
  // The token after the close is read once the locals are out of sight.
  QuibSubroutinesNext();
  return QuibSubroutinesNothing();
}

QuibStatementPtr QuibParseReturn() {
  QuibSubroutinesNext();
  auto statement = std::make_unique<QuibStatement>();
  statement->kind = QuibStatementKind::kReturn;
  statement->execute = QuibExecReturn;
  if (QuibCanStartExpression(QuibSubroutinesTok())) {
    statement->expr = QuibParseExpression();
    QuibValueKind kind;
    if (!statement->expr || QuibStaticKind(statement->expr.get(), kind) != 0) {
      return QuibFailStatement(22);
    }
  }
  return statement;
}

int QuibExecReturn(QuibStatement& statement) {
  QuibState& s = QuibGetState();
  s.returnValue = QuibValue();
  if (!statement.expr) return kQuibStatusReturn;
  QuibValue value;
  const int status = qeEvalExp(statement.expr.get(), value);
  // A `quit`, `break` or too deep a call met on the way ends more than this subroutine.
  if (status < 0 || status == QuibExecStatus(65)) return status;
  if (status != 0) {
    QuibSubroutinesSyntax(17);
    return kQuibStatusReturn;
  }
  s.returnValue = std::move(value);
  return kQuibStatusReturn;
}

namespace {

int ExecCallStatement(QuibStatement& statement) {
  QuibValue ignored;
  return qeEvalExp(statement.expr.get(), ignored);
}

}  // namespace

QuibStatementPtr QuibParseCallStatement() {
  auto statement = std::make_unique<QuibStatement>();
  statement->kind = QuibStatementKind::kCall;
  statement->execute = ExecCallStatement;
  if (QuibTokenIsKeyword("fcall"))
    statement->expr = QuibParseFcall();
  else if (QuibSubroutinesTok().nameClass == QuibNameClass::kBuiltin)
    statement->expr = QuibParseBuiltinCall();
  else
    statement->expr = QuibParseCall();
  if (!statement->expr) {
    QuibSkipStatement();
    return nullptr;
  }
  return statement;
}

QuibExprPtr QuibParseCall() {
  auto node = std::make_unique<QuibExpr>();
  node->form = QuibExprForm::kCall;
  node->nVariable = QuibSubroutinesTok().nIndex;
  node->text = QuibSubroutinesTok().text;
  QuibSubroutinesNext();
  if (!QuibSubroutinesParseArguments(node->elements, OpensArguments())) return nullptr;
  return node;
}

int QuibCallSubroutine(int32_t index, const std::vector<QuibExprPtr>& arguments,
                       QuibValue& value) {
  QuibState& s = QuibGetState();
  value = QuibValue();
  QuibCallDepth depth;
  if (depth.TooDeep()) return QuibSubroutinesExecError(65);
  if (index < 0 || static_cast<size_t>(index) >= s.subroutines.size())
    return QuibSubroutinesExecError(17);
  // The call keeps its subroutine alive, even when a nested run defines it again.
  const std::shared_ptr<QuibSubroutine> subroutine = s.subroutines[static_cast<size_t>(index)];
  return Call(*subroutine, arguments, value);
}

int QuibCallByName(const QuibExpr& node, QuibValue& value) {
  value = QuibValue();
  QuibValue name;
  if (int status = QuibEvalAs(node.third.get(), QuibValueKind::kString, name)) return status;
  int status = 0;
  if (QuibCallBuiltinByName(name.text, node, value, status)) return status;
  const int index = QuibFindSubroutine(name.text);
  if (index < 0) return QuibSubroutinesExecError(17);
  return QuibCallSubroutine(index, node.elements, value);
}
