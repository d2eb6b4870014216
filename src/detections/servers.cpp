#include "detections/servers.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "detections/detection_commands.h"
#include "detections/detection_queue.h"
#include "detections/result_server.h"
#include "detections/server_socket.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "platform/thread_priority.h"
#include "services/globals.h"
#include "services/logging.h"
#include "ui/services.h"

// One connection of a detection system.
struct DetectionClient {
  DetectionClient(int fd, std::string peer) : m_strPeer(std::move(peer)), m_socket(fd) {}

  const std::string m_strPeer;
  // The network thread's own.
  std::string m_strIn;  // bytes of the line being received

  // Guarded by the client-list lock: the socket (closed under it), and what is sent on it.
  platform::UniqueFd m_socket;
  bool m_bConnected = true;
  bool m_bCloseAsked = false;
  // Commands of this client queued or being processed: the object lives until they are done,
  // so that a command never finds another client at the same address.
  int32_t m_nPending = 0;
  std::string m_strOut;  // answers waiting to leave
  size_t m_nSent = 0;    // bytes of m_strOut that left already
};

namespace {

constexpr const char* kPrefix = "Dtn>";
constexpr size_t kReadBlock = 64 * 1024;
// After an accept that failed for want of descriptors or memory, the listening socket rests
// this long instead of failing again at once.
constexpr int kAcceptPauseMs = 100;

std::atomic<bool> g_bSuspended{false};
std::atomic<bool> g_bArrivalsRepair{false};

std::mutex g_handlerLock;
std::function<void(bool)> g_clientsChanged;

void TellClientsChanged(bool connected) {
  std::function<void(bool)> handler;
  {
    std::scoped_lock lock(g_handlerLock);
    handler = g_clientsChanged;
  }
  if (handler) ui::PostToUiThread([handler, connected] { handler(connected); });
}

class CDetectionServer {
 public:
  ~CDetectionServer() { Stop(false); }

  bool Start(int port);
  void Stop(bool tell = true);
  bool IsRunning() const { return m_bRunning; }
  uint16_t GetPort() const { return m_wPort; }
  int32_t CountClients();
  int32_t CloseAll();
  // The client-list side of a command: its reply and its release.
  void Send(const DetectionClient* client, const std::string& reply);
  void Release(const DetectionClient* client);
  void Hold(DetectionClient* client);

 private:
  void Run(std::stop_token stop) noexcept;
  bool AcceptWaiting();
  void Refuse(int fd);
  // Reads what waits; false when the connection ends.
  bool ReadClient(DetectionClient& client);
  // Sends what the socket takes; false when the connection failed.
  bool SendPending(DetectionClient& client);
  // The same with the client-list lock held.
  static void SendLocked(DetectionClient& client, bool& failed);
  void Disconnect(DetectionClient* client, bool tell);
  // Under the client-list lock: forgets a client that left and has no command left.
  void EraseIfDone(const DetectionClient* client);

  std::mutex m_lifeLock;
  std::atomic<bool> m_bRunning{false};
  std::atomic<uint16_t> m_wPort{0};
  std::unique_ptr<platform::UniqueFd> m_listen;
  platform::WakeEvent m_wake;
  std::jthread m_thread;
  // The client list, connected clients and those that left with commands still pending.
  std::mutex m_clientsLock;
  std::vector<std::unique_ptr<DetectionClient>> m_clients;
  bool m_bAcceptFailureLogged = false;
};

bool CDetectionServer::Start(int port) {
  std::scoped_lock life(m_lifeLock);
  if (m_bRunning) return true;
  std::error_code error;
  std::string text;
  const int fd =
      ListenForServer(static_cast<uint16_t>(port), m_wake.IsValid(), "detection server", text, error);
  if (fd < 0) {
    // The caller tells the user (a box, or standard error for a command-line run).
    LogMessage(LOG_WINDOW | LOG_ERROR, "%s (port %d: %s)", "%s (port %d : %s)", text.c_str(),
               port, error.message().c_str());
    return false;
  }
  m_listen = std::make_unique<platform::UniqueFd>(fd);
  m_wPort = platform::GetLocalPort(fd);
  m_bRunning = true;
  m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
  return true;
}

void CDetectionServer::Stop(bool tell) {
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
    std::scoped_lock lock(m_clientsLock);
    for (auto& client : m_clients) {
      if (!client->m_bConnected) continue;
      client->m_bConnected = false;
      client->m_socket = platform::UniqueFd();
      ++dropped;
    }
    std::erase_if(m_clients, [](const auto& c) { return c->m_nPending == 0; });
  }
  for (size_t i = 0; tell && i < dropped; ++i) TellClientsChanged(false);
  m_listen.reset();
  m_wPort = 0;
  m_wake.Clear();
}

