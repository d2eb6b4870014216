/*
 * Prints the registrations list page by page onto a recording surface and checks which rows,
 * columns and status texts come out. A test fills the document with races and runners, Begin opens
 * a job on the shared frame and print info, and the page helpers read the runners' bibs back from
 * the drawn names. A job must be closed with OnEndPrinting before the next Begin; TearDown closes
 * one that is still open. Two tests call the column layout and the shuffle directly, and the last
 * one prints a real PDF and compares its text with a stored one.
 */
#include "platform/files.h"
#include "printing/registrations_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "document/document_host.h"
#include "platform/process.h"
#include "print_fixture.h"
#include "printing/print_frame.h"
#include "printing/print_items.h"
#include "ui/recording_surface.h"

namespace {

namespace fs = std::filesystem;

class RegistrationsListTest : public printtest::PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    Set("BUnderlinedPrinting", "0");
    InstallRegistrationsList(m_frame);
    m_frame.SetDocument(&m_doc);
    // The draw takes its seed from here, so order 2 gives the same rows on each run.
    SetRegistrationsDrawSeed(7);
  }
  void TearDown() override {
    // Reached with an open job when a test ends after its last Begin or leaves early on a failed
    // ASSERT. The job is closed before the base fixture is taken down.
    if (m_frame.IsBegun()) m_frame.OnEndPrinting(m_surface, m_info);
    // The seed is set through a free function, not on the frame, so it is withdrawn here and does
    // not reach later tests.
    SetRegistrationsDrawSeed(std::nullopt);
    PrintTest::TearDown();
  }

  // A null race prints all races together. Order 0 sorts by name, 1 by bib, and 2 draws at random
  // up to the limit; the limit does not cut order 1, where 300 runners print in full with the
  // default of 25. The options are set before OnBeginPrinting, which starts the job.
  void Begin(const CCourse* race, int32_t order = 0, int32_t limit = 25) {
    m_frame.SetPrintRace(const_cast<CCourse*>(race));
    m_frame.GetOptions().registrationsOrder = order;
    m_frame.GetOptions().registrationsLimit = limit;
    m_frame.SetType(kPrintRegistrations);
    // A new info for each job, so the page count of the previous one does not carry over.
    m_info = ui::PrintInfo();
    m_info.drawRect = {0, 0, m_surface.GetSize().cx, m_surface.GetSize().cy};
    m_frame.OnBeginPrinting(m_surface, m_info);
  }
  // The texts of a page.
  std::vector<std::string> PageTexts(int32_t page) {
    // Without clearing, the texts of the page asked before would be returned along with this
    // one's.
    m_surface.Clear();
    m_info.currentPage = page;
    m_info.drawRect = {0, 0, m_surface.GetSize().cx, m_surface.GetSize().cy};
    m_frame.OnPrint(m_surface, m_info);
    return m_surface.Texts();
  }
  // The bibs of a page's rows, read from the runners' names.
  std::vector<int32_t> PageBibs(int32_t page) {
    std::vector<int32_t> bibs;
    for (const std::string& text : PageTexts(page)) {
      // Relies on names of the form "Coureur" and bib. The word has 7 letters, so atoi starts at
      // the digits and stops at the first other character: "Coureur8 B " gives 8. Renamed runners
      // are found as long as one part of the drawn name keeps this form.
      const size_t at = text.find("Coureur");
      if (at != std::string::npos) bibs.push_back(std::atoi(text.c_str() + at + 7));
    }
    return bibs;
  }
  // Every page as a print job asks for them, the page count read again after each page.
  std::vector<int32_t> AllBibs(int32_t* pages = nullptr) {
    std::vector<int32_t> bibs;
    int32_t page = 1;
    for (; page <= m_info.GetMaxPage(); ++page) {
      const std::vector<int32_t> more = PageBibs(page);
      bibs.insert(bibs.end(), more.begin(), more.end());
    }
    // The loop leaves page one past the last page printed, hence the minus one; with no page at
    // all this gives 0.
    if (pages) *pages = page - 1;
    return bibs;
  }
  // Compares whole texts: a title counts as present only if it was drawn as a string of its own.
  static bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  void AddRunners(CCourse* race, int32_t first, int32_t count) {
    // The last bib is first + count - 1: 501 and 10 give 501 to 510.
    for (int32_t bib = first; bib < first + count; ++bib) AddRunner(race, bib);
  }

  CPrintFrame m_frame;
  ui::RecordingSurface m_surface{{1000, 1400}};
  ui::PrintInfo m_info;
};

