/*
 * Checks the commands that work on what the main view shows or has selected: the order of runners,
 * the rules that enable a command, the race start, the timing console and the assignment of bibs.
 * A fake view supplies rows, sort, selection and selected race, and each test sets its fields
 * before calling a command. Dialogs are passed in as callbacks. Bib assignment takes a snapshot,
 * runs the dialog without the document lock, then applies the result to the document as it has
 * become, so several tests change or inspect the document from inside the callback.
 */
#include "operations/object_commands.h"

#include <gtest/gtest.h>

#include "detections/command_fixture.h"
#include "document/document_host.h"
#include "document/sliced_copy.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/runner_sort.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

// The main view with its rows, sort and race selector.
class ObjectCommandsView : public dettest::FakeView {
 public:
  // Adds to the caller's list and keeps what is already there.
  void GetRowItems(std::vector<CItem*>& items) override {
    items.insert(items.end(), rows.begin(), rows.end());
  }
  int32_t GetSortColumn() const override { return sortColumn; }
  bool IsSortAscending() const override { return ascending; }
  bool HasRaceSelector() const override { return true; }
  CCourse* GetSelectedRace() const override { return selectorRace; }

  std::vector<CItem*> rows;
  int32_t sortColumn = -1;
  bool ascending = true;
  CCourse* selectorRace = nullptr;
};

// Two races; runners with bibs 5, 2, 9 in race A and 7 in race B, in that list order.
class ObjectCommandsTest : public ::testing::Test {
 protected:
  ObjectCommandsTest() {
    g_bLangFR = true;
    m_doc.SetWindows(&m_view);
    m_a = AddRace("A");
    m_b = AddRace("B");
    for (int32_t bib : {5, 2, 9}) AddRunner(bib, m_a);
    AddRunner(7, m_b);
  }
  ~ObjectCommandsTest() override {
    m_doc.SetWindows(nullptr);
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
  }

  // The plain pointer is taken before ownership moves to the document, and stays valid until the
  // document deletes the race.
  CCourse* AddRace(const char* name) {
    auto race = std::make_unique<CCourse>();
    race->m_strName = name;
    CCourse* raw = race.get();
    m_doc.InsertObject(std::move(race));
    return raw;
  }
  CRunner* AddRunner(int32_t bib, CCourse* race) {
    auto runner = std::make_unique<CRunner>();
    runner->m_nBib = bib;
    runner->m_pCourse = race;
    CRunner* raw = runner.get();
    m_doc.InsertObject(std::move(runner));
    return raw;
  }
  std::vector<int32_t> Bibs(const std::vector<CRunner*>& list) {
    std::vector<int32_t> bibs;
    for (const CRunner* r : list) bibs.push_back(r->m_nBib);
    return bibs;
  }

  testkit::DataRoot m_root;
  ui::headless::HeadlessBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  ObjectCommandsView m_view;
  // Declared after the view, so it is destroyed before the view it points to.
  CRimboDoc m_doc;
  CCourse* m_a = nullptr;
  CCourse* m_b = nullptr;
};

// Several columns can share one sort kind, such as 0 and 19 for the time. A column without a kind
// gives -1, and so does -1 itself, the value of a view that is not sorted.
TEST(SortKindOfViewColumn, MapsTheRunnerColumns) {
  const std::pair<int32_t, int32_t> kCases[] = {
      {0, RunnerSortByTime},      {19, RunnerSortByTime},     {1, RunnerSortByName},
      {2, RunnerSortByBib},       {23, RunnerSortByCategory}, {25, RunnerSortByCategory},
      {26, RunnerSortBySex},      {30, RunnerSortByMarker},   {31, RunnerSortByTeam},
      {3, -1},                    {40, -1},                   {-1, -1}};
  for (const auto& [column, kind] : kCases) {
    SCOPED_TRACE(column);
    EXPECT_EQ(SortKindOfViewColumn(column), kind);
  }
}

