// The output builtins of the script library: `print`, `prints` and `printHexa`, each piece
// handed to the output channel as it is made.
#include <cstdio>
#include <string>

#include "script/quib_builtins.h"
#include "script/quib_state.h"

namespace {

void PrintArguments(const QuibBuiltinCall& call, bool hexa) {
  char text[64];
  for (const QuibValue& arg : call.args) {
    switch (arg.kind) {
      case QuibValueKind::kString:
        QuibWriteOutput(arg.text);
        break;
      case QuibValueKind::kNumber:
        if (hexa) {
          std::snprintf(text, sizeof text, "0x%X", QuibNumberToUInt32(arg.dNumber));
        } else {
          // Numbers print at single precision, as they always have.
          std::snprintf(text, sizeof text, "%10.3f",
                        static_cast<double>(QuibNumberToFloat(arg.dNumber)));
        }
        QuibWriteOutput(text);
        break;
      case QuibValueKind::kList:
        qfPrintList(arg.list);
        break;
      case QuibValueKind::kPointer:
        std::snprintf(text, sizeof text, "0x%X", arg.nPointer);
        QuibWriteOutput(text);
        break;
      default:
        break;
    }
  }
}

QuibValue Print(QuibBuiltinCall& call) {
  PrintArguments(call, false);
  QuibWriteOutput("\n");
  return QuibValue::Number(1);
}

QuibValue Prints(QuibBuiltinCall& call) {
  PrintArguments(call, false);
  return QuibValue::Number(1);
}

QuibValue PrintHexa(QuibBuiltinCall& call) {
  PrintArguments(call, true);
  QuibWriteOutput("\n");
  return QuibValue::Number(1);
}

}  // namespace

void QuibRegisterOutputBuiltins() {
  // Byte 200 in a signature takes any run of arguments of any kind.
  const std::string any(1, kQuibAnyArguments);
  (void)QuibAddGrammarMacro(any);
  for (const char kind : {'N', 'C', 'L', 'P'}) {
    (void)QuibAddGrammarMacro(any + kind + any);
  }
  (void)QuibRegisterFunction("print", Print, any, QuibValueKind::kNumber);
  (void)QuibRegisterFunction("prints", Prints, any, QuibValueKind::kNumber);
  (void)QuibRegisterFunction("printHexa", PrintHexa, any, QuibValueKind::kNumber);
}
