#include "printing/print_items.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/runner.h"

namespace {

// A run of `rows` rows whose pages hold `perPage` rows each, laid out by a stand-in for the
// list's page: position, take the rows, end the page.
class PrintRunTest : public ::testing::Test {
 protected:
  void Fill(int32_t rows) {
    for (int32_t i = 0; i < rows; ++i) {
      m_runners.push_back(std::make_unique<CRunner>(false));
      m_run.GetItems().push_back(m_runners.back().get());
    }
  }
  // One page as the list prints it; the rows it printed.
  std::vector<int32_t> Page(int32_t page, ui::PrintInfo& info) {
    ++m_pagesDrawn;
    info.currentPage = page;
    m_run.PositionPage(page, [this, &info](int32_t earlier) {
      ui::PrintInfo measured = info;
      static_cast<void>(Page(earlier, measured));
    });
    std::vector<int32_t> rows;
    for (int32_t n = 0; n < m_perPage && !m_run.AtEnd(); ++n) {
      rows.push_back(m_run.GetCursor());
      m_run.Advance();
    }
    m_run.EndPage(info);
    return rows;
  }

  CRunnerList m_runners;
  CListPrintRun m_run;
  int32_t m_perPage = 10;
  int32_t m_pagesDrawn = 0;
};

TEST_F(PrintRunTest, PagesFarBeyondFifteenHundredStartWhereTheirRowsAre) {
  Fill(20000);
  ui::PrintInfo info;
  info.SetMaxPage(5);
  m_perPage = 7;
  // Page 1800 asked first: the pages before it are laid out once each.
  const std::vector<int32_t> rows = Page(1800, info);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows.front(), 1799 * 7);
  EXPECT_EQ(m_pagesDrawn, 1800);
  EXPECT_EQ(info.GetMaxPage(), 1801) << "rows are left after it";
  EXPECT_EQ(m_run.GetPageStart(1800), 1799 * 7);
  // Again: nothing laid out twice.
  EXPECT_EQ(Page(1800, info), rows);
  EXPECT_EQ(m_pagesDrawn, 1801);
}

TEST_F(PrintRunTest, TheLastPageIsTheLastThatHasRows) {
  Fill(25);
  ui::PrintInfo info;
  info.SetMaxPage(9);
  EXPECT_EQ(Page(1, info).size(), 10u);
  EXPECT_EQ(info.GetMaxPage(), 9);
  EXPECT_EQ(Page(3, info).size(), 5u);
  EXPECT_EQ(info.GetMaxPage(), 3) << "no row left after page 3";
  // A page past the rows prints none and leaves the count at the last page with rows.
  EXPECT_TRUE(Page(6, info).empty());
  EXPECT_EQ(info.GetMaxPage(), 3);
  EXPECT_EQ(m_run.GetPageStart(6), 25);
}

TEST_F(PrintRunTest, AnEmptyListHasOnePage) {
  ui::PrintInfo info;
  info.SetMaxPage(1);
  EXPECT_TRUE(Page(1, info).empty());
  EXPECT_EQ(info.GetMaxPage(), 1);
}

}  // namespace
