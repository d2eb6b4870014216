#pragma once

// rimbo32's detection server in a process of its own (detection_server_host), for the tests of
// the timing program's link.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace timer_test {

// rimbo32's detection server, started from a competition file.
class Host {
 public:
  Host(const std::filesystem::path& zel, const std::filesystem::path& dataRoot, int port,
       std::vector<std::string> extra = {}) {
    int out[2];
    if (::pipe(out) != 0) return;
    std::vector<std::string> args = {DETECTION_SERVER_HOST, zel.string(), std::to_string(port)};
    args.insert(args.end(), extra.begin(), extra.end());
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      ::setenv("RIMBO_DATA_ROOT", dataRoot.c_str(), 1);
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    m_out = out[0];
    const std::string first = ReadLine();
    if (first.rfind("port ", 0) == 0) m_port = std::atoi(first.c_str() + 5);
  }
  ~Host() {
    if (m_pid > 0 && !m_ended) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) ::close(m_out);
  }
  int Port() const { return m_port; }
  void Signal(int signal) { ::kill(m_pid, signal); }
  /// Stops the host and waits until every one of its threads stands still.
  void Stop() {
    ::kill(m_pid, SIGSTOP);
    int status = 0;
    ::waitpid(m_pid, &status, WUNTRACED);
  }
  /// Waits for the end; the exit code (-1 when killed).
  int Wait() {
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_ended = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  /// Ends the host (SIGTERM: it saves) and reads its printout: the passings by bib, each bib's
  /// times in the order the competition holds them (a passing at another detector than 31 as
  /// "detector time"), and the commands it processed (into `commands` when given). ExitCode
  /// tells how it ended.
  std::map<int32_t, std::vector<std::string>> Passings(int64_t* commands = nullptr) {
    Signal(SIGTERM);
    const std::string text = Rest();
    m_exitCode = Wait();
    std::map<int32_t, std::vector<std::string>> passings;
    std::istringstream lines(text);
    std::string word, detector, time;
    int32_t bib = 0;
    while (lines >> word) {
      if (word == "commands" && commands) lines >> *commands;
      if (word != "passing") continue;
      lines >> bib >> detector >> time;
      passings[bib].push_back(detector == "31" ? time : detector + " " + time);
    }
    return passings;
  }
  int ExitCode() const { return m_exitCode; }

  /// What the host printed after its port, up to its end.
  std::string Rest() {
    std::string text;
    char block[4096];
    ssize_t n;
    while ((n = ::read(m_out, block, sizeof block)) > 0) text.append(block, static_cast<size_t>(n));
    return text;
  }

 private:
  std::string ReadLine() {
    std::string line;
    char c;
    while (::read(m_out, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  pid_t m_pid = -1;
  int m_out = -1;
  int m_port = 0;
  bool m_ended = false;
  int m_exitCode = -1;
};

}  // namespace timer_test
