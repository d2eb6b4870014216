/*
 * Checks the printed lists of races and of clubs, and the helpers that write a race's distance and
 * remarks. The fixture installs both lists in a print frame and gives it the document. Begin
 * chooses the list and returns the page count it sets; Page then draws one page on a cleared
 * recording surface and returns its texts in drawing order. A list begun this way is closed with
 * OnEndPrinting before the next begins. The last test prints a whole job instead and compares the
 * text of its PDF with a stored one.
 */
#include "platform/files.h"
#include "printing/race_club_lists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "print_fixture.h"
#include "printing/print_frame.h"
#include "ui/recording_surface.h"

namespace {

namespace fs = std::filesystem;

class RaceClubListsTest : public printtest::PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    Set("BUnderlinedPrinting", "0");
    InstallRaceAndClubLists(m_frame);
    m_frame.SetDocument(&m_doc);
  }

  // Begins a list on the recording surface; the page count it sets.
  int32_t Begin(int32_t type, ui::PrintInfo& info) {
    // The type has to be chosen before the printing begins, since OnBeginPrinting sets up that
    // list and its page count.
    m_frame.SetType(type);
    m_frame.OnBeginPrinting(m_surface, info);
    return info.GetMaxPage();
  }
  // The texts of a page.
  std::vector<std::string> Page(ui::PrintInfo& info, int32_t page) {
    // Without clearing, the texts of the page drawn before would still be found.
    m_surface.Clear();
    info.currentPage = page;
    info.drawRect = {0, 0, m_surface.GetSize().cx, m_surface.GetSize().cy};
    m_frame.OnPrint(m_surface, info);
    return m_surface.Texts();
  }
  static bool Has(const std::vector<std::string>& texts, const std::string& text) {
    // Compares whole texts: "Course 5" is not found in "Course 57".
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  CPrintFrame m_frame;
  // Wide enough for the club list's last heading before the rule that ends every line.
  ui::RecordingSurface m_surface{{1600, 1000}};
};

TEST_F(RaceClubListsTest, DistanceWithTheDecimalSeparatorOfTheStrings) {
  EXPECT_EQ(FormatRaceDistance(10.0), " 10,000 km");
  // Three decimals, rounded and not cut: 0.4216 gives 0,422. The leading space is part of the
  // text.
  EXPECT_EQ(FormatRaceDistance(0.4216), " 0,422 km");
  EXPECT_EQ(FormatRaceDistance(42.195), " 42,195 km");
  // An override line is a number, a tab and the new text; this one turns the decimal comma into a
  // point.
  testkit::WriteFile(m_dir / "RimboLoc.dat", "10000\t.\n");
  LoadStringOverrides((m_dir / "RimboLoc.dat").string());
  EXPECT_EQ(FormatRaceDistance(10.0), " 10.000 km");
}

TEST_F(RaceClubListsTest, RemarksOfARace) {
  CCourse* classic = AddRace("Classic");
  classic->GetDetector(0).m_strId = g_strClassicDetector;
  // The count says how many detector slots are in use, so it is set along with the identifiers.
  classic->m_wDetectorCount = 1;
  CCourse* electronic = AddRace("Puces");
  electronic->GetDetector(0).m_strId = "A1";
  electronic->GetDetector(1).m_strId = "A2";
  electronic->m_wDetectorCount = 2;
  CCourse* plain = AddRace("Sans détecteur");
  plain->m_startTime.SetTime(9, 30, 0, 0);
  EXPECT_EQ(MakeRaceRemarks(*classic), "[Gestion Classic]    Pas encore partie");
  EXPECT_EQ(MakeRaceRemarks(*electronic), "[Gestion Electronique]    Pas encore partie");
  // The text has to start with the hour: a race without detectors has no "[Gestion ...]" part
  // before it. What follows the hour is left open.
  EXPECT_EQ(MakeRaceRemarks(*plain).rfind("Démarrée à 09:30:00", 0), 0u) << MakeRaceRemarks(*plain);
}

TEST_F(RaceClubListsTest, RaceRowsCountTheRunnersAndGoOnOverPages) {
  CCourse* race = AddRace("10 km");
  AddRunner(race, 1);
  // Runner 2 is the one not started, which leaves 1, 3 and 4. Runner 5 is in the other race and
  // must not be counted in this row.
  AddRunner(race, 2)->m_bStarted = 0;
  AddRunner(race, 3)->m_bStopped = 1;
  AddRunner(race, 4)->m_bDisqualified = 1;
  AddRunner(AddRace("Autre"), 5);
  ui::PrintInfo info;
  ASSERT_EQ(Begin(kPrintRaceList, info), 1);
  const std::vector<std::string> texts = Page(info, 1);
  // 10 km: 4 registered, 3 started, 1 abandon, 1 disqualified.
  const std::vector<std::string> row{"10 km", " 10,000 km", " 4", " 3", " 1", " 1"};
  const auto at = std::find(texts.begin(), texts.end(), "10 km");
  ASSERT_NE(at, texts.end());
  EXPECT_TRUE(std::equal(row.begin(), row.end(), at));
  EXPECT_TRUE(Has(texts, "L I S T E   D E S   C O U R S E S"));
  EXPECT_TRUE(Has(texts, "Page 1/1"));
  m_frame.OnEndPrinting(m_surface, info);

  // 60 races on pages of 1000 dots: 71 lines less 13 a page, so two pages.
  while (m_doc.GetRaceList().size() < 60)
    AddRace("Course " + std::to_string(m_doc.GetRaceList().size()));
  ui::PrintInfo more;
  ASSERT_EQ(Begin(kPrintRaceList, more), 2);
  const std::vector<std::string> first = Page(more, 1);
  const std::vector<std::string> second = Page(more, 2);
  EXPECT_TRUE(Has(first, "Course 57"));
  EXPECT_FALSE(Has(first, "Course 58"));
  EXPECT_TRUE(Has(second, "Course 58"));
  EXPECT_TRUE(Has(second, "Course 59"));
  EXPECT_TRUE(Has(second, "Page 2/2"));
  // Every row of the first page is inside the page body.
  for (const ui::DrawOp& op : m_surface.OpsOf("text")) EXPECT_LE(op.rect.bottom, 1000 - 2 * 14);
  m_frame.OnEndPrinting(m_surface, more);
}

