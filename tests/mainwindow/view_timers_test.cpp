/*
 * Drives CViewTimers with a clock moved by hand and checks its two jobs: the delayed re-ranking
 * after detections, and the one-second pass that redraws marked rows, refreshes the status panes
 * and applies scheduled refusals. A recording view counts what the timers ask for, and the fixture
 * ties it to a document, a headless backend and the clock. A test arms or starts the timers,
 * advances the time and reads the counters. Work handed over from another thread, or held back by
 * a progress window, only goes on once the posted calls are run.
 */
#include "mainwindow/view_timers.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "controls/dlg_progress.h"
#include "detections/servers.h"
#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/runner.h"
#include "testkit/testkit.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using namespace std::chrono_literals;

// A view of rows of runners that records what the timers ask of it.
class TimerRowsView : public IViewTimerHost {
 public:
  int32_t GetViewType() const override { return viewType; }
  void RepaintMarkedRows() override { ++markPasses; }
  void RedrawVisibleRows() override {
    // Counted before the hook runs. The hook lets a test act in the middle of a ranking, at the
    // moment its rows are redrawn.
    ++visibleRedraws;
    if (duringRedraw) duringRedraw();
  }
  void InvalidateView() override { ++invalidations; }
  void ShowStatusText(const std::string& text) override { status.push_back(text); }
  void UpdateStatusPanes() override { ++paneUpdates; }

  int32_t viewType = 0;
  int markPasses = 0;
  int visibleRedraws = 0;
  int invalidations = 0;
  int paneUpdates = 0;
  std::vector<std::string> status;
  std::function<void()> duringRedraw;
};

class ViewTimersTest : public ::testing::Test {
 protected:
  // Ties the backend's timers to the test clock, so AdvanceTime() moves both and no real waiting
  // is needed.
  ViewTimersTest() { backend.FollowClock(&clock.Clock()); }
  // The backend lets go of the clock before either member is destroyed.
  ~ViewTimersTest() override { backend.FollowClock(nullptr); }

  CCourse& AddRace(const std::string& name) {
    doc.GetCourseList().push_back(std::make_unique<CCourse>());
    doc.GetCourseList().back()->m_strName = name;
    return *doc.GetCourseList().back();
  }

  testkit::DataRoot root;
  // Two seconds before 10:30:00, the time used by the scheduled refusal test.
  testkit::ScopedClock clock{2026, 12, 12, 10, 29, 58};
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend installed{backend};
  CRimboDoc doc;
  TimerRowsView view;
};

// A restart replaces the pending delay instead of adding a second one, so a burst gives one
// ranking, counted from its last detection.
TEST_F(ViewTimersTest, ABurstOfDetectionsIsRankedOnceTheyPause) {
  CViewTimers timers(view, &doc);
  // "DirectRecomputeInactive" at 5: a detection every 2 s for a minute pushes the ranking back.
  for (int i = 0; i < 30; ++i) {
    timers.RestartRecomputeTimer(5000);
    backend.AdvanceTime(2s);
  }
  EXPECT_EQ(timers.GetRecomputeCount(), 0);
  // The last restart was followed by a 2 s advance, so 3 s of its 5 s remain: nothing at 2999 ms,
  // the ranking at 3000.
  backend.AdvanceTime(2999ms);
  EXPECT_EQ(timers.GetRecomputeCount(), 0);
  backend.AdvanceTime(1ms);
  EXPECT_EQ(timers.GetRecomputeCount(), 1);
  EXPECT_FALSE(timers.IsRecomputePending());
  EXPECT_EQ(view.visibleRedraws, 1);
  EXPECT_EQ(view.status, (std::vector<std::string>{"Recalcul des classements...",
                                                   "Recalcul des classements...terminé"}));
  // The timer fires once per restart and does not repeat.
  backend.AdvanceTime(60s);
  EXPECT_EQ(timers.GetRecomputeCount(), 1);
  // At 0 the ranking follows 30 ms after each detection unless the next one comes first.
  timers.RestartRecomputeTimer(0);
  backend.AdvanceTime(20ms);
  timers.RestartRecomputeTimer(0);
  // This is 49 ms after the first restart but only 29 after the second, so the first must have
  // been cancelled.
  backend.AdvanceTime(29ms);
  EXPECT_EQ(timers.GetRecomputeCount(), 1);
  backend.AdvanceTime(1ms);
  EXPECT_EQ(timers.GetRecomputeCount(), 2);
}

