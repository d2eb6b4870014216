/*
 * Checks the general and category rankings: who is listed, with which rank, under which titles and
 * on how many pages. The fixture gives every test one race started at 09:00, and Runner adds a
 * finisher whose time grows with its argument. Options are set first, then Begin starts a list for
 * that race and page size, and PageTexts draws a page whose texts Rows turns into bibs and ranks.
 * A list must be ended before another is begun. The last two tests print whole jobs and compare
 * the PDF text with stored files.
 */
#include "printing/ranking_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "print_fixture.h"
#include "printing/print_frame.h"
#include "ui/recording_surface.h"

namespace {

namespace fs = std::filesystem;

CChrono RankingListsAt(int h, int m, int s) {
  CChrono time;
  time.SetTime(h, m, s, 0);
  return time;
}

// A race of 10 km without detectors started at 09:00; runner n arrives n minutes after 09:30
// unless told otherwise.
class RankingListsTest : public printtest::PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    Set("BUnderlinedPrinting", "0");
    InstallRankingLists(m_frame);
    m_frame.SetDocument(&m_doc);
    m_race = AddRace("10 km");
    m_race->m_startTime = RankingListsAt(9, 0, 0);
    m_doc.m_bPrintAverage = 0;
  }
  void TearDown() override {
    // A test may end with its list still begun. It is closed here, before the base class takes
    // down what the list may still use.
    if (m_frame.IsBegun()) m_frame.OnEndPrinting(m_surface, m_info);
    PrintTest::TearDown();
  }

  CRunner* Runner(int32_t bib, uint16_t sex, int minutes) {
    CRunner* runner = AddRunner(m_race, bib);
    runner->m_wSex = sex;
    // The quotient by 60 goes into the minutes and the remainder into the seconds: 10 gives
    // 09:30:10 and 75 gives 09:31:15. A larger argument means a later finish, so runners added
    // with their bib as argument rank in bib order.
    runner->SetRawTime(RankingListsAt(9, 30 + minutes / 60, minutes % 60));
    return runner;
  }
  void Begin(int32_t type) {
    m_frame.SetPrintRace(m_race);
    m_frame.SetType(type);
    m_info = ui::PrintInfo();
    // The page size has to be known before the printing begins, because the number of pages is
    // worked out from it.
    m_info.drawRect = {0, 0, m_surface.GetSize().cx, m_surface.GetSize().cy};
    m_frame.OnBeginPrinting(m_surface, m_info);
  }
  std::vector<std::string> PageTexts(int32_t page) {
    // The surface adds up what is drawn, so it is emptied to return this page alone.
    m_surface.Clear();
    m_info.currentPage = page;
    m_info.drawRect = {0, 0, m_surface.GetSize().cx, m_surface.GetSize().cy};
    m_frame.OnPrint(m_surface, m_info);
    return m_surface.Texts();
  }
  // (bib, text before the name) of each row of a page.
  std::vector<std::pair<int32_t, std::string>> Rows(int32_t page) {
    std::vector<std::pair<int32_t, std::string>> rows;
    const std::vector<std::string> texts = PageTexts(page);
    // Starts at 1 because each match also reads the text drawn just before it.
    for (size_t i = 1; i < texts.size(); ++i) {
      const size_t at = texts[i].find("Coureur");
      // "Coureur" has 7 letters, so the bib is read from what follows them. A runner with another
      // last name is not seen as a row.
      if (at != std::string::npos) rows.emplace_back(std::atoi(texts[i].c_str() + at + 7), texts[i - 1]);
    }
    return rows;
  }
  // Whether a text of the page holds `part`.
  bool PageHolds(int32_t page, const std::string& part) {
    const std::vector<std::string> texts = PageTexts(page);
    // A search inside the texts, for titles that hold more than the part asked for. Count below
    // compares whole texts, so that "MASCULIN" is not counted in "- - MASCULIN".
    return std::any_of(texts.begin(), texts.end(), [&part](const std::string& text) {
      return text.find(part) != std::string::npos;
    });
  }
  // The rows of a page in bib order: the order of the category groups is the sort's.
  std::vector<std::pair<int32_t, std::string>> RowsByBib(int32_t page) {
    std::vector<std::pair<int32_t, std::string>> rows = Rows(page);
    // Pairs sort on their first member, the bib, so the expected rows need not know which group is
    // printed first.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  static int Count(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
  }

  CPrintFrame m_frame;
  ui::RecordingSurface m_surface{{1000, 1400}};
  ui::PrintInfo m_info;
  CCourse* m_race = nullptr;
};

