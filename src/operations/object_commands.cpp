#include "operations/object_commands.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

#include "controls/app_message_box.h"
#include "detections/result_lines.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/item.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "services/doc_locker.h"
#include "services/res_strings.h"
#include "ui/ui_types.h"

namespace {

// Runner-list columns that the order of the bib assignment follows.
struct ColumnSort {
  int32_t column;
  int32_t kind;
};
constexpr ColumnSort kColumnSorts[] = {
    {0, RunnerSortByTime},     {19, RunnerSortByTime},     {1, RunnerSortByName},
    {2, RunnerSortByBib},      {23, RunnerSortByCategory}, {24, RunnerSortByCategory},
    {25, RunnerSortByCategory}, {26, RunnerSortBySex},     {30, RunnerSortByMarker},
    {31, RunnerSortByTeam},
};

std::vector<CItem*> SelectedItems(CRimboDoc& doc) {
  std::vector<CItem*> items;
  if (IDocumentWindows* w = doc.GetWindows(); w && w->HasMainView()) w->GetSelectedItems(items);
  return items;
}

int32_t ViewType(const CRimboDoc& doc) {
  const IDocumentWindows* w = doc.GetWindows();
  return w && w->HasMainView() ? w->GetViewType() : -1;
}

// Sorts runners the list does not own with the document's sort: they are lent to a list for
// the sort and taken back whatever happens.
void SortBorrowedRunners(const CCourseList& races, std::vector<CRunner*>& runners, int32_t kind) {
  CRunnerList lent;
  lent.reserve(runners.size());
  struct GiveBack {
    CRunnerList& list;
    std::vector<CRunner*>& out;
    ~GiveBack() {
      out.clear();
      for (auto& runner : list) out.push_back(runner.release());
    }
  } giveBack{lent, runners};
  for (CRunner* runner : runners) lent.emplace_back(runner);
  static_cast<void>(ZelSortRunners(races, lent, kind, nullptr));
}

}  // namespace

int32_t SortKindOfViewColumn(int32_t column) {
  for (const ColumnSort& c : kColumnSorts)
    if (c.column == column) return c.kind;
  return -1;
}

bool CanStartRaces(const CRimboDoc& doc) { return !doc.GetRaceList().empty(); }

bool CanOpenTimingConsole(const CRimboDoc& doc) {
  const CCourseList& races = doc.GetRaceList();
  return std::any_of(races.begin(), races.end(), [](const auto& race) {
    return race->HasStartTime() && (!race->HasDetectors() || race->IsClassicDetectorRace());
  });
}

bool CanAssignBibs(CRimboDoc& doc) { return ViewType(doc) == 0 && !doc.GetRunnerList().empty(); }

bool CanEditObject(CRimboDoc& doc) { return SelectedItems(doc).size() == 1; }

bool CanDeleteObjects(CRimboDoc& doc) {
  const std::vector<CItem*> items = SelectedItems(doc);
  if (items.empty()) return false;
  const int32_t view = ViewType(doc);
  if (view == 0 || view == 2) return true;
  if (view != 1 || items.size() != 1) return false;
  return items.front()->GetItemKind() == CItem::kRace &&
         !static_cast<const CCourse*>(items.front())->HasStartTime();
}

int32_t CRimboDoc::GetRunnersInViewOrder(std::vector<CRunner*>& list) {
  if (GetRaceList().empty() || GetRunnerList().empty()) return 0;
  IDocumentWindows* windows = GetWindows();
  const bool runnerView = windows && windows->HasMainView() && windows->GetViewType() == 0;
  if (runnerView && (GetRaceList().size() == 1 || windows->GetSelectedRace() == nullptr)) {
    // The rows as the timekeeper sees them: their sort and their filter.
    std::vector<CItem*> rows;
    windows->GetRowItems(rows);
    for (CItem* row : rows)
      if (row->GetItemKind() == CItem::kRunner) list.push_back(static_cast<CRunner*>(row));
    return 1;
  }
  std::vector<CRunner*> runners;
  CollectRunners(runners);
  if (runnerView) {
    const int32_t kind = SortKindOfViewColumn(windows->GetSortColumn());
    if (kind >= 0) {
      SortBorrowedRunners(GetRaceList(), runners, kind);
      if (!windows->IsSortAscending()) std::reverse(runners.begin(), runners.end());
    }
  }
  list.insert(list.end(), runners.begin(), runners.end());
  return 1;
}

