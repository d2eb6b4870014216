#pragma once

// A timing program on the detection link at a steady 600 lines a second, on a thread of its own
// that reads every answer too: each line's time from its sending to its answer, and the answers
// counted by kind. The benches that watch the link beside a window use it.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/sockets.h"

namespace bench {

class SteadyLink {
 public:
  using Clock = std::chrono::steady_clock;
  /// The line numbered n, its "\r\n" included.
  using LineMaker = std::function<std::string(int64_t)>;
  /// When the line numbered n is due, from the first line; none: one every 1/600 s.
  using Schedule = std::function<Clock::duration(int64_t)>;

  SteadyLink(uint16_t port, LineMaker line, Schedule schedule = {})
      : m_port(port), m_line(std::move(line)), m_schedule(std::move(schedule)) {
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
  }

  /// The latencies in milliseconds of the lines sent from `from` to `to`, sorted; a line still
  /// unanswered counts as waiting until now.
  std::vector<double> SentBetween(Clock::time_point from, Clock::time_point to) const {
    std::lock_guard lock(m_mutex);
    std::vector<double> out;
    for (const auto& [sent, ms] : m_answered) {
      if (sent >= from && sent <= to) out.push_back(ms);
    }
    for (const Clock::time_point sent : m_waiting) {
      if (sent >= from && sent <= to) out.push_back(Ms(Clock::now() - sent));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  /// Whether every line sent before `t` is answered (or the link failed).
  bool AnsweredUpTo(Clock::time_point t) const {
    std::lock_guard lock(m_mutex);
    return !m_error.empty() || m_waiting.empty() || m_waiting.front() > t;
  }
  /// How the answers went: results (a runner's line), information and errors, and why the link
  /// failed if it did.
  std::string Kinds() const {
    std::lock_guard lock(m_mutex);
    return std::to_string(m_results) + " results, " + std::to_string(m_infos) + " NFO, " +
           std::to_string(m_errors) + " ERR" +
           (m_firstError.empty() ? "" : " (the first: " + m_firstError + ")") +
           (m_error.empty() ? "" : " (" + m_error + ")");
  }
  /// Every line sent and answered: the count and the latencies' p50, p99 and max.
  void Report() const {
    std::vector<double> sorted;
    std::string error;
    int64_t sent = 0;
    {
      std::lock_guard lock(m_mutex);
      for (const auto& answered : m_answered) sorted.push_back(answered.second);
      error = m_error;
      sent = m_sent;
    }
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) {
      return sorted.empty() ? 0.0 : sorted[static_cast<size_t>(q * (sorted.size() - 1))];
    };
    std::printf("  link: %lld lines sent, %zu answered, latency p50 %.2f ms, p99 %.2f ms, max "
                "%.1f ms%s\n",
                static_cast<long long>(sent), sorted.size(), at(0.5), at(0.99),
                sorted.empty() ? 0.0 : sorted.back(), error.empty() ? "" : (" (" + error + ")").c_str());
  }
  void Stop() {
    m_thread.request_stop();
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  static double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

  void Fail(std::string why) {
    std::lock_guard lock(m_mutex);
    m_error = std::move(why);
  }
  void Run(std::stop_token stop) {
    std::error_code error;
    platform::UniqueFd fd(platform::ConnectTcpLoopback(m_port, error));
    if (fd.Get() < 0) {
      Fail("no connection: " + error.message());
      return;
    }
    const auto period = std::chrono::nanoseconds(1000000000 / 600);
    const Clock::time_point start = Clock::now();
    int64_t sent = 0;
    std::string partial;
    while (!stop.stop_requested()) {
      const Clock::time_point due = start + (m_schedule ? m_schedule(sent) : period * sent);
      if (Clock::now() >= due) {
        {
          std::lock_guard lock(m_mutex);
          m_waiting.push_back(Clock::now());
        }
        if (!platform::SendAll(fd.Get(), m_line(sent), error)) {
          Fail("send failed: " + error.message());
          return;
        }
        ++sent;
        std::lock_guard lock(m_mutex);
        m_sent = sent;
        continue;
      }
      const int waitMs = static_cast<int>(std::max<int64_t>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count()));
      std::vector<platform::PollEntry> entries = {{.fd = fd.Get(), .wantRead = true}};
      if (platform::WaitForEvents(entries, waitMs, error) <= 0) continue;
      char chunk[65536];
      const auto got = platform::ReceiveSome(fd.Get(), chunk, sizeof chunk, error);
      if (!got || *got == 0) {
        Fail("the program ended the connection");
        return;
      }
      const Clock::time_point now = Clock::now();
      std::lock_guard lock(m_mutex);
      for (size_t i = 0; i < *got; ++i) {
        if (chunk[i] != '\n') {
          partial += chunk[i];
          continue;
        }
        if (partial.rfind("ERR:", 0) == 0) {
          if (m_errors++ == 0) m_firstError = partial.substr(0, partial.find_last_not_of('\r') + 1);
        } else if (partial.rfind("NFO:", 0) == 0) {
          ++m_infos;
        } else {
          ++m_results;
        }
        partial.clear();
        if (m_waiting.empty()) continue;
        m_answered.emplace_back(m_waiting.front(), Ms(now - m_waiting.front()));
        m_waiting.pop_front();
      }
    }
  }

  uint16_t m_port;
  LineMaker m_line;
  Schedule m_schedule;
  mutable std::mutex m_mutex;  // what follows, read by the bench's other threads
  int64_t m_sent = 0;
  std::string m_firstError;  // the first "ERR:" answer, to tell why the lines were refused
  std::vector<std::pair<Clock::time_point, double>> m_answered;  // each line: sent, latency
  std::deque<Clock::time_point> m_waiting;                       // the lines not answered yet
  size_t m_results = 0, m_infos = 0, m_errors = 0;
  std::string m_error;
  std::jthread m_thread;  // last: joins before the members it uses go
};

}  // namespace bench
