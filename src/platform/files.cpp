#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/encoding.h"
#include "platform/system_text.h"

namespace platform {

namespace {

std::string Native(std::string_view text) { return Cp1252ToUtf8(text); }

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

void SetError(std::error_code* error, int err) {
  if (error) *error = std::error_code(err, std::generic_category());
}

DirEntry EntryFromStat(std::string name, const struct stat& st) {
  DirEntry e;
  e.name = std::move(name);
  e.isFolder = S_ISDIR(st.st_mode);
  e.readOnly = (st.st_mode & S_IWUSR) == 0;
  e.creationTime = static_cast<int64_t>(st.st_ctime);
  e.accessTime = static_cast<int64_t>(st.st_atime);
  e.writeTime = static_cast<int64_t>(st.st_mtim.tv_sec);
  e.writeTimeNs = static_cast<int32_t>(st.st_mtim.tv_nsec);
  e.size = static_cast<uint64_t>(st.st_size);
  return e;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Follows symbolic links one by one, so that a link to a file that does not exist yet still
// names the file to create.
std::string ResolveNativeLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n <= 0) return path;
    link.resize(static_cast<size_t>(n));
    if (link.front() != '/') {
      const size_t slash = path.find_last_of('/');
      if (slash != std::string::npos) link = path.substr(0, slash + 1) + link;
    }
    path = std::move(link);
  }
  return path;
}

// The permissions a new file gets from this process: 0666 less the umask. The umask is read
// from the process status, because umask() can only be read by changing it, which another
// thread creating a file meanwhile would see.
mode_t NewFileMode() {
  mode_t mask = 022;
  UniqueFd fd(open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  if (fd.Get() >= 0) {
    if (const std::optional<std::string> status = ReadAllFromFd(fd.Get())) {
      const size_t at = status->find("\nUmask:");
      if (at != std::string::npos)
        mask = static_cast<mode_t>(std::strtoul(status->c_str() + at + 8, nullptr, 8)) & 0777;
    }
  }
  return 0666 & ~mask;
}

// A rename is lasting only once the folder that holds the name is on disk too.
void SyncFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) (void)fsync(dir.Get());
}

}  // namespace

std::filesystem::path ToFsPath(std::string_view text) {
  return std::filesystem::path(Native(text));
}

