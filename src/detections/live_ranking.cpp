// The live ranking of a pushed detection, its result and podium lines, and its desktop alerts.

#include "detections/live_ranking.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "detections/desktop_alerts.h"
#include "detections/detection_push.h"
#include "detections/detection_queue.h"
#include "detections/result_lines.h"
#include "detections/result_server.h"
#include "document/rimbo_doc.h"
#include "model/category_table.h"
#include "model/course.h"
#include "model/detection_status.h"
#include "model/doz_result_item.h"
#include "model/relays.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "platform/clock.h"
#include "services/globals.h"
#include "services/res_strings.h"

namespace {

// Milliseconds from the platform clock, in whole numbers. They serve only to measure how long a
// context has gone untouched and which context was touched longest ago.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             platform::GetClock().Now().time_since_epoch())
      .count();
}

std::string RaceTimeText(const CRunner& runner) {
  return g_bRoundTimes ? runner.GetRaceTimeSecondsText("??:??:??")
                       : runner.GetRaceTimeText("??:??:??.??");
}

std::string FormatTime(const CChrono& time) {
  return g_bRoundTimes ? time.FormatHMS() : time.Format();
}

// The broadcast line of a ranked runner as one podium entry: without its "RES:n " head.
std::string PodiumEntry(const CRunner& ranked, std::string_view detector, int32_t pass,
                        double distance) {
  std::string line = BuildRunnerBroadcastLine(ranked, detector, RaceTimeText(ranked),
                                              IR_RUNNER_NEW_TIME, distance, pass);
  // The head "RES:n " is six characters long, so the entry starts at the seventh. A line of six
  // characters or fewer gives an empty entry, and the size test also keeps substr from throwing on
  // a shorter one.
  return line.size() > 6 ? line.substr(6) : std::string();
}

// The first `count` runners of a ranked list that have a time, joined by "§".
std::string PodiumText(const CRunnerList& ranked, int32_t count, bool atEndPoint) {
  std::string text;
  // Counts the entries written, not the runners walked: a runner without an official time is
  // passed over and uses up no podium place. A count of zero or less gives an empty text.
  int32_t taken = 0;
  for (const auto& copy : ranked) {
    if (taken >= count) break;
    if (!copy->HasOfficialTime()) continue;
    const CCourse* race = copy->m_pCourse;
    // At the end point each runner brings its own detector and pass, so two entries of one podium
    // can differ in distance. Otherwise the entry carries no detector, pass 0 and distance 0.
    const std::string detector = atEndPoint ? copy->m_strEndPoint : std::string();
    const int32_t pass = atEndPoint ? copy->m_nEndNumber : 0;
    const double distance =
        atEndPoint && race != nullptr ? race->GetDetectorDistance(detector, pass) : 0.0;
    if (taken > 0) text += "§";
    text += PodiumEntry(*copy, detector, pass, distance);
    ++taken;
  }
  return text;
}

// The relay member to show for the detected team, when the setting asks for it and the
// members are runners of this competition; null otherwise.
const CRunner* FindShownRunner(const CRimboDoc& doc, const CRunner& runner,
                               const CDozResultItem& item, int32_t passings) {
  const CCourse* race = runner.m_pCourse;
  if (!g_bDisplayDetectedRunner || race == nullptr || race->m_nRaceType != CCourse::kRelay ||
      !race->m_strRelayMembersFile.empty())
    return nullptr;
  const int32_t received = item.m_nStoredNumber;
  // Without a shared chip the received number is itself looked up as a member's bib; when no
  // runner has it, the detected team is shown instead.
  if (race->m_bRelaySharedChip == 0) {
    const CRunner* member = FindRunnerForBib(doc.GetRunnerList(), received);
    return member != nullptr ? member : &runner;
  }
  // With a shared chip the number only names the team, and the count of passings tells which
  // member is running. The member's bib is turned back into a team bib as a check: if that is not
  // the number received, the team is shown.
  const int32_t memberBib = ComputeRelayMemberBib(received, passings, race->m_nRelayNumbering);
  if (ComputeRelayTeamBib(memberBib, race->m_nRelayNumbering) != received) return &runner;
  const CRunner* member = FindRunnerForBib(doc.GetRunnerList(), memberBib);
  return member != nullptr ? member : &runner;
}

