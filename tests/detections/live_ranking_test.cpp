/*
 * Stores runner passings in a competition and checks what the live ranking says about them: the
 * reply line, the broadcast podium or runner line, the alerts, and how often a ranking is made
 * afresh. Most tests go through the fixture's Arrive, which accepts a detection, recomputes the
 * runner and ranks him, collecting the output in lists. Results are compared with hand-worked
 * orders, with a full ranking made on copies, or with lines read from a real result server over
 * loopback. The display options and the ranking cache are globals, so each test sets the modes it
 * needs after SetUp and before its first detection.
 */
#include "detections/live_ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "command_fixture.h"
#include "detection_fixture.h"
#include "detections/doc_detection_commands.h"
#include "detections/result_lines.h"
#include "detections/result_server.h"
#include "model/runner_sort.h"
#include "operations/detection_exports.h"
#include "model/detection_status.h"
#include "platform/files.h"
#include "platform/sockets.h"
#include "services/doc_locker.h"
#include "services/res_strings.h"
#include "model/category_table.h"
#include "detections/loopback_client.h"
#include "ui/headless/headless_backend.h"
#include "ui/services.h"

namespace {

using namespace detection_test;
using namespace std::chrono_literals;

class LiveRankingTest : public DetectionFixture {
 protected:
  // These options are globals that the tests change, so they are put back to a known state here.
  // Podiums hold three places in plain mode and two in the plus mode. The broadcast mode itself,
  // g_wBDDFlags, is left to each test or derived fixture.
  void SetUp() override {
    DetectionFixture::SetUp();
    g_bRoundTimes = false;
    g_bMaskRGPDRunners = false;
    g_wBDTFlags = 2;
    g_nMaxBroadcastPodium = 3;
    g_nMaxBroadcastPodiumPlus = 2;
    m_race = &AddRace("10 km", {"S:S", "I:I", "A:A"});
  }

  // Stores the passage as the push would, holding the competition as it does, then ranks it
  // live; the reply line.
  std::string Arrive(CRunner& runner, const CChrono& time, const char* detector = "A") {
    CDocLocker lock("PushDetection");
    CDozResultItem item = Detection(runner.m_nBib, detector, time);
    int32_t passings = 0;
    CRunner* who = nullptr;
    CChrono raceTime;
    // Accepting fills in the pass number that the ranking needs below. The helper expects a new
    // time, so it does not suit a detection that should be refused or treated as a repeat.
    const int32_t code = m_doc.AcceptDetection(item, who, passings, raceTime, m_context);
    EXPECT_EQ(code, IR_RUNNER_NEW_TIME);
    // The passing is already stored here, so the recomputed results include it. Ranking before
    // this step would work from the runner's earlier results.
    runner.RecomputeResults();
    std::string reply;
    RankDetectionLive(m_doc, runner, item, passings, code, reply,
                      [this](std::string_view line) { m_lines.emplace_back(line); },
                      [this](const std::string& title, const std::string& text) {
                        m_alerts.emplace_back(title, text);
                      });
    return reply;
  }