TEST_F(RegistrationsListTest, RunnersWithoutBibNeverPrintAndAllRacesMixNames) {
  CCourse* ten = AddRace("10 km");
  CCourse* half = AddRace("Semi");
  // Moves the generated name into the first name, so the list sorts by the new last name while
  // PageBibs can still read the bib.
  const auto named = [](CRunner* runner, const char* name) {
    runner->m_strFirstName = runner->m_strLastName;
    runner->m_strLastName = name;
  };
  named(AddRunner(ten, 3), "Zola");
  named(AddRunner(half, 5), "Arnaud");
  // Bib 0 stands for no bib. If this runner were printed, the row would come between Arnaud and
  // Moreau.
  named(AddRunner(ten, 0), "Dupont");
  named(AddRunner(half, 4), "Moreau");
  // Names across the races in alphabetical order; the runner without bib left out.
  Begin(nullptr);
  const std::vector<std::string> texts = PageTexts(1);
  EXPECT_TRUE(Has(texts, "Course")) << "the race column of all races";
  EXPECT_EQ(PageBibs(1), (std::vector<int32_t>{5, 4, 3}));
  m_frame.OnEndPrinting(m_surface, m_info);
  // One race: its runners with a bib, no race column.
  Begin(ten);
  EXPECT_EQ(PageBibs(1), (std::vector<int32_t>{3}));
  EXPECT_FALSE(Has(PageTexts(1), "Course"));
}

// The status line while the list sorts: by name, or by bib for the other orders; then the
// default text.
TEST_F(RegistrationsListTest, TheSortIsToldOnTheStatusLine) {
  struct StatusWindows : IDocumentWindows {
    void SetStatusText(const std::string& text) override { statuses.push_back(text); }
    std::vector<std::string> statuses;
  } windows;
  CCourse* race = AddRace("10 km");
  AddRunners(race, 1, 3);
  m_doc.SetWindows(&windows);
  const struct {
    int32_t order;
    const char* text;
  } kCases[] = {{0, "Tri par Nom..."}, {1, "Tri des Coureurs..."}, {2, "Tri des Coureurs..."}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.order);
    windows.statuses.clear();
    Begin(race, c.order);
    m_frame.OnEndPrinting(m_surface, m_info);
    // Compares the whole sequence, so a repeated or additional status text fails too.
    EXPECT_EQ(windows.statuses, (std::vector<std::string>{c.text, ""}));
  }
  // The recorder is a local object and the document outlives it, so it is detached before the test
  // returns.
  m_doc.SetWindows(nullptr);
}

TEST_F(RegistrationsListTest, DefaultColumnsMakeRoomForTheHandicap) {
  MeasuredWidths widths;
  widths.bib = 4;
  const auto column = [](const CPrintColumnList& layout, const std::string& keyword) {
    for (const CPrintColumnInfo& c : layout) {
      if (c.m_strKeyword == keyword) return c;
    }
    // Stands for a missing column: a width of -1 in the checks below means that the layout does
    // not hold the keyword.
    return CPrintColumnInfo{"<none>", "", -1, -1, 0};
  };
  CPrintColumnList layout = GetDefaultColumnsRegistrations(nullptr, widths);
  EXPECT_EQ(column(layout, "HANDICAP").m_nWidth, -1) << "no handicap column";
  EXPECT_EQ(column(layout, "TEAM").m_nWidth, 30);
  EXPECT_EQ(column(layout, "NUMBER").m_nWidth, 4);
  EXPECT_EQ(column(layout, "NAME").m_strTitle, "Nom - Prénom");
  // The null race above means all races, which brings in the race column.
  EXPECT_EQ(column(layout, "RACE").m_nWidth, 25);
  EXPECT_EQ(column(layout, "MEDICAL").m_nAlignment, 0);

  // Measured over the competition: one handicap anywhere.
  CCourse* race = AddRace("10 km");
  AddRunner(race, 1);
  CChrono handicap;
  handicap.SetTime(0, 2, 0, 0);
  // The handicap belongs to a runner of another race. The widths are measured over the whole
  // runner list, so the list of "10 km" gets the column as well.
  AddRunner(AddRace("Autre"), 2)->SetHandicap(handicap);
  layout = GetDefaultColumnsRegistrations(race, MeasureListWidths(m_doc.GetRunnerList(), true));
  EXPECT_EQ(column(layout, "HANDICAP").m_nWidth, 8);
  // The 8 units of the handicap column are taken from the team column: 30 - 8 = 22.
  EXPECT_EQ(column(layout, "TEAM").m_nWidth, 22);
  EXPECT_EQ(column(layout, "RACE").m_nWidth, -1) << "one race printed";
}

