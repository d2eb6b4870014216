/*
 * Carries out the competition's commands that work through windows: swapping two runners' results,
 * entering times, statistics, points, the arrivals chart, runner sheets, notes and print columns.
 * The windows are reached through one installed ICompetitionDialogs, and without it no such window
 * is shown. Commands that read the runner or race lists do so under CDocLocker and release it
 * before a window or message opens. What was read may be out of date by then, so the permutation,
 * the arrivals chart and the sheet copies look up their runners or race again. The free functions
 * hold the decisions and can be used without any window.
 */
#include "operations/document_dialogs.h"

#include <algorithm>
#include <cstdio>

#include "controls/app_message_box.h"
#include "document/doc_format.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "document/working_copy.h"
#include "model/course.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "model/runner_bib_index.h"
#include "model/runner_sort.h"
#include "services/doc_locker.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "services/window_helpers.h"
#include "ui/services.h"

namespace {

// Not owned: nothing here deletes it, so whoever installs it keeps it alive until it is replaced
// or set to null.
ICompetitionDialogs* g_pCompetitionDialogs = nullptr;

// Gives an empty list when there is no main view. The items are plain pointers, so callers use
// them within the hold of the lock in which they asked.
std::vector<CItem*> DocumentDialogsSelectedItems(CRimboDoc& doc) {
  std::vector<CItem*> items;
  if (IDocumentWindows* w = doc.GetWindows(); w && w->HasMainView()) w->GetSelectedItems(items);
  return items;
}

// The time a runner would have arrived before the start of the other runner's race.
bool DocumentDialogsArrivesBeforeStart(const CRunner& runner, const CRunner& other) {
  // For a runner timed at 10:15 and another whose race started at 10:30 this is true; a time equal
  // to the start is accepted. Without a classified runner or a started race there is nothing to
  // compare and the answer is false.
  return runner.IsClassified() && other.m_pCourse != nullptr && other.m_pCourse->HasStartTime() &&
         runner.GetOfficialTime() < other.m_pCourse->m_startTime;
}

}  // namespace

void SetCompetitionDialogs(ICompetitionDialogs* dialogs) { g_pCompetitionDialogs = dialogs; }
ICompetitionDialogs* GetCompetitionDialogs() { return g_pCompetitionDialogs; }

std::pair<int32_t, int32_t> GetPermuteBibs(bool showsRunners,
                                           const std::vector<CItem*>& selection) {
  std::pair<int32_t, int32_t> bibs{0, 0};
  if (!showsRunners) return bibs;
  // The kind is checked before the cast, which is valid for runners only. A missing item or one of
  // another kind gives 0, so a selection of runner 12 and a race yields 12 and 0.
  const auto bibOf = [&selection](size_t i) {
    if (i >= selection.size() || selection[i]->GetItemKind() != CItem::kRunner) return 0;
    return static_cast<const CRunner*>(selection[i])->m_nBib;
  };
  bibs.first = bibOf(0);
  bibs.second = bibOf(1);
  return bibs;
}

bool AreAllRunnersClassified(const CRunnerList& runners) {
  // An empty list counts as all classified, as std::all_of defines it.
  return std::all_of(runners.begin(), runners.end(),
                     [](const auto& runner) { return runner->IsClassified(); });
}

// On false `race` is null. The lock is held only while the list is gathered and is free during the
// question, so a caller that needs the race to be still there has to look for it again.
bool ChooseDialogRace(CRimboDoc& doc, CCourse*& race) {
  race = nullptr;
  std::vector<CCourse*> races;
  {
    CDocLocker lock("ChooseDialogRace");
    for (const auto& course : doc.GetRaceList()) races.push_back(course.get());
  }
  if (races.empty()) return false;
  // A single race is taken without asking, which works even when no object dialogs are installed.
  if (races.size() == 1) {
    race = races.front();
    return true;
  }
  IObjectDialogs* dialogs = doc.GetObjectDialogs();
  if (dialogs == nullptr) return false;
  RaceChoice choice;
  choice.chosen = doc.GetSelectedRace();
  if (!dialogs->SelectRace(doc, races, choice) || choice.chosen == nullptr) return false;
  race = choice.chosen;
  return true;
}

std::string ArrivalsChartSubtitle(const CCourse& race) {
  if (!race.HasDetectors()) return {};
  std::string text = race.IsTimedFromDetector() ? LoadResString(32938, "TEMPS CALCULES")
                                                : LoadResString(32939, "TEMPS OFFICIELS");
  char distance[64];
  // A distance of 10.5 is written as "10.500 km".
  std::snprintf(distance, sizeof distance, "%.3lf km", race.GetTimedDistance());
  text += " - " + race.GetTimedSectionLabel() + " - " + distance;
  return text;
}

