#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>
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

// A program's error output comes back with its exit code, cut at the bound given; a program that
// writes far more than the pipe holds still ends; one that cannot start gives the error number.
TEST(SpawnProcessReadingErrors, TheProgramsErrorOutputAndExitCode) {
  struct Case {
    const char* script;
    size_t maxErrors;
    const char* errors;
    int exitCode;
    const char* why;
  };
  const Case kCases[] = {
      {"echo 'lp: The printer or class does not exist.' >&2; echo 'out'; exit 1", 4096,
       "lp: The printer or class does not exist.\n", 1, "a refusal in its words"},
      {"exit 0", 4096, "", 0, "a silent success"},
      {"head -c 200000 /dev/zero | tr '\\0' x >&2; exit 3", 5, "xxxxx", 3,
       "far more than a pipe holds, kept to the bound"},
      {"kill -TERM $$", 4096, "", 128 + 15, "ended by a signal"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    std::string errors = "left from before";
    int exitCode = -1;
    EXPECT_EQ(
        platform::SpawnProcessReadingErrors({"sh", "-c", c.script}, errors, &exitCode, c.maxErrors),
        0);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(exitCode, c.exitCode);
  }
  std::string errors;
  EXPECT_EQ(platform::SpawnProcessReadingErrors({"/nonexistent/lp"}, errors), ENOENT);
  EXPECT_EQ(errors, "");
}

}  // namespace