void CRimboDoc::OnObjNew() {
  const int32_t view = ViewType(*this);
  static_cast<void>(NewObject(view < 0 ? 0 : view));
  if (IDocumentWindows* w = GetWindows(); w && w->HasMainView()) w->FocusList();
}

void CRimboDoc::OnObjEdit() {
  const std::vector<CItem*> items = SelectedItems(*this);
  if (items.size() == 1) EditObject(*items.front());
}

void CRimboDoc::OnObjDel() {
  // Each deletion asks first and takes the competition lock only once the user agreed.
  const std::vector<CItem*> items = SelectedItems(*this);
  if (items.size() == 1) {
    static_cast<void>(DelObject(items.front(), true));
  } else if (!items.empty()) {
    static_cast<void>(DelSelObjects(true));
  }
}

CCourse* GetRaceToStart(CRimboDoc& doc) {
  if (doc.GetRaceList().empty()) return nullptr;
  if (ViewType(doc) == 1) {
    const std::vector<CItem*> items = SelectedItems(doc);
    if (items.size() == 1 && items.front()->GetItemKind() == CItem::kRace)
      return static_cast<CCourse*>(items.front());
  }
  CCourse* race = doc.GetSelectedRace();
  if (race == nullptr) {
    if (const IDocumentWindows* w = doc.GetWindows(); w && w->HasRaceSelector())
      race = w->GetSelectedRace();
  }
  return race != nullptr ? race : doc.GetRaceList().front().get();
}

bool RunStartRacesCommand(CRimboDoc& doc, const std::function<void(CCourse&)>& runDialog) {
  CCourse* race = GetRaceToStart(doc);
  if (race == nullptr) return false;
  if (runDialog) runDialog(*race);
  doc.SetModifiedFlag(true);
  if (IDocumentWindows* w = doc.GetWindows(); w && w->HasMainView()) w->RefreshView(true);
  BroadcastProgramInfo();
  {
    CDocLocker lock("OnStartRaces");
    BroadcastRaceClocks(doc.GetRaceList());
  }
  return true;
}

namespace {

std::function<void(CRimboDoc&, CCourse&)>& RaceStartDialogHook() {
  static std::function<void(CRimboDoc&, CCourse&)> hook;
  return hook;
}

}  // namespace

void SetRaceStartDialog(std::function<void(CRimboDoc&, CCourse&)> dialog) {
  RaceStartDialogHook() = std::move(dialog);
}

bool OnStartRaces(CRimboDoc& doc) {
  return RunStartRacesCommand(doc, [&doc](CCourse& race) {
    if (RaceStartDialogHook()) RaceStartDialogHook()(doc, race);
  });
}

bool RunTimingConsoleCommand(CRimboDoc& doc, const std::function<void()>& openWindow) {
  size_t classified = 0;
  size_t total = 0;
  {
    CDocLocker lock("OnChrono");
    total = doc.GetRunnerList().size();
    for (const auto& runner : doc.GetRunnerList())
      if (runner->IsClassified()) ++classified;
  }
  if (classified == total) {
    static_cast<void>(AppMessageBox(LoadResString(33178, "Tous les coureurs sont arrivés"),
                                    ui::MB_ICONWARNING));
    return false;
  }
  if (openWindow) openWindow();
  return true;
}

bool RunBibAssignmentCommand(
    CRimboDoc& doc,
    const std::function<bool(const std::vector<CRunner*>&, std::vector<int32_t>&)>& runDialog) {
  std::vector<CRunner*> runners;
  {
    CDocLocker lock("OnSetnumbers");
    if (doc.GetRunnersInViewOrder(runners) == 0) return false;
  }
  std::vector<int32_t> bibs(runners.size(), 0);
  for (size_t i = 0; i < runners.size(); ++i) bibs[i] = runners[i]->m_nBib;
  if (!runDialog || !runDialog(runners, bibs) || bibs.size() != runners.size()) return false;
  {
    CDocLocker lock("OnSetnumbers");
    // A runner deleted while the dialog was open gets nothing.
    std::unordered_set<const CRunner*> present;
    for (const auto& runner : doc.GetRunnerList()) present.insert(runner.get());
    for (size_t i = 0; i < runners.size(); ++i)
      if (present.count(runners[i]) != 0) runners[i]->m_nBib = bibs[i];
    if (IDocumentWindows* w = doc.GetWindows(); w && w->HasMainView() && w->GetViewType() == 0)
      w->RefreshView(false);
    doc.SetModifiedFlag(true);
  }
  return true;
}