std::vector<ArrivalEntry> CollectArrivals(const CRunnerList& runners, const CCourse& race) {
  std::vector<ArrivalEntry> entries;
  for (const auto& runner : runners) {
    // Runners who are not classified are left out, as they have no arrival to place on the chart.
    if (runner->m_pCourse != &race || !runner->IsClassified()) continue;
    entries.push_back({runner->GetRaceMinutes(), runner->m_wSex});
  }
  return entries;
}

RunnerSheetTarget GetRunnerSheetTarget(const std::vector<CItem*>& selection) {
  RunnerSheetTarget target;
  // One selected item fills the bib and race; any other number fills only the bib list. Runners 12
  // and 7 selected with a race and a runner without a bib give "12/7", and an empty selection
  // gives an empty target.
  if (selection.size() == 1) {
    CItem* item = selection.front();
    if (item->GetItemKind() == CItem::kRunner) {
      const auto* runner = static_cast<const CRunner*>(item);
      target.bib = runner->m_nBib;
      target.race = runner->m_pCourse;
    } else if (item->GetItemKind() == CItem::kRace) {
      target.race = static_cast<CCourse*>(item);
    }
    return target;
  }
  for (CItem* item : selection) {
    if (item->GetItemKind() != CItem::kRunner) continue;
    const int32_t bib = static_cast<const CRunner*>(item)->m_nBib;
    if (bib == 0) continue;
    if (!target.bibList.empty()) target.bibList += "/";
    target.bibList += std::to_string(bib);
  }
  return target;
}

void MarkRunnersOutsideMarker(CRunnerList& runners, const std::string& pattern) {
  for (const auto& runner : runners)
    if (!pattern.empty() && !MatchWildcard(pattern, runner->GetMarkerName()))
      runner->m_bRankingMark = 1;
}

// OnRunnerForm runs one sort for each entry, in this order. Category comes first in both cases;
// the flag decides whether the sort by time or the one by sex is the last.
std::array<int32_t, 3> GetRunnerSheetSortKinds(bool timeBeforeSex) {
  if (timeBeforeSex) return {RunnerSortByCategory, RunnerSortByTime, RunnerSortBySex};
  return {RunnerSortByCategory, RunnerSortBySex, RunnerSortByTime};
}

// With no runners the command is still of use with Ctrl held, as OnRunnerForm then opens the
// certificate screen.
bool CanOpenRunnerSheets(const CRimboDoc& doc, bool ctrlDown) {
  return !doc.GetRunnerList().empty() || ctrlDown;
}

void PermuteRunnerTimes(CRunner& a, CRunner& b, bool allPassings, bool swapBibs) {
  if (&a == &b) return;
  // Both times are read before either is given: reading B's after changing it would hand A its own
  // time back.
  const CChrono timeOfA = a.GetOfficialTime();
  const CChrono timeOfB = b.GetOfficialTime();
  // A runner given no time has none: through its own handicap and penalty an unset official
  // time would become a raw time of its own.
  const auto give = [](CRunner& runner, const CChrono& time) {
    if (time.IsSet())
      runner.SetOfficialTime(time);
    else
      runner.ClearRawTime();
  };
  give(a, timeOfB);
  give(b, timeOfA);
  if (allPassings) {
    // The lists change hands whole, so each stays in its own order and needs no sort.
    std::swap(a.m_passings, b.m_passings);
  } else {
    // Both last passings are taken out before either is put back; otherwise the second removal
    // could pick up the passing just received. If A has one passing and B none, B ends with it and
    // A with none.
    std::unique_ptr<CIntermChrono> lastOfA;
    std::unique_ptr<CIntermChrono> lastOfB;
    if (!a.m_passings.empty()) {
      lastOfA = std::move(a.m_passings.back());
      a.m_passings.pop_back();
    }
    if (!b.m_passings.empty()) {
      lastOfB = std::move(b.m_passings.back());
      b.m_passings.pop_back();
    }
    if (lastOfA) b.m_passings.push_back(std::move(lastOfA));
    if (lastOfB) a.m_passings.push_back(std::move(lastOfB));
    // A passing received from the other runner is added at the end though it may be earlier than
    // those already there, hence the sort.
    a.SortPassings();
    b.SortPassings();
  }
  if (swapBibs) {
    // A's bib is kept first because the next call replaces it. Between the two calls both runners
    // carry B's bib, so no lookup by bib belongs there.
    const int32_t bibOfA = a.m_nBib;
    SetRunnerBib(a, b.m_nBib);
    SetRunnerBib(b, bibOfA);
  }
}

