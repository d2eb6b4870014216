#include "platform/process.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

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

// Starts the program of argv (Windows-1252 texts, UTF-8 for the system), reading `input` as its
// standard input and writing its error output to `errors`, when given; 0 or the error number.
int Start(const std::vector<std::string>& argv, pid_t& pid, const UniqueFd* input = nullptr,
          const UniqueFd* errors = nullptr, const std::string* folder = nullptr) {
  if (argv.empty() || argv[0].empty()) return EINVAL;
  std::vector<std::string> native;
  native.reserve(argv.size());
  for (const std::string& arg : argv) native.push_back(Cp1252ToUtf8(arg));
  std::vector<char*> args;
  for (std::string& arg : native) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) posix_spawn_file_actions_adddup2(&actions, input->Get(), STDIN_FILENO);
  if (errors) posix_spawn_file_actions_adddup2(&actions, errors->Get(), STDERR_FILENO);
  if (folder) posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

// The pipe's size the standard guarantees on Linux (and the default one).
constexpr size_t kMaxInput = 65536;

// A pipe already holding the whole of `input`, its read end in `readFd` (-1 on failure); 0 or
// the error number.
// Written before the program starts, the input can never block on a program that does not
// read it, nor raise SIGPIPE on one that ended.
int MakeInputPipe(std::string_view input, int& readFd) {
  readFd = -1;
  if (input.size() > kMaxInput) return E2BIG;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  UniqueFd readEnd(fds[0]);
  UniqueFd writeEnd(fds[1]);
  (void)fcntl(writeEnd.Get(), F_SETPIPE_SZ, static_cast<int>(kMaxInput));
  if (fcntl(writeEnd.Get(), F_SETFL, O_NONBLOCK) != 0) return errno;
  while (!input.empty()) {
    const ssize_t n = write(writeEnd.Get(), input.data(), input.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN ? E2BIG : errno;
    input.remove_prefix(static_cast<size_t>(n));
  }
  readFd = readEnd.Release();
  return 0;
}


int StatusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
}

}  // namespace

int SpawnProcess(const std::vector<std::string>& argv, bool wait, int* exitCode) {
  return SpawnProcessIn(argv, {}, wait, exitCode);
}