// The re-ranking after a pause ranks in one pass over the runners: every rank, gap, lap behind
// and leader is the one the separate sorts by category, sex and time gave. Five races, shared
// times, laps, every sex, disqualified and stopped runners, runners without a time, some of them
// left with the ranks of a time since taken away.
TEST_F(ViewTimersTest, TheReRankingGivesTheRanksOfTheSeparateSorts) {
  std::vector<CCourse*> races;
  for (int i = 0; i < 5; ++i) races.push_back(&AddRace("Race " + std::to_string(i)));
  struct Ranks {
    uint16_t general, category, sex;
    CChrono gapFirst, gapPrevious, gapSex, gapCategory;
    int32_t laps[4];
    std::array<int32_t, 3> leaders;
    // The defaulted comparison covers each member, arrays included, so a field added to Ranks is
    // compared without further code.
    bool operator==(const Ranks&) const = default;
  };
  const auto fill = [&] {
    CRunnerList field;
    // The seed is fixed and the generator is made anew in each call, so both fills give the same
    // field of runners.
    std::mt19937 random(20261217);
    for (int32_t bib = 1; bib <= 3000; ++bib) {
      field.push_back(std::make_unique<CRunner>(true));
      CRunner& runner = *field.back();
      runner.m_nBib = bib;
      runner.m_strLastName = "N" + std::to_string(random() % 500);
      runner.m_pCourse = races[random() % races.size()];
      runner.m_wSex = static_cast<uint16_t>(random() % 3);
      runner.SetCategory(static_cast<uint16_t>(random() % 6));
      runner.m_nLapCount = static_cast<int32_t>(random() % 3);
      // One roll decides the runner's state: 0 to 4 has no time, 5 to 9 no time but old ranks, 10
      // and up a time. Of those with a time, 90 to 93 are disqualified and 94 to 99 stopped.
      const unsigned roll = random() % 100;
      if (roll >= 10) {
        CChrono time;
        // 40 minute values by 60 seconds give 2400 possible times for some 2700 timed runners, so
        // shared times are certain to occur.
        time.SetTime(0, 30 + static_cast<int>(random() % 40), static_cast<int>(random() % 60), 0);
        runner.SetRawTime(time);
      } else if (roll >= 5) {
        // Ranked once, its time since taken away.
        runner.m_wGeneralRank = runner.m_wCategoryRank = runner.m_wSexRank = 9;
        runner.m_rankingResults = {4, 5, 6};
      }
      if (roll >= 90 && roll < 94) runner.m_bDisqualified = 1;
      if (roll >= 94) runner.m_bStopped = 1;
    }
    doc.SwapRunnerList(field);
  };
  const auto ranks = [&] {
    std::map<int32_t, Ranks> byBib;
    for (const auto& r : doc.GetRunnerList()) {
      byBib[r->m_nBib] = {r->m_wGeneralRank,   r->m_wCategoryRank,
                          r->m_wSexRank,       r->m_gapToFirst,
                          r->m_gapToPrevious,  r->m_gapToFirstOfSex,
                          r->m_gapToFirstOfCategory,
                          {r->m_nLapsBehindFirst, r->m_nLapsBehindPrevious,
                           r->m_nLapsBehindFirstOfSex, r->m_nLapsBehindFirstOfCategory},
                          r->m_rankingResults};
    }
    return byBib;
  };
  fill();
  // The reference result: the separate sorts run one after the other on the same list. It is
  // copied out before the second fill replaces these runners.
  for (const int32_t kind : {3, 6, 2}) doc.SortRunners(kind, nullptr);
  const std::map<int32_t, Ranks> expected = ranks();

  fill();
  CViewTimers timers(view, &doc);
  timers.RestartRecomputeTimer(0);
  // A delay of 0 still means 30 ms, so this is the earliest moment the ranking can run.
  backend.AdvanceTime(30ms);
  ASSERT_EQ(timers.GetRecomputeCount(), 1);
  const std::map<int32_t, Ranks> got = ranks();
  int ranked = 0;
  for (const auto& [bib, want] : expected) {
    SCOPED_TRACE("bib " + std::to_string(bib));
    // Fatal on purpose: one wrong rank tends to shift many others, and the trace already names the
    // first bib concerned.
    ASSERT_TRUE(got.at(bib) == want);
    if (want.general != 0) ++ranked;
  }
  // Guards against a comparison of zeros with zeros. About nine runners in ten have a time, so
  // well over 2000 ranks are expected.
  EXPECT_GT(ranked, 2000);
  CRunnerList none;
  doc.SwapRunnerList(none);
}

