// JPEG pictures: flags, certificate pictures, template backgrounds.
#include "fuzz_input.h"
#include "services/jpeg_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInputFile(data, size, "picture.jpg");
  if (IsJpegFile(path)) (void)JpegFileToDib(path);
  return 0;
}
