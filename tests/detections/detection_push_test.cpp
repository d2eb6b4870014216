/*
 * Takes a detection through the document at three depths: finding the runner its number stands
 * for, accepting or refusing it, and pushing it with a status and a reply for the sender. The
 * larger tests are tables whose rows begin with an empty competition, build a race and a runner,
 * change one condition and compare codes, counters and times. Later tests also watch what a
 * detection leaves behind: the recompute timer, the status bar, the log window and the import log.
 * Settings and the detection queue are global, so each row or test has to begin from known values.
 */
#include "detections/detection_push.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "detection_fixture.h"
#include "model/detection_status.h"
#include "model/passings_aside.h"
#include "platform/clock.h"
#include "services/logging.h"

namespace {

using namespace detection_test;

// Adds to the fixture a reset that can be called in the middle of a test, so that a table can hold
// many rows in one test without one row's runners, settings or counters reaching the next.
class DetectionPushTest : public DetectionFixture {
 public:
  // Each row of a table starts from an empty competition and default settings.
  void StartAgain() {
    // TearDown must come before SetUp here: SetUp saves the language and then switches it to
    // English. A second SetUp without the restore would save the test's own value, and the
    // language found at the start would be lost.
    TearDown();
    // Runners go before races, because each runner holds a plain pointer to its race.
    static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
    m_doc.GetCourseList().clear();
    // 0 means no highest bib, so numbers are not limited until a row sets one.
    m_doc.m_wMaxBibNumber = 0;
    m_doc.m_bForceLookup = false;
    // The forced runner belonged to the list just emptied, so the pointer may not survive into the
    // next row.
    m_doc.m_pForced = nullptr;
    m_context = CDozImportContext();
    m_windows = RecordingWindows();
    SetUp();
  }
};

// ---------------------------------------------------------------------------------------------
// Runner lookup.

TEST_F(DetectionPushTest, LookupCreditsTheRightRecord) {
  // One lookup: the number and detector go in, the answer and the credited runner come out. An
  // answer of -99 lets the detection go on; the other answers in this table are refusals and come
  // without a runner.
  struct Case {
    const char* why;
    std::function<void(DetectionPushTest&)> setUp;
    int32_t number;
    const char* detector;
    int32_t answer;
    int32_t creditedBib;  // 0: no runner
    int32_t runnersAdded;
  };
  // Builds a relay with team 50 and, as second race, one without detectors for the members. With
  // the numbering used here, bib 503 is member 3 of team 50 (503 / 10 = 50, remainder 3). The rows
  // rely on the order: index 1 of the race list is the members' race.
  const auto relays = [](DetectionPushTest& t, int32_t sharedChip, const char* membersFile) {
    CCourse& relay = t.AddRace("Relais", {"S:S", "A:A"});
    relay.m_nRaceType = CCourse::kRelay;
    relay.m_nRelayNumbering = 0;  // member bib = team * 10 + member
    relay.m_bRelaySharedChip = sharedChip;
    relay.m_strRelayMembersFile = membersFile;
    t.AddRunner(50, &relay, "EQUIPE", "50");
    t.AddRace("Membres", {}, Hms(9, 0, 0), false);
  };
  const Case kCases[] = {
      {"a registered runner whose race has the detector", [](DetectionPushTest& t) {
         t.AddRunner(12, &t.AddRace("10 km", {"S:S", "A:A"}));
       }, 12, "A", -99, 12, 0},
      {"a relay team's shared chip goes to the team", [&](DetectionPushTest& t) {
         // With a shared chip the team's own bib 50 is what the detector reads, so it is accepted
         // as it stands.
         relays(t, 1, "");
       }, 50, "A", -99, 50, 0},
      {"a relay team's bib with one chip per member is refused", [&](DetectionPushTest& t) {
         // With one chip per member a detection should carry a member's bib such as 502; the bare
         // 50 says nothing about who passed and gets -7.
         relays(t, 0, "");
       }, 50, "A", -7, 0, 0},
      {"a registered member of a detector-less race credits its team", [&](DetectionPushTest& t) {
         relays(t, 0, "");
         // Member 503 is registered in the race without detectors, yet the detection goes to team
         // 50, and the number in the item changes from 503 to 50.
         t.AddRunner(503, t.m_doc.GetCourseList()[1].get(), "MEMBRE", "3");
       }, 503, "A", -99, 50, 0},
      {"an unregistered member is created in the detector-less race, the team credited",
       [&](DetectionPushTest& t) { relays(t, 0, ""); }, 502, "A", -99, 50, 1},
      {"with a members file the member is not created", [&](DetectionPushTest& t) {
         // The file name alone makes the difference from the row before: 502 still credits team
         // 50, but no runner is added.
         relays(t, 0, "membres.zel");
       }, 502, "A", -99, 50, 0},
      {"without a race for the member nobody is created", [&](DetectionPushTest& t) {
         relays(t, 0, "");
         // The members' race was the only place for 502. With creation forbidden there, the team
         // is not credited either and the answer is -13.
         t.m_doc.GetCourseList()[1]->m_bForbidRunnerCreation = 1;
       }, 502, "A", -13, 0, 0},
      {"an unknown number is created in the first race with the detector that allows it",
       [](DetectionPushTest& t) {
         // 777 lies in the excluded range 700-799 of the first race and the second race ignores
         // detections, which leaves the third. The range is only text until ParseExcludedBibs has
         // read it, so the row stops if that fails.
         CCourse& first = t.AddRace("5 km", {"A:A"});
         first.m_strExcludedBibs = "700-799";
         ASSERT_TRUE(first.ParseExcludedBibs());
         t.AddRace("Marche", {"A:A"}).m_bIgnoreAllDetections = 1;
         t.AddRace("10 km", {"A:A"});
       }, 777, "A", -99, 777, 1},
      {"an unknown number with creation off", [](DetectionPushTest& t) {
         g_bAutoCreateRunners = false;
         t.AddRace("10 km", {"A:A"});
       }, 777, "A", -13, 0, 0},
      {"an unknown number and no race with that detector", [](DetectionPushTest& t) {
         t.AddRace("10 km", {"A:A"});
       }, 777, "X", -13, 0, 0},
      {"bib 0 names nobody, not the first runner without a bib", [](DetectionPushTest& t) {
         // A runner without a bib is stored with bib 0, so a plain search for 0 would find him;
         // the lookup has to refuse the number instead.
         CCourse& race = t.AddRace("10 km", {"A:A"});
         t.AddRunner(0, &race, "SANS", "Dossard");
       }, 0, "A", -13, 0, 0},
      {"a number above the highest bib", [](DetectionPushTest& t) {
         // The limit is stronger than registration: runner 501 exists and his race has the
         // detector, but 501 is above 500 and the answer is -11.
         t.m_doc.m_wMaxBibNumber = 500;
         t.AddRunner(501, &t.AddRace("10 km", {"A:A"}));
       }, 501, "A", -11, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    StartAgain();
    c.setUp(*this);
    CDozResultItem item = Detection(c.number, c.detector, Hms(9, 40, 0));
    CRunner* runner = nullptr;
    CRunner* registered = nullptr;
    EXPECT_EQ(m_doc.FindRunnerForDetection(item, runner, registered, m_context), c.answer);
    EXPECT_EQ(runner != nullptr ? runner->m_nBib : 0, c.creditedBib);
    // The lookup rewrites the item's number to the credited bib, so that later steps work on the
    // team and not on the member: 503 goes in, 50 comes out.
    if (runner != nullptr) {
      EXPECT_EQ(item.m_nNumber, c.creditedBib);
    }
    // A created runner is counted in the import context and also announced to the window as a new
    // row; the two counts must agree.
    EXPECT_EQ(m_context.m_nRunnersAdded, c.runnersAdded);
    EXPECT_EQ(m_windows.m_addedRows, c.runnersAdded);
  }
}

// A runner made from an unknown number gets a placeholder name holding that number, joins the race
// that has the detector, goes to the end of the list and leaves the document modified.
TEST_F(DetectionPushTest, CreatedRunnerIsNamedAfterItsNumber) {
  AddRace("10 km", {"A:A"});
  CRunner* runner = nullptr;
  ASSERT_EQ(Accept(Detection(777, "A", Hms(9, 40, 0)), &runner), IR_RUNNER_NEW_TIME);
  ASSERT_NE(runner, nullptr);
  EXPECT_EQ(runner->m_strLastName, "?Dossard");
  EXPECT_EQ(runner->m_strFirstName, "#777");
  EXPECT_EQ(runner->m_pCourse, m_doc.GetCourseList()[0].get());
  EXPECT_EQ(m_doc.GetRunnerList().back().get(), runner);
  EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(DetectionPushTest, RaceChangeMovesTheRunnerUnlessForbidden) {
  CCourse& road = AddRace("10 km", {"A:A"});
  // The relay stands before the backyard race and has the same detector T, so taking the first
  // race with a match would put the runner in the wrong place.
  AddRace("Relais", {"T:A"}).m_nRaceType = CCourse::kRelay;
  CCourse& backyard = AddRace("Backyard", {"T:A"});
  backyard.m_nRaceType = CCourse::kBackyard;
  CRunner& runner = AddRunner(12, &road);
  m_doc.m_categories.SetName(0, 3, "Seniors");

  g_bDetectionsCannotChangeRunnerRace = true;
  // Each lookup gets a fresh item, because the lookup takes it by reference and may change its
  // number.
  CDozResultItem refused = Detection(12, "T", Hms(9, 40, 0));
  CRunner* found = nullptr;
  CRunner* registered = nullptr;
  EXPECT_EQ(m_doc.FindRunnerForDetection(refused, found, registered, m_context), -7);
  // A refused change must leave the runner in his race: 12 stays on the road race, whose only
  // detector is A.
  EXPECT_EQ(runner.m_pCourse, &road);
  EXPECT_EQ(found, &runner) << "the refusal still names the runner";

  g_bDetectionsCannotChangeRunnerRace = false;
  CDozResultItem moved = Detection(12, "T", Hms(9, 40, 0));
  EXPECT_EQ(m_doc.FindRunnerForDetection(moved, found, registered, m_context), -99);
  EXPECT_EQ(found, &runner);
  EXPECT_EQ(runner.m_pCourse, &backyard) << "the relay race is skipped, a backyard race qualifies";
}

TEST_F(DetectionPushTest, BibIndexFollowsTheListAfterItChanges) {
  CCourse& race = AddRace("10 km", {"A:A"});
  CRunner& a = AddRunner(1, &race);
  CRunner& b = AddRunner(2, &race);
  EXPECT_EQ(FindRunnerForBib(m_doc.GetRunnerList(), 2), &b);
  CRunnerList order;
  // SwapRunnerList exchanges the document's list with the given one. The first call takes the
  // runners out and leaves an empty list, the second puts them back in the new order, here b
  // before a.
  m_doc.SwapRunnerList(order);
  std::swap(order[0], order[1]);
  m_doc.SwapRunnerList(order);
  EXPECT_EQ(FindRunnerForBib(m_doc.GetRunnerList(), 1), &a);
  // The bib is changed straight on the runner, with no call that tells the list. A lookup must
  // therefore check that the runner at a remembered position still has the bib asked for, or 2
  // would still find b.
  b.m_nBib = 3;
  EXPECT_EQ(FindRunnerForBib(m_doc.GetRunnerList(), 2), nullptr) << "a bib given away is gone";
  EXPECT_EQ(FindRunnerForBib(m_doc.GetRunnerList(), 3), &b);
  {
    // After the swap the first runner is b, now with bib 3. Taking him out moves a from position 1
    // to 0, so a remembered position is wrong for bib 1 and past the end of the list.
    const CRunner* leaving = m_doc.GetRunnerList()[0].get();
    static_cast<void>(
        m_doc.TakeRunnersOut([leaving](const CRunner& r) { return &r == leaving; }));
  }
  EXPECT_EQ(FindRunnerForBib(m_doc.GetRunnerList(), 3), nullptr);
  EXPECT_EQ(FindRunnerForBib(m_doc.GetRunnerList(), 1), &a);

  // Two runners with one bib: the detection goes to the first in the list, also after a
  // re-sort that leaves the noted position on the second.
  CRunner& first = AddRunner(7, &race, "PREMIER");
  AddRunner(5, &race);
  CRunner& second = AddRunner(7, &race, "SECOND");
  // The list now holds bibs 1, 7, 5, 7, and the reference keeps showing the document's list
  // through the swaps below.
  const CRunnerList& list = m_doc.GetRunnerList();
  // The list reordered whole, as a sort does.
  const auto swapInList = [this](size_t i, size_t j) {
    CRunnerList order;
    m_doc.SwapRunnerList(order);
    std::swap(order[i], order[j]);
    m_doc.SwapRunnerList(order);
  };
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(FindRunnerForBib(list, 5), list[2].get());
  EXPECT_EQ(FindRunnerForBib(list, 7), &first);
  // Positions 0 and 3 change places, giving 7 (SECOND), 7 (PREMIER), 5, 1. The runner at position
  // 1 still answers to bib 7, so checking him alone is not enough: SECOND now stands before him
  // and must win.
  swapInList(0, 3);
  ASSERT_EQ(list[1].get(), &first) << "the noted position still holds a runner with the bib";
  EXPECT_EQ(FindRunnerForBib(list, 7), &second);
  swapInList(0, 3);
  EXPECT_EQ(FindRunnerForBib(list, 7), &first);
}

// ---------------------------------------------------------------------------------------------
// Acceptance rules, in their order.

TEST_F(DetectionPushTest, EveryAcceptanceRuleAndCode) {
  // One row for each way a detection can end. The number that opens the text is the place of the
  // rule in the order of checks. Without the row's change, runner 12 at detector A at 09:40 would
  // get code 3 and one passing.
  struct Case {
    const char* why;
    std::function<void(DetectionPushTest&, CRunner&)> setUp;
    const char* detector;
    CChrono time;
    int32_t code;
    // The refusals in this table add 1 to the discarded count, except -11, which is given before
    // anything is counted. Codes 0, 1, 3 and 4 discard nothing.
    int32_t discarded;
    // The runner's passings reported with the code: a refusal at the limit (-6) still tells the
    // one he has, and a start mark adds none.
    int32_t passings;
  };
  const Case kCases[] = {
      {"1: above the highest bib, nothing counted",
       [](DetectionPushTest& t, CRunner&) { t.m_doc.m_wMaxBibNumber = 10; }, "A", Hms(9, 40, 0), -11, 0, 0},
      {"1: no highest bib accepts any number",
       [](DetectionPushTest& t, CRunner&) { t.m_doc.m_wMaxBibNumber = 0; }, "A", Hms(9, 40, 0), 3, 0, 1},
      {"2: a refusal of the lookup",
       [](DetectionPushTest&, CRunner& r) { r.m_pCourse->m_nRaceType = CCourse::kRelay; }, "A", Hms(9, 40, 0), -7, 1, 0},
      {"3: the lookup gives nobody",
       [](DetectionPushTest& t, CRunner&) { t.m_doc.m_bForceLookup = true; }, "A", Hms(9, 40, 0), -5, 1, 0},
      {"4: the runner refuses detections",
       [](DetectionPushTest&, CRunner& r) { r.m_bRefusesDetections = 1; }, "A", Hms(9, 40, 0), -7, 1, 0},
      {"5: stopped", [](DetectionPushTest&, CRunner& r) { r.m_bStopped = 1; }, "A", Hms(9, 40, 0), -7, 1, 0},
      {"5: disqualified", [](DetectionPushTest&, CRunner& r) { r.m_bDisqualified = 1; }, "A", Hms(9, 40, 0), -7, 1, 0},
      {"6: not started with DNS refusal on", [](DetectionPushTest&, CRunner& r) {
         // The refusal needs both the setting and a runner not marked as started; either alone
         // lets the detection through.
         g_bRefuseDetectionsForDNS = true;
         r.m_bStarted = 0;
       }, "A", Hms(9, 40, 0), -7, 1, 0},
      {"6: a start mark is never refused, it starts the runner", [](DetectionPushTest&, CRunner& r) {
         // Same setting and same runner as the row above, but a start mark is the very thing that
         // makes him a starter. It gives code 4, before the 09:00 start and without a passing.
         g_bRefuseDetectionsForDNS = true;
         r.m_bStarted = 0;
       }, "M", Hms(8, 55, 0), 4, 0, 0},
      {"7: arrived with arrival refusal on", [](DetectionPushTest&, CRunner& r) {
         g_bRefuseDetectionsForArrived = true;
         // The arrival at 09:39 is put in by hand and the results recomputed, so that the runner
         // counts as arrived. The detection tested is then at the intermediate I, which shows that
         // the refusal is not limited to the arrival detector.
         r.m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 39, 0), "A", 12));
         r.RecomputeResults();
       }, "I", Hms(9, 40, 0), -7, 1, 0},
      {"8: the race has no detectors, no log line", [](DetectionPushTest& t, CRunner& r) {
         // The real lookup would not hand over a runner whose race lacks the detector, so the
         // lookup is forced to reach this rule.
         t.m_doc.m_bForceLookup = true;
         t.m_doc.m_pForced = &r;
         r.m_pCourse = &t.AddRace("Sans", {});
       }, "A", Hms(9, 40, 0), -2, 1, 0},
      {"9: race not started and refused", [](DetectionPushTest&, CRunner& r) {
         g_bRefuseDetectionsForNonStartedRaces = true;
         // The start is cleared because AddRace has started the race. With the setting off, such a
         // detection would start the race by itself, as the automatic start tests further down
         // show.
         r.m_pCourse->m_startTime.Clear();
       }, "A", Hms(9, 40, 0), -9, 1, 0},
      {"10: the race ignores detections",
       [](DetectionPushTest&, CRunner& r) { r.m_pCourse->m_bIgnoreAllDetections = 1; }, "A", Hms(9, 40, 0), -9, 1, 0},
      {"11: a new passage", [](DetectionPushTest&, CRunner&) {}, "A", Hms(9, 40, 0), 3, 0, 1},
      {"11: the same time again changes nothing", [](DetectionPushTest&, CRunner& r) {
         // The stored passing has exactly the detection's time, so code 0 comes with the count
         // still at 1.
         r.m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 40, 0), "A", 12));
       }, "A", Hms(9, 40, 0), 0, 0, 1},
      {"11: a better time within the minimum gap corrects", [](DetectionPushTest&, CRunner& r) {
         // The stored 09:40:30 is 30 seconds later than the detection, too close to be another
         // passage. The earlier time replaces it: code 1, and still one passing.
         r.m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 40, 30), "A", 12));
       }, "A", Hms(9, 40, 0), 1, 0, 1},
      {"11: the intermediate's maximum is reached", [](DetectionPushTest&, CRunner& r) {
         // Detector 1 is the intermediate I. Its passing of 09:20 is the only one that counts once
         // extra passings are ignored, so the one at 09:30 is refused with -6.
         r.m_pCourse->GetDetector(1).m_bIgnoreExtraPassings = 1;
         r.m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 20, 0), "I", 12));
       }, "I", Hms(9, 30, 0), -6, 1, 1},
      {"11: a detector that is not the race's", [](DetectionPushTest& t, CRunner& r) {
         // Forced again: with the real lookup an unknown detector X ends earlier, without a
         // runner. The code is the same -2 as for a race without detectors.
         t.m_doc.m_bForceLookup = true;
         t.m_doc.m_pForced = &r;
       }, "X", Hms(9, 40, 0), -2, 1, 0},
      {"11: a runner without race", [](DetectionPushTest& t, CRunner& r) {
         t.m_doc.m_bForceLookup = true;
         t.m_doc.m_pForced = &r;
         r.m_pCourse = nullptr;
       }, "A", Hms(9, 40, 0), -1, 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    StartAgain();
    // The race has the four roles, so that a row can choose any of them by its letter, and it is
    // started at 09:00, which is also the reference time of each detector.
    CRunner& runner = AddRunner(12, &AddRace("10 km", {"S:S", "I:I", "A:A", "M:M"}));
    c.setUp(*this, runner);
    int32_t passings = -1;
    CChrono raceTime;
    EXPECT_EQ(Accept(Detection(12, c.detector, c.time), nullptr, &passings, &raceTime), c.code);
    EXPECT_EQ(m_context.m_nDiscarded, c.discarded);
    EXPECT_EQ(passings, c.passings);
    // The same time again tells the runner's time as it stands, that of the passing kept.
    if (c.code == 3 || c.code == 1 || c.code == 0) {
      EXPECT_EQ(raceTime, c.time - Hms(9, 0, 0)) << "time less reference time";
    } else {
      EXPECT_FALSE(raceTime.IsSet());
    }
    // The row took the started mark away first, so finding it here proves that the detection set
    // it.
    if (c.code == 4) {
      EXPECT_TRUE(runner.IsMarkedStarted());
    }
  }
}

