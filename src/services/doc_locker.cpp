#include "services/doc_locker.h"
#include "services/doc_lock_releaser.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "services/doc_lock_rules.h"
#include "ui/services.h"

namespace {

// Created on first use, before any worker thread starts, and kept until the process ends.
std::recursive_mutex& DocLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Diagnostics of the holder, written only by the thread that owns the competition lock.
std::mutex g_holderMutex;
// Threads blocked in CDocLocker's wait for the lock now.
std::atomic<int> g_waiting{0};
std::atomic<DocLockWorkProbe> g_workProbe{nullptr};
std::atomic<int64_t> g_letInBoundMs{20};
std::optional<DocLockHolder> g_holder;
thread_local int t_depth = 0;

void Entered(const std::string& operation) {
  if (t_depth++ > 0) return;
  {
    std::scoped_lock lock(g_holderMutex);
    g_holder =
        DocLockHolder{operation, std::this_thread::get_id(), std::chrono::steady_clock::now()};
  }
  // The window layer keeps the boxes of posted calls until the window's thread lets it go.
  ui::NoteCompetitionHold(true);
}

void Leaving() {
  if (--t_depth > 0) return;
  {
    std::scoped_lock lock(g_holderMutex);
    g_holder.reset();
  }
  ui::NoteCompetitionHold(false);
}

}  // namespace

CDocLocker::CDocLocker(std::string operation) : m_strOperation(std::move(operation)) {
  if (t_depth == 0 && !DocLock().try_lock()) {
    ++g_waiting;
    DocLock().lock();
    --g_waiting;
  } else if (t_depth > 0) {
    DocLock().lock();
  }
  Entered(m_strOperation);
}

CDocLocker::CDocLocker(std::string operation, std::chrono::milliseconds wait)
    : m_strOperation(std::move(operation)), m_bOwns(false) {
  // Tried again every few milliseconds rather than a timed wait on the mutex: the thread
  // checker does not follow a timed lock, and a wait of seconds needs no finer grain.
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    m_bOwns = DocLock().try_lock();
    if (m_bOwns || std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (m_bOwns) Entered(m_strOperation);
}

CDocLocker::~CDocLocker() {
  if (!m_bOwns) return;
  Leaving();
  DocLock().unlock();
}

void LetDocLockWaitersIn() {
  // Not between holds: the thread still holds the lock, nobody could take it, and the job of
  // short holds is one long hold.
  // Inside an outer hold nobody could take the lock: there is nobody to let in.
  if (!RequireDocLockFree("A job that lets the detections in between its holds")) return;
  // A thread woken by the unlock needs a moment to take the lock; the caller's next hold
  // then waits for it. The detections take the lock once a command: were only the waiter of
  // the moment let in, each of the job's holds would leave a few more lines waiting, and the
  // link's answers would fall behind by the whole job. Bounded, should a waiter be slow to come.
  const DocLockWorkProbe probe = g_workProbe.load();
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(g_letInBoundMs.load());
  while ((g_waiting.load() > 0 || (probe != nullptr && probe())) &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

bool RequireDocLockFree(const char* routine) {
  if (t_depth == 0) return true;
  std::string outer;
  {
    std::scoped_lock lock(g_holderMutex);
    if (g_holder) outer = g_holder->operation;
  }
  // Told, not thrown: the program goes on with one long hold, as slow as it was before the rule
  // and safe, rather than ending in the middle of a race with what was answered since the save.
  ui::ReportRuleBreach(std::string(routine) +
                       " lets the detections in between its holds of the competition, and runs "
                       "inside the hold of " +
                       outer);
  return false;
}

void SetDocLockWorkProbe(DocLockWorkProbe probe) { g_workProbe = probe; }

void SetDocLockLetInBound(std::chrono::milliseconds bound) {
  g_letInBoundMs = static_cast<int64_t>(bound.count());
}

bool HoldsDocLock() { return t_depth > 0; }

std::optional<DocLockHolder> GetDocLockHolder() {
  std::scoped_lock lock(g_holderMutex);
  return g_holder;
}

CDocLockReleaser::CDocLockReleaser() : m_nDepth(t_depth) {
  if (m_nDepth == 0) return;
  {
    std::scoped_lock lock(g_holderMutex);
    if (g_holder) m_strOperation = g_holder->operation;
  }
  if (m_nDepth > 1) {
    // The holds above the caller's own found objects in the competition and keep them: let go,
    // they would find them changed or gone. Nothing is let go, and the broken rule is told.
    ui::ReportRuleBreach("the competition let go for a question inside the hold of " +
                         m_strOperation);
    m_nDepth = 0;
    return;
  }
  Leaving();
  DocLock().unlock();
}

CDocLockReleaser::~CDocLockReleaser() {
  if (m_nDepth == 0) return;
  // Taken again as CDocLocker takes it: a thread that waits is counted for the long jobs.
  if (!DocLock().try_lock()) {
    ++g_waiting;
    DocLock().lock();
    --g_waiting;
  }
  Entered(m_strOperation);
}

void EnterDocCriticalSection() {
  DocLock().lock();
  Entered("EnterDocCriticalSection");
}

void LeaveDocCriticalSection() {
  Leaving();
  DocLock().unlock();
}
