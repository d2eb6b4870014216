/*
 * Checks the reading of photo-finish text files at two levels: direct calls to the line splitter
 * and the field, time and status parsers, then whole imports into a CRimboDoc. The document tests
 * share a fixture with a set clock, a headless dialog backend and fake windows, so a file can be
 * picked through OnImportLynxFile without a user. An import fills a LynxImportReport, whose counts
 * and problem texts are compared with what the document then holds. Several tests read a second
 * file into the same document, because the outcome depends on the races and runners the first one
 * left there.
 */
#include "document/photo_finish.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/doc_fakes.h"
#include "document/rimbo_doc.h"
#include "document/sliced_copy.h"
#include "model/course.h"
#include "model/runner.h"
#include "model/start_reference.h"
#include "model/team.h"
#include "platform/clock.h"
#include "services/globals.h"
#include "testkit/testkit.h"
#include "ui/services.h"

namespace {

TEST(PhotoFinishFields, CommasInsideQuotesStayInTheField) {
  struct Case {
    const char* line;
    std::vector<std::string> fields;
    const char* why;
  };
  const Case kCases[] = {
      {"a,b,,d,", {"a", "b", "", "d"}, "empty fields kept, a trailing comma gives none"},
      {"1,\"Club, du Lac\",x", {"1", "Club, du Lac", "x"}, "a quoted comma"},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}, "a doubled quote inside quotes"},
      {",,7", {"", "", "7"}, "leading empty fields"},
  };
  // The trace adds the case's reason to a failure inside this iteration; without it a failing row
  // of the table could not be told from the others.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(SplitLynxLine(c.line), c.fields);
  }
  // The helpers trim blanks and fall back to the caller's default when the field is not a number,
  // is empty or lies past the end. So " 12 " gives 12, "x" gives the default -1, and index 9 of a
  // five-field line gives 7 instead of reading out of range. "3,5" reads as 3.5 because a decimal
  // comma is accepted inside a field already split.
  const std::vector<std::string> f = {" 12 ", "x", "", "3,5", "-1"};
  EXPECT_EQ(GetFieldInt(f, 0, -1), 12);
  EXPECT_EQ(GetFieldInt(f, 1, -1), -1);
  EXPECT_EQ(GetFieldInt(f, 2, 0), 0);
  EXPECT_EQ(GetFieldInt(f, 9, 7), 7);
  EXPECT_DOUBLE_EQ(GetFieldDouble(f, 3, 0), 3.5);
  EXPECT_DOUBLE_EQ(GetFieldDouble(f, 1, 2), 2);
  std::string text;
  GetFieldText(text, f, 0);
  EXPECT_EQ(text, "12");
  GetFieldText(text, f, 9, "none");
  EXPECT_EQ(text, "none");
}

TEST(PhotoFinishTimes, ResultTimesAreRaceTimesAndFractionsAreFractions) {
  struct Case {
    const char* text;
    int64_t ms;  // -1: not a time
    const char* why;
  };
  // Expected values are whole milliseconds, rounded to the nearest. 1:02:03.45 is 3600 + 120 +
  // 3.45 s, so 3723450; 12.3456 is 12345.6 ms, so 12346; 9.9999 is 9999.9 ms, so 10000. Minutes
  // may pass 59 when they lead, as in 61:00, but seconds after a colon may not.
  const Case kResults[] = {
      {"75.3", 75300, "plain seconds"},
      {"1:05.43", 65430, "two parts are minutes and seconds, never hours and minutes"},
      {"1:02:03.45", 3723450, "three parts"},
      {"12.3456", 12346, "four decimals are a fraction"},
      {"9.9999", 10000, "a fraction that rounds up carries into the second"},
      {"61:00", 3660000, "minutes beyond an hour"},
      {"1,5", 1500, "a decimal comma"},
      {"1:75", -1, "seconds of 75"},
      {"12:3x", -1, "letters"},
      {"", -1, "empty"},
      {"1:2:3:4", -1, "four parts"},
      {"DNF", -1, "a status word"},
  };
  for (const Case& c : kResults) {
    SCOPED_TRACE(c.why);
    CChrono time;
    // The parser's return value must agree with the table even for refused text; the parsed time
    // is looked at only when a time was expected.
    EXPECT_EQ(ParseLynxResultTime(c.text, time), c.ms >= 0);
    if (c.ms >= 0) {
      EXPECT_EQ(time.GetSignedMilliseconds(), c.ms);
    }
  }
  // The same two-part text means something else here: 10:30 is hours and minutes, 37800 s after
  // midnight, where the result parser would read ten minutes and thirty seconds. A start time and
  // a race time must therefore go to their own parser. A single number such as 75.3 is a valid
  // result but no time of day.
  const Case kDays[] = {
      {"10:30:00.1234", 37800123, "start time with four decimals"},
      {"10:30:00", 37800000, "whole seconds"},
      {"10:30", 37800000, "hours and minutes"},
      {"25:00:00", -1, "beyond the day"},
      {"75.3", -1, "no time of day"},
  };
  for (const Case& c : kDays) {
    SCOPED_TRACE(c.why);
    CChrono time;
    EXPECT_EQ(ParseLynxTimeOfDay(c.text, time), c.ms >= 0);
    if (c.ms >= 0) {
      EXPECT_EQ(time.GetSignedMilliseconds(), c.ms);
    }
  }
  // Status words are matched whatever their case, and AB counts as not finishing just like DNF
  // would. A plain place number such as 1 is not a status and gives None.
  EXPECT_EQ(ParseLynxStatus("dq"), LynxStatus::Disqualified);
  EXPECT_EQ(ParseLynxStatus("AB"), LynxStatus::DidNotFinish);
  EXPECT_EQ(ParseLynxStatus("DNS"), LynxStatus::DidNotStart);
  EXPECT_EQ(ParseLynxStatus("NP"), LynxStatus::NotPlaced);
  EXPECT_EQ(ParseLynxStatus("1"), LynxStatus::None);
}

