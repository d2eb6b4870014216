#pragma once

#include <string>
#include <string_view>

// The default data files shipped with the programs (resources/data, compiled in): the lists the
// programs read from the "Data" folder of the data folder, such as the nations list. A fresh
// computer gets them at start-up; a file already there is the user's and is never replaced.

/// The bytes of the shipped file `name` as written on disk: Windows-1252 text with CR LF line
/// ends. Empty when no file of that name is shipped.
std::string GetDefaultDataFileText(std::string_view name);
/// Writes each shipped file that `dataFolder` + "/Data" lacks, whole through a replacement
/// file or not at all; a file that cannot be written is logged. Returns how many were written.
int InstallDefaultDataFiles(std::string_view dataFolder);
/// Writes the one shipped file `name` when `dataFolder` + "/Data" lacks it, as above; true when
/// it was written. A program whose table holds other files too installs only its own this way.
bool InstallDefaultDataFile(std::string_view dataFolder, std::string_view name);
