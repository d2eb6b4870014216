/*
 * Starts, stops and moves the clock of a group of races, and derives the texts and button states a
 * window shows for them. GetStateView and GetElapsedText first reduce the group to one
 * RaceSelection through GetSelection, then format that. The changing methods write the race's
 * start and its detectors' reference times, which have to move together for a start or a
 * realignment. RecomputeRaces follows wherever passings or cleared times affect results.
 * KeepPresent filters a list of races against the competition before it is used again.
 */
#include "timing/race_start.h"

#include <algorithm>
#include <unordered_set>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "model/start_reference.h"
#include "platform/clock.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"

namespace {

void SetDetectorReferences(CCourse& race, const CChrono& start) {
  const CChrono reference = RaceStartCore::GetDetectorReference(start);
  for (int32_t i = 0; i < race.GetDetectorCount(); ++i)
    race.GetDetector(i).m_referenceTime = reference;
}

}  // namespace

void RaceStartCore::RecomputeRaces(const std::vector<CCourse*>& races) {
  // Only these races changed: the other races' results stay as they are, and the lock is not
  // held over a whole competition's recomputation.
  const CRunnerList& runners = m_doc.GetRunnerList();
  for (CCourse* race : races) {
    // Split times are rebuilt before the results, race by race, and the record flags wait until
    // every given race is done.
    m_doc.ComputeRaceSplitTimes(race, nullptr, true);
    m_doc.RecomputeRaceResults(*race);
  }
  // The set lets one walk over the runners serve all the races, rather than one walk per race.
  const std::unordered_set<const CCourse*> changed(races.begin(), races.end());
  for (const auto& runner : runners)
    if (changed.count(runner->m_pCourse) != 0)
      static_cast<void>(runner->UpdatePersonalRecordFlag());
}

// The first race sets the state and the reference start, and the others are only compared with it.
// An empty list leaves the state None with bSameStart still true, so callers must test the state
// first.
RaceSelection RaceStartCore::GetSelection(const std::vector<CCourse*>& races) {
  RaceSelection s;
  bool first = true;
  for (const CCourse* race : races) {
    if (first) {
      first = false;
      s.state = race->HasStartTime() ? RaceSelectionState::Started : RaceSelectionState::NotStarted;
      s.referenceStart = race->m_startTime;
      continue;
    }
    if (race->HasStartTime() != (s.state == RaceSelectionState::Started)) {
      s.state = RaceSelectionState::Mixed;
      s.bSameStart = false;
      break;
    }
    // Equal to the millisecond and the day, not merely within the same hundredth.
    const CChrono& start = race->m_startTime;
    if (start.GetSecondsField() != s.referenceStart.GetSecondsField() ||
        start.GetMilliseconds() != s.referenceStart.GetMilliseconds() ||
        start.GetDayCount() != s.referenceStart.GetDayCount()) {
      // No break here: a later race may still turn the selection into Mixed.
      s.bSameStart = false;
    }
  }
  return s;
}

// Each counter covers a subset of the one before. A race without detectors, a lone-classic one and
// one with other detectors give 3, 2 and 1, and since 2 differs from 1 CallsForQuestion returns
// true.
DetectionRaceCounts RaceStartCore::CountDetectionRaces(const std::vector<CCourse*>& races) {
  DetectionRaceCounts c;
  for (const CCourse* race : races) {
    ++c.nSelected;
    if (!race->HasDetectors()) continue;
    ++c.nWithDetectors;
    if (race->IsClassicDetectorRace()) ++c.nClassicOnly;
  }
  return c;
}

RaceStateView RaceStartCore::GetStateView(const std::vector<CCourse*>& races) {
  RaceStateView v;
  const RaceSelection s = GetSelection(races);
  switch (s.state) {
    case RaceSelectionState::None:
    case RaceSelectionState::Mixed:
      // The defaults of RaceStateView stand: caption 33089 and every button disabled.
      break;
    case RaceSelectionState::NotStarted:
      v.strStart = CChrono().FormatClockTimeFraction();
      v.nStartCaption = 33090;
      v.bStartEnabled = true;
      break;
    case RaceSelectionState::Started:
      if (!s.bSameStart) {
        v.strStart = "xx:xx:xx";
      } else if (s.referenceStart.HasNoDate()) {
        v.strStart = "<" + LoadResString(33093, "inconnu") + ">";
      } else {
        v.strStart = s.referenceStart.FormatClockTimeFraction();
      }
      v.nStartCaption = 33091;
      v.bStartEnabled = true;
      // Only the first race's start is tested, even when the starts differ.
      v.bRecalEnabled = !s.referenceStart.HasNoDate();
      // A runner's correction applies to a single race, as ApplyRunnerCorrection takes just one.
      v.bRecalRunnerEnabled = races.size() == 1;
      break;
  }
  return v;
}

