/*
 * Runs CPrintFrame through whole print jobs and previews and checks what comes out: PDF files in
 * the data root's Prints folder, their names and page sizes, and the questions asked on the way.
 * Most tests give the frame a small kind whose begin, page and end steps write into a Journal, so
 * that the order of the frame's calls can be compared as a list. Choosers installed through
 * SetPrintDialogs stand for the race and organisation questions, and the headless window system
 * answers the other boxes from a queue. Choosers, observers and presenters are installed
 * program-wide and point into a test's local variables, so they must be taken out again before or
 * at the end of that test.
 */
#include "printing/print_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "controls/dlg_progress.h"
#include "platform/files.h"
#include "print_fixture.h"
#include "printing/print_option_dialogs.h"
#include "printing/print_preview.h"
#include "printing/user_defined_print.h"
#include "printer/printer_routines.h"
#include "services/doc_locker.h"
#include "ui/recording_surface.h"

namespace {

namespace fs = std::filesystem;

// The page sizes of a PDF, in points, in page order.
std::vector<std::pair<double, double>> MediaBoxes(const std::string& pdf) {
  std::vector<std::pair<double, double>> boxes;
  // Searches the PDF's raw text, so it finds a page only if its box is written uncompressed and
  // starts at 0 0.
  const std::regex box(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), box); it != std::sregex_iterator();
       ++it) {
    boxes.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  }
  // One entry comes from each page's box, which lets the tests use the size of the list as the
  // number of pages.
  return boxes;
}

// A kind that writes down what the frame calls, and draws a line of text on each page.
struct Journal {
  // The order of these entries is what the tests compare; a test that prints again clears them
  // first.
  std::vector<std::string> calls;
  bool lockHeldInBegin = false;
  // Read in the begin step, so a test may change it until the job starts.
  int32_t pages = 2;
};

// The steps keep a reference to the journal, not a copy: a run must have ended before the journal
// goes out of scope.
PrintKind JournalKind(Journal& journal) {
  PrintKind kind;
  kind.begin = [&journal](CPrintFrame& frame, ui::Surface& dc, ui::PrintInfo& info) {
    journal.calls.push_back("begin");
    journal.lockHeldInBegin = GetDocLockHolder().has_value();
    info.SetMaxPage(journal.pages);
    // Comes after SetMaxPage because the dry run needs the page count. With PreComputePages on it
    // draws each page once before the real run; otherwise it adds no page call to the journal.
    frame.CountPages(dc, info);
  };
  kind.page = [&journal](CPrintFrame&, ui::Surface& dc, ui::PrintInfo& info) {
    journal.calls.push_back("page " + std::to_string(info.currentPage));
    // The page number in the text lets a test find a given page again in the finished PDF.
    dc.TextOut({100, 100}, "Page numero " + std::to_string(info.currentPage));
  };
  kind.end = [&journal](CPrintFrame&, ui::Surface&, ui::PrintInfo&) {
    journal.calls.push_back("end");
  };
  return kind;
}

// A window system that notes whether the competition lock was held when a box showed.
class LockNotingBackend : public ui::headless::HeadlessBackend {
 public:
  int RunModal(ui::Dialog& dlg, ui::Window* parent) override {
    // Noted before the box runs, so the entry tells the state of the lock at the moment the box
    // comes up.
    lockHeld.push_back(GetDocLockHolder().has_value());
    return HeadlessBackend::RunModal(dlg, parent);
  }
  std::vector<bool> lockHeld;
};

class RaceChooser : public IPrintDialogs {
 public:
  // The answer has two levels: an empty optional is Cancel, while a filled one holding null means
  // all races.
  std::optional<CCourse*> SelectRace(CRimboDoc&, CCourse* preselected, bool offerAll) override {
    ++asked;
    lastPreselected = preselected;
    lastOfferAll = offerAll;
    return answer;
  }
  int asked = 0;
  CCourse* lastPreselected = nullptr;
  bool lastOfferAll = false;
  std::optional<CCourse*> answer;
};