TEST_F(RankingListsTest, AnOrganisationFilterRanksAmongItsRunners) {
  m_doc.m_markers.push_back(std::make_unique<CTeam>());
  m_doc.m_markers.back()->m_strName = "ASPTT";
  m_doc.m_markers.push_back(std::make_unique<CTeam>());
  m_doc.m_markers.back()->m_strName = "Bordeaux";
  for (int32_t bib = 1; bib <= 6; ++bib) {
    // Even bibs go to ASPTT and odd ones to Bordeaux. The document owns the markers; the runners
    // only point to them.
    Runner(bib, 0, bib)->m_pMarker = m_doc.m_markers[bib % 2 == 0 ? 0 : 1].get();
  }
  m_doc.m_bOfferMarkerSelection = 1;
  m_frame.SetOrganisationFilter("A*");
  Begin(kPrintGeneralRanking);
  const auto rows = Rows(1);
  // Runners 2, 4 and 6 match "A*" and are ranked 1, 2 and 3 among themselves, not by their places
  // in the whole race, which would be 2, 4 and 6.
  EXPECT_EQ(rows, (std::vector<std::pair<int32_t, std::string>>{{2, "1"}, {4, "2"}, {6, "3"}}));
}

TEST_F(RankingListsTest, IgnoringHandicapsRanksOnRawTimesOfTheCopies) {
  CRunner* handicapped = Runner(1, 0, 10);
  // Runner 2 finishes at 09:30:07, three seconds before runner 1, so the order shows which time
  // was used: the five minutes put runner 1 ahead, and the raw times put it second.
  handicapped->SetHandicap(RankingListsAt(0, 5, 0));
  Runner(2, 0, 7);
  Begin(kPrintGeneralRanking);
  EXPECT_EQ(Rows(1).front().first, 1) << "with its handicap: 35 minutes";
  // The list prepared with handicaps is closed first; the changed option counts from the next
  // Begin.
  m_frame.OnEndPrinting(m_surface, m_info);
  m_frame.GetOptions().ignoreHandicap = 1;
  Begin(kPrintGeneralRanking);
  EXPECT_EQ(Rows(1).front().first, 2);
  EXPECT_TRUE(handicapped->HasHandicap()) << "the competition keeps its handicaps";
}