  // Points into the document. A test that empties the document must set it again before using it.
  CCourse* m_race = nullptr;
  // Lines and alerts pile up over successive calls of Arrive, so a test that counts those of one
  // detection clears the list first.
  std::vector<std::string> m_lines;
  std::vector<std::pair<std::string, std::string>> m_alerts;
};

// The gun is at 9:00, so an arrival at 9:45 is a race time of 0:45:00. The arrivals come as 40,
// 41, 39 and 45 minutes: the third goes in front of the two before it, and the fourth is ranked 4
// in the reply though the podium stops at three.
TEST_F(LiveRankingTest, PodiumModeRanksOnceAndInsertsLaterArrivals) {
  g_wBDDFlags = 2;
  CRunner& a = AddRunner(1, m_race, "ALPHA");
  CRunner& b = AddRunner(2, m_race, "BRAVO");
  CRunner& c = AddRunner(3, m_race, "CHARLIE");
  CRunner& d = AddRunner(4, m_race, "DELTA");
  Arrive(b, Hms(9, 40, 0));
  // The three advances add up to 9 s, which keeps the ranking under the 10 s age at which
  // CacheRanksAgainWhenNeeded expects a new one. Longer steps would change the count checked
  // below.
  m_clock.Clock().Advance(3s);
  Arrive(a, Hms(9, 41, 0));
  m_clock.Clock().Advance(3s);
  Arrive(c, Hms(9, 39, 0));
  m_clock.Clock().Advance(3s);
  const std::string reply = Arrive(d, Hms(9, 45, 0));
  EXPECT_EQ(GetPodiumRankingCache().m_nRankings, 1) << "one ranking, the others inserted";
  ASSERT_EQ(m_lines.size(), 4u);
  for (const std::string& line : m_lines) EXPECT_EQ(line.substr(0, 8), "[PODIUM]");
  EXPECT_EQ(PodiumBibs(m_lines[0]), (std::vector<int32_t>{2}));
  EXPECT_EQ(PodiumBibs(m_lines[1]), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(PodiumBibs(m_lines[2]), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(PodiumBibs(m_lines[3]), (std::vector<int32_t>{3, 2, 1})) << "three places only";
  const auto fields = Fields(reply);
  // Fatal on purpose: the fields are read by index just after, and a short reply would be read out
  // of bounds.
  ASSERT_GT(fields.size(), kFieldStatus);
  EXPECT_EQ(fields[kFieldBib], "4");
  EXPECT_EQ(fields[kFieldGeneralRank], "4");
  EXPECT_EQ(fields[kFieldTime], Hms(0, 45, 0).Format());
  EXPECT_EQ(d.m_wGeneralRank, 0) << "the competition's runners are ranked by the view, later";
}

TEST_F(LiveRankingTest, PodiumPlusEndsWithTheDetectedRunner) {
  g_wBDDFlags = 4;
  CRunner& a = AddRunner(1, m_race);
  CRunner& b = AddRunner(2, m_race);
  CRunner& c = AddRunner(3, m_race);
  Arrive(a, Hms(9, 40, 0));
  Arrive(b, Hms(9, 41, 0));
  Arrive(c, Hms(9, 42, 0));
  ASSERT_EQ(m_lines.size(), 3u);
  const std::string& last = m_lines.back();
  EXPECT_EQ(last.substr(0, 9), "[PODIUM+]");
  EXPECT_EQ(PodiumBibs(last), (std::vector<int32_t>{1, 2, 3})) << "two places, then the runner";
  // The text after the last separator is the record of the runner just detected, which follows the
  // two podium places. His rank there is his real one, 3.
  const auto entry = Fields(last.substr(last.rfind("§") + 1));
  EXPECT_EQ(entry[kFieldGeneralRank], "3");
}

// Each block changes one condition and reads the running count of full rankings: 1 after two
// arrivals at A, 2 once the ranking is 11 s old, 3 at another detector, still 3 for a runner who
// can be inserted, 4 for one already listed, 5 after the race's change stamp moves. The counts
// build on each other, so the blocks cannot be reordered.
TEST_F(LiveRankingTest, CacheRanksAgainWhenNeeded) {
  g_wBDDFlags = 2;
  m_race->GetDetector(2).m_nMaxPassings = 2;
  CRunner& a = AddRunner(1, m_race);
  CRunner& b = AddRunner(2, m_race);
  Arrive(a, Hms(9, 40, 0));
  Arrive(b, Hms(9, 41, 0));
  EXPECT_EQ(GetPodiumRankingCache().m_nRankings, 1);
  m_clock.Clock().Advance(11s);
  AddRunner(3, m_race);
  Arrive(*m_doc.GetRunnerList()[2], Hms(9, 42, 0));
  EXPECT_EQ(GetPodiumRankingCache().m_nRankings, 2) << "older than 10 s";
  Arrive(*m_doc.GetRunnerList()[2], Hms(9, 45, 0), "I");
  EXPECT_EQ(GetPodiumRankingCache().m_nRankings, 3) << "another detector";
  CRunner& d = AddRunner(4, m_race);
  Arrive(d, Hms(9, 30, 0), "I");
  EXPECT_EQ(GetPodiumRankingCache().m_nRankings, 3) << "same point, a runner not in the list";
  Arrive(a, Hms(9, 35, 0), "I");
  EXPECT_EQ(GetPodiumRankingCache().m_nRankings, 4) << "a runner already in the list";
  m_race->m_dwChangeStamp += 1;
  Arrive(b, Hms(9, 31, 0), "I");
  EXPECT_EQ(GetPodiumRankingCache().m_nRankings, 5) << "the race was edited";
}

TEST_F(LiveRankingTest, AnotherCompetitionIsNeverTakenForTheCachedOne) {
  g_wBDDFlags = 2;
  Arrive(AddRunner(1, m_race), Hms(9, 40, 0));
  EXPECT_EQ(GetPodiumRankingCache().m_nRankings, 1);
  // Emptied and set up again within the same seconds: the new race often takes the old one's
  // place in memory, with the same change stamp.
  const CCourse* old = m_race;
  m_doc.DeleteAllObjects();
  m_race = &AddRace("10 km", {"S:S", "I:I", "A:A"});
  Arrive(AddRunner(2, m_race), Hms(9, 41, 0));
  EXPECT_EQ(GetPodiumRankingCache().m_nRankings, 2) << (m_race == old ? "same place" : "moved");
  ASSERT_EQ(m_lines.size(), 2u);
  EXPECT_EQ(PodiumBibs(m_lines[1]), (std::vector<int32_t>{2})) << "no runner of the old one";
}

TEST_F(LiveRankingTest, RunnerLineShowsBestLapWhenAsked) {
  g_wBDDFlags = 1;
  g_wBDTFlags = 16;
  CDozDetector& lap = m_race->GetDetector(1);
  lap.m_nMaxPassings = 5;
  CRunner& a = AddRunner(1, m_race);
  Arrive(a, Hms(9, 10, 0), "I");
  Arrive(a, Hms(9, 18, 0), "I");
  Arrive(a, Hms(9, 30, 0), "I");
  ASSERT_EQ(m_lines.size(), 3u);
  CChrono best;
  CChrono average;
  // The passings at 9:10, 9:18 and 9:30 make laps of 8 and 12 minutes. The expected value comes
  // from the runner's own lap computation, so the test checks that the line shows this time in
  // place of the time since the gun.
  a.GetBestLap("I", best, average);
  ASSERT_TRUE(best.IsSet());
  const auto fields = Fields(m_lines.back());
  EXPECT_EQ(fields[kFieldTime], best.Format());
  EXPECT_EQ(fields[kFieldPassings], "3");
  EXPECT_EQ(fields[kFieldDetector], "I");
}

TEST_F(LiveRankingTest, AlertsForPodiumPlacesAndWatchedBibs) {
  g_wBDDFlags = 2;
  g_strAlertPodium = "GENDER";
  CRunner& w1 = AddRunner(1, m_race, "UN", "Anne", 1);
  CRunner& w2 = AddRunner(2, m_race, "DEUX", "Marie", 1);
  CRunner& w3 = AddRunner(3, m_race, "TROIS", "Léa", 1);
  CRunner& w4 = AddRunner(4, m_race, "QUATRE", "Élise", 1);
  Arrive(w1, Hms(9, 40, 0));
  // Drops whatever the first arrival raised, so that the count below belongs to the second woman
  // alone.
  m_alerts.clear();
  Arrive(w2, Hms(9, 41, 0));
  ASSERT_EQ(m_alerts.size(), 1u);
  EXPECT_EQ(m_alerts[0].first, "10 km");
  EXPECT_EQ(m_alerts[0].second, "Arr. " + FormatOrdinal(2, 1) + " " + GetSexLabel(1) +
                                    " : Marie DEUX (#2)");
  Arrive(w3, Hms(9, 42, 0));
  m_alerts.clear();
  Arrive(w4, Hms(9, 43, 0));
  EXPECT_TRUE(m_alerts.empty()) << "fourth woman";

  // Podium alerts are switched off before the watched bibs are tried, so the single alert that
  // follows can come only from bib 9 being in the list. It is raised at the intermediate, without
  // waiting for the finish.
  g_strAlertPodium.clear();
  g_arrAlertNumbers = {5, 9};
  CRunner& watched = AddRunner(9, m_race, "NEUF", "Hugo");
  Arrive(watched, Hms(9, 20, 0), "I");
  ASSERT_EQ(m_alerts.size(), 1u);
  EXPECT_NE(m_alerts[0].second.find("#9 : Hugo NEUF"), std::string::npos) << m_alerts[0].second;
}

// Runner 1 is second at the intermediate (9:20 against 9:15) but first at the finish (9:50 against
// 9:55), so the two splits must give opposite orders. Runner 3 has no passing, which separates
// mode 0 from modes 1 and 2, and runner 4 belongs to another race and must not appear in any of
// the lists.
TEST_F(LiveRankingTest, RankAtSplitRanksCopiesAtTheSplit) {
  CRunner& a = AddRunner(1, m_race);
  CRunner& b = AddRunner(2, m_race);
  AddRunner(3, m_race);
  AddRunner(4, &AddRace("Autre", {"A:A"}));
  a.m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 20, 0), "I", 1));
  a.m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 50, 0), "A", 1));
  b.m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 15, 0), "I", 2));
  b.m_passings.push_back(std::make_unique<CIntermChrono>(Hms(9, 55, 0), "A", 2));

  struct Case {
    const char* why;
    int32_t mode;
    CIntermDesc split;
    std::vector<int32_t> bibs;
  };
  const Case kCases[] = {
      {"mode 1 at the finish", 1, CIntermDesc(), {1, 2}},
      {"mode 1 at the intermediate: another order", 1, CIntermDesc(-1, 1, 1, 1), {2, 1}},
      {"mode 0 keeps everybody of the race", 0, CIntermDesc(), {1, 2, 3}},
      {"mode 2 keeps those with a passing", 2, CIntermDesc(), {1, 2}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    CRunnerList runners;
    CCourseList races;
    EXPECT_EQ(m_doc.RankAtSplit(*m_race, c.mode, runners, races, c.split), 1);
    ASSERT_EQ(races.size(), 1u);
    EXPECT_EQ(races[0]->m_timedSection, c.split);
    std::vector<int32_t> bibs;
    for (const auto& copy : runners) {
      bibs.push_back(copy->m_nBib);
      // Each copy has to point at the copied race, which carries the requested split, and not at
      // the document's race, whose section stays as it was.
      EXPECT_EQ(copy->m_pCourse, races[0].get());
      EXPECT_NE(copy->m_pCopiedFrom, nullptr);
    }
    EXPECT_EQ(bibs, c.bibs);
    // A rank is checked in mode 1 alone; for the other modes the test looks just at who is kept
    // and in what order.
    if (c.mode == 1) {
      EXPECT_EQ(runners[0]->m_wGeneralRank, 1);
    }
  }
  EXPECT_EQ(m_race->m_timedSection, CIntermDesc()) << "the race itself is untouched";
  EXPECT_EQ(a.m_wGeneralRank, 0);

  // A split nobody reached: no runner, one race copy.
  CRunnerList runners;
  CCourseList races;
  // This split differs from the reached one above in its last number alone. The race copy is still
  // made, so callers can rely on races[0] even when the runner list is empty.
  m_doc.RankAtSplit(*m_race, 1, runners, races, CIntermDesc(-1, 1, 1, 2));
  EXPECT_TRUE(runners.empty());
  EXPECT_EQ(races.size(), 1u);
  // A race without detectors keeps its own section.
  CCourse& plain = AddRace("Sans", {});
  CRunnerList plainRunners;
  CCourseList plainRaces;
  m_doc.RankAtSplit(plain, 0, plainRunners, plainRaces, CIntermDesc(-1, 1, 1, 2));
  EXPECT_EQ(plainRaces[0]->m_timedSection, CIntermDesc());
}

