#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/interm_desc.h"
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

/// A cached ranking of one race at one detector and pass: the work copies ranked then, and the
/// key it was made for. Re-ranking a race costs a copy of its runners; while detections keep
/// arriving at the same point, the detected runner is only inserted into the cached list.
class CRMContext {
 public:
  /// A cache older than this ranks again.
  static constexpr int64_t kMaxAgeMs = 10000;

  CRMContext() = default;
  CRMContext(const CRMContext&) = delete;
  CRMContext& operator=(const CRMContext&) = delete;

  /// True, after emptying the cache and storing the new key, when the key differs from the
  /// stored one, the race was edited since, or the last ranking is older than kMaxAgeMs.
  bool IsStale(const CCourse& race, std::string_view detector, int32_t passings,
               const CIntermDesc& split);
  /// Empties the cache and stores the key.
  void Store(const CCourse& race, std::string_view detector, int32_t passings,
             const CIntermDesc& split);
  bool Contains(int32_t bib) const { return Find(bib) != nullptr; }
  /// The work copy with that bib in the ranked list; null when none.
  CRunner* Find(int32_t bib) const;
  /// The ranking is fresh as of now.
  void Touch();
  /// Deletes every work copy and forgets the key.
  void Reset();

  CIntermDesc m_split;
  CRunnerList m_ranked;
  CCourseList m_races;
  const CCourse* m_pRace = nullptr;
  /// The competition's race generation when the key was stored: a race deleted and another
  /// made at its address, or another competition, is not the cached one.
  uint32_t m_nRaceGeneration = 0;
  std::string m_strDetector;
  int32_t m_nPassings = 0;
  uint32_t m_dwRaceStamp = 0;
  int64_t m_nRankingTimeMs = 0;
  /// How many times the race was ranked again (tests and benchmarks read it).
  int32_t m_nRankings = 0;
};

/// The cache of the podium modes (2 and 4) and the one of the runner-line mode (1).
CRMContext& GetPodiumRankingCache();
CRMContext& GetRunnerRankingCache();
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
