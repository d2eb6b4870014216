#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Files, folders and the places the programs keep them. Texts are Windows-1252 inside the
// programs; these functions convert them to UTF-8 where they meet the file system.

namespace platform {

/// File-system path of a Windows-1252 text.
std::filesystem::path ToFsPath(std::string_view text);
/// A path read from a stored file (competition files, settings, lists written on Windows) with
/// every "\" turned into "/".
std::string NormalizeSeparators(std::string_view path);
/// Windows-1252 text of a file-system path, through SystemTextToCp1252: nothing is lost.
std::string FromFsPath(const std::filesystem::path& path);

/// Value of an environment variable as Windows-1252 text; nullopt when unset or empty.
std::optional<std::string> GetEnvText(const char* name);

/// The common application-data folder: $RIMBO_DATA_ROOT, else $XDG_DATA_HOME, else
/// ~/.local/share. Empty when none of them is known. Never created here.
std::string GetAppDataRoot();
/// The user's home folder ($HOME, else the password database); empty when unknown.
std::string GetHomeFolder();
/// The user's desktop folder: $XDG_DESKTOP_DIR, else ~/Desktop. Never created here.
std::string GetDesktopFolderPath();
/// The system's temporary folder: $TMPDIR when it is a folder, else /tmp.
std::string GetSystemTempFolder();
/// Full path of the running program file; empty when it cannot be read.
std::string GetExecutablePath();

/// Creates a folder with every missing parent. True when the folder exists afterwards.
bool CreateFolders(std::string_view folder, std::error_code* error = nullptr);
bool IsFolder(std::string_view path);
bool FileExists(std::string_view path);
/// True when the folder exists and this program may create files in it.
bool IsWritableFolder(std::string_view path);
/// True when the path itself is a symbolic link (whether or not it points anywhere).
bool IsSymbolicLink(std::string_view path);
/// A name no file or link of the folder has yet: folder/stem+extension, else
/// folder/stem-2+extension, folder/stem-3+extension... (the extension with its dot, or empty).
std::string FirstFreeFileName(std::string_view folder, std::string_view stem,
                              std::string_view extension);

/// One entry of a folder listing.
struct DirEntry {
  std::string name;  ///< without folder
  bool isFolder = false;
  bool readOnly = false;
  int64_t creationTime = 0;  ///< seconds since 1970 (status change time: Linux keeps no birth time)
  int64_t accessTime = 0;
  int64_t writeTime = 0;
  int32_t writeTimeNs = 0;  ///< nanoseconds within `writeTime`: two writes in one second differ
  uint64_t size = 0;
  bool isLink = false;  ///< only from ListFolderEntries: a symbolic link, whatever it points to
};

/// Entries of a folder whose names match a pattern ("*" and "?", without regard to case, as the
/// Windows programs expect; "*.*" matches every name), in the file system's order, "." and ".."
/// left out, and only regular files and folders (links followed): no pipe, device or socket.
/// Empty when the folder cannot be read.
std::vector<DirEntry> ListFolder(std::string_view folder, std::string_view pattern);
/// Every entry of a folder as it is, links not followed: a link is reported as a link (never
/// as a folder), also when it points nowhere. Empty when the folder cannot be read.
std::vector<DirEntry> ListFolderEntries(std::string_view folder);
/// True when a file name matches a pattern as ListFolder matches it.
bool MatchFileName(std::string_view name, std::string_view pattern);

/// Status of a file or folder; nullopt when it cannot be examined.
std::optional<DirEntry> GetFileStatus(std::string_view path);

/// Deletes a file (not a folder), also when it is read-only.
bool RemoveFile(std::string_view path, std::error_code* error = nullptr);
/// Gives the owner write permission. False when the file cannot be changed.
bool MakeWritable(std::string_view path);
/// Removes an empty folder.
bool RemoveFolder(std::string_view path);
/// Bytes that an unprivileged program may still write on the file system of `path`; nullopt
/// when it cannot be asked.
std::optional<uint64_t> GetFreeDiskSpace(std::string_view path);

/// A file descriptor closed by its destructor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  ~UniqueFd();
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
  /// Closes the descriptor held, then takes the other's.
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      UniqueFd old(m_fd);
      m_fd = other.Release();
    }
    return *this;
  }
  int Get() const { return m_fd; }
  /// Gives the descriptor up without closing it.
  int Release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
  }

 private:
  int m_fd = -1;
};

