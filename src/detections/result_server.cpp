#include "detections/result_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include "controls/app_message_box.h"
#include "detections/server_loop.h"
#include "detections/server_socket.h"
#include "detections/servers.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "services/logging.h"
#include "ui/ui_types.h"

namespace {

// Lines move from a monitor's queue to its send buffer in batches of about this size.
constexpr size_t kSendBatchBytes = 64 * 1024;

// One connected monitor.
struct ResultMonitorClient {
  ResultMonitorClient(int fd, std::string peer) : m_socket(fd), m_strPeer(std::move(peer)) {}

  platform::UniqueFd m_socket;
  const std::string m_strPeer;

  // Lines waiting to leave, each ended by CRLF; guarded by m_lock.
  std::mutex m_lock;
  std::deque<std::string> m_queue;
  size_t m_nQueuedBytes = 0;
  // Set by a broadcaster when the queue was full: the network thread ends the connection.
  bool m_bOverflow = false;
  // Set with it when the monitors' lines in all passed their limit and this one was furthest
  // behind.
  bool m_bBehindAll = false;

  // The network thread's own: bytes taken from the queue, and how many of them left.
  std::string m_strSending;
  size_t m_nSent = 0;
};

enum class QueueState { Empty, Pending, Overflow };

std::atomic<bool> g_bResultServerSuspended{false};

CConnectionsChangedHandler g_monitorsChanged;

void TellMonitorsChanged(bool connected) { g_monitorsChanged.Tell(connected); }

class CResultServer : public CServerLoop {
 public:
  CResultServer() : CServerLoop("result Server", "Result server", "Serveur de résultats") {}
  // At process end nobody is told any more: the window system may be gone.
  ~CResultServer() override { StopLoop(false); }

  bool Start(int port);
  void Stop() { StopLoop(true); }
  int32_t CountMonitors();
  void Broadcast(std::string_view line);
  size_t GetQueuedBytes() const { return m_nQueuedBytesInAll; }
  std::vector<ResultMonitorState> GetStates();

 private:
  void Stopped(bool tell) override;
  int Watch(std::vector<platform::PollEntry>& entries) override;
  void Serve(std::span<const platform::PollEntry> entries) override;
  void Admit(int fd, std::string peer) override;
  // A connection closed at once: logged once a second, with the count of those not logged.
  void LogRefusal();
  // Moves queued lines into the send buffer when it is empty.
  QueueState Refill(ResultMonitorClient& monitor);
  // Sends what the socket takes; false when the connection failed.
  bool SendPending(ResultMonitorClient& monitor, std::error_code& error);
  void Remove(ResultMonitorClient* monitor);
  // Under the monitor-list lock: ends the monitor with the most lines waiting (its queue is
  // dropped now, the connection by the network thread); false when none has any.
  bool DropFurthestBehindLocked();
  // Under the monitor's own lock: empties its queue for good.
  void OverflowLocked(ResultMonitorClient& monitor);

