#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/sockets.h"

// What the servers' tests share: waiting for another thread, and a peer on loopback (a result
// monitor, a timing program) that sends lines and reads CRLF-ended ones.
namespace detection_test {

inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class LoopbackClient {
 public:
  explicit LoopbackClient(uint16_t port) {
    std::error_code error;
    m_fd = std::make_unique<platform::UniqueFd>(platform::ConnectTcpLoopback(port, error));
    EXPECT_GE(m_fd->Get(), 0) << error.message();
  }
  /// Connected from the loopback address `from` (127.0.0.2, ...): another host as the server
  /// sees it.
  LoopbackClient(uint16_t port, const char* from) {
    m_fd = std::make_unique<platform::UniqueFd>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    EXPECT_EQ(::inet_pton(AF_INET, from, &local.sin_addr), 1) << from;
    EXPECT_EQ(::bind(m_fd->Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local), 0)
        << from;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(m_fd->Get(), reinterpret_cast<const sockaddr*>(&server), sizeof server), 0)
        << from;
  }
  /// The port of this end of the connection.
  uint16_t LocalPort() const { return platform::GetLocalPort(m_fd->Get()); }
  bool Send(std::string_view bytes) {
    std::error_code error;
    return platform::SendAll(m_fd->Get(), bytes, error);
  }
  /// Sends what the socket takes now, without waiting; the bytes taken.
  size_t SendWithoutWaiting(std::string_view bytes) {
    const ssize_t taken =
        ::send(m_fd->Get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    return taken > 0 ? static_cast<size_t>(taken) : 0;
  }
  /// The bytes received and not yet read.
  size_t Unread() const {
    int waiting = 0;
    return ::ioctl(m_fd->Get(), FIONREAD, &waiting) == 0 ? static_cast<size_t>(waiting) : 0;
  }
  /// Waits until the bytes received and not yet read stay the same for 100 ms (within the
  /// limit): what the server sent has all arrived.
  bool WaitUntilSettled(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int last = -1;
    while (std::chrono::steady_clock::now() < deadline) {
      int waiting = 0;
      if (::ioctl(m_fd->Get(), FIONREAD, &waiting) != 0) return false;
      if (waiting == last) return true;
      last = waiting;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  /// The next line without its CRLF; nothing at the end of the stream or after the limit.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const size_t end = m_buffer.find("\r\n");
      if (end != std::string::npos) {
        std::string line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 2);
        return line;
      }
      if (!Receive(deadline)) return std::nullopt;
    }
  }
  /// One command, its answer.
  std::optional<std::string> Ask(std::string_view line) {
    if (!Send(line)) return std::nullopt;
    return ReadLine();
  }
  /// True once the server ended the connection (within the limit); what came before stays in
  /// Buffer().
  bool SeesEnd(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (Receive(deadline)) {
    }
    return m_bEnded;
  }
  void Close() { m_fd.reset(); }
  const std::string& Buffer() const { return m_buffer; }

 private:
  bool Receive(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    std::vector<platform::PollEntry> entries = {{.fd = m_fd->Get(), .wantRead = true}};
    std::error_code error;
    if (platform::WaitForEvents(entries, static_cast<int>(left.count()), error) <= 0) return false;
    char chunk[65536];
    const auto got = platform::ReceiveSome(m_fd->Get(), chunk, sizeof chunk, error);
    if (!got || *got == 0) {
      m_bEnded = true;
      return false;
    }
    m_buffer.append(chunk, *got);
    return true;
  }

  std::unique_ptr<platform::UniqueFd> m_fd;
  std::string m_buffer;
  bool m_bEnded = false;
};

}  // namespace detection_test
