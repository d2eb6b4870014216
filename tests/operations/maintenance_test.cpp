/*
 * Checks the upkeep commands of the document: reassigning categories by birth year, comparing
 * first names with the sex of the runners, emptying the pushed times, merging lane items and
 * opening the arrivals repair window. Most tests queue the answers to the coming questions, run
 * the command, then look at the document and at the questions asked. The user interface also
 * records whether the document lock was held during each question. The repair tests add a running
 * detection server with loopback clients, because a repair must shut clients out while it is open.
 */
#include "operations/maintenance.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "detections/loopback_client.h"
#include "detections/servers.h"
#include "document/doc_fakes.h"
#include "document/rimbo_doc.h"
#include "federation/first_names.h"
#include "model/category_table.h"
#include "model/coul_item.h"
#include "model/course.h"
#include "model/pushed_time.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/services.h"

namespace {

// A window system that also runs a step of the test while a question is on screen.
class SteppingBackend : public doctest::LockWatchingBackend {
 public:
  // The step runs before the base class answers, so whatever it changes or checks happens while
  // the command is still waiting for its answer.
  int MessageBox(ui::Window* owner, const std::string& text, const std::string& caption,
                 uint32_t style) override {
    if (duringQuestion) duringQuestion();
    return LockWatchingBackend::MessageBox(owner, text, caption, style);
  }
  int RunModal(ui::Dialog& dlg, ui::Window* parent) override {
    if (duringQuestion) duringQuestion();
    return LockWatchingBackend::RunModal(dlg, parent);
  }
  std::function<void()> duringQuestion;
};

// The language, the first-name list and its path are global, so the destructor puts back or clears
// all three for the next test. The path points into the test's own data folder, where no list
// exists until a test writes one and loads it.
class MaintenanceTest : public ::testing::Test {
 protected:
  MaintenanceTest() {
    g_bLangFR = true;
    m_doc.SetWindows(&m_windows);
    g_strFirstNamesPath = (m_root.Path() / "fstnames.txt").string();
  }
  ~MaintenanceTest() override {
    g_bLangFR = m_bWasFrench;
    FreeFirstNames();
    g_strFirstNamesPath.clear();
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // Every runner starts in category 24, which the tests use as a mark: a runner still at 24
  // afterwards was left alone. A null race puts the runner under the competition's own category
  // table.
  CRunner& Runner(int32_t bib, const char* last, const char* first, uint16_t sex, uint16_t year = 0,
                  CCourse* race = nullptr) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& runner = *m_doc.GetRunnerList().back();
    runner.m_nBib = bib;
    runner.m_strLastName = last;
    runner.m_strFirstName = first;
    runner.m_wSex = sex;
    runner.m_wBirthYear = year;
    runner.m_pCourse = race;
    runner.SetCategory(24);
    return runner;
  }
  // The questions shown, in order: the first line of each.
  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const auto& q : m_ui.Questions()) texts.push_back(q.text);
    return texts;
  }
  // Holding the document lock while a question waits for its answer would block the other threads
  // that need the document.
  void ExpectNoQuestionUnderTheLock() {
    for (bool held : m_ui.lockHeldDuringQuestion) EXPECT_FALSE(held);
  }

  const bool m_bWasFrench = g_bLangFR;
  testkit::DataRoot m_root;
  SteppingBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  doctest::FakeWindows m_windows;
  CRimboDoc m_doc;
};

