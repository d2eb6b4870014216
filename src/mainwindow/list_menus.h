#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "detections/doc_detection_commands.h"
#include "model/chrono.h"
#include "ui/menu.h"

class CCourse;
class CItem;
class CRimboDoc;
class CRunner;
class CTeam;

// The context menus of the main view's lists: built at run time from operation records, shown
// in return-command mode, the chosen record found again by its command id, then carried out on
// the objects selected at that moment.

/// One operation a context menu adds at run time: its text and its command id, 1124 plus the
/// operation's code.
class CMenuOp {
 public:
  static constexpr int32_t kFirstId = 1124;
  CMenuOp(std::string text, int32_t code) : m_strText(std::move(text)), m_nId(kFirstId + code) {}
  int32_t GetOperationIndex() const { return m_nId - kFirstId; }
  int32_t GetId() const { return m_nId; }
  std::string GetText() const { return m_strText; }

 private:
  std::string m_strText;
  int32_t m_nId;
};

/// Menu-item flags of AddMenuOp.
constexpr uint32_t kMenuOpEnabled = 0;
constexpr uint32_t kMenuOpGrayed = 1;

/// Appends an item (command id code + 1124, flags, text) to `menu` and its record to the
/// operation list. A code already in the list is refused (logged, nothing appended): null.
CMenuOp* AddMenuOp(std::vector<ui::MenuItem>& menu, uint32_t flags, int32_t code,
                   const std::string& text);
/// The first record of the operation list with that command id; null for 0 or none.
const CMenuOp* FindMenuOp(int32_t id);
/// Empties the operation list.
void ClearMenuOps();
/// Records in the operation list.
size_t GetMenuOpCount();

// Operation codes of the runner menu.
namespace runner_menu {
constexpr int32_t kEdit = 810;
constexpr int32_t kDelete = 811;
constexpr int32_t kDetections = 11;
constexpr int32_t kCorrectDetections = 913;
constexpr int32_t kInsertDetections = 19;
constexpr int32_t kRemoveTimes = 914;
constexpr int32_t kResetBib = 915;
constexpr int32_t kHandicap = 12;
constexpr int32_t kPenalty = 13;
constexpr int32_t kCopyHandicap = 14;
constexpr int32_t kSexFirst = 1;  ///< 1, 2, 3: sex code + 1
constexpr int32_t kCategoryFirst = 5000;
constexpr int32_t kMarkFirst = 4001;  ///< to 4018
constexpr int32_t kMarkLast = 4018;
constexpr int32_t kUserFieldFirst = 6000;  ///< + 1000 f + v
constexpr int32_t kUserFieldLast = 30999;
constexpr int32_t kUserFieldInput = 99;
constexpr int32_t kNoClub = 1010;
constexpr int32_t kNewClub = 1014;
constexpr int32_t kNoMarker = 2010;
constexpr int32_t kNewMarker = 2014;
constexpr int32_t kMarkerFromField = 32000;  ///< + f
constexpr int32_t kClubFirst = 32100;        ///< + j; markers follow at + c + 1 + j
constexpr int32_t kRaceFirst = 3015;         ///< + k
}  // namespace runner_menu

// Operation codes of the club menu.
namespace club_menu {
constexpr int32_t kEdit = 810;
constexpr int32_t kDelete = 811;
constexpr int32_t kInclude = 901;
constexpr int32_t kExclude = 902;
}  // namespace club_menu

// Operation codes of the race menu.
namespace race_menu {
constexpr int32_t kEdit = 810;
constexpr int32_t kDelete = 811;
constexpr int32_t kPodium = 150;
constexpr int32_t kAcceptDetections = 120;
constexpr int32_t kRefuseDetections = 121;
constexpr int32_t kAllowCreation = 220;
constexpr int32_t kForbidCreation = 221;
constexpr int32_t kRemoveAll = 4000;  ///< + 1 + k: detector k only
constexpr int32_t kExportAll = 5000;  ///< + 1 + k: detector k only
constexpr int32_t kRelayExport = 3001;
constexpr int32_t kChunkExport = 3002;
}  // namespace race_menu

/// The lists a runner menu offers, taken when it opens: clubs and markers sorted by name, the
/// races in document order; the licence types follow the last marker code.
struct RunnerMenuLists {
  std::vector<CTeam*> clubs;
  std::vector<CTeam*> markers;
  std::vector<CCourse*> races;
  /// Code of the first licence type.
  int32_t licenceFirst = 0;
};
RunnerMenuLists MakeRunnerMenuLists(const CRimboDoc& doc);

/// Builds the runner menu for `count` selected rows, `selection` being their runners, into
/// `menu` and the operation list. False when two items would share a code (logged): the menu
/// is then not to be shown.
bool BuildRunnerMenu(const CRimboDoc& doc, const std::vector<CRunner*>& selection, int32_t count,
                     const RunnerMenuLists& lists, ui::Menu& menu);
/// Builds the club menu for `count` selected rows.
bool BuildClubMenu(int32_t count, ui::Menu& menu);

