/*
 * Wraps POSIX socket calls in functions that work on plain descriptors and turn errno into an
 * error_code. The listening, connecting and binding functions hold a new socket in a UniqueFd, so
 * an early return closes it, and Release passes it to the caller on success. A WakeEvent lends its
 * descriptor to a poll beside a socket, which lets another thread cut short the wait inside
 * ConnectTcp. Binding and sending Unix datagrams share one address builder, and binding probes an
 * occupied path before it replaces the file there.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/encoding.h"
#include "platform/files.h"

namespace platform {

namespace {

// Call this right after the failed call: closing a descriptor or any other system call may
// overwrite errno.
std::error_code SocketsLastError() { return {errno, std::generic_category()}; }

// A socket file whose owner died refuses connections: it may be replaced.
bool IsStaleSocket(const sockaddr_un& address) {
  // Connecting a datagram socket sends nothing, so a living reader does not notice the probe.
  UniqueFd probe(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (probe.Get() < 0) return false;
  if (::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    return false;
  // Other errors, such as a missing file or denied access, do not prove the owner dead, so the
  // file stays.
  return errno == ECONNREFUSED;
}

}  // namespace

bool MakeUnixAddress(std::string_view path, sockaddr_un& address) {
  const std::string fsPath = ToFsPath(path).string();
  // The zero fill also ends the path with a NUL, which lets callers pass the size of the whole
  // structure as the address length.
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The length is checked after the conversion, in bytes. Using >= keeps room for the ending NUL:
  // with Linux's 108-byte sun_path, 107 bytes fit and 108 are refused.
  if (fsPath.empty() || fsPath.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, fsPath.data(), fsPath.size());
  return true;
}

int ListenTcp(uint16_t port, std::error_code& error, ListenStep* failedStep) {
  if (failedStep) *failedStep = ListenStep::None;
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) {
    error = SocketsLastError();
    if (failedStep) *failedStep = ListenStep::Socket;
    return -1;
  }
  // Lets a restarted server bind its port again while connections of the previous run linger in
  // TIME_WAIT.
  const int on = 1;
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = SocketsLastError();
    if (failedStep) *failedStep = ListenStep::Bind;
    return -1;
  }
  if (::listen(fd.Get(), SOMAXCONN) != 0) {
    error = SocketsLastError();
    if (failedStep) *failedStep = ListenStep::Listen;
    return -1;
  }
  return fd.Release();
}

// Tells which port the system picked after ListenTcp was given port 0. The address is read as
// IPv4, the only family ListenTcp and AcceptTcp use.
uint16_t GetLocalPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

bool SetNonBlocking(int fd) {
  // The present flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
  // alone would drop the others.
  const int flags = ::fcntl(fd, F_GETFL, 0);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int AcceptTcp(int listenFd, bool nonBlocking, std::error_code& error, std::string* peer) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is asked
  // for here. accept4 sets both flags in one step, leaving no moment in which a program being
  // started could inherit the descriptor.
  const int flags = SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0);
  const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&address), &length, flags);
  if (fd < 0) {
    error = SocketsLastError();
    return -1;
  }
  if (peer) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    *peer = std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
  }
  return fd;
}

int ConnectTcpLoopback(uint16_t port, std::error_code& error) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) {
    error = SocketsLastError();
    return -1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  while (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EINTR) continue;
    error = SocketsLastError();
    return -1;
  }
  return fd.Release();
}

namespace {

// One address of ConnectTcp: 1 connected, 0 refused or timed out, -1 cancelled by the wake.
int ConnectOneAddress(const addrinfo& address, std::chrono::steady_clock::time_point deadline, WakeEvent* wake,
                      UniqueFd& result, std::error_code& error) {
  // Non-blocking, so that connect returns at once and the wait happens in poll, where the deadline
  // and the wake can end it.
  UniqueFd fd(::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                       address.ai_protocol));
  if (fd.Get() < 0) {
    error = SocketsLastError();
    return 0;
  }
  int status = ::connect(fd.Get(), address.ai_addr, address.ai_addrlen);
  // EINPROGRESS and EINTR both leave the attempt running in the kernel; the loop below waits for
  // its outcome.
  if (status != 0 && errno != EINPROGRESS && errno != EINTR) {
    error = SocketsLastError();
    return 0;
  }
  if (status != 0) {
    for (;;) {
      // The time left is computed anew after each interruption. Rounding up turns 0.4 ms into 1;
      // rounding down would give 0 and report a time-out early.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        error = std::make_error_code(std::errc::timed_out);
        return 0;
      }
      // Without a wake only the first entry is passed to poll, and the second stays unused.
      pollfd fds[2] = {{fd.Get(), POLLOUT, 0}, {wake ? wake->Fd() : -1, POLLIN, 0}};
      const int ready = ::poll(fds, wake ? 2 : 1, static_cast<int>(left));
      if (ready < 0 && errno != EINTR) {
        error = SocketsLastError();
        return 0;
      }
      // Looked at before the socket, so a cancel wins when both are ready. The signal is not taken
      // here: until Clear is called, a later wait on the same wake is cancelled too.
      if (wake && (fds[1].revents & POLLIN)) {
        error = std::make_error_code(std::errc::operation_canceled);
        return -1;
      }
      if (ready > 0 && fds[0].revents != 0) break;
    }
    // A finished attempt makes the socket ready whether it succeeded or failed; SO_ERROR tells
    // which, 0 meaning connected.
    int socketError = 0;
    socklen_t length = sizeof socketError;
    if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &socketError, &length) != 0)
      socketError = errno;
    if (socketError != 0) {
      error = {socketError, std::generic_category()};
      return 0;
    }
  }
  // Non-blocking mode served only the timed wait; the caller is handed a blocking socket.
  const int flags = ::fcntl(fd.Get(), F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = SocketsLastError();
    return 0;
  }
  result = std::move(fd);
  return 1;
}

}  // namespace

int ConnectTcp(std::string_view host, uint16_t port, int seconds, WakeEvent* wake,
               std::error_code& error) {
  // One deadline covers all addresses: if the first refuses after 2 of 10 seconds, the next has 8
  // left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string hostText(host);
  const std::string portText = std::to_string(port);
  const int resolved = ::getaddrinfo(hostText.c_str(), portText.c_str(), &hints, &list);
  if (resolved != 0 || list == nullptr) {
    // getaddrinfo has its own error codes, which are not errno values, so each lookup failure is
    // reported as this one error.
    error = std::make_error_code(std::errc::host_unreachable);
    return -1;
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(list, &::freeaddrinfo);
  error = std::make_error_code(std::errc::connection_refused);
  for (const addrinfo* address = list; address; address = address->ai_next) {
    UniqueFd fd;
    const int outcome = ConnectOneAddress(*address, deadline, wake, fd, error);
    if (outcome > 0) {
      // Removes the error that an earlier address may have left.
      error.clear();
      return fd.Release();
    }
    // A cancel ends the whole search, while a refused address (0) moves on to the next.
    if (outcome < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  return -1;
}

bool SetTcpDeadPeerLimit(int fd, int ms) {
  const int on = 1;
  // For 20000 ms this gives 5 s: 5 s idle and three probes 5 s apart make 20 s. These options
  // count whole seconds and reject 0, hence the minimum of 1.
  const int seconds = ms >= 4000 ? ms / 4000 : 1;  // idle, then three probes as far apart
  const int probes = 3;
  const unsigned int userTimeout = static_cast<unsigned int>(ms);
  return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &seconds, sizeof seconds) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &seconds, sizeof seconds) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0 &&
         ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout) == 0;
}

bool SetTcpNoDelay(int fd) {
  const int on = 1;
  return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

// Keeps sending until the socket would block. On an error the count of bytes already sent in this
// call is not reported.
std::optional<size_t> SendSome(int fd, std::string_view bytes, std::error_code& error) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // A return of 0 sets no errno, so it gets an error of its own.
    error = n < 0 ? SocketsLastError() : std::make_error_code(std::errc::connection_aborted);
    return std::nullopt;
  }
  return sent;
}

// Needs a blocking socket: on a non-blocking one a full buffer (EAGAIN) counts as failure, even
// after part of the bytes went out.
bool SendAll(int fd, std::string_view bytes, std::error_code& error) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      error = n < 0 ? SocketsLastError() : std::make_error_code(std::errc::connection_aborted);
      return false;
    }
  }
  return true;
}

std::optional<size_t> ReceiveSome(int fd, char* buffer, size_t size, std::error_code& error) {
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, size, 0);
    // 0 means the end of the stream only when `size` is above 0, since a read of no bytes also
    // returns 0.
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    error = SocketsLastError();
    return std::nullopt;
  }
}

void ShutdownSocket(int fd) {
  // The descriptor still belongs to the caller. Keeping it open stops its number from being reused
  // while another thread still works with it.
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

int WaitForEvents(std::vector<PollEntry>& entries, int timeoutMs, std::error_code& error) {
  std::vector<pollfd> fds(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    fds[i].fd = entries[i].fd;
    fds[i].events = static_cast<short>((entries[i].wantRead ? POLLIN : 0) |
                                       (entries[i].wantWrite ? POLLOUT : 0));
    fds[i].revents = 0;
  }
  const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
  if (ready < 0) {
    // Returns before the results are written, so the entries keep their earlier values; read them
    // only after a positive return.
    if (errno == EINTR) return 0;
    error = SocketsLastError();
    return -1;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const short got = fds[i].revents;
    entries[i].readable = (got & POLLIN) != 0;
    entries[i].writable = (got & POLLOUT) != 0;
    // poll reports these states without being asked. An entry can be readable and failed together,
    // as when a peer sent its last data and hung up.
    entries[i].failed = (got & (POLLERR | POLLHUP | POLLNVAL)) != 0;
  }
  return ready;
}

// Non-blocking, so Signal does not wait on a full counter, nor Clear on an empty one.
WakeEvent::WakeEvent() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeEvent::~WakeEvent() {
  if (m_fd >= 0) ::close(m_fd);
}

void WakeEvent::Signal() {
  const uint64_t one = 1;
  // A full counter already wakes the waiter: a failed write loses nothing.
  [[maybe_unused]] const ssize_t n = ::write(m_fd, &one, sizeof one);
}

void WakeEvent::Clear() {
  // One read returns the whole count and resets it: after three signals it yields 3, and the
  // descriptor is no longer readable.
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(m_fd, &count, sizeof count);
}

int BindUnixDatagram(std::string_view path, std::error_code& error) {
  sockaddr_un address;
  if (!MakeUnixAddress(path, address)) {
    error = std::make_error_code(std::errc::filename_too_long);
    return -1;
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) {
    error = SocketsLastError();
    return -1;
  }
  // The socket file is created owner-only: no other user may write to the program's log.
  const mode_t previous = ::umask(0177);
  // The mask 0177 cuts the mode to at most 0600 from the moment bind creates the file; a chmod
  // afterwards would leave a gap.
  int result = ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (result != 0 && errno == EADDRINUSE && IsStaleSocket(address)) {
    ::unlink(address.sun_path);
    // bind does not reuse an existing path, so the stale file had to go first. The failed bind
    // left the socket unbound and fit for a second try.
    result = ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  // Saved before later calls can change errno.
  const int bindError = errno;
  ::umask(previous);
  if (result != 0) {
    error = {bindError, std::generic_category()};
    return -1;
  }
  ::chmod(address.sun_path, 0600);
  return fd.Release();
}

std::optional<size_t> PeekDatagramSize(int fd) {
  char byte = 0;
  // With MSG_TRUNC the real length comes back although no byte is copied. An empty datagram gives
  // 0, which differs from nothing waiting.
  const ssize_t size = ::recv(fd, &byte, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
  if (size < 0) return std::nullopt;
  return static_cast<size_t>(size);
}

std::optional<size_t> ReceiveDatagram(int fd, char* buffer, size_t size) {
  // The part that does not fit is lost: a 300-byte datagram read into 256 bytes returns 300.
  // Compare the result with `size` before using it as a length.
  const ssize_t got = ::recv(fd, buffer, size, MSG_TRUNC | MSG_DONTWAIT);
  if (got < 0) return std::nullopt;
  return static_cast<size_t>(got);
}

bool SendUnixDatagram(std::string_view path, std::string_view bytes) {
  sockaddr_un address;
  if (!MakeUnixAddress(path, address)) return false;
  UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) return false;
  // No flags are given and the socket is blocking, so a full queue at the receiver makes this call
  // wait.
  const ssize_t sent = ::sendto(fd.Get(), bytes.data(), bytes.size(), 0,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return sent == static_cast<ssize_t>(bytes.size());
}

}  // namespace platform