TEST_F(RankingListsTest, SexesApartInBlocksOrOnePerPage) {
  int32_t bib = 1;
  // Bibs 1 to 4 have sex 0, 5 to 8 sex 1 and 9 to 12 sex 2, so that a bib is enough to tell the
  // sex of a row below.
  for (uint16_t sex : {0, 1, 2}) {
    for (int i = 0; i < 4; ++i, ++bib) Runner(bib, sex, bib);
  }
  m_frame.GetOptions().separateSexes = 1;
  m_frame.GetOptions().pageBreakBetweenSexes = 0;
  Begin(kPrintGeneralRanking);
  std::vector<std::string> texts = PageTexts(1);
  EXPECT_EQ(Count(texts, "MASCULIN"), 1);
  EXPECT_EQ(Count(texts, "FEMININ"), 1);
  EXPECT_EQ(Count(texts, "MIXTE"), 1);
  EXPECT_EQ(Rows(1).size(), 12u);
  EXPECT_EQ(m_info.GetMaxPage(), 1);
  m_frame.OnEndPrinting(m_surface, m_info);

  m_frame.GetOptions().pageBreakBetweenSexes = 1;
  Begin(kPrintGeneralRanking);
  // One sex a page, named in the title; the pages' order is the sort's.
  std::vector<std::string> named;
  for (int32_t page = 1; page <= 3; ++page) {
    const auto rows = Rows(page);
    ASSERT_EQ(rows.size(), 4u) << "page " << page;
    // Bib 5 or 9 would have rank 5 or 9 in a common ranking, so "1" at the head of each page shows
    // that the count starts again.
    EXPECT_EQ(rows.front().second, "1") << "ranks within the sex";
    const int32_t firstBib = rows.front().first;
    // The expected title follows from the first bib on the page, which leaves the order of the
    // pages free.
    const char* spaced = firstBib <= 4 ? "M A S C U L I N" : firstBib <= 8 ? "F E M I N I N"
                                                                          : "M I X T E";
    EXPECT_TRUE(PageHolds(page, spaced)) << "page " << page;
    named.push_back(spaced);
  }
  std::sort(named.begin(), named.end());
  // unique only finds neighbours that are equal, hence the sort. No duplicate among three pages
  // means that each sex had its own.
  EXPECT_EQ(std::unique(named.begin(), named.end()), named.end());
  EXPECT_EQ(m_info.GetMaxPage(), 3);
}

TEST_F(RankingListsTest, ALimitAppliesToEachSexApart) {
  int32_t bib = 1;
  for (uint16_t sex : {0, 1}) {
    for (int i = 0; i < 15; ++i, ++bib) Runner(bib, sex, bib);
  }
  m_frame.GetOptions().separateSexes = 1;
  m_frame.GetOptions().pageBreakBetweenSexes = 0;
  m_frame.GetOptions().rankingLimit = 10;
  m_frame.GetOptions().range.limitOn = true;
  Begin(kPrintGeneralRanking);
  size_t rows = 0;
  // Rows are added up over the pages, since the blocks need not fit on one. The limit leaves 10 of
  // each 15, so 20; a single limit for the whole list would give 10.
  for (int32_t page = 1; page <= m_info.GetMaxPage(); ++page) rows += Rows(page).size();
  EXPECT_EQ(rows, 20u);
}

TEST_F(RankingListsTest, FromARunnerPrintsFromItsTime) {
  for (int32_t bib = 1; bib <= 5; ++bib) Runner(bib, 0, bib);
  m_frame.GetOptions().range.fromRunner = true;
  // Index 2 is bib 3, as runners are added in bib order. The runner with exactly that time is
  // included: 3, 4 and 5 make three rows.
  m_frame.GetOptions().range.startTime = m_doc.GetRunnerList()[2]->GetOfficialTime();
  Begin(kPrintGeneralRanking);
  EXPECT_EQ(Rows(1).size(), 3u);
  EXPECT_EQ(Rows(1).front().first, 3);
  m_frame.OnEndPrinting(m_surface, m_info);
  // The start left unset: from the first.
  m_frame.GetOptions().range.startTime = CChrono();
  Begin(kPrintGeneralRanking);
  EXPECT_EQ(Rows(1).size(), 5u);
}

TEST_F(RankingListsTest, CategoryRankingExcludesThePodiumAndRestartsItsIndex) {
  // Men and women of one category; men 1 to 5, women 6 to 10.
  for (int32_t bib = 1; bib <= 10; ++bib) Runner(bib, bib <= 5 ? 0 : 1, bib);
  m_frame.GetOptions().excludeGeneralPodium = 1;
  // The first three of each sex are left out, 1 to 3 and 6 to 8. Runners 4, 5, 9 and 10 remain,
  // and each group counts from 1 again.
  m_frame.GetOptions().excludeCount = 3;
  Begin(kPrintCategoryRanking);
  EXPECT_EQ(RowsByBib(1), (std::vector<std::pair<int32_t, std::string>>{
                             {4, "1"}, {5, "2"}, {9, "1"}, {10, "2"}}));
  EXPECT_TRUE(PageHolds(1, "S  - PODIUMS ")) << "the exclusion named after the title";
}

