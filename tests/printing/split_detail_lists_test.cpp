/*
 * Prints the split detail, stage detail and cumulated splits lists from a small race and checks
 * what comes out. Some tests call the row builders directly with a shared row context and check
 * single cells. Others send a print frame through `Begin` to a recording surface and read the page
 * texts back, so `Begin` has to come before a page is asked for. Two more print to a PDF and
 * compare its text with a golden file. Document, race, frame, surface and print info are members
 * of the fixture, so options and results must be set before the build or the print that uses them.
 */
#include "platform/files.h"
#include "printing/split_detail_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/cumulation_entry.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/runner_sort.h"
#include "print_fixture.h"
#include "printing/column_keywords.h"
#include "printing/print_frame.h"
#include "printing/print_option_dialogs.h"
#include "services/logging.h"
#include "ui/recording_surface.h"

namespace {

// Serves for clock times, such as 9, 40, 0 for an arrival, and for durations, such as 0, 40, 0 for
// a race time. The last argument of `SetTime` stays 0, so expected and printed values differ by
// whole seconds at least.
CChrono SplitDetailListsAt(int h, int m, int s) {
  CChrono time;
  time.SetTime(h, m, s, 0);
  return time;
}

// Empty cells are kept, so an index in the result is the index of the cell in the row.
std::vector<std::string> TextsOf(const std::vector<PrintCell>& cells) {
  std::vector<std::string> texts;
  for (const PrintCell& cell : cells) texts.push_back(cell.text);
  return texts;
}

// Keeps the posted lines in order and ignores the number that comes with them, so a test can
// search the log by its words.
struct LogWindow : ILogWindowOutput {
  void EnsureCreated() override {}
  void PostLine(uint16_t, std::string line) override { lines.push_back(std::move(line)); }
  std::vector<std::string> lines;
};

// A race of 10 km started at 09:00 without detectors: the split results are set on the runners
// as a computation leaves them.
class SplitDetailTest : public printtest::PrintTest {
 protected:
  // The optional prints are switched off because the tests address cells by fixed index. The home
  // nation is set to FRA, which decides later whether a runner's nation cell is filled.
  void SetUp() override {
    PrintTest::SetUp();
    Set("BUnderlinedPrinting", "0");
    InstallSplitDetailLists(m_frame);
    m_frame.SetDocument(&m_doc);
    m_race = AddRace("10 km");
    m_race->m_startTime = SplitDetailListsAt(9, 0, 0);
    m_doc.m_bPrintAverage = 0;
    m_doc.m_bWholeSeconds = 0;
    m_doc.m_bPrintLicenceNumber = 0;
    m_doc.m_bPrintMarker = 0;
    m_doc.m_strNation = "FRA";
    m_context.doc = &m_doc;
    m_context.race = m_race;
    // The row builder reports through this pointer how many points did not fit on the line; the
    // tests read the number back from `m_leftOut`.
    m_context.leftOut = &m_leftOut;
  }
  // A test may stop, even on a failed assertion, with its print still begun. It is ended here
  // while the surface and the document of the base fixture still exist.
  void TearDown() override {
    if (m_frame.IsBegun()) m_frame.OnEndPrinting(*m_surface, m_info);
    SetLogWindowOutput(nullptr);
    PrintTest::TearDown();
  }

