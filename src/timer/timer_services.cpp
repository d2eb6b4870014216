/*
 * Reads and writes typed settings in one ini file, works out the program's data and log paths,
 * formats local dates and splits text. The integer, truth, text and rectangle accessors all end in
 * a single text read or a single text write, both of which depend on the path given to
 * SetSettingsFile. The path functions build on one another: the program folder decides the data
 * folder, and the settings and log paths hang from that. Date texts share one clock reading helper
 * and one conversion to local time.
 */
#include "timer/timer_services.h"

#include <locale.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <optional>

#include "controls/message_box_dialog.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "services/paths.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace vantorix {

int KestrumMessageBox(const std::string& text, const std::string& caption, uint32_t style,
                      ui::Window* owner) {
  if (!ui::IsUiThread()) return ui::MessageBox(text, caption, style, owner);
  CMessageBoxDialog box(owner, text, caption, style, 0);
  return box.DoModal();
}

namespace {

// Strings are read through a buffer of 2048 bytes, its last one the terminating zero.
constexpr size_t kMaxSettingText = 2047;

std::string g_settingsFile;
std::string g_programFolder;
// Three states: unset means the marker file has not been looked for yet, otherwise the remembered
// answer.
std::optional<bool> g_keepDataInProgramFolder;

// With no settings file chosen, a read looks the same as an absent key, so callers fall back to
// their defaults.
std::optional<std::string> ReadValue(std::string_view section, std::string_view key) {
  if (g_settingsFile.empty()) return std::nullopt;
  return platform::ReadIniValue(g_settingsFile, section, key);
}

std::time_t NowSeconds() {
  return std::chrono::system_clock::to_time_t(platform::GetClock().Now());
}

std::tm LocalTm(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  return t;
}

// strftime in the "C" locale: the month names of the log are English whatever the user's.
std::string FormatC(const char* format, const std::tm& t) {
  // Made on the first call and kept for the life of the process. Passing it to strftime_l leaves
  // the process-wide locale untouched.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  char text[128];
  const size_t n = strftime_l(text, sizeof text, format, &t, cLocale);
  // strftime_l returns 0 when the result does not fit, leaving the buffer unspecified; building
  // from n then gives an empty string.
  return std::string(text, n);
}

}  // namespace

void SetSettingsFile(std::string path) {
  FlushSettings();
  g_settingsFile = std::move(path);
}

const std::string& GetSettingsFile() { return g_settingsFile; }

void FlushSettings() {}

int32_t ReadSettingInt(std::string_view section, std::string_view key, int32_t def) {
  const std::optional<std::string> value = ReadValue(section, key);
  // The default stands in for an absent key only. A value that is present but not a number still
  // goes through the parser.
  return value ? platform::ParseProfileInt(*value) : def;
}

bool ReadSettingBool(std::string_view section, std::string_view key, bool def) {
  return ReadSettingInt(section, key, def ? 1 : 0) != 0;
}

std::string ReadSettingString(std::string_view section, std::string_view key,
                              std::string_view def) {
  std::string value = ReadValue(section, key).value_or(std::string(def));
  // The limit applies to the default as well as to a stored value.
  if (value.size() > kMaxSettingText) value.resize(kMaxSettingText);
  return value;
}

platform::Rect ReadSettingRect(std::string_view section, std::string_view key) {
  const std::string text = ReadSettingString(section, key, "");
  platform::Rect rect;
  int left = 0, top = 0, right = 0, bottom = 0;
  // Parsed into locals first, so a partial match such as "[10,20]", which converts two numbers,
  // leaves the rectangle as it was constructed.
  if (std::sscanf(text.c_str(), "[%d,%d,%d,%d]", &left, &top, &right, &bottom) == 4)
    rect = {left, top, right, bottom};
  return rect;
}

bool WriteSettingString(std::string_view section, std::string_view key, std::string_view text) {
  return !g_settingsFile.empty() && platform::WriteIniValue(g_settingsFile, section, key, text);
}

bool WriteSettingInt(std::string_view section, std::string_view key, int32_t value) {
  return WriteSettingString(section, key, std::to_string(value));
}

bool WriteSettingBool(std::string_view section, std::string_view key, bool value) {
  return WriteSettingInt(section, key, value ? 1 : 0);
}

