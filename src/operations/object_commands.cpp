/*
 * Turns the state of the main view (its type, selection and sort) into the runners or race that a
 * command works on, then runs the command around a dialog supplied by the caller or installed
 * beforehand. These functions hold no CDocLocker while a dialog or message box is up; they take
 * one for short stretches before or after it. Bib assignment goes furthest: it gives the dialog a
 * copy, then compares that copy with the current runners before it applies the answer. View type 0
 * shows runners and 1 races, while -1 stands for no main view.
 */
#include "operations/object_commands.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "controls/app_message_box.h"
#include "detections/result_lines.h"
#include "document/doc_format.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/item.h"
#include "model/runner.h"
#include "model/runner_bib_index.h"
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
// A column missing here keeps the order it is given; several columns may share one kind, as 23, 24
// and 25 do.
constexpr ColumnSort kColumnSorts[] = {
    {0, RunnerSortByTime},     {19, RunnerSortByTime},     {1, RunnerSortByName},
    {2, RunnerSortByBib},      {23, RunnerSortByCategory}, {24, RunnerSortByCategory},
    {25, RunnerSortByCategory}, {26, RunnerSortBySex},     {30, RunnerSortByMarker},
    {31, RunnerSortByTeam},
};

// Empty without windows or a main view, so callers need only test the size.
std::vector<CItem*> SelectedItems(CRimboDoc& doc) {
  std::vector<CItem*> items;
  if (IDocumentWindows* w = doc.GetWindows(); w && w->HasMainView()) w->GetSelectedItems(items);
  return items;
}

// The -1 matches none of the view tests below, which disables the commands that depend on a view.
int32_t ViewType(const CRimboDoc& doc) {
  const IDocumentWindows* w = doc.GetWindows();
  return w && w->HasMainView() ? w->GetViewType() : -1;
}

// Sorts runners the list does not own with the document's sort: they are lent to a list for
// the sort and taken back whatever happens.
void SortBorrowedRunners(const CCourseList& races, std::vector<CRunner*>& runners, int32_t kind) {
  CRunnerList lent;
  // Room is made before the first runner is lent, so that lending cannot stop halfway on a
  // reallocation.
  lent.reserve(runners.size());
  // Declared after `lent`, so destroyed before it: each runner is released before the list goes
  // away. Otherwise the list would delete runners that the document still owns. This also holds
  // when the sort throws.
  struct GiveBack {
    CRunnerList& list;
    std::vector<CRunner*>& out;
    ~GiveBack() {
      // clear() keeps the capacity, so putting the same number of pointers back allocates nothing
      // inside the destructor.
      out.clear();
      for (auto& runner : list) out.push_back(runner.release());
    }
  } giveBack{lent, runners};
  for (CRunner* runner : runners) lent.emplace_back(runner);
  static_cast<void>(ZelSortRunners(races, lent, kind, nullptr));
}

}  // namespace

int32_t SortKindOfViewColumn(int32_t column) {
  // Column 19 gives RunnerSortByTime, for example, and column 5, which is not in the table, gives
  // -1.
  for (const ColumnSort& c : kColumnSorts)
    if (c.column == column) return c.kind;
  return -1;
}

bool CanStartRaces(const CRimboDoc& doc) { return !doc.GetRaceList().empty(); }

bool CanOpenTimingConsole(const CRimboDoc& doc) {
  const CCourseList& races = doc.GetRaceList();
  // One race is enough. A started race whose detectors are not the classic one does not count, but
  // another started race without detectors still enables the console.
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
  // In the race view a selection of two or more races is refused, even if none of them has
  // started.
  if (view != 1 || items.size() != 1) return false;
  // The kind is tested before the cast, because static_cast checks nothing at run time.
  return items.front()->GetItemKind() == CItem::kRace &&
         !static_cast<const CCourse*>(items.front())->HasStartTime();
}