TEST_F(RankingListsTest, CategoryLimitCutsEachGroupAndNamesItInTheTitle) {
  for (int32_t bib = 1; bib <= 10; ++bib) Runner(bib, bib <= 5 ? 0 : 1, bib);
  // This limit belongs to the document, unlike rankingLimit in the frame's options. It keeps three
  // runners in each group, 1 to 3 and 6 to 8.
  m_doc.m_wCategoryRankLimit = 3;
  Begin(kPrintCategoryRanking);
  EXPECT_EQ(RowsByBib(1), (std::vector<std::pair<int32_t, std::string>>{
                             {1, "1"}, {2, "2"}, {3, "3"}, {6, "1"}, {7, "2"}, {8, "3"}}));
  EXPECT_TRUE(PageHolds(1, "(3 coureurs / catégorie)"));
}

TEST_F(RankingListsTest, CategoryGroupsOverPages) {
  // One group of 150 men: cut by the page, it goes on under its title and heading again.
  for (int32_t bib = 1; bib <= 150; ++bib) Runner(bib, 0, bib);
  // Three women make a second, short group beside the long one.
  for (int32_t bib = 151; bib <= 153; ++bib) Runner(bib, 1, bib);
  Begin(kPrintCategoryRanking);
  ASSERT_GE(m_info.GetMaxPage(), 2);
  const std::vector<std::string> page2 = PageTexts(2);
  EXPECT_EQ(Count(page2, "- - MASCULIN"), 1);
  // There must be one column heading for each group title on the page, whether the group goes on
  // from page 1 or begins here.
  EXPECT_EQ(Count(page2, "Nom - Prénom"), Count(page2, "- - MASCULIN") + Count(page2, "- - FEMININ"));
  const auto first = Rows(1);
  // Only the men are counted, because the women's group may come first and take rows of page 1
  // without moving the men's index.
  const auto men = std::count_if(first.begin(), first.end(),
                                 [](const auto& row) { return row.first <= 150; });
  EXPECT_EQ(Rows(2).front().second, std::to_string(men + 1)) << "the index goes on";
  m_frame.OnEndPrinting(m_surface, m_info);

  // A page per group: the group named in the title, no group title in the page.
  m_doc.m_bPageBreakBetweenCategories = 1;
  Begin(kPrintCategoryRanking);
  int32_t pages = 0;
  bool women = false;
  // The page count is read again on every pass, so a count that changes while pages are drawn is
  // still followed.
  for (int32_t page = 1; page <= m_info.GetMaxPage(); ++page, ++pages) {
    const std::vector<std::string> texts = PageTexts(page);
    // A group title alone in the page would be a whole text of its own. In the page title it is
    // part of a longer one, which PageHolds finds.
    EXPECT_EQ(Count(texts, "- - MASCULIN") + Count(texts, "- - FEMININ"), 0);
    women = women || PageHolds(page, "- - FEMININ");
  }
  EXPECT_TRUE(women) << "the women's page names them";
  // The 150 men took more than one page above, and the women now need a page of their own, so
  // there are at least three.
  EXPECT_GE(pages, 3);
}

