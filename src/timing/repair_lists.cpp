/*
 * Lets the finish times and the bibs of one race be edited as two lists that are paired by
 * position: the first time belongs to the first bib, and so on. LoadLists fills them from the
 * runners and the pushed times, the editing methods change one list and call RePair, and
 * ApplyRepair writes the pairs back to the runners. Times are held as elapsed time since the
 * race's start, and their day count serves as a rank among equal times. Edits stay in the lists
 * until ApplyRepair, except that AddPushedTimes also appends to the shared pushed times at once.
 * Pushed times that don't fit the list wait in m_setAside and are given back at the end.
 */
#include "timing/repair_lists.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <utility>

#include "model/course.h"
#include "model/doz_result_item.h"
#include "model/interm_chrono.h"
#include "model/pushed_time.h"
#include "model/runner.h"
#include "operations/keypad_capture.h"
#include "services/globals.h"

namespace {

// The order of the times list: the time, then the tie rank, so that the copies of a time follow
// it in rank order.
bool TimeBefore(const CRepairTimeItem& a, const CRepairTimeItem& b) {
  const int64_t ma = a.m_time.GetSignedMilliseconds();
  const int64_t mb = b.m_time.GetSignedMilliseconds();
  if (ma != mb) return ma < mb;
  // For two entries at 0:31:05, the one with day count 0 comes before the one with day count 1.
  return a.m_time.GetDayCount() < b.m_time.GetDayCount();
}

// The time as shown, without its tie rank.
std::string PlainText(const CChrono& time) {
  int32_t days = 0;
  return time.GetTimeText(days);
}

CChrono WithDays(CChrono time, int32_t days) {
  time.SetDayCount(days);
  return time;
}

}  // namespace

bool CRepairLists::IsRepairable(const CCourse& race) {
  return race.HasStartTime() && (!race.HasDetectors() || race.IsClassicDetectorRace());
}

