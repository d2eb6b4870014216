// The string override file ("RimboLoc.dat").
#include "fuzz_input.h"
#include "services/res_strings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadStringOverrides(fuzz::WriteInputFile(data, size, "RimboLoc.dat"));
  for (int id : {0, 1, 33251, 32951, -1}) (void)LoadResString(id, "default");
  // The overrides outlive the call that loads them, so they are freed before the next input loads
  // its own.
  FreeStringOverrides();
  return 0;
}
