// The team ranking, triathlon team ranking and club result sheet prints: pages read back from
// a recording surface, one PDF against a golden text.

#include "platform/files.h"
#include "printing/team_ranking_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "print_fixture.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/interm_desc.h"
#include "printing/print_frame.h"
#include "printing/print_option_dialogs.h"
#include "printing/print_preview.h"
#include "services/doc_locker.h"
#include "ui/recording_surface.h"

namespace fs = std::filesystem;

namespace {

// The minutes may come from a calculation such as 30 + seconds / 60; the callers keep each part in
// its range.
CChrono TeamRankingListsAt(int h, int m, int s) {
  CChrono time;
  time.SetTime(h, m, s, 0);
  return time;
}

// Records whether the competition lock was held at each question put to the user.
class TeamRankingListsLockWatchingBackend : public ui::headless::HeadlessBackend {
 public:
  // The program's message boxes are dialogs; the queued answer checks their text.
  int RunModal(ui::Dialog& dlg, ui::Window* parent) override {
    // The state of the lock is noted before the base class answers, that is, at the moment the
    // question is put. A question asked under the lock gets the suffix and fails the comparison in
    // the tests.
    asked.push_back(std::string("message") + (GetDocLockHolder().has_value() ? " (locked)" : ""));
    return HeadlessBackend::RunModal(dlg, parent);
  }
  std::optional<ui::FileChoice> PromptForFile(ui::Window* owner,
                                              const ui::FileDialogOptions& options) override {
    // A file prompt is recorded by its title, so the list shows the order of messages and prompts
    // together.
    asked.push_back(options.title + (GetDocLockHolder().has_value() ? " (locked)" : ""));
    return HeadlessBackend::PromptForFile(owner, options);
  }
  std::vector<std::string> asked;
};

// A race of 10 km without detectors started at 09:00; a runner arrives its seconds after 09:30.
// Teams of 3 ranked by time, points from the general rank.
class TeamRankingListsTest : public printtest::PrintTest {
 protected:
  // The values set here are the starting point for the tests below; one that ranks teams
  // differently overwrites them before `Begin`, where the list is laid out.
  void SetUp() override {
    PrintTest::SetUp();
    Set("BUnderlinedPrinting", "0");
    InstallTeamRankingLists(m_frame);
    m_frame.SetDocument(&m_doc);
    m_race = AddRace("10 km");
    m_race->m_startTime = TeamRankingListsAt(9, 0, 0);
    m_doc.m_bPrintAverage = 0;
    m_doc.m_nTeamGenderMode = 0;
    m_doc.m_wTeamRunnerCount = 3;
    m_doc.m_nSubstituteCount = 0;
    m_doc.m_bExtraRunnersAsTeams = 0;
    m_doc.m_wTeamSortKind = 1;
    m_doc.m_bPointsFromGeneralRank = 1;
  }
  void TearDown() override {
    // Ends a print that the test left begun, before the base fixture takes down what the print
    // still uses.
    if (m_frame.IsBegun()) m_frame.OnEndPrinting(m_surface, m_info);
    PrintTest::TearDown();
  }

  CRunner* Member(CTeam* club, int32_t bib, uint16_t sex, int seconds) {
    CRunner* runner = AddRunner(m_race, bib, club);
    runner->m_wSex = sex;
    // Seconds above 59 carry over into the minutes: 65 gives 09:31:05, and the 150 of the longest
    // team gives 09:32:30.
    runner->SetRawTime(TeamRankingListsAt(9, 30 + seconds / 60, seconds % 60));
    return runner;
  }
  void Begin(int32_t type) {
    m_frame.SetPrintRace(m_race);
    m_frame.SetType(type);
    // A fresh print info for each print, so that the page count read afterwards comes from this
    // layout.
    m_info = ui::PrintInfo();
    m_info.drawRect = {0, 0, m_surface.GetSize().cx, m_surface.GetSize().cy};
    m_frame.OnBeginPrinting(m_surface, m_info);
  }
  std::vector<std::string> PageTexts(int32_t page) {
    // Without clearing, the page would be read together with the one drawn before it.
    m_surface.Clear();
    m_info.currentPage = page;
    m_info.drawRect = {0, 0, m_surface.GetSize().cx, m_surface.GetSize().cy};
    m_frame.OnPrint(m_surface, m_info);
    return m_surface.Texts();
  }
  static bool Holds(const std::vector<std::string>& texts, const std::string& part) {
    // Looks for a part of a text, since a title may be printed in one piece with other lines.
    return std::any_of(texts.begin(), texts.end(), [&part](const std::string& text) {
      return text.find(part) != std::string::npos;
    });
  }
  // The bibs of the runner rows of a page, in print order.
  static std::vector<int32_t> Bibs(const std::vector<std::string>& texts) {
    std::vector<int32_t> bibs;
    for (const std::string& text : texts) {
      // Reads the bib after the 7 letters of "Coureur". Runners given another name are not found,
      // so the tests with real names compare the PDF text instead.
      if (text.rfind("Coureur", 0) == 0) bibs.push_back(std::stoi(text.substr(7)));
    }
    return bibs;
  }
  // The text just before the first text that begins with `start`; empty when none.
  static std::string Before(const std::vector<std::string>& texts, const std::string& start) {
    // Starts at 1 because the first text has none before it. The match is on the beginning, so
    // "Coureur1" would also fit "Coureur10"; the first one found counts.
    for (size_t i = 1; i < texts.size(); ++i) {
      if (texts[i].rfind(start, 0) == 0) return texts[i - 1];
    }
    return {};
  }
  static std::string After(const std::vector<std::string>& texts, const std::string& text,
                           size_t offset = 1) {
    const auto at = std::find(texts.begin(), texts.end(), text);
    // Guards the step forward: with the text at place 8 of 10 and an offset of 2, 10 - 8 <= 2
    // gives an empty string instead of reading past the end. Here the match is on the whole text.
    if (at == texts.end() || static_cast<size_t>(texts.end() - at) <= offset) return {};
    return *(at + static_cast<std::ptrdiff_t>(offset));
  }

