// Time texts as files, network commands and people write them.
#include "fuzz_input.h"
#include "model/chrono.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::AsText(data, size);
  using Parser = bool (CChrono::*)(std::string_view);
  // Member pointers let one loop give the same text to all five parsers, since a text that one
  // form refuses may be read by another.
  for (Parser parse : {&CChrono::ParseAuto, &CChrono::ParseHundredths, &CChrono::ParseTenths,
                       &CChrono::ParseThousandths, &CChrono::ParseHuman}) {
    // A new chrono for each parser keeps a value left by the previous one out of the formatting
    // below, which runs only on accepted text.
    CChrono chrono;
    if (!(chrono.*parse)(text)) continue;
    (void)chrono.Format();
    (void)chrono.FormatHMSRounding(true);
    (void)chrono.FormatHMSRounding(false);
    (void)chrono.FormatHMSTruncated();
    (void)chrono.FormatSeconds();
    (void)chrono.FormatWholeSeconds();
    (void)chrono.FormatLetters();
    (void)chrono.GetRoundedSeconds();
    (void)chrono.GetHours();
    (void)chrono.GetSignedSeconds();
    (void)(chrono - CChrono()).Format();
  }
  return 0;
}