  // Changed only by the network thread (and by Stop once it has ended), always under the lock;
  // broadcasters read it under the lock.
  std::mutex m_monitorsLock;
  std::vector<std::unique_ptr<ResultMonitorClient>> m_monitors;
  // The bytes in every monitor's queue (each changed under that monitor's lock).
  std::atomic<size_t> m_nQueuedBytesInAll{0};
  // The network thread's own, from one wait to the next: the monitors watched.
  std::vector<ResultMonitorClient*> m_watched;
  // The network thread's own: when a refused connection was last logged.
  std::optional<std::chrono::steady_clock::time_point> m_refusalLogged;
  int32_t m_nRefusedUnlogged = 0;
};

bool CResultServer::Start(int port) {
  std::error_code error;
  std::string text;
  if (StartLoop(port, text, error)) return true;
  LogMessage(LOG_ERROR, "Result server: cannot listen on port %d (%s)",
             "Serveur de résultats : impossible d'écouter le port %d (%s)", port,
             error.message().c_str());
  AppMessageBox(text, ui::MB_OK | ui::MB_ICONERROR);
  return false;
}

void CResultServer::Stopped(bool tell) {
  size_t dropped = 0;
  {
    std::scoped_lock lock(m_monitorsLock);
    dropped = m_monitors.size();
    m_monitors.clear();
    m_nQueuedBytesInAll = 0;
  }
  for (size_t i = 0; tell && i < dropped; ++i) TellMonitorsChanged(false);
}

int32_t CResultServer::CountMonitors() {
  std::scoped_lock lock(m_monitorsLock);
  return static_cast<int32_t>(m_monitors.size());
}

void CResultServer::Broadcast(std::string_view line) {
  if (g_bResultServerSuspended || !IsRunning() || line.empty()) return;
  std::string text(line);
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  text += "\r\n";
  bool queued = false;
  {
    std::scoped_lock lock(m_monitorsLock);
    for (const auto& monitor : m_monitors) {
      // Room in all first: the monitors furthest behind go until the line fits.
      while (m_nQueuedBytesInAll + text.size() > kResultMonitorsMaxQueuedBytesInAll &&
             DropFurthestBehindLocked()) {
        queued = true;
      }
      std::scoped_lock queueLock(monitor->m_lock);
      if (monitor->m_bOverflow) continue;
      if (monitor->m_queue.size() >= kResultMonitorMaxQueuedLines ||
          monitor->m_nQueuedBytes + text.size() > kResultMonitorMaxQueuedBytes) {
        OverflowLocked(*monitor);
      } else {
        monitor->m_queue.push_back(text);
        monitor->m_nQueuedBytes += text.size();
        m_nQueuedBytesInAll += text.size();
      }
      queued = true;
    }
  }
  if (queued) Wake();
}

void CResultServer::OverflowLocked(ResultMonitorClient& monitor) {
  monitor.m_bOverflow = true;
  m_nQueuedBytesInAll -= monitor.m_nQueuedBytes;
  std::deque<std::string>().swap(monitor.m_queue);
  monitor.m_nQueuedBytes = 0;
}

bool CResultServer::DropFurthestBehindLocked() {
  ResultMonitorClient* furthest = nullptr;
  size_t most = 0;
  for (const auto& monitor : m_monitors) {
    std::scoped_lock queueLock(monitor->m_lock);
    if (!monitor->m_bOverflow && monitor->m_nQueuedBytes > most) {
      most = monitor->m_nQueuedBytes;
      furthest = monitor.get();
    }
  }
  if (furthest == nullptr) return false;
  std::scoped_lock queueLock(furthest->m_lock);
  OverflowLocked(*furthest);
  furthest->m_bBehindAll = true;
  return true;
}

std::vector<ResultMonitorState> CResultServer::GetStates() {
  std::vector<ResultMonitorState> states;
  std::scoped_lock lock(m_monitorsLock);
  for (const auto& monitor : m_monitors) {
    std::scoped_lock queueLock(monitor->m_lock);
    states.push_back({monitor->m_strPeer, monitor->m_queue.size(), monitor->m_nQueuedBytes});
  }
  return states;
}

QueueState CResultServer::Refill(ResultMonitorClient& monitor) {
  if (monitor.m_nSent >= monitor.m_strSending.size()) {
    monitor.m_strSending.clear();
    monitor.m_nSent = 0;
  }
  std::scoped_lock lock(monitor.m_lock);
  if (monitor.m_bOverflow) return QueueState::Overflow;
  while (!monitor.m_queue.empty() && monitor.m_strSending.size() < kSendBatchBytes) {
    monitor.m_strSending += monitor.m_queue.front();
    monitor.m_nQueuedBytes -= monitor.m_queue.front().size();
    m_nQueuedBytesInAll -= monitor.m_queue.front().size();
    monitor.m_queue.pop_front();
  }
  return monitor.m_strSending.empty() ? QueueState::Empty : QueueState::Pending;
}

bool CResultServer::SendPending(ResultMonitorClient& monitor, std::error_code& error) {
  while (Refill(monitor) == QueueState::Pending) {
    const std::string_view rest =
        std::string_view(monitor.m_strSending).substr(monitor.m_nSent);
    const auto sent = platform::SendSome(monitor.m_socket.Get(), rest, error);
    if (!sent) return false;
    monitor.m_nSent += *sent;
    if (*sent < rest.size()) break;  // the socket's buffer is full: wait until it drains
  }
  return true;
}

void CResultServer::Admit(int fd, std::string peer) {
  // Room for the detection server's clients and the program's files comes first.
  bool refused = !LeavesDescriptorsInReserve(fd, kDescriptorsKeptForFiles + kMaxDetectionClients);
  {
    std::scoped_lock lock(m_monitorsLock);
    refused = refused || static_cast<int32_t>(m_monitors.size()) >= kMaxResultMonitors;
    if (!refused) m_monitors.push_back(std::make_unique<ResultMonitorClient>(fd, std::move(peer)));
  }
  if (refused) {
    platform::UniqueFd close(fd);
    LogRefusal();
    return;
  }
  TellMonitorsChanged(true);
}

void CResultServer::LogRefusal() {
  const auto now = std::chrono::steady_clock::now();
  if (m_refusalLogged && now - *m_refusalLogged < std::chrono::seconds(1)) {
    ++m_nRefusedUnlogged;
    return;
  }
  LogMessage(LOG_WINDOW | LOG_ERROR,
             "Result monitor refused: %d monitors connected at most (%d more refused since the "
             "last line)",
             "Result monitor refusé : %d monitors connectés au plus (%d autres refusés depuis la "
             "dernière ligne)",
             static_cast<int>(kMaxResultMonitors), static_cast<int>(m_nRefusedUnlogged));
  m_refusalLogged = now;
  m_nRefusedUnlogged = 0;
}

void CResultServer::Remove(ResultMonitorClient* monitor) {
  {
    std::scoped_lock lock(m_monitorsLock);
    {
      std::scoped_lock queueLock(monitor->m_lock);
      m_nQueuedBytesInAll -= monitor->m_nQueuedBytes;
      monitor->m_nQueuedBytes = 0;
    }
    std::erase_if(m_monitors, [monitor](const auto& m) { return m.get() == monitor; });
  }
  TellMonitorsChanged(false);
}

int CResultServer::Watch(std::vector<platform::PollEntry>& entries) {
  m_watched.clear();
  std::vector<ResultMonitorClient*> ended;
  // Only this thread changes the list: it reads it without the lock.
  for (const auto& monitor : m_monitors) {
    const QueueState state = Refill(*monitor);
    if (state == QueueState::Overflow && monitor->m_bBehindAll) {
      LogMessage(LOG_WINDOW | LOG_ERROR,
                 "Result monitor %s disconnected: it was the furthest behind when the lines "
                 "waiting for the monitors passed %d MB",
                 "Result monitor %s déconnecté : c'était le plus en retard quand les lignes en "
                 "attente des monitors ont passé %d Mo",
                 monitor->m_strPeer.c_str(),
                 static_cast<int>(kResultMonitorsMaxQueuedBytesInAll / (1024 * 1024)));
      ended.push_back(monitor.get());
      continue;
    }
    if (state == QueueState::Overflow) {
      LogMessage(LOG_WINDOW | LOG_ERROR,
                 "Result monitor %s disconnected: it did not read its lines (more than %d "
                 "waiting)",
                 "Result monitor %s déconnecté : il ne lisait pas ses lignes (plus de %d en "
                 "attente)",
                 monitor->m_strPeer.c_str(), static_cast<int>(kResultMonitorMaxQueuedLines));
      ended.push_back(monitor.get());
      continue;
    }
    entries.push_back({.fd = monitor->m_socket.Get(),
                       .wantRead = true,
                       .wantWrite = state == QueueState::Pending});
    m_watched.push_back(monitor.get());
  }
  for (ResultMonitorClient* monitor : ended) Remove(monitor);
  return -1;  // a broadcast wakes the thread
}

void CResultServer::Serve(std::span<const platform::PollEntry> entries) {
  std::vector<ResultMonitorClient*> ended;
  for (size_t i = 0; i < m_watched.size(); ++i) {
    const platform::PollEntry& entry = entries[i];
    ResultMonitorClient& monitor = *m_watched[i];
    std::error_code error;
    // A monitor only listens: data from it, or the end of its stream, ends the connection.
    if (entry.readable || entry.failed) {
      ended.push_back(&monitor);
    } else if (entry.writable && !SendPending(monitor, error)) {
      ended.push_back(&monitor);
    }
  }
  for (ResultMonitorClient* monitor : ended) Remove(monitor);
}

CResultServer g_resultServer;

}  // namespace

bool StartResultServer(int port) {
  StopDetectionLinkAtExit();
  return g_resultServer.Start(port);
}
void StopResultServer() { g_resultServer.Stop(); }
bool IsResultServerRunning() { return g_resultServer.IsRunning(); }
uint16_t GetResultServerPort() { return g_resultServer.GetPort(); }
int32_t GetResultMonitorCount() { return g_resultServer.CountMonitors(); }

void BroadcastToResultMonitors(std::string_view line) { g_resultServer.Broadcast(line); }

void SetResultServerSuspended(bool suspended) { g_bResultServerSuspended = suspended; }
bool IsResultServerSuspended() { return g_bResultServerSuspended; }

void SetResultMonitorsChangedHandler(std::function<void(bool connected)> handler) {
  g_monitorsChanged.Set(std::move(handler));
}

std::vector<ResultMonitorState> GetResultMonitorStates() { return g_resultServer.GetStates(); }
