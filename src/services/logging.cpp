#include "services/logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "services/file_operations.h"
#include "services/globals.h"
#include "services/log_filter.h"
#include "services/log_output.h"
#include "services/paths.h"
#include "services/res_strings.h"
#include "services/text_encoding.h"
#include "services/text_utils.h"
#include "services/zip_files.h"

namespace {

// The log window's output, and the lock a line holds (shared) while it is handed to it: taking
// the output away waits for the lines under way, so that the one taken away may go at once.
std::shared_mutex g_logWindowLock;
ILogWindowOutput* g_logWindow = nullptr;  // under g_logWindowLock

// The run log is named once; the import log belongs to the user-interface thread but is read
// by every thread that logs.
std::mutex g_logNamesLock;
// Set once at start, before any other thread, when the lines go to standard error.
std::atomic<bool> g_bLogToStandardError{false};
std::string g_strConsoleProgram{"rimbo32"};
std::string g_runLogFile;
std::string g_importLogFile;
std::string g_lastImportLogFile;

std::string ImportLogFile() {
  std::scoped_lock lock(g_logNamesLock);
  return g_importLogFile;
}

// The reason of a failed write, as the system says it ("No space left on device").
std::string ErrorText(int error) {
  char buffer[256];
  return ::strerror_r(error, buffer, sizeof buffer);
}

// Writes the bytes whole; 0, or the errno of the write that failed. A write cut short (the
// disk filled up in the middle of the line) is followed by one for the rest, which tells why.
int WriteWhole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

// Who is told when the writes of a log file start failing and when they work again.
std::mutex g_writeStateHandlerLock;
LogWriteStateHandler g_writeStateHandler;

// Called with no lock of the logging held: the handler may log, or post to a window.
void TellWriteState(const std::string& path, const std::string& failure) {
  LogWriteStateHandler handler;
  {
    std::scoped_lock lock(g_writeStateHandlerLock);
    handler = g_writeStateHandler;
  }
  if (handler) handler(path, failure);
}

// Whether the last line of the import log could be written: a change is told once.
std::mutex g_importWriteStateLock;
std::string g_importLogFailure;

// One write() on a file opened for appending: the line lands whole at the end of the file,
// whatever other threads or processes append at the same moment.
void AppendLine(const std::string& path, const std::string& line) {
  if (path.empty()) return;
  int error = 0;
  const int fd =
      ::open(platform::ToFsPath(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = errno;  // the line is lost; logging never fails its caller, but it is told
  } else {
    error = WriteWhole(fd, line);
    ::close(fd);
  }
  const std::string failure = error == 0 ? std::string() : ErrorText(error);
  {
    std::scoped_lock lock(g_importWriteStateLock);
    if (failure.empty() == g_importLogFailure.empty()) {
      g_importLogFailure = failure;
      return;
    }
    g_importLogFailure = failure;
  }
  TellWriteState(path, failure);
}

// The run log stays open from its first line: a program out of file descriptors (thousands of
// connections at once) must still be able to log why.
std::mutex g_runLogLock;
std::string g_runLogOpenPath;
int g_runLogFd = -1;
// Lines of threads that keep them in memory, in order, for the file g_runLogPendingPath. A line
// written straight through writes them first, so that the file keeps the order of the lines.
std::string g_runLogPending;
std::string g_runLogPendingPath;
constexpr size_t kRunLogPendingLimit = 64 * 1024;
// Once the writer of the kept lines is gone (the end of the program), every line goes straight
// to the file.
std::atomic<bool> g_bRunLogWriterGone{false};
thread_local bool t_bKeepLogLines = false;

// Why the last write of the run log failed, empty while its lines are written; a change waits
// in g_runLogNotice to be told once the lock is released. Under g_runLogLock.
std::string g_runLogFailure;
struct WriteStateNotice {
  std::string path;
  std::string failure;
};
std::optional<WriteStateNotice> g_runLogNotice;

// Under g_runLogLock.
void NoteRunLogStateLocked(const std::string& path, std::string failure) {
  if (failure.empty() != g_runLogFailure.empty()) {
    // A change that undoes one not told yet leaves nothing to tell.
    if (g_runLogNotice)
      g_runLogNotice.reset();
    else
      g_runLogNotice = WriteStateNotice{path, failure};
  }
  g_runLogFailure = std::move(failure);
}

// Under g_runLogLock.
void NoteRunLogWriteLocked(const std::string& path, int error) {
  NoteRunLogStateLocked(path, error == 0 ? std::string() : ErrorText(error));
}

std::atomic<uint64_t> g_runLogSizeLimit{kRunLogSizeLimit};
// The size of the open run log, and the bytes dropped between its older part and its first
// line. Under g_runLogLock.
uint64_t g_runLogSize = 0;
uint64_t g_runLogDropped = 0;

// "16 KB", "64 MB": a size as the log tells it.
std::string SizeText(uint64_t bytes) {
  const bool megabytes = bytes >= 1024 * 1024;
  return std::to_string(megabytes ? bytes >> 20 : bytes >> 10) +
         (megabytes ? (g_bLangFR ? " Mo" : " MB") : (g_bLangFR ? " Ko" : " KB"));
}

// The free space the run log leaves on its disk for the saves of the open competition, and
// how that space is read (tests give their own). Read at most every kRunLogSpaceCheckBytes
// offered or kRunLogSpaceCheckInterval: a statvfs for each line would slow a burst down.
std::atomic<uint64_t> g_runLogSpaceForSaves{kRunLogSpaceFloor};
constexpr uint64_t kRunLogSpaceCheckBytes = 64 * 1024;
constexpr std::chrono::seconds kRunLogSpaceCheckInterval{2};
// Under g_runLogLock: the reader, the bytes offered since the last reading and when it was,
// whether the lines are held back for want of room, and how many were.
RunLogFreeSpaceReader g_freeSpaceReader;
uint64_t g_spaceCheckBytes = 0;
std::optional<std::chrono::steady_clock::time_point> g_spaceCheckedAt;
bool g_bRunLogHeldForRoom = false;
uint64_t g_runLogLinesHeld = 0;

// Under g_runLogLock: opens `path` for appending as the run log; false when it cannot (told).
bool OpenRunLogLocked(const std::string& path) {
  const int fd =
      ::open(platform::ToFsPath(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    // The lines are lost; logging never fails its caller, but it is told.
    NoteRunLogWriteLocked(path, errno);
    return false;
  }
  if (g_runLogFd >= 0) ::close(g_runLogFd);
  g_runLogFd = fd;
  g_runLogOpenPath = path;
  struct stat info {};
  g_runLogSize = ::fstat(fd, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
  return true;
}

// Under g_runLogLock: the run log full the first time, its lines move to its older part and a
// new file starts with a line that says so. The older part keeps the start of the session for
// the whole run (the program's start, the competition's opening): full again, the run log
// starts afresh in its own name, its first line telling how much was dropped between the older
// part and itself. Should the move fail, the log goes on in the same file: no line is lost for
// it.
void MoveRunLogAsideLocked(const std::string& path) {
  const std::string older = GetRunLogOlderPart(path);
  const std::string size = SizeText(g_runLogSizeLimit.load());
  std::string told;
  if (!platform::FileExists(older)) {
    if (::rename(platform::ToFsPath(path).c_str(), platform::ToFsPath(older).c_str()) != 0) return;
    if (!OpenRunLogLocked(path)) return;
    told = (g_bLangFR ? "Journal de plus de " : "Run log beyond ") + size +
           (g_bLangFR ? " : ses lignes précédentes sont dans " : ": its earlier lines are in ") +
           GetFileNamePart(older);
  } else {
    if (::ftruncate(g_runLogFd, 0) != 0) return;
    g_runLogDropped += g_runLogSize;
    g_runLogSize = 0;
    told = (g_bLangFR ? "Journal de plus de " : "Run log beyond ") + size +
           (g_bLangFR ? " : ses premières lignes sont dans " : ": its first lines are in ") +
           GetFileNamePart(older) + (g_bLangFR ? ", les " : ", the ") + SizeText(g_runLogDropped) +
           (g_bLangFR ? " écrits après elles et avant cette ligne ne sont plus gardés"
                      : " written after them and before this line are no longer kept");
  }
  const std::string line = GetLogTimestamp() + ": " + told + "\r\n";
  if (WriteWhole(g_runLogFd, line) == 0) g_runLogSize += line.size();
}

// Under g_runLogLock: whether the run log's lines may be written, the free space of its disk
// read again when it is due. While the disk has less room than a save of the open competition
// needs, the lines are held back (counted), which is said once in the log and to the handler;
// the log goes on, and says so with the count, once there is room again.
bool RunLogHasRoomLocked(const std::string& path, std::string_view bytes) {
  g_spaceCheckBytes += bytes.size();
  // The system's own steady clock: the log is written from every thread, the writer's too, while
  // the clock a test installs for the servers comes and goes.
  const auto now = std::chrono::steady_clock::now();
  const bool due = !g_spaceCheckedAt || g_spaceCheckBytes >= kRunLogSpaceCheckBytes ||
                   now - *g_spaceCheckedAt >= kRunLogSpaceCheckInterval;
  if (due) {
    g_spaceCheckBytes = 0;
    g_spaceCheckedAt = now;
    const std::string folder = GetFolderPart(path);
    const std::optional<uint64_t> free =
        g_freeSpaceReader ? g_freeSpaceReader(folder) : platform::GetFreeDiskSpace(folder);
    const uint64_t need = g_runLogSpaceForSaves.load();
    // A disk whose room cannot be read is written as before.
    const bool room = !free || *free >= need;
    if (!room && !g_bRunLogHeldForRoom) {
      const std::string reason =
          g_bLangFR ? "il reste " + SizeText(*free) +
                          " sur le disque, une sauvegarde de la "
                          "compétition en demande " +
                          SizeText(need)
                    : SizeText(*free) + " left on the disk, a save of the competition needs " +
                          SizeText(need);
      const std::string line =
          GetLogTimestamp() + ": " + (g_bLangFR ? "ERREUR" : "ERROR") + " : " +
          (g_bLangFR ? "Journal arrêté : " : "Run log stopped: ") + reason +
          (g_bLangFR ? " ; ses lignes ne sont plus écrites jusqu'à ce que la place revienne"
                     : "; its lines are not written until there is room again") +
          "\r\n";
      if (g_runLogFd >= 0 && g_runLogOpenPath == path && WriteWhole(g_runLogFd, line) == 0)
        g_runLogSize += line.size();
      g_bRunLogHeldForRoom = true;
      g_runLogLinesHeld = 0;
      NoteRunLogStateLocked(path, reason);
    } else if (room && g_bRunLogHeldForRoom) {
      g_bRunLogHeldForRoom = false;
      const std::string count = std::to_string(g_runLogLinesHeld);
      const std::string line = GetLogTimestamp() + ": " +
                               (g_bLangFR ? "Journal repris : " + count +
                                                " lignes non écrites faute de place sur le disque"
                                          : "Run log resumed: " + count +
                                                " lines not written for want of room on the disk") +
                               "\r\n";
      if (g_runLogFd >= 0 && g_runLogOpenPath == path && WriteWhole(g_runLogFd, line) == 0)
        g_runLogSize += line.size();
    }
  }
  if (!g_bRunLogHeldForRoom) return true;
  // The kept lines of a thread come in one block.
  g_runLogLinesHeld += std::max<uint64_t>(1, std::count(bytes.begin(), bytes.end(), '\n'));
  return false;
}

// Under g_runLogLock.
void WriteRunLogLocked(const std::string& path, std::string_view bytes) {
  if (g_runLogFd < 0 || g_runLogOpenPath != path) {
    if (!OpenRunLogLocked(path)) return;
  }
  if (!RunLogHasRoomLocked(path, bytes)) return;
  if (g_runLogSize > 0 && g_runLogSize + bytes.size() > g_runLogSizeLimit.load())
    MoveRunLogAsideLocked(path);
  const int error = WriteWhole(g_runLogFd, bytes);
  if (error == 0) g_runLogSize += bytes.size();
  NoteRunLogWriteLocked(path, error);
}

// Tells the change of the run log's writes noted meanwhile; the caller holds `lock` on
// g_runLogLock and loses it.
void ReleaseAndTellRunLogState(std::unique_lock<std::mutex>& lock) {
  std::optional<WriteStateNotice> notice = std::exchange(g_runLogNotice, std::nullopt);
  lock.unlock();
  if (notice) TellWriteState(notice->path, notice->failure);
}

// Under g_runLogLock.
void FlushPendingLocked() {
  if (g_runLogPending.empty()) return;
  WriteRunLogLocked(g_runLogPendingPath, g_runLogPending);
  g_runLogPending.clear();
}

// Writes the kept lines every kRunLogFlushIntervalMs; at the end of the program it writes the
// last ones, and lines logged after it go straight to the file.
class CRunLogWriter {
 public:
  void EnsureStarted() {
    std::call_once(m_started,
                   [this] { m_thread = std::jthread([](std::stop_token st) { Run(st); }); });
  }
  ~CRunLogWriter() {
    g_bRunLogWriterGone.store(true);
    if (m_thread.joinable()) {
      m_thread.request_stop();
      m_thread.join();
    }
    FlushRunLog();
  }

 private:
  static void Run(std::stop_token st) noexcept {
    std::mutex lock;
    std::condition_variable_any wake;
    std::unique_lock held(lock);
    while (!st.stop_requested()) {
      static_cast<void>(wake.wait_for(held, st, std::chrono::milliseconds(kRunLogFlushIntervalMs),
                                      [] { return false; }));
      FlushRunLog();
    }
  }

  std::once_flag m_started;
  std::jthread m_thread;
};

CRunLogWriter& RunLogWriter() {
  static CRunLogWriter writer;
  return writer;
}

void AppendRunLine(const std::string& path, const std::string& line) {
  if (path.empty()) return;
  const bool keep = t_bKeepLogLines && !g_bRunLogWriterGone.load();
  std::unique_lock lock(g_runLogLock);
  if (!keep) {
    FlushPendingLocked();
    WriteRunLogLocked(path, line);
    ReleaseAndTellRunLogState(lock);
    return;
  }
  if (g_runLogPendingPath != path) {
    FlushPendingLocked();
    g_runLogPendingPath = path;
  }
  g_runLogPending += line;
  if (g_runLogPending.size() >= kRunLogPendingLimit) FlushPendingLocked();
  ReleaseAndTellRunLogState(lock);
  RunLogWriter().EnsureStarted();
}

void CloseRunLog() {
  std::unique_lock lock(g_runLogLock);
  FlushPendingLocked();
  if (g_runLogFd >= 0) ::close(g_runLogFd);
  g_runLogFd = -1;
  g_runLogOpenPath.clear();
  g_runLogDropped = 0;
  // The next run log starts afresh: its first line says whether it can be written, and the
  // room of its disk is read at its first line.
  g_runLogFailure.clear();
  g_spaceCheckedAt.reset();
  g_bRunLogHeldForRoom = false;
  ReleaseAndTellRunLogState(lock);
}

// The run log of `stem` + ".txt", or of `stem` + "-2.txt", "-3.txt"... when another run
// started in the same second already has it: the name is taken by creating the file, so two
// programs starting together never share one.
std::string ClaimRunLogName(const std::string& stem) {
  constexpr int kMaxRuns = 100;
  for (int run = 1; run <= kMaxRuns; ++run) {
    const std::string path = stem + (run == 1 ? "" : "-" + std::to_string(run)) + ".txt";
    const int fd =
        ::open(platform::ToFsPath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) return path;  // the folder cannot be written: the lines are lost there
  }
  return stem + ".txt";
}

__attribute__((format(printf, 2, 0))) std::string FormatLine(uint16_t flags, const char* format,
                                                             va_list args) {
  char buffer[LOG_LINE_BUFFER];
  const std::string stamp = GetLogTimestamp();
  int prefix = 0;
  if (flags & LOG_ERROR)
    prefix = std::snprintf(buffer, sizeof buffer, "%s: %s : ", stamp.c_str(),
                           g_bLangFR ? "ERREUR" : "ERROR");
  else if (flags & LOG_WARNING)
    prefix = std::snprintf(buffer, sizeof buffer, "%s: %s : ", stamp.c_str(), "WARNING");
  else
    prefix = std::snprintf(buffer, sizeof buffer, "%s: ", stamp.c_str());
  // Room is kept for CR LF and the terminator: a long message is cut, the prefix stays.
  const size_t room = sizeof buffer - 2 - static_cast<size_t>(prefix);
  const int message = format ? std::vsnprintf(buffer + prefix, room, format, args) : 0;
  size_t length = static_cast<size_t>(prefix);
  if (message > 0) length += std::min(static_cast<size_t>(message), room - 1);
  return std::string(buffer, length);
}

// The run log's name, named on first use.
std::string RunLogName() {
  {
    std::scoped_lock lock(g_logNamesLock);
    if (!g_runLogFile.empty()) return g_runLogFile;
  }
  OpenLogFile();
  std::scoped_lock lock(g_logNamesLock);
  return g_runLogFile;
}

thread_local CScopedLogFilter::Filter* t_pLogFilter = nullptr;

// Writes `line` (its time stamp first) where its flags send it, through this thread's filter.
void WriteFormattedLine(uint16_t flags, const std::string& line) {
  std::string withEnd = line + "\r\n";
  if (t_pLogFilter != nullptr) {
    // The time stamp ends at the first ": ".
    const size_t colon = line.find(": ");
    const size_t stamp = colon == std::string::npos ? 0 : colon + 2;
    std::string message = line.substr(stamp);
    if (!(*t_pLogFilter)(flags, message)) return;
    withEnd = line.substr(0, stamp) + message + "\r\n";
  }
  if (g_bLogToStandardError.load()) {
    WriteConsoleError(line);
  } else if (flags & LOG_IMPORT) {
    AppendLine(ImportLogFile(), withEnd);
  } else {
    AppendRunLine(RunLogName(), withEnd);
  }
  if (flags & LOG_WINDOW) {
    std::shared_lock lock(g_logWindowLock);
    if (g_logWindow != nullptr) g_logWindow->PostLine(flags, withEnd);
  }
}

__attribute__((format(printf, 2, 0))) std::string WriteLine(uint16_t flags, const char* format,
                                                            va_list args) {
  std::string line = FormatLine(flags, format, args);
  WriteFormattedLine(flags, line);
  return line;
}

}  // namespace

void SetLogWindowOutput(ILogWindowOutput* output) {
  std::unique_lock lock(g_logWindowLock);
  g_logWindow = output;
}

void SetRunLogSizeLimit(uint64_t bytes) { g_runLogSizeLimit.store(bytes); }

void SetRunLogSpaceForSaves(uint64_t bytes) {
  g_runLogSpaceForSaves.store(std::max(bytes, kRunLogSpaceFloor));
}

uint64_t GetRunLogSpaceForSaves() { return g_runLogSpaceForSaves.load(); }

void SetRunLogFreeSpaceReader(RunLogFreeSpaceReader reader) {
  std::scoped_lock lock(g_runLogLock);
  g_freeSpaceReader = std::move(reader);
  // The next line reads the room again.
  g_spaceCheckedAt.reset();
}

std::string GetRunLogOlderPart(const std::string& path) {
  const bool txt = path.size() >= 4 && path.compare(path.size() - 4, 4, ".txt") == 0;
  return (txt ? path.substr(0, path.size() - 4) : path) + ".1.txt";
}

CScopedLogFilter::CScopedLogFilter(Filter filter)
    : m_filter(std::move(filter)), m_pPrevious(t_pLogFilter) {
  t_pLogFilter = &m_filter;
}

CScopedLogFilter::~CScopedLogFilter() { t_pLogFilter = m_pPrevious; }

void WriteHeldLogLine(uint16_t flags, const std::string& message) {
  WriteFormattedLine(flags, GetLogTimestamp() + ": " + message);
}

std::string LogMessage(uint16_t flags, const char* formatEn, const char* formatFr, ...) {
  va_list args;
  va_start(args, formatFr);
  std::string line = WriteLine(flags, g_bLangFR ? formatFr : formatEn, args);
  va_end(args);
  return line;
}

std::string LogMessageRes(uint16_t flags, int nID, ...) {
  const std::string format = LoadResFormat(nID, "Ressource chaine non trouvée");
  va_list args;
  va_start(args, nID);
  // The built-in text of the number, or an override with the same % fields (LoadResFormat).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::string line = WriteLine(flags, format.c_str(), args);
#pragma GCC diagnostic pop
  va_end(args);
  return line;
}

std::string GetLogTimestamp() {
  const platform::LocalTime t = platform::LocalNow();
  char text[64];
  std::snprintf(text, sizeof text, "%02d-%02d-%d %02d:%02d:%02d", t.day, t.month, t.year, t.hour,
                t.minute, t.second);
  return text;
}

std::string GetLogFolder() { return GetLogFilesFolder() + "/Logs-" + GetCurrentDateText(); }

void EnsureLogFolder() {
  const std::string folder = GetLogFolder();
  if (!platform::IsFolder(folder)) MakeDirectoryTree(folder);
}

void OpenLogFile() {
  {
    std::scoped_lock lock(g_logNamesLock);
    if (g_runLogFile.empty()) {
      EnsureLogFolder();
      g_runLogFile = ClaimRunLogName(GetLogFolder() + "/Log-" + GetCurrentDateText() + "-" +
                                     GetCurrentTimeText());
    }
  }
  // Called without the lines' hold: making the window may log a line, which takes the hold
  // itself. The program installs the output and opens the log one after the other at its start.
  ILogWindowOutput* window = nullptr;
  {
    std::shared_lock lock(g_logWindowLock);
    window = g_logWindow;
  }
  if (window != nullptr) window->EnsureCreated();
}

void WriteConsoleError(std::string_view line) {
  const std::string text = g_strConsoleProgram + ": " + platform::Cp1252ToUtf8(line) + "\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
}

void SendLogToStandardError(std::string_view programName) {
  g_bLogToStandardError.store(!programName.empty());
  g_strConsoleProgram = programName.empty() ? "rimbo32" : platform::Cp1252ToUtf8(programName);
}

void CloseLogFile() {
  {
    std::scoped_lock lock(g_logNamesLock);
    g_runLogFile.clear();
  }
  CloseRunLog();
}

bool ShowLogFileInExplorer() {
  EnsureLogFolder();
  return ShellOpen(GetLogFolder());
}

std::string GetLogFileName() {
  std::string name = RunLogName();
  FlushRunLog();
  return name;
}

void FlushRunLog() {
  std::unique_lock lock(g_runLogLock);
  FlushPendingLocked();
  ReleaseAndTellRunLogState(lock);
}

std::string GetRunLogWriteFailure() {
  std::scoped_lock lock(g_runLogLock);
  return g_runLogFailure;
}

void SetLogWriteStateHandler(LogWriteStateHandler handler) {
  std::scoped_lock lock(g_writeStateHandlerLock);
  g_writeStateHandler = std::move(handler);
}

void KeepThreadLogLinesInMemory() { t_bKeepLogLines = true; }

void BeginImportLog(const std::string& name) {
  const std::string path = GetLogFolder() + "/Log-" + GetCurrentDateText() + "-" +
                           GetCurrentTimeText() + "-" + name + ".txt";
  // An import after midnight writes into a day folder the start-up did not make.
  EnsureLogFolder();
  std::scoped_lock lock(g_logNamesLock);
  g_importLogFile = path;
}

void EndImportLog() {
  std::scoped_lock lock(g_logNamesLock);
  g_lastImportLogFile = g_importLogFile;
  g_importLogFile.clear();
}

std::string GetImportLogFile() { return ImportLogFile(); }

std::string GetLastImportLogFile() {
  std::scoped_lock lock(g_logNamesLock);
  return g_lastImportLogFile;
}

void ArchiveOldLogFolders(int days) {
  std::vector<std::string> folders;
  ListSubfolders(GetLogFilesFolder(), folders, "Logs-*");
  const std::string cutOff = GetDateTextOffset(-days);
  for (const std::string& folder : folders) {
    std::string name = GetFileNamePart(folder);
    MakeUpper(name);
    if (name.rfind("LOGS-", 0) != 0) continue;
    const std::string date = name.substr(5);
    if (date.size() != 8 || !(date < cutOff)) continue;
    LogMessage(LOG_WINDOW, "$$ Archiving log dir %s", "$$ Archivage des logs de %s",
               folder.c_str());
    if (_zpZipDir(folder, folder + ".zip") != 0) {
      LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot archive log dir %s",
                 "Erreur lors de l'archivage des logs de %s", folder.c_str());
      continue;
    }
    if (!DeleteFolderTree(folder, true))
      LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot remove archived log dir %s",
                 "Impossible de supprimer les logs archivés de %s", folder.c_str());
  }
}

void PurgeOldLogArchives(int days) {
  std::vector<std::string> files;
  ListFilesInFolder(GetLogFilesFolder(), files, "Logs-*.zip");
  const std::string cutOff = GetDateTextOffset(-days);
  for (const std::string& file : files) {
    std::string name = GetFileNamePart(file);
    MakeUpper(name);
    if (name.rfind("LOGS-", 0) != 0) continue;
    const std::string date = name.substr(5, name.find('.', 5) - 5);
    if (date.size() != 8 || !(date < cutOff)) continue;
    if (DeleteFileForce(file))
      LogMessage(LOG_WINDOW, "$$ Removing old archived logfile %s",
                 "$$ Suppression de l'archive de logs %s", file.c_str());
    else
      LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot remove old archived logfile %s",
                 "Impossible de supprimer l'archive de logs %s", file.c_str());
  }
}
