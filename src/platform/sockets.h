#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// POSIX sockets as the program uses them: TCP servers and their connections, waiting on
// several sockets at once, and Unix datagram sockets in place of mailslots. Descriptors are
// returned to be held by a UniqueFd.

struct sockaddr_un;

namespace platform {

/// The address of the Unix socket file at `path` (UTF-8); false when the path is empty or too
/// long for a socket address.
bool MakeUnixAddress(std::string_view path, sockaddr_un& address);

/// The step of ListenTcp that failed.
enum class ListenStep { None, Socket, Bind, Listen };

/// A TCP socket listening on every address of the computer (port 0: any free port), with the
/// system's largest backlog; -1 with `error` set, and the failed step in `failedStep` when
/// given, on failure.
int ListenTcp(uint16_t port, std::error_code& error, ListenStep* failedStep = nullptr);
/// The local port of a bound socket; 0 when unknown.
uint16_t GetLocalPort(int fd);

/// Makes a socket's sends, receives and accepts return at once instead of waiting.
bool SetNonBlocking(int fd);
/// Takes the next waiting connection of a listening socket; the new socket is non-blocking
/// when asked and never inherited by started programs. -1 with `error` when none waits
/// (EAGAIN on a non-blocking listener) or the accept fails. `peer` receives "address:port".
int AcceptTcp(int listenFd, bool nonBlocking, std::error_code& error, std::string* peer = nullptr);
/// Connects a blocking TCP socket to the loopback address on `port`; -1 with `error`.
int ConnectTcpLoopback(uint16_t port, std::error_code& error);
class WakeEvent;
/// Connects a TCP socket to `host` (a name or an address) on `port`: every address the name
/// gives is tried in its order, all within `seconds`, and the first that connects wins. A signal
/// of `wake` (when given) ends the attempt at once (error operation_canceled). The socket
/// returned is blocking; -1 with `error` on failure.
int ConnectTcp(std::string_view host, uint16_t port, int seconds, WakeEvent* wake,
               std::error_code& error);
/// Has a connection find a vanished peer (a pulled cable) within about `ms` milliseconds:
/// keep-alive probes while it is idle, and a limit on unacknowledged data while it sends.
bool SetTcpDeadPeerLimit(int fd, int ms);
/// Has each write of a connection leave at once, not held until the peer acknowledged the one
/// before (a line protocol whose lines are written whole).
bool SetTcpNoDelay(int fd);
/// Sends what a non-blocking socket takes now of `bytes`; the count sent (0 when its buffer is
/// full), or nothing with `error` when the connection failed. A peer that went away is an
/// error, never a SIGPIPE.
std::optional<size_t> SendSome(int fd, std::string_view bytes, std::error_code& error);
/// Sends all of `bytes` on a blocking socket, going on after partial sends and interruptions;
/// false with `error` when the connection failed (never a SIGPIPE).
bool SendAll(int fd, std::string_view bytes, std::error_code& error);
/// Reads what waits on a socket, at most `size` bytes, waiting for it on a blocking socket;
/// 0 at the end of the stream, nothing with `error` on failure (EAGAIN when a non-blocking
/// socket has nothing).
std::optional<size_t> ReceiveSome(int fd, char* buffer, size_t size, std::error_code& error);
/// Ends both directions of a connection without closing the descriptor: a thread blocked on
/// it returns at once.
void ShutdownSocket(int fd);

/// One descriptor watched by WaitForEvents.
struct PollEntry {
  int fd = -1;
  bool wantRead = false;
  bool wantWrite = false;
  // Results.
  bool readable = false;  ///< data, the end of the stream or a new connection waits
  bool writable = false;
  bool failed = false;    ///< error or hang-up
};
/// Waits until one entry is ready or `timeoutMs` passed (-1: no limit); the number of ready
/// entries, 0 on time-out, -1 with `error` on failure (an interruption counts as 0).
int WaitForEvents(std::vector<PollEntry>& entries, int timeoutMs, std::error_code& error);

/// A wake-up that a thread waiting in WaitForEvents sees as a readable descriptor.
class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;
  /// False when the system gave no descriptor.
  bool IsValid() const { return m_fd >= 0; }
  int Fd() const { return m_fd; }
  /// Wakes the waiting thread; several signals before it wakes count as one.
  void Signal();
  /// Takes the pending signals, after waking.
  void Clear();

 private:
  int m_fd;
};

/// Binds a Unix datagram socket at `path`, readable and writable by the owner only. A socket
/// file left by a dead process is replaced; one that a living process reads is not (-1 with
/// EADDRINUSE). -1 with `error` on failure.
int BindUnixDatagram(std::string_view path, std::error_code& error);
/// Size of the next waiting datagram without taking it; nothing when none waits.
std::optional<size_t> PeekDatagramSize(int fd);
/// Takes the next waiting datagram into `buffer` (cut at `size`); returns its whole size, which
/// is larger than `size` when it was cut; nothing when none waits or the read fails.
std::optional<size_t> ReceiveDatagram(int fd, char* buffer, size_t size);
/// Sends one datagram to the Unix socket at `path`; false when it cannot be delivered.
bool SendUnixDatagram(std::string_view path, std::string_view bytes);

}  // namespace platform
