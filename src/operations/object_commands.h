#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

class CCourse;
class CItem;
class CRimboDoc;
class CRunner;

// The document's commands that start races, open the timing console, assign bibs and create,
// edit and delete objects, with the rules that enable them.

// Command ids of the object commands.
constexpr int32_t ID_OBJ_NEW = 32768;   ///< Ctrl+Enter
constexpr int32_t ID_OBJ_EDIT = 32769;
constexpr int32_t ID_OBJ_DEL = 32770;   ///< Shift+Del

/// The sort kind of a runner-list column for the runner order of the bib assignment; -1 for a
/// column that has none (the list order stays).
int32_t SortKindOfViewColumn(int32_t column);

// When the commands are enabled.
bool CanStartRaces(const CRimboDoc& doc);
/// Some race is started and takes times by hand (no detector, or only the classic one).
bool CanOpenTimingConsole(const CRimboDoc& doc);
bool CanAssignBibs(CRimboDoc& doc);
bool CanEditObject(CRimboDoc& doc);
/// Rows are selected, and they are runners or teams, or exactly one race that is not started.
bool CanDeleteObjects(CRimboDoc& doc);

/// The race the race-start dialog opens on: the one race selected in the race view, else the
/// current race, else the first race; null without races.
CCourse* GetRaceToStart(CRimboDoc& doc);
/// Race start: the dialog (given by the caller) on that race, then the competition marked
/// modified, the rows redrawn and the race clocks and program information sent to the clients.
/// False when there is no race.
bool RunStartRacesCommand(CRimboDoc& doc, const std::function<void(CCourse&)>& runDialog);
/// The race-start window on the chosen race, installed at start-up (none: nothing opens).
void SetRaceStartDialog(std::function<void(CRimboDoc&, CCourse&)> dialog);
/// Command "Démarrage de courses...": the race start through the installed window.
bool OnStartRaces(CRimboDoc& doc);
/// "Chronométrage automatique et arrivées..." (Ctrl+C).
constexpr int32_t ID_TIMING_CONSOLE = 32775;
/// Timing console: refused (string 33178) when every runner is classified or there is none;
/// else the window (given by the caller) opens; while it is open it stands in
/// g_pOpenTimesWindow, so that keypad and push-button times go to it. True when it opened.
bool RunTimingConsoleCommand(CRimboDoc& doc, const std::function<void()>& openWindow);
/// "Attribution des dossards...".
constexpr int32_t ID_SET_NUMBERS = 32777;

/// What the bib-assignment dialog works on: a copy of the competition taken under the lock
/// "OnSetnumbers", so that the dialog reads no runner while detections may change them.
struct BibAssignmentSnapshot {
  struct Runner {
    int32_t nBib = 0;
    /// Index of the runner's race in `races`; -1 without a race.
    int32_t nRace = -1;
  };
  struct Race {
    std::string strName;
    std::string strExcludedBibs;
  };
  /// The runners in the main view's order, the order of the assignment.
  std::vector<Runner> runners;
  std::vector<Race> races;
  /// The bibs every runner of the competition wears (not only those of the view).
  std::unordered_set<int32_t> wornBibs;
};
/// What the dialog gives back on OK.
struct BibAssignmentResult {
  /// One bib for each runner of the snapshot: its own, or the one given.
  std::vector<int32_t> bibs;
  /// The race numbered and its excluded-bib text as edited.
  int32_t nRace = -1;
  std::string strExcludedBibs;
  /// Runners of that race that no free number below 64000 was left for.
  int32_t nLeftWithoutBib = 0;
};
using BibAssignmentDialog =
    std::function<bool(const BibAssignmentSnapshot&, BibAssignmentResult&)>;

/// Bib assignment: the dialog (given by the caller) works on a snapshot of the runners in view
/// order. On OK the bibs and the race's excluded text are given under the lock "OnSetnumbers":
/// a runner deleted meanwhile gets nothing, and a bib that another runner wears by then (a
/// detection may have created it) is skipped; both are reported once the lock is free, with
/// the runners left without a bib. True on OK.
bool RunBibAssignmentCommand(CRimboDoc& doc, const BibAssignmentDialog& runDialog);
/// The dialog the command "Attribution des dossards..." opens, installed at start-up.
void SetBibAssignmentDialog(BibAssignmentDialog dialog);
/// Command "Attribution des dossards...": through the installed dialog.
bool OnSetNumbers(CRimboDoc& doc);