// ---------------------------------------------------------------------------------------------
// The live ranking against a full ranking of the race: on every arrival the race's runners are
// ranked on copies, or the arrival appended to those copies and the three sorts run again, as
// they would be without the live ranking's shortcuts. Arrivals come out of time order, many at
// the same hundredth, with the same names, in several sexes and categories, some disqualified or
// stopped once ranked.

// A result line or podium text with each record's line number blanked: every line made counts.
std::string WithoutLineNumbers(std::string text) {
  // Empties what lies between the first two backslashes of each record, records being separated by
  // "§". For example "R\12\5§R\13\7" becomes "R\\5§R\\7". The backslashes stay, so the field
  // positions do not shift. The walk stops at the first record that has fewer than two of them and
  // leaves the rest of the text unchanged.
  for (size_t start = 0; start < text.size();) {
    const size_t first = text.find('\\', start);
    const size_t end = text.find("§", start);
    if (first == std::string::npos || (end != std::string::npos && first > end)) break;
    const size_t second = text.find('\\', first + 1);
    if (second == std::string::npos) break;
    text.erase(first + 1, second - first - 1);
    const size_t next = text.find("§", first);
    if (next == std::string::npos) break;
    start = next + 1;
  }
  return text;
}

// The ranking of one race made the long way.
class SortedReference {
 public:
  // The reply line of `runner`, just detected, and the podium text of `podium` places.
  std::pair<std::string, std::string> Arrive(CRimboDoc& doc, const CCourse& race, CRunner& runner,
                                             int32_t podium) {
    // The runner's passing must already be in the document, because a full ranking reads it from
    // there. One is made on the first call and whenever the runner already has a ranked copy,
    // since his new passing may change his place; otherwise his copy is appended and the list
    // sorted again.
    CRunner* copy = Find(runner.m_nBib);
    std::unique_ptr<CRunner> out;
    if (m_races.empty() || copy != nullptr) {
      m_ranked.clear();
      m_races.clear();
      doc.RankAtSplit(race, 1, m_ranked, m_races, CIntermDesc());
      // Clearing the list destroyed the copy found earlier, so it is looked up again. It can still
      // be null, when the full ranking did not keep this runner.
      copy = Find(runner.m_nBib);
    }
    if (copy == nullptr) {
      auto made = std::make_unique<CRunner>(true);
      made->CopyFrom(runner, true);
      // The copy is attached to the copied race before its results are recomputed, and the ranks
      // brought over from the original are cleared so that the sorts alone decide them.
      made->m_pCourse = m_races.front().get();
      made->ClearRanks();
      made->RecomputeResults();
      copy = made.get();
      // A runner without an official time still needs a reply line but must not take a place. His
      // copy is then held by `out`, which keeps `copy` valid until the line is built.
      if (made->HasOfficialTime()) {
        m_ranked.push_back(std::move(made));
        // Time comes last because the podium below is read from the front of the list and needs it
        // in general order.
        constexpr int32_t kKinds[] = {RunnerSortByCategory, RunnerSortBySex, RunnerSortByTime};
        ZelSortRunnersGeneral(m_races, m_ranked, kKinds);
      } else {
        out = std::move(made);
      }
    }
    // The runner-line mode writes the detector and pass of the detection, its first arrival.
    std::string reply = podium > 0 ? Line(*copy) : Line(*copy, false, "A", 1);
    std::string podiumText;
    for (int32_t i = 0; i < podium && i < static_cast<int32_t>(m_ranked.size()); ++i) {
      if (i > 0) podiumText += "§";
      // The first six characters of a single broadcast line are dropped, since in a podium the
      // records follow one common heading and are joined by "§".
      podiumText += Line(*m_ranked[static_cast<size_t>(i)], true).substr(6);
    }
    return {reply, podiumText};
  }

