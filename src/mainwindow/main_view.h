#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/document_host.h"
#include "mainwindow/app_list_ctrl.h"
#include "mainwindow/list_menus.h"
#include "mainwindow/main_view_columns.h"
#include "mainwindow/view_timers.h"
#include "printing/print_frame.h"

class CItem;
class CMainFrame;
class CRimboDoc;
namespace ui {
class Frame;
}

// Commands of the main view.
constexpr int32_t ID_VIEW_RUNNERS = 32771;      ///< "Voir > Coureurs"
constexpr int32_t ID_VIEW_RACES = 32772;        ///< "Voir > Courses"
constexpr int32_t ID_VIEW_CLUBS = 32773;        ///< "Voir > Club"
constexpr int32_t ID_VIEW_REFRESH = 32108;      ///< "Voir > Actualiser", F5
constexpr int32_t ID_SELECT_ALL_ITEMS = 33908;  ///< Ctrl+A, in no visible menu
constexpr int32_t ID_NEXT_RUNNER_IN_ERROR = 32110;      ///< Ctrl+F8
constexpr int32_t ID_PREVIOUS_RUNNER_IN_ERROR = 32111;  ///< Ctrl+F7
constexpr int32_t ID_VIEW_LIST_TOP = 33800;                  ///< "Voir > Voir le haut de liste"
constexpr int32_t ID_VIEW_LIST_BOTTOM = 33801;               ///< "Voir > Voir le bas de liste"
constexpr int32_t ID_SELECT_CATEGORY_PODIUMS = 33941;   ///< Ctrl+Shift+A, in no visible menu

/// The one view of the main window: the open competition as a list of runners, races or clubs
/// in the window's client list. It keeps the rows current when the document and the detection
/// threads change objects, finds runners, and keeps each list's layout in the settings. It is
/// what the document knows of the windows (installed with CRimboDoc::SetWindows).
class CRimboView : public IDocumentWindows, public IViewTimerHost, public IListMenuTarget {
 public:
  static constexpr int32_t kListId = 150;
  /// Timers: marked rows repainted every second; the one-shot re-ranking.
  static constexpr uint32_t kRowRepaintTimer = CViewTimers::kRacePassTimer;
  static constexpr uint32_t kRecomputeTimer = CViewTimers::kRecomputeTimer;
  /// Settings section of the saved layouts.
  static constexpr const char* kLayoutSection = "ListCtrl-20261008";
  /// Longest text of the status line.
  static constexpr size_t kMaxStatusText = 255;

  /// Takes the frame's client list (the frame outlives the view) and installs itself as the
  /// current document's windows.
  explicit CRimboView(ui::Frame& frame);
  ~CRimboView() override;
  CRimboView(const CRimboView&) = delete;
  CRimboView& operator=(const CRimboView&) = delete;

  /// The first update: fills the list with re-ranking; the first of the process installs the
  /// keypad capture.
  void OnInitialUpdate();
  /// Runs the initial update once the window system has shown the frame (a posted call).
  void PostInitialUpdate();
  /// A command of the menus and accelerators; true when it is the view's.
  bool OnCommand(int32_t id);
  /// Ticks the entry of the list shown.
  void UpdateCommandUI();
  /// Enables the list's navigation commands by their rules: as a menu opens and before a command
  /// runs from its item or key.
  void UpdateNavigationCommands();
  /// The same after a change of the selection or of the list, without the search for a runner in
  /// error over the whole list: the two error commands are enabled where a search may find one
  /// (the runner list, one row selected). The exact answer comes when a menu opens or before the
  /// key runs, so nothing greyed wrongly is ever seen, and a keystroke in a list of 60,000
  /// runners does not pay for the search.
  void UpdateNavigationCommandsForSelection();
  /// One update of the commands' states begins or ends. Within it the search for a runner in
  /// error answers once for each direction: the menus' rules, then the navigation commands, take
  /// the same answer, where a detection that came in between would otherwise start a second
  /// search through every runner.
  /// The pass begins with the competition free: the changes the detections made to runners are
  /// applied to the kept answers, and any search still due runs then, in short holds of the lock
  /// with the detections let in between, so that the rules read under the pass's hold find their
  /// answer ready.
  void BeginCommandPass();
  void EndCommandPass() { m_bInCommandPass = false; }

