#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/runner_list.h"

class CCourse;
class CItem;
class CRimboDoc;
class CRunner;

// The competition's commands that prepare what a dialog of another part of the program shows:
// time permutation, times with bibs, statistics, points, the arrivals chart, the runner sheets,
// the notes and the printed columns. Each preparation is a function of its own; the dialogs are
// reached through ICompetitionDialogs. No dialog is on screen with the competition lock held:
// what a dialog shows is read (or copied) under the lock first, and what it decides is applied
// under the lock afterwards, to the runners still there.

constexpr int32_t ID_PERMUTE_TIMES = 32802;
constexpr int32_t ID_TIMES_WITH_BIBS = 32780;  ///< Ctrl+M
constexpr int32_t ID_STATISTICS = 32815;
constexpr int32_t ID_FFA_POINTS = 32288;      ///< Ctrl+Shift+P
constexpr int32_t ID_ARRIVALS_CHART = 32816;  ///< F10
constexpr int32_t ID_RUNNER_INFO = 32290;     ///< Alt+R
constexpr int32_t ID_RUNNER_SHEETS = 32281;
constexpr int32_t ID_COMPETITION_NOTES = 33928;  ///< Ctrl+N
constexpr int32_t ID_PRINTED_PAGES = 33931;

/// What the permutation dialog decided.
struct PermuteRequest {
  int32_t firstBib = 0;
  int32_t secondBib = 0;
  /// Every passing changes owner, else only the last of each runner.
  bool allPassings = true;
  /// The two bibs are exchanged too.
  bool swapBibs = false;
};

/// One runner counted in the arrivals chart.
struct ArrivalEntry {
  int32_t minutes = 0;  ///< race time in whole minutes
  uint16_t sex = 0;
};

/// What the runner sheets print: the bibs of several runners ("12/7"), else one bib, and a race.
struct RunnerSheetTarget {
  std::string bibList;
  int32_t bib = 0;
  CCourse* race = nullptr;
};

/// Makes the runner sheets' copies when the sheets are printed: every runner copied, marked,
/// ranked and sorted in the order the sheets print, under a short competition lock. False
/// (nothing made) when the race to print is gone meanwhile.
using RunnerSheetCopier = std::function<bool(CRunnerList& copies)>;

/// The dialogs of the commands. The dialog layer installs them as they come; a command whose
/// dialog is not installed opens nothing.
class ICompetitionDialogs {
 public:
  virtual ~ICompetitionDialogs() = default;
  /// The permutation dialog with the bibs proposed (0: none); nothing on Cancel. It reads the
  /// runners and asks its questions without the lock; the command applies its decision.
  virtual std::optional<PermuteRequest> AskPermutation(CRimboDoc& /*doc*/, int32_t /*first*/,
                                                       int32_t /*second*/) {
    return std::nullopt;
  }
  /// Manual entry of times and bibs, run with the competition free (each pair takes the lock).
  virtual void EnterTimesWithBibs(CRimboDoc& /*doc*/) {}
  /// Participation statistics of a race: each computation takes the lock "OnStats" itself.
  virtual void ShowStatistics(CRimboDoc& /*doc*/, CCourse& /*race*/) {}
  virtual void ShowFfaPoints(CRimboDoc& /*doc*/, CCourse& /*race*/) {}
  /// The arrivals chart of a race, from the runners counted when the command ran; the
  /// subtitle is ArrivalsChartSubtitle's of the race then.
  virtual void ShowArrivalsChart(const std::string& /*raceName*/, const std::string& /*subtitle*/,
                                 const std::vector<ArrivalEntry>& /*entries*/) {}
  virtual void ShowRunnerInfo(CRimboDoc& /*doc*/) {}
  /// The certificate screen.
  virtual void ShowCertificateScreen(CRimboDoc& /*doc*/) {}
  /// The runner sheets: the dialog opens at once, with the competition free; the copies it
  /// prints are made by `makeCopies` when the user prints.
  virtual void PrintRunnerSheets(CRimboDoc& /*doc*/, const RunnerSheetCopier& /*makeCopies*/,
                                 const RunnerSheetTarget& /*target*/) {}
  /// The competition notes; true on OK.
  virtual bool EditNotes(CRimboDoc& /*doc*/) { return false; }
  /// The columns of the printed pages (the dialog keeps its own settings).
  virtual void EditPrintColumns(CRimboDoc& /*doc*/) {}
};
/// Installs the dialogs (not owned; null: none).
void SetCompetitionDialogs(ICompetitionDialogs* dialogs);
ICompetitionDialogs* GetCompetitionDialogs();

// Preparations.
/// The bibs the permutation proposes: those of the first and second runner selected while the
/// runners are shown, each 0 when missing or without bib.
std::pair<int32_t, int32_t> GetPermuteBibs(bool showsRunners, const std::vector<CItem*>& selection);
/// True when every runner has arrived (also with none): the manual entry has nothing to do.
bool AreAllRunnersClassified(const CRunnerList& runners);
/// The manual entry of times with bibs is offered with runners and a started race without
/// detectors.
bool CanEnterTimesWithBibs(const CRimboDoc& doc);
/// The race of the statistics, points and chart: none (false) without races or on Cancel, the
/// only race without asking, else the one chosen (the current race proposed).
bool ChooseDialogRace(CRimboDoc& doc, CCourse*& race);
/// The chart's subtitle for a race with detectors (official or computed times, timed section,
/// distance); empty for a race without detectors.
std::string ArrivalsChartSubtitle(const CCourse& race);
/// The counted runners of the chart: the classified runners of `race`.
std::vector<ArrivalEntry> CollectArrivals(const CRunnerList& runners, const CCourse& race);
/// The sheets' target from the selection: one runner (its bib and race), one race, or the bibs
/// of the selected runners joined by "/" (runners without bib left out).
RunnerSheetTarget GetRunnerSheetTarget(const std::vector<CItem*>& selection);
/// Marks every runner whose marker name the pattern does not match (an empty one matches all)
/// as left out of the ranking.
void MarkRunnersOutsideMarker(CRunnerList& runners, const std::string& pattern);
/// The sorts of the sheets: category, then time and sex in the competition's order.
std::array<int32_t, 3> GetRunnerSheetSortKinds(bool timeBeforeSex);
/// The runner sheets are offered with runners, and on an empty competition while Ctrl is held
/// (the certificate screen).
bool CanOpenRunnerSheets(const CRimboDoc& doc, bool ctrlDown);
/// Exchanges the official times and the passings (all, or the last of each) of two runners, and
/// their bibs when asked. Nothing for one runner given twice. A runner given an unset time is
/// left without a time.
void PermuteRunnerTimes(CRunner& a, CRunner& b, bool allPassings, bool swapBibs);
/// Applies a permutation under the lock "OnPermute" to the runners bearing the two bibs now,
/// checked again against the other's race start (refused with message 32929), then recomputes
/// and refreshes the runner view. True when the times were exchanged.
bool ApplyPermutation(CRimboDoc& doc, const PermuteRequest& request);
/// The installed permutation dialog with the bibs proposed (0: none), then its decision
/// applied. No lock is held while the dialog is open. True when the times were exchanged.
bool RunPermutation(CRimboDoc& doc, int32_t first, int32_t second);