// The race chooser with the organisations beside it: nothing (Cancel) unless the test answers.
class OrganisationChooser : public RaceChooser {
 public:
  std::optional<PrintRaceAndOrganisation> SelectRaceAndOrganisation(CRimboDoc&,
                                                                    CCourse* preselected,
                                                                    bool offerAll) override {
    // Counted apart from `asked`, so a test can tell which of the two questions came, not only
    // that one did.
    ++askedWithOrganisation;
    lastPreselected = preselected;
    lastOfferAll = offerAll;
    return withOrganisation;
  }
  int askedWithOrganisation = 0;
  std::optional<PrintRaceAndOrganisation> withOrganisation;
};

class PrintFrameTest : public printtest::PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    // A competition without a name: its jobs take the file's.
    m_doc.m_strCompetitionName.clear();
    // With the name cleared, "Trail" from this path starts the job names below.
    m_doc.SetPathName((m_dir / "Trail.zel").string());
    m_frame.SetDocument(&m_doc);
  }
  void TearDown() override {
    // The chooser is a local of the test body and is already gone here, so the program-wide
    // pointer to it must not stay.
    SetPrintDialogs(nullptr);
    PrintTest::TearDown();
  }
  // Lies under the fixture's own data root, so the files of one test never mix with those of
  // another or with real prints.
  fs::path Prints() const { return m_root.Path() / "Taluvek" / "Rimbo" / "Prints"; }
  std::string ReadPrint(const std::string& name) const {
    return testkit::ReadFile(Prints() / name);
  }

  // The preview chooser answered with the registrations, their order taken as it is.
  void ChooseRegistrationsPreview() {
    // The answers are queued in the order the boxes come: first the list of prints, then the sort
    // order that the registrations ask for.
    m_ui.QueueDialog(CDlgPreview::IDD, [](ui::Dialog& d) {
      d.UserSelect(CDlgPreview::IDC_LIST, 0);
      d.PressEnter();
    });
    m_ui.QueueDialog(CDlgPrintInscriptSortType::IDD, [](ui::Dialog& d) { d.PressEnter(); });
  }

  CPrintFrame m_frame;
};

TEST_F(PrintFrameTest, TheOrientationOfEachTypeShowsInThePage) {
  struct Case {
    int32_t type;
    bool settingLandscape;
    int32_t docFlag;  // the document's flag of types 2, 4, 5 and 1
    bool landscape;
  };
  // The race list follows the setting, and the three split details are landscape even with setting
  // and flag off. Rankings and registrations follow the document's flag: the general ranking stays
  // upright with the setting on and flag 0, and turns with the setting off and flag 1.
  const Case kCases[] = {
      {kPrintRaceList, false, 0, false},      {kPrintRaceList, true, 0, true},
      {kPrintSplitDetail, false, 0, true},    {kPrintCumulatedSplits, false, 0, true},
      {kPrintStageDetail, false, 0, true},    {kPrintGeneralRanking, true, 0, false},
      {kPrintGeneralRanking, false, 1, true}, {kPrintCategoryRanking, false, 1, true},
      {kPrintTeamRanking, false, 1, true},    {kPrintRegistrations, false, 1, true},
      {kPrintClubList, true, 1, true},
  };
  int32_t job = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " setting " << c.settingLandscape
                                    << " flag " << c.docFlag);
    Set("PrintLandscape", c.settingLandscape ? "1" : "0");
    m_doc.m_landscapeByPrintType.fill(c.docFlag);
    // A title of its own for each case gives job1.pdf, job2.pdf and so on, so each case reads the
    // file it has just printed.
    m_frame.SetDocTitle("job" + std::to_string(++job));
    m_frame.SetKind(c.type,
                    {[](CPrintFrame&, ui::Surface&, ui::PrintInfo& info) { info.SetMaxPage(1); },
                     [](CPrintFrame&, ui::Surface& dc, ui::PrintInfo&) {
                       dc.TextOut({0, 0}, "x");
                     },
                     {},
                     {}});
    m_frame.PrintType(c.type);
    const auto boxes = MediaBoxes(ReadPrint("job" + std::to_string(job) + ".pdf"));
    ASSERT_EQ(boxes.size(), 1u);
    // A page wider than it is high is landscape; the paper size itself does not matter here.
    EXPECT_EQ(boxes[0].first > boxes[0].second, c.landscape);
  }
  // The printer set-up's orientation is not changed by a job.
  EXPECT_FALSE(IsDefaultPrinterLandscape());
}

