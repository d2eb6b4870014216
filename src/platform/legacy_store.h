#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The legacy store: what the Windows programs kept in the registry of the current user, kept
// here in one profile file. A key path ("Software\Taluvek\Rimbo\Settings") is a section of that
// file; each value is typed, written "sz:" + text or "dword:" + eight hexadecimal digits.

namespace platform {

struct LegacyValue {
  enum Type { String, Dword } type = String;
  std::string text;    ///< of a String
  uint32_t dword = 0;  ///< of a Dword
};

class LegacyStore {
 public:
  /// A store kept in the given file (Windows-1252 path); the file is made on the first write.
  explicit LegacyStore(std::string path) : m_path(std::move(path)) {}

  const std::string& Path() const { return m_path; }
  /// A value as the store's file holds it ("sz:" text, "dword:" hex); nullopt for another form.
  static std::optional<LegacyValue> Decode(std::string_view stored);

  bool KeyExists(std::string_view keyPath) const;
  std::optional<LegacyValue> Read(std::string_view keyPath, std::string_view name) const;
  /// Write a value, creating the key when missing. False when the file could not be written.
  bool WriteString(std::string_view keyPath, std::string_view name, std::string_view text);
  bool WriteDword(std::string_view keyPath, std::string_view name, uint32_t value);
  /// False when the key or the value does not exist, or the file could not be written.
  bool DeleteValue(std::string_view keyPath, std::string_view name);
  /// Removes the key with its values and every key below it. False when it did not exist or
  /// the file could not be written.
  bool DeleteKey(std::string_view keyPath);

  /// Names of the keys directly below a key, in the store's order.
  std::vector<std::string> EnumSubKeys(std::string_view keyPath) const;
  /// Values of a key in the store's order; values of an unknown type are left out.
  std::vector<std::pair<std::string, LegacyValue>> EnumValues(std::string_view keyPath) const;

 private:
  std::string m_path;
};

}  // namespace platform
