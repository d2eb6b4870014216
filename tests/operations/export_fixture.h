#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "controls/dlg_progress.h"
#include "document/rimbo_doc.h"
#include "model/chrono.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/doz_result_item.h"
#include "model/runner.h"
#include "model/team.h"
#include "operations/export_support.h"
#include "operations/export_text_options.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/res_strings.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace optest {

/// A plain time of day or a duration.
inline CChrono Hms(int32_t h, int32_t m, int32_t s, int32_t ms = 0) {
  CChrono t;
  t.SetTime(h, m, s, ms);
  return t;
}

/// Gives `race` an arrival detector "ARR" and, when `checkpointPassings` is above 0, an
/// intermediate one "CP1" of that many passings, both on the race's clock.
inline void AddDetectors(CCourse& race, int32_t checkpointPassings) {
  race.m_wDetectorCount = checkpointPassings > 0 ? 2 : 1;
  race.GetDetector(0).m_strId = "ARR";
  race.GetDetector(0).m_wRole = CDozDetector::kRoleArrival;
  if (checkpointPassings > 0) {
    race.GetDetector(1).m_strId = "CP1";
    race.GetDetector(1).m_wRole = CDozDetector::kRoleIntermediate;
    race.GetDetector(1).m_nMaxPassings = checkpointPassings;
  }
  for (int d = 0; d < race.m_wDetectorCount; ++d)
    race.GetDetector(d).m_referenceTime = race.m_startTime;
}

/// One live detection of `bib` at `detector`, sent from a thread of its own as the detection
/// server's thread sends it: what PushDetection returned; nothing, and none sent, while the
/// competition lock is held (the detection would wait for its holder).
inline std::optional<int32_t> PushFromAnotherThread(CRimboDoc& doc, int32_t bib,
                                                    const std::string& detector,
                                                    const CChrono& time) {
  if (GetDocLockHolder().has_value()) return std::nullopt;
  int32_t handled = 0;
  std::thread detections([&] {
    CDozResultItem item;
    item.m_nNumber = item.m_nStoredNumber = bib;
    item.m_strDetectorId = detector;
    item.m_time = time;
    std::string reply;
    int32_t status = 0;
    handled = doc.PushDetection(item, reply, status);
  });
  detections.join();
  return handled;
}

/// The stages of the exports that start from now on seen by a test (SetExportTextStages); put
/// back to none on every way out.
struct StagesGuard {
  explicit StagesGuard(ExportTextStages stages) { SetExportTextStages(std::move(stages)); }
  ~StagesGuard() { SetExportTextStages({}); }
  StagesGuard(const StagesGuard&) = delete;
  StagesGuard& operator=(const StagesGuard&) = delete;
};

/// A competition built in memory for the exports, with the window system answering from the
/// test's queue, in a fresh data root.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bLangFR = true;
    g_bUseMilliIO = false;
    g_bIsSecondsRoundingLower = false;
    g_bExportSplitTimeAsSecondsOnly = false;
    FreeStringOverrides();
  }
  void TearDown() override {
    CDlgProgress::SetUpdateObserver({});
    FreeStringOverrides();
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  CCourse* AddRace(const std::string& name, const CChrono& start = Hms(9, 0, 0)) {
    m_doc.GetCourseList().push_back(std::make_unique<CCourse>());
    CCourse* race = m_doc.GetCourseList().back().get();
    race->m_strName = name;
    race->m_startTime = start;
    return race;
  }

  /// A runner of `race`; `raceTime` set makes it arrive that long after the start.
  CRunner* AddRunner(CCourse* race, int32_t bib, const std::string& last, const std::string& first,
                     uint16_t sex, const CChrono& raceTime = CChrono()) {
    auto made = std::make_unique<CRunner>(true);
    made->m_pCourse = race;
    made->m_nBib = bib;
    made->m_strLastName = last;
    made->m_strFirstName = first;
    made->m_wSex = sex;
    if (raceTime.IsSet()) made->m_rawTime = race->m_startTime + raceTime;
    return &m_doc.AddRunner(std::move(made));
  }

  CTeam* AddClub(const std::string& name) {
    m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
    CTeam* team = m_doc.GetTeamList().back().get();
    team->m_strName = name;
    return team;
  }

  std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }
  std::string Read(const std::string& name) const { return testkit::ReadFile(m_dir / name); }

  // The competitions' clock readings are hours of 1 January 1970 (Hms), written as the files
  // show them in UTC.
  testkit::ScopedTimeZone m_zone{"UTC0"};
  testkit::DataRoot m_root;
  testkit::TempDir m_dir;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_backend{m_ui};
  CRimboDoc m_doc;
};

}  // namespace optest
