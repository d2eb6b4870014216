#include "platform/signal_watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace platform {

namespace {

// The writing end of the pipe of the watcher that serves the process; -1 when none does. The
// handler reads it, so it is a lock-free atomic.
std::atomic<int> g_pipeIn{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// The byte that asks the watcher's thread to end: no signal has the number 0.
constexpr unsigned char kStopByte = 0;

extern "C" void OnWatchedSignal(int signal) {
  // Only what a handler may do: write(2), errno kept for the interrupted code.
  const int savedErrno = errno;
  const int fd = g_pipeIn.load();
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe drops the byte: the thread has signals enough to read already.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

struct SignalWatcher::State {
  UniqueFd pipeOut;
  UniqueFd pipeIn;
  std::vector<std::pair<int, struct sigaction>> previous;
  Reaction reaction;
  std::atomic<bool> stopping{false};
  // Last: it ends before what it reads.
  std::jthread thread;

  void Run() noexcept {
    for (;;) {
      unsigned char byte = kStopByte;
      const ssize_t got = ::read(pipeOut.Get(), &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got != 1 || byte == kStopByte || stopping.load()) return;
      try {
        reaction(byte);
      } catch (const std::exception&) {
        // The reaction tells its own failures; the next signal is served all the same.
      }
    }
  }
};

SignalWatcher::SignalWatcher() = default;

SignalWatcher::~SignalWatcher() { Stop(); }

bool SignalWatcher::IsWatching() const { return m_state != nullptr; }

bool SignalWatcher::Start(std::initializer_list<int> signals, Reaction reaction) {
  if (m_state || g_pipeIn.load() >= 0) return false;
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  auto state = std::make_unique<State>();
  state->pipeOut = UniqueFd(fds[0]);
  state->pipeIn = UniqueFd(fds[1]);
  // The handler never waits on a full pipe.
  if (::fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0) return false;
  state->reaction = std::move(reaction);
  try {
    state->thread = std::jthread([s = state.get()] { s->Run(); });
  } catch (const std::exception&) {
    return false;
  }
  g_pipeIn.store(fds[1]);
  struct sigaction action {};
  action.sa_handler = &OnWatchedSignal;
  // Interrupted system calls of the other threads go on; the watched signals do not interrupt
  // each other's handler.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : signals) sigaddset(&action.sa_mask, signal);
  for (const int signal : signals) {
    struct sigaction before {};
    if (::sigaction(signal, &action, &before) == 0) state->previous.emplace_back(signal, before);
  }
  m_state = std::move(state);
  return true;
}

void SignalWatcher::Stop() {
  if (!m_state) return;
  for (const auto& [signal, before] : m_state->previous) ::sigaction(signal, &before, nullptr);
  g_pipeIn.store(-1);
  m_state->stopping.store(true);
  // Wakes the thread up if it waits for a signal; a full pipe wakes it all the same.
  const unsigned char stop = kStopByte;
  while (::write(m_state->pipeIn.Get(), &stop, 1) < 0 && errno == EINTR) {
  }
  if (m_state->thread.joinable()) m_state->thread.join();
  m_state.reset();
}

}  // namespace platform