bool WriteSettingRect(std::string_view section, std::string_view key, const platform::Rect& rect) {
  char text[64];
  // Four 32-bit integers take at most 11 characters each; with five punctuation marks and the
  // ending zero that is 50 bytes, within the 64.
  std::snprintf(text, sizeof text, "[%d,%d,%d,%d]", rect.left, rect.top, rect.right, rect.bottom);
  return WriteSettingString(section, key, text);
}

void SetProgramFolder(std::string folder) {
  g_programFolder = std::move(folder);
  // The remembered answer belongs to the previous folder, so it is forgotten here and looked up
  // again on demand.
  g_keepDataInProgramFolder.reset();
}

std::string GetProgramFolder() {
  // The leading :: picks the global function; without it this one would call itself endlessly.
  if (g_programFolder.empty()) g_programFolder = ::GetProgramFolder();
  return g_programFolder;
}

bool KeepDataInProgramFolder() {
  if (!g_keepDataInProgramFolder)
    g_keepDataInProgramFolder = platform::FileExists(GetProgramFolder() + "/_useXPdirs");
  return *g_keepDataInProgramFolder;
}

std::string GetDataFolder() {
  if (KeepDataInProgramFolder()) return GetProgramFolder();
  const std::string root = GetCommonAppDataFolder();
  if (root.empty()) return {};
  const std::string folder = root + "/Taluvek/Vantorix";
  return MakeDirectoryPath(folder) ? folder : std::string();
}

// Being constant, it makes the callers' "< 7" tests false, so their paths start from
// GetDataFolder.
int32_t GetWindowsVersionClass() { return 8; }

std::string GetSettingsFilePath() {
  const std::string folder = GetWindowsVersionClass() < 7 ? GetProgramFolder() : GetDataFolder();
  return folder + "/Vantorix.ini";
}

std::string GetLogsFolder() {
  const std::string folder =
      (GetWindowsVersionClass() < 7 ? GetProgramFolder() : GetDataFolder()) + "/logfiles";
  static_cast<void>(MakeDirectoryPath(folder));  // a folder that cannot be made fails its files
  return folder;
}

// Asking for this path also creates the log folder, through GetLogsFolder.
std::string GetLogFilePath() { return GetLogsFolder() + "/Vantorix.log"; }

std::string GetRunDetectionFilePath() {
  return GetLogsFolder() + "/Vantorix-" + TodayText() + "-" + NowTimeText() + ".dat";
}

std::string GetDefaultExportFilePath() {
  return GetSpecialFolder(CSIDL_PERSONAL) + "/Vantorix.doz";
}

bool MakeDirectoryPath(std::string_view path) {
  std::string folder = platform::NormalizeSeparators(path);
  // The size test keeps a lone "/" from becoming an empty path.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return false;
  return platform::CreateFolders(folder);
}

std::string TodayText() { return FormatC("%Y%m%d", LocalTm(NowSeconds())); }

std::string NowTimeText() { return FormatC("%H%M%S", LocalTm(NowSeconds())); }

std::string DateTextFromToday(int32_t days) {
  // Widened before multiplying: 30000 days make 2592000000 seconds, more than an int32_t holds.
  const std::tm t = LocalTm(NowSeconds() + static_cast<std::time_t>(days) * 86400);
  char text[32];
  std::snprintf(text, sizeof text, "%d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return text;
}

std::string NowStampText() { return FormatC("%d %B %Y - %H:%M:%S", LocalTm(NowSeconds())); }

std::string NowClockText() { return FormatC("%H:%M:%S", LocalTm(NowSeconds())); }

void SplitAtAnyOf(std::string_view text, std::string_view delimiters,
                  std::vector<std::string>& list) {
  size_t start = 0;
  // With ";" as delimiter, "a;;b;" gives "a", "" and "b": the final delimiter moves start to the
  // end of the text, so nothing is left to add.
  for (size_t at = 0; at < text.size(); ++at) {
    if (delimiters.find(text[at]) == std::string_view::npos) continue;
    list.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  if (start < text.size()) list.emplace_back(text.substr(start));
}

bool IsCtrlDown() { return ui::IsKeyDown(ui::VK_CONTROL); }

}  // namespace vantorix
