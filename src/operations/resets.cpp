// Resets of bibs and times, deletion of the runners without bib and the start marks: commands
// that change many runners at once. Each asks first, then works under the competition lock:
// the lock is never held while a question is on screen, so detections go on meanwhile.

#include <vector>

#include "controls/app_message_box.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/runner_bib_index.h"
#include "services/doc_locker.h"
#include "services/res_strings.h"
#include "ui/services.h"

namespace {

bool Confirm(int id, const char* english, uint32_t style) {
  return AppMessageBox(LoadResString(id, english), style | ui::MB_YESNO) == ui::IDYES;
}

constexpr uint32_t kDangerous = ui::MB_ICONERROR | ui::MB_DEFBUTTON2;

// The race a reset acts on, among every race and "<Toutes les courses>" (null), the race of
// the selector proposed; false on Cancel. With fewer than two races nothing is asked: the only
// race, or none.
bool ChooseRaceOrAll(CRimboDoc& doc, CCourse*& race) {
  race = nullptr;
  if (doc.GetRaceList().size() < 2) {
    if (!doc.GetRaceList().empty()) race = doc.GetRaceList().front().get();
    return true;
  }
  IObjectDialogs* dialogs = doc.GetObjectDialogs();
  if (dialogs == nullptr) return false;
  std::vector<CCourse*> races;
  for (const auto& course : doc.GetRaceList()) races.push_back(course.get());
  RaceChoice choice;
  choice.allRacesEntry = true;
  choice.chosen = doc.GetSelectedRace();
  if (!dialogs->SelectRace(doc, races, choice)) return false;
  race = choice.chosen;
  return true;
}

}  // namespace

bool CRimboDoc::CanChangeAllRunners() const { return !m_runners.empty(); }

void CRimboDoc::ClearRunnerTimes(const CCourse* race, bool clearBibs) {
  CDocLocker lock(clearBibs ? "OnResetnumbers" : "OnResettimes");
  ChangeEveryRunner([race, clearBibs](CRunner& runner) {
    if (race != nullptr && runner.m_pCourse != race) return;
    if (clearBibs) SetRunnerBib(runner, 0);
    runner.ClearTimes();
  });
  // The pushed and reserved times go for the whole competition, whatever race was chosen.
  m_pushedTimes.clear();
  m_reservedTimes.clear();
  m_lastExportedTime.Clear();
  SetModifiedFlag();
  if (m_pWindows) m_pWindows->RefreshView(false);
}

void CRimboDoc::OnResetnumbers() {
  if (!Confirm(33223,
               "This operation resets every bib number and every time to 0!!!\nIt also empties "
               "the list of recorded times!\nAre you sure?",
               kDangerous))
    return;
  CCourse* race = nullptr;
  if (!ChooseRaceOrAll(*this, race)) return;
  ClearRunnerTimes(race, true);
}

void CRimboDoc::OnDelnonumbers() {
  if (!Confirm(33224,
               "This operation deletes every absent runner,\nthat is every runner whose bib "
               "number is 0!!!\nAre you sure?",
               kDangerous))
    return;
  CDocLocker lock("OnDelnonumbers");
  std::vector<CRunner*> withoutBib;
  for (const auto& runner : m_runners)
    if (runner->m_nBib == 0) withoutBib.push_back(runner.get());
  // Each deletion marks the competition modified and unlinks the runner from the view.
  for (CRunner* runner : withoutBib) static_cast<void>(DelObject(runner, false));
}

void CRimboDoc::OnResettimes() {
  if (!Confirm(33225,
               "This operation resets every time to 0, and\nalso empties the list of recorded "
               "times!\nAre you sure?",
               kDangerous))
    return;
  CCourse* race = nullptr;
  if (!ChooseRaceOrAll(*this, race)) return;
  ShowStatusText(LoadResString(33226, "Resetting times to 0..."));
  ClearRunnerTimes(race, false);
  ShowStatusText("");
}

void CRimboDoc::MarkAllRunnersStarted(bool started) {
  CDocLocker lock(started ? "OnMarkAllStarted" : "OnMarkNoneStarted");
  ChangeEveryRunner([started](CRunner& runner) { runner.m_bStarted = started ? 1 : 0; });
  SetModifiedFlag();
  if (m_pWindows) m_pWindows->RefreshView(false);
}

void CRimboDoc::OnMarkAllStarted() {
  if (!Confirm(32311,
               "This command will mark all your runners as Starters\nthat is as having collected "
               "their bib and come to the start line.\nDo you agree?",
               ui::MB_ICONQUESTION))
    return;
  MarkAllRunnersStarted(true);
}

void CRimboDoc::OnMarkNoneStarted() {
  if (!Confirm(32312,
               "This command will mark all your runners as NON-Starters\nthat is as NOT having "
               "come to the start line.\nDo you agree?",
               ui::MB_ICONQUESTION))
    return;
  MarkAllRunnersStarted(false);
}
