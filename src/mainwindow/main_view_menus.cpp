// The main view's context menus and its navigation commands.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "controls/balloon_help.h"
#include "detections/detection_commands.h"
#include "detections/servers.h"
#include "document/rimbo_doc.h"
#include "mainwindow/list_menus.h"
#include "mainwindow/main_view.h"
#include "model/chrono.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/item.h"
#include "model/runner.h"
#include "services/doc_lock_rules.h"
#include "services/doc_locker.h"
#include "ui/frame.h"
#include "ui/services.h"

namespace {

constexpr uint32_t kErrorBalloonMs = 500;

// A menu is shown a little below and to the right of the click.
platform::Point MenuPoint(platform::Point at) { return {at.x + 4, at.y + 5}; }

}  // namespace

// --- Context menus -------------------------------------------------------------------------

void CRimboView::TrackListMenu(platform::Point at) {
  switch (m_nViewType) {
    case kViewRunners:
      TrackRunnerListMenu(at);
      break;
    case kViewRaces:
      TrackCourseListMenu(at);
      break;
    case kViewClubs:
      TrackTeamListMenu(at);
      break;
    default:
      break;
  }
}

bool CRimboView::ChooseMenuOp(const ui::Menu& menu, bool built, platform::Point at,
                              int32_t& code, std::string& text) {
  // Tracked in return-command mode; the record is found again by the command id, read, and the
  // operation list emptied whatever the answer.
  const CMenuOp* op = built ? FindMenuOp(ui::TrackPopupMenu(menu, MenuPoint(at), &m_frame)) : nullptr;
  if (op != nullptr) {
    code = op->GetOperationIndex();
    text = op->GetText();
  }
  ClearMenuOps();
  if (op == nullptr) FocusList();
  return op != nullptr;
}

void CRimboView::TrackRunnerListMenu(platform::Point at) {
  CRimboDoc* doc = GetDocument();
  if (doc == nullptr) return;
  ClearMenuOps();
  ui::Menu menu;
  RunnerMenuLists lists;
  bool built = false;
  {
    // The lists and the selected runners are read as one state.
    CDocLocker lock("TrackRunnerListMenu");
    std::vector<CItem*> items;
    GetSelectedObjects(items);
    std::vector<CRunner*> selection;
    for (CItem* item : items)
      if (item->GetItemKind() == CItem::kRunner) selection.push_back(static_cast<CRunner*>(item));
    lists = MakeRunnerMenuLists(*doc);
    built = BuildRunnerMenu(*doc, selection, GetSelectedCount(), lists, menu);
  }
  int32_t code = 0;
  std::string text;
  if (!ChooseMenuOp(menu, built, at, code, text)) return;
  static_cast<void>(ExecuteRunnerMenuOp(*doc, *this, code, text, lists));
  BumpDataVersion();
  UpdateNavigationCommandsForSelection();
  FocusList();
}

void CRimboView::TrackTeamListMenu(platform::Point at) {
  CRimboDoc* doc = GetDocument();
  if (doc == nullptr) return;
  ClearMenuOps();
  ui::Menu menu;
  const bool built = BuildClubMenu(GetSelectedCount(), menu);
  int32_t code = 0;
  std::string text;
  if (!ChooseMenuOp(menu, built, at, code, text)) return;
  static_cast<void>(ExecuteClubMenuOp(*doc, *this, code, text));
  BumpDataVersion();
  FocusList();
}

void CRimboView::TrackCourseListMenu(platform::Point at) {
  CRimboDoc* doc = GetDocument();
  if (doc == nullptr || GetSelectedCount() != 1) return;
  ClearMenuOps();
  ui::Menu menu;
  CCourse* race = nullptr;
  bool built = false;
  {
    CDocLocker lock("TrackCourseListMenu");
    CItem* item = GetSelectedObject();
    if (item != nullptr && item->GetItemKind() == CItem::kRace) {
      race = static_cast<CCourse*>(item);
      built = BuildRaceMenu(*race, menu);
    }
  }
  if (race == nullptr) return;
  int32_t code = 0;
  std::string text;
  if (!ChooseMenuOp(menu, built, at, code, text)) return;
  static_cast<void>(ExecuteRaceMenuOp(*doc, *this, race, code, text));
  BumpDataVersion();
  FocusList();
}

// --- Navigation ----------------------------------------------------------------------------

