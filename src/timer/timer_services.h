#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

namespace ui {
class Window;
}

// Small services of the timing program: its settings file, its folders, the Windows version
// class its folder rules follow, dates as its files and traces write them, and a splitter.
// Every path is Windows-1252 text with "/" separators.

namespace vantorix {

/// The program's language: French, the language of its dialogs. Messages that exist in both
/// languages keep their English text behind it.
inline constexpr bool g_bLangFR = true;
/// The message in the program's language.
constexpr const char* LangText(const char* french, const char* english) {
  return g_bLangFR ? french : english;
}

// Settings file "Vantorix.ini". Booleans are written 1 or 0 and read as integers: any
// nonzero value is true, "YES" (no number) false.

/// A message box of the program: the shared box, its buttons labelled from the program's own
/// string table, so in the language of its windows. Off the user-interface thread, the
/// toolkit's box with the default answer.
int KestrumMessageBox(const std::string& text, const std::string& caption, uint32_t style,
                      ui::Window* owner);

/// Makes `path` the settings file of every read and write that follows.
void SetSettingsFile(std::string path);
const std::string& GetSettingsFile();
/// Nothing to do: every write reaches the file at once. Kept for the places that flush.
void FlushSettings();

/// The integer of the key; `def` when the key is absent.
int32_t ReadSettingInt(std::string_view section, std::string_view key, int32_t def);
/// The integer of the key (`def` when absent) read as a truth: nonzero is true.
bool ReadSettingBool(std::string_view section, std::string_view key, bool def);
/// The text of the key, at most 2047 characters; `def` when absent.
std::string ReadSettingString(std::string_view section, std::string_view key, std::string_view def);
/// The rectangle written "[left,top,right,bottom]"; all zero when absent, empty or not
/// of that form.
platform::Rect ReadSettingRect(std::string_view section, std::string_view key);
[[nodiscard]] bool WriteSettingString(std::string_view section, std::string_view key,
                                      std::string_view text);
[[nodiscard]] bool WriteSettingInt(std::string_view section, std::string_view key, int32_t value);
[[nodiscard]] bool WriteSettingBool(std::string_view section, std::string_view key, bool value);
[[nodiscard]] bool WriteSettingRect(std::string_view section, std::string_view key,
                                    const platform::Rect& rect);

// Folders and files.

/// The folder of the running program file (main() sets it; tests set their own).
void SetProgramFolder(std::string folder);
std::string GetProgramFolder();
/// Whether a file "_useXPdirs" lies in the program folder: the data then stay beside the
/// program. Looked at once per program folder.
bool KeepDataInProgramFolder();
/// The program folder with "_useXPdirs", else the common application-data folder followed by
/// "/Taluvek/Vantorix", created with its parents; empty when it cannot be created.
std::string GetDataFolder();
/// 8 on this system: the rules of Vista and later apply. Below 7 meant before Vista.
int32_t GetWindowsVersionClass();
/// The data folder + "/Vantorix.ini" (the program folder before Vista).
std::string GetSettingsFilePath();
/// The data folder + "/logfiles" (the program folder's before Vista), created with its
/// parents.
std::string GetLogsFolder();
/// The logs folder + "/Vantorix.log".
std::string GetLogFilePath();
/// The logs folder + "/Vantorix-" + date "YYYYMMDD" + "-" + time "HHMMSS" + ".dat", named now.
std::string GetRunDetectionFilePath();
/// The documents folder + "/Vantorix.doz": where detections are exported unless set.
std::string GetDefaultExportFilePath();
/// Creates the folder and its missing parents ("\" and "/" both separate, a trailing one is
/// dropped); false when a level cannot be made.
bool MakeDirectoryPath(std::string_view path);

// Dates and times of the local clock.

/// "%4d%02d%02d" of today.
std::string TodayText();
/// "%02d%02d%02d" of now.
std::string NowTimeText();
/// "%d%02d%02d" of the date `days` days (of 86400 s) after now; before now when negative.
std::string DateTextFromToday(int32_t days);
/// "%d %B %Y - %H:%M:%S" of now, month names in English whatever the user's language.
std::string NowStampText();
/// "%H:%M:%S" of now.
std::string NowClockText();

/// Appends to `list` every piece of `text` between characters of `delimiters`; two delimiters
/// side by side give an empty piece; the last piece is added when it is not empty.
void SplitAtAnyOf(std::string_view text, std::string_view delimiters,
                  std::vector<std::string>& list);

/// Whether Ctrl is held now.
bool IsCtrlDown();

}  // namespace vantorix