class PhotoFinishTest : public ::testing::Test {
 protected:
  // Puts the global language flag back, so tests run later in the same process see the value they
  // would have had without this fixture.
  ~PhotoFinishTest() override { g_bLangFR = m_bWasFrench; }
  PhotoFinishTest() {
    // The expected problem and status texts are in English. The old flag is already saved at this
    // point, since member initializers run before the constructor's body.
    g_bLangFR = false;
    m_doc.SetWindows(&m_windows);
  }
  static std::string Fixture(const char* name) {
    return (testkit::DataDir() / "document" / name).string();
  }
  // Gives the first runner in list order whose last name is exactly this text, or nullptr. The
  // pointer stays owned by the document, so it must not be kept beyond the runner's life there.
  CRunner* Named(const char* last) const {
    for (const auto& runner : m_doc.GetRunnerList())
      if (runner->m_strLastName == last) return runner.get();
    return nullptr;
  }

  // Must be initialized from the global before the constructor body overwrites it; assigning it in
  // the body after the change would save false every time.
  const bool m_bWasFrench = g_bLangFR;
  testkit::DataRoot m_root;
  testkit::ScopedClock m_clock{2026, 5, 1, 12};
  ui::headless::HeadlessBackend m_ui;
  // Holds on to m_ui, so it is declared after it: members are destroyed in reverse order, and the
  // backend is uninstalled before the object behind it goes away.
  ui::ScopedBackend m_installed{m_ui};
  // Declared before m_doc, which is given its address, so that the windows outlive the document
  // during destruction.
  doctest::FakeWindows m_windows;
  CRimboDoc m_doc;
};

