// libFuzzer target: the competition-file reader on arbitrary bytes, in every format version (the
// seeds hold files of the current version and of older ones, built from the format's tables). A
// damaged or crafted file must be refused or read, never crash, never read or write out of
// bounds, never allocate without limit. What is read is saved again as a current file, which
// must read back.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "document/rimbo_doc.h"
#include "document/zel_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CRimboDoc* doc = new CRimboDoc();
  static CRimboDoc* copy = new CRimboDoc();
  std::string error;
  if (!ReadCompetitionBytes(*doc, std::string(reinterpret_cast<const char*>(data), size), "",
                            error)) {
    return 0;
  }
  // The writer must cope with anything the reader accepts, and write a file the reader takes.
  std::string saved = BuildCompetitionBytes(*doc);
  if (!ReadCompetitionBytes(*copy, std::move(saved), "", error)) {
    std::fprintf(stderr, "a saved competition does not read back: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}
