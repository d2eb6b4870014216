#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/chrono.h"
#include "model/runner_list.h"

class CCourse;
class CRunner;

// The passings of a race's runners at one detector: the sum, over the runners of the race, of
// CRunner::CountDetections(detector, false). The result monitors' "global distance" asks it at
// every detection; counted, it walks every runner of the competition. The counts are kept
// instead, each as long as what it was counted from stands:
//  - the competition's change stamp, which every change of the competition moves (a passing
//    edited, a runner given another race, runners added or taken out, a file opened), its race
//    generation, and its runner list (the same list, storage and length);
//  - the detector as the count reads it: found in the race or not, a start line or not, its
//    reference time.
// A detection changes one runner's passings and moves the stamp: a RunnerChange around it
// carries the counts over, by that runner's own count before and after. After any other change
// a count is made afresh when it is next asked. While a test program fails on broken rules,
// every kept count is checked against the walk.
// Everything here is read and written under the competition lock, of a competition that has
// one: asked without it, the broken rule is told.

class CRacePassingCounts {
 public:
  /// The counts of the competition whose runner list, change stamp and race generation these
  /// are; they outlive nothing of it. `locked`: the competition has a lock (a published one).
  CRacePassingCounts(const CRunnerList& runners, const std::atomic<uint64_t>& stamp,
                     const uint32_t& generation, bool locked);
  CRacePassingCounts(const CRacePassingCounts&) = delete;
  CRacePassingCounts& operator=(const CRacePassingCounts&) = delete;

  /// The passings of `race`'s runners at `detector`, as counting them now would give.
  int32_t Count(const CCourse& race, std::string_view detector);
  /// Drops every kept count.
  void Forget();
  /// How many counts were made by walking the runners (tests and benches); the checks of the
  /// test programs are not among them.
  uint64_t GetWalks() const { return m_nWalks; }

  /// Around a change of one runner's passings in which nothing else of the competition changes
  /// but its race's detectors' reference times (a detection): the kept counts of the runner's
  /// race follow the runner's own count, the others stay. A count it cannot carry is dropped.
  class RunnerChange {
   public:
    RunnerChange(CRacePassingCounts& counts, const CRunner& runner);
    ~RunnerChange();
    RunnerChange(const RunnerChange&) = delete;
    RunnerChange& operator=(const RunnerChange&) = delete;

   private:
    CRacePassingCounts& m_counts;
    const CRunner& m_runner;
    const CCourse* m_pRace = nullptr;
    // False when no kept count stood as the change began: nothing to carry.
    bool m_bCarried = false;
    uint64_t m_nTable = 0;
    // The counts of the runner's race, by their place, with the runner's own count before.
    std::vector<std::pair<size_t, int32_t>> m_before;
  };

 private:
  struct Entry {
    const CCourse* m_pRace = nullptr;
    std::string m_strDetector;
    // The detector as the count read it.
    bool m_bFound = false;
    bool m_bStart = false;
    CChrono m_reference;
    int32_t m_nCount = 0;
  };

  // Whether the kept counts stand on the competition as it is now.
  bool Stands() const;
  // Keeps the competition as it is now as what the counts stand on, with no count yet.
  void Restart();
  // Whether the entry read the detector as `race` defines it now.
  static bool SameDetector(const Entry& entry, const CCourse& race);
  static void ReadDetector(Entry& entry, const CCourse& race);
  int32_t Walk(const CCourse& race, std::string_view detector) const;
  void CheckLock() const;

  const CRunnerList& m_runners;
  const std::atomic<uint64_t>& m_stamp;
  const uint32_t& m_generation;
  const bool m_bLocked;

  std::vector<Entry> m_entries;
  uint64_t m_nStamp = 0;
  uint32_t m_nGeneration = 0;
  const void* m_pStorage = nullptr;
  size_t m_nSize = 0;
  bool m_bStanding = false;
  // Moves whenever the entries are added to or dropped: a RunnerChange's places stay valid.
  uint64_t m_nTable = 0;
  uint64_t m_nWalks = 0;
};
