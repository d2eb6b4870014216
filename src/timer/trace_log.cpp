/*
 * Filters trace lines by level and delivers them to the window's trace list, the log file, both or
 * neither. LogSent, LogReceived and LogAlert add a prefix and a level and go through LogLine,
 * which escapes line breaks so that one trace stays one line. The destinations and levels are
 * file-wide variables without a lock, so setters and traces belong on the window thread. Until a
 * window and a file are set, the lines meant for them are dropped.
 */
#include "timer/trace_log.h"

#include <filesystem>
#include <system_error>

#include "platform/file_append.h"
#include "platform/files.h"
#include "timer/timer_services.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace vantorix {

namespace {

// The window thread alone traces: these are its own.
ITraceWindow* g_traceWindow = nullptr;
std::string g_logFile;
int32_t g_nLogWinLevel = kDefaultLogWinLevel;
int32_t g_nLogFileLevel = kDefaultLogFileLevel;
uint64_t g_nLogFileLimit = kMaxLogFileBytes;

// The log file past its size: it becomes the older file (the one before goes) and a new one
// begins with a note saying where the lines before it are.
void PurgeLogFile() {
  const std::string older = g_logFile + kOlderLogSuffix;
  std::error_code error;
  std::filesystem::rename(platform::ToFsPath(g_logFile), platform::ToFsPath(older), error);
  // A failed rename leaves the log where it is: no note is written, and WriteLogFile goes on
  // appending to the same file.
  if (error) return;
  static_cast<void>(platform::AppendToFile(
      g_logFile, NowStampText() + " : Purge Log File content... (" + older + ")\n"));
}

}  // namespace

void SetTraceWindow(ITraceWindow* window) { g_traceWindow = window; }
void SetLogFile(std::string path) { g_logFile = std::move(path); }
const std::string& GetLogFile() { return g_logFile; }
void SetLogWinLevel(int32_t level) { g_nLogWinLevel = level; }
int32_t GetLogWinLevel() { return g_nLogWinLevel; }
void SetLogFileLevel(int32_t level) { g_nLogFileLevel = level; }
void SetLogFileLimit(uint64_t bytes) { g_nLogFileLimit = bytes; }
int32_t GetLogFileLevel() { return g_nLogFileLevel; }

std::string EscapeLineBreaks(std::string_view text) {
  std::string escaped;
  for (const char ch : text) {
    if (ch == '\r')
      escaped += "<CR>";
    else if (ch == '\n')
      escaped += "<LF>";
    else
      escaped += ch;
    if (escaped.size() >= kMaxTraceText) break;
  }
  // A line break adds four bytes at once, so the loop can overshoot: 999 bytes plus "<CR>" make
  // 1003, cut here to 1000, which leaves "<".
  if (escaped.size() > kMaxTraceText) escaped.resize(kMaxTraceText);
  return escaped;
}

void LogLine(int32_t level, std::string_view text) {
  const std::string escaped = EscapeLineBreaks(text);
  if (g_traceWindow && g_nLogWinLevel >= level) {
    const int32_t lines = g_traceWindow->AppendTraceLine(NowClockText() + ": " + escaped);
    if (lines > kMaxTraceLines) {
      // Written straight to the file, whatever the file level: LogLine here would append to the
      // very list being purged.
      WriteLogFile("Purge Log Window content...");
      g_traceWindow->DeleteOldestTraceLines(kPurgedTraceLines);
      WriteLogFile("Purge Log Window done");
    }
  }
  if (g_nLogFileLevel >= level) WriteLogFile(escaped);
}

void WriteLogFile(std::string_view text) {
  if (g_logFile.empty()) return;
  std::string line;
  if (text == "\n")
    line = "\n";
  else
    line = NowStampText() + " : " + std::string(text) + "\n";
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(platform::ToFsPath(g_logFile), error);
  // For a log file that does not exist yet the size query fails, and nothing is purged.
  if (!error && size + line.size() > g_nLogFileLimit) PurgeLogFile();
  static_cast<void>(platform::AppendToFile(g_logFile, line));  // a lost trace stops nothing
}

void LogSent(std::string_view text) { LogLine(60, "<<< " + std::string(text)); }

void LogReceived(std::string_view text) { LogLine(60, ">>> " + std::string(text)); }

void LogAlert(std::string_view text, bool box) {
  if (box) static_cast<void>(ui::MessageBox(std::string(text), kAlertCaption, ui::MB_OK));
  LogLine(0, "######## " + std::string(text));
}

}  // namespace vantorix
