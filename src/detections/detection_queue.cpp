#include "detections/detection_queue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

std::mutex g_queueLock;
std::condition_variable_any g_queueChanged;
std::deque<std::unique_ptr<DetectionCommand>> g_queue;

std::unique_ptr<DetectionCommand> TakeHead() {
  std::unique_ptr<DetectionCommand> head = std::move(g_queue.front());
  g_queue.pop_front();
  return head;
}

}  // namespace

void QueueDetectionCommand(std::unique_ptr<DetectionCommand> command) {
  if (!command) return;
  {
    std::scoped_lock lock(g_queueLock);
    g_queue.push_back(std::move(command));
  }
  g_queueChanged.notify_one();
}

std::unique_ptr<DetectionCommand> PopDetectionCommand() {
  std::scoped_lock lock(g_queueLock);
  if (g_queue.empty()) return nullptr;
  return TakeHead();
}

std::unique_ptr<DetectionCommand> WaitDetectionCommand(std::stop_token stop) {
  std::unique_lock lock(g_queueLock);
  if (!g_queueChanged.wait(lock, stop, [] { return !g_queue.empty(); })) return nullptr;
  return TakeHead();
}

std::unique_ptr<DetectionCommand> TakeDetectionCommand(const DetectionCommand* command) {
  std::scoped_lock lock(g_queueLock);
  const auto it = std::find_if(g_queue.begin(), g_queue.end(),
                               [command](const auto& queued) { return queued.get() == command; });
  if (it == g_queue.end()) return nullptr;
  std::unique_ptr<DetectionCommand> taken = std::move(*it);
  g_queue.erase(it);
  return taken;
}

int32_t GetQueuedDetectionCommandCount() {
  std::scoped_lock lock(g_queueLock);
  return static_cast<int32_t>(g_queue.size());
}

void ClearDetectionCommands() {
  std::deque<std::unique_ptr<DetectionCommand>> dropped;
  std::scoped_lock lock(g_queueLock);
  dropped.swap(g_queue);
}