bool ApplyPermutation(CRimboDoc& doc, const PermuteRequest& request) {
  // The text is built under the lock, while the runner's name can be read, and shown after the
  // lock is released. It also serves as the sign that the swap was refused.
  std::string refusal;
  {
    // The runners are found again: one may have gone, or its time changed, while the dialog
    // was open.
    CDocLocker lock("OnPermute");
    CRunner* a = doc.FindRunnerWithBib(request.firstBib);
    CRunner* b = doc.FindRunnerWithBib(request.secondBib);
    if (a == nullptr || b == nullptr) return false;
    // Each runner is tested against the other's race, since that is whose time it would take part
    // in. If both fail, the message names the first.
    const CRunner* early = DocumentDialogsArrivesBeforeStart(*a, *b)   ? a
                           : DocumentDialogsArrivesBeforeStart(*b, *a) ? b
                                                        : nullptr;
    if (early != nullptr) {
      refusal = FormatResString(
          32929, "Le coureur numéro %d (%s) serait arrivé avant le départ de sa course...",
          early->m_nBib, early->m_strLastName.c_str());
    } else {
      // The swap, the modified flag and the recompute share one hold of the lock, so nobody who
      // takes the lock sees swapped times with the old results.
      PermuteRunnerTimes(*a, *b, request.allPassings, request.swapBibs);
      doc.SetModifiedFlag();
      static_cast<void>(doc.DozRecompute());
    }
  }
  if (!refusal.empty()) {
    static_cast<void>(AppMessageBox(refusal, ui::MB_ICONEXCLAMATION));
    return false;
  }
  static_cast<void>(doc.RefreshViewIfShowing(0));
  return true;
}

bool RunPermutation(CRimboDoc& doc, int32_t first, int32_t second) {
  ICompetitionDialogs* dialogs = g_pCompetitionDialogs;
  if (dialogs == nullptr) return false;
  // The bibs passed in are only a proposal: the permutation uses those of the request, which the
  // user may have changed. Without a request nothing is swapped.
  const std::optional<PermuteRequest> request = dialogs->AskPermutation(doc, first, second);
  return request && ApplyPermutation(doc, *request);
}

void CRimboDoc::OnPermute() {
  if (g_pCompetitionDialogs == nullptr) return;
  std::pair<int32_t, int32_t> bibs;
  {
    CDocLocker lock("OnPermute");
    const bool showsRunners =
        m_pWindows && m_pWindows->HasMainView() && m_pWindows->GetViewType() == 0;
    // The bibs are copied out as numbers, so the selected items are no longer needed once the lock
    // is free.
    bibs = GetPermuteBibs(showsRunners, DocumentDialogsSelectedItems(*this));
  }
  static_cast<void>(RunPermutation(*this, bibs.first, bibs.second));
}

void CRimboDoc::OnTimesNumber() {
  bool allArrived = false;
  {
    CDocLocker lock("OnTimesNumber");
    allArrived = AreAllRunnersClassified(m_runners);
  }
  if (allArrived) {
    static_cast<void>(AppMessageBox(LoadResString(33178, "Tous les coureurs sont arrivés"),
                                    ui::MB_ICONEXCLAMATION));
    return;
  }
  // The window takes the competition for each pair only: detections are answered while it is
  // open, its question included.
  if (g_pCompetitionDialogs) g_pCompetitionDialogs->EnterTimesWithBibs(*this);
}

bool CanEnterTimesWithBibs(const CRimboDoc& doc) {
  if (doc.GetRunnerList().empty()) return false;
  const CCourseList& races = doc.GetRaceList();
  // One race that has started and has no detectors is enough.
  return std::any_of(races.begin(), races.end(), [](const auto& race) {
    return race->HasStartTime() && !race->HasDetectors();
  });
}

void CRimboDoc::OnStats() {
  CCourse* race = nullptr;
  // The window is checked first, so the user is not asked for a race that could not be shown.
  if (g_pCompetitionDialogs == nullptr || !ChooseDialogRace(*this, race)) return;
  g_pCompetitionDialogs->ShowStatistics(*this, *race);
}

void CRimboDoc::OnFfaPoints() {
  CCourse* race = nullptr;
  if (g_pCompetitionDialogs == nullptr || !ChooseDialogRace(*this, race)) return;
  g_pCompetitionDialogs->ShowFfaPoints(*this, *race);
}