TEST_F(RegistrationsListTest, TheCompetitionsOwnLayoutWhenSwitchedToCustom) {
  CCourse* race = AddRace("10 km");
  AddRunner(race, 1);
  int32_t* custom = nullptr;
  std::string* text = nullptr;
  // Hands back pointers to the document's own switch and layout text, so writing through them
  // changes what the next job uses. A layout line holds a keyword and a title, then numbers,
  // separated by tabs.
  ASSERT_TRUE(m_doc.GetPrintLayoutSlot(kPrintRegistrations, custom, text));
  *text = "NUMBER\tDossard perso\t6\t1\n";
  Begin(race);
  EXPECT_FALSE(Has(PageTexts(1), "Dossard perso")) << "custom switched off";
  m_frame.OnEndPrinting(m_surface, m_info);
  *custom = 1;
  Begin(race);
  const std::vector<std::string> texts = PageTexts(1);
  EXPECT_TRUE(Has(texts, "Dossard perso"));
  // The custom layout replaces the default columns instead of adding to them.
  EXPECT_FALSE(Has(texts, "Nom - Prénom"));
  m_frame.OnEndPrinting(m_surface, m_info);
  // A custom text without a column: the default columns.
  *text = "bad line\n";
  Begin(race);
  EXPECT_TRUE(Has(PageTexts(1), "Nom - Prénom"));
}

TEST_F(RegistrationsListTest, SeededDrawCutsToTheLimit) {
  CCourse* race = AddRace("10 km");
  AddRunners(race, 1, 200);
  Begin(race, 2, 25);
  const std::vector<int32_t> first = AllBibs();
  EXPECT_EQ(first.size(), 25u);
  // As many different bibs as rows: no runner is drawn twice.
  EXPECT_EQ(std::set<int32_t>(first.begin(), first.end()).size(), 25u);
  m_frame.OnEndPrinting(m_surface, m_info);
  // The same seed, the same draw; another seed, another one.
  Begin(race, 2, 25);
  // The seed was set once in SetUp and not again between the two jobs, so a job has to restart the
  // generator from the seed rather than go on with it.
  EXPECT_EQ(AllBibs(), first);
  m_frame.OnEndPrinting(m_surface, m_info);
  SetRegistrationsDrawSeed(8);
  Begin(race, 2, 25);
  EXPECT_NE(AllBibs(), first);
  m_frame.OnEndPrinting(m_surface, m_info);
  // A limit of 0 means no rows, not an unlimited list.
  Begin(race, 2, 0);
  EXPECT_TRUE(AllBibs().empty()) << "limit 0";
  m_frame.OnEndPrinting(m_surface, m_info);

  CCourse* small = AddRace("Marche");
  AddRunners(small, 501, 10);
  // The limit exceeds the field: all 10 runners print, and none of the 200 of the other race. They
  // come in drawn order, so they are sorted before the comparison.
  Begin(small, 2, 25);
  std::vector<int32_t> all = AllBibs();
  ASSERT_EQ(all.size(), 10u);
  std::vector<int32_t> sorted = all;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int32_t>{501, 502, 503, 504, 505, 506, 507, 508, 509, 510}));
}

TEST_F(RegistrationsListTest, ShuffleKeepsEveryRowAndDependsOnTheSeedOnly) {
  // Owns the runners; the vectors below hold plain pointers to them and must not outlive it.
  CRunnerList runners;
  std::vector<CRunner*> items;
  for (int i = 0; i < 50; ++i) {
    runners.push_back(std::make_unique<CRunner>(false));
    items.push_back(runners.back().get());
  }
  std::vector<CRunner*> a = items;
  std::vector<CRunner*> b = items;
  std::mt19937 g1(1);
  std::mt19937 g2(1);
  ShuffleRegistrationItems(a, g1);
  ShuffleRegistrationItems(b, g2);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, items);
  // Sorting by address has no meaning for the list. It makes the two vectors equal exactly when
  // the shuffle neither lost nor doubled a pointer.
  std::sort(a.begin(), a.end());
  std::vector<CRunner*> sortedItems = items;
  std::sort(sortedItems.begin(), sortedItems.end());
  EXPECT_EQ(a, sortedItems);
  std::vector<CRunner*> one = {items[0]};
  ShuffleRegistrationItems(one, g1);
  EXPECT_EQ(one, std::vector<CRunner*>{items[0]});
}

