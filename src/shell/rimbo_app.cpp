/*
 * Sends each profile read, write and delete to one of two stores, picked anew at each call by
 * whether m_strIniPath is empty. For the legacy store the section becomes a subkey under one fixed
 * root, and a store object is built for each call. Nothing is cached here, and the legacy store's
 * write and delete results are dropped, so callers do not learn of a failure.
 */
#include "shell/rimbo_app.h"

#include <cstdio>

#include "platform/ini_file.h"
#include "platform/legacy_store.h"
#include "shell/res_strings.h"
#include "shell/settings.h"

CRimboApp theApp;

namespace {

constexpr std::string_view kRegistryKey = "Software\\Taluvek\\Rimbo";

// Section "Settings" gives the key "Software\Taluvek\Rimbo\Settings".
std::string SectionKey(std::string_view section) {
  std::string key(kRegistryKey);
  key += '\\';
  key += section;
  return key;
}

platform::LegacyStore Registry() { return platform::LegacyStore(GetLegacyStorePath()); }

}  // namespace

std::string CRimboApp::GetProfileString(std::string_view section, std::string_view key,
                                        std::string_view defaultValue) const {
  if (!m_strIniPath.empty()) return ReadIniFileString(section, key, defaultValue, m_strIniPath);
  auto value = Registry().Read(SectionKey(section), key);
  if (!value) return std::string(defaultValue);
  // The legacy store keeps a value's type, so a number asked for as text is given in decimal: 5
  // reads as "5".
  std::string text =
      value->type == platform::LegacyValue::Dword ? std::to_string(value->dword) : value->text;
  // Text from the legacy store is cut to kMaxSettingText bytes; the default returned above is not.
  if (text.size() > kMaxSettingText) text.resize(kMaxSettingText);
  return text;
}

int32_t CRimboApp::GetProfileInt(std::string_view section, std::string_view key,
                                 int32_t defaultValue) const {
  if (!m_strIniPath.empty()) return ReadIniFileInt(section, key, defaultValue, m_strIniPath);
  auto value = Registry().Read(SectionKey(section), key);
  if (!value) return defaultValue;
  // Undoes the cast in WriteProfileInt: -1 is stored as 0xFFFFFFFF and comes back as -1.
  if (value->type == platform::LegacyValue::Dword) return static_cast<int32_t>(value->dword);
  // An empty text counts as no value and gives the default, as a missing one does.
  return value->text.empty() ? defaultValue : platform::ParseProfileInt(value->text);
}

void CRimboApp::WriteProfileString(std::string_view section, std::string_view key,
                                   std::string_view value) const {
  if (!m_strIniPath.empty())
    WriteIniFileString(section, key, value, m_strIniPath);
  else
    (void)Registry().WriteString(SectionKey(section), key, value);
}

void CRimboApp::WriteProfileInt(std::string_view section, std::string_view key,
                                int32_t value) const {
  // The settings file takes text, so the number goes in as decimal digits.
  if (!m_strIniPath.empty())
    WriteIniFileString(section, key, std::to_string(value), m_strIniPath);
  else
    (void)Registry().WriteDword(SectionKey(section), key, static_cast<uint32_t>(value));
}

void CRimboApp::DeleteProfileValue(std::string_view section, std::string_view key) const {
  if (!m_strIniPath.empty())
    DeleteIniFileKey(section, key, m_strIniPath);
  else
    (void)Registry().DeleteValue(SectionKey(section), key);
}

void CRimboApp::DeleteProfileSection(std::string_view section) const {
  if (!m_strIniPath.empty())
    DeleteIniFileSection(section, m_strIniPath);
  else
    (void)Registry().DeleteKey(SectionKey(section));
}

std::string CRimboApp::GetIndividualString() const {
  return GetSettingString("Settings", "IndividualString", LoadResString(32973, "Non Licencié"));
}
