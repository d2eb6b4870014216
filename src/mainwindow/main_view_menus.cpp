// The main view's context menus and its navigation commands.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "controls/balloon_help.h"
#include "detections/servers.h"
#include "document/rimbo_doc.h"
#include "mainwindow/list_menus.h"
#include "mainwindow/main_view.h"
#include "model/course.h"
#include "model/item.h"
#include "model/runner.h"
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
  ErrorSearchCache& cache = m_errorCache[forward ? 0 : 1];
  const int32_t row = GetSelectedCount() == 1 ? m_list.GetFirstSelectedRow() : -1;
  const int32_t rows = m_list.GetRowCount();
  const uint64_t version = GetDataVersion();
  const bool samePass = m_bInCommandPass && cache.pass == m_nCommandPass;
  if (cache.valid && cache.viewType == m_nViewType && cache.row == row && cache.rows == rows &&
      (cache.version == version || samePass)) {
    return cache.found;
  }
  bool found = false;
  if (m_nViewType == kViewRunners && row >= 0) found = HasRunnerInError(forward);
  cache = {true, m_nViewType, row, rows, version, m_bInCommandPass ? m_nCommandPass : 0, found};
  return found;
}

uint64_t CRimboView::GetRunnerDataVersion() const {
  return m_nRunnerDataVersion.load() + static_cast<uint64_t>(GetProcessedDetectionCommandCount());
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
  const int32_t count = m_list.GetRowCount();
  const uint64_t version = GetRunnerDataVersion();
  if (m_checkedVersion != version) {
    std::fill(m_checkedItems.begin(), m_checkedItems.end(), CheckedItem{});
    m_checkedCount = 0;
    m_checkedVersion = version;
  }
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
        LetDocLockWaitersIn();
      }
      lock.emplace(operation);
      held = 0;
    }
    const CItem* item = RowItem(row);
    if (item == nullptr) continue;
    bool added = false;
    CheckedItem& checked = CheckedSlot(item, added);
    if (added && item->GetItemKind() == CItem::kRunner)
      checked.error = static_cast<const CRunner*>(item)->CheckDetections(reason) != 0;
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
