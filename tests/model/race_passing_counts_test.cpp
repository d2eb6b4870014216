#include "model/race_passing_counts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "model/course.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/runner.h"
#include "services/doc_locker.h"
#include "ui/headless/headless_backend.h"

namespace {

CChrono At(int32_t hours, int32_t minutes) {
  CChrono time;
  time.SetTime(hours, minutes, 0, 0);
  return time;
}

// A race with a start line S and a lap detector I, both counting from 09:00, and its runners.
class RacePassingCountsTest : public ::testing::Test {
 protected:
  RacePassingCountsTest() {
    m_race.m_strName = "10 km";
    const char* ids[] = {"S", "I"};
    const uint16_t roles[] = {CDozDetector::kRoleStart, CDozDetector::kRoleIntermediate};
    for (int d = 0; d < 2; ++d) {
      CDozDetector& detector = m_race.GetDetector(d);
      detector.m_strId = ids[d];
      detector.m_wRole = roles[d];
      detector.m_nMaxPassings = 10;
      detector.m_referenceTime = At(9, 0);
    }
    m_race.m_wDetectorCount = 2;
  }

  CRunner& Add(int32_t bib, std::vector<CChrono> laps) {
    m_runners.push_back(std::make_unique<CRunner>(true));
    CRunner& runner = *m_runners.back();
    runner.m_nBib = bib;
    runner.m_pCourse = &m_race;
    for (const CChrono& lap : laps)
      runner.m_passings.push_back(std::make_unique<CIntermChrono>(lap, "I", bib));
    return runner;
  }

  // Catches the rules broken while it lives.
  class BrokenRules {
   public:
    BrokenRules()
        : m_failure(ui::headless::SetRuleBreachFailure(
              [](const std::string& what) { Broken().push_back(what); })) {
      Broken().clear();
    }
    ~BrokenRules() { ui::headless::SetRuleBreachFailure(m_failure); }
    BrokenRules(const BrokenRules&) = delete;
    BrokenRules& operator=(const BrokenRules&) = delete;
    static std::vector<std::string>& Broken() {
      static std::vector<std::string> broken;
      return broken;
    }

   private:
    ui::headless::RuleBreachFailure m_failure;
  };

  CCourse m_race;
  CRunnerList m_runners;
  std::atomic<uint64_t> m_stamp{1};
  uint32_t m_generation = 7;
};

// The count reads the detector as the race defines it: a reference time moved after the first
// laps (the race's start set again) leaves them out, with the change stamp where it was.
TEST_F(RacePassingCountsTest, ADetectorRedefinedIsCountedAfresh) {
  CRacePassingCounts counts(m_runners, m_stamp, m_generation, false);
  Add(1, {At(9, 10), At(9, 20)});
  Add(2, {At(9, 12)});
  EXPECT_EQ(counts.Count(m_race, "I"), 3);
  m_race.GetDetector(1).m_referenceTime = At(9, 15);
  EXPECT_EQ(counts.Count(m_race, "I"), 1) << "the passings before 09:15 are no race time";
  m_race.GetDetector(1).m_wRole = CDozDetector::kRoleStart;
  EXPECT_EQ(counts.Count(m_race, "I"), 3) << "a start line's early passing is the start itself";
  EXPECT_EQ(counts.GetWalks(), 3u);
}

// One runner's detection: carried by the runner's own count, whatever else the race holds; a
// runner who left the race meanwhile, or a runner added, makes the next question count again.
TEST_F(RacePassingCountsTest, ARunnersChangeIsCarriedAndAnythingMoreCountedAgain) {
  CRacePassingCounts counts(m_runners, m_stamp, m_generation, false);
  CRunner& first = Add(1, {At(9, 10)});
  Add(2, {At(9, 12)});
  EXPECT_EQ(counts.Count(m_race, "I"), 2);
  {
    const CRacePassingCounts::RunnerChange change(counts, first);
    first.m_passings.push_back(std::make_unique<CIntermChrono>(At(9, 20), "I", 1));
    ++m_stamp;
  }
  EXPECT_EQ(counts.Count(m_race, "I"), 3);
  EXPECT_EQ(counts.GetWalks(), 1u);

  CCourse other;
  {
    const CRacePassingCounts::RunnerChange change(counts, first);
    first.m_pCourse = &other;
    ++m_stamp;
  }
  EXPECT_EQ(counts.Count(m_race, "I"), 1);
  EXPECT_EQ(counts.GetWalks(), 2u);
  {
    const CRacePassingCounts::RunnerChange change(counts, first);
    Add(3, {At(9, 30)});
  }
  EXPECT_EQ(counts.Count(m_race, "I"), 2);
  EXPECT_EQ(counts.GetWalks(), 3u);
}

// What the counts cannot see: a passing added behind their back, the stamp left where it was.
// The test programs walk the runners for every kept count and tell the broken rule; the count
// given is the competition's. So is a count asked without the competition lock.
TEST_F(RacePassingCountsTest, AChangeBehindTheStampAndAnUnlockedQuestionAreRulesBroken) {
  CRacePassingCounts counts(m_runners, m_stamp, m_generation, true);
  CRunner& first = Add(1, {At(9, 10)});
  {
    CDocLocker lock("PushDetection");
    BrokenRules rules;
    EXPECT_EQ(counts.Count(m_race, "I"), 1);
    first.m_passings.push_back(std::make_unique<CIntermChrono>(At(9, 20), "I", 1));
    EXPECT_EQ(counts.Count(m_race, "I"), 2);
    ASSERT_EQ(BrokenRules::Broken().size(), 1u);
    EXPECT_NE(BrokenRules::Broken()[0].find("kept as 1, 2 in the competition"), std::string::npos)
        << BrokenRules::Broken()[0];
  }
  BrokenRules rules;
  EXPECT_EQ(counts.Count(m_race, "I"), 2);
  ASSERT_EQ(BrokenRules::Broken().size(), 1u);
  EXPECT_NE(BrokenRules::Broken()[0].find("without the competition lock"), std::string::npos);
}

}  // namespace
