#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/rimbo_doc.h"
#include "model/chrono.h"
#include "model/runner_list.h"

class CCourse;

/// A finish time of the arrivals repair: elapsed since the race start. In cross mode its day
/// count is the tie rank (0 for the plain time, 1, 2, ... for the further copies of it).
class CRepairTimeItem {
 public:
  CChrono m_time;
  /// 1-based place in the times list; -1 while not numbered.
  int32_t m_nOrder = -1;
  /// The bib paired with this time; -1 for none.
  int32_t m_nBib = -1;
  /// The control bib typed with a pushed time, given back with it when it stays unpaired.
  uint16_t m_wControlBib = 0;
};

/// A bib of the arrivals repair, in finish order.
class CRepairBibItem {
 public:
  int32_t m_nOrder = -1;
  int32_t m_nBib = -1;
};

/// The two lists of the arrivals repair of one race and every edit on them: the finish times in
/// time order on one side, the bibs in finish order on the other, the n-th bib taking the n-th
/// time. Loading reads the competition; the write-back gives each runner of the race the time
/// paired with its bib and returns the times without a bib to the pushed times. The caller holds
/// the competition lock throughout.
class CRepairLists {
 public:
  /// What an edit did: the message of a refusal (0 when none) and the line to select.
  struct Result {
    int32_t refusal = 0;
    int32_t select = -1;
    bool Done() const { return refusal == 0; }
  };

  static constexpr int32_t kTimeRequired = 32906;
  static constexpr int32_t kInvalidTime = 32937;
  static constexpr int32_t kInvalidBib = 32905;
  static constexpr int32_t kBibRequired = 33005;
  static constexpr int32_t kOtherRace = 32989;
  static constexpr int32_t kNoRunner = 33006;

  /// Races the repair takes: started, and timed without chips (no detector, or the classic
  /// detector alone).
  static bool IsRepairable(const CCourse& race);
  /// A bib as typed: a positive 32-bit number, blanks around it allowed; 0 for anything else.
  static int32_t ReadBib(std::string_view text);

  void SetLists(const CRunnerList* runners, CPushedTimeList* pushed,
                CReservedChronoList* reserved) {
    m_pRunners = runners;
    m_pPushed = pushed;
    m_pReserved = reserved;
  }
  void SetCrossMode(bool cross) { m_bCross = cross; }
  bool IsCrossMode() const { return m_bCross; }
  CCourse* GetRace() const { return m_pRace; }
  bool IsModified() const { return m_bModified; }

  /// Empties both lists and the set-aside times, then fills them for the race: the instants its
  /// classified runners crossed the line (before handicap and penalty) with their bibs, then
  /// the pushed times after the latest of them. Each bib keeps the number of its own time until
  /// the first edit pairs them by place.
  void LoadLists(CCourse* race);
  /// Empties both lists and the set-aside times without writing anything.
  void Clear();
  /// `count` copies of a pushed clock reading, 1 ms apart: into the competition's pushed times,
  /// and listed unless at or before the start or earlier than the last listed time (those are
  /// set aside). Leaves the modified state alone; selects the last time.
  Result AddPushedTimes(int32_t count, const CChrono& time);
  /// Writes the pairing into the race: every runner of the race crossed the line at exactly the
  /// time paired with its bib (none when unpaired), its own handicap and penalty applying to
  /// it, so that an unchanged pairing changes nothing; the unpaired times and the set-aside
  /// ones become the competition's pushed times, sorted.
  void ApplyRepair();

  // Times list.
  Result InsertTime(std::string_view text);
  Result DeleteTime(int32_t index);
  /// Cross mode only.
  Result ReplaceTime(int32_t index, std::string_view text);
  /// Cross mode only.
  Result DuplicateTime(int32_t index);
  /// Every time, in list order, for the time-offset dialog.
  std::vector<CChrono> GetTimes() const;
  /// Takes the entries `first` to `last` (1-based) of the shifted array back and sorts again;
  /// selects `select`.
  Result ApplyShift(const std::vector<CChrono>& times, int32_t first, int32_t last,
                    int32_t select);

  // Bib list.
  /// Inserts a typed bib before place `index`.
  Result InsertBib(int32_t index, std::string_view text);
  Result MoveBib(int32_t index, int32_t delta);
  Result DeleteBib(int32_t index);
  Result DeleteAllBibs();
  /// The first pair of equal bibs as 1-based places; false when there is none.
  bool FindDuplicateBib(int32_t& bib, int32_t& first, int32_t& second) const;

  const std::vector<std::unique_ptr<CRepairTimeItem>>& GetTimeItems() const { return m_times; }
  const std::vector<std::unique_ptr<CRepairBibItem>>& GetBibItems() const { return m_bibs; }
  int32_t GetTimeCount() const { return static_cast<int32_t>(m_times.size()); }
  int32_t GetBibCount() const { return static_cast<int32_t>(m_bibs.size()); }
  const CPushedTimeList& GetSetAside() const { return m_setAside; }

  /// "[%03d]  %s", or the time alone while not numbered.
  std::string GetTimeLineText(int32_t index) const;
  /// "[%03d] n° %03d" with the localised "n°".
  std::string GetBibLineText(int32_t index, std::string_view numberSign) const;
  /// A time without a bib.
  bool IsTimeUnpaired(int32_t index) const;
  /// A tie copy (cross mode).
  bool IsTimeTieCopy(int32_t index) const;
  /// A bib standing past the last time.
  bool IsBibUnpaired(int32_t index) const;

 private:
  void RePair();
  void SortTimes();
  /// Adds a time at its sorted place; its index.
  int32_t AddSorted(std::unique_ptr<CRepairTimeItem> item);
  int32_t IndexOf(const CRepairTimeItem* item) const;
  bool IsTime(int32_t index) const { return index >= 0 && index < GetTimeCount(); }
  bool IsBib(int32_t index) const { return index >= 0 && index < GetBibCount(); }

  const CRunnerList* m_pRunners = nullptr;
  CPushedTimeList* m_pPushed = nullptr;
  CReservedChronoList* m_pReserved = nullptr;
  CCourse* m_pRace = nullptr;
  bool m_bCross = false;
  bool m_bModified = false;
  std::vector<std::unique_ptr<CRepairTimeItem>> m_times;
  std::vector<std::unique_ptr<CRepairBibItem>> m_bibs;
  /// Pushed times the list does not show, handed back to the competition by the write-back.
  CPushedTimeList m_setAside;
};
