#pragma once

// A small competition for the detection tests: races with detectors, runners, a fixed clock,
// and the settings of the detection road put back to their defaults.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "detections/desktop_alerts.h"
#include "detections/detection_queue.h"
#include "detections/doz_import_context.h"
#include "detections/live_ranking.h"
#include "detections/result_lines.h"
#include "document/document_host.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/doz_result_item.h"
#include "model/runner.h"
#include "services/globals.h"
#include "testkit/testkit.h"

namespace detection_test {

inline CChrono Hms(int32_t hours, int32_t minutes, int32_t seconds, int32_t ms = 0) {
  CChrono time;
  time.SetTime(hours, minutes, seconds, ms);
  return time;
}

inline CDozResultItem Detection(int32_t number, std::string_view detector, const CChrono& time) {
  CDozResultItem item;
  item.m_nNumber = number;
  item.m_nStoredNumber = number;
  item.m_time = time;
  item.m_strDetectorId = detector;
  return item;
}

/// The fields of a result line after its "RES:1 " head (or a podium entry), split at "\".
inline std::vector<std::string> Fields(std::string_view line) {
  if (line.substr(0, 4) == "RES:") line.remove_prefix(line.find(' ') + 1);
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t at = line.find('\\'); at != std::string_view::npos; at = line.find('\\', start)) {
    fields.emplace_back(line.substr(start, at - start));
    start = at + 1;
  }
  return fields;
}
// Field positions of a runner record.
constexpr size_t kFieldPassings = 2;
constexpr size_t kFieldDistance = 3;
constexpr size_t kFieldGeneralRank = 6;
constexpr size_t kFieldSexRank = 8;
constexpr size_t kFieldBib = 9;
constexpr size_t kFieldLastName = 10;
constexpr size_t kFieldFirstName = 11;
constexpr size_t kFieldTime = 16;
constexpr size_t kFieldDetector = 17;
constexpr size_t kFieldStatus = 18;

/// The bibs of a podium text ("[PODIUM]" or "[PODIUM+]" and entries joined by "§").
inline std::vector<int32_t> PodiumBibs(std::string_view line) {
  line.remove_prefix(line.find(']') + 1);
  std::vector<int32_t> bibs;
  size_t start = 0;
  for (;;) {
    const size_t at = line.find("§", start);
    const std::string_view entry = line.substr(start, at == std::string_view::npos ? at : at - start);
    const auto fields = Fields(entry);
    if (fields.size() > kFieldBib) bibs.push_back(std::stoi(fields[kFieldBib]));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return bibs;
}

/// What the document asked of the main window.
class RecordingWindows : public IDocumentWindows {
 public:
  void RestartRecomputeTimer(int32_t delayMs) override { m_timerRestarts.push_back(delayMs); }
  void MarkItemChanged(CItem& /*item*/) override { ++m_changedItems; }
  void AddItemRow(CItem& /*item*/) override { ++m_addedRows; }
  void SetStatusText(const std::string& text) override { m_statusTexts.push_back(text); }

  std::vector<int32_t> m_timerRestarts;
  int32_t m_changedItems = 0;
  int32_t m_addedRows = 0;
  std::vector<std::string> m_statusTexts;
};

/// A document whose runner lookup can be replaced, to reach the acceptance rules that the
/// real lookup never lets a detection reach.
class TestDoc : public CRimboDoc {
 public:
  int32_t FindRunnerForDetection(CDozResultItem& item, CRunner*& runner, CRunner*& registered,
                                 CDozImportContext& context) override {
    if (!m_bForceLookup) return CRimboDoc::FindRunnerForDetection(item, runner, registered, context);
    runner = m_pForced;
    registered = m_pForced;
    return -99;
  }
  bool m_bForceLookup = false;
  CRunner* m_pForced = nullptr;
};

class DetectionFixture : public ::testing::Test {
 public:  // the case tables' set-up functions reach the fixture from outside
  void SetUp() override {
    ResetBroadcastSettings();
    ResetLiveRankingCaches();
    ClearDetectionCommands();
    g_bAutoCreateRunners = true;
    g_bRefuseDetectionsForDNS = false;
    g_bRefuseDetectionsForArrived = false;
    g_bDetectionsCannotChangeRunnerRace = false;
    g_bRefuseDetectionsForNonStartedRaces = false;
    g_bHaveUrTimeDetectors = false;
    g_bUseLastDetectionSeenOnStartDetectors = false;
    g_strAlertPodium.clear();
    g_arrAlertNumbers.clear();
    m_bLangFR = g_bLangFR.load();
    g_bLangFR = false;
    m_doc.SetWindows(&m_windows);
  }
  void TearDown() override {
    m_doc.SetWindows(nullptr);
    g_bLangFR = m_bLangFR;
    ResetLiveRankingCaches();
    ResetBroadcastSettings();
    g_strAlertPodium.clear();
    g_arrAlertNumbers.clear();
  }

  /// Today's midnight plus a time of day: a race start.
  static CChrono Today(const CChrono& timeOfDay) {
    CChrono midnight;
    midnight.SetToStartOfToday();
    return midnight + timeOfDay;
  }

  /// A race with detectors "id:role" (roles S, I, A, M for start mark); all reference times at
  /// `start` (a time of day), which also starts the race unless `started` is false.
  CCourse& AddRace(const std::string& name, const std::vector<std::string>& detectors,
                   const CChrono& start = Hms(9, 0, 0), bool started = true) {
    auto race = std::make_unique<CCourse>();
    race->m_strName = name;
    race->m_dDistance = 10.0;
    int32_t index = 0;
    for (const std::string& entry : detectors) {
      CDozDetector& detector = race->GetDetector(index++);
      detector.m_strId = entry.substr(0, entry.find(':'));
      const char role = entry.back();
      detector.m_wRole = role == 'S'   ? CDozDetector::kRoleStart
                         : role == 'A' ? CDozDetector::kRoleArrival
                         : role == 'M' ? CDozDetector::kRoleStartMark
                                       : CDozDetector::kRoleIntermediate;
      detector.m_referenceTime = start;
      detector.m_dFirstDistance = role == 'I' ? 5.0 : 0.0;
    }
    race->m_wDetectorCount = static_cast<uint16_t>(index);
    if (started) race->m_startTime = Today(start);
    CCourse& added = *race;
    m_doc.GetCourseList().push_back(std::move(race));
    return added;
  }

  CRunner& AddRunner(int32_t bib, CCourse* race, const std::string& last = "DURAND",
                     const std::string& first = "Luc", uint16_t sex = 0) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_nBib = bib;
    runner->m_pCourse = race;
    runner->m_strLastName = last;
    runner->m_strFirstName = first;
    runner->m_wSex = sex;
    CRunner& added = *runner;
    m_doc.AddRunner(std::move(runner));
    return added;
  }

  int32_t Accept(CDozResultItem item, CRunner** runner = nullptr, int32_t* passings = nullptr,
                 CChrono* raceTime = nullptr) {
    CRunner* who = nullptr;
    int32_t count = 0;
    CChrono time;
    const int32_t code = m_doc.AcceptDetection(item, who, count, time, m_context);
    if (runner) *runner = who;
    if (passings) *passings = count;
    if (raceTime) *raceTime = time;
    return code;
  }

  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2026, 5, 1, 14, 30, 0};
  RecordingWindows m_windows;
  TestDoc m_doc;
  CDozImportContext m_context;
  bool m_bLangFR = false;
};

}  // namespace detection_test
