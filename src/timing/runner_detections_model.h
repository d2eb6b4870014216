#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/chrono.h"
#include "model/interm_chrono.h"
#include "model/lap_statistics.h"

class CCourse;
class CDozDetector;
class CRunner;

/// One line of a runner's detections window: one passing of the working list.
struct CIntermDetectionItem {
  /// 1-based line number.
  int32_t nIndex = 0;
  /// This passing ends the best lap.
  bool bBest = false;
  std::string strDetector;
  std::string strTime;
  std::string strLap;
  /// The passing's number in a relay race; -1 otherwise.
  int32_t nBib = -1;
  /// Role bits of the race's detector with that identifier (0 for none).
  uint16_t wFlags = 0;
  /// Intermediate detectors: rank of the passing among those on the same detector, and the
  /// detector's least and most passings.
  int32_t nPassNumber = 0;
  int32_t nMinimum = 0;
  int32_t nMaximum = 0;
  /// Intermediate detectors: the most passings give the final time.
  bool bActsAsFinish = false;
  /// Suspicious: before the race start, a second finish, or a pass above the maximum.
  bool bWarning = false;
  /// A passing the runner keeps without counting it (refused by its race or its mark): shown
  /// after the others, its lap column saying so; no clean-up or deletion reaches it.
  bool bNotCounted = false;

  bool IsStartLine() const;
  bool IsFinishLine() const;
  bool IsIntermediate() const;
  /// An intermediate pass above its detector's maximum.
  bool IsAboveMaximum() const { return IsIntermediate() && nPassNumber > nMaximum; }
  /// Drawn with the finish mark: a finish-line passing or one whose detector acts as finish.
  bool HasFinishMark() const { return IsFinishLine() || (IsIntermediate() && bActsAsFinish); }
};


/// Why a passing typed in was refused.
enum class AddPassingResult {
  Added,
  InvalidTime,      ///< string 32904
  UnknownDetector,  ///< string 32936
  InvalidBib        ///< string 32905
};

/// What the detections window of one runner shows and edits, without a window: the working
/// list of the runner's passings, its lines, laps and warnings, additions and deletions, and
/// the clean-up of superfluous start- and finish-line passings. The runner and its race are
/// only read; the caller writes the working list back.
class CRunnerDetectionsModel {
 public:
  /// The working list: copies of the passings that fall on a detector of the runner's race,
  /// sorted by time.
  CRunnerDetectionsModel(const CRunner& runner, const std::vector<CIntermChrono>& passings);

  const CRunner& GetRunner() const { return m_runner; }
  const std::vector<CIntermChrono>& GetPassings() const { return m_passings; }
  bool IsRelay() const;
  /// A detector of a copied passing takes its first detection as the reference.
  bool HasFirstReference() const { return m_bFirstReference; }

  /// Times shown as the runner's (race time) rather than the detector's time of day.
  void SetShowRunnerTimes(bool show) { m_bShowRunnerTimes = show; }
  bool GetShowRunnerTimes() const { return m_bShowRunnerTimes; }
  /// The runner's handicap taken off the runner times (and added to a typed runner time).
  void SetUseHandicap(bool use) { m_bUseHandicap = use; }
  bool GetUseHandicap() const { return m_bUseHandicap; }

  /// The passings the runner keeps without counting them, shown after the working list.
  void SetNotCounted(std::vector<CIntermChrono> passings) { m_notCounted = std::move(passings); }

  LapStatistics ComputeLapStatistics() const;
  /// One line per passing of the working list, in its order, then one per passing not counted.
  std::vector<CIntermDetectionItem> BuildLines() const;

  /// More than one start-line passing.
  bool CanCleanStartLine() const;
  /// More than one finish-line passing, or a pass above the maximum of a detector that acts as
  /// finish.
  bool CanCleanFinishLine() const;
  /// Lines (0-based) the start-line clean-up removes: every start-line passing but the last.
  std::vector<int32_t> SelectUselessStarts() const;
  /// Lines the finish-line clean-up removes: every finish-line passing but the first, and the
  /// passes above the maximum of detectors that act as finish.
  std::vector<int32_t> SelectUselessFinishes() const;
  /// Removes the passings of those lines (0-based; others ignored).
  void DeleteLines(const std::vector<int32_t>& lines);

  /// Whether "Ajouter" can be pressed with these texts.
  bool CanAdd(std::string_view time, std::string_view detector, std::string_view bib) const;
  /// Adds a typed passing: the time (a runner time when runner times are shown), the detector
  /// identifier in any case, and for a relay race the member's bib. Inserted before the first
  /// passing that is not earlier.
  AddPassingResult AddPassing(std::string_view time, std::string_view detector,
                              std::string_view bib);

 private:
  const CDozDetector* FindDetector(std::string_view id) const;
  /// The passing's time on the race clock less the race start (its detector's reference
  /// time taken off).
  CChrono RaceTime(const CIntermChrono& passing) const;

  const CRunner& m_runner;
  std::vector<CIntermChrono> m_passings;
  std::vector<CIntermChrono> m_notCounted;
  bool m_bFirstReference = false;
  bool m_bShowRunnerTimes = true;
  bool m_bUseHandicap = true;
};