  // `ranked` decides whether the split shows a rank, `printed` whether it is included at all. A
  // label of "-" marks a free slot, which gives no column.
  void Split(size_t index, const std::string& label, bool ranked, bool printed = true) {
    CTriClassement& split = m_race->m_splits[index];
    split.m_strLabel = label;
    split.m_bShowRunnerRank = ranked ? 1 : 0;
    split.m_bIncludeInRanking = printed ? 1 : 0;
  }
  // A classified runner n minutes after the start, ranked `rank` over the race.
  CRunner* Runner(int32_t bib, uint16_t sex, int minutes, int32_t rank = 0) {
    CRunner* runner = AddRunner(m_race, bib);
    runner->m_wSex = sex;
    runner->m_bStarted = 1;
    // The race lasts 30 + `minutes` minutes. With 10 the total is 40: arrival at 09:40:00 and a
    // race time of 00:40:00. With 51 it is 81, which the division and remainder turn into
    // 10:21:00.
    const int total = 30 + minutes;
    runner->SetRawTime(SplitDetailListsAt(9 + total / 60, total % 60, 0));
    // Slot 75 holds the result over the whole race, while the points set by `Split` use the low
    // slots of the same container. Without it the row would have no race time of its own to show.
    CTriChrono& whole = runner->m_splitResults[75];
    whole.m_time = SplitDetailListsAt(total / 60, total % 60, 0);
    // Without an explicit rank the bib serves as rank, so runners numbered from 1 are ranked in
    // bib order. The ranks by sex and by category take the same value.
    whole.m_nRank = rank != 0 ? rank : bib;
    whole.m_nSexRank = whole.m_nRank;
    whole.m_nCategoryRank = whole.m_nRank;
    return runner;
  }
  // The race and the type go in first because `OnBeginPrinting` lays out the list from them. The
  // print info is made anew, so no page count of an earlier print survives.
  void Begin(int32_t type) {
    m_frame.SetPrintRace(m_race);
    m_frame.SetType(type);
    m_info = ui::PrintInfo();
    m_info.drawRect = {0, 0, m_surface->GetSize().cx, m_surface->GetSize().cy};
    m_frame.OnBeginPrinting(*m_surface, m_info);
  }
  std::vector<std::string> PageTexts(int32_t page) {
    // The surface is emptied first; otherwise the texts of the page drawn before would be returned
    // together with those of this one.
    m_surface->Clear();
    m_info.currentPage = page;
    m_info.drawRect = {0, 0, m_surface->GetSize().cx, m_surface->GetSize().cy};
    m_frame.OnPrint(*m_surface, m_info);
    return m_surface->Texts();
  }
  // The bibs of the rows of a page, in order.
  std::vector<int32_t> Bibs(int32_t page) {
    std::vector<int32_t> bibs;
    for (const std::string& text : PageTexts(page)) {
      // A runner row is recognised by the default name "Coureur" followed by the bib: "Coureur12"
      // gives 12, read after the 7 letters. A test that renames its runners cannot use this
      // helper.
      if (text.rfind("Coureur", 0) == 0) bibs.push_back(std::atoi(text.c_str() + 7));
    }
    return bibs;
  }
  // Every page as the printer asks them, the count read again after each.
  std::vector<std::vector<int32_t>> AllPages() {
    std::vector<std::vector<int32_t>> pages;
    // The limit is asked again on each turn because printing a page may change the count. The
    // bound of 100 ends the loop after 99 pages if the count should keep growing.
    for (int32_t page = 1; page <= m_info.GetMaxPage() && page < 100; ++page) {
      pages.push_back(Bibs(page));
    }
    return pages;
  }

