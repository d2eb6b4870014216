// The profile builtins of the script library, over the program's own .ini engine: a write
// replaces the file atomically under its lock and keeps every other line as it was.
#include "script/quib_builtins_profiles.h"

#include <cstdio>
#include <optional>
#include <string>

#include "platform/ini_file.h"
#include "script/quib_builtins.h"

namespace {

// Characters of a value read, as a string value holds them.
constexpr size_t kQuibBuiltinsProfilesMaxValue = 2045;

// The script passes the file last, while ReadIniValue takes it first, so args[3] leads the call.
// The default in args[2] is used only when no value comes back; an empty text that does come back
// is returned as it is.
QuibValue GetPrivateProfileString(QuibBuiltinCall& call) {
  std::optional<std::string> value =
      platform::ReadIniValue(call.args[3].text, call.args[0].text, call.args[1].text);
  std::string text = value ? std::move(*value) : call.args[2].text;
  // The cut comes after the choice, so it bounds the script's own default too: 3000 characters
  // from either source become 2045.
  if (text.size() > kQuibBuiltinsProfilesMaxValue) text.resize(kQuibBuiltinsProfilesMaxValue);
  return QuibValue::String(text);
}

// The default stands in only for an absent value. A value that is present goes through
// ParseProfileInt whatever it holds, so text that is no number does not bring the default back.
QuibValue GetPrivateProfileInt(QuibBuiltinCall& call) {
  const std::optional<std::string> value =
      platform::ReadIniValue(call.args[3].text, call.args[0].text, call.args[1].text);
  if (!value) return QuibValue::Number(QuibNumberToInt32(call.args[2].dNumber));
  return QuibValue::Number(platform::ParseProfileInt(*value));
}

QuibValue WritePrivateProfileString(QuibBuiltinCall& call) {
  return QuibValue::Number(platform::WriteIniValue(call.args[3].text, call.args[0].text,
                                                   call.args[1].text, call.args[2].text)
                               ? 1
                               : 0);
}

QuibValue WritePrivateProfileInt(QuibBuiltinCall& call) {
  // The longest 32-bit number, -2147483648, takes 11 characters and the closing zero, so 16 are
  // enough.
  char text[16];
  std::snprintf(text, sizeof text, "%d", QuibNumberToInt32(call.args[2].dNumber));
  return QuibValue::Number(
      platform::WriteIniValue(call.args[3].text, call.args[0].text, call.args[1].text, text) ? 1
                                                                                              : 0);
}

}  // namespace

// The letters must match the fields the functions read: C for an argument used through text, N for
// one used through dNumber.
void QuibRegisterProfileBuiltins() {
  using K = QuibValueKind;
  (void)QuibRegisterFunction("GetPrivateProfileString", GetPrivateProfileString, "CCCC",
                             K::kString);
  (void)QuibRegisterFunction("GetPrivateProfileInt", GetPrivateProfileInt, "CCNC", K::kNumber);
  (void)QuibRegisterFunction("WritePrivateProfileString", WritePrivateProfileString, "CCCC",
                             K::kNumber);
  (void)QuibRegisterFunction("WritePrivateProfileInt", WritePrivateProfileInt, "CCNC",
                             K::kNumber);
}
