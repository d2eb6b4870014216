/*
 * Turns runner results, race clocks and program information into the backslash-separated text
 * lines that result monitors read, and holds the settings that shape them. Texts from the
 * competition are sanitized as they enter a line, so the separators added here remain the only
 * ones in it. One shared builder makes both the reply variant and the monitor variant of a runner
 * record, and the two public runner functions are thin calls to it. The builders return lines
 * without a line end, because the result server appends CRLF when it queues them.
 */
#include "detections/result_lines.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "detections/result_server.h"
#include "model/category_table.h"
#include "model/competition_options.h"
#include "model/course.h"
#include "model/full_ranges.h"
#include "model/runner.h"
#include "model/team_sort.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/settings.h"
#include "services/temp_files.h"
#include "services/text_utils.h"

// These initial values are repeated in ResetBroadcastSettings, so a changed default has to be
// changed in both places. The atomics can be read without a lock; the string among them cannot,
// hence the competition lock around its accesses.
std::atomic<int32_t> g_nDirectRecomputeInactive{5};
std::atomic<bool> g_bBroadcastGlobalDist{false};
std::string g_strUsedSplitTime;
std::atomic<bool> g_bRoundTimes{true};
std::atomic<bool> g_bDisplayDetectedRunner{false};
std::atomic<bool> g_bMaskRGPDRunners{true};
std::atomic<uint16_t> g_wBDTFlags{1};
std::atomic<uint16_t> g_wBDDFlags{1};
std::atomic<uint16_t> g_wBDSFlags{1};
std::atomic<int32_t> g_nMaxBroadcastPodium{15};
std::atomic<int32_t> g_nMaxBroadcastPodiumPlus{15};