  CPrintFrame m_frame;
  // Held by pointer so that a test can put a lower page in its place, which has to happen before
  // `Begin` lays out the list.
  std::unique_ptr<ui::RecordingSurface> m_surface =
      std::make_unique<ui::RecordingSurface>(platform::Size{1000, 1400});
  ui::PrintInfo m_info;
  CCourse* m_race = nullptr;
  DetailRowContext m_context;
  int32_t m_leftOut = 0;
};

// Three slots are filled in three ways. The ranked split gives a separator, a time and a rank, the
// unranked one a separator and a time, the free slot nothing: 8 + 3 + 2 cells, then a separator
// and the club, 15 in all.
TEST_F(SplitDetailTest, ASplitShowsItsRankOnlyWithTheRankedFlag) {
  Split(0, "5 km", true);
  Split(1, "8 km", false);
  Split(2, "-", true);  // a free slot
  CRunner* runner = Runner(1, 0, 10);
  runner->m_splitResults[0].m_time = SplitDetailListsAt(0, 15, 0);
  runner->m_splitResults[0].m_nRank = 4;
  runner->m_splitResults[1].m_time = SplitDetailListsAt(0, 24, 0);
  runner->m_splitResults[1].m_nRank = 3;
  // A null runner asks the builder for the heading instead of a row.
  const std::vector<std::string> heading = TextsOf(BuildSplitDetailCells(m_context, nullptr));
  const std::vector<std::string> expected{
      "Clt", "Nom - Prénom", "",    "Doss.", "Clt",  "Cat", "",    "Temps",
      "|",   "5 km",         "Clt", "|",     "8 km", "|",   "Club"};
  EXPECT_EQ(heading, expected);
  const std::vector<PrintCell> row = BuildSplitDetailCells(m_context, runner);
  // Row and heading must have the same number of cells, or the columns would shift against their
  // titles. The check also guards the indexes used below.
  ASSERT_EQ(row.size(), heading.size());
  EXPECT_EQ(row[0].text, "1");
  // The flags are masked, so the cell may carry others besides the alignment under test.
  EXPECT_EQ(row[0].flags & ui::DT_CENTER, ui::DT_CENTER);
  EXPECT_EQ(row[7].text, SplitDetailListsAt(0, 40, 0).Format());
  EXPECT_EQ(row[9].text, SplitDetailListsAt(0, 15, 0).Format());
  EXPECT_EQ(row[10].text, "4");
  EXPECT_EQ(row[10].flags & ui::DT_RIGHT, ui::DT_RIGHT);
  // Cells 8 to 10 belong to the first split and 11 is the separator of the second, so its time is
  // at 12. The rank 3 set on the runner must not follow; cell 13 is already the next separator.
  EXPECT_EQ(row[12].text, SplitDetailListsAt(0, 24, 0).Format())
      << "no rank cell after an unranked split";
  EXPECT_EQ(row[13].text, "|");
}

// A runner who stopped shows the abandon mark in place of a rank, and a dash where the category
// rank would be. The nation is printed when it differs from that of the competition: FRA stays
// empty, BEL shows.
TEST_F(SplitDetailTest, StatusNationAndColourCells) {
  CRunner* stopped = AddRunner(m_race, 7);
  stopped->m_bStarted = 1;
  stopped->m_bStopped = 1;
  stopped->m_strNation = "FRA";
  std::vector<PrintCell> row = BuildSplitDetailCells(m_context, stopped);
  EXPECT_EQ(row[0].text, LoadResString(33385, "ABD"));
  // Pins the words themselves: the check before it would also pass if the resource held another
  // text.
  EXPECT_EQ(row[0].text, "ABD");
  EXPECT_EQ(row[4].text, "-") << "category rank without a time";
  EXPECT_EQ(row[2].text, "") << "a runner of the home nation";
  CRunner* woman = Runner(2, 1, 12);
  woman->m_strNation = "BEL";
  m_context.colorPrinting = true;
  row = BuildSplitDetailCells(m_context, woman);
  EXPECT_EQ(row[2].text, "BEL");
  for (const PrintCell& cell : row) EXPECT_EQ(cell.color, kPrintColorWomen) << cell.text;
  m_context.colorPrinting = false;
  // The same woman is built again without colour printing: the cells must fall back to colour 0,
  // so the colour comes from the context and not from the runner alone.
  row = BuildSplitDetailCells(m_context, woman);
  for (const PrintCell& cell : row) EXPECT_EQ(cell.color, ui::Color{0}) << cell.text;
}

// Filling the line exactly means 10 + 30 x 3 = 100 cells. The points beyond are dropped whole, and
// the number dropped is reported both in the context and in the log.
TEST_F(SplitDetailTest, FortySplitsStopAtTheLineCellsAndTheLogCountsTheRest) {
  for (size_t i = 0; i < 40; ++i) Split(i, "P" + std::to_string(i + 1), true);
  CRunner* runner = Runner(1, 0, 10);
  const std::vector<PrintCell> row = BuildSplitDetailCells(m_context, runner);
  // 10 cells around the points, 3 a point: 30 points fit, 10 are left out.
  EXPECT_EQ(row.size(), static_cast<size_t>(kMaxPrintCells));
  EXPECT_EQ(m_leftOut, 10);
  // The heading has to stop at the same point as the rows. P30 is the last title that fits and P31
  // the first left out, while the club keeps its place at the end.
  const std::vector<std::string> heading = TextsOf(BuildSplitDetailCells(m_context, nullptr));
  EXPECT_EQ(heading.size(), row.size());
  EXPECT_NE(std::find(heading.begin(), heading.end(), "P30"), heading.end());
  EXPECT_EQ(std::find(heading.begin(), heading.end(), "P31"), heading.end());
  EXPECT_EQ(heading.back(), "Club");

  LogWindow window;
  // The log has to be connected before `Begin`, since the message about the points left out is
  // posted while the print begins.
  SetLogWindowOutput(&window);
  Begin(kPrintSplitDetail);
  const bool told = std::any_of(window.lines.begin(), window.lines.end(), [](const std::string& l) {
    return l.find("10 points") != std::string::npos;
  });
  EXPECT_TRUE(told);
  EXPECT_EQ(Bibs(1), std::vector<int32_t>{1});
}

// A page only 300 high makes 15 runners of one sex overflow. This shows that a page break inside a
// sex and the change from one sex to the other both keep the rows complete and in order.
TEST_F(SplitDetailTest, SexesApartPrintEveryRunnerWithOneSexAPage) {
  m_surface = std::make_unique<ui::RecordingSurface>(platform::Size{1000, 300});
  m_doc.m_bSeparateSexes = 1;
  // Odd bibs are men and even bibs women, so the parity of a bib tells its sex in the checks
  // below. The rank falls back to the bib, which gives the order inside each sex.
  for (int32_t bib = 1; bib <= 30; ++bib) Runner(bib, bib % 2 == 1 ? 0 : 1, bib);
  Begin(kPrintSplitDetail);
  const auto pages = AllPages();
  std::vector<int32_t> printed;
  int32_t womenPages = 0;
  for (const auto& page : pages) {
    // An empty page must end the test here, because `front()` on an empty vector is undefined.
    ASSERT_FALSE(page.empty());
    const bool women = page.front() % 2 == 0;
    womenPages += women ? 1 : 0;
    for (const int32_t bib : page) {
      EXPECT_EQ(bib % 2 == 0, women) << "one sex a page";
      printed.push_back(bib);
    }
  }
  EXPECT_GE(pages.size(), 4u) << "each sex takes more than a page here";
  EXPECT_GE(womenPages, 2);
  // Men first, each sex in the competition's order.
  std::vector<int32_t> expected;
  for (int32_t bib = 1; bib <= 30; bib += 2) expected.push_back(bib);
  for (int32_t bib = 2; bib <= 30; bib += 2) expected.push_back(bib);
  EXPECT_EQ(printed, expected);
}

TEST_F(SplitDetailTest, StageDetailSortsTheCompetitionAndStartsAPageForEachSex) {
  m_doc.m_bSeparateSexes = 1;
  // Each stage's column is titled with its label, as the text export names it, not with the
  // stage's competition name.
  for (const auto& [name, label] : {std::pair{"Trail Etape 1", "Etape1"}, std::pair{"Trail Etape 2", "Etape2"}}) {
    m_doc.GetCumulationEntries().push_back(std::make_unique<CCumulationEntry>());
    m_doc.GetCumulationEntries().back()->m_strStageName = name;
    m_doc.GetCumulationEntries().back()->m_strStageLabel = label;
  }
  // Bibs 1 to 3 are women and 4 to 6 men. Race times fall as the bib rises, from 49 minutes for
  // bib 1 to 44 for bib 6, and the category alternates, so category order differs from the order
  // of entry.
  for (int32_t bib = 1; bib <= 6; ++bib) {
    CRunner* runner = Runner(bib, bib <= 3 ? 1 : 0, 20 - bib);
    runner->SetCategory(static_cast<uint16_t>(bib % 2));
    runner->m_stageResults[0].m_time = SplitDetailListsAt(0, 40, bib);
    runner->m_stageResults[0].m_nRank = bib;
  }
  // Beginning this print reorders the runner list of the competition itself, not just a list made
  // for the print.
  Begin(kPrintStageDetail);
  // The competition's list in category order.
  CRunnerList sorted;
  CRimboDoc::CopyRunnerList(m_doc.GetRunnerList(), sorted);
  static_cast<void>(ZelSortRunners(m_doc.GetRaceList(), sorted, RunnerSortByCategory, nullptr));
  // The copy is sorted again by category after `Begin`. If the competition's list is already in
  // that order, both hold the same bibs at the same places.
  for (size_t i = 0; i < sorted.size(); ++i) {
    EXPECT_EQ(m_doc.GetRunnerList()[i]->m_nBib, sorted[i]->m_nBib) << i;
  }
  CRimboDoc::DeleteItemList(sorted);
  const auto pages = AllPages();
  ASSERT_EQ(pages.size(), 2u);
  const std::set<int32_t> men{4, 5, 6};
  const std::set<int32_t> women{1, 2, 3};
  const std::set<int32_t> first(pages[0].begin(), pages[0].end());
  const std::set<int32_t> second(pages[1].begin(), pages[1].end());
  // Which sex comes first is left open; what matters is that each page holds exactly one.
  EXPECT_TRUE((first == men && second == women) || (first == women && second == men));
  // Page numbers start at 1, so the first element of `pages` is page 1. The women's page is
  // printed again to read its titles.
  const std::vector<std::string> texts = PageTexts(first == women ? 1 : 2);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Etape2"), texts.end());
  // "Trail" occurs in the stage names but not in their labels, so finding it would mean that a
  // column was titled with the name.
  for (const std::string& text : texts) EXPECT_EQ(text.find("Trail"), std::string::npos) << text;
  const bool feminine = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.find("F E M I N I N") != std::string::npos;
  });
  EXPECT_TRUE(feminine);
}