// A day's prints lie side by side in one folder: each job is named after the competition, the
// list, and the race or the runners it holds, so that the 10 km's ranking is found by its name;
// the ranking of one organisation's runners names the organisation, never looking like a second
// copy of the whole ranking.
TEST_F(PrintFrameTest, JobsAreNamedAfterTheCompetitionTheListAndTheRace) {
  CCourse* tenKm = AddRace("10 km");
  AddRace("5 km");
  struct Case {
    const char* why;
    const char* competition;
    int32_t type;
    CCourse* race;
    std::vector<PrintRunnerKey> runners;
    const char* name;
    const char* organisation = "";
  };
  const Case kCases[] = {
      {"a ranking of one race", "Foulées du Lac", kPrintGeneralRanking, tenKm, {},
       "Foulées du Lac - Classement Général - 10 km"},
      {"the registrations of every race", "Foulées du Lac", kPrintRegistrations, nullptr, {},
       "Foulées du Lac - Inscriptions - Toutes les courses"},
      {"the race list has no race of its own", "Foulées du Lac", kPrintRaceList, tenKm, {},
       "Foulées du Lac - Liste des Courses"},
      {"one runner's detections", "Foulées du Lac", kPrintRunnerDetections, tenKm,
       {{nullptr, 12}}, "Foulées du Lac - Détections coureurs - Dossard 12"},
      {"several runners' detections", "Foulées du Lac", kPrintRunnerDetections, tenKm,
       {{nullptr, 12}, {nullptr, 13}, {nullptr, 14}}, "Foulées du Lac - Détections coureurs - 3 coureurs"},
      {"a competition without a name takes its file's", "", kPrintCategoryRanking, tenKm, {},
       "Trail - Classement par Catégorie - 10 km"},
      {"the ranking of one organisation in one race", "Foulées du Lac", kPrintGeneralRanking,
       tenKm, {}, "Foulées du Lac - Classement Général - 10 km - ASPTT Lyon", "ASPTT Lyon"},
      {"one organisation in every race", "Foulées du Lac", kPrintCategoryRanking, nullptr, {},
       "Foulées du Lac - Classement par Catégorie - Toutes les courses - ASPTT Lyon",
       "ASPTT Lyon"},
  };
  // Each pass sets the competition, type, race, runners and organisation anew, so nothing of the
  // case before leaks into the next name.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_doc.m_strCompetitionName = c.competition;
    m_frame.SetType(c.type);
    m_frame.SetPrintRace(c.race);
    m_frame.SetDetectionRunners(c.runners);
    m_frame.SetOrganisationFilter(c.organisation);
    EXPECT_EQ(m_frame.GetJobName(), c.name);
  }
  // The last case left an organisation set, which would otherwise be part of the next name and
  // upset the count below.
  m_frame.SetOrganisationFilter("");
  // A long competition name gives way: the list and the race stay in the file's name.
  m_doc.m_strCompetitionName = std::string(200, 'x');
  m_frame.SetType(kPrintGeneralRanking);
  m_frame.SetPrintRace(tenKm);
  // The part " - Classement Général - 10 km" is 3 + 18 + 3 + 5 = 29 characters, so the
  // competition's 200 are cut to what is left of kPrintFileNameMax.
  EXPECT_EQ(m_frame.GetJobName(),
            std::string(kPrintFileNameMax - 29, 'x') + " - Classement Général - 10 km");
  // The PDF takes that name.
  Journal journal;
  m_doc.m_strCompetitionName = "Foulées du Lac";
  m_frame.SetPrintRace(tenKm);
  m_frame.SetKind(kPrintGeneralRanking, JournalKind(journal));
  m_frame.PrintType(kPrintGeneralRanking);
  // ToFsPath is needed for the accents in the name; the plain names in the other tests do without
  // it.
  EXPECT_TRUE(
      fs::exists(Prints() / platform::ToFsPath("Foulées du Lac - Classement Général - 10 km.pdf")));
  // The same ranking for one organisation beside it: a file of its own, named for it.
  m_frame.SetOrganisationFilter("ASPTT Lyon");
  m_frame.PrintType(kPrintGeneralRanking);
  EXPECT_TRUE(fs::exists(Prints() / platform::ToFsPath(
                                        "Foulées du Lac - Classement Général - 10 km - ASPTT Lyon.pdf")));
  // A "-2" is what a second job of the same name gets, so its absence shows that the two rankings
  // did not share a name.
  EXPECT_FALSE(
      fs::exists(Prints() / platform::ToFsPath("Foulées du Lac - Classement Général - 10 km-2.pdf")));
}