// A photo-finish file read through the menu times every runner of its heat in one hold, counted
// as a change of many runners: a copy taken in slices across the reading (a background export)
// holds the heat as it was or as the file left it, never a part of it timed.
TEST_F(PhotoFinishTest, AFileReadIsOneChangeForACopyInSlices) {
  constexpr int32_t kRunners = 1200;
  auto race = std::make_unique<CCourse>();
  race->m_strName = "100m Hommes";
  // The headers below carry no start time, so the race gets one here and the import has a start to
  // count the times from.
  race->m_startTime = CClockReading::Now().Get();
  // The reference is taken before the pointer is moved away. Moving a unique_ptr leaves the
  // CCourse at its address, so the runners can still be tied to it afterwards.
  CCourse& heat = *race;
  m_doc.InsertObject(std::move(race));
  std::string entrants;
  for (int32_t bib = 1; bib <= kRunners; ++bib) {
    auto runner = std::make_unique<CRunner>(true);
    runner->m_nBib = bib;
    runner->m_strLastName = "COUREUR" + std::to_string(bib);
    runner->m_strFirstName = "Luc";
    runner->m_pCourse = &heat;
    m_doc.AddRunner(std::move(runner));
    // One entrant line serves both file kinds: empty place, bib, lane, last name, first name,
    // empty club, time. The names and bibs repeat those of the runners just added, so the import
    // updates existing runners and the expected total stays 1200.
    entrants += "," + std::to_string(bib) + ",1,COUREUR" + std::to_string(bib) + ",Luc,,12.34\r\n";
  }
  struct Case {
    const char* name;
    const char* header;
    int filter;
  };
  const Case kCases[] = {
      {"heat.lif", "1,1,1,100m Hommes,,,,,,0.1\r\n", 2},
      {"heat.evt", "1,1,1,100m Hommes,,,,,,0.1\r\n", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The second case reuses the runners the first one timed. Without clearing, all 1200 would be
    // timed before the reading began, and the check on the copy would pass whatever the import
    // did.
    for (const auto& runner : m_doc.GetRunnerList()) runner->ClearTimes();
    const std::filesystem::path path = m_root.Path() / c.name;
    testkit::WriteFile(path, c.header + entrants);
    // Queues the answer to the file dialog, so it has to come before the command that opens it.
    // The number is the chosen filter: 2 goes with the result file, 1 with the event file.
    m_ui.QueueFile(path.string(), c.filter);
    const doctest::CopyAcross across =
        doctest::CopyAcrossCommand(m_doc, [&] { m_doc.OnImportLynxFile(); });
    ASSERT_TRUE(across.ran);
    EXPECT_TRUE(across.counted) << "the count of changes of many runners stood";
    const auto timed = [](const CRunner& r) { return r.GetOfficialTime().IsSet(); };
    EXPECT_EQ(doctest::CountRunners(m_doc.GetRunnerList(), timed), size_t{kRunners});
    const size_t copied = doctest::CountRunners(across.copy->GetRunnerList(), timed);
    // Only the two ends are accepted: 0 timed runners if the copy shows the heat before the
    // reading, 1200 if it shows the heat after it. A count such as 600 would mean that a slice was
    // taken in the middle of the change.
    EXPECT_TRUE(copied == 0 || copied == size_t{kRunners}) << copied << " of the copy's runners timed";
  }
}

TEST_F(PhotoFinishTest, EventFileReadTwiceUpdatesTheRunnersItCreated) {
  LynxImportReport first;
  ASSERT_TRUE(m_doc.ImportLynxEventFile(Fixture("lynx-two-events.evt"), first));
  EXPECT_EQ(first.created, 3);
  EXPECT_EQ(first.matched, 0);
  EXPECT_EQ(first.refused, 2);  // the entrant before any event, the line without a name
  // Each refused line leaves one problem text, so here the two numbers agree. Other tests have
  // more problems than refusals, because a line can be used and still be reported.
  EXPECT_EQ(first.problems.size(), 2u);
  ASSERT_EQ(m_doc.GetRaceList().size(), 2u);
  EXPECT_DOUBLE_EQ(m_doc.GetRaceList()[0]->m_dDistance, 0.1);
  CRunner* durand = Named("DURAND");
  ASSERT_NE(durand, nullptr);
  EXPECT_EQ(durand->m_nBib, 12);
  EXPECT_EQ(durand->Details().m_strLicense, "L123");
  ASSERT_NE(durand->m_pTeam, nullptr);
  EXPECT_EQ(durand->m_pTeam->m_strName, "Club, du Lac");
  EXPECT_EQ(durand->m_pCourse, m_doc.GetRaceList()[0].get());
  // The event file gives this race no start, so the official time is the bare 12.34 s. Where a
  // race has a start, the tests subtract it first.
  EXPECT_EQ(Named("MARTIN")->GetOfficialTime().GetSignedMilliseconds(), 12340);
  EXPECT_EQ(Named("ROUX")->m_pCourse, m_doc.GetRaceList()[1].get());
  EXPECT_EQ(Named("ROUX")->m_bStarted, 0);
  EXPECT_EQ(m_windows.selectorItems.size(), 2u);

  // The second reading must find races, runners and clubs again rather than add them: three lines
  // match, the list sizes stay the same, and the two unusable lines are refused once more.
  LynxImportReport second;
  ASSERT_TRUE(m_doc.ImportLynxEventFile(Fixture("lynx-two-events.evt"), second));
  EXPECT_EQ(second.created, 0);
  EXPECT_EQ(second.matched, 3);
  EXPECT_EQ(second.refused, 2);
  EXPECT_EQ(m_doc.GetRunnerList().size(), 3u);
  EXPECT_EQ(m_doc.GetRaceList().size(), 2u);
  EXPECT_EQ(m_doc.GetTeamList().size(), 2u);
}

TEST_F(PhotoFinishTest, ResultFileReadsEveryFormAndReportsWhatItCannotMatch) {
  LynxImportReport report;
  ASSERT_TRUE(m_doc.ImportLynxResultFile(Fixture("lynx-heat.lif"), report));
  ASSERT_EQ(m_doc.GetRaceList().size(), 1u);
  const CCourse& race = *m_doc.GetRaceList()[0];
  CChrono start;
  // The file gives only a time of day, so the expected start is built from midnight of the set
  // clock's day plus 10:30:00.123.
  start.SetToStartOfToday();
  CChrono ofDay;
  ofDay.SetTime(10, 30, 0, 123);
  EXPECT_EQ(race.m_startTime, start + ofDay);
  // Official times are stored as moments, start plus race time. The difference brings back the
  // figure of the file: 1:05.43 becomes 65430 ms.
  auto raceTime = [&](const char* last) {
    return (Named(last)->GetOfficialTime() - race.m_startTime).GetSignedMilliseconds();
  };
  EXPECT_EQ(raceTime("DURAND"), 65430);
  EXPECT_EQ(raceTime("MARTIN"), 75400);  // the lane-only line of bib 13 came later
  EXPECT_EQ(Named("BLANC")->m_bDisqualified, 1);
  EXPECT_FALSE(Named("BLANC")->IsClassified());
  EXPECT_EQ(Named("NOIR")->m_bStopped, 1);
  EXPECT_FALSE(Named("VERT")->GetOfficialTime().IsSet());
  EXPECT_EQ(report.created, 5);
  // The match is the later line of bib 13, which finds MARTIN, a runner this same file has just
  // made. An import thus searches its own new runners too.
  EXPECT_EQ(report.matched, 1);
  EXPECT_EQ(report.refused, 2);  // neither name nor bib; the overlong line
  ASSERT_EQ(report.problems.size(), 3u);
  EXPECT_EQ(report.problems[0], "Line 10 is longer than 2048 characters: not read");
  EXPECT_NE(report.problems[1].find("Line 8"), std::string::npos);
  EXPECT_NE(report.problems[2].find("12:3x"), std::string::npos);

  LynxImportReport again;
  ASSERT_TRUE(m_doc.ImportLynxResultFile(Fixture("lynx-heat.lif"), again));
  EXPECT_EQ(again.created, 0);
  // The five runners made before plus the lane-only line make six matches, and the list still
  // holds five runners.
  EXPECT_EQ(again.matched, 6);
  EXPECT_EQ(m_doc.GetRunnerList().size(), 5u);
  EXPECT_EQ(raceTime("DURAND"), 65430);
}

TEST_F(PhotoFinishTest, CommandChoosesTheReaderByExtension) {
  const std::string copy = (testkit::DataDir() / "document" / "lynx-heat.lif").string();
  m_ui.QueueFile(copy, 1);  // the event filter was chosen: the extension decides
  m_doc.OnImportLynxFile();
  EXPECT_EQ(m_doc.GetRunnerList().size(), 5u);
  EXPECT_TRUE(m_doc.IsModified());
  // One import refreshes the list once, however many runners it brought.
  EXPECT_EQ(m_windows.refreshes.size(), 1u);
  // An empty answer stands for a dialog closed without a choice: the command returns without
  // another refresh.
  m_ui.QueueFile(std::nullopt);
  m_doc.OnImportLynxFile();
  EXPECT_EQ(m_windows.refreshes.size(), 1u);

  // A result file whose header has no event name imports nothing.
  testkit::TempDir dir;
  testkit::WriteFile(dir / "empty.LIF", "1,1,1,,,,\r\n1,5,1,A,B,,10.0\r\n");
  LynxImportReport report;
  // The return value says the file could be read, not that anything came of it. The header without
  // an event name is refused, and so is the entrant below it, which has no race to join: two
  // refusals and no new runner.
  ASSERT_TRUE(m_doc.ImportLynxResultFile((dir / "empty.LIF").string(), report));
  EXPECT_EQ(report.refused, 2);
  EXPECT_EQ(m_doc.GetRunnerList().size(), 5u);
}

TEST_F(PhotoFinishTest, EachRelayTeamLineIsARunnerOfItsOwn) {
  LynxImportReport first;
  ASSERT_TRUE(m_doc.ImportLynxEventFile(Fixture("lynx-relay-one-school.evt"), first));
  EXPECT_EQ(first.created, 3);
  ASSERT_EQ(m_doc.GetRunnerList().size(), 3u);
  std::vector<std::string> clubs;
  for (const auto& runner : m_doc.GetRunnerList()) {
    ASSERT_NE(runner->m_pTeam, nullptr);
    clubs.push_back(runner->m_pTeam->m_strName);
  }
  // The letter after the school's name is part of the club. If it were dropped, HUGO A and HUGO B
  // would be one club, and nothing here would keep the two teams apart. The comparison also fixes
  // the order of the runners as that of the lines.
  EXPECT_EQ(clubs, (std::vector<std::string>{"HUGO A", "HUGO B", "CURIE A"}));

  // Read again, each line finds the runner it made, team code included.
  LynxImportReport second;
  ASSERT_TRUE(m_doc.ImportLynxEventFile(Fixture("lynx-relay-one-school.evt"), second));
  EXPECT_EQ(second.created, 0);
  EXPECT_EQ(second.matched, 3);
  EXPECT_EQ(m_doc.GetRunnerList().size(), 3u);
  EXPECT_EQ(m_doc.GetRunnerList()[0]->m_pTeam->m_strName, "HUGO A");
  EXPECT_EQ(m_doc.GetRunnerList()[1]->m_pTeam->m_strName, "HUGO B");
}

TEST_F(PhotoFinishTest, ResultFileAfterItsEventFileStartsTheRaceAndTimesOnlyItsEntrants) {
  LynxImportReport events;
  ASSERT_TRUE(m_doc.ImportLynxEventFile(Fixture("lynx-heat-pair.evt"), events));
  ASSERT_EQ(m_doc.GetRaceList().size(), 2u);
  const CCourse& heat = *m_doc.GetRaceList()[0];
  const CCourse& tenKm = *m_doc.GetRaceList()[1];
  // Both checks set the scene: the import of results has to fill in the missing start and lift the
  // non-starter mark, so each must first be seen in its old state.
  EXPECT_FALSE(heat.HasStartTime());
  EXPECT_EQ(Named("ROUX")->m_bStarted, 0);

  LynxImportReport results;
  ASSERT_TRUE(m_doc.ImportLynxResultFile(Fixture("lynx-heat-pair.lif"), results));
  CChrono start;
  start.SetToStartOfToday();
  CChrono ofDay;
  ofDay.SetTime(10, 0, 0, 0);
  EXPECT_EQ(heat.m_startTime, start + ofDay) << "the race made from the event file takes the heat's start";
  auto raceTime = [&](const char* last) {
    // The start is read through the reference at the time of the call, so the lambda uses the
    // value the result import has set.
    return (Named(last)->GetOfficialTime() - heat.m_startTime).GetSignedMilliseconds();
  };
  EXPECT_EQ(raceTime("DURAND"), 10520);
  EXPECT_EQ(raceTime("ROUX"), 11400);
  EXPECT_EQ(Named("ROUX")->m_bStarted, 1) << "a time ends the non-starter mark";
  EXPECT_EQ(raceTime("MARTIN"), 11750) << "the lane-only line of an entrant of the heat";
  // The bib of the lane-only line belongs to a runner of another race: reported, left alone.
  EXPECT_EQ(Named("LOIN")->m_pCourse, &tenKm);
  EXPECT_FALSE(Named("LOIN")->GetOfficialTime().IsSet());
  // The file's four entrant lines split into three matches and one refusal; none of them may
  // create a runner, not even the one whose bib belongs to another race.
  EXPECT_EQ(results.matched, 3);
  EXPECT_EQ(results.created, 0);
  EXPECT_EQ(results.refused, 1);
  ASSERT_EQ(results.problems.size(), 1u);
  EXPECT_NE(results.problems[0].find("Line 5: bib 7"), std::string::npos) << results.problems[0];
  EXPECT_NE(results.problems[0].find("10 km"), std::string::npos);
  EXPECT_EQ(m_doc.GetRaceList().size(), 2u);
}

TEST_F(PhotoFinishTest, RaceWithItsOwnStartKeepsItAndTheReportSaysSo) {
  LynxImportReport events;
  ASSERT_TRUE(m_doc.ImportLynxEventFile(Fixture("lynx-heat-pair.evt"), events));
  CCourse& heat = *m_doc.GetRaceList()[0];
  CChrono own;
  own.SetToStartOfToday();
  CChrono ofDay;
  ofDay.SetTime(9, 30, 0, 0);
  own = own + ofDay;
  // Half an hour before the 10:00 the result file names, so keeping the start and taking the
  // file's cannot be confused.
  heat.m_startTime = own;
  LynxImportReport results;
  ASSERT_TRUE(m_doc.ImportLynxResultFile(Fixture("lynx-heat-pair.lif"), results));
  EXPECT_EQ(heat.m_startTime, own);
  // The time is counted from the start that was kept: 9:30 plus 10.52 s. Had it been counted from
  // the file's 10:00, the runner's race time would have grown by thirty minutes.
  EXPECT_EQ((Named("DURAND")->GetOfficialTime() - own).GetSignedMilliseconds(), 10520);
  // The start that was kept adds one problem, placed first, to the one this file gives for the bib
  // of another race.
  ASSERT_EQ(results.problems.size(), 2u);
  EXPECT_NE(results.problems[0].find("Race 100m keeps its start"), std::string::npos)
      << results.problems[0];
}

// In the users' zone the heat's start is the time of day the timekeepers' clocks showed, also
// when the clocks changed between the heat and its import: a heat of the night imported at noon
// on the day summer time begins or ends, for a race the file makes and for one its event file
// made. A result file names a heat already run: an evening heat read the next morning, or the
// night after, started the evening before, never in the hours ahead.
TEST_F(PhotoFinishTest, HeatStartIsTheTimeTheClocksShowedInTheParisZone) {
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  testkit::TempDir dir;
  struct Case {
    int importHour;  // at hh:05
    const char* start;
    int dayShift;  // the heat's day from the day of the import
  };
  // The hour of import decides the day. At 01:05 a start of 10:00 would lie almost nine hours
  // ahead, so it belongs to the day before. At 10:05 a start of 10:30 is only 25 minutes ahead,
  // which passes for a difference between clocks, so it stays on the same day.
  const Case kCases[] = {
      {12, "01:30:00", 0},  // the night's heat read at noon
      {8, "20:00:00", -1},  // the evening heat read next morning
      {1, "10:00:00", -1},  // yesterday's morning heat read in the night
      {10, "10:30:00", 0},  // a photo-finish clock a little ahead of this computer's
  };
  // These days are where a fixed offset goes wrong. When summer time begins, Paris is one hour
  // ahead of UTC at 01:30 and two at noon; a start worked out with noon's offset would show as
  // 00:30.
  for (const testkit::ZoneDay& d : testkit::kParisZoneDays) {
    for (const bool withEvents : {false, true}) {
      for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(d.why) + (withEvents ? ", after the event file" : "") +
                     ", imported at " + std::to_string(c.importHour) + ":05, the heat at " +
                     c.start);
        m_clock.Clock().Set(testkit::LocalInstant(2026, d.month, d.day, c.importHour, 5));
        // A fresh document for each combination: a race left by an earlier one would already have
        // its start and would keep it.
        CRimboDoc doc;
        LynxImportReport events;
        if (withEvents) {
          ASSERT_TRUE(doc.ImportLynxEventFile(Fixture("lynx-heat-pair.evt"), events));
        }
        // The start is the header's last field, after the distance. Name and distance are those of
        // the event file's first race, so with events read first the line fills that race instead
        // of making one.
        testkit::WriteFile(dir / "night.lif", "1,1,1,100m,,,,,,0.1," + std::string(c.start) +
                                                  "\r\n1,12,1,DURAND,Luc,ASA,10.52\r\n");
        LynxImportReport results;
        ASSERT_TRUE(doc.ImportLynxResultFile((dir / "night.lif").string(), results));
        ASSERT_FALSE(doc.GetRaceList().empty());
        const CChrono& heatStart = doc.GetRaceList()[0]->m_startTime;
        EXPECT_EQ(heatStart.FormatClockTime(), c.start);
        char date[16];
        // The shift is applied to the day number alone, with no step back into the previous month,
        // so the table's days must not be the first of a month.
        std::snprintf(date, sizeof date, "2026%02d%02d", d.month, d.day + c.dayShift);
        EXPECT_EQ(heatStart.FormatDateYYYYMMDD(), date);
        // The start may be ahead of the set clock by one hour at most, which leaves room for the
        // 10:30 heat read at 10:05.
        EXPECT_LE(heatStart.GetSecondsField(), CClockReading::Now().Get().GetSecondsField() + 3600)
            << "a heat already run";
      }
    }
  }
}