  // Context menus.
  /// The menu of the list shown, opened at a screen point (the right click's).
  void TrackListMenu(platform::Point at);
  void TrackRunnerListMenu(platform::Point at);
  void TrackTeamListMenu(platform::Point at);
  /// The menu of the one selected race; nothing for any other number of selected rows.
  void TrackCourseListMenu(platform::Point at);

  // Navigation.
  /// The next (previous) runner whose detections do not fit its race, from the one selected
  /// row: selected alone with a balloon naming the fault.
  void OnNextDozRunnerInError();
  void OnPreviousDozRunnerInError();
  /// Whether the commands above would find a runner; the answer is kept for the selected row
  /// and the rows, and each runner's own answer is kept until that runner changes (a detection
  /// tells which one), so that repeated updates look at no runner but the changed ones. Asked
  /// while the competition is held, a question without a kept answer gets "where a search may
  /// find one" (the runner list, one row selected): no search runs inside a hold.
  bool OnUpdateNextDozRunnerInError();
  bool OnUpdatePreviousDozRunnerInError();
  /// How many times the commands' updates checked a runner's detections since the view was made
  /// (the tests and benches watch that a re-ranking does not have every runner checked again).
  uint64_t GetDetectionChecksMade() const { return m_nChecksMade; }
  void OnViewListTop();
  void OnViewListBottom();
  /// Selects the runners ranked 1 to 3 of their category (after a refresh), and only them.
  void OnSelectCategoryPodiums();
  /// Changes whenever rows or the runners' data may have changed.
  uint64_t GetDataVersion() const;

  CAppListCtrl& GetListCtrl() { return m_list; }
  /// The print frame of the view's lists, set to the current competition.
  CPrintFrame& GetPrintFrame();
  const CAppListCtrl& GetListCtrl() const { return m_list; }

  // Rows.
  /// Adds the row of a new object, sorted into place and selected alone; -1 when the race
  /// filter keeps it out.
  int32_t InsertObjectRow(CItem& item);
  /// Removes the object's row and selects the row that takes its place.
  void RemoveObjectRow(CItem& item);
  /// Removes the rows of many objects in one pass over the rows.
  void RemoveObjectRows(const std::vector<CItem*>& items) override;
  /// The item of the selected row when exactly one is selected; else null.
  CItem* GetSelectedObject() const;
  /// Appends the items of the selected rows, in row order.
  void GetSelectedObjects(std::vector<CItem*>& items) const override;
  /// Selects the rows of exactly these items.
  void SelectObjects(const std::vector<CItem*>& items) override;
  int32_t GetSelectedCount() const override;
  int32_t GetRowCount() const override { return m_list.GetRowCount(); }
  void DeleteAllRows();
  /// Selects (with the focus) or deselects a row; -1: every row.
  void SelectRow(int32_t row, bool select);
  void SelectAllRows();

  // Filling.
  /// Re-ranks the competition unless told not to, then refills the list shown.
  void Refresh(bool noRecompute) override;
  /// Fills the rows of the list shown, then selects `select`'s row (row 0 without it).
  void FillList(CItem* select);
  /// Switches to a list and fills it.
  void RefillList(int32_t viewType) override;
  /// Rebuilds the columns of a list, its saved layout applied.
  void BuildColumns(int32_t viewType);
  /// Saves the layout of the list shown.
  void SaveColumnsState();
  void ReSort() override;
  /// Redraws every row.
  void RepaintList() override;
  void ShowFirstSelected() override;
  int32_t GetViewType() const override { return m_nViewType; }
  /// The sort column's id, -1 when unsorted.
  int32_t GetSortColumn(bool& ascending) const { return m_list.GetSortColumn(ascending); }
  /// The race filter changed: the list is filled again for it.
  void OnCbCourseChange();

