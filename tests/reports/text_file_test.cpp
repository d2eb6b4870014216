/*
 * Checks reading a text file into a list of lines, and asking for the file when the name is empty.
 * The tests write real files into a temporary folder and compare the return value, the caller's
 * list and the error text. A successful read replaces the list, while a failed or cancelled one
 * leaves it as it was; the error text then tells a failure from a cancel.
 */
#include "reports/text_file.h"

#include <gtest/gtest.h>

#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

TEST(CTextFile, ReadsLinesWithoutTheirEnds) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
    const char* why;
  };
  const Case kCases[] = {
      {"", {}, "an empty file gives no line"},
      {"a\r\nb\r\n", {"a", "b"}, "CR LF ends"},
      {"a\nb", {"a", "b"}, "LF ends and a last line without end"},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}, "empty lines kept"},
      {"a\rb\r\n", {"a\rb"}, "a CR not before LF is text"},
      {"\r\n", {""}, "one empty line"},
  };
  testkit::TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    testkit::WriteFile(dir / "t.txt", c.bytes);
    CTextFile file;
    // The list starts filled, so a row also fails if old content survives, even for the empty
    // file.
    std::vector<std::string> lines = {"left over"};
    ASSERT_TRUE(file.ReadTextFile((dir / "t.txt").string(), lines));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(file.GetErrorMessage(), "");
  }
}

TEST(CTextFile, MissingFileKeepsTheListAndSaysWhy) {
  testkit::TempDir dir;
  CTextFile file;
  std::vector<std::string> lines = {"kept"};
  EXPECT_FALSE(file.ReadTextFile((dir / "missing.tarn").string(), lines));
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});
  EXPECT_NE(file.GetErrorMessage(), "");
  EXPECT_LE(file.GetErrorMessage().size(), 255u);
}

TEST(CTextFile, EmptyNameAsksForTheFile) {
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed{backend};
  testkit::TempDir dir;
  testkit::WriteFile(dir / "chosen.tarn", "x\r\ny\r\n");

  CTextFile file("tarn");
  std::vector<std::string> lines = {"kept"};
  // The answer must be queued before the read that opens the chooser. No path means cancel: the
  // read gives false, yet with no error text.
  backend.QueueFile(std::nullopt);
  EXPECT_FALSE(file.ReadTextFile("", lines)) << "cancelled";
  EXPECT_EQ(file.GetErrorMessage(), "");
  EXPECT_EQ(lines, std::vector<std::string>{"kept"});
  ASSERT_EQ(backend.FileChoosers().size(), 1u);
  EXPECT_EQ(backend.FileChoosers()[0].filter, "tarn-files (*.tarn)|*.tarn|All Files (*.*)|*.*||");
  EXPECT_FALSE(backend.FileChoosers()[0].save);

  backend.QueueFile((dir / "chosen.tarn").string());
  EXPECT_TRUE(file.ReadTextFile("", lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(file.GetExtension(), "tarn");
}

}  // namespace
