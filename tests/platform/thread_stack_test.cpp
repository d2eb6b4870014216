/*
 * Checks the stack size and the bytes left, on a thread with a chosen stack size and on the main
 * thread. Look runs on that thread and fills a ThreadStackSeen, which is read after the join.
 */
#include "platform/thread_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <optional>

namespace {

// Bytes left, asked `levels` frames deeper, each frame holding 4 KB.
[[gnu::noinline]] std::optional<size_t> LeftBelow(int levels) {
  // Volatile, and read again after the deeper call, so that the compiler can neither drop the
  // frame nor turn the recursion into a jump.
  volatile char frame[4096];
  std::memset(const_cast<char*>(frame), levels, sizeof frame);
  if (levels == 0) return platform::StackBytesLeft();
  const std::optional<size_t> left = LeftBelow(levels - 1);
  return frame[0] == levels ? left : std::nullopt;
}

struct ThreadStackSeen {
  std::optional<size_t> size;
  std::optional<size_t> leftHere;
  std::optional<size_t> leftDeeper;
};

void* Look(void* out) {
  ThreadStackSeen& seen = *static_cast<ThreadStackSeen*>(out);
  seen.size = platform::StackSize();
  seen.leftHere = LeftBelow(0);
  seen.leftDeeper = LeftBelow(16);
  return nullptr;
}

}  // namespace

TEST(StackBytesLeft, FollowsTheThreadsOwnStack) {
  constexpr size_t kStack = 1024 * 1024;
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, kStack), 0);
  ThreadStackSeen seen;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, &Look, &seen), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attr);

  ASSERT_TRUE(seen.size && seen.leftHere && seen.leftDeeper);
  EXPECT_GE(*seen.size, kStack);
  EXPECT_GT(*seen.leftHere, 0u);
  EXPECT_LT(*seen.leftHere, *seen.size);
  // Sixteen frames of 4 KB lie between the two questions.
  EXPECT_GE(*seen.leftHere - *seen.leftDeeper, 16u * 4096u);
  // Twice the frames' 64 KB leaves room for saved registers and alignment, yet catches a figure
  // that is far off.
  EXPECT_LT(*seen.leftHere - *seen.leftDeeper, 32u * 4096u);

  // The main thread knows its stack too.
  ASSERT_TRUE(platform::StackBytesLeft().has_value());
  EXPECT_LT(*platform::StackBytesLeft(), *platform::StackSize());
}