// The three detail lists mask the name of a runner who refused publication while the
// competition hides such names, as every other print does.
TEST_F(SplitDetailTest, ARunnerWhoRefusedPublicationIsMaskedInEveryDetailList) {
  Split(0, "5 km", true);
  m_doc.GetCumulationEntries().push_back(std::make_unique<CCumulationEntry>());
  m_doc.GetCumulationEntries().back()->m_strStageLabel = "Etape1";
  CRunner* runner = Runner(1, 0, 10);
  runner->m_strLastName = "BERNARD";
  runner->m_strFirstName = "Marie";
  runner->m_bPublicationAllowed = 0;
  const struct {
    const char* list;
    // The three builders share one signature, so a single loop can put the same runner through
    // each of them.
    std::vector<PrintCell> (*build)(const DetailRowContext&, const CRunner*);
  } kLists[] = {{"split detail", &BuildSplitDetailCells},
                {"stage detail", &BuildStageDetailCells},
                {"cumulated splits", &BuildCumulatedSplitCells}};
  for (const auto& list : kLists) {
    SCOPED_TRACE(list.list);
    // Masked, each word keeps its first letter and the others become dots: the 7 letters of
    // BERNARD give B and 6 dots, the 5 of Marie give M and 4.
    for (const auto& [hide, name] : {std::pair{1, "B...... M...."}, std::pair{0, "BERNARD Marie"}}) {
      m_doc.m_bHideNamesRefusingPublication = hide;
      const std::vector<std::string> texts = TextsOf(list.build(m_context, runner));
      EXPECT_NE(std::find(texts.begin(), texts.end(), name), texts.end()) << hide;
      // Searches all cells for the last name, not just the name cell, so that it cannot slip out
      // in another column while names are hidden.
      const bool full = std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
        return text.find("BERNARD") != std::string::npos;
      });
      EXPECT_EQ(full, hide == 0);
    }
  }
}

