#include "document/rimbo_doc.h"

#include "detections/doz_detector.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "model/team.h"
#include "model/team_sort.h"
#include "platform/clock.h"
#include "shell/doc_locker.h"
#include "shell/globals.h"
#include "shell/res_strings.h"

CRimboDoc* g_pCurrentDoc = nullptr;

std::atomic<double> g_dMinDetectionDelta{60.0};

std::atomic<int32_t> g_bAveragesAsPace{0};

CRimboDoc::CRimboDoc() : m_strNation(g_strDefaultNation) { g_pCurrentDoc = this; }

CRimboDoc::~CRimboDoc() {
  // Nothing may reach a document that is gone.
  if (g_pCurrentDoc == this) g_pCurrentDoc = nullptr;
}

bool CRimboDoc::IsClassicTimingOnly() const {
  for (const auto& course : m_courses) {
    if (course->m_wDetectorCount == 0) continue;
    const CDozDetector& detector = course->GetDetector(0);
    if (course->m_wDetectorCount != 1 || detector.m_strId != g_strClassicDetector ||
        detector.m_nMaxPassings != 1) {
      return false;
    }
  }
  return true;
}

void CRimboDoc::RecomputeRunnerRanks() {
  CDocLocker lock("RecomputeRunnerRanks");
  for (const auto& runner : m_runners) {
    runner->ClearRanks();
    runner->m_bRankingMark = runner->HasOfficialTime() ? 0 : 1;
  }
  ShowStatusText(LoadResString(32861, ""));
  static_cast<void>(ZelSortRunners(m_courses, m_runners, RunnerSortByCategory, nullptr));
  ShowStatusText(LoadResString(32862, ""));
  static_cast<void>(ZelSortRunners(m_courses, m_runners, RunnerSortBySex, nullptr));
  ShowStatusText(LoadResString(32863, ""));
  static_cast<void>(ZelSortRunners(m_courses, m_runners, RunnerSortByTime, nullptr));
  for (const auto& runner : m_runners) runner->m_bRankingMark = 0;
  const uint32_t now = platform::TickCount();
  for (const auto& race : m_courses) race->m_dwChangeStamp = now;
  CountTeamMembers(m_runners, m_teams);
}