// Race B has only bib 7, yet all four runners come back: a selected race replaces the rows by the
// whole runner list, put in the view's order. Bibs 5, 2, 9, 7 sorted downwards give 9, 7, 5, 2.
TEST_F(ObjectCommandsTest, OneRaceOfSeveralGivesEveryRunnerSortedByTheViewColumn) {
  m_view.selectorRace = m_b;
  m_view.sortColumn = 2;
  m_view.ascending = false;
  std::vector<CRunner*> list;
  ASSERT_EQ(m_doc.GetRunnersInViewOrder(list), 1);
  EXPECT_EQ(Bibs(list), (std::vector<int32_t>{9, 7, 5, 2}));
  ASSERT_EQ(m_doc.GetRunnerList().size(), 4u) << "the document keeps its runners";

  list.clear();
  m_view.sortColumn = 40;
  ASSERT_EQ(m_doc.GetRunnersInViewOrder(list), 1);
  EXPECT_EQ(Bibs(list), (std::vector<int32_t>{5, 2, 9, 7})) << "no sort kind: list order";
}

// Without a selected race the rows are taken as they stand: positions 2 and 0 of the list are bibs
// 9 and 5. In the race view the rows are not used, and a document without runners gives 0.
TEST_F(ObjectCommandsTest, AllRacesGivesTheRowsAsShown) {
  m_view.rows = {m_doc.GetRunnerList()[2].get(), m_doc.GetRunnerList()[0].get()};
  std::vector<CRunner*> list;
  ASSERT_EQ(m_doc.GetRunnersInViewOrder(list), 1);
  EXPECT_EQ(Bibs(list), (std::vector<int32_t>{9, 5}));

  list.clear();
  m_view.viewType = 1;
  ASSERT_EQ(m_doc.GetRunnersInViewOrder(list), 1);
  EXPECT_EQ(Bibs(list), (std::vector<int32_t>{5, 2, 9, 7})) << "race view: list order";

  CRimboDoc empty;
  EXPECT_EQ(empty.GetRunnersInViewOrder(list), 0);
}

// The steps build on each other, each changing one condition. The console needs a started race,
// and assigning bibs needs a view other than the race view. Editing takes a single object. Several
// runners can be deleted at once, but races only one at a time and only before their start.
TEST_F(ObjectCommandsTest, EnableRules) {
  EXPECT_TRUE(CanStartRaces(m_doc));
  EXPECT_FALSE(CanOpenTimingConsole(m_doc));
  m_a->m_startTime.SetTime(9, 0, 0, 0);
  EXPECT_TRUE(CanOpenTimingConsole(m_doc));
  EXPECT_TRUE(CanAssignBibs(m_doc));
  EXPECT_FALSE(CanDeleteObjects(m_doc)) << "nothing selected";
  m_view.selection = {m_doc.GetRunnerList()[0].get(), m_doc.GetRunnerList()[1].get()};
  EXPECT_TRUE(CanDeleteObjects(m_doc));
  EXPECT_FALSE(CanEditObject(m_doc));
  m_view.viewType = 1;
  EXPECT_FALSE(CanAssignBibs(m_doc));
  m_view.selection = {m_a};
  EXPECT_FALSE(CanDeleteObjects(m_doc)) << "a started race";
  EXPECT_TRUE(CanEditObject(m_doc));
  m_view.selection = {m_b};
  EXPECT_TRUE(CanDeleteObjects(m_doc));
  m_view.selection = {m_a, m_b};
  EXPECT_FALSE(CanDeleteObjects(m_doc)) << "two races at once";
}

// The selector points to race A and the selection to race B, so the result shows which of them
// goes first. The callback only notes the race, which means that the modified flag comes from the
// command itself.
TEST_F(ObjectCommandsTest, RaceStartOpensOnTheRaceSelectedInTheRaceView) {
  m_view.selectorRace = m_a;
  m_view.viewType = 1;
  m_view.selection = {m_b};
  CCourse* shown = nullptr;
  ASSERT_TRUE(RunStartRacesCommand(m_doc, [&](CCourse& race) { shown = &race; }));
  EXPECT_EQ(shown, m_b);
  EXPECT_TRUE(m_doc.IsModified());
  m_view.selection.clear();
  EXPECT_EQ(GetRaceToStart(m_doc), m_a) << "else the selector's race";
  CRimboDoc empty;
  EXPECT_FALSE(RunStartRacesCommand(empty, [](CCourse&) { FAIL(); }));
}

