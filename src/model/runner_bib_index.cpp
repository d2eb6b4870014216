#include "model/runner_bib_index.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/runner.h"
#include "services/rule_checks.h"
#include "ui/services.h"

namespace {

// The index of one list at a time (the competition's). Every runner it has seen carries the
// index's generation, so that a runner of an older build, or a copy, leaves it alone when it is
// deleted; the lock covers the deletions of runners on threads that do not hold the
// competition lock.
struct BibIndex {
  std::mutex lock;
  const CRunnerList* list = nullptr;
  // The list's storage as last seen: runners moved to another list and others put in their
  // place leave the length alone, not the storage.
  const void* storage = nullptr;
  uint32_t generation = 0;
  uint32_t builds = 0;
  size_t known = 0;  // runners of the list seen, bibs under 1 included
  std::unordered_map<int32_t, CRunner*> single;
  // The bibs that several runners carry (an input error the timekeeper has to mend).
  std::unordered_map<int32_t, std::vector<CRunner*>> shared;

  void Add(CRunner& runner) {
    runner.m_nBibIndexGeneration = generation;
    runner.m_nIndexedBib = runner.m_nBib;
    ++known;
    const int32_t bib = runner.m_nBib;
    if (bib <= 0) return;
    if (const auto it = shared.find(bib); it != shared.end()) {
      it->second.push_back(&runner);
      return;
    }
    const auto [it, added] = single.emplace(bib, &runner);
    if (added) return;
    shared.emplace(bib, std::vector<CRunner*>{it->second, &runner});
    single.erase(it);
  }

  void Forget(CRunner& runner) {
    --known;
    const int32_t bib = runner.m_nIndexedBib;
    runner.m_nBibIndexGeneration = 0;
    if (bib <= 0) return;
    if (const auto it = single.find(bib); it != single.end()) {
      if (it->second == &runner) single.erase(it);
      return;
    }
    if (const auto it = shared.find(bib); it != shared.end()) {
      std::erase(it->second, &runner);
      // The one left carries the bib alone again.
      if (it->second.size() == 1) single.emplace(bib, it->second.front());
      if (it->second.size() <= 1) shared.erase(it);
    }
  }

  void Rebuild(const CRunnerList& runners) {
    // Generation 0 marks a runner the index never saw.
    generation = generation == UINT32_MAX ? 1 : generation + 1;
    ++builds;
    list = &runners;
    storage = runners.data();
    known = 0;
    single.clear();
    shared.clear();
    single.reserve(runners.size());
    for (const auto& runner : runners) Add(*runner);
  }

  bool IsCurrent(const CRunnerList& runners) const {
    return list == &runners && known == runners.size() && storage == runners.data();
  }

  void Move(CRunner& runner) {
    Forget(runner);
    Add(runner);
  }
};

BibIndex& TheBibIndex() {
  // Never destroyed: the detection-processing thread may look a bib up while the program ends.
  static BibIndex* const index = new BibIndex;
  return *index;
}

CRunner* FirstWithBib(const CRunnerList& runners, int32_t bib) {
  for (const auto& runner : runners)
    if (runner->m_nBib == bib) return runner.get();
  return nullptr;
}

}  // namespace

CRunner* FindRunnerForBib(const CRunnerList& runners, int32_t bib) {
  if (bib <= 0) return nullptr;
  BibIndex& index = TheBibIndex();
  std::scoped_lock lock(index.lock);
  if (!index.IsCurrent(runners)) index.Rebuild(runners);
  if (const auto it = index.single.find(bib); it != index.single.end()) {
    if (it->second->m_nBib == bib) return it->second;
  } else if (const auto shared = index.shared.find(bib); shared != index.shared.end()) {
    // The first of them in the list's order receives the detection.
    const auto& candidates = shared->second;
    if (std::ranges::any_of(candidates, [bib](const CRunner* r) { return r->m_nBib == bib; }))
      return FirstWithBib(runners, bib);
  }
  // The runners indexed under the bib carry it no more (given in place behind the index's back):
  // the list is read, and the index built again.
  if (index.single.contains(bib) || index.shared.contains(bib)) {
    CRunner* found = FirstWithBib(runners, bib);
    index.Rebuild(runners);
    return found;
  }
  // Nobody carries it: every bib of the list goes through the index.
  if (ThoroughRuleChecks()) {
    if (CRunner* found = FirstWithBib(runners, bib)) {
      ui::ReportRuleBreach("bib " + std::to_string(bib) +
                           " given to a listed runner without SetRunnerBib");
      index.Rebuild(runners);
      return found;
    }
  }
  return nullptr;
}

void SetRunnerBib(CRunner& runner, int32_t bib) {
  if (runner.m_nBib == bib) return;
  runner.m_nBib = bib;
  if (runner.m_nBibIndexGeneration == 0) return;
  BibIndex& index = TheBibIndex();
  std::scoped_lock lock(index.lock);
  if (runner.m_nBibIndexGeneration == index.generation) index.Move(runner);
}

void IndexRunnerBibs(const CRunnerList& runners) {
  BibIndex& index = TheBibIndex();
  std::scoped_lock lock(index.lock);
  index.Rebuild(runners);
}

void NoteRunnerAdded(const CRunnerList& runners, CRunner& runner) {
  BibIndex& index = TheBibIndex();
  std::scoped_lock lock(index.lock);
  // Only an index that knew every other runner of the list takes it in; otherwise the next
  // lookup builds it again anyway.
  if (index.list != &runners || index.known + 1 != runners.size()) return;
  if (runners.empty() || runners.back().get() != &runner) return;
  // The list's storage moved (it grew, or another list's took its place): built again too.
  if (index.storage != runners.data()) return;
  index.Add(runner);
}

void ForgetIndexedRunner(CRunner& runner) {
  BibIndex& index = TheBibIndex();
  std::scoped_lock lock(index.lock);
  if (runner.m_nBibIndexGeneration == index.generation) index.Forget(runner);
}

uint32_t GetRunnerBibIndexBuilds() {
  BibIndex& index = TheBibIndex();
  std::scoped_lock lock(index.lock);
  return index.builds;
}
