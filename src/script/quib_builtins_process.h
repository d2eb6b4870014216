#pragma once

#include <string>
#include <string_view>
#include <vector>

// The process builtins of the script library: the environment, the current folder, programs
// started from a command line, and `exit`.

/// Registers the process and environment builtins.
void QuibRegisterProcessBuiltins();
/// The words of a command line: blanks separate them, double quotes group blanks into a word
/// (and are dropped). Nothing else is special: no shell reads it.
std::vector<std::string> QuibSplitCommandLine(std::string_view line);