uint64_t CRimboView::GetDataVersion() const {
  // Detections change runners on their own thread: their count is part of the version.
  return m_nDataVersion.load() + static_cast<uint64_t>(GetProcessedDetectionCommandCount());
}

int32_t CRimboView::FindRunnerInError(bool forward, std::string& reason) const {
  reason.clear();
  if (m_nViewType != kViewRunners || GetSelectedCount() != 1) return -1;
  const int32_t count = m_list.GetRowCount();
  const int32_t selected = m_list.GetFirstSelectedRow();
  const int32_t step = forward ? 1 : -1;
  for (int32_t row = selected + step; row >= 0 && row < count; row += step) {
    const CItem* item = RowItem(row);
    if (item == nullptr || item->GetItemKind() != CItem::kRunner) continue;
    if (static_cast<const CRunner*>(item)->CheckDetections(reason) != 0) return row;
  }
  reason.clear();
  return -1;
}

bool CRimboView::CachedRunnerInError(bool forward) {
  ApplyRunnerChanges();
  ErrorSearchCache& cache = m_errorCache[forward ? 0 : 1];
  const int32_t row = GetSelectedCount() == 1 ? m_list.GetFirstSelectedRow() : -1;
  const int32_t rows = m_list.GetRowCount();
  const uint64_t rowsVersion = m_nRowsVersion.load();
  const bool samePass = m_bInCommandPass && cache.pass == m_nCommandPass;
  const bool sameErrors =
      cache.found ? cache.errorsGone == m_nErrorsGone : cache.errorsCome == m_nErrorsCome;
  if (cache.valid && cache.viewType == m_nViewType && cache.row == row && cache.rows == rows &&
      ((cache.rowsVersion == rowsVersion && sameErrors) || samePass)) {
    return cache.found;
  }
  const bool searchable = m_nViewType == kViewRunners && row >= 0;
  // Inside a hold the search would keep the detections out for all of it: the command stays
  // enabled where a search may find a runner, and the search runs at the next pass.
  if (searchable && HoldsDocLock()) return true;
  const bool found = searchable && HasRunnerInError(forward);
  cache = {true,         m_nViewType,   row,
           rows,         rowsVersion,   m_nErrorsCome,
           m_nErrorsGone, m_bInCommandPass ? m_nCommandPass : 0, found};
  return found;
}

void CRimboView::BeginCommandPass() {
  ++m_nCommandPass;
  m_bInCommandPass = true;
  if (HoldsDocLock()) return;
  static_cast<void>(CachedRunnerInError(true));
  static_cast<void>(CachedRunnerInError(false));
}

uint64_t CRimboView::GetRunnerDataVersion() const {
  return m_nRunnerDataVersion.load() +
         static_cast<uint64_t>(GetCompetitionWideDetectionChangeCount());
}

namespace {

// What a runner's check reads beyond the runner: its race's start and detectors; and the
// runner list, whose length and place change when runners come or go or another file is open.
uint64_t RaceSignature(const CRimboDoc& doc) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  const auto mix = [&hash](uint64_t value) {
    hash ^= value;
    hash *= 0x100000001b3ULL;
  };
  const auto mixTime = [&mix](const CChrono& time) {
    mix(static_cast<uint32_t>(time.GetSecondsField()));
    mix(time.GetMilliseconds());
    mix(static_cast<uint32_t>(time.GetDayCount()));
    mix(time.IsNegative() ? 1 : 0);
  };
  mix(reinterpret_cast<uintptr_t>(doc.GetRunnerList().data()));
  mix(doc.GetRunnerList().size());
  for (const auto& race : doc.GetRaceList()) {
    mix(reinterpret_cast<uintptr_t>(race.get()));
    mixTime(race->m_startTime);
    mix(static_cast<uint32_t>(race->GetDetectorCount()));
    for (int32_t d = 0; d < race->GetDetectorCount(); ++d) {
      const CDozDetector& detector = race->GetDetector(d);
      mixTime(detector.m_referenceTime);
      mix(detector.m_wRole);
      mix(static_cast<uint32_t>(detector.m_nMinPassings));
      mix(static_cast<uint32_t>(detector.m_nMaxPassings));
    }
  }
  return hash;
}

}  // namespace

