#include "model/passings_aside.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "model/detection_status.h"
#include "model/doz_result_item.h"
#include "model/runner.h"

namespace {

struct PassingsAside {
  std::vector<std::unique_ptr<CIntermChrono>> passings;
  /// The race and the mark under which they were last refused.
  const CCourse* race = nullptr;
  bool marked = false;
};

// Few runners ever hold one: the table stays small, and a runner without any costs nothing
// but the look at the count.
struct AsideTable {
  std::mutex lock;
  std::unordered_map<const CRunner*, PassingsAside> runners;
  std::atomic<size_t> count{0};
};

AsideTable& Table() {
  // Never destroyed: runners of a competition deleted at the program's end still look.
  static AsideTable* const table = new AsideTable;
  return *table;
}

// Takes the runner's entry out of the table; empty when it has none.
PassingsAside Take(const CRunner& runner) {
  AsideTable& table = Table();
  if (table.count.load(std::memory_order_acquire) == 0) return {};
  std::scoped_lock lock(table.lock);
  const auto found = table.runners.find(&runner);
  if (found == table.runners.end()) return {};
  PassingsAside taken = std::move(found->second);
  table.runners.erase(found);
  table.count.store(table.runners.size(), std::memory_order_release);
  return taken;
}

// Puts the entry back; an entry without passings is dropped.
void Put(const CRunner& runner, PassingsAside entry) {
  if (entry.passings.empty()) return;
  AsideTable& table = Table();
  std::scoped_lock lock(table.lock);
  table.runners[&runner] = std::move(entry);
  table.count.store(table.runners.size(), std::memory_order_release);
}

void Append(PassingsAside& entry, std::unique_ptr<CIntermChrono> passing) {
  for (const auto& kept : entry.passings) {
    if (kept->m_strDetector == passing->m_strDetector && kept->m_time == passing->m_time) return;
  }
  entry.passings.push_back(std::move(passing));
}

// Offers each passing to the runner's race through AddDetection, in time order; the mark is
// lifted for the time of the offer when `ignoreMark`. Returns the passings refused, with those
// that a better one replaced.
std::vector<std::unique_ptr<CIntermChrono>> Offer(CRunner& runner,
                                                  std::vector<std::unique_ptr<CIntermChrono>> offered,
                                                  bool ignoreMark) {
  std::stable_sort(offered.begin(), offered.end(),
                   [](const std::unique_ptr<CIntermChrono>& a,
                      const std::unique_ptr<CIntermChrono>& b) { return a->m_time < b->m_time; });
  const int32_t stopped = runner.m_bStopped;
  const int32_t disqualified = runner.m_bDisqualified;
  if (ignoreMark) runner.m_bStopped = runner.m_bDisqualified = 0;
  std::vector<std::unique_ptr<CIntermChrono>> refused;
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
      for (const auto& other : offered) {
        if (other && other->m_strDetector == passing->m_strDetector && other->m_time == replaced)
          number = other->m_nNumber;
      }
      refused.push_back(std::make_unique<CIntermChrono>(replaced, passing->m_strDetector, number));
    }
    if (status != IR_RUNNER_NEW_TIME && status != IR_RUNNER_TIME_CORRECTED)
      refused.push_back(std::move(passing));
  }
  runner.m_bStopped = stopped;
  runner.m_bDisqualified = disqualified;
  return refused;
}

}  // namespace

bool IsMarkedAgainstDetections(const CRunner& runner) {
  return runner.m_bStopped != 0 || runner.m_bDisqualified != 0 || runner.m_bRefusesDetections != 0;
}

void SetPassingAside(CRunner& runner, std::unique_ptr<CIntermChrono> passing) {
  PassingsAside entry = Take(runner);
  entry.race = runner.m_pCourse;
  entry.marked = IsMarkedAgainstDetections(runner);
  Append(entry, std::move(passing));
  Put(runner, std::move(entry));
}

std::vector<CIntermChrono> GetPassingsAside(const CRunner& runner) {
  std::vector<CIntermChrono> copies;
  AsideTable& table = Table();
  if (table.count.load(std::memory_order_acquire) == 0) return copies;
  std::scoped_lock lock(table.lock);
  const auto found = table.runners.find(&runner);
  if (found == table.runners.end()) return copies;
  for (const auto& passing : found->second.passings) copies.push_back(*passing);
  return copies;
}

std::vector<CIntermChrono> ReplayPassingsForRace(CRunner& runner) {
  std::vector<std::unique_ptr<CIntermChrono>> offered = std::move(runner.m_passings);
  runner.m_passings.clear();
  const bool marked = IsMarkedAgainstDetections(runner);
  PassingsAside entry = Take(runner);
  std::vector<std::unique_ptr<CIntermChrono>> keptAside;
  // A marked runner's passings aside stay aside; the others are offered with the rest.
  for (auto& passing : entry.passings) (marked ? keptAside : offered).push_back(std::move(passing));
  std::vector<std::unique_ptr<CIntermChrono>> refused = Offer(runner, std::move(offered), true);
  PassingsAside result;
  result.race = runner.m_pCourse;
  result.marked = marked;
  std::vector<CIntermChrono> told;
  for (auto& passing : keptAside) Append(result, std::move(passing));
  for (auto& passing : refused) {
    told.push_back(*passing);
    Append(result, std::move(passing));
  }
  Put(runner, std::move(result));
  return told;
}

int32_t ReconsiderPassingsAside(CRunner& runner) {
  if (Table().count.load(std::memory_order_acquire) == 0 || runner.m_pCourse == nullptr) return 0;
  if (IsMarkedAgainstDetections(runner)) return 0;
  PassingsAside entry = Take(runner);
  if (entry.passings.empty()) return 0;
  if (entry.race == runner.m_pCourse && !entry.marked) {
    // Refused by this very race, unmarked: nothing has changed since.
    Put(runner, std::move(entry));
    return 0;
  }
  const auto offered = static_cast<int32_t>(entry.passings.size());
  std::vector<std::unique_ptr<CIntermChrono>> refused =
      Offer(runner, std::move(entry.passings), false);
  PassingsAside result;
  result.race = runner.m_pCourse;
  result.marked = false;
  for (auto& passing : refused) Append(result, std::move(passing));
  const int32_t restored = offered - static_cast<int32_t>(result.passings.size());
  Put(runner, std::move(result));
  return std::max(restored, 0);
}

void CopyPassingsAside(CRunner& to, const CRunner& from) {
  if (&to == &from) return;
  static_cast<void>(Take(to));
  AsideTable& table = Table();
  if (table.count.load(std::memory_order_acquire) == 0) return;
  PassingsAside copy;
  {
    std::scoped_lock lock(table.lock);
    const auto found = table.runners.find(&from);
    if (found == table.runners.end()) return;
    copy.race = found->second.race;
    copy.marked = found->second.marked;
    for (const auto& passing : found->second.passings)
      copy.passings.push_back(std::make_unique<CIntermChrono>(*passing));
  }
  Put(to, std::move(copy));
}

void ForgetPassingsAside(const CRunner& runner) { static_cast<void>(Take(runner)); }
