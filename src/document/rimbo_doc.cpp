#include "document/rimbo_doc.h"

#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "model/team.h"
#include "model/team_sort.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "services/res_strings.h"
#include "ui/services.h"

CRimboDoc* g_pCurrentDoc = nullptr;

CRimboDoc::CRimboDoc() : m_strNation(g_strDefaultNation) {
  g_pCurrentDoc = this;
  SetCompetitionOptions(this);
}

CRimboDoc::~CRimboDoc() {
  // Nothing may reach a document that is gone.
  if (g_pCurrentDoc == this) g_pCurrentDoc = nullptr;
  if (GetCompetitionOptions() == this) SetCompetitionOptions(nullptr);
}

bool CRimboDoc::OnNewDocument() {
  // Runners point to races and teams: they go first.
  m_runners.clear();
  m_teams.clear();
  m_courses.clear();
  m_bHasDetections = 0;
  m_strPathName.clear();
  m_strNation = g_strDefaultNation;
  m_bWholeSeconds = 1;
  m_bRegionPrefix = 0;
  m_bAfterMidnight = false;
  m_nMidnightLimitHour = 0;
  m_bModified = false;
  return true;
}

bool CRimboDoc::OnOpenDocument(const std::string& path) {
  const bool readable = platform::ReadWholeFile(path).has_value();
  // Until the competition file reader is part of the program, no file can be taken for a
  // competition: showing an empty one under the file's name would let a save overwrite it.
  if (readable)
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s is not a competition file this program can read",
               "%s n'est pas un fichier de compétition que ce programme sait lire", path.c_str());
  else
    LogMessage(LOG_WINDOW | LOG_ERROR, "Cannot open the competition file %s",
               "Impossible d'ouvrir le fichier de compétition %s", path.c_str());
  ui::MessageBox((g_bLangFR ? "Impossible d'ouvrir le fichier\n" : "Cannot open the file\n") + path,
                 g_strAppTitle, ui::MB_OK | ui::MB_ICONERROR);
  return false;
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
  // By category, by sex, then by time, leaving the list in general order. Every visit of
  // 60,000 runners costs a fetch from memory each, so the three sorts run as one, and the ranks
  // are cleared, the unranked marked and the teams counted as the sort reads each runner.
  ClearTeamMemberCounts(m_teams);
  const auto prepare = [](CRunner& runner) {
    runner.ClearRanks();
    runner.m_bRankingMark = runner.HasOfficialTime() ? 0 : 1;
    CountTeamMember(runner);
  };
  ShowStatusText(LoadResString(32861, ""));
  ShowStatusText(LoadResString(32862, ""));
  ShowStatusText(LoadResString(32863, ""));
  constexpr int32_t kKinds[] = {RunnerSortByCategory, RunnerSortBySex, RunnerSortByTime};
  if (ZelSortRunnersGeneral(m_courses, m_runners, kKinds, prepare) != 0) {
    // The sort leaves the marked runners at the end of the list: only that tail is unmarked.
    for (auto it = m_runners.rbegin(); it != m_runners.rend() && (*it)->m_bRankingMark != 0; ++it)
      (*it)->m_bRankingMark = 0;
  } else {
    // Nothing was sorted (no memory): the ranks are cleared all the same.
    for (const auto& runner : m_runners) {
      prepare(*runner);
      runner->m_bRankingMark = 0;
    }
  }
  const uint32_t now = platform::TickCount();
  for (const auto& race : m_courses) race->m_dwChangeStamp = now;
}

void CRimboDoc::OnCompetParam() {}
void CRimboDoc::OnSpiDownload() {}
void CRimboDoc::CheckFirstNames() {}