/// Reads from a descriptor to its end; nullopt on a read error.
std::optional<std::string> ReadAllFromFd(int fd);
/// Reads a whole file's bytes; nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(std::string_view path);
/// A file read from its start in pieces, for readers that never hold a large file whole.
class FileSource {
 public:
  /// `path` is Windows-1252 text. Check IsOpen().
  explicit FileSource(std::string_view path);
  bool IsOpen() const { return m_fd.Get() >= 0; }
  /// Whether it is a regular file, whose size is known: a pipe or a device has none.
  bool IsRegular() const { return m_regular; }
  /// Its size when it was opened.
  uint64_t GetSize() const { return m_size; }
  /// Up to `room` bytes into `into`: how many, 0 at the end or on a read error.
  size_t Read(char* into, size_t room);
  /// Whether a read failed (the disk went, an input/output error).
  bool Failed() const { return m_failed; }

 private:
  UniqueFd m_fd;
  uint64_t m_size = 0;
  bool m_regular = false;
  bool m_failed = false;
};

/// Why ReadRegularFile gave no bytes.
enum class RegularFileRead { kDone, kCannotOpen, kNotRegular, kTooLarge, kReadError };
/// Reads a file that another program dropped: only a regular file is read (a pipe or a device
/// would never end, and opening it never waits), and none larger than `maxBytes`. `size` is
/// the size found when the file is too large.
[[nodiscard]] RegularFileRead ReadRegularFile(std::string_view path, uint64_t maxBytes,
                                              std::string& bytes, uint64_t* size = nullptr);
/// The file a path leads to once symbolic links are followed (the path itself when it is no
/// link); a link to a missing file gives the missing file's path.
std::string ResolveLinks(std::string_view path);

/// What the temporary files of the replacements add to the target's name before mkstemp's six
/// letters or digits: a mark of the program's own that no name a person gives a copy takes.
inline constexpr std::string_view kReplacementMark = ".tmp~rimbo~";
/// A file written in place of another, so that the old one stays whole until the new one is:
/// the bytes go to a temporary file "<name>" kReplacementMark "XXXXXX" in the target's folder (a link is
/// followed: the file it leads to is the one replaced). Commit() flushes it to disk, gives it
/// the target's permissions, renames it over the target and syncs the folder. Without a
/// successful commit, the temporary file is removed and the target is left as it was.
class ReplacementFile {
 public:
  /// `target` is Windows-1252 text. Check IsOpen() before writing.
  explicit ReplacementFile(std::string_view target);
  /// The same for a file-system path; without `followLinks`, a link at the target is replaced
  /// by the file (what an archive extracts must never be written through a link).
  ReplacementFile(const std::filesystem::path& target, bool followLinks);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool IsOpen() const { return m_fd.Get() >= 0; }
  /// Why the temporary file could not be made, written or committed.
  std::error_code Error() const { return m_error; }
  /// The temporary file's descriptor, for writers that take one.
  int Fd() const { return m_fd.Get(); }
  /// The temporary file's file-system path, for libraries that open files by name.
  const std::string& TempPath() const { return m_temp; }
  /// Appends bytes; false on a write error (a full disk, a size limit).
  [[nodiscard]] bool Write(std::string_view bytes);
  /// Puts the temporary file in the target's place; false (and the target untouched) on any
  /// failure, also one met by an earlier Write.
  /// `beforeRename`, when given, is called with the temporary file's path once it is flushed;
  /// false from it stops there: the temporary file is removed and the target stays as it was.
  [[nodiscard]] bool Commit(const std::function<bool(const std::string&)>& beforeRename = {});

 private:
  std::string m_target;  // file-system path, links followed
  std::string m_temp;
  UniqueFd m_fd;
  std::error_code m_error;
  /// Bytes written through Write so far.
  uint64_t m_written = 0;
  bool m_committed = false;
};

/// Replaces a file's content atomically through a ReplacementFile: a crash leaves either the
/// old or the new file, never half of one. The target keeps its permissions.
/// `beforeRename` is handed to Commit().
[[nodiscard]] bool ReplaceFileAtomically(
    std::string_view path, std::string_view bytes, std::error_code* error = nullptr,
    const std::function<bool(const std::string&)>& beforeRename = {});
/// Puts `target` in place as a second name of the file `source` leads to (a hard link made
/// under a temporary name of the same form beside the target, renamed over it, the folder
/// synced): the target is whole at every moment, and no byte is copied. The source's bytes
/// are flushed to disk first, so that the new name lasts as a copy would. False, with the
/// target left as it was, where the file system keeps no such names or the two are on
/// different disks: the caller copies instead. Only for files that are replaced, never
/// written in place, afterwards: both names share one file until one of them is replaced.
[[nodiscard]] bool ReplaceWithLink(std::string_view source, std::string_view target);
/// Removes the temporary files that replacements of `path` left behind when a crash stopped
/// them ("<name>" kReplacementMark and six letters or digits, regular files of this user, beside
/// the file the path leads to); every other name stays, "<name>.tmp" and a user's six letters
/// among them. Only for a time when no replacement of the file can be running. Returns how many
/// were removed.
int RemoveLeftoverReplacements(std::string_view path);

}  // namespace platform