TEST_F(PrintFrameTest, CopiesAreJobsOfTheirOwnAndTheTitleComesBack) {
  Journal journal;
  m_frame.SetKind(kPrintRegistrations, JournalKind(journal));
  m_frame.SetListCopies(3);
  m_frame.PrintType(kPrintRegistrations);
  // Each copy runs the whole kind again from begin to end, rather than drawing its pages three
  // times within one run.
  EXPECT_EQ(journal.calls,
            (std::vector<std::string>{"begin", "page 1", "page 2", "end", "begin", "page 1",
                                      "page 2", "end", "begin", "page 1", "page 2", "end"}));
  for (const char* name : {"Trail - Inscriptions.pdf", "Trail - Inscriptions-2.pdf",
                           "Trail - Inscriptions-3.pdf"}) {
    EXPECT_TRUE(fs::exists(Prints() / name)) << name;
  }
  EXPECT_FALSE(fs::exists(Prints() / "Trail - Inscriptions-4.pdf"));

  // A list that names its jobs after itself gives the title back afterwards.
  m_frame.SetKind(kPrintClubList, {[](CPrintFrame& frame, ui::Surface&, ui::PrintInfo& info) {
                                     frame.SetDocTitle("Autre");
                                     info.SetMaxPage(1);
                                   },
                                   [](CPrintFrame&, ui::Surface& dc, ui::PrintInfo&) {
                                     dc.TextOut({0, 0}, "x");
                                   },
                                   {},
                                   {}});
  m_frame.PrintType(kPrintClubList);
  // The begin step set the title to "Autre"; were it kept, the jobs after it would carry the wrong
  // name.
  EXPECT_EQ(m_frame.GetDocTitle(), "Trail");
  // Ranking copies count for the rankings only.
  m_frame.SetRankingCopies(2);
  journal.calls.clear();
  m_frame.SetKind(kPrintGeneralRanking, JournalKind(journal));
  m_frame.PrintType(kPrintGeneralRanking);
  // The list copies are still 3 from above, so a count of 2 shows that the ranking reads its own
  // number.
  EXPECT_EQ(std::count(journal.calls.begin(), journal.calls.end(), "begin"), 2);
}

TEST_F(PrintFrameTest, AJobShowsItsPagesAndCancelWritesNothing) {
  Journal journal;
  journal.pages = 5;
  m_frame.SetKind(kPrintRegistrations, JournalKind(journal));
  m_frame.SetListCopies(2);
  std::vector<std::string> statuses;
  CDlgProgress::SetUpdateObserver([&](CDlgProgress& progress) {
    EXPECT_EQ(progress.GetWindowText(), "Impression en cours");
    EXPECT_TRUE(progress.IsItemEnabled(ui::IDCANCEL));
    const std::string status = progress.GetItemText(CDlgProgress::IDC_STATUS);
    // The box may update more than once for the same page, so repeated texts are noted once.
    if (statuses.empty() || statuses.back() != status) statuses.push_back(status);
    // Cancel while the third page comes.
    if (status == "3 / 5") progress.UserClick(ui::IDCANCEL);
  });
  m_frame.PrintType(kPrintRegistrations);
  // The observer is program-wide and holds references to this test's locals, so it goes as soon as
  // the job is over.
  CDlgProgress::SetUpdateObserver({});
  // The first text is empty because the box is up before any page has begun. "3 / 5" shows before
  // page 3 is drawn, so a Cancel there leaves pages 1 and 2 as the last ones in the journal.
  EXPECT_EQ(statuses, (std::vector<std::string>{"", "1 / 5", "2 / 5", "3 / 5"}));
  // The pages stop, the run ends, and no second copy starts.
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"begin", "page 1", "page 2", "end"}));
  // The two pages already drawn must not stay behind as a PDF that looks finished.
  EXPECT_FALSE(fs::exists(Prints() / "Trail - Inscriptions.pdf"));
  EXPECT_FALSE(fs::exists(Prints() / "Trail - Inscriptions-2.pdf"));

  // The next job prints whole.
  journal.calls.clear();
  // Back to one copy, so the count below is that of a single run: begin, five pages and end make
  // 7. It also shows that the earlier Cancel does not stick to the frame.
  m_frame.SetListCopies(1);
  m_frame.PrintType(kPrintRegistrations);
  EXPECT_EQ(journal.calls.size(), 7u);
  EXPECT_EQ(MediaBoxes(ReadPrint("Trail - Inscriptions.pdf")).size(), 5u);
}

