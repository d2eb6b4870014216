#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CCourse;
class CItem;
class CRimboDoc;
class CRunner;
class CTeam;

/// One item of the main window's race selector: a text and its race (null for "all races").
struct RaceSelectorItem {
  std::string text;
  CCourse* race = nullptr;
};

/// What the document asks of the main window, its list view and the servers. The window layer
/// installs one; without it the document works on its data alone (no view, no selector, no
/// connected clients). Every call comes on the user-interface thread but SetStatusText, which
/// a ranking run by a worker thread calls too.
class IDocumentWindows {
 public:
  virtual ~IDocumentWindows() = default;

  // The main list view.
  virtual bool HasMainView() const { return false; }
  /// The kind of rows the view shows: 0 runners, 1 races, 2 teams.
  virtual int32_t GetViewType() const { return 0; }
  /// Empties the list, re-ranks unless told not to, and fills it again.
  virtual void RefreshView(bool /*noRecompute*/) {}
  /// Inserts the row of a new object when the race filter lets it in.
  virtual void AddItemRow(CItem& /*item*/) {}
  virtual void RemoveItemRow(CItem& /*item*/) {}
  virtual void RemoveItemRows(const std::vector<CItem*>& /*items*/) {}
  /// Rows of the list, and how many of them are selected.
  virtual int32_t GetRowCount() const { return 0; }
  virtual int32_t GetSelectedCount() const { return 0; }
  /// Appends the selected objects in row order; the item kind of the first, 0 for none.
  virtual int32_t GetSelectedItems(std::vector<CItem*>& /*items*/) { return 0; }
  virtual void SelectItems(const std::vector<CItem*>& /*items*/) {}
  /// Sorts the list again by its current column and direction.
  virtual void ReSortList() {}
  /// Appends the object of every row, in row order.
  virtual void GetRowItems(std::vector<CItem*>& /*items*/) {}
  /// The column the list is sorted by (-1: none), and whether the order is ascending.
  virtual int32_t GetSortColumn() const { return -1; }
  virtual bool IsSortAscending() const { return true; }
  /// Gives the keyboard focus back to the list.
  virtual void FocusList() {}
  /// Re-ranks and refreshes the list once `delayMs` have passed without another restart.
  virtual void RestartRecomputeTimer(int32_t /*delayMs*/) {}
  /// The object's row is redrawn at the view's next update.
  virtual void MarkItemChanged(CItem& /*item*/) {}

  // The main window.
  virtual bool HasRaceSelector() const { return false; }
  /// Replaces the selector's items and selects one (an index into `items`).
  virtual void FillRaceSelector(const std::vector<RaceSelectorItem>& /*items*/,
                                int32_t /*selected*/) {}
  virtual void AddRaceToSelector(const RaceSelectorItem& /*item*/) {}
  /// The race of the selector's current item; null for "all races".
  virtual CCourse* GetSelectedRace() const { return nullptr; }
  /// Status line text; empty puts the default text back. Any thread: a worker's text is queued.
  virtual void SetStatusText(const std::string& /*text*/) {}
  virtual void SetPrintSplitTimesMenuText(const std::string& /*text*/) {}
  /// The server information window, shown without taking the focus.
  virtual void ShowServerInfo() {}
  /// Posts a menu command to the main window.
  virtual void PostCommand(int32_t /*command*/) {}

  // The servers.
  /// Connected detection clients plus connected result monitors.
  virtual int32_t CountConnectedClients() const { return 0; }
  /// Program information and race clocks to the connected clients after a file was opened.
  virtual void BroadcastCompetitionInfo() {}
};

/// The dialogs through which the document creates and edits objects. The dialog layer installs
/// them; without them every dialog counts as cancelled.
class IObjectDialogs {
 public:
  virtual ~IObjectDialogs() = default;

  /// The runner dialog on `runner`, or on a new runner (null) proposed in `defaultRace`; a new
  /// runner is inserted by the dialog itself. True on OK.
  virtual bool EditRunner(CRimboDoc& /*doc*/, CRunner* /*runner*/, CCourse* /*defaultRace*/) {
    return false;
  }
  /// The race dialog; `detectorsChanged` tells whether its detectors were edited. True on OK.
  virtual bool EditRace(CRimboDoc& /*doc*/, CCourse& /*race*/, bool& /*detectorsChanged*/) {
    return false;
  }
  /// The club dialog. True on OK.
  virtual bool EditTeam(CRimboDoc& /*doc*/, CTeam& /*team*/) { return false; }
  /// The marker name dialog: the name entered, nothing on Cancel.
  virtual std::optional<std::string> AskMarkerName() { return std::nullopt; }
  /// The competition settings.
  virtual void EditCompetitionSettings(CRimboDoc& /*doc*/) {}
  /// Shift+Ctrl on a runner: its race start and time.
  virtual void ShowRunnerStartAndTime(CRimboDoc& /*doc*/, CRunner& /*runner*/) {}
  /// Ctrl on a runner: its detections.
  virtual void EditRunnerDetections(CRimboDoc& /*doc*/, CRunner& /*runner*/) {}
  /// The race chooser, single choice among `races`, `preselected` (may be null) chosen first:
  /// the race chosen (null: none chosen), nothing on Cancel.
  virtual std::optional<CCourse*> SelectRace(CRimboDoc& /*doc*/,
                                             const std::vector<CCourse*>& /*races*/,
                                             CCourse* /*preselected*/) {
    return std::nullopt;
  }
  /// The timed-section dialog of a race: edits the section its results are computed on. True
  /// on OK.
  virtual bool EditTimedSection(CRimboDoc& /*doc*/, CCourse& /*race*/) { return false; }
};
