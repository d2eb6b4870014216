#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.h"

class CProfileFile;

// The settings store. Every setting is a text under a section and a key, in "Rimbo.ini" once
// start-up has set g_strSettingsPath, in the legacy store before. Reads never fail: an
// absent value gives the default. Reads use the file parsed once and kept until the file
// changes (a stat at most every kSettingsRecheckIntervalMs tells, by the file's device, inode,
// size and times to the nanosecond); a write of this program keeps the file as it wrote it, so
// that hot paths may read settings freely. Writers
// return whether the value is really stored (false on a full disk, a size limit, a file that
// cannot be made); deleters whether the value is gone.

/// A change of the settings file by another program is seen within this time.
constexpr int32_t kSettingsRecheckIntervalMs = 500;
/// Sets that time (0: the file is looked at on every read) and forgets the kept values.
void SetSettingsRecheckInterval(int32_t milliseconds);

/// How many times the stores' files were parsed since the program started (tests watch that a
/// read takes the kept values).
uint64_t GetSettingsFileParses();

/// Texts are read up to this many characters; longer values are cut.
constexpr size_t kMaxSettingText = 2047;
/// Absent-value marker of GetSettingStringOrCreate (never stored).
constexpr const char* kSettingAbsentText = "<value-we'll-never-meet>";
/// Absent-value marker of RenameIniFileKey (never stored).
constexpr const char* kIniOldValueNotFound = "<old-value-not-found>";

/// Path of "Rimbo.ini"; empty until start-up sets it, never changed afterwards. Worker threads
/// start only after it is set. The application object shows it as m_strIniPath.
extern std::string g_strSettingsPath;

// The store itself: the settings file once its path is set, the legacy store before.
std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue);
int32_t ReadProfileInt(std::string_view section, std::string_view key, int32_t defaultValue);
[[nodiscard]] bool StoreProfileString(std::string_view section, std::string_view key,
                                      std::string_view value);
[[nodiscard]] bool StoreProfileInt(std::string_view section, std::string_view key, int32_t value);
[[nodiscard]] bool RemoveProfileValue(std::string_view section, std::string_view key);
[[nodiscard]] bool RemoveProfileSection(std::string_view section);

std::string GetSettingString(std::string_view section, std::string_view key,
                             std::string_view defaultValue);
[[nodiscard]] bool WriteSettingString(std::string_view section, std::string_view key,
                                      std::string_view value);
int32_t GetSettingInt(std::string_view section, std::string_view key, int32_t defaultValue);
[[nodiscard]] bool WriteSettingInt(std::string_view section, std::string_view key, int32_t value);
/// The stored integer unchanged (2 stays 2): callers test it for non-zero.
int32_t GetSettingBool(std::string_view section, std::string_view key, bool defaultValue);
/// Stores "0" or "1".
[[nodiscard]] bool WriteSettingBool(std::string_view section, std::string_view key, bool value);
/// As GetSettingString, but an absent key is created with the default.
std::string GetSettingStringOrCreate(std::string_view section, std::string_view key,
                                     std::string_view defaultValue);
/// The rectangle stored as "[%d,%d,%d,%d]"; the empty rectangle when absent or malformed.
platform::Rect GetSettingRect(std::string_view section, std::string_view key);
/// The same with the caller's default for an absent or malformed value.
platform::Rect GetSettingRect(std::string_view section, std::string_view key,
                              const platform::Rect& defaultValue);
[[nodiscard]] bool WriteSettingRect(std::string_view section, std::string_view key,
                                    const platform::Rect& rect);
/// The list stored as "{0, 1, 2}"; empty when absent; reading stops at the first bad item.
std::vector<int32_t> GetSettingIntList(std::string_view section, std::string_view key);
[[nodiscard]] bool WriteSettingIntList(std::string_view section, std::string_view key,
                                       const std::vector<int32_t>& values);
[[nodiscard]] bool DeleteSetting(std::string_view section, std::string_view key);
[[nodiscard]] bool DeleteSettingsSection(std::string_view section);

/// Says that the caller accepts a setting write that failed: a remembered position, a value
/// moved at start-up, a last-used choice that the next run can do without: nobody is told.
inline void SettingMayStayUnsaved(bool written) { static_cast<void>(written); }
/// Tells the user that a setting could not be saved: a line in the log window and a message
/// box naming the file. For the writes of dialogs and commands, while the user waits.
void ReportSettingNotSaved(std::string_view section, std::string_view key);

// Any profile file named by its path (the last argument).

std::string ReadIniFileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, std::string_view file);
int32_t ReadIniFileInt(std::string_view section, std::string_view key, int32_t defaultValue,
                       std::string_view file);
/// The keys of a section in file order, each once; none when the file or the section is
/// missing. Whole keys only, as long as the list (each key and its terminator, then the list's
/// own) fits in kIniKeysListChars characters.
constexpr size_t kIniKeysListChars = 20000;
std::vector<std::string> ReadIniFileKeys(std::string_view section, std::string_view file);
[[nodiscard]] bool WriteIniFileString(std::string_view section, std::string_view key,
                                      std::string_view value, std::string_view file);
/// The missing-key marker of ReadIniFileIntOrCreate: a key that reads as it counts as missing.
inline constexpr int32_t kIniMissingInt = -8559;
/// An integer key; when missing (or holding the marker) its default is written and returned.
int32_t ReadIniFileIntOrCreate(std::string_view section, std::string_view key,
                               int32_t defaultValue, std::string_view file);
/// A real key, taken when its text reads as a number; else the default, nothing written. The
/// designer's reader takes no leading blank (`skipLeadingBlanks` false).
double ReadIniFileDouble(std::string_view section, std::string_view key, double defaultValue,
                         std::string_view file, bool skipLeadingBlanks = true);
[[nodiscard]] bool WriteIniFileInt(std::string_view section, std::string_view key, int32_t value,
                                   std::string_view file);
/// Written with "%f".
[[nodiscard]] bool WriteIniFileDouble(std::string_view section, std::string_view key, double value,
                                      std::string_view file);
[[nodiscard]] bool DeleteIniFileKey(std::string_view section, std::string_view key,
                                    std::string_view file);
[[nodiscard]] bool DeleteIniFileSection(std::string_view section, std::string_view file);
/// Moves a value to a new section and key when it exists (an empty value moves too).
[[nodiscard]] bool RenameIniFileKey(std::string_view oldSection, std::string_view oldKey,
                                    std::string_view newSection, std::string_view newKey,
                                    std::string_view file);
std::string ReadIniString(std::string_view section, std::string_view key,
                          std::string_view defaultValue, std::string_view file);
int32_t ReadIniInt(std::string_view section, std::string_view key, int32_t defaultValue,
                   std::string_view file);
/// A real with "." or "," as decimal separator; the default when the value is no number.
double ReadIniReal(std::string_view section, std::string_view key, double defaultValue,
                   std::string_view file);

// The older settings of the legacy store ("Software\Taluvek\Rimbo" of the current user).

/// The legacy store's file: "Registry.ini" in the common data folder; empty when unavailable.
std::string GetLegacyStorePath();
/// Appends the name of every section of the older settings; returns the list's size.
int EnumRegistrySections(std::vector<std::string>& list);
/// Copies one section's values (integers as signed decimal, texts as they are).
void CopyRegistrySectionToIni(std::string_view section, CProfileFile& file);
/// Copies every older section into the settings file; the older settings stay in place.
void MigrateRegistryToIni(std::string_view iniPath);
