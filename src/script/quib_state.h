#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/quib.h"
#include "script/quib_errors.h"
#include "script/quib_handles.h"
#include "script/quib_lexer.h"
#include "script/quib_values.h"

// The one interpreter state of the process: its tables, its input and token state, its mode
// flags, the pending errors and the output channels. It runs on the thread that calls it and
// has no lock.

struct QuibInterrupt;
struct QuibSubroutine;

/// A named constant: a number or a string.
struct QuibConstant {
  QuibValueKind kind = QuibValueKind::kNumber;
  double dValue = 0;
  std::string text;
  std::string name;
};

/// A macro: its text replaces its name in the input.
struct QuibMacro {
  bool bAvailable = true;  // false while its own text is being expanded
  std::string name;
  std::string text;
};

/// The input that a nested run saves and restores.
struct QuibInputState {
  std::string line;      // the line buffer
  int32_t nPos = -1;     // read position; -1: the next character needs a new line
  int nChar = -2;        // current character; -2: not read yet
  size_t nMacroBytes = 0;  // macro text inserted into this line so far
  QuibToken token;
};

/// A type made by `type`: its template is the list variable "_" followed by its name.
struct QuibUserType {
  std::string name;
  int32_t nTemplate = -1;  // the global holding the template
};

/// A context mark: the numbers of globals and subroutines when it was set.
struct QuibContextMark {
  bool bUsed = false;
  int32_t nMark = 0;
  size_t nGlobals = 0;
  size_t nSubroutines = 0;
};
constexpr size_t kQuibContextMarks = 10;

/// Table limits.
constexpr size_t kQuibMaxName = 127;
constexpr size_t kQuibMaxConstants = 2047;
constexpr size_t kQuibMaxGlobals = 1024;
constexpr size_t kQuibMaxLocals = 127;
constexpr size_t kQuibMaxSubroutines = 1024;

struct QuibState {
  QuibState() = default;
  ~QuibState();
  QuibState(const QuibState&) = delete;
  QuibState& operator=(const QuibState&) = delete;

  // The handle table comes first: the variables release their ids into it when they go.
  QuibHandleTable handles;
  std::vector<QuibConstant> constants;
  std::vector<QuibMacro> macros;  // newest first
  std::vector<std::unique_ptr<QuibVariable>> globals;
  std::vector<std::unique_ptr<QuibVariable>> locals;  // of the subroutine being defined
  bool bDefiningSubroutine = false;

  QuibInputState input;
  std::string previousLine;               // kept for error context
  QuibLineSource* pSource = nullptr;      // null: the buffer's text is all the input
  int nIncludeDepth = 0;

  bool bCLike = true;
  bool bLineFeedEnds = true;
  bool bEcho = false;
  bool bMacrosOff = false;  // while a `define` statement is read
  int32_t nNestingDepth = 0;  // levels of the statement being parsed
  std::vector<std::shared_ptr<QuibInterrupt>> interrupts;  // in creation order
  int32_t nActiveInterrupts = 0;  // the check after each statement costs nothing without one

  // Subroutines (a running call keeps its own alive), user types, and the statements that
  // declarations of user-type variables queue for the parser.
  std::vector<std::shared_ptr<QuibSubroutine>> subroutines;
  QuibSubroutine* pDefining = nullptr;  // the subroutine whose body is being read
  std::vector<QuibUserType> userTypes;
  std::deque<std::string> generated;
  bool bReadingGenerated = false;
  QuibValue returnValue;  // set by `return`, taken by its call
  // The host's storage for the next global declared (`QuibDeclareBound`); taken by it.
  std::optional<std::span<uint8_t>> boundStorage;
  int32_t nCallDepth = 0;
  std::optional<int> exitCode;  // set by `exit`: every input and call unwinds
  std::array<QuibContextMark, kQuibContextMarks> contextMarks;

  QuibListWatch* pListWatch = nullptr;  // the innermost, while a list append is evaluated

  std::vector<QuibErrorEntry> errors;
  // Every error met since the state was reset, written or dropped: a run that met one did not
  // do all it was asked, whatever the status of its last statement.
  int64_t nErrorsMet = 0;
  std::optional<std::string> messageFilePath;  // "<QuibHOME>/Quib.dat", built on first use

  QuibTextCallback output = nullptr;
  QuibTextCallback error = nullptr;
};

/// The interpreter state of the process (inline: every node the evaluator walks reaches it).
inline QuibState& QuibGetState() {
  static QuibState state;
  return state;
}
/// Empties every table and list, clears the callbacks and the kept message-file path, sets
/// the starting modes and creates the starting constants, macro and variable.
void QuibResetState();
/// Releases every table, variable, pointer and pending error; the callbacks stay.
void QuibReleaseState();

/// Writes to the output callback, else to the standard output stream.
void QuibWriteOutput(std::string_view text);
/// Writes to the error callback, else to the output channel.
void QuibWriteError(std::string_view text);
/// Counts one error met: a message about to be written, or one dropped past the list's limit.
void QuibCountError();

/// Adds a number constant; 0, or -1 with a message when the name is too long or the table full.
int QuibAddConstant(std::string_view name, double value);
/// Adds a string constant; 0 or -1 as above.
int QuibAddConstant(std::string_view name, std::string_view value);
/// Defines a macro or replaces its text; 0, or -1 with a message when the name is too long.
int QuibDefineMacro(std::string_view name, std::string_view text);
/// Removes a macro; false when there is none of that name.
bool QuibUndefineMacro(std::string_view name);
/// Adds a global variable: its index, or -1 with a message when the name is too long or the
/// table is full (the variable is then released).
int QuibAddGlobal(std::unique_ptr<QuibVariable> variable);
/// Adds a local variable of the subroutine being defined: its index, or -1 with a message.
int QuibAddLocal(std::unique_ptr<QuibVariable> variable);

/// What a name is, in lookup order after the macros: keyword, subroutine, user type, local
/// variable (while a subroutine is being defined), global variable, constant.
struct QuibNameLookup {
  QuibNameClass nameClass = QuibNameClass::kUnknown;
  int32_t nIndex = -1;
  bool bLocal = false;
};
QuibNameLookup QuibLookupName(std::string_view name);
/// The available or unavailable macro of a name, or null.
QuibMacro* QuibFindMacro(std::string_view name);
/// Names compared without regard to case.
bool QuibSameName(std::string_view a, std::string_view b);
