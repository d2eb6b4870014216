#include "detections/server_loop.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

#include "detections/server_socket.h"
#include "platform/sockets.h"
#include "services/globals.h"
#include "services/logging.h"
#include "ui/services.h"

namespace {

// Keep-alive probes: a peer that vanished without closing is closed within about two minutes
// instead of staying counted forever.
constexpr int kKeepAliveIdleSeconds = 60;
constexpr int kKeepAliveIntervalSeconds = 10;
constexpr int kKeepAliveProbes = 6;
// After an accept that failed for want of descriptors or memory, the listening socket rests
// this long instead of failing again at once; a wait that failed rests as long.
constexpr int kAcceptPauseMs = 100;

void SetConnectionOptions(int fd) {
  // One short line at a time: waiting to group them would hold each line until the peer
  // acknowledges the last one.
  (void)platform::SetTcpNoDelay(fd);
  const int on = 1;
  (void)setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  (void)setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleSeconds,
                   sizeof kKeepAliveIdleSeconds);
  (void)setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalSeconds,
                   sizeof kKeepAliveIntervalSeconds);
  (void)setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbes, sizeof kKeepAliveProbes);
}

}  // namespace

void CConnectionsChangedHandler::Set(std::function<void(bool connected)> handler) {
  std::scoped_lock lock(m_lock);
  m_handler = std::move(handler);
}

void CConnectionsChangedHandler::Tell(bool connected) {
  std::function<void(bool)> handler;
  {
    std::scoped_lock lock(m_lock);
    handler = m_handler;
  }
  if (handler) ui::PostToUiThread([handler, connected] { handler(connected); });
}

bool CServerLoop::StartLoop(int port, std::string& text, std::error_code& error) {
  std::scoped_lock life(m_lifeLock);
  if (m_bRunning) return true;
  const int fd =
      ListenForServer(static_cast<uint16_t>(port), m_wake.IsValid(), m_name, text, error);
  if (fd < 0) return false;
  m_listen = std::make_unique<platform::UniqueFd>(fd);
  m_wPort = platform::GetLocalPort(fd);
  Starting();
  m_bRunning = true;
  m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
  return true;
}

void CServerLoop::StopLoop(bool tell) {
  std::scoped_lock life(m_lifeLock);
  m_bRunning = false;
  if (m_thread.joinable()) {
    m_thread.request_stop();
    m_wake.Signal();
    m_thread.join();
  }
  m_thread = std::jthread();
  Stopped(tell);
  m_listen.reset();
  m_wPort = 0;
  m_wake.Clear();
}

bool CServerLoop::AcceptWaiting() {
  for (;;) {
    std::error_code error;
    std::string peer;
    const int fd = platform::AcceptTcp(m_listen->Get(), true, error, &peer);
    if (fd < 0) {
      const int code = error.value();
      if (code == EAGAIN || code == EWOULDBLOCK) return true;
      if (code == EINTR || code == ECONNABORTED || code == EPROTO) continue;
      AcceptFailed(error);
      return false;
    }
    SetConnectionOptions(fd);
    Admit(fd, std::move(peer));
  }
}

void CServerLoop::Run(std::stop_token stop) noexcept {
  using Clock = std::chrono::steady_clock;
  // A connection's log line never waits on the disk: a full or slow disk would hold every
  // client's lines and answers meanwhile.
  KeepThreadLogLinesInMemory();
  std::vector<platform::PollEntry> entries;
  // While set, the listening socket rests until then.
  std::optional<Clock::time_point> restUntil;
  while (!stop.stop_requested()) {
    entries.clear();
    if (restUntil && Clock::now() >= *restUntil) restUntil.reset();
    entries.push_back({.fd = m_wake.Fd(), .wantRead = true});
    entries.push_back({.fd = restUntil ? -1 : m_listen->Get(), .wantRead = true});
    int timeoutMs = Watch(entries);
    if (restUntil) {
      const auto left = static_cast<int>(std::max<int64_t>(
          1, std::chrono::duration_cast<std::chrono::milliseconds>(*restUntil - Clock::now())
                 .count()));
      timeoutMs = timeoutMs < 0 ? left : std::min(timeoutMs, left);
    }
    std::error_code error;
    const int ready = platform::WaitForEvents(entries, timeoutMs, error);
    if (stop.stop_requested()) break;
    if (ready < 0) {
      LogMessage(LOG_ERROR, "%s: %s", "%s : %s", g_bLangFR ? m_logNameFr : m_logNameEn,
                 error.message().c_str());
      // Rest a moment rather than spin on a failing wait.
      std::this_thread::sleep_for(std::chrono::milliseconds(kAcceptPauseMs));
      continue;
    }
    if (entries[0].readable) m_wake.Clear();
    if (entries[1].readable && !AcceptWaiting())
      restUntil = Clock::now() + std::chrono::milliseconds(kAcceptPauseMs);
    Serve(std::span<const platform::PollEntry>(entries).subspan(2));
  }
}
