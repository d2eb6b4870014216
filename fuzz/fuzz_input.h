#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What every fuzz target shares: the input as text, and a file to hand it to readers that
// take a path.
namespace fuzz {

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

/// A folder of this process's own, removed at exit (file-system path).
const std::string& WorkFolder();
/// Writes the input to a file of the work folder and gives its path.
std::string WriteInputFile(const uint8_t* data, size_t size, std::string_view name);
/// Removes everything below the work folder.
void ClearWorkFolder();

}  // namespace fuzz