// Returns 0 for anything but a positive number that fits an int32_t, so 0 can't be mistaken for a
// bib. Outer blanks and leading zeros are accepted: " 0042 " gives 42, while "4 2" and "-3" give
// 0.
int32_t CRepairLists::ReadBib(std::string_view text) {
  // The cast matters: std::isspace is undefined for a negative char.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  // Ten digits cover the largest int32_t, 2147483647, and keep the int64_t sum far from overflow;
  // the range test after the loop refuses 2147483648.
  if (text.empty() || text.size() > 10) return 0;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  if (value <= 0 || value > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(value);
}

void CRepairLists::Clear() {
  m_times.clear();
  m_bibs.clear();
  m_setAside.clear();
  m_bModified = false;
}

// A null race just leaves the lists empty. The runners must be read before the pushed times,
// because these are judged against the latest finish found among the runners.
void CRepairLists::LoadLists(CCourse* race) {
  Clear();
  m_pRace = race;
  if (race == nullptr) return;
  const CChrono& start = race->m_startTime;
  // The latest finish already given: a pushed time before it was used for someone.
  CChrono latest;
  // Stays true until a finish is found; until then `latest` holds no usable value and must not be
  // compared.
  bool first = true;
  if (m_pRunners != nullptr && race->HasStartTime()) {
    const bool classic = race->IsClassicDetectorRace();
    for (const auto& runner : *m_pRunners) {
      if (runner->m_pCourse != race || !runner->IsClassified()) continue;
      // The lists hold the instants the runners crossed the line, as the pushed times are:
      // handicaps and penalties are the runner's own and apply after the pairing. A time
      // less the handicap would come back one handicap early at every OK.
      if (!classic) {
        const CChrono crossed = runner->GetRawTime();
        if (first || latest < crossed) latest = crossed;
        first = false;
        auto item = std::make_unique<CRepairTimeItem>();
        item->m_time = crossed - start;
        item->m_nBib = runner->m_nBib;
        m_times.push_back(std::move(item));
        continue;
      }
      // One value, the passing on the race clock, is both compared and kept.
      const int32_t count = runner->CountDetections(g_strClassicDetector, true);
      // Each readable passing becomes its own entry, so a runner seen twice puts the same bib in
      // the lists twice.
      for (int32_t k = 1; k <= count; ++k) {
        int32_t pass = k;
        int32_t number = 0;
        CChrono passing;
        if (!runner->GetDetectorPassTime(g_strClassicDetector, pass, passing, number, false))
          continue;
        // The detector's own handicap of the runner is taken off by the reading: put back.
        passing = passing + runner->GetDetectorHandicap(g_strClassicDetector);
        if (first || latest < passing) latest = passing;
        first = false;
        auto item = std::make_unique<CRepairTimeItem>();
        item->m_time = passing - start;
        item->m_nBib = runner->m_nBib;
        m_times.push_back(std::move(item));
      }
    }
  }
  if (m_pPushed != nullptr) {
    for (const auto& pushed : *m_pPushed) {
      // A time equal to the latest finish is kept. With a start at 10:00 and a latest finish at
      // 10:40, a push at 10:39 is set aside, and pushes at 10:40 and 10:41 are listed.
      if (pushed->m_time <= start || (!first && pushed->m_time < latest)) {
        // A copy is set aside; the shared list keeps its own entry until ApplyRepair rebuilds it.
        m_setAside.push_back(std::make_unique<CPushedTime>(*pushed));
        continue;
      }
      auto item = std::make_unique<CRepairTimeItem>();
      item->m_time = pushed->m_time - start;
      // Carried along so that ApplyRepair can hand it back if the time is still unpaired.
      item->m_wControlBib = pushed->m_wControlBib;
      m_times.push_back(std::move(item));
    }
  }
  // Stability keeps a runner's time ahead of an equal pushed one, as the runners' were added
  // first. The unpaired times thus come last, and pairing by position gives the same bibs as
  // loaded.
  std::stable_sort(m_times.begin(), m_times.end(),
                   [](const auto& a, const auto& b) { return TimeBefore(*a, *b); });
  for (size_t i = 0; i < m_times.size(); ++i) {
    m_times[i]->m_nOrder = static_cast<int32_t>(i) + 1;
    if (m_times[i]->m_nBib == -1) continue;
    auto bib = std::make_unique<CRepairBibItem>();
    bib->m_nOrder = m_times[i]->m_nOrder;
    bib->m_nBib = m_times[i]->m_nBib;
    m_bibs.push_back(std::move(bib));
  }
  m_bModified = false;
}

// Adds `count` times one millisecond apart: three at 10:30:00.000 become .000, .001 and .002. Each
// goes both to the shared pushed times and to either the list or the set-aside times.
CRepairLists::Result CRepairLists::AddPushedTimes(int32_t count, const CChrono& time) {
  Result result;
  if (count <= 0 || m_pRace == nullptr) return result;
  const bool hadTimes = !m_times.empty();
  // Taken before anything is inserted, so every new time is measured against the list as it stood.
  const CChrono last = hadTimes ? m_times.back()->m_time : CChrono();
  CChrono copy = time;
  for (int32_t i = 0; i < count; ++i) {
    if (m_pPushed != nullptr) m_pPushed->push_back(std::make_unique<CPushedTime>(copy, uint16_t{0}));
    AdvanceOneMillisecond(copy);
  }
  const CChrono& start = m_pRace->m_startTime;
  copy = time;
  for (int32_t i = 0; i < count; ++i) {
    const CChrono elapsed = copy - start;
    if (copy <= start || (hadTimes && elapsed < last)) {
      m_setAside.push_back(std::make_unique<CPushedTime>(copy, uint16_t{0}));
    } else {
      auto item = std::make_unique<CRepairTimeItem>();
      item->m_time = elapsed;
      AddSorted(std::move(item));
    }
    AdvanceOneMillisecond(copy);
  }
  // RePair marks the lists as modified, but these times are already in the shared list and are no
  // edit of the user's, so the former flag is restored.
  const bool modified = m_bModified;
  RePair();
  m_bModified = modified;
  result.select = GetTimeCount() - 1;
  return result;
}

// Writes the lists back in a fixed order: clear the race's runners, give each paired time to its
// runner, then rebuild the pushed times. A runner whose bib is no longer paired ends up without a
// time.
void CRepairLists::ApplyRepair() {
  if (m_pRace == nullptr || m_pRunners == nullptr) return;
  CCourse* race = m_pRace;
  for (const auto& runner : *m_pRunners)
    if (runner->m_pCourse == race) runner->ClearTimes();
  std::vector<CChrono> times;
  times.reserve(m_times.size());
  for (const auto& item : m_times) times.push_back(item->m_time);
  // Works on the copies in `times`, so m_times keeps its values. In cross mode equal times are not
  // separated.
  if (!m_bCross) {
    // Equal times are made one millisecond apart, in list order.
    for (size_t i = 0; i < times.size(); ++i) {
      // times[i] itself does not change, so three equal times end at +0, +1 and +2 ms.
      for (size_t j = i + 1; j < times.size() && times[j] == times[i]; ++j) {
        CChrono gap;
        gap.SetTime(0, 0, 0, static_cast<int32_t>(j - i));
        times[j] = times[j] + gap;
      }
    }
  }
  // The bibs paired with a time, to reach each runner's times without a scan of the list.
  std::vector<std::pair<int32_t, size_t>> paired;
  for (size_t i = 0; i < m_times.size(); ++i)
    if (m_times[i]->m_nBib != -1) paired.emplace_back(m_times[i]->m_nBib, i);
  // Sorted by bib for the binary search below; stability keeps several times of one bib in list
  // order.
  std::stable_sort(paired.begin(), paired.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const bool classic = race->IsClassicDetectorRace();
  // The classic detector is the race's only one here, so index 0 is it.
  const CDozDetector* detector = classic ? &race->GetDetector(0) : nullptr;
  for (const auto& runner : *m_pRunners) {
    if (runner->m_pCourse != race) continue;
    auto it = std::lower_bound(paired.begin(), paired.end(), runner->m_nBib,
                               [](const auto& p, int32_t bib) { return p.first < bib; });
    bool passed = false;
    // Without a detector, a bib listed twice keeps the last of its times; with one, each time is
    // also added as a passing.
    for (; it != paired.end() && it->first == runner->m_nBib; ++it) {
      // The instant on the line: the runner's handicap and penalties apply to it as before.
      const CChrono& elapsed = times[it->second];
      runner->SetRawTime(race->m_startTime + elapsed);
      if (detector == nullptr) continue;
      CDozResultItem detection;
      detection.m_nNumber = runner->m_nBib;
      detection.m_nStoredNumber = runner->m_nBib;
      // Passings count from the detector's reference, which can differ from the race's start after
      // a runner correction.
      detection.m_time = detector->m_referenceTime + elapsed;
      detection.m_strDetectorId = detector->m_strId;
      CIntermChrono* passing = nullptr;
      const CDozDetector* at = nullptr;
      CChrono replaced;
      int32_t count = 0;
      static_cast<void>(runner->AddDetection(detection, &passing, &at, replaced, count));
      passed = true;
    }
    // The race time follows the passings, as after a detection.
    if (passed) runner->RecomputeResults();
  }
  if (m_pReserved != nullptr) m_pReserved->clear();
  if (m_pPushed != nullptr) {
    // The unpaired times in the list stand for the pushed ones still waiting, so the shared list
    // is rebuilt from them instead of being appended to, which would double them.
    m_pPushed->clear();
    for (const auto& item : m_times) {
      if (item->m_nBib != -1) continue;
      m_pPushed->push_back(
          std::make_unique<CPushedTime>(race->m_startTime + item->m_time, item->m_wControlBib));
    }
    // The moves leave null pointers in m_setAside, so it has to be cleared afterwards.
    for (auto& kept : m_setAside) m_pPushed->push_back(std::move(kept));
    std::stable_sort(m_pPushed->begin(), m_pPushed->end(),
                     [](const auto& a, const auto& b) { return a->m_time < b->m_time; });
  }
  m_setAside.clear();
}

// Renumbers both lists from 1 and gives each time the bib at its own position. With five times and
// three bibs, times 4 and 5 get -1; surplus bibs get an order above the number of times, which
// IsBibUnpaired tests. It must run after every change of content or order, and it marks the lists
// as modified.
void CRepairLists::RePair() {
  for (size_t i = 0; i < m_bibs.size(); ++i) m_bibs[i]->m_nOrder = static_cast<int32_t>(i) + 1;
  for (size_t i = 0; i < m_times.size(); ++i) {
    m_times[i]->m_nOrder = static_cast<int32_t>(i) + 1;
    m_times[i]->m_nBib = i < m_bibs.size() ? m_bibs[i]->m_nBib : -1;
  }
  m_bModified = true;
}

void CRepairLists::SortTimes() {
  std::stable_sort(m_times.begin(), m_times.end(),
                   [](const auto& a, const auto& b) { return TimeBefore(*a, *b); });
}

// Expects m_times to be sorted already and puts the item after its equals. It does not renumber,
// so the caller must run RePair.
int32_t CRepairLists::AddSorted(std::unique_ptr<CRepairTimeItem> item) {
  const auto at = std::upper_bound(m_times.begin(), m_times.end(), item,
                                   [](const auto& a, const auto& b) { return TimeBefore(*a, *b); });
  return static_cast<int32_t>(m_times.insert(at, std::move(item)) - m_times.begin());
}

// Compares addresses, not values. The items live on the heap, so a pointer taken before a sort or
// an insertion still finds its item.
int32_t CRepairLists::IndexOf(const CRepairTimeItem* item) const {
  for (size_t i = 0; i < m_times.size(); ++i)
    if (m_times[i].get() == item) return static_cast<int32_t>(i);
  return -1;
}

CRepairLists::Result CRepairLists::InsertTime(std::string_view text) {
  Result result;
  if (text.empty()) return {kTimeRequired, -1};
  CChrono time;
  if (!time.ParseAuto(text)) return {kInvalidTime, -1};
  time.SetDayCount(0);
  auto item = std::make_unique<CRepairTimeItem>();
  item->m_time = time;
  const CRepairTimeItem* added = item.get();
  AddSorted(std::move(item));
  // The bibs stay in place while the later times move down one: a time inserted in second place
  // takes the second bib, and each following time takes the next one.
  RePair();
  result.select = IndexOf(added);
  return result;
}

CRepairLists::Result CRepairLists::DeleteTime(int32_t index) {
  if (!IsTime(index)) return {};
  if (m_bCross) {
    // The copies of the time move one rank up.
    for (size_t j = static_cast<size_t>(index) + 1; j < m_times.size(); ++j) {
      const int32_t days = m_times[j]->m_time.GetDayCount();
      if (days == 0) break;
      m_times[j]->m_time.SetDayCount(days - 1);
    }
  }
  m_times.erase(m_times.begin() + index);
  RePair();
  // The selection stays at the same place, or on the new last time; an emptied list gives -1.
  return {0, std::min(index, GetTimeCount() - 1)};
}

CRepairLists::Result CRepairLists::ReplaceTime(int32_t index, std::string_view text) {
  if (!m_bCross || !IsTime(index)) return {};
  if (text.empty()) return {kTimeRequired, -1};
  CChrono time;
  if (!time.ParseAuto(text)) return {kInvalidTime, -1};
  const CRepairTimeItem* selected = m_times[static_cast<size_t>(index)].get();
  // Saved first, because the loop for a plain time overwrites the selected entry in its first
  // pass.
  const std::string former = PlainText(selected->m_time);
  const size_t at = static_cast<size_t>(index);
  if (selected->m_time.GetDayCount() != 0) {
    // A tie copy moves to the new time, and the copies after it with it.
    m_times[at]->m_time = WithDays(time, 0);
    for (size_t j = at + 1; j < m_times.size(); ++j) {
      if (m_times[j]->m_time.GetDayCount() == 0) break;
      m_times[j]->m_time = WithDays(time, static_cast<int32_t>(j - at));
    }
  } else {
    // A plain time takes its copies along, each keeping its rank.
    for (size_t j = at; j < m_times.size(); ++j) {
      if (PlainText(m_times[j]->m_time) != former) break;
      m_times[j]->m_time = WithDays(time, m_times[j]->m_time.GetDayCount());
    }
  }
  SortTimes();
  RePair();
  return {0, IndexOf(selected)};
}

CRepairLists::Result CRepairLists::DuplicateTime(int32_t index) {
  if (!m_bCross || !IsTime(index)) return {};
  const CRepairTimeItem* selected = m_times[static_cast<size_t>(index)].get();
  // A copy is needed, as the loop below changes the selected entry's own time.
  const CChrono value = selected->m_time;
  const std::string text = PlainText(value);
  for (const auto& item : m_times) {
    // Comparing the shown text leaves the rank out, so the whole group matches whichever of its
    // entries was selected.
    if (PlainText(item->m_time) != text) continue;
    item->m_time = WithDays(value, item->m_time.GetDayCount() + 1);
  }
  // The new entry heads the group; the former ones follow it with ranks 1, 2, ...
  auto copy = std::make_unique<CRepairTimeItem>();
  copy->m_time = WithDays(value, 0);
  m_times.push_back(std::move(copy));
  SortTimes();
  RePair();
  // The former entry stays selected, now one rank lower than before.
  return {0, IndexOf(selected)};
}

// Returns copies with their ranks, in list order, which is the layout ApplyShift reads.
std::vector<CChrono> CRepairLists::GetTimes() const {
  std::vector<CChrono> times;
  times.reserve(m_times.size());
  for (const auto& item : m_times) times.push_back(item->m_time);
  return times;
}

// `first` and `last` count from 1 and are both included: 2 and 4 replace the entries at indexes 1
// to 3. Times are matched by position, so the list must not have changed since `times` was taken.
CRepairLists::Result CRepairLists::ApplyShift(const std::vector<CChrono>& times, int32_t first,
                                              int32_t last, int32_t select) {
  if (first < 1 || last > GetTimeCount() || last > static_cast<int32_t>(times.size()) ||
      first > last)
    return {};
  for (int32_t i = first; i <= last; ++i)
    m_times[static_cast<size_t>(i - 1)]->m_time = times[static_cast<size_t>(i - 1)];
  SortTimes();
  RePair();
  return {0, std::min(select, GetTimeCount() - 1)};
}

CRepairLists::Result CRepairLists::InsertBib(int32_t index, std::string_view text) {
  // An index equal to the number of bibs is valid and appends.
  if (index < 0 || index > GetBibCount()) return {};
  if (text.empty()) return {kBibRequired, -1};
  const int32_t bib = ReadBib(text);
  if (bib <= 0) return {kInvalidBib, -1};
  bool found = false;
  if (m_pRunners != nullptr) {
    for (const auto& runner : *m_pRunners) {
      if (runner->m_nBib != bib) continue;
      // A runner of another race wearing the bib makes it ambiguous: refused.
      if (runner->m_pCourse != m_pRace) return {kOtherRace, -1};
      // The search goes on after a match, so that a wearer of the same bib in another race is
      // still found.
      found = true;
    }
  }
  if (!found) return {kNoRunner, -1};
  auto item = std::make_unique<CRepairBibItem>();
  item->m_nBib = bib;
  m_bibs.insert(m_bibs.begin() + index, std::move(item));
  RePair();
  return {0, index};
}

// Exchanges two bibs and leaves those between them alone. A move past either end, or by 0, keeps
// the selection and does not mark the lists as modified.
CRepairLists::Result CRepairLists::MoveBib(int32_t index, int32_t delta) {
  const int32_t to = index + delta;
  if (!IsBib(index) || !IsBib(to) || delta == 0) return {0, IsBib(index) ? index : -1};
  std::swap(m_bibs[static_cast<size_t>(index)], m_bibs[static_cast<size_t>(to)]);
  RePair();
  return {0, to};
}

CRepairLists::Result CRepairLists::DeleteBib(int32_t index) {
  if (!IsBib(index)) return {};
  m_bibs.erase(m_bibs.begin() + index);
  // The bibs below move up, so each is now paired with the time before its former one.
  RePair();
  return {0, std::min(index, GetBibCount() - 1)};
}

CRepairLists::Result CRepairLists::DeleteAllBibs() {
  // Returning before RePair keeps an empty list from being marked as modified.
  if (m_bibs.empty()) return {};
  m_bibs.clear();
  RePair();
  return {};
}

// Reports the first repeated pair as positions counted from 1: bibs 12, 7, 12 give bib 12 at 1 and
// 3. The outputs are left untouched when it returns false.
bool CRepairLists::FindDuplicateBib(int32_t& bib, int32_t& first, int32_t& second) const {
  for (size_t i = 0; i < m_bibs.size(); ++i) {
    for (size_t j = i + 1; j < m_bibs.size(); ++j) {
      if (m_bibs[i]->m_nBib != m_bibs[j]->m_nBib) continue;
      bib = m_bibs[i]->m_nBib;
      first = static_cast<int32_t>(i) + 1;
      second = static_cast<int32_t>(j) + 1;
      return true;
    }
  }
  return false;
}

std::string CRepairLists::GetTimeLineText(int32_t index) const {
  if (!IsTime(index)) return {};
  const CRepairTimeItem& item = *m_times[static_cast<size_t>(index)];
  // An entry that has not been numbered is shown without its bracket.
  if (item.m_nOrder == -1) return item.m_time.Format();
  char text[48];
  // Pads to three digits, so 7 gives "[007]"; a larger number simply widens the text.
  std::snprintf(text, sizeof text, "[%03d]  ", item.m_nOrder);
  return text + item.m_time.Format();
}

std::string CRepairLists::GetBibLineText(int32_t index, std::string_view numberSign) const {
  if (!IsBib(index)) return {};
  const CRepairBibItem& item = *m_bibs[static_cast<size_t>(index)];
  char order[24];
  char bib[24];
  std::snprintf(order, sizeof order, "[%03d] ", item.m_nOrder);
  std::snprintf(bib, sizeof bib, " %03d", item.m_nBib);
  // Bib 12 in fourth place gives "[004] ", the caller's sign, then " 012".
  return order + std::string(numberSign) + bib;
}

bool CRepairLists::IsTimeUnpaired(int32_t index) const {
  return IsTime(index) && m_times[static_cast<size_t>(index)]->m_nBib == -1;
}

// A day count other than 0 is a rank, so the first time of a group is not a copy.
bool CRepairLists::IsTimeTieCopy(int32_t index) const {
  return IsTime(index) && m_times[static_cast<size_t>(index)]->m_time.GetDayCount() != 0;
}

// Relies on the order RePair last gave: with three times, the fourth bib has order 4 and is
// unpaired.
bool CRepairLists::IsBibUnpaired(int32_t index) const {
  return IsBib(index) && m_bibs[static_cast<size_t>(index)]->m_nOrder > GetTimeCount();
}