// A bound of 0 is open on that side, and an entry with both bounds at 0 matches no year. Entries
// are tried by rising index within the sex of the runner, and -1 means that none holds the year.
TEST(FindBirthYearCategory, FirstEntryHoldingTheYearWins) {
  CCategoryTable table;
  table.Reset();
  table.SetYears(0, 0, 0, 0);        // no years: never matches
  table.SetYears(0, 1, 2010, 0);     // 2010 and later
  table.SetYears(0, 2, 1980, 1989);  // overlaps with the next one
  table.SetYears(0, 3, 1985, 1995);
  table.SetYears(0, 4, 0, 1960);  // 1960 and before
  table.SetYears(1, 5, 1980, 1989);
  struct Case {
    uint16_t sex;
    uint16_t year;
    int32_t category;
    const char* why;
  };
  // The overlap shows the order: 1986 lies in entry 2 (1980 to 1989) and in entry 3 (1985 to
  // 1995), and the lower index wins. 1990 is past entry 2, so entry 3 takes it. 2009 falls in the
  // gap between 1995 and 2010.
  const Case kCases[] = {
      {0, 2010, 1, "an open last year reaches every later year"},
      {0, 2025, 1, "an open last year reaches every later year"},
      {0, 2009, -1, "between the entries"},
      {0, 1986, 2, "overlapping bounds: the lowest index"},
      {0, 1990, 3, "only the later entry holds it"},
      {0, 85, 2, "85 is 1985"},
      {0, 1900, 4, "an open first year reaches every earlier year"},
      {1, 1986, 5, "each sex has its own entries"},
      {1, 2012, -1, "no entry of that sex"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(FindBirthYearCategory(table, c.sex, c.year), c.category);
  }
}

// Bibs 1 to 5 move from 24 to 3 and are the five counted, of which the message names three before
// "etc...". Bib 6 has no birth year and bib 7 is born outside the table, so both keep 24. Bib 8 is
// in category 3 already and is not counted as a change.
TEST_F(MaintenanceTest, ReassignmentReportsThreeNamesAndTheCount) {
  CCategoryTable& table = m_doc.m_categories;
  table.Reset();
  table.SetUseBirthYears(true);
  table.SetYears(0, 3, 1980, 1989);
  for (int32_t bib = 1; bib <= 5; ++bib) Runner(bib, "DUPONT", "Jean", 0, 1985);
  Runner(6, "SANS", "Année", 0, 0);
  Runner(7, "HORS", "Table", 0, 1950);
  Runner(8, "DEJA", "Bon", 0, 1981).SetCategory(3);
  m_ui.QueueAnswer(ui::IDYES, "réaffecter toutes les catégories");
  m_ui.QueueAnswer(ui::IDOK);
  m_doc.OnRecomputeCategories();
  ASSERT_EQ(m_ui.Questions().size(), 2u);
  EXPECT_EQ(m_ui.Questions()[1].text,
            "Coureurs ayant changé de catégorie : 5\n-  DUPONT Jean (001)\n-  DUPONT Jean (002)\n"
            "-  DUPONT Jean (003)\n-  etc...\n");
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(m_doc.GetRunnerList()[i]->GetCategory(), 3);
  EXPECT_EQ(m_doc.GetRunnerList()[5]->GetCategory(), 24);
  EXPECT_EQ(m_doc.GetRunnerList()[6]->GetCategory(), 24);
  EXPECT_TRUE(m_doc.IsModified());
  ExpectNoQuestionUnderTheLock();
}

// The table of the runner's race goes before the one of the competition. Both tables here hold
// 1985, but only the race's table follows birth years, so only the runner in that race moves.
TEST_F(MaintenanceTest, ReassignmentFollowsTheTableThatAppliesToTheRunner) {
  m_doc.m_categories.Reset();
  m_doc.m_categories.SetYears(0, 2, 1980, 1989);
  m_doc.m_categories.SetUseBirthYears(false);
  m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
  CCourse& ownTable = *m_doc.GetRaceList().back();
  ownTable.m_pCategories = std::make_unique<CCategoryTable>();
  ownTable.m_pCategories->Reset();
  ownTable.m_pCategories->SetUseBirthYears(true);
  ownTable.m_pCategories->SetYears(0, 7, 1980, 1989);
  CRunner& general = Runner(1, "A", "A", 0, 1985);
  CRunner& inRace = Runner(2, "B", "B", 0, 1985, &ownTable);

  // A competition table that does not follow birth years changes nobody of its own.
  std::string changes;
  EXPECT_EQ(ReassignCategories(m_doc.GetRunnerList(), m_doc.m_categories, changes), 1);
  EXPECT_EQ(general.GetCategory(), 24);
  EXPECT_EQ(inRace.GetCategory(), 7);

  // The runner already has category 7 from the direct call above, so this run changes nobody and
  // must leave the document unmodified.
  m_ui.QueueAnswer(ui::IDYES);
  m_ui.QueueAnswer(ui::IDOK, "Aucun coureur n'a changé de catégorie.");
  m_doc.OnRecomputeCategories();
  EXPECT_FALSE(m_doc.IsModified());

  // No: nothing at all.
  inRace.SetCategory(0);
  m_ui.QueueAnswer(ui::IDNO);
  m_doc.OnRecomputeCategories();
  EXPECT_EQ(inRace.GetCategory(), 0);
}

// The list writes 1 for a masculine name and 2 for a feminine one, while a runner's sex is 0 or 1.
// Jean is known and fits, so he raises no question. Marie takes two: No refuses to accept the name
// for her recorded sex, then Yes changes the sex. With the opening question, Kévin and Lou that
// makes five.
TEST_F(MaintenanceTest, FirstNameCheckKeepsTheAnswersGivenBeforeCancel) {
  // The temporary stream is closed at the end of this statement, so the file is complete when the
  // list is loaded.
  std::ofstream(g_strFirstNamesPath, std::ios::binary) << "JEAN\t1\nMARIE\t2\n";
  LoadFirstNames();
  CRunner& kevin = Runner(10, "PETIT", "Kévin", 0);
  CRunner& marie = Runner(11, "GRAND", "Marie", 0);
  CRunner& jean = Runner(12, "MOYEN", "Jean", 0);
  CRunner& lou = Runner(13, "COURT", "Lou", 1);
  Runner(14, "LONG", "Zoé", 1);
  m_ui.QueueAnswer(ui::IDNO, "limiter ce parcours");
  m_ui.QueueAnswer(ui::IDYES,
                   "ne connait pas\n\"KÉVIN\"\nSouhaitez-vous l'ajouter en tant que "
                   "prénom Masc. ?");
  m_ui.QueueAnswer(ui::IDNO,
                   "\"MARIE\" est un prénom Fém.\nCela ne correspond pas au sexe de "
                   "GRAND (n° 11)");
  m_ui.QueueAnswer(ui::IDYES, "change ce coureur de sexe");
  m_ui.QueueAnswer(ui::IDCANCEL, "\"LOU\"");
  m_doc.CheckFirstNames();
  EXPECT_EQ(m_ui.Questions().size(), 5u) << "Cancel ends the pass before Zoé";
  EXPECT_EQ(CheckFirstNameSex("Kévin", 0), 1) << "learnt before Cancel";
  // The result 2 stands for a name the list doesn't know, and 1 for a name that fits the sex
  // given.
  EXPECT_EQ(CheckFirstNameSex("Lou", 1), 2);
  EXPECT_EQ(marie.m_wSex, 1);
  EXPECT_EQ(kevin.m_wSex, 0);
  EXPECT_EQ(jean.m_wSex, 0);
  EXPECT_EQ(lou.m_wSex, 1);
  EXPECT_TRUE(m_doc.IsModified()) << "a sex changed: the competition must be saved";
  ExpectNoQuestionUnderTheLock();
}

// Limited to anomalies, the check passes over unknown names, so "Inconnu" raises no question.
// Accepting Jean for the other sex changes the name list and not the runner, which is why the
// document stays unmodified.
TEST_F(MaintenanceTest, FirstNameCheckOfAnomaliesOnly) {
  std::ofstream(g_strFirstNamesPath, std::ios::binary) << "JEAN\t1\n";
  LoadFirstNames();
  CRunner& jeanne = Runner(1, "A", "Jean", 1);
  Runner(2, "B", "Inconnu", 0);
  m_ui.QueueAnswer(ui::IDYES, "limiter");
  m_ui.QueueAnswer(ui::IDYES, "\"JEAN\" est un prénom Masc.");
  m_doc.CheckFirstNames();
  EXPECT_EQ(CheckFirstNameSex("Jean", 1), 1) << "Yes: the list knows it for both sexes";
  EXPECT_EQ(jeanne.m_wSex, 1);
  EXPECT_FALSE(m_doc.IsModified());
}

// Two runners would need the list, but its absence is told once and ends the check: one question
// about the scope, one message.
TEST_F(MaintenanceTest, FirstNameCheckWithoutAListSaysSoOnce) {
  Runner(1, "A", "Jean", 0);
  Runner(2, "B", "Paul", 0);
  m_ui.QueueAnswer(ui::IDNO);
  m_ui.QueueAnswer(ui::IDOK, "Aucun fichier de prénoms");
  m_doc.CheckFirstNames();
  EXPECT_EQ(m_ui.Questions().size(), 2u);
}

// The second case has no pushed time at all, and the reserved one must still go. The third answers
// No, and both lists and the modified flag must stay as they were.
TEST_F(MaintenanceTest, DeletingPushedTimesEmptiesTheReservedTimesToo) {
  const struct Case {
    int pushed;
    int reserved;
    int answer;
    bool emptied;
  } kCases[] = {{2, 1, ui::IDYES, true}, {0, 1, ui::IDYES, true}, {2, 1, ui::IDNO, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pushed * 10 + c.reserved + c.answer * 100);
    // The cases share one document, so each starts by undoing what the one before left behind.
    m_doc.GetPushedTimes().clear();
    m_doc.GetReservedTimes().clear();
    m_doc.SetModifiedFlag(false);
    for (int i = 0; i < c.pushed; ++i)
      m_doc.GetPushedTimes().push_back(std::make_unique<CPushedTime>());
    // A reserved time refers to the first pushed time, or to null when there is none, as front()
    // must not be called on an empty list.
    for (int i = 0; i < c.reserved; ++i)
      m_doc.GetReservedTimes().push_back(std::make_unique<CReservedChrono>(
          7, c.pushed ? m_doc.GetPushedTimes().front().get() : nullptr));
    m_ui.QueueAnswer(c.answer, "vide la liste des tops chronos");
    m_doc.OnDelpushedtimes();
    EXPECT_EQ(m_doc.GetPushedTimes().empty(), c.emptied || c.pushed == 0);
    EXPECT_EQ(m_doc.GetReservedTimes().empty(), c.emptied);
    EXPECT_EQ(m_doc.IsModified(), c.emptied);
  }
  // The second button is the default. The mask leaves the other style bits out of the comparison.
  EXPECT_EQ(m_ui.Questions().front().style & ui::MB_DEFBUTTON2, ui::MB_DEFBUTTON2);
}

CCoulItem Lane(uint16_t series, uint16_t lane, uint16_t place, uint16_t bib, int32_t used = 0) {
  CCoulItem item;
  item.m_wSeries = series;
  item.m_wLane = lane;
  item.m_wPlace = place;
  item.m_wBib = bib;
  item.m_bEntered = used;
  return item;
}

// The returned count is the number of items before merging: two pairs of copies give 4 and leave 2
// items. A place of 0xFFFF is the largest a 16-bit field can hold, so it sorts behind the places 1
// and 3 of the same lane.
TEST_F(MaintenanceTest, LaneItemsAreSortedAndMergedOnce) {
  struct Case {
    std::vector<CCoulItem> items;
    int32_t count;
    std::vector<CCoulItem> after;
    const char* why;
  };
  const Case kCases[] = {
      {{}, 0, {}, "no items"},
      {{Lane(1, 2, 1, 10), Lane(1, 1, 2, 11, 1), Lane(1, 2, 1, 10, 1), Lane(1, 1, 2, 11)},
       4,
       {Lane(1, 1, 2, 11, 1), Lane(1, 2, 1, 10, 1)},
       "a lane file imported twice: each once, used when either copy was"},
      {{Lane(3, 1, 1, 5), Lane(3, 1, 1, 5), Lane(3, 1, 1, 5)},
       3,
       {Lane(3, 1, 1, 5)},
       "three identical items"},
      {{Lane(2, 1, 0xFFFF, 0xFFFF), Lane(2, 1, 3, 8), Lane(1, 4, 0xFFFF, 0xFFFF), Lane(2, 1, 1, 9)},
       4,
       {Lane(1, 4, 0xFFFF, 0xFFFF), Lane(2, 1, 1, 9), Lane(2, 1, 3, 8), Lane(2, 1, 0xFFFF, 0xFFFF)},
       "series, then lane, then place; the end of a series last"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_doc.GetLaneItems().clear();
    for (const CCoulItem& item : c.items)
      m_doc.GetLaneItems().push_back(std::make_unique<CCoulItem>(item));
    EXPECT_EQ(m_doc.RefreshImpCoul(), c.count);
    ASSERT_EQ(m_doc.GetLaneItems().size(), c.after.size());
    for (size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_TRUE(*m_doc.GetLaneItems()[i] == c.after[i]) << i;
      // Copies that differ only in this mark are merged into one item, so the mark is compared on
      // its own.
      EXPECT_EQ(m_doc.GetLaneItems()[i]->m_bEntered, c.after[i].m_bEntered) << i;
    }
  }
  // Other bibs at the same place both stay (in either order).
  m_doc.GetLaneItems().clear();
  m_doc.GetLaneItems().push_back(std::make_unique<CCoulItem>(Lane(1, 1, 1, 20)));
  m_doc.GetLaneItems().push_back(std::make_unique<CCoulItem>(Lane(1, 1, 1, 21)));
  EXPECT_EQ(m_doc.RefreshImpCoul(), 2);
  EXPECT_EQ(m_doc.GetLaneItems().size(), 2u);
}

// The repair window as the test plays it: what it saw while it was open.
class RepairWindow : public IArrivalsRepairWindow {
 public:
  // The command owns the window and destroys it before the test can look at it, so the findings
  // are kept in static members.
  explicit RepairWindow(std::function<void()> whileOpen) : m_whileOpen(std::move(whileOpen)) {}
  void AddTimes(int32_t /*count*/, const CChrono& /*time*/) override {}
  int DoModal() override {
    // By the time the window runs, the global pointer must lead to it, the lock must be held in
    // the name of "OnRepair" and the repair flag must be up.
    reachable = g_pOpenRepairWindow.load() == this;
    const auto holder = GetDocLockHolder();
    lockHeld = holder && holder->operation == "OnRepair";
    flagSet = IsArrivalsRepairRunning();
    if (m_whileOpen) m_whileOpen();
    return ui::IDOK;
  }
  static inline bool reachable = false;
  static inline bool lockHeld = false;
  static inline bool flagSet = false;

 private:
  std::function<void()> m_whileOpen;
};

// Server, processing thread, window factory and repair flag are all global, so TearDown has to
// undo each of them. The factory captures this fixture and must not outlive it.
class RepairTest : public MaintenanceTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartDetectionServer(0));
    // The server is started on port 0, which lets the system pick a free port, so the real number
    // is read back for the clients.
    m_port = GetDetectionServerPort();
    StartDetectionProcessingThread();
    SetArrivalsRepairWindowFactory([this](CRimboDoc&) {
      ++m_windows;
      return std::make_unique<RepairWindow>(m_whileOpen);
    });
  }
  void TearDown() override {
    SetArrivalsRepairWindowFactory({});
    StopDetectionProcessingThread();
    StopDetectionServer();
    SetArrivalsRepairRunning(false);
  }
  // The constructor of the client can return before the server has counted it. Waiting for the
  // count to rise by one makes sure that a repair started next sees this client.
  std::unique_ptr<detection_test::LoopbackClient> Connect() {
    const int32_t before = GetDetectionClientCount();
    auto client = std::make_unique<detection_test::LoopbackClient>(m_port);
    EXPECT_TRUE(
        detection_test::WaitFor([before] { return GetDetectionClientCount() == before + 1; }));
    return client;
  }
  void ExpectRefused() {
    detection_test::LoopbackClient refused(m_port);
    EXPECT_EQ(refused.ReadLine(), "ERR:1000 Connections disabled during arrivals repair");
    EXPECT_TRUE(refused.SeesEnd());
  }

  uint16_t m_port = 0;
  // Counts the windows the factory made. Within this class the name hides the m_windows of the
  // base fixture, which is the fake window system.
  int m_windows = 0;
  std::function<void()> m_whileOpen;
};