// A handicap is taken off after the reference time: 09:40 less 09:00 is 0:40, less the 2 minutes
// gives 0:38.
TEST_F(DetectionPushTest, HandicapComesOffTheRaceTime) {
  CRunner& runner = AddRunner(12, &AddRace("10 km", {"A:A"}));
  runner.SetHandicap(Hms(0, 2, 0));
  CChrono raceTime;
  ASSERT_EQ(Accept(Detection(12, "A", Hms(9, 40, 0)), nullptr, nullptr, &raceTime), 3);
  EXPECT_EQ(raceTime, Hms(0, 38, 0));
}

// A detector added to a started race has no reference time yet: it counts from the race's
// start, as the detectors the start gave one; a reference typed in is kept.
TEST_F(DetectionPushTest, ADetectorAddedAfterTheStartCountsFromTheStart) {
  // Each row clears the arrival's reference in a race already started at 09:00, and one row then
  // types in another. The detection has to fill an empty reference and respect a typed one.
  struct Case {
    const char* why;
    bool referenceSet;
    CChrono reference;  // the arrival's, once the detection is in
    CChrono raceTime;
  };
  const Case kCases[] = {
      {"no reference: the race's start", false, Hms(9, 0, 0), Hms(0, 40, 0)},
      {"a reference typed as the handicap stays", true, Hms(9, 5, 0), Hms(0, 35, 0)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    StartAgain();
    CCourse& race = AddRace("10 km", {"S:S", "A:A"});
    CDozDetector& arrival = race.GetDetector(1);
    arrival.m_referenceTime.Clear();
    if (c.referenceSet) arrival.m_referenceTime = Hms(9, 5, 0);
    CRunner& runner = AddRunner(12, &race);
    // Set for each row, because StartAgain gives a new context.
    m_context.m_bDirect = 1;  // a live detection, a time of day
    CChrono raceTime;
    ASSERT_EQ(Accept(Detection(12, "A", Hms(9, 40, 0)), nullptr, nullptr, &raceTime), 3);
    EXPECT_EQ(raceTime, c.raceTime);
    // The detection writes the missing reference into the detector, 09:00 in the first row, so
    // later detections find it there; the typed 09:05 is unchanged.
    EXPECT_EQ(arrival.m_referenceTime, c.reference);
    EXPECT_EQ(race.GetDetector(0).m_referenceTime, Hms(9, 0, 0)) << "the start's own is kept";
    runner.RecomputeResults();
    // The official time is a moment and not a duration, so the start is taken off to compare. With
    // the typed 09:05 it lies 0:35 after the start, although the detection came 0:40 after it.
    EXPECT_EQ(runner.GetOfficialTime() - race.m_startTime, c.raceTime);
  }
}

// In the users' zone a live detection is a time of day of their clocks, and so is the start's
// reference: on the day summer time begins or ends too (an hour away from the time since
// midnight), and for a start without a date, a plain time that the zone must not move.
TEST_F(DetectionPushTest, ADetectorAddedAfterTheStartCountsFromTheStartInTheParisZone) {
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  // A row gives the day, the start and the detection as the clocks showed them. On 29 March the
  // clocks have gone forward by 08:00, so only 7 hours have passed since midnight; on 25 October
  // it is 9. The race time must come out as 0:30 on both days.
  struct Case {
    const char* why;
    int month;
    int day;
    bool dated;  // a start of that day, or a plain time
    CChrono start;
    CChrono detection;
    CChrono raceTime;
  };
  const Case kCases[] = {
      {"a winter day", 12, 17, true, Hms(8, 0, 0), Hms(8, 30, 0), Hms(0, 30, 0)},
      {"a summer day", 7, 14, true, Hms(8, 0, 0), Hms(8, 30, 0), Hms(0, 30, 0)},
      {"the day summer time begins", 3, 29, true, Hms(8, 0, 0), Hms(8, 30, 0), Hms(0, 30, 0)},
      {"the day summer time ends", 10, 25, true, Hms(8, 0, 0), Hms(8, 30, 0), Hms(0, 30, 0)},
      {"the night summer time ends", 10, 25, true, Hms(0, 10, 0), Hms(0, 30, 0), Hms(0, 20, 0)},
      {"a start without a date", 12, 17, false, Hms(0, 10, 0), Hms(0, 30, 0), Hms(0, 20, 0)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    StartAgain();
    // The detection arrives live: the clock shows it ten minutes later.
    const CChrono now = c.detection + Hms(0, 10, 0);
    // The clock has to be set before AddRace, which takes the date of the start from it. For a
    // detection at 08:30, now is 08:40, or 31200 seconds: 31200 / 3600 gives hour 8, and 31200 /
    // 60 % 60 gives minute 40.
    m_clock.Clock().Set(testkit::LocalInstant(2026, c.month, c.day, now.GetSecondsField() / 3600,
                                              now.GetSecondsField() / 60 % 60));
    CCourse& race = AddRace("10 km", {"A:A"}, c.start);
    if (!c.dated) race.m_startTime = c.start;
    race.GetDetector(0).m_referenceTime.Clear();  // added after the start
    AddRunner(12, &race);
    m_context.m_bDirect = 1;
    CChrono raceTime;
    ASSERT_EQ(Accept(Detection(12, "A", c.detection), nullptr, nullptr, &raceTime), 3);
    EXPECT_EQ(raceTime.Format(), c.raceTime.Format());
    EXPECT_EQ(race.GetDetector(0).m_referenceTime.Format(), c.start.Format());
  }
}

// A wrong mark (a DNF sent for the wrong bib) refuses the runner's detections: they stay with
// him, counted nowhere, and count once the mark is cleared.
TEST_F(DetectionPushTest, DetectionsRefusedByAMarkAreKeptAndCountOnceItIsCleared) {
  struct Case {
    const char* why;
    // One function both sets and clears the mark, so that the same row can refuse the detections
    // and later let them count.
    void (*mark)(CRunner&, int32_t);
  };
  const Case kCases[] = {
      {"stopped (DNF)", [](CRunner& r, int32_t on) { r.m_bStopped = on; }},
      {"disqualified (DSQ)", [](CRunner& r, int32_t on) { r.m_bDisqualified = on; }},
      {"refusing detections",
       [](CRunner& r, int32_t on) { r.m_bRefusesDetections = static_cast<uint8_t>(on); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    StartAgain();
    CRunner& runner = AddRunner(29, &AddRace("10 km", {"S:S", "I:I", "A:A"}));
    c.mark(runner, 1);
    // The last two items are identical, as when a box sends a detection again. Each of the three
    // is refused, but only two different ones may be kept.
    for (const CDozResultItem& item :
         {Detection(29, "I", Hms(9, 25, 10)), Detection(29, "A", Hms(9, 54, 36, 250)),
          Detection(29, "A", Hms(9, 54, 36, 250))}) {
      int32_t passings = -1;
      EXPECT_EQ(Accept(item, nullptr, &passings), IR_RUNNER_DOES_NOT_ACCEPT);
      EXPECT_EQ(passings, 0);
    }
    // Recomputing while the mark stands must not bring the kept detections in: no passing, no
    // count at A and no official time.
    runner.RecomputeResults();
    EXPECT_TRUE(runner.m_passings.empty());
    EXPECT_EQ(GetPassingsAside(runner).size(), 2u) << "the same detection twice is kept once";
    EXPECT_EQ(runner.CountDetections("A", false), 0);
    EXPECT_FALSE(runner.GetOfficialTime().IsSet());
    EXPECT_TRUE(m_doc.IsModified());

    // Clearing the mark is not enough by itself; RecomputeResults is what moves the two kept
    // detections into the passings. The arrival at 09:54:36.250 then gives 0:54:36.250 from the
    // 09:00 start.
    c.mark(runner, 0);
    runner.RecomputeResults();
    EXPECT_TRUE(GetPassingsAside(runner).empty());
    ASSERT_EQ(runner.m_passings.size(), 2u);
    EXPECT_EQ(runner.CountDetections("I", false), 1);
    EXPECT_EQ(runner.GetOfficialTime() - runner.m_pCourse->m_startTime, Hms(0, 54, 36, 250));
  }
}

// The start of a race that nobody started comes from the detection itself: a file imported
// long after the race gives the start the live detection gave.
TEST_F(DetectionPushTest, AutomaticStartComesFromTheDetectionNotFromNow) {
  // The rows differ in which detector is read and whether it has a reference. With a reference the
  // start is the reference; without one a start detector gives its own time, and an arrival leaves
  // the start at midnight, so that 09:01:02 is also the race time.
  struct Case {
    const char* why;
    const char* detector;
    bool referenceSet;
    CChrono expectedStart;  // time of day
  };
  const Case kCases[] = {
      {"start detector without reference: the detection is the start", "S", false, Hms(9, 1, 2, 340)},
      {"start detector with a reference: the reference is the start", "S", true, Hms(9, 0, 0)},
      {"arrival detector with a reference", "A", true, Hms(9, 0, 0)},
      {"arrival detector without reference: race times are times of day", "A", false, Hms(0, 0, 0)},
  };
  for (const Case& c : kCases) {
    // Only the clock changes between these rounds: at 09:01:03 the detection is less than a second
    // old, at 23:01:03 it is 14 hours old. The start must be the same each time.
    for (const int hour : {9, 11, 23}) {  // live, and imported later in the day
      SCOPED_TRACE(std::string(c.why) + " at " + std::to_string(hour) + "h");
      static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
      m_doc.GetCourseList().clear();
      m_context = CDozImportContext();
      m_clock.Clock().Set(testkit::LocalInstant(2026, 5, 1, hour, 1, 3));
      CCourse& race = AddRace("10 km", {"S:S", "A:A"}, Hms(9, 0, 0), false);
      // AddRace gives the detectors a reference even when the race is not started, so rows without
      // one must clear both.
      if (!c.referenceSet) {
        race.GetDetector(0).m_referenceTime.Clear();
        race.GetDetector(1).m_referenceTime.Clear();
      }
      CRunner& runner = AddRunner(12, &race);
      const CChrono detection = Hms(9, 1, 2, 340);
      ASSERT_EQ(Accept(Detection(12, c.detector, detection)), 3);
      EXPECT_EQ(race.m_startTime, Today(c.expectedStart));
      EXPECT_EQ(m_context.m_nRacesStarted, 1);
      if (std::string(c.detector) == "S" && !c.referenceSet) {
        // The start detection also fills the arrival's empty reference, or an arrival later on
        // would have nothing to be counted from.
        EXPECT_EQ(race.GetDetector(1).m_referenceTime, detection) << "every unset reference";
      }
      // The race is started now: the next detection leaves the start alone.
      const CChrono start = race.m_startTime;
      // A second runner read at the start detector at 09:03 is a late starter and must not move
      // the race's start.
      AddRunner(13, &race);
      ASSERT_EQ(Accept(Detection(13, "S", Hms(9, 3, 0))), 3);
      EXPECT_EQ(race.m_startTime, start);
      static_cast<void>(runner);
    }
  }
}

// In the users' zone the start a detection gives is the time its clocks showed, also when the
// clocks changed between the detection and the moment it is handled: a night's detections
// imported at noon on the day summer time begins or ends; and a live start from a timing box
// whose clock is over an hour ahead, as one left on summer time is on the morning it ends.
TEST_F(DetectionPushTest, AutomaticStartIsTheTimeTheClocksShowedInTheParisZone) {
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  struct Case {
    // The expected start is text as the clocks show it, with hundredths: .250 seconds reads .25.
    // The hour of handling is kept apart from the detection's time, because the clocks may have
    // changed between the two.
    const char* why;
    const char* detector;
    bool referenceSet;  // at 01:00:00
    CChrono detection;
    int handledAt;  // hour of the day
    const char* start;
  };
  const Case kCases[] = {
      {"the night's start detection imported at noon", "S", false, Hms(1, 30, 0, 250), 12,
       "01:30:00.25"},
      {"the night's reference, an arrival imported at noon", "A", true, Hms(4, 30, 0), 12,
       "01:00:00.00"},
      {"a live start detection in the morning", "S", false, Hms(8, 0, 0, 120), 8, "08:00:00.12"},
      {"a box an hour and ten seconds ahead (left on summer time)", "S", false, Hms(10, 5, 10), 9,
       "10:05:10.00"},
  };
  // The rows run again for each day of the testkit's list, so the same clock times are tried with
  // different offsets between night and noon.
  for (const testkit::ZoneDay& d : testkit::kParisZoneDays) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(d.why) + ": " + c.why);
      StartAgain();
      // Now is five minutes past the row's hour. In the last row that is 09:05 against a detection
      // at 10:05:10, so the detection lies 1 hour and 10 seconds in the future.
      m_clock.Clock().Set(testkit::LocalInstant(2026, d.month, d.day, c.handledAt, 5));
      CCourse& race = AddRace("10 km", {"S:S", "A:A"}, Hms(1, 0, 0), false);
      if (!c.referenceSet) {
        race.GetDetector(0).m_referenceTime.Clear();
        race.GetDetector(1).m_referenceTime.Clear();
      }
      AddRunner(12, &race);
      ASSERT_EQ(Accept(Detection(12, c.detector, c.detection)), 3);
      EXPECT_EQ(race.m_startTime.FormatClockTimeFraction(), c.start);
      char date[16];
      std::snprintf(date, sizeof date, "2026%02d%02d", d.month, d.day);
      // The date matters as much as the time: a detection ahead of the clock must not be taken for
      // one of the day before.
      EXPECT_EQ(race.m_startTime.FormatDateYYYYMMDD(), date);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The push: status codes and replies.

TEST_F(DetectionPushTest, PushStatusCodesAndReplies) {
  // A push gives three answers: its return value (1 when handled), a status, and a reply line with
  // a code of its own. In this table a status of -20 goes with a restarted recompute timer, and a
  // positive status with a push that was not handled.
  struct Case {
    const char* why;
    std::function<void(DetectionPushTest&)> setUp;
    int32_t number;
    const char* detector;
    int32_t handled;
    int32_t status;
    int32_t replyCode;  // status field of the reply; -1000: no reply
    bool timerRestarted;
  };
  const Case kCases[] = {
      {"above the highest bib: refused, the sender gets an ERR answer",
       [](DetectionPushTest& t) { t.m_doc.m_wMaxBibNumber = 100; }, 150, "A", 0, -11, -1000, false},
      {"no runner, creation off", [](DetectionPushTest&) { g_bAutoCreateRunners = false; },
       777, "A", 0, 202, -1000, false},
      {"no runner, creation off, with uRTime detectors", [](DetectionPushTest&) {
         g_bAutoCreateRunners = false;
         // Creation is off as in the row before, but with these detectors in use the push is
         // handled: status 0 and a reply carrying the number.
         g_bHaveUrTimeDetectors = true;
       }, 777, "A", 1, 0, 0, false},
      {"a refusal of the lookup", [](DetectionPushTest& t) {
         // This is the lookup's -7, which ends as status 201 without a reply. The -7 of a stopped
         // runner, in the next row, is answered because the runner is known.
         t.m_doc.GetCourseList()[0]->m_nRaceType = CCourse::kRelay;
       }, 12, "A", 0, 201, -1000, false},
      {"a refused known runner is answered and recomputed",
       [](DetectionPushTest& t) { t.m_doc.GetRunnerList()[0]->m_bStopped = 1; }, 12, "A", 1, -20, -7, true},
      {"a refused known runner with uRTime detectors", [](DetectionPushTest& t) {
         t.m_doc.GetRunnerList()[0]->m_bStopped = 1;
         // The setting changes the status from -20 to the plain result code and leaves the timer
         // alone; the reply is the same as in the row above.
         g_bHaveUrTimeDetectors = true;
       }, 12, "A", 1, -7, -7, false},
      {"a runner without race", [](DetectionPushTest& t) {
         t.m_doc.m_bForceLookup = true;
         t.m_doc.m_pForced = t.m_doc.GetRunnerList()[0].get();
         // The race is taken from the forced runner, since the real lookup would try to find him
         // one. Status 101 comes without a reply.
         t.m_doc.m_pForced->m_pCourse = nullptr;
       }, 12, "A", 0, 101, -1000, false},
      {"a start detection is stored but not broadcast", [](DetectionPushTest&) {}, 12, "S", 1, -20, 3, true},
      {"an arrival without result monitors", [](DetectionPushTest&) {}, 12, "A", 1, -20, 3, true},
      {"the same arrival time again", [](DetectionPushTest& t) {
         t.m_doc.GetRunnerList()[0]->m_passings.push_back(
             std::make_unique<CIntermChrono>(Hms(9, 40, 0), "A", 12));
       }, 12, "A", 1, -20, 0, true},
      {"a second counted arrival passage", [](DetectionPushTest& t) {
         // Detector 2 is the arrival. Two passings are allowed and one is there from 09:20, so the
         // one at 09:40 fills the limit; the push is handled and the reply says -6.
         t.m_doc.GetCourseList()[0]->GetDetector(2).m_nMaxPassings = 2;
         t.m_doc.GetRunnerList()[0]->m_passings.push_back(
             std::make_unique<CIntermChrono>(Hms(9, 20, 0), "A", 12));
       }, 12, "A", 1, -20, -6, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    StartAgain();
    g_nDirectRecomputeInactive = 4;
    // The race and runner must exist before the row's set-up, which reaches them by index 0.
    AddRunner(12, &AddRace("10 km", {"S:S", "I:I", "A:A"}));
    c.setUp(*this);
    CDozResultItem item = Detection(c.number, c.detector, Hms(9, 40, 0));
    // Marker values: a reply that was never written keeps this text, and a status that was never
    // set would show as 12345.
    std::string reply = "unchanged";
    int32_t status = 12345;
    EXPECT_EQ(m_doc.PushDetection(item, reply, status), c.handled);
    EXPECT_EQ(status, c.status);
    if (c.replyCode == -1000) {
      EXPECT_TRUE(reply == "unchanged" || reply.empty()) << reply;
    } else {
      const auto fields = Fields(reply);
      // The checks below read fields up to the status, so a shorter reply has to end the test here
      // instead of reading past the end.
      ASSERT_GT(fields.size(), kFieldStatus) << reply;
      EXPECT_EQ(reply.substr(0, 6), "RES:1 ");
      EXPECT_EQ(fields[kFieldStatus], std::to_string(c.replyCode));
      EXPECT_EQ(fields[kFieldBib], std::to_string(c.number));
      // Only the row of an unknown number has status 0; its reply carries the placeholder name
      // made from 777.
      if (c.status == 0) {
        EXPECT_EQ(fields[kFieldLastName], "?Dossard");
        EXPECT_EQ(fields[kFieldFirstName], "#777");
      }
    }
    if (c.timerRestarted) {
      // The setting of 4 is in seconds and the timer takes milliseconds. There must be exactly one
      // restart.
      EXPECT_EQ(m_windows.m_timerRestarts, std::vector<int32_t>{4000});
    } else {
      EXPECT_TRUE(m_windows.m_timerRestarts.empty());
    }
  }
}

TEST_F(DetectionPushTest, ReplyCarriesTheRaceTimeAndPassings) {
  // Rounding is switched off so that the 250 ms reach the reply.
  g_bRoundTimes = false;
  AddRunner(12, &AddRace("10 km", {"S:S", "I:I", "A:A"}));
  CDozResultItem item = Detection(12, "A", Hms(9, 41, 7, 250));
  std::string reply;
  int32_t status = 0;
  ASSERT_EQ(m_doc.PushDetection(item, reply, status), 1);
  const auto fields = Fields(reply);
  ASSERT_GT(fields.size(), kFieldStatus);
  EXPECT_EQ(fields[kFieldTime], Hms(0, 41, 7, 250).Format());
  EXPECT_EQ(fields[kFieldDetector], "A");
  EXPECT_EQ(fields[kFieldPassings], "1");
  // The reply alone would not show this: the runner's official time is already the full moment of
  // the arrival, without waiting for the recompute timer.
  EXPECT_EQ(m_doc.GetRunnerList()[0]->GetOfficialTime(), Today(Hms(9, 41, 7, 250)))
      << "the runner is recomputed at once";
}

}  // namespace

namespace {

using namespace detection_test;

class StatusAndLogTest : public DetectionFixture {};

// The log window's lines.
class LogWindowLines : public ILogWindowOutput {
 public:
  void EnsureCreated() override {}
  void PostLine(uint16_t, std::string line) override { m_lines.push_back(std::move(line)); }
  // Counts lines and not occurrences: a line that holds the text twice adds 1.
  int32_t Count(std::string_view text) const {
    int32_t count = 0;
    for (const std::string& line : m_lines) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }
  std::vector<std::string> m_lines;
};

TEST_F(StatusAndLogTest, StatusBarShowsOneTextInFiveDuringABurst) {
  for (int i = 0; i < 10; ++i) m_doc.ShowDetectionStatus("calme " + std::to_string(i));
  EXPECT_EQ(m_windows.m_statusTexts.size(), 10u);
  // Eleven waiting commands are enough to count as a burst. They are only queued here, so the
  // queue stays as long while the texts are shown.
  for (int i = 0; i < 11; ++i) {
    auto command = std::make_unique<DetectionCommand>();
    command->m_strCommand = "AddDozTime A 12 09:40:00";
    QueueDetectionCommand(std::move(command));
  }
  m_windows.m_statusTexts.clear();
  for (int i = 0; i < 10; ++i) m_doc.ShowDetectionStatus("rafale " + std::to_string(i));
  // Ten texts at one in five leave 2, against 10 of 10 with an empty queue.
  EXPECT_EQ(m_windows.m_statusTexts.size(), 2u);
  // The queue is global and TearDown does not empty it.
  ClearDetectionCommands();
}

TEST_F(StatusAndLogTest, RefusalsReachTheStatusBarOnlyForDirectDetections) {
  CRunner& runner = AddRunner(12, &AddRace("10 km", {"A:A"}));
  runner.m_bStopped = 1;
  // A detection from a file is refused silently, but still counted: the total of 2 at the end
  // includes it.
  m_context.m_bDirect = 0;
  EXPECT_EQ(Accept(Detection(12, "A", Hms(9, 40, 0))), -7);
  EXPECT_TRUE(m_windows.m_statusTexts.empty());
  m_context.m_bDirect = 1;
  m_context.m_strStatusPrefix = "Dtn> ";
  EXPECT_EQ(Accept(Detection(12, "A", Hms(9, 40, 0))), -7);
  ASSERT_EQ(m_windows.m_statusTexts.size(), 1u);
  // rfind with position 0 can match only at the start, so this asks that the text begins with the
  // prefix.
  EXPECT_EQ(m_windows.m_statusTexts[0].rfind("Dtn> ", 0), 0u);
  EXPECT_NE(m_windows.m_statusTexts[0].find("#12"), std::string::npos);
  EXPECT_EQ(m_context.m_nDiscarded, 2);
}

TEST_F(StatusAndLogTest, AutomaticStartIsLoggedForTheImportLogOfALiveDetection) {
  LogWindowLines window;
  // The output is a local object, so it has to be detached before the test ends, or later log
  // lines would go to a destroyed window.
  SetLogWindowOutput(&window);
  BeginImportLog("Detections");
  for (const int32_t direct : {1, 0}) {
    SCOPED_TRACE(direct ? "detection link" : "file import");
    static_cast<void>(m_doc.TakeRunnersOut([](const CRunner&) { return true; }));
    m_doc.GetCourseList().clear();
    window.m_lines.clear();
    // The import log stays open through both rounds, so the second would find the first one's line
    // again; only the text added since this point is searched.
    const std::string before = testkit::ReadFile(GetImportLogFile());
    // The race is added unstarted, so that the detection below starts it and causes the log line.
    AddRunner(12, &AddRace("10 km", {"A:A"}, Hms(9, 0, 0), false));
    m_context.m_bDirect = direct;
    ASSERT_EQ(Accept(Detection(12, "A", Hms(9, 40, 0))), 3);
    const std::string added = testkit::ReadFile(GetImportLogFile()).substr(before.size());
    int32_t inImportLog = 0;
    for (size_t at = added.find("Automatic start of race 10 km"); at != std::string::npos;
         at = added.find("Automatic start of race 10 km", at + 1))
      ++inImportLog;
    // The flag doubles as the expected count: 1 line for the detection link, 0 for a file import.
    // The log window gets its one line in both cases.
    EXPECT_EQ(inImportLog, direct);
    EXPECT_EQ(window.Count("Automatic start of race 10 km"), 1);
  }
  EndImportLog();
  SetLogWindowOutput(nullptr);
}

}  // namespace