std::string NormalizeSeparators(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string FromFsPath(const std::filesystem::path& path) {
  return SystemTextToCp1252(path.string());
}

std::optional<std::string> GetEnvText(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return SystemTextToCp1252(value);
}

std::string GetHomeFolder() {
  if (auto home = GetEnvText("HOME")) return *home;
  if (const struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
    return SystemTextToCp1252(pw->pw_dir);
  return {};
}

std::string GetAppDataRoot() {
  if (auto root = GetEnvText("RIMBO_DATA_ROOT")) return *root;
  if (auto xdg = GetEnvText("XDG_DATA_HOME")) return *xdg;
  std::string home = GetHomeFolder();
  if (home.empty()) return {};
  return home + "/.local/share";
}

std::string GetDesktopFolderPath() {
  if (auto desktop = GetEnvText("XDG_DESKTOP_DIR")) return *desktop;
  std::string home = GetHomeFolder();
  if (home.empty()) return {};
  return home + "/Desktop";
}

std::string GetSystemTempFolder() {
  if (auto tmp = GetEnvText("TMPDIR"); tmp && IsFolder(*tmp)) return *tmp;
  return "/tmp";
}

std::string GetExecutablePath() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return FromFsPath(exe);
}

bool CreateFolders(std::string_view folder, std::error_code* error) {
  if (folder.empty()) {
    SetError(error, ENOENT);
    return false;
  }
  std::error_code ec;
  std::filesystem::path path = ToFsPath(folder);
  std::filesystem::create_directories(path, ec);
  // The non-throwing form: a folder that cannot be examined (no permission on a parent) is a
  // failure to report, never an exception that ends the program.
  std::error_code statusError;
  if (std::filesystem::is_directory(path, statusError)) return true;
  if (!ec) ec = statusError;
  if (error) *error = ec ? ec : std::make_error_code(std::errc::not_a_directory);
  return false;
}

bool IsFolder(std::string_view path) {
  struct stat st {};
  return !path.empty() && stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(std::string_view path) {
  struct stat st {};
  return !path.empty() && stat(Native(path).c_str(), &st) == 0;
}

bool IsWritableFolder(std::string_view path) {
  return IsFolder(path) && access(Native(path).c_str(), W_OK | X_OK) == 0;
}

bool IsSymbolicLink(std::string_view path) {
  struct stat st {};
  return !path.empty() && lstat(Native(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string FirstFreeFileName(std::string_view folder, std::string_view stem,
                              std::string_view extension) {
  const std::string head = std::string(folder) + "/" + std::string(stem);
  std::string path = head + std::string(extension);
  for (int n = 2; FileExists(path) || IsSymbolicLink(path); ++n)
    path = head + "-" + std::to_string(n) + std::string(extension);
  return path;
}

bool MatchFileName(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*" || pattern == "*") return true;
  return fnmatch(Native(pattern).c_str(), Native(name).c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

std::vector<DirEntry> ListFolder(std::string_view folder, std::string_view pattern) {
  std::vector<DirEntry> entries;
  const std::string native = Native(folder);
  std::unique_ptr<DIR, DirCloser> dir(opendir(native.c_str()));
  if (!dir) return entries;
  while (const struct dirent* d = readdir(dir.get())) {
    std::string_view raw = d->d_name;
    if (raw == "." || raw == "..") continue;
    std::string name = SystemTextToCp1252(raw);
    if (!MatchFileName(name, pattern)) continue;
    struct stat st {};
    if (fstatat(dirfd(dir.get()), d->d_name, &st, 0) != 0) continue;
    // A pipe, a device or a socket is no file to read: reading it may never end.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    entries.push_back(EntryFromStat(std::move(name), st));
  }
  return entries;
}

std::vector<DirEntry> ListFolderEntries(std::string_view folder) {
  std::vector<DirEntry> entries;
  std::unique_ptr<DIR, DirCloser> dir(opendir(Native(folder).c_str()));
  if (!dir) return entries;
  while (const struct dirent* d = readdir(dir.get())) {
    std::string_view raw = d->d_name;
    if (raw == "." || raw == "..") continue;
    struct stat st {};
    DirEntry e;
    if (fstatat(dirfd(dir.get()), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      e = EntryFromStat(SystemTextToCp1252(raw), st);
      e.isLink = S_ISLNK(st.st_mode);
    } else {
      // Gone meanwhile, or not to be examined: still named, so that the caller sees it.
      e.name = SystemTextToCp1252(raw);
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

std::optional<DirEntry> GetFileStatus(std::string_view path) {
  struct stat st {};
  if (path.empty() || stat(Native(path).c_str(), &st) != 0) return std::nullopt;
  return EntryFromStat(FromFsPath(ToFsPath(path).filename()), st);
}

bool RemoveFile(std::string_view path, std::error_code* error) {
  if (unlink(Native(path).c_str()) == 0) return true;
  SetError(error, errno);
  return false;
}

bool MakeWritable(std::string_view path) {
  struct stat st {};
  const std::string native = Native(path);
  if (lstat(native.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) return true;  // a link has no permissions of its own
  return chmod(native.c_str(), st.st_mode | S_IWUSR) == 0;
}

bool RemoveFolder(std::string_view path) { return rmdir(Native(path).c_str()) == 0; }

std::optional<uint64_t> GetFreeDiskSpace(std::string_view path) {
  struct statvfs fs {};
  if (path.empty() || statvfs(Native(path).c_str(), &fs) != 0) return std::nullopt;
  return static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
}

UniqueFd::~UniqueFd() {
  if (m_fd >= 0) close(m_fd);
}

namespace {

void AdviseHugePages(char* data, size_t size) {
  constexpr size_t kLarge = size_t{8} << 20;
  if (size < kLarge) return;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (end > begin)
    static_cast<void>(madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE));
}

}  // namespace

std::optional<std::string> ReadAllFromFd(int fd) {
  // A regular file is read into one buffer of its size, without copies as it grows; what it
  // holds beyond that size (a file still growing), and what a pipe gives, is appended.
  std::string bytes;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at >= 0 && at < st.st_size) {
      const size_t size = static_cast<size_t>(st.st_size - at);
      // A large file's buffer is first touched in huge pages where the system allows them: a
      // competition file of a hundred megabytes costs tens of thousands of page faults else.
      bytes.reserve(size);
      AdviseHugePages(bytes.data(), size);
      bytes.resize(size);
    }
  }
  size_t used = 0;
  char buffer[65536];
  for (;;) {
    const bool direct = used < bytes.size();
    const ssize_t n = direct ? read(fd, bytes.data() + used, bytes.size() - used)
                             : read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) {
      bytes.resize(used);  // a file that shrank meanwhile
      return bytes;
    }
    if (!direct) bytes.append(buffer, static_cast<size_t>(n));
    used += static_cast<size_t>(n);
  }
}

FileSource::FileSource(std::string_view path)
    : m_fd(open(Native(path).c_str(), O_RDONLY | O_CLOEXEC)) {
  struct stat st {};
  if (m_fd.Get() >= 0 && fstat(m_fd.Get(), &st) == 0 && S_ISREG(st.st_mode)) {
    m_regular = true;
    m_size = static_cast<uint64_t>(st.st_size);
  }
}

size_t FileSource::Read(char* into, size_t room) {
  if (m_failed || m_fd.Get() < 0) return 0;
  for (;;) {
    const ssize_t n = read(m_fd.Get(), into, room);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    m_failed = true;
    return 0;
  }
}

std::optional<std::string> ReadWholeFile(std::string_view path) {
  UniqueFd fd(open(Native(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return std::nullopt;
  return ReadAllFromFd(fd.Get());
}

RegularFileRead ReadRegularFile(std::string_view path, uint64_t maxBytes, std::string& bytes,
                                uint64_t* size) {
  bytes.clear();
  // O_NONBLOCK: opening a pipe that no program writes to would wait for one.
  UniqueFd fd(open(Native(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) return RegularFileRead::kCannotOpen;
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0) return RegularFileRead::kReadError;
  if (!S_ISREG(st.st_mode)) return RegularFileRead::kNotRegular;
  if (size) *size = static_cast<uint64_t>(st.st_size);
  if (static_cast<uint64_t>(st.st_size) > maxBytes) return RegularFileRead::kTooLarge;
  std::optional<std::string> read = ReadAllFromFd(fd.Get());
  if (!read) return RegularFileRead::kReadError;
  // A file that grew past the bound while it was read.
  if (read->size() > maxBytes) {
    if (size) *size = read->size();
    return RegularFileRead::kTooLarge;
  }
  bytes = std::move(*read);
  return RegularFileRead::kDone;
}

std::string ResolveLinks(std::string_view path) {
  return SystemTextToCp1252(ResolveNativeLinks(Native(path)));
}

ReplacementFile::ReplacementFile(std::string_view target)
    : ReplacementFile(ToFsPath(target), true) {}

ReplacementFile::ReplacementFile(const std::filesystem::path& target, bool followLinks)
    : m_target(followLinks ? ResolveNativeLinks(target.string()) : target.string()),
      m_temp(m_target.empty() ? std::string()
                              : m_target + std::string(kReplacementMark) + "XXXXXX"),
      m_fd(m_temp.empty() ? -1 : mkostemp(m_temp.data(), O_CLOEXEC)) {
  if (m_fd.Get() >= 0) return;
  m_error = m_temp.empty() ? std::make_error_code(std::errc::invalid_argument)
                           : std::error_code(errno, std::generic_category());
  m_temp.clear();
}

ReplacementFile::~ReplacementFile() {
  if (!m_committed && !m_temp.empty()) unlink(m_temp.c_str());
}

bool ReplacementFile::Write(std::string_view bytes) {
  if (!IsOpen() || m_error) return false;
  if (!WriteAll(m_fd.Get(), bytes)) {
    m_error = std::error_code(errno, std::generic_category());
    return false;
  }
  // A large file streamed in chunks goes to the disk while the rest is made, so that the
  // sync before the rename has little left to wait for. Only a start: errors show at the sync.
  constexpr size_t kEarlyWriteChunk = 256 * 1024;
  if (bytes.size() >= kEarlyWriteChunk) {
    (void)sync_file_range(m_fd.Get(), static_cast<off_t>(m_written),
                          static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
  }
  m_written += bytes.size();
  return true;
}

bool ReplacementFile::Commit(const std::function<bool(const std::string&)>& beforeRename) {
  if (!IsOpen() || m_error) {
    if (!m_error) m_error = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  struct stat st {};
  // The replaced file's permissions stay (a published file readable by a web server under
  // another account stays so); a new file gets what any file this process creates gets.
  const mode_t mode = stat(m_target.c_str(), &st) == 0 ? st.st_mode & 07777 : NewFileMode();
  // Writers that went through their own handle (zlib, minizip) have closed it by now: syncing
  // this descriptor flushes the file whatever handle wrote it.
  bool ok = fchmod(m_fd.Get(), mode) == 0 && fsync(m_fd.Get()) == 0;
  int err = errno;
  if (close(m_fd.Release()) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && beforeRename && !beforeRename(m_temp)) {
    ok = false;
    err = ECANCELED;
  }
  if (ok && rename(m_temp.c_str(), m_target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    m_error = std::error_code(err, std::generic_category());
    return false;
  }
  m_committed = true;
  SyncFolderOf(m_target);
  return true;
}

bool ReplaceFileAtomically(std::string_view path, std::string_view bytes, std::error_code* error,
                           const std::function<bool(const std::string&)>& beforeRename) {
  ReplacementFile file(path);
  if (file.Write(bytes) && file.Commit(beforeRename)) return true;
  if (error) *error = file.Error();
  return false;
}

bool ReplaceWithLink(std::string_view source, std::string_view target) {
  const std::string from = ResolveNativeLinks(Native(source));
  const std::string to = ResolveNativeLinks(Native(target));
  if (from.empty() || to.empty()) return false;
  {
    UniqueFd file(open(from.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (file.Get() < 0 || fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        fsync(file.Get()) != 0)
      return false;
  }
  // A name of the replacements' form, taken by mkostemp so that no other replacement holds it
  // now: a kill before the rename leaves a leftover that RemoveLeftoverReplacements knows.
  std::string temp = to + std::string(kReplacementMark) + "XXXXXX";
  {
    UniqueFd taken(mkostemp(temp.data(), O_CLOEXEC));
    if (taken.Get() < 0) return false;
  }
  if (unlink(temp.c_str()) != 0 || link(from.c_str(), temp.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), to.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  // The target was already a name of the same file: the rename then leaves both names.
  struct stat st {};
  if (lstat(temp.c_str(), &st) == 0) unlink(temp.c_str());
  SyncFolderOf(to);
  return true;
}

int RemoveLeftoverReplacements(std::string_view path) {
  const std::string target = ResolveNativeLinks(Native(path));
  const size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string prefix =
      (slash == std::string::npos ? target : target.substr(slash + 1)) +
      std::string(kReplacementMark);
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return 0;
  int removed = 0;
  while (const struct dirent* d = readdir(dir.get())) {
    const std::string_view name = d->d_name;
    // The program's mark and mkstemp's six letters or digits, nothing else: other files of the
    // folder are the user's ("Copy.zel.tmpMyCopy" among them).
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    const std::string_view suffix = name.substr(prefix.size());
    if (!std::all_of(suffix.begin(), suffix.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        }))
      continue;
    struct stat st {};
    if (fstatat(dirfd(dir.get()), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != geteuid())
      continue;
    if (unlinkat(dirfd(dir.get()), d->d_name, 0) == 0) ++removed;
  }
  return removed;
}

}  // namespace platform