// The section the live ranking ranks on, from the broadcast time settings.
CIntermDesc MakeLiveSplit(const CCourse& race, std::string_view detector, int32_t passings) {
  // Whatever no branch below sets keeps the default of CIntermDesc, so kind 2 without a start
  // detector, or kind 4 without a split name, ranks on a default section.
  CIntermDesc split;
  int32_t startIndex = -1;
  std::string startId;
  CChrono startReference;
  const bool hasStart = race.FindStartDetector(startIndex, startId, startReference) != nullptr;
  const uint16_t timeKind = g_wBDTFlags;
  if (timeKind == 2) {
    if (g_wBDSFlags == 2 && hasStart) {
      split.m_nFromDetector = startIndex;
      split.m_nFromPass = 1;
    }
  } else if (timeKind == 4) {
    if (!g_strUsedSplitTime.empty()) static_cast<void>(race.FindSplitDefinition(g_strUsedSplitTime, split));
  } else {
    // The section ends at this very pass of the detector. For example, kind 1 with g_wBDSFlags at
    // 2, detector index 3 and a second passing gives a section from the first pass of the start
    // detector to pass 2 of detector 3. Third passings at the same detector then rank in another
    // context.
    split.m_nToDetector = race.GetDetectorIndex(detector);
    split.m_nToPass = passings;
    if (g_wBDSFlags == 2 && timeKind == 1 && hasStart) {
      split.m_nFromDetector = startIndex;
      split.m_nFromPass = 1;
    }
  }
  return split;
}

}  // namespace

// The race's address and the split together are the key CRMCache::For searches by. The context
// does not own the race.
CRMContext::CRMContext(const CCourse& race, const CIntermDesc& split)
    : m_pRace(&race), m_split(split) {}

CRMContext::~CRMContext() = default;

// Not a pure test: when it answers true it has already emptied the context and taken the race's
// current change stamp, so the caller must rank again and call Assign. A context without race
// copies was never filled and is stale. The age runs from the last Touch, not from the ranking, so
// steady detections keep a ranking alive as long as the race's stamp stays the same.
bool CRMContext::IsStale(const CCourse& race) {
  const bool stale = m_races.empty() || m_dwRaceStamp != race.m_dwChangeStamp ||
                     NowMs() - m_nTouchedMs > kMaxAgeMs;
  if (stale) Store(race);
  return stale;
}

// Stores no ranking: it empties the context and notes the change stamp that the ranking to come
// will belong to.
void CRMContext::Store(const CCourse& race) {
  Reset();
  m_dwRaceStamp = race.m_dwChangeStamp;
}

bool CRMContext::Contains(int32_t bib) const { return m_bibs.contains(bib); }

void CRMContext::Touch() { m_nTouchedMs = NowMs(); }

void CRMContext::Reset() {
  Clear();
  m_dwRaceStamp = 0;
}

// Leaves the change stamp alone, because Assign calls this after Store has set it; clearing it
// here would make each fresh ranking stale at once. The kept copies go before the race copies that
// inserted ones point to.
void CRMContext::Clear() {
  m_entries.clear();
  m_groups.clear();
  m_names.clear();
  m_bibs.clear();
  m_leader = Entry();
  m_sexLeaders.clear();
  m_categoryLeaders.clear();
  m_kept.clear();
  m_nKeep = 0;
  m_races.clear();
}

namespace {

uint32_t SexGroup(uint16_t sex) { return sex; }
uint32_t CategoryGroup(uint16_t sex, uint16_t category) {
  // The sex fills the upper 16 bits and the category the lower ones: sex 1 and category 5 give
  // 65541. The same category code in two sexes therefore makes two groups.
  return (uint32_t{sex} << 16) | category;
}

}  // namespace

