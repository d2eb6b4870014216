#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The application object of rimbo32. Its profile members decide where every setting goes:
/// the legacy store (the older registry settings) until start-up sets the settings file's path,
/// that file afterwards.
class CRimboApp {
 public:
  /// Path of "Rimbo.ini"; empty until start-up sets it, never changed afterwards. Worker threads
  /// start only after it is set.
  std::string m_strIniPath;

  std::string GetProfileString(std::string_view section, std::string_view key,
                               std::string_view defaultValue) const;
  int32_t GetProfileInt(std::string_view section, std::string_view key, int32_t defaultValue) const;
  void WriteProfileString(std::string_view section, std::string_view key,
                          std::string_view value) const;
  void WriteProfileInt(std::string_view section, std::string_view key, int32_t value) const;
  void DeleteProfileValue(std::string_view section, std::string_view key) const;
  void DeleteProfileSection(std::string_view section) const;

  /// Label of the runners without club or licence: setting "IndividualString", else string
  /// 32973.
  std::string GetIndividualString() const;
};

/// The one application object of the process.
extern CRimboApp theApp;
