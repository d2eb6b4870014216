// Detections reaching a runner: new passings, replaced ones and refusals, the order of the
// passing list, and the clean-up of useless passings.

#include <cmath>

#include "model/competition_options.h"
#include "model/course.h"
#include "model/detection_status.h"
#include "model/doz_detector.h"
#include "model/doz_result_item.h"
#include "model/runner.h"
#include "services/globals.h"
#include "services/logging.h"

// Takes a detection through the course's checks into m_passings, the list of owned CIntermChrono
// that the methods here share. AddDetection either refuses it with a status code or stores it at
// the place its order time from GetPassingRaceTime gives it; SortPassings rebuilds that same order
// after times have been edited. List order carries meaning: FindStartPassing takes the last start
// passing and FindArrivalPassing the first arrival, so a misplaced entry changes which time
// counts. Erasing an entry destroys the passing, and pointers to it must not be used afterwards.
void CRunner::ErasePassing(size_t index) {
  m_passings.erase(m_passings.begin() + static_cast<std::ptrdiff_t>(index));
}

// Runs from refusals to changes: the list is altered only once no refusal can follow. `passing`
// ends up at the stored passing, or at the one that made the detection superfluous. `count` covers
// passings at the same detector on the same side of the race's start, up to the matching one if
// the loop stops early. `replacedTime` is written only when a passing is replaced, so the caller
// must look at the status first.
int32_t CRunner::AddDetection(const CDozResultItem& detection, CIntermChrono** passing,
                              const CDozDetector** detector, CChrono& replacedTime,
                              int32_t& count) {
  count = 0;
  if (passing != nullptr) *passing = nullptr;
  if (detector != nullptr) *detector = nullptr;
  int32_t status = IR_UNKNOWN_CODE;
  if (m_pCourse == nullptr) return IR_RUNNER_COURSE_NULL;

  const CDozDetector* found =
      m_pCourse->GetDetectorInUse(m_pCourse->GetDetectorIndex(detection.m_strDetectorId));
  if (found == nullptr) return IR_DAGID_NOT_FOUND;
  const CDozDetector& own = *found;
  if (detector != nullptr) *detector = &own;

  // A start mark only sets the started flag and stores no passing. It is handled ahead of the next
  // test, so a disqualified or stopped runner is marked as started too.
  if ((own.m_wRole & CDozDetector::kRoleStartMark) != 0) {
    m_bStarted = 1;
    return IR_RUNNER_START_MARK;
  }
  if (m_bDisqualified != 0 || m_bStopped != 0) return IR_RUNNER_DOES_NOT_ACCEPT;

  const int32_t number = detection.m_nNumber;
  const CChrono& time = detection.m_time;
  // A start may not come after a race passing at another kind of detector. With an intermediate
  // passing at 300 s, a start at 310 s is refused and one at 290 s goes on. The raw detector times
  // are compared here, not the order times.
  if (own.IsStart()) {
    for (const auto& item : m_passings) {
      const CDozDetector* other = m_pCourse->FindDetector(item->m_strDetector);
      if (other == nullptr) return IR_DAGID_NOT_FOUND;
      // A passing before the race's start is no race passing: it never holds a start back.
      if (!other->IsStart() && item->m_time < time && !other->IsBeforeRaceStart(item->m_time)) {
        LogMessage(LOG_WINDOW | LOG_ERROR,
                   "Detection refused for runner #%d. Start detection can't be inserted after "
                   "other regular ones",
                   "Détection refusée pour le coureur #%d. Une détection de départ ne peut être "
                   "insérée après d'autres détections",
                   number);
        return IR_RUNNER_DOES_NOT_ACCEPT;
      }
    }
  }

  // The passing this detection would replace stays in the list until the detection is known
  // to be stored: a refusal must never cost the runner a time.
  size_t replaced = m_passings.size();
  bool startReplacement = false;
  // A passing before the race's start and one after it are never the same passing: neither
  // replaces nor holds back the other, and only those of the detection's side are counted.
  const bool early = own.IsBeforeRaceStart(time);
  for (size_t i = 0; i < m_passings.size(); ++i) {
    CIntermChrono& item = *m_passings[i];
    if (item.m_strDetector != detection.m_strDetectorId) continue;
    if (own.IsBeforeRaceStart(item.m_time) != early) continue;
    ++count;
    // Tested before the replacement rules, because an identical time also has a gap of zero and
    // would otherwise end in the warning about a better detection.
    if (item.m_time == time) {
      // The same read again (readers repeat them): nothing to warn of.
      if (passing != nullptr) *passing = &item;
      LogMessage(LOG_IMPORT,
                 "Detection rejected for runner #%d. Already found in runner detection list",
                 "Détection rejetée pour le coureur #%d. Elle est déjà présente dans les "
                 "détections du coureur",
                 number);
      return IR_RUNNER_TIME_UNCHANGED;
    }
    // With this option the latest start wins whatever the gap: a stored start at 100 s gives way
    // to one at 500 s, and a new one at 90 s is rejected. Only the first passing that got past the
    // filters above is compared, since both branches leave the loop.
    if (g_bUseLastDetectionSeenOnStartDetectors && own.IsStart()) {
      if (time < item.m_time) {
        if (passing != nullptr) *passing = &item;
        LogMessage(LOG_IMPORT | LOG_WARNING,
                   "Detection rejected for runner #%d. More recent start time already found in "
                   "runner detection list",
                   "Détection rejetée pour le coureur #%d. Un temps de départ plus récent est "
                   "déjà présente dans les détections du coureur",
                   number);
        return IR_RUNNER_TIME_UNCHANGED;
      }
      replaced = i;
      startReplacement = true;
      break;
    }
    // Detections a day apart are a day apart, however close their times of day.
    const CChrono gap = time - item.m_time;
    // Within the minimum delta, bounds included, two reads are one passing and the earlier time
    // wins. With a delta of 5 s and 100 s stored, 97 s replaces it, 103 s is rejected, and 106 s
    // goes on to be compared with the next passing.
    if (std::fabs(gap.GetSignedSeconds() + 86400.0 * gap.GetDayCount()) <= g_dMinDetectionDelta) {
      if (time < item.m_time) {
        replaced = i;
        break;
      }
      if (passing != nullptr) *passing = &item;
      LogMessage(LOG_IMPORT | LOG_WARNING,
                 "Detection rejected for runner #%d. A better detection was found in runner "
                 "detection list",
                 "Détection rejetée pour le coureur #%d. Un meilleur temps a été trouvé dans les "
                 "détections du coureur",
                 number);
      return IR_RUNNER_TIME_UNCHANGED;
    }
  }
  // The loop has counted the passing about to be replaced. Taking it out lets the limit below see
  // only the others, so a runner already at the maximum can still have a time improved.
  if (replaced < m_passings.size()) --count;

  // `count` does not yet include the new passing, hence >=: with a maximum of 3 and 3 stored, a
  // fourth is refused. This is the last refusal, and it must stay ahead of the erasure below.
  if (own.IsIntermediate() && own.m_bIgnoreExtraPassings != 0 && count >= own.m_nMaxPassings) {
    return IR_RUNNER_MAX_PASS;
  }

  if (replaced < m_passings.size()) {
    // The old time is copied out first, since ErasePassing destroys the passing that holds it.
    replacedTime = m_passings[replaced]->m_time;
    ErasePassing(replaced);
    if (startReplacement) {
      LogMessage(LOG_IMPORT, "Start detection modified for runner #%d",
                 "Détection de départ modifiée pour le coureur #%d", number);
    } else {
      LogMessage(LOG_IMPORT | LOG_WARNING,
                 "Detection modified for runner #%d. A time has been improved",
                 "Détection modifiée pour le coureur #%d. Temps amélioré", number);
    }
    status = IR_RUNNER_TIME_CORRECTED;
  }

  auto created =
      std::make_unique<CIntermChrono>(time, detection.m_strDetectorId, detection.m_nStoredNumber);
  CChrono order;
  // The result is ignored on purpose: on failure GetPassingRaceTime leaves the order time cleared,
  // and the passing is placed with that value.
  static_cast<void>(GetPassingRaceTime(*created, order));
  size_t at = m_passings.size();
  for (size_t i = 0; i < m_passings.size(); ++i) {
    CChrono other;
    static_cast<void>(GetPassingRaceTime(*m_passings[i], other));
    // The new passing goes in front of the first one whose order time is equal or later. Among
    // equal times the newest therefore comes first, and SortPassings, being stable, leaves it
    // there.
    if (other >= order) {
      at = i;
      break;
    }
  }
  // The address is taken before the move empties `created`. It stays good when the list grows or
  // is sorted, because only the owning pointers move, not the passing.
  CIntermChrono* stored = created.get();
  m_passings.insert(m_passings.begin() + static_cast<std::ptrdiff_t>(at), std::move(created));
  if (passing != nullptr) *passing = stored;
  ++count;
  return status == IR_UNKNOWN_CODE ? IR_RUNNER_NEW_TIME : IR_RUNNER_TIME_CORRECTED;
}

