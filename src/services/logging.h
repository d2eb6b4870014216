#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The run's log: one time-stamped line per call in the run log file of the day folder
// ("Logfiles/Logs-YYYYMMDD/Log-YYYYMMDD-HHMMSS.txt"), or in the import log while an import
// runs, and optionally in the log window. Any thread may log: each line is appended whole in
// one write, so lines of different threads never mix.

constexpr uint16_t LOG_WARNING = 0x0001;
constexpr uint16_t LOG_ERROR = 0x0002;  ///< wins over LOG_WARNING
constexpr uint16_t LOG_WINDOW = 0x0100;
constexpr uint16_t LOG_IMPORT = 0x0200;

/// Size of a log line with its prefix, CR LF and terminator; a longer message is cut.
constexpr size_t LOG_LINE_BUFFER = 4096;

/// Writes one line formatted from the format of the current language; returns it without its
/// line end. Outside texts go in as "%s" arguments, never as the format.
std::string LogMessage(uint16_t flags, const char* formatEn, const char* formatFr, ...)
    __attribute__((format(printf, 2, 4))) __attribute__((format(printf, 3, 4)));
/// The same with the format taken from the string table.
std::string LogMessageRes(uint16_t flags, int nID, ...);

/// Writes a line (Windows-1252, without its end) to standard error, for a program run from the
/// command line with nobody at its window.
void WriteConsoleError(std::string_view line);

/// "%d-%m-%Y %H:%M:%S" of the current local time.
std::string GetLogTimestamp();
/// Log files folder + "/Logs-" + today.
std::string GetLogFolder();
/// Creates today's day folder when missing.
void EnsureLogFolder();
/// Names the run log file when it has no name yet, then has the log window created. A run that
/// starts in the same second as another gets a name of its own ("Log-YYYYMMDD-HHMMSS-2.txt").
void OpenLogFile();
/// Ends the run log: the next line names a new one (a program that starts again in this process).
void CloseLogFile();
/// The run log file, named on first use; the lines kept in memory are in it when this returns.
std::string GetLogFileName();
/// Writes the run log lines kept in memory (the detection-processing thread's) into the file.
void FlushRunLog();
/// The run log lines of the calling thread wait in memory and reach the file within
/// kRunLogFlushIntervalMs, at the next line of another thread, a read of the log's name, or the
/// end of the program: for the thread that answers detections, which must not wait on the disk.
void KeepThreadLogLinesInMemory();
constexpr int kRunLogFlushIntervalMs = 100;

/// The run log's size at most: beyond it the file's lines move to its older part ("Log-...
/// .1.txt" beside it), and the log goes on in a new file whose first line says so. The older
/// part keeps the start of the session for the whole run: full again, the run log starts
/// afresh, its first line telling how much was dropped after the older part. Twice the limit
/// at most, whatever a flood writes. The run log lies beside the competition files: a full disk
/// stops the saves.
constexpr uint64_t kRunLogSizeLimit = 64ull * 1024 * 1024;
/// Changes the limit above (tests).
void SetRunLogSizeLimit(uint64_t bytes);
/// The name of the older part of the run log `path`.
std::string GetRunLogOlderPart(const std::string& path);

/// The free space the run log always leaves on its disk (the settings, a first save).
constexpr uint64_t kRunLogSpaceFloor = 1024 * 1024;
/// The free space a save of the open competition needs (the competition tells it when it is
/// opened and saved; kRunLogSpaceFloor at least): while its disk has less, the run log's lines
/// are not written, which is said once in it and to the write-state handler below (its reason
/// as the failure), and said again with their count once there is room.
void SetRunLogSpaceForSaves(uint64_t bytes);
uint64_t GetRunLogSpaceForSaves();
/// Reads the free space of the disk of a folder; nullopt when it cannot be read.
using RunLogFreeSpaceReader = std::function<std::optional<uint64_t>(const std::string& folder)>;
/// Replaces the reading of the disk's free space (tests; empty: the disk's own).
void SetRunLogFreeSpaceReader(RunLogFreeSpaceReader reader);

/// Why the last write of the run log failed ("No space left on device"); empty while its lines
/// are written. The start-up reads it after its first line.
std::string GetRunLogWriteFailure();
/// Told when the writes of a log file (the run log, an import log) start failing, with the reason
/// in `failure`, and when they work again, with `failure` empty: once each time, never once a
/// line. Called from the thread whose line met the change, with no lock of the logging held.
using LogWriteStateHandler =
    std::function<void(const std::string& path, const std::string& failure)>;
/// Installs the handler (empty: nobody is told).
void SetLogWriteStateHandler(LogWriteStateHandler handler);

/// Opens today's log folder in the file manager; false (the user was told) when it cannot.
bool ShowLogFileInExplorer();

/// Sends the lines flagged LOG_IMPORT to "Log-<date>-<time>-<name>.txt" of today's folder.
void BeginImportLog(const std::string& name);
/// Ends the import log; it becomes the last import log.
void EndImportLog();
std::string GetImportLogFile();
std::string GetLastImportLogFile();

/// Zips every day folder older than that many days into "Logs-YYYYMMDD.zip" beside it and
/// removes the folder; a folder that fails to zip stays for the next start.
void ArchiveOldLogFolders(int days);
/// Deletes the day archives older than that many days.
void PurgeOldLogArchives(int days);

/// The log window as the logging sees it: created on demand, fed with posted lines.
class ILogWindowOutput {
 public:
  virtual ~ILogWindowOutput() = default;
  /// Creates the (hidden) log window when it does not exist yet.
  virtual void EnsureCreated() = 0;
  /// Hands a line (with its line end) to the window without waiting; any thread may call it.
  virtual void PostLine(uint16_t flags, std::string line) = 0;
};
/// Installs the log window (not owned; nullptr: lines go to the files only). Returns once no
/// line is being handed to the output it replaces: that one may be destroyed then.
void SetLogWindowOutput(ILogWindowOutput* output);
