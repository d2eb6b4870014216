#include "detections/detection_queue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// One sender's waiting commands, in the order it sent them.
struct Lane {
  const DetectionClient* client = nullptr;
  std::deque<std::unique_ptr<DetectionCommand>> commands;
  bool paused = false;  // its sender's answers wait unread: its commands wait for it
};

std::mutex g_queueLock;
std::condition_variable_any g_queueChanged;
// The senders with waiting commands, in turn: the head lane gives one command and goes to the
// tail, so that a client that floods the link waits its turn like the others instead of filling
// one line that every other client queues behind.
std::list<Lane> g_lanes;
std::unordered_map<const DetectionClient*, std::list<Lane>::iterator> g_laneOf;
int32_t g_nQueued = 0;
// The paused senders, whether or not they have a lane now, and their commands waiting.
std::unordered_set<const DetectionClient*> g_paused;
int32_t g_nPausedQueued = 0;

void EraseLane(std::list<Lane>::iterator lane) {
  g_laneOf.erase(lane->client);
  g_lanes.erase(lane);
}

// Whether a command may be taken: one of a sender that is not paused, or any once the
// processing stops (`evenPaused`).
bool MayTake(bool evenPaused) { return g_nQueued > (evenPaused ? 0 : g_nPausedQueued); }

// A sender with at most this many commands waiting is a steady one (a timing program sends a
// line and waits for its answer, or a few in a row).
constexpr size_t kSteadySenderCommands = 16;

// Under the queue's lock, MayTake(evenPaused) true.
std::unique_ptr<DetectionCommand> TakeHead(bool evenPaused) {
  // The steady senders go first, in turn, and the floods' backlogs only when none waits: a
  // flood never adds its backlog to a timing program's answer time. A paused sender's turn
  // passes to the next.
  const auto mayRun = [evenPaused](const Lane& waiting) { return evenPaused || !waiting.paused; };
  auto lane = std::find_if(g_lanes.begin(), g_lanes.end(), [&mayRun](const Lane& waiting) {
    return mayRun(waiting) && waiting.commands.size() <= kSteadySenderCommands;
  });
  if (lane == g_lanes.end()) lane = std::find_if(g_lanes.begin(), g_lanes.end(), mayRun);
  std::unique_ptr<DetectionCommand> head = std::move(lane->commands.front());
  lane->commands.pop_front();
  if (lane->paused) {
    --g_nPausedQueued;
    head->m_bSenderPaused = true;
  }
  if (lane->commands.empty())
    EraseLane(lane);
  else
    g_lanes.splice(g_lanes.end(), g_lanes, lane);
  --g_nQueued;
  return head;
}

}  // namespace

void QueueDetectionCommand(std::unique_ptr<DetectionCommand> command) {
  if (!command) return;
  {
    std::scoped_lock lock(g_queueLock);
    const DetectionClient* client = command->m_pClient;
    auto [at, added] = g_laneOf.try_emplace(client);
    if (added)
      at->second = g_lanes.insert(g_lanes.end(), Lane{client, {}, g_paused.contains(client)});
    at->second->commands.push_back(std::move(command));
    ++g_nQueued;
    if (at->second->paused) ++g_nPausedQueued;
  }
  g_queueChanged.notify_one();
}

std::unique_ptr<DetectionCommand> PopDetectionCommand() {
  std::scoped_lock lock(g_queueLock);
  if (!MayTake(false)) return nullptr;
  return TakeHead(false);
}

std::unique_ptr<DetectionCommand> WaitDetectionCommand(std::stop_token stop) {
  std::unique_lock lock(g_queueLock);
  if (g_queueChanged.wait(lock, stop, [] { return MayTake(false); })) return TakeHead(false);
  // The processing stops: every command read runs before, the paused senders' too.
  if (!stop.stop_requested() || !MayTake(true)) return nullptr;
  return TakeHead(true);
}

std::unique_ptr<DetectionCommand> TakeDetectionCommand(const DetectionCommand* command) {
  std::scoped_lock lock(g_queueLock);
  for (auto lane = g_lanes.begin(); lane != g_lanes.end(); ++lane) {
    const auto it = std::find_if(lane->commands.begin(), lane->commands.end(),
                                 [command](const auto& queued) { return queued.get() == command; });
    if (it == lane->commands.end()) continue;
    std::unique_ptr<DetectionCommand> taken = std::move(*it);
    lane->commands.erase(it);
    if (lane->paused) --g_nPausedQueued;
    if (lane->commands.empty()) EraseLane(lane);
    --g_nQueued;
    return taken;
  }
  return nullptr;
}

int32_t GetQueuedDetectionCommandCount() {
  std::scoped_lock lock(g_queueLock);
  return g_nQueued - g_nPausedQueued;
}

void PauseDetectionSender(const DetectionClient* client, bool paused) {
  {
    std::scoped_lock lock(g_queueLock);
    if (paused ? !g_paused.insert(client).second : g_paused.erase(client) == 0) return;
    const auto at = g_laneOf.find(client);
    if (at == g_laneOf.end()) return;
    Lane& lane = *at->second;
    lane.paused = paused;
    const auto waiting = static_cast<int32_t>(lane.commands.size());
    g_nPausedQueued += paused ? waiting : -waiting;
    if (paused) return;
  }
  g_queueChanged.notify_all();
}

void ClearDetectionCommands() {
  std::list<Lane> dropped;
  std::scoped_lock lock(g_queueLock);
  dropped.swap(g_lanes);
  g_laneOf.clear();
  g_nQueued = 0;
  g_nPausedQueued = 0;
}