// Compares neighbours by the same order time SortPassings uses, and changes nothing. A pair in
// which either time is unset passes as ordered.
bool CRunner::ArePassingsSorted() const {
  if (m_passings.size() < 2) return true;
  CChrono previous;
  bool first = true;
  for (const auto& item : m_passings) {
    CChrono current;
    static_cast<void>(GetPassingRaceTime(*item, current));
    // Equal order times are in order: the sort keeps them as they stand.
    if (!first && previous.IsSet() && current.IsSet() && current < previous) return false;
    previous = current;
    first = false;
  }
  return true;
}

// An insertion sort into a second list, with each order time computed once. Moving an item out
// leaves a null pointer in m_passings until it is cleared, so nothing may read the list in
// between.
void CRunner::SortPassings() {
  // Stable: passings with equal order times keep their order, so the passing that counts at a
  // detector does not change from one recomputation to the next.
  std::vector<std::pair<CChrono, std::unique_ptr<CIntermChrono>>> sorted;
  sorted.reserve(m_passings.size());
  for (auto& item : m_passings) {
    CChrono order;
    static_cast<void>(GetPassingRaceTime(*item, order));
    size_t at = sorted.size();
    for (size_t i = 0; i < sorted.size(); ++i) {
      // Strictly greater is what keeps the sort stable: order times 10, 20, 20, 15 become 10, 15,
      // 20, 20 with the two 20s as they stood. With >= the equal ones would change places.
      if (sorted[i].first > order) {
        at = i;
        break;
      }
    }
    sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(at),
                  std::make_pair(order, std::move(item)));
  }
  m_passings.clear();
  for (auto& entry : sorted) m_passings.push_back(std::move(entry.second));
}

