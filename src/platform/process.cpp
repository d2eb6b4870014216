#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// The pipe's size the standard guarantees on Linux (and the default one).
constexpr size_t kMaxInput = 65536;

int Spawn(const std::vector<std::string>& argv, bool wait, int* exitCode, const UniqueFd* input) {
  if (exitCode) *exitCode = 0;
  if (argv.empty() || argv[0].empty()) return EINVAL;
  ReapFinishedChildren();
  std::vector<std::string> native;
  native.reserve(argv.size());
  for (const std::string& arg : argv) native.push_back(Cp1252ToUtf8(arg));
  std::vector<char*> args;
  for (std::string& arg : native) args.push_back(arg.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) posix_spawn_file_actions_adddup2(&actions, input->Get(), STDIN_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return rc;
  if (!wait) {
    std::scoped_lock lock(g_childrenMutex);
    g_children.push_back(pid);
    return 0;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  if (exitCode) {
    if (WIFEXITED(status))
      *exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      *exitCode = 128 + WTERMSIG(status);
  }
  return 0;
}

}  // namespace

int SpawnProcess(const std::vector<std::string>& argv, bool wait, int* exitCode) {
  return Spawn(argv, wait, exitCode, nullptr);
}

int SpawnProcessWithInput(const std::vector<std::string>& argv, std::string_view input,
                          int* exitCode) {
  if (exitCode) *exitCode = 0;
  if (input.size() > kMaxInput) return E2BIG;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  UniqueFd readEnd(fds[0]);
  {
    // The whole input fits in the pipe: written before the start, it can never block on a
    // program that does not read it, nor raise SIGPIPE on one that ended.
    UniqueFd writeEnd(fds[1]);
    (void)fcntl(writeEnd.Get(), F_SETPIPE_SZ, static_cast<int>(kMaxInput));
    if (fcntl(writeEnd.Get(), F_SETFL, O_NONBLOCK) != 0) return errno;
    while (!input.empty()) {
      const ssize_t n = write(writeEnd.Get(), input.data(), input.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno == EAGAIN ? E2BIG : errno;
      input.remove_prefix(static_cast<size_t>(n));
    }
  }
  return Spawn(argv, true, exitCode, &readEnd);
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
