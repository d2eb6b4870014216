/*
 * Plays the user of the competition's dialogs to check what a menu command opens, with which data,
 * and what it changes in the document. A test fills the document, sets the selection and the
 * scripted answers, then calls an On... command, which calls back into the scripted dialogs. Four
 * of these push a detection from a second thread while open, so a command holding the competition
 * lock over its dialog is caught. What a dialog received stays in its fields for the test to read
 * once the command returns. Expected messages are queued before the command that shows them, and
 * the fixture's destructor looks for unused ones.
 */
#include "operations/document_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/doc_fakes.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_result_item.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "model/team.h"
#include "services/doc_locker.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/services.h"

namespace {

// Gives a time of day, not a duration: with the 9:00 start set by Race(), 9:40 is a 40-minute run.
CChrono DocumentDialogsAt(int h, int m, int s = 0) {
  CChrono time;
  time.SetTime(h, m, s, 0);
  return time;
}

// A detection pushed from another thread while a dialog is open: true when it was processed,
// that is when the command did not keep the competition lock over the dialog.
bool DetectionGoesThrough(CRimboDoc& doc, int32_t bib) {
  // The explicit async policy forces a second thread. A deferred task would not start until get(),
  // and wait_for would report it as deferred, not ready.
  auto pushed = std::async(std::launch::async, [&doc, bib] {
    CDozResultItem item;
    item.m_nNumber = bib;
    item.m_nStoredNumber = bib;
    // Detector "A" is the one Race() defines, and 9:45 falls after its 9:00 start.
    item.m_strDetectorId = "A";
    item.m_time = DocumentDialogsAt(9, 45);
    std::string reply;
    int32_t status = 0;
    return doc.PushDetection(item, reply, status);
  });
  // A generous deadline only keeps a locked-out push from hanging the test.
  if (pushed.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the detection waited for the dialog";
    // Returning is no way out: the destructor of a future made by std::async waits for its thread,
    // so a blocked push would hang the test here instead of failing it.
    std::abort();
  }
  return pushed.get() == 1;
}

// The dialogs as the test plays them: each notes what it got and whether a detection went
// through while it was open.
class Dialogs : public ICompetitionDialogs {
 public:
  explicit Dialogs(CRimboDoc& doc) : m_doc(doc) {}
  std::optional<PermuteRequest> AskPermutation(CRimboDoc& /*doc*/, int32_t first,
                                               int32_t second) override {
    proposed = {first, second};
    opened.push_back("permute");
    // The push comes before the hook, so a hook that clears the modified flag also clears what the
    // detection did to it.
    detectionProcessed = DetectionGoesThrough(m_doc, pushBib);
    if (whilePermuting) whilePermuting();
    return permuteAnswer;
  }
  void EnterTimesWithBibs(CRimboDoc& /*doc*/) override { opened.push_back("times"); }
  void ShowStatistics(CRimboDoc& /*doc*/, CCourse& race) override {
    opened.push_back("stats " + race.m_strName);
    // Goes to bib 1, as in the chart and the sheets, so a test that expects the detection to be
    // processed must have added a runner 1.
    detectionProcessed = DetectionGoesThrough(m_doc, 1);
  }
  void ShowArrivalsChart(const std::string& raceName, const std::string& /*subtitle*/,
                         const std::vector<ArrivalEntry>& entries) override {
    opened.push_back("chart " + raceName);
    chart = entries;
    detectionProcessed = DetectionGoesThrough(m_doc, 1);
  }
  void ShowCertificateScreen(CRimboDoc& /*doc*/) override { opened.push_back("certificates"); }
  // As the dialog does: open with the competition free, copies made when the user prints.
  void PrintRunnerSheets(CRimboDoc& /*doc*/, const RunnerSheetCopier& makeCopies,
                         const RunnerSheetTarget& target) override {
    opened.push_back("sheets");
    sheets = target;
    detectionProcessed = DetectionGoesThrough(m_doc, 1);
    // The order is the point: the hook changes the competition after the dialog has opened but
    // before the copies are asked for, so the copies must show the change.
    if (beforePrint) beforePrint();
    // The copies die with this local list, so their marks and bibs are noted by value. These notes
    // add up over successive openings until a test clears them.
    CRunnerList copies;
    copiesMade = makeCopies(copies);
    for (const auto& copy : copies) {
      copyMarks.push_back(copy->m_bRankingMark);
      copyBibs.push_back(copy->m_nBib);
    }
  }
  bool EditNotes(CRimboDoc& /*doc*/) override {
    opened.push_back("notes");
    return notesAnswer;
  }

