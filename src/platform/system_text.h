#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// A text of the system (a file name, an argument of the command line, a path from a chooser)
/// as the program holds it: in Windows-1252, where a character the code page lacks, or a byte
/// that is no UTF-8, is kept in a form of bytes the code page leaves undefined. Cp1252ToUtf8
/// turns that form back, so that the name reaches the file system and the windows as it came
/// ("Łódź.tarn" opens, saves and shows as such).
std::string SystemTextToCp1252(std::string_view text);

/// The arguments of the command line after the program's own name, each through
/// SystemTextToCp1252: every program reads its command line through this one conversion.
std::vector<std::string> SystemArguments(int argc, const char* const* argv);

/// The longest name, in bytes of the file system, that a folder holds.
inline constexpr size_t kMaxFileNameBytes = 255;
/// Whether the name (program text, no folder) still fits the file system once `added` more
/// bytes are appended to it (the suffixes and prefixes of local copies).
bool FileNameFits(std::string_view name, size_t added);

}  // namespace platform