// A result file's heat starts on the day of the file's last change: the evening's heat read the
// next evening, before the hour it was run, started the evening before, for a race the file makes
// and for one its event file made. A file whose time is ahead of this computer's clock is read
// as of now.
TEST_F(PhotoFinishTest, HeatStartIsOnTheDayOfTheFilesLastChange) {
  const testkit::ScopedTimeZone paris(testkit::kParisTimeZone);
  testkit::TempDir dir;
  struct Case {
    const char* why;
    int changedDay;  // of May 2026, at 21:40
    int importHour;  // on 13 May, at hh:05
    const char* date;
  };
  // The second row is the telling one. At 20:05 a start of 21:00 is 55 minutes ahead, close enough
  // to be taken for today if only the clock were asked; the file's change on the 12th is what puts
  // it on the day before. In the third row that same 55 minutes is accepted, because the file's
  // date of the 14th is set aside.
  const Case kCases[] = {
      {"the evening's file read the next evening", 12, 18, "20260512"},
      {"the evening's file read the next evening, an hour before the heat's time", 12, 20,
       "20260512"},
      {"a file changed ahead of this computer's clock: read as of now", 14, 20, "20260513"},
  };
  for (const bool withEvents : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.why) + (withEvents ? ", after the event file" : ""));
      m_clock.Clock().Set(testkit::LocalInstant(2026, 5, 13, c.importHour, 5));
      CRimboDoc doc;
      LynxImportReport events;
      if (withEvents) {
        ASSERT_TRUE(doc.ImportLynxEventFile(Fixture("lynx-heat-pair.evt"), events));
      }
      const std::filesystem::path file = dir / "evening.lif";
      testkit::WriteFile(file, "1,1,1,100m,,,,,,0.1,21:00:00\r\n1,12,1,DURAND,Luc,ASA,10.52\r\n");
      const auto changed = std::chrono::system_clock::to_time_t(
          testkit::LocalInstant(2026, 5, c.changedDay, 21, 40));
      // The pair is access time, then modification time. It has to be set after the file is
      // written, since writing would replace the modification time.
      const timespec times[2] = {{changed, 0}, {changed, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
      LynxImportReport results;
      ASSERT_TRUE(doc.ImportLynxResultFile(file.string(), results));
      ASSERT_FALSE(doc.GetRaceList().empty());
      const CChrono& heatStart = doc.GetRaceList()[0]->m_startTime;
      EXPECT_EQ(heatStart.FormatClockTime(), "21:00:00");
      EXPECT_EQ(heatStart.FormatDateYYYYMMDD(), c.date);
    }
  }
}