TEST_F(PrintFrameTest, RaceQuestionAndTheForgottenPrintRace) {
  RaceChooser chooser;
  SetPrintDialogs(&chooser);
  // No race, one race: nothing asked.
  EXPECT_TRUE(m_frame.SelectPrintRace(false));
  // Without a race the answer is still yes, with null as the print race: only a Cancel makes the
  // question fail.
  EXPECT_EQ(m_frame.GetPrintRace(), nullptr);
  CCourse* first = AddRace("10 km");
  EXPECT_TRUE(m_frame.SelectPrintRace(false));
  EXPECT_EQ(m_frame.GetPrintRace(), first);
  EXPECT_EQ(chooser.asked, 0);
  // Two races: the chooser, with the print race first.
  CCourse* second = AddRace("21 km");
  chooser.answer = second;
  EXPECT_TRUE(m_frame.SelectPrintRace(true));
  EXPECT_EQ(chooser.asked, 1);
  EXPECT_EQ(chooser.lastPreselected, first);
  EXPECT_TRUE(chooser.lastOfferAll);
  EXPECT_EQ(m_frame.GetPrintRace(), second);
  // Cancel keeps the earlier choice.
  chooser.answer.reset();
  EXPECT_FALSE(m_frame.SelectPrintRace(false));
  EXPECT_EQ(m_frame.GetPrintRace(), second);
  // The print race deleted: forgotten, the next question starts from the current race.
  m_doc.GetRaceList().pop_back();
  // A second race is needed for the question to come at all. It may be given the memory of the
  // deleted one, and even then it must not pass for the remembered print race.
  AddRace("Marche");
  EXPECT_EQ(m_frame.GetPrintRace(), nullptr);
  // A filled answer holding null, unlike the empty one used for Cancel above.
  chooser.answer = static_cast<CCourse*>(nullptr);  // all races
  EXPECT_TRUE(m_frame.SelectPrintRace(true));
  EXPECT_EQ(chooser.lastPreselected, m_doc.GetSelectedRace());
  EXPECT_EQ(m_frame.GetPrintRace(), nullptr);
}

TEST_F(PrintFrameTest, TheOrganisationIsAskedWithTheRaceWhenTheCompetitionOffersIt) {
  OrganisationChooser chooser;
  SetPrintDialogs(&chooser);
  CCourse* race = AddRace("10 km");
  // The option without organisations, or organisations without the option: the race question
  // alone, and every organisation printed.
  m_doc.m_bOfferMarkerSelection = 1;
  // A filter left from an earlier print, to show that a print without the organisation question
  // clears it instead of silently leaving runners out.
  m_frame.SetOrganisationFilter("old");
  EXPECT_TRUE(m_frame.SelectPrintRaceAndOrganisation(false));
  m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
  m_doc.GetMarkerList().back()->m_strName = "ASPTT";
  // Swaps the two conditions: now there is an organisation to choose but the option is off.
  m_doc.m_bOfferMarkerSelection = 0;
  EXPECT_EQ(m_frame.GetOrganisationFilter(), "");
  m_frame.SetOrganisationFilter("old");
  EXPECT_TRUE(m_frame.SelectPrintRaceAndOrganisation(false));
  EXPECT_EQ(m_frame.GetOrganisationFilter(), "");
  // Neither half of the condition is enough by itself to bring up the combined question.
  EXPECT_EQ(chooser.askedWithOrganisation, 0);
  EXPECT_EQ(chooser.asked, 0) << "one race: no race question";
  EXPECT_EQ(m_frame.GetPrintRace(), race);

  // Both: asked even for one race; the race and the organisation are kept.
  m_doc.m_bOfferMarkerSelection = 1;
  // The pattern is kept as it was answered; it is not turned into the name of the organisation it
  // matches.
  chooser.withOrganisation = PrintRaceAndOrganisation{race, "ASP*"};
  EXPECT_TRUE(m_frame.SelectPrintRaceAndOrganisation(true));
  EXPECT_EQ(chooser.askedWithOrganisation, 1);
  EXPECT_EQ(chooser.lastPreselected, race);
  EXPECT_TRUE(chooser.lastOfferAll);
  EXPECT_EQ(m_frame.GetPrintRace(), race);
  EXPECT_EQ(m_frame.GetOrganisationFilter(), "ASP*");
  // Cancel keeps both.
  chooser.withOrganisation.reset();
  // The result tells the caller to stop, while race and organisation stay for the next print.
  EXPECT_FALSE(m_frame.SelectPrintRaceAndOrganisation(false));
  EXPECT_EQ(m_frame.GetPrintRace(), race);
  EXPECT_EQ(m_frame.GetOrganisationFilter(), "ASP*");
  // Every race and every organisation.
  chooser.withOrganisation = PrintRaceAndOrganisation{nullptr, ""};
  EXPECT_TRUE(m_frame.SelectPrintRaceAndOrganisation(true));
  EXPECT_EQ(m_frame.GetPrintRace(), nullptr);
  EXPECT_EQ(m_frame.GetOrganisationFilter(), "");
  // The combined question replaces the race question; the user is never asked twice.
  EXPECT_EQ(chooser.asked, 0);
}