void CRimboView::ApplyRunnerChanges() {
  std::unordered_set<const CItem*> changed;
  {
    std::scoped_lock lock(m_markMutex);
    changed.swap(m_errorChanged);
  }
  CRimboDoc* doc = GetDocument();
  CDocLocker lock("RunnerErrorChanges");
  const uint64_t version = GetRunnerDataVersion();
  const uint64_t races = doc != nullptr ? RaceSignature(*doc) : 0;
  if (version != m_checkedVersion || races != m_nRaceSignature) {
    // Every runner may have changed, or gone: no kept answer is followed, all are dropped.
    std::fill(m_checkedItems.begin(), m_checkedItems.end(), CheckedItem{});
    m_checkedCount = 0;
    m_checkedVersion = version;
    m_nRaceSignature = races;
    ++m_nErrorsCome;
    ++m_nErrorsGone;
    return;
  }
  // A runner with a kept answer was a row of the list since the answers were last dropped, and
  // is one still: a runner leaves the list and the competition on this thread only, which drops
  // every answer. One without a kept answer was never looked at, and leaves the answers as they
  // are (a search that found none looked at every runner it passed).
  std::string reason;
  for (const CItem* item : changed) {
    CheckedItem* slot = FindCheckedSlot(item);
    if (slot == nullptr) continue;
    ++m_nChecksMade;
    const bool error = item->GetItemKind() == CItem::kRunner &&
                       static_cast<const CRunner*>(item)->CheckDetections(reason) != 0;
    if (error == slot->error) continue;
    slot->error = error;
    ++(error ? m_nErrorsCome : m_nErrorsGone);
  }
}

