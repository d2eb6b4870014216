#pragma once

// A result monitor connected to the program's result server over loopback, reading and dropping
// what it gets on a thread of its own.

#include <cstdint>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/sockets.h"

namespace bench {

class DrainingMonitor {
 public:
  explicit DrainingMonitor(uint16_t port) {
    std::error_code error;
    m_fd = platform::UniqueFd(platform::ConnectTcpLoopback(port, error));
    m_reader = std::jthread([this](std::stop_token stop) {
      char chunk[65536];
      while (!stop.stop_requested()) {
        std::vector<platform::PollEntry> entries = {{.fd = m_fd.Get(), .wantRead = true}};
        std::error_code e;
        if (platform::WaitForEvents(entries, 100, e) <= 0) continue;
        const auto got = platform::ReceiveSome(m_fd.Get(), chunk, sizeof chunk, e);
        if (!got || *got == 0) return;
      }
    });
  }

 private:
  platform::UniqueFd m_fd;
  std::jthread m_reader;  // last: joins before the socket closes
};

}  // namespace bench
