#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// POSIX sockets as the program uses them: listening TCP sockets for its servers, and Unix
// datagram sockets in place of mailslots. Descriptors are returned to be held by a UniqueFd.

namespace platform {

/// A TCP socket listening on every address of the computer (port 0: any free port); -1 with
/// `error` set on failure.
int ListenTcp(uint16_t port, std::error_code& error);
/// The local port of a bound socket; 0 when unknown.
uint16_t GetLocalPort(int fd);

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
