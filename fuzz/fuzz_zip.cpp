// Zip archives extracted into a folder (competition packages, federation files).
#include "fuzz_input.h"
#include "services/zip_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInputFile(data, size, "input.zip");
  (void)UnzipToFolder(path, fuzz::WorkFolder() + "/out");
  (void)etzUnGzFile(path, fuzz::WorkFolder() + "/out.txt");
  fuzz::ClearWorkFolder();
  return 0;
}
