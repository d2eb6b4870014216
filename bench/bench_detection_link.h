#pragma once

// The detection link as the timing programs use it, seen from a client on loopback: the
// "AddDozClock" line of a passing, a client connection that counts its answers, and the steady
// client sending 600 lines per second with the time from each line to its answer.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench_competition.h"
#include "platform/files.h"
#include "platform/sockets.h"

namespace bench {

using Clock = std::chrono::steady_clock;

/// The detection road of a timing program: a passing of a runner of the bench competition at a
/// detector.
inline std::string DetectionLine(int64_t n) {
  static const char* kDetectors[] = {"S", "I1", "I2", "A"};
  const int bib = static_cast<int>(n % kRunners) + 1;
  const char* detector = kDetectors[(n / kRunners) % 4];
  const int seconds = 9 * 3600 + static_cast<int>(n % 36000);
  char line[128];
  std::snprintf(line, sizeof line, "AddDozClock(%04d\t%s\t%d\t01\t%02d:%02d:%02d.%02d)\r\n",
                static_cast<int>(n % 10000), detector, bib, seconds / 3600, seconds / 60 % 60,
                seconds % 60, static_cast<int>(n % 100));
  return line;
}

/// One client of the detection server; ends the program when the link fails.
class LinkClient {
 public:
  explicit LinkClient(uint16_t port) {
    std::error_code error;
    m_fd.reset(new platform::UniqueFd(platform::ConnectTcpLoopback(port, error)));
    if (m_fd->Get() < 0) {
      std::fprintf(stderr, "cannot connect: %s\n", error.message().c_str());
      std::exit(1);
    }
  }
  int Fd() const { return m_fd->Get(); }
  void Send(const std::string& bytes) {
    std::error_code error;
    if (!platform::SendAll(m_fd->Get(), bytes, error)) {
      std::fprintf(stderr, "send failed: %s\n", error.message().c_str());
      std::exit(1);
    }
  }
  /// Reads what waits (waiting up to `timeoutMs`) and returns how many answers it completed.
  int ReadAnswers(int timeoutMs) {
    std::vector<platform::PollEntry> entries = {{.fd = m_fd->Get(), .wantRead = true}};
    std::error_code error;
    if (platform::WaitForEvents(entries, timeoutMs, error) <= 0) return 0;
    char chunk[65536];
    const auto got = platform::ReceiveSome(m_fd->Get(), chunk, sizeof chunk, error);
    if (!got || *got == 0) {
      std::fprintf(stderr, "the server ended the connection\n");
      std::exit(1);
    }
    int answers = 0;
    for (size_t i = 0; i < *got; ++i) {
      if (chunk[i] == '\n') ++answers;
    }
    return answers;
  }

 private:
  std::unique_ptr<platform::UniqueFd> m_fd;
};

/// One client at a steady 600 lines per second for `lines` lines, numbered on from `next`: the
/// latencies in milliseconds, sorted. `everySecond` runs once a second on the client's thread;
/// `first` takes the latency of the first line.
inline std::vector<double> SteadyLatencies(LinkClient& client, int lines, int64_t& next,
                                           const std::function<void()>& everySecond = {},
                                           double* first = nullptr) {
  const auto period = std::chrono::nanoseconds(1000000000 / 600);
  std::deque<Clock::time_point> inFlight;
  std::vector<double> latencies;
  latencies.reserve(static_cast<size_t>(lines));
  const auto start = Clock::now();
  auto nextSecond = start + std::chrono::seconds(1);
  int sent = 0;
  while (static_cast<int>(latencies.size()) < lines) {
    if (everySecond && Clock::now() >= nextSecond) {
      everySecond();
      nextSecond += std::chrono::seconds(1);
    }
    const auto due = start + period * sent;
    if (sent < lines && Clock::now() >= due) {
      inFlight.push_back(Clock::now());
      client.Send(DetectionLine(next++));
      ++sent;
      continue;
    }
    const auto waitUntil = sent < lines ? due : Clock::now() + std::chrono::seconds(1);
    const int timeoutMs = static_cast<int>(std::max<int64_t>(
        0,
        std::chrono::duration_cast<std::chrono::milliseconds>(waitUntil - Clock::now()).count()));
    const int answers = client.ReadAnswers(timeoutMs);
    const auto now = Clock::now();
    for (int i = 0; i < answers && !inFlight.empty(); ++i) {
      latencies.push_back(
          std::chrono::duration<double, std::milli>(now - inFlight.front()).count());
      inFlight.pop_front();
    }
  }
  if (first != nullptr && !latencies.empty()) *first = latencies.front();
  std::sort(latencies.begin(), latencies.end());
  return latencies;
}

/// The value below which `percent` of the sorted values lie.
inline double Percentile(const std::vector<double>& sorted, int percent) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1, sorted.size() * static_cast<size_t>(percent) / 100)];
}

}  // namespace bench
