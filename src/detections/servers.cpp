#include "detections/servers.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "detections/result_server.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "platform/thread_priority.h"
#include "services/logging.h"

namespace {

struct Listener {
  std::unique_ptr<platform::UniqueFd> fd;
  uint16_t port = 0;
};

std::mutex g_serversLock;
Listener g_detectionServer;

int Listen(Listener& server, int port, const char* name) {
  std::scoped_lock lock(g_serversLock);
  if (server.fd) return 0;
  std::error_code error;
  const int fd = platform::ListenTcp(static_cast<uint16_t>(port), error);
  if (fd < 0) {
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s: cannot listen on port %d (%s)",
               "%s : impossible d'écouter le port %d (%s)", name, port, error.message().c_str());
    return error.value() ? error.value() : -1;
  }
  server.fd = std::make_unique<platform::UniqueFd>(fd);
  server.port = platform::GetLocalPort(fd);
  return 0;
}

// The detection-processing thread: takes the queued detection commands in arrival order.
class CDetectionProcessor {
 public:
  void Start() {
    std::scoped_lock lock(m_lock);
    if (m_thread.joinable()) return;
    m_thread = std::jthread([this](std::stop_token st) { Run(st); });
  }
  void Stop() {
    std::jthread thread;
    {
      std::scoped_lock lock(m_lock);
      thread = std::move(m_thread);
    }
    if (thread.joinable()) {
      thread.request_stop();
      thread.join();
    }
  }
  bool IsRunning() {
    std::scoped_lock lock(m_lock);
    return m_thread.joinable();
  }

 private:
  void Run(std::stop_token st) noexcept {
    (void)platform::SetCurrentThreadPriority(platform::ThreadPriority::Lowest);
    std::mutex waitLock;
    std::unique_lock lock(waitLock);
    std::condition_variable_any wake;
    // The command queue and its interpreter join this loop with the detection server.
    wake.wait(lock, st, [] { return false; });
  }

  std::mutex m_lock;
  std::jthread m_thread;
};

CDetectionProcessor g_processor;

}  // namespace

int StartDetectionServer(int port) { return Listen(g_detectionServer, port, "Detection server"); }

void StopServers() {
  StopResultServer();
  std::scoped_lock lock(g_serversLock);
  g_detectionServer = Listener{};
}

uint16_t GetDetectionServerPort() {
  std::scoped_lock lock(g_serversLock);
  return g_detectionServer.port;
}

void StartDetectionProcessingThread() { g_processor.Start(); }
void StopDetectionProcessingThread() { g_processor.Stop(); }
bool IsDetectionProcessingThreadRunning() { return g_processor.IsRunning(); }