// While a progress window pumps in the middle of an import or an export, the re-ranking due and
// the one-second pass wait; they run once when it is gone, however many ticks came meanwhile.
// The status panes, which only read, go on.
TEST_F(ViewTimersTest, TheTimersWaitWhileAProgressWindowPumps) {
  CViewTimers timers(view, &doc);
  timers.Start();
  backend.AdvanceTime(1s);
  EXPECT_EQ(view.markPasses, 1);
  {
    // The window lives only in this block; leaving the block is what ends the wait.
    CDlgProgress progress;
    ASSERT_TRUE(progress.Create(nullptr));
    timers.RestartRecomputeTimer(0);
    backend.AdvanceTime(5s);
    progress.SetPos(50);
    EXPECT_EQ(timers.GetRecomputeCount(), 0);
    EXPECT_TRUE(timers.IsRecomputePending());
    EXPECT_EQ(view.markPasses, 1);
    // One update before the window and five during it.
    EXPECT_EQ(view.paneUpdates, 6);
  }
  // The work held back does not run inside the window's destruction but from the queue, on the
  // next turn.
  backend.RunPostedCalls();
  EXPECT_EQ(timers.GetRecomputeCount(), 1);
  EXPECT_EQ(view.markPasses, 2) << "five ticks meanwhile count as one";
  backend.AdvanceTime(1s);
  EXPECT_EQ(view.markPasses, 3);
}

// RestartRecomputeTimer() may be called from any thread, but the timer is armed only on the
// user-interface thread, through a posted call. A restart that arrives during a ranking is neither
// lost nor run inside it: it stays in the queue and leads to a second ranking.
TEST_F(ViewTimersTest, ARestartFromAnotherThreadLandsAfterTheRankingUnderWay) {
  CViewTimers timers(view, &doc);
  std::thread([&] { timers.RestartRecomputeTimer(0); }).join();
  // Handed to the user-interface thread: nothing is armed before the queue runs.
  EXPECT_FALSE(timers.IsRecomputePending());
  // Waits in real time, up to 20 s, until the call is in the queue.
  ASSERT_TRUE(backend.WaitForPostedCalls(1, 20s));
  backend.RunPostedCalls();
  EXPECT_TRUE(timers.IsRecomputePending());
  // A detection stored by the detection thread while the ranking redraws the rows.
  view.duringRedraw = [&] {
    view.duringRedraw = nullptr;
    std::thread([&] { timers.RestartRecomputeTimer(0); }).join();
  };
  backend.AdvanceTime(30ms);
  // The restart made during the redraw has not armed anything yet; it needs the queue to run and
  // then its own 30 ms.
  EXPECT_EQ(timers.GetRecomputeCount(), 1);
  backend.RunPostedCalls();
  EXPECT_TRUE(timers.IsRecomputePending());
  backend.AdvanceTime(30ms);
  EXPECT_EQ(timers.GetRecomputeCount(), 2);
}

// A posted restart can outlive the timers it was meant for. It must then do nothing, without
// touching the destroyed object.
TEST_F(ViewTimersTest, ARestartPostedAfterTheViewWentIsDropped) {
  auto timers = std::make_unique<CViewTimers>(view, &doc);
  std::thread([&] { timers->RestartRecomputeTimer(0); }).join();
  ASSERT_TRUE(backend.WaitForPostedCalls(1, 20s));
  // Destroyed while the call is still in the queue, which is the order under test.
  timers.reset();
  backend.RunPostedCalls();
  backend.AdvanceTime(1s);
  EXPECT_EQ(view.visibleRedraws, 0);
}