int32_t CDetectionServer::CountClients() {
  std::scoped_lock lock(m_clientsLock);
  return static_cast<int32_t>(
      std::count_if(m_clients.begin(), m_clients.end(), [](const auto& c) { return c->m_bConnected; }));
}

int32_t CDetectionServer::CloseAll() {
  int32_t count = 0;
  {
    std::scoped_lock lock(m_clientsLock);
    for (auto& client : m_clients) {
      if (!client->m_bConnected || client->m_bCloseAsked) continue;
      client->m_bCloseAsked = true;
      ++count;
    }
  }
  if (count) m_wake.Signal();
  return count;
}

void CDetectionServer::EraseIfDone(const DetectionClient* client) {
  std::erase_if(m_clients, [client](const auto& c) {
    return c.get() == client && !c->m_bConnected && c->m_nPending == 0;
  });
}

void CDetectionServer::Hold(DetectionClient* client) {
  std::scoped_lock lock(m_clientsLock);
  ++client->m_nPending;
}

void CDetectionServer::Send(const DetectionClient* client, const std::string& reply) {
  bool wake = false;
  {
    std::scoped_lock lock(m_clientsLock);
    for (const auto& c : m_clients) {
      if (c.get() != client) continue;
      if (!c->m_bConnected || c->m_bCloseAsked) break;
      if (c->m_strOut.size() - c->m_nSent + reply.size() + 2 > kMaxDetectionReplyBytes) {
        // The client reads none of its answers: the network thread ends the connection.
        c->m_bCloseAsked = true;
        wake = true;
        break;
      }
      c->m_strOut += reply;
      c->m_strOut += "\r\n";
      // Sent at once when the socket takes it; what it does not take waits for the network
      // thread, which sends the rest as the socket drains.
      bool failed = false;
      SendLocked(*c, failed);
      if (failed) c->m_bCloseAsked = true;
      wake = failed || c->m_nSent < c->m_strOut.size();
      break;
    }
  }
  if (wake) m_wake.Signal();
}

void CDetectionServer::SendLocked(DetectionClient& client, bool& failed) {
  failed = false;
  if (client.m_nSent < client.m_strOut.size()) {
    std::error_code error;
    const std::string_view rest = std::string_view(client.m_strOut).substr(client.m_nSent);
    const auto sent = platform::SendSome(client.m_socket.Get(), rest, error);
    if (!sent) {
      failed = true;
      return;
    }
    client.m_nSent += *sent;
  }
  if (client.m_nSent >= client.m_strOut.size()) {
    client.m_strOut.clear();
    client.m_nSent = 0;
  }
}

void CDetectionServer::Release(const DetectionClient* client) {
  std::scoped_lock lock(m_clientsLock);
  for (const auto& c : m_clients) {
    if (c.get() != client) continue;
    if (c->m_nPending > 0) --c->m_nPending;
    break;
  }
  EraseIfDone(client);
}

void CDetectionServer::Refuse(int fd) {
  platform::UniqueFd socket(fd);
  char line[96];
  std::snprintf(line, sizeof line, "ERR:%d Connections disabled during arrivals repair\r\n", 1000);
  std::error_code error;
  (void)platform::SendSome(fd, line, error);
  ::shutdown(fd, SHUT_WR);
  // Whatever the client sent is read first, so that closing does not reset the connection
  // before the refusal reaches it.
  char scratch[512];
  while (platform::ReceiveSome(fd, scratch, sizeof scratch, error).value_or(0) > 0) {
  }
  LogMessage(LOG_WINDOW | LOG_WARNING, "%s Connection refused during the arrivals repair",
             "%s Connexion refusée pendant la réparation des arrivées", kPrefix);
}

bool CDetectionServer::AcceptWaiting() {
  for (;;) {
    std::error_code error;
    std::string peer;
    const int fd = platform::AcceptTcp(m_listen->Get(), true, error, &peer);
    if (fd < 0) {
      const int code = error.value();
      if (code == EAGAIN || code == EWOULDBLOCK) return true;
      if (code == EINTR || code == ECONNABORTED || code == EPROTO) continue;
      if (!m_bAcceptFailureLogged) {
        m_bAcceptFailureLogged = true;
        LogMessage(LOG_WINDOW | LOG_ERROR, "%s Cannot accept a connection: %s",
                   "%s Impossible d'accepter une connexion : %s", kPrefix,
                   error.message().c_str());
      }
      return false;
    }
    m_bAcceptFailureLogged = false;
    // One short answer per line: waiting to group them would hold each answer until the
    // client's next line acknowledges the last one.
    const int noDelay = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    if (g_bArrivalsRepair) {
      Refuse(fd);
      continue;
    }
    {
      std::scoped_lock lock(m_clientsLock);
      m_clients.push_back(std::make_unique<DetectionClient>(fd, std::move(peer)));
    }
    LogMessage(LOG_WINDOW, "%s Connection of a detection system",
               "%s Connexion d'un système de détections", kPrefix);
    TellClientsChanged(true);
  }
}

