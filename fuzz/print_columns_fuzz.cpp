// Print column layouts: ".prc" files and the layout texts of competition files.
#include <cstdlib>

#include "fuzz_input.h"
#include "printing/print_columns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInputFile(data, size, "cols.prc");
  CPrintColumnList fromFile;
  (void)LoadPrintColumnsFile(path, fromFile);
  CPrintColumnList layout;
  (void)ParsePrintColumns(fuzz::AsText(data, size), layout);
  for (const CPrintColumnInfo& column : layout) {
    if (column.m_nWidth < 0 || column.m_nWidth > kMaxPrintColumnWidth) std::abort();
    (void)MakeColumnCell(column, nullptr);
  }
  // What was read is written so that it reads back the same.
  CPrintColumnList again;
  (void)ParsePrintColumns(FormatPrintColumns(layout), again);
  if (again != layout) std::abort();
  return 0;
}