TEST_F(RankingListsTest, TitlesOfTheRace) {
  m_doc.m_strCompetitionName = "Corrida";
  EXPECT_EQ(MakeTimedSectionTitle(m_race), "") << "no detectors: no timed section";
  EXPECT_EQ(MakeRankingRaceTitle(m_doc, nullptr), "Corrida");
  EXPECT_EQ(GetSexTitle(0), "MASCULIN");
  EXPECT_EQ(GetSexTitle(1), "FEMININ");
  EXPECT_EQ(GetSexTitle(2), "MIXTE");
  // A relay race: no licence column and a wider name.
  m_doc.m_bPrintLicenceNumber = 1;
  MeasuredWidths widths;
  widths.licence = 6;
  // Returns the width of the first column with that keyword, or -1 when the layout has none; -1 is
  // how the missing licence column of a relay shows.
  const auto column = [](const CPrintColumnList& layout, const std::string& keyword) {
    for (const CPrintColumnInfo& c : layout)
      if (c.m_strKeyword == keyword) return c.m_nWidth;
    return -1;
  };
  EXPECT_EQ(column(GetDefaultColumnsGeneralRanking(m_doc, m_race, widths, false), "LICENSE"), 6);
  EXPECT_EQ(column(GetDefaultColumnsGeneralRanking(m_doc, m_race, widths, false), "NAME"), 20);
  // The licence option stays on and its width stays 6, so it is the race type alone that removes
  // the column and widens the name from 20 to 30.
  m_race->m_nRaceType = CCourse::kRelay;
  EXPECT_EQ(column(GetDefaultColumnsGeneralRanking(m_doc, m_race, widths, false), "LICENSE"), -1);
  EXPECT_EQ(column(GetDefaultColumnsGeneralRanking(m_doc, m_race, widths, false), "NAME"), 30);
  EXPECT_EQ(column(GetDefaultColumnsCategoryRanking(m_doc, m_race, widths), "NAME"), 30);
}

TEST_F(RankingListsTest, PageEstimatesFollowTheirFormulas) {
  int32_t bib = 1;
  // 150 men and 70 women make 220 rows. The bibs stop at 220, so the remainder by 600 changes none
  // of them.
  for (int i = 0; i < 150; ++i, ++bib) Runner(bib, 0, bib % 600);
  for (int i = 0; i < 70; ++i, ++bib) Runner(bib, 1, bib % 600);
  // The expected counts are built on the page model's own number of lines for this surface, not on
  // a fixed figure, and so follow a change of the model.
  const auto lines = [this] {
    ui::PrintInfo whole;
    whole.drawRect = {0, 0, m_surface.GetSize().cx, m_surface.GetSize().cy};
    return GetPageModel().LinesPerPage(whole, 8);
  };
  Begin(kPrintGeneralRanking);
  const int32_t n = lines();
  // Keeps the divisor n - 4 used below well above zero.
  ASSERT_GT(n, 10);
  // The division drops its remainder and one page is added. With n = 50, for example, 220 / 50 + 1
  // = 5. No page is drawn in this test, so this is the count set by the beginning of the printing.
  EXPECT_EQ(m_info.GetMaxPage(), 220 / n + 1) << "sexes together";
  m_frame.OnEndPrinting(m_surface, m_info);
  m_frame.GetOptions().separateSexes = 1;
  m_frame.GetOptions().pageBreakBetweenSexes = 1;
  Begin(kPrintGeneralRanking);
  // Each sex is rounded by itself before the sum: with n = 50 the men take 150 / 50 + 1 = 4 pages
  // and the women 70 / 50 + 1 = 2, six in all.
  EXPECT_EQ(m_info.GetMaxPage(), (150 / n + 1) + (70 / n + 1)) << "a page per sex";
  m_frame.OnEndPrinting(m_surface, m_info);
  m_frame.GetOptions().pageBreakBetweenSexes = 0;
  Begin(kPrintGeneralRanking);
  // Each of the two sexes adds 4 lines to the total, and each page counts 4 fewer. With n = 50
  // that is 228 / 46 + 1 = 5.
  EXPECT_EQ(m_info.GetMaxPage(), (220 + 4 * 2) / (n - 4) + 1) << "sexes apart on shared pages";
}

