// Bitmap files (.bmp): pictures of templates, certificates and lists.
#include <span>

#include "fuzz_input.h"
#include "services/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)ReadDibBytes(std::span<const unsigned char>(data, size));
  (void)ReadDibFileStrict(fuzz::WriteInputFile(data, size, "picture.bmp"));
  return 0;
}