// What a gap or a comparison needs is copied out of the runner, so that the ranking still works
// for runners whose copies are not kept.
CRMContext::Entry CRMContext::MakeEntry(const CRunner& copy) {
  Entry entry;
  entry.m_official = copy.GetOfficialTime();
  entry.m_key = MakeGeneralRankKey(copy, entry.m_official);
  entry.m_nBib = copy.m_nBib;
  entry.m_nLapCount = copy.m_nLapCount;
  return entry;
}

// Leaves the three ranks to the caller: Assign counts them through the whole list, Insert derives
// them from the neighbours.
CRMContext::Group CRMContext::MakeGroup(const CRunner& copy) {
  Group group;
  group.m_wSex = copy.m_wSex;
  group.m_wCategory = copy.GetCategory();
  group.m_bClassified = copy.IsClassified();
  return group;
}

// m_entries, m_groups and m_names run in parallel: one index means the same runner in all three,
// and an insertion has to touch them all at the same place.
void CRMContext::Append(const CRunner& copy) {
  m_entries.push_back(MakeEntry(copy));
  m_groups.push_back(MakeGroup(copy));
  m_names.emplace_back(copy);
  m_bibs.insert(copy.m_nBib);
}

// Reads the ranks already stored at this index, so it must run after they are set and after the
// entry is in place. A new first takes over the record of the old one; a runner who is first in
// nothing changes nothing.
void CRMContext::NoteLeader(size_t at) {
  const Group& group = m_groups[at];
  const auto note = [&](std::vector<Leader>& leaders, uint32_t code) {
    for (Leader& leader : leaders) {
      if (leader.m_nGroup == code) {
        leader.m_entry = m_entries[at];
        return;
      }
    }
    leaders.push_back({code, m_entries[at]});
  };
  if (group.m_nGeneral == 1) m_leader = m_entries[at];
  if (group.m_nSex == 1) note(m_sexLeaders, SexGroup(group.m_wSex));
  if (group.m_nCategory == 1) note(m_categoryLeaders, CategoryGroup(group.m_wSex, group.m_wCategory));
}

const CRMContext::Entry& CRMContext::LeaderOf(const std::vector<Leader>& leaders,
                                              uint32_t group) const {
  for (const Leader& leader : leaders)
    if (leader.m_nGroup == group) return leader.m_entry;
  return m_leader;  // not reached: a classified runner's group has its first
}

// Takes a list already in ranked order. The first `keep` copies stay in the context and the others
// are freed on return, except the copy of the wanted bib, whose ownership goes to `out`. The
// pointer returned is thus owned either by the context or by `out`, and is null when the bib is
// not in the list.
CRunner* CRMContext::Assign(CRunnerList ranked, CCourseList races, size_t keep, int32_t bib,
                            std::unique_ptr<CRunner>& out) {
  Clear();
  m_races = std::move(races);
  m_nKeep = keep;
  // A quarter more room than needed: 400 ranked runners reserve 500 places, so the first 100
  // insertions reallocate none of the three lists.
  m_entries.reserve(ranked.size() + ranked.size() / 4);
  m_groups.reserve(m_entries.capacity());
  m_names.reserve(m_entries.capacity());
  CRunner* found = nullptr;
  for (size_t i = 0; i < ranked.size(); ++i) {
    std::unique_ptr<CRunner>& copy = ranked[i];
    // Must come before the moves below, which leave this list element empty. The pointer in
    // `found` survives them, since only the ownership moves.
    Append(*copy);
    const bool wanted = found == nullptr && copy->m_nBib == bib;
    if (wanted) found = copy.get();
    if (i < keep)
      m_kept.push_back(std::move(copy));
    else if (wanted)
      out = std::move(copy);
  }
  // The ranks counted in ranked order among the classified runners, as the sorts count them.
  int32_t general = 0;
  using Counts = std::vector<std::pair<uint32_t, int32_t>>;
  Counts sexes;
  Counts categories;
  // Gives the next place within a group: codes 1, 1, 2, 1 in ranked order yield 1, 2, 1, 3.
  const auto next = [](Counts& counts, uint32_t code) {
    for (auto& [group, count] : counts)
      if (group == code) return ++count;
    counts.emplace_back(code, 1);
    return 1;
  };
  for (size_t i = 0; i < m_groups.size(); ++i) {
    Group& group = m_groups[i];
    // An unclassified runner holds its position in the list but takes no place from the others;
    // WriteRanks gives it rank 0.
    if (!group.m_bClassified) continue;
    group.m_nGeneral = ++general;
    group.m_nSex = next(sexes, SexGroup(group.m_wSex));
    group.m_nCategory = next(categories, CategoryGroup(group.m_wSex, group.m_wCategory));
    NoteLeader(i);
  }
  return found;
}