TEST_F(RankingListsTest, ACountedRangeOfPagesPrintsThoseAlone) {
  for (int32_t bib = 1; bib <= 300; ++bib) Runner(bib, 0, bib % 600);
  // The setting and the range both have to be in place before Begin, which turns them into the
  // first and last page of the job.
  Set("PreComputePages", "1");
  m_frame.GetOptions().range.firstPage = 2;
  m_frame.GetOptions().range.lastPage = 3;
  Begin(kPrintGeneralRanking);
  EXPECT_EQ(m_info.GetMinPage(), 2);
  EXPECT_EQ(m_info.GetMaxPage(), 3);
  // A job prints pages 2 and 3, the count staying at 3.
  const auto page2 = Rows(2);
  const auto page3 = Rows(3);
  ASSERT_FALSE(page2.empty());
  ASSERT_FALSE(page3.empty());
  // Bibs run in the order of the times, so page 3 has to start with the bib after the last one on
  // page 2: no runner is lost or repeated at the break.
  EXPECT_EQ(page3.front().first, page2.back().first + 1);
  EXPECT_EQ(m_info.GetMaxPage(), 3);
}

// Two categories of each sex, a tie, a runner who gave up, one disqualified (faster than the
// winner) and one who did not start, all three printed as the competition asks.
TEST_F(RankingListsTest, ThePrintedRankingsReadBack) {
  // A fixed clock keeps any date or hour on the page the same as in the stored texts.
  testkit::ScopedClock clock(2026, 12, 14, 10, 35);
  m_doc.m_strCompetitionName = "Corrida";
  m_doc.m_bPrintLicenceNumber = 0;
  m_doc.m_bIncludeGaveUp = 1;
  m_doc.m_bIncludeDisqualified = 1;
  m_doc.m_bIncludeNonStarters = 1;
  using printtest::kEspoir;
  using printtest::kSenior;
  using Status = printtest::RaceEnd;
  printtest::AddEspoirAndSenior(m_doc.m_categories);
  CTeam* lyon = AddClub("AC Lyon");
  struct Entry {
    const char* last;
    const char* first;
    uint16_t sex;
    uint16_t category;
    uint16_t year;
    // -1 stands for a runner without a time. Richard's 0 gives 09:30:00, a minute before Martin,
    // so a ranking by time alone would put the disqualified runner first.
    int seconds;  // after 09:30
    Status status;
    bool club;
  };
  const Entry kEntries[] = {
      {"Martin", "Jean", 0, kSenior, 1990, 60, Status::kFinished, true},
      {"Bernard", "Paul", 0, kEspoir, 2004, 130, Status::kFinished, false},
      {"Dubois", "Luc", 0, kSenior, 1988, 130, Status::kFinished, true},  // Bernard's time
      {"Thomas", "Marc", 0, kEspoir, 2005, 300, Status::kFinished, false},
      {"Robert", "Yves", 0, kSenior, 1985, -1, Status::kGaveUp, false},
      {"Richard", "Alain", 0, kSenior, 1992, 0, Status::kDisqualified, false},
      {"Petit", "Marie", 1, kSenior, 1991, 180, Status::kFinished, true},
      {"Durand", "Anne", 1, kEspoir, 2004, 270, Status::kFinished, false},
      {"Leroy", "Julie", 1, kSenior, 1989, -1, Status::kNotStarted, false},
  };
  int32_t bib = 1;
  for (const Entry& e : kEntries) {
    CRunner* runner = AddRunner(m_race, bib++, e.club ? lyon : nullptr);
    runner->m_strLastName = e.last;
    runner->m_strFirstName = e.first;
    runner->m_wSex = e.sex;
    runner->SetCategory(e.category);
    runner->m_wBirthYear = e.year;
    // 130 seconds become 09:32:10, the time shared by Bernard and Dubois. With a negative value no
    // time is set at all.
    if (e.seconds >= 0) runner->SetRawTime(RankingListsAt(9, 30 + e.seconds / 60, e.seconds % 60));
    printtest::SetRaceEnd(*runner, e.status);
  }
  m_doc.SetPathName((m_dir / "Corrida.zel").string());
  m_frame.SetPrintRace(m_race);
  m_frame.GetOptions().separateSexes = 1;
  m_frame.GetOptions().pageBreakBetweenSexes = 0;
  // The title names the PDF, so the two jobs end in general.pdf and categories.pdf, the files the
  // loop below opens.
  m_frame.SetDocTitle("general");
  m_frame.PrintType(kPrintGeneralRanking);
  // Set between the two jobs, so it takes effect for the category ranking, after the general one
  // has been printed.
  m_doc.m_wCategoryRankLimit = 3;
  m_frame.SetDocTitle("categories");
  m_frame.PrintType(kPrintCategoryRanking);
  const fs::path prints = m_root.Path() / "Taluvek" / "Rimbo" / "Prints";
  for (const char* name : {"general", "categories"}) {
    const fs::path pdf = prints / (std::string(name) + ".pdf");
    ASSERT_TRUE(fs::exists(pdf)) << name;
    const std::optional<std::string> text = printtest::PdfText(pdf);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, testkit::ReadFile(testkit::DataDir() / "printing" /
                                       ("ranking_" + std::string(name) + ".txt")))
        << name;
    printtest::SavePageArtifact(pdf, std::string("ranking_") + name);
  }
}

