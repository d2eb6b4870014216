/*
 * Keeps the sum of CountDetections over a race's runners for each race and detector asked about,
 * so that repeated questions need no walk. Count first checks that the table still stands on the
 * competition's stamp, generation and runner list, and restarts it if not; then it finds or adds
 * the entry. A RunnerChange built before a change of one runner and destroyed after it adjusts the
 * entries by the difference and takes over the new stamp, so the table goes on standing.
 */
#include "model/race_passing_counts.h"

#include <string>

#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "services/doc_lock_rules.h"
#include "services/rule_checks.h"
#include "ui/services.h"

CRacePassingCounts::CRacePassingCounts(const CRunnerList& runners,
                                       const std::atomic<uint64_t>& stamp,
                                       const uint32_t& generation, bool locked)
    : m_runners(runners), m_stamp(stamp), m_generation(generation), m_bLocked(locked) {}

void CRacePassingCounts::CheckLock() const {
  if (m_bLocked && !HoldsDocLock())
    ui::ReportRuleBreach("a race's passings count used without the competition lock");
}

// Storage and length are compared besides the stamp and generation, so a list that was reallocated
// or resized does not pass as the one counted.
bool CRacePassingCounts::Stands() const {
  return m_bStanding && m_nStamp == m_stamp.load(std::memory_order_relaxed) &&
         m_nGeneration == m_generation && m_pStorage == m_runners.data() &&
         m_nSize == m_runners.size();
}

void CRacePassingCounts::Restart() {
  m_entries.clear();
  // A RunnerChange still open sees the moved number and drops the counts instead of using places
  // in the old table.
  ++m_nTable;
  m_nStamp = m_stamp.load(std::memory_order_relaxed);
  m_nGeneration = m_generation;
  m_pStorage = m_runners.data();
  m_nSize = m_runners.size();
  m_bStanding = true;
}

void CRacePassingCounts::Forget() {
  m_entries.clear();
  ++m_nTable;
  m_bStanding = false;
}

void CRacePassingCounts::ReadDetector(Entry& entry, const CCourse& race) {
  const CDozDetector* detector = race.FindDetector(entry.m_strDetector);
  entry.m_bFound = detector != nullptr;
  entry.m_bStart = detector != nullptr && detector->IsStart();
  entry.m_reference = detector != nullptr ? detector->m_referenceTime : CChrono();
}

// Reads the detector afresh into a temporary entry and compares only what ReadDetector fills in.
bool CRacePassingCounts::SameDetector(const Entry& entry, const CCourse& race) {
  Entry now;
  now.m_strDetector = entry.m_strDetector;
  ReadDetector(now, race);
  return now.m_bFound == entry.m_bFound && now.m_bStart == entry.m_bStart &&
         now.m_reference == entry.m_reference;
}

int32_t CRacePassingCounts::Walk(const CCourse& race, std::string_view detector) const {
  int32_t count = 0;
  for (const auto& runner : m_runners)
    if (runner->m_pCourse == &race) count += runner->CountDetections(detector, false);
  return count;
}

int32_t CRacePassingCounts::Count(const CCourse& race, std::string_view detector) {
  CheckLock();
  if (!Stands()) Restart();
  for (Entry& entry : m_entries) {
    if (entry.m_pRace != &race || entry.m_strDetector != detector) continue;
    // The detector is compared on its own even though the stamp stands, because a RunnerChange
    // takes over the new stamp while the race's reference times may have changed within it.
    if (!SameDetector(entry, race)) {
      ReadDetector(entry, race);
      entry.m_nCount = Walk(race, detector);
      ++m_nWalks;
      return entry.m_nCount;
    }
    if (ThoroughRuleChecks()) {
      // The test programs read the runners for every kept count: a count the competition no
      // longer holds is a change of its passings that did not move the stamp.
      const int32_t walked = Walk(race, detector);
      if (walked != entry.m_nCount) {
        ui::ReportRuleBreach("the passings of race " + race.m_strName + " at detector " +
                             std::string(detector) + " kept as " +
                             std::to_string(entry.m_nCount) + ", " + std::to_string(walked) +
                             " in the competition: a change passed by its change stamp");
        entry.m_nCount = walked;
      }
    }
    return entry.m_nCount;
  }
  Entry& entry = m_entries.emplace_back();
  ++m_nTable;
  entry.m_pRace = &race;
  entry.m_strDetector = detector;
  ReadDetector(entry, race);
  entry.m_nCount = Walk(race, detector);
  ++m_nWalks;
  return entry.m_nCount;
}

CRacePassingCounts::RunnerChange::RunnerChange(CRacePassingCounts& counts, const CRunner& runner)
    : m_counts(counts), m_runner(runner), m_pRace(runner.m_pCourse) {
  // m_bCarried stays false here, so the destructor does nothing.
  if (counts.m_entries.empty()) return;
  counts.CheckLock();
  // Outdated counts must go now: the destructor takes over the new stamp, which would make them
  // look current.
  if (!counts.Stands()) {
    counts.Forget();
    return;
  }
  m_bCarried = true;
  m_nTable = counts.m_nTable;
  for (size_t i = 0; i < counts.m_entries.size(); ++i) {
    const Entry& entry = counts.m_entries[i];
    // Other races' entries need no adjusting. A runner without a race leaves m_before empty, yet
    // the stamp is still carried over.
    if (m_pRace != nullptr && entry.m_pRace == m_pRace)
      m_before.emplace_back(i, runner.CountDetections(entry.m_strDetector, false));
  }
}

CRacePassingCounts::RunnerChange::~RunnerChange() {
  if (!m_bCarried) return;
  CRacePassingCounts& counts = m_counts;
  // The stamp alone may have moved; a runner added or taken out, the race given up or the
  // table of counts changed meanwhile leave nothing that can be carried.
  if (counts.m_nTable != m_nTable || counts.m_nGeneration != counts.m_generation ||
      counts.m_pStorage != counts.m_runners.data() ||
      counts.m_nSize != counts.m_runners.size() || m_runner.m_pCourse != m_pRace) {
    counts.Forget();
    return;
  }
  for (const auto& [at, before] : m_before) {
    Entry& entry = counts.m_entries[at];
    // With 120 kept for the race and the runner's own count going from 3 to 4, the entry becomes
    // 121; a removed passing lowers it the same way.
    entry.m_nCount += m_runner.CountDetections(entry.m_strDetector, false) - before;
  }
  // Without this, Stands would fail at the next Count and every entry would be walked again.
  counts.m_nStamp = counts.m_stamp.load(std::memory_order_relaxed);
}