TEST_F(PhotoFinishTest, RaceWithoutAnyStartIsReported) {
  LynxImportReport events;
  ASSERT_TRUE(m_doc.ImportLynxEventFile(Fixture("lynx-heat-pair.evt"), events));
  testkit::TempDir dir;
  // The header stops at the distance, and the event file gave no start either. The runner is still
  // matched; the missing start is only reported.
  testkit::WriteFile(dir / "no-start.lif", "1,1,1,100m,,,,,,0.1\r\n1,12,1,DURAND,Luc,ASA,10.52\r\n");
  LynxImportReport results;
  ASSERT_TRUE(m_doc.ImportLynxResultFile((dir / "no-start.lif").string(), results));
  EXPECT_EQ(results.matched, 1);
  ASSERT_EQ(results.problems.size(), 1u);
  EXPECT_NE(results.problems[0].find("Race 100m has no start"), std::string::npos)
      << results.problems[0];
}

TEST_F(PhotoFinishTest, ByteOrderMarkAndLoneQuotesLoseNothing) {
  LynxImportReport bom;
  ASSERT_TRUE(m_doc.ImportLynxEventFile(Fixture("lynx-utf8-bom.evt"), bom));
  EXPECT_EQ(bom.refused, 0);
  EXPECT_TRUE(bom.problems.empty());
  ASSERT_EQ(m_doc.GetRaceList().size(), 1u);
  EXPECT_EQ(m_doc.GetRaceList()[0]->m_strName, "100m Dames");
  ASSERT_NE(Named("DUPRÉ"), nullptr) << "UTF-8 names read in the program's code page";
  EXPECT_EQ(Named("DUPRÉ")->m_strFirstName, "Hélène");
  EXPECT_NE(Named("BLANC"), nullptr);

  LynxImportReport quote;
  ASSERT_TRUE(m_doc.ImportLynxEventFile(Fixture("lynx-lone-quote.evt"), quote));
  // The quote in the name has no partner, so it stays as a letter. The first name, club, time and
  // license checked next show that the commas behind it still separated fields.
  CRunner* oneil = Named("O\"NEIL");
  ASSERT_NE(oneil, nullptr);
  EXPECT_EQ(oneil->m_strFirstName, "Sean");
  ASSERT_NE(oneil->m_pTeam, nullptr);
  EXPECT_EQ(oneil->m_pTeam->m_strName, "ASA");
  EXPECT_EQ(oneil->GetOfficialTime().GetSignedMilliseconds(), 12500);
  EXPECT_EQ(oneil->Details().m_strLicense, "L31");
  ASSERT_NE(Named("KELLY"), nullptr);
  EXPECT_EQ(Named("KELLY")->m_pTeam->m_strName, "Club, du Lac");
}

