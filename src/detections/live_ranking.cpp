// The live ranking of a pushed detection, its result and podium lines, and its desktop alerts.

#include "detections/live_ranking.h"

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
  std::string line;
  std::string replyLine;
  BuildRunnerResultLine(true, ranked, nullptr, detector, RaceTimeText(ranked),
                        IR_RUNNER_NEW_TIME, distance, pass, nullptr, &line, replyLine);
  return line.size() > 6 ? line.substr(6) : std::string();
}

// The first `count` runners of a ranked list that have a time, joined by "§".
std::string PodiumText(const CRunnerList& ranked, int32_t count, bool atEndPoint) {
  std::string text;
  int32_t taken = 0;
  for (const auto& copy : ranked) {
    if (taken >= count) break;
    if (!copy->HasOfficialTime()) continue;
    const CCourse* race = copy->m_pCourse;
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
  if (race->m_bRelaySharedChip == 0) {
    const CRunner* member = FindRunnerForBib(doc.GetRunnerList(), received);
    return member != nullptr ? member : &runner;
  }
  const int32_t memberBib = ComputeRelayMemberBib(received, passings, race->m_nRelayNumbering);
  if (ComputeRelayTeamBib(memberBib, race->m_nRelayNumbering) != received) return &runner;
  const CRunner* member = FindRunnerForBib(doc.GetRunnerList(), memberBib);
  return member != nullptr ? member : &runner;
}

// The section the live ranking ranks on, from the broadcast time settings.
CIntermDesc MakeLiveSplit(const CCourse& race, std::string_view detector, int32_t passings) {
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

bool CRMContext::IsStale(const CCourse& race, std::string_view detector, int32_t passings,
                         const CIntermDesc& split) {
  const bool stale = m_pRace != &race || m_strDetector != detector || m_nPassings != passings ||
                     m_split != split || m_dwRaceStamp != race.m_dwChangeStamp ||
                     NowMs() - m_nRankingTimeMs > kMaxAgeMs;
  if (stale) Store(race, detector, passings, split);
  return stale;
}

void CRMContext::Store(const CCourse& race, std::string_view detector, int32_t passings,
                       const CIntermDesc& split) {
  Reset();
  m_pRace = &race;
  m_strDetector = detector;
  m_nPassings = passings;
  m_split = split;
  m_dwRaceStamp = race.m_dwChangeStamp;
}

CRunner* CRMContext::Find(int32_t bib) const {
  for (const auto& copy : m_ranked)
    if (copy->m_nBib == bib) return copy.get();
  return nullptr;
}

void CRMContext::Touch() { m_nRankingTimeMs = NowMs(); }

void CRMContext::Reset() {
  m_ranked.clear();
  m_races.clear();
  m_pRace = nullptr;
  m_strDetector.clear();
  m_nPassings = 0;
  m_dwRaceStamp = 0;
}

CRMContext& GetPodiumRankingCache() {
  static CRMContext cache;
  return cache;
}

CRMContext& GetRunnerRankingCache() {
  static CRMContext cache;
  return cache;
}

void ResetLiveRankingCaches() {
  for (CRMContext* cache : {&GetPodiumRankingCache(), &GetRunnerRankingCache()}) {
    cache->Reset();
    cache->m_nRaceGeneration = 0;
    cache->m_nRankingTimeMs = 0;
    cache->m_nRankings = 0;
  }
}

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
    if (watched != runner.m_nBib && (shown == nullptr || watched != shown->m_nBib)) continue;
    std::snprintf(text, sizeof text, g_bLangFR ? "Passage #%d : %s" : "Passing bib #%d : %s",
                  runner.m_nBib, fullName.c_str());
    alerts.emplace_back(title, text);
    break;
  }
  return alerts;
}

void RankDetectionLive(CRimboDoc& doc, CRunner& runner, const CDozResultItem& item,
                       int32_t passings, int32_t code, std::string& reply,
                       const ResultLineSender& send, const DesktopAlertSender& alert) {
  reply.clear();
  CCourse* race = runner.m_pCourse;
  if (race == nullptr) return;
  const uint16_t mode = g_wBDDFlags;
  const std::string& detector = item.m_strDetectorId;
  const CRunner* shown = FindShownRunner(doc, runner, item, passings);
  std::unique_ptr<CRunner> keptOut;
  const CRunner* ranked = nullptr;

  if (mode == 1 || mode == 2 || mode == 4) {
    // Passings of the whole race at the detector, for the runner line's distance.
    int32_t globalCount = 0;
    double globalDistance = 0.0;
    if (mode == 1 && g_bBroadcastGlobalDist) {
      for (const auto& other : doc.GetRunnerList())
        if (other->m_pCourse == race) globalCount += other->CountDetections(detector, false);
      globalDistance = race->GetDetectorDistance(detector, globalCount);
    }
    const CIntermDesc split = MakeLiveSplit(*race, detector, passings);

    CRMContext& cache = mode == 1 ? GetRunnerRankingCache() : GetPodiumRankingCache();
    if (cache.m_nRaceGeneration != doc.GetRaceGeneration()) {
      cache.Reset();
      cache.m_nRaceGeneration = doc.GetRaceGeneration();
    }
    bool stale = cache.IsStale(*race, detector, passings, split);
    if (!stale && cache.Contains(runner.m_nBib)) {
      // A runner seen again at the same point: its old place is in the list, rank afresh.
      cache.Store(*race, detector, passings, split);
      stale = true;
    }
    if (stale) {
      static_cast<void>(doc.RankAtSplit(*race, 1, cache.m_ranked, cache.m_races, split));
      ++cache.m_nRankings;
    }
    CRunner* copy = cache.Find(runner.m_nBib);
    if (copy == nullptr && !cache.m_races.empty()) {
      auto made = std::make_unique<CRunner>(true);
      made->CopyFrom(runner, true);
      made->m_pCopiedFrom = &runner;
      made->m_pCourse = cache.m_races.front().get();
      made->ClearRanks();
      made->RecomputeResults();
      copy = made.get();
      if (made->HasOfficialTime()) {
        cache.m_ranked.push_back(std::move(made));
        // Under load only the order by time is kept fresh: the category and sex sorts wait
        // for the view's re-ranking.
        const int32_t queued = GetQueuedDetectionCommandCount();
        std::vector<int32_t> kinds;
        if (queued < 200) kinds.push_back(RunnerSortByCategory);
        if (queued < 100) kinds.push_back(RunnerSortBySex);
        kinds.push_back(RunnerSortByTime);
        static_cast<void>(ZelSortRunnersGeneral(cache.m_races, cache.m_ranked, kinds));
      } else {
        keptOut = std::move(made);
      }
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
        BuildRunnerResultLine(true, *ranked, shown, ranked->m_strEndPoint, timeText,
                              IR_RUNNER_NEW_TIME, distance, ranked->m_nEndNumber, nullptr, &line,
                              reply);
        const std::string podium = PodiumText(
            cache.m_ranked, mode == 2 ? g_nMaxBroadcastPodium : g_nMaxBroadcastPodiumPlus, true);
        if (mode == 2) {
          if (!podium.empty()) send("[PODIUM]" + podium);
        } else if (!podium.empty() || !line.empty()) {
          send("[PODIUM+]" + podium + "§" + line);
        }
      } else {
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

  if (code == IR_RUNNER_NEW_TIME) {
    CRunner unranked(true);
    for (const auto& [title, text] :
         MakeDetectionAlerts(doc, runner, ranked != nullptr ? *ranked : unranked, shown))
      alert(title, text);
  }
}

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
