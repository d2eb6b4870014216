#include "platform/signal_watcher.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the watcher's reaction saw, for the test's thread to wait on.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> signals;
  std::vector<std::thread::id> threads;
  bool release = true;
  int running = 0;
  int mostAtOnce = 0;

  void React(int signal) {
    std::unique_lock lock(mutex);
    mostAtOnce = std::max(mostAtOnce, ++running);
    signals.push_back(signal);
    threads.push_back(std::this_thread::get_id());
    changed.notify_all();
    changed.wait_for(lock, 10s, [&] { return release; });
    --running;
  }
  bool WaitFor(size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return signals.size() >= count; });
  }
  void Release() {
    {
      std::scoped_lock lock(mutex);
      release = true;
    }
    changed.notify_all();
  }
};

}  // namespace

// The process is sent each signal while the thread that started the watcher is held up: the
// reaction runs all the same, on the watcher's thread, and the process lives on.
TEST(SignalWatcher, ServesEachSignalOnItsOwnThreadWhileTheCallerIsBusy) {
  Seen seen;
  platform::SignalWatcher watcher;
  ASSERT_TRUE(watcher.Start({SIGTERM, SIGINT, SIGHUP}, [&](int s) { seen.React(s); }));
  const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    SCOPED_TRACE(kSignals[i]);
    ASSERT_EQ(kill(getpid(), kSignals[i]), 0);
    // This thread does nothing but wait: it never serves the signal itself.
    ASSERT_TRUE(seen.WaitFor(i + 1));
    EXPECT_EQ(seen.signals[i], kSignals[i]);
    EXPECT_NE(seen.threads[i], std::this_thread::get_id());
  }
}

// A signal that comes while the reaction of the first one runs (a copy being written) neither
// ends the process nor interrupts it: it is served once that reaction has returned.
TEST(SignalWatcher, ASignalDuringTheReactionWaitsForIt) {
  Seen seen;
  seen.release = false;
  platform::SignalWatcher watcher;
  ASSERT_TRUE(watcher.Start({SIGTERM}, [&](int s) { seen.React(s); }));
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  ASSERT_TRUE(seen.WaitFor(1));
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  {
    std::unique_lock lock(seen.mutex);
    EXPECT_FALSE(seen.changed.wait_for(lock, 200ms, [&] { return seen.signals.size() > 1; }))
        << "a second reaction ran beside the first";
  }
  seen.Release();
  ASSERT_TRUE(seen.WaitFor(2));
  EXPECT_EQ(seen.mostAtOnce, 1);
}

// One watcher serves the process at a time; once stopped, each signal does again what it did
// before (here: ignored), and another watcher may start.
TEST(SignalWatcher, StopGivesTheSignalsBackWhatTheyDid) {
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGHUP, &ignored, &before), 0);
  {
    platform::SignalWatcher first;
    ASSERT_TRUE(first.Start({SIGHUP}, [](int) {}));
    EXPECT_TRUE(first.IsWatching());
    platform::SignalWatcher second;
    EXPECT_FALSE(second.Start({SIGHUP}, [](int) {}));
    EXPECT_FALSE(second.IsWatching());
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGHUP, nullptr, &now), 0);
    EXPECT_NE(now.sa_handler, SIG_IGN);
    first.Stop();
    ASSERT_EQ(sigaction(SIGHUP, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    EXPECT_TRUE(second.Start({SIGHUP}, [](int) {}));
  }
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGHUP, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ASSERT_EQ(sigaction(SIGHUP, &before, nullptr), 0);
}
