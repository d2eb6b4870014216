#include "detections/chip_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "controls/dlg_progress.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

class ChipTableTest : public ::testing::Test {
 protected:
  void SetUp() override { FreeChipTable(); }
  void TearDown() override { FreeChipTable(); }

  int Load(const std::string& bytes) {
    const auto path = m_dir / "dagtable.dtb";
    testkit::WriteFile(path, bytes);
    return LoadChipTable(path.string());
  }

  testkit::TempDir m_dir;
};

TEST_F(ChipTableTest, TranslatesCodesAsTheTableSays) {
  ASSERT_EQ(Load("# codes of the 10 km\n04A1B2C3 1234\n; 04A1B2C3 99\n04A1B2C3\t5\n"
                 "ONLYCODE\n  777 12 trailing words\r\nX1 -3\n"),
            1);
  EXPECT_EQ(GetChipTableSize(), 4);
  struct Case {
    const char* code;
    int32_t defaultBib;
    int ok;
    int32_t bib;
    const char* why;
  };
  const Case cases[] = {
      {"04A1B2C3", 0, 1, 1234, "the first of two lines with the same code wins"},
      {"777", 0, 1, 12, "a numeric code in the table"},
      {"X1", 0, 1, -3, "a bib read with its sign"},
      {"XYZ", 500, 1, 500, "an unknown code gets the default bib"},
      {"XYZ", 0, 0, kUntranslatedChipBib, "an unknown code without default bib fails"},
      {"778", 0, 0, kUntranslatedChipBib,
       "a numeric code missing from a loaded table is refused, not taken as its own bib"},
      {"778", 9, 1, 9, "the default bib still applies"},
      {"04a1b2c3", 0, 0, kUntranslatedChipBib, "codes are compared case-sensitively"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    int32_t bib = 0;
    EXPECT_EQ(TranslateChipCode(c.code, bib, c.defaultBib), c.ok);
    EXPECT_EQ(bib, c.bib);
  }
  std::string code;
  EXPECT_EQ(GetChipCodeForBib(12, code), 1);
  EXPECT_EQ(code, "777");
  EXPECT_EQ(GetChipCodeForBib(13, code), 0);
  EXPECT_EQ(code, "");
}

TEST_F(ChipTableTest, EmptyTableTakesNumericCodesAsBibs) {
  const struct {
    const char* code;
    int32_t defaultBib;
    int ok;
    int32_t bib;
  } cases[] = {{"0042", 0, 1, 42}, {"-42", 0, 1, 42}, {"12abc", 0, 1, 12},
               {"XYZ", 0, 0, kUntranslatedChipBib}, {"XYZ", 500, 1, 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    int32_t bib = 0;
    EXPECT_EQ(TranslateChipCode(c.code, bib, c.defaultBib), c.ok);
    EXPECT_EQ(bib, c.bib);
  }
  std::string code;
  EXPECT_EQ(GetChipCodeForBib(42, code), 1);
  EXPECT_EQ(code, "0000000000000042");
}

TEST_F(ChipTableTest, FilesThatAreNotAnsiText) {
  EXPECT_EQ(Load("\xEF\xBB\xBF" "ABC 7\n"), 1) << "the UTF-8 mark is skipped";
  int32_t bib = 0;
  EXPECT_EQ(TranslateChipCode("ABC", bib, 0), 1);
  EXPECT_EQ(bib, 7);
  EXPECT_EQ(Load(std::string("\xFF\xFE" "A\0 \0" "1\0", 8)), 0) << "UTF-16 is refused";
  EXPECT_EQ(GetChipTableSize(), 0) << "a refused file leaves the table empty";
  EXPECT_EQ(Load("A"), 0) << "fewer than three bytes";
  EXPECT_EQ(LoadChipTable((m_dir / "missing.dtb").string()), 0);
}

TEST_F(ChipTableTest, LongLinesAndCodesStayWithinTheirBounds) {
  const std::string longCode(64, 'C');
  const std::string longLine = "A1 " + std::string(600, '5') + "\n";
  ASSERT_EQ(Load(longCode + " 1\n" + std::string(63, 'D') + " 2\n" + longLine + "B2 3\n"), 1);
  int32_t bib = 0;
  EXPECT_EQ(TranslateChipCode(longCode, bib, 0), 0) << "a code longer than 63 is no entry";
  EXPECT_EQ(TranslateChipCode(std::string(63, 'D'), bib, 0), 1);
  EXPECT_EQ(bib, 2);
  EXPECT_EQ(TranslateChipCode("B2", bib, 0), 1);
  EXPECT_EQ(bib, 3);
  // The rest of a line longer than 510 characters is read as a line of its own; its bib of
  // 600 digits is no bib, and the line no entry (cut to the largest bib, every such chip
  // would merge into one runner).
  EXPECT_EQ(TranslateChipCode("A1", bib, 0), 0);
  EXPECT_EQ(bib, kUntranslatedChipBib);
  EXPECT_EQ(GetChipTableSize(), 2);
}

// With an empty table a numeric code is its own bib, while it is one: beyond the largest bib
// it is refused, and every caller can tell that refusal from a missing chip.
TEST_F(ChipTableTest, AnEmptyTableRefusesNumbersNoBibCanBe) {
  struct Case {
    const char* code;
    int ok;
    int32_t bib;
    bool tooLarge;
    const char* why;
  };
  const Case cases[] = {
      {"123456789", 1, 123456789, false, "nine digits"},
      {"2147483647", 1, INT32_MAX, false, "the largest bib"},
      {"2147483648", 0, kUntranslatedChipBib, true, "one beyond"},
      {"-2147483648", 0, kUntranslatedChipBib, true, "its absolute value is beyond"},
      {"12345678901234567890", 0, kUntranslatedChipBib, true, "twenty digits"},
      {"E2801160600002", 0, kUntranslatedChipBib, false, "no number: a missing chip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    int32_t bib = 0;
    EXPECT_EQ(TranslateChipCode(c.code, bib, 0), c.ok);
    EXPECT_EQ(bib, c.bib);
    EXPECT_EQ(IsChipTooLargeForBib(c.code), c.tooLarge);
  }
  // With a table, a long number is a chip code like any other.
  ASSERT_EQ(Load("12345678901234567890 7\n"), 1);
  int32_t bib = 0;
  EXPECT_EQ(TranslateChipCode("12345678901234567890", bib, 0), 1);
  EXPECT_EQ(bib, 7);
  EXPECT_FALSE(IsChipTooLargeForBib("12345678901234567890"));
}

// The warnings about a table that cannot be read come while the table is free: a detection
// that arrives meanwhile translates its chip instead of waiting for the box to close.
class ChipLockWatchingBackend : public ui::headless::HeadlessBackend {
 public:
  int MessageBox(ui::Window* owner, const std::string& text, const std::string& caption,
                 uint32_t style) override {
    // A reader of the table on another thread, as a detection would be. It is kept beyond the
    // box: a table still locked lets it finish only once the box is gone.
    readers.push_back(std::async(std::launch::async, [] { return GetChipTableSize(); }));
    tableFreeDuringBox.push_back(readers.back().wait_for(std::chrono::seconds(10)) ==
                                 std::future_status::ready);
    return HeadlessBackend::MessageBox(owner, text, caption, style);
  }
  std::vector<bool> tableFreeDuringBox;
  std::vector<std::future<int>> readers;
};

// A table is read with its progress shown (the program's title, the status line, no Cancel, the
// share of the file read every 1000 lines) and replaces the previous table whole; a refused file
// leaves no table.
TEST_F(ChipTableTest, LoadShowsItsProgressAndReplacesTheTable) {
  ui::headless::HeadlessBackend ui;
  ui::ScopedBackend installed{ui};
  ASSERT_EQ(Load("OLD 1\n"), 1);
  std::string lines;
  for (int i = 0; i < 3000; ++i) lines += "C" + std::to_string(10000 + i) + " " + std::to_string(i + 1) + "\n";
  std::vector<int32_t> positions;
  CDlgProgress::SetUpdateObserver([&](CDlgProgress& progress) {
    EXPECT_EQ(progress.GetWindowText(), g_strAppTitle);
    EXPECT_EQ(progress.GetItemText(CDlgProgress::IDC_STATUS), "Chargement table de correspondance");
    EXPECT_FALSE(progress.IsItemEnabled(ui::IDCANCEL));
    positions.push_back(progress.GetPos());
  });
  EXPECT_EQ(Load(lines), 1);
  CDlgProgress::SetUpdateObserver({});
  // The share of the bytes read: the bibs grow longer down the file.
  EXPECT_EQ(positions, (std::vector<int32_t>{0, 31, 66, 100}));
  EXPECT_FALSE(ui::IsProgressPumping());
  EXPECT_EQ(GetChipTableSize(), 3000);
  int32_t bib = 0;
  EXPECT_EQ(TranslateChipCode("OLD", bib, 0), 0) << "the previous table is gone";
  EXPECT_EQ(TranslateChipCode("C12999", bib, 0), 1);
  EXPECT_EQ(bib, 3000);

  ui.QueueAnswer(ui::IDOK, "dagtable.dtb");
  EXPECT_EQ(Load("A"), 0);
  EXPECT_EQ(GetChipTableSize(), 0);
  EXPECT_EQ(ui.UnusedAnswers(), "");
}

TEST_F(ChipTableTest, WarningsComeWithTheTableFree) {
  ChipLockWatchingBackend ui;
  ui::ScopedBackend installed{ui};
  ui.QueueAnswer(ui::IDOK, "dagtable.dtb");
  EXPECT_EQ(Load("A"), 0);
  ui.QueueAnswer(ui::IDOK, "UTF16");
  EXPECT_EQ(Load(std::string("\xFF\xFE" "A\0 \0" "1\0", 8)), 0);
  EXPECT_EQ(ui.tableFreeDuringBox, (std::vector<bool>{true, true}));
  EXPECT_EQ(ui.UnusedAnswers(), "");
}

}  // namespace
