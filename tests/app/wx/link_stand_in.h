// rimbo32's detection server as a window test of Vantorix plays it, on loopback.

#pragma once

#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/sockets.h"

namespace rimbo_process_test {

// rimbo32's detection server as the test plays it: one connection at a time (a new one takes
// the place of the last), every request answered by an information line, each detection as
// told, and the bib of every detection line kept in the order received.
class LinkStandIn {
 public:
  enum class Answer {
    kTaken,        // a result line naming the bib
    kNoRace,       // ERR:102, no competition open
    kInformation,  // an information line: the answers are out of order, Vantorix connects again
    kHeld,         // none until Release
    kNextBib,      // a result line naming the next bib (a chip table's, a relay team's)
  };

  LinkStandIn() {
    std::error_code error;
    m_listen = platform::UniqueFd(platform::ListenTcp(0, error));
    m_port = platform::GetLocalPort(m_listen.Get());
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
  }
  ~LinkStandIn() {
    m_thread.request_stop();
    m_wake.Signal();
  }

  uint16_t Port() const { return m_port; }

  // How the detections received from now on are answered.
  void AnswerDetections(Answer answer) {
    std::lock_guard lock(m_mutex);
    m_answer = answer;
  }
  // The held detections answered, in order, as `answer` says.
  void Release(Answer answer) {
    std::lock_guard lock(m_mutex);
    m_release = answer;
    m_wake.Signal();
  }
  // The bibs of the detection lines received, resends included.
  std::vector<std::string> Bibs() const {
    std::lock_guard lock(m_mutex);
    return m_bibs;
  }
  size_t Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }
  size_t Connections() const {
    std::lock_guard lock(m_mutex);
    return m_connections;
  }

 private:
  static std::string Field(const std::string& line, size_t index) {
    std::istringstream fields(line.substr(line.find('(') + 1));
    std::string field;
    for (size_t i = 0; i <= index && std::getline(fields, field, '\t'); ++i) {
    }
    return field;
  }

  static std::string AnswerLine(Answer answer, const std::string& line) {
    switch (answer) {
      case Answer::kTaken: {
        const std::string bib = Field(line, 2);
        return "RES:1 07\\20261217-100000-" + bib + "\\1\\10.000\\FRA\\10 km\\1\\1\\1\\" + bib +
               "\\DURAND\\Anne\\F\\SE\\Senior\\Club\\00:42:10\\" + Field(line, 1) +
               "\\3\\\\\\\r\n";
      }
      case Answer::kNextBib: {
        const std::string bib = std::to_string(std::stoi(Field(line, 2)) + 1);
        return "RES:1 07\\20261217-100000-" + bib + "\\1\\10.000\\FRA\\10 km\\1\\1\\1\\" + bib +
               "\\DURAND\\Anne\\F\\SE\\Senior\\Club\\00:42:10\\" + Field(line, 1) +
               "\\3\\\\\\\r\n";
      }
      case Answer::kNoRace:
        return "ERR:102 \r\n";
      case Answer::kInformation:
        return "NFO:20 \r\n";
      case Answer::kHeld:
        break;
    }
    return {};
  }

  // The answers to the lines complete in `pending`, under the lock.
  std::string TakeLines(std::string& pending) {
    std::string answers;
    for (size_t lf = pending.find('\n'); lf != std::string::npos; lf = pending.find('\n')) {
      std::string line = pending.substr(0, lf);
      pending.erase(0, lf + 1);
      while (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      if (line.rfind("AddDozClock(", 0) != 0) {
        ++m_requests;
        answers += "NFO:20 \r\n";
        continue;
      }
      m_bibs.push_back(Field(line, 2));
      if (m_answer == Answer::kHeld) {
        m_held.push_back(line);
      } else {
        answers += AnswerLine(m_answer, line);
      }
    }
    return answers;
  }

  void Run(std::stop_token stop) {
    platform::UniqueFd peer;
    std::string pending;
    while (!stop.stop_requested()) {
      std::vector<platform::PollEntry> wait{{m_listen.Get(), true}, {m_wake.Fd(), true}};
      if (peer.Get() >= 0) wait.push_back({peer.Get(), true});
      std::error_code error;
      if (platform::WaitForEvents(wait, -1, error) < 0) return;
      m_wake.Clear();
      std::string answers;
      if (wait[0].readable) {
        platform::UniqueFd next(platform::AcceptTcp(m_listen.Get(), true, error));
        if (next.Get() >= 0) {
          peer = std::move(next);
          pending.clear();
          std::lock_guard lock(m_mutex);
          m_held.clear();
          ++m_connections;
        }
      } else if (wait.size() > 2 && (wait[2].readable || wait[2].failed)) {
        char block[4096];
        const auto got = platform::ReceiveSome(peer.Get(), block, sizeof block, error);
        if (!got || *got == 0) {
          if (!got && error == std::errc::resource_unavailable_try_again) continue;
          peer = platform::UniqueFd();
          continue;
        }
        pending.append(block, *got);
        std::lock_guard lock(m_mutex);
        answers = TakeLines(pending);
      }
      {
        std::lock_guard lock(m_mutex);
        if (m_release) {
          for (const std::string& line : m_held) answers += AnswerLine(*m_release, line);
          m_held.clear();
          m_release.reset();
        }
      }
      if (!answers.empty() && peer.Get() >= 0 && !platform::SendAll(peer.Get(), answers, error))
        peer = platform::UniqueFd();
    }
  }

  platform::UniqueFd m_listen;
  uint16_t m_port = 0;
  platform::WakeEvent m_wake;
  mutable std::mutex m_mutex;
  Answer m_answer = Answer::kTaken;
  std::optional<Answer> m_release;
  std::vector<std::string> m_held;
  std::vector<std::string> m_bibs;
  size_t m_requests = 0;
  size_t m_connections = 0;
  std::jthread m_thread;  // last: stopped first
};

}  // namespace rimbo_process_test