TEST_F(RegistrationsListTest, PagesPrintTheSameRowsInAnyOrder) {
  CCourse* race = AddRace("10 km");
  AddRunners(race, 100, 400);
  m_frame.GetOptions().registrationsOrder = 1;
  // In order, the reference.
  Begin(race, 1);
  int32_t pages = 0;
  const std::vector<int32_t> inOrder = AllBibs(&pages);
  // Guards reference[4] below: pages count from 1, the reference from 0.
  ASSERT_GE(pages, 5);
  std::vector<std::vector<int32_t>> reference;
  for (int32_t page = 1; page <= pages; ++page) reference.push_back(PageBibs(page));
  m_frame.OnEndPrinting(m_surface, m_info);

  // Page 5 asked first, then 3, 1 and 3 again.
  Begin(race, 1);
  // No earlier page of this job has been printed yet, so the first row of page 5 cannot come from
  // where page 4 stopped.
  EXPECT_EQ(PageBibs(5), reference[4]);
  EXPECT_EQ(PageBibs(3), reference[2]);
  EXPECT_EQ(PageBibs(1), reference[0]);
  EXPECT_EQ(PageBibs(3), reference[2]);
  m_frame.OnEndPrinting(m_surface, m_info);
  Begin(race, 1);
  EXPECT_EQ(PageBibs(3), reference[2]);
  EXPECT_EQ(PageBibs(1), reference[0]);
  EXPECT_EQ(PageBibs(3), reference[2]);
}

TEST_F(RegistrationsListTest, EveryRowPrintsOnceWhateverTheEstimate) {
  CCourse* race = AddRace("10 km");
  AddRunners(race, 1, 300);
  // Opens the job that the first pass of the loop closes.
  Begin(race, 1);
  // The estimate, too low or too high, is corrected by the pages themselves.
  for (const int32_t estimate : {1, 2, 40}) {
    m_frame.OnEndPrinting(m_surface, m_info);
    Begin(race, 1);
    // Replaces the count set at the start of the job. With 1, AllBibs would stop after the first
    // page unless printing raised the count; with 40 it would go on through blank pages unless
    // printing lowered it.
    m_info.SetMaxPage(estimate);
    int32_t pages = 0;
    const std::vector<int32_t> bibs = AllBibs(&pages);
    ASSERT_EQ(bibs.size(), 300u) << "estimate " << estimate;
    for (int32_t i = 0; i < 300; ++i) EXPECT_EQ(bibs[static_cast<size_t>(i)], i + 1);
    // Fails if the count drops only after a blank page was printed: the loop would then have
    // walked one page more than the final count.
    EXPECT_EQ(m_info.GetMaxPage(), pages) << "the last page has rows";
    EXPECT_FALSE(PageBibs(pages).empty());
  }
}