  // From other threads.
  /// Asks the user-interface thread to add the row of a runner a worker created: the runner is
  /// looked up again there, under the competition lock. Any thread.
  void PostUpdateItem(CItem* item);
  /// The runner search of the runner list, run on the user-interface thread. Any thread.
  void PostFindRunner(std::string text, bool forward);
  /// The search itself: the next runner whose bib (text of digits) or last name (its
  /// beginning) matches, from the selected row on, wrapping once.
  void OnFindRunner(const std::string& text, bool forward);
  /// A balloon over the first selected row (else at the pointer).
  void ShowListBalloon(const std::string& title, int iconId, int stringId,
                       const std::string& defaultText, uint32_t timeoutMs);

  // IDocumentWindows: the list.
  bool HasMainView() const override { return true; }
  void RefreshView(bool noRecompute) override { Refresh(noRecompute); }
  void AddItemRow(CItem& item) override;
  void RemoveItemRow(CItem& item) override { RemoveObjectRow(item); }
  void RemoveItemRows(const std::vector<CItem*>& items) override { RemoveObjectRows(items); }
  int32_t GetSelectedItems(std::vector<CItem*>& items) override;
  void SelectItems(const std::vector<CItem*>& items) override { SelectObjects(items); }
  void ReSortList() override { ReSort(); }
  void GetRowItems(std::vector<CItem*>& items) override;
  int32_t GetSortColumn() const override;
  bool IsSortAscending() const override;
  void FocusList() override;
  void RestartRecomputeTimer(int32_t delayMs) override;
  void MarkItemChanged(CItem& item) override;

  /// The race the runner list is limited to (null: all races), as the main window's race
  /// filter box sets it.
  void SetRaceFilter(CCourse* race) { m_pRaceFilter = race; }

  // IDocumentWindows: the main window's parts.
  bool HasRaceSelector() const override;
  void FillRaceSelector(const std::vector<RaceSelectorItem>& items, int32_t selected) override;
  void AddRaceToSelector(const RaceSelectorItem& item) override;
  CCourse* GetSelectedRace() const override;
  void SetStatusText(const std::string& text) override;
  /// The main window names the split-times print from the competition: its menu is made again.
  void SetPrintSplitTimesMenuText(const std::string& text) override;
  void ShowServerInfo() override;
  void PostCommand(int32_t command) override;
  int32_t CountConnectedClients() const override;
  void BroadcastCompetitionInfo() override;

  /// The 1 s pass: scheduled refusals of the races, then the rows a detection changed.
  void OnRowRepaintTimer();
  CViewTimers& GetTimers() { return m_timers; }

  // IViewTimerHost.
  /// Repaints the rows on screen whose runners a detection changed.
  void RepaintMarkedRows() override;
  void RedrawVisibleRows() override;
  void InvalidateView() override;
  void ShowStatusText(const std::string& text) override;
  void UpdateStatusPanes() override;

 private:
  CRimboDoc* GetDocument() const;
  /// The main window when this view is its view; null otherwise.
  CMainFrame* MainFrame() const;
  CItem* RowItem(int32_t row) const;
  /// Selects one row alone, focused and scrolled into view.
  void SelectOnly(int32_t row);
  /// Adds the row of the runner a worker announced, when it still exists and has none.
  void OnUpdateItem(const CItem* item, int32_t bib);
  void OnListSelectionChanged();
  /// Names the object menu (the menu bar's third) after the list shown.
  void RenameObjectMenu(int32_t viewType);
  void OnListDoubleClick();
  /// The row of the next (previous) runner with detection errors from the one selected row;
  /// -1 when none or when the rule does not apply. `reason` receives its check text.
  int32_t FindRunnerInError(bool forward, std::string& reason) const;
  bool CachedRunnerInError(bool forward);
  /// Whether a runner after (before) the only selected row is in error, through the runners'
  /// answers kept; the others are checked in short holds of the lock. Never inside a hold.
  bool HasRunnerInError(bool forward);
  /// Brings the runners' kept answers up to date: those a detection changed are checked again
  /// (a short hold); all are dropped after an edit, a command that changes many runners, a race
  /// started or re-timed, or a runner added or removed. User-interface thread, in a hold or not.
  void ApplyRunnerChanges();
  void GoToRunnerInError(bool forward);
  /// Shows a built menu at the click; true with the chosen operation's code and text.
  bool ChooseMenuOp(const ui::Menu& menu, bool built, platform::Point at, int32_t& code,
                    std::string& text);
  void ShowRowBalloon(int32_t row, const std::string& text);
  /// The runners' data may have changed (and with it the rows).
  void BumpDataVersion() {
    ++m_nDataVersion;
    ++m_nRowsVersion;
    ++m_nRunnerDataVersion;
  }
  /// The rows changed (a fill for another race or list), not the runners.
  void BumpRowsVersion() {
    ++m_nDataVersion;
    ++m_nRowsVersion;
  }
  /// Changes whenever the runners' data may have changed.
  uint64_t GetRunnerDataVersion() const;