  CPrintFrame m_frame;
  ui::RecordingSurface m_surface{{1000, 1400}};
  ui::PrintInfo m_info;
  CCourse* m_race = nullptr;
};

TEST_F(TeamRankingListsTest, TeamsRankedByTimeWithTheirMembersUnderTheirHeaders) {
  CTeam* alpha = AddClub("Alpha");
  CTeam* beta = AddClub("Beta");
  // Beta: 2 + 4 + 6 seconds beats Alpha: 1 + 5 + 9; Alpha's fourth is left out.
  for (const auto& [bib, minutes] : {std::pair{1, 1}, {5, 5}, {9, 9}, {11, 11}}) {
    // The second number of each pair is passed on as seconds after 09:30, so Alpha's runners
    // arrive at 1, 5, 9 and 11 seconds.
    Member(alpha, bib, 0, minutes);
  }
  for (const int bib : {2, 4, 6}) Member(beta, bib, 0, bib);
  Begin(kPrintTeamRanking);
  const std::vector<std::string> texts = PageTexts(1);
  // Teams follow each other in ranking order, each with its members in order of arrival. Bib 11 is
  // missing because a team counts three runners.
  EXPECT_EQ(Bibs(texts), (std::vector<int32_t>{2, 4, 6, 1, 5, 9}));
  // The team time is the sum of the three race times: 3 x 00:30:00 plus 2 + 4 + 6 seconds.
  EXPECT_EQ(After(texts, "Beta", 2), "01:30:12") << "the team time";
  EXPECT_EQ(Before(texts, "Beta"), "1er");
  EXPECT_EQ(Before(texts, "Alpha"), "2ème");
  EXPECT_TRUE(Holds(texts, "C L A S S E M E N T   P A R   E Q U I P E S"));
  EXPECT_TRUE(Holds(texts, "P A R   T E M P S"));
  EXPECT_EQ(m_info.GetMaxPage(), 1);
}

// The team lists and the club sheets name the distance in their title only with the timed
// section of a race timed from a detector; a race timed on its arrival detector keeps the
// title without it.
TEST_F(TeamRankingListsTest, TitlesNameTheTimedSectionOnlyForARaceTimedFromADetector) {
  CTeam* alpha = AddClub("Alpha");
  // The club sheets print selected clubs only; the other two lists in the loop do not depend on
  // this choice for the title under test.
  m_frame.GetOptions().clubSheetClubs = {"Alpha"};
  CDozDetector& middle = m_race->GetDetector(0);
  middle.m_strId = "MI";
  middle.m_wRole = CDozDetector::kRoleIntermediate;
  // The middle detector stands at 4 km of a race of 10, so the section timed from it is 10 - 4 = 6
  // km, which the title must show as 6,000 km.
  middle.m_dFirstDistance = 4.0;
  CDozDetector& arrival = m_race->GetDetector(1);
  arrival.m_strId = "ARR";
  arrival.m_wRole = CDozDetector::kRoleArrival;
  m_race->m_wDetectorCount = 2;
  // A team that passed both detectors.
  for (const int bib : {1, 2, 3}) {
    CRunner* runner = Member(alpha, bib, 0, bib);
    runner->m_passings.push_back(
        std::make_unique<CIntermChrono>(TeamRankingListsAt(9, 20, bib), "MI", bib));
    runner->m_passings.push_back(
        std::make_unique<CIntermChrono>(TeamRankingListsAt(9, 30, bib), "ARR", bib));
  }
  const struct {
    int32_t type;
    const char* title;
  } kLists[] = {{kPrintTeamRanking, "C L A S S E M E N T   P A R   E Q U I P E S"},
                {kPrintTriathlonTeamRanking, "C L A S S E M E N T   P A R   E Q U I P E S"},
                {kPrintClubSheets, "R E S U L T A T S   C L U B"}};
  for (const bool fromDetector : {false, true}) {
    m_race->m_timedSection = fromDetector ? CIntermDesc(0, 1, -1, 1) : CIntermDesc();
    // The results depend on the timed section, so they are computed again each time it changes,
    // before the lists are printed.
    for (const auto& runner : m_doc.GetRunnerList()) runner->RecomputeResults();
    for (const auto& list : kLists) {
      SCOPED_TRACE(std::to_string(list.type) + (fromDetector ? " timed from MI" : " whole race"));
      Begin(list.type);
      const std::vector<std::string> texts = PageTexts(1);
      // Ends the print before the checks, so that a failed assertion leaves nothing begun and the
      // next list can start.
      m_frame.OnEndPrinting(m_surface, m_info);
      const auto title = std::find_if(texts.begin(), texts.end(), [&list](const std::string& t) {
        return t.find(list.title) != std::string::npos;
      });
      ASSERT_NE(title, texts.end());
      // Keeps the last line of the title. When there is no line break, `rfind` gives `npos`,
      // adding 1 wraps to 0, and the whole text is taken.
      const std::string line = title->substr(title->rfind('\n') + 1);
      if (fromDetector) {
        EXPECT_NE(line.find(" - TEMPS CALCULES - "), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with(" - 6,000 km")) << line;
      } else {
        EXPECT_EQ(line.find("km"), std::string::npos) << line;
      }
    }
  }
}

TEST_F(TeamRankingListsTest, SexesApartPrintWomensTeamsBeforeMensEachUnderItsOwnHeader) {
  // With the sexes apart, each kind of team has its own size, here 2. The club's four runners then
  // form a women's team of bibs 2 and 4 and a men's team of 1 and 3.
  m_doc.m_nTeamGenderMode = 1;
  m_doc.m_wMenTeamRunnerCount = 2;
  m_doc.m_wWomenTeamRunnerCount = 2;
  m_doc.m_wMixedTeamRunnerCount = 2;
  CTeam* alpha = AddClub("Alpha");
  Member(alpha, 1, 0, 1);
  Member(alpha, 2, 1, 2);
  Member(alpha, 3, 0, 3);
  Member(alpha, 4, 1, 4);
  Begin(kPrintTeamRanking);
  const std::vector<std::string> texts = PageTexts(1);
  EXPECT_EQ(Bibs(texts), (std::vector<int32_t>{2, 4, 1, 3}));
  std::vector<std::string> headers;
  // The loop leaves out both ends because it reads the neighbours of each text. The rank and the
  // sex stand just before the club name: "1ère" and "FEMININ", then "Alpha".
  for (size_t i = 1; i + 1 < texts.size(); ++i) {
    if (texts[i + 1] == "Alpha") headers.push_back(texts[i - 1] + " " + texts[i]);
  }
  EXPECT_EQ(headers, (std::vector<std::string>{"1ère FEMININ", "1er MASCULIN"}));
}

TEST_F(TeamRankingListsTest, ATeamCutByThePageGoesOnUnderItsHeaderAndHeadings) {
  // One team longer than a page, so the break has to fall inside it and not between two teams.
  m_doc.m_wTeamRunnerCount = 150;
  CTeam* alpha = AddClub("Alpha");
  for (int bib = 1; bib <= 150; ++bib) Member(alpha, bib, 0, bib);
  Begin(kPrintTeamRanking);
  const std::vector<std::string> first = PageTexts(1);
  const std::vector<std::string> second = PageTexts(2);
  const std::vector<int32_t> firstBibs = Bibs(first);
  const std::vector<int32_t> secondBibs = Bibs(second);
  ASSERT_FALSE(firstBibs.empty());
  ASSERT_LT(firstBibs.size(), 150u) << "the page must cut the team";
  ASSERT_FALSE(secondBibs.empty());
  // The second page goes on with the very next bib, and the two counts add up to 150: no row is
  // lost or printed twice at the break.
  EXPECT_EQ(secondBibs.front(), firstBibs.back() + 1);
  EXPECT_EQ(firstBibs.size() + secondBibs.size(), 150u);
  for (const auto* page : {&first, &second}) {
    EXPECT_EQ(Before(*page, "Alpha"), "1er");
    // Exactly one heading on each page: none would leave the continued rows without titles, and
    // two would mean that the heading was repeated inside the page.
    EXPECT_EQ(std::count(page->begin(), page->end(), "Nom - Prénom"), 1);
  }
  EXPECT_EQ(m_info.GetMaxPage(), 2);
}

TEST_F(TeamRankingListsTest, CrossModeWithoutSubstitutesPrintsThePointsOfTheTeamsPlace) {
  m_doc.m_wTeamRunnerCount = 4;
  m_doc.m_nSubstituteCount = 79;
  m_doc.m_wTeamSortKind = 2;
  CTeam* alpha = AddClub("Alpha");
  CTeam* beta = AddClub("Beta");
  // Alpha takes the first four places and Beta the next four, so the general ranks of Beta's
  // members, 5 to 8, differ from the points expected below.
  for (int bib = 1; bib <= 4; ++bib) Member(alpha, bib, 0, bib);
  for (int bib = 5; bib <= 8; ++bib) Member(beta, bib, 0, bib);
  Begin(kPrintTeamRanking);
  const std::vector<std::string> texts = PageTexts(1);
  EXPECT_EQ(Bibs(texts), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // The second team: (4 - 1) x (2 - 1) + 1 = 4 for each member but the last, 12 for the team.
  EXPECT_EQ(After(texts, "Beta", 4), "12");
  // These members arrived 5th to 7th, yet each shows 4, the points of the team's place. `Before`
  // matches beginnings, which is unambiguous here since the bibs have one digit.
  for (const int bib : {5, 6, 7}) {
    EXPECT_EQ(Before(texts, "Coureur" + std::to_string(bib)), "4") << bib;
  }
  // The last member shows no rank: its row begins with the name.
  EXPECT_NE(Before(texts, "Coureur8"), "8");
  EXPECT_EQ(After(texts, "Alpha", 4), "3") << "the first team: 1 x (4 - 1)";
  EXPECT_EQ(Before(texts, "Coureur1"), "1");
}

TEST_F(TeamRankingListsTest, PointsApartFromTheRankSumShowBoth) {
  // Points from the rank within the sex: Alpha's woman scores 1 for her general rank 2.
  m_doc.m_bPointsFromGeneralRank = 0;
  m_doc.m_wTeamSortKind = 2;
  CTeam* alpha = AddClub("Alpha");
  CTeam* beta = AddClub("Beta");
  Member(alpha, 1, 0, 1);
  Member(alpha, 2, 1, 2);
  Member(alpha, 3, 0, 3);
  for (const int bib : {4, 5, 6}) Member(beta, bib, 0, bib);
  Begin(kPrintTeamRanking);
  const std::vector<std::string> texts = PageTexts(1);
  // Alpha: sex ranks 1 + 1 + 2 = 4, general ranks 1 + 2 + 3 = 6. Beta: men 3 + 4 + 5 = 12,
  // general 4 + 5 + 6 = 15.
  EXPECT_EQ(After(texts, "Alpha", 4), "4 (6)");
  EXPECT_EQ(After(texts, "Beta", 4), "12 (15)");
  EXPECT_TRUE(Holds(texts, "P A R   P O I N T S"));
}

TEST_F(TeamRankingListsTest, GroupedTeamsLeaveTheClubListAsItWasDuringAPreview) {
  // The four runners of the club are split into two teams of two, listed as "Alpha - 1" and "Alpha
  // - 2". The tests below check that these teams exist for the print alone.
  m_doc.m_bExtraRunnersAsTeams = 1;
  m_doc.m_wTeamRunnerCount = 2;
  m_doc.m_wTeamRankLimit = 0;
  CTeam* alpha = AddClub("Alpha");
  for (int bib = 1; bib <= 4; ++bib) Member(alpha, bib, 0, bib);
  const uint16_t size = m_doc.m_wTeamRunnerCount;
  Begin(kPrintTeamRanking);
  const std::vector<std::string> texts = PageTexts(1);
  EXPECT_EQ(Before(texts, "Alpha - 1"), "1er");
  EXPECT_EQ(Before(texts, "Alpha - 2"), "2ème");
  // While the preview is open the competition's clubs are untouched.
  ASSERT_EQ(m_doc.GetTeamList().size(), 1u);
  EXPECT_EQ(m_doc.GetTeamList().front()->m_strName, "Alpha");
  // A club rank of 0 shows that the ranks 1 and 2 just printed were not written to the real club.
  EXPECT_EQ(m_doc.GetTeamList().front()->TeamRank(0), 0);
  // The runners still point to their own club and not to a team made for the print.
  for (const auto& runner : m_doc.GetRunnerList()) EXPECT_EQ(runner->m_pTeam, alpha);
  m_frame.OnEndPrinting(m_surface, m_info);
  // The same must hold after the print ends, and the competition must not count as modified by
  // having been printed.
  EXPECT_EQ(m_doc.GetTeamList().size(), 1u);
  EXPECT_EQ(m_doc.m_wTeamRunnerCount, size);
  EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(TeamRankingListsTest, ThePrintedTeamRankingOfAThreeClubRaceReadsBack) {
  testkit::ScopedClock clock(2026, 12, 14, 10, 35);
  m_doc.m_wTeamRunnerCount = 2;
  m_doc.m_nSubstituteCount = 1;
  // Each club gets three of the nine runners, which fills a team of two and its one substitute.
  CTeam* clubs[] = {AddClub("AC Lyon"), AddClub("Bordeaux AC"), AddClub("Cercle Nantais")};
  const char* names[] = {"Martin", "Bernard", "Dubois", "Thomas", "Robert",
                         "Richard", "Petit", "Durand", "Leroy"};
  // Two categories of each sex: odd bibs Senior, even bibs Espoir.
  printtest::AddEspoirAndSenior(m_doc.m_categories);
  // Arrivals 3, 6, 9 ... seconds after 09:30; club by bib: Lyon 1 4 7, Bordeaux 2 5 8,
  // Nantes 3 6 9.
  for (int32_t bib = 1; bib <= 9; ++bib) {
    // `(bib - 1) % 3` deals the runners out to the clubs in turn. Bibs 4 and 8 are the women, one
    // in the first club and one in the second.
    CRunner* runner = Member(clubs[(bib - 1) % 3], bib, bib % 4 == 0 ? 1 : 0, 3 * bib);
    runner->m_strLastName = names[bib - 1];
    runner->m_strFirstName = "Jean";
    runner->SetCategory(bib % 2 == 1 ? printtest::kSenior : printtest::kEspoir);
  }
  // The competition ranked, as every detection leaves it: the rows show its category ranks.
  m_doc.RecomputeRunnerRanks();
  m_frame.SetPrintRace(m_race);
  // The document gets a path before the print; the PDF is then looked up under the job name that
  // the frame reports.
  m_doc.SetPathName((m_dir / "Equipes.zel").string());
  m_frame.PrintType(kPrintTeamRanking);
  const fs::path pdf = m_root.Path() / "Taluvek" / "Rimbo" / "Prints" /
                       platform::ToFsPath(m_frame.GetJobName() + ".pdf");
  ASSERT_TRUE(fs::exists(pdf));
  const std::optional<std::string> text = printtest::PdfText(pdf);
  ASSERT_TRUE(text.has_value());
  const std::string golden =
      testkit::ReadFile(testkit::DataDir() / "printing" / "team_ranking.txt");
  EXPECT_EQ(*text, golden);
  printtest::SavePageArtifact(pdf, "team_ranking");
}

// Teams of two and a substitute ranked by passings: the preview asks whether the substitutes'
// passings count, and the print that follows keeps the answer. Lyon's substitute made the most
// passings: counted, Lyon is first; left out, Bordeaux is.
TEST_F(TeamRankingListsTest, SubstitutesPassingsCountOnlyWhenThePreviewSaidSo) {
  testkit::ScopedClock clock(2026, 12, 14, 10, 35);
  m_doc.m_wTeamRunnerCount = 2;
  m_doc.m_nSubstituteCount = 1;
  m_doc.m_wTeamSortKind = 32;
  CTeam* clubs[] = {AddClub("AC Lyon"), AddClub("Bordeaux AC")};
  const char* names[] = {"Martin", "Bernard", "Dubois", "Thomas", "Robert", "Richard"};
  // Club by bib: Lyon 1 3 5, Bordeaux 2 4 6; passings 2 3 2 2 4 1.
  const int passings[] = {2, 3, 2, 2, 4, 1};
  printtest::AddEspoirAndSenior(m_doc.m_categories);
  for (int32_t bib = 1; bib <= 6; ++bib) {
    // Arrivals rise with the bib, which makes bibs 5 and 6 the third of their club and so the
    // substitutes.
    CRunner* runner = Member(clubs[(bib - 1) % 2], bib, 0, 3 * bib);
    runner->m_strLastName = names[bib - 1];
    runner->m_strFirstName = "Jean";
    runner->SetCategory(bib % 2 == 1 ? printtest::kSenior : printtest::kEspoir);
    for (int lap = 1; lap <= passings[bib - 1]; ++lap) {
      // Laps are five minutes apart, with the bib as seconds: the first of bib 3 falls at
      // 09:05:03. Four laps end at 09:20, before the first arrival.
      runner->m_passings.push_back(std::make_unique<CIntermChrono>(
          TeamRankingListsAt(9, 5 * lap, bib), "LAP", bib));
    }
  }
  m_doc.RecomputeRunnerRanks();
  m_frame.SetPrintRace(m_race);
  m_doc.SetPathName((m_dir / "Equipes.zel").string());
  const fs::path prints = m_root.Path() / "Taluvek" / "Rimbo" / "Prints";
  const std::string question =
      "Prendre en compte les détections des coureurs remplaçants dans le calcul du score des "
      "équipes ?";
  const struct {
    int answer;
    int32_t kept;
    const char* golden;
  } kCases[] = {{ui::IDYES, 1, "team_ranking_substitutes_counted.txt"},
                {ui::IDNO, 0, "team_ranking_substitutes_left_out.txt"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.golden);
    // Queued before the preview is opened, since the dialog is answered while `OnFilePrintPreview`
    // runs. The list is chosen by its text, so its place in the dialog may change.
    m_ui.QueueDialog(CDlgPreview::IDD, [](ui::Dialog& d) {
      for (int32_t i = 0; i < d.GetCount(CDlgPreview::IDC_LIST); ++i) {
        if (d.GetString(CDlgPreview::IDC_LIST, i) == "Classement par Equipe") {
          d.UserSelect(CDlgPreview::IDC_LIST, i);
          break;
        }
      }
      d.PressEnter();
    });
    m_ui.QueueAnswer(c.answer, question);
    OnFilePrintPreview(m_frame);
    // The answer is kept in the frame's options, where the print below finds it; no further answer
    // is queued for that print.
    EXPECT_EQ(m_frame.GetOptions().substituteDetections, c.kept);
    // The preview must be closed before the print command uses the same frame.
    ASSERT_TRUE(ClosePrintPreview());
    // The print command asks nothing: it prints as the preview answered.
    // Whatever the job's name, it is the one PDF of the Prints folder.
    fs::remove_all(prints);
    m_frame.PrintType(kPrintTeamRanking);
    std::vector<fs::path> pdfs;
    // `directory_iterator` throws on a folder that does not exist. With this check a missing
    // folder leaves the list empty, and the size assertion reports it.
    if (fs::is_directory(prints))
      for (const auto& entry : fs::directory_iterator(prints)) pdfs.push_back(entry.path());
    ASSERT_EQ(pdfs.size(), 1u);
    const fs::path& pdf = pdfs.front();
    const std::optional<std::string> text = printtest::PdfText(pdf);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, testkit::ReadFile(testkit::DataDir() / "printing" / c.golden));
  }
}

// Ranked by time, or with the substitutes grouped into teams, there is nothing to ask.
TEST_F(TeamRankingListsTest, NoSubstitutesQuestionWhereItChangesNothing) {
  m_doc.m_nSubstituteCount = 1;
  const struct {
    uint16_t rankBy;
    int32_t grouped;
    int32_t substitutes;
  } kCases[] = {{1, 0, 1}, {32, 1, 1}, {32, 0, 0}};
  for (const auto& c : kCases) {
    m_doc.m_wTeamSortKind = c.rankBy;
    m_doc.m_bExtraRunnersAsTeams = c.grouped;
    m_doc.m_nSubstituteCount = c.substitutes;
    // An earlier "yes" is put in first, so the 0 expected after the call shows that an old answer
    // is reset and not just left alone.
    m_frame.GetOptions().substituteDetections = 1;
    AskSubstituteDetections(m_frame);
    EXPECT_EQ(m_frame.GetOptions().substituteDetections, 0);
  }
  EXPECT_TRUE(m_ui.Questions().empty());
}

// --- Triathlon --------------------------------------------------------------------------------

class TriathlonTeamPrintTest : public TeamRankingListsTest {
 protected:
  void SetUp() override {
    TeamRankingListsTest::SetUp();
    // Alpha: man, man, man, woman: timed on the woman, printed without its third man.
    CTeam* alpha = AddClub("Alpha");
    Member(alpha, 1, 0, 1);
    Member(alpha, 2, 0, 2);
    Member(alpha, 3, 0, 3);
    Member(alpha, 4, 1, 4);
    // Beta: woman, man, man: timed on its third.
    CTeam* beta = AddClub("Beta");
    Member(beta, 5, 1, 5);
    Member(beta, 6, 0, 6);
    Member(beta, 7, 0, 7);
    // Gamma: two women, no team.
    CTeam* gamma = AddClub("Gamma");
    // Two runners cannot fill a team of three, so this club must be missing from the list.
    Member(gamma, 8, 1, 8);
    Member(gamma, 9, 1, 9);
  }
};

TEST_F(TriathlonTeamPrintTest, TeamsOfThreeTimedByTriathlonRules) {
  m_doc.m_bWholeSeconds = 1;
  Begin(kPrintTriathlonTeamRanking);
  const std::vector<std::string> texts = PageTexts(1);
  // Bib 3 arrived before bib 4 but is left out: the team needs its woman, and she takes the third
  // place.
  EXPECT_EQ(Bibs(texts), (std::vector<int32_t>{1, 2, 4, 5, 6, 7}));
  // Race times: Alpha on its woman 4 seconds after 30 minutes, Beta on its third.
  EXPECT_EQ(After(texts, "Alpha", 2), "00:30:04");
  EXPECT_EQ(After(texts, "Beta", 2), "00:30:07");
  EXPECT_EQ(Before(texts, "MIXTE"), "1ère");
  EXPECT_FALSE(Holds(texts, "Gamma"));
  EXPECT_TRUE(Holds(texts, "T R I A T H L O N"));
  EXPECT_TRUE(Holds(texts, "n°004")) << "its bib";
}

TEST_F(TriathlonTeamPrintTest, CtrlWritesTheDataLinesOnceTheCompetitionIsFree) {
  TeamRankingListsLockWatchingBackend watcher;
  // From here on, questions go to the watcher. The scope is declared after it and so ends before
  // the watcher is destroyed.
  ui::ScopedBackend backend(watcher);
  m_doc.m_bWholeSeconds = 1;
  const fs::path file = m_dir / "tri";
  // The file is given without an extension, yet it is read below as tri.txt: the export adds the
  // ending itself.
  watcher.QueueFile(file.string());
  watcher.QueueAnswer(ui::IDOK, "Export terminé avec succès");
  m_frame.GetOptions().triathlonCsv = true;
  Begin(kPrintTriathlonTeamRanking);
  // The prompt for the file comes first and the message after the writing. Neither entry has the
  // lock suffix, so both were shown with the competition free.
  EXPECT_EQ(watcher.asked,
            (std::vector<std::string>{"Export des données CSV", "message"}));
  EXPECT_FALSE(m_frame.GetOptions().triathlonCsv) << "for this print only";
  const std::string text = testkit::ReadFile(m_dir / "tri.txt");
  // Compares the first line with its line break: fields separated by tabs, ending in a carriage
  // return and a line feed. The text is cut just after the first line feed.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "Coureur1 \tM\t1\t00:30:01\tAlpha\t1\tMIXTE\t00:30:04\r\n");
  // A preview laid out again asks nothing.
  m_frame.Relayout(m_surface, m_info);
  // Still the two questions of the first layout: the option was cleared, so laying out again does
  // not start a second export.
  EXPECT_EQ(watcher.asked.size(), 2u);
  EXPECT_EQ(watcher.UnusedAnswers(), "");
}

TEST_F(TriathlonTeamPrintTest, NoCompleteTeamIsToldOnceTheCompetitionIsFree) {
  TeamRankingListsLockWatchingBackend watcher;
  ui::ScopedBackend backend(watcher);
  {
    const CRunner* third = m_doc.GetRunnerList()[2].get();
    bool leaving = false;
    // `leaving` turns true at the third runner and stays so, which removes that runner and all
    // that are visited later. Bibs 1 and 2 remain, two men of Alpha, who make no complete team.
    static_cast<void>(m_doc.TakeRunnersOut([&](const CRunner& r) {
      leaving = leaving || &r == third;
      return leaving;
    }));
  }
  watcher.QueueAnswer(ui::IDOK, "Aucune équipe (complète) n'est arrivée...");
  m_frame.GetOptions().triathlonCsv = true;
  Begin(kPrintTriathlonTeamRanking);
  // The export was requested, but with no team to write the file prompt does not appear; the
  // message is the only question, and it comes without the lock.
  EXPECT_EQ(watcher.asked, (std::vector<std::string>{"message"}));
  EXPECT_TRUE(Bibs(PageTexts(1)).empty());
  EXPECT_EQ(watcher.UnusedAnswers(), "");
}

// --- Club result sheets -----------------------------------------------------------------------

TEST_F(TeamRankingListsTest, ClubSheetsGiveEachClubItsPagesAndRepeatTheTitle) {
  m_doc.m_bSeparateSexes = 1;
  CTeam* small = AddClub("Alpha");
  CTeam* large = AddClub("Beta");
  AddClub("Gamma");
  m_frame.SetPrintRace(m_race);
  m_frame.SetType(kPrintClubSheets);
  // The lines of a page of sheets on this surface decide the size of the large club.
  ui::PrintInfo measure;
  measure.drawRect = {0, 0, m_surface.GetSize().cx, m_surface.GetSize().cy};
  // Sets up the page model for this surface just to count the lines; the font is restored below
  // before the real print begins.
  GetPageModel().InitParams(m_surface, 600);
  const int32_t lines = GetPageModel().LinesPerPage(measure, 8);
  GetPageModel().RestorePrintFont(m_surface);
  // More than 10 lines a page keeps lines + 10 below two full pages, so the large club takes
  // exactly two pages and the total is 1 + 2 = 3.
  ASSERT_GT(lines, 10);
  int32_t bib = 1;
  // The bib runs on through both loops: Alpha has 1 to 3 and Beta starts at 4, which is how the
  // checks tell the clubs apart.
  for (int i = 0; i < 3; ++i, ++bib) Member(small, bib, 0, bib);
  const int32_t largeCount = lines + 10;
  for (int i = 0; i < largeCount; ++i, ++bib) Member(large, bib, 0, bib);
  // "gamma" differs in case from the club's name, and that club has no runners either; it must not
  // add a page to the three expected.
  m_frame.GetOptions().clubSheetClubs = {"Alpha", "Beta", "gamma"};
  Begin(kPrintClubSheets);
  // The page count is already right after `Begin`, before a page is drawn, and the same check
  // after printing shows that drawing does not change it.
  EXPECT_EQ(m_info.GetMaxPage(), 3);
  const std::vector<std::string> first = PageTexts(1);
  EXPECT_EQ(Bibs(first), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_TRUE(Holds(first, "R E S U L T A T S   C L U B  -  Alpha"));
  const std::vector<std::string> second = PageTexts(2);
  const std::vector<std::string> third = PageTexts(3);
  ASSERT_FALSE(Bibs(second).empty());
  EXPECT_EQ(Bibs(second).front(), 4) << "the second club starts a page";
  ASSERT_FALSE(Bibs(third).empty());
  EXPECT_EQ(Bibs(third).front(), Bibs(second).back() + 1);
  EXPECT_EQ(Bibs(second).size() + Bibs(third).size(), static_cast<size_t>(largeCount));
  for (const auto* page : {&second, &third}) {
    EXPECT_TRUE(Holds(*page, "R E S U L T A T S   C L U B  -  Beta"));
    EXPECT_EQ(std::count(page->begin(), page->end(), "Nom - Prénom"), 1);
  }
  EXPECT_EQ(m_info.GetMaxPage(), 3);
  EXPECT_EQ(m_doc.m_bSeparateSexes, 1) << "the general ranking's option is left alone";
  EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(TeamRankingListsTest, ClubSheetsPrintAbandonsAndLeaveOutRunnersWithoutBib) {
  m_doc.m_bIncludeGaveUp = 1;
  CTeam* alpha = AddClub("Alpha");
  Member(alpha, 1, 0, 1);
  CRunner* stopped = Member(alpha, 2, 0, 2);
  // An empty time takes the arrival away again, so the runner counts as having given up. The
  // option set above lets it appear, with the abandon mark.
  stopped->SetRawTime(CChrono());
  stopped->m_bStopped = 1;
  // Bib 0 means that no bib was given. The runner has a time and the right club, so the missing
  // bib is the reason for leaving it out; the special name makes it easy to look for.
  Member(alpha, 0, 0, 3)->m_strLastName = "Sansdossard";
  m_frame.GetOptions().clubSheetClubs = {"Alpha"};
  Begin(kPrintClubSheets);
  const std::vector<std::string> texts = PageTexts(1);
  EXPECT_EQ(Bibs(texts), (std::vector<int32_t>{1, 2}));
  EXPECT_FALSE(Holds(texts, "Sansdossard"));
  EXPECT_TRUE(Holds(texts, "ABD"));
  // A name in another case selects nothing.
  m_frame.OnEndPrinting(m_surface, m_info);
  // Clubs are selected by their exact name. An unknown one is not an error: the print begins as
  // usual and its page has no runner rows.
  m_frame.GetOptions().clubSheetClubs = {"ALPHA"};
  Begin(kPrintClubSheets);
  EXPECT_TRUE(Bibs(PageTexts(1)).empty());
}

}  // namespace
