#pragma once

#include <string>

// Password-protected archives of the athletics federation (the club and licensee files), each
// holding exactly one file, unpacked with the 7z command.

/// Section and key of the federation archives' password; the built-in value is the default.
inline constexpr const char* FEDERATION_ARCHIVE_PASSWORD_SECTION = "Settings";
inline constexpr const char* FEDERATION_ARCHIVE_PASSWORD_KEY = "FederationArchivePassword";
/// The password the federation archives are made with.
std::string GetFederationArchivePassword();

/// Unpacks the archive into a fresh folder of its own inside `targetFolder` (created when
/// missing; nothing already there is touched). 0: the archive held exactly one file, whose path
/// goes to `filePath`. Otherwise `errorText` tells why and the fresh folder is gone: the 7z
/// command's non-zero status; 1 when the archive did not hold exactly one plain file; -1 when
/// the extraction could not be run at all, or was stopped as it passed the extraction bound
/// (GetExtractionBound: the disk is never filled by an archive from the network).
[[nodiscard]] int Extract7zSingleFile(const std::string& archivePath,
                                      const std::string& targetFolder, std::string& filePath,
                                      std::string& errorText);
