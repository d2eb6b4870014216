/*
 * Tests of the user-defined print, run through a real print frame against a surface that records
 * the drawn texts, and for whole commands against the PDF files they write. A test fills the
 * document with races, runners and a print definition, calls Begin, and then reads either the
 * global run (chosen runners, columns, race copy) or the texts of a page before calling End. Some
 * tests skip the pages and call the line formatters directly with the run. The run is shared by
 * the whole process, so the fixture clears it after each test.
 */
#include "printing/user_defined_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "detections/split_results.h"
#include "model/interm_chrono.h"
#include "model/sponsor.h"
#include "print_fixture.h"
#include "printing/column_keywords.h"
#include "printing/print_frame.h"
#include "printing/print_items.h"
#include "printing/print_option_dialogs.h"
#include "ui/recording_surface.h"

namespace {

namespace fs = std::filesystem;

// Builds a time of day. Runner times and passings are clock times, so a race that starts at 09:00
// turns 09:40:00 into a printed time of 00:40:00.
CChrono UserDefinedPrintAt(int h, int m, int s, int ms = 0) {
  CChrono time;
  time.SetTime(h, m, s, ms);
  return time;
}

class UserDefinedPrintTest : public printtest::PrintTest {
 protected:
  // The base goes first because the lines after it already use the document and settings it
  // prepares. Colour printing is a global that one test switches off, so it is set again here for
  // each test.
  void SetUp() override {
    PrintTest::SetUp();
    Set("BUnderlinedPrinting", "0");
    g_bColorPrinting = true;
    InstallUserDefinedPrint(m_frame);
    m_frame.SetDocument(&m_doc);
    m_race = AddRace("10 km");
    m_race->m_startTime = UserDefinedPrintAt(9, 0, 0);
  }
  // The run outlives the fixture and holds pointers to runners of m_doc, so it is emptied before
  // the base tears down.
  void TearDown() override {
    GetUserPrintRun().Reset();
    GetUserPrintRun().membersFile = nullptr;
    PrintTest::TearDown();
  }

  // The list holds each print by pointer, so the returned reference stays good while more prints
  // are added and ends when the list is cleared.
  CPrPerso& AddPrint(const std::string& name) {
    m_doc.GetCustomPrints().push_back(std::make_unique<CPrPerso>());
    CPrPerso& print = *m_doc.GetCustomPrints().back();
    print.m_strTitle = name;
    return print;
  }
  // A runner of the race classified in that time after the 09:00 start.
  CRunner* Finisher(int32_t bib, const std::string& name, int minutes, int seconds = 0) {
    CRunner* runner = AddRunner(m_race, bib);
    runner->m_strLastName = name;
    // Only the raw time is set and no passing is added, which is enough for the runner to count as
    // classified. Minutes are those after 09:00: 42 gives 09:42:00 and prints as 00:42:00.
    runner->m_rawTime = UserDefinedPrintAt(9, minutes, seconds);
    return runner;
  }
  // Begins the print of the definition over the race; the page count it sets.
  int32_t Begin(const CPrPerso& print, CCourse* race) {
    m_frame.SetType(kPrintUserDefined);
    // The frame takes the competition's print and the copy made by the command. Here both are the
    // same object; the test of changed and deleted prints passes two different ones.
    m_frame.SetUserPrint(&print, &print);
    m_frame.SetPrintRace(race);
    // A fresh info keeps the page count of an earlier Begin from showing in the value returned
    // here.
    m_info = ui::PrintInfo();
    m_frame.OnBeginPrinting(m_surface, m_info);
    return m_info.GetMaxPage();
  }
  void End() { m_frame.OnEndPrinting(m_surface, m_info); }
  // The texts of a page.
  std::vector<std::string> Page(int32_t page) {
    // Without the clear, the texts of pages drawn before would still be in the list and could
    // satisfy a search meant for this page.
    m_surface.Clear();
    m_info.currentPage = page;
    m_info.drawRect = {0, 0, m_surface.GetSize().cx, m_surface.GetSize().cy};
    m_frame.OnPrint(m_surface, m_info);
    return m_surface.Texts();
  }
  // Reads the runners chosen by Begin, in print order, straight from the run. No page has to be
  // drawn first.
  std::vector<int32_t> PrintedBibs() const {
    std::vector<int32_t> bibs;
    for (const CRunner* runner : GetUserPrintRun().items) bibs.push_back(runner->m_nBib);
    return bibs;
  }
  // The text of one keyword for a printed row.
  std::string Text(size_t row, const std::string& keyword) {
    const UserPrintRun& run = GetUserPrintRun();
    CPrintLine line;
    FormatUserDefinedLine(run, run.items.at(row), static_cast<int32_t>(row) + 1,
                          {{keyword, "T", 10, -1, 0}}, line);
    return line.GetItems().at(0).text;
  }
  static std::vector<std::string> Keywords(const CPrintColumnList& layout) {
    std::vector<std::string> keywords;
    for (const CPrintColumnInfo& column : layout) keywords.push_back(column.m_strKeyword);
    return keywords;
  }

