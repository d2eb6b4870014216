#include "platform/process.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The first write to each page the heap hands out costs a fault; a copy taken while the
// competition is held makes thousands of small allocations. After a prepared heap, they land on
// pages written already: a fresh thread (a heap of its own) counts the faults its allocations
// cost with the room prepared and without, and with the room prepared and a trim of the heaps
// asked by another thread in between (the background export gives its memory back while a save
// copies the competition).
TEST(PreparedHeap, SmallAllocationsAfterItFindTheirPagesWritten) {
  constexpr size_t kBytes = 8 << 20;
  constexpr size_t kPiece = 200;
  const auto faults = [](bool prepared, bool trimmedBetween) {
    long counted = 0;
    std::thread([&] {
      std::optional<platform::PreparedHeap> room;
      if (prepared) room.emplace(kBytes + (64 << 10));
      if (trimmedBetween) std::thread(&platform::ReleaseFreeMemory).join();
      std::vector<char*> pieces;
      pieces.reserve(kBytes / kPiece);
      rusage before{};
      getrusage(RUSAGE_THREAD, &before);
      for (size_t taken = 0; taken + kPiece <= kBytes; taken += kPiece) {
        pieces.push_back(static_cast<char*>(std::malloc(kPiece)));
        std::memset(pieces.back(), 1, kPiece);
      }
      rusage after{};
      getrusage(RUSAGE_THREAD, &after);
      counted = after.ru_minflt - before.ru_minflt;
      for (char* piece : pieces) std::free(piece);
    }).join();
    return counted;
  };
  const long without = faults(false, false);
  const long with = faults(true, false);
  const long trimmed = faults(true, true);
  EXPECT_GT(without, 500) << "8 MB of new pages without";
  EXPECT_LT(with, without / 10);
  EXPECT_LT(trimmed, without / 10) << "the room is kept through another thread's trim";
}
#endif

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

// A program started in a folder runs there, this program's own folder unchanged; a folder that
// is not there is a failed start.
TEST(SpawnProcessIn, RunsTheProgramInTheFolder) {
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  int exitCode = -1;
  EXPECT_EQ(platform::SpawnProcessIn({"sh", "-c", "test \"$(pwd -P)\" = \"$1\"", "sh",
                                      std::filesystem::canonical(folder).string()},
                                     folder.string(), true, &exitCode),
            0);
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_NE(platform::SpawnProcessIn({"true"}, "/nonexistent/folder", true), 0);
}

}  // namespace
