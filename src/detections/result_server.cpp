#include "detections/result_server.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "controls/app_message_box.h"
#include "detections/server_socket.h"
#include "detections/servers.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "services/logging.h"
#include "ui/services.h"
#include "ui/ui_types.h"

namespace {

// Lines move from a monitor's queue to its send buffer in batches of about this size.
constexpr size_t kSendBatchBytes = 64 * 1024;
// After an accept that failed for want of descriptors or memory, the listening socket rests
// this long instead of failing again at once.
constexpr int kAcceptPauseMs = 100;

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

std::mutex g_handlerLock;
std::function<void(bool)> g_monitorsChanged;

void TellMonitorsChanged(bool connected) {
  std::function<void(bool)> handler;
  {
    std::scoped_lock lock(g_handlerLock);
    handler = g_monitorsChanged;
  }
  if (handler) ui::PostToUiThread([handler, connected] { handler(connected); });
}

class CResultServer {
 public:
  // At process end nobody is told any more: the window system may be gone.
  ~CResultServer() { Stop(false); }

  bool Start(int port);
  void Stop(bool tell = true);
  bool IsRunning() const { return m_bRunning; }
  uint16_t GetPort() const { return m_wPort; }
  int32_t CountMonitors();
  void Broadcast(std::string_view line);
  size_t GetQueuedBytes() const { return m_nQueuedBytesInAll; }
  std::vector<ResultMonitorState> GetStates();

 private:
  void Run(std::stop_token stop) noexcept;
  // Accepts every waiting connection; false after a failure that calls for a pause.
  bool AcceptWaiting();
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

