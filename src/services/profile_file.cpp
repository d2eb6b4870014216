/*
 * Reads and writes typed values of one profile file, whose path is fixed when the object is made.
 * Nothing is kept between calls: each read asks the file again, and both writes go through
 * WriteIniFileString, which also keeps the settings caches in step when this file is one of the
 * stores.
 */
#include "services/profile_file.h"

#include <cstdio>
#include <string>

#include "platform/ini_file.h"
#include "services/settings.h"

namespace {

bool ProfileFileEqualsNoCase(std::string_view text, std::string_view word) {
  return platform::ProfileNamesEqual(text, word);
}

}  // namespace

std::string CProfileFile::GetString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  return ReadIniFileString(section, key, defaultValue, m_strPath);
}

int32_t CProfileFile::GetInt(std::string_view section, std::string_view key,
                             int32_t defaultValue) const {
  auto value = platform::ReadIniValue(m_strPath, section, key);
  if (!value) return defaultValue;
  const std::string text = value->substr(0, 63);
  int number = 0;
  // Only the leading number counts: "12 km" gives 12, while "km" or an empty text gives the
  // default.
  if (std::sscanf(text.c_str(), "%d", &number) != 1) return defaultValue;
  return number;
}

bool CProfileFile::GetBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
  auto value = platform::ReadIniValue(m_strPath, section, key);
  if (!value || value->empty()) return defaultValue;
  const std::string text = value->substr(0, 31);
  // The words are tried before the number, since neither can be read as hexadecimal.
  if (ProfileFileEqualsNoCase(text, "YES")) return true;
  if (ProfileFileEqualsNoCase(text, "NO")) return false;
  unsigned int number = 0;
  // "0" is false; "10" reads as sixteen and is true, as is any other non-zero number.
  if (std::sscanf(text.c_str(), "%x", &number) != 1) return defaultValue;
  return number != 0;
}

bool CProfileFile::WriteString(std::string_view section, std::string_view key,
                               std::string_view value) {
  return WriteIniFileString(section, key, value, m_strPath);
}

bool CProfileFile::WriteInt(std::string_view section, std::string_view key, int32_t value) {
  return WriteIniFileString(section, key, std::to_string(value), m_strPath);
}