// A finish passing earlier than the start (a runner crossing the finish mat on his way to the
// start) ranks nobody: the runner who has only that one is not in the ranking, the one who
// finished afterwards is ranked on his real finish, and no time reads "??:??:??".
TEST_F(RankingListsTest, APassingBeforeTheStartIsNotPrintedFirst) {
  testkit::ScopedClock clock(2026, 12, 14, 10, 35);
  m_doc.m_strCompetitionName = "Corrida";
  m_doc.m_bPrintLicenceNumber = 0;
  CDozDetector& arrival = m_race->GetDetector(0);
  arrival.m_strId = "A";
  arrival.m_wRole = CDozDetector::kRoleArrival;
  // The start the passings are measured against: 09:40:00 is 40 minutes after it, while 08:55:00
  // and 08:58:00 come before it.
  arrival.m_referenceTime = RankingListsAt(9, 0, 0);
  m_race->m_wDetectorCount = 1;
  const struct {
    int32_t bib;
    std::vector<CChrono> passings;
  } kRunners[] = {{1, {RankingListsAt(9, 40, 0)}},
                  {2, {RankingListsAt(8, 55, 0)}},
                  {3, {RankingListsAt(8, 58, 0), RankingListsAt(9, 45, 30)}}};
  for (const auto& r : kRunners) {
    CRunner* runner = AddRunner(m_race, r.bib);
    runner->m_strFirstName = "Jean";
    for (const CChrono& time : r.passings)
      runner->m_passings.push_back(std::make_unique<CIntermChrono>(time, "A", r.bib));
  }
  // No finish time is set by hand here, so the passings have to be worked into results before the
  // ranking is printed. Runner 1 then has 40:00 and runner 3 has 45:30, from the second of its
  // passings.
  m_doc.DozRecompute();
  m_doc.SetPathName((m_dir / "Corrida.zel").string());
  m_frame.SetPrintRace(m_race);
  m_frame.GetOptions().separateSexes = 1;
  m_frame.GetOptions().pageBreakBetweenSexes = 0;
  m_frame.SetDocTitle("before-start");
  m_frame.PrintType(kPrintGeneralRanking);
  const fs::path pdf = m_root.Path() / "Taluvek" / "Rimbo" / "Prints" / "before-start.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  const std::optional<std::string> text = printtest::PdfText(pdf);
  ASSERT_TRUE(text.has_value());
  // The whole text is compared, so a row for runner 2 or a time that cannot be read would make a
  // difference.
  EXPECT_EQ(*text, testkit::ReadFile(testkit::DataDir() / "printing" /
                                     "ranking_general_before_start.txt"));
}

}  // namespace