  std::mutex m_lifeLock;  // start and stop
  std::atomic<bool> m_bRunning{false};
  std::atomic<uint16_t> m_wPort{0};
  std::unique_ptr<platform::UniqueFd> m_listen;
  platform::WakeEvent m_wake;
  // Changed only by the network thread (and by Stop once it has ended), always under the lock;
  // broadcasters read it under the lock.
  std::mutex m_monitorsLock;
  std::vector<std::unique_ptr<ResultMonitorClient>> m_monitors;
  // The bytes in every monitor's queue (each changed under that monitor's lock).
  std::atomic<size_t> m_nQueuedBytesInAll{0};
  std::jthread m_thread;
  // The network thread's own: when a refused connection was last logged.
  std::optional<std::chrono::steady_clock::time_point> m_refusalLogged;
  int32_t m_nRefusedUnlogged = 0;
};

bool CResultServer::Start(int port) {
  std::scoped_lock life(m_lifeLock);
  if (m_bRunning) return true;
  std::error_code error;
  std::string text;
  const int fd =
      ListenForServer(static_cast<uint16_t>(port), m_wake.IsValid(), "result Server", text, error);
  if (fd < 0) {
    LogMessage(LOG_ERROR, "Result server: cannot listen on port %d (%s)",
               "Serveur de résultats : impossible d'écouter le port %d (%s)", port,
               error.message().c_str());
    AppMessageBox(text, ui::MB_OK | ui::MB_ICONERROR);
    return false;
  }
  m_listen = std::make_unique<platform::UniqueFd>(fd);
  m_wPort = platform::GetLocalPort(fd);
  m_bRunning = true;
  m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
  return true;
}

void CResultServer::Stop(bool tell) {
  std::scoped_lock life(m_lifeLock);
  m_bRunning = false;
  if (m_thread.joinable()) {
    m_thread.request_stop();
    m_wake.Signal();
    m_thread.join();
  }
  m_thread = std::jthread();
  size_t dropped = 0;
  {
    std::scoped_lock lock(m_monitorsLock);
    dropped = m_monitors.size();
    m_monitors.clear();
    m_nQueuedBytesInAll = 0;
  }
  for (size_t i = 0; tell && i < dropped; ++i) TellMonitorsChanged(false);
  m_listen.reset();
  m_wPort = 0;
  m_wake.Clear();
}

int32_t CResultServer::CountMonitors() {
  std::scoped_lock lock(m_monitorsLock);
  return static_cast<int32_t>(m_monitors.size());
}

void CResultServer::Broadcast(std::string_view line) {
  if (g_bResultServerSuspended || !m_bRunning || line.empty()) return;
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
  if (queued) m_wake.Signal();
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

bool CResultServer::AcceptWaiting() {
  for (;;) {
    std::error_code error;
    std::string peer;
    const int fd = platform::AcceptTcp(m_listen->Get(), true, error, &peer);
    if (fd < 0) {
      const int code = error.value();
      if (code == EAGAIN || code == EWOULDBLOCK) return true;
      if (code == EINTR || code == ECONNABORTED || code == EPROTO) continue;
      return false;
    }
    // Room for the detection server's clients and the program's files comes first.
    bool refused = !LeavesDescriptorsInReserve(fd, kDescriptorsKeptForFiles + kMaxDetectionClients);
    {
      std::scoped_lock lock(m_monitorsLock);
      refused = refused || static_cast<int32_t>(m_monitors.size()) >= kMaxResultMonitors;
      if (!refused)
        m_monitors.push_back(std::make_unique<ResultMonitorClient>(fd, std::move(peer)));
    }
    if (refused) {
      platform::UniqueFd close(fd);
      LogRefusal();
      continue;
    }
    TellMonitorsChanged(true);
  }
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

void CResultServer::Run(std::stop_token stop) noexcept {
  using Clock = std::chrono::steady_clock;
  std::vector<platform::PollEntry> entries;
  std::vector<ResultMonitorClient*> watched;
  std::vector<ResultMonitorClient*> ended;
  // While set, the listening socket (or the whole wait, after it failed) rests until then.
  std::optional<Clock::time_point> restUntil;
  while (!stop.stop_requested()) {
    entries.clear();
    watched.clear();
    ended.clear();
    if (restUntil && Clock::now() >= *restUntil) restUntil.reset();
    entries.push_back({.fd = m_wake.Fd(), .wantRead = true});
    entries.push_back({.fd = restUntil ? -1 : m_listen->Get(), .wantRead = true});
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
      watched.push_back(monitor.get());
    }
    for (ResultMonitorClient* monitor : ended) Remove(monitor);
    ended.clear();

    int timeoutMs = -1;
    if (restUntil) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*restUntil - Clock::now());
      timeoutMs = static_cast<int>(std::max<int64_t>(1, left.count()));
    }
    std::error_code error;
    const int ready = platform::WaitForEvents(entries, timeoutMs, error);
    if (stop.stop_requested()) break;
    if (ready < 0) {
      LogMessage(LOG_ERROR, "Result server: %s", "Serveur de résultats : %s",
                 error.message().c_str());
      // Rest a moment rather than spin on a failing wait.
      std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPauseMs));
      continue;
    }
    if (entries[0].readable) m_wake.Clear();
    if (entries[1].readable && !AcceptWaiting()) {
      restUntil = Clock::now() + std::chrono::milliseconds(kAcceptPauseMs);
    }
    for (size_t i = 0; i < watched.size(); ++i) {
      const platform::PollEntry& entry = entries[i + 2];
      ResultMonitorClient& monitor = *watched[i];
      // A monitor only listens: data from it, or the end of its stream, ends the connection.
      if (entry.readable || entry.failed) {
        ended.push_back(&monitor);
      } else if (entry.writable && !SendPending(monitor, error)) {
        ended.push_back(&monitor);
      }
    }
    for (ResultMonitorClient* monitor : ended) Remove(monitor);
  }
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
  std::scoped_lock lock(g_handlerLock);
  g_monitorsChanged = std::move(handler);
}

std::vector<ResultMonitorState> GetResultMonitorStates() { return g_resultServer.GetStates(); }
