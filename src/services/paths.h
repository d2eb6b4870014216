#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where the program, its data folder and its standard files lie, and the everyday file chores
// (folders, listings, name splitting). Every path is a Windows-1252 text with "/" separators
// and without a trailing separator.

/// Shell folder numbers understood by GetSpecialFolder.
constexpr int CSIDL_DESKTOP = 0;
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_COMMON_APPDATA = 35;

/// The folder of the running program file; empty when it cannot be found.
std::string GetProgramFolder();
/// A special folder's path (never created); empty text for an unknown number.
std::string GetSpecialFolder(int csidl);
/// The common application-data folder ($RIMBO_DATA_ROOT, else $XDG_DATA_HOME, else
/// ~/.local/share); empty when unknown.
std::string GetCommonAppDataFolder();
std::string GetDesktopFolder();

/// The common application-data folder followed by "/Taluvek/Rimbo", created with its missing
/// parents on every call. Empty text when it is unknown or cannot be created: callers then fail
/// to open their files instead of writing them at the root of the disk.
std::string GetCommonDataFolder();
/// The folder of the program's data files ("Logfiles", "FtpServers.dat", "Custom", "relays.txt",
/// "Data"): the common data folder. Empty when that is unavailable.
std::string GetDataFolder();
/// Data folder + "/Logfiles"; empty when the data folder is unavailable.
std::string GetLogFilesFolder();
/// Data folder + "/FtpServers.dat"; empty when the data folder is unavailable.
std::string GetFtpServersFile();
/// Data folder + "/Custom"; empty when the data folder is unavailable.
std::string GetCustomFolder();

/// Creates the folder and every missing parent; TRUE when the folder exists afterwards.
bool MakeDirectoryTree(std::string_view folder);
/// Last-write time in seconds since 1970; 0 when the file cannot be examined.
int64_t GetFileModifiedTime(std::string_view path);
/// FALSE when the file does not exist; otherwise deletes it, read-only or not, and tells whether
/// that succeeded.
bool DeleteFileForce(std::string_view path);

/// Appends folder + "/" + name for every matching entry that is not a folder, in the file
/// system's order. Always TRUE.
bool ListFilesInFolder(std::string_view folder, std::vector<std::string>& list,
                       std::string_view pattern);
/// The same for the sub-folders.
bool ListSubfolders(std::string_view folder, std::vector<std::string>& list,
                    std::string_view pattern);

/// One entry of a sorted folder listing.
class CFileSortDesc {
 public:
  virtual ~CFileSortDesc() = default;

  std::string m_strName;  ///< without folder
  uint32_t m_dwAttributes = 0;
  int64_t m_tCreation = 0;
  int64_t m_tLastAccess = 0;
  int64_t m_tLastWrite = 0;
  uint32_t m_nSize = 0;
};

/// Appends the full path of every matching file, sorted by |mode|: 1 name (without regard to
/// case), 2 creation time, 3 last-write time, 4 last-access time, 5 size (ties by the later keys
/// and the name); 0 or above 5 keeps the file system's order. A negative mode puts each entry at
/// the head of the list, which reverses the order. Always TRUE.
bool ListFolderFiles(std::string_view folder, std::vector<std::string>& list, int mode,
                     std::string_view pattern);

/// Text after the last "\" (or, when there is none, after the last "/"); empty when neither.
std::string GetFileNamePart(std::string_view path);
/// Text before the last "\" (or "/" when there is no "\"); empty when neither.
std::string GetFolderPart(std::string_view path);
/// Text after the last "." of the file-name part; empty when the name part has none.
std::string GetFileExtension(std::string_view path);
/// The path less its last extension; a name without extension loses its trailing dots.
std::string RemoveFileExtension(std::string_view path);

/// Name fields of exports and merges: the 34 accented letters of the table become plain letters,
/// then the text is upper-cased (other accented letters keep their accent).
std::string ToUpperNoAccent(std::string_view text);
