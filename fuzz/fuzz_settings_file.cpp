// The settings file and every profile file: read, changed, written, read again.
#include "fuzz_input.h"
#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::IniDocument doc = platform::IniDocument::Parse(fuzz::AsText(data, size));
  for (const std::string& section : doc.Sections()) {
    for (const auto& [key, value] : doc.Entries(section)) {
      (void)doc.Get(section, key);
      (void)platform::ParseProfileInt(value);
    }
  }
  // front() on an empty list is undefined, so an input without sections skips the removal.
  if (!doc.Sections().empty()) (void)doc.RemoveSection(doc.Sections().front());
  (void)doc.RemoveKey("Settings", "Other");
  (void)doc.Set("Settings", "Key", "value");
  // The value just set must survive being written and parsed again, even when the input already
  // held that key with another value.
  const platform::IniDocument again = platform::IniDocument::Parse(doc.Serialize());
  if (again.Get("Settings", "Key") != "value") __builtin_trap();
  return 0;
}
