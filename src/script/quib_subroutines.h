#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/quib_statements.h"

// Subroutines of Quib scripts (`defun`, calls, `return`, `fcall`), their parameters and local
// variables, and the user types made by `type` with the statements that fill their variables.

/// How a local receives its argument.
constexpr int8_t kQuibLocalPlain = 0;
constexpr int8_t kQuibLocalParam = 1;   // a copy of the argument's value
constexpr int8_t kQuibLocalVaram = -1;  // the caller's variable element itself

/// What a local is made from at each call.
struct QuibLocalTemplate {
  std::string name;
  int8_t nMode = kQuibLocalPlain;
  QuibStorageType type = QuibStorageType::kVar;
  QuibStorageType pointedType = QuibStorageType::kVar;
  int32_t nHighIndex = 0;
  uint32_t nCapacity = 0;  // of one string element
};

struct QuibSubroutine {
  std::string name;
  std::vector<QuibLocalTemplate> locals;  // in declaration order
  QuibStatementList body;
};

/// Calls nested deeper than this end their statement with execution error 65: each level
/// takes machine stack, and a script must not run it out.
constexpr int32_t kQuibMaxCallDepth = 1000;

struct QuibState;

/// One level of nested calls while it lives: subroutine calls and the nested runs of script
/// texts count toward the same bound.
class QuibCallDepth {
 public:
  QuibCallDepth();
  ~QuibCallDepth();
  QuibCallDepth(const QuibCallDepth&) = delete;
  QuibCallDepth& operator=(const QuibCallDepth&) = delete;
  /// True past the bound, or when the machine stack is nearly used up.
  bool TooDeep() const;

 private:
  QuibState& m_state;
};

/// The subroutine of a name (any case), or -1.
int QuibFindSubroutine(std::string_view name);
/// The user type of a name (any case), or -1.
int QuibFindUserType(std::string_view name);

/// Adds a local of the subroutine being defined, with its mode; false when refused (the
/// message is written).
bool QuibAddLocalTemplate(std::unique_ptr<QuibVariable> variable, int8_t mode);
/// Queues the statements that copy a user type's template into a new variable of `count`
/// elements.
void QuibQueueUserTypeCopies(const std::string& name, int32_t userType, int64_t count);
/// Parses the oldest queued statement, with C-like syntax, from its own text.
QuibStatementPtr QuibParseGenerated();

QuibStatementPtr QuibParseType();
QuibStatementPtr QuibParseDefun();
QuibStatementPtr QuibParseReturn();
[[nodiscard]] int QuibExecReturn(QuibStatement& statement);
/// A statement that is a builtin or subroutine call or an `fcall`, its value dropped.
QuibStatementPtr QuibParseCallStatement();

/// Parses a subroutine call from its name: a call node, or null (errors recorded).
QuibExprPtr QuibParseCall();
/// Calls subroutine `index` with the arguments: 0 and the returned value (kind undefined when
/// the body gave none), or the status that ended the call.
[[nodiscard]] int QuibCallSubroutine(int32_t index, const std::vector<QuibExprPtr>& arguments,
                                     QuibValue& value);
/// Runs an `fcall` node: the builtin its name expression names, else the subroutine, else
/// execution error 17.
[[nodiscard]] int QuibCallByName(const QuibExpr& node, QuibValue& value);
