// Lane files ("COUL-*.VQZ").
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "model/coul_item.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInputFile(data, size, "COUL-F.VQZ");
  // The list and the bad line are new for each input, so one run's items never reach the next.
  std::vector<std::unique_ptr<CCoulItem>> items;
  std::string badLine;
  (void)ReadLaneFile(path, items, badLine);
  return 0;
}