bool CDetectionServer::ReadClient(DetectionClient& client) {
  static thread_local std::vector<char> block(kReadBlock);
  std::error_code error;
  const auto got = platform::ReceiveSome(client.m_socket.Get(), block.data(), block.size(), error);
  if (!got) return error.value() == EAGAIN || error.value() == EWOULDBLOCK || error.value() == EINTR;
  if (*got == 0) return false;  // a partial line is dropped
  std::string_view bytes(block.data(), *got);
  while (!bytes.empty()) {
    const size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
      client.m_strIn.append(bytes);
      break;
    }
    client.m_strIn.append(bytes.substr(0, lf));
    bytes.remove_prefix(lf + 1);
    if (client.m_strIn.empty()) return false;  // a line of its LF alone ends the connection
    if (client.m_strIn.size() > kMaxDetectionLine) break;
    auto command = std::make_unique<DetectionCommand>();
    command->m_pClient = &client;
    command->m_strCommand = std::move(client.m_strIn);
    client.m_strIn.clear();
    Hold(&client);
    QueueDetectionCommand(std::move(command));
  }
  if (client.m_strIn.size() > kMaxDetectionLine) {
    LogMessage(LOG_WINDOW | LOG_ERROR,
               "%s Line of more than %d bytes from %s: connection closed",
               "%s Ligne de plus de %d octets reçue de %s : connexion fermée", kPrefix,
               static_cast<int>(kMaxDetectionLine), client.m_strPeer.c_str());
    return false;
  }
  return true;
}

bool CDetectionServer::SendPending(DetectionClient& client) {
  std::scoped_lock lock(m_clientsLock);
  bool failed = false;
  SendLocked(client, failed);
  return !failed;
}

void CDetectionServer::Disconnect(DetectionClient* client, bool tell) {
  LogMessage(LOG_WINDOW, "%s Detection system disconnected", "%s Système de détections déconnecté",
             kPrefix);
  {
    std::scoped_lock lock(m_clientsLock);
    client->m_bConnected = false;
    client->m_socket = platform::UniqueFd();
    client->m_strOut.clear();
    client->m_nSent = 0;
    EraseIfDone(client);
  }
  if (tell) TellClientsChanged(false);
}

void CDetectionServer::Run(std::stop_token stop) noexcept {
  using Clock = std::chrono::steady_clock;
  std::vector<platform::PollEntry> entries;
  std::vector<DetectionClient*> watched;
  std::vector<DetectionClient*> ended;
  std::optional<Clock::time_point> restUntil;
  while (!stop.stop_requested()) {
    entries.clear();
    watched.clear();
    ended.clear();
    if (restUntil && Clock::now() >= *restUntil) restUntil.reset();
    entries.push_back({.fd = m_wake.Fd(), .wantRead = true});
    entries.push_back({.fd = restUntil ? -1 : m_listen->Get(), .wantRead = true});
    {
      std::scoped_lock lock(m_clientsLock);
      for (const auto& client : m_clients) {
        if (!client->m_bConnected) continue;
        if (client->m_bCloseAsked) {
          ended.push_back(client.get());
          continue;
        }
        const bool pending = client->m_nSent < client->m_strOut.size();
        entries.push_back({.fd = client->m_socket.Get(), .wantRead = true, .wantWrite = pending});
        watched.push_back(client.get());
      }
    }
    for (DetectionClient* client : ended) Disconnect(client, true);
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
      LogMessage(LOG_ERROR, "Detection server: %s", "Serveur de détections : %s",
                 error.message().c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPauseMs));
      continue;
    }
    if (entries[0].readable) m_wake.Clear();
    if (entries[1].readable && !AcceptWaiting())
      restUntil = Clock::now() + std::chrono::milliseconds(kAcceptPauseMs);
    for (size_t i = 0; i < watched.size(); ++i) {
      const platform::PollEntry& entry = entries[i + 2];
      DetectionClient& client = *watched[i];
      bool alive = true;
      if (entry.readable || entry.failed) alive = ReadClient(client);
      if (alive && entry.writable) alive = SendPending(client);
      if (!alive) ended.push_back(&client);
    }
    for (DetectionClient* client : ended) Disconnect(client, true);
  }
}

