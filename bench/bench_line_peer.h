#pragma once
// A peer on loopback that reads the lines of the one connection it accepts and keeps the time
// each whole line came: the far end of the timing program's link in the benches.

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/sockets.h"

namespace bench_line_peer {

using Clock = std::chrono::steady_clock;

// Reads the lines of the one connection it accepts; the time each whole line came.
class Peer {
 public:
  Peer() {
    std::error_code error;
    m_listen = platform::ListenTcp(0, error);
    m_port = platform::GetLocalPort(m_listen);
    m_thread = std::thread([this] { Serve(); });
  }
  ~Peer() {
    platform::ShutdownSocket(m_listen);
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listen);
  }
  int Port() const { return m_port; }
  size_t Count() const { return m_count.load(std::memory_order_acquire); }
  Clock::time_point At(size_t line) {
    std::lock_guard lock(m_mutex);
    return m_times.at(line);
  }

 private:
  void Serve() {
    std::error_code error;
    platform::UniqueFd fd(platform::AcceptTcp(m_listen, false, error));
    if (fd.Get() < 0) return;
    char block[4096];
    for (;;) {
      const ssize_t n = ::recv(fd.Get(), block, sizeof block, 0);
      if (n <= 0) return;
      const auto now = Clock::now();
      for (ssize_t i = 0; i < n; ++i) {
        if (block[i] != '\n') continue;
        {
          std::lock_guard lock(m_mutex);
          m_times.push_back(now);
        }
        m_count.fetch_add(1, std::memory_order_release);
      }
    }
  }

  int m_listen = -1;
  int m_port = 0;
  std::mutex m_mutex;
  std::vector<Clock::time_point> m_times;
  std::atomic<size_t> m_count{0};
  std::thread m_thread;
};

}  // namespace bench_line_peer
