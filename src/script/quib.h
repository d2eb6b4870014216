#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The Quib script interpreter as the application object drives it: set up at start-up with
// its output and errors sent to the log, a script run from the command line, freed at exit.
// It has one state for the process and no lock: it runs on the thread that calls it.

/// A sink for the interpreter's output or error text; returns 0.
using QuibTextCallback = int (*)(const std::string& text);

/// The text as a double-quoted string literal of the language: a double quote doubled, the
/// escape character (byte 167, "§") doubled, line feed, carriage return and tab written with
/// the escape character; what the literal reads back is the text itself.
std::string QuibStringLiteral(std::string_view text);

/// Empties every table, clears the callbacks and sets the starting modes; 0.
int QuibInit();
/// Registers the builtin library.
void QuibRegisterBuiltins();
/// Installs the output channel's sink (null: standard output); returns the previous one.
QuibTextCallback QuibSetOutputCallback(QuibTextCallback callback);
/// Installs the error channel's sink (null: the output channel); returns the previous one.
QuibTextCallback QuibSetErrorCallback(QuibTextCallback callback);
/// Runs a text of statements one after the other, each error written after its statement
/// without stopping the next. The first failing status, 0 when none failed; the empty
/// instruction's status for a blank text, or a text too long to run (not run at all).
[[nodiscard]] int QuibExecute(const std::string& statements);
/// Runs one declaration whose global variable lives on `storage`, which the host keeps and
/// which must outlive the variable (numbers, pointers and strings; every element must fit).
/// 0, or the status of the refused declaration (nothing declared then).
[[nodiscard]] int QuibDeclareBound(const std::string& declaration, std::span<uint8_t> storage);
/// Evaluates one expression as a number, delivered at single precision: 0, or the status of
/// the failure (1 no expression, 2 or 3 a refused kind check, an execution error; execution
/// error 10 for a value of another kind). Syntax errors 33 and 34 are written at once.
[[nodiscard]] int QuibEvalNumber(const std::string& expression, float& number);
/// The same for a string expression.
[[nodiscard]] int QuibEvalString(const std::string& expression, std::string& text);
/// The errors met since QuibInit at any depth (a statement of a loop, a subroutine's body, a
/// variable's handler, an interrupt, an included file), written or dropped past the list's limit.
int64_t QuibErrorCount();
/// The code a script's `exit` asked the process to end with, or nothing.
std::optional<int> QuibExitCode();
/// Releases every table of the interpreter; 0.
int QuibTerm();