  const CRunnerList& Ranked() const { return m_ranked; }

 private:
  // The pointer stays good through a sort, which moves the owning pointers and not the runners,
  // but not through a clearing of the list.
  CRunner* Find(int32_t bib) const {
    for (const auto& copy : m_ranked)
      if (copy->m_nBib == bib) return copy.get();
    return nullptr;
  }
  static std::string Line(const CRunner& copy, bool broadcast = false,
                          std::string_view detector = {}, int32_t passings = 0) {
    // Without a detector given, the line describes the passing that closes the copy's own timed
    // section, so the name and the pass number are taken together.
    if (detector.empty()) {
      detector = copy.m_strEndPoint;
      passings = copy.m_nEndNumber;
    }
    std::string line;
    std::string reply;
    const double distance = copy.m_pCourse->GetDetectorDistance(detector, passings);
    BuildRunnerResultLine(true, copy, nullptr, detector, copy.GetRaceTimeText("??:??:??.??"),
                          IR_RUNNER_NEW_TIME, distance, passings, nullptr, &line, reply);
    return broadcast ? line : reply;
  }

  // The runner copies hold plain pointers to the race copies in m_races, so both lists are always
  // cleared and refilled together.
  CRunnerList m_ranked;
  CCourseList m_races;
};

TEST_F(LiveRankingTest, InsertedArrivalsRankAsAFullRankingWould) {
  struct Case {
    const char* why;
    uint16_t mode;
    int32_t podium;
  };
  const Case kCases[] = {{"podium", 2, 4}, {"podium and runner", 4, 3}, {"runner line", 1, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    // Each mode starts from an empty document and empty caches, so no ranking made for the
    // previous mode's race can be reused.
    m_doc.DeleteAllObjects();
    ResetLiveRankingCaches();
    m_lines.clear();
    g_wBDDFlags = c.mode;
    g_nMaxBroadcastPodium = c.podium;
    g_nMaxBroadcastPodiumPlus = c.podium;
    m_race = &AddRace("10 km", {"S:S", "I:I", "A:A"});
    m_race->GetDetector(1).m_nMaxPassings = 9;
    const char* const kNames[] = {"MARTIN", "Martin", "BERNARD", "ÉMILE"};
    // The fixed seed is set again for each mode, so all three get the same runners, the same
    // shuffled order and the same times, and a failure can be repeated.
    std::mt19937 random(77);
    std::vector<CRunner*> runners;
    for (int32_t bib = 1; bib <= 90; ++bib) {
      CRunner& runner = AddRunner(bib, m_race, kNames[random() % 4], bib % 5 == 0 ? "Léo" : "Leo",
                                  static_cast<uint16_t>(random() % 3));
      runner.m_wCategory = static_cast<uint16_t>(random() % 4);
      runners.push_back(&runner);
    }
    std::shuffle(runners.begin(), runners.end(), random);
    SortedReference reference;
    int32_t checked = 0;
    for (size_t i = 0; i < runners.size(); ++i) {
      CRunner& runner = *runners[i];
      SCOPED_TRACE("bib " + std::to_string(runner.m_nBib));
      // Eight arrival seconds for ninety runners, and a few hundredths between some.
      const CChrono time = Hms(9, 40, static_cast<int32_t>(random() % 8),
                               random() % 3 == 0 ? static_cast<int32_t>(random() % 2) * 10 : 0);
      // Eight seconds with 0 or 10 hundredths give at most 16 different times for 90 runners, so
      // ties are certain and the later sort criteria decide many places. The reference is called
      // after this, as it needs the stored passing.
      const std::string reply = Arrive(runner, time);
      const auto [expectedReply, expectedPodium] = reference.Arrive(m_doc, *m_race, runner, c.podium);
      EXPECT_EQ(WithoutLineNumbers(reply), WithoutLineNumbers(expectedReply));
      if (c.mode == 2) {
        EXPECT_EQ(WithoutLineNumbers(m_lines.back()),
                  WithoutLineNumbers("[PODIUM]" + expectedPodium));
      } else if (c.mode == 4) {
        // Only the beginning is compared: in this mode the detected runner's record may follow the
        // podium places, and the reference text does not contain it.
        const std::string podium = WithoutLineNumbers(m_lines.back());
        const std::string expected = WithoutLineNumbers("[PODIUM+]" + expectedPodium);
        EXPECT_EQ(podium.substr(0, expected.size()), expected);
      }
      ++checked;
      // Happens six times, at i = 14, 29 and so on to 89. At i = 14 runner 11 is disqualified,
      // runner 7 stopped, and runner 13 passes at I. Setting the flags announces nothing, so the
      // passing of an already ranked runner is what makes both sides rank afresh and drop the two.
      if (i % 15 == 14) {
        // Some ranked runners lose their place; a passing of one of them ranks afresh.
        runners[i - 3]->m_bDisqualified = 1;
        runners[i - 7]->m_bStopped = 1;
        CRunner& again = *runners[i - 1];
        m_clock.Clock().Advance(1s);
        Arrive(again, Hms(9, 20, static_cast<int32_t>(i % 60)), "I");
        reference.Arrive(m_doc, *m_race, again, c.podium);
      }
      if (c.podium == 0) continue;
      // The work copies behind the podium lines carry the same gaps as the sorted ones.
      const CRunnerList& kept = GetPodiumRankingCache().For(*m_race, CIntermDesc()).GetKeptCopies();
      // Place k is compared in both lists, for as many places as the live ranking kept copies of.
      for (size_t k = 0; k < kept.size(); ++k) {
        const CRunner& mine = *kept[k];
        const CRunner& sorted = *reference.Ranked()[k];
        EXPECT_EQ(mine.m_nBib, sorted.m_nBib);
        EXPECT_EQ(mine.m_gapToFirst, sorted.m_gapToFirst);
        EXPECT_EQ(mine.m_gapToPrevious, sorted.m_gapToPrevious);
        EXPECT_EQ(mine.m_gapToFirstOfSex, sorted.m_gapToFirstOfSex);
        EXPECT_EQ(mine.m_gapToFirstOfCategory, sorted.m_gapToFirstOfCategory);
        for (int r = 0; r < 3; ++r) EXPECT_EQ(mine.m_rankingResults[r], sorted.m_rankingResults[r]);
      }
    }
    EXPECT_EQ(checked, 90);
  }
}

// Every new arrival is one second faster than the last of its race, so it takes first place: bibs
// 105 and 205 lead at the end. Each round ends with the 5 km arrival and then the 10 km passing at
// I, which is why the last two lines belong to different races.
TEST_F(LiveRankingTest, InterleavedRacesKeepARankingEach) {
  g_wBDDFlags = 2;
  CCourse& other = AddRace("5 km", {"S:S", "A:A"});
  std::vector<int32_t> tenBibs;
  std::vector<int32_t> fiveBibs;
  for (int32_t i = 0; i < 6; ++i) {
    CRunner& ten = AddRunner(100 + i, m_race);
    CRunner& five = AddRunner(200 + i, &other);
    Arrive(ten, Hms(9, 40, 10 - i));
    Arrive(five, Hms(9, 30, 10 - i));
    Arrive(ten, Hms(9, 20, i), "I");
  }
  EXPECT_EQ(GetPodiumRankingCache().m_nRankings, 2 + 6)
      << "once a race, then once for each passing of a ranked runner";
  EXPECT_EQ(PodiumBibs(m_lines[m_lines.size() - 2]), (std::vector<int32_t>{205, 204, 203}));
  EXPECT_EQ(PodiumBibs(m_lines.back()), (std::vector<int32_t>{105, 104, 103}));
}

TEST_F(LiveRankingTest, TheLeastRecentlyUsedRankingGoesBeyondTheLimit) {
  g_wBDDFlags = 2;
  std::vector<CCourse*> races = {m_race};
  // Makes one race more than the cache can hold, so ranking the last one pushes out one earlier
  // ranking.
  while (races.size() <= CRMCache::kMaxContexts)
    races.push_back(&AddRace("Course " + std::to_string(races.size()), {"S:S", "A:A"}));
  for (size_t i = 0; i < races.size(); ++i) {
    // Gives each ranking its own moment of use, so that the first race's is clearly the oldest.
    m_clock.Clock().Advance(1ms);
    Arrive(AddRunner(static_cast<int32_t>(100 + i), races[i]), Hms(9, 40, 0));
  }
  const int32_t rankings = static_cast<int32_t>(races.size());
  EXPECT_EQ(GetPodiumRankingCache().m_nRankings, rankings);
  Arrive(AddRunner(500, races.back()), Hms(9, 39, 0));
  EXPECT_EQ(GetPodiumRankingCache().m_nRankings, rankings) << "the last race's ranking is kept";
  Arrive(AddRunner(501, races.front()), Hms(9, 39, 0));
  EXPECT_EQ(GetPodiumRankingCache().m_nRankings, rankings + 1) << "the first one's was dropped";
  // Dropping the ranking lost no passing: the new one finds bib 100 again in the document, behind
  // 501 who was a minute faster.
  EXPECT_EQ(PodiumBibs(m_lines.back()), (std::vector<int32_t>{501, 100}));
}

// ---------------------------------------------------------------------------------------------
// The runner line's "global distance": the passings of the whole race at the detector, and the
// distance they make, through every way the race's passings change.

class GlobalDistanceTest : public LiveRankingTest {
 protected:
  void SetUp() override {
    LiveRankingTest::SetUp();
    g_wBDDFlags = 1;
    g_bBroadcastGlobalDist = true;
    m_semi = &AddRace("Semi", {"S:S", "I:I", "A:A"});
    MakeLaps(*m_race);
    MakeLaps(*m_semi);
  }

  // Up to ten passings at I: 5 km at the first, 0.5 km a lap after it.
  static void MakeLaps(CCourse& race) {
    CDozDetector& lap = race.GetDetector(1);
    lap.m_nMaxPassings = 10;
    lap.m_otherDistances = {0.5};
  }

  // The passings count and the distance of the line a result monitor gets for `runner`'s
  // passing at I at 09:mm.
  std::pair<std::string, std::string> Lap(CRunner& runner, int32_t minute) {
    // Emptied first so that exactly one line is expected from this passing. When there is none, or
    // it is too short, a text in place of the count makes the comparison fail readably instead of
    // reading past the fields.
    m_lines.clear();
    Arrive(runner, Hms(9, minute, 0), "I");
    if (m_lines.size() != 1) return {"no line", ""};
    const auto fields = Fields(m_lines[0]);
    if (fields.size() <= kFieldDistance) return {"short line", m_lines[0]};
    return {fields[kFieldPassings], fields[kFieldDistance]};
  }

  static std::pair<std::string, std::string> Expected(int32_t passings) {
    char distance[32];
    // One passing gives 5.000, and three give 5.0 + 0.5 * 2 = 6.000.
    std::snprintf(distance, sizeof distance, "%.3f", 5.0 + 0.5 * (passings - 1));
    return {std::to_string(passings), distance};
  }

  CCourse* m_semi = nullptr;
};

TEST_F(GlobalDistanceTest, FollowsEveryChangeOfTheRacesPassings) {
  CRunner& first = AddRunner(1, m_race, "UN");
  CRunner& second = AddRunner(2, m_race, "DEUX");
  CRunner& third = AddRunner(3, m_race, "TROIS");
  CRunner& moved = AddRunner(4, m_semi, "QUATRE");
  CRunner& stays = AddRunner(5, m_semi, "CINQ");
  dettest::FakeView view;
  view.viewType = CItem::kRunner;
  struct Step {
    const char* why;
    std::function<void()> change;
    CRunner* detected;
    int32_t minute;
    int32_t passings;  // of the detected runner's race at I, his new one included
    bool counted;      // the runners read for it: a plain detection reads none
  };
  // The steps share one document and each count rests on those before. In the first race: 1, 2,
  // then 3 with a second lap; one deleted leaves 2, so the next makes 3; deleting the first runner
  // leaves 1, so 2; the moved runner brings 1, so 4. Those four are removed in the last step and
  // counting restarts at 1. No step after his deletion may use the first runner.
  const Step kSteps[] = {
      {"the race's first passing", {}, &first, 10, 1, true},
      {"another runner's", {}, &second, 11, 2, false},
      {"a runner of another race counts in his own", {}, &moved, 12, 1, true},
      {"the first runner's second lap", {}, &first, 20, 3, false},
      {"a passing deleted in the runner's detections window",
       [&] {
         m_doc.SetWindows(&view);
         view.selection = {&second};
         EXPECT_TRUE(RunRunnerDetectionsCommand(
             m_doc, [](const CRunner&, std::vector<CIntermChrono>& passings) {
               std::erase_if(passings, [](const CIntermChrono& p) { return p.m_strDetector == "I"; });
               return true;
             }));
         m_doc.SetWindows(&m_windows);
       },
       &third, 21, 3, true},
      {"a runner deleted with his two passings",
       [&] { EXPECT_TRUE(m_doc.DelObject(&first, false)); }, &third, 30, 2, true},
      {"a runner moved to the race brings his passing",
       [&] { m_doc.MoveRunnersToRace({&moved}, *m_race); }, &second, 31, 4, true},
      {"and takes it out of the race he left", {}, &stays, 32, 1, true},
      {"the next detection there", {}, &stays, 40, 2, false},
      {"the next after a re-ranking, which moves no passing",
       [&] { m_doc.ReRankAfterDetections(); }, &stays, 48, 3, false},
      {"the race's passings at I deleted from the race's detections menu",
       [&] { EXPECT_EQ(RemoveRacePassings(m_doc, m_race, "I"), 4); }, &third, 50, 1, true},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.why);
    // Steps that are a plain detection have an empty function, and calling one would throw.
    if (step.change) step.change();
    // Read after the change, so that just the walks caused by the detection itself are counted.
    const uint64_t walks = m_doc.GetRacePassingsWalks();
    EXPECT_EQ(Lap(*step.detected, step.minute), Expected(step.passings));
    EXPECT_EQ(m_doc.GetRacePassingsWalks() - walks, step.counted ? 1u : 0u);
  }
}

