// A runner's passings at the detectors of its race: counts, timed passings, the start and
// arrival passings, laps and detection points.

#include <cstdlib>
#include <string_view>

#include "model/competition_options.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "services/text_utils.h"

// Answers questions about a runner's passings without changing the list; some finders do hand out
// pointers through which a caller can edit a passing. A passing holds only its detector's id, so
// nearly everything starts by resolving that id against the course, and a passing whose detector
// is unknown is mostly left out. FindTimedPassing, FindStartPassing and FindArrivalPassing choose
// the passing that counts, and the time getters turn it into race time using the course's start,
// the detector's reference and the handicaps. The choice follows list order, so the passings must
// be sorted beforehand.
const CDozDetector* CRunner::FindPassingDetector(const CIntermChrono& passing) const {
  return m_pCourse != nullptr ? m_pCourse->FindDetector(passing.m_strDetector) : nullptr;
}

// Removes the detector's reference and its handicap, then adds the course's start: start 10:00,
// passing 0:50, reference 0:05 and handicap 0:02 give 10:43. The runner's own m_handicap is left
// for the callers to subtract. Needs a course, which is not tested here.
CChrono CRunner::ToRaceClock(const CIntermChrono& passing, const CDozDetector& detector) const {
  return m_pCourse->m_startTime +
         (passing.m_time - detector.m_referenceTime - GetDetectorHandicap(detector.m_strId));
}

// An unset time is no race passing. Without a detector there is no race start to compare with, so
// a set time is enough.
bool CRunner::IsRacePassing(const CIntermChrono& passing, const CDozDetector* detector) {
  return passing.m_time.IsSet() &&
         (detector == nullptr || !detector->IsBeforeRaceStart(passing.m_time));
}

// Counts race passings only, unlike CountPassingsAtDetector. With `limit`, five passings at a
// detector that allows three count as 3; an id the course does not know has no maximum and is not
// capped.
int32_t CRunner::CountDetections(std::string_view id, bool limit) const {
  if (m_pCourse == nullptr) return 0;
  const CDozDetector* detector = m_pCourse->FindDetector(id);
  int32_t count = 0;
  for (const auto& passing : m_passings) {
    if (passing->m_strDetector == id && IsRacePassing(*passing, detector)) ++count;
  }
  if (limit && detector != nullptr && detector->m_nMaxPassings < count) {
    count = detector->m_nMaxPassings;
  }
  return count;
}

// The raw number of entries: early passings and unset times count too, and no course is needed.
int32_t CRunner::CountPassingsAtDetector(std::string_view id) const {
  int32_t count = 0;
  for (const auto& passing : m_passings) {
    if (passing->m_strDetector == id) ++count;
  }
  return count;
}

// A mask of -1 takes the whole list, including passings at detectors the course does not know.
// With another mask, one role in common is enough, and unknown detectors are left out.
int32_t CRunner::CountPassings(int32_t roleMask) const {
  if (roleMask == -1) return static_cast<int32_t>(m_passings.size());
  int32_t count = 0;
  for (const auto& passing : m_passings) {
    const CDozDetector* detector = FindPassingDetector(*passing);
    if (detector != nullptr && (detector->m_wRole & roleMask) != 0) ++count;
  }
  return count;
}

// Not the total less the starts: a passing at an unknown detector is neither a start nor counted
// here.
int32_t CRunner::CountNonStartPassings() const {
  int32_t count = 0;
  for (const auto& passing : m_passings) {
    const CDozDetector* detector = FindPassingDetector(*passing);
    if (detector != nullptr && !detector->IsStart()) ++count;
  }
  return count;
}

// Ten per passing, whatever its detector, plus the points value: 7 passings and 2.5 points give
// 72.5.
double CRunner::GetPassingScore() const { return 10.0 * CountPassings(-1) + m_dPointsValue; }

// An empty id adds up all detectors. Points are given for each passing, with neither the
// race-start test nor the maximum of CountDetections applied.
int32_t CRunner::GetDetectionPoints(std::string_view id, bool bonus) const {
  if (m_pCourse == nullptr) return 0;
  int32_t points = 0;
  for (const auto& passing : m_passings) {
    if (!id.empty() && passing->m_strDetector != id) continue;
    const CDozDetector* detector = FindPassingDetector(*passing);
    if (detector != nullptr) points += detector->m_nPoints;
  }
  if (bonus) {
    // The search does not stop at the first match, so several fields labelled Det.Bonus add up.
    for (int i = 0; i < kUserFieldCount; ++i) {
      if (!EqualsNoCase(GetOriDesc(i).m_strLabel, "Det.Bonus")) continue;
      const std::string& value = m_userFields[static_cast<size_t>(i)];
      // Only a value that reads as a number counts.
      const char* begin = value.c_str();
      char* end = nullptr;
      const long number = std::strtol(begin, &end, 10);
      // strtol leaves `end` at the beginning when it reads no digits, which tells an empty or
      // wordy field from a real 0. A leading number is enough: "15 pts" adds 15, and "-5" takes 5
      // away.
      if (end != begin) points += static_cast<int32_t>(number);
    }
  }
  return points;
}