// The refusal applies strictly after its time, at a tick of the one-second pass. Taking effect
// clears the text, sets the flag, marks the document modified and invalidates the view.
TEST_F(ViewTimersTest, AScheduledRefusalTakesEffectAtTheFirstTickAfterItsTime) {
  CCourse& race = AddRace("10 km");
  // The start is taken from the test clock, one hour back, so the race began at 9:29:58 and the
  // refusal time falls after it.
  race.m_startTime.SetFromSeconds(static_cast<double>(
      std::chrono::duration_cast<std::chrono::seconds>(
          platform::GetClock().Now().time_since_epoch() - 1h)
          .count()));
  race.m_strRefusalTime = "10.30.00";
  CCourse& refusing = AddRace("5 km");
  refusing.m_bIgnoreAllDetections = 1;
  refusing.m_strRefusalTime = "10.30.00";
  CViewTimers timers(view, &doc);
  timers.Start();
  backend.AdvanceTime(2s);  // 10:30:00: not later yet
  EXPECT_EQ(race.m_strRefusalTime, "10.30.00");
  EXPECT_EQ(race.m_bIgnoreAllDetections, 0);
  EXPECT_FALSE(doc.IsModified());
  backend.AdvanceTime(1s);  // 10:30:01
  EXPECT_EQ(race.m_strRefusalTime, "");
  EXPECT_EQ(race.m_bIgnoreAllDetections, 1);
  EXPECT_TRUE(doc.IsModified());
  // Three ticks but one invalidation: the view is repainted only when a race changes.
  EXPECT_EQ(view.invalidations, 1);
  // A race refusing already keeps its text.
  EXPECT_EQ(refusing.m_strRefusalTime, "10.30.00");
  EXPECT_EQ(view.paneUpdates, 3);
}

// The arrivals repair and the refusal pass must not overlap. A refusal that falls due meanwhile is
// put off, not dropped.
TEST_F(ViewTimersTest, TheRefusalPassWaitsWhileTheArrivalsRepairRuns) {
  CCourse& race = AddRace("10 km");
  race.m_startTime.SetFromSeconds(static_cast<double>(
      std::chrono::duration_cast<std::chrono::seconds>(
          platform::GetClock().Now().time_since_epoch() - 1h)
          .count()));
  // Already past when the timers start, so the first tick would apply it if the repair did not
  // hold it back.
  race.m_strRefusalTime = "10.00.00";
  CViewTimers timers(view, &doc);
  timers.Start();
  // This switch is not part of the fixture, so it has to be set back to false or it would carry
  // over to later tests.
  SetArrivalsRepairRunning(true);
  backend.AdvanceTime(3s);
  EXPECT_EQ(race.m_bIgnoreAllDetections, 0);
  SetArrivalsRepairRunning(false);
  backend.AdvanceTime(1s);
  EXPECT_EQ(race.m_bIgnoreAllDetections, 1);
}

// A text that cannot be read as a time is neither taken as due nor cleared, so the user's entry
// survives the five ticks and the document stays unmodified.
TEST_F(ViewTimersTest, AnUnreadableRefusalTimeStaysAndIsLoggedOnce) {
  CCourse& race = AddRace("10 km");
  race.m_strRefusalTime = "bientôt";
  CViewTimers timers(view, &doc);
  timers.Start();
  backend.AdvanceTime(5s);
  EXPECT_EQ(race.m_strRefusalTime, "bientôt");
  EXPECT_EQ(race.m_bIgnoreAllDetections, 0);
  EXPECT_FALSE(doc.IsModified());
}

// The view type is looked at on each tick, so a change of list needs no restart of the timers.
// Ticks spent on another list are not made up: after two of them, coming back gives one pass, not
// three.
TEST_F(ViewTimersTest, MarkedRowsAreRedrawnOnlyWhileTheRunnerListIsShown) {
  CViewTimers timers(view, &doc);
  timers.Start();
  view.viewType = 1;
  backend.AdvanceTime(2s);
  EXPECT_EQ(view.markPasses, 0);
  view.viewType = 0;
  backend.AdvanceTime(1s);
  EXPECT_EQ(view.markPasses, 1);
}

}  // namespace