TEST_F(GlobalDistanceTest, ACompetitionOpenedAgainCountsThePassingsItHolds) {
  CRunner& first = AddRunner(1, m_race, "UN");
  CRunner& second = AddRunner(2, m_race, "DEUX");
  EXPECT_EQ(Lap(first, 10), Expected(1));
  EXPECT_EQ(Lap(second, 11), Expected(2));
  const std::string path = (m_root.Path() / "laps.zel").string();
  m_doc.m_strCompetitionName = "Tours de piste";
  ASSERT_TRUE(m_doc.SaveDocument(path, false));
  EXPECT_EQ(Lap(first, 20), Expected(3));
  EXPECT_EQ(Lap(second, 21), Expected(4));

  // Restarted on the file saved before the last two laps: they were never saved.
  ASSERT_TRUE(m_doc.OnOpenDocument(path));
  ASSERT_EQ(m_doc.GetRunnerList().size(), 2u);
  // Opening the file replaces the runners, so the earlier references are not used any more and the
  // runner is looked up by bib. The file holds two passings, so his next one makes three, not
  // five.
  CRunner* again = m_doc.FindRunnerWithBib(1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Lap(*again, 20), Expected(3));
}

// ---------------------------------------------------------------------------------------------
// A race day: 200 runners, start, two intermediates and arrival, pushed in time order to a
// result monitor.

