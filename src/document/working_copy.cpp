// The working copy of the competition: what a writer reads, copied under a short hold of the
// competition lock, so that the writing itself leaves the lock to the detections.

#include "document/working_copy.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "document/rimbo_doc.h"
#include "document/zel_file.h"
#include "model/competition_options.h"
#include "model/coul_item.h"
#include "model/course.h"
#include "model/cumulation_entry.h"
#include "model/pr_perso.h"
#include "model/pushed_time.h"
#include "model/sponsor.h"
#include "model/team.h"
#include "platform/process.h"
#include "services/doc_lock_rules.h"
#include "services/doc_locker.h"

namespace {

// The copy of each object of a list, by the original.
template <typename T>
using CopyMap = std::unordered_map<const T*, T*>;

template <typename T>
void CopyTeams(const std::vector<std::unique_ptr<T>>& source, std::vector<std::unique_ptr<T>>& target,
               CopyMap<T>& copies) {
  target.reserve(source.size());
  for (const auto& item : source) {
    target.push_back(std::make_unique<T>(*item));
    copies.emplace(item.get(), target.back().get());
  }
}

// A runner, its passings and its tables of results lie scattered in memory, each a wait for
// memory when the copy reaches it: those of the runners a few places ahead are asked for
// meanwhile, in three stages (the runner; where its passings and tables are listed; the
// passings and the tables' entries), so that the waits overlap.
template <typename Table>
void PrefetchList(const Table& table) {
  if (const void* list = table.ListAddress()) __builtin_prefetch(list);
}

template <typename Table>
void PrefetchEntries(const Table& table) {
  if (!table.IsEmpty()) __builtin_prefetch(table.GetEntries().data());
}

void PrefetchAhead(const std::vector<std::pair<CRunner*, size_t>>& runners, size_t i, size_t end) {
  constexpr size_t kStep = 4;
  if (i + 3 * kStep < end) {
    const char* runner = reinterpret_cast<const char*>(runners[i + 3 * kStep].first);
    for (size_t line = 0; line < sizeof(CRunner); line += 64) __builtin_prefetch(runner + line);
  }
  if (i + 2 * kStep < end) {
    const CRunner& runner = *runners[i + 2 * kStep].first;
    __builtin_prefetch(runner.m_passings.data());
    PrefetchList(runner.m_splitResults);
    PrefetchList(runner.m_userFields);
    PrefetchList(runner.m_stageResults);
  }
  if (i + kStep < end) {
    const CRunner& runner = *runners[i + kStep].first;
    for (const auto& passing : runner.m_passings) __builtin_prefetch(passing.get());
    PrefetchEntries(runner.m_splitResults);
    PrefetchEntries(runner.m_userFields);
    PrefetchEntries(runner.m_stageResults);
  }
}

}  // namespace

struct CRimboDoc::CopyMaps {
  CopyMap<CCourse> races;
  CopyMap<CTeam> teams;
  CopyMap<CSponsor> sponsors;
};

CRunnerList CRimboDoc::MakeSpareRunners(size_t count, size_t passingsEach) {
  CRunnerList spares;
  spares.reserve(count);
  // Empty: the copy takes every field, the user fields included, from the runner it copies.
  for (size_t i = 0; i < count; ++i) {
    spares.push_back(std::make_unique<CRunner>(true));
    spares.back()->m_passings.reserve(passingsEach);
  }
  return spares;
}

std::vector<std::unique_ptr<CIntermChrono>> CRimboDoc::MakeSparePassings(size_t count) {
  std::vector<std::unique_ptr<CIntermChrono>> spares;
  spares.reserve(count);
  for (size_t i = 0; i < count; ++i) spares.push_back(std::make_unique<CIntermChrono>());
  return spares;
}

std::unique_ptr<CRimboDoc> CRimboDoc::TakeWorkingCopy(
    const std::string& operation, const std::function<void()>& beforeCopy,
    const std::function<void(CRimboDoc& copy)>& afterCopy) {
  return TakeWorkingCopyIn(operation, beforeCopy, afterCopy, true);
}

