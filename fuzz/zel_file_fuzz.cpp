// libFuzzer target: the competition-file reader on arbitrary bytes. A damaged or crafted file
// must be refused or read, never crash, never read or write out of bounds, never allocate
// without limit.

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/rimbo_doc.h"
#include "document/zel_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CRimboDoc* doc = new CRimboDoc();
  std::string error;
  if (ReadCompetitionBytes(*doc, std::string(reinterpret_cast<const char*>(data), size), "",
                           error)) {
    // What was read is written again: the writer must cope with anything the reader accepts.
    static_cast<void>(BuildCompetitionBytes(*doc));
  }
  return 0;
}
