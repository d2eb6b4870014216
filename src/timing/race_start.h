#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/chrono.h"

class CCourse;
class CRimboDoc;

/// What the selected races have in common, visited in list order.
enum class RaceSelectionState { None, Mixed, NotStarted, Started };

struct RaceSelection {
  RaceSelectionState state = RaceSelectionState::None;
  /// Every further selected start equals the first one.
  bool bSameStart = true;
  /// The first selected race's start.
  CChrono referenceStart;
};

/// Counts over the selected races: how many, how many have detectors, and how many of those
/// have the classic detector as their only one.
struct DetectionRaceCounts {
  int32_t nSelected = 0;
  int32_t nWithDetectors = 0;
  int32_t nClassicOnly = 0;
  /// The detectors' question is asked: a selected race has detectors beyond a lone classic one.
  bool CallsForQuestion() const { return nWithDetectors != nClassicOnly; }
};

/// What the race-start window shows for a selection.
struct RaceStateView {
  std::string strStart;
  /// String number of the start button's caption: 33089, 33090 or 33091.
  int32_t nStartCaption = 33089;
  bool bStartEnabled = false;
  bool bRecalEnabled = false;
  bool bRecalRunnerEnabled = false;
};

/// The race start's rules without a window: starting and stopping races at one clock reading,
/// the race clock's texts, and moving a start to an official reading or by a runner's known
/// time. The caller holds the competition lock around every member that reads or writes races.
class RaceStartCore {
 public:
  explicit RaceStartCore(CRimboDoc& doc) : m_doc(doc) {}

  static RaceSelection GetSelection(const std::vector<CCourse*>& races);
  static DetectionRaceCounts CountDetectionRaces(const std::vector<CCourse*>& races);
  static RaceStateView GetStateView(const std::vector<CCourse*>& races);
  /// The race clock of the selection at the clock reading `now`.
  static std::string GetElapsedText(const std::vector<CCourse*>& races, const CChrono& now);
  /// The clock now, cut to whole hundredths: the instant a start takes.
  static CChrono ReadClock();
  /// A start's time of day with its hundredths, counted from the local midnight of the start's
  /// own day: the reference time its detectors take.
  static CChrono GetDetectorReference(const CChrono& start);

  /// The races still in the competition, in the order given: a race deleted while a question
  /// was on screen is left out.
  std::vector<CCourse*> KeepPresent(const std::vector<CCourse*>& races) const;
  /// Starts the races at the reading: start, detectors' references, rankings stamp, log line.
  void Start(const std::vector<CCourse*>& races, const CChrono& reading);
  /// Stops the races: start and references cleared, their runners' times cleared, results
  /// recomputed; the pushed and reserved times go too when the competition has one race.
  void Stop(const std::vector<CCourse*>& races);
  /// False when a classified runner of these races would have arrived before the new start.
  bool CanRealign(const std::vector<CCourse*>& races, const CChrono& newStart) const;
  /// Moves the races' start (and their detectors' references) to the new start.
  void Realign(const std::vector<CCourse*>& races, const CChrono& newStart);
  /// Moves the race's clock by a runner's correction (true less measured time): the start of a
  /// race without detectors, the classic detector's reference of a lone-classic-detector race.
  /// False, changing nothing, for a zero correction or another race with detectors.
  bool ApplyRunnerCorrection(CCourse& race, const CChrono& correction);

 private:
  /// Split times, results and record flags of the runners of these races, from their passings.
  void RecomputeRaces(const std::vector<CCourse*>& races);

  CRimboDoc& m_doc;
};
