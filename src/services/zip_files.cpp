#include "services/zip_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/system_text.h"

namespace {

constexpr size_t kZipBlock = 8192;
constexpr size_t kGzipBlock = 2000;
// The general-purpose flag of an entry whose name is UTF-8 (else the writer's code page).
constexpr unsigned kUtf8NameFlag = 1u << 11;

// The diagnostic lines are for whoever watches the program's console; they never
// decide anything.
[[gnu::format(printf, 2, 3)]] void Diagnose(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stream, format, args);
  va_end(args);
  std::fflush(stream);
}

std::string FsPath(const std::string& path) { return platform::ToFsPath(path).string(); }

struct ZipFilesFileCloser {
  void operator()(FILE* f) const noexcept { std::fclose(f); }
};
using ZipFilesFilePtr = std::unique_ptr<FILE, ZipFilesFileCloser>;

ZipFilesFilePtr ZipFilesOpenFile(const std::string& path, const char* mode) {
  return ZipFilesFilePtr(std::fopen(FsPath(path).c_str(), mode));
}

struct UnzCloser {
  void operator()(void* f) const noexcept { unzClose(f); }
};
using UnzPtr = std::unique_ptr<void, UnzCloser>;

struct ZipCloser {
  void operator()(void* f) const noexcept { zipClose(f, nullptr); }
};
using ZipPtr = std::unique_ptr<void, ZipCloser>;

struct GzCloser {
  void operator()(gzFile f) const noexcept { gzclose(f); }
};
using GzPtr = std::unique_ptr<gzFile_s, GzCloser>;

std::string NameAfterLastSlash(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The work buffer; nothing when memory is short.
bool AllocateBuffer(std::vector<char>& buffer) {
  try {
    buffer.resize(kZipBlock);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A zip entry's DOS date and time as seconds since 1970, read as local time.
int64_t DosToUnixTime(uint32_t dosDateTime) {
  const uint16_t date = static_cast<uint16_t>(dosDateTime >> 16);
  const uint16_t time = static_cast<uint16_t>(dosDateTime & 0xFFFF);
  platform::LocalTime t;
  t.year = 1980 + (date >> 9);
  t.month = (date >> 5) & 0x0F;
  t.day = date & 0x1F;
  t.hour = time >> 11;
  t.minute = (time >> 5) & 0x3F;
  t.second = (time & 0x1F) * 2;
  return platform::FromLocalTime(t);
}

// What one extraction has written, so that a stop at the bound removes it all again.
struct Extraction {
  uint64_t bound = 0;
  uint64_t written = 0;
  std::vector<std::string> files;    // created or overwritten, native paths
  std::vector<std::string> folders;  // created, native paths, parents first

  void RemoveWritten() {
    for (auto it = files.rbegin(); it != files.rend(); ++it) ::unlink(it->c_str());
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) ::rmdir(it->c_str());
    files.clear();
    folders.clear();
  }
};

// The free space of the disk that will hold `folder`, asked of its nearest existing parent.
std::optional<uint64_t> FreeSpaceFor(const std::string& folder) {
  std::string path = folder;
  for (;;) {
    if (auto free = platform::GetFreeDiskSpace(path)) return free;
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return platform::GetFreeDiskSpace(".");
    if (slash == 0) return platform::GetFreeDiskSpace("/");
    path.resize(slash);
  }
}

// Creates the folder levels of `native` that are missing, noting each one made.
void CreateFoldersNoted(const std::string& native, Extraction& x) {
  std::string path;
  size_t start = 0;
  while (start <= native.size()) {
    size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    path = native.substr(0, end);
    if (!path.empty() && ::mkdir(path.c_str(), 0777) == 0) x.folders.push_back(path);
    start = end + 1;
  }
}

// Folder levels below the target are created one by one, and a level that is a link
// is refused: an archive must never write through a link into another folder.
int MakeEntryFolders(const std::string& base, const std::string& relative, Extraction& x) {
  CreateFoldersNoted(base, x);
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  if (ec) Diagnose(stdout, "couldn't create directory %s\n", platform::Utf8ToCp1252(base).c_str());
  std::string path = base;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    if (end > start) {
      path += '/';
      path.append(relative, start, end - start);
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return UNZIP_UNSAFE_ENTRY;
      } else if (::mkdir(path.c_str(), 0777) == 0) {
        x.folders.push_back(path);
      } else if (errno != EEXIST) {
        Diagnose(stdout, "couldn't create directory %s\n", platform::Utf8ToCp1252(path).c_str());
      }
    }
    start = end + 1;
  }
  return UNZ_OK;
}