TEST_F(PrintFrameTest, EveryPrintThatAsksARaceAsksTheOrganisation) {
  OrganisationChooser chooser;  // every question cancelled
  SetPrintDialogs(&chooser);
  CCourse* race = AddRace("10 km");
  AddRunner(race, 1);
  m_doc.GetMarkerList().push_back(std::make_unique<CTeam>());
  m_doc.GetMarkerList().back()->m_strName = "ASPTT";
  m_doc.m_bOfferMarkerSelection = 1;
  m_doc.GetCustomPrints().push_back(std::make_unique<CPrPerso>());
  m_doc.GetCustomPrints().back()->m_strTitle = "Podiums";
  // Wraps the prints that start through the common command; the split details, the user-defined
  // print and the preview have entry points of their own and are called directly in the table.
  const auto command = [this](int32_t type) { return [this, type] { RunPrintCommand(m_frame, type); }; };
  const struct {
    const char* print;
    std::function<void()> run;
    bool offerAll;
  } kCases[] = {
      {"registrations", command(kPrintRegistrations), true},
      {"general ranking", command(kPrintGeneralRanking), false},
      {"split detail", [this] { RunPrintSplitDetails(m_frame); }, false},
      {"category ranking", command(kPrintCategoryRanking), false},
      {"team ranking", command(kPrintTeamRanking), false},
      {"club sheets", command(kPrintClubSheets), false},
      {"user-defined print", [this] { OnPrintPersoList(m_frame, ID_PRINT_PERSO_LIST); }, false},
      {"cumulated splits", command(kPrintCumulatedSplits), false},
      {"triathlon team ranking", command(kPrintTriathlonTeamRanking), false},
      {"stage detail", command(kPrintStageDetail), false},
      {"preview of the registrations",
       [this] {
         // Only the list box needs an answer: the cancelled race question ends the preview before
         // the sort order is asked.
         m_ui.QueueDialog(CDlgPreview::IDD, [](ui::Dialog& d) {
           d.UserSelect(CDlgPreview::IDC_LIST, 0);
           d.PressEnter();
         });
         OnFilePrintPreview(m_frame);
       },
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.print);
    const int before = chooser.askedWithOrganisation;
    c.run();
    // Exactly one more, so a print that asks twice fails as surely as one that does not ask.
    EXPECT_EQ(chooser.askedWithOrganisation, before + 1);
    // Offering all races at once is expected of the registrations alone, printed or previewed.
    EXPECT_EQ(chooser.lastOfferAll, c.offerAll);
  }
  EXPECT_EQ(chooser.asked, 0);
  // An answer left in the queue would mean that the preview never showed its list box.
  EXPECT_EQ(m_ui.UnusedAnswers(), "");
}