  // One entry per opening, in order; the statistics and the chart add the race's name.
  std::vector<std::string> opened;
  /// The runner the detection pushed while the permutation is open goes to.
  int32_t pushBib = 1;
  std::pair<int32_t, int32_t> proposed;
  // Left empty, it plays Cancel.
  std::optional<PermuteRequest> permuteAnswer;
  std::function<void()> whilePermuting;
  std::vector<ArrivalEntry> chart;
  RunnerSheetTarget sheets;
  /// What happens between the sheets' opening and the user's "Imprimer".
  std::function<void()> beforePrint;
  bool copiesMade = false;
  std::vector<int32_t> copyMarks;
  std::vector<int32_t> copyBibs;
  bool notesAnswer = false;
  // Overwritten by each dialog that pushes a detection, so it speaks for the last of them.
  bool detectionProcessed = false;

 private:
  CRimboDoc& m_doc;
};

// The race chooser and the race-and-marker chooser.
class Choosers : public doctest::FakeDialogs {
 public:
  bool SelectRace(CRimboDoc& /*doc*/, const std::vector<CCourse*>& /*races*/,
                  RaceChoice& choice) override {
    ++asked;
    // A null answer plays Cancel and leaves the choice untouched.
    if (answer == nullptr) return false;
    choice.chosen = answer;
    return true;
  }
  bool SelectRaceAndMarker(CRimboDoc& /*doc*/, const std::vector<CCourse*>& /*races*/,
                           RaceChoice& /*choice*/, std::string& organisation) override {
    // Shares the counter with SelectRace, but answers with the marker text alone and leaves the
    // race choice as it came.
    ++asked;
    organisation = marker;
    return true;
  }
  CCourse* answer = nullptr;
  std::string marker;
  int asked = 0;
};

// Installs the scripted windows, choosers and dialogs around a fresh document, and undoes the
// global settings afterwards.
class DocumentDialogsTest : public ::testing::Test {
 protected:
  DocumentDialogsTest() {
    // The queued messages are matched against French texts.
    g_bLangFR = true;
    m_doc.SetWindows(&m_windows);
    m_doc.SetObjectDialogs(&m_choosers);
    SetCompetitionDialogs(&m_dialogs);
  }
  ~DocumentDialogsTest() override {
    // The registered pointer is global and m_dialogs is about to be destroyed, so it is withdrawn
    // first.
    SetCompetitionDialogs(nullptr);
    g_bLangFR = m_bWasFrench;
    // An answer left over means that a message the test expected was not shown.
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    // One entry per question asked: a message box must not be open while the competition lock is
    // held.
    for (bool held : m_ui.lockHeldDuringQuestion) EXPECT_FALSE(held);
  }
  CCourse& Race(const char* name, bool started = true) {
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    // The list owns its races through pointers, so this reference outlives later additions, though
    // not a clearing of the list.
    CCourse& race = *m_doc.GetRaceList().back();
    race.m_strName = name;
    if (started) race.m_startTime = DocumentDialogsAt(9, 0);
    race.GetDetector(0).m_strId = "A";
    race.m_wDetectorCount = 1;
    return race;
  }
  // Bib 0 stands for a runner without bib; without a finish the runner counts as not arrived.
  CRunner& Runner(int32_t bib, CCourse* race, std::optional<CChrono> finish = {}) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& runner = *m_doc.GetRunnerList().back();
    runner.m_nBib = bib;
    runner.m_strLastName = "R" + std::to_string(bib);
    runner.m_pCourse = race;
    if (finish) runner.SetOfficialTime(*finish);
    return runner;
  }

  // Declared with its initializer so that the language is saved before the constructor's body
  // changes it.
  const bool m_bWasFrench = g_bLangFR;
  testkit::DataRoot m_root;
  doctest::LockWatchingBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  doctest::FakeWindows m_windows;
  Choosers m_choosers;
  CRimboDoc m_doc;
  // Declared after m_doc, whose reference it keeps, so it is destroyed before the document.
  Dialogs m_dialogs{m_doc};
};

