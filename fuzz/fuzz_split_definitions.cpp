// Split definitions as the competition file stores them ("from|pass=to|pass").
#include "fuzz_input.h"
#include "model/interm_desc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CIntermDesc desc;
  if (!desc.FromText(fuzz::AsText(data, size))) return 0;
  CIntermDesc again;
  if (!again.FromText(desc.ToText()) || again != desc) __builtin_trap();
  return 0;
}