/// What the insert-detections dialog gives back on OK.
struct InsertedDetections {
  std::string strDetector;
  CChrono time;
};
/// The insert-detections dialog over the bibs (in selection order): true on OK.
using InsertDetectionsDialog =
    std::function<bool(const std::vector<int32_t>& bibs, InsertedDetections& values)>;
/// The one-line value prompt: title and initial value; the value (blanks trimmed) on OK.
using ValuePrompt =
    std::function<std::optional<std::string>(const std::string& title, const std::string& value)>;

/// The dialogs the runner menu opens, installed at start-up by the layers that own them (tests
/// install doubles). An item whose dialog is missing is greyed.
struct RunnerMenuDialogs {
  InsertDetectionsDialog insertDetections;
  /// The value prompt of the user-field items that take a typed value.
  ValuePrompt valuePrompt;
  /// The detections of one runner (F2): true on OK, the edited passings given back.
  RunnerDetectionsDialog runnerDetections;
  /// The correction of the selected runners' detections: true on OK.
  std::function<bool(const DetectionCorrectionCounts&, DetectionCorrectionChoice&)>
      correctDetections;
  /// The handicap (or penalty, `penalty` true) dialog: true on OK.
  std::function<bool(HandicapDialogValues&, bool penalty)> handicap;
};
/// Replaces the installed dialogs.
void SetRunnerMenuDialogs(RunnerMenuDialogs dialogs);
RunnerMenuDialogs& GetRunnerMenuDialogs();

/// The lines of inserted detections: "AddDozClock(1 <detector> <bib> 1 <time>)", one a bib, in
/// the given order.
std::vector<std::string> FormatInsertedDetections(const std::vector<int32_t>& bibs,
                                                  const std::string& detector,
                                                  const CChrono& time);
/// Queues the lines for the detection-processing thread as lines carrying bibs, each reporting
/// its outcome (log and status line). False, nothing queued, when the detector id is refused
/// (`reason` says why).
bool QueueInsertedDetections(const std::vector<int32_t>& bibs, const std::string& detector,
                             const CChrono& time, std::string& reason);

/// The refusal of a race's detections: the race's name and scheduled refusal time shown; true
/// on OK, `later` receiving the time of "Plus tard, à :" (midnight included) or nothing for
/// "Maintenant", `okAt` the moment of OK.
using RaceRefusalDialog = std::function<bool(
    const std::string& race, const std::string& refusalTime, std::optional<CChrono>& later,
    std::chrono::system_clock::time_point& okAt)>;
/// Installed at start-up by the layer that owns the dialog (tests install a double); without
/// it the refusal item is greyed.
void SetRaceRefusalDialog(RaceRefusalDialog dialog);

/// Builds the race menu of `race` into `menu` and the operation list; false when two items
/// would share a code (logged).
bool BuildRaceMenu(const CCourse& race, ui::Menu& menu);

/// What the runner and club menus work on: the view's selection and rows.
class IListMenuTarget {
 public:
  virtual ~IListMenuTarget() = default;
  virtual int32_t GetSelectedCount() const = 0;
  virtual void GetSelectedObjects(std::vector<CItem*>& items) const = 0;
  virtual void SelectObjects(const std::vector<CItem*>& items) = 0;
  virtual void RemoveObjectRows(const std::vector<CItem*>& items) = 0;
  virtual void ReSort() = 0;
  virtual void Refresh(bool noRecompute) = 0;
  /// Redraws every row.
  virtual void RepaintList() = 0;
  /// Scrolls the first selected row into view.
  virtual void ShowFirstSelected() = 0;
  virtual void FocusList() = 0;
};

/// How a menu operation ended.
struct ListMenuOutcome {
  bool confirmed = false;  ///< asked and answered Yes, or nothing to ask
  bool applied = false;    ///< the operation changed (or handed on) something
  int32_t count = 0;       ///< objects the operation applied to
};

/// Carries out a runner-menu code on the selection of `target`: the confirmation first, the
/// dialogs and prompts before the competition lock, then the change under the lock
/// "TrackRunnerListMenu" and the closing sequence.
ListMenuOutcome ExecuteRunnerMenuOp(CRimboDoc& doc, IListMenuTarget& target, int32_t code,
                                    const std::string& text, const RunnerMenuLists& lists);
/// Carries out a club-menu code: one confirmation, then under "TrackTeamListMenu".
ListMenuOutcome ExecuteClubMenuOp(CRimboDoc& doc, IListMenuTarget& target, int32_t code,
                                  const std::string& text);

/// Carries out a race-menu code on `race`, the one selected race: the questions and dialogs
/// with the competition free, each change under the lock "TrackCourseListMenu" with the race
/// found again first.
ListMenuOutcome ExecuteRaceMenuOp(CRimboDoc& doc, IListMenuTarget& target, CCourse* race,
                                  int32_t code, const std::string& text);

/// Deletes the markers that no runner refers to; the list keeps the others in the order of the
/// first runner using each. The number deleted.
int32_t DeleteUnreferencedMarkers(const std::vector<std::unique_ptr<CRunner>>& runners,
                                  std::vector<std::unique_ptr<CTeam>>& markers);