// Appends to `list` without clearing it, and returns 0 with `list` untouched when there are no
// races or no runners. The displayed rows are used only when the runner view is not narrowed to
// one race among several; in the other cases the runners come from CollectRunners, sorted here
// like the view when it shows runners.
int32_t CRimboDoc::GetRunnersInViewOrder(std::vector<CRunner*>& list) {
  if (GetRaceList().empty() || GetRunnerList().empty()) return 0;
  IDocumentWindows* windows = GetWindows();
  const bool runnerView = windows && windows->HasMainView() && windows->GetViewType() == 0;
  if (runnerView && (GetRaceList().size() == 1 || windows->GetSelectedRace() == nullptr)) {
    // The rows as the timekeeper sees them: their sort and their filter.
    std::vector<CItem*> rows;
    windows->GetRowItems(rows);
    // Rows of another kind are passed over, which also makes the cast valid.
    for (CItem* row : rows)
      if (row->GetItemKind() == CItem::kRunner) list.push_back(static_cast<CRunner*>(row));
    return 1;
  }
  std::vector<CRunner*> runners;
  CollectRunners(runners);
  if (runnerView) {
    // A column without a sort kind leaves the order of CollectRunners, and the descending flag is
    // then ignored too.
    const int32_t kind = SortKindOfViewColumn(windows->GetSortColumn());
    if (kind >= 0) {
      SortBorrowedRunners(GetRaceList(), runners, kind);
      // Descending is the ascending result turned round, so runners that compare equal are
      // reversed as well.
      if (!windows->IsSortAscending()) std::reverse(runners.begin(), runners.end());
    }
  }
  list.insert(list.end(), runners.begin(), runners.end());
  return 1;
}

void CRimboDoc::OnObjNew() {
  const int32_t view = ViewType(*this);
  // Without a main view the new object is of the kind for view 0.
  static_cast<void>(NewObject(view < 0 ? 0 : view));
  // The windows are asked for again after the creation rather than kept from before it.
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

// Each source is tried only when the one before gave nothing. A selection of several races in the
// race view is not used, and the search goes on with the document's current race, then the race
// selector.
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
  // front() is valid here because an empty race list returned at the top.
  return race != nullptr ? race : doc.GetRaceList().front().get();
}

// `runDialog` reports no result, so the steps after it run however the user left the dialog: the
// competition is marked modified and the clocks are sent again.
bool RunStartRacesCommand(CRimboDoc& doc, const std::function<void(CCourse&)>& runDialog) {
  CCourse* race = GetRaceToStart(doc);
  if (race == nullptr) return false;
  if (runDialog) runDialog(*race);
  doc.SetModifiedFlag(true);
  if (IDocumentWindows* w = doc.GetWindows(); w && w->HasMainView()) w->RefreshView(true);
  BroadcastProgramInfo();
  {
    // Held only while the race list is read for the broadcast, not during the dialog.
    CDocLocker lock("OnStartRaces");
    BroadcastRaceClocks(doc.GetRaceList());
  }
  return true;
}

namespace {

// A static inside the function is built on first use, so the hook exists even if it is set during
// static initialisation.
std::function<void(CRimboDoc&, CCourse&)>& RaceStartDialogHook() {
  static std::function<void(CRimboDoc&, CCourse&)> hook;
  return hook;
}

}  // namespace

void SetRaceStartDialog(std::function<void(CRimboDoc&, CCourse&)> dialog) {
  RaceStartDialogHook() = std::move(dialog);
}

bool OnStartRaces(CRimboDoc& doc) {
  // The hook is tested when the command runs; if it is empty, nothing opens but the steps after
  // the dialog still take place.
  return RunStartRacesCommand(doc, [&doc](CCourse& race) {
    if (RaceStartDialogHook()) RaceStartDialogHook()(doc, race);
  });
}

// The runners are counted under the lock, which is released before the message box or the window
// opens, as either may stay up for long.
bool RunTimingConsoleCommand(CRimboDoc& doc, const std::function<void()>& openWindow) {
  size_t classified = 0;
  size_t total = 0;
  {
    CDocLocker lock("OnChrono");
    total = doc.GetRunnerList().size();
    for (const auto& runner : doc.GetRunnerList())
      if (runner->IsClassified()) ++classified;
  }
  // With no runners both counts are 0, so this one test refuses that case too; 49 classified out
  // of 50 opens the window.
  if (classified == total) {
    static_cast<void>(AppMessageBox(LoadResString(33178, "Tous les coureurs sont arrivés"),
                                    ui::MB_ICONWARNING));
    return false;
  }
  if (openWindow) openWindow();
  return true;
}

