#include "platform/process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The allocator's setting is added to what the environment already asks, once.
TEST(HugePageTunables, AddedOnceBesideOtherSettings) {
  struct Case {
    const char* current;
    const char* expected;
  };
  const Case kCases[] = {
      {"", "glibc.malloc.hugetlb=1"},
      {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      {"glibc.malloc.hugetlb=0", ""},
      {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.current);
    EXPECT_EQ(platform::HugePageTunables(c.current), c.expected);
  }
}

}  // namespace
