// Script texts and the user's message file "Quib.dat". The first byte picks the reader: even,
// the lexer over the text (line feeds ending statements when bit 1 is set); odd, the message
// file, looked up for a few numbers with an argument that holds conversions.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "script/quib_errors.h"
#include "script/quib_lexer.h"
#include "script/quib_state.h"

namespace {

int Discard(const std::string&) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  QuibResetState();
  QuibGetState().output = &Discard;
  QuibGetState().error = &Discard;
  const std::string_view text = fuzz::AsText(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    QuibGetState().bLineFeedEnds = (data[0] & 2) != 0;
    (void)QuibDefineMacro("M", "M + 1");
    QuibSetInputText(text);
    for (size_t i = 0; i <= size + 1; ++i) {
      QuibNextToken();
      (void)QuibTokenText(QuibGetState().input.token);
      if (QuibGetState().input.token.kind == QuibTokenKind::kEndOfInput) break;
    }
    QuibWritePendingErrors();
  } else {
    fuzz::ClearWorkFolder();
    (void)fuzz::WriteInputFile(data + 1, size - 1, "Quib.dat");
    setenv("QuibHOME", fuzz::WorkFolder().c_str(), 1);
    for (int number : {1, 3, 7, 59, 60, 2046}) (void)QuibSyntaxMessage(number, "%s%n%d");
  }
  return 0;
}