void CRimboDoc::OnReptimes() {
  CCourse* race = nullptr;
  if (!ChooseDialogRace(*this, race)) return;
  // The chart works on these copies and not on the runners, so it can stay open while the
  // competition goes on changing.
  std::vector<ArrivalEntry> entries;
  std::string name;
  std::string subtitle;
  bool started = false;
  {
    CDocLocker lock("OnReptimes");
    // The race may have gone while the chooser was open.
    const bool present = std::any_of(m_courses.begin(), m_courses.end(),
                                     [race](const auto& course) { return course.get() == race; });
    if (!present) return;
    started = race->HasStartTime();
    if (started) {
      entries = CollectArrivals(m_runners, *race);
      name = race->m_strName;
      subtitle = ArrivalsChartSubtitle(*race);
    }
  }
  if (!started) {
    static_cast<void>(AppMessageBox(LoadResString(33233, "La course n'est pas encore partie !"),
                                    ui::MB_ICONEXCLAMATION));
    return;
  }
  if (g_pCompetitionDialogs) g_pCompetitionDialogs->ShowArrivalsChart(name, subtitle, entries);
}

void CRimboDoc::OnRunnerInfo() {
  if (g_pCompetitionDialogs) g_pCompetitionDialogs->ShowRunnerInfo(*this);
}

void CRimboDoc::OnRunnerForm() {
  ICompetitionDialogs* dialogs = g_pCompetitionDialogs;
  if (dialogs == nullptr) return;
  bool empty = false;
  RunnerSheetTarget target;
  bool askMarker = false;
  std::vector<CCourse*> races;
  {
    CDocLocker lock("OnRunnerForm");
    empty = m_runners.empty();
    if (!empty) {
      target = GetRunnerSheetTarget(DocumentDialogsSelectedItems(*this));
      askMarker = m_bPrintMarker != 0;
      for (const auto& course : m_courses) races.push_back(course.get());
    }
  }
  if (empty) {
    // With no runners there is nothing to print; the certificate screen opens only with Ctrl held.
    if (IsCtrlDown()) dialogs->ShowCertificateScreen(*this);
    return;
  }
  CCourse* printRace = target.race;
  std::string pattern;
  if (askMarker) {
    IObjectDialogs* chooser = GetObjectDialogs();
    RaceChoice choice;
    // The race of the selection is proposed, and the choice made replaces it for the copies.
    // Cancelling here ends the command.
    choice.chosen = printRace;
    if (chooser == nullptr || !chooser->SelectRaceAndMarker(*this, races, choice, pattern)) return;
    printRace = choice.chosen;
  }
  // The sheets rank copies: the exclusion marks of the marker never reach the competition's
  // runners, whose ranks the detections go on using while the sheets are open. The copies are
  // made when the user prints, not before the dialog shows: copying and ranking every runner
  // takes a while in a large race, and the dialog waits for nobody.
  // The runners are copied in short holds of the lock, and the copies ranked without it (the
  // split results take the lock themselves): races are deleted on this thread only.
  const RunnerSheetCopier makeCopies = [this, printRace, pattern](CRunnerList& copies) {
    {
      CDocLocker lock("OnRunnerForm");
      const bool present =
          printRace == nullptr ||
          std::any_of(m_courses.begin(), m_courses.end(),
                      [printRace](const auto& c) { return c.get() == printRace; });
      if (!present) return false;
    }
    CopyRunnerListInShortHolds(*this, copies);
    // The marks are set before the sorts so that these already see which runners are excluded.
    MarkRunnersOutsideMarker(copies, pattern);
    ComputeRaceSplitTimes(printRace, &copies, true);
    for (const int32_t kind : GetRunnerSheetSortKinds(m_bSeparateSexes != 0)) {
      ShowStatusText(kind == RunnerSortByCategory ? LoadResString(32861, "Tri par Catégorie...")
                     : kind == RunnerSortByTime   ? LoadResString(32863, "Tri par Temps...")
                                                  : LoadResString(32862, "Tri par Sexe..."));
      static_cast<void>(ZelSortRunners(m_courses, copies, kind, nullptr));
    }
    ShowStatusText(std::string());
    return true;
  };
  dialogs->PrintRunnerSheets(*this, makeCopies, target);
}

void CRimboDoc::OnCompetitionNotes() {
  // Only notes reported as changed by the dialog mark the competition as modified.
  if (g_pCompetitionDialogs && g_pCompetitionDialogs->EditNotes(*this)) SetModifiedFlag();
}

void CRimboDoc::OnPrintedPagesConfig() {
  if (g_pCompetitionDialogs) g_pCompetitionDialogs->EditPrintColumns(*this);
}