// --- Cumulated split times -------------------------------------------------------------------

class CumulatedSplitsTest : public SplitDetailTest {
 protected:
  // Cumulated results are computed from passings here, so the race gets one arrival detector. Its
  // id must be the one `Cumulated` gives to the passings.
  void SetUp() override {
    SplitDetailTest::SetUp();
    m_race->m_wDetectorCount = 1;
    m_race->GetDetector(0).m_strId = "ARR";
    m_race->GetDetector(0).m_wRole = CDozDetector::kRoleArrival;
  }
  // A runner with `stages` earlier stages of 40 minutes each, plus this one.
  CRunner* Cumulated(int32_t bib, uint16_t sex, int minutes, int32_t stages) {
    CRunner* runner = Runner(bib, sex, minutes);
    // The same sum as in `Runner`, so the passing at the arrival detector falls at the runner's
    // raw time.
    const int total = 30 + minutes;
    runner->m_passings.push_back(
        std::make_unique<CIntermChrono>(SplitDetailListsAt(9 + total / 60, total % 60, 0), "ARR", bib));
    // Slot 75 takes the total of the earlier stages and their number: 2 stages give 01:20:00. With
    // 0 the slot is not touched, and the runner has today's stage alone.
    if (stages > 0) {
      CFullChrono& earlier = runner->m_stageResults[75];
      earlier.m_time = SplitDetailListsAt(0, 40 * stages, 0);
      earlier.m_nStages = stages;
    }
    return runner;
  }
};

