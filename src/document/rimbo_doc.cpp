#include "document/rimbo_doc.h"

#include "document/zel_file.h"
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

std::atomic<uint16_t> g_wDefaultChipBib{0};

CRimboDoc::CRimboDoc() {
  g_pCurrentDoc = this;
  SetCompetitionOptions(this);
}

CRimboDoc::~CRimboDoc() {
  // Nothing may reach a document that is gone.
  if (g_pCurrentDoc == this) g_pCurrentDoc = nullptr;
  if (GetCompetitionOptions() == this) SetCompetitionOptions(nullptr);
}

bool CRimboDoc::OnNewDocument() {
  CDocLocker lock("OnNewDocument");
  // A few values outlive the emptying of the competition.
  const auto landscape = m_landscapeByPrintType;
  const int32_t ffaQualifiers = m_bFfaQualifiersFile;
  std::string fftriKey = std::move(m_strFftriEventKey);
  std::string notes = std::move(m_strCompetitionNotes);
  std::string registrationsPost = std::move(m_platformSettings[7]);
  std::string resultsPost = std::move(m_platformSettings[8]);
  static_cast<CCompetitionContents&>(*this) = CCompetitionContents();
  m_landscapeByPrintType = landscape;
  m_bFfaQualifiersFile = ffaQualifiers;
  m_strFftriEventKey = std::move(fftriKey);
  m_strCompetitionNotes = std::move(notes);
  m_platformSettings[7] = std::move(registrationsPost);
  m_platformSettings[8] = std::move(resultsPost);
  m_strPathName.clear();
  m_bRegionPrefix = 0;
  m_bModified = false;
  return true;
}

bool CRimboDoc::OnOpenDocument(const std::string& path) {
  CDocLocker lock("OnOpenDocument");
  // The file is read into a competition of its own first: a file refused half-way leaves the
  // open competition as it was.
  std::string error;
  if (!ReadCompetitionFile(*this, path, error)) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "Could not open file %s", "Erreur ouverture du fichier %s",
               path.c_str());
    ui::MessageBox(error, g_strAppTitle, ui::MB_OK | ui::MB_ICONERROR);
    return false;
  }
  m_strPathName = path;
  return true;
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
  // 60,000 runners costs a fetch from memory each, so the three sorts run as one, and the
  // unranked are marked, their ranks cleared and the teams counted as the sort reads each
  // runner. A runner with a time needs no clearing: the sort writes every one of its ranks.
  ClearTeamMemberCounts(m_teams);
  const auto prepare = [](CRunner& runner) {
    const bool timed = runner.HasOfficialTime();
    runner.m_bRankingMark = timed ? 0 : 1;
    if (!timed) runner.ClearRanks();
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
      runner->ClearRanks();
      runner->m_bRankingMark = 0;
    }
  }
  const uint32_t now = platform::TickCount();
  for (const auto& race : m_courses) race->m_dwChangeStamp = now;
}

void CRimboDoc::OnCompetParam() {}
void CRimboDoc::OnSpiDownload() {}
void CRimboDoc::CheckFirstNames() {}