bool CRimboDoc::RunnersStillListed(const std::vector<std::pair<CRunner*, size_t>>& order,
                                   size_t first, size_t end) const {
  // A runner taken out of the list moves every later one up a place, a re-ranking puts them
  // in another order: either shows as a place that no longer holds its runner. Only the
  // pointers are compared; none is read unless it is still in the list.
  for (size_t i = first; i < end; ++i) {
    const auto& [runner, place] = order[i];
    if (place >= m_runners.size() || m_runners[place].get() != runner) return false;
  }
  return true;
}

std::unique_ptr<CRimboDoc> CRimboDoc::TakeWorkingCopyIn(
    const std::string& operation, const std::function<void()>& beforeCopy,
    const std::function<void(CRimboDoc& copy)>& afterCopy, bool inSlices) {
  // Inside an outer hold (a broken rule, told) the slices would make one long hold all the same:
  // the copy is made in one.
  if (inSlices && !RequireDocLockFree("A copy of the competition in slices")) inSlices = false;
  size_t count = 0;
  size_t passings = 0;
  {
    CDocLocker lock(operation);
    count = m_runners.size();
    for (const auto& runner : m_runners) passings += runner->m_passings.size();
  }
  // The room freed since the last copy (an open's file, the window's lists of a sort, an
  // earlier copy) goes back to the system first: the copy stands beside the competition, and
  // the program's largest size is the one at its side.
  platform::ReleaseFreeMemory();
  // Everything the copy is made of is allocated with the lock free: the first run of an export
  // finds no memory of an earlier one, and a page met for the first time costs a fault. A few
  // more for the runners and passings that detections add meanwhile.
  const size_t passingsEach = count == 0 ? 0 : (passings + count - 1) / count;
  CRunnerList spares = MakeSpareRunners(count + count / 100 + 16, passingsEach);
  std::vector<std::unique_ptr<CIntermChrono>> sparePassings =
      MakeSparePassings(passings + passings / 100 + 64);
  // What the copy of one hold allocates beyond the spares (the clubs, the runners' tables of
  // results, long names) finds its pages written already. The copy made in slices holds the
  // competition a slice at a time already: it takes no more memory than it fills.
  std::optional<platform::PreparedHeap> prepared;
  if (!inSlices) prepared.emplace(count * 160 + (64 << 10));
  // A slice copies in a millisecond or two.
  constexpr size_t kSlice = 500;
  CopyMaps maps;
  std::vector<std::pair<CRunner*, size_t>> order;
  std::unique_ptr<CRimboDoc> copy;
  uint64_t changes = 0;
  {
    CDocLocker lock(operation);
    if (beforeCopy) beforeCopy();
    changes = m_nManyRunnersChanges;
    copy = MakeCopyFrame(maps);
    order = RunnersByAddress();
    copy->m_runners.resize(order.size());
    if (!inSlices || order.size() <= kSlice) {
      CopyRunnersInto(*copy, maps, order, 0, order.size(), spares, sparePassings);
      if (afterCopy) afterCopy(*copy);
      return copy;
    }
    CopyRunnersInto(*copy, maps, order, 0, kSlice, spares, sparePassings);
  }
  // A copy given up is freed with the lock free.
  std::unique_ptr<CRimboDoc> givenUp;
  for (size_t first = kSlice; first < order.size(); first += kSlice) {
    LetDocLockWaitersIn();
    CDocLocker lock(operation);
    const size_t end = std::min(order.size(), first + kSlice);
    if (changes != m_nManyRunnersChanges || !RunnersStillListed(order, first, end)) {
      // A runner went, the list was sorted again, or a change touched many runners (a swap
      // of teams, a recomputation) between two holds: what was copied may no longer be of one
      // moment. The whole copy again, in this one hold.
      givenUp = std::move(copy);
      maps = CopyMaps();
      copy = MakeCopyFrame(maps);
      order = RunnersByAddress();
      copy->m_runners.resize(order.size());
      CopyRunnersInto(*copy, maps, order, 0, order.size(), spares, sparePassings);
      if (afterCopy) afterCopy(*copy);
      break;
    }
    CopyRunnersInto(*copy, maps, order, first, end, spares, sparePassings);
    if (end == order.size() && afterCopy) afterCopy(*copy);
  }
  return copy;
}