namespace {

BibAssignmentDialog& BibAssignmentDialogHook() {
  static BibAssignmentDialog hook;
  return hook;
}

// What the apply left undone, told once the lock is free.
std::string DescribeBibsNotGiven(const std::vector<int32_t>& taken, int32_t deleted,
                                 int32_t renumbered, int32_t leftWithout) {
  std::string text;
  // Puts a line break only between parts, so the text stays empty when there is nothing to tell,
  // and the caller then shows no box.
  const auto line = [&text](const std::string& part) {
    if (!text.empty()) text += "\n";
    text += part;
  };
  if (!taken.empty()) {
    std::string bibs;
    // At most 20 bibs are listed: with 23 taken, the message counts 23, names the first 20 and
    // ends with ", ...".
    for (size_t i = 0; i < taken.size() && i < 20; ++i)
      bibs += (i == 0 ? "" : ", ") + std::to_string(taken[i]);
    if (taken.size() > 20) bibs += ", ...";
    line(FormatString(LangText("%d bib(s) not given: worn meanwhile by another runner (%s).",
                               "%d dossard(s) non attribué(s) : porté(s) entre-temps par un "
                               "autre coureur (%s)."),
                      static_cast<int>(taken.size()), bibs.c_str()));
  }
  if (deleted > 0)
    line(FormatString(LangText("%d runner(s) deleted meanwhile.",
                               "%d coureur(s) supprimé(s) entre-temps."),
                      static_cast<int>(deleted)));
  if (renumbered > 0)
    line(FormatString(LangText("%d runner(s) given a bib meanwhile, kept.",
                               "%d coureur(s) ayant reçu un dossard entre-temps, conservé(s)."),
                      static_cast<int>(renumbered)));
  if (leftWithout > 0)
    line(FormatString(LangText("%d runner(s) left without a bib: no free number below 64000.",
                               "%d coureur(s) sans dossard : plus de numéro libre en dessous "
                               "de 64000."),
                      static_cast<int>(leftWithout)));
  return text;
}

}  // namespace

