// The memory builtins of the script library: blocks of bytes kept in the handle table, so a
// script reaches them only through a live id and only inside their bytes.
#include <cstdint>

#include "script/quib_builtins.h"
#include "script/quib_declarations.h"
#include "script/quib_state.h"

namespace {

constexpr int32_t kFreeError = 44;

// A zero-filled block; 0 for a size that is not positive or larger than a declaration may take.
QuibValue Malloc(QuibBuiltinCall& call) {
  const int64_t size = QuibNumberToInt64(call.args[0].dNumber);
  if (size <= 0 || static_cast<uint64_t>(size) > kQuibMaxDeclaredBytes) {
    return QuibValue::Pointer(0);
  }
  return QuibValue::Pointer(QuibGetState().handles.AllocateBlock(static_cast<uint32_t>(size)));
}

// Freeing what is not a live block (freed already, a variable's address, a made-up number) is
// refused: it would release memory the interpreter still uses.
QuibValue Free(QuibBuiltinCall& call) {
  const uint32_t id = call.args[0].nPointer;
  if (id == 0) {
    *call.pError = kFreeError;
    *call.pMessage = "Attempt to free a NULL pointer";
  } else if (!QuibGetState().handles.FreeBlock(id)) {
    *call.pError = kFreeError;
    *call.pMessage = "Attempt to free an invalid pointer";
  }
  return QuibValue::Number(0);
}

}  // namespace

void QuibRegisterMemoryBuiltins() {
  (void)QuibRegisterFunction("free", Free, "P", QuibValueKind::kNumber, true);
  (void)QuibRegisterFunction("malloc", Malloc, "N", QuibValueKind::kPointer);
}