// The entry's name as a relative path below the target folder, or nothing when the
// entry must not be extracted there.
bool SafeEntryName(const std::string& raw, bool utf8Flag, std::string& relative) {
  if (raw.empty() || raw.find('\0') != std::string::npos) return false;
  // Names flagged as UTF-8 are kept; the others are the writer's code page, taken as ours.
  std::string name = utf8Flag ? raw : platform::Cp1252ToUtf8(raw);
  for (char& c : name)
    if (c == '\\') c = '/';
  if (name.front() == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  relative = name;
  return true;
}

bool IsLinkEntry(const unz_file_info64& info) {
  const unsigned madeBy = static_cast<unsigned>(info.version >> 8);
  if (madeBy != 3) return false;  // only Unix archives carry a file type
  return ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
}

// The current entry's information and its name as it lands below the target folder: UNZ_OK, the
// reader's error, or UNZIP_UNSAFE_ENTRY for a name outside the folder or a link (each reported).
int ReadCurrentEntryName(unzFile uf, unz_file_info64& info, std::string& raw,
                         std::string& relative) {
  info = unz_file_info64{};
  int err = unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0);
  raw.assign(info.size_filename, '\0');
  if (err == UNZ_OK && !raw.empty())
    err = unzGetCurrentFileInfo64(uf, &info, raw.data(), raw.size(), nullptr, 0, nullptr, 0);
  if (err != UNZ_OK) {
    Diagnose(stdout, "error %d with zipfile in unzGetCurrentFileInfo\n", err);
    return err;
  }
  if (!SafeEntryName(raw, (info.flag & kUtf8NameFlag) != 0, relative) || IsLinkEntry(info)) {
    Diagnose(stdout, "refusing unsafe entry %s\n", raw.c_str());
    return UNZIP_UNSAFE_ENTRY;
  }
  return UNZ_OK;
}

