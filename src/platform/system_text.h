#pragma once

#include <string>
#include <string_view>

namespace platform {

/// A text of the system (a file name, an argument of the command line, a path from a chooser)
/// as the program holds it: in Windows-1252, where a character the code page lacks, or a byte
/// that is no UTF-8, is kept in a form of bytes the code page leaves undefined. Cp1252ToUtf8
/// turns that form back, so that the name reaches the file system and the windows as it came
/// ("Łódź.tarn" opens, saves and shows as such).
std::string SystemTextToCp1252(std::string_view text);

}  // namespace platform