// A document without runners counts as one where all have arrived, so the console must not open.
// The second call does open it although no race has started: that condition belongs to the enable
// rule, not to this command.
TEST_F(ObjectCommandsTest, TimingConsoleRefusedWhenNobodyIsLeftToArrive) {
  CRimboDoc empty;
  m_ui.QueueAnswer(ui::IDOK, "Tous les coureurs sont arrivés");
  EXPECT_FALSE(RunTimingConsoleCommand(empty, [] { FAIL(); }));
  bool opened = false;
  EXPECT_TRUE(RunTimingConsoleCommand(m_doc, [&] { opened = true; }));
  EXPECT_TRUE(opened);
}

TEST_F(ObjectCommandsTest, BibAssignmentAppliesTheDialogsBibsOutsideTheDialog) {
  m_view.selectorRace = m_b;
  m_view.sortColumn = 2;
  m_b->m_strExcludedBibs = "1-3";
  const bool ok = RunBibAssignmentCommand(
      m_doc, [](const BibAssignmentSnapshot& snapshot, BibAssignmentResult& result) {
        EXPECT_FALSE(GetDocLockHolder().has_value()) << "no lock while the dialog is open";
        // Bib order 2, 5, 7, 9; the races by their place in the competition.
        std::vector<int32_t> bibs;
        // Races are given as positions in the snapshot's race list: bib 7 has 1 for race B, the
        // others 0 for race A.
        std::vector<int32_t> races;
        for (const BibAssignmentSnapshot::Runner& r : snapshot.runners) {
          bibs.push_back(r.nBib);
          races.push_back(r.nRace);
        }
        EXPECT_EQ(bibs, (std::vector<int32_t>{2, 5, 7, 9}));
        EXPECT_EQ(races, (std::vector<int32_t>{0, 0, 1, 0}));
        EXPECT_EQ(snapshot.races.size(), 2u);
        EXPECT_EQ(snapshot.races[1].strName, "B");
        EXPECT_EQ(snapshot.races[1].strExcludedBibs, "1-3");
        EXPECT_EQ(snapshot.wornBibs, (std::unordered_set<int32_t>{2, 5, 7, 9}));
        // The bibs match the snapshot's runners by position: 2 becomes 101, 5 becomes 102, 7
        // becomes 103 and 9 becomes 104. That is why 103 is looked up in race B below.
        result.bibs = {101, 102, 103, 104};
        result.nRace = 1;
        result.strExcludedBibs = "1-4/8";
        return true;
      });
  ASSERT_TRUE(ok);
  EXPECT_EQ(m_doc.FindRunnerWithBib(101)->m_pCourse, m_a);
  EXPECT_EQ(m_doc.FindRunnerWithBib(103)->m_pCourse, m_b);
  EXPECT_EQ(m_b->m_strExcludedBibs, "1-4/8") << "the race's excluded text goes back";
  EXPECT_FALSE(m_b->IsBibAllowed(8)) << "and is read again";
  EXPECT_EQ(m_view.refreshes, (std::vector<bool>{false}));
  EXPECT_TRUE(m_doc.IsModified());
}