TEST(PhotoFinishFields, QuoteThatNeverClosesIsACharacter) {
  EXPECT_EQ(SplitLynxLine(",1,O\"NEIL,Sean"),
            (std::vector<std::string>{"", "1", "O\"NEIL", "Sean"}));
  // The opening quote finds no partner before the end of the line, so it is kept as text and the
  // comma after it splits: three fields, not two.
  EXPECT_EQ(SplitLynxLine("a,\"b,c"), (std::vector<std::string>{"a", "\"b", "c"}))
      << "the fields after it stay in place";
  EXPECT_EQ(SplitLynxLine("a,\"b,c\",d"), (std::vector<std::string>{"a", "b,c", "d"}))
      << "a quote that closes still holds its commas";
}

TEST_F(PhotoFinishTest, ResultFileWithoutAUsableLineCreatesNothing) {
  LynxImportReport report;
  ASSERT_TRUE(m_doc.ImportLynxResultFile(Fixture("lynx-nothing-usable.lif"), report));
  EXPECT_TRUE(m_doc.GetRaceList().empty());
  EXPECT_TRUE(m_doc.GetRunnerList().empty());
  // The race is not made from the header alone but only once a line can be used, so a useless file
  // leaves no empty race in the list or the selector.
  EXPECT_EQ(report.racesCreated, 0);
  EXPECT_EQ(report.refused, 1);
  EXPECT_TRUE(m_windows.selectorItems.empty());
}