// The results are written by hand to set the stage counts apart from the times. An unranked split
// keeps its rank column here, with an empty cell, unlike in the split detail: 8 + 3 + 2 = 13
// cells.
TEST_F(CumulatedSplitsTest, MissingStagesAreRedAndAnUnrankedSplitHasEmptyRanks) {
  Split(0, "5 km", false);
  CRunner* runner = Runner(1, 0, 10);
  runner->m_wholeCumulation.m_time = SplitDetailListsAt(1, 20, 0);
  runner->m_wholeCumulation.m_nRank = 2;
  runner->m_stageCounters[75] = 2;
  runner->m_stageCounters[0] = 3;
  runner->m_splitResults[0].m_time = SplitDetailListsAt(0, 50, 0);
  runner->m_splitResults[0].m_nRank = 5;
  // Three stages are the most a runner can have. The runner has 2 over the whole race, so that
  // time is red, and 3 at the split, which keeps the row's colour.
  m_context.maxStages.fill(3);
  m_context.colorPrinting = true;
  const std::vector<std::string> heading = TextsOf(BuildCumulatedSplitCells(m_context, nullptr));
  const std::vector<std::string> expected{"Clt", "Nom - Prénom", "Nat", "Doss.", "Clt", "Cat",
                                          "",    "Temps",        "|",   "5 km",  "Clt", "|",
                                          "Club"};
  EXPECT_EQ(heading, expected);
  std::vector<PrintCell> row = BuildCumulatedSplitCells(m_context, runner);
  ASSERT_EQ(row.size(), expected.size());
  EXPECT_EQ(row[7].text, SplitDetailListsAt(1, 20, 0).Format());
  EXPECT_EQ(row[10].text, "") << "no rank without the rank flag";
  for (size_t i = 0; i < row.size(); ++i) {
    EXPECT_EQ(row[i].color, i == 7 ? kMissingStageColor : kPrintColorMen) << i;
  }
  // Fewer stages at the split too: its time and rank go red.
  runner->m_stageCounters[0] = 2;
  row = BuildCumulatedSplitCells(m_context, runner);
  EXPECT_EQ(row[9].color, kMissingStageColor);
  EXPECT_EQ(row[10].color, kMissingStageColor);
  EXPECT_EQ(row[8].color, kPrintColorMen) << "the separator keeps the row colour";
}

