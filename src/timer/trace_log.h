#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The traces of the timing program: each line has a level and goes to the trace list of the
// main window and to "Vantorix.log", as far as the window level and the file level let it
// (a line of level L reaches a place whose level is at least L).
//   0 errors and user events, 60 link traffic, 75 replayed lines, 80 connection changes,
//   100 result status lines and keyboard-hook lines.

namespace vantorix {

/// The trace list of the main window.
class ITraceWindow {
 public:
  virtual ~ITraceWindow() = default;
  /// Appends a line, keeps the list scrolled by one line, repaints at once; the line count.
  virtual int32_t AppendTraceLine(const std::string& line) = 0;
  /// Deletes the `count` oldest lines.
  virtual void DeleteOldestTraceLines(int32_t count) = 0;
};

inline constexpr int32_t kDefaultLogWinLevel = 50;
inline constexpr int32_t kDefaultLogFileLevel = 75;
/// Escaped texts are cut to this many bytes.
inline constexpr size_t kMaxTraceText = 1000;
/// The trace list holds at most this many lines; past it the oldest kPurgedTraceLines go.
inline constexpr int32_t kMaxTraceLines = 8000;
inline constexpr int32_t kPurgedTraceLines = 2000;
/// The log file grows to this size at most; then it becomes the older log file (its name and
/// kOlderLogSuffix, replacing the one before) and a new one begins: two files on disk at most.
inline constexpr uint64_t kMaxLogFileBytes = 32 * 1024 * 1024;
inline constexpr const char* kOlderLogSuffix = ".1";
/// The caption of LogAlert's box.
inline constexpr const char* kAlertCaption = "Vantorix";

/// The window that shows the traces (null: none).
void SetTraceWindow(ITraceWindow* window);
void SetLogFile(std::string path);
const std::string& GetLogFile();
void SetLogWinLevel(int32_t level);
int32_t GetLogWinLevel();
void SetLogFileLevel(int32_t level);
/// Changes kMaxLogFileBytes (tests).
void SetLogFileLimit(uint64_t bytes);
int32_t GetLogFileLevel();

/// CR becomes "<CR>", LF "<LF>"; the result cut at kMaxTraceText bytes.
std::string EscapeLineBreaks(std::string_view text);
/// Traces a line of `level`. The text is shown and written as it is, never read as a format.
void LogLine(int32_t level, std::string_view text);
/// Appends to the log file: "date - time : text" and LF, or an empty line for a text that is
/// LF alone. Nothing when the file cannot be opened.
void WriteLogFile(std::string_view text);
/// A line sent on the link (level 60, "<<< ").
void LogSent(std::string_view text);
/// A line received on the link (level 60, ">>> ").
void LogReceived(std::string_view text);
/// A fault the timekeeper must see: with `box` first a message box with the text (OK), then
/// "######## " and the text at level 0.
void LogAlert(std::string_view text, bool box);

}  // namespace vantorix