std::string RaceStartCore::GetElapsedText(const std::vector<CCourse*>& races, const CChrono& now) {
  const RaceSelection s = GetSelection(races);
  switch (s.state) {
    case RaceSelectionState::None:
    case RaceSelectionState::Mixed:
      return {};
    case RaceSelectionState::NotStarted:
      return "00:00:00";
    case RaceSelectionState::Started:
      break;
  }
  if (!s.bSameStart) return "xx:xx:xx";
  if (s.referenceStart.HasNoDate()) return "<" + LoadResString(33093, "inconnu") + ">";
  const CChrono elapsed = now - s.referenceStart;
  CChrono oneHour;
  static_cast<void>(oneHour.ParseAuto("1:0:0.0"));
  // At exactly one hour the comparison fails, so the truncated form is already used.
  return elapsed < oneHour ? elapsed.Format() : elapsed.FormatHMSTruncated();
}

CChrono RaceStartCore::ReadClock() {
  CChrono reading;
  reading.SetToCurrentTimestamp();
  CChrono cut;
  // Integer division drops the last digit: 457 ms becomes 450 ms.
  cut.SetTime(0, 0, reading.GetSecondsField(), reading.GetMilliseconds() / 10 * 10);
  return cut;
}

CChrono RaceStartCore::GetDetectorReference(const CChrono& start) {
  return GetStartReference(start);
}

// The given pointers are compared but not dereferenced, so one whose race is gone can be passed
// in.
std::vector<CCourse*> RaceStartCore::KeepPresent(const std::vector<CCourse*>& races) const {
  std::unordered_set<const CCourse*> present;
  for (const auto& race : m_doc.GetRaceList()) present.insert(race.get());
  std::vector<CCourse*> kept;
  for (CCourse* race : races)
    if (present.count(race) != 0) kept.push_back(race);
  return kept;
}

// All the races take the same reading, so GetSelection then reports the same start for them.
void RaceStartCore::Start(const std::vector<CCourse*>& races, const CChrono& reading) {
  for (CCourse* race : races) {
    LogMessage(LOG_WINDOW, "Race %s : started at %s", "Course %s : démarrée à %s",
               race->m_strName.c_str(), reading.FormatClockTimeFraction().c_str());
    race->m_startTime = reading;
    SetDetectorReferences(*race, reading);
    race->m_dwChangeStamp = platform::TickCount();
  }
}

void RaceStartCore::Stop(const std::vector<CCourse*>& races) {
  for (CCourse* race : races) {
    for (int32_t i = 0; i < race->GetDetectorCount(); ++i)
      race->GetDetector(i).m_referenceTime.Clear();
    race->m_startTime.Clear();
    for (const auto& runner : m_doc.GetRunnerList())
      if (runner->m_pCourse == race) runner->ClearTimes();
    LogMessage(LOG_WINDOW, "Race %s : departure time was reset",
               "Course %s : heure de départ remise à zéro", race->m_strName.c_str());
  }
  // Runs once, after every start, reference and runner time is cleared, so that no result is
  // computed from a half-cleared race.
  RecomputeRaces(races);
  m_doc.UpdateRankingsTimestamp();
  // Pushed times wait for a runner of the one race; with several races they may still be
  // meant for a race that runs on.
  if (m_doc.GetRaceList().size() == 1) {
    m_doc.GetReservedTimes().clear();
    m_doc.GetPushedTimes().clear();
  }
}

bool RaceStartCore::CanRealign(const std::vector<CCourse*>& races, const CChrono& newStart) const {
  for (const CCourse* race : races) {
    for (const auto& runner : m_doc.GetRunnerList()) {
      if (runner->m_pCourse != race || !runner->IsClassified()) continue;
      // An arrival equal to the new start is accepted. With a finish at 10:05:00, a start at
      // 10:05:00 passes and one at 10:05:01 is refused.
      if (runner->GetOfficialTime() < newStart) return false;
    }
  }
  return true;
}

// CanRealign is not called from here, so the caller has to ask it beforehand.
void RaceStartCore::Realign(const std::vector<CCourse*>& races, const CChrono& newStart) {
  std::vector<CCourse*> detectorRaces;
  for (CCourse* race : races) {
    if (race->HasDetectors()) {
      SetDetectorReferences(*race, newStart);
      detectorRaces.push_back(race);
    }
    race->m_startTime = newStart;
    LogMessage(LOG_WINDOW, "Race %s : departure time adjusted at %s", "Course %s : recalée à %s",
               race->m_strName.c_str(), newStart.FormatClockTimeFraction().c_str());
  }
  // Races without detectors get the new start but are not recomputed here.
  RecomputeRaces(detectorRaces);
}

bool RaceStartCore::ApplyRunnerCorrection(CCourse& race, const CChrono& correction) {
  if (!correction.IsSet()) return false;
  if (!race.HasDetectors()) {
    // Subtracting lengthens the elapsed time. Measured 10:00 against a true 10:02 gives a
    // correction of 2 s, and a start at 09:00:00 moves to 08:59:58.
    race.m_startTime = race.m_startTime - correction;
    return true;
  }
  if (!race.IsClassicDetectorRace()) return false;
  const int32_t index = race.GetDetectorIndex(g_strClassicDetector);
  if (index < 0) return false;
  CDozDetector& classic = race.GetDetector(index);
  // The race's own m_startTime stays put; only the reference the passings are counted from moves,
  // hence the recomputation.
  classic.m_referenceTime = classic.m_referenceTime - correction;
  RecomputeRaces({&race});
  return true;
}
