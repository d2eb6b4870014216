/*
 * Starts a program with posix_spawnp and blocks the calling thread until it ends, folding exit
 * status and signal death into one number.
 */
#include "platform/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace platform {

namespace {

// posix_spawn attributes and file actions are C objects with destroy functions.
struct SpawnActions {
  // Copying is disabled below because a copy would destroy the same C object twice.
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

}  // namespace

std::optional<int> RunAndWait(const std::vector<std::string>& argv, std::error_code* error) {
  if (argv.empty()) {
    if (error) *error = std::make_error_code(std::errc::invalid_argument);
    return std::nullopt;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers refer to the caller's strings, which outlive the call; the cast only satisfies
  // the C signature.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  SpawnActions fa;
  posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa.actions, 2, "/dev/null", O_WRONLY, 0);

  pid_t pid = 0;
  // posix_spawnp returns the error number itself instead of setting errno.
  const int rc = posix_spawnp(&pid, args[0], &fa.actions, nullptr, args.data(), environ);
  if (rc != 0) {
    if (error) *error = std::error_code(rc, std::generic_category());
    return std::nullopt;
  }
  int status = 0;
  // A signal may interrupt the wait while the child still runs, so EINTR waits again.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      if (error) *error = std::error_code(errno, std::generic_category());
      return std::nullopt;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by signal 9 yields 137, the same number as a plain exit with status 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace platform