// A strict comparison: full equals answer false, which sends the binary search in Insert past
// them.
bool CRMContext::Before(const GeneralRankKey& key, const RunnerNames& names, const Group& group,
                        size_t at) const {
  // The sorts by category, by sex and by time, each keeping the order the previous one left
  // between equals, end with this order: key, names, then sex (higher code first), category,
  // and a runner appended last after its equals.
  if (key != m_entries[at].m_key) return key < m_entries[at].m_key;
  if (const int32_t r = CompareRunnerNames(names, m_names[at])) return r < 0;
  const Group& other = m_groups[at];
  if (group.m_wSex != other.m_wSex) return group.m_wSex > other.m_wSex;
  return group.m_wCategory < other.m_wCategory;
}

// Adds one runner to a ranking that is still valid, without sorting again. The bib must not be in
// the ranking yet, or the runner would count twice; RankDetectionLive ranks afresh in that case.
// `copy` is emptied only when the runner lands among the kept places; otherwise the caller still
// owns it.
CRunner* CRMContext::Insert(std::unique_ptr<CRunner>& copy, bool category, bool sex) {
  const Entry entry = MakeEntry(*copy);
  Group group = MakeGroup(*copy);
  RunnerNames names(*copy);
  // The first runner the new one goes before.
  size_t low = 0;
  size_t high = m_entries.size();
  // With five runners and a new one that belongs before index 3, the middles are 2 (not before,
  // low becomes 3), 4 (before, high becomes 4) and 3 (before, high becomes 3), and the search ends
  // at 3.
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (Before(entry.m_key, names, group, middle))
      high = middle;
    else
      low = middle + 1;
  }
  const size_t at = low;
  if (group.m_bClassified) {
    // One more than the nearest classified runner of each group before it; the first of its
    // group otherwise. The nearest of the same category is never before the nearest of the
    // same sex.
    group.m_nGeneral = group.m_nSex = group.m_nCategory = 1;
    bool general = false;
    bool sameSex = false;
    // Walks back from the insertion point, so the nearest match of each kind is met first. With a
    // man of category A, a woman, and a man of category B ahead, a new man of category A becomes
    // 4th overall, 3rd of his sex and 2nd of his category. The walk goes on to the front when
    // nobody ahead shares the category.
    for (size_t i = at; i-- > 0;) {
      const Group& other = m_groups[i];
      if (!other.m_bClassified) continue;
      if (!general) {
        group.m_nGeneral = other.m_nGeneral + 1;
        general = true;
      }
      if (!sameSex && other.SameSex(group)) {
        group.m_nSex = other.m_nSex + 1;
        sameSex = true;
      }
      if (other.SameCategory(group)) {
        group.m_nCategory = other.m_nCategory + 1;
        break;
      }
    }
    // The classified runners behind it move down one place.
    for (size_t i = at; i < m_groups.size(); ++i) {
      Group& other = m_groups[i];
      if (!other.m_bClassified) continue;
      ++other.m_nGeneral;
      if (!other.SameSex(group)) continue;
      ++other.m_nSex;
      if (other.SameCategory(group)) ++other.m_nCategory;
    }
  }
  const auto offset = static_cast<std::ptrdiff_t>(at);
  m_entries.insert(m_entries.begin() + offset, entry);
  m_groups.insert(m_groups.begin() + offset, group);
  m_names.insert(m_names.begin() + offset, std::move(names));
  m_bibs.insert(entry.m_nBib);
  // Has to follow the insertions, since it copies the leader from m_entries at this index, and to
  // precede WriteRanks, which measures the gaps against the leaders.
  if (group.m_bClassified) NoteLeader(at);

  CRunner* inserted = copy.get();
  // With `category` or `sex` false those ranks are not written into the copies, while the counts
  // in m_groups stay exact, so later insertions still start from right numbers.
  WriteRanks(at, *inserted, true, category, sex);
  // m_kept mirrors the head of the ranking, so the same offset fits it. When it grows too long the
  // last copy is dropped; that is never the new one, which sits below m_nKeep.
  if (at < m_nKeep) {
    m_kept.insert(m_kept.begin() + offset, std::move(copy));
    if (m_kept.size() > m_nKeep) m_kept.pop_back();
    // Only the copies behind the new one are rewritten: their ranks, leaders or the runner just
    // before them may have changed, while nothing ahead has.
    for (size_t i = at + 1; i < m_kept.size(); ++i) WriteRanks(i, *m_kept[i], true, category, sex);
  }
  return inserted;
}

