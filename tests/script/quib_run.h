#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "script/quib_expr.h"
#include "script/quib_state.h"
#include "script/quib_statements.h"

// Reading a script's globals back after QuibRunText.

/// Element `index` of a global, read without its handlers; kUndefined when there is none.
inline QuibValue QuibGlobal(std::string_view name, double index = 0) {
  QuibValue value;
  const QuibNameLookup found = QuibLookupName(name);
  if (found.nameClass != QuibNameClass::kVariable) return value;
  QuibVariable& variable = *QuibGetState().globals[static_cast<size_t>(found.nIndex)];
  QuibHandlerList reads = std::move(variable.ReadHandlers());
  variable.ReadHandlers().clear();
  if (QuibReadVariable(variable, index, std::nullopt, value) != 0) value = QuibValue();
  variable.ReadHandlers() = std::move(reads);
  return value;
}

/// The number a global holds (NaN when it holds none).
inline double QuibGlobalNumber(std::string_view name, double index = 0) {
  const QuibValue value = QuibGlobal(name, index);
  return value.kind == QuibValueKind::kNumber ? value.dNumber : std::nan("");
}

/// True when a name is a declared global.
inline bool QuibIsGlobal(std::string_view name) {
  return QuibLookupName(name).nameClass == QuibNameClass::kVariable;
}

/// Runs `r_ = expression;` (a `double r_` the test declared) and gives what `r_` holds then.
inline double QuibNumberOf(const std::string& expression) {
  return QuibExecute("r_ = " + expression + ";") == 0 ? QuibGlobalNumber("r_") : std::nan("");
}

/// Runs `s_ = expression;` (a `string s_` the test declared) and gives what `s_` holds then.
inline std::string QuibTextOf(const std::string& expression) {
  return QuibExecute("s_ = " + expression + ";") == 0 ? QuibGlobal("s_").text : "(failed)";
}

/// The value of an expression stored by a statement into a fresh global declared as `type`
/// ("double", "string", "list"); `status` gets the first failing status of the run.
inline QuibValue QuibStatementValue(const std::string& type, const std::string& expression,
                                    int* status = nullptr) {
  static int serial = 0;
  const std::string name = "_value" + std::to_string(++serial);
  int first = 0;
  (void)QuibRunText(type + " " + name + "; " + name + " = " + expression + ";", &first);
  if (status) *status = first;
  return QuibGlobal(name);
}
