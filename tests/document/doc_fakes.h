#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document/document_host.h"
#include "model/item.h"
#include "services/doc_locker.h"
#include "ui/headless/headless_backend.h"

namespace doctest {

/// The main window and view as a test sees them: what the document asked of them.
class FakeWindows : public IDocumentWindows {
 public:
  bool HasMainView() const override { return view; }
  int32_t GetViewType() const override { return viewType; }
  // One entry is added per call, so a test can check both the number of refreshes and the flag
  // given with them.
  void RefreshView(bool noRecompute) override { refreshes.push_back(noRecompute); }
  void AddItemRow(CItem& item) override { addedRows.push_back(&item); }
  void RemoveItemRow(CItem& item) override { removedRows.push_back(&item); }
  // Goes into the same list as single removals, so a test sees the rows removed whichever call was
  // used.
  void RemoveItemRows(const std::vector<CItem*>& items) override {
    removedRows.insert(removedRows.end(), items.begin(), items.end());
  }
  // Appends to the caller's vector without clearing it. The kind returned is that of the first
  // item, so a mixed selection reports just that one; an empty selection gives 0.
  int32_t GetSelectedItems(std::vector<CItem*>& items) override {
    items.insert(items.end(), selection.begin(), selection.end());
    return selection.empty() ? 0 : selection.front()->GetItemKind();
  }
  // Kept apart from `selection`: what the document selects here does not come back from
  // GetSelectedItems.
  void SelectItems(const std::vector<CItem*>& items) override { selected = items; }
  void ReSortList() override { ++resorts; }
  bool HasRaceSelector() const override { return selector; }
  void FillRaceSelector(const std::vector<RaceSelectorItem>& items, int32_t index) override {
    selectorItems = items;
    selectorIndex = index;
  }
  void AddRaceToSelector(const RaceSelectorItem& item) override { selectorItems.push_back(item); }
  // Gives null for no selection (-1), for an index past the end, and for an entry whose race is
  // null, such as an "all races" line. The sign is tested before the cast, since -1 as size_t
  // would be a huge index.
  CCourse* GetSelectedRace() const override {
    if (selectorIndex < 0 || selectorIndex >= static_cast<int32_t>(selectorItems.size()))
      return nullptr;
    return selectorItems[static_cast<size_t>(selectorIndex)].race;
  }
  void SetStatusText(const std::string& text) override { statuses.push_back(text); }
  void SetPrintSplitTimesMenuText(const std::string& text) override { splitMenuText = text; }
  void ShowServerInfo() override { ++serverInfoShown; }
  // The command is noted and not run; a test that needs its effect has to call it itself.
  void PostCommand(int32_t command) override { commands.push_back(command); }
  int32_t CountConnectedClients() const override { return clients; }
  void BroadcastCompetitionInfo() override { ++broadcasts; }

  bool view = true;
  int32_t viewType = 0;
  bool selector = true;
  int32_t clients = 0;
  std::vector<bool> refreshes;
  std::vector<CItem*> addedRows;
  std::vector<CItem*> removedRows;
  std::vector<CItem*> selection;
  std::vector<CItem*> selected;
  int resorts = 0;
  std::vector<RaceSelectorItem> selectorItems;
  int32_t selectorIndex = -1;
  std::vector<std::string> statuses;
  std::string splitMenuText;
  int serverInfoShown = 0;
  std::vector<int32_t> commands;
  int broadcasts = 0;
};

/// Dialogs played by the test: each answer is a function run on the object.
class FakeDialogs : public IObjectDialogs {
 public:
  // The call is noted before the answer runs, so it shows even when no answer is set, which counts
  // as Cancel.
  bool EditRunner(CRimboDoc& /*doc*/, CRunner* runner, CCourse* defaultRace) override {
    ++runnerDialogs;
    lastDefaultRace = defaultRace;
    return runnerAnswer ? runnerAnswer(runner) : false;
  }
  // The flag is written before the answer runs and whatever it returns, so a cancelled dialog can
  // report changed detectors too.
  bool EditRace(CRimboDoc& /*doc*/, CCourse& race, bool& detectorsChanged) override {
    detectorsChanged = raceDetectorsChanged;
    return raceAnswer ? raceAnswer(race) : false;
  }
  bool EditTeam(CRimboDoc& /*doc*/, CTeam& team) override {
    return teamAnswer ? teamAnswer(team) : false;
  }
  std::optional<std::string> AskMarkerName() override { return markerName; }

  std::function<bool(CRunner*)> runnerAnswer;
  std::function<bool(CCourse&)> raceAnswer;
  bool raceDetectorsChanged = false;
  std::function<bool(CTeam&)> teamAnswer;
  std::optional<std::string> markerName;
  int runnerDialogs = 0;
  CCourse* lastDefaultRace = nullptr;
};

/// A window system without a display that also notes whether the competition lock was held
/// while each question was on screen.
class LockWatchingBackend : public ui::headless::HeadlessBackend {
 public:
  int MessageBox(ui::Window* owner, const std::string& text, const std::string& caption,
                 uint32_t style) override {
    // Read before the base class takes the question, so the entry shows the lock as it stood when
    // the question came up.
    lockHeldDuringQuestion.push_back(GetDocLockHolder().has_value());
    return HeadlessBackend::MessageBox(owner, text, caption, style);
  }
  // The program's own message box is a modal dialog.
  int RunModal(ui::Dialog& dlg, ui::Window* parent) override {
    lockHeldDuringQuestion.push_back(GetDocLockHolder().has_value());
    return HeadlessBackend::RunModal(dlg, parent);
  }
  // In the order of the questions, message boxes and modal dialogs together.
  std::vector<bool> lockHeldDuringQuestion;
};

}  // namespace doctest
