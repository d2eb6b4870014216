#include "platform/process.h"

#include <spawn.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

#include "platform/encoding.h"
#include "platform/files.h"

extern char** environ;

namespace platform {

namespace {

// Children started without waiting are reaped at the next start, so none stays a zombie.
std::mutex g_childrenMutex;
std::vector<pid_t> g_children;

void ReapFinishedChildren() {
  std::scoped_lock lock(g_childrenMutex);
  std::erase_if(g_children, [](pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) != 0;
  });
}

// Starts the program of argv (Windows-1252 texts, UTF-8 for the system); 0 or the error number.
int Start(const std::vector<std::string>& argv, pid_t& pid) {
  if (argv.empty() || argv[0].empty()) return EINVAL;
  std::vector<std::string> native;
  native.reserve(argv.size());
  for (const std::string& arg : argv) native.push_back(Cp1252ToUtf8(arg));
  std::vector<char*> args;
  for (std::string& arg : native) args.push_back(arg.data());
  args.push_back(nullptr);
  return posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
}

int StatusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
}

}  // namespace

int SpawnProcess(const std::vector<std::string>& argv, bool wait, int* exitCode) {
  if (exitCode) *exitCode = 0;
  ReapFinishedChildren();
  pid_t pid = 0;
  if (const int rc = Start(argv, pid); rc != 0) return rc;
  if (!wait) {
    std::scoped_lock lock(g_childrenMutex);
    g_children.push_back(pid);
    return 0;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  if (exitCode) *exitCode = StatusCode(status);
  return 0;
}

int RunProcessWatched(const std::vector<std::string>& argv, const std::function<bool()>& keepGoing,
                      int everyMs, int* exitCode, bool* stopped) {
  if (exitCode) *exitCode = 0;
  if (stopped) *stopped = false;
  pid_t pid = 0;
  if (const int rc = Start(argv, pid); rc != 0) return rc;
  // The end of the program wakes the wait at once; the question is asked between times.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      if (poll(&p, 1, everyMs) > 0) break;
    } else {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) != 0) {
        if (exitCode) *exitCode = StatusCode(status);
        return 0;
      }
      usleep(static_cast<useconds_t>(everyMs) * 1000);
    }
    if (!keepGoing()) {
      kill(pid, SIGKILL);
      if (stopped) *stopped = true;
      break;
    }
  }
  if (pidfd >= 0) close(pidfd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  if (exitCode) *exitCode = StatusCode(status);
  return 0;
}

int OpenWithDefaultApp(const std::string& target) {
  return SpawnProcess({"xdg-open", target}, false);
}

int OpenInTextEditor(const std::string& path) {
  std::vector<std::string> argv;
  if (auto visual = GetEnvText("VISUAL")) {
    size_t pos = 0;
    while (pos < visual->size()) {
      const size_t start = visual->find_first_not_of(" \t", pos);
      if (start == std::string::npos) break;
      const size_t end = visual->find_first_of(" \t", start);
      argv.push_back(visual->substr(start, end - start));
      pos = end == std::string::npos ? visual->size() : end;
    }
  }
  if (argv.empty()) return OpenWithDefaultApp(path);
  argv.push_back(path);
  return SpawnProcess(argv, false);
}

}  // namespace platform
