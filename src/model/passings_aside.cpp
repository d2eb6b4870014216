/*
 * Keeps the passings that a runner's race or mark refused in m_aside of the runner's details, and
 * offers them again later. ReplayPassingsForRace and ReconsiderPassingsAside both take the
 * passings out, pass them through Offer, which calls AddDetection for each, and put what comes
 * back into m_aside through Append. Beside the list stand the race's detector stamp and whether
 * the runner was marked; ReconsiderPassingsAside compares them with the present state to tell
 * whether a new offer is worthwhile.
 */
#include "model/passings_aside.h"

#include <algorithm>
#include <utility>

#include "model/course.h"
#include "model/detection_status.h"
#include "model/doz_result_item.h"
#include "model/runner.h"

namespace {

// What refuses a passing now: the runner's race, by its detectors' stamp.
uint32_t RefusingStamp(const CRunner& runner) {
  // A runner without a race gets stamp 0.
  return runner.m_pCourse != nullptr ? runner.m_pCourse->GetDetectorsStamp() : 0;
}

bool HasPassingsAside(const CRunner& runner) {
  return runner.HasDetails() && !runner.Details().m_aside.m_passings.empty();
}

// The stored number is not compared: of two passings with the same detector and time, the first
// one kept stays, with its number.
void Append(CPassingsAside& aside, const CIntermChrono& passing) {
  for (const CIntermChrono& kept : aside.m_passings) {
    if (kept.m_strDetector == passing.m_strDetector && kept.m_time == passing.m_time) return;
  }
  aside.m_passings.push_back(passing);
}

// Offers each passing to the runner's race through AddDetection, in time order; the mark is
// lifted for the time of the offer when `ignoreMark`. Returns the passings refused, with those
// that a better one replaced.
std::vector<CIntermChrono> Offer(CRunner& runner, std::vector<std::unique_ptr<CIntermChrono>> offered,
                                 bool ignoreMark) {
  // Passings with equal times keep the order they came in, so the caller's order decides which is
  // offered first.
  std::stable_sort(offered.begin(), offered.end(),
                   [](const std::unique_ptr<CIntermChrono>& a,
                      const std::unique_ptr<CIntermChrono>& b) { return a->m_time < b->m_time; });
  const int32_t stopped = runner.m_bStopped;
  const int32_t disqualified = runner.m_bDisqualified;
  // Only these two marks are lifted; m_bRefusesDetections stays as it is during the offers.
  if (ignoreMark) runner.m_bStopped = runner.m_bDisqualified = 0;
  std::vector<CIntermChrono> refused;
  for (auto& passing : offered) {
    CDozResultItem detection;
    detection.m_nNumber = runner.m_nBib;
    detection.m_nStoredNumber = passing->m_nNumber;
    detection.m_time = passing->m_time;
    detection.m_strDetectorId = passing->m_strDetector;
    CIntermChrono* added = nullptr;
    const CDozDetector* detector = nullptr;
    CChrono replaced;
    int32_t count = 0;
    const int32_t status = runner.AddDetection(detection, &added, &detector, replaced, count);
    if (status == IR_RUNNER_TIME_CORRECTED && replaced.IsSet()) {
      // The passing it replaced no longer counts, but it was seen: it is kept aside.
      int32_t number = passing->m_nNumber;
      // AddDetection gives back only the replaced time, so the stored number is looked up among
      // the offered passings by detector and time. The list still holds them all, since the loop
      // copies from it and moves nothing out. Without a match, the number of the passing that took
      // its place is used.
      for (const auto& other : offered) {
        if (other && other->m_strDetector == passing->m_strDetector && other->m_time == replaced)
          number = other->m_nNumber;
      }
      refused.emplace_back(replaced, passing->m_strDetector.str(), number);
    }
    if (status != IR_RUNNER_NEW_TIME && status != IR_RUNNER_TIME_CORRECTED)
      refused.push_back(*passing);
  }
  // Both marks go back to the values saved before the loop, also when ignoreMark was false.
  runner.m_bStopped = stopped;
  runner.m_bDisqualified = disqualified;
  return refused;
}

std::vector<std::unique_ptr<CIntermChrono>> Owned(const std::vector<CIntermChrono>& passings) {
  std::vector<std::unique_ptr<CIntermChrono>> owned;
  owned.reserve(passings.size());
  for (const CIntermChrono& passing : passings)
    owned.push_back(std::make_unique<CIntermChrono>(passing));
  return owned;
}

}  // namespace

bool IsMarkedAgainstDetections(const CRunner& runner) {
  return runner.m_bStopped != 0 || runner.m_bDisqualified != 0 || runner.m_bRefusesDetections != 0;
}