TEST_F(CumulatedSplitsTest, MixedRunnersStartTheirOwnPage) {
  m_doc.m_bSeparateSexes = 1;
  m_surface = std::make_unique<ui::RecordingSurface>(platform::Size{1000, 600});
  // Sex 0 gives 41 men, who need two pages of this height. The three runners with sex 2 are the
  // mixed ones and must not fill up the men's last page.
  for (int32_t bib = 1; bib <= 41; ++bib) Cumulated(bib, 0, bib, 1);
  for (int32_t bib = 51; bib <= 53; ++bib) Cumulated(bib, 2, bib, 1);
  // Computes the cumulated results from the passings and the earlier stages; it has to run after
  // the runners are added and before the print reads them.
  m_race->RecomputeRunnerResults(m_doc.GetRunnerList());
  Begin(kPrintCumulatedSplits);
  const auto pages = AllPages();
  ASSERT_EQ(pages.size(), 3u);
  // The sexes in the sort's order, the mixed runners on a page of their own.
  const auto mixedPage = std::find(pages.begin(), pages.end(), std::vector<int32_t>{51, 52, 53});
  ASSERT_NE(mixedPage, pages.end());
  size_t men = 0;
  for (const auto& page : pages) {
    // Compares addresses, to skip the very page that was found above.
    if (&page == &*mixedPage) continue;
    for (const int32_t bib : page) EXPECT_LE(bib, 41);
    men += page.size();
  }
  EXPECT_EQ(men, 41u);
  const std::vector<std::string> texts =
      PageTexts(static_cast<int32_t>(mixedPage - pages.begin()) + 1);
  const bool mixed = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.find("M I X T E") != std::string::npos;
  });
  EXPECT_TRUE(mixed);
}

// Bib 3 totals 40 + 40 = 80 minutes and bib 2 50 + 40 = 90, so 3 comes before 2. Bib 1 took 31
// minutes but lacks a stage and comes last. Bib 4 has no time and gets no row.
TEST_F(CumulatedSplitsTest, WithoutCumulatedTimeNoRowAndFromRunnerOnCumulatedTimes) {
  // Bib 1 is fastest today but has one stage less: it ranks after the others.
  Cumulated(1, 0, 1, 0);
  Cumulated(2, 0, 20, 1);
  Cumulated(3, 0, 10, 1);
  CRunner* none = AddRunner(m_race, 4);  // no time today nor before
  none->m_bStarted = 0;
  m_race->RecomputeRunnerResults(m_doc.GetRunnerList());
  Begin(kPrintCumulatedSplits);
  EXPECT_EQ(Bibs(1), (std::vector<int32_t>{3, 2, 1}));
  // The first print is ended before the range changes, because the next `Begin` starts a print of
  // its own.
  m_frame.OnEndPrinting(*m_surface, m_info);
  // From bib 2 on: bib 3 is ahead of it, bib 1 behind it with one stage less though first on
  // this stage's time alone.
  PrintRange& range = m_frame.GetOptions().range;
  range.fromRunner = true;
  range.startBib = 2;
  // 09:50 is the arrival of bib 2, 30 + 20 minutes after the start. Bib 1 arrived at 09:31, so a
  // choice by today's time would wrongly drop it.
  range.startTime = SplitDetailListsAt(9, 50, 0);
  Begin(kPrintCumulatedSplits);
  EXPECT_EQ(Bibs(1), (std::vector<int32_t>{2, 1}));
}

}  // namespace

namespace {

namespace fs = std::filesystem;

TEST_F(SplitDetailTest, ThePrintedSplitDetailReadsBack) {
  // The clock is held still so that the output can match the golden text on whatever day the test
  // runs.
  testkit::ScopedClock clock(2026, 12, 14, 10, 35);
  Split(0, "Mi-course", true);
  Split(1, "8 km", false);
  CTeam* club = AddClub("AC Lyon");
  const char* names[] = {"Martin", "Bernard", "Dubois", "Thomas", "Robert", "Richard"};
  for (int32_t bib = 1; bib <= 6; ++bib) {
    CRunner* runner = Runner(bib, bib % 3 == 0 ? 1 : 0, 5 + bib);
    runner->m_strLastName = names[bib - 1];
    runner->m_strFirstName = "Jean";
    runner->m_pTeam = bib % 2 == 0 ? club : nullptr;
    runner->m_splitResults[0].m_time = SplitDetailListsAt(0, 15, bib);
    runner->m_splitResults[0].m_nRank = bib;
    runner->m_splitResults[1].m_time = SplitDetailListsAt(0, 28, bib);
  }
  // The sixth runner gave up after the first split: its race result in slot 75 and its second
  // split are removed, the first is kept. Without this option runners who gave up would not be
  // included.
  m_doc.m_bIncludeGaveUp = 1;
  m_doc.GetRunnerList()[5]->m_bStopped = 1;
  m_doc.GetRunnerList()[5]->m_splitResults.Erase(75);
  m_doc.GetRunnerList()[5]->m_splitResults.Erase(1);
  m_frame.SetPrintRace(m_race);
  m_doc.SetPathName((m_dir / "Hiver.zel").string());
  // `PrintType` runs the whole print, so `Begin` is not needed. The job name is read after it to
  // find the PDF.
  m_frame.PrintType(kPrintSplitDetail);
  const fs::path pdf = m_root.Path() / "Taluvek" / "Rimbo" / "Prints" /
                       platform::ToFsPath(m_frame.GetJobName() + ".pdf");
  ASSERT_TRUE(fs::exists(pdf));
  const std::optional<std::string> text = printtest::PdfText(pdf);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, testkit::ReadFile(testkit::DataDir() / "printing" / "split_detail.txt"));
  printtest::SavePageArtifact(pdf, "split_detail");
}

