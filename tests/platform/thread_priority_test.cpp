/*
 * Checks that a priority change stays with the thread that asks for it, using short-lived threads
 * so that the test's own thread keeps its value.
 */
#include "platform/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace {

// Linux keeps a nice value per thread, so the thread id is passed where a process id is usual.
int CurrentThreadNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

}  // namespace

TEST(SetCurrentThreadPriority, ChangesTheCallingThreadOnly) {
  const int before = CurrentThreadNice();
  bool lowered = false;
  int niceInside = 0;
  std::thread([&] {
    lowered = platform::SetCurrentThreadPriority(platform::ThreadPriority::Lowest);
    niceInside = CurrentThreadNice();
  }).join();
  EXPECT_TRUE(lowered) << "lowering a priority needs no rights";
  // A higher nice value is a lower priority; 19 is the limit, so 18 would give 19.
  EXPECT_EQ(niceInside, std::min(before + 2, 19));
  EXPECT_EQ(CurrentThreadNice(), before);

  // Raising needs rights most users lack: refused or granted, the thread goes on.
  std::thread([&] {
    const bool raised = platform::SetCurrentThreadPriority(platform::ThreadPriority::Highest);
    EXPECT_EQ(CurrentThreadNice(), raised ? std::max(before - 5, -20) : before);
  }).join();
}