bool RunBibAssignmentCommand(CRimboDoc& doc, const BibAssignmentDialog& runDialog) {
  // `runners`, `snapshot.runners` and `result.bibs` share one index, as do `races` and
  // `snapshot.races`. That index is the only link between the dialog's answer and the real
  // objects, so these lists must keep their order and size.
  std::vector<CRunner*> runners;
  std::vector<CCourse*> races;
  BibAssignmentSnapshot snapshot;
  {
    CDocLocker lock("OnSetnumbers");
    if (doc.GetRunnersInViewOrder(runners) == 0) return false;
    for (const auto& race : doc.GetRaceList()) {
      races.push_back(race.get());
      snapshot.races.push_back({race->m_strName, race->m_strExcludedBibs});
    }
    snapshot.runners.reserve(runners.size());
    for (const CRunner* runner : runners) {
      // The position in `races` becomes the index the dialog sees; a runner whose course is not in
      // the list gets -1.
      const auto race = std::find(races.begin(), races.end(), runner->m_pCourse);
      snapshot.runners.push_back(
          {runner->m_nBib,
           race == races.end() ? -1 : static_cast<int32_t>(race - races.begin())});
    }
    // Taken from the whole competition, since the view may hide runners whose bibs are not free
    // either. Bib 0 means no bib and is left out.
    for (const auto& runner : doc.GetRunnerList())
      if (runner->m_nBib != 0) snapshot.wornBibs.insert(runner->m_nBib);
  }
  BibAssignmentResult result;
  // An answer with another number of bibs is refused like a cancel, because the loop below indexes
  // both lists together.
  if (!runDialog || !runDialog(snapshot, result) || result.bibs.size() != runners.size())
    return false;
  std::vector<int32_t> taken;
  int32_t deleted = 0;
  int32_t renumbered = 0;
  {
    CDocLocker lock("OnSetnumbers");
    // Both sets are rebuilt from the current list, as the snapshot may be out of date once the
    // dialog closes.
    std::unordered_set<const CRunner*> present;
    std::unordered_set<int32_t> worn;
    // The runners given a bib, and their bibs: given together through the document's door for
    // many runners.
    std::vector<CRunner*> given;
    std::unordered_map<const CRunner*, int32_t> bibs;
    for (const auto& runner : doc.GetRunnerList()) {
      present.insert(runner.get());
      if (runner->m_nBib != 0) worn.insert(runner->m_nBib);
    }
    for (size_t i = 0; i < runners.size(); ++i) {
      const int32_t bib = result.bibs[i];
      // An unchanged bib is skipped first; otherwise the runner's own number, found in `worn`,
      // would be reported as taken.
      if (bib == snapshot.runners[i].nBib) continue;
      // Must come before the runner is read: the pointer dates from before the dialog, and until
      // it is found in `present` it may only be compared.
      if (present.count(runners[i]) == 0) {
        ++deleted;
        continue;
      }
      // A bib typed in the runner's dialog while this one was open stays.
      if (runners[i]->m_nBib != snapshot.runners[i].nBib) {
        ++renumbered;
        continue;
      }
      // A runner created by a detection, or renumbered, while the dialog was open.
      if (bib != 0 && worn.count(bib) != 0) {
        taken.push_back(bib);
        continue;
      }
      // `worn` follows the loop: the old number is freed and the new one added. If the answer
      // gives 40 to two runners, the second finds it worn and is reported.
      worn.erase(runners[i]->m_nBib);
      given.push_back(runners[i]);
      bibs[runners[i]] = bib;
      if (bib != 0) worn.insert(bib);
    }
    // `given` and `bibs` are filled together above, so at() finds an entry for each runner in
    // `given`.
    doc.ChangeRunners(given, [&bibs](CRunner& runner) { SetRunnerBib(runner, bibs.at(&runner)); });
    // nRace is -1 when the dialog names no race. The index refers to `races` as gathered before
    // the dialog, so the pointer is looked up in the current list before it is used.
    if (result.nRace >= 0 && static_cast<size_t>(result.nRace) < races.size()) {
      CCourse* race = races[static_cast<size_t>(result.nRace)];
      const bool stillThere = std::any_of(doc.GetRaceList().begin(), doc.GetRaceList().end(),
                                          [race](const auto& r) { return r.get() == race; });
      // Filled only to check the text; the race parses its own copy below.
      std::vector<std::pair<int32_t, int32_t>> ranges;
      // The dialog refused a text that does not read; one that does is taken whole.
      if (stillThere && ParseExcludedBibText(result.strExcludedBibs, ranges)) {
        race->m_strExcludedBibs = result.strExcludedBibs;
        static_cast<void>(race->ParseExcludedBibs());
      }
    }
    if (IDocumentWindows* w = doc.GetWindows(); w && w->HasMainView() && w->GetViewType() == 0)
      w->RefreshView(false);
    doc.SetModifiedFlag(true);
  }
  const std::string report = DescribeBibsNotGiven(taken, deleted, renumbered, result.nLeftWithoutBib);
  // Shown after the block that held the lock, so an unanswered box does not hold up detections.
  if (!report.empty()) static_cast<void>(AppMessageBox(report, ui::MB_ICONWARNING));
  return true;
}

void SetBibAssignmentDialog(BibAssignmentDialog dialog) {
  BibAssignmentDialogHook() = std::move(dialog);
}

bool OnSetNumbers(CRimboDoc& doc) {
  // Leaves before a snapshot is taken, since there is no dialog to give it to.
  if (!BibAssignmentDialogHook()) return false;
  return RunBibAssignmentCommand(doc, BibAssignmentDialogHook());
}