// `pass` goes both ways: n from 1 up asks for the nth race passing at the detector, -1 for the
// last, and -1 is then replaced by the ordinal found. With three passings, -1 returns the third
// and sets `pass` to 3, while 4 returns null and stays 4. The detector and reference are filled in
// only on success.
CIntermChrono* CRunner::FindTimedPassing(std::string_view id, int32_t& pass,
                                         const CDozDetector** detector,
                                         CChrono* referenceTime) const {
  if (detector != nullptr) *detector = nullptr;
  if (referenceTime != nullptr) referenceTime->Clear();
  if (m_pCourse == nullptr || !m_pCourse->HasStartTime()) return nullptr;
  const CDozDetector* own = m_pCourse->FindDetector(id);
  if (own == nullptr) return nullptr;
  CIntermChrono* found = nullptr;
  int32_t count = 0;
  for (const auto& passing : m_passings) {
    if (passing->m_strDetector != id || !IsRacePassing(*passing, own)) continue;
    ++count;
    // For -1 the loop runs to the end and each match overwrites the one before, which leaves the
    // last one and the full count.
    if (pass == -1) {
      found = passing.get();
    } else if (pass >= 1 && count == pass) {
      found = passing.get();
      break;
    }
  }
  if (found == nullptr) return nullptr;
  if (detector != nullptr) *detector = own;
  if (referenceTime != nullptr) *referenceTime = own->m_referenceTime;
  if (pass == -1) pass = count;
  return found;
}

CChrono CRunner::GetDetectorHandicap(std::string_view id) const {
  // The field named "<detector>.Handicap", the name compared where it stands rather than made
  // first: this runs for every passing of every runner as the times are recomputed and the
  // detections checked.
  constexpr std::string_view kSuffix = ".Handicap";
  int index = -1;
  for (int i = 0; i < kUserFieldCount && index < 0; ++i) {
    const std::string_view label = GetOriDesc(i).m_strLabel;
    // The length is compared first, which rules out most labels cheaply and guarantees that what
    // follows the id is exactly as long as the suffix. For "D1" only an 11-character label is
    // looked at further.
    if (label.size() == id.size() + kSuffix.size() && StartsWithNoCase(label, id) &&
        EqualsNoCase(label.substr(id.size()), kSuffix))
      index = i;
  }
  CChrono handicap;
  // A missing field and one that does not parse both give a cleared handicap, so callers subtract
  // the result without a test. The order of the two conditions matters: index -1 must not reach
  // m_userFields.
  if (index < 0 || !handicap.ParseHundredths(m_userFields[static_cast<size_t>(index)])) {
    handicap.Clear();
  }
  return handicap;
}

// The key by which AddDetection, ArePassingsSorted and SortPassings order the list. Handicaps are
// left out, unlike in ToRaceClock, so they do not influence the order. On failure `time` stays
// cleared, which those callers rely on as they ignore the result.
bool CRunner::GetPassingRaceTime(const CIntermChrono& passing, CChrono& time) const {
  time.Clear();
  if (m_pCourse == nullptr || !m_pCourse->HasDetectors() || !m_pCourse->HasStartTime()) {
    return false;
  }
  const CDozDetector* detector = FindPassingDetector(passing);
  if (detector == nullptr) return false;
  // Taking off each detector's reference makes passings comparable: 0:50 at a reference of 0:05
  // and 0:45 at a reference of 0:00 are the same moment of the race.
  time = m_pCourse->m_startTime + (passing.m_time - detector->m_referenceTime);
  return true;
}

