// Finding, creating, editing and deleting the competition's objects, and the ranking that
// follows.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_set>
#include <vector>

#include "controls/app_message_box.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/doz_result_item.h"
#include "model/interm_chrono.h"
#include "model/passings_aside.h"
#include "model/runner.h"
#include "model/runner_bib_index.h"
#include "model/runner_sort.h"
#include "model/sponsor.h"
#include "model/team.h"
#include "model/team_sort.h"
#include "platform/clock.h"
#include "services/doc_locker.h"
#include "services/doc_lock_rules.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "services/text_utils.h"
#include "ui/services.h"

namespace {

// The key of a find-or-create by name: trimmed, then upper case as the code page has it.
std::string NameKey(std::string_view name) {
  std::string key = CRimboDoc::TrimBoth(name);
  MakeUpperAnsi(key);
  return key;
}

template <typename List, typename Object>
bool Contains(const List& list, const Object* object) {
  return std::any_of(list.begin(), list.end(),
                     [object](const auto& owned) { return owned.get() == object; });
}

template <typename List, typename Object>
auto Take(List& list, const Object* object) -> typename List::value_type {
  auto it = std::find_if(list.begin(), list.end(),
                         [object](const auto& owned) { return owned.get() == object; });
  if (it == list.end()) return nullptr;
  typename List::value_type taken = std::move(*it);
  list.erase(it);
  return taken;
}

bool Ask(int id, const char* text) {
  return AppMessageBox(LoadResString(id, text), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
}

void WarnRaceInUse() {
  AppMessageBox(
      LoadResString(32947, "Destruction impossible !\nCette course est référencée par des coureurs"),
      ui::MB_ICONWARNING);
}

constexpr const char* kAskDeleteRunner = "Voulez-vous vraiment supprimer ce coureur ?";
constexpr const char* kAskDeleteRace = "Voulez-vous vraiment supprimer cette course ?";
constexpr const char* kAskDeleteTeam =
    "Voulez-vous vraiment supprimer ce Club\nLes coureurs qui le réferencent passeront en "
    "individuel ?";

}  // namespace

CRunner* CRimboDoc::FindRunnerByNumber(int32_t bib) const {
  for (const auto& runner : m_runners)
    if (runner->m_nBib == bib) return runner.get();
  return nullptr;
}

CRunner* CRimboDoc::FindRunnerWithBib(int32_t bib) const {
  // Bib 0 is "no bib": many runners may share it, none of them is the runner of bib 0.
  if (bib <= 0) return nullptr;
  return FindRunnerByNumber(bib);
}

std::vector<CItem*> CRimboDoc::GetObjectList(int32_t kind) const {
  std::vector<CItem*> items;
  const auto append = [&items](const auto& list) {
    for (const auto& object : list) items.push_back(object.get());
  };
  switch (kind) {
    case CItem::kRunner:
      append(m_runners);
      break;
    case CItem::kRace:
      append(m_courses);
      break;
    case CItem::kTeam:
      append(m_teams);
      break;
    case CItem::kMarker:
      append(m_markers);
      break;
    default:
      break;
  }
  return items;
}

void CRimboDoc::CollectRunners(std::vector<CRunner*>& runners) const {
  for (const auto& runner : m_runners) runners.push_back(runner.get());
}

CItem* CRimboDoc::InsertObject(std::unique_ptr<CItem> object) {
  if (!object) return nullptr;
  CDocLocker lock("InsertObject");
  CItem* inserted = object.get();
  const auto insert = [&object](auto& list) -> bool {
    using Element = typename std::remove_reference_t<decltype(list)>::value_type::element_type;
    auto* typed = dynamic_cast<Element*>(object.get());
    if (typed == nullptr) return false;
    static_cast<void>(object.release());
    list.emplace_back(typed);
    return true;
  };
  bool ok = false;
  switch (object->GetItemKind()) {
    case CItem::kRunner:
      if (m_bPublished) ui::CheckCompetitionChangeOutsidePump("InsertObject");
      MoveChangeStamp();
      ok = insert(m_runners);
      if (ok) NoteRunnerAdded(m_runners, *m_runners.back());
      break;
    case CItem::kRace:
      ok = insert(m_courses);
      break;
    case CItem::kTeam:
      ok = insert(m_teams);
      break;
    case CItem::kMarker:
      ok = insert(m_markers);
      break;
    default:
      break;
  }
  return ok ? inserted : nullptr;
}

int32_t CRimboDoc::SortRunners(int32_t sortKind, const CSortContext* context) {
  return ZelSortRunners(m_courses, m_runners, sortKind, context);
}

void CRimboDoc::RecomputeRunnerRanks() {
  // The ranking takes the competition itself, letting it go while its keys sort; the races are
  // marked changed once it is written.
  RankRunnersInOnePass("RecomputeRunnerRanks");
  const std::optional<CDocLocker> lock = LockIfPublished("RecomputeRunnerRanks");
  const uint32_t now = platform::TickCount();
  for (const auto& race : m_courses) race->m_dwChangeStamp = now;
}

void CRimboDoc::ReRankAfterDetections() { RankRunnersInOnePass("ReRankAfterDetections"); }

void CRimboDoc::RankRunnersInOnePass(const char* operation) {
  // A free-standing competition (a working copy) is nobody else's: it is ranked without holding
  // the detections back. The competition is let go while the keys sort, unless an outer hold
  // keeps it anyway: the detections wait for the reading and the writing of the runners, not
  // for the sort.
  const bool letGo = m_bPublished && !HoldsDocLock();
  std::optional<CDocLocker> lock = LockIfPublished(operation);
  CSortHolds holds;
  if (letGo) {
    holds.release = [&lock] { lock.reset(); };
    holds.retake = [&lock, operation] {
      // The detections that came while the keys sorted go first.
      LetDocLockWaitersIn();
      lock.emplace(operation);
    };
  }
  NoteRunnersReordered();
  // By category, by sex, then by time, leaving the list in general order. Every visit of
  // 60,000 runners costs a fetch from memory each, so the three sorts run as one, and the
  // unranked are marked, their ranks cleared and the teams counted as the sort reads each
  // runner. A runner with a time needs no clearing: the sort writes every one of its ranks.
  ClearTeamMemberCounts(m_teams);
  const auto prepare = [](CRunner& runner) {
    const bool timed = runner.HasOfficialTime();
    // Written only when it changes: the runner's memory stays clean (see the sort's writes).
    const int32_t mark = timed ? 0 : 1;
    if (runner.m_bRankingMark != mark) runner.m_bRankingMark = mark;
    if (!timed) {
      runner.ClearRanks();
      // Nor a leader: the separate sorts by category, sex and time leave none to a runner
      // without a time either.
      for (int32_t& leader : runner.m_rankingResults)
        if (leader != 0) leader = 0;
    }
    CountTeamMember(runner);
  };
  ShowStatusText(LoadResString(32861, "Tri par Catégorie..."));
  ShowStatusText(LoadResString(32862, "Tri par Sexe..."));
  ShowStatusText(LoadResString(32863, "Tri par Temps..."));
  constexpr int32_t kKinds[] = {RunnerSortByCategory, RunnerSortBySex, RunnerSortByTime};
  int32_t sorted = letGo ? ZelSortRunnersGeneral(m_courses, m_runners, kKinds, prepare, holds)
                         : ZelSortRunnersGeneral(m_courses, m_runners, kKinds, prepare);
  if (sorted == kRunnerListChangedMeanwhile) {
    // Runners left the list, or it was sorted, while the keys sorted: nothing was written, and
    // the ranking starts again in one hold.
    ClearTeamMemberCounts(m_teams);
    sorted = ZelSortRunnersGeneral(m_courses, m_runners, kKinds, prepare);
  }
  if (sorted != 0) {
    // The sort leaves the marked runners at the end of the list: only that tail is unmarked.
    for (auto it = m_runners.rbegin(); it != m_runners.rend() && (*it)->m_bRankingMark != 0; ++it)
      (*it)->m_bRankingMark = 0;
  } else {
    // Nothing was sorted (no memory): the ranks are cleared all the same.
    for (const auto& runner : m_runners) {
      prepare(*runner);
      runner->ClearRanks();
      runner->m_bRankingMark = 0;
    }
  }
  ShowStatusText({});
}

void CRimboDoc::UpdateRankingsTimestamp() {
  CDocLocker lock("UpdateRankingsTimestamp");
  const uint32_t now = platform::TickCount();
  for (const auto& race : m_courses) race->m_dwChangeStamp = now;
}

bool CRimboDoc::CanAddTeamName(const CTeamList& list, const std::string& name) {
  // A name that the file would store as another team's (or as "no club") would mix their
  // runners at the next opening: it is refused, and the caller gets no team.
  std::string error;
  if (CheckClubName(list, name, nullptr, error)) return true;
  LogMessage(LOG_WINDOW | LOG_ERROR, "%s", "%s", error.c_str());
  return false;
}

CTeam* CRimboDoc::AddClub(std::unique_ptr<CTeam>& club, CTeamList& into, std::string& error) {
  club->m_strName = StoredClubName(club->m_strName);
  CDocLocker lock("AddClub");
  if (!CheckClubName(m_teams, club->m_strName, nullptr, error)) return nullptr;
  if (&into != &m_teams && !CheckClubName(into, club->m_strName, nullptr, error)) return nullptr;
  into.push_back(std::move(club));
  return into.back().get();
}

CTeam* CRimboDoc::AddMarker(CTeamList& list, std::string_view name) {
  const std::string key = NameKey(name);
  if (key.empty()) return nullptr;
  // The search holds the lock too: a list that another thread appends to may move meanwhile.
  CDocLocker lock("AddMarker");
  for (const auto& team : list)
    if (team->m_strName == key) return team.get();
  if (!CanAddTeamName(list, key)) return nullptr;
  auto team = std::make_unique<CTeam>();
  team->m_strName = key;
  m_nMarkerNameWidth = std::max(m_nMarkerNameWidth, static_cast<int32_t>(key.size()));
  list.push_back(std::move(team));
  return list.back().get();
}

CSponsor* CRimboDoc::AddSponsor(CSponsorList& list, std::string_view name) {
  const std::string key = NameKey(name);
  if (key.empty()) return nullptr;
  CDocLocker lock("AddSponsor");
  for (const auto& sponsor : list)
    if (sponsor->m_strName == key) return sponsor.get();
  list.push_back(std::make_unique<CSponsor>(key));
  m_nSponsorNameWidth = std::max(m_nSponsorNameWidth, static_cast<int32_t>(key.size()));
  return list.back().get();
}

CTeam* CRimboDoc::AddNationTeam(CTeamList& list, std::string_view name) {
  std::string key = NameKey(name);
  CDocLocker lock("AddNationTeam");
  // The default nation is looked up as a code: " bel" and "BEL" are one team.
  if (key.empty()) key = NameKey(m_strNation);
  if (key.empty()) return nullptr;
  for (const auto& team : list)
    if (team->m_strName == key) return team.get();
  if (!CanAddTeamName(list, key)) return nullptr;
  auto team = std::make_unique<CTeam>();
  team->m_strName = key;
  m_nNationTeamNameWidth = std::max(m_nNationTeamNameWidth, static_cast<int32_t>(key.size()));
  list.push_back(std::move(team));
  return list.back().get();
}

void CRimboDoc::NewRunner() {
  if (m_pDialogs == nullptr) return;
  CCourse* race = m_pWindows ? m_pWindows->GetSelectedRace() : nullptr;
  // Each runner committed marked the competition modified by itself; the console's own
  // "Sauvegarder" may have saved them since, and then nothing is left to save.
  static_cast<void>(m_pDialogs->EditRunner(*this, nullptr, race));
}

CItem* CRimboDoc::NewObject(int32_t kind) {
  CItem* created = nullptr;
  switch (kind) {
    case CItem::kRunner: {
      if (m_runners.empty() && m_strCompetitionName.empty() &&
          Ask(32806,
              "Vous allez insérer votre premier coureur dans cette compétition.\nVoulez-vous la "
              "paramétrer pour définir notamment les catégories ?")) {
        OnCompetParam();
      }
      NewRunner();
      return nullptr;
    }
    case CItem::kRace: {
      auto race = std::make_unique<CCourse>();
      CDozDetector& detector = race->GetDetector(0);
      detector.m_strId = g_strClassicDetector;
      detector.m_wRole = CDozDetector::kRoleArrival;
      detector.m_referenceTime.Clear();
      detector.m_nPoints = 0;
      race->m_wDetectorCount = 1;
      bool detectorsChanged = false;
      if (m_pDialogs == nullptr || !m_pDialogs->EditRace(*this, *race, detectorsChanged))
        return nullptr;
      CDocLocker lock("NewObject");
      CCourse* const added = race.get();
      created = added;
      if (added->HasDetectors()) m_bHasDetections = 1;
      m_courses.push_back(std::move(race));
      if (m_pWindows && m_pWindows->HasRaceSelector())
        m_pWindows->AddRaceToSelector({added->m_strName, added});
      break;
    }
    case CItem::kTeam: {
      auto team = std::make_unique<CTeam>();
      if (m_pDialogs == nullptr || !m_pDialogs->EditTeam(*this, *team)) return nullptr;
      CDocLocker lock("NewObject");
      created = team.get();
      m_teams.push_back(std::move(team));
      break;
    }
    case CItem::kMarker: {
      if (m_pDialogs == nullptr) return nullptr;
      std::optional<std::string> name = m_pDialogs->AskMarkerName();
      if (!name) return nullptr;
      // Runners find their marker by name in the file: "<NoTeam>" or a name the file would
      // store as another marker's is refused (told after the lock is released).
      std::string error;
      bool refused = false;
      {
        CDocLocker lock("NewObject");
        refused = !CheckClubName(m_markers, *name, nullptr, error);
      }
      if (refused) {
        AppMessageBox(error, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return nullptr;
      }
      auto marker = std::make_unique<CTeam>();
      marker->SetItemKind(CItem::kMarker);
      marker->m_strName = *name;
      CDocLocker lock("NewObject");
      created = marker.get();
      m_markers.push_back(std::move(marker));
      break;
    }
    default:
      return nullptr;
  }
  SetModifiedFlag(true);
  if (m_pWindows && m_pWindows->HasMainView() && m_pWindows->GetViewType() == kind)
    m_pWindows->AddItemRow(*created);
  return created;
}

void CRimboDoc::ReplayPassings(CRunner& runner, const CCourse* left) {
  // Each passing is offered again as a detection, so that the new race's detectors decide; what
  // they refuse stays with the runner, counted nowhere, until a race that takes it is chosen.
  // Between races without detectors the passings stay as they are.
  if (left == nullptr || runner.m_pCourse == nullptr || !left->HasDetectors() ||
      !runner.m_pCourse->HasDetectors())
    return;
  const std::vector<CIntermChrono> aside = ReplayPassingsForRace(runner);
  for (const CIntermChrono& passing : aside) {
    LogMessage(LOG_WINDOW | LOG_WARNING,
               "Race change of runner #%d (%s %s): passing %s at %s kept, not counted in race %s",
               "Changement de course du coureur %d (%s %s) : passage %s à %s conservé, non "
               "compté dans la course %s",
               runner.m_nBib, runner.m_strLastName.c_str(), runner.m_strFirstName.c_str(),
               passing.m_strDetector.c_str(), passing.m_time.Format().c_str(),
               runner.m_pCourse != nullptr ? runner.m_pCourse->m_strName.c_str() : "");
  }
}

void CRimboDoc::RetimeRaces(const std::vector<CCourse*>& races) {
  const uint32_t now = platform::TickCount();
  for (size_t i = 0; i < races.size(); ++i) {
    CCourse* const race = races[i];
    if (race == nullptr || std::find(races.begin(), races.begin() + i, race) != races.begin() + i)
      continue;
    RecomputeRaceResults(*race);
    race->m_dwChangeStamp = now;
  }
}

void CRimboDoc::MoveRunnersToRace(const std::vector<CRunner*>& runners, CCourse& race) {
  const std::optional<CDocLocker> lock = LockIfPublished("MoveRunnersToRace");
  MoveChangeStamp();
  std::vector<CCourse*> retimed;
  for (CRunner* runner : runners) {
    CCourse* const left = runner->m_pCourse;
    if (left == &race) continue;
    runner->m_pCourse = &race;
    ReplayPassings(*runner, left);
    retimed.push_back(left);
  }
  if (retimed.empty()) return;
  retimed.push_back(&race);
  RetimeRaces(retimed);
}

void CRimboDoc::EditObject(CItem& object) {
  bool recompute = false;
  switch (object.GetItemKind()) {
    case CItem::kRunner: {
      auto& runner = static_cast<CRunner&>(object);
      const bool ctrl = ui::IsKeyDown(ui::VK_CONTROL);
      if (ctrl && ui::IsKeyDown(ui::VK_SHIFT)) {
        if (m_pDialogs) m_pDialogs->ShowRunnerStartAndTime(*this, runner);
        return;
      }
      if (ctrl) {
        if (m_pDialogs) m_pDialogs->EditRunnerDetections(*this, runner);
        return;
      }
      CCourse* const oldRace = runner.m_pCourse;
      const CChrono oldTime = runner.GetOfficialTime();
      const uint16_t oldCategory = runner.m_wCategory;
      const uint16_t oldSex = runner.m_wSex;
      const bool wasClassified = runner.IsClassified();
      const int32_t oldDisqualified = runner.m_bDisqualified;
      const int32_t oldStopped = runner.m_bStopped;
      const uint8_t oldRefuses = runner.m_bRefusesDetections;
      if (m_pDialogs == nullptr || !m_pDialogs->EditRunner(*this, &runner, nullptr)) return;
      static_cast<void>(runner.UpdatePersonalRecordFlag());
      CDocLocker lock("EditObject");
      CCourse* const newRace = runner.m_pCourse;
      if (!m_bLanesCarryBibs && newRace == oldRace && !(runner.GetOfficialTime() == oldTime)) {
        recompute = true;
        // The arrival passing follows the finish time typed in.
        if (newRace != nullptr && newRace->HasDetectors()) {
          if (runner.GetRawTime().IsSet())
            static_cast<void>(runner.SetArrivalTime(runner.GetRawTime()));
          else
            static_cast<void>(runner.RemoveArrivalTime());
        }
      }
      if ((runner.m_wCategory != oldCategory || runner.m_wSex != oldSex) &&
          (wasClassified || runner.IsClassified())) {
        recompute = true;
      }
      if (runner.m_bDisqualified != oldDisqualified || runner.m_bStopped != oldStopped ||
          runner.m_bRefusesDetections != oldRefuses) {
        recompute = true;
        // A mark cleared gives back the passings it kept aside.
        runner.RecomputeResults();
      }
      if (newRace != oldRace) {
        recompute = true;
        ReplayPassings(runner, oldRace);
        RetimeRaces({newRace, oldRace});
      }
      break;
    }
    case CItem::kRace: {
      auto& race = static_cast<CCourse&>(object);
      bool detectorsChanged = false;
      if (m_pDialogs == nullptr || !m_pDialogs->EditRace(*this, race, detectorsChanged)) return;
      CDocLocker lock("EditObject");
      if (detectorsChanged) {
        // The passings its former detectors refused are offered to the new ones.
        race.NoteDetectorsChanged();
        race.RecomputeRunnerResults(m_runners);
        race.m_dwChangeStamp = platform::TickCount();
        recompute = true;
      }
      CCourse* selected = m_pWindows ? m_pWindows->GetSelectedRace() : nullptr;
      RebuildRaceSelector(selected, true);
      break;
    }
    case CItem::kTeam:
    case CItem::kMarker:
      if (m_pDialogs == nullptr || !m_pDialogs->EditTeam(*this, static_cast<CTeam&>(object)))
        return;
      break;
    default:
      break;
  }
  if (recompute) RecomputeRunnerRanks();
  if (m_pWindows && m_pWindows->HasMainView()) m_pWindows->ReSortList();
  SetModifiedFlag(true);
}

bool CRimboDoc::OwnsObject(const CItem& object) const {
  switch (object.GetItemKind()) {
    case CItem::kRunner:
      return Contains(m_runners, &object);
    case CItem::kRace:
      return Contains(m_courses, &object);
    case CItem::kTeam:
    case CItem::kMarker:
      return Contains(m_teams, &object) || Contains(m_markers, &object);
    default:
      return false;
  }
}

CRunnerList& CRimboDoc::GetOwnRunnerList() {
  if (m_bPublished)
    ui::ReportRuleBreach("the runner list of the competition handed out for writing");
  return m_runners;
}

CRunner& CRimboDoc::AddRunner(std::unique_ptr<CRunner> runner) {
  if (m_bPublished) ui::CheckCompetitionChangeOutsidePump("AddRunner");
  MoveChangeStamp();
  m_runners.push_back(std::move(runner));
  NoteRunnerAdded(m_runners, *m_runners.back());
  return *m_runners.back();
}

void CRimboDoc::SwapRunnerList(CRunnerList& other) {
  if (m_bPublished) ui::CheckCompetitionChangeOutsidePump("SwapRunnerList");
  NoteManyRunnersChanged();
  std::swap(m_runners, other);
}

void CRimboDoc::InsertRunnersAtHead(CRunnerList& added) {
  if (added.empty()) return;
  if (m_bPublished) ui::CheckCompetitionChangeOutsidePump("InsertRunnersAtHead");
  NoteManyRunnersChanged();
  std::reverse(added.begin(), added.end());
  m_runners.insert(m_runners.begin(), std::make_move_iterator(added.begin()),
                   std::make_move_iterator(added.end()));
  added.clear();
}

CRunnerList CRimboDoc::TakeRunnersOut(const std::function<bool(const CRunner&)>& leaves) {
  CRunnerList taken;
  const std::optional<CDocLocker> lock = LockIfPublished("TakeRunnersOut");
  CheckRunnersLeaveOnWindowThread("TakeRunnersOut");
  // A runner new at the same address and place must not pass for one taken out.
  NoteManyRunnersChanged();
  auto kept = m_runners.begin();
  for (auto& runner : m_runners) {
    if (leaves(*runner))
      taken.push_back(std::move(runner));
    else
      *kept++ = std::move(runner);
  }
  m_runners.erase(kept, m_runners.end());
  return taken;
}

void CRimboDoc::ChangeRunners(const std::vector<CRunner*>& runners,
                              const std::function<void(CRunner&)>& change) {
  if (runners.empty()) return;
  const std::optional<CDocLocker> lock = LockIfPublished("ChangeRunners");
  NoteManyRunnersChanged();
  for (CRunner* runner : runners) change(*runner);
}

void CRimboDoc::ChangeEveryRunner(const std::function<void(CRunner&)>& change) {
  const std::optional<CDocLocker> lock = LockIfPublished("ChangeEveryRunner");
  NoteManyRunnersChanged();
  for (const auto& runner : m_runners) change(*runner);
}

std::unique_ptr<CItem> CRimboDoc::TakeObject(CItem& object) {
  switch (object.GetItemKind()) {
    case CItem::kRunner: {
      CRunnerList taken =
          TakeRunnersOut([&object](const CRunner& runner) { return &runner == &object; });
      if (taken.empty()) return nullptr;
      return std::move(taken.front());
    }
    case CItem::kRace:
      m_nRaceGeneration = NextRaceGeneration();
      return Take(m_courses, &object);
    case CItem::kTeam:
    case CItem::kMarker: {
      // A team leaves the list the view shows as teams; a marker while the lists are not
      // swapped leaves the markers. No runner keeps a pointer to it.
      const auto* team = static_cast<const CTeam*>(&object);
      for (const auto& runner : m_runners) {
        if (runner->m_pTeam == team) runner->m_pTeam = nullptr;
        if (runner->m_pMarker == team) runner->m_pMarker = nullptr;
      }
      if (auto taken = Take(m_teams, team)) return taken;
      return Take(m_markers, team);
    }
    default:
      return nullptr;
  }
}

namespace {

bool RaceInUse(const CRunnerList& runners, const CItem* race) {
  return std::any_of(runners.begin(), runners.end(),
                     [race](const auto& runner) { return runner->m_pCourse == race; });
}

bool TeamInUse(const CRunnerList& runners, const CItem* team) {
  return std::any_of(runners.begin(), runners.end(), [team](const auto& runner) {
    return runner->m_pTeam == team || runner->m_pMarker == team;
  });
}

}  // namespace

bool CRimboDoc::DelObject(CItem* object, bool confirm) {
  if (object == nullptr) return false;
  const int32_t kind = object->GetItemKind();
  // Questions come before the lock: detection handling and the servers must not wait behind a
  // box the user has not answered yet. What is checked before a question is checked again
  // under the lock.
  switch (kind) {
    case CItem::kRunner:
      if (confirm && !Ask(32810, kAskDeleteRunner)) return false;
      break;
    case CItem::kRace: {
      bool inUse = false;
      {
        CDocLocker lock("DelObject");
        if (!OwnsObject(*object)) return false;
        inUse = RaceInUse(m_runners, object);
      }
      if (inUse) {
        WarnRaceInUse();
        return false;
      }
      if (confirm && !Ask(32812, kAskDeleteRace)) return false;
      break;
    }
    case CItem::kTeam:
    case CItem::kMarker: {
      bool inUse = false;
      {
        CDocLocker lock("DelObject");
        if (!OwnsObject(*object)) return false;
        inUse = TeamInUse(m_runners, object);
      }
      if (inUse && confirm && !Ask(32811, kAskDeleteTeam)) return false;
      break;
    }
    default:
      return false;
  }

  std::unique_ptr<CItem> owned;
  bool recompute = false;
  bool raceTakenMeanwhile = false;
  {
    CDocLocker lock("DelObject");
    // Another thread may have deleted it, or put a runner in the race, while the user answered.
    if (!OwnsObject(*object)) return false;
    if (kind == CItem::kRace && RaceInUse(m_runners, object)) {
      raceTakenMeanwhile = true;
    } else {
      if (kind == CItem::kRunner && static_cast<CRunner*>(object)->IsClassified())
        recompute = true;
      CCourse* selected = nullptr;
      if (kind == CItem::kRace && m_pWindows) selected = m_pWindows->GetSelectedRace();
      owned = TakeObject(*object);
      if (kind == CItem::kRace) RebuildRaceSelector(selected == object ? nullptr : selected, true);
      SetModifiedFlag(true);
      if (recompute) RecomputeRunnerRanks();
      if (m_pWindows && m_pWindows->HasMainView()) {
        const int32_t shown = m_pWindows->GetViewType();
        if (shown == kind || (shown == CItem::kTeam && kind == CItem::kMarker))
          m_pWindows->RemoveItemRow(*object);
      }
    }
  }
  if (raceTakenMeanwhile) {
    WarnRaceInUse();
    return false;
  }
  return owned != nullptr;
}

int32_t CRimboDoc::DelSelObjects(bool confirm) {
  if (m_pWindows == nullptr) return 0;
  std::vector<CItem*> selected;
  const int32_t kind = m_pWindows->GetSelectedItems(selected);
  if (selected.empty()) return 0;

  // Questions first, without the lock (see DelObject).
  std::vector<CItem*> chosen;
  switch (kind) {
    case CItem::kRunner:
      if (confirm && !Ask(32810, kAskDeleteRunner)) return 0;
      chosen = selected;
      break;
    case CItem::kRace: {
      bool inUse = false;
      {
        CDocLocker lock("DelSelObjects");
        for (CItem* race : selected) inUse = inUse || RaceInUse(m_runners, race);
      }
      if (inUse) {
        WarnRaceInUse();
        return 0;
      }
      if (confirm && !Ask(32812, kAskDeleteRace)) return 0;
      chosen = selected;
      break;
    }
    case CItem::kTeam:
    case CItem::kMarker:
      for (CItem* object : selected) {
        if (confirm) {
          const std::string question =
              static_cast<CTeam*>(object)->m_strName + "\n" + LoadResString(32811, kAskDeleteTeam);
          if (AppMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES) continue;
        }
        chosen.push_back(object);
      }
      break;
    default:
      return 0;
  }

  std::vector<std::unique_ptr<CItem>> deleted;
  std::vector<CItem*> rows;
  bool raceTakenMeanwhile = false;
  {
    CDocLocker lock("DelSelObjects");
    if (kind == CItem::kRace) {
      for (CItem* race : chosen)
        raceTakenMeanwhile = raceTakenMeanwhile || RaceInUse(m_runners, race);
    }
    if (!raceTakenMeanwhile) {
      bool recompute = false;
      if (kind == CItem::kRunner) {
        // The selected runners leave in one pass over the list, however many they are: the
        // detections wait for one walk of the runners, not one a runner. A runner gone
        // meanwhile is simply not met. The progress is told as its percentage moves.
        const std::unordered_set<const CItem*> leaving(chosen.begin(), chosen.end());
        const size_t n = chosen.size();
        size_t met = 0;
        int shown = -1;
        CRunnerList taken = TakeRunnersOut([&](const CRunner& runner) {
          if (leaving.count(&runner) == 0) return false;
          const int percent = static_cast<int>(((++met) * 100 + n / 2) / n);
          if (percent != shown) {
            shown = percent;
            char text[32];
            std::snprintf(text, sizeof text, "Suppression %d%%", percent);
            ShowStatusText(text);
          }
          return true;
        });
        ShowStatusText({});
        for (auto& runner : taken) {
          recompute = recompute || runner->IsClassified();
          rows.push_back(runner.get());
          deleted.push_back(std::move(runner));
        }
      } else {
        for (CItem* object : chosen) {
          if (object == nullptr || !OwnsObject(*object)) continue;
          CCourse* current = nullptr;
          if (kind == CItem::kRace) current = m_pWindows->GetSelectedRace();
          deleted.push_back(TakeObject(*object));
          rows.push_back(object);
          if (kind == CItem::kRace)
            RebuildRaceSelector(current == object ? nullptr : current, true);
        }
      }
      SetModifiedFlag(true);
      if (recompute) RecomputeRunnerRanks();
      if (m_pWindows->HasMainView() && !rows.empty()) {
        const int32_t shown = m_pWindows->GetViewType();
        if (shown == kind || (shown == CItem::kTeam && kind == CItem::kMarker))
          m_pWindows->RemoveItemRows(rows);
      }
    }
  }
  if (raceTakenMeanwhile) {
    WarnRaceInUse();
    return 0;
  }
  return static_cast<int32_t>(deleted.size());
}