std::unique_ptr<CRimboDoc> CRimboDoc::TakeFileCopy(const std::string& operation) {
  // A file holds the competition of one moment: a time pushed meanwhile must be either among
  // the pushed times or among the passings made of them, never in both or neither. One hold.
  return TakeWorkingCopyIn(operation, [this] { UndoTeamInversion(); }, [this](CRimboDoc& copy) {
    // What the file holds beyond what a writer reads: the pushed times and their reserved
    // numbers, the exit lanes, the competition's own prints.
    std::unordered_map<const CPushedTime*, CPushedTime*> pushed;
    copy.m_pushedTimes.reserve(m_pushedTimes.size());
    for (const auto& time : m_pushedTimes) {
      copy.m_pushedTimes.push_back(std::make_unique<CPushedTime>(*time));
      pushed.emplace(time.get(), copy.m_pushedTimes.back().get());
    }
    for (const auto& item : m_reservedTimes) {
      // One whose pushed time is gone is not written: it points nowhere in the copy either.
      const auto found = pushed.find(item->m_pPushedTime);
      copy.m_reservedTimes.push_back(std::make_unique<CReservedChrono>(
          item->m_wNumber, found != pushed.end() ? found->second : nullptr));
    }
    copy.m_laneItems.reserve(m_laneItems.size());
    for (const auto& item : m_laneItems) copy.m_laneItems.push_back(std::make_unique<CCoulItem>(*item));
    for (const auto& print : m_customPrints)
      copy.m_customPrints.push_back(std::make_unique<CPrPerso>(*print));
    // The definitions and values the file takes from the program while this is the open
    // competition, else its own.
    if (g_pCurrentDoc == this) {
      TakeProgramWideValues(copy);
    } else {
      copy.m_userFieldDescs = m_userFieldDescs;
    }
    copy.m_writer = m_writer;
    copy.m_beforeReplace = m_beforeReplace;
  }, false);
}

std::unique_ptr<CRimboDoc> CRimboDoc::MakeWorkingCopy() const {
  CRunnerList spares;
  std::vector<std::unique_ptr<CIntermChrono>> sparePassings;
  return MakeWorkingCopy(spares, sparePassings);
}

std::unique_ptr<CRimboDoc> CRimboDoc::MakeWorkingCopy(
    CRunnerList& spares, std::vector<std::unique_ptr<CIntermChrono>>& sparePassings) const {
  CopyMaps maps;
  std::unique_ptr<CRimboDoc> copy = MakeCopyFrame(maps);
  const std::vector<std::pair<CRunner*, size_t>> order = RunnersByAddress();
  copy->m_runners.resize(order.size());
  CopyRunnersInto(*copy, maps, order, 0, order.size(), spares, sparePassings);
  return copy;
}