// A race timed by hand has no split results: the detail prints each runner's race time and
// ranks from its official result, in the order of the competition's last ranking. Two
// categories, a tie, and runners who were disqualified (faster than the winner), gave up or did
// not start.
TEST_F(SplitDetailTest, AHandTimedRacePrintsItsTimesAndRanks) {
  testkit::ScopedClock clock(2026, 12, 14, 10, 35);
  using printtest::kEspoir;
  using printtest::kSenior;
  using Status = printtest::RaceEnd;
  printtest::AddEspoirAndSenior(m_doc.m_categories);
  struct Entry {
    const char* last;
    const char* first;
    uint16_t sex;
    uint16_t category;
    int minutes;
    int seconds;
    Status status;
  };
  const Entry kEntries[] = {
      {"Martin", "Jean", 0, kSenior, 41, 0, Status::kFinished},
      {"Bernard", "Jean", 0, kEspoir, 39, 30, Status::kFinished},
      {"Dubois", "Marie", 1, kSenior, 45, 0, Status::kFinished},
      {"Thomas", "Paul", 0, kSenior, -1, 0, Status::kGaveUp},
      {"Petit", "Luc", 0, kEspoir, 41, 0, Status::kFinished},  // Martin's time
      {"Richard", "Alain", 0, kSenior, 38, 0, Status::kDisqualified},
      {"Leroy", "Julie", 1, kEspoir, -1, 0, Status::kNotStarted},
  };
  int32_t bib = 1;
  for (const Entry& e : kEntries) {
    CRunner* runner = AddRunner(m_race, bib++);
    runner->m_strLastName = e.last;
    runner->m_strFirstName = e.first;
    runner->m_wSex = e.sex;
    runner->SetCategory(e.category);
    // A negative minute stands for no arrival, and the raw time is left unset. Otherwise the
    // minutes count from the start at 09:00: 39 and 30 seconds mean a race time of 00:39:30.
    if (e.minutes >= 0) runner->SetRawTime(SplitDetailListsAt(9, e.minutes, e.seconds));
    printtest::SetRaceEnd(*runner, e.status);
  }
  m_doc.m_bIncludeGaveUp = 1;
  m_doc.m_bIncludeDisqualified = 1;
  m_doc.m_bIncludeNonStarters = 1;
  // The list follows this ranking, so it is computed once times, categories, ends of race and the
  // three options are all in place.
  m_doc.RecomputeRunnerRanks();
  m_frame.SetPrintRace(m_race);
  m_doc.SetPathName((m_dir / "Main.zel").string());
  m_frame.PrintType(kPrintSplitDetail);
  const fs::path pdf = m_root.Path() / "Taluvek" / "Rimbo" / "Prints" /
                       platform::ToFsPath(m_frame.GetJobName() + ".pdf");
  ASSERT_TRUE(fs::exists(pdf));
  const std::optional<std::string> text = printtest::PdfText(pdf);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text,
            testkit::ReadFile(testkit::DataDir() / "printing" / "split_detail_hand_timed.txt"));
  printtest::SavePageArtifact(pdf, "split_detail_hand_timed");
}

}  // namespace
