// The records of competition files and of the archives peers send: each object with its class
// information, as the file holds them one after another.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "fuzz_input.h"
#include "model/chrono.h"
#include "model/coul_item.h"
#include "model/course.h"
#include "model/item.h"
#include "model/runner.h"
#include "model/serial_classes.h"
#include "model/team.h"
#include "platform/archive.h"

namespace {

// "--write-seeds=FOLDER": one archive per record kind, written by the records themselves, so
// that the fuzzer starts from well-formed records.
void WriteSeeds(const std::string& folder) {
  const std::unique_ptr<platform::SerialObject> objects[] = {
      std::make_unique<CRunner>(false), std::make_unique<CCourse>(), std::make_unique<CTeam>(),
      std::make_unique<CChronoObject>(), std::make_unique<CItem>(), std::make_unique<CCoulItem>()};
  int n = 0;
  for (const auto& object : objects) {
    for (bool days : {true, false}) {
      platform::Archive ar;
      ar.SetDayCountPresent(days);
      ar.WriteObject(object.get());
      ar.WriteObject(object.get());
      std::ofstream out(folder + "/seed-" + std::to_string(n++), std::ios::binary);
      out.put(days ? 1 : 0);
      out << ar.GetBytes();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i) {
    const char* arg = (*argv)[i];
    if (std::strncmp(arg, "--write-seeds=", 14) == 0) {
      WriteSeeds(arg + 14);
      std::exit(0);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the time records' form: with or without their day-count word.
  platform::Archive ar(std::string(fuzz::AsText(data + 1, size - 1)));
  ar.SetDayCountPresent((data[0] & 1) != 0);
  try {
    while (!ar.IsAtEnd()) {
      std::unique_ptr<platform::SerialObject> object = ar.ReadObject(nullptr, &FindSerialClass);
      if (!object) continue;
      platform::Archive back;
      back.SetDayCountPresent(ar.IsDayCountPresent());
      back.WriteObject(object.get());
    }
  } catch (const platform::ArchiveError&) {
    // A damaged record is refused: that is the expected answer.
  }
  return 0;
}