TEST_F(PhotoFinishTest, ClubNamesAreTheOnesTheFileKeeps) {
  testkit::TempDir dir;
  testkit::WriteFile(dir / "clubs.evt",
                     "1,1,1,100m,,,,,,0.1\r\n,1,1,A,a,AC\\Sud\r\n,2,2,B,b,AC Sud\r\n"
                     ",3,3,C,c,<NoTeam>\r\n");
  LynxImportReport report;
  ASSERT_TRUE(m_doc.ImportLynxEventFile((dir / "clubs.evt").string(), report));
  ASSERT_EQ(m_doc.GetTeamList().size(), 1u);
  EXPECT_EQ(m_doc.GetTeamList()[0]->m_strName, "AC Sud");
  // Compares pointers, not names: both runners must share the one CTeam object.
  EXPECT_EQ(Named("A")->m_pTeam, Named("B")->m_pTeam);
  EXPECT_EQ(Named("C")->m_pTeam, nullptr);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_NE(report.problems[0].find("Line 4"), std::string::npos) << report.problems[0];
  EXPECT_EQ(report.clubsCreated, 1);
}

}  // namespace

namespace {

// A photo-finish that numbers its entrants from 1 meets a hand-timed race already numbered from 1.
class PhotoFinishBibsTest : public PhotoFinishTest {
 protected:
  // The base constructor has already set up the document. The hand-timed race is added first, so
  // it stands at index 0 and a race made by an import comes at index 1.
  PhotoFinishBibsTest() {
    m_doc.GetCourseList().push_back(std::make_unique<CCourse>());
    m_handTimed = m_doc.GetCourseList().back().get();
    m_handTimed->m_strName = "10 km";
    // Deduction turns both names into const char*, so the two pairs have one type although the
    // literals differ in length; the braced list needs that.
    for (const auto& [bib, last] : {std::pair{1, "UN"}, std::pair{2, "DEUX"}}) {
      m_doc.AddRunner(std::make_unique<CRunner>());
      m_doc.GetRunnerList().back()->m_nBib = bib;
      m_doc.GetRunnerList().back()->m_strLastName = last;
      m_doc.GetRunnerList().back()->m_pCourse = m_handTimed;
    }
  }
  // Every bib worn twice in the competition.
  std::vector<int32_t> BibsWornTwice() const {
    // Bib 0 means no bib and is left out, or any two runners without one would count as a clash.
    // The map gives the result in rising order, with each bib listed once however many wear it.
    std::map<int32_t, int> count;
    for (const auto& runner : m_doc.GetRunnerList())
      if (runner->m_nBib != 0) ++count[runner->m_nBib];
    std::vector<int32_t> twice;
    for (const auto& [bib, n] : count)
      if (n > 1) twice.push_back(bib);
    return twice;
  }
  // Looks for the text anywhere in any of the problems, so a test does not depend on their order
  // or on the rest of the wording.
  static bool Mentions(const std::vector<std::string>& problems, const std::string& text) {
    for (const std::string& problem : problems)
      if (problem.find(text) != std::string::npos) return true;
    return false;
  }

