/*
 * Drives RaceStartCore against a document filled with a few races and runners, with no window
 * involved. The actions (start, stop, realign, correct) go through an instance tied to that
 * document, then the races' start times, their detectors' reference times, the runners' times and
 * the log are read back. The state view, the detector counts and the elapsed text come from static
 * calls that take just the selected races, so those tests are tables of selections with their
 * expected results. A reading carries a day and a time of day, while a detector's reference is
 * compared as a time of day.
 */
#include "timing/race_start.h"

#include <gtest/gtest.h>

#include "model/pushed_time.h"
#include "timing_fixture.h"

namespace {

using timingtest::At;
using timingtest::Reading;

class RaceStartCoreTest : public timingtest::TimingTest {
 protected:
  // Bound to the document of the base class, which is built before this member, so races added
  // through the helpers are the ones the core changes.
  RaceStartCore m_core{m_doc};
};

TEST_F(RaceStartCoreTest, StartTakesTheReadingCutToHundredthsAndSetsEachDetectorsReference) {
  CCourse& race = AddRace("10 km", {"A", "B"});
  CCourse& other = AddRace("5 km");
  // The 987 ms are cut, not rounded, to 980 when the clock is read. Rounding to hundredths would
  // give 990.
  SetClock(12, 0, 0, 987);
  const CChrono reading = RaceStartCore::ReadClock();
  EXPECT_EQ(reading.GetMilliseconds(), 980);
  m_core.Start({&race, &other}, reading);

  // Whole seconds and milliseconds are compared separately because the expected reading is built
  // without its fraction.
  EXPECT_EQ(race.m_startTime.GetSecondsField(), Reading(13, 12, 0, 0).GetSecondsField());
  EXPECT_EQ(race.m_startTime.GetMilliseconds(), 980);
  EXPECT_EQ(race.m_startTime.FormatClockTimeFraction(), "12:00:00.98");
  EXPECT_EQ(other.m_startTime, race.m_startTime);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(race.GetDetector(i).m_referenceTime.Format(), "12:00:00.98");
  EXPECT_NE(m_log.Text().find("Course 10 km : démarrée à 12:00:00.98"), std::string::npos);
  EXPECT_NE(m_log.Text().find("Course 5 km : démarrée à 12:00:00.98"), std::string::npos);
}

TEST_F(RaceStartCoreTest, StateViewFollowsTheSelection) {
  // These references stay valid while further races are added, because the race list holds
  // pointers to the courses and not the courses themselves.
  CCourse& a = AddRace("A");
  CCourse& b = AddRace("B");
  CCourse& c = AddRace("C");
  CCourse& d = AddRace("D");
  CCourse& idle = AddRace("E");
  a.m_startTime = Reading(13, 9, 0, 0, 120);
  b.m_startTime = Reading(13, 9, 0, 0, 120);
  c.m_startTime = Reading(13, 9, 5, 0);
  d.m_startTime = At(0, 0, 1);  // no date: a plain time, not a clock reading

  struct Case {
    std::vector<CCourse*> races;
    const char* start;
    int32_t caption;
    bool startEnabled;
    bool recal;
    bool recalRunner;
    const char* why;
  };
  // The start caption has one value for an empty or mixed selection, one for a waiting race and
  // one for started races. Realigning needs a start with a date, and the runner correction needs
  // exactly one started race, dated or not. Two races share a displayed start when their times are
  // equal, as a and b are; c, five minutes later, turns the text into the xx placeholder.
  const Case kCases[] = {
      {{}, "", 33089, false, false, false, "nothing selected"},
      {{&a, &idle}, "", 33089, false, false, false, "a started and a waiting race"},
      {{&idle}, "00:00:00.00", 33090, true, false, false, "a waiting race"},
      {{&a}, "09:00:00.12", 33091, true, true, true, "one started race"},
      {{&a, &b}, "09:00:00.12", 33091, true, true, false, "two races with one start"},
      {{&a, &c}, "xx:xx:xx", 33091, true, true, false, "two different starts"},
      {{&d}, "<inconnu>", 33091, true, false, true, "a start without a date"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.why);
    const RaceStateView v = RaceStartCore::GetStateView(k.races);
    EXPECT_EQ(v.strStart, k.start);
    EXPECT_EQ(v.nStartCaption, k.caption);
    EXPECT_EQ(v.bStartEnabled, k.startEnabled);
    EXPECT_EQ(v.bRecalEnabled, k.recal);
    EXPECT_EQ(v.bRecalRunnerEnabled, k.recalRunner);
  }
}

TEST_F(RaceStartCoreTest, DetectorsQuestionOnlyBeyondALoneClassicDetector) {
  CCourse& plain = AddRace("plain");
  CCourse& classic = AddRace("classic", {"31"});
  CCourse& chips = AddRace("chips", {"A"});
  CCourse& classicAndChips = AddRace("both", {"31", "A"});
  struct Case {
    std::vector<CCourse*> races;
    int32_t withDetectors;
    int32_t classicOnly;
    bool asked;
    const char* why;
  };
  // The question is due once a selected race has a detector other than the classic one, that is
  // when the races with detectors outnumber the classic-only ones. Classic plus chips gives 2
  // against 1, so it is asked; plain plus classic gives 1 against 1, so it is not.
  const Case kCases[] = {
      {{&plain}, 0, 0, false, "no detector"},
      {{&plain, &classic}, 1, 1, false, "only the classic detector"},
      {{&classic, &chips}, 2, 1, true, "one race with another detector"},
      {{&classicAndChips}, 1, 0, true, "the classic detector beside another"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.why);
    const DetectionRaceCounts c = RaceStartCore::CountDetectionRaces(k.races);
    EXPECT_EQ(c.nSelected, static_cast<int32_t>(k.races.size()));
    EXPECT_EQ(c.nWithDetectors, k.withDetectors);
    EXPECT_EQ(c.nClassicOnly, k.classicOnly);
    EXPECT_EQ(c.CallsForQuestion(), k.asked);
  }
}

TEST_F(RaceStartCoreTest, StoppingTheOnlyRaceEmptiesPushedAndReservedTimes) {
  for (int races : {1, 2}) {
    SCOPED_TRACE(races == 1 ? "the only race" : "one of two races");
    CRimboDoc& doc = m_doc;
    // Both passes share one document, so the races and runners of the previous pass are taken out
    // first. References to them end here, which is why race and runner are obtained again inside
    // the loop.
    doc.GetRaceList().clear();
    static_cast<void>(doc.TakeRunnersOut([](const CRunner&) { return true; }));
    CCourse& race = AddRace("10 km", {"A"});
    if (races == 2) AddRace("5 km");
    race.m_startTime = Reading(13, 9, 0, 0);
    race.GetDetector(0).m_referenceTime = At(9, 0, 0);
    CRunner& runner = AddRunner(12, race);
    runner.SetRawTime(Reading(13, 9, 40, 0));
    Pass(runner, "A", At(9, 40, 0));
    // The pushed time has to be added before the reservation, which keeps a raw pointer to the
    // last element of this list.
    doc.GetPushedTimes().push_back(std::make_unique<CPushedTime>(Reading(13, 9, 41, 0), 0));
    doc.GetReservedTimes().push_back(
        std::make_unique<CReservedChrono>(7, doc.GetPushedTimes().back().get()));

    m_core.Stop({&race});
    EXPECT_FALSE(race.HasStartTime());
    EXPECT_FALSE(race.GetDetector(0).m_referenceTime.IsSet());
    EXPECT_FALSE(runner.GetRawTime().IsSet());
    EXPECT_TRUE(runner.m_passings.empty());
    // Pushed times belong to no single race, so they are dropped when the stopped race is the
    // document's only one and kept while a second race exists.
    EXPECT_EQ(doc.GetPushedTimes().empty(), races == 1);
    EXPECT_EQ(doc.GetReservedTimes().empty(), races == 1);
    EXPECT_NE(m_log.Text().find("Course 10 km : heure de départ remise à zéro"), std::string::npos);
  }
}

TEST_F(RaceStartCoreTest, ElapsedTextShowsHundredthsBelowAnHourAndWholeSecondsFromThen) {
  CCourse& race = AddRace("A");
  CCourse& other = AddRace("B");
  CCourse& idle = AddRace("C");
  const CChrono start = Reading(13, 10, 0, 0);
  race.m_startTime = start;
  // One second of difference is enough for the two starts to count as different in the last row
  // below.
  other.m_startTime = Reading(13, 10, 0, 1);
  struct Case {
    std::vector<CCourse*> races;
    CChrono now;
    const char* text;
    const char* why;
  };
  // The current time is passed in with each row, so the test clock plays no part. From 10:00:00 to
  // 10:59:59.990 is under an hour and keeps its hundredths; to 11:00:00.990 is 1:00:00.99 and
  // shows 01:00:00. A negative span keeps its sign and its hundredths.
  const Case kCases[] = {
      {{&race}, Reading(13, 10, 59, 59, 990), "00:59:59.99", "just under an hour"},
      {{&race}, Reading(13, 11, 0, 0), "01:00:00", "an hour on"},
      {{&race}, Reading(13, 11, 0, 0, 990), "01:00:00", "the fraction dropped, not rounded"},
      {{&race}, Reading(13, 9, 59, 55), "-00:00:05.00", "a start in the future"},
      {{&idle}, Reading(13, 11, 0, 0), "00:00:00", "not started"},
      {{&race, &idle}, Reading(13, 11, 0, 0), "", "mixed"},
      {{&race, &other}, Reading(13, 11, 0, 0), "xx:xx:xx", "different starts"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.why);
    EXPECT_EQ(RaceStartCore::GetElapsedText(k.races, k.now), k.text);
  }
}

TEST_F(RaceStartCoreTest, RealignmentRefusedOnlyByAClassifiedRunnerBeforeTheNewStart) {
  CCourse& race = AddRace("A");
  race.m_startTime = Reading(13, 9, 0, 0);
  CRunner& stopped = AddRunner(1, race);
  stopped.SetRawTime(Reading(13, 9, 10, 0));
  // Arrived at 09:10, this runner would rule out a start at 09:20 if it counted; the stopped flag
  // takes it out of the check.
  stopped.m_bStopped = 1;
  AddRunner(2, race);  // no time
  CRunner& arrived = AddRunner(3, race);
  arrived.SetRawTime(Reading(13, 9, 30, 0));

  EXPECT_TRUE(m_core.CanRealign({&race}, Reading(13, 9, 20, 0)))
      << "a stopped runner's time does not count";
  // The new start is 10 ms after the arrival at 09:30, which is enough to refuse it. A start equal
  // to the arrival is still accepted, as the next check shows, so the limit itself is allowed.
  EXPECT_FALSE(m_core.CanRealign({&race}, Reading(13, 9, 30, 0, 10)))
      << "the classified runner would arrive before the start";
  EXPECT_TRUE(m_core.CanRealign({&race}, Reading(13, 9, 30, 0)));
}

TEST_F(RaceStartCoreTest, RealignmentGivesEverySelectedRaceTheNewStart) {
  CCourse& race = AddRace("A", {"A1"});
  CCourse& other = AddRace("B");
  race.m_startTime = Reading(13, 9, 0, 0);
  other.m_startTime = Reading(13, 9, 2, 0);
  CRunner& runner = AddRunner(12, race);
  race.GetDetector(0).m_referenceTime = At(9, 0, 0);
  // This passing is the one time given to the runner. With the start moved to 09:01:00.50 its race
  // time becomes 09:40:00 − 09:01:00.50 = 00:38:59.50.
  Pass(runner, "A1", At(9, 40, 0));
  ASSERT_EQ(RaceStartCore::GetStateView({&race, &other}).strStart, "xx:xx:xx");

  const CChrono newStart = Reading(13, 9, 1, 0, 500);
  m_core.Realign({&race, &other}, newStart);
  EXPECT_EQ(race.m_startTime, newStart);
  EXPECT_EQ(other.m_startTime, newStart);
  EXPECT_EQ(race.GetDetector(0).m_referenceTime.Format(), "09:01:00.50");
  EXPECT_EQ(RaceStartCore::GetStateView({&race, &other}).strStart, "09:01:00.50");
  // The runner's passing counts from the new reference.
  EXPECT_EQ((runner.GetRawTime() - race.m_startTime).Format(), "00:38:59.50");
  EXPECT_NE(m_log.Text().find("Course B : recalée à 09:01:00.50"), std::string::npos);
}

TEST_F(RaceStartCoreTest, ReferenceCountsFromTheMidnightOfTheStartsOwnDay) {
  // Started at 23:50 yesterday, re-aligned at 00:05 today.
  CCourse& race = AddRace("Nuit", {"A"});
  race.m_startTime = Reading(12, 23, 50, 0);
  SetClock(0, 5, 0);
  // The clock already stands on the next day. Counted from that day's midnight, 23:50:12.34 would
  // come out as −00:09:47.66, hence the separate check on the sign.
  m_core.Realign({&race}, Reading(12, 23, 50, 12, 340));
  EXPECT_EQ(race.GetDetector(0).m_referenceTime.Format(), "23:50:12.34");
  EXPECT_FALSE(race.GetDetector(0).m_referenceTime.IsNegative());
}

// In the users' zone the detectors' reference is the start's time of day on the timekeepers'
// clocks, also on the days summer time begins and ends, when an hour more or less has passed
// since midnight.
TEST_F(RaceStartCoreTest, ReferenceIsTheStartsTimeOfDayInTheParisZone) {
  // The zone applies for as long as this object lives, so it is a named local that covers the
  // whole loop.
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  for (const testkit::ZoneDay& c : testkit::kParisZoneDays) {
    SCOPED_TRACE(c.why);
    CCourse& race = AddRace(c.why, {"A"});
    // At 08:00 only 7 hours have passed since midnight on the day summer time begins, and 9 on the
    // day it ends. A reference taken as elapsed time would therefore read 07:00:00.12 or
    // 09:00:00.12 instead of 08:00:00.12.
    m_clock.Clock().Set(testkit::LocalInstant(2026, c.month, c.day, 8, 0) +
                        std::chrono::milliseconds(120));
    m_core.Start({&race}, RaceStartCore::ReadClock());
    EXPECT_EQ(race.m_startTime.FormatClockTimeFraction(), "08:00:00.12");
    EXPECT_EQ(race.GetDetector(0).m_referenceTime.Format(), "08:00:00.12");
    // The realignment goes through the same conversion as the start: 08:00:00.12 plus 30 s must
    // give 08:00:30.12 on each of these days.
    m_core.Realign({&race}, race.m_startTime + At(0, 0, 30));
    EXPECT_EQ(race.GetDetector(0).m_referenceTime.Format(), "08:00:30.12");
  }
}

TEST_F(RaceStartCoreTest, RunnerCorrectionMovesTheStartOrTheClassicDetector) {
  CCourse& plain = AddRace("plain");
  CCourse& classic = AddRace("classic", {"31"});
  CCourse& chips = AddRace("chips", {"A"});
  for (CCourse* race : {&plain, &classic, &chips}) {
    race->m_startTime = Reading(13, 9, 0, 0);
    for (int i = 0; i < race->GetDetectorCount(); ++i)
      race->GetDetector(i).m_referenceTime = At(9, 0, 0);
  }
  CChrono correction;
  // The correction is what a runner's time should gain, so it is subtracted from the origin:
  // 09:00:00 − (−3.40 s) = 09:00:03.40. A later origin makes each race time 3.40 s shorter.
  ASSERT_TRUE(correction.ParseAuto("-0:00:03.40"));

  EXPECT_FALSE(m_core.ApplyRunnerCorrection(plain, CChrono())) << "zero changes nothing";
  EXPECT_EQ(plain.m_startTime, Reading(13, 9, 0, 0));

  ASSERT_TRUE(m_core.ApplyRunnerCorrection(plain, correction));
  EXPECT_EQ(plain.m_startTime, Reading(13, 9, 0, 3, 400)) << "race times lose 3.40 s";

  // With the classic detector alone, the reference moves in place of the start. Moving both would
  // alter two origins for one correction.
  ASSERT_TRUE(m_core.ApplyRunnerCorrection(classic, correction));
  EXPECT_EQ(classic.m_startTime, Reading(13, 9, 0, 0)) << "the start stays";
  EXPECT_EQ(classic.GetDetector(0).m_referenceTime.Format(), "09:00:03.40");

  // A race with another detector is refused: the call returns false, as it does for a zero
  // correction, and the reference keeps its value.
  EXPECT_FALSE(m_core.ApplyRunnerCorrection(chips, correction));
  EXPECT_EQ(chips.GetDetector(0).m_referenceTime.Format(), "09:00:00.00");
}

}  // namespace
