#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Statuses and messages of the Quib interpreter: the execution and syntax texts, the user's
// message file "Quib.dat" in the folder $QuibHOME, and the pending errors written out after
// each statement.

/// Statuses: 0 success, the control statuses below, an execution error n as n * 65536.
constexpr int kQuibStatusEnd = -1;  // end of input or `quit`
constexpr int kQuibStatusBreak = -3;
constexpr int kQuibStatusReturn = -4;
constexpr int kQuibStatusContinue = -5;
constexpr int QuibExecStatus(int error) { return error * 65536; }

/// Execution errors met outside the evaluator too.
constexpr int kQuibErrIndex = 3;           // "Index out of range"
constexpr int kQuibErrEmptyInstruction = 4;
constexpr int kQuibErrTypeConflict = 7;    // "Type conflict in assignment"
constexpr int kQuibErrExpressionType = 10; // "Incorrect expression type"
constexpr int kQuibErrStringOverflow = 11; // "String overflow in assignment"
constexpr int kQuibErrUntyped = 16;        // "Variable type is undefined"

/// Where an error was found.
enum class QuibErrorClass : uint8_t { kSyntax = 0, kExecution = 1, kExternal = 2 };

/// A pending error: written out after the statement that met it.
struct QuibErrorEntry {
  QuibErrorClass errorClass = QuibErrorClass::kSyntax;
  int nCode = 0;  // a syntax error number, or a status
  bool bContext = false;
  std::string text;  // at most 2046 characters
  // With a syntax error met in an included file: the file and the two lines around it.
  std::string file;
  std::string previousLine;
  std::string currentLine;
};

/// At most this many errors wait for a write-out; later ones are dropped.
constexpr size_t kQuibMaxPendingErrors = 20;

/// The text of execution error `error`, or "Message not found for error <n>".
std::string QuibExecErrorText(int error);
/// "Quib*<n>* Exec_Err : " and the text of a status.
std::string QuibExecMessage(int status);
/// The message of syntax error `number` with `argument` in place of its "%s": from the
/// built-in table, or from "Quib.dat" when $QuibHOME is set.
std::string QuibSyntaxMessage(int number, std::string_view argument);

/// Adds a pending error: a syntax error number with the name concerned, an execution status,
/// or an external call's status with the handler's own message.
void QuibRecordError(QuibErrorClass errorClass, int code, std::string_view argument = {});
/// Writes a syntax message with a line feed to the error channel at once, past the list.
void QuibWriteErrorNow(int number, std::string_view argument = {});
/// Writes the first syntax error and the first execution error of the list (never the empty
/// instruction), then empties it.
void QuibWritePendingErrors();
/// Writes lexical error 0, 1 or 2 (`character` is the unknown character of error 2).
void QuibLexicalError(int number, unsigned char character = 0);