namespace {

constexpr const char* kResultLinesSection = "Broadcast-Settings";
constexpr char kFieldEnd = '\\';
constexpr char kBackslashStandIn = '\xA4';  // "¤"
constexpr char kPodiumSeparator = '\xA7';   // "§"

// Appends `text` with the characters that would break a line or a field replaced.
void AppendSanitized(std::string& line, std::string_view text, char backslashStandIn) {
  // Remembering the old length confines the replacement to the new text: separators already in
  // `line` must survive. Each replacement swaps one byte for one byte, so the length stays valid
  // during the loop.
  const size_t from = line.size();
  line += text;
  for (size_t i = from; i < line.size(); ++i) {
    char& c = line[i];
    if (c == kFieldEnd) {
      c = backslashStandIn;
    } else if (c == kPodiumSeparator || c == '\r' || c == '\n') {
      c = ' ';
    }
  }
}

std::string Sanitize(std::string_view text, char backslashStandIn) {
  std::string safe;
  AppendSanitized(safe, text, backslashStandIn);
  return safe;
}

void AddField(std::string& line, std::string_view text) {
  AppendSanitized(line, text, kBackslashStandIn);
  line += kFieldEnd;
}

void AddInt(std::string& line, int32_t value) {
  AppendZeroPadded(line, value, 0);
  line += kFieldEnd;
}

// For numbers and fixed tags: the formatted text is not sanitized, and anything beyond 63
// characters is cut off. The attribute lets the compiler check the arguments against the format.
__attribute__((format(printf, 2, 3))) void AddNumber(std::string& line, const char* format, ...) {
  char text[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  line += text;
  line += kFieldEnd;
}

// The current value serves as the default, so a missing key leaves the flags as they are.
uint16_t ReadFlags(const char* key, uint16_t current) {
  return static_cast<uint16_t>(GetSettingInt(kResultLinesSection, key, current));
}

}  // namespace

std::string ToResultField(std::string_view text) { return Sanitize(text, kBackslashStandIn); }

std::string ToResultRaceField(std::string_view text) { return Sanitize(text, ' '); }

void LoadBroadcastSettings() {
  g_nDirectRecomputeInactive =
      GetSettingInt("Settings", "DirectRecomputeInactive", g_nDirectRecomputeInactive);
  g_bBroadcastGlobalDist =
      GetSettingBool(kResultLinesSection, "BroadcastGlobalDist", g_bBroadcastGlobalDist) != 0;
  {
    // The lock covers just the string, the one setting here that is not atomic, and is released
    // before the remaining settings are read.
    CDocLocker lock("LoadBroadcastSettings");
    g_strUsedSplitTime = GetSettingString(kResultLinesSection, "UsedSplitTime", g_strUsedSplitTime);
  }
  g_bRoundTimes = GetSettingBool(kResultLinesSection, "BRoundTimes", g_bRoundTimes) != 0;
  g_bDisplayDetectedRunner =
      GetSettingBool(kResultLinesSection, "BDisplayDetectedRunner", g_bDisplayDetectedRunner) != 0;
  g_bMaskRGPDRunners =
      GetSettingBool(kResultLinesSection, "BMaskRGPDRunners", g_bMaskRGPDRunners) != 0;
  g_wBDTFlags = ReadFlags("BDTFlags", g_wBDTFlags);
  g_wBDDFlags = ReadFlags("BDDFlags", g_wBDDFlags);
  g_wBDSFlags = ReadFlags("BDSFlags", g_wBDSFlags);
  g_nMaxBroadcastPodium =
      GetSettingInt(kResultLinesSection, "MaxBroadcastPodium", g_nMaxBroadcastPodium);
  g_nMaxBroadcastPodiumPlus =
      GetSettingInt(kResultLinesSection, "MaxBroadcastPodiumPlus", g_nMaxBroadcastPodiumPlus);
}

void ResetBroadcastSettings() {
  g_nDirectRecomputeInactive = 5;
  g_bBroadcastGlobalDist = false;
  {
    CDocLocker lock("ResetBroadcastSettings");
    g_strUsedSplitTime.clear();
  }
  g_bRoundTimes = true;
  g_bDisplayDetectedRunner = false;
  g_bMaskRGPDRunners = true;
  g_wBDTFlags = 1;
  g_wBDDFlags = 1;
  g_wBDSFlags = 1;
  g_nMaxBroadcastPodium = 15;
  g_nMaxBroadcastPodiumPlus = 15;
}

namespace {

// Both lines, or the broadcast line alone when `replyLine` is null.
void BuildResultLines(bool broadcast, const CRunner& runner, const CRunner* shown,
                      std::string_view detector, std::string_view timeText, int32_t status,
                      double distanceKm, int32_t passings, const CFullRanges* ranks,
                      std::string* broadcastLine, std::string* replyLine) {
  // The relay member supplies only the names and the team; sex, category, ranks, gaps and bib
  // still come from `runner`.
  const CRunner& person = shown != nullptr ? *shown : runner;
  // An empty table gives the reference below something to bind to when no competition is open.
  static const CCategoryTable kNoCategories;
  const ICompetitionOptions* competition = GetCompetitionOptions();
  const CCategoryTable& categories =
      competition != nullptr ? competition->GetCategories() : kNoCategories;

  double averageDistance = -1;
  CChrono raceTime;
  std::string average;
  std::string passingsText;
  // Computed before any field is written, because the distance and passings fields fall back on
  // its results and the average closes the monitor line.
  runner.ComputeAverage(averageDistance, raceTime, average, passingsText,
                        runner.GetUserFieldIntByLabel("Stayers.FreeLaps"));

  // Fields 1 to 9: the same in both variants.
  std::string common;
  common += "07";
  common += kFieldEnd;
  // The identifier is made once, in the shared part, so the reply and the monitor line of one call
  // carry the same one.
  AddField(common, MakeUniqueId());
  if (passings > 0) {
    AddInt(common, passings);
  } else {
    AddField(common, passingsText);
  }
  char distance[64];
  // Three decimals: a `distanceKm` of 12.5 gives "12.500", while 0 or less shows the distance from
  // ComputeAverage instead.
  std::snprintf(distance, sizeof distance, "%.3lf", distanceKm > 0 ? distanceKm : averageDistance);
  AddField(common, distance);
  std::string nation = runner.GetNation();
  if (nation.empty() && competition != nullptr) nation = competition->GetNation();
  AddField(common, nation);
  common += runner.m_pCourse != nullptr ? ToResultRaceField(runner.m_pCourse->m_strName)
                                        : std::string("No race");
  common += kFieldEnd;
  // The order is general, category, sex. Ranks come either all from `ranks` or all from the
  // runner, so the two sources are not mixed in one record.
  AddInt(common, ranks != nullptr ? ranks->m_nGeneral : runner.m_wGeneralRank);
  AddInt(common, ranks != nullptr ? ranks->m_nCategory : runner.m_wCategoryRank);
  AddInt(common, ranks != nullptr ? ranks->m_nSex : runner.m_wSexRank);

  // Fields 11 to 21 after the bib; the names masked only for the monitors.
  auto tail = [&](bool mask) {
    std::string text;
    AddField(text, person.GetLastNameText(mask));
    AddField(text, person.GetFirstNameText(mask));
    AddField(text, GetSexLabel(runner.m_wSex));
    AddField(text, runner.GetCategoryAbbreviation(categories));
    AddField(text, runner.GetCategoryName(categories));
    AddField(text, person.GetTeamName());
    AddField(text, timeText);
    AddField(text, detector);
    AddInt(text, status);
    AddField(text, runner.GetGapToFirstText());
    AddField(text, runner.GetGapToPreviousText());
    return text;
  };

  // The bib is field 10 and differs between the variants, which is why the fields before and after
  // it are built separately. The reply carries `m_nBib` and unmasked names, whatever the mask
  // setting.
  if (replyLine != nullptr) {
    *replyLine = "RES:1 " + common;
    AddInt(*replyLine, runner.m_nBib);
    *replyLine += tail(false);
  }
  // Without a broadcast the caller's `broadcastLine` is left untouched; otherwise it is
  // overwritten, not appended to.
  if (!broadcast || broadcastLine == nullptr) return;

  std::string& line = *broadcastLine;
  line = "RES:1 " + common;
  AddInt(line, runner.GetBibInRace());
  line += tail(g_bMaskRGPDRunners);
  // The count goes ahead of the user fields, telling a reader how many follow before the marker
  // name.
  AddNumber(line, "#U%d", CRunner::kUserFieldCount);
  for (int i = 0; i < CRunner::kUserFieldCount; ++i) AddField(line, runner.GetUserField(i));
  AddField(line, runner.GetMarkerName());
  // From here on fields may be absent, so their position varies and each is recognized by its tag,
  // such as "TEL:[" or "AVG:[".
  if (g_bBroadcastRunnerPhoneAndMail) {
    AddField(line, "TEL:[" + runner.Details().m_strPhone + "]");
    AddField(line, "MAIL:[" + runner.Details().m_strEmail + "]");
  }
  if (g_bHaveDetectorPoints) {
    AddNumber(line, "TOTAL-DET-POINTS:[%d]", runner.GetDetectionPoints("", true));
    AddNumber(line, "DET-POINTS:[%d]", runner.GetDetectionPoints(detector, true));
  }
  AddField(line, "AVG:[" + average + "]");
}

}  // namespace

void BuildRunnerResultLine(bool broadcast, const CRunner& runner, const CRunner* shown,
                           std::string_view detector, std::string_view timeText, int32_t status,
                           double distanceKm, int32_t passings, const CFullRanges* ranks,
                           std::string* broadcastLine, std::string& replyLine) {
  BuildResultLines(broadcast, runner, shown, detector, timeText, status, distanceKm, passings,
                   ranks, broadcastLine, &replyLine);
}

std::string BuildRunnerBroadcastLine(const CRunner& runner, std::string_view detector,
                                     std::string_view timeText, int32_t status,
                                     double distanceKm, int32_t passings) {
  std::string line;
  // With neither a shown member nor separate ranks, the record uses the runner's own names and
  // ranks; the null reply pointer skips building that variant.
  BuildResultLines(true, runner, nullptr, detector, timeText, status, distanceKm, passings,
                   nullptr, &line, nullptr);
  return line;
}

std::string BuildRaceClocksLine(const CCourseList& races, const CChrono& now) {
  // Pointers are sorted so that the caller's list keeps its order. The stable sort leaves races
  // that compare equal in the order of that list.
  std::vector<const CCourse*> sorted;
  sorted.reserve(races.size());
  for (const auto& race : races) sorted.push_back(race.get());
  std::stable_sort(sorted.begin(), sorted.end(), [](const CCourse* a, const CCourse* b) {
    return CompareRacesByName(nullptr, *a, *b) < 0;
  });
  std::string line = "NFO:8 ";
  bool first = true;
  for (const CCourse* race : sorted) {
    if (!first) line += kFieldEnd;
    first = false;
    line += ToResultRaceField(race->m_strName);
    line += kFieldEnd;
    if (!race->HasStartTime()) {
      line += "00:00:00.00";
    } else if (CompareChronos(race->m_startTime, now) < 0) {
      line += (now - race->m_startTime).Format();
    } else {
      // Reached when the start is still ahead or exactly at `now`; subtracting is left to races
      // already running, so no negative time is formatted.
      line += "??:??:??.??";
    }
  }
  return line;
}

std::string BuildProgramInfoLine() { return "NFO:30 Rimbo-Pro\\4.60-u2111"; }

void BroadcastRaceClocks(const CCourseList& races) {
  // The clock is read once, so the running times of all races in the line refer to the same
  // instant.
  CChrono now;
  now.SetToCurrentTimestamp();
  BroadcastToResultMonitors(BuildRaceClocksLine(races, now));
}

void BroadcastProgramInfo() { BroadcastToResultMonitors(BuildProgramInfoLine()); }
