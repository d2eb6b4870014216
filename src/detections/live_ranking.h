#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/chrono.h"
#include "model/interm_desc.h"
#include "model/rank_key.h"
#include "model/runner_list.h"

class CCourse;
class CDozResultItem;
class CRimboDoc;
class CRunner;

// The live ranking of a pushed detection: the detected runner ranked at once among the runners
// of its race, the result and podium lines for the result monitors, and the desktop alerts of
// podium places and watched bibs. Everything here runs under the competition lock.

/// Where lines go (the result monitors) and alerts (the desktop); tests collect them instead.
using ResultLineSender = std::function<void(std::string_view line)>;
using DesktopAlertSender = std::function<void(const std::string& title, const std::string& text)>;

/// A live ranking of one race at one split: the order of the runners ranked there and what
/// their ranks are made of, kept compact, so that a detected runner is inserted where a new
/// ranking would place it instead of the race being copied and sorted again; and work copies
/// of the first runners only, which the podium lines read.
class CRMContext {
 public:
  /// A ranking untouched for longer than this is made again.
  static constexpr int64_t kMaxAgeMs = 10000;

  CRMContext(const CCourse& race, const CIntermDesc& split);
  ~CRMContext();
  CRMContext(const CRMContext&) = delete;
  CRMContext& operator=(const CRMContext&) = delete;

  /// True, after emptying the context, when there is no ranking yet, the race was edited
  /// since the last one, or the context was untouched for longer than kMaxAgeMs.
  bool IsStale(const CCourse& race);
  /// Empties the context and stores the race's change stamp.
  void Store(const CCourse& race);
  /// Whether a runner with that bib is ranked.
  bool Contains(int32_t bib) const;
  /// Takes the work copies of a ranking of the race (ranked by time, category and sex, every
  /// one with an official time) and the race copy they point to. Keeps the copies of the first
  /// `keep` runners. Returns the copy of the first runner with `bib`, null when none; when it is
  /// not one of those kept, it is handed over in `out`.
  CRunner* Assign(CRunnerList ranked, CCourseList races, size_t keep, int32_t bib,
                  std::unique_ptr<CRunner>& out);
  /// Inserts a work copy with an official time where the sorts by category, by sex and by time
  /// would place it appended to the ranked list, and writes its general rank and, as asked,
  /// its category and sex ranks, and those of the kept copies behind it. The copy moves into
  /// the context when it is one of the first kept; otherwise `copy` keeps it. Returns it.
  CRunner* Insert(std::unique_ptr<CRunner>& copy, bool category, bool sex);
  /// The race copy the ranking was made on (work copies point to it); null before a ranking.
  CCourse* GetRaceCopy() const { return m_races.empty() ? nullptr : m_races.front().get(); }
  /// The work copies of the first ranked runners, in ranked order.
  const CRunnerList& GetKeptCopies() const { return m_kept; }
  /// How many first runners keep their work copies.
  size_t GetKeptCount() const { return m_nKeep; }
  /// The context is fresh as of now.
  void Touch();
  /// Forgets the ranking.
  void Reset();

  const CCourse* const m_pRace;
  const CIntermDesc m_split;
  uint32_t m_dwRaceStamp = 0;
  int64_t m_nTouchedMs = 0;

 private:
  // What the order and the ranks read of one ranked runner.
  struct Entry {
    GeneralRankKey m_key;
    CChrono m_official;
    int32_t m_nBib = 0;
    int32_t m_nLapCount = 0;
  };
  // A ranked runner's group and its ranks there (0 when not classified), apart from the rest
  // so that looking for the runners of a group before a place reads little.
  struct Group {
    int32_t m_nGeneral = 0;
    int32_t m_nSex = 0;
    int32_t m_nCategory = 0;
    uint16_t m_wSex = 0;
    uint16_t m_wCategory = 0;
    bool m_bClassified = false;

    bool SameSex(const Group& other) const { return m_wSex == other.m_wSex; }
    bool SameCategory(const Group& other) const {
      return m_wSex == other.m_wSex && m_wCategory == other.m_wCategory;
    }
  };
  // The first classified runner of a group: the one its gaps are taken from.
  struct Leader {
    uint32_t m_nGroup = 0;
    Entry m_entry;
  };

  // Forgets the ranking, not the race's stamp.
  void Clear();
  static Entry MakeEntry(const CRunner& copy);
  static Group MakeGroup(const CRunner& copy);
  void Append(const CRunner& copy);
  // Remembers the runner at `at` as its groups' first where it ranks first.
  void NoteLeader(size_t at);
  const Entry& LeaderOf(const std::vector<Leader>& leaders, uint32_t group) const;
  // True when the runner made of `key`, `names` and `group` goes before the one at `at`.
  bool Before(const GeneralRankKey& key, const RunnerNames& names, const Group& group,
              size_t at) const;
  void WriteRanks(size_t at, CRunner& copy, bool general, bool category, bool sex) const;

  std::vector<Entry> m_entries;
  std::vector<Group> m_groups;
  std::vector<RunnerNames> m_names;
  Entry m_leader;
  std::vector<Leader> m_sexLeaders;
  std::vector<Leader> m_categoryLeaders;
  std::unordered_set<int32_t> m_bibs;
  CRunnerList m_kept;
  size_t m_nKeep = 0;
  CCourseList m_races;
};

/// The live rankings of one use (the podium modes, or the runner-line mode): one per race and
/// split, so that detections interleaved over several races and points each find theirs.
class CRMCache {
 public:
  /// At most this many rankings are kept; the least recently used goes first.
  static constexpr size_t kMaxContexts = 64;

  /// The ranking of `race` at `split`; a new, empty one when there is none.
  CRMContext& For(const CCourse& race, const CIntermDesc& split);
  /// Forgets every ranking.
  void Reset();

  /// The competition's race generation the rankings belong to: a race deleted and another
  /// made at its address, or another competition, is not a ranked one.
  uint32_t m_nRaceGeneration = 0;
  /// How many times a race was ranked afresh (tests and benchmarks read it).
  int32_t m_nRankings = 0;

 private:
  std::vector<std::unique_ptr<CRMContext>> m_contexts;
};

/// The rankings of the podium modes (2 and 4) and those of the runner-line mode (1).
CRMCache& GetPodiumRankingCache();
CRMCache& GetRunnerRankingCache();
/// Empties both caches (tests; a new competition).
void ResetLiveRankingCaches();

/// Ranks `runner` (just recomputed; `code` the acceptance code, `passings` its passings on
/// the item's detector), sends its result line, the podium line or both as the broadcast mode
/// says, fills `reply` with its reply line, and raises the desktop alerts of a new passage.
void RankDetectionLive(CRimboDoc& doc, CRunner& runner, const CDozResultItem& item,
                       int32_t passings, int32_t code, std::string& reply,
                       const ResultLineSender& send, const DesktopAlertSender& alert);

/// The alerts of a new passage of `runner` ranked as `ranked` (its work copy), `shown` the relay
/// member shown for it: podium places of the sex or category, and watched bibs. Pairs of title
/// and text.
std::vector<std::pair<std::string, std::string>> MakeDetectionAlerts(
    const CRimboDoc& doc, const CRunner& runner, const CRunner& ranked, const CRunner* shown);

/// The race's "[PODIUM]" line made on fresh work copies; empty when nobody has a time.
std::string MakeRacePodiumLine(CRimboDoc& doc, const CCourse& race);
/// Sends the race's "[PODIUM]" line to the result monitors (race context menu).
void SendRacePodiumToResultMonitors(CRimboDoc& doc, const CCourse& race);