void CRMContext::WriteRanks(size_t at, CRunner& copy, bool general, bool category,
                            bool sex) const {
  // As the sorts write them: each rank with its group's first, the general one also with the
  // classified runner just before.
  const Group& own = m_groups[at];
  const Entry& self = m_entries[at];
  if (general) {
    // Rank 0 stands for an unclassified runner; its gaps, lap differences and leader's bib then
    // stay cleared.
    const auto rank = static_cast<uint16_t>(own.m_bClassified ? own.m_nGeneral : 0);
    copy.m_wGeneralRank = rank;
    copy.m_gapToFirst.Clear();
    copy.m_gapToPrevious.Clear();
    copy.m_nLapsBehindFirst = 0;
    copy.m_nLapsBehindPrevious = 0;
    copy.m_rankingResults[0] = 0;
    if (rank != 0) {
      copy.m_rankingResults[0] = m_leader.m_nBib;
      size_t previous = at;
      // The step back is in the condition itself, which is why the body is empty. For a rank above
      // 1 there is a classified runner ahead, so the walk ends on it. For rank 1 it may end on an
      // unclassified runner, and the rank test below keeps that one from being used.
      while (previous > 0 && !m_groups[--previous].m_bClassified) {
      }
      if (rank != 1 && previous != at) {
        const Entry& before = m_entries[previous];
        copy.m_gapToFirst = self.m_official - m_leader.m_official;
        // Own laps minus the leader's: 9 laps against 10 give -1. The gaps in time are taken the
        // same way, so 31:40 behind a leader in 30:00 gives 1:40.
        copy.m_nLapsBehindFirst = self.m_nLapCount - m_leader.m_nLapCount;
        copy.m_gapToPrevious = self.m_official - before.m_official;
        copy.m_nLapsBehindPrevious = self.m_nLapCount - before.m_nLapCount;
      }
    }
  }
  // The same writing for a sex or a category group. The first of a group gets its own bib as the
  // leader's and no gap; the others get the gap and lap difference to that leader.
  const auto writeGroup = [&](int32_t stored, const std::vector<Leader>& leaders, uint32_t code,
                              uint16_t& toRank, CChrono& toGap, int32_t& toLaps,
                              int32_t& toLeaderBib) {
    const auto rank = static_cast<uint16_t>(own.m_bClassified ? stored : 0);
    toRank = rank;
    toGap.Clear();
    toLaps = 0;
    toLeaderBib = 0;
    if (rank == 0) return;
    const Entry& first = LeaderOf(leaders, code);
    toLeaderBib = first.m_nBib;
    if (rank == 1) return;
    toGap = self.m_official - first.m_official;
    toLaps = self.m_nLapCount - first.m_nLapCount;
  };
  if (category) {
    writeGroup(own.m_nCategory, m_categoryLeaders, CategoryGroup(own.m_wSex, own.m_wCategory),
               copy.m_wCategoryRank, copy.m_gapToFirstOfCategory,
               copy.m_nLapsBehindFirstOfCategory, copy.m_rankingResults[2]);
  }
  if (sex) {
    writeGroup(own.m_nSex, m_sexLeaders, SexGroup(own.m_wSex), copy.m_wSexRank,
               copy.m_gapToFirstOfSex, copy.m_nLapsBehindFirstOfSex, copy.m_rankingResults[1]);
  }
}

