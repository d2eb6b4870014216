#pragma once

#include <string>
#include <string_view>

// The Quib script interpreter as the application object drives it: set up at start-up with
// its output and errors sent to the log, a script run from the command line, freed at exit.

/// A sink for the interpreter's output or error text; returns 0.
using QuibTextCallback = int (*)(const std::string& text);

/// The text as a double-quoted string literal of the language: a double quote doubled, the
/// escape character (byte 167, "§") doubled, line feed, carriage return and tab written with
/// the escape character; what the literal reads back is the text itself.
std::string QuibStringLiteral(std::string_view text);

/// Resets the interpreter.
void QuibInit();
/// Registers the built-in function libraries.
void QuibRegisterBuiltins();
/// Installs the output sink; returns the previous one.
QuibTextCallback QuibSetOutputCallback(QuibTextCallback callback);
/// Installs the error sink; returns the previous one.
QuibTextCallback QuibSetErrorCallback(QuibTextCallback callback);
/// Runs statements; 0 when they ran, an error code otherwise (the error sink got the reason).
int QuibExecute(const std::string& statements);
/// Frees every table of the interpreter.
void QuibTerm();
/// True after the statement "clikeon;" (C-like syntax).
bool QuibIsCLike();
