// Script texts and the user's message file "Quib.dat". The first byte picks the reader: even,
// the lexer over the text (line feeds ending statements when bit 1 is set); 1, the message
// file, looked up for a few numbers with an argument that holds conversions; 3, the statements
// of the text parsed (nesting bound, recovery) and, when short enough to stay bounded, run
// (line feeds ending statements when bit 2 is clear), with the builtins that have no effect
// outside the interpreter.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "script/quib_builtins.h"
#include "script/quib_errors.h"
#include "script/quib_lexer.h"
#include "script/quib_state.h"
#include "script/quib_statements.h"

namespace {

int Discard(const std::string&) { return 0; }

bool Contains(std::string_view text, std::string_view word) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find(word) != std::string::npos;
}

// A loop may run forever and a statement may double a list: a text runs only when it is short
// and names no loop, not even through a macro; other texts are parsed only, and without
// brackets, whose declarations may each take 64 MB.
void Statements(std::string_view text, bool lineFeedEnds) {
  QuibState& s = QuibGetState();
  s.bLineFeedEnds = lineFeedEnds;
  if (text.size() <= 100 && !Contains(text, "while") && !Contains(text, "define")) {
    (void)QuibRunText(text);
    return;
  }
  if (Contains(text, "[")) return;
  QuibSetInputText(text);
  QuibNextToken();
  while (s.input.token.kind != QuibTokenKind::kEndOfInput) {
    try {
      QuibStatementPtr statement = QuibParseStatement();
    } catch (const QuibNestingError&) {
      s.nNestingDepth = 0;
      s.bMacrosOff = false;
      QuibSkipStatement();
      if (s.input.token.kind != QuibTokenKind::kEndOfInput) QuibNextToken();
    }
    QuibWritePendingErrors();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  QuibResetState();
  QuibGetState().output = &Discard;
  QuibGetState().error = &Discard;
  // The builtins that touch nothing outside the interpreter: strings, conversions, mathematics.
  QuibRegisterStringBuiltins();
  QuibRegisterConversionBuiltins();
  QuibRegisterMathBuiltins();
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
  } else if (data[0] == 3 || data[0] == 7) {
    Statements(text, data[0] == 3);
  } else {
    fuzz::ClearWorkFolder();
    (void)fuzz::WriteInputFile(data + 1, size - 1, "Quib.dat");
    setenv("QuibHOME", fuzz::WorkFolder().c_str(), 1);
    for (int number : {1, 3, 7, 59, 60, 2046}) (void)QuibSyntaxMessage(number, "%s%n%d");
  }
  return 0;
}