  ui::Frame& m_frame;
  CAppListCtrl m_list;
  CPrintFrame m_printFrame;
  int32_t m_nViewType = kViewRunners;
  bool m_bShowHandicap = true;
  bool m_bShowMarker = true;
  CCourse* m_pRaceFilter = nullptr;
  std::mutex m_markMutex;
  std::unordered_set<const CItem*> m_marked;  // under m_markMutex
  // The runners a detection changed since their kept answers were last brought up to date.
  std::unordered_set<const CItem*> m_errorChanged;  // under m_markMutex
  std::atomic<uint64_t> m_nDataVersion{0};
  std::atomic<uint64_t> m_nRunnerDataVersion{0};
  // The rows' own changes (fills, sorts, rows added or removed), not a detection's changes.
  std::atomic<uint64_t> m_nRowsVersion{0};
  // Change whenever a runner's kept answer turns to an error (to none), or the answers are
  // dropped: a search that found a runner in error holds until an error goes, one that found
  // none until an error comes.
  uint64_t m_nErrorsCome = 0;
  uint64_t m_nErrorsGone = 0;
  // The races' starts and detectors, and the runner list, as the kept answers were checked.
  uint64_t m_nRaceSignature = 0;
  // The last answers of the detection-error updates (forward, backward) and what they held for.
  struct ErrorSearchCache {
    bool valid = false;
    int32_t viewType = -1;
    int32_t row = -1;
    int32_t rows = -1;
    uint64_t rowsVersion = 0;
    uint64_t errorsCome = 0;
    uint64_t errorsGone = 0;
    uint64_t pass = 0;
    bool found = false;
  };
  ErrorSearchCache m_errorCache[2];
  uint64_t m_nCommandPass = 0;
  bool m_bInCommandPass = false;
  // Whether each runner looked at is in error, for one version of the runners' data: the answer
  // belongs to the runner, not to its row, so a sort, a fill for another race, a page down or
  // another selected row look through runners checked already without checking them again
  // (opening a file selects twice over 60,000 rows; every header click reorders them all).
  // An open-addressed table of the runners' addresses, a power of two long, never over half
  // full.
  struct CheckedItem {
    const CItem* item = nullptr;
    bool error = false;
  };
  std::vector<CheckedItem> m_checkedItems;
  size_t m_checkedCount = 0;
  uint64_t m_checkedVersion = 0;
  uint64_t m_nChecksMade = 0;
  /// The runner's place in the table; a new place has `item` set and `added` true.
  CheckedItem& CheckedSlot(const CItem* item, bool& added);
  /// The runner's place in the table when it has one; else null.
  CheckedItem* FindCheckedSlot(const CItem* item);
  CViewTimers m_timers;  // last: its timers stop before the members they use go
};

/// The main view while it exists; null otherwise.
extern CRimboView* g_pMainView;

/// The status line's first pane: set at once on the user-interface thread (cut to 255
/// characters, the idle text when empty); a worker's text is shown by a posted call ("Okay"
/// when empty). Nothing without a main window. Any thread.
void SetStatusText(const std::string& text);
void ResetStatusText();
void SetStatusTextFromId(int id);
