/*
 * Checks the commands that reset times and bibs, delete runners without a bib and set the start
 * marks. A test fills the document through the fixture's helpers, queues the answer to the
 * confirmation, and only then runs the command, since the question is answered from that queue.
 * The race chooser is a fake that replies with a preset race and counts its calls. When a test
 * ends, the fixture also verifies that no queued answer is left over and that no question was
 * asked with the lock held.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/doc_fakes.h"
#include "document/sliced_copy.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/interm_chrono.h"
#include "model/pushed_time.h"
#include "model/runner.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/services.h"

namespace {

CChrono ResetsAt(int h, int m, int s = 0) {
  CChrono time;
  time.SetTime(h, m, s, 0);
  return time;
}

// The race chooser answers what the test says: a race, none ("all races") or Cancel.
class RaceChooser : public doctest::FakeDialogs {
 public:
  // Records what the command offered before overwriting choice.chosen, so a test can check the
  // request as well as the outcome.
  bool SelectRace(CRimboDoc& /*doc*/, const std::vector<CCourse*>& /*races*/,
                  RaceChoice& choice) override {
    ++asked;
    allRacesOffered = choice.allRacesEntry;
    proposed = choice.chosen;
    if (!answer) return false;
    choice.chosen = *answer;
    return true;
  }
  bool allRacesOffered = false;
  CCourse* proposed = nullptr;
  // Two kinds of "nothing" are kept apart here: an empty optional is Cancel, while an optional
  // holding nullptr is a valid answer meaning all races.
  std::optional<CCourse*> answer;
  int asked = 0;
};

class ResetsTest : public ::testing::Test {
 protected:
  ResetsTest() {
    // The texts queued with the answers are French, so the language is forced.
    g_bLangFR = true;
    m_doc.SetWindows(&m_windows);
    m_doc.SetObjectDialogs(&m_dialogs);
  }
  ~ResetsTest() override {
    g_bLangFR = m_bWasFrench;
    EXPECT_EQ(m_ui.UnusedAnswers(), "");
    // Holding the lock while a question is on screen would block other users of the document for
    // as long as the user hesitates.
    for (bool held : m_ui.lockHeldDuringQuestion) EXPECT_FALSE(held);
  }

  // The reference stays valid when more races are added, because the list holds pointers and the
  // race itself does not move.
  CCourse& Race(const char* name) {
    m_doc.GetRaceList().push_back(std::make_unique<CCourse>());
    m_doc.GetRaceList().back()->m_strName = name;
    m_doc.GetRaceList().back()->m_startTime = ResetsAt(9, 0);
    return *m_doc.GetRaceList().back();
  }
  // Gives the runner both an official time and a passing, so a reset that clears just one of them
  // is noticed by Timed.
  CRunner& Runner(int32_t bib, CCourse* race) {
    m_doc.AddRunner(std::make_unique<CRunner>(true));
    CRunner& runner = *m_doc.GetRunnerList().back();
    runner.m_nBib = bib;
    runner.m_pCourse = race;
    runner.SetOfficialTime(ResetsAt(9, 30));
    runner.m_passings.push_back(std::make_unique<CIntermChrono>(ResetsAt(9, 30), "ARR", bib));
    return runner;
  }
  void AddPushedTimes() {
    m_doc.GetPushedTimes().push_back(std::make_unique<CPushedTime>());
    m_doc.GetReservedTimes().push_back(std::make_unique<CReservedChrono>());
  }
  static bool Timed(const CRunner& runner) {
    return runner.GetOfficialTime().IsSet() || !runner.m_passings.empty();
  }

  // Member initializers run before the constructor body, so this keeps the language as it was
  // before being forced to French.
  const bool m_bWasFrench = g_bLangFR;
  testkit::DataRoot m_root;
  doctest::LockWatchingBackend m_ui;
  ui::ScopedBackend m_installed{m_ui};
  doctest::FakeWindows m_windows;
  RaceChooser m_dialogs;
  // Declared last and therefore destroyed first, while the windows and dialogs it points to still
  // exist.
  CRimboDoc m_doc;
};