int32_t CRunner::AlignEarlyStartDetection(bool apply) {
  CChrono reference;
  CIntermChrono* start = FindStartPassing(reference);
  if (start == nullptr) return 0;
  if (!reference.IsSet() && start->m_time.IsSet()) return 0;
  // Only a start earlier than its detector's reference is moved: with a reference of 60 s, a start
  // at 45 s becomes 60 s, while one at 60 s or later returns 0.
  if (!(start->m_time < reference)) return 0;
  // The edit changes the passing's order time, so it has to come before the sort.
  if (apply) start->m_time = reference;
  SortPassings();
  return 1;
}

int32_t CRunner::RemoveUselessStartDetections(bool apply) {
  CChrono reference;
  const CIntermChrono* start = FindStartPassing(reference);
  if (start == nullptr) return 0;
  const std::string id = start->m_strDetector;
  int32_t useless = 0;
  bool latestKept = false;
  // Going backwards meets the latest of a run first, and an erasure shifts only entries already
  // visited.
  for (size_t i = m_passings.size(); i-- > 0;) {
    if (m_passings[i]->m_strDetector != id) {
      latestKept = false;
      continue;
    }
    if (!latestKept) {
      latestKept = true;
      continue;
    }
    ++useless;
    if (apply) ErasePassing(i);
  }
  return useless;
}

// Marks first and erases afterwards, so that the ordinals are worked out on the untouched list.
// With a maximum of 3 and five race passings at a detector, the fourth and fifth are marked and 2
// is returned, with or without `apply`.
int32_t CRunner::RemoveExtraIntermediateDetections(bool apply) {
  std::vector<bool> extra(m_passings.size(), false);
  int32_t count = 0;
  // A passing before the race's start is kept: it is neither counted nor in surplus.
  const auto early = [this](const CIntermChrono& passing) {
    const CDozDetector* detector = FindPassingDetector(passing);
    return detector != nullptr && detector->IsBeforeRaceStart(passing.m_time);
  };
  for (size_t i = 0; i < m_passings.size(); ++i) {
    const CIntermChrono& passing = *m_passings[i];
    const CDozDetector* detector = FindPassingDetector(passing);
    if (detector == nullptr || !detector->IsIntermediate() || early(passing)) continue;
    int32_t ordinal = 0;
    // The ordinal includes the passing itself, hence j <= i: the first one gets 1, which compares
    // directly with the maximum.
    for (size_t j = 0; j <= i; ++j) {
      if (m_passings[j]->m_strDetector == passing.m_strDetector && !early(*m_passings[j])) {
        ++ordinal;
      }
    }
    if (ordinal > detector->m_nMaxPassings) {
      extra[i] = true;
      ++count;
    }
  }
  if (apply) {
    // Erasing from the end keeps the remaining indices in step with `extra`.
    for (size_t i = m_passings.size(); i-- > 0;) {
      if (extra[i]) ErasePassing(i);
    }
  }
  return count;
}

