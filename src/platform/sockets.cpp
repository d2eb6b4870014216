#include "platform/sockets.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/encoding.h"
#include "platform/files.h"

namespace platform {

namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

bool MakeUnixAddress(std::string_view path, sockaddr_un& address) {
  const std::string fsPath = ToFsPath(path).string();
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (fsPath.empty() || fsPath.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, fsPath.data(), fsPath.size());
  return true;
}

// A socket file whose owner died refuses connections: it may be replaced.
bool IsStaleSocket(const sockaddr_un& address) {
  UniqueFd probe(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (probe.Get() < 0) return false;
  if (::connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    return false;
  return errno == ECONNREFUSED;
}

}  // namespace

int ListenTcp(uint16_t port, std::error_code& error) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) {
    error = LastError();
    return -1;
  }
  const int on = 1;
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.Get(), SOMAXCONN) != 0) {
    error = LastError();
    return -1;
  }
  return fd.Release();
}

uint16_t GetLocalPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

int BindUnixDatagram(std::string_view path, std::error_code& error) {
  sockaddr_un address;
  if (!MakeUnixAddress(path, address)) {
    error = std::make_error_code(std::errc::filename_too_long);
    return -1;
  }
  UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) {
    error = LastError();
    return -1;
  }
  // The socket file is created owner-only: no other user may write to the program's log.
  const mode_t previous = ::umask(0177);
  int result = ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (result != 0 && errno == EADDRINUSE && IsStaleSocket(address)) {
    ::unlink(address.sun_path);
    result = ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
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
  const ssize_t size = ::recv(fd, &byte, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
  if (size < 0) return std::nullopt;
  return static_cast<size_t>(size);
}

std::optional<size_t> ReceiveDatagram(int fd, char* buffer, size_t size) {
  const ssize_t got = ::recv(fd, buffer, size, MSG_TRUNC | MSG_DONTWAIT);
  if (got < 0) return std::nullopt;
  return static_cast<size_t>(got);
}

bool SendUnixDatagram(std::string_view path, std::string_view bytes) {
  sockaddr_un address;
  if (!MakeUnixAddress(path, address)) return false;
  UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0) return false;
  const ssize_t sent = ::sendto(fd.Get(), bytes.data(), bytes.size(), 0,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return sent == static_cast<ssize_t>(bytes.size());
}

}  // namespace platform
