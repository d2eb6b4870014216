#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "model/chrono.h"
#include "model/item.h"

/// A club or team of the competition; the same record serves for markers and nation teams.
/// Besides its contact data it carries the counters, times and ranks that the ranking of
/// teams writes and the team sorts read.
class CTeam : public CItem {
 public:
  CTeam();
  CTeam(const CTeam&) = default;
  CTeam& operator=(const CTeam&) = default;
  ~CTeam() override = default;

  static const platform::SerialClass classCTeam;
  const platform::SerialClass& GetRuntimeClass() const override { return classCTeam; }
  /// Name ("\" as a blank, trimmed: the name changes in memory too), manager, address, ZIP
  /// code and town, as five texts.
  void Serialize(platform::Archive& ar) override;

  bool GetCellText(int32_t column, std::string& text) const override;
  int32_t Compare(const CAppListItemData& other, int32_t column, bool ascending) const override;
  bool GetCellColors(int32_t row, int32_t column, bool selected, uint32_t& textColor,
                     uint32_t& backColor) const override;
  /// Region code from the federation code (six characters: the 2nd and 3rd; five: the first
  /// two; two: itself), else the first two characters of the ZIP code, else empty.
  virtual void GetRegionCode(std::string& region) const;
  /// Clears what the ranking of teams writes; member counts, counters D, texts and flags stay.
  virtual void ResetResults();

  std::string m_strName;
  std::string m_strManager;
  std::string m_strAddress;
  std::string m_strZipCode;
  std::string m_strTown;
  std::array<CChrono, 3> m_groupTimes;
  std::array<CChrono, 3> m_workTimes;
  /// 5 rows by 3 groups, row by row.
  std::array<CChrono, 15> m_tieBreakTimes;
  std::array<uint16_t, 6> m_countersA{};
  std::array<int32_t, 9> m_valuesB{};
  std::array<uint16_t, 3> m_countersC{};
  std::string m_strFedCode;
  std::string m_strPhone;
  std::string m_strFax;
  std::array<uint16_t, 3> m_countersD{};
  /// Rank in each team-ranking group; 0 = not ranked.
  std::array<uint16_t, 3> m_groupRanks{};
  std::array<uint16_t, 3> m_countersE{};
  std::array<uint16_t, 3> m_groupCounters{};
  uint16_t m_wMembers = 0;
  uint16_t m_wClassifiedMembers = 0;
  uint16_t m_wStartedMembers = 0;
  /// The club takes part in the team ranking.
  uint16_t m_bInTeamRanking = 1;
  std::string m_strEmail;
  int32_t m_nSpare1 = 0;
  uint16_t m_wSpare2 = 0xFFFF;
  int32_t m_nSpare3 = 1;
};

/// Reads a team written with its class information (null for a null reference).
platform::Archive& operator>>(platform::Archive& ar, std::unique_ptr<CTeam>& team);