// The stamp and the mark are held once for the whole list, so setting one passing aside renews
// them for those already there.
void SetPassingAside(CRunner& runner, std::unique_ptr<CIntermChrono> passing) {
  CPassingsAside& aside = runner.EditDetails().m_aside;
  aside.m_nRefusedBy = RefusingStamp(runner);
  aside.m_bMarked = IsMarkedAgainstDetections(runner);
  Append(aside, *passing);
}

std::vector<CIntermChrono> GetPassingsAside(const CRunner& runner) {
  if (!runner.HasDetails()) return {};
  return runner.Details().m_aside.m_passings;
}

std::vector<CIntermChrono> ReplayPassingsForRace(CRunner& runner) {
  // The counted passings are taken out first, so the offers rebuild the list from empty instead of
  // meeting their own earlier entries.
  std::vector<std::unique_ptr<CIntermChrono>> offered = std::move(runner.m_passings);
  runner.m_passings.clear();
  // Read before Offer, which lifts two of the marks while it runs.
  const bool marked = IsMarkedAgainstDetections(runner);
  std::vector<CIntermChrono> keptAside;
  if (runner.HasDetails()) {
    // A marked runner's passings aside stay aside; the others are offered with the rest.
    CPassingsAside& aside = runner.EditDetails().m_aside;
    for (CIntermChrono& passing : aside.m_passings) {
      if (marked)
        keptAside.push_back(std::move(passing));
      else
        offered.push_back(std::make_unique<CIntermChrono>(std::move(passing)));
    }
    // Emptied before the offers: what belongs here is put back below, from keptAside and refused.
    aside = CPassingsAside();
  }
  const std::vector<CIntermChrono> refused = Offer(runner, std::move(offered), true);
  // With nothing to set aside, the stamp and mark keep the defaults of a fresh CPassingsAside.
  if (keptAside.empty() && refused.empty()) return {};
  CPassingsAside& aside = runner.EditDetails().m_aside;
  aside.m_nRefusedBy = RefusingStamp(runner);
  aside.m_bMarked = marked;
  // Those kept aside go in first, so they win over a refused passing with the same detector and
  // time. They are not in the returned list, which tells only what this replay refused or
  // replaced.
  for (const CIntermChrono& passing : keptAside) Append(aside, passing);
  for (const CIntermChrono& passing : refused) Append(aside, passing);
  return refused;
}

int32_t ReconsiderPassingsAside(CRunner& runner) {
  if (!HasPassingsAside(runner) || runner.m_pCourse == nullptr) return 0;
  // While a mark stands, the passings wait; m_bMarked still tells later that a mark was in force,
  // which lets them be offered once it is lifted.
  if (IsMarkedAgainstDetections(runner)) return 0;
  CPassingsAside& aside = runner.EditDetails().m_aside;
  // Refused by these very detectors, unmarked: nothing has changed since.
  if (aside.m_nRefusedBy == RefusingStamp(runner) && !aside.m_bMarked) return 0;
  const auto offered = static_cast<int32_t>(aside.m_passings.size());
  // Offer consumes its list, so it gets copies, and m_aside can be emptied before the refused ones
  // are appended again.
  std::vector<std::unique_ptr<CIntermChrono>> owned = Owned(aside.m_passings);
  aside = CPassingsAside();
  const std::vector<CIntermChrono> refused = Offer(runner, std::move(owned), false);
  aside.m_nRefusedBy = RefusingStamp(runner);
  aside.m_bMarked = false;
  for (const CIntermChrono& passing : refused) Append(aside, passing);
  // Three offered with one left aside give 2. A passing that replaces another adds nothing to the
  // result, as the replaced one goes aside in its stead.
  return std::max(offered - static_cast<int32_t>(aside.m_passings.size()), 0);
}

void NoteRaceOfPassingsAside(CRunner& runner) {
  if (!HasPassingsAside(runner)) return;
  CPassingsAside& aside = runner.EditDetails().m_aside;
  aside.m_nRefusedBy = RefusingStamp(runner);
  aside.m_bMarked = IsMarkedAgainstDetections(runner);
}

void CopyPassingsAside(CRunner& to, const CRunner& from) {
  if (&to == &from) return;
  if (!HasPassingsAside(from)) {
    // Details are edited only when there is something to clear, so a runner without passings aside
    // is left untouched.
    if (HasPassingsAside(to)) to.EditDetails().m_aside = CPassingsAside();
    return;
  }
  to.EditDetails().m_aside = from.Details().m_aside;
}

void ForgetPassingsAside(CRunner& runner) {
  if (HasPassingsAside(runner)) runner.EditDetails().m_aside = CPassingsAside();
}
