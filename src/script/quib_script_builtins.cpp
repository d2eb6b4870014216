// The builtins that act on the interpreter itself: context marks that release what was
// declared after them, nested runs of script texts with their status in `_errQuib`, and the
// functions on lists reached through a list variable's address.
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "script/quib.h"
#include "script/quib_builtins.h"
#include "script/quib_state.h"
#include "script/quib_subroutines.h"

namespace {

// The storage of `_errQuib`, which the interpreter keeps for the variable.
alignas(int32_t) std::array<uint8_t, sizeof(int32_t)> g_errQuib{};
// What `qfEvalStringExp` gives after a failure: the last text it evaluated.
std::string& LastEvaluatedText() {
  static std::string text;
  return text;
}

void SetErrQuib(int status) {
  const auto value = static_cast<int32_t>(status);
  std::memcpy(g_errQuib.data(), &value, sizeof value);
}

// The list an address leads to: the element of a list variable, nothing else.
QuibList& ListAt(uint32_t id) {
  const QuibHandleEntry* entry = QuibGetState().handles.Find(id);
  if (!entry || entry->kind != QuibHandleKind::kVariableElement) {
    throw std::invalid_argument("not the address of a list");
  }
  auto* variable = static_cast<QuibVariable*>(entry->pObject);
  if (variable->GetType() != QuibStorageType::kList) {
    throw std::invalid_argument("not the address of a list");
  }
  return variable->ListAt(entry->nOffset / QuibElementSize(QuibStorageType::kList));
}

QuibValue MarkContext(QuibBuiltinCall& call) {
  QuibState& s = QuibGetState();
  const int64_t mark = QuibNumberToInt64(call.args[0].dNumber);
  if (mark < 0 || mark > INT32_MAX) return QuibValue::Number(1);
  for (const QuibContextMark& slot : s.contextMarks) {
    if (slot.bUsed && slot.nMark == mark) return QuibValue::Number(1);
  }
  for (QuibContextMark& slot : s.contextMarks) {
    if (slot.bUsed) continue;
    slot = {true, static_cast<int32_t>(mark), s.globals.size(), s.subroutines.size()};
    break;
  }
  return QuibValue::Number(1);
}

// The globals that go take their ids with them: an address kept from one leads nowhere.
QuibValue ReleaseContext(QuibBuiltinCall& call) {
  QuibState& s = QuibGetState();
  const int64_t mark = QuibNumberToInt64(call.args[0].dNumber);
  for (QuibContextMark& slot : s.contextMarks) {
    if (!slot.bUsed || slot.nMark != mark) continue;
    if (s.subroutines.size() > slot.nSubroutines) s.subroutines.resize(slot.nSubroutines);
    while (s.globals.size() > slot.nGlobals) s.globals.pop_back();
    slot = {};
    break;
  }
  return QuibValue::Number(1);
}

// A nested run counts as a call level: a text that runs itself ends with execution error 65
// once the bound is reached, instead of running the machine stack out.
void CheckDepth(const QuibCallDepth& depth) {
  if (depth.TooDeep()) throw std::runtime_error("nested too deep");
}

QuibValue ExecInst(QuibBuiltinCall& call) {
  QuibCallDepth depth;
  CheckDepth(depth);
  const int status = QuibExecute(call.args[0].text);
  SetErrQuib(status);
  return QuibValue::Number(status);
}

QuibValue EvalNumExp(QuibBuiltinCall& call) {
  QuibCallDepth depth;
  CheckDepth(depth);
  float number = 0;
  const int status = QuibEvalNumber(call.args[0].text, number);
  SetErrQuib(status);
  return QuibValue::Number(status == 0 ? number : 0);
}

QuibValue EvalStringExp(QuibBuiltinCall& call) {
  QuibCallDepth depth;
  CheckDepth(depth);
  std::string text;
  const int status = QuibEvalString(call.args[0].text, text);
  SetErrQuib(status);
  if (status == 0) LastEvaluatedText() = text;
  return QuibValue::String(LastEvaluatedText());
}

QuibValue PopListTest(QuibBuiltinCall& call) {
  QuibList& list = ListAt(call.args[0].nPointer);
  if (list.empty()) return QuibValue::Number(0);
  list.erase(list.begin());
  return QuibValue::Number(1);
}

QuibValue RemoveListHead(QuibBuiltinCall& call) {
  QuibList& list = ListAt(call.args[0].nPointer);
  QuibList head;
  if (!list.empty()) {
    head.push_back(std::move(list.front()));
    list.erase(list.begin());
  }
  return QuibValue::List(std::move(head));
}

QuibValue GetListCount(QuibBuiltinCall& call) {
  const QuibValue& arg = call.args[0];
  const size_t count =
      arg.kind == QuibValueKind::kList ? arg.list.size() : ListAt(arg.nPointer).size();
  return QuibValue::Number(static_cast<double>(count));
}

}  // namespace

void QuibRegisterScriptBuiltins() {
  using K = QuibValueKind;
  LastEvaluatedText().clear();
  (void)QuibRegisterFunction("qfMarkContext", MarkContext, "N", K::kNumber);
  (void)QuibRegisterFunction("qfReleaseContext", ReleaseContext, "N", K::kNumber);
  (void)QuibRegisterFunction("qfExecInst", ExecInst, "C", K::kNumber);
  (void)QuibRegisterFunction("qfEvalNumExp", EvalNumExp, "C", K::kNumber);
  (void)QuibRegisterFunction("qfEvalStringExp", EvalStringExp, "C", K::kString);
  (void)QuibRegisterFunction("PopListTest", PopListTest, "P", K::kNumber);
  (void)QuibRegisterFunction("RemoveListHead", RemoveListHead, "P", K::kList);
  (void)QuibRegisterFunction("GetListCount", GetListCount, "P", K::kNumber);
  (void)QuibRegisterFunction("GetListCount", GetListCount, "L", K::kNumber);
  SetErrQuib(0);
  (void)QuibDeclareBound("int _errQuib;", g_errQuib);
}
