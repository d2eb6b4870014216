#pragma once

// A race timed by detectors and a runner seen at each of them, as the window tests of the
// runner's detections open them.

#include <memory>
#include <utility>

#include "document/rimbo_doc.h"
#include "model/chrono.h"
#include "model/course.h"
#include "model/doz_detector.h"
#include "model/interm_chrono.h"
#include "model/runner.h"

namespace apptest {

/// Adds a 10 km race (start, intermediate and finish detectors, started at 9:00) and one runner,
/// bib 12, DUPONT Anne, who passed the start twice, the intermediate point once and the finish
/// twice.
inline void AddRunnerWithPassings(CRimboDoc& doc) {
  doc.GetCourseList().push_back(std::make_unique<CCourse>());
  CCourse& race = *doc.GetCourseList().back();
  race.m_strName = "10 km";
  race.m_startTime.SetTime(9, 0, 0, 0);
  const std::pair<const char*, uint16_t> kDetectors[] = {
      {"DEP", CDozDetector::kRoleStart},
      {"MI", CDozDetector::kRoleIntermediate},
      {"ARR", CDozDetector::kRoleArrival}};
  for (int i = 0; i < 3; ++i) {
    CDozDetector& detector = race.GetDetector(i);
    detector.m_strId = kDetectors[i].first;
    detector.m_wRole = kDetectors[i].second;
    detector.m_referenceTime.SetTime(9, 0, 0, 0);
  }
  race.m_wDetectorCount = 3;
  auto runner = std::make_unique<CRunner>(true);
  runner->m_nBib = 12;
  runner->m_strLastName = "DUPONT";
  runner->m_strFirstName = "Anne";
  runner->m_pCourse = &race;
  const struct {
    const char* id;
    int h, m, s;
  } kPassings[] = {{"DEP", 9, 0, 2}, {"DEP", 9, 0, 4}, {"MI", 9, 21, 0}, {"ARR", 9, 48, 10},
                   {"ARR", 9, 49, 0}};
  for (const auto& p : kPassings) {
    CChrono time;
    time.SetTime(p.h, p.m, p.s, 0);
    runner->m_passings.push_back(std::make_unique<CIntermChrono>(time, p.id, 12));
  }
  doc.AddRunner(std::move(runner));
}

}  // namespace apptest