TEST_F(DocumentDialogsTest, PreparationsFromTheSelection) {
  CCourse& race = Race("10 km");
  CRunner& twelve = Runner(12, &race);
  CRunner& none = Runner(0, &race);
  CRunner& seven = Runner(7, &race);
  CTeam club;
  struct Case {
    std::vector<CItem*> selection;
    bool showsRunners;
    std::pair<int32_t, int32_t> permute;
    const char* bibList;
    int32_t bib;
    CCourse* race;
    const char* why;
  };
  // The two functions treat a missing bib differently. For 12, 0 and 7 the permutation takes the
  // first two as they come, {12, 0}, while the sheets' list skips the 0 and gives "12/7". The
  // single bib and the race are filled in when one item is selected; with several runners the list
  // replaces them.
  const Case kCases[] = {
      {{&twelve, &none, &seven},
       true,
       {12, 0},
       "12/7",
       0,
       nullptr,
       "bibs 12, 0 and 7: the runner without bib is left out"},
      {{&seven, &twelve}, true, {7, 12}, "7/12", 0, nullptr, "selection order"},
      {{&seven}, true, {7, 0}, "", 7, &race, "one runner: its bib and race"},
      {{&race}, false, {0, 0}, "", 0, &race, "one race: the race and no bib"},
      {{&club}, false, {0, 0}, "", 0, nullptr, "the club list: no bibs"},
      {{}, true, {0, 0}, "", 0, nullptr, "nothing selected"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(GetPermuteBibs(c.showsRunners, c.selection), c.permute);
    const RunnerSheetTarget target = GetRunnerSheetTarget(c.selection);
    EXPECT_EQ(target.bibList, c.bibList);
    EXPECT_EQ(target.bib, c.bib);
    EXPECT_EQ(target.race, c.race);
  }
  EXPECT_EQ(GetRunnerSheetSortKinds(true), (std::array<int32_t, 3>{3, 2, 6}));
  EXPECT_EQ(GetRunnerSheetSortKinds(false), (std::array<int32_t, 3>{3, 6, 2}));
  // An empty list counts as fully classified.
  EXPECT_TRUE(AreAllRunnersClassified({}));
}

TEST_F(DocumentDialogsTest, ManualEntryWithEveryRunnerArrivedOpensNothing) {
  CCourse& race = Race("10 km");
  CRunner& runner = Runner(1, &race, DocumentDialogsAt(9, 40));
  m_ui.QueueAnswer(ui::IDOK, "Tous les coureurs sont arrivés");
  m_doc.OnTimesNumber();
  EXPECT_TRUE(m_dialogs.opened.empty());
  // An unset time makes the runner not arrived again, so the same command now has someone to enter
  // and opens its dialog.
  runner.SetOfficialTime(CChrono());
  m_doc.OnTimesNumber();
  EXPECT_EQ(m_dialogs.opened, (std::vector<std::string>{"times"}));
}

TEST_F(DocumentDialogsTest, TheRaceIsChosenOnlyAmongSeveral) {
  CCourse& first = Race("10 km");
  Runner(1, &first);
  m_doc.OnStats();
  EXPECT_EQ(m_choosers.asked, 0) << "one race: no chooser";
  EXPECT_TRUE(m_dialogs.detectionProcessed);
  CCourse& second = Race("Rando", false);
  m_choosers.answer = &second;
  // The start is checked on the race chosen, after the chooser: Rando has no start time, so the
  // message comes up instead of the chart.
  m_ui.QueueAnswer(ui::IDOK, "La course n'est pas encore partie !");
  m_doc.OnReptimes();
  EXPECT_EQ(m_choosers.asked, 1);
  m_choosers.answer = nullptr;  // Cancel
  m_doc.OnStats();
  // Still the single entry from the first call: neither the race not started nor the cancelled
  // choice opened anything.
  EXPECT_EQ(m_dialogs.opened, (std::vector<std::string>{"stats 10 km"}));
}

TEST_F(DocumentDialogsTest, TheChartCountsTheArrivedRunnersOfItsRace) {
  CCourse& race = Race("10 km");
  CCourse& other = Race("5 km");
  // Arrived 41 min 30 s after the 9:00 start, which the chart counts as 41 whole minutes. Runner 2
  // has no time and runner 3 is in the other race, so this is the one entry.
  Runner(1, &race, DocumentDialogsAt(9, 41, 30)).m_wSex = 1;
  Runner(2, &race);
  Runner(3, &other, DocumentDialogsAt(9, 20));
  m_choosers.answer = &race;
  m_doc.OnReptimes();
  ASSERT_EQ(m_dialogs.chart.size(), 1u);
  EXPECT_EQ(m_dialogs.chart[0].minutes, 41);
  EXPECT_EQ(m_dialogs.chart[0].sex, 1);
  EXPECT_TRUE(m_dialogs.detectionProcessed);
}

TEST_F(DocumentDialogsTest, RunnerSheetsRankCopiesAndLeaveNoMarkBehind) {
  CCourse& race = Race("10 km");
  CRunner& inMarker = Runner(1, &race, DocumentDialogsAt(9, 40));
  CRunner& outside = Runner(2, &race, DocumentDialogsAt(9, 39));
  inMarker.m_pMarker = m_doc.AddMarkerByName("ASSO");
  outside.m_pMarker = m_doc.AddMarkerByName("AUTRE");
  m_doc.m_bPrintMarker = 1;
  // The pattern matches ASSO and not AUTRE: both runners are copied, but one copy alone carries
  // the ranking mark.
  m_choosers.marker = "ASS*";
  m_windows.selection = {&race};
  m_doc.OnRunnerForm();
  EXPECT_EQ(m_dialogs.sheets.race, &race);
  EXPECT_EQ(m_dialogs.sheets.bib, 0);
  ASSERT_EQ(m_dialogs.copyMarks.size(), 2u);
  EXPECT_EQ(std::count(m_dialogs.copyMarks.begin(), m_dialogs.copyMarks.end(), 1), 1);
  EXPECT_TRUE(m_dialogs.detectionProcessed);
  // The ranking works on the copies, so the competition's own runners must come out unmarked.
  for (const auto& runner : m_doc.GetRunnerList()) EXPECT_EQ(runner->m_bRankingMark, 0);
}

// The sheets' dialog opens before any runner is copied: a time that changes while it is open
// is in the copies' order, and a race deleted meanwhile leaves nothing to print.
TEST_F(DocumentDialogsTest, RunnerSheetsCopyTheRunnersWhenTheUserPrints) {
  CCourse& race = Race("10 km");
  CRunner& first = Runner(1, &race, DocumentDialogsAt(9, 40));
  Runner(2, &race, DocumentDialogsAt(9, 39));
  m_windows.selection = {&race};
  m_dialogs.beforePrint = [&] {
    CDocLocker lock("test");
    // At 9:38 runner 1 passes ahead of runner 2 at 9:39. Copies made at the opening, with 9:40,
    // would have given the order 2, 1.
    first.SetOfficialTime(DocumentDialogsAt(9, 38));
  };
  m_doc.OnRunnerForm();
  EXPECT_TRUE(m_dialogs.detectionProcessed);
  EXPECT_TRUE(m_dialogs.copiesMade);
  EXPECT_EQ(m_dialogs.copyBibs, (std::vector<int32_t>{1, 2})) << "runner 1 now first, at 9:38";

  // Emptied because the dialog appends: bibs from the first printing would make the last check
  // fail.
  m_dialogs.copyBibs.clear();
  m_dialogs.beforePrint = [&] {
    CDocLocker lock("test");
    // Destroys the race after the command has read the selection, so the target names a race that
    // is gone and the copier has to report false.
    m_doc.GetRaceList().clear();
  };
  m_doc.OnRunnerForm();
  EXPECT_FALSE(m_dialogs.copiesMade);
  EXPECT_TRUE(m_dialogs.copyBibs.empty());
}

TEST_F(DocumentDialogsTest, RunnerSheetsOfAnEmptyCompetitionOnlyWithCtrl) {
  EXPECT_FALSE(CanOpenRunnerSheets(m_doc, false));
  EXPECT_TRUE(CanOpenRunnerSheets(m_doc, true));
  m_doc.OnRunnerForm();
  EXPECT_TRUE(m_dialogs.opened.empty());
  // With Ctrl held, the empty competition opens the certificate screen in place of the sheets.
  m_ui.SetKeyDown(ui::VK_CONTROL, true);
  m_doc.OnRunnerForm();
  m_ui.SetKeyDown(ui::VK_CONTROL, false);
  EXPECT_EQ(m_dialogs.opened, (std::vector<std::string>{"certificates"}));
}

TEST_F(DocumentDialogsTest, PermutationAppliesToTheRunnersStillThere) {
  CCourse& race = Race("10 km");
  CRunner& a = Runner(1, &race, DocumentDialogsAt(9, 40));
  CRunner& b = Runner(2, &race);
  a.m_passings.push_back(std::make_unique<CIntermChrono>(DocumentDialogsAt(9, 40), "A", 1));
  Runner(3, &race);
  // The detection goes to a third runner, so the passings counted below for a and b come from the
  // permutation alone.
  m_dialogs.pushBib = 3;
  m_windows.selection = {&a, &b};
  m_dialogs.permuteAnswer = PermuteRequest{1, 2, true, false};
  m_doc.OnPermute();
  EXPECT_EQ(m_dialogs.proposed, (std::pair<int32_t, int32_t>{1, 2}));
  EXPECT_TRUE(m_dialogs.detectionProcessed);
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_TRUE(a.m_passings.empty());
  EXPECT_EQ(b.m_passings.size(), 1u);

  // A runner deleted while the dialog was open: nothing happens.
  m_doc.SetModifiedFlag(false);
  m_dialogs.whilePermuting = [this] {
    CDocLocker lock("test");
    {
      // Index 1 is b, the second runner of the request. The answer names bibs, not pointers, so
      // the command has to look the runners up again after the dialog.
      const CRunner* leaving = m_doc.GetRunnerList()[1].get();
      static_cast<void>(
          m_doc.TakeRunnersOut([leaving](const CRunner& r) { return &r == leaving; }));
    }
    // Cleared last, after the detection and the removal, so that a flag set at the end could come
    // only from the permutation.
    m_doc.SetModifiedFlag(false);
  };
  m_doc.OnPermute();
  EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(DocumentDialogsTest, PermutationRefusedWhenATimeFallsBeforeTheOtherStart) {
  CCourse& early = Race("Matin");
  CCourse& late = Race("Soir");
  // Exchanging the times would give runner 2 an arrival at 9:40 in a race that starts at 18:00,
  // hence the refusal. The message names runner 1, whose time it is.
  late.m_startTime = DocumentDialogsAt(18, 0);
  Runner(1, &early, DocumentDialogsAt(9, 40));
  Runner(2, &late);
  Runner(3, &early);
  m_dialogs.pushBib = 3;
  m_dialogs.permuteAnswer = PermuteRequest{1, 2, true, false};
  m_ui.QueueAnswer(ui::IDOK, "Le coureur numéro 1 (R1) serait arrivé avant le départ");
  m_dialogs.whilePermuting = [this] { m_doc.SetModifiedFlag(false); };
  m_doc.OnPermute();
  EXPECT_FALSE(m_doc.IsModified());
  // A refusal must leave the times where they were: runner 1 still has its arrival.
  EXPECT_TRUE(m_doc.GetRunnerList()[0]->GetOfficialTime().IsSet());
}

TEST_F(DocumentDialogsTest, PermutationOfTheLastPassingsKeepsThemInOrder) {
  CCourse& race = Race("10 km");
  CRunner& a = Runner(1, &race);
  CRunner& b = Runner(2, &race);
  for (int m : {10, 20, 30})
    a.m_passings.push_back(std::make_unique<CIntermChrono>(DocumentDialogsAt(9, m), "A", 1));
  for (int m : {5, 15, 25})
    b.m_passings.push_back(std::make_unique<CIntermChrono>(DocumentDialogsAt(9, m), "A", 2));
  // The last passings, 9:30 and 9:25, change hands. Both are later than the other passings of
  // either runner, so each belongs at index 2. The bibs are exchanged too.
  PermuteRunnerTimes(a, b, false, true);
  ASSERT_EQ(a.m_passings.size(), 3u);
  EXPECT_EQ(a.m_passings[2]->m_time, DocumentDialogsAt(9, 25));
  EXPECT_EQ(b.m_passings[2]->m_time, DocumentDialogsAt(9, 30));
  EXPECT_EQ(a.m_nBib, 2);
  PermuteRunnerTimes(a, a, false, true);
  EXPECT_EQ(a.m_passings.size(), 3u) << "one runner twice: nothing changes";
}

TEST_F(DocumentDialogsTest, NotesMarkTheCompetitionOnOk) {
  // The scripted answer is still false, as on Cancel, so the competition stays unmodified.
  m_doc.OnCompetitionNotes();
  EXPECT_FALSE(m_doc.IsModified());
  m_dialogs.notesAnswer = true;
  m_doc.OnCompetitionNotes();
  EXPECT_TRUE(m_doc.IsModified());
}

}  // namespace
