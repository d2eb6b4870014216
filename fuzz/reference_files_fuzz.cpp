// libFuzzer target: the whole reference files the program reads from its data folders, each
// through its own reading function: the chip table, a categories file, the relays file, the
// nations file, the licence-type file, and the line reader they share. The first byte chooses
// the reader, the rest is the file. Each must refuse or read what it gets, never crash, never
// read or write out of bounds, never take unbounded memory.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "detections/chip_table.h"
#include "fuzz_input.h"
#include "model/category_table.h"
#include "model/reference_lists.h"
#include "model/relays.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    setenv("RIMBO_DATA_ROOT", fuzz::WorkFolder().c_str(), 1);
    return true;
  }();
  static_cast<void>(ready);
  if (size == 0) return 0;
  const uint8_t kind = data[0] % 6;
  ++data;
  --size;
  switch (kind) {
    case 0: {
      const std::string path = fuzz::WriteInputFile(data, size, "dagtable.dtb");
      static_cast<void>(LoadChipTable(path));
      int32_t bib = 0;
      static_cast<void>(TranslateChipCode("04A1B2C3", bib, 0));
      std::string code;
      static_cast<void>(GetChipCodeForBib(12, code));
      FreeChipTable();
      break;
    }
    case 1: {
      const std::string path = fuzz::WriteInputFile(data, size, "categories.dat");
      CCategoryTable table;
      static_cast<void>(table.LoadFromFile(path, 2026, 5, 1));
      break;
    }
    case 2: {
      const std::string path = fuzz::WriteInputFile(data, size, "relays.txt");
      LoadRelaysFile(path);
      static_cast<void>(GetRelayMemberBib(101, 2));
      break;
    }
    case 3: {
      const std::string path = fuzz::WriteInputFile(data, size, "Nations.txt");
      static_cast<void>(LoadNationsFile(path, true));
      static_cast<void>(GetMaxNationLabelLength());
      ClearNationList();
      break;
    }
    case 4: {
      const std::string path = fuzz::WriteInputFile(data, size, "LicenseTypes.dat");
      LoadLicenseTypes(path);
      static_cast<void>(GetLicenseTypeLabel("A"));
      ClearLicenseTypes();
      break;
    }
    default: {
      const std::string path = fuzz::WriteInputFile(data, size, "reference.txt");
      std::vector<std::string> lines;
      static_cast<void>(ReadReferenceFileLines(path, lines));
      break;
    }
  }
  fuzz::ClearWorkFolder();
  return 0;
}