  CPrintFrame m_frame;
  ui::RecordingSurface m_surface{{1000, 1400}};
  ui::PrintInfo m_info;
  // Owned by the document; the fixture only points to it.
  CCourse* m_race = nullptr;
};

// Each group of the flags admits the runners its table names; clearing a group's admitting bit
// refuses the runner, and a group without a bit refuses everybody.
TEST_F(UserDefinedPrintTest, EachGroupAdmitsAsItsTableSays) {
  // One runner and the bits that let it through. The change is applied to a new runner, so an
  // empty one means that the default runner already belongs to that case.
  struct Case {
    const char* what;
    std::function<void(CRunner&)> make;
    int32_t admittingBits;
  };
  // A stopped or disqualified runner is also not classified, so two bits can admit it and both
  // have to be cleared before it is refused. Most other rows clear a single bit while its
  // counterpart stays set: with 0x4 gone, 0x8 is still there but does not admit a licensed runner.
  const std::vector<Case> cases = {
      {"man", [](CRunner&) {}, 0x1},
      {"woman", [](CRunner& r) { r.m_wSex = 1; }, 0x2},
      {"mixed", [](CRunner& r) { r.m_wSex = 2; }, 0x20000},
      {"licence", [](CRunner& r) { r.EditDetails().m_strLicense = "A123"; }, 0x4},
      {"no licence", [](CRunner&) {}, 0x8},
      {"classified", [](CRunner& r) { r.m_rawTime = UserDefinedPrintAt(9, 40, 0); }, 0x10},
      {"not classified", [](CRunner&) {}, 0x20},
      {"stopped", [](CRunner& r) { r.m_bStopped = 1; }, 0x20 | 0x100},
      {"disqualified", [](CRunner& r) { r.m_bDisqualified = 1; }, 0x20 | 0x80},
      {"no start detection", [](CRunner&) {}, 0x40000},
      {"certificate", [](CRunner& r) { r.m_bMedicalCertificate = 1; }, 0x200},
      {"no certificate", [](CRunner&) {}, 0x400},
      {"paid", [](CRunner& r) { r.m_bPaid = 1; }, 0x800},
      {"not paid", [](CRunner&) {}, 0x1000},
      {"invited", [](CRunner& r) { r.m_bInvited = 1; }, 0x2000},
      {"not invited", [](CRunner&) {}, 0x4000},
      {"starter", [](CRunner&) {}, 0x8000},
      {"non-starter", [](CRunner& r) { r.m_bStarted = 0; }, 0x10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRunner runner(true);
    runner.m_pCourse = m_race;
    c.make(runner);
    // The default filter must admit the runner first; otherwise the refusal below would say
    // nothing about the cleared bits.
    EXPECT_TRUE(AdmitsUserPrintRunner(runner, CPrPerso::kDefaultFilter));
    EXPECT_FALSE(AdmitsUserPrintRunner(runner, CPrPerso::kDefaultFilter & ~c.admittingBits));
  }
  // Only the other bit of its pair: each of the status bits admits on its own.
  CRunner stopped(true);
  stopped.m_pCourse = m_race;
  stopped.m_bStopped = 1;
  // With 0x20 cleared, 0x100 is still set and is enough for a stopped runner.
  EXPECT_TRUE(AdmitsUserPrintRunner(stopped, CPrPerso::kDefaultFilter & ~0x20));
  // No bit of the sex group: nobody at all.
  CRunner woman(true);
  woman.m_wSex = 1;
  // All three sex bits go, while the bits of the other groups stay set, so the refusal can come
  // only from this group.
  const int32_t noSex = CPrPerso::kDefaultFilter & ~(0x1 | 0x2 | 0x20000);
  EXPECT_FALSE(AdmitsUserPrintRunner(woman, noSex));
  Finisher(1, "Alpha", 40);
  Finisher(2, "Bravo", 41);
  CPrPerso& print = AddPrint("Personne");
  print.m_nFilter = noSex;
  // Two classified finishers are in the race, yet the print has no page at all, not one empty
  // page.
  EXPECT_EQ(Begin(print, m_race), 0);
  EXPECT_TRUE(PrintedBibs().empty());
  End();
}

// Runs one definition again and again over the same runners, changing one setting at a time. The
// settings stay in the print and in the frame between runs, so each part puts back what it changed
// before the next begins.
TEST_F(UserDefinedPrintTest, OrderSortsLimitAndPatterns) {
  CTeam* north = AddClub("Nord");
  m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
  CTeam* marker = m_doc.GetMarkerList().back().get();
  marker->m_strName = "ASPTT Lyon";
  // Times are set against bibs and names so that each sort gives a different order: by time 3, 4,
  // 1, 2; by bib 1, 2, 3, 4; by name 2, 4, 3.
  CRunner* zulu = Finisher(1, "Zulu", 42, 0);
  Finisher(2, "Alpha", 44, 0);
  CRunner* mike = Finisher(3, "Mike", 40, 0);
  Finisher(4, "Bravo", 41, 0);
  for (int32_t bib = 5; bib <= 10; ++bib) Finisher(bib, "Runner" + std::to_string(bib), 50 + bib);
  zulu->m_pMarker = marker;
  mike->m_pMarker = marker;
  mike->m_pTeam = north;
  // At 30 minutes this runner would head the time order, so a print that forgot to keep to its
  // race would show bib 11 first.
  Finisher(11, "Other race", 30)->m_pCourse = AddRace("5 km");

  CPrPerso& print = AddPrint("Tous");
  // The default definition: every runner of the race, in time order.
  EXPECT_EQ(Begin(print, m_race), 1);
  EXPECT_EQ(PrintedBibs(), (std::vector<int32_t>{3, 4, 1, 2, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Text(0, "INDEX"), "1");
  EXPECT_EQ(Text(0, "RG-GAL"), "1");
  End();

  // The alphabetical sort is by name.
  print.m_nFilter = (CPrPerso::kDefaultFilter & ~kUserPrintSortTime) | kUserPrintSortName;
  Begin(print, m_race);
  const std::vector<int32_t> byName = PrintedBibs();
  // Names compare as text: Alpha, Bravo, Mike, then Runner10 ahead of Runner5, because "1" sorts
  // before "5". That is why bib 10 comes fourth.
  EXPECT_EQ(std::vector<int32_t>(byName.begin(), byName.begin() + 4),
            (std::vector<int32_t>{2, 4, 3, 10}));
  End();

  // By bib, at most 3.
  print.m_nFilter = (CPrPerso::kDefaultFilter & ~kUserPrintSortTime) | kUserPrintSortBib;
  print.m_nRunnerLimit = 3;
  Begin(print, m_race);
  EXPECT_EQ(PrintedBibs(), (std::vector<int32_t>{1, 2, 3}));
  End();

  // The first 3 in time order.
  print.m_nFilter = CPrPerso::kDefaultFilter;
  Begin(print, m_race);
  // The limit cuts after the sort. The same limit of 3 kept bibs 1, 2, 3 in bib order and now
  // keeps 3, 4, 1, the fastest three.
  EXPECT_EQ(PrintedBibs(), (std::vector<int32_t>{3, 4, 1}));
  End();

  // Marker and sponsor patterns.
  print.m_nRunnerLimit = 0;
  // Two runners carry the marker "ASPTT Lyon": bib 3 at 40 minutes and bib 1 at 42, hence the
  // order 3, 1.
  print.m_strMarkerFilter = "ASPTT*";
  Begin(print, m_race);
  EXPECT_EQ(PrintedBibs(), (std::vector<int32_t>{3, 1}));
  End();
  print.m_strMarkerFilter = "asptt*";
  EXPECT_EQ(Begin(print, m_race), 0) << "patterns are case-sensitive";
  End();
  print.m_strMarkerFilter.clear();
  m_doc.GetSponsorList().push_back(std::make_unique<CSponsor>());
  m_doc.GetSponsorList().back()->m_strName = "Boulangerie Martin";
  zulu->m_pSponsor = m_doc.GetSponsorList().back().get();
  // The star takes any run of characters and the question mark exactly one, here "Boulangerie "
  // and the "i" of Martin.
  print.m_strSponsorFilter = "*Mart?n";
  Begin(print, m_race);
  EXPECT_EQ(PrintedBibs(), (std::vector<int32_t>{1}));
  End();
  print.m_strSponsorFilter.clear();

  // An organisation chosen with the race: ranks among its runners.
  m_doc.m_bOfferMarkerSelection = 1;
  m_frame.SetOrganisationFilter("ASPTT*");
  Begin(print, m_race);
  EXPECT_EQ(PrintedBibs(), (std::vector<int32_t>{3, 1}));
  // Bib 1 is third in the race, behind bibs 3 and 4, but bib 4 is outside the organisation, so its
  // rank here is 2.
  EXPECT_EQ(Text(1, "RG-GAL"), "2");
  // Bib 1 has a marker but no team, and the column then prints this fixed text. Bib 3 has both,
  // and its team is what prints.
  EXPECT_EQ(Text(1, "TEAM"), "Non Licencié");
  EXPECT_EQ(Text(0, "TEAM"), "Nord");
  End();
  // The filter belongs to the frame, not to the print, so it would still apply to the next Begin.
  m_frame.SetOrganisationFilter("");

  // No print race: nothing prints.
  EXPECT_EQ(Begin(print, nullptr), 0);
  End();
}

// The definition's section and expression go to a copy of the race: the race and its runners
// stay as they were through two begins and an end.
TEST_F(UserDefinedPrintTest, TheRealRaceAndRunnersAreNeverWritten) {
  CDozDetector& mid = m_race->GetDetector(0);
  mid.m_strId = "MID";
  mid.m_referenceTime = UserDefinedPrintAt(9, 0, 0);
  CDozDetector& finish = m_race->GetDetector(1);
  finish.m_strId = "FIN";
  finish.m_referenceTime = UserDefinedPrintAt(9, 0, 0);
  finish.m_wRole = CDozDetector::kRoleArrival;
  m_race->m_wDetectorCount = 2;
  m_race->m_splits[0].m_strLabel = "Half";
  m_race->m_splits[0].m_section.m_nToDetector = 0;
  m_race->m_splits[0].m_section.m_nToPass = 1;
  m_race->m_timedSection.m_nToDetector = 1;
  m_race->m_timedSection.m_nToPass = 1;
  m_race->m_strTimeExpression = "Half";
  // The order at the middle is the reverse of the finish: bib 1 passes MID at 09:21 and FIN at
  // 09:49, bib 3 at 09:23 and 09:47. A print that ranked on the race's own section would list 3,
  // 2, 1.
  for (int32_t bib = 1; bib <= 3; ++bib) {
    CRunner* runner = AddRunner(m_race, bib);
    runner->m_passings.push_back(
        std::make_unique<CIntermChrono>(UserDefinedPrintAt(9, 20 + bib, 0), "MID", bib));
    runner->m_passings.push_back(
        std::make_unique<CIntermChrono>(UserDefinedPrintAt(9, 50 - bib, 0), "FIN", bib));
    runner->m_rawTime = UserDefinedPrintAt(9, 50 - bib, 0);
    // Ranks of the real finish, bib 3 first. They differ from the ranks of the print below, so an
    // overwritten rank would show.
    runner->m_wGeneralRank = static_cast<uint16_t>(4 - bib);
  }
  // Section and official times are copied by value before the first Begin, to be compared after
  // the print.
  const CIntermDesc section = m_race->m_timedSection;
  std::vector<CChrono> times;
  for (const auto& runner : m_doc.GetRunnerList()) times.push_back(runner->GetOfficialTime());

  CPrPerso& print = AddPrint("Mi-course");
  print.m_strFromDetector = "<Aucun>";
  print.m_strToDetector = "MID";
  print.m_strTimeAdjustment = "";
  Begin(print, m_race);
  // The print ranks on the middle section: bib 1 passed first there.
  EXPECT_EQ(PrintedBibs(), (std::vector<int32_t>{1, 2, 3}));
  // 09:21 at MID less the 09:00 start, not the 49 minutes of bib 1 at the finish.
  EXPECT_EQ(Text(0, "CHRONO"), "00:21:00");
  // Begins again without an End between, so the second run starts while the first one's copy of
  // the race is still held.
  Begin(print, m_race);
  End();

  EXPECT_EQ(m_race->m_timedSection.m_nFromDetector, section.m_nFromDetector);
  EXPECT_EQ(m_race->m_timedSection.m_nToDetector, section.m_nToDetector);
  EXPECT_EQ(m_race->m_timedSection.m_nToPass, section.m_nToPass);
  EXPECT_EQ(m_race->m_strTimeExpression, "Half");
  for (size_t i = 0; i < m_doc.GetRunnerList().size(); ++i) {
    const CRunner& runner = *m_doc.GetRunnerList()[i];
    EXPECT_EQ(runner.GetOfficialTime(), times[i]) << runner.m_nBib;
    EXPECT_EQ(runner.m_pCourse, m_race);
    EXPECT_EQ(runner.m_wGeneralRank, 4 - runner.m_nBib);
    EXPECT_EQ(runner.m_bRankingMark, 0);
  }
}

// A finish of "*" and a lap detector: the race finish with pass 0, passings counted there.
TEST_F(UserDefinedPrintTest, FinishStarCountsTheLapPassings) {
  CDozDetector& lap = m_race->GetDetector(0);
  lap.m_strId = "LAP";
  lap.m_referenceTime = UserDefinedPrintAt(9, 0, 0);
  lap.m_nMaxPassings = 10;
  m_race->m_wDetectorCount = 1;
  CRunner* one = AddRunner(m_race, 1);
  one->m_passings.push_back(
      std::make_unique<CIntermChrono>(UserDefinedPrintAt(9, 10, 0), "LAP", 1));
  CRunner* two = AddRunner(m_race, 2);
  two->m_passings.push_back(
      std::make_unique<CIntermChrono>(UserDefinedPrintAt(9, 11, 0), "LAP", 2));
  two->m_passings.push_back(
      std::make_unique<CIntermChrono>(UserDefinedPrintAt(9, 22, 0), "LAP", 2));

  CPrPerso& print = AddPrint("Tours");
  print.m_strToDetector = "*LAP";
  // The star overrides this pass: the race copy is expected to hold pass 0 further down.
  print.m_nToPass = 3;
  Begin(print, m_race);
  const UserPrintRun& run = GetUserPrintRun();
  ASSERT_NE(run.race, nullptr);
  // The section is changed on a copy, so the run must point to another race object than the
  // document's.
  EXPECT_NE(run.race, m_race);
  EXPECT_EQ(run.race->m_timedSection.m_nToDetector, -1);
  EXPECT_EQ(run.race->m_timedSection.m_nToPass, 0);
  EXPECT_TRUE(run.star);
  const std::vector<std::string> keywords = Keywords(run.layout);
  const auto pass = std::find(keywords.begin(), keywords.end(), "PASS");
  ASSERT_NE(pass, keywords.end());
  EXPECT_EQ(*(pass + 1), "DISTANCE");
  ASSERT_EQ(run.items.size(), 2u);
  for (size_t row = 0; row < run.items.size(); ++row) {
    // Each runner was given as many passings as its bib, so the bib serves as the expected count.
    const int32_t passings = run.items[row]->m_nBib;
    SCOPED_TRACE(passings);
    EXPECT_EQ(Text(row, "PASS"), std::to_string(passings));
    // The column prints one less than the count, but nothing instead of a zero: one passing gives
    // an empty text, two give "1".
    EXPECT_EQ(Text(row, "PASS-1"), passings == 1 ? "" : "1");
    EXPECT_EQ(Text(row, "PASS+1"), std::to_string(passings + 1));
    EXPECT_EQ(Text(row, "STATUS"), "");
  }
  End();
}

// Relay member 2 of each team prints with the team's own time and ranks; a team without its
// member in the not-found colour.
TEST_F(UserDefinedPrintTest, RelayMemberOfIndex) {
  m_race->m_nRaceType = CCourse::kRelay;
  m_race->m_nRelayNumbering = 0;  // member m of team t: t * 10 + m
  CTeam* club = AddClub("Relais du Lac");
  CRunner* team1 = Finisher(1, "Equipe Un", 40);
  team1->m_pTeam = club;
  CRunner* team2 = Finisher(2, "Equipe Deux", 45);
  // Members are ordinary runners of another race in the same document, found by bib. Team 1 with
  // member 2 gives 1 * 10 + 2 = 12, which exists; team 2 gives 22, which does not.
  CCourse* members = AddRace("Membres");
  CRunner* member = AddRunner(members, 12);
  member->m_strLastName = "Deux";
  member->m_strFirstName = "Anne";
  member->m_wSex = 1;
  member->m_wBirthYear = 1990;
  // Keeps the compiler from warning about a variable that is not used otherwise.
  static_cast<void>(team2);

  CPrPerso& print = AddPrint("Relayeurs");
  print.m_nRelayRunner = 2;
  Begin(print, m_race);
  ASSERT_EQ(PrintedBibs(), (std::vector<int32_t>{1, 2}));
  const UserPrintRun& run = GetUserPrintRun();
  const CPrintColumnList layout = {{"NAME", "N", 20, -1, 0},   {"NUMBER", "D", 5, -1, 0},
                                   {"YEAR", "A", 3, -1, 0},    {"TEAM", "C", 20, -1, 0},
                                   {"CHRONO", "T", 9, -1, 0},  {"RG-GAL", "G", 4, -1, 0},
                                   {"REL-NAME", "E", 20, -1, 0}};
  CPrintLine line;
  FormatUserDefinedLine(run, run.items[0], 1, layout, line);
  std::vector<std::string> texts;
  for (const CPrintItem& item : line.GetItems()) texts.push_back(item.text);
  // Name, bib and year come from the member; club, time and rank come from the team. REL-NAME is
  // the team's name with the space that precedes a first name, and the team has none.
  EXPECT_EQ(texts, (std::vector<std::string>{"Deux Anne", "n°012", "90", "Relais du Lac",
                                             "00:40:00", "1", "Equipe Un "}));
  EXPECT_EQ(line.GetColor(), kPrintColorWomen);
  FormatUserDefinedLine(run, run.items[1], 2, layout, line);
  // Without a member the row falls back to the team's own bib, and the colour marks it.
  EXPECT_EQ(line.GetItems()[1].text, "n°002");
  EXPECT_EQ(line.GetColor(), kUserPrintNotFoundColor);
  // Without colour printing the missing member is marked in grey. SetUp turns colour on again for
  // the next test.
  g_bColorPrinting = false;
  FormatUserDefinedLine(run, run.items[1], 2, layout, line);
  EXPECT_EQ(line.GetColor(), kUserPrintGreyColor);
  End();
}

// Checks how many extra lines a team's passings take, then the texts of the passing, grouped and
// error lines, formatted directly without drawing a page.
TEST_F(UserDefinedPrintTest, PassingLines) {
  m_race->m_nRaceType = CCourse::kRelay;
  m_race->GetDetector(0).m_strId = "LAP";
  m_race->m_wDetectorCount = 1;
  CRunner* team = AddRunner(m_race, 1);
  for (int k = 1; k <= 7; ++k) {
    team->m_passings.push_back(
        std::make_unique<CIntermChrono>(UserDefinedPrintAt(9, 10 * k, 0), "LAP", 1));
  }
  CPrPerso& print = AddPrint("Passages");
  print.m_nRelayRunner = kRelayGroupedPassings;
  // Seven passings: two lines of four in landscape, three of three in portrait.
  print.m_bLandscape = 1;
  Begin(print, m_race);
  // A started line counts as a whole one: 7 passings at 4 to a line need 2, at 3 to a line need 3.
  EXPECT_EQ(GetUserPrintRun().extraLines, 2);
  End();
  print.m_bLandscape = 0;
  Begin(print, m_race);
  EXPECT_EQ(GetUserPrintRun().extraLines, 3);
  End();

  UserPrintRun& run = GetUserPrintRun();
  run.options.m_bWholeSeconds = true;
  CPrintLine line;
  // One passing gives five items: an empty one, the number padded to two digits, two times and the
  // place.
  FormatGroupedPassingsLine(
      run, {{1, UserDefinedPrintAt(0, 10, 0), UserDefinedPrintAt(0, 10, 0), true, 2}}, line);
  std::vector<std::string> texts;
  for (const CPrintItem& item : line.GetItems()) texts.push_back(item.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"", "Tr-01: ", "00:10:00", "00:10:00", "Pl: 2"}));

  // A passing of nobody known, and a passing without time.
  CDetectionDetail detail;
  detail.m_nNumber = 7;
  // A null runner stands for the unknown member and gives the question marks in the name item.
  FormatRelayPassingLine(run, nullptr, UserDefinedPrintAt(0, 5, 0), UserDefinedPrintAt(0, 25, 0),
                         true, 3, &detail, line);
  EXPECT_EQ(line.GetItems().at(1).text, "????????");
  EXPECT_EQ(line.GetItems().at(3).text, "00:25:00 *");
  FormatErrorLine("No chrono found...", line);
  // The same line object is used for each call, so a formatter has to replace the old items; item
  // 0 would otherwise still be that of the passing line.
  EXPECT_EQ(line.GetItems().at(0).text, "No chrono found...");
  EXPECT_EQ(line.GetColor(), kUserPrintNotFoundColor);
}

// Passing lines on the pages: each passing of a team with its member, "????????" for a member
// nobody knows and an error line for a passing without time; grouped passings after them.
TEST_F(UserDefinedPrintTest, PassingLinesOnThePages) {
  m_race->m_nRaceType = CCourse::kRelay;
  m_race->m_nRelayNumbering = 0;
  CDozDetector& lap = m_race->GetDetector(0);
  lap.m_strId = "LAP";
  lap.m_referenceTime = UserDefinedPrintAt(9, 0, 0);
  lap.m_nMaxPassings = 10;
  m_race->m_wDetectorCount = 1;
  CRunner* team = AddRunner(m_race, 1);
  team->m_strLastName = "Equipe";
  // A passing carries the member's bib, not the team's: 11 and 12 are members 1 and 2 of team 1,
  // and 19 is a member that nobody has.
  team->m_passings.push_back(
      std::make_unique<CIntermChrono>(UserDefinedPrintAt(9, 10, 0), "LAP", 11));
  team->m_passings.push_back(
      std::make_unique<CIntermChrono>(UserDefinedPrintAt(9, 21, 0), "LAP", 12));
  // A passing at no detector of the race, among the others.
  team->m_passings.push_back(
      std::make_unique<CIntermChrono>(UserDefinedPrintAt(9, 25, 0), "NOWHERE", 11));
  team->m_passings.push_back(
      std::make_unique<CIntermChrono>(UserDefinedPrintAt(9, 30, 0), "LAP", 19));
  CCourse* members = AddRace("Membres");
  AddRunner(members, 11)->m_strLastName = "Premier";
  AddRunner(members, 12)->m_strLastName = "Second";

  CPrPerso& print = AddPrint("Relais");
  print.m_nRelayRunner = kRelayPassingLines;
  EXPECT_EQ(Begin(print, m_race), 1);
  const std::vector<std::string> texts = Page(1);
  // Lap times run from the previous passing at LAP: 09:21 less 09:10 is 00:11:00, and 09:30 less
  // 09:21 is 00:09:00. The passing at NOWHERE gives the error line and does not shorten the lap
  // after it.
  for (const char* text : {"Equipe ", "Premier ", "Second ", "????????", "No chrono found...",
                           "00:10:00", "00:11:00", "00:21:00", "00:30:00 *", "00:09:00"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
  }
  End();

  print.m_nRelayRunner = kRelayGroupedPassings;
  Begin(print, m_race);
  const std::vector<std::string> grouped = Page(1);
  // The fourth passing is Tr-04, so the one at NOWHERE keeps its place in the numbering.
  for (const char* text : {"Tr-01: ", "Tr-03: ", "Tr-04: ", "Pl: 1"}) {
    EXPECT_NE(std::find(grouped.begin(), grouped.end(), text), grouped.end()) << text;
  }
  End();

  // Passing lines of a race that is not a relay: counted, never printed, so the page count
  // comes down to the pages that print rows.
  m_race->m_nRaceType = CCourse::kIndividual;
  print.m_nRelayRunner = kRelayPassingLines;
  for (int32_t bib = 2; bib <= 60; ++bib) {
    CRunner* runner = AddRunner(m_race, bib);
    for (int k = 1; k <= 5; ++k) {
      runner->m_passings.push_back(
          std::make_unique<CIntermChrono>(UserDefinedPrintAt(9, 10 * k, bib), "LAP", bib));
    }
  }
  const int32_t announced = Begin(print, m_race);
  // More than one page must be announced, or the count would have no room to come down.
  EXPECT_GT(announced, 1);
  // Printing a page can lower the page count, so the loop reads the limit again each time instead
  // of keeping the announced one.
  for (int32_t page = 1; page <= m_info.GetMaxPage(); ++page) Page(page);
  EXPECT_LT(m_info.GetMaxPage(), announced);
  End();
}

// The first lap counts from the detector's reference time, 09:00, and each later one from the
// passing before it.
TEST_F(UserDefinedPrintTest, BestLapGoesToTheEarlierOfEqualLaps) {
  m_race->GetDetector(0).m_strId = "LAP";
  m_race->GetDetector(0).m_referenceTime = UserDefinedPrintAt(9, 0, 0);
  m_race->m_wDetectorCount = 1;
  CRunner* runner = AddRunner(m_race, 1);
  // A runner without passings has no lap, and -1 says so.
  EXPECT_EQ(FindBestLapIndex(*runner), -1);
  for (const auto& [m, s] : std::vector<std::pair<int, int>>{{12, 0}, {22, 0}, {32, 0}, {45, 0}}) {
    runner->m_passings.push_back(
        std::make_unique<CIntermChrono>(UserDefinedPrintAt(9, m, s), "LAP", 1));
  }
  // Laps 12, 10, 10, 13 minutes.
  EXPECT_EQ(FindBestLapIndex(*runner), 1);
}

// With no print defined, entry 0 shows a placeholder and the others are empty. An entry is enabled
// only when its print exists and the competition has a runner.
TEST_F(UserDefinedPrintTest, EntriesOfThePrintMenu) {
  EXPECT_EQ(GetPrintPersoEntryText(&m_doc, 0), "<impression personnalisée>");
  EXPECT_EQ(GetPrintPersoEntryText(&m_doc, 1), "");
  EXPECT_FALSE(IsPrintPersoEntryEnabled(&m_doc, 0));
  AddPrint("Podium");
  AddPrint("Liste");
  EXPECT_EQ(GetPrintPersoEntryText(&m_doc, 0), "Podium");
  EXPECT_EQ(GetPrintPersoEntryText(&m_doc, 1), "Liste");
  EXPECT_EQ(GetPrintPersoEntryText(&m_doc, 2), "");
  EXPECT_FALSE(IsPrintPersoEntryEnabled(&m_doc, 0)) << "no runner";
  Finisher(1, "Alpha", 40);
  EXPECT_TRUE(IsPrintPersoEntryEnabled(&m_doc, 1));
  EXPECT_FALSE(IsPrintPersoEntryEnabled(&m_doc, 2));
  // Podium and Liste hold places 0 and 1, so these land at 2 to 31 and P29 is the thirtieth. The
  // print at place 30 exists but gets no entry.
  for (int k = 2; k < 32; ++k) AddPrint("P" + std::to_string(k));
  EXPECT_EQ(GetPrintPersoEntryText(&m_doc, 29), "P29");
  EXPECT_EQ(GetPrintPersoEntryText(&m_doc, 30), "") << "the first 30 only";

  // An entry left from an older menu.
  m_ui.QueueAnswer(ui::IDOK, "OnPrintPersoList: Perso Flags Not Found !!!");
  OnPrintPersoList(m_frame, ID_PRINT_PERSO_LIST + 40);
}

// Where the print commands leave their PDF files, under the data root of the test.
fs::path PrintsFolder(const testkit::DataRoot& root) {
  return root.Path() / "Taluvek" / "Rimbo" / "Prints";
}

// Three copies: three jobs named after the competition, the print and its race.
TEST_F(UserDefinedPrintTest, CopiesArePrintJobsNamedAfterThePrint) {
  Finisher(1, "Alpha", 40);
  Finisher(2, "Bravo", 41);
  AddPrint("Podium");
  m_doc.m_strCompetitionName = "Cross";
  // Queued before the command, which opens the dialog and waits for its answer inside the call.
  m_ui.QueueDialog(CDlgNbCopies::IDD, [](ui::Dialog& d) {
    d.UserType(CDlgNbCopies::IDC_COPIES, "3");
    d.PressEnter();
  });
  OnPrintPersoList(m_frame, ID_PRINT_PERSO_LIST);
  for (const char* name : {"Cross - Podium - 10 km.pdf", "Cross - Podium - 10 km-2.pdf",
                           "Cross - Podium - 10 km-3.pdf"}) {
    EXPECT_TRUE(fs::exists(PrintsFolder(m_root) / name)) << name;
  }
  // The first file has no number and the copies count from 2, so a file ending in -4 would mean a
  // fourth job.
  EXPECT_FALSE(fs::exists(PrintsFolder(m_root) / "Cross - Podium - 10 km-4.pdf"));
  const std::optional<std::string> text =
      printtest::PdfText(PrintsFolder(m_root) / "Cross - Podium - 10 km.pdf");
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("Podium"), std::string::npos) << *text;
  // The literal is split because a hex escape takes every hex digit that follows it; joined, the
  // zeros and the 1 of the bib would become part of the escape.
  EXPECT_NE(text->find("1 Alpha n\xC2\xB0" "001"), std::string::npos) << *text;
}

// A relay race that names its members' file: the members come from that file, read before the
// jobs and let go after them; the open competition's runners of the same bibs are not used.
TEST_F(UserDefinedPrintTest, RelayMembersFromTheRaceFile) {
  const std::string path = (m_dir / "membres.zel").string();
  {
    // This document lives only inside the block. After it, the members exist only in the saved
    // file, so the print has to read them from there.
    CRimboDoc members;
    members.GetRaceList().push_back(std::make_unique<CCourse>());
    members.AddRunner(std::make_unique<CRunner>(true));
    CRunner& member = *members.GetRunnerList().back();
    member.m_pCourse = members.GetRaceList().back().get();
    member.m_nBib = 12;
    member.m_strLastName = "Fichier";
    ASSERT_TRUE(members.SaveDocument(path, false));
  }
  g_pCurrentDoc = &m_doc;
  m_race->m_nRaceType = CCourse::kRelay;
  m_race->m_nRelayNumbering = 0;
  m_race->m_strRelayMembersFile = path;
  Finisher(1, "Equipe", 40);
  // A decoy with the member's bib, 12, in the open competition. Its name must not appear in the
  // PDF.
  AddRunner(AddRace("Autre"), 12)->m_strLastName = "Ouvert";
  CPrPerso& print = AddPrint("Membres");
  print.m_nRelayRunner = 2;
  print.m_bHasLayoutText = 1;
  // Each line describes one column, with tabs between keyword, heading and numbers. The text is
  // used together with the flag set just above.
  print.m_strLayoutText = "NAME\tNom\t20\t-1\nREL-NAME\tEquipe\t20\t-1\n";
  m_doc.m_strCompetitionName = "Relais";
  // The race question answers the relay race.
  struct RelayChooser : IPrintDialogs {
    CCourse* race = nullptr;
    // The optional always holds a value here, so the race question counts as answered rather than
    // cancelled.
    std::optional<CCourse*> SelectRace(CRimboDoc&, CCourse*, bool) override { return race; }
  } chooser;
  chooser.race = m_race;
  SetPrintDialogs(&chooser);
  m_ui.QueueDialog(CDlgNbCopies::IDD, [](ui::Dialog& d) {
    d.UserType(CDlgNbCopies::IDC_COPIES, "1");
    d.PressEnter();
  });
  OnPrintPersoList(m_frame, ID_PRINT_PERSO_LIST);
  // The chooser is a local object, so it must be taken out before the test ends and its address
  // becomes invalid.
  SetPrintDialogs(nullptr);
  EXPECT_EQ(GetUserPrintRun().membersFile, nullptr);
  const std::optional<std::string> text =
      printtest::PdfText(PrintsFolder(m_root) / "Relais - Membres - 10 km.pdf");
  ASSERT_TRUE(text.has_value());
  // Member and team stand side by side in the order of the two columns, which shows that both came
  // from the same row.
  EXPECT_NE(text->find("Fichier Equipe"), std::string::npos) << *text;
  EXPECT_EQ(text->find("Ouvert"), std::string::npos) << *text;
}

// The competition's print is changed, then deleted, after its command copied it: the columns
// follow the print while it is there, then come from the copy.
TEST_F(UserDefinedPrintTest, ColumnsOfAPrintChangedOrDeletedSinceItsCommand) {
  Finisher(1, "Alpha", 40);
  CPrPerso& print = AddPrint("Noms");
  print.m_bHasLayoutText = 1;
  print.m_strLayoutText = "NAME\tNom\t20\t-1\n";
  // Taken before the change below, so the copy still has the NAME column. The frame keeps a
  // pointer to it, so it has to live until the last End.
  const CPrPerso copy = print;
  m_frame.SetType(kPrintUserDefined);
  m_frame.SetUserPrint(&print, &copy);
  m_frame.SetPrintRace(m_race);
  print.m_strLayoutText = "NUMBER\tDoss.\t5\t-1\n";
  m_frame.OnBeginPrinting(m_surface, m_info);
  EXPECT_EQ(Keywords(GetUserPrintRun().layout), (std::vector<std::string>{"NUMBER"}));
  End();
  // This destroys the print, so the reference to it must not be used from here on. The second
  // Begin can take its columns only from the copy.
  m_doc.GetCustomPrints().clear();
  m_frame.OnBeginPrinting(m_surface, m_info);
  EXPECT_EQ(Keywords(GetUserPrintRun().layout), (std::vector<std::string>{"NAME"}));
  EXPECT_EQ(PrintedBibs(), (std::vector<int32_t>{1}));
  End();
}

// The print's own columns with a limit of 5, read back from the PDF.
TEST_F(UserDefinedPrintTest, OwnColumnsAndLimitInThePdf) {
  for (int32_t bib = 1; bib <= 8; ++bib) {
    // The highest bib is the fastest: bib 8 is "Inom" at 42 minutes, bib 4 is "Enom" at 46. The
    // limit of 5 therefore drops bibs 3, 2 and 1.
    Finisher(bib, std::string(1, static_cast<char>('A' + bib)) + "nom", 50 - bib);
  }
  CPrPerso& print = AddPrint("Top 5");
  print.m_nRunnerLimit = 5;
  print.m_bHasLayoutText = 1;
  print.m_strLayoutText = "INDEX\tPl.\t4\t1\nNUMBER\tDoss.\t5\t-1\nNAME\tNom\t20\t-1\nCHRONO\tTemps\t9\t-1\n";
  m_doc.m_strCompetitionName = "Trail";
  m_ui.QueueDialog(CDlgNbCopies::IDD, [](ui::Dialog& d) {
    d.UserType(CDlgNbCopies::IDC_COPIES, "1");
    d.PressEnter();
  });
  OnPrintPersoList(m_frame, ID_PRINT_PERSO_LIST);
  const std::optional<std::string> text =
      printtest::PdfText(PrintsFolder(m_root) / "Trail - Top 5 - 10 km.pdf");
  ASSERT_TRUE(text.has_value());
  // Drops the page title and whatever else stands above the column headings. If the headings are
  // not found, substr throws and the test fails here.
  const std::string body = text->substr(text->find("Pl. Doss."));
  // pdftotext writes UTF-8.
  const std::string golden =
      "Pl. Doss. Nom Temps\n"
      "1 n\xC2\xB0" "008 Inom 00:42:00\n"
      "2 n\xC2\xB0" "007 Hnom 00:43:00\n"
      "3 n\xC2\xB0" "006 Gnom 00:44:00\n"
      "4 n\xC2\xB0" "005 Fnom 00:45:00\n"
      "5 n\xC2\xB0" "004 Enom 00:46:00\n\f";  // and the page ends: no sixth runner
  // Compares only as much as the expected text holds, up to the form feed that ends the page.
  EXPECT_EQ(body.substr(0, golden.size()), golden) << *text;
}

}  // namespace