// The refusal comes before any window is made, and the repair flag must not stay up after it, or
// later clients would be turned away.
TEST_F(RepairTest, AReservedTimeBlocksTheRepair) {
  m_doc.GetPushedTimes().push_back(std::make_unique<CPushedTime>());
  m_doc.GetReservedTimes().push_back(
      std::make_unique<CReservedChrono>(12, m_doc.GetPushedTimes().front().get()));
  m_ui.QueueAnswer(ui::IDOK, "ne prend pas\nen compte les temps réservés");
  m_doc.OnRepair();
  EXPECT_EQ(m_windows, 0);
  EXPECT_FALSE(IsArrivalsRepairRunning());
}

TEST_F(RepairTest, ConnectedClientsAreClosedAfterTheFlagIsUp) {
  auto client = Connect();
  // While the question is on screen the flag is up already: a client connecting then is refused.
  m_ui.duringQuestion = [this] {
    EXPECT_TRUE(IsArrivalsRepairRunning());
    ExpectRefused();
  };
  // This step runs inside DoModal, on the thread of the command that holds the document lock, so
  // the server has to be able to refuse a client without that lock.
  m_whileOpen = [this] { ExpectRefused(); };
  m_ui.QueueAnswer(ui::IDYES, "clients de détections connectés");
  m_doc.OnRepair();
  m_ui.duringQuestion = nullptr;
  EXPECT_TRUE(client->SeesEnd());
  EXPECT_EQ(m_windows, 1);
  EXPECT_TRUE(RepairWindow::reachable);
  EXPECT_TRUE(RepairWindow::lockHeld);
  EXPECT_TRUE(RepairWindow::flagSet);
  // Once the window closes, the pointer, the flag and the lock must all be released. The new
  // connection below shows that clients are served again.
  EXPECT_EQ(g_pOpenRepairWindow.load(), nullptr);
  EXPECT_FALSE(IsArrivalsRepairRunning());
  EXPECT_FALSE(GetDocLockHolder().has_value());
  auto after = Connect();
  EXPECT_EQ(after->Ask("Ping\n"), "NFO:20 ");
}

// The flag was raised before the question, so answering No has to lower it again. The connected
// client keeps its connection and still gets its replies.
TEST_F(RepairTest, KeepingTheClientsOpensNothing) {
  auto client = Connect();
  m_ui.QueueAnswer(ui::IDNO, "clients de détections connectés");
  m_doc.OnRepair();
  EXPECT_EQ(m_windows, 0);
  EXPECT_FALSE(IsArrivalsRepairRunning());
  EXPECT_EQ(client->Ask("Ping\n"), "NFO:20 ");
}

}  // namespace