TEST_F(PrintFrameTest, TheDryRunDrawsEveryPageAndLeavesThePdfAsItWas) {
  Journal journal;
  journal.pages = 3;
  m_frame.SetKind(kPrintRegistrations, JournalKind(journal));
  m_frame.SetDocTitle("off");
  m_frame.PrintType(kPrintRegistrations);
  EXPECT_EQ(journal.calls.size(), 5u);  // begin, 3 pages, end: no dry run
  Set("PreComputePages", "1");
  journal.calls.clear();
  // Another title keeps the first PDF, so that the two can be compared.
  m_frame.SetDocTitle("on");
  m_frame.PrintType(kPrintRegistrations);
  // The pages come twice but begin and end only once: the dry run takes place inside the begin
  // step, not as a job of its own.
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"begin", "page 1", "page 2", "page 3",
                                                     "page 1", "page 2", "page 3", "end"}));
  // The same pages, the same texts.
  const std::string off = ReadPrint("off.pdf");
  const std::string on = ReadPrint("on.pdf");
  EXPECT_EQ(MediaBoxes(off).size(), 3u);
  EXPECT_EQ(MediaBoxes(on).size(), 3u);
  const std::optional<std::string> offText = printtest::PdfText(Prints() / "off.pdf");
  // Two PDFs that both cannot be read would compare equal below, so the first must be known to
  // have a text.
  ASSERT_TRUE(offText.has_value());
  EXPECT_NE(offText->find("Page numero 3"), std::string::npos);
  EXPECT_EQ(printtest::PdfText(Prints() / "on.pdf"), offText);
}

TEST_F(PrintFrameTest, LayingOutAgainEndsTheRunBeforeBeginningIt) {
  Journal journal;
  m_frame.SetKind(kPrintRegistrations, JournalKind(journal));
  m_frame.SetType(kPrintRegistrations);
  ui::RecordingSurface surface({4761, 6816});
  ui::PrintInfo info;
  info.preview = true;
  m_frame.OnBeginPrinting(surface, info);
  // Each way of leaving a run is tried in turn: Relayout ends the first run and begins the second,
  // the next OnBeginPrinting ends the second and begins the third, and OnEndPrinting ends the
  // third. The last OnEndPrinting finds no open run and must not call the kind's end step again.
  m_frame.Relayout(surface, info);
  m_frame.OnBeginPrinting(surface, info);  // a begin over a begin ends the first as well
  m_frame.OnEndPrinting(surface, info);
  m_frame.OnEndPrinting(surface, info);  // nothing more to end
  EXPECT_EQ(journal.calls,
            (std::vector<std::string>{"begin", "end", "begin", "end", "begin", "end"}));
}

// Stands outside the fixture because it needs its own window system, the one that notes the lock,
// in place of the fixture's plain one.
TEST(PrintFrameLock, MessagesOfTheBeginStepComeAfterTheLockIsFree) {
  testkit::DataRoot root;
  LockNotingBackend ui;
  ui::ScopedBackend installed(ui);
  CPrintFrame frame;
  Journal journal;
  PrintKind kind = JournalKind(journal);
  kind.begin = [&journal](CPrintFrame& f, ui::Surface&, ui::PrintInfo& info) {
    journal.lockHeldInBegin = GetDocLockHolder().has_value();
    // Called while the lock is held, so the frame can only keep the message here and show it
    // later. A box opened at this point would make everything that needs the competition wait
    // until the user closes it.
    f.ShowMessage("Rien à imprimer", ui::MB_ICONWARNING);
    info.SetMaxPage(1);
  };
  frame.SetKind(kPrintRegistrations, kind);
  frame.SetType(kPrintRegistrations);
  ui.QueueAnswer(ui::IDOK, "Rien à imprimer");
  ui::RecordingSurface surface;
  ui::PrintInfo info;
  frame.OnBeginPrinting(surface, info);
  EXPECT_TRUE(journal.lockHeldInBegin);
  // One entry that is false: a single box came, and the lock was free by then.
  EXPECT_EQ(ui.lockHeld, std::vector<bool>{false});
  EXPECT_EQ(ui.UnusedAnswers(), "");
  // The frame was declared before the journal and so outlives it; ending the run here keeps the
  // kind's steps from being needed after the journal is gone.
  frame.OnEndPrinting(surface, info);
}