TEST_F(RegistrationsListTest, OrganisationFilterLeavesOtherOrganisationsOut) {
  CCourse* race = AddRace("10 km");
  m_doc.m_markers.push_back(std::make_unique<CTeam>());
  m_doc.m_markers.back()->m_strName = "ASPTT";
  m_doc.m_markers.push_back(std::make_unique<CTeam>());
  m_doc.m_markers.back()->m_strName = "Bordeaux";
  AddRunner(race, 1)->m_pMarker = m_doc.m_markers[0].get();
  AddRunner(race, 2)->m_pMarker = m_doc.m_markers[1].get();
  AddRunner(race, 3)->m_pMarker = m_doc.m_markers[0].get();
  m_doc.m_bOfferMarkerSelection = 1;
  // The filter stays on the frame for both jobs; just the document's switch changes between them.
  // "A*" matches ASPTT and not Bordeaux.
  m_frame.SetOrganisationFilter("A*");
  Begin(race, 1);
  EXPECT_EQ(PageBibs(1), (std::vector<int32_t>{1, 3}));
  m_frame.OnEndPrinting(m_surface, m_info);
  // Without the competition's organisation choice the filter does not apply.
  m_doc.m_bOfferMarkerSelection = 0;
  Begin(race, 1);
  EXPECT_EQ(PageBibs(1), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(RegistrationsListTest, PrintPositionsFollowTheSortedRows) {
  CCourse* race = AddRace("10 km");
  // A print position shows beside a general rank only.
  for (const int32_t bib : {9, 8, 7}) {
    CRunner* runner = AddRunner(race, bib);
    // Gives 9 the letter A, 8 the letter B and 7 the letter C.
    runner->m_strLastName = "Coureur" + std::to_string(bib) + " " + char('A' + 9 - bib);
    runner->m_wGeneralRank = bib == 7 ? 0 : 1;
  }
  int32_t* custom = nullptr;
  std::string* text = nullptr;
  ASSERT_TRUE(m_doc.GetPrintLayoutSlot(kPrintRegistrations, custom, text));
  *custom = 1;
  *text = "INDEX\tN\t3\nNAME\tNom\t20\n";
  Begin(race, 1);
  const std::vector<std::string> texts = PageTexts(1);
  // Returns the number of texts when the text was not drawn, which the ASSERT below rules out for
  // bib 9.
  const auto at = [&](const std::string& t) {
    return std::find(texts.begin(), texts.end(), t) - texts.begin();
  };
  // By bib: 7 at position 1 (unranked: no text), 8 at 2, 9 at 3.
  ASSERT_LT(at("Coureur9 A "), static_cast<long>(texts.size()));
  // The position column comes before the name, so a row's position is the text drawn just before
  // its name. Bib 7 has rank 0 and draws none, which leaves the column title in front of it.
  EXPECT_EQ(texts[static_cast<size_t>(at("Coureur7 C ") - 1)], "Nom");
  // The unranked runner still takes position 1, so the first number shown is 2.
  EXPECT_EQ(texts[static_cast<size_t>(at("Coureur8 B ") - 1)], "2");
  EXPECT_EQ(texts[static_cast<size_t>(at("Coureur9 A ") - 1)], "3");
}

}  // namespace

namespace {

TEST_F(RegistrationsListTest, ThePrintedListReadsBack) {
  // A fixed clock keeps any date or time on the page equal from run to run.
  testkit::ScopedClock clock(2026, 12, 14, 10, 35);
  CCourse* race = AddRace("10 km");
  CTeam* club = AddClub("AC Lyon");
  const char* names[] = {"Martin", "Bernard", "Dubois", "Thomas", "Robert", "Richard",
                         "Petit",  "Durand",  "Leroy",  "Moreau", "Simon",  "Laurent"};
  int32_t bib = 1;
  for (const char* name : names) {
    // Even bibs get the club. With the conditions below the rows differ in their mix: bib 4 has
    // club, payment and certificate, bib 9 none of them.
    CRunner* runner = AddRunner(race, bib, bib % 2 == 0 ? club : nullptr);
    runner->m_strLastName = name;
    runner->m_strFirstName = "Jean";
    runner->m_wBirthYear = static_cast<uint16_t>(1970 + bib);
    runner->m_wSex = bib % 3 == 0 ? 1 : 0;
    runner->m_bPaid = bib <= 4 ? 1 : 0;
    runner->m_bMedicalCertificate = bib % 4 == 0 ? 1 : 0;
    ++bib;
  }
  // Has no bib, so the list leaves this runner out.
  AddRunner(race, 0)->m_strLastName = "Sansdossard";
  m_frame.SetPrintRace(race);
  m_frame.GetOptions().registrationsOrder = 0;
  m_doc.SetPathName((m_dir / "Hiver.zel").string());
  // Runs the whole job by itself, without Begin or the recording surface; the job name read
  // afterwards gives the file name.
  m_frame.PrintType(kPrintRegistrations);
  const fs::path pdf = m_root.Path() / "Taluvek" / "Rimbo" / "Prints" /
                       platform::ToFsPath(m_frame.GetJobName() + ".pdf");
  ASSERT_TRUE(fs::exists(pdf));
  const std::optional<std::string> text = printtest::PdfText(pdf);
  ASSERT_TRUE(text.has_value());
  const std::string golden =
      testkit::ReadFile(testkit::DataDir() / "printing" / "registrations.txt");
  // Does not stop the test on a difference, so the PDF is still kept by the next step for a look
  // at it.
  EXPECT_EQ(*text, golden);
  printtest::SavePageArtifact(pdf, "registrations");
}

}  // namespace