// While the dialog is open a detection creates a runner wearing a bib the dialog gives, and
// another runner is deleted: the bib is skipped, both are told after the lock is released.
TEST_F(ObjectCommandsTest, BibAssignmentSkipsABibWornMeanwhileAndReportsIt) {
  CRunner* unnumbered = AddRunner(0, m_a);
  CRunner* second = AddRunner(0, m_a);
  CRunner* doomed = AddRunner(0, m_a);
  CRunner* edited = AddRunner(0, m_a);
  // No race is selected, so these rows alone make up the snapshot, in this order, and the four
  // result bibs below go to them by position.
  m_view.rows = {unnumbered, second, doomed, edited};
  m_ui.QueueAnswer(ui::IDOK,
                   "1 dossard(s) non attribué(s) : porté(s) entre-temps par un autre coureur "
                   "(10).\n1 coureur(s) supprimé(s) entre-temps.\n1 coureur(s) ayant reçu un dossard "
                   "entre-temps, conservé(s).\n2 coureur(s) sans dossard : "
                   "plus de numéro libre en dessous de 64000.");
  const bool ok = RunBibAssignmentCommand(
      m_doc, [&](const BibAssignmentSnapshot& snapshot, BibAssignmentResult& result) {
        EXPECT_EQ(snapshot.runners.size(), 4u);
        {
          // The lock is held just for this block, as a detection would do, and is free again
          // before the deletion.
          CDocLocker lock("PushDetection");
          AddRunner(10, m_b);
          edited->m_nBib = 40;
        }
        EXPECT_TRUE(m_doc.DelObject(doomed, false));
        // By position, 10 meets a bib worn by now, 11 goes through, 12 belongs to the deleted
        // runner and 13 to the runner who was given 40 meanwhile. Each of the three failures has
        // its own line in the message.
        result.bibs = {10, 11, 12, 13};
        result.nRace = 0;
        // This count comes from the dialog and is repeated in the last line of the message. It
        // isn't worked out from the runners.
        result.nLeftWithoutBib = 2;
        return true;
      });
  ASSERT_TRUE(ok);
  EXPECT_EQ(unnumbered->m_nBib, 0) << "10 is worn by the runner created meanwhile";
  EXPECT_EQ(second->m_nBib, 11);
  EXPECT_EQ(m_doc.FindRunnerWithBib(12), nullptr) << "the deleted runner got nothing";
  EXPECT_EQ(edited->m_nBib, 40) << "the bib typed meanwhile stays";
  EXPECT_EQ(m_a->m_strExcludedBibs, "");
}

// The bibs the dialog gives go to the runners in one hold, counted as a change of many runners:
// a copy taken in slices across it (a background export) holds the old bibs or the new ones,
// never some of each.
TEST_F(ObjectCommandsTest, BibAssignmentIsOneChangeForACopyInSlices) {
  // Adds 1200 runners to the four of the fixture. The highest old bib is 1210 and the new ones run
  // from 5000 to 6203, so a bib of 5000 or more is certain to be a new one.
  for (int32_t bib = 11; bib < 1211; ++bib) AddRunner(bib, m_a);
  m_view.selectorRace = m_b;
  m_view.sortColumn = 2;
  const size_t runners = m_doc.GetRunnerList().size();
  const doctest::CopyAcross across = doctest::CopyAcrossCommand(m_doc, [&] {
    EXPECT_TRUE(RunBibAssignmentCommand(
        m_doc, [](const BibAssignmentSnapshot& snapshot, BibAssignmentResult& result) {
          for (size_t i = 0; i < snapshot.runners.size(); ++i)
            result.bibs.push_back(5000 + static_cast<int32_t>(i));
          return true;
        }));
  });
  ASSERT_TRUE(across.ran);
  EXPECT_TRUE(across.counted) << "the count of changes of many runners stood";
  const auto renumbered = [](const CRunner& r) { return r.m_nBib >= 5000; };
  EXPECT_EQ(doctest::CountRunners(m_doc.GetRunnerList(), renumbered), runners);
  const size_t copied = doctest::CountRunners(across.copy->GetRunnerList(), renumbered);
  // Either moment is valid for the copy, before the command or after it. A count in between would
  // mean that the copy mixed old and new bibs.
  EXPECT_TRUE(copied == 0 || copied == runners) << copied << " of the copy's runners renumbered";
}

// The callback fills in a result and then returns false, so the test shows that a cancelled result
// is dropped whole, bibs and excluded text alike.
TEST_F(ObjectCommandsTest, BibAssignmentCancelledChangesNothing) {
  m_a->m_strExcludedBibs = "3";
  EXPECT_FALSE(RunBibAssignmentCommand(
      m_doc, [](const BibAssignmentSnapshot&, BibAssignmentResult& result) {
        result.bibs = {1, 1, 1, 1};
        result.nRace = 0;
        return false;
      }));
  EXPECT_EQ(m_a->m_strExcludedBibs, "3");
  EXPECT_EQ(m_doc.FindRunnerWithBib(1), nullptr);
  EXPECT_FALSE(m_doc.IsModified());
  EXPECT_FALSE(OnSetNumbers(m_doc)) << "no dialog installed: nothing opens";
}

}  // namespace
