#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/interm_desc.h"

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
  /// Switches the view to a kind of rows and fills it.
  virtual void RefillList(int32_t /*viewType*/) {}
  /// Inserts the row of a new object when the race filter lets it in.
  virtual void AddItemRow(CItem& /*item*/) {}
  virtual void RemoveItemRow(CItem& /*item*/) {}
  virtual void RemoveItemRows(const std::vector<CItem*>& /*items*/) {}
  /// Rows of the list, and how many of them are selected.
  virtual int32_t GetRowCount() const { return 0; }
  virtual int32_t GetSelectedCount() const { return 0; }
  /// Appends the selected objects in row order; the item kind of the first, 0 for none (a
  /// runner's kind is 0 too: an empty selection shows in `items`, never in the answer).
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

/// What the race chooser offers and gives back.
struct RaceChoice {
  /// A first line "<Toutes les courses>" that stands for every race (a null race).
  bool allRacesEntry = false;
  /// Several races may be chosen (`selected`), else one (`chosen`).
  bool multiple = false;
  /// Single choice. In: the race shown chosen (null: the all-races line, else the first
  /// line). Out: the race chosen; null when none was or the all-races line was.
  CCourse* chosen = nullptr;
  /// Multiple choice. In: the races shown chosen; the chooser empties the list as it reads
  /// them. Out after OK: the races chosen, in the order of the list.
  std::vector<CCourse*> selected;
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
  /// The race dialog; `detectorsChanged` tells whether its detectors were edited: the document
  /// then offers the race's runners the passings their former detectors refused. True on OK.
  virtual bool EditRace(CRimboDoc& /*doc*/, CCourse& /*race*/, bool& /*detectorsChanged*/) {
    return false;
  }
  /// The club dialog. True on OK.
  virtual bool EditTeam(CRimboDoc& /*doc*/, CTeam& /*team*/) { return false; }
  /// The marker name dialog: the name entered, nothing on Cancel.
  virtual std::optional<std::string> AskMarkerName() { return std::nullopt; }
  /// Shift+Ctrl on a runner: its race start and time.
  virtual void ShowRunnerStartAndTime(CRimboDoc& /*doc*/, CRunner& /*runner*/) {}
  /// Ctrl on a runner: its detections.
  virtual void EditRunnerDetections(CRimboDoc& /*doc*/, CRunner& /*runner*/) {}
  /// The one-line text prompt under `title`, starting from `value`, the typed characters masked
  /// with `password`: the text typed without blanks around it, nothing on Cancel.
  virtual std::optional<std::string> AskText(const std::string& /*title*/, const std::string& /*value*/,
                                             bool /*password*/) {
    return std::nullopt;
  }
  /// The race chooser ("Sélection de course") over `races`, in their order; true on OK, false
  /// on Cancel (the caller abandons its command).
  virtual bool SelectRace(CRimboDoc& /*doc*/, const std::vector<CCourse*>& /*races*/,
                          RaceChoice& /*choice*/) {
    return false;
  }
  /// The race chooser with an organisation: one race as SelectRace in single choice, and in
  /// `organisation` the name chosen among the competition's organisations or typed.
  virtual bool SelectRaceAndMarker(CRimboDoc& /*doc*/, const std::vector<CCourse*>& /*races*/,
                                   RaceChoice& /*choice*/, std::string& /*organisation*/) {
    return false;
  }
  /// The timed-section dialog of a race: the section its results are to be computed on,
  /// nothing on Cancel. The dialog leaves the race as it is: detections read the section, so
  /// the caller writes it with the competition held.
  virtual std::optional<CIntermDesc> EditTimedSection(CRimboDoc& /*doc*/, const CCourse& /*race*/) {
    return std::nullopt;
  }
};
