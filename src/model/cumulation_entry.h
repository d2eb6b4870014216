#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// One stage of a stage cumulation: the stage's competition file and what the cumulation
/// matched its runners by.
class CCumulationEntry {
 public:
  CCumulationEntry() = default;
  CCumulationEntry(const CCumulationEntry&) = default;
  CCumulationEntry& operator=(const CCumulationEntry&) = default;
  virtual ~CCumulationEntry() = default;

  std::string m_strStagePath;
  std::string m_strStageName;
  std::string m_strStageDate;
  /// When the stage was added: "%4d%02d%02d" then "%02d%02d%02d".
  std::string m_strAddedOn;
  std::string m_strKeyColumnText;
  int32_t m_nKeyColumnIndex = 0;
  std::string m_strStageLabel;

  /// The stage's label from its competition's town, else "CUMUL_%d" with its position from 1;
  /// `existingEntries` stages come before it.
  static std::string MakeStageLabel(const std::string& town, size_t existingEntries) {
    if (!town.empty()) return town;
    return "CUMUL_" + std::to_string(existingEntries + 1);
  }
};
