// Recomputation of the runners from their passings, the race with detectors, and the time a
// race shows.

#include "detections/doz_recompute.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "ui/services.h"

namespace {

// Runners recomputed between two calls of the caller's `between`: a few milliseconds' work.
constexpr size_t kRunnersBetweenCalls = 4096;

}  // namespace

int32_t CompareChronoRecords(const CChrono& a, const CChrono& b) {
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

void CollectDetectorIds(const CCourseList& races, std::vector<std::string>& ids) {
  // Every identifier once: the lists that show them have no limit of their own.
  for (const auto& race : races) {
    for (int32_t i = 0; i < race->GetDetectorCount(); ++i) {
      const std::string& id = race->GetDetector(i).m_strId;
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
  }
}

int32_t CRimboDoc::DozRecompute() { return DozRecompute(std::function<void()>()); }

int32_t CRimboDoc::DozRecompute(const std::function<void()>& between) {
  CDocLocker lock("DozRecompute");
  NoteManyRunnersChanged();
  // A race with detectors has its runners' results recomputed on its own timed section at the
  // end of its split times; a race without detectors has no results to recompute. The record
  // flags of every runner follow.
  if (m_runners.empty()) return 1;
  // One walk through the list finds every race's places and recomputes its runners on the
  // race's own section, rather than one walk per race and per step; each race then ranks its
  // runners, and only the races with split times recompute them again.
  std::unordered_map<const CCourse*, size_t> raceOf;
  for (size_t r = 0; r < m_courses.size(); ++r)
    if (m_courses[r]->HasDetectors()) raceOf.emplace(m_courses[r].get(), r);
  std::vector<std::vector<size_t>> slots(m_courses.size());
  for (size_t i = 0; i < m_runners.size(); ++i) {
    CRunner& runner = *m_runners[i];
    const auto found = raceOf.find(runner.m_pCourse);
    if (found == raceOf.end()) continue;
    slots[found->second].push_back(i);
    runner.RecomputeResults();
    static_cast<void>(runner.UpdatePersonalRecordFlag());
    if (between && i % kRunnersBetweenCalls == kRunnersBetweenCalls - 1) between();
  }
  for (size_t r = 0; r < m_courses.size(); ++r) {
    if (!raceOf.contains(m_courses[r].get())) continue;
    if (between) between();
    ComputeRaceSplitTimesAt(m_courses, *m_courses[r], m_runners, slots[r], true, true);
  }
  UpdatePersonalRecordFlags();
  return 1;
}

void CRimboDoc::RecomputeRaceResults(CCourse& race) { RecomputeRaceResults(race, nullptr); }

void CRimboDoc::RecomputeRaceResults(CCourse& race, const CRunnerList* runners) {
  // A free-standing competition (a working copy, a file read beside the open one) is nobody
  // else's: a writer's split times on a working copy hold the detections back at no step.
  const std::optional<CDocLocker> lock = LockIfPublished("RecomputeRaceResults");
  NoteManyRunnersChanged();
  race.RecomputeRunnerResults(runners != nullptr ? *runners : m_runners);
}

bool CRimboDoc::RecomputeDetectorRaces() {
  // A working copy is recomputed without holding the detections back.
  const std::optional<CDocLocker> lock = LockIfPublished("RecomputeDetectorRaces");
  ui::WaitCursor wait;
  bool any = false;
  for (const auto& race : m_courses) {
    if (!race->HasDetectors()) continue;
    any = true;
    race->ResetTimedSection();
    race->RecomputeRunnerResults(m_runners);
  }
  if (any) RecomputeRunnerRanks();
  return any;
}

CCourse* CRimboDoc::ChooseRaceWithDetectors() {
  std::vector<CCourse*> races;
  for (const auto& race : m_courses)
    if (race->HasDetectors()) races.push_back(race.get());
  if (races.empty()) return nullptr;
  if (races.size() == 1) return races.front();
  if (m_pDialogs == nullptr) return nullptr;
  // The selected race is proposed only when it is one of those offered.
  CCourse* preselected = GetSelectedRace();
  if (std::find(races.begin(), races.end(), preselected) == races.end()) preselected = nullptr;
  RaceChoice choice;
  choice.chosen = preselected;
  return m_pDialogs->SelectRace(*this, races, choice) ? choice.chosen : nullptr;
}

int32_t CRimboDoc::RankAtDetector(CCourse& race, std::string_view id) {
  if (!race.HasDetectors()) return 0;
  int32_t startIndex = -1;
  std::string startId;
  CChrono startTime;
  if (race.FindStartDetector(startIndex, startId, startTime) == nullptr) return 0;
  const int32_t index = race.GetDetectorIndex(id);
  if (index < 0) return 0;
  CDocLocker lock("RankAtDetector");
  const CIntermDesc kept = race.m_timedSection;
  // The race's own section comes back, and the results with it, whatever happens meanwhile.
  struct Restore {
    CRimboDoc& doc;
    CCourse& race;
    const CIntermDesc& section;
    ~Restore() {
      race.m_timedSection = section;
      try {
        doc.RecomputeRaceResults(race, nullptr);
      } catch (...) {
        // The next recomputation puts the results right; the section is back already.
      }
    }
  } restore{*this, race, kept};
  race.m_timedSection.m_nFromDetector = -1;
  race.m_timedSection.m_nToDetector = index;
  RecomputeRaceResults(race, nullptr);
  for (const auto& runner : m_runners) {
    if (runner->m_pCourse != &race) continue;
    CChrono start;
    static_cast<void>(runner->GetIndividualStartTime(start, false));
  }
  return 1;
}

int32_t CRimboDoc::UsesClassicDetectorOnly() const { return IsClassicTimingOnly() ? 1 : 0; }

bool CRimboDoc::OnUpdateSelectDagtime() const {
  return std::any_of(m_courses.begin(), m_courses.end(),
                     [](const auto& race) { return race->HasDetectors(); });
}

void CRimboDoc::OnSelectDagtime() {
  if (m_courses.empty()) return;
  CCourse* race = GetSelectedRace();
  if (race != nullptr && !race->HasDetectors()) return;
  if (race == nullptr) race = ChooseRaceWithDetectors();
  if (race == nullptr || m_pDialogs == nullptr) return;
  const std::optional<CIntermDesc> section = m_pDialogs->EditTimedSection(*this, *race);
  if (!section) return;
  ui::WaitCursor wait;
  CDocLocker lock("OnSelectDagtime");
  // Detection threads read the section: it changes only here, with the competition held, and
  // only on a race that is still there.
  if (std::none_of(m_courses.begin(), m_courses.end(),
                   [race](const auto& kept) { return kept.get() == race; }))
    return;
  race->m_timedSection = *section;
  NoteManyRunnersChanged();
  race->RecomputeRunnerResults(m_runners);
  RecomputeRunnerRanks();
  if (m_pWindows != nullptr && m_pWindows->HasMainView()) m_pWindows->RefreshView(false);
}