using detection_test::WaitFor;
using Monitor = detection_test::LoopbackClient;

TEST_F(LiveRankingTest, RaceOfTwoHundredGivesTheIndependentRankingAndPodiums) {
  ui::headless::HeadlessBackend backend;
  ui::ScopedBackend scoped(backend);
  SetResultServerSuspended(false);
  // Port 0 lets the system choose a free one, which is then asked for.
  ASSERT_TRUE(StartResultServer(0));
  Monitor monitor(GetResultServerPort());
  // The server takes the connection on its own time; pushing before it counts the monitor could
  // lose the first podium lines.
  ASSERT_TRUE(WaitFor([] { return GetResultMonitorCount() == 1; }));

  g_wBDDFlags = 2;
  g_wBDTFlags = 2;
  m_doc.GetCourseList().clear();
  CCourse& race = AddRace("Semi", {"S:S", "I1:I", "I2:I", "A:A"});
  race.GetDetector(2).m_dFirstDistance = 14.0;

  struct Planned {
    int32_t bib;
    uint16_t sex;
    double seconds;  // arrival, from the gun
    bool arrives;
  };
  std::mt19937 random(2024);
  std::vector<Planned> planned;
  for (int32_t bib = 1; bib <= 200; ++bib) {
    // The thousandths keep two runners who draw the same second apart: bibs 7 and 12 get .007 and
    // .012. Arrivals run from 70 minutes to just over two hours after the gun, and about one
    // runner in twenty never arrives.
    const double seconds = 4200.0 + static_cast<double>(random() % 3600) + bib * 0.001;
    planned.push_back({bib, static_cast<uint16_t>(random() % 2), seconds, random() % 20 != 0});
    AddRunner(bib, &race, "COUREUR" + std::to_string(bib), "P", planned.back().sex);
  }
  struct Event {
    double at;
    int32_t bib;
    std::string detector;
  };
  std::vector<Event> events;
  for (const Planned& p : planned) {
    events.push_back({0.0, p.bib, "S"});
    events.push_back({p.seconds / 3.0, p.bib, "I1"});
    events.push_back({p.seconds * 2.0 / 3.0, p.bib, "I2"});
    if (p.arrives) events.push_back({p.seconds, p.bib, "A"});
  }
  // All the starts are at 0.0, and a stable sort keeps them in bib order.
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.at < b.at; });

  std::map<int32_t, double> arrived;  // bib -> time, so far
  // The independent ranking: the arrivals so far sorted by time, worked out without using any of
  // the document's ranks.
  const auto expectedOrder = [&] {
    std::vector<std::pair<double, int32_t>> order;
    for (const auto& [bib, time] : arrived) order.emplace_back(time, bib);
    std::sort(order.begin(), order.end());
    std::vector<int32_t> bibs;
    for (const auto& entry : order) bibs.push_back(entry.second);
    return bibs;
  };
  int32_t podiumLines = 0;
  for (const Event& e : events) {
    SCOPED_TRACE("bib " + std::to_string(e.bib) + " at " + e.detector);
    // Fifty events make 10 s, so the run goes past the age limit of a cached ranking many times
    // and mixes insertions with full rankings.
    m_clock.Clock().Advance(200ms);
    CChrono time;
    time.SetFromSeconds(9 * 3600 + e.at);
    CDozResultItem item = Detection(e.bib, e.detector, time);
    std::string reply;
    int32_t status = 0;
    ASSERT_EQ(m_doc.PushDetection(item, reply, status), 1);
    // Recorded before the order is worked out, since the reply and the podium already count this
    // arrival.
    if (e.detector == "A") arrived[e.bib] = e.at;
    const std::vector<int32_t> order = expectedOrder();
    if (e.detector == "S") {
      EXPECT_EQ(status, -20) << "start detections are not broadcast";
      continue;
    }
    EXPECT_EQ(status, -98);
    if (e.detector == "A") {
      const auto fields = Fields(reply);
      ASSERT_GT(fields.size(), kFieldStatus);
      const auto place = std::find(order.begin(), order.end(), e.bib) - order.begin() + 1;
      EXPECT_EQ(fields[kFieldGeneralRank], std::to_string(place));
      int32_t sexPlace = 0;
      for (const int32_t bib : order) {
        // Bibs were planned from 1 upwards without a gap, so bib n is at index n - 1. Counting
        // runners of the same sex up to and including this one gives his place among them.
        if (planned[static_cast<size_t>(bib - 1)].sex == planned[static_cast<size_t>(e.bib - 1)].sex)
          ++sexPlace;
        if (bib == e.bib) break;
      }
      EXPECT_EQ(fields[kFieldSexRank], std::to_string(sexPlace));
    }
    // Until someone has arrived the podium is empty and no line is sent, so waiting for one would
    // run into the time limit. The earliest possible arrival is at 4200 s, after all the passings
    // at I1. Later passings at I2 do send a podium.
    if (order.empty()) continue;
    const auto line = monitor.ReadLine();
    ASSERT_TRUE(line.has_value());
    ++podiumLines;
    // The podium is shorter than three while fewer runners have arrived.
    const std::vector<int32_t> top(order.begin(), order.begin() + std::min<size_t>(3, order.size()));
    EXPECT_EQ(PodiumBibs(*line), top) << *line;
  }
  EXPECT_GT(podiumLines, 200);
  EXPECT_FALSE(monitor.ReadLine(50ms).has_value()) << "nothing more was sent";

  // The view's re-ranking gives the same final order.
  m_doc.RecomputeRunnerRanks();
  const std::vector<int32_t> order = expectedOrder();
  for (const auto& runner : m_doc.GetRunnerList()) {
    const auto it = std::find(order.begin(), order.end(), runner->m_nBib);
    // Runners who never arrived are expected to have rank 0.
    const int32_t place = it == order.end() ? 0 : static_cast<int32_t>(it - order.begin()) + 1;
    EXPECT_EQ(runner->m_wGeneralRank, place) << runner->m_nBib;
  }
  StopResultServer();
}

}  // namespace

