// libFuzzer target: a template file of any bytes opened in the designer and saved. Nothing may
// crash or read out of bounds, and the file saved must be a fixed point: opened and saved again
// it gives the same bytes (no object, text or kept line changes or moves at each save).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "designer/lumadrex_doc.h"
#include "designer/report_entity_settings.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetReferenceResolution(96);
  // Background pictures are looked for beside the template: in a folder of this process.
  const std::string& folder = fuzz::WorkFolder();
  CLumadrexDoc first;
  first.ReadTemplateText(fuzz::AsText(data, size), folder);
  const std::string saved = first.WriteTemplateText();
  CLumadrexDoc second;
  second.ReadTemplateText(saved, folder);
  if (second.WriteTemplateText() != saved) {
    std::fprintf(stderr, "a saved template changes when saved again:\n%s\n", saved.c_str());
    std::abort();
  }
  return 0;
}
