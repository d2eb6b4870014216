#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

/// Runs a program found on PATH with its argument list (argv[0] is the program; no shell ever
/// reads the texts), its standard input, output and error on /dev/null, and waits for its end.
/// Returns its exit status (128 + the signal number when a signal ended it), or nothing when it
/// could not be started. The arguments are UTF-8 file-system texts.
std::optional<int> RunAndWait(const std::vector<std::string>& argv,
                              std::error_code* error = nullptr);

}  // namespace platform
