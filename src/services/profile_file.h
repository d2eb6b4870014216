#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// A typed reader and writer bound to one profile file.
class CProfileFile {
 public:
  explicit CProfileFile(std::string path) : m_strPath(std::move(path)) {}

  const std::string& GetPath() const { return m_strPath; }

  /// The stored text (at most 2047 characters) or the default.
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view defaultValue) const;
  /// The value read as a decimal integer; the default when absent or not a number.
  int32_t GetInt(std::string_view section, std::string_view key, int32_t defaultValue) const;
  /// "YES"/"NO" in any case, else a hexadecimal number (non-zero is true); the default when
  /// empty or unreadable.
  bool GetBool(std::string_view section, std::string_view key, bool defaultValue) const;
  /// True when the value is stored.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInt(std::string_view section, std::string_view key, int32_t value);

 private:
  std::string m_strPath;
};