int32_t CRunner::RemoveUselessArrivalDetections(bool apply) {
  const CDozDetector* detector = nullptr;
  int32_t laps = 0;
  bool isArrival = false;
  const CIntermChrono* arrival = FindArrivalPassing(&detector, laps, isArrival);
  if (arrival == nullptr || !isArrival) return 0;
  const std::string id = arrival->m_strDetector;
  int32_t useless = 0;
  bool firstKept = false;
  for (size_t i = 0; i < m_passings.size();) {
    if (m_passings[i]->m_strDetector != id) {
      firstKept = false;
      ++i;
      continue;
    }
    // A passing before the race's start is not the arrival, nor one more: it is kept.
    if (detector->IsBeforeRaceStart(m_passings[i]->m_time)) {
      ++i;
      continue;
    }
    if (!firstKept) {
      firstKept = true;
      ++i;
      continue;
    }
    ++useless;
    if (apply) {
      // The index stays put after an erasure, since the next passing has moved into this place.
      ErasePassing(i);
    } else {
      ++i;
    }
  }
  return useless;
}

// Takes a time on the race clock and stores it on the detector's own clock. Returns 0 only when
// the course has no start time; a course timed from a detector returns 1 with nothing changed. The
// runner must have a course, as the pointer is not tested.
int32_t CRunner::SetArrivalTime(const CChrono& time) {
  if (!m_pCourse->HasStartTime()) return 0;
  if (m_pCourse->IsTimedFromDetector()) return 1;
  const CChrono& start = m_pCourse->m_startTime;
  const CIntermDesc& section = m_pCourse->m_timedSection;
  // -1 stands for no particular end detector: the arrival found in the passings is used. Otherwise
  // the timed section names the detector and the pass.
  if (section.m_nToDetector == -1) {
    const CDozDetector* detector = nullptr;
    int32_t laps = 0;
    bool isArrival = false;
    CIntermChrono* arrival = FindArrivalPassing(&detector, laps, isArrival);
    if (arrival != nullptr) {
      // The reverse of the sum in GetPassingRaceTime. With a start at 10:00, a reference of 0:05
      // and an arrival at 10:45, 0:50 is stored, and 10:00 + (0:50 - 0:05) gives 10:45 again.
      arrival->m_time = time + detector->m_referenceTime - start;
      return 1;
    }
    int32_t index = -1;
    std::string id;
    CChrono reference;
    if (m_pCourse->FindArrivalDetector(index, id, reference) != nullptr) {
      m_passings.push_back(std::make_unique<CIntermChrono>(time + reference - start, id, 0));
    }
    return 1;
  }
  const CDozDetector* end = m_pCourse->GetDetectorInUse(section.m_nToDetector);
  if (end == nullptr) return 1;
  const CDozDetector& target = *end;
  // A local copy, because FindTimedPassing writes the pass it found back into its argument when
  // given -1, and the course's section must keep its own value.
  int32_t pass = section.m_nToPass;
  CIntermChrono* found = FindTimedPassing(target.m_strId, pass, nullptr, nullptr);
  const CChrono value = time + target.m_referenceTime - start;
  if (found != nullptr) {
    found->m_time = value;
  } else {
    m_passings.push_back(std::make_unique<CIntermChrono>(value, target.m_strId, 0));
  }
  return 1;
}

// Finds the passing by the same two routes as SetArrivalTime, but insists on a true arrival: a lap
// passing that merely stands in for one is not erased. Returns 1 only when a passing was removed.
int32_t CRunner::RemoveArrivalTime() {
  if (!m_pCourse->HasStartTime() || m_pCourse->IsTimedFromDetector()) return 0;
  const CIntermDesc& section = m_pCourse->m_timedSection;
  const CIntermChrono* target = nullptr;
  if (section.m_nToDetector == -1) {
    const CDozDetector* detector = nullptr;
    int32_t laps = 0;
    bool isArrival = false;
    target = FindArrivalPassing(&detector, laps, isArrival);
    if (target == nullptr || !isArrival) return 0;
  } else {
    const CDozDetector* end = m_pCourse->GetDetectorInUse(section.m_nToDetector);
    if (end == nullptr) return 0;
    int32_t pass = section.m_nToPass;
    target = FindTimedPassing(end->m_strId, pass, nullptr, nullptr);
    if (target == nullptr) return 0;
  }
  for (size_t i = 0; i < m_passings.size(); ++i) {
    // Matched by address, not by time or detector, since two passings may agree in both. `target`
    // is dead after the erasure, so the method returns at once.
    if (m_passings[i].get() == target) {
      ErasePassing(i);
      return 1;
    }
  }
  return 0;
}