CDetectionServer g_detectionServer;

// The detection-processing thread: takes the queued commands in arrival order.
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
  int64_t GetCount() const { return m_nCount; }

 private:
  void Run(std::stop_token st) noexcept {
    (void)platform::SetCurrentThreadPriority(platform::ThreadPriority::Lowest);
    LogMessage(LOG_WINDOW, "DetectionProcessingThread started", "DetectionProcessingThread démarré");
    using Clock = std::chrono::steady_clock;
    Clock::time_point hundredStart = Clock::now();
    while (auto command = WaitDetectionCommand(st)) {
      try {
        const auto begin = Clock::now();
        std::string text = command->m_strCommand;
        ProcessDetectionCommand(std::move(command));
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
        if (g_bDebugMode) {
          const size_t first = text.find_first_not_of("\r\n");
          const size_t last = text.find_last_not_of("\r\n");
          text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
          LogMessage(LOG_WINDOW, "[DS: %d] DetectionProcessingThread processed in %dms (%s)",
                     "[DS: %d] DetectionProcessingThread a traité la détection en %dms (%s)",
                     GetQueuedDetectionCommandCount(), static_cast<int>(ms), text.c_str());
        }
        const int64_t count = ++m_nCount;
        if (count == 1) hundredStart = Clock::now();
        if (count % 100 == 0) {
          const auto elapsed = std::max<int64_t>(
              1, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - hundredStart)
                     .count());
          const double rate = 100000.0 / static_cast<double>(elapsed);
          char line[96];
          std::snprintf(line, sizeof line,
                        g_bLangFR ? "** %d ** Traitement de %.3f dps" : "** %d ** Processing %.3f dps",
                        static_cast<int>(count), rate);
          LogMessage(LOG_WINDOW, "%s", "%s", line);
          hundredStart = Clock::now();
        }
      } catch (const std::exception& e) {
        LogMessage(LOG_ERROR, "DetectionProcessingThread: %s", "DetectionProcessingThread : %s",
                   e.what());
      }
    }
  }

  std::mutex m_lock;
  std::jthread m_thread;
  std::atomic<int64_t> m_nCount{0};
};

CDetectionProcessor g_processor;

}  // namespace

bool StartDetectionServer(int port) { return g_detectionServer.Start(port); }
void StopDetectionServer() { g_detectionServer.Stop(); }

void StopServers() {
  StopResultServer();
  StopDetectionServer();
}

bool IsDetectionServerRunning() { return g_detectionServer.IsRunning(); }
uint16_t GetDetectionServerPort() { return g_detectionServer.GetPort(); }
int32_t GetDetectionClientCount() { return g_detectionServer.CountClients(); }
int32_t CloseAllDetectionClients() { return g_detectionServer.CloseAll(); }

void SetDetectionClientsChangedHandler(std::function<void(bool connected)> handler) {
  std::scoped_lock lock(g_handlerLock);
  g_clientsChanged = std::move(handler);
}

void SetDetectionServerSuspended(bool suspended) { g_bSuspended = suspended; }
bool IsDetectionServerSuspended() { return g_bSuspended; }
void SetArrivalsRepairRunning(bool running) { g_bArrivalsRepair = running; }
bool IsArrivalsRepairRunning() { return g_bArrivalsRepair; }

void BuildDetectionReply(DetectionCommand& command) {
  std::string copy = command.m_strCommand;
  int32_t code = 0;
  int32_t status = 0;
  const int result = ExecuteDetectionCommand(copy, command.m_strReply, code, status);
  command.m_strReply =
      BuildDetectionAnswer(command.m_strCommand, result, code, status, command.m_strReply);
  SendDetectionReply(command);
}

void SendDetectionReply(const DetectionCommand& command) {
  if (!g_detectionServer.IsRunning() || command.m_strReply.empty() || !command.m_pClient) return;
  g_detectionServer.Send(command.m_pClient, command.m_strReply);
}

void ProcessDetectionCommand(std::unique_ptr<DetectionCommand> command) {
  if (!command) return;
  if (!command->m_strCommand.empty()) BuildDetectionReply(*command);
  if (command->m_pClient) g_detectionServer.Release(command->m_pClient);
}

void StartDetectionProcessingThread() { g_processor.Start(); }
void StopDetectionProcessingThread() { g_processor.Stop(); }
bool IsDetectionProcessingThreadRunning() { return g_processor.IsRunning(); }
int64_t GetProcessedDetectionCommandCount() { return g_processor.GetCount(); }
