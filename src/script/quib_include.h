#pragma once

#include <string>
#include <string_view>

#include "script/quib_statements.h"

// Scripts in files: the `include` statement with its stack of open inputs (files, and the
// console under the name "keyboard"), and the line preprocessor every line read from them
// passes through (#define, #undef, #ifdef, #ifndef, #else, #endif, #include).

/// Inputs open at once.
constexpr int kQuibMaxIncludes = 127;
/// Open conditional levels of the preprocessor.
constexpr size_t kQuibMaxConditionals = 10;

/// Parses `include` and its name expression.
QuibStatementPtr QuibParseInclude();
/// Runs the statements of a file, or of the console for "keyboard" (any case): 0 when they
/// ended (end of the input or `quit`), else the status that ended them.
[[nodiscard]] int QuibIncludeFile(const std::string& name);
/// Keeps (true) or drops a line read from an included input; runs its directive.
bool QuibPreprocessLine(const std::string& line);
/// Closes every open input and empties the conditional stack.
void QuibCloseIncludes();

/// A check asked after each statement run and each line read: once it says stop, the inputs
/// read as ended and every statement loop ends as by `quit`. None by default.
using QuibStopCheck = bool (*)();
void QuibSetStopCheck(QuibStopCheck check);
/// True when the installed check says stop.
bool QuibShouldStop();