  // Points into the document, which owns the race; the tests use it to see that an import left the
  // hand-timed runners in their race.
  CCourse* m_handTimed = nullptr;
};

TEST_F(PhotoFinishBibsTest, NewEntrantsNeverTakeABibWornInTheCompetition) {
  LynxImportReport report;
  ASSERT_TRUE(m_doc.ImportLynxEventFile(Fixture("lynx-bibs-worn.evt"), report));
  EXPECT_EQ(report.created, 5);
  struct Case {
    const char* last;
    int32_t bib;
    const char* why;
  };
  // A bib of 0 is the expected outcome for a runner whose number was taken or invalid. Bibs are
  // compared across the whole competition, not just the heat, and also with runners the same file
  // has just made.
  const Case kCases[] = {
      {"DURAND", 0, "bib 1 is the hand-timed UN's"},
      {"MARTIN", 0, "bib 2 is the hand-timed DEUX's"},
      {"PETIT", 30, "a bib nobody wears is kept"},
      {"GRAND", 0, "bib 30 went to PETIT two lines above"},
      {"NEGRE", 0, "-4 is no bib"},
      {"UN", 1, "the hand-timed runners keep theirs"},
      {"DEUX", 2, "the hand-timed runners keep theirs"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    ASSERT_NE(Named(c.last), nullptr);
    EXPECT_EQ(Named(c.last)->m_nBib, c.bib);
  }
  EXPECT_EQ(BibsWornTwice(), std::vector<int32_t>{});
  // Each runner left without the line's bib is told, with the line and the wearer.
  ASSERT_EQ(report.problems.size(), 4u);
  EXPECT_TRUE(Mentions(report.problems, "Line 3: bib 1 is worn by UN")) << report.problems[0];
  EXPECT_TRUE(Mentions(report.problems, "of race 10 km: runner DURAND Luc created without a bib"));
  EXPECT_TRUE(Mentions(report.problems, "Line 4: bib 2 is worn by DEUX"));
  EXPECT_TRUE(Mentions(report.problems, "Line 6: bib 30 is worn by PETIT"));
  EXPECT_TRUE(Mentions(report.problems, "Line 7: bib -4 is no bib"));

  // Read again, every line finds the runner it made, with or without its bib.
  LynxImportReport again;
  // Three of the runners wear no bib now, and DURAND's line names one that belongs to UN. The
  // lines must therefore be matched by more than their bib, or they would create doubles or land
  // on the wrong runner.
  ASSERT_TRUE(m_doc.ImportLynxEventFile(Fixture("lynx-bibs-worn.evt"), again));
  EXPECT_EQ(again.created, 0);
  EXPECT_EQ(again.matched, 5);
  EXPECT_EQ(m_doc.GetRunnerList().size(), 7u);

  // The heat's result: DURAND found under no bib, the new runners numbered as the event ones.
  LynxImportReport results;
  ASSERT_TRUE(m_doc.ImportLynxResultFile(Fixture("lynx-bibs-worn.lif"), results));
  EXPECT_EQ(results.matched, 1);
  EXPECT_EQ(results.created, 2);
  // Index 1 is the race the event file made; the hand-timed one stays at 0.
  const CCourse& heat = *m_doc.GetRaceList()[1];
  EXPECT_EQ((Named("DURAND")->GetOfficialTime() - heat.m_startTime).GetSignedMilliseconds(),
            10520);
  EXPECT_EQ(Named("NOUVEAU")->m_nBib, 7);
  EXPECT_EQ(Named("AUTRE")->m_nBib, 0);
  EXPECT_EQ(Named("AUTRE")->m_pCourse, &heat);
  EXPECT_TRUE(Mentions(results.problems, "Line 4: bib 2 is worn by DEUX"));
  EXPECT_EQ(Named("UN")->m_pCourse, m_handTimed);
  EXPECT_FALSE(Named("UN")->GetOfficialTime().IsSet()) << "the hand-timed runner is left alone";
  EXPECT_EQ(BibsWornTwice(), std::vector<int32_t>{});
}

// A lane-only result file brings no runner: the status line says so, and the competition is
// neither changed nor marked changed.
TEST_F(PhotoFinishBibsTest, ImportThatTookNothingSaysSoInTheStatusLine) {
  m_ui.QueueFile(Fixture("lynx-lane-only.lif"), 2);
  m_doc.OnImportLynxFile();
  EXPECT_EQ(m_doc.GetRunnerList().size(), 2u);
  // The refused file has not even made a race: only the hand-timed one is there.
  EXPECT_EQ(m_doc.GetRaceList().size(), 1u);
  EXPECT_FALSE(m_doc.IsModified());
  EXPECT_TRUE(m_windows.refreshes.empty());
  // Stops the test if there is no status, since calling back() on an empty list is undefined. The
  // message holds the bare file name, not its path.
  ASSERT_FALSE(m_windows.statuses.empty());
  EXPECT_EQ(m_windows.statuses.back(),
            "Photo-finish file lynx-lane-only.lif: nothing imported (3 lines refused)");

  // A file that brings runners ends as before: the list refreshed, the competition changed.
  m_ui.QueueFile(Fixture("lynx-bibs-worn.evt"), 1);
  m_doc.OnImportLynxFile();
  // The two hand-timed runners plus the five the event file brings.
  EXPECT_EQ(m_doc.GetRunnerList().size(), 7u);
  EXPECT_TRUE(m_doc.IsModified());
  EXPECT_EQ(m_windows.refreshes.size(), 1u);
}

}  // namespace
