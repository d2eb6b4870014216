#pragma once

#include <string>
#include <string_view>

// Short-lived files: one folder of the program's own under the system's temporary folder, names
// that never repeat within a run, and the list of files deleted at exit. Safe from any thread.

/// Marker of a temporary folder that could be neither found nor made.
constexpr const char* kNoTempFolder = "<none>";

/// The system temporary folder + "/Rimbo" (made owner-only when missing; an existing one must be
/// the user's own), fixed for the run; kNoTempFolder when it is unusable.
std::string GetTempBaseFolder();
/// A new full file name in the base folder: "RIMBO-" [tag "-"] date time "-NN." extension. The
/// file is not created. Empty text when there is no usable temporary folder, so that nothing is
/// written anywhere else.
std::string MakeTempFileName(std::string_view extension, std::string_view tag);
/// The folder in which MakeTempFileName puts its names (uses up one name); "<unknown>" when none.
std::string GetTempFolder();
/// Remembers a file for deletion at exit (each path once, exactly as given).
void AddTempFile(std::string_view path);
/// Deletes every remembered file and empties the list; files that cannot be deleted are passed
/// over.
void DeleteTempFiles();
/// Date YYYYMMDD, time HHMMSS and a four-digit counter running from 1 to 9999, then 1 again.
std::string MakeUniqueId();