std::unique_ptr<CRimboDoc> CRimboDoc::MakeCopyFrame(CopyMaps& maps) const {
  auto copy = std::make_unique<CRimboDoc>(FreeStandingKey());
  static_cast<CCompetitionValues&>(*copy) = static_cast<const CCompetitionValues&>(*this);
  // The definitions that the runners of this thread read now: the program's table for the
  // open competition (and for a second competition read beside it).
  for (int i = 0; i < CRunner::kUserFieldCount; ++i)
    copy->m_userFieldDescs[static_cast<size_t>(i)] = GetOriDesc(i);
  copy->m_bCopyOfOpen = GetCompetitionOptions() == this;
  copy->m_pWindows = m_pWindows;
  copy->m_strPathName = m_strPathName;

  copy->m_courses.reserve(m_courses.size());
  for (const auto& race : m_courses) {
    auto clone = std::make_unique<CCourse>();
    clone->CopyFrom(*race);
    // What the race keeps for the detections apart from its definition: a time expression
    // already reported is not reported again by a writer.
    clone->m_strRefusalTime = race->m_strRefusalTime;
    clone->m_refusalSetAt = race->m_refusalSetAt;
    clone->m_strReportedBadTerm = race->m_strReportedBadTerm;
    maps.races.emplace(race.get(), clone.get());
    copy->m_courses.push_back(std::move(clone));
  }
  CopyTeams(m_teams, copy->m_teams, maps.teams);
  CopyTeams(m_markers, copy->m_markers, maps.teams);
  CopyTeams(m_nationTeams, copy->m_nationTeams, maps.teams);
  for (const auto& sponsor : m_sponsors) {
    copy->m_sponsors.push_back(std::make_unique<CSponsor>(sponsor->m_strName));
    maps.sponsors.emplace(sponsor.get(), copy->m_sponsors.back().get());
  }
  for (const auto& entry : m_cumulationEntries)
    copy->m_cumulationEntries.push_back(std::make_unique<CCumulationEntry>(*entry));
  for (const auto& list : {&copy->m_teams, &copy->m_markers, &copy->m_nationTeams})
    for (const auto& club : *list) club->m_pParentTeam = CopiedTeam(*copy, maps, club->m_pParentTeam);
  return copy;
}

std::vector<std::pair<CRunner*, size_t>> CRimboDoc::RunnersByAddress() const {
  // The list is in ranking order, its runners scattered in memory: they are copied in the order
  // they lie in memory, each to its place in the list, so that the copy sweeps memory instead
  // of waiting for it at each runner.
  std::vector<std::pair<CRunner*, size_t>> byAddress;
  byAddress.reserve(m_runners.size());
  for (size_t i = 0; i < m_runners.size(); ++i) byAddress.emplace_back(m_runners[i].get(), i);
  std::sort(byAddress.begin(), byAddress.end(), [](const auto& a, const auto& b) {
    return std::less<const CRunner*>()(a.first, b.first);
  });
  return byAddress;
}

CTeam* CRimboDoc::CopiedTeam(CRimboDoc& copy, CopyMaps& maps, CTeam* original) {
  // An object outside the lists (never expected) is copied too, so that no copy points back
  // into the competition.
  if (original == nullptr) return nullptr;
  if (const auto it = maps.teams.find(original); it != maps.teams.end()) return it->second;
  copy.m_looseTeams.push_back(std::make_unique<CTeam>(*original));
  maps.teams.emplace(original, copy.m_looseTeams.back().get());
  return copy.m_looseTeams.back().get();
}