namespace {

using namespace detection_test;

// Adds nothing to the setup; it gives the menu and relay tests a suite name of their own.
class RaceMenuAndRelayTest : public LiveRankingTest {};

TEST_F(RaceMenuAndRelayTest, RacePodiumFromTheMenu) {
  EXPECT_EQ(MakeRacePodiumLine(m_doc, *m_race), "") << "nobody has a time yet";
  // Bibs 1 to 4 take 44, 41, 47 and 40 minutes, so the podium is 4, 2, 1 and bib 3 is left out.
  const int32_t minutes[] = {44, 41, 47, 40};
  for (int32_t bib = 1; bib <= 4; ++bib) {
    CRunner& runner = AddRunner(bib, m_race);
    runner.m_passings.push_back(
        std::make_unique<CIntermChrono>(Hms(9, minutes[bib - 1], 0), "A", bib));
    runner.RecomputeResults();
  }
  const std::string line = MakeRacePodiumLine(m_doc, *m_race);
  EXPECT_EQ(line.substr(0, 8), "[PODIUM]");
  EXPECT_EQ(PodiumBibs(line), (std::vector<int32_t>{4, 2, 1}));
  const auto first = Fields(line.substr(8, line.find("§") - 8));
  EXPECT_EQ(first[kFieldDetector], "") << "no detector in the menu's podium";
  EXPECT_EQ(first[kFieldTime], Hms(0, 40, 0).Format());
  // Index 3 is bib 4, the winner, whose own rank in the document must stay unset.
  EXPECT_EQ(m_doc.GetRunnerList()[3]->m_wGeneralRank, 0) << "ranked on copies";
}

TEST_F(RaceMenuAndRelayTest, RelayLineShowsTheDetectedMember) {
  g_wBDDFlags = 1;
  g_bDisplayDetectedRunner = true;
  CCourse& relay = AddRace("Relais", {"S:S", "A:A"});
  relay.m_nRaceType = CCourse::kRelay;
  relay.m_nRelayNumbering = 0;
  CRunner& team = AddRunner(50, &relay, "EQUIPE", "Cinquante");
  CCourse& members = AddRace("Membres", {}, Hms(9, 0, 0), false);
  AddRunner(503, &members, "MEMBRE", "Trois");
  // The calls are made by hand because Arrive detects the bib of the runner it ranks. Here the
  // number detected is the member's, 503, while the runner accepted, recomputed and ranked is the
  // team, 50.
  CDozResultItem item = Detection(503, "A", Hms(9, 40, 0));
  CRunner* who = nullptr;
  int32_t passings = 0;
  CChrono raceTime;
  ASSERT_EQ(m_doc.AcceptDetection(item, who, passings, raceTime, m_context), 3);
  ASSERT_EQ(who, &team);
  team.RecomputeResults();
  std::string reply;
  // The item still carries the member's number, which lets the line show his name beside the
  // team's bib.
  RankDetectionLive(m_doc, team, item, passings, 3, reply,
                    [this](std::string_view line) { m_lines.emplace_back(line); },
                    [](const std::string&, const std::string&) {});
  ASSERT_EQ(m_lines.size(), 1u);
  const auto fields = Fields(m_lines[0]);
  EXPECT_EQ(fields[kFieldBib], "50") << "the team's record";
  EXPECT_EQ(fields[kFieldLastName], "MEMBRE") << "the member who was detected";
  EXPECT_EQ(team.m_passings.back()->m_nNumber, 503) << "the passing keeps the member's number";
}

}  // namespace
