#pragma once

// The competition the benchmarks run on: 60,000 generated runners in 20 races with 4 detectors
// each, built once with a fixed seed (a bench may ask for another number of runners).

#include <memory>
#include <random>
#include <string>

#include "document/rimbo_doc.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/runner.h"
#include "model/team.h"

namespace bench {

constexpr int kRaces = 20;
constexpr int kRunners = 60000;
constexpr int kClubs = 600;

inline CChrono Seconds(double seconds) {
  CChrono time;
  time.SetFromSeconds(seconds);
  return time;
}

// The races: from 5 to 42 km starting between 08:00 and 10:30; detectors S (start), I1 and I2
// (intermediate at a third and two thirds) and A (arrival).
inline void AddRaces(CRimboDoc& doc) {
  for (int r = 0; r < kRaces; ++r) {
    doc.GetCourseList().push_back(std::make_unique<CCourse>());
    CCourse& race = *doc.GetCourseList().back();
    race.m_strName = "Race " + std::to_string(r);
    race.m_dDistance = 5.0 + 37.0 * r / (kRaces - 1);
    race.m_startTime = Seconds(8 * 3600 + 450.0 * r);
    const char* ids[] = {"S", "I1", "I2", "A"};
    const uint16_t roles[] = {CDozDetector::kRoleStart, CDozDetector::kRoleIntermediate,
                              CDozDetector::kRoleIntermediate, CDozDetector::kRoleArrival};
    for (int d = 0; d < 4; ++d) {
      CDozDetector& detector = race.GetDetector(d);
      detector.m_strId = ids[d];
      detector.m_wRole = roles[d];
      detector.m_dFirstDistance = race.m_dDistance * d / 3.0;
      detector.m_referenceTime = race.m_startTime;
    }
    race.m_wDetectorCount = 4;
  }
}

// The competition: the races above; runners with a sex, a category and most with a club; paces
// spread from 3 to 9 minutes per km; a few without an arrival, a few stopped or disqualified.
class Competition {
 public:
  explicit Competition(int runners = kRunners) {
    std::mt19937 random(6000020);
    for (int c = 0; c < kClubs; ++c) {
      m_doc.GetTeamList().push_back(std::make_unique<CTeam>());
      m_doc.GetTeamList().back()->m_strName = "CLUB " + std::to_string(c);
    }
    AddRaces(m_doc);
    std::lognormal_distribution<double> pace(std::log(330.0), 0.2);  // seconds per km
    const char* lastNames[] = {"MARTIN", "BERNARD", "THOMAS", "PETIT",   "ROBERT", "RICHARD",
                               "DURAND", "DUBOIS",  "MOREAU", "LAURENT", "SIMON",  "MICHEL"};
    const char* firstNames[] = {"Luc", "Anne", "Paul", "Marie", "Jean", "Élise", "Hugo", "Léa"};
    for (int bib = 1; bib <= runners; ++bib) {
      m_doc.AddRunner(std::make_unique<CRunner>(true));
      CRunner& runner = *m_doc.GetRunnerList().back();
      CCourse& race = *m_doc.GetCourseList()[static_cast<size_t>(random() % kRaces)];
      runner.m_pCourse = &race;
      runner.m_nBib = bib;
      runner.m_strLastName = std::string(lastNames[random() % 12]) + std::to_string(random() % 500);
      runner.m_strFirstName = firstNames[random() % 8];
      runner.m_wSex = static_cast<uint16_t>(random() % 100 < 45 ? 1 : (random() % 50 ? 0 : 2));
      runner.SetCategory(static_cast<uint16_t>(random() % 12));
      runner.m_wBirthYear = static_cast<uint16_t>(1945 + random() % 65);
      if (random() % 10 < 8) {
        runner.m_pTeam = m_doc.GetTeamList()[static_cast<size_t>(random() % kClubs)].get();
      }
      const double secondsPerKm = pace(random);
      const double total = secondsPerKm * race.m_dDistance;
      const unsigned fate = random() % 100;
      const int reached = fate < 3 ? 2 : 4;  // a few never reach the arrival
      const double startDelay = static_cast<double>(random() % 120);
      for (int d = 0; d < reached; ++d) {
        const double at = startDelay + total * d / 3.0 + (d == 0 ? 0.0 : 0.37 * (bib % 100));
        runner.m_passings.push_back(std::make_unique<CIntermChrono>(
            race.m_startTime + Seconds(at), race.GetDetector(d).m_strId, bib));
      }
      if (fate >= 97) runner.m_bStopped = 1;
      if (fate == 96) runner.m_bDisqualified = 1;
      runner.RecomputeResults();
    }
  }

  CRimboDoc m_doc;
};

/// Gives the competition `clubs` clubs in all (named on from its own) and spreads the runners
/// that have a club over all of them, with a fixed seed.
inline void SpreadOverClubs(CRimboDoc& doc, int clubs) {
  while (doc.GetTeamList().size() < static_cast<size_t>(clubs)) {
    doc.GetTeamList().push_back(std::make_unique<CTeam>());
    doc.GetTeamList().back()->m_strName = "CLUB " + std::to_string(doc.GetTeamList().size());
  }
  std::mt19937 random(2000);
  for (const auto& runner : doc.GetRunnerList()) {
    if (runner->m_pTeam) runner->m_pTeam = doc.GetTeamList()[random() % clubs].get();
  }
}

inline Competition& TheCompetition() {
  static Competition competition;  // built once for every run
  return competition;
}

}  // namespace bench