// `pass` follows the rules of FindTimedPassing, so -1 comes back as the ordinal found. `number` is
// written only on success.
bool CRunner::GetDetectorPassTime(std::string_view id, int32_t& pass, CChrono& time,
                                  int32_t& number, bool lessHandicap) const {
  time.Clear();
  if (m_pCourse == nullptr) return false;
  const CDozDetector* detector = nullptr;
  CChrono reference;
  const CIntermChrono* passing = FindTimedPassing(id, pass, &detector, &reference);
  if (passing == nullptr) return false;
  const CChrono handicap = GetDetectorHandicap(id);
  // With a start at 10:00, a reference of 0:05 and a start passing at 0:03, the result is 10:00,
  // not 9:58. The detector's handicap still comes off in this branch.
  if (detector->IsStart() && reference.IsSet() && passing->m_time < reference) {
    // A start passing before the detector's reference counts as the reference itself.
    time = m_pCourse->m_startTime - handicap;
  } else {
    time = m_pCourse->m_startTime + (passing->m_time - reference - handicap);
  }
  if (lessHandicap) time = time - m_handicap;
  number = passing->m_nNumber;
  return true;
}

// Overwrites `lap` at each passing, so the last one remains: passings at 10, 19 and 30 minutes
// after the start give 11. With an empty id, a lap runs between neighbouring passings at any
// detectors.
CChrono CRunner::GetLastLapTime(std::string_view id) const {
  CChrono previous;
  CChrono lap;
  for (const auto& passing : m_passings) {
    if (!id.empty() && passing->m_strDetector != id) continue;
    const CDozDetector* detector = FindPassingDetector(*passing);
    // A lap ends after the start: a passing before it ends none (the next lap runs from the
    // start).
    if (detector == nullptr || detector->IsBeforeReference(passing->m_time)) continue;
    // Each detector's own reference and handicap come off first, so that with an empty id the
    // difference between two detectors is a real duration.
    const CChrono t = passing->m_time - m_handicap - GetDetectorHandicap(detector->m_strId) -
                      detector->m_referenceTime;
    lap = t - previous;
    previous = t;
  }
  return lap;
}

// Returns the ordinal of the passing that ends the best lap, 0 when there is none. Passings at 2,
// 12 and 20 minutes make laps of 2, 10 and 8: best 2, result 1. If the first passing is the start,
// the laps are 10 and 8: best 8, result 3, average 9.
int32_t CRunner::GetBestLap(std::string_view id, CChrono& best, CChrono& average) const {
  best.Clear();
  average.Clear();
  if (m_pCourse == nullptr) return 0;
  const CDozDetector* detector = m_pCourse->FindDetector(id);
  if (detector == nullptr) return 0;
  const CChrono handicap = GetDetectorHandicap(id);
  int32_t result = 0;
  int32_t index = 0;
  int32_t laps = 0;
  CChrono previous;
  CChrono sum;
  for (const auto& passing : m_passings) {
    if (passing->m_strDetector != id || !passing->m_time.IsSet()) continue;
    // A lap is counted only from passings after the start (a detector whose first passing
    // starts the runner measures its laps between passings, never from the start).
    if (detector->m_bUseFirstPassingAsStart == 0 && detector->IsBeforeReference(passing->m_time))
      continue;
    // Skipped passings get no number, so the ordinal returned can be lower than the passing's
    // place among all those at the detector.
    ++index;
    const CChrono d = passing->m_time - detector->m_referenceTime - m_handicap - handicap;
    // This passing opens the first lap without ending one. It keeps number 1, so the first lap is
    // reported as 2.
    if (detector->m_bUseFirstPassingAsStart != 0 && index == 1) {
      previous = d;
      continue;
    }
    const CChrono lap = index == 1 ? d : d - previous;
    ++laps;
    // Strictly shorter, so of two equal laps the earlier is reported.
    if (!best.IsSet() || lap < best) {
      best = lap;
      result = index;
    }
    sum = sum + lap;
    previous = d;
  }
  if (laps > 0) average = sum / laps;
  return result;
}

// No early exit: the last start passing in the list wins, and the reference returned is that of
// its own detector. Passings before the race's start are not filtered out, which lets
// AlignEarlyStartDetection and GetStartPassingTime see an early start.
CIntermChrono* CRunner::FindStartPassing(CChrono& referenceTime) const {
  referenceTime.Clear();
  if (m_pCourse == nullptr || !m_pCourse->HasStartTime()) return nullptr;
  CIntermChrono* found = nullptr;
  for (const auto& passing : m_passings) {
    const CDozDetector* detector = FindPassingDetector(*passing);
    if (detector != nullptr && detector->IsStart()) {
      found = passing.get();
      referenceTime = detector->m_referenceTime;
    }
  }
  return found;
}

// Gives the time as the detector stored it, not on the race clock. `early` needs a set reference:
// without one no start is early.
bool CRunner::GetStartPassingTime(CChrono& time, bool& early) const {
  CChrono reference;
  const CIntermChrono* passing = FindStartPassing(reference);
  early = false;
  if (passing == nullptr) {
    time.Clear();
    return false;
  }
  time = passing->m_time;
  early = reference.IsSet() && passing->m_time < reference;
  return true;
}