CRimboView::CheckedItem* CRimboView::FindCheckedSlot(const CItem* item) {
  if (m_checkedItems.empty()) return nullptr;
  const size_t mask = m_checkedItems.size() - 1;
  size_t at = static_cast<size_t>((reinterpret_cast<uintptr_t>(item) * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
  while (m_checkedItems[at].item != nullptr) {
    if (m_checkedItems[at].item == item) return &m_checkedItems[at];
    at = (at + 1) & mask;
  }
  return nullptr;
}

CRimboView::CheckedItem& CRimboView::CheckedSlot(const CItem* item, bool& added) {
  if ((m_checkedCount + 1) * 2 > m_checkedItems.size()) {
    size_t size = 1024;
    while (size < (m_checkedCount + 1) * 4) size *= 2;
    std::vector<CheckedItem> old(size);
    old.swap(m_checkedItems);
    m_checkedCount = 0;
    for (const CheckedItem& entry : old) {
      if (entry.item == nullptr) continue;
      bool again = false;
      CheckedSlot(entry.item, again).error = entry.error;
    }
  }
  const size_t mask = m_checkedItems.size() - 1;
  // Fibonacci hashing of the address: objects lie a multiple of 8 bytes apart.
  size_t at = static_cast<size_t>((reinterpret_cast<uintptr_t>(item) * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
  while (m_checkedItems[at].item != nullptr && m_checkedItems[at].item != item) at = (at + 1) & mask;
  CheckedItem& slot = m_checkedItems[at];
  added = slot.item == nullptr;
  if (added) {
    slot = {item, false};
    ++m_checkedCount;
  }
  return slot;
}

bool CRimboView::HasRunnerInError(bool forward) {
  if (m_nViewType != kViewRunners || GetSelectedCount() != 1) return false;
  // Inside an outer hold the short holds below would be one hold over every runner (a broken
  // rule, told): nobody comes in between them.
  const bool letIn = RequireDocLockFree("The search for a runner in error");
  const int32_t count = m_list.GetRowCount();
  const int32_t step = forward ? 1 : -1;
  std::string reason;
  // The runners are read in short holds of the lock, the detections let in between: the list's
  // rows are the window's, and runners are deleted on this thread only, so every row stays. A
  // command's state a few milliseconds old is put right at the next update.
  const char* operation = forward ? "OnUpdateNextDozRunnerInError" : "OnUpdatePreviousDozRunnerInError";
  constexpr int32_t kRowsAHold = 4096;
  std::optional<CDocLocker> lock;
  int32_t held = 0;
  for (int32_t row = m_list.GetFirstSelectedRow() + step; row >= 0 && row < count; row += step) {
    if (!lock || ++held == kRowsAHold) {
      if (lock) {
        lock.reset();
        if (letIn) LetDocLockWaitersIn();
      }
      lock.emplace(operation);
      held = 0;
    }
    const CItem* item = RowItem(row);
    if (item == nullptr) continue;
    bool added = false;
    CheckedItem& checked = CheckedSlot(item, added);
    if (added && item->GetItemKind() == CItem::kRunner) {
      ++m_nChecksMade;
      checked.error = static_cast<const CRunner*>(item)->CheckDetections(reason) != 0;
    }
    if (checked.error) return true;
  }
  return false;
}

bool CRimboView::OnUpdateNextDozRunnerInError() { return CachedRunnerInError(true); }

bool CRimboView::OnUpdatePreviousDozRunnerInError() { return CachedRunnerInError(false); }

void CRimboView::UpdateNavigationCommands() {
  UpdateNavigationCommandsForSelection();
  m_frame.EnableCommand(ID_NEXT_RUNNER_IN_ERROR, OnUpdateNextDozRunnerInError());
  m_frame.EnableCommand(ID_PREVIOUS_RUNNER_IN_ERROR, OnUpdatePreviousDozRunnerInError());
}

void CRimboView::UpdateNavigationCommandsForSelection() {
  const bool rows = m_list.GetRowCount() > 0;
  const bool searchable = m_nViewType == kViewRunners && GetSelectedCount() == 1;
  m_frame.EnableCommand(ID_NEXT_RUNNER_IN_ERROR, searchable);
  m_frame.EnableCommand(ID_PREVIOUS_RUNNER_IN_ERROR, searchable);
  m_frame.EnableCommand(ID_VIEW_LIST_TOP, rows);
  m_frame.EnableCommand(ID_VIEW_LIST_BOTTOM, rows);
  m_frame.EnableCommand(ID_SELECT_CATEGORY_PODIUMS, rows && m_nViewType == kViewRunners);
}

void CRimboView::OnNextDozRunnerInError() { GoToRunnerInError(true); }

void CRimboView::OnPreviousDozRunnerInError() { GoToRunnerInError(false); }

void CRimboView::GoToRunnerInError(bool forward) {
  std::string reason;
  int32_t row = -1;
  {
    CDocLocker lock(forward ? "OnNextDozRunnerInError" : "OnPreviousDozRunnerInError");
    row = FindRunnerInError(forward, reason);
    if (row >= 0) SelectObjects({RowItem(row)});
  }
  if (row < 0) return;
  if (ui::ListControl* list = m_list.GetListControl()) {
    list->SetFocusedRow(row);
    list->EnsureVisible(row);
  }
  ShowRowBalloon(row, reason);
  UpdateNavigationCommandsForSelection();
}

void CRimboView::ShowRowBalloon(int32_t row, const std::string& text) {
  const ui::ListControl* list = m_list.GetListControl();
  if (list == nullptr) return;
  // On the row's top edge, a third of the way along it; the frame turns it into the screen's.
  const platform::Rect cell = list->GetCellRect(row, 0);
  const int32_t width = std::min(list->GetTotalWidth(), list->GetClientWidth());
  CBalloonHelp::LaunchBalloon("", text, {cell.left + width / 3, cell.top}, IDI_EXCLAMATION,
                              CBalloonHelp::BHO_CLOSE_ANY_MOUSE, &m_frame, "", kErrorBalloonMs);
}

void CRimboView::OnViewListTop() {
  ui::ListControl* list = m_list.GetListControl();
  if (list != nullptr && m_list.GetRowCount() > 0) list->EnsureVisible(0);
}

void CRimboView::OnViewListBottom() {
  ui::ListControl* list = m_list.GetListControl();
  if (list != nullptr && m_list.GetRowCount() > 0) list->EnsureVisible(m_list.GetRowCount() - 1);
}

void CRimboView::OnSelectCategoryPodiums() {
  if (m_nViewType != kViewRunners) return;
  ui::WaitCursor wait;
  static_cast<void>(OnCommand(ID_VIEW_REFRESH));
  ui::ListControl* list = m_list.GetListControl();
  if (list == nullptr) return;
  CDocLocker lock("OnSelectCategoryPodiums");
  for (int32_t row = 0; row < m_list.GetRowCount(); ++row) {
    const CItem* item = RowItem(row);
    const bool podium = item != nullptr && item->GetItemKind() == CItem::kRunner &&
                        static_cast<const CRunner*>(item)->m_wCategoryRank >= 1 &&
                        static_cast<const CRunner*>(item)->m_wCategoryRank <= 3;
    list->SelectRow(row, podium);
  }
}
