#pragma once

#include <cstdint>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/chrono.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/tri_classement.h"

class CCourse;
class CItem;
class CRimboDoc;
class CRunner;

// Command ids of the detection commands that have no dialog of another window.
constexpr int32_t ID_RESULT_MONITOR_OPTIONS = 32854;  ///< F12
constexpr int32_t ID_CHECK_START_TIMES = 33901;
constexpr int32_t ID_CLEAN_DETECTIONS = 33916;
/// The correction of the selected runners' detections, and the detections of one runner (F2).
constexpr int32_t ID_DETECTIONS_CORRECTION = 33918;
constexpr int32_t ID_RUNNER_DETECTIONS = 33919;
/// The detectors of the selected race (or of the selected runner's race): no item, no key.
constexpr int32_t ID_DEFINE_DETECTORS = 32850;
/// The handicap and the penalty of the selected runners.
constexpr int32_t ID_RUNNER_HANDICAP = 32853;
constexpr int32_t ID_RUNNER_PENALTY = 33902;

// The document's commands on runners' detections, detectors and split definitions, handicaps
// and penalties, and the result-monitor options. Each takes what the timekeeper enters in its
// dialog without holding the competition lock, then applies it under the lock named after it.

/// A handicap or penalty text that is a split expression, as the runner's computation reads it:
/// "A - B" gives "+A£-B". A character that cannot start a label ends it (logged); the terms read
/// so far stay.
std::string NormalizeSplitExpression(std::string_view text);

/// What the handicap (or penalty) dialog shows and gives back.
struct HandicapDialogValues {
  /// "%s %s [%d]" for one runner, "%d coureurs sélectionnés" for several.
  std::string strTitle;
  /// How many runners are selected.
  int32_t nRunnerCount = 0;
  /// A time, a split expression, or empty (no handicap).
  std::string strValue;
  /// Start of the runners' race; unset when they differ.
  CChrono raceStart;
  /// The value grows by the increment from one runner to the next.
  bool bIncrement = false;
  std::string strIncrement;
  /// Assign (true) or add to the runner's own value (false).
  bool bAssign = true;
};

/// The dialog's values for the selected runners (none: empty values). `penalty` picks the
/// manual penalty instead of the handicap.
HandicapDialogValues PrepareHandicapDialog(const std::vector<CRunner*>& runners, bool penalty);

/// How applying the values ended.
enum class HandicapOutcome { Applied, InvalidIncrement };

/// Sets every runner's handicap (or manual penalty) from the values, in selection order: a
/// time (or empty, no time) assigned or added, growing by the increment when asked; or a split
/// expression, each runner getting its own split times' + terms less its - terms. A runner
/// lacking a split of the expression keeps its value. The caller holds the competition lock.
HandicapOutcome ApplyHandicapValues(const std::vector<CRunner*>& runners,
                                    const HandicapDialogValues& values, bool penalty);

/// The handicap or penalty command: the dialog (given by the caller: false on Cancel) runs
/// without the lock, the add question too; then the values apply under the lock
/// "OnRunnerHandicap" or "OnRunnerPenalty", and the competition is recomputed. True when applied.
bool RunRunnerHandicapCommand(CRimboDoc& doc, const std::vector<CRunner*>& runners, bool penalty,
                              const std::function<bool(HandicapDialogValues&)>& runDialog);

/// The identifiers of the from- and to-detectors of each split definition, so that the
/// definitions follow their detectors when the detectors are reordered.
std::vector<std::pair<std::string, std::string>> SaveSplitDetectorNames(const CCourse& race);
/// Points each definition again at the first detector of its saved identifier (-1 when the
/// identifier is empty or no detector has it): with no detector left every end is -1, so that
/// no stale index comes back to life when detectors are added again.
void RebindSplitDetectors(CCourse& race,
                          const std::vector<std::pair<std::string, std::string>>& names);

/// The question of the start-line check; empty when there is nothing to correct.
std::string BuildStartCheckQuestion(int32_t earlyRunners, int32_t extraStarts);
/// The question of the start- and arrival-line clean-up; empty when there is nothing to remove.
std::string BuildCleanDetectionsQuestion(int32_t extraStarts, int32_t extraArrivals);

/// The four counts of the correction dialog over some runners, nothing changed: useless start
/// detections, early start detections, useless arrival detections, extra intermediate ones.
struct DetectionCorrectionCounts {
  int32_t nUselessStarts = 0;
  int32_t nEarlyStarts = 0;
  int32_t nUselessArrivals = 0;
  int32_t nExtraIntermediates = 0;
};
DetectionCorrectionCounts CountDetectionCorrections(const std::vector<CRunner*>& runners);
/// Which corrections the timekeeper ticked.
struct DetectionCorrectionChoice {
  bool bRemoveUselessStarts = false;
  bool bAlignEarlyStarts = false;
  bool bRemoveUselessArrivals = false;
  bool bRemoveExtraIntermediates = false;
};
/// Applies the ticked corrections to every runner, in the dialog's order, under the lock
/// "OnRunnerDetectionsCorrection", then re-ranks; the number of detections changed.
int32_t ApplyDetectionCorrections(CRimboDoc& doc, const std::vector<CRunner*>& runners,
                                  const DetectionCorrectionChoice& choice);

/// The race whose detectors or split definitions the commands edit: the selected race in the
/// race view, the selected runner's race in the runner view; null otherwise or when that race
/// has no detector.
CCourse* GetRaceToEdit(int32_t viewType, CItem* selected);