int ExtractCurrentEntry(unzFile uf, const std::string& folder, Extraction& x) {
  unz_file_info64 info{};
  std::string raw;
  std::string relative;
  int err = ReadCurrentEntryName(uf, info, raw, relative);
  if (err != UNZ_OK) return err;

  const std::string base = FsPath(folder);
  const size_t slash = relative.find_last_of('/');
  const std::string folderPart = slash == std::string::npos ? "" : relative.substr(0, slash);
  const std::string filePart = slash == std::string::npos ? relative : relative.substr(slash + 1);
  if (filePart.empty()) return MakeEntryFolders(base, folderPart, x);

  err = unzOpenCurrentFile(uf);
  if (err != UNZ_OK) {
    Diagnose(stdout, "error %d with zipfile in unzOpenCurrentFile\n", err);
    return err;
  }
  err = MakeEntryFolders(base, folderPart, x);
  const std::string outPath = base + "/" + relative;
  // An entry is written beside its place and replaces an older file only once extracted whole;
  // a link in its place is refused, never written through.
  std::optional<platform::ReplacementFile> out;
  if (err == UNZ_OK) {
    struct stat st {};
    if (::lstat(outPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      err = UNZIP_UNSAFE_ENTRY;
    } else {
      out.emplace(std::filesystem::path(outPath), false);
      if (!out->IsOpen()) err = ZIP_NO_MEMORY;
    }
    if (err != UNZ_OK)
      Diagnose(stdout, "Error creting file <%s>\n", platform::Utf8ToCp1252(outPath).c_str());
  }
  if (err == UNZ_OK) {
    Diagnose(stdout, " extracting: %s\n", platform::Utf8ToCp1252(outPath).c_str());
    std::vector<char> buffer;
    if (!AllocateBuffer(buffer)) {
      Diagnose(stdout, "Error allocating memory\n");
      err = ZIP_NO_MEMORY;
    }
    while (err == UNZ_OK) {
      const int got = unzReadCurrentFile(uf, buffer.data(), kZipBlock);
      if (got < 0) {
        Diagnose(stdout, "error %d with zipfile in unzReadCurrentFile\n", got);
        err = got;
      } else if (got == 0) {
        break;
      } else if ((x.written += static_cast<uint64_t>(got)) > x.bound) {
        Diagnose(stdout, "extraction stopped: more than %llu bytes\n",
                 static_cast<unsigned long long>(x.bound));
        err = UNZIP_TOO_LARGE;
      } else if (!out->Write(std::string_view(buffer.data(), static_cast<size_t>(got)))) {
        Diagnose(stdout, "error in writing extracted file\n");
        err = -1;
      }
    }
  }
  // A damaged entry shows its wrong checksum only when closed: it must not replace anything.
  const int closeErr = unzCloseCurrentFile(uf);
  if (closeErr != UNZ_OK) {
    Diagnose(stdout, "error %d with zipfile in unzCloseCurrentFile\n", closeErr);
    if (err == UNZ_OK) err = closeErr;
  }
  if (err == UNZ_OK && out) {
    if (!out->Commit()) {
      Diagnose(stdout, "error in writing extracted file\n");
      err = -1;
    } else {
      x.files.push_back(outPath);
      struct timespec times[2] = {};
      times[0].tv_nsec = UTIME_OMIT;  // the last access stays
      times[1].tv_sec = static_cast<time_t>(DosToUnixTime(static_cast<uint32_t>(info.dosDate)));
      ::utimensat(AT_FDCWD, outPath.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
  }
  return err;
}

// Adds one file to an open archive under the given entry name. The diagnostic lines carry
// the operation's name; write and close errors name `writeSubject` (the zip or the file).
int AddFileToZip(zipFile zf, const std::string& sourcePath, const std::string& entryName,
                 const std::string& writeSubject, const char* op, char* buffer) {
  zip_fileinfo zi{};
  uint16_t dosDate = 0, dosTime = 0;
  if (GetFileDosTime(sourcePath, dosDate, dosTime))
    zi.dosDate = (static_cast<uLong>(dosDate) << 16) | dosTime;

  // A name in Windows-1252 is stored as such, as the programs of that system write it; a name
  // with a character the code page lacks is stored in UTF-8 and flagged so.
  const std::string utf8Name = platform::Cp1252ToUtf8(entryName);
  bool outsideCodePage = false;
  static_cast<void>(platform::Utf8ToCp1252(utf8Name, '?', &outsideCodePage));
  int err = zipOpenNewFileInZip4(
      zf, outsideCodePage ? utf8Name.c_str() : entryName.c_str(), &zi, nullptr, 0, nullptr, 0,
      nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
      Z_DEFAULT_STRATEGY, nullptr, 0, 0, outsideCodePage ? kUtf8NameFlag : 0);
  if (err != ZIP_OK) {
    Diagnose(stdout, "%s: Error in opening %s in zipfile\n", op, sourcePath.c_str());
    return err;
  }
  ZipFilesFilePtr in = ZipFilesOpenFile(sourcePath, "rb");
  if (!in) {
    Diagnose(stdout, "%s: Error in opening %s for reading\n", op, sourcePath.c_str());
    err = -1;
  }
  while (err == ZIP_OK) {
    const size_t got = std::fread(buffer, 1, kZipBlock, in.get());
    if (got < kZipBlock && std::ferror(in.get())) {
      Diagnose(stdout, "%s: Error in reading %s\n", op, sourcePath.c_str());
      err = -1;
      break;
    }
    if (got > 0 && zipWriteInFileInZip(zf, buffer, static_cast<unsigned>(got)) < 0) {
      Diagnose(stdout, "%s: Error in writing %s in the zipfile\n", op, writeSubject.c_str());
      err = -1;
    }
    if (got < kZipBlock) break;
  }
  const int closeErr = zipCloseFileInZip(zf);
  if (closeErr != ZIP_OK) {
    Diagnose(stdout, "%s: Error in closing %s in the zipfile\n", op, writeSubject.c_str());
    if (err == ZIP_OK) err = closeErr;
  }
  return err;
}

}  // namespace

int UnzipToFolder(const std::string& zipPath, const std::string& folder) {
  UnzPtr uf(unzOpen64(FsPath(zipPath).c_str()));
  if (!uf) return -1;
  unz_global_info64 global{};
  int err = unzGetGlobalInfo64(uf.get(), &global);
  if (err != UNZ_OK) Diagnose(stdout, "error %d with zipfile in unzGetGlobalInfo \n", err);

  Extraction x;
  x.bound = GetExtractionBound(zipPath, folder);
  // The sizes the archive states are checked first: most archives that would pass the bound
  // are refused before a byte is written.
  // The count the end record states, then the entries really listed: either may lie.
  uint64_t stated = 0;
  uint64_t entries = global.number_entry;
  if (entries <= kMaxArchiveEntries) {
    entries = 0;
    for (int e = unzGoToFirstFile(uf.get()); e == UNZ_OK && entries <= kMaxArchiveEntries;
         e = unzGoToNextFile(uf.get())) {
      ++entries;
      unz_file_info64 info{};
      if (unzGetCurrentFileInfo64(uf.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK)
        stated += info.uncompressed_size;
    }
  }
  if (entries > kMaxArchiveEntries) {
    Diagnose(stdout, "refusing archive: more than %llu entries\n",
             static_cast<unsigned long long>(kMaxArchiveEntries));
    return UNZIP_TOO_MANY_ENTRIES;
  }
  (void)unzGoToFirstFile(uf.get());
  if (stated > x.bound) {
    Diagnose(stdout, "refusing archive: %llu bytes to extract, at most %llu allowed\n",
             static_cast<unsigned long long>(stated), static_cast<unsigned long long>(x.bound));
    return UNZIP_TOO_LARGE;
  }

  int result = 0;
  for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
    result = ExtractCurrentEntry(uf.get(), folder, x);
    if (result != UNZ_OK) break;
    if (i + 1 < global.number_entry) {
      err = unzGoToNextFile(uf.get());
      if (err != UNZ_OK) {
        Diagnose(stdout, "error %d with zipfile in unzGoToNextFile\n", err);
        result = err;
        break;
      }
    }
  }
  const int closeErr = unzClose(uf.release());
  if (result == 0 && closeErr != UNZ_OK) result = closeErr;
  // Stopped at the bound or on a full disk: what this extraction wrote goes again.
  if (result == UNZIP_TOO_LARGE || result == -1) x.RemoveWritten();
  return result;
}

int UnzipFirstTopLevelFile(const std::string& zipPath, const std::string& folder,
                           std::string& extracted) {
  extracted.clear();
  UnzPtr uf(unzOpen64(FsPath(zipPath).c_str()));
  if (!uf) return -1;
  // One pass over the directory: the count and every name are checked before anything is
  // written, and the place of the entry to extract is kept.
  uint64_t entries = 0;
  bool found = false;
  unz64_file_pos place{};
  std::string name;
  for (int e = unzGoToFirstFile(uf.get()); e == UNZ_OK; e = unzGoToNextFile(uf.get())) {
    if (++entries > kMaxArchiveEntries) {
      Diagnose(stdout, "refusing archive: more than %llu entries\n",
               static_cast<unsigned long long>(kMaxArchiveEntries));
      return UNZIP_TOO_MANY_ENTRIES;
    }
    unz_file_info64 info{};
    std::string raw;
    std::string relative;
    if (const int err = ReadCurrentEntryName(uf.get(), info, raw, relative); err != UNZ_OK)
      return err;
    if (found || relative.empty() || relative[0] == '.' || relative.find('/') != std::string::npos)
      continue;
    if (unzGetFilePos64(uf.get(), &place) != UNZ_OK) return -1;
    found = true;
    name = relative;
  }
  if (!found) {
    const int closeErr = unzClose(uf.release());
    return closeErr == UNZ_OK ? 0 : closeErr;
  }
  int result = unzGoToFilePos64(uf.get(), &place);
  Extraction x;
  x.bound = GetExtractionBound(zipPath, folder);
  if (result == UNZ_OK) result = ExtractCurrentEntry(uf.get(), folder, x);
  const int closeErr = unzClose(uf.release());
  if (result == 0 && closeErr != UNZ_OK) result = closeErr;
  if (result != 0) {
    x.RemoveWritten();
    return result;
  }
  extracted = folder + "/" + platform::SystemTextToCp1252(name);
  return 0;
}

std::vector<std::string> ListZipEntryPaths(const std::string& zipPath) {
  std::vector<std::string> paths;
  UnzPtr uf(unzOpen64(FsPath(zipPath).c_str()));
  if (!uf) return paths;
  uint64_t read = 0;
  for (int e = unzGoToFirstFile(uf.get()); e == UNZ_OK && read <= kMaxArchiveEntries;
       e = unzGoToNextFile(uf.get())) {
    ++read;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(uf.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
      break;
    std::string raw(info.size_filename, '\0');
    if (!raw.empty() && unzGetCurrentFileInfo64(uf.get(), &info, raw.data(), raw.size(), nullptr,
                                                0, nullptr, 0) != UNZ_OK)
      break;
    std::string relative;
    if (!SafeEntryName(raw, (info.flag & kUtf8NameFlag) != 0, relative) || IsLinkEntry(info)) continue;
    paths.push_back(platform::SystemTextToCp1252(relative));
  }
  return paths;
}

uint64_t GetExtractionBound(const std::string& archivePath, const std::string& targetFolder) {
  const auto archive = platform::GetFileStatus(archivePath);
  if (!archive) return 0;
  uint64_t bound = std::min(archive->size * kExtractionRatio, kExtractionMax);
  const std::optional<uint64_t> free = FreeSpaceFor(targetFolder);
  if (!free || *free <= kExtractionDiskReserve) return 0;
  return std::min(bound, *free - kExtractionDiskReserve);
}

bool IsZipFile(const std::string& path) {
  UnzPtr uf(unzOpen64(FsPath(path).c_str()));
  return uf != nullptr;
}

bool IsGzipFile(const std::string& path) {
  ZipFilesFilePtr f = ZipFilesOpenFile(path, "rb");
  if (!f) return false;
  unsigned char magic[2] = {};
  if (std::fread(magic, 1, 2, f.get()) != 2) return false;
  return magic[0] == 0x1F && magic[1] == 0x8B;
}

int etzUnGzFile(const std::string& gzPath, const std::string& outPath) {
  GzPtr gz(gzopen(FsPath(gzPath).c_str(), "rb"));
  if (!gz) {
    Diagnose(stderr, "gzopen error\n");
    return -1;
  }
  // The output takes the place of an older one only once the whole stream has proved good.
  platform::ReplacementFile out(outPath);
  if (!out.IsOpen()) {
    Diagnose(stderr, "etzUnGzFile: file creation error : %s\n", outPath.c_str());
    return -1;
  }
  char buffer[kGzipBlock];
  int64_t total = 0;
  bool failed = false;
  const size_t slash = outPath.find_last_of('/');
  const uint64_t bound =
      GetExtractionBound(gzPath, slash == std::string::npos ? "." : outPath.substr(0, slash));
  for (;;) {
    const int got = gzread(gz.get(), buffer, sizeof buffer);
    // zlib copies a file that is not gzip-compressed as it is: that is no gzip file.
    if (got < 0 || gzdirect(gz.get())) {
      failed = true;
      break;
    }
    if (got == 0) break;
    if (static_cast<uint64_t>(total) + static_cast<uint64_t>(got) > bound) {
      Diagnose(stderr, "etzUnGzFile: more than %llu bytes, stopped : %s\n",
               static_cast<unsigned long long>(bound), outPath.c_str());
      failed = true;
      break;
    }
    if (!out.Write(std::string_view(buffer, static_cast<size_t>(got)))) {
      Diagnose(stderr, "etzUnGzFile: file writing error : %s\n", outPath.c_str());
      failed = true;
      break;
    }
    total += got;
  }
  // A truncated stream or a wrong checksum shows only when the reader is closed.
  if (gzclose_r(gz.release()) != Z_OK) failed = true;
  if (failed || total == 0) return -1;
  if (!out.Commit()) {
    Diagnose(stderr, "etzUnGzFile: file writing error : %s\n", outPath.c_str());
    return -1;
  }
  return 0;
}

int GzipFile(const std::string& sourcePath, const std::string& gzPath) {
  ZipFilesFilePtr in = ZipFilesOpenFile(sourcePath, "rb");
  if (!in) return -1;
  // zlib closes the descriptor it is given: it gets a copy, the replacement keeps its own.
  platform::ReplacementFile out(gzPath);
  const int fd = out.IsOpen() ? ::dup(out.Fd()) : -1;
  GzPtr gz(fd >= 0 ? gzdopen(fd, "wb") : nullptr);
  if (!gz && fd >= 0) ::close(fd);
  if (!gz) {
    Diagnose(stderr, "gzopen wb error\n");
    return -1;
  }
  char buffer[kGzipBlock];
  bool failed = false;
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, in.get());
    if (got > 0 && gzwrite(gz.get(), buffer, static_cast<unsigned>(got)) == 0) {
      failed = true;
      break;
    }
    if (got < sizeof buffer) {
      failed = std::ferror(in.get()) != 0;
      break;
    }
  }
  if (gzclose_w(gz.release()) != Z_OK) failed = true;
  return !failed && out.Commit() ? 0 : -1;
}

int zpZipFile(const std::string& sourcePath, const std::string& zipPath) {
  std::vector<char> buffer;
  if (!AllocateBuffer(buffer)) {
    Diagnose(stdout, "zpZipFile: Error allocating memory\n");
    return ZIP_NO_MEMORY;
  }
  // The archive is built beside its place and replaces an older one only when complete.
  platform::ReplacementFile out(zipPath);
  ZipPtr zf(out.IsOpen() ? zipOpen64(out.TempPath().c_str(), APPEND_STATUS_CREATE) : nullptr);
  if (!zf) {
    Diagnose(stdout, "zpZipFile: Error opening %s\n", zipPath.c_str());
    return -1;
  }
  int err = AddFileToZip(zf.get(), sourcePath, NameAfterLastSlash(sourcePath), zipPath, "zpZipFile",
                         buffer.data());
  // An archive that does not close is incomplete on disk: that is a failure too.
  if (zipClose(zf.release(), nullptr) != ZIP_OK) {
    Diagnose(stdout, "zpZipFile: Error in closing %s\n", zipPath.c_str());
    if (err == ZIP_OK) err = -1;
  }
  if (err == ZIP_OK && !out.Commit()) err = -1;
  return err;
}

int _zpZipDir(const std::string& folderPath, const std::string& zipPath) {
  std::vector<char> buffer;
  if (!AllocateBuffer(buffer)) {
    Diagnose(stdout, "_zpZipDir: Error allocating memory\n");
    return ZIP_NO_MEMORY;
  }
  std::string folder = folderPath;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string ownName = NameAfterLastSlash(folder);
  platform::ReplacementFile out(zipPath);
  ZipPtr zf(out.IsOpen() ? zipOpen64(out.TempPath().c_str(), APPEND_STATUS_CREATE) : nullptr);
  if (!zf) {
    Diagnose(stdout, "_zpZipDir: Error opening %s\n", zipPath.c_str());
    return -1;
  }
  std::vector<std::string> files;
  CollectFolderFiles(folder, files, true);
  int result = ZIP_OK;
  for (const std::string& file : files) {
    const std::string entry = ownName + file.substr(folder.size());
    const int err = AddFileToZip(zf.get(), file, entry, file, "_zpZipDir", buffer.data());
    if (err != ZIP_OK) result = err;
  }
  // A file that could not be read is missing from the archive, which still holds every other
  // one: it is kept, and the result tells the caller to keep the folder too.
  if (zipClose(zf.release(), nullptr) != ZIP_OK) {
    Diagnose(stdout, "_zpZipDir: Error in closing %s\n", zipPath.c_str());
    return result == ZIP_OK ? -1 : result;
  }
  if (!out.Commit()) return -1;
  return result;
}

bool GetFileDosTime(const std::string& path, uint16_t& dosDate, uint16_t& dosTime) {
  struct stat st {};
  if (::stat(FsPath(path).c_str(), &st) != 0) return false;
  const platform::LocalTime t =
      platform::ToLocalTime(std::chrono::system_clock::from_time_t(st.st_mtime));
  const int year = t.year < 1980 ? 0 : t.year - 1980;
  dosDate = static_cast<uint16_t>((year << 9) | (t.month << 5) | t.day);
  dosTime = static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
  return true;
}

void CollectFolderFiles(const std::string& folderPath, std::vector<std::string>& paths,
                        bool recursive) {
  std::error_code ec;
  std::filesystem::directory_iterator it(FsPath(folderPath), ec);
  if (ec) return;
  for (const auto& entry : it) {
    const std::string name = platform::FromFsPath(entry.path().filename());
    if (name.empty() || name.front() == '.') continue;
    const std::string full = folderPath + "/" + name;
    if (entry.is_directory(ec)) {
      // A linked folder can lead back to its parent: it is not entered.
      if (entry.is_symlink(ec)) continue;
      if (recursive) CollectFolderFiles(full, paths, true);
    } else {
      paths.push_back(full);
    }
  }
}