// Finds the context of this race and split, or makes an empty one, which IsStale then reports as
// stale. At the limit the context touched longest ago makes room, and the copies it kept go with
// it. The reference stays good when others are added, as each context has its own allocation.
CRMContext& CRMCache::For(const CCourse& race, const CIntermDesc& split) {
  for (const auto& context : m_contexts)
    if (context->m_pRace == &race && context->m_split == split) return *context;
  if (m_contexts.size() >= kMaxContexts) {
    const auto oldest = std::min_element(
        m_contexts.begin(), m_contexts.end(),
        [](const auto& a, const auto& b) { return a->m_nTouchedMs < b->m_nTouchedMs; });
    m_contexts.erase(oldest);
  }
  return *m_contexts.emplace_back(std::make_unique<CRMContext>(race, split));
}

void CRMCache::Reset() { m_contexts.clear(); }

// Used by modes 2 and 4, which keep copies for the podium. Mode 1 has the other cache and keeps
// none, so the two never share a context with different needs.
CRMCache& GetPodiumRankingCache() {
  static CRMCache cache;
  return cache;
}

CRMCache& GetRunnerRankingCache() {
  static CRMCache cache;
  return cache;
}

// Drops the rankings of both caches and sets their generation and ranking counters back to 0.
void ResetLiveRankingCaches() {
  for (CRMCache* cache : {&GetPodiumRankingCache(), &GetRunnerRankingCache()}) {
    cache->Reset();
    cache->m_nRaceGeneration = 0;
    cache->m_nRankings = 0;
  }
}

// Gives two alerts at most: one for a podium place and one for a watched bib. The names and bib
// come from `runner`, the places from `ranked`, which may be a blank runner when nothing was
// ranked.
std::vector<std::pair<std::string, std::string>> MakeDetectionAlerts(const CRimboDoc& doc,
                                                                     const CRunner& runner,
                                                                     const CRunner& ranked,
                                                                     const CRunner* shown) {
  std::vector<std::pair<std::string, std::string>> alerts;
  const std::string title = runner.m_pCourse != nullptr ? runner.m_pCourse->m_strName : "";
  const bool gender = g_strAlertPodium == "GENDER";
  const bool category = g_strAlertPodium == "CATEGORY";
  if (!gender && !category && g_arrAlertNumbers.empty()) return alerts;
  char text[1024];
  text[0] = '\0';
  const int32_t sexRank = ranked.m_wSexRank;
  const int32_t categoryRank = ranked.m_wCategoryRank;
  const std::string sexLabel = GetSexLabel(runner.m_wSex);
  const std::string fullName = runner.GetFullNameFirstLast(false);
  // Rank 0, an unranked runner, must not pass for a podium place, hence the lower bound.
  if (gender && sexRank >= 1 && sexRank <= 3) {
    std::snprintf(text, sizeof text, "Arr. %s %s : %s (#%d)",
                  FormatOrdinal(sexRank, runner.m_wSex == 1 ? 1 : 0).c_str(), sexLabel.c_str(),
                  fullName.c_str(), runner.m_nBib);
  } else if (category && categoryRank >= 1 && categoryRank <= 3) {
    std::snprintf(text, sizeof text, g_bLangFR ? "Arrivée %s %s %s (#%d)" : "Arrival %s %s %s (#%d)",
                  FormatOrdinal(categoryRank, runner.m_wSex == 1 ? 1 : 0).c_str(),
                  runner.GetCategoryName(doc.GetCategories()).c_str(), sexLabel.c_str(),
                  runner.m_nBib);
  }
  if (text[0] != '\0') alerts.emplace_back(title, text);
  for (const int32_t watched : g_arrAlertNumbers) {
    // A watched number also matches the relay member shown for the team, though the text then
    // gives the team's bib.
    if (watched != runner.m_nBib && (shown == nullptr || watched != shown->m_nBib)) continue;
    std::snprintf(text, sizeof text, g_bLangFR ? "Passage #%d : %s" : "Passing bib #%d : %s",
                  runner.m_nBib, fullName.c_str());
    alerts.emplace_back(title, text);
    // One passing alert is enough, even when both the team's and the member's bibs are watched.
    break;
  }
  return alerts;
}

