/*
 * Keeps typed values as prefixed text in a profile file, one section per key path. Nothing is
 * cached: each call goes back to the file by path, and changes take the file's lock. Text read
 * back passes through DecodeStored, so a value without a known prefix looks absent. The key tree
 * exists only in the section names, where IsBelow finds it by backslashes.
 */
#include "platform/legacy_store.h"

#include <cstdio>

#include "platform/ini_file.h"

namespace platform {

namespace {

constexpr std::string_view kString = "sz:";
constexpr std::string_view kDword = "dword:";

// Prefixes match in lower case only. "sz:" alone is an empty String, "dword:0000001f" gives 31,
// and "dword:" with no hex digit after it gives nullopt.
std::optional<LegacyValue> DecodeStored(std::string_view stored) {
  LegacyValue value;
  if (stored.starts_with(kString)) {
    value.type = LegacyValue::String;
    value.text = std::string(stored.substr(kString.size()));
    return value;
  }
  if (stored.starts_with(kDword)) {
    std::string digits(stored.substr(kDword.size()));
    unsigned int n = 0;
    if (std::sscanf(digits.c_str(), "%x", &n) != 1) return std::nullopt;
    value.type = LegacyValue::Dword;
    value.dword = n;
    return value;
  }
  return std::nullopt;
}

// True when `key` lies below `parent` (or is it, with `orSelf`).
bool IsBelow(std::string_view key, std::string_view parent, bool orSelf) {
  // The backslash test keeps siblings apart: "A\B" is below "A", "AB" is not.
  if (key.size() == parent.size()) return orSelf && ProfileNamesEqual(key, parent);
  return key.size() > parent.size() && key[parent.size()] == '\\' &&
         ProfileNamesEqual(key.substr(0, parent.size()), parent);
}

}  // namespace

std::optional<LegacyValue> LegacyStore::Decode(std::string_view stored) {
  return DecodeStored(stored);
}

bool LegacyStore::KeyExists(std::string_view keyPath) const {
  return ReadIniDocument(m_path).HasSection(keyPath);
}

std::optional<LegacyValue> LegacyStore::Read(std::string_view keyPath,
                                             std::string_view name) const {
  auto stored = ReadIniValue(m_path, keyPath, name);
  if (!stored) return std::nullopt;
  return DecodeStored(*stored);
}

bool LegacyStore::WriteString(std::string_view keyPath, std::string_view name,
                              std::string_view text) {
  std::string stored(kString);
  stored += text;
  return WriteIniValue(m_path, keyPath, name, stored);
}

bool LegacyStore::WriteDword(std::string_view keyPath, std::string_view name, uint32_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "dword:%08x", value);
  return WriteIniValue(m_path, keyPath, name, buffer);
}

bool LegacyStore::DeleteValue(std::string_view keyPath, std::string_view name) {
  bool removed = false;
  // The lambda's result tells UpdateIniFile whether to write; `removed` is needed as well, because
  // a successful update does not prove that the value existed.
  const bool written = UpdateIniFile(m_path, false, [&](IniDocument& doc) {
    removed = doc.RemoveKey(keyPath, name);
    return removed;
  });
  return removed && written;
}

bool LegacyStore::DeleteKey(std::string_view keyPath) {
  bool removed = false;
  const bool written = UpdateIniFile(m_path, false, [&](IniDocument& doc) {
    // Sections() returns a copy, so removals do not disturb the loop. RemoveSection stands before
    // `||` so that it still runs once `removed` is true.
    for (const std::string& section : doc.Sections())
      if (IsBelow(section, keyPath, true)) removed = doc.RemoveSection(section) || removed;
    return removed;
  });
  return removed && written;
}

std::vector<std::string> LegacyStore::EnumSubKeys(std::string_view keyPath) const {
  std::vector<std::string> names;
  for (const std::string& section : ReadIniDocument(m_path).Sections()) {
    if (!IsBelow(section, keyPath, false)) continue;
    // For key "A", section "A\B\C" leaves "B\C" and then "B", so B is listed even without a
    // section of its own.
    std::string_view rest = std::string_view(section).substr(keyPath.size() + 1);
    rest = rest.substr(0, rest.find('\\'));
    bool seen = false;
    for (const std::string& n : names) seen = seen || ProfileNamesEqual(n, rest);
    if (!seen && !rest.empty()) names.emplace_back(rest);
  }
  return names;
}

std::vector<std::pair<std::string, LegacyValue>> LegacyStore::EnumValues(
    std::string_view keyPath) const {
  std::vector<std::pair<std::string, LegacyValue>> values;
  for (auto& [name, stored] : ReadIniDocument(m_path).Entries(keyPath))
    if (auto value = Decode(stored)) values.emplace_back(name, std::move(*value));
  return values;
}

}  // namespace platform