TEST_F(PrintFrameTest, ThePageNumberSwitchWarnsWhenSwitchedOn) {
  EXPECT_FALSE(CPrintFrame::IsPreComputePages());
  // One answer for two switches: a message on switching off as well would find none in the queue
  // and raise the count of questions checked at the end.
  m_ui.QueueAnswer(ui::IDOK, "HP-Laser 4");
  CPrintFrame::TogglePreComputePages();
  EXPECT_TRUE(CPrintFrame::IsPreComputePages());
  CPrintFrame::TogglePreComputePages();  // off: no message
  EXPECT_FALSE(CPrintFrame::IsPreComputePages());
  EXPECT_EQ(m_ui.Questions().size(), 1u);
}

TEST_F(PrintFrameTest, TheFontCommandStoresTheChosenFont) {
  ui::FontDesc chosen;
  chosen.face = "DejaVu Sans";
  chosen.pointSize = 11;
  chosen.weight = 700;
  m_ui.QueueFont(chosen);
  m_frame.OnChooseFont();
  const PrintFontSetting& font = GetPageModel().GetPrintFont();
  EXPECT_EQ(font.pointSize, 11);
  EXPECT_EQ(font.font.face, "DejaVu Sans");
  EXPECT_EQ(font.font.weight, 700);  // until the program ends
  EXPECT_EQ(GetSettingInt("PrintFont", "Size", 0), 11);
  // The chosen 700 holds in memory only; what is stored is 400, so the settings do not carry the
  // bold over. Face and size have no such difference.
  EXPECT_EQ(GetSettingInt("PrintFont", "Weight", 0), 400);
  // An empty font stands for Cancel, and the earlier choice must survive it.
  m_ui.QueueFont(std::nullopt);  // Cancel: unchanged
  m_frame.OnChooseFont();
  EXPECT_EQ(GetPageModel().GetPrintFont().pointSize, 11);
}

TEST_F(PrintFrameTest, PreviewOfTheCurrentTypeReleasedAndClosed) {
  Journal journal;
  m_frame.SetKind(kPrintRegistrations, JournalKind(journal));
  m_frame.SetType(kPrintRegistrations);
  int presented = 0;
  // Takes the place of putting the window on the screen and counts how often that would happen.
  SetPreviewPresenter([&](ui::PreviewWindow&) { ++presented; });
  EXPECT_FALSE(ClosePrintPreview());
  ChooseRegistrationsPreview();
  OnFilePrintPreview(m_frame);
  ui::PreviewWindow* preview = GetPrintPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(presented, 1);
  EXPECT_EQ(preview->GetPageCount(), 2);
  // Drawing the page on demand is what puts the only "page 1" into the journal; opening the
  // preview calls begin alone.
  ASSERT_NE(preview->RenderPage(600), nullptr);
  // The panel changed the layout's orientation: laid out again in a posted call.
  PostPreviewRelease(true);
  // The release is only posted, so the preview is still upright until the posted calls run.
  EXPECT_FALSE(preview->IsLandscape());
  m_ui.RunPostedCalls();
  EXPECT_TRUE(preview->IsLandscape());
  EXPECT_TRUE(IsDefaultPrinterLandscape());
  // The default printer's orientation is program-wide, and other tests expect it upright.
  SetDefaultPrinterLandscape(false);
  // The main window's close leaves the preview first: the run ends.
  EXPECT_TRUE(ClosePrintPreview());
  EXPECT_EQ(GetPrintPreview(), nullptr);
  EXPECT_FALSE(ClosePrintPreview());
  // The first begin and "page 1" come from opening and drawing, the next "end" and "begin" from
  // laying out again, and the last "end" from closing. No page follows the second begin, since
  // nothing was drawn after the turn.
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"begin", "page 1", "end", "begin", "end"}));
  // "Imprimer" of the preview: it closes, then one job of the type prints.
  ChooseRegistrationsPreview();
  OnFilePrintPreview(m_frame);
  ASSERT_NE(GetPrintPreview(), nullptr);
  EXPECT_TRUE(GetPrintPreview()->OnCommand(ui::PreviewWindow::ID_PREVIEW_PRINT));
  // The print command is carried out in posted calls as well: the preview and its run are gone
  // before the job starts a run of its own on the same frame.
  m_ui.RunPostedCalls();
  EXPECT_EQ(GetPrintPreview(), nullptr);
  EXPECT_TRUE(fs::exists(Prints() / "Trail - Inscriptions.pdf"));
  // The presenter refers to the local counter and would otherwise outlive it.
  SetPreviewPresenter({});
}

}  // namespace