void CRimboDoc::CopyRunnersInto(CRimboDoc& copy, CopyMaps& maps,
                                const std::vector<std::pair<CRunner*, size_t>>& runners,
                                size_t first, size_t end, CRunnerList& spares,
                                std::vector<std::unique_ptr<CIntermChrono>>& sparePassings) const {
  // The same as CopyRunnerList, on the spare runners first, each runner to its place.
  for (size_t i = first; i < end; ++i) {
    PrefetchAhead(runners, i, end);
    const CRunner& original = *runners[i].first;
    std::unique_ptr<CRunner> runner;
    if (!spares.empty()) {
      runner = std::move(spares.back());
      spares.pop_back();
    } else {
      runner = std::make_unique<CRunner>(true);
    }
    runner->CopyFrom(original, false, &sparePassings);
    if (runner->m_pCourse != nullptr) {
      if (const auto it = maps.races.find(runner->m_pCourse); it != maps.races.end()) {
        runner->m_pCourse = it->second;
      } else {
        auto clone = std::make_unique<CCourse>();
        clone->CopyFrom(*runner->m_pCourse);
        maps.races.emplace(runner->m_pCourse, clone.get());
        runner->m_pCourse = clone.get();
        copy.m_looseRaces.push_back(std::move(clone));
      }
    }
    runner->m_pTeam = CopiedTeam(copy, maps, runner->m_pTeam);
    runner->m_pMarker = CopiedTeam(copy, maps, runner->m_pMarker);
    runner->m_pNationTeam = CopiedTeam(copy, maps, runner->m_pNationTeam);
    if (runner->m_pSponsor != nullptr) {
      if (const auto it = maps.sponsors.find(runner->m_pSponsor); it != maps.sponsors.end()) {
        runner->m_pSponsor = it->second;
      } else {
        copy.m_looseSponsors.push_back(std::make_unique<CSponsor>(runner->m_pSponsor->m_strName));
        maps.sponsors.emplace(runner->m_pSponsor, copy.m_looseSponsors.back().get());
        runner->m_pSponsor = copy.m_looseSponsors.back().get();
      }
    }
    copy.m_runners[runners[i].second] = std::move(runner);
  }
}

CWorkingCopyScope::CWorkingCopyScope(CRimboDoc& copy) {
  m_bOptions = copy.IsCopyOfOpen();
  if (m_bOptions) m_pPreviousOptions = SetThreadCompetitionOptions(&copy);
  m_pPreviousDescs = SetThreadOriDescs(&copy.m_userFieldDescs);
}

CWorkingCopyScope::~CWorkingCopyScope() {
  static_cast<void>(SetThreadOriDescs(m_pPreviousDescs));
  if (m_bOptions) static_cast<void>(SetThreadCompetitionOptions(m_pPreviousOptions));
}

void CopyRunnerListInShortHolds(const CRimboDoc& doc, CRunnerList& destination) {
  // Inside an outer hold (a broken rule, told) nobody comes in between the slices.
  const bool letIn = RequireDocLockFree("A copy of the runners in slices");
  // A slice copies in a few milliseconds, well inside what a detection may wait.
  constexpr size_t kSlice = 500;
  const CRunnerList& source = doc.m_runners;
  const size_t kept = destination.size();
  std::vector<std::pair<CRunner*, size_t>> order;
  uint64_t changes = 0;
  {
    CDocLocker lock("CopyRunnerList");
    order.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i) order.emplace_back(source[i].get(), i);
    changes = doc.m_nManyRunnersChanges;
  }
  destination.reserve(kept + order.size());
  // A copy given up is freed with the lock free.
  CRunnerList givenUp;
  for (size_t first = 0; first < order.size(); first += kSlice) {
    const size_t end = std::min(order.size(), first + kSlice);
    std::vector<std::unique_ptr<CRunner>> slice;
    slice.reserve(end - first);
    for (size_t i = first; i < end; ++i) slice.push_back(std::make_unique<CRunner>(false));
    {
      CDocLocker lock("CopyRunnerList");
      // The runners kept from the first hold are read only while each still stands in its place
      // and nothing touched many runners meanwhile; otherwise the copy of another moment is
      // dropped and the whole list copied again in this hold.
      if (changes != doc.m_nManyRunnersChanges || !doc.RunnersStillListed(order, 0, end)) {
        for (size_t i = kept; i < destination.size(); ++i)
          givenUp.push_back(std::move(destination[i]));
        destination.resize(kept);
        for (const auto& runner : source) {
          destination.push_back(std::make_unique<CRunner>(false));
          destination.back()->CopyFrom(*runner, false);
        }
        return;
      }
      for (size_t i = first; i < end; ++i) slice[i - first]->CopyFrom(*order[i].first, false);
    }
    for (auto& copy : slice) destination.push_back(std::move(copy));
    if (letIn) LetDocLockWaitersIn();
  }
}
