// Lines of the reference lists (nations, licence types, first names) and of the licensee files
// in their three forms.
#include "fuzz_input.h"
#include "model/fede_runner.h"
#include "model/reference_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::AsText(data, size);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    CNationItem nation;
    (void)nation.ParseLine(line);
    CLicenseType type;
    (void)type.ParseLine(line);
    CFirstnameItem first;
    (void)first.ParseLine(line);
    for (int32_t kind : {0, 1, 2}) {
      CFedeRunner runner;
      if (runner.ParseLine(line, kind, "")) {
        (void)runner.GetBirthDateText(true, '/');
      }
    }
  }
  return 0;
}