int SpawnProcessIn(const std::vector<std::string>& argv, std::string_view folder, bool wait,
                   int* exitCode) {
  if (exitCode) *exitCode = 0;
  ReapFinishedChildren();
  pid_t pid = 0;
  const std::string nativeFolder = Cp1252ToUtf8(folder);
  if (const int rc = Start(argv, pid, nullptr, nullptr, folder.empty() ? nullptr : &nativeFolder);
      rc != 0) {
    return rc;
  }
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

int SpawnProcessWithInput(const std::vector<std::string>& argv, std::string_view input,
                          int* exitCode) {
  if (exitCode) *exitCode = 0;
  int readFd = -1;
  if (const int rc = MakeInputPipe(input, readFd); rc != 0) return rc;
  UniqueFd readEnd(readFd);
  ReapFinishedChildren();
  pid_t pid = 0;
  if (const int rc = Start(argv, pid, &readEnd); rc != 0) return rc;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  if (exitCode) *exitCode = StatusCode(status);
  return 0;
}

int SpawnProcessReadingErrors(const std::vector<std::string>& argv, std::string& errors,
                              int* exitCode, size_t maxErrors) {
  errors.clear();
  if (exitCode) *exitCode = 0;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  UniqueFd readEnd(fds[0]);
  ReapFinishedChildren();
  pid_t pid = 0;
  {
    UniqueFd writeEnd(fds[1]);
    if (const int rc = Start(argv, pid, nullptr, &writeEnd); rc != 0) return rc;
  }  // only the program holds the write end now: its end is the pipe's end
  // Read to the end, keeping the first bytes: a program that says much never blocks on a
  // full pipe.
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(readEnd.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const size_t room = maxErrors - std::min(maxErrors, errors.size());
    errors.append(buffer, std::min(room, static_cast<size_t>(n)));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  if (exitCode) *exitCode = StatusCode(status);
  return 0;
}

int RunProcessWatched(const std::vector<std::string>& argv, const std::function<bool()>& keepGoing,
                      int everyMs, int* exitCode, bool* stopped, std::string_view input) {
  if (exitCode) *exitCode = 0;
  if (stopped) *stopped = false;
  int readFd = -1;
  if (const int rc = MakeInputPipe(input, readFd); rc != 0) return rc;
  UniqueFd readEnd(readFd);
  pid_t pid = 0;
  if (const int rc = Start(argv, pid, &readEnd); rc != 0) return rc;
  return WaitProcessWatched(pid, keepGoing, everyMs, exitCode, stopped);
}

int StartProcess(const std::vector<std::string>& argv, int& pid) {
  pid_t started = 0;
  const int rc = Start(argv, started);
  pid = rc == 0 ? static_cast<int>(started) : 0;
  return rc;
}

int WaitProcessWatched(int pid, const std::function<bool()>& keepGoing, int everyMs, int* exitCode,
                       bool* stopped) {
  if (exitCode) *exitCode = 0;
  if (stopped) *stopped = false;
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

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

std::string HugePageTunables(std::string_view current) {
  constexpr std::string_view kTunable = "glibc.malloc.hugetlb";
  if (current.find(kTunable) != std::string_view::npos) return {};
  std::string value(current);
  if (!value.empty()) value += ':';
  value += kTunable;
  value += "=1";
  return value;
}

void UseHugePagesForHeap(char** argv) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers bring allocators of their own.
  static_cast<void>(argv);
#else
  if (argv == nullptr || argv[0] == nullptr) return;
  // Only where huge pages come on request: "always" gives them anyway, "never" not at all.
  const auto mode = ReadWholeFile("/sys/kernel/mm/transparent_hugepage/enabled");
  if (!mode || mode->find("[madvise]") == std::string::npos) return;
  const char* current = std::getenv("GLIBC_TUNABLES");
  // Set once: the restarted program finds it and goes on.
  const std::string tunables = HugePageTunables(current != nullptr ? current : "");
  if (tunables.empty()) return;
  const std::string before = current != nullptr ? current : "";
  if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
  // The program's own file by its path, not "/proc/self/exe": the process keeps its name
  // ("rimbo32" in ps, top and pgrep), which the kernel takes from the file run.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) execv(self.c_str(), argv);
  // Not restarted: on as before.
  if (current != nullptr)
    setenv("GLIBC_TUNABLES", before.c_str(), 1);
  else
    unsetenv("GLIBC_TUNABLES");
#endif
}

namespace {

// The prepared rooms alive, and whether a trim asked meanwhile waits for the last of them: a trim
// hands every free page of every thread's heap back to the system, a prepared room's among them,
// and the copy it was made for would fault on each page again.
struct PreparedRooms {
  std::mutex lock;
  int32_t alive = 0;
  bool trimWaiting = false;
};

PreparedRooms& Rooms() {
  static PreparedRooms rooms;
  return rooms;
}

}  // namespace

void ReleaseFreeMemory() {
  PreparedRooms& rooms = Rooms();
  // Held through the trim: a room prepared meanwhile waits for its end, or the trim would take
  // the room's pages as they are freed into the heap.
  std::scoped_lock hold(rooms.lock);
  if (rooms.alive > 0) {
    rooms.trimWaiting = true;
    return;
  }
  static_cast<void>(malloc_trim(0));
}

PreparedHeap::PreparedHeap(size_t bytes) {
  {
    PreparedRooms& rooms = Rooms();
    std::scoped_lock hold(rooms.lock);
    ++rooms.alive;
  }
  // Blocks under the size the heap would map apart, one after the other; a small block taken
  // after them keeps their room, once freed and joined, from being the heap's top, which a
  // free gives back to the system.
  constexpr size_t kBlock = 64 * 1024;
  constexpr size_t kPage = 4096;
  std::vector<void*> blocks;
  blocks.reserve(bytes / kBlock + 1);
  for (size_t taken = 0; taken < bytes; taken += kBlock) {
    auto* block = static_cast<volatile char*>(std::malloc(kBlock));
    if (block == nullptr) break;
    for (size_t at = 0; at < kBlock; at += kPage) block[at] = 0;
    blocks.push_back(const_cast<char*>(block));
  }
  m_pGuard = std::malloc(64);
  for (void* block : blocks) std::free(block);
}

PreparedHeap::~PreparedHeap() {
  std::free(m_pGuard);
  PreparedRooms& rooms = Rooms();
  std::scoped_lock hold(rooms.lock);
  // The trim asked while rooms were alive runs once the last one is gone.
  if (--rooms.alive == 0 && rooms.trimWaiting) {
    rooms.trimWaiting = false;
    static_cast<void>(malloc_trim(0));
  }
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