/// The options result monitors display, as the options dialog edits them.
struct BroadcastOptions {
  uint16_t wTimeKind = 2;     ///< 1, 2, 4, 8, 16
  std::string strSplitLabel;  ///< the split of time kind 4
  uint16_t wDisplayKind = 1;  ///< 1 incoming detections, 2 podium, 4 podium and runner
  uint16_t wStartReference = 1;
  bool bGlobalDistance = false;
  bool bRoundTimes = true;
  bool bDisplayDetectedRunner = false;
  bool bMaskRGPDRunners = true;
  int32_t nRecomputeDelay = 5;  ///< seconds, 0 to 300
  bool bSuspended = false;
  int32_t nMaxPodium = 3;
  int32_t nMaxPodiumPlus = 3;
};
/// The options held in memory and the result server's suspension.
BroadcastOptions GetBroadcastOptions();
/// Puts the options into memory, suspends or resumes the result server and writes the settings
/// in their order; false when a setting could not be written (reported).
bool ApplyBroadcastOptions(const BroadcastOptions& options);

/// The runners selected in the main view when it shows runners; empty otherwise.
std::vector<CRunner*> GetSelectedRunners(CRimboDoc& doc);

/// "Démarrage course: <date> à <time>\nTemps coureur: <date> à <time>" (or "<aucun temps>");
/// empty when the runner's race has no start time.
std::string FormatRunnerStartAndTime(const CRunner& runner);

/// The detections window of one runner: it shows the runner and edits `passings`, copies of
/// the runner's passings on its race's detectors as they were when it opened. True on OK,
/// `passings` then holding the edited list. It runs without the competition lock.
using RunnerDetectionsDialog =
    std::function<bool(const CRunner& runner, std::vector<CIntermChrono>& passings)>;

/// The runner's passings on detectors of its race, copied in their order.
std::vector<CIntermChrono> CopyRacePassings(const CRunner& runner);
/// Puts the timekeeper's edit of the passings into the runner: the passings of `opened` that
/// `edited` no longer holds are removed, those `edited` holds beyond `opened` are added, and
/// every other passing stays, those on other detectors and those that arrived meanwhile too.
/// Then sorted by time. The caller holds the competition lock.
void MergeEditedPassings(CRunner& runner, const std::vector<CIntermChrono>& opened,
                         const std::vector<CIntermChrono>& edited);

/// F2, the detections of the one selected runner: nothing unless its race has detectors; the
/// race must be started (string 32855). The dialog (given by the caller) edits copies of the
/// passings; on OK, under the lock "OnRunnerDetections", the runner (looked up again: a runner
/// deleted meanwhile gets nothing) takes the edit, is recomputed and re-ranked, the
/// competition is marked modified and the race stamped. True when the edit was applied.
bool RunRunnerDetectionsCommand(CRimboDoc& doc, const RunnerDetectionsDialog& runDialog);

/// The correction of the selected runners' detections: the counts go to the dialog (given by the
/// caller), the ticked corrections apply after OK to the runners still in the competition. The
/// main view is redrawn in every case. True on OK.
bool RunDetectionsCorrectionCommand(
    CRimboDoc& doc,
    const std::function<bool(const DetectionCorrectionCounts&, DetectionCorrectionChoice&)>&
        runDialog);

/// What the detectors dialog edits: working copies of the race's detectors.
struct DetectorsDialogValues {
  std::vector<CDozDetector> detectors;  ///< the race's 50 slots
  int32_t nCount = 0;
  double dDistance = 0.0;
  double dMinDetectionInterval = 60.0;  ///< seconds between two detections of a runner
  /// The race start the timekeeper agreed to move (or to set) in the dialog; unset: unchanged.
  std::optional<CChrono> newRaceStart;
  /// Set by the dialog on OK when the detectors differ from those given: only then have the
  /// race's results to be computed again.
  bool bModified = false;
};
/// The detectors of the race to edit, on working copies; on OK, under the lock
/// "OnDefineDetectors", they replace the race's, with the new race start when the dialog gives
/// one, the split definitions follow their detectors by name, and the view is refreshed. A race
/// deleted while the dialog was open gets nothing. True when applied.
bool RunDefineDetectorsCommand(CRimboDoc& doc,
                               const std::function<bool(CCourse&, DetectorsDialogValues&)>& runDialog);
/// The race start agreed in the detectors dialog opened from the race dialog: written at once
/// under the lock "OnDefineDetectors" when the race is still in the competition, then taken out
/// of the values so that nothing writes it twice. True when written.
bool ApplyDetectorsRaceStart(CRimboDoc& doc, CCourse& race, DetectorsDialogValues& values);
/// The split definitions of the race to edit, on working copies; on OK they replace the race's
/// under the lock "OnDefineSplitTimes", unless the race left the competition meanwhile. True
/// when they were stored.
bool RunDefineSplitTimesCommand(
    CRimboDoc& doc,
    const std::function<bool(CCourse&, std::array<CTriClassement, 75>&)>& runDialog);

/// "Alertes..." of the menu "ZEL-Pro".
constexpr int32_t ID_ALERTS = 32357;
/// What the alerts dialog edits: the podium kind and the watched bibs as text.
struct AlertsDialogValues {
  std::string strPodium;
  std::string strBibs;
};
/// The alerts dialog (given by the caller) on the alert settings held in memory; on OK the
/// podium kind and the bibs read from the text replace them under the lock "OnAlerts". True on
/// OK.
bool RunAlertsCommand(const std::function<bool(AlertsDialogValues&)>& runDialog);
