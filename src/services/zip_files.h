#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Zip and gzip files on whole files and folders, over minizip and zlib.
// Paths are the system's Windows-1252 texts with "/" separators; they are converted
// to UTF-8 at the file system. Each operation writes a diagnostic line for every
// problem it meets (zip operations on standard output, gzip operations on standard error).

/// An entry that would land outside the target folder (".." or an absolute name) or
/// that is a link: it is refused, reported, and the extraction fails.
constexpr int UNZIP_UNSAFE_ENTRY = -120;
/// No work buffer, or an output file that cannot be created.
constexpr int ZIP_NO_MEMORY = -104;
/// The extraction would pass its bound (GetExtractionBound): it stopped, and what it had
/// written is removed again.
constexpr int UNZIP_TOO_LARGE = -121;
/// The archive holds more entries than kMaxArchiveEntries: refused before anything is written.
constexpr int UNZIP_TOO_MANY_ENTRIES = -122;
/// A registration package or a federation archive holds a few files: an archive of thousands
/// of entries is no such file, and unpacking it would hold up the program for minutes.
constexpr uint64_t kMaxArchiveEntries = 1000;

/// Archives come from the network (registration packages, federation files): one that unpacks
/// to far more than its own size must not fill the disk. An extraction may write at most 100
/// times the archive's size, never more than 2 GiB, and never more than the free space of the
/// target's disk less 64 MiB kept for the program's own files. 0 when nothing may be written.
uint64_t GetExtractionBound(const std::string& archivePath, const std::string& targetFolder);
constexpr uint64_t kExtractionRatio = 100;
constexpr uint64_t kExtractionMax = uint64_t{2} << 30;
constexpr uint64_t kExtractionDiskReserve = uint64_t{64} << 20;

/// Extracts every entry below `folder`, with its folders and its date.
/// 0 when every entry was extracted; -1 when the file is no zip archive; UNZIP_TOO_MANY_ENTRIES
/// when it holds more than kMaxArchiveEntries entries; UNZIP_TOO_LARGE when
/// the entries pass the extraction bound (checked on their stated sizes before anything is
/// written, and on the bytes really written); otherwise the error of the first entry that
/// failed (extraction stops there).
[[nodiscard]] int UnzipToFolder(const std::string& zipPath, const std::string& folder);
/// Extracts below `folder` only the archive's first regular top-level entry, in the archive's
/// order, whose name does not begin with "." (the settings file of a registration package), and
/// gives its path in `extracted`. 0 when it was extracted; 0 with `extracted` empty when the
/// archive holds no such entry; -1 when the file is no zip archive; UNZIP_TOO_MANY_ENTRIES and
/// UNZIP_UNSAFE_ENTRY (for any entry of the archive) before anything is written; otherwise the
/// error of the entry's extraction.
[[nodiscard]] int UnzipFirstTopLevelFile(const std::string& zipPath, const std::string& folder,
                                         std::string& extracted);
/// The entries of a zip archive in the archive's order, each as UnzipToFolder writes it below
/// its folder ("data/runners.txt"; a folder's entry ends with "/"); unsafe entries left out;
/// at most kMaxArchiveEntries + 1 entries are read. Each name is a system text
/// (platform::SystemTextToCp1252): every listed name opens below the folder, a name flagged as
/// UTF-8 as much as one in the writer's code page.
std::vector<std::string> ListZipEntryPaths(const std::string& zipPath);
/// TRUE when the file opens as a zip archive.
bool IsZipFile(const std::string& path);
/// TRUE when the file begins with the gzip signature 0x1F 0x8B.
bool IsGzipFile(const std::string& path);
/// Decompresses a gzip file: 0 when data was decompressed whole and intact, -1 otherwise
/// (also for a file that is not gzip-compressed). Output past the extraction bound, or that
/// cannot be written, stops it and the output file is removed.
[[nodiscard]] int etzUnGzFile(const std::string& gzPath, const std::string& outPath);
/// Compresses a file into a new gzip file: 0 on success, -1 on any failure.
[[nodiscard]] int GzipFile(const std::string& sourcePath, const std::string& gzPath);
/// Creates a zip archive holding the one file, named by its name part: 0 on success.
[[nodiscard]] int zpZipFile(const std::string& sourcePath, const std::string& zipPath);
/// Creates a zip archive of a folder tree, every entry below the folder's own name:
/// 0 when every file was stored and the archive closed without error. A name Windows-1252
/// lacks is stored in UTF-8 with the archive's UTF-8 flag, the others in Windows-1252.
[[nodiscard]] int _zpZipDir(const std::string& folderPath, const std::string& zipPath);
/// Last-write time of a file in the two DOS fields (local time); false when not found.
bool GetFileDosTime(const std::string& path, uint16_t& dosDate, uint16_t& dosTime);
/// Appends the full paths of the folder's files; names beginning with "." are skipped and
/// sub-folders are entered where they are met.
void CollectFolderFiles(const std::string& folderPath, std::vector<std::string>& paths,
                        bool recursive);
