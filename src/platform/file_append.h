#pragma once

#include <string_view>

namespace platform {

/// Appends bytes at the end of a file, creating it when missing, in one write: a log line lands
/// whole whatever other writers append meanwhile. False when the file cannot be opened or the
/// bytes not all written; then none of them stay (a full disk never leaves half a record),
/// unless another writer appended behind them.
[[nodiscard]] bool AppendToFile(std::string_view path, std::string_view bytes);

}  // namespace platform
