#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>

#include "testkit/testkit.h"

// The test kit's file read, which many tests compare a program's files with: every byte, whatever
// the file's size, and what a pipe gives too.

namespace {

TEST(TestKitReadFile, GivesEveryByteOfTheFile) {
  testkit::TempDir dir;
  std::string everyByte;
  for (int i = 0; i < 200000; ++i) everyByte += static_cast<char>(i * 7 % 256);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"line ends and a nul", std::string("a\r\nb\n\0c", 7)},
      {"more than a block", everyByte},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir.Path() / "file.bin";
    testkit::WriteFile(path, c.bytes);
    EXPECT_TRUE(testkit::ReadFile(path) == c.bytes);
  }
  EXPECT_EQ(testkit::ReadFile(dir.Path() / "missing.bin"), "");
}

TEST(TestKitReadFile, GivesWhatAPipeGivesUntilItsEnd) {
  testkit::TempDir dir;
  const auto path = dir.Path() / "pipe";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const std::string bytes(10000, 'p');
  std::thread writer([&] { testkit::WriteFile(path, bytes); });
  const std::string read = testkit::ReadFile(path);
  writer.join();
  EXPECT_EQ(read.size(), bytes.size());
  EXPECT_TRUE(read == bytes);
}

}  // namespace