bool CRunner::GetIndividualStartTime(CChrono& time, bool lessHandicap) const {
  time.Clear();
  CChrono reference;
  const CIntermChrono* passing = FindStartPassing(reference);
  if (passing == nullptr) return false;
  // The detector can be dereferenced untested, because FindStartPassing returns only passings
  // whose detector was found.
  time = ToRaceClock(*passing, *FindPassingDetector(*passing));
  if (lessHandicap) time = time - m_handicap;
  return true;
}

bool CRunner::HasPassingBeforeStart() const {
  if (m_pCourse == nullptr || !m_pCourse->HasStartTime()) return false;
  for (const auto& passing : m_passings) {
    const CDozDetector* detector = FindPassingDetector(*passing);
    if (detector != nullptr && detector->IsBeforeRaceStart(passing->m_time)) return true;
  }
  return false;
}

bool CRunner::HasStartDetection() const {
  CChrono reference;
  return m_pCourse != nullptr && FindStartPassing(reference) != nullptr;
}

// The first arrival in list order ends the search, and `lapCount` then holds the laps met before
// it. Without an arrival, a lap passing stands in for it and `isArrival` stays false, which
// callers must test if they need a real finish.
CIntermChrono* CRunner::FindArrivalPassing(const CDozDetector** detector, int32_t& lapCount,
                                           bool& isArrival) const {
  lapCount = 0;
  isArrival = false;
  if (detector != nullptr) *detector = nullptr;
  if (m_pCourse == nullptr || !m_pCourse->HasStartTime()) return nullptr;
  const CDozDetector* lastLap = nullptr;
  CIntermChrono* candidate = nullptr;
  for (const auto& passing : m_passings) {
    const CDozDetector* own = FindPassingDetector(*passing);
    if (own == nullptr || own->IsBeforeRaceStart(passing->m_time)) continue;
    if (own->IsArrival()) {
      if (detector != nullptr) *detector = own;
      isArrival = true;
      return passing.get();
    }
    if (own->IsLapDetector()) {
      ++lapCount;
      lastLap = own;
      // The candidate stops moving once the laps exceed the maximum, but the count goes on: five
      // laps with a maximum of 3 return the third passing and a `lapCount` of 5.
      if (own->m_nMaxPassings >= lapCount) candidate = passing.get();
    }
  }
  if (lastLap == nullptr || candidate == nullptr) return nullptr;
  if (detector != nullptr) *detector = lastLap;
  return candidate;
}

// Accepts a true arrival only, and the runner's handicap always comes off. GetArrivalInfo also
// accepts a lap passing and leaves the handicap to its caller.
bool CRunner::GetArrivalRaceTime(CChrono& time, bool& isArrival) const {
  time.Clear();
  isArrival = false;
  if (m_pCourse == nullptr) return false;
  const CDozDetector* detector = nullptr;
  int32_t count = 0;
  const CIntermChrono* passing = FindArrivalPassing(&detector, count, isArrival);
  if (passing == nullptr || !isArrival) return false;
  time = ToRaceClock(*passing, *detector) - m_handicap;
  return true;
}

bool CRunner::GetArrivalInfo(ArrivalInfo& info, bool lessHandicap) const {
  info.Reset();
  if (m_pCourse == nullptr) return false;
  const CDozDetector* detector = nullptr;
  int32_t count = 0;
  bool isArrival = false;
  const CIntermChrono* passing = FindArrivalPassing(&detector, count, isArrival);
  if (passing == nullptr) return false;
  info.m_pDetector = detector;
  info.m_time = ToRaceClock(*passing, *detector);
  if (lessHandicap) info.m_time = info.m_time - m_handicap;
  // Capped at the detector's maximum, whereas the lap count from FindArrivalPassing is not: five
  // laps with a maximum of 3 give 3 here.
  info.m_nPassingCount = CountDetections(detector->m_strId, true);
  info.m_nNumber = passing->m_nNumber;
  return true;
}

int32_t CRunner::GetExportLapCount() const {
  const ICompetitionOptions* competition = GetCompetitionOptions();
  if (competition == nullptr || !competition->HasDetections() ||
      competition->IsClassicTimingOnly()) {
    return 0;
  }
  if (m_pCourse == nullptr) return 0;
  const CDozDetector* detector = nullptr;
  int32_t count = 0;
  bool isArrival = false;
  // Laps are exported only for a runner whose result rests on a lap detector. One with an arrival
  // gets 0, even if laps were counted on the way.
  if (FindArrivalPassing(&detector, count, isArrival) != nullptr && !isArrival) return count;
  return 0;
}