TEST_F(RaceClubListsTest, ClubListPagesAndOrder) {
  ui::PrintInfo none;
  ASSERT_EQ(Begin(kPrintClubList, none), 1);
  const std::vector<std::string> headings = Page(none, 1);
  EXPECT_TRUE(Has(headings, "Club"));
  EXPECT_TRUE(Has(headings, "Inclus dans le classement par équipe"));
  m_frame.OnEndPrinting(m_surface, none);

  // Lines per page: 1000 / 14 − 8 = 63. Exactly that many clubs: a second page of headings.
  CCourse* race = AddRace("10 km");
  for (int i = 0; i < 63; ++i) AddClub("Club " + std::to_string(i), "C" + std::to_string(i));
  // Club 5 has the most classified members, club 9 the next.
  for (int bib = 1; bib <= 3; ++bib) {
    // Indices 5 and 9 mean clubs 5 and 9 only until the list is begun: beginning it sorts the
    // document's own team list, as the checks on GetTeamList below show.
    CRunner* runner = AddRunner(race, bib, m_doc.GetTeamList()[5].get());
    runner->m_rawTime.SetTime(10, 0, bib, 0);
  }
  CRunner* other = AddRunner(race, 4, m_doc.GetTeamList()[9].get());
  other->m_rawTime.SetTime(10, 1, 0, 0);
  race->m_startTime.SetTime(9, 0, 0, 0);
  ui::PrintInfo info;
  ASSERT_EQ(Begin(kPrintClubList, info), 2);
  const std::vector<std::string> first = Page(info, 1);
  const std::vector<std::string> second = Page(info, 2);
  EXPECT_TRUE(Has(second, "Club"));
  // "1" would be the place of the first club, so its absence shows that the second page has
  // headings and no first row.
  EXPECT_FALSE(Has(second, "1"));
  m_frame.OnEndPrinting(m_surface, info);
  EXPECT_EQ(m_doc.GetTeamList()[0]->m_strName, "Club 5");
  EXPECT_EQ(m_doc.GetTeamList()[1]->m_strName, "Club 9");
  const auto at = std::find(first.begin(), first.end(), "Club 5");
  ASSERT_NE(at, first.end());
  // The texts of a row follow one another, so its other columns are read by their distance from
  // the club's name.
  EXPECT_EQ(*(at - 1), "1");
  EXPECT_EQ(*(at + 1), "3");  // classified
  EXPECT_EQ(*(at + 2), "3");  // members
  EXPECT_EQ(*(at + 3), "C5");
  EXPECT_EQ(*(at + 4), "Oui");
}

TEST_F(RaceClubListsTest, ThePrintedRaceListReadsBack) {
  // A fixed clock keeps any date or hour on the page equal from run to run, as the comparison with
  // the stored text requires.
  testkit::ScopedClock clock(2026, 12, 14, 10, 35);
  CCourse* ten = AddRace("10 km", 10.0);
  CCourse* half = AddRace("Semi", 21.0975);
  half->GetDetector(0).m_strId = "A1";
  half->m_wDetectorCount = 1;
  half->m_startTime.SetTime(9, 30, 0, 0);
  AddRace("Marche", 5.0);
  AddRunner(ten, 1);
  AddRunner(ten, 2)->m_bStopped = 1;
  AddRunner(half, 3);
  // Across the paper: the remarks of the race with detectors fit before the rule (upright,
  // they end at it, cut).
  Set("PrintLandscape", "1");
  m_doc.SetPathName((m_dir / "Hiver.zel").string());
  m_frame.PrintType(kPrintRaceList);
  // The job's name gives the file its name, in the Prints folder of this test's own data.
  const fs::path pdf = m_root.Path() / "Taluvek" / "Rimbo" / "Prints" /
                       platform::ToFsPath(m_frame.GetJobName() + ".pdf");
  ASSERT_TRUE(fs::exists(pdf));
  const std::optional<std::string> text = printtest::PdfText(pdf);
  ASSERT_TRUE(text.has_value());
  const std::string golden = testkit::ReadFile(testkit::DataDir() / "printing" / "race_list.txt");
  EXPECT_EQ(*text, golden);
  printtest::SavePageArtifact(pdf, "race_list");
}

}  // namespace
