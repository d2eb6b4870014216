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

  // The results of the team ranking, one value per block: block 0 holds the men's team when
  // men, women and mixed teams are ranked apart and the whole team otherwise, block 1 the
  // women's team, block 2 the mixed team. Named over the stored arrays below.
  CChrono& TeamTime(int32_t b) { return m_groupTimes[Block(b)]; }
  const CChrono& TeamTime(int32_t b) const { return m_groupTimes[Block(b)]; }
  /// The sum of the times when the team time is their average.
  CChrono& TeamTotalTime(int32_t b) { return m_workTimes[Block(b)]; }
  const CChrono& TeamTotalTime(int32_t b) const { return m_workTimes[Block(b)]; }
  CChrono& FirstArrivalTime(int32_t b) { return ArrivalTime(0, b); }
  const CChrono& FirstArrivalTime(int32_t b) const { return ArrivalTime(0, b); }
  CChrono& SecondArrivalTime(int32_t b) { return ArrivalTime(1, b); }
  const CChrono& SecondArrivalTime(int32_t b) const { return ArrivalTime(1, b); }
  CChrono& ThirdArrivalTime(int32_t b) { return ArrivalTime(2, b); }
  const CChrono& ThirdArrivalTime(int32_t b) const { return ArrivalTime(2, b); }
  CChrono& LastArrivalTime(int32_t b) { return ArrivalTime(3, b); }
  const CChrono& LastArrivalTime(int32_t b) const { return ArrivalTime(3, b); }
  CChrono& LastButOneArrivalTime(int32_t b) { return ArrivalTime(4, b); }
  const CChrono& LastButOneArrivalTime(int32_t b) const { return ArrivalTime(4, b); }
  uint16_t& CountedMembers(int32_t b) { return m_countersA[Block(b)]; }
  uint16_t CountedMembers(int32_t b) const { return m_countersA[Block(b)]; }
  uint16_t& LastMemberPoints(int32_t b) { return m_countersA[3 + Block(b)]; }
  uint16_t LastMemberPoints(int32_t b) const { return m_countersA[3 + Block(b)]; }
  uint16_t& PreviousLastMemberPoints(int32_t b) { return m_countersC[Block(b)]; }
  uint16_t PreviousLastMemberPoints(int32_t b) const { return m_countersC[Block(b)]; }
  int32_t& NonStarterCount(int32_t b) { return m_valuesB[Block(b)]; }
  int32_t NonStarterCount(int32_t b) const { return m_valuesB[Block(b)]; }
  int32_t& DisqualifiedCount(int32_t b) { return m_valuesB[3 + Block(b)]; }
  int32_t DisqualifiedCount(int32_t b) const { return m_valuesB[3 + Block(b)]; }
  int32_t& AbandonCount(int32_t b) { return m_valuesB[6 + Block(b)]; }
  int32_t AbandonCount(int32_t b) const { return m_valuesB[6 + Block(b)]; }
  /// 1 for the first team of the block; 0 not ranked.
  uint16_t& TeamRank(int32_t b) { return m_countersD[Block(b)]; }
  uint16_t TeamRank(int32_t b) const { return m_countersD[Block(b)]; }
  /// 0: no points (such a team ranks after every team with points).
  uint16_t& TeamPoints(int32_t b) { return m_groupRanks[Block(b)]; }
  uint16_t TeamPoints(int32_t b) const { return m_groupRanks[Block(b)]; }
  uint16_t& GeneralRankSum(int32_t b) { return m_countersE[Block(b)]; }
  uint16_t GeneralRankSum(int32_t b) const { return m_countersE[Block(b)]; }
  uint16_t& PassingsTotal(int32_t b) { return m_groupCounters[Block(b)]; }
  uint16_t PassingsTotal(int32_t b) const { return m_groupCounters[Block(b)]; }
  /// The triathlon team ranking's block of the team: 0xFFFF none yet, else 0, 1 or 2.
  uint16_t& TriathlonSex() { return m_wTriathlonSex; }
  uint16_t TriathlonSex() const { return m_wTriathlonSex; }
  int32_t& TriathlonTeamValid() { return m_bTriathlonTeamValid; }
  int32_t TriathlonTeamValid() const { return m_bTriathlonTeamValid; }

  std::string m_strName;
  std::string m_strManager;
  std::string m_strAddress;
  std::string m_strZipCode;
  std::string m_strTown;
  /// Team time per block.
  std::array<CChrono, 3> m_groupTimes;
  /// Total team time per block.
  std::array<CChrono, 3> m_workTimes;
  /// 5 rows by 3 blocks, row by row: first, second, third, last and last but one arrival.
  std::array<CChrono, 15> m_tieBreakTimes;
  /// Counted members per block, then the points of the last counted member per block.
  std::array<uint16_t, 6> m_countersA{};
  /// Non-starters, disqualified and abandoned counted members, three blocks each.
  std::array<int32_t, 9> m_valuesB{};
  /// Points of the counted member before the last, per block.
  std::array<uint16_t, 3> m_countersC{};
  std::string m_strFedCode;
  std::string m_strPhone;
  std::string m_strFax;
  /// Team rank per block; the reset of results keeps it.
  std::array<uint16_t, 3> m_countersD{};
  /// Team points per block; 0 = none.
  std::array<uint16_t, 3> m_groupRanks{};
  /// Sum of the general ranks of the members counted for points, per block.
  std::array<uint16_t, 3> m_countersE{};
  /// Sum of the counted members' passings, per block.
  std::array<uint16_t, 3> m_groupCounters{};
  uint16_t m_wMembers = 0;
  uint16_t m_wClassifiedMembers = 0;
  uint16_t m_wStartedMembers = 0;
  /// The club takes part in the team ranking.
  uint16_t m_bInTeamRanking = 1;
  std::string m_strEmail;
  /// 1 for a numbered team that a ranking formed from a club's runners ("Club - 2").
  int32_t m_bNumberedTeam = 0;
  uint16_t m_wTriathlonSex = 0xFFFF;
  int32_t m_bTriathlonTeamValid = 1;
  /// The club a numbered team was formed from; null for any other team. Not owned.
  CTeam* m_pParentTeam = nullptr;

 private:
  static size_t Block(int32_t b) { return static_cast<size_t>(b); }
  CChrono& ArrivalTime(int32_t row, int32_t b) {
    return m_tieBreakTimes[static_cast<size_t>(row * 3) + Block(b)];
  }
  const CChrono& ArrivalTime(int32_t row, int32_t b) const {
    return m_tieBreakTimes[static_cast<size_t>(row * 3) + Block(b)];
  }
};

/// Reads a team written with its class information (null for a null reference).
platform::Archive& operator>>(platform::Archive& ar, std::unique_ptr<CTeam>& team);
