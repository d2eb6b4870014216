#include "mainwindow/view_timers.h"

#include <exception>

#include "detections/servers.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/race_refusal.h"
#include "platform/clock.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "services/logging.h"
#include "ui/services.h"

namespace {

constexpr uint16_t kLogFileAndWindow = 256;

}  // namespace

CViewTimers::CViewTimers(IViewTimerHost& host, CRimboDoc* doc)
    : m_host(host), m_pDoc(doc), m_self(std::make_shared<CViewTimers*>(this)) {}

CViewTimers::~CViewTimers() {
  *m_self = nullptr;
  ui::KillTimers(this);
}

CRimboDoc* CViewTimers::Doc() const { return m_pDoc ? m_pDoc : g_pCurrentDoc; }

void CViewTimers::Start() {
  ui::SetTimer(this, kStatusPanesTimer, 950, [this] { m_host.UpdateStatusPanes(); });
  // The pass changes races and rows: it waits while a progress window pumps in the middle of
  // an operation that holds the competition, and runs once after it.
  ui::SetDocumentTimer(this, kRacePassTimer, 1000, [this] { OnRacePass(); });
}

void CViewTimers::RestartRecomputeTimer(int32_t delayMs) {
  const uint32_t ms = delayMs <= 0 ? 30 : static_cast<uint32_t>(delayMs);
  if (!ui::IsUiThread()) {
    std::weak_ptr<CViewTimers*> self = m_self;
    ui::PostToUiThread([self, delayMs] {
      if (auto alive = self.lock(); alive && *alive) (*alive)->RestartRecomputeTimer(delayMs);
    });
    return;
  }
  m_bRecomputePending = true;
  std::weak_ptr<CViewTimers*> self = m_self;
  ui::SetOneShotTimer(this, kRecomputeTimer, ms, [this, self] {
    // A re-ranking due while a progress window pumps waits until the window is gone.
    ui::RunOutsideProgress(this, [self] {
      if (auto alive = self.lock(); alive && *alive) (*alive)->OnRecompute();
    });
  });
}

bool CViewTimers::IsRecomputePending() const { return m_bRecomputePending; }

void CViewTimers::OnRecompute() {
  // The repair window works on the runners with the lock held on this thread: the ranking,
  // which reorders them, comes once it is closed.
  if (IsArrivalsRepairRunning()) {
    RestartRecomputeTimer(1000);
    return;
  }
  ui::KillTimer(this, kRecomputeTimer);
  m_bRecomputePending = false;
  m_host.ShowStatusText(g_bLangFR ? "Recalcul des classements..." : "Recompute rankings...");
  LogMessage(kLogFileAndWindow, "Recompute rankings", "Recalcul des classements");
  if (CRimboDoc* doc = Doc()) {
    // The three orders in one pass over the runners, which takes the competition itself: the
    // detections wait for the runners to be read and written, not for the sort.
    doc->ReRankAfterDetections();
  }
  ++m_nRecomputes;
  m_host.RedrawVisibleRows();
  m_host.ShowStatusText(g_bLangFR ? "Recalcul des classements...terminé"
                                  : "Recompute rankings...done");
  LogMessage(kLogFileAndWindow, "Recompute rankings done", "Recalcul des classements terminé");
  // The timer is not stopped a second time here: a restart made meanwhile came through the
  // queue of the user-interface thread and runs after this handler, so it is never cancelled.
}

void CViewTimers::OnRacePass() {
  // The arrivals repair holds the lock on this thread: the pass waits for the next tick after it.
  if (IsArrivalsRepairRunning()) return;
  if (CRimboDoc* doc = Doc()) {
    CDocLocker lock("TimerScheduledRefusals");
    CheckScheduledRefusals(*doc, platform::GetClock().Now());
  }
  // Marks wait while another list is shown: the runner rows are repainted once it is back.
  if (m_host.GetViewType() != 0) return;
  try {
    m_host.RepaintMarkedRows();
  } catch (const std::exception& e) {
    // This pass ends here; the next tick starts again.
    LogMessage(kLogFileAndWindow, "Repainting the changed rows stopped: %s",
               "Le rafraîchissement des lignes modifiées s'est arrêté : %s", e.what());
  }
}

void CViewTimers::CheckScheduledRefusals(CRimboDoc& doc,
                                         std::chrono::system_clock::time_point now) {
  bool refused = false;
  for (const auto& race : doc.GetRaceList()) {
    if (!race || race->m_strRefusalTime.empty() || race->m_bIgnoreAllDetections != 0) continue;
    // A race not started counts from the moment the program first sees its time.
    if (!race->HasStartTime() && !race->m_refusalSetAt) race->m_refusalSetAt = now;
    const auto anchor = RefusalAnchor(*race);
    if (!anchor) continue;
    if (!ScheduledRefusalMoment(race->m_strRefusalTime, *anchor)) {
      if (m_badRefusalLogged.emplace(race.get(), race->m_strRefusalTime).second) {
        LogMessage(kLogFileAndWindow,
                   "Race %s: the time \"%s\" from which detections are refused is not a time "
                   "of day; nothing is refused",
                   "Course %s : l'heure \"%s\" de refus des détections n'est pas une heure ; "
                   "rien n'est refusé",
                   race->m_strName.c_str(), race->m_strRefusalTime.c_str());
      }
      continue;
    }
    if (!IsRefusalDue(*race, now)) continue;
    race->m_strRefusalTime.clear();
    race->m_refusalSetAt.reset();
    race->m_bIgnoreAllDetections = 1;
    refused = true;
  }
  if (refused) {
    doc.SetModifiedFlag();
    m_host.InvalidateView();
  }
}
