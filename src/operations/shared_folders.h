#pragma once

#include <array>
#include <string>
#include <string_view>

class CRimboDoc;

// The folders through which the stations of a race exchange files, and the copy of the
// competition file to the export disk.

/// The section of the shared folders and its five keys, in this order: exit-lane export and
/// import, pushed-times export and import, copy of the competition file.
inline constexpr std::string_view kSharedDirSection = "SharedDir";
inline constexpr std::array<std::string_view, 5> kSharedDirKeys = {
    "ExpCoulDir", "ImpCoulDir", "ExpTimesDir", "ImpTimesDir", "ExpDiskDir"};
/// What a folder never set reads as.
inline constexpr std::string_view kSharedDirDefault = "A:";

/// The five folders, in the keys' order, "A:" for those never set.
std::array<std::string, 5> ReadSharedFolders();
/// Writes all five keys, unchanged ones too; false when one could not be written.
[[nodiscard]] bool WriteSharedFolders(const std::array<std::string, 5>& folders);
/// Whether a folder text names a folder: an absolute path. "A:" (the default) or a relative
/// name count as not set, never as a folder under the working directory.
bool IsSetSharedFolder(std::string_view folder);

/// The command: the competition saved to its file, then the file copied byte for byte into the
/// export-disk folder under its own name, through a temporary file renamed at the end (a
/// previous copy stays whole when the copy fails). Nothing is copied when the save failed, the
/// folder is not set or missing, or the saved file cannot be read; each case is told.
void CopyCompetitionToExportDisk(CRimboDoc& doc);