void RankDetectionLive(CRimboDoc& doc, CRunner& runner, const CDozResultItem& item,
                       int32_t passings, int32_t code, std::string& reply,
                       const ResultLineSender& send, const DesktopAlertSender& alert) {
  // The reply stays empty when the runner has no race, when the mode is not 1, 2 or 4, or when no
  // ranked copy comes out.
  reply.clear();
  CCourse* race = runner.m_pCourse;
  if (race == nullptr) return;
  const uint16_t mode = g_wBDDFlags;
  const std::string& detector = item.m_strDetectorId;
  const CRunner* shown = FindShownRunner(doc, runner, item, passings);
  // Owns the ranked copy whenever the context does not, so `ranked` stays valid until the end of
  // this call.
  std::unique_ptr<CRunner> keptOut;
  const CRunner* ranked = nullptr;

  if (mode == 1 || mode == 2 || mode == 4) {
    // Passings of the whole race at the detector, for the runner line's distance.
    int32_t globalCount = 0;
    double globalDistance = 0.0;
    if (mode == 1 && g_bBroadcastGlobalDist) {
      globalCount = doc.CountRaceTimesAtDetector(*race, detector);
      globalDistance = race->GetDetectorDistance(detector, globalCount);
    }
    const CIntermDesc split = MakeLiveSplit(*race, detector, passings);

    CRMCache& caches = mode == 1 ? GetRunnerRankingCache() : GetPodiumRankingCache();
    // The contexts recognise a race by its address, which means nothing once the competition's set
    // of races has changed; the whole cache goes then.
    if (caches.m_nRaceGeneration != doc.GetRaceGeneration()) {
      caches.Reset();
      caches.m_nRaceGeneration = doc.GetRaceGeneration();
    }
    // The ranking depends on the race and the split only: detections at other points of the
    // same section find it as it is.
    CRMContext& cache = caches.For(*race, split);
    // The setting is read once, so the number of copies kept and the number of podium entries
    // written below agree even if it changes meanwhile.
    const int32_t podium = mode == 2   ? g_nMaxBroadcastPodium.load()
                           : mode == 4 ? g_nMaxBroadcastPodiumPlus.load()
                                       : 0;
    // A negative setting would turn into a huge count as size_t; it counts as 0.
    const size_t keep = static_cast<size_t>(std::max(podium, 0));
    bool stale = cache.IsStale(*race);
    if (!stale && (cache.Contains(runner.m_nBib) || keep > cache.GetKeptCount())) {
      // A runner seen again: its old place is in the ranking, rank afresh; likewise when more
      // podium places are asked than the ranking kept.
      cache.Store(*race);
      stale = true;
    }
    CRunner* copy = nullptr;
    if (stale) {
      CRunnerList copies;
      CCourseList races;
      static_cast<void>(doc.RankAtSplit(*race, 1, copies, races, split));
      ++caches.m_nRankings;
      copy = cache.Assign(std::move(copies), std::move(races), keep, runner.m_nBib, keptOut);
    }
    // Reached when the ranking was still valid, or when a fresh one does not hold this runner. The
    // runner is copied and placed in the ranking by itself.
    if (copy == nullptr && cache.GetRaceCopy() != nullptr) {
      auto made = std::make_unique<CRunner>(true);
      made->CopyFrom(runner, true);
      made->m_pCopiedFrom = &runner;
      // The race copy is set before the results are recomputed, so they are computed on it like
      // those of the other ranked copies and not on the open race.
      made->m_pCourse = cache.GetRaceCopy();
      // Wipes the ranks copied from the open runner. Insert may leave out the category or sex
      // rank, and the old one would then be sent as if it belonged to this ranking.
      made->ClearRanks();
      made->RecomputeResults();
      if (made->HasOfficialTime()) {
        // Under load only the order by time is kept fresh: the category and sex ranks wait
        // for the view's re-ranking.
        const int32_t queued = GetQueuedDetectionCommandCount();
        // With 150 commands waiting, the category ranks are still written and the sex ranks are
        // not; from 200 on, neither is.
        copy = cache.Insert(made, queued < 200, queued < 100);
      } else {
        // Without an official time the runner gets a line but no place in the ranking, which stays
        // as it was.
        copy = made.get();
      }
      // Still set when the context did not take the copy. The move changes the owner and not the
      // address, so `copy` remains good.
      if (made) keptOut = std::move(made);
    }
    cache.Touch();
    ranked = copy;

    if (ranked != nullptr) {
      std::string timeText = RaceTimeText(*ranked);
      if (mode == 2 || mode == 4) {
        std::string line;
        const CCourse* copyRace = ranked->m_pCourse;
        const double distance =
            copyRace != nullptr ? copyRace->GetDetectorDistance(ranked->m_strEndPoint, ranked->m_nEndNumber)
                                : 0.0;
        // The podium alone goes out in mode 2: the runner's own line is only its reply.
        BuildRunnerResultLine(true, *ranked, shown, ranked->m_strEndPoint, timeText,
                              IR_RUNNER_NEW_TIME, distance, ranked->m_nEndNumber, nullptr,
                              mode == 4 ? &line : nullptr, reply);
        // Taken after the insertion, so the podium already includes this runner if it has reached
        // it.
        const std::string podiumText = PodiumText(cache.GetKeptCopies(), podium, true);
        if (mode == 2) {
          if (!podiumText.empty()) send("[PODIUM]" + podiumText);
        } else if (!podiumText.empty() || !line.empty()) {
          // The separator is written even when the podium is empty, so the runner's line always
          // follows a "§".
          send("[PODIUM+]" + podiumText + "§" + line);
        }
      } else {
        // Kinds 8 and 16 replace only the time shown, by the last or the best lap at this
        // detector; the ranks in the line remain those of the section ranked.
        if (g_wBDTFlags == 8) {
          timeText = FormatTime(ranked->GetLastLapTime(detector));
        } else if (g_wBDTFlags == 16) {
          CChrono best;
          CChrono average;
          static_cast<void>(ranked->GetBestLap(detector, best, average));
          timeText = FormatTime(best);
        }
        int32_t shownPassings = passings;
        double distance = race->GetDetectorDistance(detector, passings);
        if (g_bBroadcastGlobalDist) {
          shownPassings = globalCount;
          distance = globalDistance;
        }
        std::string line;
        BuildRunnerResultLine(true, *ranked, shown, detector, timeText, IR_RUNNER_NEW_TIME,
                              distance, shownPassings, nullptr, &line, reply);
        send(line);
      }
    }
  }

  // Alerts go out only for a newly recorded time, but in every broadcast mode: without a ranking a
  // blank runner takes its place, so watched bibs are still announced.
  if (code == IR_RUNNER_NEW_TIME) {
    CRunner unranked(true);
    for (const auto& [title, text] :
         MakeDetectionAlerts(doc, runner, ranked != nullptr ? *ranked : unranked, shown))
      alert(title, text);
  }
}

// Ranks the whole race anew and leaves the live caches alone. Only kind 4 with a split name picks
// a section; any other setting ranks on the default one. The result is empty when no runner has an
// official time.
std::string MakeRacePodiumLine(CRimboDoc& doc, const CCourse& race) {
  CIntermDesc split;
  if (g_wBDTFlags == 4 && !g_strUsedSplitTime.empty())
    static_cast<void>(race.FindSplitDefinition(g_strUsedSplitTime, split));
  CRunnerList ranked;
  CCourseList races;
  static_cast<void>(doc.RankAtSplit(race, 1, ranked, races, split));
  const std::string podium = PodiumText(ranked, g_nMaxBroadcastPodium, false);
  return podium.empty() ? std::string() : "[PODIUM]" + podium;
}

void SendRacePodiumToResultMonitors(CRimboDoc& doc, const CCourse& race) {
  const std::string line = MakeRacePodiumLine(doc, race);
  if (!line.empty()) BroadcastToResultMonitors(line);
}