TEST_F(ResetsTest, ResetsActOnTheChosenRaceAndEmptyEveryPushedTime) {
  struct Case {
    bool numbers;      // bibs and times, else times only
    int races;         // races in the competition
    int choice;        // race index chosen, -1 all races, -2 Cancel
    int answer;        // the confirmation
    // With a single race the third runner has no race, like the fourth, and both must keep their
    // times and bibs.
    std::vector<bool> reset;  // per runner: A1, A2, B1 (without race with one race), none
    bool changed;
    const char* why;
  };
  const Case kCases[] = {
      {true, 2, 0, ui::IDYES, {true, true, false, false}, true, "one race of two"},
      {true, 2, -1, ui::IDYES, {true, true, true, true}, true, "all races"},
      {true, 1, 0, ui::IDYES, {true, true, false, false}, true,
       "the only race: runners without race are left alone"},
      {false, 2, 1, ui::IDYES, {false, false, true, false}, true, "times of one race"},
      {true, 2, -2, ui::IDYES, {false, false, false, false}, false, "chooser cancelled"},
      {false, 2, 0, ui::IDNO, {false, false, false, false}, false, "confirmation refused"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_doc.DeleteAllObjects();
    m_doc.SetModifiedFlag(false);
    CCourse& a = Race("A");
    CCourse* b = c.races > 1 ? &Race("B") : nullptr;
    // A braced list is evaluated from left to right, so the runners are created in the order that
    // the reset column expects.
    const std::vector<CRunner*> runners = {&Runner(1, &a), &Runner(2, &a), &Runner(3, b),
                                           &Runner(4, nullptr)};
    AddPushedTimes();
    m_doc.m_lastExportedTime = ResetsAt(10, 0);
    m_dialogs.asked = 0;
    m_dialogs.allRacesOffered = false;
    // The types are spelled out because optional(nullptr) must hold a null race, unlike the empty
    // optional used for Cancel.
    m_dialogs.answer = c.choice == -2   ? std::optional<CCourse*>()
                       : c.choice == -1 ? std::optional<CCourse*>(nullptr)
                                        : std::optional<CCourse*>(m_doc.GetRaceList()[c.choice].get());
    m_ui.QueueAnswer(c.answer, c.numbers ? "dossards" : "temps");
    if (c.numbers)
      m_doc.OnResetnumbers();
    else
      m_doc.OnResettimes();
    for (size_t i = 0; i < runners.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(!Timed(*runners[i]), c.reset[i]);
      // Bibs start at 1 to 4, so a zero can only come from the command. In the "times of one race"
      // case runner 3 loses its times but keeps bib 3.
      EXPECT_EQ(runners[i]->m_nBib == 0, c.reset[i] && c.numbers);
    }
    EXPECT_EQ(m_doc.IsModified(), c.changed);
    if (c.answer == ui::IDYES && c.races > 1) {
      EXPECT_TRUE(m_dialogs.allRacesOffered) << "the resets offer every race";
    }
    // The confirmation comes before the chooser: a refusal leaves the chooser unasked, and so does
    // a competition with one race. Cancelling the chooser still counts as one call.
    EXPECT_EQ(m_dialogs.asked, c.answer == ui::IDYES && c.races > 1 ? 1 : 0);
    // Pushed and reserved times are emptied as a whole even when one race of two was chosen, and
    // the last exported time is cleared with them.
    EXPECT_EQ(m_doc.GetPushedTimes().empty(), c.changed);
    EXPECT_EQ(m_doc.GetReservedTimes().empty(), c.changed);
    EXPECT_EQ(m_doc.m_lastExportedTime.IsSet(), !c.changed);
  }
}

TEST_F(ResetsTest, RunnersWithoutBibAreDeleted) {
  CCourse& race = Race("A");
  Runner(0, &race);
  Runner(5, &race);
  Runner(0, nullptr);
  m_ui.QueueAnswer(ui::IDYES, "dossard égal à 0");
  m_doc.OnDelnonumbers();
  ASSERT_EQ(m_doc.GetRunnerList().size(), 1u);
  EXPECT_EQ(m_doc.GetRunnerList()[0]->m_nBib, 5);
  EXPECT_TRUE(m_doc.IsModified());

  // The second run finds no bib 0. The question is still asked, but with nothing deleted the
  // document must stay unmodified.
  m_doc.SetModifiedFlag(false);
  m_ui.QueueAnswer(ui::IDYES, "dossard égal à 0");
  m_doc.OnDelnonumbers();
  EXPECT_EQ(m_doc.GetRunnerList().size(), 1u);
  EXPECT_FALSE(m_doc.IsModified());
}

TEST_F(ResetsTest, StartMarksGoToEveryRunnerWhateverTheSelectedRace) {
  CCourse& a = Race("A");
  CCourse& b = Race("B");
  CRunner& one = Runner(1, &a);
  CRunner& two = Runner(2, &b);
  two.m_bStarted = 0;
  // Race A is selected in the main window, yet the runner of race B must be marked too, without
  // the chooser being called.
  m_windows.selectorItems = {{"A", &a}};
  m_windows.selectorIndex = 0;
  m_ui.QueueAnswer(ui::IDYES, "Partants");
  m_doc.OnMarkAllStarted();
  EXPECT_EQ(one.m_bStarted, 1);
  EXPECT_EQ(two.m_bStarted, 1);
  EXPECT_TRUE(m_doc.IsModified());
  m_ui.QueueAnswer(ui::IDYES, "NON-Partants");
  m_doc.OnMarkNoneStarted();
  EXPECT_EQ(one.m_bStarted, 0);
  EXPECT_EQ(two.m_bStarted, 0);
  m_ui.QueueAnswer(ui::IDNO, "Partants");
  m_doc.OnMarkAllStarted();
  EXPECT_EQ(one.m_bStarted, 0);
  EXPECT_EQ(m_dialogs.asked, 0);
}

// "Reset times", "reset bibs" and the start marks change every runner in one hold, counted as a
// change of many runners: a copy taken in slices across one of them (a background export, a
// print) holds the runners of one moment, never a third of them still timed.
TEST_F(ResetsTest, ACopyInSlicesAcrossAResetHoldsTheRunnersOfOneMoment) {
  struct Case {
    const char* why;
    const char* question;
    void (CRimboDoc::*command)();
    // Set to the opposite of what the start-mark commands write, so no runner satisfies the
    // predicate before the command runs.
    uint16_t startedBefore;
    bool (*changed)(const CRunner&);
  };
  const Case kCases[] = {
      {"reset times", "temps", &CRimboDoc::OnResettimes, 1,
       [](const CRunner& r) { return !Timed(r) && r.m_nBib != 0; }},
      {"reset bibs", "dossards", &CRimboDoc::OnResetnumbers, 1,
       [](const CRunner& r) { return !Timed(r) && r.m_nBib == 0; }},
      {"every runner started", "Partants", &CRimboDoc::OnMarkAllStarted, 0,
       [](const CRunner& r) { return r.m_bStarted == 1; }},
      {"no runner started", "NON-Partants", &CRimboDoc::OnMarkNoneStarted, 1,
       [](const CRunner& r) { return r.m_bStarted == 0; }},
  };
  constexpr size_t kRunners = 1500;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    m_doc.DeleteAllObjects();
    CCourse& race = Race("A");
    for (size_t bib = 1; bib <= kRunners; ++bib)
      Runner(static_cast<int32_t>(bib), &race).m_bStarted = c.startedBefore;
    m_ui.QueueAnswer(ui::IDYES, c.question);
    const doctest::CopyAcross across =
        doctest::CopyAcrossCommand(m_doc, [&] { (m_doc.*c.command)(); });
    ASSERT_TRUE(across.ran);
    EXPECT_TRUE(across.counted) << "the count of changes of many runners stood";
    // The live document must be changed completely, whatever moment the copy caught.
    EXPECT_EQ(doctest::CountRunners(m_doc.GetRunnerList(), c.changed), kRunners);
    // Both ends are valid, 0 if the copy shows the runners before the command and 1500 if after. A
    // count between them, such as 500, would mean a mix of two moments.
    const size_t copied = doctest::CountRunners(across.copy->GetRunnerList(), c.changed);
    EXPECT_TRUE(copied == 0 || copied == kRunners) << copied << " of the copy's runners changed";
  }
}

TEST_F(ResetsTest, CommandsNeedARunner) {
  EXPECT_FALSE(m_doc.CanChangeAllRunners());
  // One runner is enough to enable the commands, even one without a race.
  Runner(1, nullptr);
  EXPECT_TRUE(m_doc.CanChangeAllRunners());
}

}  // namespace
